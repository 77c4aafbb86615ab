// Statements of the working copy are kept prepared between uses: whatever the schema did in
// between, a statement handed out again must behave as one prepared afresh.

#include "db/database.h"

#include <gtest/gtest.h>

namespace {

QString textOf(db::Connection& c, const QString& sql)
{
    db::Statement st = c.prepare(sql);
    return st.step() ? st.text(0) : QStringLiteral("<none>");
}

TEST(KeptStatements, AStatementUsedAgainSeesTheSchemaAsItIsNow)
{
    db::Connection c = db::Connection::memory();
    c.exec(QStringLiteral("create table t(v text)"));
    c.exec(QStringLiteral("insert into t values('main')"));
    const QString read = QStringLiteral("select * from t");
    EXPECT_EQ(textOf(c, read), QStringLiteral("main"));

    // A temporary table of the same name hides the main one from a statement prepared now.
    c.exec(QStringLiteral("create temp table t(v text)"));
    c.exec(QStringLiteral("insert into temp.t values('temp')"));
    EXPECT_EQ(textOf(c, read), QStringLiteral("temp"));
    db::Statement(c, QStringLiteral("drop table temp.t")).exec();
    EXPECT_EQ(textOf(c, read), QStringLiteral("main"));

    // A table made again with other columns.
    c.exec(QStringLiteral("drop table t; create table t(n integer, v text); insert into t values(7,'x')"));
    EXPECT_EQ(textOf(c, read), QStringLiteral("7"));

    // A table made in a transaction that is rolled back is gone for the next preparation.
    c.exec(QStringLiteral("begin; create table u(v text); insert into u values('u')"));
    EXPECT_EQ(textOf(c, QStringLiteral("select v from u")), QStringLiteral("u"));
    c.exec(QStringLiteral("rollback"));
    EXPECT_THROW(c.prepare(QStringLiteral("select v from u")), db::Error);

    // A statement prepared before a change of the schema and let go after it is not handed out:
    // it would still read the table the new one hides.
    {
        db::Statement held = c.prepare(read);
        c.exec(QStringLiteral("create temp table t(v text); insert into temp.t values('hidden by none')"));
    }
    EXPECT_EQ(textOf(c, read), QStringLiteral("hidden by none"));
}

TEST(KeptStatements, KeptStatementsStartUnboundAndOutliveTheirConnectionSafely)
{
    db::Connection c = db::Connection::memory();
    c.exec(QStringLiteral("create table t(a integer, b integer)"));
    const QString insert = QStringLiteral("insert into t values(?,?)");
    {
        db::Statement st = c.prepare(insert);
        st.bindAll({1, 2});
        // Left mid-way: the next user gets it reset, with nothing bound.
    }
    c.prepare(insert).bindInt64(1, 3).exec();
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from t where a=3 and b is null")).toInt(), 1);
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from t")).toInt(), 1);

    // The same text twice at once: two statements, each with its own row.
    db::Statement one = c.prepare(QStringLiteral("select a from t"));
    db::Statement two = c.prepare(QStringLiteral("select a from t"));
    EXPECT_TRUE(one.step());
    EXPECT_TRUE(two.step());

    db::Statement late = c.prepare(QStringLiteral("select count(*) from t"));
    c.close();
    // Destroyed after its connection closed: finalized, not kept.
}

}  // namespace
