/*
 * Runs the TPublicVar helpers and the database classes under them against a small in-memory table,
 * then checks the rows left, the messages shown and whether a transaction is still open. Much of
 * it pins down how a failure travels: some helpers turn it into one plain message, others throw
 * db::Error to the caller, and scopes on the stack decide whether a message is shown, dropped as a
 * repeat or kept for another thread. The remaining tests cover text and number conversion,
 * settings files, opening of database files and nested transactions. Tests of the fixture share
 * its connection and the message recorder, so those that loop clear both at the start of a round.
 */
#include "app_paths.h"
#include "db/database.h"
#include "ini_file.h"
#include "public_var.h"
#include "test_support.h"

#include <QFile>
#include <limits>
#include <thread>

class PublicVarTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        conn = db::Connection::memory();
        // The primary key is what makes a statement fail on demand: a second insert with the same
        // id is refused while its neighbours in the batch succeed.
        conn.exec("create table t(id integer primary key, name text, v float)");
    }
    qint64 count() { return conn.scalar("select count(*) from t").toLongLong(); }
    db::Connection conn;
};

// Of the three statements the second repeats id 1, so rows 1 and 3 remain and the count is 2. Both
// runners must do the same work; only the message differs.
TEST_F(PublicVarTest, BatchRunnersKeepWhatSucceededAndEmptyTheList)
{
    for (bool showErrors : {true, false}) {
        conn.exec("delete from t");
        messages().clear();
        QStringList list{"insert into t(id,name) values(1,'a')", "insert into t(id,name) values(1,'dup')",
                         "insert into t(id,name) values(3,'c')"};
        if (showErrors)
            TPublicVar::ExCuteSQLList(conn, list);
        else
            TPublicVar::ExCuteSQLListNoError(conn, list);
        // The runner empties the caller's own list even after a failure, so statements added later
        // do not run the old ones again.
        EXPECT_TRUE(list.isEmpty());
        EXPECT_EQ(count(), 2);
        EXPECT_FALSE(conn.inTransaction());
        if (showErrors) {
            // One plain message for the failure, never the statement.
            ASSERT_EQ(messages().shown.size(), 1u);
            EXPECT_EQ(messages().shown[0].text, QStringLiteral("数据重复或不完整，未能写入。"));
        } else {
            EXPECT_TRUE(messages().shown.empty());
        }
    }
    QStringList empty;
    // An empty batch must not leave a transaction open either.
    TPublicVar::ExCuteSQLList(conn, empty);
    EXPECT_FALSE(conn.inTransaction());
}

// The numbers: the caller writes id 1, the batch adds 2 and 3 while its repeated id 1 fails, which
// makes 3 rows. The quiet batch adds id 4, and its bad statement fails silently. A commit
// therefore keeps 4 rows and a rollback 0.
TEST_F(PublicVarTest, BatchRunnersJoinATransactionTheCallerHolds)
{
    // The caller's transaction stays open and stays the caller's: its rollback takes the batch
    // with it, its commit keeps what succeeded.
    for (bool commit : {false, true}) {
        conn.exec("delete from t");
        messages().clear();
        db::Transaction t(conn);
        conn.exec("insert into t(id,name) values(1,'caller')");
        QStringList list{"insert into t(id,name) values(2,'a')", "insert into t(id,name) values(1,'dup')",
                         "insert into t(id,name) values(3,'c')"};
        TPublicVar::ExCuteSQLList(conn, list);
        EXPECT_TRUE(list.isEmpty());
        // A batch that committed or rolled back by itself would end the transaction here and take
        // the decision from the caller.
        EXPECT_TRUE(conn.inTransaction());
        EXPECT_EQ(count(), 3);
        EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("数据重复或不完整，未能写入。")});
        QStringList quiet{"insert into t(id,name) values(4,'d')", "insert into nosuch values(1)"};
        TPublicVar::ExCuteSQLListNoError(conn, quiet);
        EXPECT_TRUE(conn.inTransaction());
        // Still the one message of the first batch.
        EXPECT_EQ(messages().shown.size(), 1u);
        if (commit)
            t.commit();
        else
            t.rollback();
        EXPECT_FALSE(conn.inTransaction());
        EXPECT_EQ(count(), commit ? 4 : 0);
    }
}

// ExeCuteSQL and GetDataSet show a failure and carry on, whereas GetString and GetInteger throw
// it. A caller of the first two has to look at the result, a caller of the others has to catch.
TEST_F(PublicVarTest, ShownAndPassedPolicies)
{
    TPublicVar::ExeCuteSQL(conn, "insert into nosuch values(1)");
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("数据文件缺少数据表【nosuch】，不是本程序的数据文件或已损坏。")});
    db::DataSet ds;
    EXPECT_FALSE(TPublicVar::GetDataSet(conn, "select * from nosuch", &ds));
    EXPECT_EQ(messages().shown.size(), 2u);
    EXPECT_FALSE(messages().texts().join('\n').contains(QStringLiteral("select"))) << messages().texts().join('\n').toStdString();
    EXPECT_FALSE(ds.isActive());
    // Without a data set to fill, even a valid query reports false.
    EXPECT_FALSE(TPublicVar::GetDataSet(conn, "select 1", nullptr));
    EXPECT_THROW(TPublicVar::GetString(conn, "select * from nosuch"), db::Error);
    EXPECT_THROW(TPublicVar::GetInteger(conn, "select 'abc'"), db::Error);
    // A null value reads as 0, but text that is no number throws, so bad data is not mistaken for
    // zero.
    EXPECT_EQ(TPublicVar::GetInteger(conn, "select null"), 0);
    EXPECT_EQ(TPublicVar::GetString(conn, "select 1.0"), "1");
}

// Within one command a cause is told once, whichever step met it; a command of its own inside
// it (an event under a modal dialog) tells it again, and the outer command still does not.
TEST_F(PublicVarTest, OneCommandTellsACauseOnce)
{
    // Causes a real error and reports it under the given step name. The cause stays the same while
    // the name changes, so a repeat has to be recognised by the cause and not by the whole
    // message.
    const auto fail = [&](const char* step) {
        try {
            conn.exec("insert into nosuch values(1)");
        } catch (const db::Error& e) {
            TPublicVar::ShowFailed(QString::fromUtf8(step), e, "insert into nosuch values(1)");
        }
    };
    {
        TFailureScope command;
        fail("计算甲");
        // Reported by another helper from another statement, yet the missing table is the same
        // cause, so nothing more is shown.
        TPublicVar::ExeCuteSQL(conn, "insert into nosuch values(2)");
        {
            TFailureScope inner;  // a step of the same command
            fail("计算乙");
        }
        EXPECT_EQ(messages().texts(),
                  QStringList{QStringLiteral("计算甲失败：数据文件缺少数据表【nosuch】，不是本程序的数据文件或已损坏。")});
        {
            // A fresh scope starts with no causes told: 计算丙 is shown, 计算丁 is a repeat within it,
            // and the total becomes 2.
            TFailureScope dialogEvent(TFailureScope::Fresh);
            fail("计算丙");
            fail("计算丁");
        }
        EXPECT_EQ(messages().shown.size(), 2u);
        EXPECT_TRUE(messages().texts().last().startsWith(QStringLiteral("计算丙失败：")));
        // With the fresh scope gone the outer one applies again and still remembers the cause it
        // told first.
        fail("计算戊");
        EXPECT_EQ(messages().shown.size(), 2u);
    }
    fail("计算己");  // the next command
    EXPECT_EQ(messages().shown.size(), 3u);
    EXPECT_FALSE(messages().texts().join('\n').contains(QStringLiteral("insert"))) << messages().texts().join('\n').toStdString();
}

// getMaxID() gives the next id to use, not the highest one present: 1 for an empty table, 8 once
// id 7 exists, and 1 again when the condition matches no row.
TEST_F(PublicVarTest, MaxIdAndNamesWithApostrophes)
{
    EXPECT_EQ(TPublicVar::getMaxID(conn, "t", "id"), 1);
    TPublicVar::ExeCuteSQL(conn, "insert into t(id,name) values(7," + TPublicVar::QuotedStr("桥'A") + ")");
    EXPECT_EQ(TPublicVar::getMaxID(conn, "t", "id"), 8);
    EXPECT_EQ(TPublicVar::getMaxID(conn, "t", "id", "where name='none'"), 1);
    // A bound parameter takes the plain name; only text pasted into a statement needs QuotedStr().
    EXPECT_EQ(TPublicVar::GetString(conn, "select name from t where name=?", {"桥'A"}), "桥'A");
    db::DataSet ds = conn.query("select ID, Name from t");
    // Columns are found without regard to case: "NAME" finds Name and "id" finds ID.
    EXPECT_EQ(ds.text(0, "NAME"), "桥'A");
    EXPECT_EQ(ds.text(0, "id"), "7");
}

// Integers read from a file that holds a real number out of every integer's range.
TEST_F(PublicVarTest, IntegersFromRealValuesAreClamped)
{
    // The fraction is cut off towards zero, so -12.9 gives -12 and not -13.
    EXPECT_EQ(TPublicVar::GetInteger(conn, "select 12.9"), 12);
    EXPECT_EQ(TPublicVar::GetInteger(conn, "select -12.9"), -12);
    EXPECT_EQ(TPublicVar::GetInteger(conn, "select 1e300"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(TPublicVar::GetInteger(conn, "select -1e300"), std::numeric_limits<qint64>::min());
    // The largest qint64 is about 9.22e18, so 1e19 lies just beyond it. Converting such a double
    // directly is undefined in C++, which is why the range must be checked first.
    EXPECT_EQ(TPublicVar::GetInteger(conn, "select 1e19"), std::numeric_limits<qint64>::max());
}

// Blank text becomes the default named by the function, other text is trimmed. The number readers
// differ: StrToFloat() turns "abc" into 0, while StrToInt() accepts empty text as 0 but throws on
// "1.5".
TEST(TextFunctions, Conversions)
{
    EXPECT_EQ(TPublicVar::NUllto0("  "), "0");
    EXPECT_EQ(TPublicVar::NUllto0(" 7 "), "7");
    EXPECT_EQ(TPublicVar::NUllto1(""), "1");
    EXPECT_EQ(TPublicVar::NUlltofu1(""), "-1");
    EXPECT_EQ(TPublicVar::StrToFloat("  "), 0.0);
    EXPECT_EQ(TPublicVar::StrToFloat("abc"), 0.0);
    EXPECT_EQ(TPublicVar::StrToFloat(" 12.5 "), 12.5);
    EXPECT_EQ(TPublicVar::StrToInt(""), 0);
    EXPECT_THROW(TPublicVar::StrToInt("1.5"), std::invalid_argument);
}

TEST_F(PublicVarTest, IniFilesReadAndWriteChineseKeysWithoutCase)
{
    // A key that was never written reads as empty text, not as an error.
    EXPECT_EQ(TPublicVar::ReadNuvexIniFile("sysset", "实时计算"), "");
    ASSERT_TRUE(TPublicVar::WriteNuvexIniFile("sysset", "实时计算", "否"));
    // The other spelling must land in the section that already exists; the count of "[sysset]" at
    // the end would be 2 if a second section were added.
    ASSERT_TRUE(TPublicVar::WriteNuvexIniFile("SysSet", "baktime", "10"));
    EXPECT_EQ(TPublicVar::ReadNuvexIniFile("SYSSET", "实时计算"), "否");
    EXPECT_EQ(TPublicVar::ReadNuvexIniFile("sysset", "BAKTIME"), "10");
    EXPECT_EQ(TPublicVar::ReadNuvexIniFile(" ", "baktime"), "");
    // A blank section or key is refused with false when writing, while reading one just gives
    // empty text.
    EXPECT_FALSE(TPublicVar::WriteNuvexIniFile("", "baktime", "1"));
    EXPECT_FALSE(TPublicVar::WriteNuvexIniFile(" ", "baktime", "1"));
    EXPECT_FALSE(TPublicVar::WriteNuvexIniFile("sysset", " ", "1"));
    QFile f(TPublicVar::TarvoIniPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("实时计算=否"));
    EXPECT_EQ(text.count("[sysset]", Qt::CaseInsensitive), 1);
}

TEST_F(PublicVarTest, OpeningBadFilesCreatesNothing)
{
    const QString missing = programDir() + "/missing.NGL";
    // The default mode must not create a file: a mistyped path would otherwise open as an empty
    // database.
    EXPECT_THROW(db::Connection::open(missing), db::Error);
    EXPECT_FALSE(QFile::exists(missing));
    const QString junk = programDir() + "/junk.NGL";
    writeTextFile(junk, "this is not a database at all, just some text that is long enough");
    EXPECT_THROW(db::Connection::open(junk), db::Error);

    const QString keyed = programDir() + "/keyed.db";
    {
        // The block closes the connection before the file is opened again, and the table gives the
        // file some content to be read with the key.
        db::Connection c = db::Connection::open(keyed, db::OpenMode::Create, "secret");
        c.exec("create table a(x)");
    }
    // A wrong key has to fail on opening, not at the first query later.
    EXPECT_THROW(db::Connection::open(keyed, db::OpenMode::ReadWrite, "wrong"), db::Error);
    EXPECT_NO_THROW(db::Connection::open(keyed, db::OpenMode::ReadWrite, "secret"));
}

TEST_F(PublicVarTest, APreparedTextHoldsOneStatement)
{
    // A second statement would be dropped unseen; the text is refused as a whole instead.
    EXPECT_THROW(conn.exec("insert into t(id,name) values(1,?1); insert into t(id,name) values(2,'b')", {"a"}),
                 db::Error);
    EXPECT_THROW(conn.query("select 1; delete from t"), db::Error);
    // The first insert was valid by itself, so 0 rows shows that the text was refused before
    // anything ran.
    EXPECT_EQ(count(), 0);
    // Trailing separators, blanks and comments are no second statement.
    conn.exec("insert into t(id,name) values(1,?1);  ", {"a"});
    EXPECT_EQ(conn.scalar("select count(*) from t; -- rows").toInt(), 1);
    EXPECT_EQ(conn.query("select name from t /* only */ ;").text(0, "name"), "a");
    // Plain text without parameters still runs every statement it holds.
    conn.exec("insert into t(id) values(2); insert into t(id) values(3)");
    // Row 1 from the insert with a parameter, and rows 2 and 3 from the plain text.
    EXPECT_EQ(count(), 3);
}

TEST_F(PublicVarTest, TransactionRollsBackUnlessCommitted)
{
    {
        // Leaving the block without commit() is what rolls back, so an early return or an
        // exception undoes the work as well.
        db::Transaction t(conn);
        conn.exec("insert into t(id) values(1)");
    }
    EXPECT_EQ(count(), 0);
    {
        db::Transaction t(conn);
        conn.exec("insert into t(id) values(1)");
        t.commit();
    }
    EXPECT_EQ(count(), 1);
    // Inside a transaction, one is a savepoint: its rollback undoes its own work only, and
    // what it committed goes with the outer transaction.
    {
        db::Transaction outer(conn);
        conn.exec("insert into t(id) values(2)");
        {
            db::Transaction inner(conn);
            conn.exec("insert into t(id) values(3)");
        }
        {
            db::Transaction inner(conn);
            conn.exec("insert into t(id) values(4)");
            inner.commit();
        }
        EXPECT_TRUE(conn.inTransaction());
        // Rows 1, 2 and 4: the first inner transaction took back row 3 alone. The outer one then
        // ends without a commit and takes 2 and 4 with it, which leaves 1.
        EXPECT_EQ(count(), 3);
    }
    EXPECT_EQ(count(), 1);
}

TEST(WaitCursor, NestsAndIsRestoredWhenACommandFails)
{
    // Static, because the hooks are set from lambdas without captures, which could not reach
    // ordinary local variables.
    static int begins = 0, ends = 0;
    // The hooks are shared by the whole program, so the old ones are put back at the end for the
    // tests that follow.
    auto* oldBegin = TPublicVar::beginWaitHook;
    auto* oldEnd = TPublicVar::endWaitHook;
    TPublicVar::beginWaitHook = [](QWidget*) { ++begins; };
    TPublicVar::endWaitHook = [] { ++ends; };
    begins = ends = 0;

    // An unmatched call must not push the depth below zero, or the next BeginWait would no longer
    // count as the outermost.
    TPublicVar::EndWait();  // without a BeginWait: nothing
    EXPECT_EQ(ends, 0);
    {
        TWaitScope outer;
        {
            // The hooks run only when the depth leaves 0 and when it returns there, so two nested
            // scopes give one begin and one end.
            TWaitScope inner;  // a command calling another
            EXPECT_EQ(TPublicVar::WaitDepth(), 2);
        }
        EXPECT_EQ(ends, 0);  // the outer command still runs
    }
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);

    try {
        // Unwinding destroys the scope before the handler runs, so the wait ends although the
        // command never reached its last line.
        TWaitScope failing;
        throw db::Error(QStringLiteral("失败"));
    } catch (const db::Error&) {
    }
    EXPECT_EQ(begins, 2);
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(TPublicVar::WaitDepth(), 0);
    TPublicVar::beginWaitHook = oldBegin;
    TPublicVar::endWaitHook = oldEnd;
}

TEST_F(PublicVarTest, FailuresToldOnAnotherThreadWaitForTheWindowsThread)
{
    std::vector<TFailuresKept::Failure> kept;
    std::thread([&] {
        // While this object lives, failures told on its thread are collected instead of shown.
        // They are copied out before it is destroyed, and join() makes the copy ready to read on
        // the main thread.
        TFailuresKept keep;
        db::Connection c = db::Connection::memory();
        TPublicVar::ExeCuteSQL(c, "insert into nosuch values(1)");
        TPublicVar::TellFailure(QStringLiteral("第二条"));
        kept = keep.failures();
    }).join();
    EXPECT_TRUE(messages().shown.empty());
    ASSERT_EQ(kept.size(), 2u);

    // Shows the kept failures on the calling thread in the order in which they happened.
    TFailuresKept::tell(kept);
    ASSERT_EQ(messages().shown.size(), 2u);
    EXPECT_TRUE(messages().texts().first().contains(QStringLiteral("nosuch"))) << messages().texts().first().toStdString();
    EXPECT_EQ(messages().texts().last(), QStringLiteral("第二条"));
    // Once it is gone, the thread that kept them shows its failures again.
    TPublicVar::TellFailure(QStringLiteral("第三条"));
    EXPECT_EQ(messages().shown.size(), 3u);
}
