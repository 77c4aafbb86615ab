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
        {"a table emptied at once", {"delete from t"}},
        {"a table without row numbers", {"insert into w values(1,1)"}},
    };
    for (const Case& k : cases) {
        const quint64 before = log.epoch();
        for (const QString& sql : k.sql)
            c.exec(sql);
        EXPECT_GT(log.epoch(), before) << k.what;
    }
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
