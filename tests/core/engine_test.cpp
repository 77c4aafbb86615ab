// The database engine the program is built on: its versions, the formats of keyed files it
// reads and writes, and the settings every connection runs with.

#include "db/data_file.h"
#include "db/database.h"
#include "message_box.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstring>
#include <functional>
#include <future>
#include <new>
#include <optional>
#include <random>
#include <thread>

namespace {

class EngineTest : public TarvoTest {
protected:
    QString file(const QString& name) const { return programDir() + QLatin1Char('/') + name; }
};

// A keyed file with one table of one row, written in the given format of the engine.
void writeKeyed(const QString& path, const QByteArray& key, int format)
{
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_key(h, key.constData(), int(key.size())), SQLITE_OK);
    const QByteArray sql = "PRAGMA cipher_compatibility = " + QByteArray::number(format) +
                           "; create table t(a text); insert into t values('桥''A');";
    ASSERT_EQ(sqlite3_exec(h, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
}

// The keyed file at path copies into memory with key, its row whole.
void expectCopies(const QString& path, const QByteArray& key)
{
    db::Connection mem = db::Connection::memory();
    db::CopyOptions opt;
    opt.key = key;
    db::copyFileInto(mem, path, opt);
    EXPECT_EQ(mem.scalar(QStringLiteral("select a from t")).toString(), QStringLiteral("桥'A"));
}

}  // namespace

TEST_F(EngineTest, ReportsACurrentSqliteAndSqlcipher)
{
    EXPECT_GE(db::sqliteVersionNumber(), 3051000);
    EXPECT_TRUE(db::cipherVersion().startsWith(QStringLiteral("4."))) << db::cipherVersion().toStdString();
    const QString v = db::engineVersion();
    EXPECT_TRUE(v.startsWith(QStringLiteral("SQLite 3.")) && v.contains(QStringLiteral("SQLCipher 4."))) << v.toStdString();
}

TEST_F(EngineTest, KeyedFilesOfEitherFormatOpenAndCopy)
{
    const QByteArray key = "Qm7#Lx2!Vr9$Tz4&";
    for (int format : {3, 4}) {
        SCOPED_TRACE(format);
        const QString path = file(QStringLiteral("keyed%1.mdb").arg(format));
        writeKeyed(path, key, format);
        const QByteArray before = fileHash(path);
        {
            db::Connection c = db::Connection::open(path, db::OpenMode::ReadOnly, key);
            EXPECT_EQ(db::cipherCompatibility(c), format);
            EXPECT_EQ(c.scalar(QStringLiteral("select a from t")).toString(), QStringLiteral("桥'A"));
        }
        // The copy into memory attaches the file in the format it was found in.
        expectCopies(path, key);
        db::CopyOptions opt;
        opt.key = key;
        // Neither a wrong key nor none opens it.
        EXPECT_THROW(db::Connection::open(path, db::OpenMode::ReadOnly, "wrong"), db::Error);
        EXPECT_THROW(db::Connection::open(path, db::OpenMode::ReadOnly), db::Error);
        EXPECT_EQ(fileHash(path), before);
        // Made again in its place under another key: the key a file was opened with before is
        // no key to the new file, in place or attached.
        ASSERT_TRUE(QFile::remove(path));
        writeKeyed(path, "another key", format);
        EXPECT_THROW(db::Connection::open(path, db::OpenMode::ReadOnly, key), db::Error);
        db::Connection other = db::Connection::memory();
        EXPECT_THROW(db::copyFileInto(other, path, opt), db::Error);
        opt.key = "another key";
        db::copyFileInto(other, path, opt);
        EXPECT_EQ(other.scalar(QStringLiteral("select a from t")).toString(), QStringLiteral("桥'A"));
    }
    // A keyed file the program creates is in format 3.
    const QString made = file(QStringLiteral("made.mdb"));
    {
        db::Connection c = db::Connection::open(made, db::OpenMode::Create, key);
        c.exec(QStringLiteral("create table t(a)"));
    }
    db::Connection again = db::Connection::open(made, db::OpenMode::ReadOnly, key);
    EXPECT_EQ(db::cipherCompatibility(again), 3);
}

// A key worked out ahead of the open, on another thread while this one opens the file: the file
// opens and copies as without, in either format; a missing or plain file is left alone.
TEST_F(EngineTest, AKeyWorkedOutAheadOpensTheFileAsWithout)
{
    const QByteArray key = "Qm7#Lx2!Vr9$Tz4&";
    for (int format : {3, 4}) {
        SCOPED_TRACE(format);
        const QString path = file(QStringLiteral("ahead%1.mdb").arg(format));
        writeKeyed(path, key, format);
        std::thread ahead([&] { db::prepareKey(path, key); });
        {
            db::Connection c = db::Connection::open(path, db::OpenMode::ReadOnly, key);
            EXPECT_EQ(c.scalar(QStringLiteral("select a from t")).toString(), QStringLiteral("桥'A"));
        }
        ahead.join();
        expectCopies(path, key);
        EXPECT_THROW(db::Connection::open(path, db::OpenMode::ReadOnly, "wrong"), db::Error);
    }
    const QString plain = file(QStringLiteral("plain-ahead.db"));
    db::Connection::open(plain, db::OpenMode::Create).exec(QStringLiteral("create table t(a)"));
    db::prepareKey(plain, key);
    db::prepareKey(file(QStringLiteral("none.mdb")), key);
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("none.mdb"))));
    EXPECT_EQ(db::Connection::open(plain, db::OpenMode::ReadOnly).scalar(QStringLiteral("select count(*) from t")).toInt(), 0);
}

// Files from outside cannot rewrite their schema through SQL, and functions with side effects
// never run from a file's schema.
TEST_F(EngineTest, ConnectionsRunDefensively)
{
    const QString path = file(QStringLiteral("plain.db"));
    db::Connection c = db::Connection::open(path, db::OpenMode::Create);
    c.exec(QStringLiteral("create table t(a)"));
    c.exec(QStringLiteral("PRAGMA writable_schema=ON"));
    EXPECT_THROW(c.exec(QStringLiteral("update sqlite_master set sql='create table t(a,b)' where name='t'")), db::Error);
    EXPECT_EQ(c.scalar(QStringLiteral("PRAGMA trusted_schema")).toInt(), 0);
    db::Connection mem = db::Connection::memory();
    EXPECT_EQ(mem.scalar(QStringLiteral("PRAGMA trusted_schema")).toInt(), 0);
}

// An in-memory database's journal blocks are kept for reuse after a transaction: rollbacks still
// restore every page, on the thread that kept the blocks and on another, also after the spare
// blocks were given back.
TEST_F(EngineTest, InMemoryTransactionsRollBackWithKeptJournalBlocks)
{
    auto rollBackAWideUpdate = [] {
        db::Connection mem = db::Connection::memory();
        mem.exec(QStringLiteral("create table t(a integer, b text)"));
        mem.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<20000) "
                                "insert into t select i, printf('%0400d', i) from n"));
        const QString sum = QStringLiteral("select sum(a)||':'||sum(length(b)) from t");
        const QString before = mem.scalar(sum).toString();
        for (int round = 0; round < 3; ++round) {
            mem.exec(QStringLiteral("begin"));
            mem.exec(QStringLiteral("update t set a=a+1, b=b||'x'"));
            mem.exec(QStringLiteral("rollback"));
            if (mem.scalar(sum).toString() != before)
                return false;
            db::releaseSpareBlocks();
        }
        return true;
    };
    EXPECT_TRUE(rollBackAWideUpdate());
    bool onThread = false;
    std::thread([&] { onThread = rollBackAWideUpdate(); }).join();
    EXPECT_TRUE(onThread);
}

// The spare journal blocks reserved ahead hold the journal of a first large edit: it takes no
// memory the system has yet to hand out page by page, and commits and rolls back as before; so do
// blocks made on another thread and handed to the editing one. Each run is on a thread of its own
// (blocks are kept per thread; a new thread also gets fresh heap).
TEST_F(EngineTest, AFirstLargeEditJournalsIntoTheReservedBlocks)
{
    struct Run {
        long faults = -1;
        QString committed, rolledBack;
    };
    enum class Spare { None, Here, Handed };
    auto wideEdits = [](Spare spare) {
        Run r;
        db::Connection mem = db::Connection::memory();
        mem.exec(QStringLiteral("create table t(a integer, b text)"));
        mem.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<20000) "
                                "insert into t select i, printf('%0400d', i) from n"));
        if (spare == Spare::Here) {
            db::reserveSpareBlocks();
            // A thread that keeps its blocks wants none more.
            EXPECT_EQ(db::spareBlocksWanted(), 0u);
            EXPECT_EQ(db::makeSpareBlocks(db::spareBlocksWanted()).size(), 0u);
        } else if (spare == Spare::Handed) {
            db::SpareBlocks made;
            std::thread([&made] { made = db::makeSpareBlocks(); }).join();
            EXPECT_GT(made.size(), 0u);
            db::keepSpareBlocks(std::move(made));
            EXPECT_EQ(made.size(), 0u);
        }
        const QString sum = QStringLiteral("select sum(a)||':'||sum(length(b)) from t");
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        mem.exec(QStringLiteral("begin"));
        mem.exec(QStringLiteral("update t set a=a+1"));
        mem.exec(QStringLiteral("commit"));
        getrusage(RUSAGE_THREAD, &after);
        r.faults = after.ru_minflt - before.ru_minflt;
        r.committed = mem.scalar(sum).toString();
        mem.exec(QStringLiteral("begin"));
        mem.exec(QStringLiteral("update t set a=0, b=''"));
        mem.exec(QStringLiteral("rollback"));
        r.rolledBack = mem.scalar(sum).toString();
        db::releaseSpareBlocks();
        return r;
    };
    Run plain, reserved, handed;
    std::thread([&] { plain = wideEdits(Spare::None); }).join();
    std::thread([&] { reserved = wideEdits(Spare::Here); }).join();
    std::thread([&] { handed = wideEdits(Spare::Handed); }).join();
    const QString expected = QStringLiteral("200030000:8000000");  // sum of 2..20001, 20000 x 400
    for (const Run* r : {&plain, &reserved, &handed}) {
        EXPECT_EQ(r->committed, expected);
        EXPECT_EQ(r->rolledBack, expected);
    }
    // Some 8 MB of journal: about two thousand first touches of a 4 KB page without the reserve.
    // A system that hands out memory in huge pages faults a few times only: nothing to compare.
    if (plain.faults > 500) {
        EXPECT_LT(reserved.faults, plain.faults / 4);
        EXPECT_LT(handed.faults, plain.faults / 4);
    }
    // Blocks nobody took go back to the system with their holder.
    { const db::SpareBlocks dropped = db::makeSpareBlocks(); }
}

// A table copied whole into the same, empty table of a file (as a save does) arrives with every
// row, rowid and index entry, the file intact: rowids with gaps, records spilling onto overflow
// pages, a descending and a case-blind index, pages of another size. Into a table that is not
// empty, the copy still checks the keys.
TEST_F(EngineTest, TablesCopiedIntoAnEmptyTableOfAFileArriveWhole)
{
    db::Connection mem = db::Connection::memory();
    const QStringList schema{QStringLiteral("create table t(p integer, k text, v blob, w text, primary key(p, k))"),
                             QStringLiteral("create index t_v on t(v desc)"),
                             QStringLiteral("create index t_w on t(w collate nocase)")};
    for (const QString& sql : schema)
        mem.exec(sql);
    mem.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<30000) "
                            "insert into t select i % 977, printf('键%d', i), "
                            "case when i % 50 = 0 then randomblob(9000) else randomblob(i % 40) end, "
                            "case i % 3 when 0 then upper(printf('w%d', i)) else printf('w%d', i) end from n"));
    mem.exec(QStringLiteral("delete from t where rowid % 3 = 1"));
    const QString path = file(QStringLiteral("copied.db"));
    {
        db::Connection f = db::Connection::open(path, db::OpenMode::Create);
        f.exec(QStringLiteral("PRAGMA page_size=4096"));
        for (const QString& sql : schema)
            f.exec(sql);
    }
    mem.exec(QStringLiteral("attach database %1 as f").arg(db::quoted(path)));
    mem.exec(QStringLiteral("insert into f.t select * from main.t"));
    EXPECT_EQ(mem.scalar(QStringLiteral("PRAGMA f.integrity_check")).toString(), QStringLiteral("ok"));
    const QString rows = QStringLiteral("select rowid, p, k, v, w from %1.t");
    EXPECT_EQ(mem.scalar(QStringLiteral("select count(*) from f.t")).toInt(), 20000);
    EXPECT_EQ(mem.scalar(QStringLiteral("select count(*) from (%1 except %2)").arg(rows.arg("main"), rows.arg("f"))).toInt(), 0);
    EXPECT_EQ(mem.scalar(QStringLiteral("select count(*) from (%1 except %2)").arg(rows.arg("f"), rows.arg("main"))).toInt(), 0);
    // Each index holds the same entries in the same order.
    for (const char* index : {"sqlite_autoindex_t_1", "t_v", "t_w"}) {
        const QString walk = QStringLiteral("select group_concat(rowid) from (select rowid from %2.t indexed by %1 "
                                            "where coalesce(p, k, v, w) is not null)").arg(QLatin1String(index));
        EXPECT_EQ(mem.scalar(walk.arg(QStringLiteral("f"))).toString(), mem.scalar(walk.arg(QStringLiteral("main"))).toString())
            << index;
    }
    EXPECT_THROW(mem.exec(QStringLiteral("insert into f.t select * from main.t")), db::Error);
    EXPECT_EQ(mem.scalar(QStringLiteral("select count(*) from f.t")).toInt(), 20000);
    mem.exec(QStringLiteral("detach database f"));
}

// Sorts larger than the engine's run of records, in memory (temp_store = MEMORY, as every
// connection of the program): an index built over the rows and an ORDER BY come out in the order
// a plain sort of the same rows gives, the index passes the integrity check. Pages of 512 bytes
// make a run of 128 KB, so that the rows fill from none to some hundreds of runs (two levels of
// merging) in little time; keys hold NULLs, equal values, text of several scripts and a
// descending column.
TEST_F(EngineTest, LargeSortsInMemoryComeOutInOrder)
{
    struct Row {
        qint64 id;
        std::optional<qint64> k1;
        QByteArray k2, pad;
    };
    // (k1 desc, k2, pad, id): NULL first in ascending order, so last in descending.
    auto indexOrder = [](const Row& a, const Row& b) {
        if (a.k1 != b.k1) {
            if (!a.k1 || !b.k1)
                return bool(a.k1);
            return *a.k1 > *b.k1;
        }
        if (a.k2 != b.k2)
            return a.k2 < b.k2;
        if (a.pad != b.pad)
            return a.pad < b.pad;
        return a.id < b.id;
    };
    // (k2, k1, id), as the ORDER BY below.
    auto byText = [](const Row& a, const Row& b) {
        if (a.k2 != b.k2)
            return a.k2 < b.k2;
        if (a.k1 != b.k1)
            return !a.k1 || (b.k1 && *a.k1 < *b.k1);
        return a.id < b.id;
    };
    const auto [first, last] = seedRange("TARVO_SORT_SEEDS", 1, 6);
    for (int seed = first; seed <= last; ++seed) {
        SCOPED_TRACE(QStringLiteral("seed %1 (TARVO_SORT_SEEDS=%1)").arg(seed).toStdString());
        std::mt19937 rnd{quint32(seed)};
        // Rows and padding: none, a few, a run or two, tens of runs, hundreds of runs.
        static const int counts[] = {0, 3, 900, 6000, 30000, 60000};
        const int n = counts[(seed - 1) % 6];
        const int padMax = n >= 60000 ? 1200 : 120;
        db::Connection mem = db::Connection::memory();
        mem.exec(QStringLiteral("PRAGMA page_size=512"));
        mem.exec(QStringLiteral("PRAGMA temp_store = MEMORY "));
        mem.exec(QStringLiteral("create table t(id integer primary key, k1 integer, k2 text, pad text)"));
        ASSERT_EQ(mem.scalar(QStringLiteral("PRAGMA page_size")).toInt(), 512);
        static const char* const words[] = {"桥", "涵洞", "road", "Road", "", "路基土石方", "é", "z"};
        std::vector<Row> rows;
        rows.reserve(size_t(n));
        mem.exec(QStringLiteral("begin"));
        db::Statement ins = mem.prepare(QStringLiteral("insert into t(id,k1,k2,pad) values(?,?,?,?)"));
        for (int i = 0; i < n; ++i) {
            Row r;
            r.id = i * 3 + 1 + qint64(rnd() % 3);
            if (rnd() % 17 != 0)
                r.k1 = qint64(rnd() % 40) - 20;
            r.k2 = QByteArray(words[rnd() % 8]) + QByteArray::number(int(rnd() % 30));
            r.pad = QByteArray(int(rnd() % (padMax + 1)), char('a' + rnd() % 3));
            ins.reset();
            ins.bindInt64(1, r.id);
            if (r.k1)
                ins.bindInt64(2, *r.k1);
            else
                ins.bindNull(2);
            ins.bindUtf8(3, r.k2);
            ins.bindUtf8(4, r.pad);
            ins.exec();
            rows.push_back(std::move(r));
        }
        ins = db::Statement();
        mem.exec(QStringLiteral("commit"));
        mem.exec(QStringLiteral("create index ix on t(k1 desc, k2, pad)"));
        EXPECT_EQ(mem.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        auto ids = [&mem](const QString& sql) {
            std::vector<qint64> out;
            db::Statement st = mem.prepare(sql);
            while (st.step())
                out.push_back(st.int64(0));
            return out;
        };
        auto expected = [&rows](const auto& less) {
            std::vector<Row> sorted = rows;
            std::sort(sorted.begin(), sorted.end(), less);
            std::vector<qint64> out;
            for (const Row& r : sorted)
                out.push_back(r.id);
            return out;
        };
        EXPECT_EQ(ids(QStringLiteral("select id from t indexed by ix where k1 is not null or k1 is null")),
                  expected(indexOrder));
        EXPECT_EQ(ids(QStringLiteral("select id from t not indexed order by k2, k1, id")), expected(byText));
    }
}

// A plain file of many chunks is read by several threads at once: the bytes the copy and the
// readers beside it get are the file's, every one in its place, and the copy holds its rows.
TEST_F(EngineTest, AFileReadInChunksBySeveralThreadsArrivesByteForByte)
{
    const QString path = file(QStringLiteral("chunks.db"));
    {
        db::Connection f = db::Connection::open(path, db::OpenMode::Create);
        f.exec(QStringLiteral("PRAGMA page_size=4096"));
        f.exec(QStringLiteral("create table t(i integer primary key, v blob)"));
        // Each row different, so that a chunk read into another's place shows.
        f.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<9000) "
                              "insert into t select i, randomblob(3000) from n"));
    }
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    ASSERT_GT(bytes.size(), 6 * (4 << 20));  // more chunks than reading threads
    ASSERT_NE(bytes.size() % (4 << 20), 0);  // and a last one cut short

    db::CopySource source = db::CopySource::read(path);
    db::ImageReader reader = source.imageReader();
    ASSERT_TRUE(reader.isOpen());
    sqlite3_int64 size = 0;
    unsigned char* image = sqlite3_serialize(reader.connection().handle(), "main", &size, SQLITE_SERIALIZE_NOCOPY);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(size, bytes.size());
    EXPECT_EQ(std::memcmp(image, bytes.constData(), size_t(size)), 0);

    db::Connection mem = db::Connection::memory();
    db::copyFileInto(mem, std::move(source));
    EXPECT_EQ(mem.scalar(QStringLiteral("select count(*) from t")).toInt(), 9000);
    mem.exec(QStringLiteral("attach database %1 as f").arg(db::quoted(path)));
    EXPECT_EQ(mem.scalar(QStringLiteral("select count(*) from (select * from main.t except select * from f.t)")).toInt(), 0);
}

// The format the program writes is the one the engine family's older command-line tool reads.
// Work lent a connection runs beside the thread that lent it. That thread's next use of any
// connection waits for the work and sees what it did; another thread does not wait. Messages of
// the work are kept, not shown; work that throws is given up and the connection stays usable.
TEST_F(EngineTest, LentWorkEndsBeforeTheLendersNextUseOfAnyConnection)
{
    db::Connection c = db::Connection::memory();
    db::Connection other = db::Connection::memory();
    c.exec(QStringLiteral("create table t(x)"));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> ended{false};
    QStringList kept;
    c.lend([&](db::Connection& conn) {
        TMessagesHeld held;
        released.wait();
        conn.exec(QStringLiteral("insert into t values(1)"));
        TMessageBox::ShowMessage(QStringLiteral("算不出"));
        kept = held.texts();
        ended = true;
    });
    // Another thread goes on with a connection of its own while the work is held.
    std::thread([] {
        db::Connection mine = db::Connection::memory();
        EXPECT_EQ(mine.scalar(QStringLiteral("select 7")).toInt(), 7);
    }).join();
    EXPECT_FALSE(ended);
    release.set_value();
    // The lender's first use, of another connection, waits for the work.
    EXPECT_EQ(other.scalar(QStringLiteral("select 1")).toInt(), 1);
    EXPECT_TRUE(ended);
    EXPECT_EQ(kept, QStringList{QStringLiteral("算不出")});
    EXPECT_TRUE(messages().shown.empty());
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from t")).toInt(), 1);

    // Work that throws in the middle of a transaction.
    c.lend([](db::Connection& conn) {
        conn.exec(QStringLiteral("begin; insert into t values(2)"));
        conn.exec(QStringLiteral("no such statement"));
    });
    EXPECT_TRUE(c.inTransaction());
    c.exec(QStringLiteral("rollback"));
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from t")).toInt(), 1);
    // A connection closed while lent closes after the work.
    c.lend([](db::Connection& conn) { conn.exec(QStringLiteral("insert into t values(3)")); });
    c.close();
    EXPECT_FALSE(c.isOpen());
}

TEST_F(EngineTest, KeyedFilesOpenInTheSystemSqlcipherToolWithTheKeyOnly)
{
    if (systemSqlcipherTool().isEmpty())
        GTEST_SKIP() << "no sqlcipher tool";
    const QString path = file(QStringLiteral("made.mdb"));
    const QByteArray key = "Qm7#Lx2!Vr9$Tz4&";
    {
        db::Connection c = db::Connection::open(path, db::OpenMode::Create, key);
        c.exec(QStringLiteral("create table t(a); insert into t values(42)"));
    }
    EXPECT_EQ(runSystemSqlcipher(path, "PRAGMA key='" + key + "';\nselect a from t;\n"), QByteArray("42"));
    EXPECT_EQ(runSystemSqlcipher(path, "select a from t;\n"), QByteArray());
}

// A header text encoding the engine does not know, and bytes after the last page, mark a forged
// or damaged file: refused as damaged by every way a file is read (in place, copied, attached),
// plain or keyed, with the engine's words nowhere in the message, and the file stays as it was.
TEST_F(EngineTest, ABadHeaderOrBytesAfterTheLastPageAreRefusedOnEveryPath)
{
    const QByteArray key = "Qm7#Lx2!Vr9$Tz4&";
    struct Harm {
        const char* name;
        bool keyedToo;
        std::function<void(QByteArray&)> apply;
    } harms[] = {
        {"text encoding 65536", false, [](QByteArray& b) { b.replace(56, 4, QByteArray("\x00\x01\x00\x00", 4)); }},
        {"a page more", true, [](QByteArray& b) { b.append(QByteArray(4096, '\0')); }},
        {"100 bytes more", true, [](QByteArray& b) { b.append(QByteArray(100, 'x')); }},
    };
    using Read = std::function<void(const QString& path, const QByteArray& key)>;
    const std::pair<const char*, Read> reads[] = {
        {"in place", [](const QString& p, const QByteArray& k) { db::openChecked(p, {{QStringLiteral("t"), {}}}, db::OpenMode::ReadOnly, k); }},
        {"copied",
         [](const QString& p, const QByteArray& k) {
             db::Connection mem = db::Connection::memory();
             db::CopyOptions opt;
             opt.key = k;
             db::copyFileInto(mem, p, opt);
         }},
        {"attached",
         [](const QString& p, const QByteArray& k) {
             if (!k.isEmpty())
                 return db::openChecked(p, {}, db::OpenMode::ReadOnly, k), void();
             db::Connection mem = db::Connection::memory();
             db::attachChecked(mem, p, QStringLiteral("a"), {{QStringLiteral("t"), {}}});
         }},
    };
    for (const Harm& h : harms) {
        for (const bool keyed : {false, true}) {
            if (keyed && !h.keyedToo)
                continue;
            for (const auto& [how, read] : reads) {
                SCOPED_TRACE(std::string(h.name) + (keyed ? " keyed " : " plain ") + how);
                const QString path = file(QStringLiteral("harmed.db"));
                QFile::remove(path);
                if (keyed) {
                    writeKeyed(path, key, 3);
                } else {
                    db::Connection c = db::Connection::open(path, db::OpenMode::Create);
                    c.exec(QStringLiteral("create table t(a text)"));
                    c.exec(QStringLiteral("insert into t values('桥''A')"));
                }
                QByteArray bytes = fileBytes(path);
                h.apply(bytes);
                {
                    QFile f(path);
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    f.write(bytes);
                }
                const QByteArray before = fileHash(path);
                try {
                    read(path, keyed ? key : QByteArray());
                    ADD_FAILURE() << "taken";
                } catch (const db::Error& e) {
                    EXPECT_EQ(e.code(), db::damagedCode()) << e.message().toStdString();
                    const QString said = db::plainText(e, path);
                    EXPECT_TRUE(said.contains(QStringLiteral("损坏")) && said.count(path) == 1) << said.toStdString();
                    EXPECT_FALSE(said.contains(QStringLiteral("CREATE"), Qt::CaseInsensitive)) << said.toStdString();
                }
                EXPECT_EQ(fileHash(path), before);
            }
        }
    }
}

// Failures of the engine reach the user as one plain Chinese message: what happened, what to
// do, the file once; never the statement and never the engine's English.
TEST_F(EngineTest, EngineFailuresAreToldInPlainWords)
{
    const QString path = QStringLiteral("/工程/p.NGL");
    const struct {
        int code;
        const char* engine;
        const char* says;
    } cases[] = {
        {SQLITE_FULL, "database or disk is full", "磁盘空间不足"},
        {SQLITE_CORRUPT, "database disk image is malformed", "损坏"},
        {SQLITE_CORRUPT, "malformed database schema (x)", "损坏"},
        {SQLITE_NOTADB, "file is not a database", "损坏"},
        {SQLITE_BUSY, "database is locked", "正被其他程序使用"},
        {SQLITE_READONLY, "attempt to write a readonly database", "不能写入"},
        {SQLITE_NOMEM, "out of memory", "内存不足"},
        {SQLITE_IOERR, "disk I/O error", "读写文件出错"},
        {SQLITE_ERROR, "no such table: 工程基本信息", "缺少数据表【工程基本信息】"},
        {SQLITE_ERROR, "no such column: 名称", "缺少数据列【名称】"},
        {SQLITE_ERROR, "table 清单表 has no column named 固定ID", "缺少数据列【固定ID】"},
        {SQLITE_ERROR, "near \"selec\": syntax error", "数据处理出错"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.engine);
        const db::Error e(QString::fromUtf8(k.engine), k.code, QStringLiteral("select ID,PARENT_ID from 清单表 order by order_id"));
        const QString said = db::plainText(e, path);
        EXPECT_TRUE(said.contains(QString::fromUtf8(k.says))) << said.toStdString();
        EXPECT_EQ(said.count(path), 1) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("select"), Qt::CaseInsensitive)) << said.toStdString();
        for (const char* english : {"database", "such", "malformed", "error", "readonly", "memory"})
            EXPECT_FALSE(said.contains(QLatin1String(english))) << said.toStdString();
    }
    const std::bad_alloc oom;
    EXPECT_TRUE(db::plainText(oom).contains(QStringLiteral("内存不足")));
    // A message of the program's own stays as it is.
    EXPECT_EQ(db::plainText(db::Error(QStringLiteral("文件不存在：") + path, SQLITE_CANTOPEN), path),
              QStringLiteral("文件不存在：") + path);
}
