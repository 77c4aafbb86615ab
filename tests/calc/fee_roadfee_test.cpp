// Road-fee tables: the working copy of the window (paste, clear, save) and applying a table
// to the machines of a project.
#include "fee_fixture.h"
#include "library_copy.h"
#include "road_fee.h"

#include <QFile>

namespace {

class FeeRoadFeeTest : public FeeTest {
protected:
    QString copyTable()
    {
        const QString sd = ownSysdataPath();
        const QString path = sd + "/车船养路费/测试.CCYLF";
        QFile::copy(sysdataSource("车船养路费/部颁养路费车船税(2007).CCYLF"), path);
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    void addMachine(int code, const QString& no)
    {
        pro.exec("insert into 人材机代码(project_code,de_no,xiao_code,xiao_type,编号,名称) values(1,316,?,'JX',?,'机械')",
                 {code, no});
    }
    int lines(int code)
    {
        return pro.scalar("select count(*) from 机械组成 where jx_xiao_code=? and zc_xiao_type='JSX'", {code}).toInt();
    }
    double amount(int code)
    {
        return pro.scalar("select 数量 from 机械组成 where jx_xiao_code=? and zc_xiao_type='JSX'", {code}).toDouble();
    }
};

TEST_F(FeeRoadFeeTest, PasteAddsRowsWithTheirNumberAsOrderAndRefusesBadLines)
{
    const QString path = copyTable();
    db::Connection mem = TRoadFee::Open(path);
    const int before = int(TRoadFee::Rows(mem).size());
    const QString table = "1001\t75kW以内履带式推土机\t25.6\t1\t2\t3\t4\t5\t6\r\n"
                          "\t跳过的行\t1\n"
                          "1002\t桥'A\t\t\t\t\t\t\t\n"
                          "abc\t非数字编号\t1\t1\t1\t1\t1\t1\t1\n"
                          "1003\t金额非数字\tx\t1\t1\t1\t1\t1\t1\n";
    EXPECT_EQ(TRoadFee::PasteText(mem, table), 2);
    EXPECT_EQ(messages().shown.size(), 1u);
    EXPECT_TRUE(messages().contains("abc"));
    const auto rows = TRoadFee::Rows(mem);
    ASSERT_EQ(int(rows.size()), before + 2);
    const QStringList first = rows.front();  // ORDER_ID 1001 sorts before the sample rows
    EXPECT_EQ(first[0], "1001");
    EXPECT_EQ(first[2], "25.6");
    EXPECT_EQ(first[9], "1001");
    EXPECT_EQ(rows[1][1], "桥'A");
    EXPECT_EQ(rows[1][2], "0");
    // the same table twice doubles its rows
    EXPECT_EQ(TRoadFee::PasteText(mem, "1001\t推土机\t25.6\t1\t2\t3\t4\t5\t6"), 1);
    EXPECT_EQ(int(TRoadFee::Rows(mem).size()), before + 3);
    // Lines ended by LF, CR LF or CR alone: one row each.
    int added = 3;
    for (const char* end : {"\n", "\r\n", "\r"}) {
        const QString line = QStringLiteral("2101\t行\t1\t1\t1\t1\t1\t1\t1") + QString::fromLatin1(end);
        EXPECT_EQ(TRoadFee::PasteText(mem, line + line + line), 3) << end;
        added += 3;
        EXPECT_EQ(int(TRoadFee::Rows(mem).size()), before + added);
    }
}

TEST_F(FeeRoadFeeTest, SaveWritesBackAllOrNothing)
{
    const QString path = copyTable();
    db::Connection mem = TRoadFee::Open(path);
    TRoadFee::Clear(mem);
    TRoadFee::PasteText(mem, "2001\t新机械\t9\t1\t1\t1\t1\t1\t1");
    ASSERT_TRUE(TRoadFee::Save(mem, path));
    {
        db::Connection f = db::Connection::open(path, db::OpenMode::ReadOnly);
        EXPECT_EQ(f.scalar("select count(*) from 养路费车船税").toInt(), 1);
        EXPECT_EQ(db::toText(f.scalar("select 名称 from 养路费车船税")), "新机械");
    }
    // a file whose table cannot take the rows: rolled back, file unchanged, failure shown
    {
        db::Connection f = db::Connection::open(path, db::OpenMode::ReadWrite);
        f.exec("create unique index one_length on 养路费车船税(length(编号))");
    }
    TRoadFee::PasteText(mem, "2002\t另一台\t3\t1\t1\t1\t1\t1\t1");
    EXPECT_FALSE(TRoadFee::Save(mem, path));
    EXPECT_TRUE(messages().contains("保存失败"));
    {
        db::Connection f = db::Connection::open(path, db::OpenMode::ReadOnly);
        EXPECT_EQ(f.scalar("select count(*) from 养路费车船税").toInt(), 1);
        EXPECT_EQ(db::toText(f.scalar("select 编号 from 养路费车船税")), "2001");
    }
    messages().clear();
    EXPECT_FALSE(TRoadFee::Save(mem, programDir() + "/gone.CCYLF"));
    EXPECT_TRUE(messages().contains("保存失败"));
    EXPECT_FALSE(QFile::exists(programDir() + "/gone.CCYLF"));
}

TEST_F(FeeRoadFeeTest, ApplyingTwiceGivesOneLinePerListedMachine)
{
    const QString path = copyTable();
    addMachine(1, "1372");
    addMachine(2, "1383");
    addMachine(3, "9999");  // not in the table
    pro.exec("insert into 机械组成(project_code,jx_de_no,jx_xiao_code,zc_de_no,zc_xiao_code,zc_xiao_type,数量) "
             "values(1,316,3,316,77,'JSX',5)");
    ASSERT_TRUE(TRoadFee::SetYLFCCS(pro, "1", path));
    const db::DataSet item = pro.query("select de_no,xiao_code,编号,名称,单位,leibie from 人材机代码 where xiao_type='JSX'");
    ASSERT_EQ(item.rowCount(), 1);
    EXPECT_EQ(item.text(0, "编号"), "9905");
    EXPECT_EQ(item.text(0, "de_no"), "-1");
    EXPECT_EQ(item.text(0, "leibie"), "三类费");
    EXPECT_EQ(lines(1), 1);
    EXPECT_DOUBLE_EQ(amount(1), 33.6);
    EXPECT_EQ(lines(2), 1);
    EXPECT_EQ(lines(3), 1);  // untouched
    EXPECT_DOUBLE_EQ(amount(3), 5);
    EXPECT_EQ(db::toText(pro.scalar("select 单位 from 机械组成 where jx_xiao_code=1")), "元");

    ASSERT_TRUE(TRoadFee::SetYLFCCS(pro, "1", path));
    EXPECT_EQ(pro.scalar("select count(*) from 人材机代码 where xiao_type='JSX'").toInt(), 1);
    EXPECT_EQ(lines(1), 1);
    EXPECT_EQ(lines(2), 1);

    EXPECT_FALSE(TRoadFee::SetYLFCCS(pro, "1", programDir() + "/missing.CCYLF"));
    EXPECT_EQ(lines(1), 1);
}

TEST_F(FeeRoadFeeTest, ProjectKeepsTheChosenFileName)
{
    TRoadFee::StoreProjectFile(pro, "1", "桥'A.CCYLF");
    EXPECT_EQ(param("养路费文件"), "桥'A.CCYLF");
}

}  // namespace

TEST_F(FeeRoadFeeTest, LibraryCopyTakesQuotedNamesAndRefusesDamagedFiles)
{
    // A table and an index whose names hold a double quote are copied and written back.
    const QString path = programDir() + "/引号.GFL";
    {
        db::Connection f = db::Connection::open(path, db::OpenMode::Create);
        f.exec("create table \"费率\"\"表\"(编号 integer, 名称 text, Primary Key(编号))");
        f.exec("create index \"名\"\"称\" on \"费率\"\"表\"(名称)");
        f.exec("insert into \"费率\"\"表\" values(1,'桥''A')");
    }
    db::Connection mem = TLibraryCopy::load(path);
    EXPECT_EQ(db::toText(mem.scalar("select 名称 from \"费率\"\"表\"")), "桥'A");
    EXPECT_EQ(mem.scalar("select count(*) from sqlite_master where type='index' and name='名\"称'").toInt(), 1);
    mem.exec("insert into \"费率\"\"表\" values(2,'新')");
    TLibraryCopy::save(mem, path, {"费率\"表"});
    {
        db::Connection f = db::Connection::open(path, db::OpenMode::ReadOnly);
        EXPECT_EQ(f.scalar("select count(*) from \"费率\"\"表\"").toInt(), 2);
    }

    // A road-fee file cut short is refused as damaged, on opening and on saving, and left as it is.
    const QString table = copyTable();
    db::Connection good = TRoadFee::Open(table);
    {
        QFile f(table);
        ASSERT_TRUE(f.resize(f.size() - 1));
    }
    const QByteArray before = fileHash(table);
    try {
        TRoadFee::Open(table);
        ADD_FAILURE() << "a damaged file was opened";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.message().contains("损坏")) << e.message().toStdString();
    }
    EXPECT_FALSE(TRoadFee::Save(good, table));
    EXPECT_TRUE(messages().contains("损坏"));
    messages().clear();
    EXPECT_FALSE(TRoadFee::SetYLFCCS(pro, "1", table));
    EXPECT_TRUE(messages().contains("损坏"));
    EXPECT_EQ(fileHash(table), before);
}
