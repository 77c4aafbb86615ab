/*
 * Creates project databases, upgrades them and reads the result back through SQL to check tables,
 * columns, keys and defaults. The fixture gives each test its own in-memory connection, which has
 * no tables until the test makes some; the test that must reopen its database uses a file instead.
 * Creation and upgrade report trouble through messages(), so an empty list there counts as success
 * just as much as the right schema does. The attached-database test runs nothing and compares
 * statement text.
 */
#include "create_pro_database.h"
#include "db/database.h"
#include "pro_tables.h"
#include "test_support.h"
#include "update_databse_new.h"

#include <QFile>

namespace {

// SQLite adds a row to sqlite_master for each new object, so rowid order is creation order, and
// comparing with AryTable checks the sequence as well as the names. The type filter leaves out the
// indexes SQLite makes for primary keys.
QStringList tableNames(db::Connection& c)
{
    QStringList names;
    const db::DataSet ds = c.query("select name from sqlite_master where type='table' order by rowid");
    for (int r = 0; r < ds.rowCount(); ++r)
        names << ds.text(r, "name");
    return names;
}

// ALTER TABLE ADD COLUMN rewrites the stored sql text, so comparing two dumps reveals an added
// column as well as a new table or index.
QString schemaDump(db::Connection& c)
{
    QStringList out;
    const db::DataSet ds = c.query("select type, name, sql from sqlite_master order by rowid");
    for (int r = 0; r < ds.rowCount(); ++r)
        out << ds.text(r, "type") + " " + ds.text(r, "name") + " " + ds.text(r, "sql");
    return out.join('\n');
}

}  // namespace

class CreateSchemaTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        conn = db::Connection::memory();
    }
    db::Connection conn;
};

TEST_F(CreateSchemaTest, CreatesTheProjectTablesInSaveOrder)
{
    TCreateProDataBase::CreateProDataBase(conn);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('\n').toStdString();
    EXPECT_EQ(tableNames(conn), AryTable);
    EXPECT_EQ(AryTable.size(), 23);
    // SQLite refuses a BEGIN inside an open transaction, so one left behind would make the
    // caller's next transaction fail.
    EXPECT_FALSE(conn.inTransaction());
}

TEST_F(CreateSchemaTest, ColumnsTypesAndKeys)
{
    TCreateProDataBase::CreateProDataBase(conn);
    // Column counts as declared, and the first column is always the project code.
    const QList<QPair<QString, int>> counts = {
        {"工程基本信息", 30}, {"编制说明", 2}, {"费率主表", 28}, {"费率参数设定值", 64},
        {"取费公式表", 9}, {"人材机代码", 41}, {"混凝土组成", 8}, {"机械组成", 10},
        {"材料运杂费计算表", 16}, {"材料原价计算", 9}, {"项目清单表", 60}, {"清单明细构成项", 17},
        {"清单设备表", 22}, {"清单定额表", 70}, {"清单定额人材机", 22}, {"清单增运内插人材机", 15},
        {"清单内插AM人材机", 11}, {"清单定额多选一人材机", 12}, {"清单换算", 45}, {"清单AM人材机", 10},
        {"REPORT_DIR", 11}, {"REPORT_FILE", 15}, {"报表设置", 13}};
    for (const auto& [table, n] : counts) {
        const QStringList cols = conn.columns(table);
        EXPECT_EQ(cols.size(), n) << table.toStdString();
        ASSERT_FALSE(cols.isEmpty());
        // Lower-cased because SQLite matches column names without regard to case, so either
        // spelling serves the queries.
        EXPECT_EQ(cols.first().toLower(), "project_code") << table.toStdString();
    }
    // Declared types are kept as written (the engine reports the standard names in capitals).
    const db::DataSet info = conn.query("pragma table_info('清单定额人材机')");
    QStringList types;
    for (int r = 0; r < info.rowCount(); ++r)
        types << info.text(r, "name") + ":" + info.text(r, "type").toLower();
    EXPECT_EQ(types.mid(0, 8), (QStringList{"project_code:integer", "ITEM_CODE:integer", "ID:integer",
                                            "KEY_CODE:integer", "DE_NO:integer", "XIAO_CODE:integer",
                                            "XIAO_TYPE:varchar(6)", "UNIT:varchar(60)"}));

    // The bill table's key names ITEM_CODE twice; its uniqueness is (project_code, ITEM_CODE).
    conn.exec("insert into 项目清单表(project_code, ITEM_CODE) values(1, 5)");
    EXPECT_THROW(conn.exec("insert into 项目清单表(project_code, ITEM_CODE) values(1, 5)"), db::Error);
    // Same project, next item: project_code alone must not be unique.
    conn.exec("insert into 项目清单表(project_code, ITEM_CODE) values(1, 6)");
    // Codes compare without regard to case where NOCASE is declared.
    conn.exec("update 项目清单表 set 代号='abc' where ITEM_CODE=5");
    EXPECT_EQ(conn.scalar("select count(*) from 项目清单表 where 代号='ABC'").toInt(), 1);
}

TEST_F(CreateSchemaTest, DeclaredDefaults)
{
    TCreateProDataBase::CreateProDataBase(conn);
    // The inserts leave out every column the cases read, so those values can come only from the
    // DEFAULT clauses.
    conn.exec("insert into 报表设置(PROJECT_CODE) values(1)");
    conn.exec("insert into 项目清单表(project_code, ITEM_CODE) values(1, 1)");
    conn.exec("insert into 清单定额表(project_code, ITEM_CODE, ID) values(1, 1, 1)");
    conn.exec("insert into 清单定额人材机(project_code, ITEM_CODE, ID, KEY_CODE, DE_NO, XIAO_CODE, XIAO_TYPE) "
              "values(1, 1, 1, 1, 1, 1, 'RG')");
    conn.exec("insert into 清单增运内插人材机(PROJECT_CODE, ITEM_CODE, ID, HS_NO, KEY_ID, DE_NO, XIAO_CODE, XIAO_TYPE) "
              "values(1, 1, 1, 'a', 1, 1, 1, 'RG')");
    conn.exec("insert into 费率参数设定值(project_code, ID) values(1, 1)");
    conn.exec("insert into 清单定额多选一人材机(project_code, ITEM_CODE, ID, KEY_CODE, DE_NO, XIAO_CODE, XIAO_TYPE) "
              "values(1, 1, 1, 1, 1, 1, 'RG')");
    struct Case {
        const char* sql;
        const char* expected;
    };
    // In SQL, || with a NULL operand gives NULL, so one missing default spoils the whole string.
    // The text also shows how a value is stored: the three coefficients of 项目清单表 join to 111,
    // while those of 清单定额表 read 1.0. The brackets around HS_NAME make an empty string visible:
    // NN[] means N, N and an empty text that is not NULL.
    const Case cases[] = {
        {"select 纵_左||','||纵_右||','||纵_上||','||纵_下 from 报表设置", "20.0,15.0,15.0,15.0"},
        {"select 横_左||','||横_右||','||横_上||','||横_下 from 报表设置", "20.0,15.0,15.0,15.0"},
        {"select 水平居中||连续页码||开始页码 from 报表设置", "否是1"},
        {"select 颜色||','||GX_ITEM_CODE||','||人工系数||材料系数||机械系数 from 项目清单表", "16777215,-1,111"},
        {"select 颜色||','||人工系数||','||材料系数||','||机械系数 from 清单定额表", "16777215,1.0,1.0,1.0"},
        {"select DXY||IS增运||'['||HS_NAME||']' from 清单定额人材机", "NN[]"},
        {"select DXY from 清单增运内插人材机", "N"},
        {"select 建管费累进办法||','||建管费累进系数||','||控制价比例1||','||控制价比例2 from 费率参数设定值",
         "部颁2007标准[JTG B06-2007],1.0,92.0,98.0"},
        {"select PARENT_ID from 清单定额多选一人材机", "-1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(conn.scalar(QString::fromUtf8(c.sql)).toString(), QString::fromUtf8(c.expected)) << c.sql;
}

TEST_F(CreateSchemaTest, CreatingOverExistingTablesSaysSoOnceAndCreatesTheRest)
{
    // The single column x marks the tables that were there first; if creation replaced 编制说明, the
    // last check would find other columns.
    conn.exec("create table 编制说明(x)");
    conn.exec("create table 报表设置(x)");
    TCreateProDataBase::CreateProDataBase(conn);
    // One plain message for the batch, never the statement.
    ASSERT_EQ(messages().shown.size(), 1u);
    EXPECT_EQ(messages().shown[0].text, QStringLiteral("数据表【编制说明】已存在，未重新建立。"));
    // Covers the tables that were not in the way too: a refused CREATE must neither stop the batch
    // nor undo the rest of it.
    for (const QString& t : AryTable)
        EXPECT_TRUE(conn.tableExists(t)) << t.toStdString();
    EXPECT_EQ(conn.columns("编制说明"), QStringList{"x"});
}

TEST_F(CreateSchemaTest, UpgradeAddsColumnsInOrderAndSecondRunChangesNothing)
{
    const QString path = programDir() + "/p.NGL";
    {
        db::Connection f = db::Connection::open(path, db::OpenMode::Create);
        TCreateProDataBase::CreateProDataBase(f);
        // Inserted between creation and upgrade, so the values read later show what the upgrade
        // gives to a row that already exists.
        f.exec("insert into 费率参数设定值(project_code, ID) values(1, 1)");
        TUpdateDatabseNew::ExecUpdateDataBase(f);
    }
    db::Connection f = db::Connection::open(path);
    const QStringList cols = f.columns("费率参数设定值");
    // 控制价比例2 comes from creation and the four names after it from the upgrade. The upgrade can
    // also add 建管费累进办法, but a newly created table has that column already, so it must be passed
    // over and not appear here.
    EXPECT_EQ(cols.mid(cols.size() - 5),
              (QStringList{"控制价比例2", "总造价_LEN", "年造价上涨率", "上涨计费年限", "反算分部单价"}));
    EXPECT_EQ(f.scalar("select 总造价_LEN||','||年造价上涨率||','||反算分部单价 from 费率参数设定值").toString(),
              "2,1.0,是");
    EXPECT_EQ(f.columns("报表设置").last(), "多路段");
    EXPECT_EQ(f.columns("项目清单表").last(), "其中设备合价");
    EXPECT_EQ(f.columns("费率主表").size(), 28 + 14);
    // Added columns go to the end, so mid(22) skips the 22 that creation declares and leaves
    // exactly the new ones. An extra or reordered column fails the comparison.
    EXPECT_EQ(f.columns("清单设备表").mid(22), (QStringList{"品牌", "制造厂"}));
    EXPECT_EQ(f.columns("清单定额人材机").mid(22), (QStringList{"定额稳定土配合比", "稳定土配合比"}));
    EXPECT_EQ(f.columns("人材机代码").last(), "不打印");
    EXPECT_TRUE(f.tableExists("REPORT"));
    EXPECT_TRUE(f.tableExists("TMP表10自采材料料场价格计算表"));
    EXPECT_EQ(f.scalar("select count(*) from REPORT").toInt(), 0);

    const QString before = schemaDump(f);
    TUpdateDatabseNew::ExecUpdateDataBase(f);
    EXPECT_EQ(schemaDump(f), before);
    EXPECT_TRUE(messages().shown.empty());
    EXPECT_FALSE(f.inTransaction());
}

TEST_F(CreateSchemaTest, UpgradeOfAnEarlierFileFillsTheNewColumnOfExistingRows)
{
    // An earlier file: its 费率参数设定值 lacks the columns the upgrade adds, and it holds the
    // working table TEMP工程量清单表D without 计算公式.
    conn.exec("create table 费率参数设定值(project_code integer, ID integer, 工程所在地 varchar(100), "
              "Primary Key(project_code,ID))");
    conn.exec("insert into 费率参数设定值 values(1, 1, '北京')");
    conn.exec("create table TEMP工程量清单表D(ITEM_CODE integer, 子目号 varchar(120))");
    TUpdateDatabseNew::ExecUpdateDataBase(conn);
    EXPECT_EQ(conn.columns("费率参数设定值"),
              (QStringList{"project_code", "ID", "工程所在地", "总造价_LEN", "建管费累进办法", "建管费累进系数",
                           "年造价上涨率", "上涨计费年限", "项目类型", "反算分部单价"}));
    // The row was inserted with three values; SQLite lets existing rows read the DEFAULT of an
    // added column, here 2.
    EXPECT_EQ(conn.scalar("select 总造价_LEN from 费率参数设定值").toInt(), 2);
    EXPECT_EQ(conn.scalar("select 建管费累进办法 from 费率参数设定值").toString(), "部颁2007标准[JTG B06-2007]");
    EXPECT_EQ(conn.columns("TEMP工程量清单表D").last(), "计算公式");
    // The upgrade also extends tables such as 清单设备表 and 费率主表, which this database does not have.
    // Nothing may be shown for them.
    EXPECT_TRUE(messages().shown.empty());
}

TEST_F(CreateSchemaTest, StatementsForAnAttachedDatabase)
{
    const QStringList create = TCreateProDataBase::ProTableStatements("todata");
    ASSERT_EQ(create.size(), 23);
    EXPECT_TRUE(create[0].startsWith("CREATE TABLE todata.工程基本信息("));
    const QStringList up = TUpdateDatabseNew::UpdateStatements("todata");
    ASSERT_EQ(up.size(), 31);
    // The text is compared to the letter, double blanks included. The schema prefix belongs
    // directly before the table name, and without an argument it disappears together with its dot.
    EXPECT_EQ(up[0], "Create  TABLE todata.REPORT(ID integer,ORDER_ID integer,REPORT_NAME varchar(400), Primary Key(ID))");
    EXPECT_EQ(up[1], "alter table todata.费率参数设定值 add column 总造价_LEN  integer  DEFAULT 2 ");
    EXPECT_EQ(TUpdateDatabseNew::UpdateStatements()[1], "alter table 费率参数设定值 add column 总造价_LEN  integer  DEFAULT 2 ");
}

TEST_F(CreateSchemaTest, ReportWorkingTables)
{
    TCreateProDataBase::CreateProDataBase(conn);
    // Run on top of the project tables, so a name used in both sets would show up as a message
    // below.
    TCreateProDataBase::CreateReporttable(conn);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('\n').toStdString();
    const QStringList names = TCreateProDataBase::ReportTableNames();
    ASSERT_EQ(names.size(), 48);
    EXPECT_EQ(names.first(), "TEMP工程量清单表D");
    EXPECT_EQ(names.last(), "公共_分组与清单");
    for (const QString& t : names) {
        EXPECT_TRUE(conn.tableExists(t)) << t.toStdString();
        EXPECT_EQ(conn.scalar("select count(*) from \"" + t + "\"").toInt(), 0);
    }
    EXPECT_EQ(conn.columns("TEMP工程量清单表D").size(), 14);
    EXPECT_EQ(conn.columns("表8_2定额").size(), 75);
    EXPECT_EQ(conn.columns("A11机械计算表").size(), 43);

    // Automatic keys continue after the rows were deleted.
    conn.exec("insert into 原始数据表(编号) values('a')");
    conn.exec("insert into 原始数据表(编号) values('b')");
    conn.exec("delete from 原始数据表");
    conn.exec("insert into 原始数据表(编号) values('c')");
    // The first two rows took ID 1 and 2. A plain integer primary key would start again at 1 in
    // the emptied table; AUTOINCREMENT remembers the highest value used, so the next row gets 3.
    EXPECT_EQ(conn.scalar("select ID from 原始数据表").toInt(), 3);
}
