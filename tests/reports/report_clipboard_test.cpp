// The report clipboard (copy, paste, adding library reports to the project), template editing,
// the tick commands, clearing the project's reports, the password rule, the output choice
// settings and the category editor's operations.

#include "qstring_print.h"
#include "report_cat.h"
#include "report_commands.h"
#include "report_fixture.h"
#include "report_template.h"

namespace {

using ClipTest = ReportStoreTest;

TEST_F(ClipTest, FolderWithTwoReportsGoesToAnotherProjectUnderNewConsecutiveKeys)
{
    select(*sys, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    ASSERT_TRUE(Treport::TreeSysReportCopy(lib, *sys));
    ASSERT_EQ(FAryPRepoert.size(), 3u);
    // pro2 is empty: the keys start at 1.
    ASSERT_TRUE(Treport::TreeProReportPaste(pro2, *proTree2, pc));
    EXPECT_EQ(shapeOf(pro2, pc), QStringLiteral("目录A:0 表一:1 表二:1"));
    EXPECT_EQ(shape(*proTree2), shapeOf(pro2, pc));
    EXPECT_EQ(pro2.scalar(QStringLiteral("select group_concat(ID) from (select ID from REPORT_DIR order by ID)")).toString(),
              QStringLiteral("1,2,3"));
    EXPECT_EQ(blobOf(pro2, QStringLiteral("表一")), QByteArray("L2"));
    EXPECT_EQ(blobOf(pro2, QStringLiteral("表二")), QByteArray("L3"));
    EXPECT_EQ(pro2.scalar(QStringLiteral("select group_concat(ORDER_ID) from (select ORDER_ID from REPORT_DIR order by ORDER_ID)"))
                  .toString(),
              QStringLiteral("1,2,3"));

    // The clipboard stays: a second paste gives an independent copy with other keys.
    proTree2->setFocused(nullptr);
    ASSERT_TRUE(Treport::TreeProReportPaste(pro2, *proTree2, pc));
    EXPECT_EQ(shapeOf(pro2, pc), QStringLiteral("目录A:0 表一:1 表二:1 目录A:0 表一:1 表二:1"));
    EXPECT_EQ(pro2.scalar(QStringLiteral("select count(distinct ID) from REPORT_DIR")).toInt(), 6);
    EXPECT_EQ(pro2.scalar(QStringLiteral("select count(*) from REPORT_FILE")).toInt(), 4);
}

TEST_F(ClipTest, ChildSelectedBeforeItsParentKeepsItsParent)
{
    // The user picks the report first, then its folder.
    sys->clearSelection();
    find(*sys, QStringLiteral("2"))->setSelected(true);
    find(*sys, QStringLiteral("1"))->setSelected(true);
    ASSERT_TRUE(Treport::TreeSysReportCopy(lib, *sys));
    ASSERT_TRUE(Treport::TreeProReportPaste(pro2, *proTree2, pc));
    EXPECT_EQ(shapeOf(pro2, pc), QStringLiteral("目录A:0 表一:1"));
}

TEST_F(ClipTest, OrphanLandsBesideTheFocusedNodeAndMissingTemplatesGetNullRmf)
{
    // 表二 without its folder, plus 表三; 表三's template row is gone.
    lib.exec(QStringLiteral("delete from REPORT_FILE where ID=4"));
    select(*sys, {QStringLiteral("3"), QStringLiteral("4")});
    ASSERT_TRUE(Treport::TreeSysReportCopy(lib, *sys));
    EXPECT_FALSE(FAryPRepoert[1].报表.has_value());
    // Focus on 工程表 inside 工程甲 (a report without children): both line up after it.
    proTree->setFocused(find(*proTree, QStringLiteral("2")));
    ASSERT_TRUE(Treport::TreeProReportPaste(pro, *proTree, pc));
    EXPECT_EQ(shapeOf(pro, pc), QStringLiteral("工程甲:0 工程表:1 表二:1 表三:1"));
    EXPECT_EQ(blobOf(pro, QStringLiteral("表三")), QByteArray("NULL-TEMPLATE"));
    EXPECT_EQ(blobOf(pro, QStringLiteral("表二")), QByteArray("L3"));
}

TEST_F(ClipTest, PasteIntoTheLibraryStoresTheCategoryAndNamesAreBound)
{
    pro.exec(QStringLiteral("update REPORT_DIR set 报表名称='桥''A' where ID=2"));
    Treport::AddTreeProReport(pro, *proTree, pc);
    select(*proTree, {QStringLiteral("2")});
    ASSERT_TRUE(Treport::TreeProReportCopy(pro, *proTree, pc));
    auto cat2 = Treport::MakeTreeSysReport();
    Treport::AddTreeSysReport(lib, *cat2, QStringLiteral("2"));
    cat2->setFocused(nullptr);
    ASSERT_TRUE(Treport::TreeSysReportPaste(lib, *cat2, QStringLiteral("2")));
    // Keys over all categories: the library's largest is 5.
    EXPECT_EQ(lib.scalar(QStringLiteral("select 分类ID from REPORT_DIR where ID=6")).toInt(), 2);
    EXPECT_EQ(shapeOf(lib, {}, QStringLiteral("2")), QStringLiteral("表四:0 桥'A:0"));
    EXPECT_EQ(blobOf(lib, QStringLiteral("桥'A")), QByteArray("P2"));
}

TEST_F(ClipTest, FailedPasteWritesNothingAndLeavesTheTreeAsItWas)
{
    select(*sys, {QStringLiteral("1"), QStringLiteral("2")});
    ASSERT_TRUE(Treport::TreeSysReportCopy(lib, *sys));
    pro.exec(QStringLiteral("create trigger boom before insert on REPORT_FILE begin select raise(abort,'disk full'); end"));
    const QString before = shape(*proTree);
    EXPECT_FALSE(Treport::TreeProReportPaste(pro, *proTree, pc));
    EXPECT_EQ(shape(*proTree), before);
    EXPECT_EQ(shapeOf(pro, pc), before);
    // The failure is told once, in plain words, without the statement.
    ASSERT_EQ(messages().shown.size(), 1u);
    EXPECT_FALSE(messages().texts().first().contains(QStringLiteral("insert"), Qt::CaseInsensitive))
        << messages().texts().first().toStdString();
}

TEST_F(ClipTest, AddToProTakesWholeFoldersAndAddGouxuanTakesTicks)
{
    select(*sys, {QStringLiteral("1")});
    FAryPRepoert.push_back(TRepoert{});  // an earlier copy
    Treport::AddToPro(lib, pro2, pc, *proTree2, *sys);
    EXPECT_EQ(shapeOf(pro2, pc), QStringLiteral("目录A:0 表一:1 表二:1"));
    EXPECT_TRUE(FAryPRepoert.empty());

    find(*sys, QStringLiteral("4"))->setText(QStringLiteral("CHK"), QStringLiteral("Y"));
    find(*sys, QStringLiteral("3"))->setText(QStringLiteral("CHK"), QStringLiteral("Y"));
    proTree2->setFocused(nullptr);
    Treport::AddGouxuanToPro(lib, pro2, pc, *proTree2, *sys);
    EXPECT_EQ(shapeOf(pro2, pc), QStringLiteral("目录A:0 表一:1 表二:1 表二:0 表三:0"));
    for (TTreeNode* n : sys->rows())
        EXPECT_EQ(n->text(QStringLiteral("CHK")), QStringLiteral("N"));
}

TEST_F(ClipTest, EditingStoresOnlyWhatWasSavedAndRefusesUnreadableTemplates)
{
    rpt::TReportTemplate t;
    t.pages.resize(1);
    t.pages[0].name = QStringLiteral("Page1");
    pro.exec(QStringLiteral("update REPORT_FILE set 报表=? where ID=2"), {rpt::SaveTemplate(t)});
    proTree->setFocused(find(*proTree, QStringLiteral("2")));

    // Cancelled: nothing written.
    const QByteArray before = blobOf(pro, QStringLiteral("工程表"));
    EXPECT_EQ(Treport::TreeProReportEdit(pro, *proTree, pc, [](const rpt::TReportTemplate&) {
                  return std::optional<rpt::TReportTemplate>();
              }),
              Treport::TEditResult::Cancelled);
    EXPECT_EQ(blobOf(pro, QStringLiteral("工程表")), before);

    // Saved: the designer's template is stored in this report's row.
    EXPECT_EQ(Treport::TreeProReportEdit(pro, *proTree, pc, [](const rpt::TReportTemplate& in) {
                  rpt::TReportTemplate out = in;
                  out.pages[0].name = QStringLiteral("Changed");
                  return std::optional<rpt::TReportTemplate>(out);
              }),
              Treport::TEditResult::Saved);
    const rpt::TLoadResult r = rpt::LoadTemplate(blobOf(pro, QStringLiteral("工程表")));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.report.pages[0].name, QStringLiteral("Changed"));

    // A template in another format is never opened nor overwritten; the reason is shown.
    pro.exec(QStringLiteral("update REPORT_FILE set 报表=? where ID=2"), {QByteArray("\x01old-engine")});
    bool opened = false;
    EXPECT_EQ(Treport::TreeProReportEdit(pro, *proTree, pc, [&](const rpt::TReportTemplate&) {
                  opened = true;
                  return std::optional<rpt::TReportTemplate>(rpt::TReportTemplate{});
              }),
              Treport::TEditResult::LoadFailed);
    EXPECT_FALSE(opened);
    EXPECT_EQ(blobOf(pro, QStringLiteral("工程表")), QByteArray("\x01old-engine"));
    EXPECT_TRUE(messages().contains(QStringLiteral("工程表")));

    // A folder: nothing.
    proTree->setFocused(find(*proTree, QStringLiteral("1")));
    EXPECT_EQ(Treport::TreeProReportEdit(pro, *proTree, pc, [&](const rpt::TReportTemplate&) {
                  opened = true;
                  return std::optional<rpt::TReportTemplate>();
              }),
              Treport::TEditResult::Nothing);
    EXPECT_FALSE(opened);
}

TEST_F(ClipTest, TickCommandsAndClearing)
{
    ASSERT_TRUE(Treport::SetAllProChecked(pro, pc, *proTree, true));
    EXPECT_EQ(pro.scalar(QStringLiteral("select count(*) from REPORT_DIR where CHK='Y'")).toInt(), 2);
    EXPECT_EQ(find(*proTree, QStringLiteral("2"))->text(QStringLiteral("CHK")), QStringLiteral("Y"));
    ASSERT_TRUE(Treport::SetAllProChecked(pro, pc, *proTree, false));
    EXPECT_EQ(pro.scalar(QStringLiteral("select count(*) from REPORT_DIR where CHK='N'")).toInt(), 2);

    find(*sys, QStringLiteral("2"))->setText(QStringLiteral("CHK"), QStringLiteral("Y"));
    Treport::UncheckAll(*sys);
    EXPECT_EQ(find(*sys, QStringLiteral("2"))->text(QStringLiteral("CHK")), QStringLiteral("N"));

    messages().answer(MsgResult::No);
    EXPECT_FALSE(Treport::ClearProReports(pro, pc, *proTree));
    EXPECT_EQ(proTree->count(), 2);
    EXPECT_EQ(pro.scalar(QStringLiteral("select count(*) from REPORT_FILE")).toInt(), 1);
    messages().answer(MsgResult::Yes);
    EXPECT_TRUE(Treport::ClearProReports(pro, pc, *proTree));
    EXPECT_TRUE(messages().contains(QStringLiteral("确定清除工程报表？")));
    EXPECT_TRUE(proTree->isEmpty());
    EXPECT_EQ(pro.scalar(QStringLiteral("select count(*) from REPORT_DIR")).toInt(), 0);
    EXPECT_EQ(pro.scalar(QStringLiteral("select count(*) from REPORT_FILE")).toInt(), 0);
}

TEST(ReportAdmin, PasswordStates)
{
    struct Case {
        const char* typed;
        bool cancel;
        bool goesOn;
        const char* kept;
    };
    const Case cases[] = {
        {"KV", false, true, "KV"}, {"kv", false, false, ""}, {"KV ", false, false, ""},
        {"", false, false, ""},    {"KV", true, false, ""},
    };
    for (const Case& c : cases) {
        QString Psw;
        int asked = 0;
        const bool r = TReportAdmin::Ask(Psw, false, [&](QString* s) {
            ++asked;
            *s = QString::fromUtf8(c.typed);
            return !c.cancel;
        });
        EXPECT_EQ(r, c.goesOn) << c.typed;
        EXPECT_EQ(Psw, QString::fromUtf8(c.kept)) << c.typed;
        EXPECT_EQ(asked, 1);
    }
    // Once correct, nothing is asked again; the hint comes only with it asked.
    QString Psw = QStringLiteral("KV");
    EXPECT_TRUE(TReportAdmin::Ask(Psw, true, [](QString*) -> bool { ADD_FAILURE(); return false; }));
}

TEST_F(ClipTest, OutputChoiceSettingsPassThroughAndStartPageIsWhole)
{
    pro.exec(QStringLiteral("delete from 报表设置"));
    pro.exec(QStringLiteral("insert into 报表设置(project_code,页码设置,连续页码,开始页码) values(1,'第*页 共&页','是','1.5')"));
    TExpSelSettings s = TExpSelData::Load(pro, pc);
    EXPECT_EQ(s.页码设置, QStringLiteral("第*页 共&页"));
    EXPECT_TRUE(s.连续页码);
    EXPECT_EQ(s.开始页码, 1);
    s.开始页码 = 5;
    s.连续页码 = false;
    ASSERT_TRUE(TExpSelData::Save(pro, pc, s));
    EXPECT_EQ(pro.scalar(QStringLiteral("select 开始页码||连续页码||页码设置 from 报表设置")).toString(),
              QStringLiteral("5否第*页 共&页"));
    // A missing row is created, not lost.
    pro.exec(QStringLiteral("delete from 报表设置"));
    ASSERT_TRUE(TExpSelData::Save(pro, pc, s));
    EXPECT_EQ(pro.scalar(QStringLiteral("select 开始页码 from 报表设置 where project_code=1")).toInt(), 5);
}

TEST_F(ClipTest, CategoryEditor)
{
    auto list = TReportCatList::MakeList();
    TReportCatList::LoadCat(lib, *list);
    ASSERT_EQ(list->count(), 2);
    ASSERT_TRUE(TReportCatList::Add(lib, *list));
    EXPECT_EQ(lib.scalar(QStringLiteral("select 分类名称||ORDER_ID from 报表分类 where 分类ID=3")).toString(),
              QStringLiteral("新增分类3"));
    ASSERT_TRUE(TReportCatList::Rename(lib, list->focused(), QStringLiteral("桥'A")));
    EXPECT_EQ(lib.scalar(QStringLiteral("select 分类名称 from 报表分类 where 分类ID=3")).toString(), QStringLiteral("桥'A"));

    // Moving the first entry up changes nothing but writes every ORDER_ID again.
    lib.exec(QStringLiteral("update 报表分类 set ORDER_ID=ORDER_ID*10"));
    list->setFocused(list->first());
    TReportCatList::MoveUp(lib, *list);
    EXPECT_EQ(lib.scalar(QStringLiteral("select group_concat(分类ID) from (select 分类ID from 报表分类 order by ORDER_ID)"))
                  .toString(),
              QStringLiteral("1,2,3"));
    EXPECT_EQ(lib.scalar(QStringLiteral("select max(ORDER_ID) from 报表分类")).toInt(), 3);
    list->setFocused(list->first());
    TReportCatList::MoveDown(lib, *list);
    AryPReportCat cats;
    Treport::AddTreeSysReportCat(lib, cats);
    ASSERT_EQ(cats.size(), 3u);
    EXPECT_EQ(cats[0].ID, QStringLiteral("2"));

    // Category 1 is never deleted; another one goes with its folders, reports and templates.
    for (TTreeNode* n : list->rows())
        if (n->text(QStringLiteral("分类ID")) == QStringLiteral("1"))
            list->setFocused(n);
    EXPECT_FALSE(TReportCatList::Delete(lib, *list));
    EXPECT_TRUE(messages().shown.empty());
    for (TTreeNode* n : list->rows())
        if (n->text(QStringLiteral("分类ID")) == QStringLiteral("2"))
            list->setFocused(n);
    messages().answer(MsgResult::No);
    EXPECT_FALSE(TReportCatList::Delete(lib, *list));
    messages().answer(MsgResult::Yes);
    EXPECT_TRUE(TReportCatList::Delete(lib, *list));
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(lib.scalar(QStringLiteral("select count(*) from REPORT_DIR where 分类ID=2")).toInt(), 0);
    EXPECT_EQ(lib.scalar(QStringLiteral("select count(*) from REPORT_FILE where ID=5")).toInt(), 0);
    EXPECT_EQ(lib.scalar(QStringLiteral("select count(*) from REPORT_FILE")).toInt(), 3);
}

}  // namespace
