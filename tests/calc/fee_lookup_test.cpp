// Rate lookup by region, standard and parameter; lists and their cascade; the fee-table rows.
#include "fee_fixture.h"

namespace {

class FeeLookupTest : public FeeTest {
protected:
    void SetUp() override
    {
        FeeTest::SetUp();
        lib = smallLibrary();
        addRate(lib, "北京", "标准A", "冬季施工", 1, "冬一区", {0.1, 0.2, 1.235, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1,
                                                              1.2, 1.3, 1.2345, 1.5}, 1);
        addRate(lib, "北京", "标准A", "冬季施工", 2, "冬二区I", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, 2);
        addRate(lib, "北京", "标准A", "雨季施工", 1, "I区1个月", {0.5}, 3);
        addRate(lib, "北京", "标准A", "沿海施工", 1, "计", {0.15, 0.15}, 4);
        addRate(lib, "北京", "标准A", "基本费用", 1, "计", {3.36}, 5);
        addRate(lib, "北京", "标准B", "冬季施工", 1, "冬二区I", {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 1);
        addRate(lib, "北京", "标准B", "冬季施工", 2, "冬三区", {5}, 2);
        addRate(lib, "上海", "标准S", "冬季施工", 1, "准一区", {0.3}, 1);
    }
    db::Connection lib;
    TFeeEditors eds;
    TQfTree tree;
};

TEST_F(FeeLookupTest, LookupRoundsClassesOneToThirteenOnlyAndResumsTheGroup)
{
    pro.exec("update 费率主表 set 雨季施工=1 where 费率编号 in (1,16)");
    TMainfeilv::ComChange(lib, pro, nullptr, "冬季施工", "冬一区", "冬季施工", "北京", "标准A");
    EXPECT_DOUBLE_EQ(fee(3, "冬季施工"), 1.24);     // 1.235 rounded half-up
    EXPECT_DOUBLE_EQ(fee(14, "冬季施工"), 1.2345);  // classes 14 and 15 are never rounded
    EXPECT_DOUBLE_EQ(fee(15, "冬季施工"), 1.5);
    // 其他工程费1 of every row, also of class 16 whose winter rate did not change
    EXPECT_DOUBLE_EQ(fee(1, "其他工程费1"), 1.1);
    EXPECT_DOUBLE_EQ(fee(16, "其他工程费1"), 1);
    EXPECT_DOUBLE_EQ(fee(16, "冬季施工"), 0);

    // 基本费用 re-sums 企业管理费; 规费 is never touched by a lookup
    pro.exec("update 费率主表 set 规费=99, 财务费用=0.5");
    TMainfeilv::ComChange(lib, pro, nullptr, "基本费用", "计", "基本费用", "北京", "标准A");
    EXPECT_DOUBLE_EQ(fee(1, "企业管理费"), 3.86);
    EXPECT_DOUBLE_EQ(fee(1, "规费"), 99);

    // the coastal item is looked up under 沿海施工 and counts in 其他工程费1
    TMainfeilv::ComChange(lib, pro, nullptr, "沿海施工", "计", "沿海施工", "北京", "标准A");
    EXPECT_DOUBLE_EQ(fee(2, "沿海施工"), 0.15);
    EXPECT_DOUBLE_EQ(fee(2, "其他工程费1"), 0.2 + 0.15);
}

TEST_F(FeeLookupTest, UnknownParameterOrClosedLibraryChangesNothing)
{
    pro.exec("update 费率主表 set 冬季施工=7");
    TMainfeilv::ComChange(lib, pro, nullptr, "冬季施工", "冬九区", "冬季施工", "北京", "标准A");
    TMainfeilv::ComChange(lib, pro, nullptr, "冬季施工", "冬一区", "冬季施工", "天津", "标准A");
    db::Connection closed;
    TMainfeilv::ComChange(closed, pro, nullptr, "冬季施工", "冬一区", "冬季施工", "北京", "标准A");
    for (int k = 1; k <= 16; ++k)
        EXPECT_DOUBLE_EQ(fee(k, "冬季施工"), 7);
    EXPECT_TRUE(messages().shown.empty());
}

TEST_F(FeeLookupTest, VatFactorsEmptyZeroOrNotANumberCountAsOne)
{
    isyinggaizeng = true;
    writeYgz({{3, "冬季施工", "0.9"}, {5, "冬季施工", "0"}, {6, "冬季施工", "abc"}, {7, "冬季施工", ""},
              {14, "冬季施工", "0.5"}});
    TMainfeilv::ComChange(lib, pro, nullptr, "冬季施工", "冬一区", "冬季施工", "北京", "标准A");
    EXPECT_DOUBLE_EQ(fee(3, "冬季施工"), 1.11);  // round(1.235*0.9, 2) = round(1.1115) = 1.11
    EXPECT_DOUBLE_EQ(fee(5, "冬季施工"), 0.5);
    EXPECT_DOUBLE_EQ(fee(6, "冬季施工"), 0.6);
    EXPECT_DOUBLE_EQ(fee(7, "冬季施工"), 0.7);
    EXPECT_DOUBLE_EQ(fee(14, "冬季施工"), 1.2345);  // the lookup scales classes 1 to 13 only
    EXPECT_TRUE(messages().shown.empty());

    isyinggaizeng = false;  // outside VAT mode the file is not read
    TMainfeilv::ComChange(lib, pro, nullptr, "冬季施工", "冬一区", "冬季施工", "北京", "标准A");
    EXPECT_DOUBLE_EQ(fee(3, "冬季施工"), 1.24);
}

TEST_F(FeeLookupTest, LoadingFillsListsKeepsChoicesAndLeavesTheFeeTable)
{
    pro.exec("update 费率参数设定值 set 工程所在地='北京', 费率标准='标准B', 冬季施工='冬三区', 沿海地区='计'");
    pro.exec("update 费率主表 set 冬季施工=9");
    TMainfeilv::Loadcanshusheding(pro, eds);
    EXPECT_EQ(eds[TFeeEditors::冬季施工].value, "冬三区");
    EXPECT_TRUE(eds[TFeeEditors::冬季施工].items.isEmpty());  // shown before the lists are filled

    TMainfeilv::AddDiqu(lib, pro, eds, tree, false);
    EXPECT_EQ(eds[TFeeEditors::工程所在地].items, QStringList({"上海", "北京"}));  // by ORDER_ID
    EXPECT_EQ(eds[TFeeEditors::费率标准].items, QStringList({"标准A", "标准B"}));
    EXPECT_EQ(eds[TFeeEditors::费率标准].value, "标准B");
    EXPECT_EQ(eds[TFeeEditors::冬季施工].items, QStringList({"冬二区I", "冬三区"}));
    EXPECT_EQ(eds[TFeeEditors::冬季施工].value, "冬三区");
    EXPECT_EQ(eds[TFeeEditors::冬季施工].dropDownRows, 50);
    EXPECT_TRUE(eds[TFeeEditors::沿海地区].items.isEmpty());
    EXPECT_EQ(eds[TFeeEditors::沿海地区].value, "");
    EXPECT_EQ(param("沿海地区"), "计");  // loading alone stores nothing
    EXPECT_DOUBLE_EQ(fee(1, "冬季施工"), 9);
    EXPECT_EQ(tree.rowCount(), 16);
    EXPECT_EQ(tree.text(0, "TreeQF冬季施工"), "9");
    EXPECT_EQ(tree.text(15, "TreeQF取费类别"), "费率为0");
}

TEST_F(FeeLookupTest, UnknownRegionFallsBackToTheFirstAndStandardToItsFirst)
{
    pro.exec("update 费率参数设定值 set 工程所在地='火星', 费率标准='标准B'");
    pro.exec("update 费率主表 set 冬季施工=9");
    TMainfeilv::Loadcanshusheding(pro, eds);
    TMainfeilv::AddDiqu(lib, pro, eds, tree, false);
    EXPECT_EQ(eds[TFeeEditors::工程所在地].value, "上海");
    EXPECT_EQ(eds[TFeeEditors::费率标准].value, "标准S");
    EXPECT_EQ(param("费率标准"), "标准S");
    EXPECT_EQ(param("工程所在地"), "上海");
    EXPECT_DOUBLE_EQ(fee(1, "冬季施工"), 9);  // only loading: the table is kept
}

TEST_F(FeeLookupTest, StandardChangeReappliesItemsAndStatutoryRates)
{
    TMainfeilv::Loadcanshusheding(pro, eds);
    TMainfeilv::AddDiqu(lib, pro, eds, tree, false);
    eds[TFeeEditors::费率标准].value = "标准B";
    TMainfeilv::WriteParam(pro, "费率标准", "标准B");
    TMainfeilv::AddOhtercanshu(lib, pro, eds, tree, true);
    EXPECT_DOUBLE_EQ(fee(1, "冬季施工"), 4);  // 冬二区I of 标准B
    for (int i = TFeeEditors::养老保险; i <= TFeeEditors::工伤保险; ++i)
        EXPECT_EQ(eds[i].items.size(), 1) << eds[i].name.toStdString();
    EXPECT_EQ(eds[TFeeEditors::住房公积金].value, "8");
    for (int k = 1; k <= 15; ++k) {
        EXPECT_DOUBLE_EQ(fee(k, "规费"), 19 + 2 + 9 + 8 + 0.5);
        EXPECT_DOUBLE_EQ(fee(k, "住房公积"), 8);
    }
    EXPECT_DOUBLE_EQ(fee(16, "规费"), 0);
    EXPECT_EQ(tree.text(0, "TreeQF规费"), "38.5");

    // a region change cascades: 上海 has one standard, which is stored
    eds[TFeeEditors::工程所在地].value = "上海";
    TMainfeilv::WriteParam(pro, "工程所在地", "上海");
    TMainfeilv::AddFeilvBiaozhun(lib, pro, eds, tree, true);
    EXPECT_EQ(param("费率标准"), "标准S");
    EXPECT_EQ(eds[TFeeEditors::冬季施工].value, "准一区");
    EXPECT_EQ(param("冬季施工"), "准一区");  // the fallback is stored with the rates it gave
    EXPECT_DOUBLE_EQ(fee(1, "冬季施工"), 0.3);
    EXPECT_DOUBLE_EQ(fee(1, "养老保险"), 22);
}

TEST_F(FeeLookupTest, MissingStatutoryRowSetsZero)
{
    lib.exec("delete from 规费费率");
    pro.exec("update 费率主表 set 养老保险=5, 规费=5");
    TMainfeilv::SetGuifei(lib, pro, "北京", "标准A");
    EXPECT_DOUBLE_EQ(fee(1, "养老保险"), 0);
    EXPECT_DOUBLE_EQ(fee(1, "规费"), 0);
    EXPECT_EQ(param("养老保险"), "0");
}

TEST_F(FeeLookupTest, CellEditResumsItsGroupOnThatLineAndSavesTheRow)
{
    TMainfeilv::AddQfMain(pro, tree);
    tree.setText(2, "TreeQF冬季施工", "1");
    tree.setText(2, "TreeQF雨季施工", "0.25");
    tree.focusedColumn = "TreeQF雨季施工";
    TMainfeilv::TreeQfmainedited(pro, tree, 2);
    EXPECT_EQ(tree.text(2, "TreeQF其他工程费1"), "1.25");
    EXPECT_EQ(tree.text(1, "TreeQF其他工程费1"), "");
    ASSERT_TRUE(TMainfeilv::SaveQfmain(pro, tree, 2));
    EXPECT_DOUBLE_EQ(fee(3, "其他工程费1"), 1.25);
    EXPECT_DOUBLE_EQ(fee(3, "高原施工"), 0);  // empty cell saved as 0
    EXPECT_FALSE(pro.scalar("select 高原施工 from 费率主表 where 费率编号=3").isNull());

    // the class name is not a group member
    tree.setText(2, "TreeQF取费类别", "桥'A");
    tree.setText(2, "TreeQF其他工程费1", "7");
    tree.focusedColumn = "TreeQF取费类别";
    TMainfeilv::TreeQfmainedited(pro, tree, 2);
    EXPECT_EQ(tree.text(2, "TreeQF其他工程费1"), "7");
    ASSERT_TRUE(TMainfeilv::SaveQfmain(pro, tree, 2));
    EXPECT_EQ(db::toText(pro.scalar("select 取费类别 from 费率主表 where 费率编号=3")), "桥'A");
}

TEST_F(FeeLookupTest, CellThatIsNotANumberIsRefused)
{
    TMainfeilv::AddQfMain(pro, tree);
    tree.setText(0, "TreeQF冬季施工", "3");
    tree.setText(0, "TreeQF雨季施工", "abc");
    EXPECT_FALSE(TMainfeilv::SaveQfmain(pro, tree, 0));
    EXPECT_TRUE(messages().contains("abc"));
    EXPECT_DOUBLE_EQ(fee(1, "冬季施工"), 0);
    EXPECT_TRUE(pro.scalar("select 雨季施工 from 费率主表 where 费率编号=1").isNull());
}

TEST_F(FeeLookupTest, ItemRowStoresChoiceAndLooksUp)
{
    TMainfeilv::Loadcanshusheding(pro, eds);
    eds[TFeeEditors::费率标准].value = "标准A";
    eds[TFeeEditors::冬季施工].value = "冬一区";
    TMainfeilv::ItemChanged(lib, pro, eds, TFeeEditors::冬季施工, tree);
    EXPECT_EQ(param("冬季施工"), "冬一区");
    EXPECT_DOUBLE_EQ(fee(3, "冬季施工"), 1.24);
    EXPECT_EQ(tree.text(2, "TreeQF冬季施工"), "1.24");
}

TEST_F(FeeLookupTest, ShippedLibraryLoadsAndMissingLibraryLeavesTheConnection)
{
    db::Connection l;
    EXPECT_FALSE(TMainfeilv::Connectfielv(l, "没有这个文件"));
    EXPECT_FALSE(l.isOpen());
    EXPECT_FALSE(QFileInfo::exists(programDir() + "/sysdata/费率/没有这个文件.GFL"));
    ASSERT_TRUE(TMainfeilv::Connectfielv(l, "部颁费率文件(2007)"));
    EXPECT_GE(l.scalar("select count(*) from 费率地区").toInt(), 5);
    EXPECT_EQ(l.scalar("select count(distinct 费率项目) from 费率值 where 地区='北京' and 参数号>0 and 费率项目 not in ('工地转移','食品运输')").toInt(), 14);
    EXPECT_EQ(l.scalar("select count(*) from 费率主表").toInt(), 16);
    EXPECT_GT(l.scalar("select count(*) from 取费公式表").toInt(), 10);

    // a full open of the page on the shipped library: region, standard and items all resolve
    TMainfeilv::Loadcanshusheding(pro, eds);
    TMainfeilv::AddDiqu(l, pro, eds, tree, true);
    EXPECT_EQ(eds[TFeeEditors::工程所在地].value, "北京");
    EXPECT_EQ(eds[TFeeEditors::费率标准].value, "部颁费率标准(2007)");
    EXPECT_EQ(eds[TFeeEditors::冬季施工].value, "冬二区I");
    EXPECT_GT(fee(8, "其他工程费1"), 0);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join("\n").toStdString();
}

}  // namespace
