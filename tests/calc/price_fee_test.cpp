// Fee formulas of quota rows and composition rows.

#include "price_fixture.h"

#include <random>

// Every case runs through the compiled form (false) and through the literal text algorithm (true).
class PriceFeeTest : public PriceTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        PriceTest::SetUp();
        TcalcZJ::forceTextFormulas() = GetParam();
        bill(1, 4);
        quota(1, 1, 10, 1);
        pro.exec("update 清单定额表 set 人工单价=20,材料单价=30,机械单价=50,商混单价=0");
    }
    void TearDown() override
    {
        TcalcZJ::forceTextFormulas() = false;
        PriceTest::TearDown();
    }
    void calc(double lr = 7, double sj = 3.41)
    {
        TcalcZJ::CalcitemFXB_JXgongshi(pro, 2, 2, lr, sj, "1", "", "");
    }
};

TEST_P(PriceFeeTest, VariablesCodesAndPasses)
{
    setRate(1, "冬季施工", 2);
    // DJF refers to RGF and JXF listed after it; every occurrence of a variable is replaced.
    feeTable({"DJF=RGF*sp_fl_dj+JXF*sp_fl_dj", "RGF=bp_gcl*bp_bz_rgf_dj", "JXF=bp_gcl*bp_de_jx_dj",
              "ZJGC=RGF+CLF+JXF", "CLF=bp_gcl*bp_bz_clf_dj", "JAGCF=ZJGC+DJF", "ZHDJ=JAGCF/bp_gcl"});
    calc();
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "人工费"), 200);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "机械费"), 500);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "冬季施工"), 14);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "工料机合计"), 1000);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "建安费"), 1014);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "建安单价"), 101.4);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "综合单价"), 253.5);  // 1014 / bill quantity 4
    EXPECT_TRUE(messages().shown.empty());
}

// While a fee table is held, the fee step reads it once; once the hold ends, a rate changed
// meanwhile is read again.
TEST_P(PriceFeeTest, AHeldFeeTableIsReadAgainOnceTheHoldEnds)
{
    setRate(1, "冬季施工", 2);
    feeTable({"DJF=RGF*sp_fl_dj+JXF*sp_fl_dj", "RGF=bp_gcl*bp_bz_rgf_dj", "JXF=bp_gcl*bp_de_jx_dj",
              "ZJGC=RGF+CLF+JXF", "CLF=bp_gcl*bp_bz_clf_dj", "JAGCF=ZJGC+DJF", "ZHDJ=JAGCF/bp_gcl"});
    {
        const TFeeTableHold outer(pro);
        calc();
        EXPECT_DOUBLE_EQ(quotaCol(1, 1, "冬季施工"), 14);
        setRate(1, "冬季施工", 4);
        {
            const TFeeTableHold inner(pro);
            calc();
        }
        calc();
        EXPECT_DOUBLE_EQ(quotaCol(1, 1, "冬季施工"), 14);  // as read when the hold began
    }
    calc();
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "冬季施工"), 28);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "建安费"), 1028);
}

// 综合单价 follows the bill's quantity even when no fee of the quota changes, at a half-way
// value too, rounded half-up on its decimal digits as every amount is: 1014/240 = 4.225 (a
// double just below the half) is 4.23, as a workbook's ROUND gives it.
TEST_P(PriceFeeTest, UnitPriceFollowsTheBillQuantityAlone)
{
    feeTable({"RGF=bp_gcl*bp_bz_rgf_dj", "JXF=bp_gcl*bp_de_jx_dj", "CLF=bp_gcl*bp_bz_clf_dj", "ZJGC=RGF+CLF+JXF",
              "JAGCF=ZJGC+14", "ZHDJ=JAGCF/bp_gcl"});
    calc();
    ASSERT_DOUBLE_EQ(quotaCol(1, 1, "综合单价"), 253.5);
    struct Case {
        double billQty;
        int places;
        double expected;
    } cases[] = {{8, 2, 126.75}, {8, 1, 126.8}, {240, 2, 4.23}, {3, 2, 338}, {0, 2, 1014}, {7, 2, 144.86}};
    for (const Case& c : cases) {
        pro.exec("update 项目清单表 set 工程量=? where item_code=1", {c.billQty});
        TcalcZJ::CalcitemFXB_JXgongshi(pro, c.places, 2, 7, 3.41, "1", "", "");
        EXPECT_DOUBLE_EQ(quotaCol(1, 1, "综合单价"), c.expected) << c.billQty << " / " << c.places;
    }
}

TEST_P(PriceFeeTest, UnresolvedAndCyclicItemsStayZeroSilently)
{
    feeTable({"RGF=B+1", "B=2", "CLF=X+1", "JXF=JXF+1", "LR=SJ", "SJ=LR", "JAGCF=RGF"});
    pro.exec("update 清单定额表 set 材料费=9,机械费=9,利润=9,税金=9");
    calc();
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "人工费"), 3);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "材料费"), 0);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "机械费"), 0);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "利润"), 0);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "税金"), 0);
    EXPECT_TRUE(messages().shown.empty());
}

TEST_P(PriceFeeTest, DivisionByZeroShowsItsTextOncePerQuota)
{
    quota(1, 2, 5, 1);
    pro.exec("update 清单定额表 set 人工单价=20");
    feeTable({"RGF=bp_gcl*bp_bz_rgf_dj", "CLF=RGF/bp_bz_sw_dj", "JAGCF=RGF"});
    pro.exec("update 清单定额表 set 材料费=9");
    calc();
    EXPECT_EQ(messages().texts(), QStringList({"200/0", "100/0"}));
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "材料费"), 0);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "人工费"), 200);
}

// A formula from a file nested deeper than any evaluator takes: shown once as failing, the item
// stays 0, and the other items are still computed.
TEST_P(PriceFeeTest, DeeplyNestedFormulaFailsWithoutEndingTheProgram)
{
    const QString deep = QStringLiteral("(").repeated(100000) + QStringLiteral("bp_gcl*bp_bz_rgf_dj") +
                         QStringLiteral(")").repeated(100000);
    feeTable({QStringLiteral("RGF=") + deep, QStringLiteral("CLF=bp_gcl*bp_bz_clf_dj"), QStringLiteral("JAGCF=RGF+CLF")});
    pro.exec("update 清单定额表 set 人工费=9");
    calc();
    ASSERT_EQ(messages().shown.size(), 1u);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "人工费"), 0);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "材料费"), 300);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "建安费"), 300);
}

TEST_P(PriceFeeTest, ProfitAndTaxRates)
{
    quota(1, 2, 10, 16);  // the zero-rate class
    pro.exec("update 清单定额表 set 人工单价=20");
    // A formula dividing by the rate divides by the rate, not by the rate and then by 100.
    feeTable({"ZJF=bp_gcl*bp_bz_rgf_dj", "LR=ZJF*sp_fl_lr", "SJ=ZJF/sp_fl_sj", "JAGCF=ZJF+LR"});
    calc(5, 4);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "利润"), 10);
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "税金"), 5000);  // 200 / 0.04
    EXPECT_DOUBLE_EQ(quotaCol(1, 2, "利润"), 0);
    EXPECT_EQ(messages().texts(), QStringList({"200/(0/100)"}));  // class 16 divides by 0
}

TEST_P(PriceFeeTest, SmallValuesEnterAsPlainDecimals)
{
    pro.exec("update 清单定额表 set 人工单价=0.00001");
    feeTable({"RGF=bp_bz_rgf_dj*1000000", "JAGCF=RGF"});
    calc();
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "人工费"), 10);
}

TEST_P(PriceFeeTest, ItemsWithoutColumnsAndZeroQuantities)
{
    quota(1, 2, 0, 1);
    pro.exec("update 清单定额表 set 人工费=5,建安费=5,综合单价=5,直接费=7 where id=2");
    // The first item has no column: the statement is built from the others only.
    feeTable({"A=bp_gcl*2", "rgf=A+1", "JAGCF=rgf"});
    calc();
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join("\n").toStdString();
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "人工费"), 21);  // codes map without regard to case
    EXPECT_DOUBLE_EQ(quotaCol(1, 2, "人工费"), 0);
    EXPECT_DOUBLE_EQ(quotaCol(1, 2, "综合单价"), 0);
    EXPECT_DOUBLE_EQ(quotaCol(1, 2, "直接费"), 7);  // not reset
    // A bill of quantity 0: the unit price is the amount.
    pro.exec("update 项目清单表 set 工程量=0");
    calc();
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "综合单价"), 21);
}

TEST_P(PriceFeeTest, MissingFeeClassOrBillKeepsTheQuota)
{
    quota(1, 2, 10, 99);
    quota(7, 1, 10, 1);  // its bill does not exist
    pro.exec("update 清单定额表 set 人工单价=20,人工费=3");
    feeTable({"RGF=bp_gcl*bp_bz_rgf_dj", "JAGCF=RGF"});
    calc();
    EXPECT_DOUBLE_EQ(quotaCol(1, 1, "人工费"), 200);
    EXPECT_DOUBLE_EQ(quotaCol(1, 2, "人工费"), 3);
    EXPECT_DOUBLE_EQ(quotaCol(7, 1, "人工费"), 3);
}

TEST_P(PriceFeeTest, CompositionRows)
{
    standardFeeTable();
    pro.exec("insert into 清单明细构成项(project_code,ITEM_CODE,ID,名称,数量,单价,取费编号,类型,取利润,取税金) values"
             "(1,1,1,'a',2,50,1,'人工','Y','Y'),(1,1,2,'b',3,10,1,'材料','N','Y'),(1,1,3,'c',0,10,1,'机械','Y','Y')");
    pro.exec("update 清单明细构成项 set 利润=1,税金=1,金额=1 where id=3");
    TcalcZJ::CalcAFXB_JXgongshi(pro, 2, 2, 10, 5, "1", "", "");
    auto col = [&](int id, const char* c) {
        return num(QStringLiteral("select %1 from 清单明细构成项 where id=?").arg(c), {id});
    };
    // Row 1: labour 100, profit 10 % = 10, tax 5 % of 110 = 5.5, amount 115.5.
    EXPECT_DOUBLE_EQ(col(1, "利润"), 10);
    EXPECT_DOUBLE_EQ(col(1, "税金"), 5.5);
    EXPECT_DOUBLE_EQ(col(1, "金额"), 115.5);
    // Row 2: no profit; tax on materials 30.
    EXPECT_DOUBLE_EQ(col(2, "利润"), 0);
    EXPECT_DOUBLE_EQ(col(2, "税金"), 1.5);
    EXPECT_DOUBLE_EQ(col(2, "金额"), 31.5);
    EXPECT_DOUBLE_EQ(col(3, "金额"), 0);
    EXPECT_DOUBLE_EQ(col(3, "利润"), 0);
}

// The compiled evaluation and the literal text algorithm give the same columns.
TEST_P(PriceFeeTest, CompiledAndLiteralEvaluationAgree)
{
    standardFeeTable();
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> price(0, 500);
    std::uniform_int_distribution<int> cls(1, 16);
    for (const char* c : {"冬季施工", "雨季施工", "安全施工", "临时设施", "施工辅助", "工地转移", "养老保险", "失业保险",
                          "医疗保险", "住房公积", "工伤保险", "基本费用", "食品运输", "职工探亲", "财务费用"})
        for (int k = 1; k <= 15; ++k)
            setRate(k, QString::fromUtf8(c), std::round(price(gen)) / 100);
    pro.exec("delete from 清单定额表");
    for (int b = 2; b <= 40; ++b) {
        bill(b, std::round(price(gen) * 10) / 100);
        for (int q = 1; q <= 5; ++q) {
            quota(b, q, std::round(price(gen) * 1000) / 1000, cls(gen));
            pro.exec("update 清单定额表 set 人工单价=?,材料单价=?,机械单价=?,商混单价=? where item_code=? and id=?",
                     {std::round(price(gen) * 1e6) / 1e6, std::round(price(gen) * 1e9) / 1e9, price(gen) / 7, 0.0, b, q});
        }
    }
    auto snapshot = [&] { return dump("清单定额表"); };
    EXPECT_TRUE(TcalcZJ::CanCompileFormulas(TcalcZJ::LoadFeeItems(pro, "1", false), 2, 2));
    TPriceGS digitCode;  // a code of digits only needs the literal algorithm
    digitCode.daihao = "1";
    digitCode.计算式org = "RGF+1";
    EXPECT_FALSE(TcalcZJ::CanCompileFormulas({digitCode}, 2, 2));
    TcalcZJ::forceTextFormulas() = true;
    calc(7, 3.41);
    const QString literal = snapshot();
    pro.exec("update 清单定额表 set 建安费=null,利润=null,综合单价=null");
    TcalcZJ::forceTextFormulas() = false;
    calc(7, 3.41);
    EXPECT_EQ(literal, snapshot());
    EXPECT_TRUE(messages().shown.empty());
}

INSTANTIATE_TEST_SUITE_P(CompiledAndLiteral, PriceFeeTest, ::testing::Bool());

// Values where the number texts of the literal algorithm are not what a naive evaluation would
// use: negative quantities after a minus sign ("--5" reads as -0 - 5), totals near 16
// significant digits (a code stands for its 15-digit text), tiny values and rates in brackets.
// Every table is evaluated both ways and must give the same columns, to the last bit.
class PriceFeeAgreementTest : public PriceTest {};

TEST_F(PriceFeeAgreementTest, CompiledFormMatchesTheTextOnAwkwardValues)
{
    struct Case {
        const char* name;
        QStringList table;
        double gcl, rg, cl, jx;
        int places;
    };
    const Case cases[] = {
        {"minus before a negative variable", {"RGF=-bp_gcl*bp_bz_rgf_dj", "JXF=2*-bp_gcl", "JAGCF=RGF+JXF"}, -3, 20, 0, 0, 2},
        {"minus before a negative code", {"RGF=bp_gcl*bp_bz_rgf_dj", "CLF=2*-RGF", "JXF=-RGF+1", "JAGCF=RGF-CLF"}, -3, 20, 0, 0, 2},
        {"sixteen digits", {"RGF=bp_gcl*bp_bz_rgf_dj", "CLF=RGF*3", "JAGCF=(RGF-1234567.12345679)*1000000000"}, 3, 411522.374485597, 0, 0, 9},
        {"tiny values", {"RGF=bp_gcl*bp_bz_rgf_dj", "CLF=RGF*1000", "JAGCF=CLF/7"}, 0.001, 0.0000123, 0, 0, 9},
        {"rates", {"RGF=bp_gcl*bp_bz_rgf_dj", "LR=RGF*sp_fl_lr", "SJ=RGF/sp_fl_sj", "JAGCF=LR+SJ"}, 7.77, 13.3, 0, 0, 6},
        {"standard table, negative quantity", {}, -12.5, 1.37, 2.71, 3.14, 4},
    };
    // Every digit of the written columns.
    auto exact = [&] {
        QString s;
        db::DataSet ds = pro.query("select 人工费,材料费,机械费,冬季施工,基本费用,建安费,利润,税金,综合单价,建安单价 "
                                   "from 清单定额表");
        for (int r = 0; r < ds.rowCount(); ++r)
            for (int k = 0; k < ds.columnCount(); ++k)
                s += QString::number(ds.value(r, k).toDouble(), 'g', 17) + QLatin1Char('|');
        return s.toStdString();
    };
    bill(1, 3);
    setRate(1, "冬季施工", 1.7);
    setRate(1, "基本费用", 3.3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pro.exec("delete from 清单定额表");
        quota(1, 1, c.gcl, 1);
        pro.exec("update 清单定额表 set 人工单价=?,材料单价=?,机械单价=?,商混单价=0", {c.rg, c.cl, c.jx});
        if (c.table.isEmpty())
            standardFeeTable();
        else
            feeTable(c.table);
        EXPECT_TRUE(TcalcZJ::CanCompileFormulas(TcalcZJ::LoadFeeItems(pro, "1", false), c.places, c.places));
        TcalcZJ::forceTextFormulas() = true;
        TcalcZJ::CalcitemFXB_JXgongshi(pro, c.places, c.places, 7.3, 0.9, "1", "", "");
        const std::string literal = exact();
        pro.exec("update 清单定额表 set 人工费=null,材料费=null,机械费=null,建安费=null,利润=null,税金=null");
        TcalcZJ::forceTextFormulas() = false;
        TcalcZJ::CalcitemFXB_JXgongshi(pro, c.places, c.places, 7.3, 0.9, "1", "", "");
        EXPECT_EQ(literal, exact());
    }
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join("\n").toStdString();
}
