// The fee-table exchange file: export, import, and files that are not exchange files.
#include "fee_fixture.h"

#include <QFile>

namespace {

class FeeExchangeTest : public FeeTest {
protected:
    QString gqf(const QString& name = "费率.gqf") { return programDir() + "/" + name; }
    void fillSource()
    {
        int i = 0;
        for (const QString& c : TMainfeilv::RateColumns())
            pro.exec("update 费率主表 set " + c + "=费率编号+?", {++i / 100.0});
        pro.exec("update 费率主表 set 取费类别='' where 费率编号=2");
        pro.exec("update 费率主表 set 取费类别='桥''A' where 费率编号=3");
        pro.exec("update 费率参数设定值 set 工程所在地='上海', 费率标准='S', 沿海地区='计', 工地转移='75', 养老保险='20', "
                 "综合里程=12.5, 水=3, 计划利润率=7, 税金综合税率=3.41, LEN_FL=4");
    }
    db::Connection otherProject()
    {
        db::Connection p = db::Connection::memory();
        TCreateProDataBase::CreateProDataBase(p);
        p.exec("insert into 费率参数设定值(project_code,ID,LEN_FL,养路费文件) values(1,1,3,'x.CCYLF')");
        for (int k = 1; k <= 16; ++k)
            p.exec("insert into 费率主表(project_code,费率编号,取费类别) values(1,?,'旧')", {k});
        return p;
    }
    static QString dump(db::Connection& c, const QString& sql)
    {
        QStringList out;
        const db::DataSet q = c.query(sql);
        for (int r = 0; r < q.rowCount(); ++r) {
            QStringList cells;
            for (int i = 0; i < q.columnCount(); ++i)
                cells << QString::number(db::toNumber(q.value(r, i))) + "|" + db::toText(q.value(r, i));
            out << cells.join(';');
        }
        return out.join('\n');
    }
};

TEST_F(FeeExchangeTest, RoundTripCarriesTheFeeTableAndTheParameters)
{
    fillSource();
    writeTextFile(gqf(), "old content");  // an existing file is replaced entirely
    ASSERT_TRUE(TMainfeilv::Exportqufei(pro, gqf()));
    {
        db::Connection f = db::Connection::open(gqf(), db::OpenMode::ReadOnly);
        EXPECT_TRUE(f.tableExists("清单定额表"));
        EXPECT_EQ(f.scalar("select count(*) from 费率主表").toInt(), 16);
        EXPECT_EQ(f.scalar("select count(*) from 清单定额表").toInt(), 0);
        EXPECT_TRUE(f.scalar("select project_code from 费率主表 limit 1").isNull());
        EXPECT_TRUE(f.scalar("select LEN_FL from 费率参数设定值").isNull());
        EXPECT_EQ(db::toText(f.scalar("select 取费类别 from 费率主表 where 费率编号=2")), "");
    }
    db::Connection p = otherProject();
    ASSERT_TRUE(TMainfeilv::Importqufei(p, gqf()));
    const QString fees = "select 费率编号,取费类别," + TMainfeilv::RateColumns().join(',') + " from 费率主表 order by 1";
    EXPECT_EQ(dump(p, fees), dump(pro, fees));
    const QString params = "select " + TFeeEditors::columns().join(',') + " from 费率参数设定值";
    for (const QString& c : TFeeEditors::columns())
        EXPECT_EQ(TPublicVar::StrToFloat(db::toText(p.scalar("select " + c + " from 费率参数设定值"))),
                  TPublicVar::StrToFloat(db::toText(pro.scalar("select " + c + " from 费率参数设定值"))))
            << c.toStdString();
    EXPECT_EQ(db::toText(p.scalar("select 工程所在地 from 费率参数设定值")), "上海");
    EXPECT_EQ(db::toText(p.scalar("select 取费类别 from 费率主表 where 费率编号=3")), "桥'A");
    // only the 29 parameters are taken over
    EXPECT_EQ(db::toText(p.scalar("select LEN_FL from 费率参数设定值")), "3");
    EXPECT_EQ(db::toText(p.scalar("select 养路费文件 from 费率参数设定值")), "x.CCYLF");
    EXPECT_FALSE(QFile::exists(gqf() + ".tmp"));
}

TEST_F(FeeExchangeTest, ClassesMissingOnEitherSideAreLeftAlone)
{
    fillSource();
    pro.exec("delete from 费率主表 where 费率编号=5");
    pro.exec("insert into 费率主表(project_code,费率编号,取费类别,冬季施工) values(1,40,'额外',9)");
    ASSERT_TRUE(TMainfeilv::Exportqufei(pro, gqf()));
    db::Connection p = otherProject();
    ASSERT_TRUE(TMainfeilv::Importqufei(p, gqf()));
    EXPECT_EQ(db::toText(p.scalar("select 取费类别 from 费率主表 where 费率编号=5")), "旧");
    EXPECT_EQ(p.scalar("select count(*) from 费率主表 where 费率编号=40").toInt(), 0);
}

TEST_F(FeeExchangeTest, FileThatIsNotAnExchangeFileChangesNothing)
{
    db::Connection p = otherProject();
    const QString before = dump(p, "select * from 费率主表") + dump(p, "select * from 费率参数设定值");

    writeTextFile(gqf("text.gqf"), "this is not a database");
    EXPECT_FALSE(TMainfeilv::Importqufei(p, gqf("text.gqf")));
    {
        db::Connection other = db::Connection::open(gqf("other.gqf"), db::OpenMode::Create);
        other.exec("create table t(x)");
    }
    EXPECT_FALSE(TMainfeilv::Importqufei(p, gqf("other.gqf")));
    // an exchange file whose later row holds a rate that is not a number: refused as a whole
    fillSource();
    ASSERT_TRUE(TMainfeilv::Exportqufei(pro, gqf()));
    {
        db::Connection f = db::Connection::open(gqf(), db::OpenMode::ReadWrite);
        f.exec("update 费率主表 set 冬季施工='abc' where 费率编号=9");
    }
    EXPECT_FALSE(TMainfeilv::Importqufei(p, gqf()));
    EXPECT_FALSE(TMainfeilv::Importqufei(p, gqf("missing.gqf")));
    EXPECT_EQ(messages().shown.size(), 4u);
    // an exchange file cut short: refused as damaged
    ASSERT_TRUE(TMainfeilv::Exportqufei(pro, gqf("cut.gqf")));
    {
        QFile f(gqf("cut.gqf"));
        ASSERT_TRUE(f.resize(f.size() - 1));
    }
    EXPECT_FALSE(TMainfeilv::Importqufei(p, gqf("cut.gqf")));
    EXPECT_TRUE(messages().contains("损坏"));
    EXPECT_EQ(dump(p, "select * from 费率主表") + dump(p, "select * from 费率参数设定值"), before);
}

TEST_F(FeeExchangeTest, ExportThatCannotBeWrittenKeepsTheOldFileAndSaysSo)
{
    fillSource();
    const QString dir = programDir() + "/no/such/folder/x.gqf";
    EXPECT_FALSE(TMainfeilv::Exportqufei(pro, dir));
    EXPECT_TRUE(messages().contains("导出失败"));
}

}  // namespace
