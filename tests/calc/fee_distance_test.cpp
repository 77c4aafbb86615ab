// Site-transfer and food-transport rates by distance, and the combined supply distance.
#include "fee_fixture.h"

#include <cmath>

namespace {

class FeeDistanceTest : public FeeTest {
protected:
    void SetUp() override
    {
        FeeTest::SetUp();
        lib = smallLibrary();
        // class k rate at breakpoint p: p/100 + k (so every class differs); increment row: k/10
        auto rows = [&](const QString& item, QList<int> points) {
            for (int p : points) {
                QList<double> r;
                for (int k = 1; k <= 15; ++k)
                    r << p / 100.0 + k;
                addRate(lib, "北京", "部颁费率标准(2007)", item, p, QString::number(p) + "km", r);
            }
            QList<double> inc;
            for (int k = 1; k <= 15; ++k)
                inc << k / 10.0;
            addRate(lib, "北京", "部颁费率标准(2007)", item, 0, "增加", inc);
        };
        rows("工地转移", {50, 100, 300, 500, 1000});
        rows("食品运输", {1, 3, 5, 8, 10, 15, 20, 25, 30, 40, 50});
    }
    double at(int p, int k) { return p / 100.0 + k; }
    static double round4(double v) { return std::round(v * 10000) / 10000; }
    db::Connection lib;
};

TEST_F(FeeDistanceTest, SiteTransferBelowBetweenAtAndBeyondBreakpoints)
{
    struct Case {
        double d;
        std::function<double(int)> expected;
    };
    const std::vector<Case> cases = {
        {49.99, [](int) { return 0.0; }},
        {-5, [](int) { return 0.0; }},
        {50, [&](int k) { return at(50, k); }},
        {75, [&](int k) { return round4(at(50, k) + (at(100, k) - at(50, k)) * 0.5); }},
        {100, [&](int k) { return at(100, k); }},
        {400, [&](int k) { return round4((at(300, k) + at(500, k)) / 2); }},
        {1000, [&](int k) { return at(1000, k); }},
        {1100, [&](int k) { return round4(at(1000, k) + k / 10.0); }},
        {1250, [&](int k) { return round4(at(1000, k) + 2.5 * k / 10.0); }},
    };
    for (const Case& c : cases) {
        pro.exec("update 费率主表 set 工地转移=77");
        TMainfeilv::CalcGdzyf(lib, pro, c.d, 4);
        for (int k = 1; k <= 15; ++k)
            EXPECT_NEAR(fee(k, "工地转移"), c.expected(k), 1e-9) << "d=" << c.d << " class " << k;
        EXPECT_DOUBLE_EQ(fee(16, "工地转移"), 77) << c.d;
    }
}

TEST_F(FeeDistanceTest, FoodTransportBracketsAndExtrapolation)
{
    struct Case {
        double d;
        std::function<double(int)> expected;
    };
    const std::vector<Case> cases = {
        {0.5, [](int) { return 0.0; }},
        {1, [&](int k) { return at(1, k); }},
        {2, [&](int k) { return round4((at(1, k) + at(3, k)) / 2); }},
        {10, [&](int k) { return at(10, k); }},  // the bracket (8, 10] ends on its own row
        {12, [&](int k) { return round4(at(10, k) + (at(15, k) - at(10, k)) * 0.4); }},
        {50, [&](int k) { return at(50, k); }},
        {60, [&](int k) { return round4(at(50, k) + k / 10.0); }},
    };
    for (const Case& c : cases) {
        TMainfeilv::Calcshipin(lib, pro, c.d, 4);
        for (int k = 1; k <= 15; ++k)
            EXPECT_NEAR(fee(k, "食品运输"), c.expected(k), 1e-9) << "d=" << c.d << " class " << k;
    }
}

TEST_F(FeeDistanceTest, InterpolationRoundsToTheRatePlaces)
{
    EXPECT_DOUBLE_EQ(TMainfeilv::Neicha(1, 2, 1, 0, 3, 2), 1.33);
    EXPECT_DOUBLE_EQ(TMainfeilv::Neicha(1, 2, 2, 0, 3, 4), 1.6667);
    EXPECT_DOUBLE_EQ(TMainfeilv::Neicha(0.1, 0.2, 75, 50, 100, 3), 0.15);
    EXPECT_DOUBLE_EQ(TMainfeilv::Neicha(0.1, 0.11, 75, 50, 100, 2), 0.11);  // 0.105 half-up
}

TEST_F(FeeDistanceTest, CombinedDistanceAndItsBracket)
{
    EXPECT_NEAR(TMainfeilv::Calczonghelc(10, 20, 30, 40), 34.9, 1e-12);
    EXPECT_NEAR(TMainfeilv::Calczonghelc(10, 10, 10, 10), 10, 1e-12);

    TFeeEditors eds;
    TQfTree tree;
    TMainfeilv::Loadcanshusheding(pro, eds);
    eds[TFeeEditors::粮食].value = "10";
    eds[TFeeEditors::燃料].value = "20";
    eds[TFeeEditors::蔬菜].value = "30";
    pro.exec("update 费率主表 set 基本费用=1");
    ASSERT_TRUE(TMainfeilv::FoodDistanceChanged(lib, pro, eds, TFeeEditors::水, "40", 4, tree));
    EXPECT_EQ(eds[TFeeEditors::综合里程].value, "34.9");
    EXPECT_NEAR(TPublicVar::StrToFloat(param("综合里程")), 34.9, 1e-9);
    EXPECT_EQ(param("水"), "40");
    for (int k : {1, 7, 15})
        EXPECT_NEAR(fee(k, "食品运输"), round4(at(30, k) + (at(40, k) - at(30, k)) * 0.49), 1e-9);
    EXPECT_NEAR(fee(1, "企业管理费"), 1 + fee(1, "食品运输"), 1e-9);
    EXPECT_EQ(tree.rowCount(), 16);
}

TEST_F(FeeDistanceTest, RegionOtherThanBeijingStillUsesTheBeijingRows)
{
    pro.exec("update 费率参数设定值 set 工程所在地='上海', 费率标准='标准S'");
    TQfTree tree;
    ASSERT_TRUE(TMainfeilv::SiteTransferChanged(lib, pro, "100", 4, tree));
    EXPECT_DOUBLE_EQ(fee(3, "工地转移"), at(100, 3));
    EXPECT_DOUBLE_EQ(fee(3, "其他工程费1"), at(100, 3));
    EXPECT_EQ(param("工地转移"), "100");
}

TEST_F(FeeDistanceTest, MissingBreakpointRowsLeaveTheColumn)
{
    lib.exec("delete from 费率值 where 参数号 in (300, 1000)");
    pro.exec("update 费率主表 set 工地转移=7");
    TMainfeilv::CalcGdzyf(lib, pro, 400, 4);
    TMainfeilv::CalcGdzyf(lib, pro, 1200, 4);
    EXPECT_DOUBLE_EQ(fee(1, "工地转移"), 7);
    db::Connection closed;
    TMainfeilv::CalcGdzyf(closed, pro, 75, 4);  // no library loaded: nothing written
    EXPECT_DOUBLE_EQ(fee(1, "工地转移"), 7);
    TMainfeilv::CalcGdzyf(closed, pro, 10, 4);  // below the first breakpoint needs no row
    EXPECT_DOUBLE_EQ(fee(1, "工地转移"), 0);
}

TEST_F(FeeDistanceTest, VatFactorStringsScaleClassesOneToThirteen)
{
    isyinggaizeng = true;
    工地转移[3] = "0.9";
    工地转移[4] = "0";    // counts as 1
    工地转移[5] = "abc";  // counts as 1 and never reaches the SQL text
    TMainfeilv::CalcGdzyf(lib, pro, 75, 4);
    EXPECT_DOUBLE_EQ(fee(3, "工地转移"), std::round(round4((at(50, 3) + at(100, 3)) / 2) * 0.9 * 100) / 100);
    EXPECT_DOUBLE_EQ(fee(4, "工地转移"), std::round(round4((at(50, 4) + at(100, 4)) / 2) * 100) / 100);
    EXPECT_DOUBLE_EQ(fee(5, "工地转移"), std::round(round4((at(50, 5) + at(100, 5)) / 2) * 100) / 100);
    EXPECT_DOUBLE_EQ(fee(14, "工地转移"), round4((at(50, 14) + at(100, 14)) / 2));
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join("\n").toStdString();
}

// Confirming a distance again while the library gives no rows for it leaves the stored rate as
// it is, also in VAT mode: the factor is applied once, to rates just read from the library.
TEST_F(FeeDistanceTest, VatFactorNeverRescalesARateTheLibraryDidNotGive)
{
    isyinggaizeng = true;
    工地转移[3] = "0.9";
    食品运输[3] = "0.9";
    TQfTree tree;
    TFeeEditors eds;
    TMainfeilv::Loadcanshusheding(pro, eds);
    db::Connection closed;
    lib.exec("delete from 费率值 where 参数号 in (50, 100, 8, 10)");
    for (db::Connection* l : {&lib, &closed}) {
        pro.exec("update 费率主表 set 工地转移=2, 食品运输=3");
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(TMainfeilv::SiteTransferChanged(*l, pro, "75", 4, tree));
            ASSERT_TRUE(TMainfeilv::FoodDistanceChanged(*l, pro, eds, TFeeEditors::综合里程, "9", 4, tree));
        }
        EXPECT_DOUBLE_EQ(fee(3, "工地转移"), 2);
        EXPECT_DOUBLE_EQ(fee(3, "食品运输"), 3);
        EXPECT_DOUBLE_EQ(fee(3, "其他工程费1"), 2);
        EXPECT_DOUBLE_EQ(fee(3, "企业管理费"), 3);
    }
    // rows present again: scaled once, however often the distance is confirmed
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(TMainfeilv::SiteTransferChanged(lib, pro, "400", 4, tree));
    EXPECT_DOUBLE_EQ(fee(3, "工地转移"), std::round(round4((at(300, 3) + at(500, 3)) / 2) * 0.9 * 100) / 100);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join("\n").toStdString();
}

TEST_F(FeeDistanceTest, DistanceThatIsNotANumberIsRefusedWithAMessage)
{
    TFeeEditors eds;
    TQfTree tree;
    TMainfeilv::Loadcanshusheding(pro, eds);
    pro.exec("update 费率参数设定值 set 工地转移='60', 粮食=5");
    pro.exec("update 费率主表 set 工地转移=7, 食品运输=8");
    EXPECT_FALSE(TMainfeilv::SiteTransferChanged(lib, pro, "abc", 4, tree));
    EXPECT_FALSE(TMainfeilv::FoodDistanceChanged(lib, pro, eds, TFeeEditors::综合里程, "1e", 4, tree));
    EXPECT_FALSE(TMainfeilv::FoodDistanceChanged(lib, pro, eds, TFeeEditors::粮食, "x'y", 4, tree));
    EXPECT_EQ(messages().shown.size(), 3u);
    EXPECT_TRUE(messages().contains("abc"));
    EXPECT_EQ(param("工地转移"), "60");
    EXPECT_EQ(param("粮食"), "5");
    EXPECT_DOUBLE_EQ(fee(1, "工地转移"), 7);
    EXPECT_DOUBLE_EQ(fee(1, "食品运输"), 8);
}

TEST_F(FeeDistanceTest, ShippedLibraryHasEveryBreakpoint)
{
    db::Connection l;
    ASSERT_TRUE(TMainfeilv::Connectfielv(l, "部颁费率文件(2007)"));
    auto points = [&](const QString& item) {
        QList<int> p;
        const db::DataSet q = l.query("select 参数号 from 费率值 where 地区='北京' and 费率文件名称='部颁费率标准(2007)' "
                                      "and 费率项目=? order by 参数号",
                                      {item});
        for (int r = 0; r < q.rowCount(); ++r)
            p << int(q.number(r, "参数号"));
        return p;
    };
    EXPECT_EQ(points("工地转移"), QList<int>({0, 50, 100, 300, 500, 1000}));
    EXPECT_EQ(points("食品运输"), QList<int>({0, 1, 3, 5, 8, 10, 15, 20, 25, 30, 40, 50}));
    TMainfeilv::CalcGdzyf(l, pro, 1100, 4);
    EXPECT_GT(fee(1, "工地转移"), 0);
}

}  // namespace
