// The fee-rate library window's logic on copies of the shipped library: the preview runs the fee
// page's own operations, the rate grid, standards, regions, statutory fees, the write-back and
// the formula tree.
#include "fee_fixture.h"

#include "fee_library.h"
#include "library_copy.h"
#include "tree_list.h"

#include <map>

namespace {

QString dump(db::Connection& c, const QString& table)
{
    QStringList rows;
    const db::DataSet q = c.query("select * from " + db::ident(table));
    for (int r = 0; r < q.rowCount(); ++r) {
        QStringList cells;
        for (int i = 0; i < q.columnCount(); ++i)
            cells << db::toText(q.value(r, i));
        rows << cells.join('|');
    }
    rows.sort();
    return rows.join('\n');
}

}  // namespace

class FeeLibraryTest : public FeeTest {
protected:
    void SetUp() override
    {
        FeeTest::SetUp();
        path = ownSysdata() + QStringLiteral("/费率/部颁费率文件(2007).GFL");
        lib = TFeeLibrary::Open(path);
    }
    // The library's rates of one item row, class k at [k-1].
    std::vector<double> libRow(const QString& item, double no)
    {
        std::vector<double> v;
        const db::DataSet q = lib.query("select * from 费率值 where 地区='北京' and 费率文件名称='部颁费率标准(2007)' "
                                        "and 费率项目=? and 参数号=?",
                                        {item, no});
        EXPECT_FALSE(q.isEmpty()) << item.toStdString() << " " << no;
        for (const QString& c : TMainfeilv::ClassColumns())
            v.push_back(q.isEmpty() ? 0 : q.number(0, c));
        return v;
    }
    double libFee(int cls, const QString& col)
    {
        return lib.scalar("select ifnull(" + col + ",0) from 费率主表 where 费率编号=?", {cls}).toDouble();
    }
    QString path;
    db::Connection lib;
    TFeeEditors eds;
    TQfTree tree;
};

TEST_F(FeeLibraryTest, PreviewStatutoryRateAndDistances)
{
    TMainfeilv::Loadcanshusheding(lib, eds);
    TMainfeilv::AddDiqu(lib, lib, eds, tree, false, false);
    ASSERT_TRUE(TMainfeilv::StatutoryRateChanged(lib, eds, TFeeEditors::养老保险, "3.5", tree));
    for (int k = 1; k <= 15; ++k) {
        EXPECT_DOUBLE_EQ(libFee(k, "养老保险"), 3.5) << k;
        const double sum = libFee(k, "养老保险") + libFee(k, "失业保险") + libFee(k, "医疗保险") + libFee(k, "住房公积") +
                           libFee(k, "工伤保险");
        EXPECT_NEAR(libFee(k, "规费"), sum, 1e-9) << k;
    }
    EXPECT_EQ(tree.text(0, "TreeQF养老保险"), "3.5");

    // Site transfer: 75 between the 50 and 100 km rows, 1250 beyond the last.
    const auto r50 = libRow("工地转移", 50), r100 = libRow("工地转移", 100), r1000 = libRow("工地转移", 1000),
               inc = libRow("工地转移", 0);
    ASSERT_TRUE(TMainfeilv::SiteTransferChanged(lib, lib, "75", 4, tree, false));
    for (int k = 1; k <= 15; ++k)
        EXPECT_NEAR(libFee(k, "工地转移"), TPublicVar::RoundFloat((r50[k - 1] + r100[k - 1]) / 2, 4), 1e-9) << k;
    ASSERT_TRUE(TMainfeilv::SiteTransferChanged(lib, lib, "1250", 4, tree, false));
    for (int k = 1; k <= 15; ++k)
        EXPECT_NEAR(libFee(k, "工地转移"), TPublicVar::RoundFloat(r1000[k - 1] + 2.5 * inc[k - 1], 4), 1e-9) << k;
    EXPECT_EQ(db::toText(lib.scalar("select 工地转移 from 费率参数设定值")), "1250");

    // Supply distances 10, 20, 30, 40 give 34.9, interpolated between 30 and 40 km.
    const struct {
        int editor;
        const char* text;
    } steps[] = {{TFeeEditors::粮食, "10"}, {TFeeEditors::燃料, "20"}, {TFeeEditors::蔬菜, "30"}, {TFeeEditors::水, "40"}};
    for (const auto& s : steps)
        ASSERT_TRUE(TMainfeilv::FoodDistanceChanged(lib, lib, eds, s.editor, s.text, 4, tree, false));
    EXPECT_DOUBLE_EQ(lib.scalar("select 综合里程 from 费率参数设定值").toDouble(), 34.9);
    EXPECT_EQ(eds[TFeeEditors::综合里程].value, "34.9");
    const auto f30 = libRow("食品运输", 30), f40 = libRow("食品运输", 40);
    for (int k = 1; k <= 15; ++k)
        EXPECT_NEAR(libFee(k, "食品运输"), TMainfeilv::Neicha(f30[k - 1], f40[k - 1], 34.9, 30, 40, 4), 1e-9) << k;
}

TEST_F(FeeLibraryTest, PreviewOptionChangeResumsItsGroupAndNeverAppliesVat)
{
    // VAT mode with factors for both a looked-up item and the distance item: the library keeps
    // the ministry's rates either way.
    isyinggaizeng = true;
    QList<std::tuple<int, QString, QString>> factors;
    for (int k = 1; k <= 13; ++k)
        factors << std::make_tuple(k, QStringLiteral("冬季施工"), QStringLiteral("0.5"))
                << std::make_tuple(k, QStringLiteral("工地转移"), QStringLiteral("0.9"));
    writeYgz(factors);
    for (int k = 1; k <= 13; ++k)
        工地转移[k] = k == 3 ? "0.9" : "1";
    lib = TFeeLibrary::Open(path);
    TMainfeilv::Loadcanshusheding(lib, eds);
    TMainfeilv::AddDiqu(lib, lib, eds, tree, false, false);
    const QStringList options = eds[TFeeEditors::冬季施工].items;
    ASSERT_GE(options.size(), 2);
    // The option with the largest rates other than the one shown.
    const QString other = db::toText(lib.scalar(
        "select 参数名称 from 费率值 where 地区=? and 费率文件名称=? and 费率项目='冬季施工' and 参数名称<>? "
        "order by 人工土方1+机械土方2+汽车运输3 desc limit 1",
        {eds[0].value, eds[1].value, eds[TFeeEditors::冬季施工].value}));
    ASSERT_GT(lib.scalar("select max(人工土方1) from 费率值 where 费率项目='冬季施工' and 参数名称=?", {other}).toDouble(), 0);
    eds[TFeeEditors::冬季施工].value = other;
    TMainfeilv::ItemChanged(lib, lib, eds, TFeeEditors::冬季施工, tree, false);
    const db::DataSet row = lib.query("select * from 费率值 where 地区=? and 费率文件名称=? and 费率项目='冬季施工' and 参数名称=?",
                                      {eds[0].value, eds[1].value, other});
    ASSERT_FALSE(row.isEmpty());
    for (int k = 1; k <= 15; ++k) {
        EXPECT_NEAR(libFee(k, "冬季施工"), TPublicVar::RoundFloat(row.number(0, TMainfeilv::ClassColumns()[k - 1]), 2),
                    1e-9)
            << k;
        double sum = 0;
        for (const QString& m : TMainfeilv::GroupMembers("其他工程费1"))
            sum += libFee(k, m);
        EXPECT_NEAR(libFee(k, "其他工程费1"), sum, 1e-9) << k;
    }
    const auto r50 = libRow("工地转移", 50), r100 = libRow("工地转移", 100);
    ASSERT_TRUE(TMainfeilv::SiteTransferChanged(lib, lib, "75", 4, tree, false));
    EXPECT_NEAR(libFee(3, "工地转移"), TPublicVar::RoundFloat((r50[2] + r100[2]) / 2, 4), 1e-9);

    // A region change re-applies every item, still without factors.
    eds[TFeeEditors::工程所在地].value = "北京";
    TMainfeilv::WriteParam(lib, "工程所在地", "北京");
    TMainfeilv::AddFeilvBiaozhun(lib, lib, eds, tree, true, false);
    const db::DataSet again = lib.query("select * from 费率值 where 地区='北京' and 费率文件名称=? and 费率项目='冬季施工' "
                                        "and 参数名称=?",
                                        {eds[1].value, eds[TFeeEditors::冬季施工].value});
    ASSERT_FALSE(again.isEmpty());
    EXPECT_NEAR(libFee(1, "冬季施工"), TPublicVar::RoundFloat(again.number(0, "人工土方1"), 2), 1e-9);
}

TEST_F(FeeLibraryTest, EditsWrittenBackMatchTheCopy)
{
    auto rows = TFeeLibrary::RateRows(lib, "北京", "部颁费率标准(2007)", "冬季施工");
    ASSERT_FALSE(rows.empty());
    rows[0].rates[2] = "9.87";
    rows[0].rates[3] = "";
    ASSERT_TRUE(TFeeLibrary::SaveRateRow(lib, rows[0]));
    ASSERT_TRUE(TFeeLibrary::CopyStandard(lib, "北京", "部颁费率标准(2007)", "桥'A"));
    ASSERT_TRUE(TFeeLibrary::SaveGuifei(lib, "北京", "桥'A", {3.5, 1, 2, 3, 0.25}));
    ASSERT_TRUE(TFeeLibrary::CopyRegion(lib, "北京", "区'B"));
    ASSERT_TRUE(TFeeLibrary::Save(lib, path));
    db::Connection again = TFeeLibrary::Open(path);
    for (const QString& t : TFeeLibrary::FlglTables())
        EXPECT_EQ(dump(again, t), dump(lib, t)) << t.toStdString();
    const auto saved = TFeeLibrary::RateRows(again, "北京", "部颁费率标准(2007)", "冬季施工");
    EXPECT_EQ(saved[0].rates[2], "9.87");
    EXPECT_EQ(saved[0].rates[3], "0");
    EXPECT_EQ(TFeeLibrary::Guifei(again, "北京", "桥'A")[0], 3.5);
    EXPECT_EQ(TFeeLibrary::Standards(again, "区'B"), TFeeLibrary::Standards(again, "北京"));
}

TEST_F(FeeLibraryTest, FailingWriteBackLeavesTheFileAndSaysSo)
{
    {
        db::Connection f = db::Connection::open(path);
        f.exec("drop table 规费费率");
    }
    const QByteArray before = fileHash(path);
    lib.exec("update 费率主表 set 冬季施工=42");
    messages().clear();
    EXPECT_FALSE(TFeeLibrary::Save(lib, path));
    EXPECT_TRUE(messages().contains("保存失败"));
    EXPECT_EQ(fileHash(path), before);
    // The same file does not open: one clear message names the missing table.
    try {
        TFeeLibrary::Open(path);
        ADD_FAILURE();
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.message().contains("规费费率"));
    }
    // A damaged file is refused too.
    const QString junk = programDir() + "/junk.GFL";
    writeTextFile(junk, "not a database at all");
    EXPECT_THROW(TFeeLibrary::Open(junk), db::Error);
}

TEST_F(FeeLibraryTest, RateGridParsesBeforeWriting)
{
    auto rows = TFeeLibrary::RateRows(lib, "北京", "部颁费率标准(2007)", "雨季施工");
    ASSERT_FALSE(rows.empty());
    const QString before = dump(lib, "费率值");
    for (const char* bad : {"abc", "1+1", "inf"}) {
        auto r = rows[0];
        r.rates[0] = bad;
        messages().clear();
        EXPECT_FALSE(TFeeLibrary::SaveRateRow(lib, r)) << bad;
        EXPECT_TRUE(messages().contains("不是有效的数字")) << bad;
        EXPECT_EQ(dump(lib, "费率值"), before) << bad;
    }
    auto r = rows[0];
    r.参数名称 = "桥'A";
    r.rates[0] = " 1.5 ";
    ASSERT_TRUE(TFeeLibrary::SaveRateRow(lib, r));
    EXPECT_EQ(TFeeLibrary::RateRows(lib, "北京", "部颁费率标准(2007)", "雨季施工")[0].参数名称, "桥'A");
}

TEST_F(FeeLibraryTest, StandardNamesAreNeverDoubled)
{
    const QString std2007 = "部颁费率标准(2007)";
    ASSERT_TRUE(TFeeLibrary::CopyStandard(lib, "北京", std2007, "桥'A"));
    const qint64 rates = lib.scalar("select count(*) from 费率值 where 地区='北京' and 费率文件名称=?", {std2007}).toLongLong();
    EXPECT_EQ(lib.scalar("select count(*) from 费率值 where 地区='北京' and 费率文件名称=?", {"桥'A"}).toLongLong(), rates);
    const QString before = dump(lib, "费率值") + dump(lib, "费率文件标准") + dump(lib, "规费费率");
    struct Case {
        const char* what;
        std::function<bool()> run;
    } cases[] = {
        {"copy onto a taken name", [&] { return TFeeLibrary::CopyStandard(lib, "北京", std2007, "桥'A"); }},
        {"rename onto a taken name", [&] { return TFeeLibrary::RenameStandard(lib, "北京", "桥'A", std2007); }},
        {"rename onto itself", [&] { return TFeeLibrary::RenameStandard(lib, "北京", std2007, std2007); }},
    };
    for (const auto& c : cases) {
        messages().clear();
        EXPECT_FALSE(c.run()) << c.what;
        EXPECT_EQ(messages().texts(), QStringList{"此费率标准已经存在"}) << c.what;
        EXPECT_EQ(dump(lib, "费率值") + dump(lib, "费率文件标准") + dump(lib, "规费费率"), before) << c.what;
    }
    // Another region may have the name; a rename carries the parameter row along.
    lib.exec("update 费率参数设定值 set 工程所在地='北京', 费率标准='桥''A'");
    ASSERT_TRUE(TFeeLibrary::RenameStandard(lib, "北京", "桥'A", "桥'B"));
    EXPECT_EQ(db::toText(lib.scalar("select 费率标准 from 费率参数设定值")), "桥'B");
    EXPECT_EQ(lib.scalar("select count(*) from 费率值 where 费率文件名称='桥''A'").toLongLong(), 0);
}

TEST_F(FeeLibraryTest, StatutoryFeesOfAStandardWithoutARowAreInserted)
{
    lib.exec("insert into 费率文件标准 values('北京','新标准')");
    EXPECT_EQ(TFeeLibrary::Guifei(lib, "北京", "新标准"), (std::array<double, 5>{0, 0, 0, 0, 0}));
    ASSERT_TRUE(TFeeLibrary::SaveGuifei(lib, "北京", "新标准", {3.5, 0.5, 8, 12, 1.25}));
    EXPECT_EQ(TFeeLibrary::Guifei(lib, "北京", "新标准"), (std::array<double, 5>{3.5, 0.5, 8, 12, 1.25}));
    ASSERT_TRUE(TFeeLibrary::SaveGuifei(lib, "北京", "新标准", {4, 0.5, 8, 12, 1.25}));
    EXPECT_EQ(lib.scalar("select count(*) from 规费费率 where 地区='北京' and 费率文件名称='新标准'").toLongLong(), 1);
    EXPECT_EQ(TFeeLibrary::Guifei(lib, "北京", "新标准")[0], 4);
}

TEST_F(FeeLibraryTest, RegionsCopyRenameDelete)
{
    auto countOf = [&](const QString& table, const QString& region) {
        return lib.scalar("select count(*) from " + table + " where 地区=?", {region}).toLongLong();
    };
    const QStringList tables = {"费率文件标准", "费率值", "规费费率"};
    // A copied system region is a user region, placed last, with all its rows.
    ASSERT_TRUE(TFeeLibrary::CopyRegion(lib, "北京", "桥'A"));
    const auto regions = TFeeLibrary::RegionRows(lib);
    EXPECT_EQ(regions.back().name, "桥'A");
    EXPECT_FALSE(regions.back().system);
    for (int i = 0; i < int(regions.size()); ++i)
        EXPECT_EQ(regions[size_t(i)].order, i + 1);
    for (const QString& t : tables)
        EXPECT_EQ(countOf(t, "桥'A"), countOf(t, "北京")) << t.toStdString();

    // Taken names are refused, on copy and on rename.
    for (auto run : {std::function<bool()>([&] { return TFeeLibrary::CopyRegion(lib, "北京", "天津"); }),
                     std::function<bool()>([&] { return TFeeLibrary::RenameRegion(lib, "桥'A", "天津"); })}) {
        messages().clear();
        EXPECT_FALSE(run());
        EXPECT_EQ(messages().texts(), QStringList{"此地区已经存在"});
    }

    // Rename carries the rows and the parameter row.
    lib.exec("update 费率参数设定值 set 工程所在地='桥''A'");
    const qint64 rates = countOf("费率值", "桥'A");
    ASSERT_TRUE(TFeeLibrary::RenameRegion(lib, "桥'A", "区B"));
    EXPECT_EQ(countOf("费率值", "区B"), rates);
    EXPECT_EQ(countOf("费率值", "桥'A"), 0);
    EXPECT_EQ(db::toText(lib.scalar("select 工程所在地 from 费率参数设定值")), "区B");

    // System regions are neither renamed nor deleted, and say nothing.
    messages().clear();
    EXPECT_FALSE(TFeeLibrary::RenameRegion(lib, "北京", "京"));
    EXPECT_FALSE(TFeeLibrary::DeleteRegion(lib, "北京"));
    EXPECT_TRUE(messages().shown.empty());
    EXPECT_GT(countOf("费率值", "北京"), 0);

    // Delete asks; No keeps, Yes removes every row of the region.
    messages().answer(MsgResult::No);
    EXPECT_FALSE(TFeeLibrary::DeleteRegion(lib, "区B"));
    EXPECT_EQ(countOf("费率地区", "区B"), 1);
    messages().answer(MsgResult::Yes);
    EXPECT_TRUE(TFeeLibrary::DeleteRegion(lib, "区B"));
    for (const QString& t : tables + QStringList{"费率地区"})
        EXPECT_EQ(countOf(t, "区B"), 0) << t.toStdString();
}

// ---------------------------------------------------------------- formula tree

class FeeFormulaTreeTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        mem = db::Connection::memory();
        mem.exec("create table 取费公式表(ID integer, PARENT_ID integer, LEVE integer, ORDER_ID integer, 代号 text, "
                 "费用项目 text, 计算说明 text, 计算表达式 text)");
    }
    // rows: (ID, PARENT_ID, ORDER_ID, 代号)
    void rows(const std::vector<std::tuple<int, int, int, const char*>>& rs)
    {
        for (const auto& [id, parent, order, code] : rs)
            mem.exec("insert into 取费公式表(ID,PARENT_ID,LEVE,ORDER_ID,代号) values(?,?,0,?,?)",
                     {id, parent, order, QString::fromUtf8(code)});
        TFeeFormulaTree::AddQfGs(mem, tree);
    }
    // The tree as text: codes indented by depth, in tree order.
    QString shape() const
    {
        QStringList l;
        for (TTreeNode* n : tree.rows())
            l << QString(n->level(), '.') + n->text("代号");
        return l.join(' ');
    }
    // The stored links as text: code:parent-code:LEVE:ORDER_ID, by ORDER_ID.
    QString stored()
    {
        QStringList l;
        const db::DataSet q = mem.query("select a.代号, ifnull(b.代号,a.PARENT_ID), a.LEVE, a.ORDER_ID from 取费公式表 a "
                                        "left join 取费公式表 b on b.ID=a.PARENT_ID order by a.ORDER_ID");
        for (int r = 0; r < q.rowCount(); ++r)
            l << QStringList{db::toText(q.value(r, 0)), db::toText(q.value(r, 1)), db::toText(q.value(r, 2)),
                             db::toText(q.value(r, 3))}
                     .join(':');
        return l.join(' ');
    }
    TTreeNode* byCode(const QString& code) const
    {
        for (TTreeNode* n : tree.rows())
            if (n->text("代号") == code)
                return n;
        return nullptr;
    }
    void select(std::initializer_list<const char*> codes)
    {
        tree.clearSelection();
        for (const char* c : codes)
            byCode(c)->setSelected(true);
        tree.setFocused(byCode(*codes.begin()));
    }
    db::Connection mem;
    TTreeList tree{"TreeGs", TFeeFormulaTree::Columns()};
};

TEST_F(FeeFormulaTreeTest, ParentsAnywhereMissingOrLoopingGoToTheTop)
{
    // C names B, which comes later; X names a missing row; P and Q name each other.
    rows({{3, 2, 0, "C"}, {2, -1, 1, "B"}, {9, 99, 2, "X"}, {5, 6, 3, "P"}, {6, 5, 4, "Q"}, {7, 5, 5, "R"}});
    EXPECT_EQ(shape(), "B .C X P .R Q");
    EXPECT_EQ(TFeeFormulaTree::SaveTreeGsNodeOrder(mem, tree), 6);
    EXPECT_EQ(stored(), "B:-1:1:0 C:B:2:1 X:-1:1:2 P:-1:1:3 R:P:2:4 Q:-1:1:5");
    // Reloaded, links, levels and tree agree, and nothing is left to renumber.
    TFeeFormulaTree::AddQfGs(mem, tree);
    EXPECT_EQ(shape(), "B .C X P .R Q");
    EXPECT_EQ(TFeeFormulaTree::SaveTreeGsNodeOrder(mem, tree), 0);
}

TEST_F(FeeFormulaTreeTest, NewRowsDeleteAndMoves)
{
    rows({{1, -1, 0, "A"}, {2, 1, 1, "A1"}, {5, 1, 2, "A2"}, {3, -1, 3, "B"}});
    EXPECT_EQ(TFeeFormulaTree::SaveTreeGsNodeOrder(mem, tree), 4);  // LEVE was 0 everywhere
    // Only leaves are deleted, after the question.
    tree.setFocused(byCode("A"));
    EXPECT_FALSE(TFeeFormulaTree::deleteTreeGsNode(mem, tree));
    tree.setFocused(byCode("A2"));
    messages().answer(MsgResult::No);
    EXPECT_FALSE(TFeeFormulaTree::deleteTreeGsNode(mem, tree));
    EXPECT_TRUE(messages().contains("确定删除"));
    EXPECT_TRUE(TFeeFormulaTree::deleteTreeGsNode(mem, tree));
    EXPECT_EQ(shape(), "A .A1 B");
    // A new sibling after A1 takes the largest ID left plus one.
    tree.setFocused(byCode("A1"));
    TTreeNode* n = TFeeFormulaTree::AddtongjiNode(mem, tree);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->text("ID"), "4");
    n->setText("代号", "N");
    ASSERT_TRUE(TFeeFormulaTree::SaveTreeGsNode(mem, n));
    tree.setFocused(byCode("B"));
    TTreeNode* c = TFeeFormulaTree::AddChildNode(mem, tree);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->text("ID"), "5");
    c->setText("代号", "B1");
    TFeeFormulaTree::SaveTreeGsNode(mem, c);
    EXPECT_EQ(stored(), "A:-1:1:0 A1:A:2:1 N:A:2:2 B:-1:1:3 B1:B:2:4");

    // Moving the first child up stops at once; moving N up renumbers only the two rows moved.
    select({"A1"});
    TFeeFormulaTree::MoveUpNode(mem, tree);
    EXPECT_EQ(shape(), "A .A1 .N B .B1");
    select({"N"});
    TFeeFormulaTree::MoveUpNode(mem, tree);
    EXPECT_EQ(shape(), "A .N .A1 B .B1");
    EXPECT_EQ(stored(), "A:-1:1:0 N:A:2:1 A1:A:2:2 B:-1:1:3 B1:B:2:4");
    select({"A"});
    TFeeFormulaTree::MoveDownNode(mem, tree);
    EXPECT_EQ(shape(), "B .B1 A .N .A1");
    EXPECT_EQ(stored(), "B:-1:1:0 B1:B:2:1 A:-1:1:2 N:A:2:3 A1:A:2:4");
    // Only rows whose place changed are written: two children swapped, two rows.
    tree.moveBefore(byCode("A1"), byCode("N"));
    EXPECT_EQ(TFeeFormulaTree::SaveTreeGsNodeOrder(mem, tree), 2);
    EXPECT_EQ(TFeeFormulaTree::SaveTreeGsNodeOrder(mem, tree), 0);
}

TEST_F(FeeFormulaTreeTest, PromoteAndDemote)
{
    rows({{1, -1, 0, "A"}, {2, 1, 1, "A1"}, {3, -1, 2, "B"}, {4, -1, 3, "C"}, {5, -1, 4, "D"}, {6, -1, 5, "E"}});
    // The only child of a top-level row becomes a top-level row right after it.
    select({"A1"});
    TFeeFormulaTree::UpLeveNode(mem, tree);
    EXPECT_EQ(shape(), "A A1 B C D E");
    EXPECT_EQ(stored(), "A:-1:1:0 A1:-1:1:1 B:-1:1:2 C:-1:1:3 D:-1:1:4 E:-1:1:5");
    // A selection with gaps: each row goes under its own previous sibling and stores it.
    select({"B", "D"});
    TFeeFormulaTree::DownLeveNode(mem, tree);
    EXPECT_EQ(shape(), "A A1 .B C .D E");
    EXPECT_EQ(stored(), "A:-1:1:0 A1:-1:1:1 B:A1:2:2 C:-1:1:3 D:C:2:4 E:-1:1:5");
    // The first row without a previous sibling: nothing happens.
    select({"A"});
    TFeeFormulaTree::DownLeveNode(mem, tree);
    EXPECT_EQ(shape(), "A A1 .B C .D E");
    // Promoting keeps the selected rows' order after the old parent.
    select({"D"});
    TFeeFormulaTree::UpLeveNode(mem, tree);
    EXPECT_EQ(shape(), "A A1 .B C D E");
    TFeeFormulaTree::AddQfGs(mem, tree);
    EXPECT_EQ(shape(), "A A1 .B C D E");
}
