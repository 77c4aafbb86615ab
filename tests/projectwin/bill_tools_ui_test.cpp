// The pages 套, 查 and 检 and the batch tools of the bill page in an open project window,
// driven offscreen.

#include "bill_page_ui.h"
#include "bill_tools_ui.h"
#include "copy_type.h"
#include "frm_edt_sbf.h"
#include "frm_plhs.h"
#include "frm_sel_item.h"
#include "frm_tiaozheng.h"
#include "item_tree_binding.h"
#include "main_item.h"
#include "modal_runner.h"
#include "nav_check_page.h"
#include "nav_find_page.h"
#include "nav_tao_page.h"
#include "page_bills.h"
#include "page_reports.h"
#include "project_window.h"
#include "projectwin_fixture.h"
#include "test_support.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>

namespace {

// Gives each test a fresh project file holding one chapter and two bills with the same name and
// unit. Bill 2 has a price, a quota and a piece of equipment; bill 3 has only a quantity, so one
// can serve as the source and the other as the target of the tools. SetUp only writes the file;
// each test opens the window or dialogs it needs, and TearDown deletes the window.
class BillToolsUiTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        SetFrmMainLink(&frame);
        Tcopytype::InstallPasteSteps();
        Tcopytype::FreeFAryPde_item();
        file = programDir() + QStringLiteral("/工程文件/甲.NGL");
        db::Connection c = createEmptyProject(file);
        c.exec(QStringLiteral("insert into 工程基本信息(project_code,项目名称,项目类型) values(1,'甲','2009清单范本')"));
        c.exec(QStringLiteral("insert into 费率参数设定值(project_code,ID,LEN_QD_数量,LEN_QD_综合单价,LEN_QD_金额,LEN_DE_工程量,"
                              "总造价_LEN,清单合价计算方式,计划利润率,税金综合税率) values(1,1,3,2,2,3,0,'正算',7,9)"));
        c.exec(QStringLiteral("insert into 费率主表(project_code,费率编号,取费类别) values(1,1,'人工土方')"));
        // The doubled quote stores the name 桥'A 50%, so quote and percent sign pass through the
        // searches and captions below. Bill 2 is consistent in itself: 100 × 495 = 49500.
        c.exec(QStringLiteral("insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称,单位,工程量,综合单价,合价) "
                              "values(1,1,-1,1,'00000001','200','第200章','',0,0,0),"
                              "(1,2,1,2,'00000002','201','桥''A 50%','m3',100,495,49500),"
                              "(1,3,1,2,'00000003','202','桥''A 50%','m3',40,0,0)"));
        // The quota's 50 is half of its bill's 100; the test of 套 relies on this ratio.
        c.exec(QStringLiteral("insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,定额编号,定额名称,定额单位,量计算式,工程量,取费编号) "
                              "values(1,2,1,'0001','1-1-1','挖土','m3','5',50,1)"));
        c.exec(QStringLiteral("insert into 清单设备表(project_code,ITEM_CODE,ID,名称,规格,单位,数量,设备原价) "
                              "values(1,2,1,'泵','10kW','台',2,1000)"));
    }
    void TearDown() override
    {
        // A test that opened no window leaves w null, and deleting null does nothing.
        delete w;
        Tcopytype::FreeFAryPde_item();
        // The paste steps and the copy buffer are static and would carry over into the next test.
        TMainItem::PasteSteps() = {};
        // The link points at the member frame, which dies with the fixture, so it is cleared after
        // the window is gone.
        SetFrmMainLink(nullptr);
        TarvoTest::TearDown();
    }
    StatusFrame frame;
    QString file;
    TFrmMainProject* w = nullptr;
};

}  // namespace

// The steps share one project and build on each other: pricing bill 3 adds the quota counted in
// the conversion window, and the multiplication starts from its quantity of 40. Moving a step
// changes the numbers expected after it.
TEST_F(BillToolsUiTest, PagesFillTheirTabsAndWork)
{
    w = TFrmMainProject::OpenProject(file, file);
    ASSERT_TRUE(w);
    TBillToolsUi* tools = TBillToolsUi::of(w);
    ASSERT_TRUE(tools);
    TPageBills* p = w->pageBills();
    EXPECT_TRUE(p->Tab套->isAncestorOf(tools->tao));
    EXPECT_TRUE(p->Tab查->isAncestorOf(tools->find));
    EXPECT_TRUE(p->Tab检->isAncestorOf(tools->check));

    // 套: entering the tab lists this project's price; a double-click prices the empty bill.
    p->Pagedaohang->setCurrentWidget(p->Tab套);
    TTreeList& prices = tools->tao->TreeDTYPRICE->list();
    TTreeNode* price = nullptr;
    for (TTreeNode* n : prices.rows())
        if (n->text(QStringLiteral("ISPRICE")) == QLatin1String("Y"))
            price = n;
    ASSERT_TRUE(price);
    // The caption joins name, unit and unit price, here those of bill 2.
    EXPECT_EQ(price->text(QStringLiteral("CAP")), QStringLiteral("桥'A 50% m3 单价:495"));
    prices.setFocused(price);
    TTreeList& tree = p->mitem();
    for (TTreeNode* n : tree.rows())
        if (n->text(QStringLiteral("ITEM_CODE")) == QLatin1String("3"))
            tree.setFocused(n);
    // The answers must be in place before the double-click, because the questions are asked inside
    // that call and take them in this order.
    messages().answer(MsgResult::Yes);  // 是否套用单价
    messages().answer(MsgResult::No);   // 确定粘贴 (the equipment stays out)
    tools->TreeDTYPRICEDblClick();
    // The quota is scaled to the target bill: 50 for 100 at the source is one half, so a bill of
    // 40 gets 20. The formula becomes that ratio to Q instead of the source's own 5.
    EXPECT_EQ(db::toNumber(w->AdoCOn.scalar(QStringLiteral("select 工程量 from 清单定额表 where item_code=3"))), 20);
    EXPECT_EQ(w->AdoCOn.scalar(QStringLiteral("select 量计算式 from 清单定额表 where item_code=3")).toString(),
              QStringLiteral("Q/2"));
    EXPECT_EQ(w->AdoCOn.scalar(QStringLiteral("select count(*) from 清单设备表 where item_code=3")).toInt(), 0);

    // 查: the name search binds its text.
    tools->find->EdtFinditem->setText(QStringLiteral("'A 5"));
    tools->BitBtn1Click();
    // Both names contain the text, quote included.
    EXPECT_EQ(tools->find->TreeFindItem->list().count(), 2);
    // 工程量乘以系数 on the ticked bills.
    {
        // The hook runs in place of the modal loop, and its return value is the dialog's result.
        // The block ends its life before other dialogs are opened.
        ScopedModalHook hook([](QDialog* d) {
            auto* f = qobject_cast<TFrmTiaozheng*>(d);
            f->Edt数值->setText(QStringLiteral("2"));
            return int(QDialog::Accepted);
        });
        tools->FindCommand(QStringLiteral("工程量乘以系数"));
    }
    // 40 × 2 = 80. The test ticks no row itself, so the search must deliver its rows ticked.
    EXPECT_EQ(db::toNumber(w->AdoCOn.scalar(QStringLiteral("select 工程量 from 项目清单表 where item_code=3"))), 80);

    // 检: the six checks run and list their results.
    messages().answer(MsgResult::Yes);
    tools->BitBtn31Click();
    EXPECT_EQ(tools->check->TreeGCZJ->list().count(), 6);

    // The waiting commands are reachable now.
    TBillPageUi* ui = TBillPageUi::of(w);
    ASSERT_TRUE(ui);
    QAction* times = ui->action(QStringLiteral("工程量乘系以数"));
    ASSERT_TRUE(times);
    EXPECT_TRUE(times->isEnabled());
    // Starts as false, so a missing action fails the test just as a disabled one does.
    bool bulk = false;
    for (QAction* a : ui->ToolBar设备计算->actions())
        if (a->text() == QStringLiteral("批量调整"))
            bulk = a->isEnabled();
    EXPECT_TRUE(bulk);
    QAction* plhs = ui->action(QStringLiteral("批量调整系数"));
    ASSERT_TRUE(plhs);
    EXPECT_TRUE(plhs->isEnabled());
    // The batch conversion window: one run reports a change, so the tree is reloaded.
    {
        ScopedModalHook hook([](QDialog* d) {
            auto* f = qobject_cast<TFrmPLHS*>(d);
            // The second quota is the one that the double-click in 套 put on bill 3.
            EXPECT_EQ(f->TreeMitem->list().count(), 5);  // three bills, two quotas
            messages().answer(MsgResult::No);
            f->BitBtn3Click();
            // The dialog ends as Rejected, yet ShowForm must return true: its result tells whether
            // an adjustment was made, not how the window was closed.
            return int(QDialog::Rejected);
        });
        EXPECT_TRUE(TFrmPLHS::ShowForm(w->AdoCOn, QStringLiteral("1"), "2", "2", "2", "3", "2", "2", "3", "正算", 7, 9));
    }
    EXPECT_TRUE(messages().shown.size() >= 3);
}

TEST_F(BillToolsUiTest, DialogsRefuseBadInput)
{
    // Division by 0 keeps the step dialog open.
    TFrmTiaozheng t;
    // OkClick is called on a dialog that is never shown, so only an accepted input could turn its
    // result into Accepted.
    t.Com符号->setCurrentText(QStringLiteral("/"));
    t.Edt数值->setText(QStringLiteral("0"));
    t.OkClick();
    EXPECT_NE(t.result(), int(QDialog::Accepted));
    EXPECT_TRUE(messages().contains(QStringLiteral("被除数不能是0 ")));

    // The equipment window refuses a cell that is no number and writes nothing.
    w = TFrmMainProject::OpenProject(file, file);
    ASSERT_TRUE(w);
    // Works on the window's connection; as a local it is destroyed before TearDown deletes the
    // window.
    TFrmEdtSBF f(w->AdoCOn);
    ASSERT_EQ(f.TreeQDSB->list().count(), 1);
    f.TreeQDSB->list().first()->setText(QStringLiteral("设备原价"), QStringLiteral("abc"));
    EXPECT_FALSE(f.OkClick());
    f.TreeQDSB->list().first()->setText(QStringLiteral("设备原价"), QStringLiteral("1000"));
    f.TreeQDSB->list().first()->setText(QStringLiteral("运杂费率"), QStringLiteral("1"));
    f.TreeQDSB->list().first()->setText(QStringLiteral("保险费率"), QStringLiteral("0.5"));
    EXPECT_TRUE(f.OkClick());
    // Both rates are percentages of the original price: 2 × 1000 = 2000, plus 1% (20) and 0.5%
    // (10), gives 2030.
    EXPECT_EQ(db::toNumber(w->AdoCOn.scalar(QStringLiteral("select 合价 from 清单设备表"))), 2030);

    // The target picker: bills with quotas start unticked.
    TFrmSelItem s(w->AdoCOn, QStringLiteral("1"));
    s.EdtFinditem->setText(QStringLiteral("桥'A"));
    s.Find();
    // The search matches both bills, but bill 2 already has a quota, so only bill 3 is ticked.
    EXPECT_EQ(TPriceReuse::Ticked(s.TreeFindItem->list()), QStringList{QStringLiteral("3")});
}

// After 批量调整系数 changed the project, the report tables are rebuilt on their next use; a
// window closed without an adjustment leaves them as they are.
TEST_F(BillToolsUiTest, BatchConversionMarksTheReportsStale)
{
    w = TFrmMainProject::OpenProject(file, file);
    ASSERT_TRUE(w);
    TBillToolsUi* tools = TBillToolsUi::of(w);
    ASSERT_TRUE(tools);
    // The visit state is set by hand to look like built reports, which spares the test from
    // building any.
    TReportVisit& visit = w->pageReports()->visit();
    // Both runs start from the same state. Without an adjustment the table list stays filled and
    // the flag false; with one the list is emptied and the flag set, so each expectation equals
    // adjust.
    for (const bool adjust : {false, true}) {
        SCOPED_TRACE(adjust);
        visit.built = {QStringLiteral("AF_1")};
        visit.AllDataIscolse = false;
        ScopedModalHook hook([adjust](QDialog* d) {
            if (adjust) {
                messages().answer(MsgResult::No);  // 自定消耗部分人材机同时调整
                qobject_cast<TFrmPLHS*>(d)->BitBtn3Click();
            }
            return int(QDialog::Rejected);
        });
        tools->N35Click();
        EXPECT_EQ(visit.built.isEmpty(), adjust);
        EXPECT_EQ(visit.AllDataIscolse, adjust);
    }
}
