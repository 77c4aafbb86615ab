// Fee parameters: VAT-reform scaling of a new fee table, the statutory, profit and tax rows.
#include "fee_fixture.h"

namespace {

class FeeParamsTest : public FeeTest {
protected:
    void fillRates()
    {
        QStringList sets;
        for (const QString& c : TMainfeilv::RateColumns())
            sets << c + "=1";
        pro.exec("update 费率主表 set " + sets.join(','));
    }
};

TEST_F(FeeParamsTest, VatScalingCoversEveryClassOfTheFileAndResumsTheGroups)
{
    fillRates();
    writeYgz({{1, "冬季施工", "0.5"}, {1, "基本费用", "0"}, {1, "高原施工", "abc"}, {14, "临时设施", "2"},
              {14, "食品运输", ""}});
    TMainfeilv::SetYinggaizeng(pro);
    EXPECT_DOUBLE_EQ(fee(1, "冬季施工"), 0.5);
    EXPECT_DOUBLE_EQ(fee(1, "基本费用"), 1);   // factor 0 counts as 1
    EXPECT_DOUBLE_EQ(fee(1, "高原施工"), 1);   // not a number counts as 1
    EXPECT_DOUBLE_EQ(fee(14, "临时设施"), 2);  // classes beyond 13 that the file has
    EXPECT_DOUBLE_EQ(fee(14, "食品运输"), 1);
    EXPECT_DOUBLE_EQ(fee(2, "冬季施工"), 1);   // classes missing from the file stay
    // group totals equal their members after the scaling
    EXPECT_DOUBLE_EQ(fee(1, "其他工程费1"), 7.5);
    EXPECT_DOUBLE_EQ(fee(14, "其他工程费1"), 9);
    EXPECT_DOUBLE_EQ(fee(1, "其他工程费2"), 3);
    EXPECT_DOUBLE_EQ(fee(1, "企业管理费"), 5);
    EXPECT_DOUBLE_EQ(fee(1, "规费"), 1);       // 规费 and the insurance rates are not scaled
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join("\n").toStdString();
}

TEST_F(FeeParamsTest, VatScalingWithoutTheFileChangesNothing)
{
    fillRates();
    ownSysdata();  // a data folder without the factor file
    TMainfeilv::SetYinggaizeng(pro);
    EXPECT_DOUBLE_EQ(fee(1, "冬季施工"), 1);
    EXPECT_DOUBLE_EQ(fee(1, "其他工程费1"), 1);
}

TEST_F(FeeParamsTest, StatutoryRowWritesItsColumnAndResumsFees)
{
    TFeeEditors eds;
    TQfTree tree;
    pro.exec("update 费率主表 set 养老保险=20, 失业保险=1");
    ASSERT_TRUE(TMainfeilv::StatutoryRateChanged(pro, eds, TFeeEditors::住房公积金, "12.5", tree));
    EXPECT_EQ(param("住房公积金"), "12.5");
    EXPECT_DOUBLE_EQ(fee(15, "住房公积"), 12.5);
    EXPECT_DOUBLE_EQ(fee(15, "规费"), 33.5);
    EXPECT_DOUBLE_EQ(fee(16, "住房公积"), 0);
    EXPECT_EQ(tree.text(0, "TreeQF住房公积"), "12.5");

    ASSERT_TRUE(TMainfeilv::StatutoryRateChanged(pro, eds, TFeeEditors::养老保险, "", tree));
    EXPECT_DOUBLE_EQ(fee(1, "养老保险"), 0);
    EXPECT_DOUBLE_EQ(fee(1, "规费"), 13.5);

    EXPECT_FALSE(TMainfeilv::StatutoryRateChanged(pro, eds, TFeeEditors::失业保险, "1);drop table 费率主表;--", tree));
    EXPECT_TRUE(pro.tableExists("费率主表"));
    EXPECT_DOUBLE_EQ(fee(1, "失业保险"), 1);
    EXPECT_EQ(messages().shown.size(), 1u);
}

TEST_F(FeeParamsTest, ProfitAndTaxRows)
{
    TFeeEditors eds;
    struct Case {
        int editor;
        QString text;
        bool ok;
        QString stored;
    };
    const std::vector<Case> cases = {
        {TFeeEditors::税金综合税率, "3.48", true, "3.48"},
        {TFeeEditors::税金综合税率, "====以下是旧税率", true, "0"},
        {TFeeEditors::计划利润率, "", true, "0"},
        {TFeeEditors::计划利润率, "7.42", true, "7.42"},
        {TFeeEditors::计划利润率, "seven", false, "7.42"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TMainfeilv::ProfitTaxChanged(pro, eds, c.editor, c.text), c.ok) << c.text.toStdString();
        EXPECT_EQ(param(eds[c.editor].column), c.stored) << c.text.toStdString();
    }
}

TEST_F(FeeParamsTest, ParameterTextsAreBound)
{
    TMainfeilv::WriteParam(pro, "冬季施工", "桥'A");
    EXPECT_EQ(param("冬季施工"), "桥'A");
    TMainfeilv::WriteParam(pro, "冬季施工=1,工程所在地", "x");  // not a parameter column: nothing
    EXPECT_EQ(param("冬季施工"), "桥'A");
}

}  // namespace
