// Resource-line prices, other-cost lines and quota unit prices.

#include "price_fixture.h"
#include "price_sql.h"
#include "public_var.h"

#include <random>

TEST(PriceGetPrice, MassAndWaterConversions)
{
    struct Case {
        const char* name;
        const char* cat;
        const char* org;
        const char* use;
        const char* type;
        double expect;
    } cases[] = {
        {"水泥", "", "t", "kg", "CL", 0.5},     // per t on a kg line
        {"水泥", "", "吨", "公斤", "CL", 0.5},
        {"水泥", "", "kg", "t", "CL", 500000},  // per kg on a t line
        {"水泥", "", "t", "t", "CL", 500},
        {"水", "", "m3", "kg", "CL", 0.5},      // water per cubic metre on a kg line
        {"自来水", "水", "方", "KG", "CL", 0.5}, // water by its class
        {"水", "", "kg", "m3", "CL", 500000},
        {"水泥", "", "m3", "kg", "CL", 500},    // cement per m3 keeps its price
        {"水泥", "", "t", "m3", "CL", 500},
        {"水泥", "", "t", "kg", "RG", 500},     // only materials convert
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(TcalcZJ::GetPrice(0, QString::fromUtf8(c.name), QString::fromUtf8(c.cat),
                                           QString::fromUtf8(c.org), QString::fromUtf8(c.use), 500,
                                           QString::fromUtf8(c.type)),
                         c.expect)
            << c.name << " " << c.org << "->" << c.use;
}

TEST(PriceRounding, FastPathAgreesWithRoundFloat)
{
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> mag(-6, 8);
    std::uniform_int_distribution<int> places(0, 9);
    for (int i = 0; i < 200000; ++i) {
        double v = std::pow(10.0, mag(gen)) * (i % 2 ? -1 : 1);
        const int p = places(gen);
        if (i % 5 == 0)  // values on a half at the kept places
            v = (std::floor(v * std::pow(10.0, p)) + 0.5) / std::pow(10.0, p);
        ASSERT_EQ(pricecalc::roundFloat(v, p), TPublicVar::RoundFloat(v, p)) << v << " at " << p;
    }
    for (double v : {2.675, 1.005, 3.96, -3.96, 9.996, 0.00005, -0.00006})
        for (int p = 0; p <= 4; ++p)
            EXPECT_EQ(pricecalc::roundFloat(v, p), TPublicVar::RoundFloat(v, p)) << v << " at " << p;
}

class PriceRcjTest : public PriceTest {
protected:
    void SetUp() override
    {
        PriceTest::SetUp();
        res("RG", 1, 1, "人工", "工日", 100);
        res("CL", 1, 2, "水泥", "t", 500);
        res("CL", 1, 3, "水", "m3", 3);
        res("CL", 1, 4, "砂", "m3", 50);
        res("JX", 1, 5, "拌和机", "台班", 300);
        res("HNT", -1, 6, "C30混凝土", "m3", 0);
        res("QT", 1, 7, "其他材料费", "%", 0, "GUISHU='材料',JISHU='[主要材料]'");
        res("QT", 1, 8, "小型机具使用费", "元", 0, "GUISHU='机械',JISHU='[输入值]'");
        bill(1, 10);
        quota(1, 1, 10);
    }
};

TEST_F(PriceRcjTest, LinePricesUnitsAndAmounts)
{
    line(1, 1, 1, "RG", 1, 1, 2.5, "旧单位");
    line(1, 1, 2, "CL", 1, 2, 300, "kg");    // its own unit stays, price converted
    line(1, 1, 3, "CL", 1, 3, 0.5);          // no unit: takes the catalogue's
    line(1, 1, 4, "JX", 1, 5, 0.12);
    line(1, 1, 5, "HNT", -1, 6, 1.02);
    line(1, 1, 6, "QT", 1, 8, 4.5);          // entered value priced 0 counts 1
    line(1, 1, 7, "CL", 1, 4, 1.1, "m3", "装置='Y'");
    TcalcZJ::CalcitemRCJ(pro, "1", 2, "", "");

    EXPECT_EQ(val("select unit from 清单定额人材机 where key_code=1").toString(), "工日");
    EXPECT_EQ(val("select unit from 清单定额人材机 where key_code=2").toString(), "kg");
    EXPECT_EQ(val("select unit from 清单定额人材机 where key_code=3").toString(), "m3");
    EXPECT_DOUBLE_EQ(lineCol(1, 1, 2, "单价"), 0.5);
    EXPECT_DOUBLE_EQ(lineCol(1, 1, 2, "合价"), 150);
    EXPECT_DOUBLE_EQ(lineCol(1, 1, 1, "合价"), 250);
    EXPECT_DOUBLE_EQ(lineCol(1, 1, 4, "合价"), 36);
    EXPECT_DOUBLE_EQ(lineCol(1, 1, 6, "单价"), 1);
    EXPECT_DOUBLE_EQ(lineCol(1, 1, 6, "合价"), 4.5);
    // 人工 250; 材料 150 + 1.5 + 55; 机械 36 + 4.5 (entered value of class 机械); 装置 material 55.
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "人工单价"), 250);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "材料单价"), 206.5);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "机械单价"), 40.5);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "商混单价"), 55);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join("\n").toStdString();
}

TEST_F(PriceRcjTest, PercentageLineCountsItsAmountNotItsBaseTimesPercent)
{
    // A 2 % line on main materials worth 100 adds 2 to the material unit price, not 200.
    line(1, 1, 1, "CL", 1, 2, 0.2);  // 0.2 t × 500 = 100
    line(1, 1, 2, "QT", 1, 7, 2);
    TcalcZJ::CalcitemRCJ(pro, "1", 2, "", "");
    EXPECT_DOUBLE_EQ(lineCol(1, 1, 2, "单价"), 100);
    EXPECT_DOUBLE_EQ(lineCol(1, 1, 2, "合价"), 2);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "材料单价"), 102);
}

TEST_F(PriceRcjTest, BaseOnALineOfAnotherKindIsPricedWithoutOtherCostLines)
{
    // A material whose catalogue entry names a two-class base is a percentage line too, also in
    // a quota that holds no other-cost line.
    res("CL", 1, 9, "辅材", "%", 0, "JISHU='[人工]+[机械]'");
    line(1, 1, 1, "RG", 1, 1, 2);       // 200
    line(1, 1, 2, "JX", 1, 5, 1);       // 300
    line(1, 1, 3, "CL", 1, 9, 1.5, "%");
    TcalcZJ::CalcitemRCJ(pro, "1", 2, "", "");
    EXPECT_DOUBLE_EQ(lineCol(1, 1, 3, "单价"), 500);
    EXPECT_DOUBLE_EQ(lineCol(1, 1, 3, "合价"), 7.5);
}

TEST_F(PriceRcjTest, MissingCatalogueEntryAndOneQuotaScope)
{
    quota(1, 2, 5);
    line(1, 1, 1, "RG", 1, 1, 2);
    line(1, 1, 2, "CL", 9, 99, 3, "t", "单价=7,合价=21");  // not in the catalogue
    line(1, 2, 1, "RG", 1, 1, 4, {}, "单价=1,合价=4");
    pro.exec("update 清单定额表 set 人工单价=11,材料单价=12,机械单价=13,商混单价=14 where id=2");
    const QString before = dump("清单定额人材机");

    TcalcZJ::CalcitemRCJ(pro, "1", 2, "1", "1");
    EXPECT_DOUBLE_EQ(lineCol(1, 1, 1, "合价"), 200);
    EXPECT_DOUBLE_EQ(lineCol(1, 1, 2, "单价"), 7);   // keeps its values
    EXPECT_DOUBLE_EQ(lineCol(1, 1, 2, "合价"), 21);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "材料单价"), 0);  // and counts in no unit price
    // The other quota was not touched.
    EXPECT_DOUBLE_EQ(lineCol(1, 2, 1, "单价"), 1);
    EXPECT_DOUBLE_EQ(quotaCol(1, 2, "人工单价"), 11);
    // A quota without lines keeps its unit prices.
    quota(1, 3, 1);
    pro.exec("update 清单定额表 set 人工单价=5 where id=3");
    TcalcZJ::CalcitemRCJ(pro, "1", 2, "", "");
    EXPECT_DOUBLE_EQ(quotaCol(1, 3, "人工单价"), 5);
    EXPECT_NE(before, dump("清单定额人材机"));
}

TEST(PriceOtherCost, WorkedCases)
{
    auto ln = [](qint64 key, const char* type, const char* base, const char* cls, double amount, double total,
                 const char* zy = "N") {
        TitemPriceRCJ r;
        r.ITEM_CODE = "1";
        r.ID = 1;
        r.key_code = key;
        r.xiao_code = key;
        r.xiao_type = QString::fromUtf8(type);
        r.jisuanjichu = QString::fromUtf8(base);
        r.guishu = QString::fromUtf8(cls);
        r.amount = r.Old_amount = amount;
        r.total_price = r.Old_total_price = total;
        r.IS增运 = QString::fromUtf8(zy);
        return r;
    };
    // Cement 100, sand 50 on extra haul (never counts), 2 % on main materials.
    AryPitemPriceRCJ a{ln(1, "CL", "", "", 1, 100), ln(2, "CL", "", "", 1, 50, "Y"),
                       ln(3, "QT", "[主要材料]", "材料", 2, 0)};
    std::vector<const TitemPriceRCJ*> changed;
    TcalcZJ::CalcOneRCJ(a, 9, &changed);
    EXPECT_DOUBLE_EQ(a[2].price, 100);
    EXPECT_DOUBLE_EQ(a[2].total_price, 2);
    ASSERT_EQ(changed.size(), 1u);

    // Labour 200, machines 300, 10 % on labour (class 人工, priced in pass 2), then 1.5 % on
    // labour + machines counting it: base 520, amount 7.8.
    AryPitemPriceRCJ b{ln(1, "RG", "", "", 1, 200), ln(2, "JX", "", "", 1, 300),
                       ln(3, "QT", "[人工]+[机械]", "机械", 1.5, 0), ln(4, "QT", "[人工]", "人工", 10, 0)};
    TcalcZJ::CalcOneRCJ(b, 9, nullptr);
    EXPECT_DOUBLE_EQ(b[3].total_price, 20);
    EXPECT_DOUBLE_EQ(b[2].price, 520);
    EXPECT_DOUBLE_EQ(b[2].total_price, 7.8);

    // A base that finds no lines prices 0.
    AryPitemPriceRCJ c{ln(1, "QT", "[主要机械]", "机械", 5, 9)};
    TcalcZJ::CalcOneRCJ(c, 9, nullptr);
    EXPECT_EQ(c[0].price, 0);
    EXPECT_EQ(c[0].total_price, 0);
}

class PriceSplitTest : public PriceRcjTest {
protected:
    void SetUp() override
    {
        PriceRcjTest::SetUp();
        res("QT", 1, 20, "其他费", "%", 0, "GUISHU='其他',JISHU='[人工]+[材料]+[机械]'");
        res("QT", 1, 21, "其他费2", "%", 0, "GUISHU='其他',JISHU='[人工]+[材料]+[机械]'");
        line(1, 1, 1, "RG", 1, 1, 2);     // 200
        line(1, 1, 2, "CL", 1, 2, 0.2);   // 100
        line(1, 1, 3, "JX", 1, 5, 1);     // 300
        line(1, 1, 4, "QT", 1, 20, 5);
        line(1, 1, 5, "QT", 1, 21, 1);    // a second combined line in the same quota
    }
    int count(const QString& where)
    {
        return int(num("select count(*) from 清单定额人材机 where " + where));
    }
};

TEST_F(PriceSplitTest, CombinedLinesBecomeThreeLinesWithKeysOfTheirOwn)
{
    TcalcZJ::CalcitemRCJ(pro, "1", 2, "", "");
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join("\n").toStdString();
    EXPECT_EQ(count("xiao_code in (20,21)"), 0);
    EXPECT_EQ(count("xiao_type='QT'"), 6);
    EXPECT_EQ(num("select count(distinct key_code) from 清单定额人材机 where xiao_type='QT'"), 6);
    // 5 % and 1 % on labour 200, main materials 100, main machines 300.
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "人工单价"), 200 + 10 + 2);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "材料单价"), 100 + 5 + 1);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "机械单价"), 300 + 15 + 3);
    const QString after = dump("清单定额人材机") + dump("人材机代码");
    TcalcZJ::FenjieQtf(pro, "1");
    EXPECT_EQ(after, dump("清单定额人材机") + dump("人材机代码"));
    EXPECT_EQ(num("select count(*) from 人材机代码 where xiao_type='QT' and JISHU in ('[人工]','[主要材料含模板]','[主要机械]')"), 3);
}

TEST_F(PriceSplitTest, FailingInsertKeepsTheCombinedLines)
{
    pro.exec("create trigger stop before insert on 清单定额人材机 when new.调整结果=1 begin select raise(abort,'no'); "
             "end");
    const QString before = dump("清单定额人材机") + dump("人材机代码");
    TcalcZJ::FenjieQtf(pro, "1");
    EXPECT_EQ(before, dump("清单定额人材机") + dump("人材机代码"));
    ASSERT_EQ(messages().shown.size(), 1u);
    // The step in plain words; the statement only in the log.
    EXPECT_TRUE(messages().shown[0].text.startsWith(QStringLiteral("计算定额人材机失败："))) << messages().shown[0].text.toStdString();
    EXPECT_FALSE(messages().shown[0].text.contains("insert", Qt::CaseInsensitive));
    EXPECT_FALSE(pro.inTransaction());
}

TEST_F(PriceRcjTest, ConversionMarksDecideWhichLinesArePriced)
{
    line(1, 1, 1, "CL", 1, 2, 0.2);
    line(1, 1, 2, "QT", 1, 7, 2, {}, "HS_NAME=NULL");     // NULL counts as no conversion
    line(1, 1, 3, "QT", 1, 7, 3, {}, "HS_NAME='换算'");   // replaced by a conversion: left alone
    line(1, 1, 4, "QT", 1, 7, 4, {}, "HS_NAME='换算',DXY='Y'");  // one of many conversions: priced
    line(1, 1, 5, "QT", 1, 7, 5, {}, "HS_NAME='',DXY='N'");      // empty counts as no conversion
    line(1, 1, 6, "QT", 1, 7, 6, {}, "HS_NAME='换算',DXY='YY'"); // only the mark Y itself
    line(1, 1, 7, "QT", 1, 7, 7, {}, "HS_NAME='换算',DXY='Y'||char(0)");  // a NUL after it is no mark
    line(1, 1, 8, "QT", 1, 7, 8, {}, "HS_NAME=char(0)");                  // a NUL alone is not empty
    TcalcZJ::CalcitemRCJ(pro, "1", 2, "", "");
    EXPECT_DOUBLE_EQ(lineCol(1, 1, 2, "合价"), 2);
    EXPECT_DOUBLE_EQ(lineCol(1, 1, 3, "合价"), 0);
    EXPECT_DOUBLE_EQ(lineCol(1, 1, 4, "合价"), 4);
    EXPECT_DOUBLE_EQ(lineCol(1, 1, 5, "合价"), 5);
    EXPECT_DOUBLE_EQ(lineCol(1, 1, 6, "合价"), 0);
    EXPECT_DOUBLE_EQ(lineCol(1, 1, 7, "合价"), 0);
    EXPECT_DOUBLE_EQ(lineCol(1, 1, 8, "合价"), 0);
}

TEST_F(PriceSplitTest, OneQuotaSplitsTheWholeProjectButPricesOnlyItself)
{
    quota(1, 2, 1);
    line(1, 2, 1, "RG", 1, 1, 1);
    line(1, 2, 2, "QT", 1, 20, 5);
    TcalcZJ::CalcitemRCJ(pro, "1", 2, "1", "1");
    EXPECT_EQ(count("xiao_code in (20,21)"), 0);
    EXPECT_EQ(count("item_code=1 and id=2 and xiao_type='QT'"), 3);
    EXPECT_EQ(count("item_code=1 and id=2 and 单价 is not null"), 0);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "人工单价"), 212);
}
