// What a connection reports of the changes made through it: the rows updated in a table kept
// by number, inserts and deletes counted, and the epoch moving on whatever the counts cannot
// follow.

#include "db/database.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

TEST(ChangeLog, CountsRowsAndMovesTheEpochOnWhatItCannotFollow)
{
    db::Connection c = db::Connection::memory();
    db::ChangeLog& log = c.changeLog();
    c.exec(QStringLiteral("create table t(a integer, b float)"));
    c.exec(QStringLiteral("create table w(k integer primary key, v float) without rowid"));
    c.exec(QStringLiteral("insert into t values(1,0),(2,0),(3,0),(4,0)"));
    c.exec(QStringLiteral("delete from t where a=4"));
    EXPECT_EQ(log.counts("t").structural, 5u);
    EXPECT_EQ(log.counts("t").deletes, 1u);

    log.keepRows("t");
    const quint64 epoch = log.epoch();
    const quint64 since = log.counts("t").updates;
    c.exec(QStringLiteral("update t set b=1 where a>=2"));
    c.exec(QStringLiteral("update t set b=2 where a=3"));
    std::vector<qint64> rows;
    ASSERT_TRUE(log.updatedRows("t", since, &rows));
    EXPECT_EQ(rows, (std::vector<qint64>{2, 3, 3}));
    ASSERT_TRUE(log.updatedRows("t", since + 2, &rows));
    EXPECT_EQ(rows, (std::vector<qint64>{3}));
    EXPECT_EQ(log.epoch(), epoch);

    struct Case {
        const char* what;
        QStringList sql;
    } cases[] = {
        {"a rollback", {"begin", "update t set b=3", "rollback"}},
        {"a rollback to a savepoint", {"savepoint s", "update t set b=4", "ROLLBACK TO s", "release s"}},
        {"a table without row numbers", {"insert into w values(1,1)"}},
    };
    for (const Case& k : cases) {
        const quint64 before = log.epoch();
        for (const QString& sql : k.sql)
            c.exec(sql);
        EXPECT_GT(log.epoch(), before) << k.what;
    }
    // A table emptied at once is followed row by row: each row is counted as deleted.
    const quint64 epochBefore = log.epoch();
    const quint64 deletes = log.counts("t").deletes;
    c.exec(QStringLiteral("delete from t"));
    EXPECT_EQ(log.counts("t").deletes, deletes + 3);
    EXPECT_EQ(log.epoch(), epochBefore);
}

// The inputs of a watched table: rows inserted and deleted, and rows updated in a column that is
// not derived, with the keys (the bill a row belongs to) before and after; the first input change
// after arm() is told once; nothing is counted while paused.
TEST(ChangeLog, WatchedTablesCountInputChangesWithTheirKeys)
{
    db::Connection c = db::Connection::memory();
    db::ChangeLog& log = c.changeLog();
    c.exec(QStringLiteral("create table q(item_code integer, qty float, price float, amount float, name text)"));
    c.exec(QStringLiteral("insert into q values(1,1,10,10,'a'),(2,2,10,20,'b'),(3,3,10,30,'c')"));
    db::ChangeLog::Watch w;
    w.keyColumn = 0;
    w.derived = {0, 0, 0, 1, 0};    // amount
    w.lateInput = {0, 0, 1, 0, 0};  // price: an input unless amount moves with it
    log.watch("q", w);
    int told = 0;
    log.setOnInput([&] { ++told; });
    log.arm();

    struct Case {
        const char* sql;
        quint64 inputs;  // counted by this statement
        QSet<qint64> keys;
    };
    const Case cases[] = {
        {"update q set amount=amount*2", 0, {}},                       // results only
        {"update q set qty=qty where item_code=1", 0, {}},             // the same value
        {"update q set qty='2' where item_code=2", 0, {}},             // the same number, as text
        {"update q set qty=5 where item_code=2", 1, {2}},              // an input
        {"update q set price=11,amount=55 where item_code=2", 0, {}},  // a price worked out with its amount
        {"update q set price=12 where item_code=3", 1, {3}},           // a price typed
        {"update q set name='b''x', amount=1 where item_code=2", 1, {2}},
        {"update q set name='c''x' where item_code=2", 1, {2}},         // a text of the same length
        {"update q set name='c'||'''x' where item_code=2", 0, {}},      // the same text, made anew
        {"update q set item_code=7 where item_code=1", 1, {1, 7}},     // moved to another bill
        {"insert into q values(9,1,1,1,'n')", 1, {9}},
        {"delete from q where item_code=3", 1, {3}},
        {"delete from q", 3, {2, 7, 9}},                               // emptied at once
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sql);
        log.clearKeys("q");
        const quint64 before = log.inputs("q");
        c.exec(QString::fromUtf8(k.sql));
        EXPECT_EQ(log.inputs("q") - before, k.inputs);
        QSet<qint64> keys;
        ASSERT_TRUE(log.changedKeys("q", &keys));
        EXPECT_EQ(keys, k.keys);
    }
    EXPECT_EQ(told, 1);
    log.arm();
    log.pauseInputs();
    c.exec(QStringLiteral("insert into q values(4,1,1,1,'p')"));
    log.resumeInputs();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(log.inputs("q"), 10u);
    c.exec(QStringLiteral("delete from q"));
    EXPECT_EQ(told, 2);
    // A table not watched counts no input and names no keys.
    c.exec(QStringLiteral("create table other(item_code integer)"));
    c.exec(QStringLiteral("insert into other values(1)"));
    EXPECT_EQ(log.inputs("other"), 0u);
    EXPECT_FALSE(log.changedKeys("other", nullptr));
}

// The look at rows before they change is spared only where it would note nothing: a scope that
// writes an attached file, or a connection watching no table. A watched table written in a scope
// that said it would not be counts its inputs all the same, and the look is back after any scope.
TEST(ChangeLog, TheLookBeforeAChangeIsSparedOnlyWhereItWouldNoteNothing)
{
    db::Connection c = db::Connection::memory();
    db::ChangeLog& log = c.changeLog();
    c.exec(QStringLiteral("create table q(item_code integer, qty float)"));
    c.exec(QStringLiteral("attach ':memory:' as todata"));
    c.exec(QStringLiteral("create table todata.q(item_code integer, qty float)"));
    {
        // Nothing watched yet: rows copied in are nobody's inputs.
        const db::PreUpdatesOff quiet(c, false);
        c.exec(QStringLiteral("insert into q values(1,1),(2,2)"));
    }
    db::ChangeLog::Watch w;
    w.keyColumn = 0;
    log.watch("q", w);
    {
        const db::PreUpdatesOff quiet(c, true);
        c.exec(QStringLiteral("insert into todata.q select * from main.q"));
    }
    EXPECT_EQ(log.inputs("q"), 0u);
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from todata.q")).toInt(), 2);
    {
        // A table is watched: the look stays on.
        const db::PreUpdatesOff notQuiet(c, false);
        c.exec(QStringLiteral("update q set qty=5 where item_code=1"));
    }
    EXPECT_EQ(log.inputs("q"), 1u);
    c.exec(QStringLiteral("update q set qty=6 where item_code=2"));
    EXPECT_EQ(log.inputs("q"), 2u);
    QSet<qint64> keys;
    ASSERT_TRUE(log.changedKeys("q", &keys));
    EXPECT_EQ(keys, (QSet<qint64>{1, 2}));
}

TEST(ChangeLog, KeptRowsHaveALimit)
{
    db::Connection c = db::Connection::memory();
    c.exec(QStringLiteral("create table t(a integer)"));
    c.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<5000) "
                          "insert into t select i from n"));
    c.changeLog().keepRows("t");
    c.exec(QStringLiteral("update t set a=a+1"));
    EXPECT_FALSE(c.changeLog().updatedRows("t", 0, nullptr));
    EXPECT_EQ(c.changeLog().counts("t").updates, 5000u);
}

}  // namespace

// A reader that holds a table's rows (the change log of a command) keeps them through what other
// readers ask meanwhile and past the limit; rows are counted to their own table after the schema
// was read again.
TEST(ChangeLog, HeldRowsOutliveOtherReadersAndTheLimit)
{
    db::Connection c = db::Connection::memory();
    db::ChangeLog& log = c.changeLog();
    c.exec(QStringLiteral("create table t(a integer)"));
    c.exec(QStringLiteral("create table u(a integer)"));
    c.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<5000) "
                          "insert into t select i from n"));
    c.exec(QStringLiteral("insert into u values(1),(2)"));

    const quint64 since = log.holdRows("t");
    c.exec(QStringLiteral("update t set a=a+1 where rowid<=3"));
    log.keepRows("t");  // another reader starts over
    const quint64 other = log.counts("t").updates;
    c.exec(QStringLiteral("create table v(a integer)"));  // the schema is read again
    c.exec(QStringLiteral("update u set a=a+1"));
    c.exec(QStringLiteral("update t set a=a+1 where rowid=5"));
    std::vector<qint64> rows;
    ASSERT_TRUE(log.updatedRows("t", since, &rows));
    EXPECT_EQ(rows, (std::vector<qint64>{1, 2, 3, 5}));
    ASSERT_TRUE(log.updatedRows("t", other, &rows));
    EXPECT_EQ(rows, (std::vector<qint64>{5}));
    EXPECT_EQ(log.counts("u").updates, 2u);

    c.exec(QStringLiteral("update t set a=a+1"));
    ASSERT_TRUE(log.updatedRows("t", since, &rows));
    EXPECT_EQ(rows.size(), 5004u);
    log.releaseRows("t");  // past the limit without a holder: let go
    EXPECT_FALSE(log.updatedRows("t", since, nullptr));
}

// Connections are opened and closed on threads beside the window's while it works: each gets a
// serial of its own, and only those closed on the window's thread reach the close listeners,
// which keep what that thread worked out by serial.
TEST(ChangeLog, ConnectionsOfOtherThreadsHaveSerialsOfTheirOwnAndCloseQuietly)
{
    static std::vector<quint64> closed;
    static bool registered = false;
    if (!registered) {
        db::Connection::whenClosed([](quint64 serial) { closed.push_back(serial); });
        registered = true;
    }
    closed.clear();
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::vector<quint64>> serials(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&serials, t] {
            for (int i = 0; i < kEach; ++i) {
                db::Connection c = db::Connection::memory();
                serials[size_t(t)].push_back(c.serial());
            }
        });
    for (std::thread& t : threads)
        t.join();
    std::set<quint64> distinct;
    for (const auto& s : serials)
        distinct.insert(s.begin(), s.end());
    EXPECT_EQ(distinct.size(), size_t(kThreads * kEach));
    EXPECT_TRUE(closed.empty());

    quint64 mine = 0;
    {
        db::Connection c = db::Connection::memory();
        mine = c.serial();
        EXPECT_EQ(distinct.count(mine), 0u);
    }
    EXPECT_EQ(closed, std::vector<quint64>{mine});
}
