// Totals current wherever they are shown. Each command runs through the window's own handlers on
// a project made by the new-project path and priced with the shipped library; afterwards the
// status bar, every cell of the bill tree, the grids shown and the saved file must equal a copy of
// the project recalculated from scratch (刷新造价 in a window of its own), or the status bar must
// say that the total is not current.

#include "bill_grid_qda.h"
#include "bill_grid_qdde.h"
#include "bill_grid_qdsb.h"
#include "bill_tools_ui.h"
#include "create_biangui_report.h"
#include "frm_edt_sbf.h"
#include "frm_tiaozheng.h"
#include "item_tree_model.h"
#include "modal_runner.h"
#include "nav_find_page.h"
#include "totals_state.h"
#include "bill_page_ui.h"
#include "calc_zj.h"
#include "copy_type.h"
#include "dehs_hooks.h"
#include "item_tree_binding.h"
#include "load_de_and_qd.h"
#include "main_item.h"
#include "page_base_prices.h"
#include "page_bills.h"
#include "nav_de_page.h"
#include "page_de_rcj.h"
#include "project_window.h"
#include "project_data.h"
#include "projectwin_fixture.h"
#include "public_var.h"
#include "quota_apply.h"
#include "sys_settings.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QTabWidget>

#include <algorithm>
#include <functional>
#include <iostream>
#include <random>
#include <utility>

namespace {

const QString kTender = QStringLiteral("2009清单范本");

// Failures reported so far by the running test.
int failuresSoFar() { return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); }
const QString kNotCurrent = QStringLiteral("（未刷新）");

class TotalsCurrentTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        SetFrmMainLink(&frame);
        Tcopytype::InstallPasteSteps();
        Tcopytype::FreeFAryPde_item();
        hooks = std::make_unique<dehs::TScopedHooks>(dehs::THooks{});
        dehs::Hooks().applyDialog = [](AryPSTA_DH_A&, bool&) { return true; };
        messages().defaultAnswer = MsgResult::Yes;
        realtime = RealtimeCalc;
    }
    void TearDown() override
    {
        RealtimeCalc = realtime;
        for (TFrmMainProject* w : windows)
            delete w;
        hooks.reset();
        Tcopytype::FreeFAryPde_item();
        TMainItem::PasteSteps() = {};
        TMainItem::RcjPickers() = {};
        SetFrmMainLink(nullptr);
        TarvoTest::TearDown();
    }

    // A 2009 tender made as 新建 makes it, with three bills priced by library quotas.
    TFrmMainProject* makePriced(const QString& name, bool deUp)
    {
        const QString path = newProjectFile(programDir(), name, kTender, deUp);
        TFrmMainProject* w = TFrmMainProject::OpenProject(path, name, kTender);
        EXPECT_TRUE(w) << messages().texts().join('|').toStdString();
        if (!w)
            return nullptr;
        windows.push_back(w);
        w->PageMain->setCurrentWidget(w->Tabzaojiashu);
        TTreeList& t = mitem(w);
        t.setFocused(t.top(0));
        const QStringList quotas[] = {{"4-1-1-1", "1-2-1-1", "1-1-1-2"}, {"1-1-1-1"}, {"4-1-1-1"}};
        for (int i = 0; i < 3; ++i) {
            if (i == 0)
                TBillPageUi::of(w)->ToolButton6Click();
            else {
                t.setFocused(bills.empty() ? t.top(0) : bills.back());
                TBillPageUi::of(w)->ToolButton5Click();
            }
            TTreeNode* b = t.focused();
            b->setText("名称", QStringLiteral("挖土方'%1").arg(i + 1));
            b->setText("单位", "m3");
            b->setText("工程量", QString::number(100 + 37 * i));
            TMainItem::SaveMainitemNode(w->AdoCOn, t, b);
            bills.push_back(b);
            for (const QString& q : quotas[i]) {
                t.setFocused(b);
                w->pageBills()->Tab定->onApplyDeNode(*browser(w), libraryQuota(w, q));
            }
        }
        w->RefreshAll();
        messages().clear();
        return w;
    }
    TTreeList* browser(TFrmMainProject*)
    {
        if (!m_browser)
            m_browser = TloadDeAndQD::MakeTreeDe();
        return m_browser.get();
    }
    TTreeNode* libraryQuota(TFrmMainProject* w, const QString& deCode)
    {
        TTreeNode* n = browser(w)->add();
        n->setText("DE_NO", "318");
        n->setText("ZJ_CODE", db::toText(w->AdoDecon.scalar("select zj_code from STA_D_ITEM where de_code=?", {deCode})));
        n->setText("DE_CODE", deCode);
        return n;
    }
    static TTreeList& mitem(TFrmMainProject* w) { return w->pageBills()->mitem(); }
    QString status() { return frame.panels.value(3); }

    // The quota row of the tree (quotas shown in the tree) or of the grid, by its position.
    static TTreeNode* quotaOf(TFrmMainProject* w, TTreeNode* bill, int k)
    {
        if (w->F定额UP)
            return k < bill->childCount() ? bill->child(k) : nullptr;
        TTreeList& g = TBillPageUi::of(w)->TreeQDDE->list();
        return k < g.count() ? g.rows()[size_t(k)] : nullptr;
    }
    // Focuses a quota so that the page 定额人材机 shows its lines.
    static TTreeList& linesOf(TFrmMainProject* w, TTreeNode* bill, int k)
    {
        mitem(w).setFocused(bill);
        TTreeNode* q = quotaOf(w, bill, k);
        if (w->F定额UP)
            mitem(w).setFocused(q);
        else
            TBillPageUi::of(w)->TreeQDDE->list().setFocused(q);
        w->pageBills()->PageBot->setCurrentWidget(w->pageBills()->Tab人材机);
        if (w->F定额UP)
            w->quotaApply()->FillRcj();
        return w->quotaApply()->page()->rcj();
    }
    // Types a price into the 单价 cell of the first line of the kind among the bill's quotas,
    // through the page's handler.
    static bool typeLinePrice(TFrmMainProject* w, TTreeNode* bill, const QString& kind, double factor)
    {
        for (int k = 0; quotaOf(w, bill, k) || k == 0; ++k) {
            TTreeList& rcj = linesOf(w, bill, k);
            for (TTreeNode* line : rcj.rows()) {
                if (line->text("XIAO_TYPE") != kind || line->text("单价").toDouble() == 0)
                    continue;
                line->setText("单价", QString::number(line->text("单价").toDouble() * factor + 1, 'f', 2));
                w->quotaApply()->RcjEdited(line, "单价");
                return true;
            }
            if (!quotaOf(w, bill, k + 1))
                break;
        }
        return false;
    }

    // Every cell but those that a row applied in the window fills and a row read from the file
    // leaves empty (the library, the fee-class number, the colour): they carry no total.
    static QStringList rowsOf(const TTreeList& l)
    {
        static const QStringList skipped{"定额册", "取费编号", "颜色"};
        QStringList out;
        for (TTreeNode* n : l.rows()) {
            QStringList cells;
            for (int c = 0; c < l.columnCount(); ++c)
                if (!skipped.contains(l.columnAt(c).name))
                    cells << l.columnAt(c).name + QLatin1Char('=') + n->text(l.columnAt(c).name);
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    static QStringList dump(db::Connection& c, const QString& sql)
    {
        QStringList out;
        const db::DataSet ds = c.query(sql);
        for (int r = 0; r < ds.rowCount(); ++r) {
            QStringList cells;
            for (int k = 0; k < ds.columnCount(); ++k)
                cells << db::toText(ds.value(r, k));
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    static QStringList totals(db::Connection& c)
    {
        return dump(c, "select item_code,综合单价,合价,人工费,材料费,机械费,利润,税金 from 项目清单表 order by item_code") +
               dump(c, "select item_code,id,工程量,建安单价,建安费,人工费,材料费,机械费 from 清单定额表 order by item_code,id") +
               dump(c, "select item_code,id,key_code,单价,合价 from 清单定额人材机 order by item_code,id,key_code") +
               dump(c, "select de_no,xiao_code,xiao_type,预算价 from 人材机代码 order by de_no,xiao_code,xiao_type");
    }

    // The first row that differs, readable.
    static void expectSame(const QStringList& got, const QStringList& want, const char* what)
    {
        SCOPED_TRACE(what);
        EXPECT_EQ(got.size(), want.size());
        for (qsizetype i = 0; i < std::min(got.size(), want.size()); ++i)
            if (got[i] != want[i]) {
                ADD_FAILURE() << "row " << i << "\n shown: " << got[i].toStdString()
                              << "\n fresh: " << want[i].toStdString();
                return;
            }
    }

    // The tender file opened in a window of the test, on its bill page; null when it did not open.
    TFrmMainProject* openOnBills(const QString& path, const QString& name)
    {
        TFrmMainProject* o = TFrmMainProject::OpenProject(path, name, kTender);
        if (o) {
            windows.push_back(o);
            o->PageMain->setCurrentWidget(o->Tabzaojiashu);
        }
        return o;
    }

    // Everything shown and saved equals a copy of the project recalculated from scratch.
    void expectCurrent(TFrmMainProject* w, const char* step)
    {
        SCOPED_TRACE(step);
        QCoreApplication::processEvents();
        const QString shown = status();
        EXPECT_FALSE(shown.contains(kNotCurrent)) << shown.toStdString();
        const QString copy = programDir() + QStringLiteral("/oracle%1.NGL").arg(++m_oracles);
        ASSERT_TRUE(w->WriteCopyTo(copy));
        TFrmMainProject* o = openOnBills(copy, QStringLiteral("oracle"));
        ASSERT_TRUE(o);
        o->RefreshAll();
        EXPECT_EQ(shown.toStdString(), status().toStdString());
        expectSame(totals(w->AdoCOn), totals(o->AdoCOn), "stored totals");
        expectSame(rowsOf(mitem(w)), rowsOf(mitem(o)), "bill tree");
        // The grids of the same bill and quota.
        TTreeNode* bill = mitem(w).focused();
        if (bill) {
            TTreeNode* same = nullptr;
            for (TTreeNode* n : mitem(o).rows())
                if (n->text("ITEM_CODE") == bill->text("ITEM_CODE") && n->text("ID") == bill->text("ID") &&
                    n->text("类别") == bill->text("类别"))
                    same = n;
            ASSERT_TRUE(same);
            mitem(o).setFocused(same);
            TBillPageUi* a = TBillPageUi::of(w);
            TBillPageUi* b = TBillPageUi::of(o);
            if (!w->F定额UP) {
                TTreeNode* q = a->TreeQDDE->list().focused();
                if (q)
                    for (TTreeNode* n : b->TreeQDDE->list().rows())
                        if (n->text("ID") == q->text("ID"))
                            b->TreeQDDE->list().setFocused(n);
            } else {
                o->quotaApply()->FillRcj();
            }
            expectSame(rowsOf(a->TreeQDDE->list()), rowsOf(b->TreeQDDE->list()), "定额计算");
            expectSame(rowsOf(a->TreeQDSB->list()), rowsOf(b->TreeQDSB->list()), "设备计算");
            expectSame(rowsOf(w->quotaApply()->page()->rcj()), rowsOf(o->quotaApply()->page()->rcj()), "定额人材机");
        }
        // The saved file.
        ASSERT_TRUE(w->SaveAllData());
        db::Connection file = db::Connection::open(w->Fdbname, db::OpenMode::ReadOnly);
        expectSame(totals(file), totals(o->AdoCOn), "saved file");
        windows.pop_back();
        delete o;
    }

    // Types a value into a cell of a grid as its view does: through the model, which stores it.
    static void typeCell(TItemTreeBinding* grid, TTreeNode* row, const QString& column, const QString& value)
    {
        const int col = grid->list().columnIndex(column);
        ASSERT_GE(col, 0) << column.toStdString();
        ASSERT_TRUE(grid->model()->setData(grid->model()->indexOf(row, col), value, Qt::EditRole)) << column.toStdString();
    }
    // Adds a row to the equipment or the quantity x price grid of the focused bill and prices it.
    static TTreeNode* addPricedRow(TFrmMainProject* w, bool equipment, double qty, double price)
    {
        TBillPageUi* ui = TBillPageUi::of(w);
        TItemTreeBinding* grid = equipment ? ui->gridQDSB->TreeQDSB : ui->gridQDA->TreeQDA;
        if (equipment)
            ui->gridQDSB->ToolButton74Click();
        else
            ui->gridQDA->ToolButton70Click();
        TTreeList& l = grid->list();
        if (l.count() == 0)
            return nullptr;
        TTreeNode* row = l.rows().back();
        l.setFocused(row);
        typeCell(grid, row, QStringLiteral("数量"), QString::number(qty));
        typeCell(grid, row, equipment ? QStringLiteral("设备原价") : QStringLiteral("单价"), QString::number(price));
        return row;
    }
    static void copyPaste(TFrmMainProject* w, bool equipment)
    {
        TBillPageUi* ui = TBillPageUi::of(w);
        TTreeList& l = (equipment ? ui->gridQDSB->TreeQDSB : ui->gridQDA->TreeQDA)->list();
        l.clearSelection();
        if (l.count() == 0)
            return;
        l.rows().front()->setSelected(true);
        l.setFocused(l.rows().front());
        if (equipment) {
            ui->gridQDSB->ToolButton82Click();
            ui->gridQDSB->ToolButton83Click();
        } else {
            ui->gridQDA->ToolButton80Click();
            ui->gridQDA->ToolButton81Click();
        }
    }
    // 查: the bills named so, ticked, their quantities multiplied through 工程量乘以系数.
    static void multiplyQuantities(TFrmMainProject* w, const QString& name, double factor)
    {
        TBillToolsUi* tools = TBillToolsUi::of(w);
        ASSERT_TRUE(tools);
        tools->find->EdtFinditem->setText(name);
        tools->BitBtn1Click();
        tools->FindCommand(QStringLiteral("全     选"));
        ScopedModalHook hook([factor](QDialog* d) {
            auto* f = qobject_cast<TFrmTiaozheng*>(d);
            if (!f)
                return int(QDialog::Rejected);
            f->Edt数值->setText(QString::number(factor));
            return int(QDialog::Accepted);
        });
        tools->FindCommand(QStringLiteral("工程量乘以系数"));
    }
    bool marked() { return status().contains(kNotCurrent); }

    StatusFrame frame;
    std::vector<TFrmMainProject*> windows;
    std::vector<TTreeNode*> bills;
    std::unique_ptr<dehs::TScopedHooks> hooks;
    std::unique_ptr<TTreeList> m_browser;
    int m_oracles = 0;
    bool realtime = true;
};

}  // namespace

// A price typed on a quota's line is the catalogue price of the whole project: every quota that
// uses the resource follows, in the tree, the grids, the status bar and the file.
TEST_F(TotalsCurrentTest, TypedLinePricesReachEveryQuotaOfTheResource)
{
    TFrmMainProject* w = makePriced(QStringLiteral("线'价"), true);
    ASSERT_TRUE(w);
    expectCurrent(w, "priced");
    for (const char* kind : {"RG", "CL", "JX"}) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(typeLinePrice(w, bills[0], QString::fromUtf8(kind), 1.5));
        EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('|').toStdString();
        expectCurrent(w, "typed line price");
    }
    // A quota of the resource without quantity (its bill's quantity typed as 0) has no fees.
    mitem(w).setFocused(bills[2]);
    bills[2]->setText("工程量", "0");
    w->TreeMitemHasChange = true;
    TBillPageUi::of(w)->TreeMitemEdited(bills[2], "工程量");
    ASSERT_EQ(db::toNumber(w->AdoCOn.scalar("select 工程量 from 清单定额表 where item_code=?",
                                            {bills[2]->text("ITEM_CODE").toLongLong()})),
              0.0);
    ASSERT_TRUE(typeLinePrice(w, bills[0], "RG", 1.5));
    expectCurrent(w, "typed line price, a quota without quantity");
    // A material whose price is built up refuses a typed price; nothing changes.
    w->AdoCOn.exec("update 人材机代码 set 计算='Y' where xiao_type='CL' and de_no in (select de_no from 清单定额人材机 "
                   "where xiao_type='CL') and xiao_code in (select xiao_code from 清单定额人材机 where xiao_type='CL')");
    w->RefreshAll();
    TTreeNode* material = nullptr;
    for (TTreeNode* line : linesOf(w, bills[0], 0).rows())
        if (line->text("XIAO_TYPE") == "CL")
            material = line;
    ASSERT_TRUE(material);
    material->setText("单价", "123.45");
    w->quotaApply()->RcjEdited(material, "单价");
    EXPECT_TRUE(messages().contains(QStringLiteral("通过计算来的材料不能直接修改单价"))) << messages().texts().join('|').toStdString();
    messages().clear();
    expectCurrent(w, "built-up material");
}

// The same in the grid layout, with the bill edits, deletes and paste that follow an edit.
TEST_F(TotalsCurrentTest, CommandsOfTheBillPageLeaveEveryTotalCurrent)
{
    TFrmMainProject* w = makePriced(QStringLiteral("格"), false);
    ASSERT_TRUE(w);
    TBillPageUi* ui = TBillPageUi::of(w);
    TTreeList& t = mitem(w);

    ASSERT_TRUE(typeLinePrice(w, bills[0], "RG", 2));
    expectCurrent(w, "typed labour price, grid layout");

    // 标准换算 of the quota focused in 定额计算: its row there follows at once.
    linesOf(w, bills[0], 0);
    dehs::Hooks().editDialog = [](AryPSTA_DH_A&, double& rg, double&, double&, double&, QString&, db::Connection&,
                                  const QString&, const QString&) {
        rg = 1.2;
        return true;
    };
    ui->gridQDDE->ToolButton69Click();
    expectCurrent(w, "standard conversion");

    // A quantity typed into the bill tree.
    t.setFocused(bills[1]);
    bills[1]->setText("工程量", "77.5");
    w->TreeMitemHasChange = true;
    ui->TreeMitemEdited(bills[1], "工程量");
    expectCurrent(w, "bill quantity");

    // A line deleted.
    TTreeList& rcj = linesOf(w, bills[0], 0);
    ASSERT_GT(rcj.count(), 1);
    rcj.clearSelection();
    rcj.rows().front()->setSelected(true);
    w->quotaApply()->DeleteRcj();
    expectCurrent(w, "line deleted");

    // The bill's last quota deleted in 定额计算: nothing prices the bill any more.
    t.setFocused(bills[1]);
    TTreeList& grid = ui->TreeQDDE->list();
    ASSERT_EQ(grid.count(), 1);
    grid.clearSelection();
    grid.rows().front()->setSelected(true);
    grid.setFocused(grid.rows().front());
    ui->gridQDDE->ToolButton63Click();
    EXPECT_EQ(grid.count(), 0);
    expectCurrent(w, "last quota deleted");
    EXPECT_EQ(db::toNumber(w->AdoCOn.scalar("select 合价 from 项目清单表 where item_code=?",
                                            {bills[1]->text("ITEM_CODE").toLongLong()})),
              0.0);

    // A bill copied and pasted, then one deleted.
    t.clearSelection();
    bills[2]->setSelected(true);
    t.setFocused(bills[2]);
    ui->N12Click();
    ui->N14Click();
    expectCurrent(w, "bill pasted");
    t.clearSelection();
    bills[2]->setSelected(true);
    t.setFocused(bills[2]);
    ui->ToolButton7Click();
    expectCurrent(w, "bill deleted");
}

// Quota rows deleted from the tree, places changed as the project settings store them.
TEST_F(TotalsCurrentTest, TreeDeletesAndPlacesLeaveEveryTotalCurrent)
{
    TFrmMainProject* w = makePriced(QStringLiteral("树"), true);
    ASSERT_TRUE(w);
    TTreeList& t = mitem(w);
    t.clearSelection();
    TTreeNode* q = bills[0]->child(1);
    q->setSelected(true);
    t.setFocused(q);
    TBillPageUi::of(w)->ToolButton7Click();
    expectCurrent(w, "quota row deleted");

    // 工程设置 stores the places and the window takes them (the dialog's OK).
    {
        TFrmMainProject::BusyScope busy(w);
        w->AdoCOn.exec("update 费率参数设定值 set LEN_QD_金额=0,总造价_LEN=0");
        w->SetLen();
        w->BringCurrent();
    }
    expectCurrent(w, "places");
}

// A file saved without its totals worked out (quantities and amounts empty) says so on opening.
// A typed price that reaches more quotas than an edit recalculates on its own starts the full
// recalculation: it gives what 刷新造价 gives, quantities included.
TEST_F(TotalsCurrentTest, APriceTypedIntoAProjectNeverWorkedOutGivesWhatARefreshGives)
{
    TFrmMainProject* w = makePriced(QStringLiteral("未算"), true);
    ASSERT_TRUE(w);
    // The same quotas many times over, each with its own lines: past the share of the project
    // an edit recalculates quota by quota.
    db::Connection& c = w->AdoCOn;
    c.exec("create temp table q as select * from 清单定额表");
    c.exec("create temp table l as select * from 清单定额人材机");
    for (int k = 1; k <= 60; ++k) {
        c.exec("update temp.q set ID=ID+1000, ORDER_ID=printf('%04d', ORDER_ID+10)");
        c.exec("update temp.l set ID=ID+1000");
        c.exec("insert into 清单定额表 select * from temp.q");
        c.exec("insert into 清单定额人材机 select * from temp.l");
    }
    // As the file comes from elsewhere: no quantity of a quota and no amount worked out.
    c.exec("update 清单定额表 set 工程量=null, 建安费=null");
    c.exec("update 项目清单表 set 合价=null");
    const QString path = programDir() + QStringLiteral("/未算过.NGL");
    ASSERT_TRUE(w->WriteCopyTo(path));
    {
        db::Connection f = db::Connection::open(path, db::OpenMode::ReadOnly);
        EXPECT_EQ(f.scalar(QStringLiteral("select count(*) from 造价状态")).toInt(), 0);
    }
    QCoreApplication::processEvents();  // the first window follows its own edits first
    TFrmMainProject* o = openOnBills(path, QStringLiteral("未算过"));
    ASSERT_TRUE(o);
    o->SetproTotal();
    QCoreApplication::processEvents();
    EXPECT_TRUE(status().contains(kNotCurrent)) << status().toStdString();
    TTreeNode* bill = nullptr;
    for (TTreeNode* n : mitem(o).rows())
        if (TMainItem::IsBill(n) && n->text("ITEM_CODE") == bills[0]->text("ITEM_CODE"))
            bill = n;
    ASSERT_TRUE(bill);
    ASSERT_GT(db::toNumber(o->AdoCOn.scalar("select count(distinct item_code||'/'||id) from 清单定额人材机 "
                                            "where xiao_type='RG'")),
              200.0);
    ASSERT_TRUE(typeLinePrice(o, bill, "RG", 1.5));
    QCoreApplication::processEvents();
    // It reaches every quota: the full recalculation ran, and the total is current.
    expectCurrent(o, "a typed price in a project never worked out");
}

// Prices and fees edited on their own pages: the total says it is not current until the bill page
// is entered, which brings everything current.
TEST_F(TotalsCurrentTest, PriceAndFeePagesMarkTheTotalUntilTheBillPage)
{
    TFrmMainProject* w = makePriced(QStringLiteral("页"), true);
    ASSERT_TRUE(w);
    w->PageMain->setCurrentWidget(w->tabGLJ);
    TPageBasePrices* page = w->pageBasePrices();
    page->Fill("RG");
    TTreeList& rg = page->list("RG");
    ASSERT_GT(rg.count(), 0);
    TTreeNode* row = rg.rows().front();
    const int col = rg.columnIndex("预算价");
    ASSERT_GE(col, 0);
    row->setText("预算价", "123.45");
    page->RowEdited("RG", row, col);
    QCoreApplication::processEvents();
    EXPECT_TRUE(status().contains(kNotCurrent)) << status().toStdString();
    w->PageMain->setCurrentWidget(w->Tabzaojiashu);
    expectCurrent(w, "base price, then the bill page");
}

// With real-time calculation off an edit leaves the total marked until a recalculation; a later
// command that recalculates its own quota does not clear the mark.
TEST_F(TotalsCurrentTest, WithoutRealTimeCalculationTheTotalIsMarked)
{
    TFrmMainProject* w = makePriced(QStringLiteral("否"), true);
    ASSERT_TRUE(w);
    RealtimeCalc = false;
    const QString before = status();
    ASSERT_TRUE(typeLinePrice(w, bills[0], "RG", 3));
    QCoreApplication::processEvents();
    EXPECT_TRUE(status().contains(kNotCurrent)) << status().toStdString();
    mitem(w).setFocused(bills[2]);
    w->pageBills()->Tab定->onApplyDeNode(*browser(w), libraryQuota(w, "1-1-1-1"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(status().contains(kNotCurrent)) << status().toStdString();
    EXPECT_NE(status(), before);
    w->RefreshAll();
    expectCurrent(w, "after 刷新造价");
}

// A command whose step fails in the engine (a column or table the project lacks, a copy that
// cannot be written) tells it once, in Chinese, without the statement or the engine's English;
// a recalculation that failed leaves the total marked, and the same command run again tells it
// again.
TEST_F(TotalsCurrentTest, EngineFailuresAreToldOnceInPlainWords)
{
    struct Case {
        const char* name;
        const char* damage;  // run on the project's working copy before the command
        const char* step;    // what the message names ("" when the runner tells the cause only)
        std::function<void(TFrmMainProject*)> command;
    };
    const std::vector<Case> cases{
        {"刷新造价, a resource-line column missing", "alter table 清单定额人材机 drop column HS_NAME", "计算定额人材机失败",
         [](TFrmMainProject* w) { w->RefreshAll(); }},
        {"刷新造价, a copy that cannot be written", "pragma query_only=1", "失败",
         [](TFrmMainProject* w) { w->RefreshAll(); }},
        {"typed line price, a copy that cannot be written", "pragma query_only=1", "",
         [this](TFrmMainProject* w) {
             EXPECT_TRUE(typeLinePrice(w, bills[0], "RG", 1.5));
             QCoreApplication::processEvents();
         }},
        {"quota fees, a fee column missing", "alter table 清单定额表 drop column 冬季施工", "计算定额取费失败",
         [](TFrmMainProject* w) {
             TcalcZJ::CalcitemFXB_JXgongshi(w->AdoCOn, 2, 2, 7, 3.41, "1", "", "");
         }},
        {"quota conversion, the conversion table missing", "drop table 清单换算", "定额换算失败",
         [](TFrmMainProject* w) {
             const db::DataSet q = w->AdoCOn.query("select item_code,id from 清单定额表 order by item_code,id limit 1");
             TMainItem::ExecDehs(w->AdoCOn, "1", db::toText(q.value(0, 0)), db::toText(q.value(0, 1)), 3, "");
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bills.clear();
        TFrmMainProject* w = makePriced(QStringLiteral("坏%1").arg(++n), true);
        ASSERT_TRUE(w);
        w->AdoCOn.exec(QString::fromUtf8(c.damage));
        QCoreApplication::processEvents();  // what earlier windows left queued
        messages().clear();
        c.command(w);
        const QStringList said = messages().texts();
        ASSERT_EQ(said.size(), 1) << said.join(" || ").toStdString();
        const QString& m = said.front();
        EXPECT_TRUE(m.contains(QString::fromUtf8(c.step))) << m.toStdString();
        EXPECT_TRUE(std::any_of(m.begin(), m.end(), [](QChar ch) { return ch.unicode() >= 0x4e00 && ch.unicode() < 0xa000; }))
            << m.toStdString();
        for (const char* word : {"select", "insert", "update", "delete", "from", "no such", "database", "readonly",
                                 "constraint"}) {
            EXPECT_FALSE(m.contains(QLatin1String(word), Qt::CaseInsensitive)) << word << ": " << m.toStdString();
        }
        if (QString::fromUtf8(c.name).startsWith(QStringLiteral("刷新造价"))) {
            EXPECT_TRUE(status().contains(kNotCurrent)) << status().toStdString();
        }
        // The next command is told again: what one command told silences nothing after it.
        messages().clear();
        c.command(w);
        EXPECT_EQ(messages().texts(), said);
        w->AdoCOn.exec("pragma query_only=0");
    }
}

// Rows added to the equipment and quantity x price grids by their own 粘贴, which recalculate
// nothing: the bill, the tree, the status bar and the file follow once the event is done.
TEST_F(TotalsCurrentTest, RowsPastedIntoTheBillGridsAreBroughtCurrent)
{
    for (bool equipment : {true, false}) {
        SCOPED_TRACE(equipment ? "设备计算" : "数量*单价");
        bills.clear();
        TFrmMainProject* w = makePriced(equipment ? QStringLiteral("设备'粘") : QStringLiteral("数量粘"), false);
        ASSERT_TRUE(w);
        TBillPageUi* ui = TBillPageUi::of(w);
        mitem(w).setFocused(bills[1]);
        ui->refreshBottom();
        ASSERT_TRUE(addPricedRow(w, equipment, 2, 15270));
        QCoreApplication::processEvents();
        expectCurrent(w, "priced row");
        mitem(w).setFocused(bills[1]);
        ui->refreshBottom();
        copyPaste(w, equipment);
        QCoreApplication::processEvents();
        TTreeList& l = (equipment ? ui->gridQDSB->TreeQDSB : ui->gridQDA->TreeQDA)->list();
        EXPECT_EQ(l.count(), 2);
        expectCurrent(w, "pasted row");
        if (!equipment)
            continue;
        // 统一修改设备费: one price for every row of the same equipment, written by the dialog.
        {
            TFrmEdtSBF f(w->AdoCOn);
            ASSERT_EQ(f.TreeQDSB->list().count(), 1);
            f.TreeQDSB->list().first()->setText(QStringLiteral("设备原价"), QStringLiteral("1500"));
            ASSERT_TRUE(f.OkClick());
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(db::toNumber(w->AdoCOn.scalar("select sum(设备原价) from 清单设备表")), 3000.0);
        expectCurrent(w, "统一修改设备费");
    }
}

// 工程量乘以系数 of the page 查 runs outside any command of the bill page: with the quotas beside
// the bills (their quantities stay) and in the tree, the totals follow.
TEST_F(TotalsCurrentTest, QuantitiesMultipliedFromTheFindPageAreBroughtCurrent)
{
    for (bool deUp : {false, true}) {
        SCOPED_TRACE(deUp ? "定额UP" : "定额 beside");
        bills.clear();
        TFrmMainProject* w = makePriced(deUp ? QStringLiteral("乘上") : QStringLiteral("乘旁"), deUp);
        ASSERT_TRUE(w);
        const double before = TProjectData::ProjectTotal(w->AdoCOn);
        multiplyQuantities(w, QStringLiteral("挖土方"), 2);
        QCoreApplication::processEvents();
        EXPECT_EQ(db::toNumber(w->AdoCOn.scalar("select 工程量 from 项目清单表 where item_code=?",
                                                {bills[0]->text("ITEM_CODE").toLongLong()})),
                  200.0);
        EXPECT_NE(TProjectData::ProjectTotal(w->AdoCOn), before);
        expectCurrent(w, "quantities x 2");
    }
}

// With real-time calculation off, whatever a later command recalculates of its own leaves the
// mark of an earlier item edit; a derived write (the resource totals) after a pending fee edit
// hides nothing either.
TEST_F(TotalsCurrentTest, MarksStayUntilWhatTheyMarkIsRecalculated)
{
    TFrmMainProject* w = makePriced(QStringLiteral("标"), true);
    ASSERT_TRUE(w);
    RealtimeCalc = false;
    TBillPageUi* ui = TBillPageUi::of(w);
    mitem(w).setFocused(bills[1]);
    bills[1]->setText("工程量", "321");
    w->TreeMitemHasChange = true;
    ui->TreeMitemEdited(bills[1], "工程量");
    QCoreApplication::processEvents();
    EXPECT_TRUE(marked()) << status().toStdString();
    mitem(w).setFocused(bills[2]);
    w->pageBills()->Tab定->onApplyDeNode(*browser(w), libraryQuota(w, "1-1-1-1"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(marked()) << "a quota applied to another bill: " << status().toStdString();
    // The same edit typed in a grid of the bill page.
    mitem(w).setFocused(bills[0]);
    ui->refreshBottom();
    addPricedRow(w, true, 1, 999);
    QCoreApplication::processEvents();
    EXPECT_TRUE(marked());
    RealtimeCalc = true;
    w->RefreshAll();
    expectCurrent(w, "after 刷新造价");

    // A fee rate edited as the fee page stores it, then the resource totals worked out.
    w->AdoCOn.exec("update 费率参数设定值 set LEN_QD_金额=LEN_QD_金额");  // the same value: no change
    QCoreApplication::processEvents();
    EXPECT_FALSE(marked()) << status().toStdString();
    w->PageMain->setCurrentWidget(w->tabGLJ);
    w->AdoCOn.exec("update 费率主表 set 冬季施工=ifnull(冬季施工,0)+0.5 where rowid=(select min(rowid) from 费率主表)");
    QCoreApplication::processEvents();
    w->ResourceTotals();
    {
        TTotalsState::Derived derived(w->AdoCOn);
        w->AdoCOn.exec("update 人材机代码 set 预算价=预算价");
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(TTotalsState::pending(w->AdoCOn).globals);
    w->SetproTotal();
    EXPECT_TRUE(marked()) << status().toStdString();
}

// The bid workbook's own tables are no input: writing them leaves the total current.
TEST_F(TotalsCurrentTest, ReportTablesAreNoInputOfTheTotals)
{
    TFrmMainProject* w = makePriced(QStringLiteral("表"), true);
    ASSERT_TRUE(w);
    ASSERT_TRUE(TTotalsState::current(w->AdoCOn));
    TCreateBianguiReport::Create附表03文件属性表(w->AdoCOn);
    QCoreApplication::processEvents();
    EXPECT_TRUE(TTotalsState::current(w->AdoCOn));
    EXPECT_FALSE(marked()) << status().toStdString();
}

// A file says whether the totals it carries are current: one saved current opens current; one
// saved while they were not, or without the mark (an earlier save), opens marked, and the first
// command that writes totals out works them out first.
TEST_F(TotalsCurrentTest, AFileOpensCurrentOnlyWhenItSaysSo)
{
    TFrmMainProject* w = makePriced(QStringLiteral("存"), true);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->SaveAllData());
    const QString saved = w->Fdbname;
    {
        db::Connection f = db::Connection::open(saved, db::OpenMode::ReadOnly);
        EXPECT_EQ(f.scalar(QStringLiteral("select count(*) from 造价状态")).toInt(), 1);
    }
    TFrmMainProject* o = openOnBills(saved, QStringLiteral("存"));
    ASSERT_TRUE(o);
    o->SetproTotal();
    QCoreApplication::processEvents();
    EXPECT_FALSE(marked()) << status().toStdString();
    windows.pop_back();
    delete o;

    // As an earlier save left it: a price changed without its recalculation, and no mark.
    const QString stale = programDir() + QStringLiteral("/旧'存.NGL");
    ASSERT_TRUE(QFile::copy(saved, stale));
    {
        db::Connection f = db::Connection::open(stale);
        f.exec("drop table 造价状态");
        f.exec("update 人材机代码 set 预算价=预算价*3 where xiao_type='RG'");
    }
    o = openOnBills(stale, QStringLiteral("旧存"));
    ASSERT_TRUE(o);
    o->SetproTotal();
    QCoreApplication::processEvents();
    EXPECT_TRUE(marked()) << status().toStdString();
    // Saving works the totals out first, and the file then says they are current.
    ASSERT_TRUE(o->SaveAllData());
    expectCurrent(o, "an earlier file, saved");
    {
        db::Connection f = db::Connection::open(stale, db::OpenMode::ReadOnly);
        EXPECT_EQ(f.scalar(QStringLiteral("select count(*) from 造价状态")).toInt(), 1);
    }

    // Saved while not current (real-time calculation off): the file says nothing is current.
    RealtimeCalc = false;
    ASSERT_TRUE(typeLinePrice(w, bills[0], "RG", 2));
    QCoreApplication::processEvents();
    ASSERT_TRUE(marked());
    const QString copy = programDir() + QStringLiteral("/未刷新.NGL");
    ASSERT_TRUE(w->WriteCopyTo(copy));
    {
        db::Connection f = db::Connection::open(copy, db::OpenMode::ReadOnly);
        EXPECT_EQ(f.scalar(QStringLiteral("select count(*) from 造价状态")).toInt(), 0);
    }
    RealtimeCalc = true;
    o = openOnBills(copy, QStringLiteral("未刷新"));
    ASSERT_TRUE(o);
    o->SetproTotal();
    QCoreApplication::processEvents();
    EXPECT_TRUE(marked()) << status().toStdString();
}

// Random sequences of the bill page's commands, with random rows and values, in both layouts and
// with real-time calculation on and off: after each command the total is current everywhere
// (equal to a fresh recalculation) or marked. TARVO_TOTALS_SEEDS="1-300" runs more sequences;
// a failure names its seed and the commands that ran.
TEST_F(TotalsCurrentTest, RandomCommandSequencesAgreeWithAFreshRecalculation)
{
    const int steps = 6;
    const auto [first, last] = seedRange("TARVO_TOTALS_SEEDS", 1, 4);
    const QStringList libraryQuotas{"4-1-1-1", "1-2-1-1", "1-1-1-2", "1-1-1-1"};
    for (int seed = first; seed <= last; ++seed) {
        std::mt19937 rng{unsigned(seed)};
        const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
        const bool deUp = seed % 2 == 0;
        const bool realtime = seed % 4 != 3;
        bills.clear();
        RealtimeCalc = true;
        TFrmMainProject* w = makePriced(QStringLiteral("随机%1").arg(seed), deUp);
        ASSERT_TRUE(w) << "seed " << seed;
        RealtimeCalc = realtime;
        TBillPageUi* ui = TBillPageUi::of(w);
        QStringList ran;
        struct Command {
            const char* name;
            std::function<void()> run;
        };
        const auto bill = [&] { return bills[size_t(pick(int(bills.size())))]; };
        const auto value = [&] { return QString::number(1 + pick(400) * 0.25); };
        const std::vector<Command> commands{
            {"bill quantity", [&] {
                 TTreeNode* b = bill();
                 mitem(w).setFocused(b);
                 b->setText("工程量", value());
                 w->TreeMitemHasChange = true;
                 ui->TreeMitemEdited(b, "工程量");
             }},
            {"library quota applied", [&] {
                 mitem(w).setFocused(bill());
                 w->pageBills()->Tab定->onApplyDeNode(*browser(w), libraryQuota(w, libraryQuotas[pick(4)]));
             }},
            {"line price typed", [&] {
                 const char* kinds[] = {"RG", "CL", "JX"};
                 typeLinePrice(w, bill(), QString::fromUtf8(kinds[pick(3)]), 1 + pick(10) * 0.1);
             }},
            {"equipment row priced", [&] {
                 mitem(w).setFocused(bill());
                 ui->refreshBottom();
                 addPricedRow(w, true, 1 + pick(5), 100 + pick(2000));
             }},
            {"equipment row pasted", [&] {
                 mitem(w).setFocused(bill());
                 ui->refreshBottom();
                 copyPaste(w, true);
             }},
            {"quantity x price row priced", [&] {
                 mitem(w).setFocused(bill());
                 ui->refreshBottom();
                 addPricedRow(w, false, 1 + pick(5), 10 + pick(500));
             }},
            {"quantity x price row pasted", [&] {
                 mitem(w).setFocused(bill());
                 ui->refreshBottom();
                 copyPaste(w, false);
             }},
            {"quantities x factor (查)", [&] { multiplyQuantities(w, QStringLiteral("挖土方"), 0.5 + pick(4) * 0.5); }},
            {"standard conversion", [&] {
                 linesOf(w, bill(), 0);
                 dehs::Hooks().editDialog = [&](AryPSTA_DH_A&, double& rg, double&, double&, double&, QString&,
                                                db::Connection&, const QString&, const QString&) {
                     rg = 1 + pick(5) * 0.1;
                     return true;
                 };
                 ui->gridQDDE->ToolButton69Click();
             }},
            {"bill copied and pasted", [&] {
                 TTreeNode* b = bill();
                 mitem(w).clearSelection();
                 b->setSelected(true);
                 mitem(w).setFocused(b);
                 ui->N12Click();
                 ui->N14Click();
             }},
            {"line deleted", [&] {
                 TTreeList& rcj = linesOf(w, bill(), 0);
                 if (rcj.count() < 2)
                     return;
                 rcj.clearSelection();
                 rcj.rows()[size_t(pick(int(rcj.count())))]->setSelected(true);
                 w->quotaApply()->DeleteRcj();
             }},
            {"刷新造价", [&] { w->RefreshAll(); }},
        };
        for (int step = 0; step < steps; ++step) {
            const Command& c = commands[size_t(pick(int(commands.size())))];
            ran << QString::fromUtf8(c.name);
            c.run();
            QCoreApplication::processEvents();
            messages().clear();
            const std::string trace = "seed " + std::to_string(seed) + (deUp ? ", 定额UP" : ", 定额 beside") +
                                      (realtime ? ", 实时计算" : ", 实时计算 off") + ": " +
                                      ran.join(QStringLiteral(" > ")).toStdString();
            SCOPED_TRACE(trace);
            if (marked()) {
                EXPECT_FALSE(TTotalsState::current(w->AdoCOn));
                continue;
            }
            const int failures = failuresSoFar();
            expectCurrent(w, "after the command");
            if (failuresSoFar() != failures) {
                std::cerr << "RandomCommandSequences: failing " << trace << "\n";
                break;
            }
        }
    }
}

// A price typed on a line for a resource that a mix or a machine of another line is made of:
// the chain works the mix or the machine out again (a mix's own price stays 0.00, its materials
// carry the amounts), and every total of the quotas that use it follows. A material that feeds
// nothing of the chain is beside them: its own quotas follow, and nothing else moves.
TEST_F(TotalsCurrentTest, APriceThatMovesAMixOrAMachineThroughItsCompositionReachesTheirQuotas)
{
    struct Case {
        const char* what;
        const char* line;  // a line (item_code, de_no, xiao_code, xiao_type) of the resource meant
        const char* setup = nullptr;  // made current by a full recalculation before the price is typed
    };
    // The library's machines come without compositions: the project's machine is given one, of
    // the labour and a material that lines of the project use too.
    const char* machineMadeOf =
        "insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,数量,单位) "
        "select j.project_code,j.de_no,j.xiao_code,c.de_no,c.xiao_code,c.xiao_type,1.5,c.单位 from 人材机代码 j join "
        "人材机代码 c on c.project_code=j.project_code and c.xiao_type in ('RG','CL') where j.xiao_type='JX' and "
        "exists (select 1 from 清单定额人材机 l where l.de_no=j.de_no and l.xiao_code=j.xiao_code and l.xiao_type='JX') "
        "and exists (select 1 from 清单定额人材机 l where l.de_no=c.de_no and l.xiao_code=c.xiao_code and "
        "l.xiao_type=c.xiao_type)";
    const Case cases[] = {
        {"a mix's material",
         "select l.item_code,l.de_no,l.xiao_code,l.xiao_type from 清单定额人材机 l join 混凝土组成 m on "
         "m.CL_DE_NO=l.DE_NO and m.CL_XIAO_CODE=l.XIAO_CODE where l.xiao_type='CL' and exists (select 1 from "
         "清单定额人材机 j where j.XIAO_TYPE='HNT' and j.XIAO_CODE=m.JP_NO) limit 1"},
        {"a machine's component",
         "select l.item_code,l.de_no,l.xiao_code,l.xiao_type from 清单定额人材机 l join 机械组成 m on "
         "m.ZC_DE_NO=l.DE_NO and m.ZC_XIAO_CODE=l.XIAO_CODE and m.ZC_XIAO_TYPE=l.XIAO_TYPE where l.xiao_type in "
         "('CL','RG') and exists (select 1 from 清单定额人材机 j where j.XIAO_TYPE='JX' and j.DE_NO=m.JX_DE_NO and "
         "j.XIAO_CODE=m.JX_XIAO_CODE) order by l.xiao_type desc limit 1",
         machineMadeOf},
        {"a machine's material component",
         "select l.item_code,l.de_no,l.xiao_code,l.xiao_type from 清单定额人材机 l join 机械组成 m on "
         "m.ZC_DE_NO=l.DE_NO and m.ZC_XIAO_CODE=l.XIAO_CODE and m.ZC_XIAO_TYPE=l.XIAO_TYPE where l.xiao_type='CL' "
         "limit 1",
         machineMadeOf},
        {"a material of no composition",
         "select l.item_code,l.de_no,l.xiao_code,l.xiao_type from 清单定额人材机 l where l.xiao_type='CL' and not "
         "exists (select 1 from 混凝土组成 m where m.CL_DE_NO=l.DE_NO and m.CL_XIAO_CODE=l.XIAO_CODE) and not exists "
         "(select 1 from 机械组成 m where m.ZC_DE_NO=l.DE_NO and m.ZC_XIAO_CODE=l.XIAO_CODE and m.ZC_XIAO_TYPE='CL') "
         "limit 1"},
    };
    int n = 0;
    for (bool deUp : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(deUp ? "定额UP, " : "定额 beside, ") + c.what);
            bills.clear();
            TFrmMainProject* w = makePriced(QStringLiteral("链%1").arg(++n), deUp);
            ASSERT_TRUE(w);
            if (c.setup) {
                w->AdoCOn.exec(QString::fromUtf8(c.setup));
                ASSERT_GT(w->AdoCOn.changes(), 0);
                w->RefreshAll();
                expectCurrent(w, "set up");
            }
            const db::DataSet part = w->AdoCOn.query(QString::fromUtf8(c.line));
            ASSERT_FALSE(part.isEmpty()) << "the project has no such line";
            TTreeNode* bill = nullptr;
            for (TTreeNode* b : bills)
                if (b->text("ITEM_CODE") == db::toText(part.value(0, 0)))
                    bill = b;
            ASSERT_TRUE(bill);
            bool typed = false;
            for (int k = 0; !typed && quotaOf(w, bill, k); ++k)
                for (TTreeNode* line : linesOf(w, bill, k).rows())
                    if (line->text("XIAO_TYPE") == db::toText(part.value(0, 3)) &&
                        line->text("DE_NO") == db::toText(part.value(0, 1)) &&
                        line->text("XIAO_CODE") == db::toText(part.value(0, 2))) {
                        line->setText("单价", QString::number(line->text("单价").toDouble() * 2 + 3, 'f', 2));
                        w->quotaApply()->RcjEdited(line, "单价");
                        typed = true;
                        break;
                    }
            ASSERT_TRUE(typed);
            QCoreApplication::processEvents();
            expectCurrent(w, c.what);
        }
    }
}

// Every command of the bill page as a user reaches it: the actions of its tool bars and menus,
// picked at random on a random row, every dialog they open answered by closing it (a dialog that
// the program runs, and any other window left modal). After each, every total is current or
// marked. TARVO_ACTION_SEEDS="1-100" runs more sequences; a failure names the seed and the
// actions that ran.
TEST_F(TotalsCurrentTest, RandomActionsOfTheBillPageLeaveTheTotalsCurrentOrMarked)
{
    const auto [first, last] = seedRange("TARVO_ACTION_SEEDS", 1, 2);
    const bool listed = qEnvironmentVariableIsSet("TARVO_ACTION_SEEDS");
    // Commands that leave the project or write outside it; the totals of what is written out are
    // tested with the exports themselves.
    const QStringList skipped{"关闭", "保存", "另存", "打印", "退出", "导出", "导入", "Excel", "报表", "帮助"};
    ScopedModalHook rejectAll([](QDialog*) { return int(QDialog::Rejected); });
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* m = QApplication::activeModalWidget())
            m->close();
    });
    closer.start(5);
    for (int seed = first; seed <= last; ++seed) {
        std::mt19937 rng{unsigned(seed) * 7919u};
        const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
        const bool deUp = seed % 2 == 1;
        bills.clear();
        RealtimeCalc = true;
        TFrmMainProject* w = makePriced(QStringLiteral("动作%1").arg(seed), deUp);
        ASSERT_TRUE(w) << "seed " << seed;
        QStringList ran;
        for (int step = 0; step < 6; ++step) {
            QList<QAction*> actions;
            for (QAction* a : w->pageBills()->findChildren<QAction*>()) {
                const QString text = a->text().remove(QLatin1Char('&'));
                if (!a->isEnabled() || text.trimmed().isEmpty() || a->menu() || a->isSeparator())
                    continue;
                if (std::any_of(skipped.begin(), skipped.end(), [&](const QString& s) { return text.contains(s); }))
                    continue;
                actions << a;
            }
            ASSERT_FALSE(actions.isEmpty());
            TTreeList& t = mitem(w);
            std::vector<TTreeNode*> rows(t.rows().begin(), t.rows().end());
            if (!rows.empty()) {
                TTreeNode* row = rows[size_t(pick(int(rows.size())))];
                t.clearSelection();
                row->setSelected(true);
                t.setFocused(row);
            }
            QAction* a = actions[pick(int(actions.size()))];
            ran << a->text().remove(QLatin1Char('&'));
            a->trigger();
            QCoreApplication::processEvents();
            messages().clear();
            const std::string trace = "seed " + std::to_string(seed) + (deUp ? ", 定额UP" : ", 定额 beside") + ": " +
                                      ran.join(QStringLiteral(" > ")).toStdString();
            SCOPED_TRACE(trace);
            if (!w->AdoCOn.isOpen())
                break;
            if (marked()) {
                EXPECT_FALSE(TTotalsState::current(w->AdoCOn));
                continue;
            }
            // The focused row may have gone with the command: the grids are compared on a bill.
            if (!mitem(w).focused() || !TMainItem::IsBill(mitem(w).focused()))
                mitem(w).setFocused(nullptr);
            const int failures = failuresSoFar();
            expectCurrent(w, "after the action");
            if (failuresSoFar() != failures) {
                std::cerr << "RandomActions: failing " << trace << "\n";
                break;
            }
        }
        if (listed)
            std::cout << "seed " << seed << " of " << ran.size() << " actions: " << ran.join(QStringLiteral(" > ")).toStdString()
                      << "\n";
    }
}
