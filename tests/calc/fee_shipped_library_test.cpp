// The shipped ministry library worked through by hand: distance rates at and between its
// breakpoints and beyond the last one, item lookups with and without the VAT factors, the
// statutory rates, and its fee formula tree pricing one quota.
#include "calc_zj.h"
#include "fee_fixture.h"
#include "library_copy.h"

namespace {

class FeeShippedLibraryTest : public FeeTest {
protected:
    void SetUp() override
    {
        FeeTest::SetUp();
        ASSERT_TRUE(TMainfeilv::Connectfielv(lib, "部颁费率文件(2007)"));
        // The project starts with the library's template fee table, as a new project does.
        pro.exec("delete from 费率主表");
        const db::DataSet rows = lib.query("select * from 费率主表 order by 费率编号");
        QStringList cols{"费率编号", "取费类别"};
        cols << TMainfeilv::RateColumns();
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i)
            marks << "?";
        for (int r = 0; r < rows.rowCount(); ++r) {
            QVariantList v;
            for (const QString& c : cols)
                v << rows.value(r, c);
            pro.exec("insert into 费率主表(project_code," + cols.join(',') + ") values(1," + marks.join(',') + ")", v);
        }
    }
    db::Connection lib;
    TQfTree tree;
};

// Hand-computed from the 北京 rows: class 1, 2, 3, 10 rates at 50/100/300/500/1000 km are
// 0.15/0.21/0.33/0.435/0.63, 0.13/0.182/0.286/0.377/0.546, 0.06/0.084/0.132/0.174/0.252,
// 0.71/0.994/1.562/2.059/2.982; per further 100 km 0.038, 0.033, 0.015, 0.178.
TEST_F(FeeShippedLibraryTest, SiteTransferByHand)
{
    struct Case {
        QString km;
        double c1, c2, c3, c10;
    };
    const Case cases[] = {
        {"49.99", 0, 0, 0, 0},
        {"50", 0.15, 0.13, 0.06, 0.71},
        {"75", 0.18, 0.156, 0.072, 0.852},       // midway 50..100
        {"250", 0.3, 0.26, 0.12, 1.42},           // 100 + 3/4 of 100..300
        {"777", 0.543, 0.4706, 0.2172, 2.5703},  // 0.435 + 0.195 × 0.554 = 0.54303 -> 4 places
        {"1000", 0.63, 0.546, 0.252, 2.982},
        {"1250", 0.725, 0.6285, 0.2895, 3.427},  // 1000 km row + 2.5 × the 100 km increment
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(TMainfeilv::SiteTransferChanged(lib, pro, c.km, 4, tree)) << c.km.toStdString();
        EXPECT_NEAR(fee(1, "工地转移"), c.c1, 1e-9) << c.km.toStdString();
        EXPECT_NEAR(fee(2, "工地转移"), c.c2, 1e-9) << c.km.toStdString();
        EXPECT_NEAR(fee(3, "工地转移"), c.c3, 1e-9) << c.km.toStdString();
        EXPECT_NEAR(fee(10, "工地转移"), c.c10, 1e-9) << c.km.toStdString();
        // class 1 of the template: 冬 0.62 雨 0.12 夜 0 安全 0.59 临时 1.57 辅助 0.89 沿海 0
        EXPECT_NEAR(fee(1, "其他工程费1"), 3.79 + c.c1, 1e-9) << c.km.toStdString();
        EXPECT_DOUBLE_EQ(fee(16, "工地转移"), 0);
        EXPECT_EQ(param("工地转移"), c.km);
    }
}

// Class 1 and 10 food-transport rates at 1/3/10/15/30/40/50 km: 0.17/0.221/0.374/0.442/
// 0.646/0.765/0.884 and 0.42/0.546/0.924/1.092/1.596/1.89/2.184; per further 10 km 0.068, 0.168.
TEST_F(FeeShippedLibraryTest, FoodTransportAndCombinedMileageByHand)
{
    TFeeEditors eds;
    TMainfeilv::Loadcanshusheding(pro, eds);
    struct Case {
        QString km;
        double c1, c10;
    };
    const Case cases[] = {
        {"0.5", 0, 0},         {"1", 0.17, 0.42},        {"2", 0.1955, 0.483},
        {"10", 0.374, 0.924},  {"12", 0.4012, 0.9912},   {"50", 0.884, 2.184},
        {"60", 0.952, 2.352},  {"75", 1.054, 2.604},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(TMainfeilv::FoodDistanceChanged(lib, pro, eds, TFeeEditors::综合里程, c.km, 4, tree));
        EXPECT_NEAR(fee(1, "食品运输"), c.c1, 1e-9) << c.km.toStdString();
        EXPECT_NEAR(fee(10, "食品运输"), c.c10, 1e-9) << c.km.toStdString();
        // class 1 of the template: 基本 3.36 探亲 0.1 取暖 0.14 财务 0.23
        EXPECT_NEAR(fee(1, "企业管理费"), 3.83 + c.c1, 1e-9) << c.km.toStdString();
    }

    // Grain 10, fuel 20, vegetables 30, water 40: 0.6 + 1.8 + 4.5 + 28 = 34.9 km, bracket 30..40:
    // class 1 0.646 + 0.119 × 0.49 = 0.70431, class 10 1.596 + 0.294 × 0.49 = 1.74006.
    eds[TFeeEditors::粮食].value = "10";
    eds[TFeeEditors::燃料].value = "20";
    eds[TFeeEditors::蔬菜].value = "30";
    ASSERT_TRUE(TMainfeilv::FoodDistanceChanged(lib, pro, eds, TFeeEditors::水, "40", 4, tree));
    EXPECT_EQ(eds[TFeeEditors::综合里程].value, "34.9");
    EXPECT_NEAR(fee(1, "食品运输"), 0.7043, 1e-9);
    EXPECT_NEAR(fee(10, "食品运输"), 1.7401, 1e-9);
    EXPECT_NEAR(pro.scalar("select 综合里程 from 费率参数设定值").toDouble(), 34.9, 1e-9);
}

TEST_F(FeeShippedLibraryTest, ItemLookupAndStatutoryRatesWithAndWithoutVat)
{
    // 冬二区II: classes 1, 3, 10, 14, 15 are 0.84, 0.48, 2.49, 0.6, 0.15
    TMainfeilv::ComChange(lib, pro, nullptr, "冬季施工", "冬二区II", "冬季施工", "北京", "部颁费率标准(2007)");
    EXPECT_DOUBLE_EQ(fee(1, "冬季施工"), 0.84);
    EXPECT_DOUBLE_EQ(fee(10, "冬季施工"), 2.49);
    EXPECT_DOUBLE_EQ(fee(1, "其他工程费1"), 3.94 - 0.62 + 0.84);

    // VAT mode with the shipped factors: class 3 × 1.108, class 10 × 1.103, rounded to 2 places;
    // classes 14 and 15 unchanged.
    isyinggaizeng = true;
    TMainfeilv::ComChange(lib, pro, nullptr, "冬季施工", "冬二区II", "冬季施工", "北京", "部颁费率标准(2007)");
    EXPECT_DOUBLE_EQ(fee(3, "冬季施工"), 0.53);   // 0.53184
    EXPECT_DOUBLE_EQ(fee(10, "冬季施工"), 2.75);  // 2.74647
    EXPECT_DOUBLE_EQ(fee(14, "冬季施工"), 0.6);
    EXPECT_DOUBLE_EQ(fee(15, "冬季施工"), 0.15);
    // the site-transfer factor string of class 3 (1.108 in the shipped file): 0.072 × 1.108
    工地转移[3] = "1.108";
    TMainfeilv::CalcGdzyf(lib, pro, 75, 4);
    EXPECT_DOUBLE_EQ(fee(3, "工地转移"), 0.08);
    EXPECT_DOUBLE_EQ(fee(14, "工地转移"), 0.24);  // (0.2 + 0.28) / 2, no factor
    isyinggaizeng = false;

    // 上海: 22 + 2 + 12 + 7 + 0.5
    TMainfeilv::SetGuifei(lib, pro, "上海", "部颁费率标准(2007)");
    EXPECT_DOUBLE_EQ(fee(1, "养老保险"), 22);
    EXPECT_DOUBLE_EQ(fee(15, "住房公积"), 7);
    EXPECT_DOUBLE_EQ(fee(15, "规费"), 43.5);
    EXPECT_DOUBLE_EQ(fee(16, "规费"), 0);
    EXPECT_EQ(param("住房公积金"), "7");
}

// Every province-level region is offered, with the one standard, its statutory rates and a
// choice for every item; an estimator in 湖南 gets a whole fee table.
TEST_F(FeeShippedLibraryTest, EveryProvinceLevelRegionWithItsZones)
{
    const QStringList all = {"北京", "天津", "河北", "山西", "内蒙古", "辽宁", "吉林", "黑龙江", "上海", "江苏", "浙江",
                             "安徽", "福建", "江西", "山东", "河南", "湖北", "湖南", "广东", "广西", "海南", "重庆",
                             "四川", "贵州", "云南", "西藏", "陕西", "甘肃", "青海", "宁夏", "新疆"};
    QStringList regions;
    const db::DataSet r = lib.query("select 地区 from 费率地区 order by order_Id");
    for (int i = 0; i < r.rowCount(); ++i)
        regions << r.text(i, "地区");
    EXPECT_EQ(regions, all);
    for (const QString& region : all) {
        const std::string at = region.toStdString();
        EXPECT_EQ(lib.scalar("select group_concat(费率文件名称) from 费率文件标准 where 地区=?", {region}).toString(),
                  "部颁费率标准(2007)") << at;
        EXPECT_EQ(lib.scalar("select count(*) from 规费费率 where 地区=? and 费率文件名称='部颁费率标准(2007)'", {region}).toInt(), 1) << at;
        EXPECT_EQ(lib.scalar("select count(distinct 费率项目) from 费率值 where 地区=? and 费率文件名称='部颁费率标准(2007)' "
                             "and 费率项目 not in ('工地转移','食品运输')", {region}).toInt(), 14) << at;
        // the winter zones end with 不计; the rain rows hold both rain zones
        EXPECT_EQ(lib.scalar("select 参数名称 from 费率值 where 地区=? and 费率项目='冬季施工' order by 参数号 desc limit 1",
                             {region}).toString(), "不计") << at;
        EXPECT_EQ(lib.scalar("select count(*) from 费率值 where 地区=? and 费率项目='雨季施工' and "
                             "(参数名称 like 'I区%' or 参数名称 like 'II区%')", {region}).toInt(), 16) << at;
    }
    // winter zones follow the climate: none in 海南, the coldest in the north-east
    EXPECT_EQ(lib.scalar("select group_concat(参数名称,' ') from 费率值 where 地区='海南' and 费率项目='冬季施工'").toString(), "不计");
    EXPECT_EQ(lib.scalar("select group_concat(参数名称,' ') from 费率值 where 地区='湖南' and 费率项目='冬季施工'").toString(),
              "准一区 准二区 不计");

    TFeeEditors eds;
    TMainfeilv::Loadcanshusheding(pro, eds);
    eds[TFeeEditors::工程所在地].value = "湖南";
    TMainfeilv::WriteParam(pro, "工程所在地", "湖南");
    TMainfeilv::AddFeilvBiaozhun(lib, pro, eds, tree, true);
    EXPECT_EQ(eds[TFeeEditors::费率标准].value, "部颁费率标准(2007)");
    EXPECT_EQ(eds[TFeeEditors::冬季施工].value, "准一区");  // 冬二区I of 北京 is not a 湖南 zone
    EXPECT_DOUBLE_EQ(fee(1, "冬季施工"), 0.08);
    EXPECT_DOUBLE_EQ(fee(1, "规费"), 20 + 2 + 8 + 10 + 1);
    EXPECT_GT(fee(8, "企业管理费"), 0);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join("\n").toStdString();
}

// The library's formula tree on a quota of class 8 (构造物Ⅰ), quantity 10, unit prices labour
// 20, material 30, machine 50, profit 7 %, tax 3.41 %, fee columns to 2 places, by hand:
//   RGF 200, CLF 300, JXF 500, ZJGC 1000
//   DJF 700 × 0.75 % = 5.25, YJF 700 × 0.09 % = 0.63, WMF 1000 × 0.72 % = 7.2,
//   LSF 1000 × 2.65 % = 26.5, SFF 1000 × 1.3 % = 13, ZYF 1000 × 0.35 % = 3.5 -> QTGCⅠ 56.08
//   ZJF 1056.08; GFF 200 × 44 % = 88 (YLF 40, SYF 2, YBF 20, ZFF 24, GSF 2)
//   JBF 1056.08 × 4.44 % = 46.89, TQF × 0.29 % = 3.06, QNF × 0.27 % = 2.85, CWF × 0.37 % = 3.91
//   -> QGF 56.71, JJF 144.71; LR (1056.08 + 144.71 − 88) × 7 % = 77.90;
//   SJ (1056.08 + 144.71 + 77.90) × 3.41 % = 43.60; JAGCF 1322.29; ZHDJ 132.23.
TEST_F(FeeShippedLibraryTest, FormulaTreePricesAQuotaByHand)
{
    ASSERT_TRUE(TMainfeilv::ReloadFormulas(pro, "1"));
    pro.exec("insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,名称,工程量) "
             "values(1,1,-1,1,'0001','桥台',4)");
    pro.exec("insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,工程量,取费编号,人工单价,材料单价,机械单价,商混单价) "
             "values(1,1,1,'0001',10,8,20,30,50,0)");
    TcalcZJ::CalcitemFXB_JXgongshi(pro, 2, 2, 7, 3.41, "1", "", "");
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join("\n").toStdString();
    auto q = [&](const QString& col) {
        return pro.scalar("select " + col + " from 清单定额表 where item_code=1 and id=1").toDouble();
    };
    const std::pair<const char*, double> expected[] = {
        {"人工费", 200},      {"材料费", 300},      {"机械费", 500},      {"商混费", 0},
        {"工料机合计", 1000}, {"冬季施工", 5.25},   {"雨季施工", 0.63},   {"夜间施工", 0},
        {"安全施工", 7.2},    {"临时设施", 26.5},   {"施工辅助", 13},     {"工地转移", 3.5},
        {"其他工程费1", 56.08}, {"其他工程费2", 0}, {"其他工程费合计", 56.08}, {"直接费", 1056.08},
        {"养老保险", 40},     {"失业保险", 2},      {"医疗保险", 20},     {"住房公积", 24},
        {"工伤保险", 2},      {"规费", 88},         {"基本费用", 46.89},  {"食品运输", 0},
        {"职工探亲", 3.06},   {"职工取暖", 2.85},   {"财务费用", 3.91},   {"企业管理费", 56.71},
        {"间接费", 144.71},   {"利润", 77.9},       {"税金", 43.6},       {"建安费", 1322.29},
        {"建安单价", 132.23}, {"综合单价", 330.57},  // 1322.29 / bill quantity 4
    };
    for (const auto& [col, v] : expected)
        EXPECT_NEAR(q(QString::fromUtf8(col)), v, 1e-9) << col;
}

}  // namespace
