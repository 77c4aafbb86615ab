// What of a data file's schema is taken: only one plain CREATE TABLE / CREATE INDEX of the object
// the schema row names.
#include "db/data_file.h"

#include <gtest/gtest.h>

TEST(DataFileTest, OnlyOnePlainCreateOfTheNamedObjectIsTaken)
{
    struct Case {
        const char* sql;
        const char* type;
        const char* name;
        const char* table;
        bool ok;
    };
    const Case cases[] = {
        {"CREATE TABLE t(a)", "table", "t", "t", true},
        {"Create  TABLE  \"T\" (a integer, Primary Key(a))", "table", "t", "t", true},
        {"CREATE TABLE IF NOT EXISTS [项目清单表](a)", "table", "项目清单表", "项目清单表", true},
        {"CREATE TABLE t(a);  -- end", "table", "t", "t", true},
        {"CREATE TABLE 'a;b'(x) /* ; */", "table", "a;b", "a;b", true},
        {"CREATE TABLE \"a\"\"b\"(x)", "table", "a\"b", "a\"b", true},
        {"CREATE INDEX i ON t(a)", "index", "i", "t", true},
        {"CREATE UNIQUE INDEX \"i\" ON \"t\"(a, b)", "index", "i", "t", true},
        // a second statement, however it is hidden
        {"CREATE TABLE t(a); DELETE FROM x", "table", "t", "t", false},
        {"CREATE TABLE t(a);CREATE TEMP TRIGGER r AFTER INSERT ON t BEGIN DELETE FROM t; END", "table", "t", "t", false},
        {"CREATE INDEX i ON t(a); CREATE TEMP VIEW v AS SELECT 1", "index", "i", "t", false},
        // not a plain definition of the named object
        {"CREATE TEMP TABLE t(a)", "table", "t", "t", false},
        {"CREATE TABLE main.t(a)", "table", "t", "t", true},
        {"CREATE INDEX \"main\".i ON t(a)", "index", "i", "t", true},
        {"CREATE TABLE main(a)", "table", "main", "main", true},
        {"CREATE TABLE temp.t(a)", "table", "t", "t", false},
        {"CREATE TABLE fromdata.t(a)", "table", "t", "t", false},
        {"CREATE TABLE main.t(a)", "table", "main", "main", false},
        {"CREATE TABLE t AS SELECT 1", "table", "t", "t", false},
        {"CREATE TABLE u(a)", "table", "t", "t", false},
        {"CREATE VIRTUAL TABLE t USING fts4(a)", "table", "t", "t", false},
        {"CREATE VIEW t AS SELECT 1", "table", "t", "t", false},
        {"CREATE TRIGGER t AFTER INSERT ON x BEGIN SELECT 1; END", "table", "t", "t", false},
        {"CREATE INDEX i ON u(a)", "index", "i", "t", false},
        {"CREATE TABLE t(a)", "view", "t", "t", false},
        {"CREATE TABLE \"t(a)", "table", "t", "t", false},
        {"CREATE TABLE t(a) /* ; DELETE FROM x", "table", "t", "t", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(db::isPlainCreate(QString::fromUtf8(c.sql), QString::fromUtf8(c.type), QString::fromUtf8(c.name),
                                    QString::fromUtf8(c.table)),
                  c.ok)
            << c.sql;
}
