// The project window as an estimator uses it, driven offscreen on projects made by the
// new-project path: a column pasted from the clipboard, the quota grid layout (quota rows below
// the bill tree instead of inside it), copying bills in that layout, dialogs that show their
// columns, the highlight that follows a jump or a new row, and typing that is never lost.

#include "band_header.h"
#include "bill_grid_qda.h"
#include "bill_grid_qdde.h"
#include "bill_grid_qdsb.h"
#include "bill_page_ui.h"
#include "bill_tools_ui.h"
#include "copy_type.h"
#include "dehs_hooks.h"
#include "frm_edt_sbf.h"
#include "frm_import_excel.h"
#include "frm_paste_col.h"
#include "frm_sel_hnt.h"
#include "frm_sel_item.h"
#include "frm_sel_jx.h"
#include "frm_sel_loat.h"
#include "item_tree_binding.h"
#include "cl_buildup_panel.h"
#include "load_de_and_qd.h"
#include "main_feilv.h"
#include "main_item.h"
#include "modal_runner.h"
#include "nav_check_page.h"
#include "nav_de_page.h"
#include "page_base_prices.h"
#include "page_bills.h"
#include "page_de_rcj.h"
#include "page_fee_params.h"
#include "project_window.h"
#include "projectwin_fixture.h"
#include "public_var.h"
#include "quota_apply.h"
#include "rcj_kind_tab.h"
#include "test_support.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

namespace {

const QString kBook = QStringLiteral("部颁公路工程预算定额(2007).mdb");

class EstimatorWindowTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        SetFrmMainLink(&frame);
        Tcopytype::InstallPasteSteps();
        Tcopytype::FreeFAryPde_item();
        clipboardHook = TBillPageUi::ClipboardHook;
        hooks = std::make_unique<dehs::TScopedHooks>(dehs::THooks{});
        dehs::Hooks().applyDialog = [](AryPSTA_DH_A&, bool&) { return true; };
    }
    void TearDown() override
    {
        for (TFrmMainProject* w : windows)
            delete w;
        hooks.reset();
        TBillPageUi::ClipboardHook = clipboardHook;
        Tcopytype::FreeFAryPde_item();
        TMainItem::PasteSteps() = {};
        TMainItem::RcjPickers() = {};
        SetFrmMainLink(nullptr);
        TarvoTest::TearDown();
    }

    // A project made as 新建 makes it, opened with quota rows inside the bill tree (deUp) or in
    // the quota grid below it.
    TFrmMainProject* open(const QString& name, const QString& xmlx, bool deUp)
    {
        const QString path = newProjectFile(programDir(), name, xmlx, deUp);
        TFrmMainProject* w = TFrmMainProject::OpenProject(path, name, xmlx);
        EXPECT_TRUE(w) << messages().texts().join('|').toStdString();
        if (w) {
            windows.push_back(w);
            w->PageMain->setCurrentWidget(w->Tabzaojiashu);
        }
        messages().clear();
        return w;
    }
    static TBillPageUi* ui(TFrmMainProject* w) { return TBillPageUi::of(w); }
    static TTreeList& mitem(TFrmMainProject* w) { return w->pageBills()->mitem(); }
    // n new bills under the first top row, made by 子级 and then 同级, with unit and quantity.
    std::vector<TTreeNode*> addBills(TFrmMainProject* w, int n)
    {
        TTreeList& t = mitem(w);
        t.setFocused(t.top(0));
        std::vector<TTreeNode*> out;
        for (int i = 0; i < n; ++i) {
            if (i == 0)
                ui(w)->ToolButton6Click();
            else
                ui(w)->ToolButton5Click();
            TTreeNode* b = t.focused();
            b->setText("名称", QStringLiteral("挖土方%1").arg(i + 1));
            b->setText("单位", "m3");
            b->setText("工程量", "100");
            TMainItem::SaveMainitemNode(w->AdoCOn, t, b);
            out.push_back(b);
        }
        return out;
    }
    // A node of the quota browser for a library quota, as the "定" page lists it.
    TTreeNode* libraryQuota(TFrmMainProject* w, const QString& deCode)
    {
        if (!browser)
            browser = TloadDeAndQD::MakeTreeDe();
        TTreeNode* n = browser->add();
        n->setText("DE_NO", "318");
        n->setText("ZJ_CODE", db::toText(w->AdoDecon.scalar("select zj_code from STA_D_ITEM where de_code=?", {deCode})));
        n->setText("DE_CODE", deCode);
        return n;
    }
    void applyByDoubleClick(TFrmMainProject* w, const QString& deCode)
    {
        w->pageBills()->Tab定->onApplyDeNode(*browser, libraryQuota(w, deCode));
    }
    static QString scalar(TFrmMainProject* w, const QString& sql, const QVariantList& p = {})
    {
        return db::toText(w->AdoCOn.scalar(sql, p));
    }
    // Rows the view shows as selected, and whether the current row is the list's focused one.
    static std::vector<TTreeNode*> viewSelection(TItemTreeBinding* b)
    {
        std::vector<TTreeNode*> out;
        for (const QModelIndex& i : b->view()->selectionModel()->selectedRows())
            out.push_back(b->model()->nodeOf(i));
        return out;
    }
    static void expectHighlighted(TItemTreeBinding* b, TTreeNode* row)
    {
        ASSERT_TRUE(row);
        EXPECT_EQ(b->list().focused(), row);
        EXPECT_EQ(b->list().selection(), std::vector<TTreeNode*>{row});
        EXPECT_EQ(viewSelection(b), std::vector<TTreeNode*>{row});
        EXPECT_EQ(b->model()->nodeOf(b->view()->currentIndex()), row);
        int shown = 0;
        while (shown < b->list().columnCount() - 1 && b->view()->isColumnHidden(shown))
            ++shown;
        const QRect r = b->view()->visualRect(b->model()->indexOf(row, shown));
        EXPECT_TRUE(b->view()->viewport()->rect().intersects(r)) << "row not scrolled into view";
    }

    StatusFrame frame;
    std::vector<TFrmMainProject*> windows;
    std::function<QString()> clipboardHook;
    std::unique_ptr<dehs::TScopedHooks> hooks;
    std::unique_ptr<TTreeList> browser;
};

// The first action of a tool bar or widget with this caption.
QAction* actionOf(QWidget* w, const QString& caption)
{
    for (QAction* a : w->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}

}  // namespace

// 从粘贴板粘贴列: one value per line whatever ends the lines; a line's further cells are not
// values of the column.
TEST_F(EstimatorWindowTest, ColumnPasteTakesOneValuePerLine)
{
    TFrmMainProject* w = open(QStringLiteral("桥'A"), QStringLiteral("2009清单范本"), true);
    ASSERT_TRUE(w);
    const std::vector<TTreeNode*> bills = addBills(w, 3);
    QStringList codes;
    for (TTreeNode* b : bills)
        codes << b->text("ITEM_CODE");
    ScopedModalHook hook([](QDialog* d) {
        qobject_cast<TFrmPasteCol*>(d)->RadioGroup->button(4)->setChecked(true);  // 工程量
        return int(QDialog::Accepted);
    });
    struct Case {
        const char* name;
        QString text;
        QStringList values;
    } const cases[] = {
        {"LF", "10\n20\n30\n", {"10", "20", "30"}},
        {"CR LF", "11\r\n21\r\n31\r\n", {"11", "21", "31"}},
        {"CR", "12\r22\r32", {"12", "22", "32"}},
        {"LF, two cells a line", "13\t甲\n23\t乙\n33\t丙\n", {"13", "23", "33"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBillPageUi::ClipboardHook = [text = c.text] { return text; };
        mitem(w).setFocused(bills[0]);
        ui(w)->N33Click();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(scalar(w, "select 工程量 from 项目清单表 where item_code=?", {codes[i].toLongLong()}), c.values[i]);
            EXPECT_EQ(scalar(w, "select 量计算式 from 项目清单表 where item_code=?", {codes[i].toLongLong()}), c.values[i]);
        }
    }
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('|').toStdString();
}

// With 定额挨着清单摆放 = 否 the quota grid below the tree is the one quota list: a quota applied by
// double-click shows once, the grid's focused quota fills 定额人材机, and 标准换算 on the grid's
// tool bar acts on that quota.
TEST_F(EstimatorWindowTest, QuotaGridLayoutWorksOnTheGridOnScreen)
{
    TFrmMainProject* w = open(QStringLiteral("桥'A"), QStringLiteral("预算"), false);
    ASSERT_TRUE(w);
    ASSERT_FALSE(w->F定额UP);
    TItemTreeBinding* grid = ui(w)->TreeQDDE;
    TTreeList& rcj = w->quotaApply()->page()->rcj();
    TTreeNode* bill = addBills(w, 1)[0];
    mitem(w).setFocused(bill);
    EXPECT_TRUE(grid->list().isEmpty());

    applyByDoubleClick(w, "4-1-1-1");
    ASSERT_EQ(grid->list().count(), 1);
    EXPECT_EQ(scalar(w, "select count(*) from 清单定额表"), "1");
    applyByDoubleClick(w, "1-1-1-2");
    ASSERT_EQ(grid->list().count(), 2);
    EXPECT_EQ(scalar(w, "select count(*) from 清单定额表"), "2");
    EXPECT_EQ(grid->list().first()->text("定额编号"), "4-1-1-1");
    EXPECT_EQ(grid->list().last()->text("定额编号"), "1-1-1-2");

    // The lines shown are those of the quota focused in the grid, as the user moves on it.
    auto linesOf = [&](TTreeNode* q) {
        return scalar(w, "select count(*) from 清单定额人材机 where item_code=? and ID=?",
                      {q->text("ITEM_CODE").toLongLong(), q->text("ID").toLongLong()})
            .toInt();
    };
    TTreeNode* first = grid->list().first();
    TTreeNode* second = grid->list().last();
    ASSERT_NE(linesOf(first), linesOf(second));
    for (TTreeNode* q : {first, second, first}) {
        grid->view()->setCurrentIndex(grid->model()->indexOf(q, 0));
        EXPECT_EQ(grid->list().focused(), q);
        EXPECT_EQ(rcj.count(), linesOf(q));
        for (TTreeNode* line : rcj.rows())
            EXPECT_EQ(line->text("ID"), q->text("ID"));
    }
    // Another bill and back: its first quota's lines.
    mitem(w).setFocused(mitem(w).top(0));
    EXPECT_EQ(rcj.count(), 0);
    mitem(w).setFocused(bill);
    EXPECT_EQ(rcj.count(), linesOf(grid->list().first()));

    // 标准换算 stands on the grid's tool bar and opens the conversions of the selected quota.
    QAction* conversion = actionOf(ui(w)->ToolBarQDDE, QStringLiteral("标准换算"));
    ASSERT_TRUE(conversion);
    grid->view()->setCurrentIndex(grid->model()->indexOf(grid->list().last(), 0));
    QString askedFor;
    dehs::Hooks().editDialog = [&](AryPSTA_DH_A&, double&, double&, double&, double&, QString&, db::Connection&,
                                   const QString&, const QString& id) {
        askedFor = id;
        return false;
    };
    conversion->trigger();
    EXPECT_EQ(askedFor, grid->list().last()->text("ID"));
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('|').toStdString();
}

// 复制 of bills whose quotas are not in the tree takes the quotas from the project; pasted into
// another project the bill keeps its price.
TEST_F(EstimatorWindowTest, CopiedBillsTakeTheirQuotasInTheGridLayout)
{
    TFrmMainProject* a = open(QStringLiteral("甲"), QStringLiteral("预算"), false);
    TFrmMainProject* b = open(QStringLiteral("乙"), QStringLiteral("预算"), false);
    ASSERT_TRUE(a && b);
    TTreeNode* bill = addBills(a, 1)[0];
    mitem(a).setFocused(bill);
    applyByDoubleClick(a, "4-1-1-1");
    applyByDoubleClick(a, "1-1-1-1");
    a->CalcAllOwn();
    const QString source = bill->text("ITEM_CODE");
    const double amount = TPublicVar::StrToFloat(scalar(a, "select 合价 from 项目清单表 where item_code=?", {source.toLongLong()}));
    ASSERT_GT(amount, 0);
    const QString lines = scalar(a, "select count(*) from 清单定额人材机 where item_code=?", {source.toLongLong()});

    mitem(a).clearSelection();
    bill->setSelected(true);
    ui(a)->N12Click();  // 复制
    TTreeNode* target = addBills(b, 1)[0];
    mitem(b).setFocused(target);
    ui(b)->N14Click();  // 粘贴
    const QString pasted = scalar(b, "select item_code from 项目清单表 where 名称='挖土方1' and item_code<>?",
                                  {target->text("ITEM_CODE").toLongLong()});
    ASSERT_FALSE(pasted.isEmpty());
    EXPECT_EQ(scalar(b, "select count(*) from 清单定额表 where item_code=?", {pasted.toLongLong()}), "2");
    EXPECT_EQ(scalar(b, "select count(*) from 清单定额人材机 where item_code=?", {pasted.toLongLong()}), lines);
    EXPECT_DOUBLE_EQ(TPublicVar::StrToFloat(scalar(b, "select 合价 from 项目清单表 where item_code=?", {pasted.toLongLong()})),
                     amount);
}

// Dialogs open wide enough to show their columns and can be resized; a dialog placed by its
// caller stays there.
TEST_F(EstimatorWindowTest, DialogsShowTheirColumns)
{
    TFrmMainProject* w = open(QStringLiteral("桥'A"), QStringLiteral("预算"), true);
    ASSERT_TRUE(w);
    TTreeNode* bill = addBills(w, 1)[0];
    mitem(w).setFocused(bill);
    ui(w)->gridQDSB->ToolButton74Click();  // an equipment row, as 添加 makes it
    ASSERT_EQ(scalar(w, "select count(*) from 清单设备表"), "1");

    // 统一修改设备费: the frozen name columns leave room for 设备原价 and the four rates, which
    // can be reached and are stored.
    {
        ScopedModalHook hook([&](QDialog* d) {
            d->show();
            QApplication::processEvents();
            auto* f = qobject_cast<TFrmEdtSBF*>(d);
            QTreeView* view = f->TreeQDSB->view();
            QTreeView* frozen = f->Frozen->view();
            EXPECT_LT(d->minimumWidth(), d->maximumWidth());
            TTreeList& t = f->TreeQDSB->list();
            const QModelIndex price = f->TreeQDSB->model()->indexOf(t.first(), t.col("设备原价"));
            // 设备原价 is the last of the frozen columns; the rates scroll beside them.
            EXPECT_LT(frozen->width(), view->viewport()->width() - 100);
            EXPECT_LE(view->visualRect(price).right(), frozen->width());
            for (const char* c : {"运杂费率", "保险费率", "安装费率", "非安装费率"}) {
                const QModelIndex i = f->TreeQDSB->model()->indexOf(t.first(), t.col(QString::fromUtf8(c)));
                view->scrollTo(i);
                const QRect r = view->visualRect(i);
                EXPECT_GE(r.left(), frozen->width()) << c;
                EXPECT_LE(r.right(), view->viewport()->width()) << c;
            }
            f->TreeQDSB->model()->setData(price, "1500");
            f->TreeQDSB->model()->setData(f->TreeQDSB->model()->indexOf(t.first(), t.col("运杂费率")), "2");
            return f->OkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        TFrmEdtSBF::ShowForm(w->AdoCOn);
    }
    EXPECT_EQ(scalar(w, "select 设备原价 from 清单设备表"), "1500");
    EXPECT_EQ(scalar(w, "select 运杂费率 from 清单设备表"), "2");

    // The choice of 重套/定位 opens where its caller put it.
    {
        TFrmSelLoat f;
        f.move(37, 41);
        f.show();
        QApplication::processEvents();
        EXPECT_EQ(f.pos(), QPoint(37, 41));
    }
    // The pickers show their tick columns.
    auto tickShown = [](TItemTreeBinding* b, const char* column) {
        QTreeView* v = b->view();
        const int c = b->list().col(QString::fromUtf8(column));
        EXPECT_FALSE(v->isColumnHidden(c)) << column;
        const int right = v->header()->sectionViewportPosition(c) + v->header()->sectionSize(c);
        EXPECT_GT(v->header()->sectionViewportPosition(c), -1) << column;
        EXPECT_LE(right, v->viewport()->width()) << column;
    };
    {
        TFrmSelItem f(w->AdoCOn, w->curproject_code);
        f.show();
        QApplication::processEvents();
        tickShown(f.TreeFindItem, "SEL");
    }
    {
        TFrmSelJX f(w->AdoCOn, w->curproject_code, kBook, QString());
        f.show();
        QApplication::processEvents();
        tickShown(f.TreeDEJX, "SEL");
    }
    // 从Excel导入 can be resized and maximised.
    {
        TFrmImportExcel f;
        f.show();
        QApplication::processEvents();
        EXPECT_TRUE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_LT(f.minimumWidth(), f.maximumWidth());
        EXPECT_LT(f.minimumHeight(), f.maximumHeight());
        f.hide();  // closed before it goes, as ShowForm closes it
    }
}

// Every jump and every new row selects, shows and highlights the row with the focus.
TEST_F(EstimatorWindowTest, TheHighlightFollowsTheFocus)
{
    TFrmMainProject* w = open(QStringLiteral("桥'A"), QStringLiteral("2009清单范本"), true);
    ASSERT_TRUE(w);
    w->resize(1400, 900);
    w->show();
    const std::vector<TTreeNode*> bills = addBills(w, 2);
    bills[1]->setText("名称", QString());  // a bill without a name, for 工程自检
    TMainItem::SaveMainitemNode(w->AdoCOn, mitem(w), bills[1]);
    TItemTreeBinding* tree = w->pageBills()->TreeMitemBinding;

    // The user selects a chapter; 工程自检 lists the nameless bill; a double-click on it jumps.
    tree->view()->setCurrentIndex(tree->model()->indexOf(mitem(w).top(0), 0));
    ASSERT_EQ(mitem(w).selection(), std::vector<TTreeNode*>{mitem(w).top(0)});
    TNavCheckPage* check = TBillToolsUi::of(w)->check;
    messages().answer(MsgResult::Yes);
    check->BitBtn31->click();
    TTreeNode* kind = nullptr;
    for (TTreeNode* n : check->TreeGCZJ->list().rows())
        if (n->text("自检类型") == QStringLiteral("清单名称为空"))
            kind = n;
    ASSERT_TRUE(kind);
    check->TreeGCZJ->list().setFocused(kind);
    TTreeNode* found = nullptr;
    for (TTreeNode* n : check->TreeGCZJMX->list().rows())
        if (n->text("ITEM_CODE") == bills[1]->text("ITEM_CODE"))
            found = n;
    ASSERT_TRUE(found);
    const QModelIndex at = check->TreeGCZJMX->model()->indexOf(found, 0);
    check->TreeGCZJMX->view()->setCurrentIndex(at);
    emit check->TreeGCZJMX->view()->doubleClicked(at);
    expectHighlighted(tree, bills[1]);

    // A jump from 查找 onto a bill inside a selection of several rows leaves it the only one.
    ui(w)->N16Click();  // 全选
    ASSERT_GT(mitem(w).selectionCount(), 2);
    EXPECT_TRUE(w->DWitem(bills[0]->text("ITEM_CODE")));
    expectHighlighted(tree, bills[0]);

    // New rows on the base-price page: blank labour rows by 添加, again and again, and a blank
    // material row; each is the highlighted row in view.
    w->PageMain->setCurrentWidget(w->tabGLJ);
    TPageBasePrices* prices = w->pageBasePrices();
    struct Case {
        const char* kind;
        QWidget* tab;
    } const cases[] = {{"RG", prices->Tab人}, {"RG", prices->Tab人}, {"RG", prices->Tab人}, {"CL", prices->Tab材}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        prices->PageRCJ->setCurrentWidget(c.tab);
        prices->tab(QString::fromUtf8(c.kind))->CheckOnlyUse->setChecked(false);  // all, not only those in use
        prices->Fill(QString::fromUtf8(c.kind));
        QApplication::processEvents();
        TItemTreeBinding* b = prices->tab(QString::fromUtf8(c.kind))->Tree;
        TTreeList& l = b->list();
        ASSERT_FALSE(l.isEmpty());
        b->view()->setCurrentIndex(b->model()->indexOf(l.first(), 0));  // the user stands on the first row
        const int before = l.count();
        prices->AddRow(QString::fromUtf8(c.kind));
        QApplication::processEvents();
        EXPECT_EQ(l.count(), before + 1);
        expectHighlighted(b, l.focused());
        EXPECT_TRUE(l.focused()->text("名称").isEmpty());
    }

    // 选择混凝土: the class that lists its mixes is the highlighted one.
    ScopedModalHook hook([](QDialog* d) {
        d->show();
        QApplication::processEvents();
        auto* f = qobject_cast<TFrmSelHNT*>(d);
        EXPECT_TRUE(f->TreeHntCat->list().focused());
        if (f->TreeHntCat->list().focused())
            EXPECT_EQ(viewSelection(f->TreeHntCat), std::vector<TTreeNode*>{f->TreeHntCat->list().focused()});
        return int(QDialog::Rejected);
    });
    QString de, code, type;
    TFrmSelHNT::Showform(w->AdoCOn, kBook, w->curproject_code, de, code, type, false, true, false);
}

// A value typed at once after a click on a cell of the current row is kept; after 全选 a click
// on a selected row leaves that row alone selected; Tab goes to the next cell of the row.
TEST_F(EstimatorWindowTest, TypingIsNeverLost)
{
    TFrmMainProject* w = open(QStringLiteral("桥'A"), QStringLiteral("2009清单范本"), true);
    ASSERT_TRUE(w);
    w->resize(1400, 900);
    w->show();
    QApplication::setActiveWindow(w);
    const std::vector<TTreeNode*> bills = addBills(w, 2);
    TItemTreeBinding* tree = w->pageBills()->TreeMitemBinding;
    QTreeView* view = tree->view();
    TTreeList& t = mitem(w);
    auto cellCentre = [&](TTreeNode* n, const char* column) {
        return view->visualRect(tree->model()->indexOf(n, t.col(QString::fromUtf8(column)))).center();
    };

    // The bill is current and selected; a click on its 工程量2, then 7 and Enter at once.
    view->setCurrentIndex(tree->model()->indexOf(bills[0], 0));
    view->setFocus();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(bills[0], "工程量2"));
    QTest::keyClick(view, Qt::Key_7);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor) << "the key opened no editor";
    EXPECT_EQ(editor->text(), "7");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    QTest::qWait(QApplication::doubleClickInterval() + 50);  // the click's late editor, if any
    QApplication::processEvents();
    if (auto* late = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
        QTest::keyClick(late, Qt::Key_Return);
    EXPECT_EQ(scalar(w, "select 工程量2 from 项目清单表 where item_code=?", {bills[0]->text("ITEM_CODE").toLongLong()}), "7");

    // 全选, then a click on a selected row: that row alone stays selected.
    ui(w)->N16Click();
    ASSERT_GT(t.selectionCount(), 2);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(bills[1], "名称"));
    QApplication::processEvents();
    EXPECT_EQ(t.selection(), std::vector<TTreeNode*>{bills[1]});
    EXPECT_EQ(viewSelection(tree), std::vector<TTreeNode*>{bills[1]});
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    if (auto* late = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
        QTest::keyClick(late, Qt::Key_Escape);

    // Tab in the 编号 editor goes on to 名称 of the same row, in an editor.
    const QModelIndex no = tree->model()->indexOf(bills[1], t.col("编号"));
    view->setCurrentIndex(no);
    view->edit(no);
    auto* noEditor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(noEditor);
    QTest::keyClick(noEditor, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(view->currentIndex().row(), no.row());
    EXPECT_EQ(view->currentIndex().parent(), no.parent());
    EXPECT_EQ(view->currentIndex().column(), t.col("名称"));
    auto* nameEditor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(nameEditor);
    EXPECT_TRUE(view->viewport()->isAncestorOf(nameEditor));
}

namespace {

// As a user types into a grid: a click on a cell of the current row, the text at once, Enter.
// The click's late editor, if one still comes, is cancelled. False when the key opened no editor.
bool typeInto(QTreeView* view, const QModelIndex& cell, const QString& text)
{
    view->scrollTo(cell);
    view->setCurrentIndex(cell);
    view->setFocus();
    QApplication::processEvents();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    QTest::keyClick(view, text.at(0).toLatin1());
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!editor || !view->isAncestorOf(editor))
        return false;
    QTest::keyClicks(editor, text.mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    if (auto* late = qobject_cast<QLineEdit*>(QApplication::focusWidget()); late && view->isAncestorOf(late))
        QTest::keyClick(late, Qt::Key_Escape);
    QApplication::processEvents();
    return true;
}

}  // namespace

// Every editable grid of the project window takes a value typed at once after a click and
// stores it on Enter, as the bill tree does.
TEST_F(EstimatorWindowTest, EveryEditableGridTypesLikeTheBillTree)
{
    TFrmMainProject* w = open(QStringLiteral("桥'A"), QStringLiteral("预算"), false);
    ASSERT_TRUE(w);
    w->resize(1400, 900);
    w->show();
    QApplication::setActiveWindow(w);
    const std::vector<TTreeNode*> bills = addBills(w, 2);
    TPageBills* page = w->pageBills();
    TBillPageUi* u = ui(w);
    mitem(w).setFocused(bills[0]);
    applyByDoubleClick(w, "4-1-1-1");
    TItemTreeBinding* qdde = u->TreeQDDE;
    ASSERT_EQ(qdde->list().count(), 1);
    const qint64 quotaId = qdde->list().first()->text("ID").toLongLong();
    const qint64 billCode = bills[0]->text("ITEM_CODE").toLongLong();
    const qint64 otherCode = bills[1]->text("ITEM_CODE").toLongLong();

    struct Grid {
        const char* name;
        std::function<TItemTreeBinding*()> prepare;  // shows the grid, returns it with its row focused
        const char* column;
        const char* typed;
        const char* expected;  // what is stored (a number is compared as a number)
        std::function<QString()> stored;
    };
    // Keys read before typing: a stored edit reloads the rows of its grid.
    QString lineKey, lineType, materialDe, materialCode;
    const std::vector<Grid> grids = {
        {"bill tree",
         [&] {
             mitem(w).setFocused(bills[0]);
             return page->TreeMitemBinding;
         },
         "名称", "PUMP", "PUMP", [&] { return scalar(w, "select 名称 from 项目清单表 where item_code=?", {billCode}); }},
        {"定额计算",
         [&] {
             mitem(w).setFocused(bills[0]);
             page->PageBot->setCurrentWidget(page->cxTabSheet2);
             qdde->list().setFocused(qdde->list().first());
             return qdde;
         },
         "量计算式", "5", "5/1000", [&] { return scalar(w, "select 量计算式 from 清单定额表 where item_code=?", {billCode}); }},
        {"定额人材机",
         [&] {
             page->PageBot->setCurrentWidget(page->Tab人材机);
             TItemTreeBinding* b = w->quotaApply()->page()->TreeQDDErcjBinding;
             TTreeNode* line = b->list().first();
             lineKey = line->text("KEY_CODE");
             lineType = line->text("XIAO_TYPE");
             b->list().setFocused(line);
             return b;
         },
         "自定消耗", "2", "2",
         [&] {
             return scalar(w, "select 自定消耗 from 清单定额人材机 where item_code=? and ID=? and KEY_CODE=? and XIAO_TYPE=?",
                           {billCode, quotaId, lineKey.toLongLong(), lineType});
         }},
        {"数量*单价",
         [&] {
             mitem(w).setFocused(bills[1]);
             page->PageBot->setCurrentWidget(page->tabQDA);
             u->gridQDA->ToolButton70Click();
             TTreeList& l = u->TreeQDA->list();
             if (!l.focused() && !l.isEmpty())
                 l.setFocused(l.first());
             return u->TreeQDA;
         },
         "名称", "FEE", "FEE", [&] { return scalar(w, "select 名称 from 清单明细构成项 where item_code=?", {otherCode}); }},
        {"设备计算",
         [&] {
             mitem(w).setFocused(bills[1]);
             page->PageBot->setCurrentWidget(page->Tab设备计算);
             u->gridQDSB->ToolButton74Click();
             TTreeList& l = u->TreeQDSB->list();
             if (!l.focused() && !l.isEmpty())
                 l.setFocused(l.first());
             return u->TreeQDSB;
         },
         "设备原价", "1000", "1000", [&] { return scalar(w, "select 设备原价 from 清单设备表 where item_code=?", {otherCode}); }},
        {"人工",
         [&] {
             w->PageMain->setCurrentWidget(w->tabGLJ);
             TPageBasePrices* p = w->pageBasePrices();
             p->PageRCJ->setCurrentWidget(p->Tab人);
             p->Fill(QStringLiteral("RG"));
             TItemTreeBinding* b = p->tab(QStringLiteral("RG"))->Tree;
             b->list().setFocused(b->list().first());
             return b;
         },
         "预算价", "123", "123",
         [&] {
             TTreeNode* n = w->pageBasePrices()->list(QStringLiteral("RG")).first();
             return scalar(w, "select 预算价 from 人材机代码 where xiao_type='RG' and de_no=? and xiao_code=?",
                           {n->text("DE_NO").toLongLong(), n->text("XIAO_CODE").toLongLong()});
         }},
        {"材料运杂费",
         [&] {
             TPageBasePrices* p = w->pageBasePrices();
             p->PageRCJ->setCurrentWidget(p->Tab材);
             p->tab(QStringLiteral("CL"))->CheckOnlyUse->setChecked(false);
             p->Fill(QStringLiteral("CL"));
             TItemTreeBinding* cl = p->tab(QStringLiteral("CL"))->Tree;
             TTreeNode* material = cl->list().first();
             materialDe = material->text("DE_NO");
             materialCode = material->text("XIAO_CODE");
             cl->list().setFocused(material);
             // 计算 ticked as a click on the tick does: the build-up panel opens.
             cl->model()->setData(cl->model()->indexOf(material, cl->list().col("计算")), Qt::Checked,
                                  Qt::CheckStateRole);
             p->PageClitem->AddYzf();
             QApplication::processEvents();
             return p->PageClitem->TreeCLYZF;
         },
         "运距", "12", "12",
         [&] {
             return scalar(w, "select 运距 from 材料运杂费计算表 where de_no=? and xiao_code=?",
                           {materialDe.toLongLong(), materialCode.toLongLong()});
         }},
    };
    for (const Grid& g : grids) {
        SCOPED_TRACE(g.name);
        TItemTreeBinding* b = g.prepare();
        ASSERT_TRUE(b);
        // What the preparation wrote is followed, and the grid refilled, before the click.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        TTreeNode* row = b->list().focused();
        ASSERT_TRUE(row);
        ASSERT_TRUE(b->view()->isVisible());
        const QModelIndex cell = b->model()->indexOf(row, b->list().col(QString::fromUtf8(g.column)));
        ASSERT_TRUE(typeInto(b->view(), cell, QString::fromUtf8(g.typed))) << "the key opened no editor";
        const QString stored = g.stored();
        bool numeric = false;
        const double expected = QString::fromUtf8(g.expected).toDouble(&numeric);
        if (numeric)
            EXPECT_DOUBLE_EQ(TPublicVar::StrToFloat(stored), expected) << stored.toStdString();
        else
            EXPECT_EQ(stored, QString::fromUtf8(g.expected));
    }

    // The fee table: a rate typed into its cell is the project's.
    w->PageMain->setCurrentWidget(w->TabSheet4);
    QApplication::processEvents();
    TPageFeeParams* fee = w->pageFeeParams();
    const int column = TQfTree::columnNames().indexOf(QStringLiteral("TreeQF冬季施工"));
    const QModelIndex rate = fee->TreeQF->model()->index(0, column);
    ASSERT_TRUE(typeInto(fee->TreeQF, rate, QStringLiteral("1.5")));
    EXPECT_DOUBLE_EQ(TPublicVar::StrToFloat(scalar(w, "select 冬季施工 from 费率主表 where 费率编号=?",
                                                   {fee->QfRows.text(0, QStringLiteral("TreeQF费率编号")).toLongLong()})),
                     1.5);
}

// After 删除 the row the tree stands on is the highlighted one, so the next 删除 asks about it
// and deletes it.
TEST_F(EstimatorWindowTest, TheRowLeftAfterADeleteIsTheHighlightedOne)
{
    TFrmMainProject* w = open(QStringLiteral("桥'A"), QStringLiteral("2009清单范本"), true);
    ASSERT_TRUE(w);
    w->resize(1400, 900);
    w->show();
    QApplication::setActiveWindow(w);
    const std::vector<TTreeNode*> bills = addBills(w, 3);
    TItemTreeBinding* tree = w->pageBills()->TreeMitemBinding;
    tree->view()->setFocus();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TTreeNode* row = round == 0 ? bills[1] : mitem(w).focused();
        ASSERT_TRUE(row);
        if (round == 0)
            tree->view()->setCurrentIndex(tree->model()->indexOf(row, 0));  // as a click selects it
        const QString code = row->text("ITEM_CODE");
        const int before = mitem(w).count();
        messages().clear();
        ui(w)->ToolButton7Click();
        QApplication::processEvents();
        EXPECT_FALSE(messages().shown.empty()) << "no question";
        EXPECT_LT(mitem(w).count(), before);
        EXPECT_EQ(scalar(w, "select count(*) from 项目清单表 where item_code=?", {code.toLongLong()}), "0");
        TTreeNode* left = mitem(w).focused();
        ASSERT_TRUE(left);
        expectHighlighted(tree, left);
    }
}

// The grids below the tree show their numbers in the project's places (a quota's unit price as
// the tree shows it, 2172.50 and not 2172.5), and an opened project stands on a highlighted row.
TEST_F(EstimatorWindowTest, GridsShowTheProjectsPlacesAndAnOpenedProjectHighlightsARow)
{
    TFrmMainProject* w = open(QStringLiteral("桥'A"), QStringLiteral("预算"), false);
    ASSERT_TRUE(w);
    w->resize(1400, 900);
    w->show();
    QApplication::processEvents();
    TItemTreeBinding* tree = w->pageBills()->TreeMitemBinding;
    ASSERT_TRUE(mitem(w).focused());
    expectHighlighted(tree, mitem(w).focused());

    const std::vector<TTreeNode*> bills = addBills(w, 1);
    mitem(w).setFocused(bills[0]);
    applyByDoubleClick(w, "4-1-1-1");
    TItemTreeBinding* qdde = ui(w)->TreeQDDE;
    ASSERT_EQ(qdde->list().count(), 1);
    TTreeNode* q = qdde->list().first();
    struct Case {
        const char* column;
        QString places;
    } const cases[] = {{"建安单价", w->LEN_DE_建安单价}, {"建安费", w->LEN_DE_各项费用}, {"工程量", w->LEN_DE_工程量}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const double v = TPublicVar::StrToFloat(q->text(c.column));
        ASSERT_NE(v, 0);
        const int places = c.places.toInt();
        EXPECT_EQ(qdde->model()->data(qdde->model()->indexOf(q, qdde->list().col(QString::fromUtf8(c.column)))).toString(),
                  QString::number(TPublicVar::RoundFloat(v, places), 'f', places));
    }
}
