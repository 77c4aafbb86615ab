// The project window as an estimator meets it, offscreen, on projects made by the new-project
// path: the choose buttons of the bill tree, where imported and pasted rows land, the sums after a
// deletion, the places of the tree, the status bar, the fee table, the base prices and the
// resource lines, and the report category a tender project starts on.

#include "bill_page_ui.h"
#include "bill_tree_delegate.h"
#include "copy_type.h"
#include "item_tree_binding.h"
#include "main_item.h"
#include "page_base_prices.h"
#include "page_bills.h"
#include "page_de_rcj.h"
#include "page_fee_params.h"
#include "page_reports.h"
#include "project_data.h"
#include "project_window.h"
#include "projectwin_fixture.h"
#include "property_grid.h"
#include "public_var.h"
#include "quota_apply.h"
#include "rcj_kind_tab.h"
#include "sys_settings.h"
#include "report_tree_panel.h"
#include "test_support.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTreeView>

namespace {

// The quota book that open() hands to InitData for each project of these tests.
const QString kBook = QStringLiteral("部颁公路工程预算定额(2007).mdb");

// Runs each test on a project created by InitData and opened in a real window, with a StatusFrame
// receiving the status texts. The helpers find rows by code or name, import rows and type bills
// through the same handlers the window uses, so the tests can compare the tree with the database
// and the status bar.
class EstimatorPagesTest : public TarvoTest {
protected:
    void TearDown() override
    {
        // The window goes first, while the frame it reports to is still linked.
        w.reset();
        Tcopytype::FreeFAryPde_item();
        SetFrmMainLink(nullptr);
        TarvoTest::TearDown();
    }
    // A project of the type made and opened as the program does it.
    void open(const QString& type)
    {
        SetFrmMainLink(&frame);
        const QString path = programDir() + QStringLiteral("/工程文件/") + type + QStringLiteral("/桥'A.NGL");
        {
            // The block destroys this connection before the window opens the same file.
            db::Connection c = createEmptyProject(path);
            QString err;
            // A failed ASSERT leaves only open(), not the calling test, and w then stays null.
            ASSERT_TRUE(TCreateProDataBase::InitData(c, QStringLiteral("部颁费率文件(2007)"), type, kBook,
                                                     QStringLiteral("318"), QStringLiteral("桥'A"), QStringLiteral("T"),
                                                     &err))
                << err.toStdString();
        }
        w.reset(TFrmMainProject::OpenProject(path, QStringLiteral("桥'A"), type));
        ASSERT_TRUE(w) << messages().texts().join('|').toStdString();
        w->PageMain->setCurrentWidget(w->Tabzaojiashu);
        // Drops whatever was reported while opening, so a test sees only the messages of its own
        // steps.
        messages().clear();
    }
    TTreeList& mitem() { return w->pageBills()->mitem(); }
    TBillPageUi* ui() { return TBillPageUi::of(w.get()); }
    // Gives the first match in the order of rows(), or null when no row has the code.
    TTreeNode* byCode(const char* daihao)
    {
        for (TTreeNode* n : mitem().rows())
            if (n->text("代号") == QString::fromUtf8(daihao))
                return n;
        return nullptr;
    }
    // Names need not be unique: after a paste two rows share one, and the first in the order of
    // rows() is returned.
    TTreeNode* byName(const QString& name)
    {
        for (TTreeNode* n : mitem().rows())
            if (n->text("名称") == name)
                return n;
        return nullptr;
    }
    // Direct children only, in tree order, so a comparison checks the order as well as the
    // membership.
    QStringList childNames(TTreeNode* n)
    {
        QStringList out;
        for (int i = 0; i < n->childCount(); ++i)
            out << n->child(i)->text("名称");
        return out;
    }
    // Builds one import row. Its codes count only within the batch: a parent of -1 marks a top
    // row, any other parent names the ITEM_CODE of another row in the same batch.
    static Titem row(const char* code, const char* parent, const char* name, const char* qty = "1")
    {
        Titem t;
        t.ITEM_CODE = QString::fromUtf8(code);
        t.PARENT_ID = QString::fromUtf8(parent);
        t.名称 = QString::fromUtf8(name);
        t.单位 = QStringLiteral("m3");
        t.工程量 = QString::fromUtf8(qty);
        return t;
    }
    // No target is passed on; the importer goes by the focused row of the tree, so callers set the
    // focus first.
    void importRows(AryPitem rows)
    {
        TMainItem::ImportExcelTree(w->AdoCOn, mitem(), rows, w->F定额UP, w->curproject_code, w->Fdbname, 2, 2, true);
    }
    // A bill under `parent` with quantity and unit price typed in as the user does.
    TTreeNode* typedBill(TTreeNode* parent, const QString& name, const QString& qty, const QString& price)
    {
        // AddChildNode takes no parent either and works from the focus. It may return null, which
        // is passed on to the caller.
        mitem().setFocused(parent);
        TTreeNode* b = TMainItem::AddChildNode(w->AdoCOn, mitem(), w->curproject_code, w->F定额UP);
        if (!b)
            return nullptr;
        // Setting the text alone is not an edit by the user. The change flag and the call of the
        // edit handler complete it, in that order, so that the handler finds the new text and the
        // flag already set.
        auto type = [&](const char* column, const QString& value) {
            b->setText(QString::fromUtf8(column), value);
            w->TreeMitemHasChange = true;
            ui()->TreeMitemEdited(b, QString::fromUtf8(column));
        };
        type("名称", name);
        type("工程量", qty);
        type("综合单价", price);
        return b;
    }
    // Reads the cell of the tree, not the database, so it shows whether the tree itself was
    // refreshed.
    double amount(TTreeNode* n) { return TPublicVar::StrToFloat(n->text("合价")); }
    // Counts the characters after the point: "42000.00" gives 2, and a text without a point gives
    // 0.
    static int decimals(const QString& number)
    {
        const qsizetype dot = number.indexOf(QLatin1Char('.'));
        return dot < 0 ? 0 : int(number.size() - dot - 1);
    }

    // Declared before w, so it outlives the window when the members are destroyed in reverse
    // order.
    StatusFrame frame;
    std::unique_ptr<TFrmMainProject> w;
};

}  // namespace

TEST_F(EstimatorPagesTest, ChooseButtonsOfCodeAndFeeClassShowAnIcon)
{
    open(QStringLiteral("2009清单范本"));
    QTreeView* view = w->pageBills()->TreeMitem;
    TItemTreeBinding* b = TItemTreeBinding::of(view);
    ASSERT_TRUE(b);
    TTreeNode* chapter = byCode("Z200");
    ASSERT_TRUE(chapter);
    for (const char* column : {"代号", "取费类别"}) {
        const QModelIndex i = b->model()->indexOf(chapter, mitem().col(QString::fromUtf8(column)));
        // The delegate is asked for the editor directly, with no editing session in the view; the
        // pointer frees it at the end of each round.
        std::unique_ptr<QWidget> editor(view->itemDelegate()->createEditor(view->viewport(), QStyleOptionViewItem(), i));
        auto* line = qobject_cast<QLineEdit*>(editor.get());
        ASSERT_TRUE(line) << column;
        ASSERT_EQ(line->actions().size(), 1) << column;
        EXPECT_FALSE(line->actions().front()->icon().isNull()) << column;
        // A QIcon made from a file name is not null even if the file does not exist, so the icon
        // is also rendered to prove that there is a picture.
        EXPECT_FALSE(line->actions().front()->icon().pixmap(16, 16).toImage().isNull()) << column;
    }
}

TEST_F(EstimatorPagesTest, ImportedRowsGoUnderTheFocusedChapterInOrder)
{
    open(QStringLiteral("2009清单范本"));
    TTreeNode* chapter = byCode("Z200");
    ASSERT_TRUE(chapter);
    // Taken before the import, because the new rows must follow the chapter's existing children.
    const QStringList before = childNames(chapter);
    mitem().setFocused(chapter);
    // Two top rows with a child between them, as 识别层次 gives them.
    importRows({row("0", "-1", "甲"), row("1", "0", "甲一"), row("2", "-1", "乙")});
    EXPECT_TRUE(messages().shown.empty());
    EXPECT_EQ(childNames(chapter), before + QStringList({"甲", "乙"}));
    TTreeNode* jia = byName("甲");
    ASSERT_TRUE(jia);
    EXPECT_EQ(childNames(jia), QStringList{"甲一"});
    // The total row must remain the last top row, so nothing was appended behind it.
    EXPECT_EQ(mitem().top(mitem().topCount() - 1)->text("代号"), "TOTAL");
    // The batch's -1 must not reach the database; a top row gets the code of the chapter it landed
    // in.
    EXPECT_EQ(db::toText(w->AdoCOn.scalar("select PARENT_ID from 项目清单表 where 名称='乙'")), chapter->text("ITEM_CODE"));

    // Beside a bill inside a chapter: right after it, still in order.
    TTreeNode* first = chapter->child(0);
    mitem().setFocused(first);
    importRows({row("0", "-1", "丙"), row("1", "0", "丙一"), row("2", "-1", "丁")});
    // 丙一 is missing from the expected list because it sits one level deeper, under 丙.
    EXPECT_EQ(childNames(chapter).mid(0, 3), (QStringList{first->text("名称"), "丙", "丁"}));

    // On the total row the rows would be outside every chapter: asked first, No leaves the tree.
    const int count = mitem().count();
    mitem().setFocused(byCode("TOTAL"));
    messages().answer(MsgResult::No);
    importRows({row("0", "-1", "戊")});
    EXPECT_TRUE(messages().contains(QStringLiteral("不在任何章节之下")));
    // The count covers the whole tree, so a row added anywhere would show.
    EXPECT_EQ(mitem().count(), count);
    EXPECT_FALSE(byName("戊"));
}

TEST_F(EstimatorPagesTest, PastedBillsGoUnderTheFocusedChapter)
{
    open(QStringLiteral("2009清单范本"));
    TTreeNode* from = byCode("Z100");
    TTreeNode* bill = typedBill(from, QStringLiteral("便道"), QStringLiteral("2"), QStringLiteral("100"));
    ASSERT_TRUE(bill);
    // Leaves the bill as the only selected row, so nothing else can be copied along with it.
    mitem().clearSelection();
    bill->setSelected(true);
    mitem().setFocused(bill);
    ui()->N12Click();  // 复制
    TTreeNode* chapter = byCode("Z300");
    // The focus moves between copy and paste, because it decides where the pasted bill goes.
    mitem().setFocused(chapter);
    ui()->N14Click();  // 粘贴
    // Without a child the next line would ask for index -1.
    ASSERT_TRUE(chapter->childCount() > 0);
    TTreeNode* pasted = chapter->child(chapter->childCount() - 1);
    EXPECT_EQ(pasted->text("名称"), "便道");
    // The tree could look right while the stored parent is wrong, and the stored one is what a
    // reopened project reads.
    EXPECT_EQ(db::toText(w->AdoCOn.scalar("select PARENT_ID from 项目清单表 where item_code=?", {pasted->text("ITEM_CODE")})),
              chapter->text("ITEM_CODE"));
    // Counted in its chapter, as the bill it was copied from is in its own.
    EXPECT_DOUBLE_EQ(amount(chapter), amount(pasted));
    EXPECT_DOUBLE_EQ(amount(pasted), amount(byName(QStringLiteral("便道"))));
}

TEST_F(EstimatorPagesTest, DeletingABillRecalculatesItsChapterTheTotalAndTheStatusBar)
{
    open(QStringLiteral("2009清单范本"));
    // The sums below follow each edit only while this setting is on, so the test stops here if it
    // is off.
    ASSERT_TRUE(RealtimeCalc);
    TTreeNode* chapter = byCode("Z200");
    TTreeNode* a = typedBill(chapter, QStringLiteral("挖土方"), QStringLiteral("10"), QStringLiteral("5"));
    TTreeNode* b = typedBill(chapter, QStringLiteral("挖石方"), QStringLiteral("20"), QStringLiteral("3"));
    ASSERT_TRUE(a && b);
    // 10 × 5 + 20 × 3 = 110; deleting the first bill leaves 60.
    EXPECT_DOUBLE_EQ(amount(chapter), 110);
    const double totalBefore = amount(byCode("TOTAL"));
    mitem().clearSelection();
    a->setSelected(true);
    mitem().setFocused(a);
    ui()->ToolButton7Click();  // 删除, answered Yes
    EXPECT_FALSE(byName(QStringLiteral("挖土方")));
    EXPECT_DOUBLE_EQ(amount(chapter), 60);
    const double totalAfter = amount(byCode("TOTAL"));
    // The total holds more than the bills, such as the provisional sum, so only its direction is
    // checked here. The next two lines then require the database and the status bar to agree with
    // the tree.
    EXPECT_LT(totalAfter, totalBefore);
    EXPECT_DOUBLE_EQ(TProjectData::ProjectTotal(w->AdoCOn), totalAfter);
    EXPECT_EQ(frame.panels.value(3), TProjectData::TotalStatusText(totalAfter, 2));
}

TEST_F(EstimatorPagesTest, StatusBarShowsTheTotalInThePlacesOfTheTotal)
{
    open(QStringLiteral("2009清单范本"));
    // A whole total (40000 of bills and 5% provisional sum): shown with its two places all the same.
    typedBill(byCode("Z200"), QStringLiteral("挖土方"), QStringLiteral("1"), QStringLiteral("40000"));
    w->SetproTotal();
    const QString text = frame.panels.value(3);
    // Captures the number between the label and the first 元, leaving out the capitals that follow.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^工程总造价:([0-9.]+)元")).match(text);
    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
    EXPECT_EQ(decimals(m.captured(1)), 2) << text.toStdString();
    EXPECT_DOUBLE_EQ(m.captured(1).toDouble(), amount(byCode("TOTAL")));
    // 40000 × 1.05 = 42000, a whole amount that would lose its zeros if it were written in its
    // shortest form.
    EXPECT_EQ(m.captured(1), QStringLiteral("42000.00"));
}

TEST_F(EstimatorPagesTest, NewPlacesFromProjectSettingsReachTheBillTree)
{
    open(QStringLiteral("2009清单范本"));
    TTreeNode* b = typedBill(byCode("Z200"), QStringLiteral("挖土方"), QStringLiteral("3"), QStringLiteral("1.5"));
    ASSERT_TRUE(b);
    // A reference into the delegate, so the places that SetLen changes are seen below without
    // fetching the look again.
    const TBillTreeLook& look = ui()->delegate->look;
    // 3 × 1.5 = 4.5, shown with the two places of a new project.
    EXPECT_EQ(TBillTreeDelegate::DisplayText(b, QStringLiteral("合价"), look), "4.50");
    // What 工程设置 stores, then the window re-reads its places.
    w->AdoCOn.exec("update 费率参数设定值 set LEN_QD_金额=0, LEN_QD_数量=1, LEN_QD_综合单价=1");
    // The update alone changes only the table; this call brings the new places to the delegate.
    w->SetLen();
    EXPECT_EQ(TBillTreeDelegate::DisplayText(b, QStringLiteral("工程量"), look), "3.0");
    EXPECT_EQ(TBillTreeDelegate::DisplayText(b, QStringLiteral("综合单价"), look), "1.5");
    // The amount 4.5 without places is rounded up to 5; rounding half to even would give 4.
    EXPECT_EQ(TBillTreeDelegate::DisplayText(b, QStringLiteral("合价"), look), "5");
}

TEST_F(EstimatorPagesTest, FeeTableShowsRatesInTheirPlacesAndTheFeeStandardWhole)
{
    open(QStringLiteral("2009清单范本"));
    w->resize(1280, 800);
    // Column and editor widths mean something only after a layout, so the window gets a fixed
    // size, is shown and has its events processed before anything is measured.
    w->show();
    w->PageMain->setCurrentWidget(w->TabSheet4);
    QApplication::processEvents();
    TPageFeeParams* fee = w->pageFeeParams();
    QAbstractItemModel* m = fee->TreeQF->model();
    int rates = 0;
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 2; c < m->columnCount(); ++c) {
            const QString shown = m->index(r, c).data().toString();
            if (shown.isEmpty())
                continue;
            // Counts the cells really checked. Empty ones are skipped, and a table with no rates
            // at all would otherwise pass unnoticed.
            ++rates;
            EXPECT_EQ(decimals(shown), 4) << shown.toStdString();
            EXPECT_TRUE(m->index(r, c).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
        }
    EXPECT_GT(rates, 0);
    // The fee standard's text fits its cell.
    TPropertyGrid* grid = fee->cxVerticalGrid2;
    const QString standard = grid->value(QStringLiteral("费率标准"));
    ASSERT_FALSE(standard.isEmpty());
    QWidget* editor = grid->editor(QStringLiteral("费率标准"));
    ASSERT_TRUE(editor);
    // The editor must be at least 20 pixels wider than the text in its own font.
    EXPECT_GE(editor->width(), editor->fontMetrics().horizontalAdvance(standard) + 20)
        << standard.toStdString() << " in " << editor->width();
    // ... and the fee table keeps the rest of the page.
    EXPECT_GT(fee->TreeQF->width(), 600);
}

TEST_F(EstimatorPagesTest, BasePricesAndResourceLinesShowTheProjectsPlaces)
{
    open(QStringLiteral("预算"));
    // Base prices: 预算价 in LEN_GLJ_预算价 (2 in a new project).
    w->PageMain->setCurrentWidget(w->tabGLJ);
    TPageBasePrices* p = w->pageBasePrices();
    TRcjKindTab* rg = p->tab(QStringLiteral("RG"));
    p->PageRCJ->setCurrentWidget(rg);
    // Cleared before the list is read, as the test needs at least one row to look at.
    rg->CheckOnlyUse->setChecked(false);
    ASSERT_GT(rg->list().count(), 0);
    TItemTreeModel* rm = rg->Tree->model();
    const QString price = rm->indexOf(rg->list().first(), rg->list().col(QStringLiteral("预算价"))).data().toString();
    EXPECT_EQ(decimals(price), 2) << price.toStdString();

    // Resource lines: consumptions in LEN_GLJ_消耗量 (3), prices in at least LEN_GLJ_预算价 (2) and
    // in the places they are computed with (up to 6), amounts in LEN_DE_各项费用 (2); the name
    // column as wide as the name.
    TPageDeRcj* page = w->quotaApply()->page();
    TTreeList& l = page->rcj();
    const QString name = QStringLiteral("M7.5水泥砂浆砌片石护坡（含勾缝及养护）");
    {
        // The update object lives only in this block, so the update has ended before the model is
        // read.
        TTreeUpdate u(l);
        TTreeNode* n = l.add();
        n->setText("XIAO_TYPE", "CL");
        n->setText("名称", name);
        // The values carry more digits than are shown, so each column has to round: 1.23456789 to
        // 1.235, 3.14159265 to 3.141593 and 12.3456 to 12.35.
        n->setText("定额消耗", "1.23456789");
        n->setText("调整结果", "1.23456789");
        n->setText("单价", "3.14159265");
        n->setText("合价", "12.3456");
    }
    TItemTreeModel* m = page->TreeQDDErcjBinding->model();
    // Reads through the model, which returns the formatted text, whereas the node holds the full
    // text set above.
    auto shown = [&](const char* column) { return m->indexOf(l.first(), l.col(QString::fromUtf8(column))).data().toString(); };
    EXPECT_EQ(shown("定额消耗"), "1.235");
    EXPECT_EQ(shown("调整结果"), "1.235");
    EXPECT_EQ(shown("单价"), "3.141593");
    EXPECT_EQ(shown("合价"), "12.35");
    QTreeView* v = page->TreeQDDErcj;
    EXPECT_GE(v->columnWidth(l.col(QStringLiteral("名称"))), v->fontMetrics().horizontalAdvance(name));
}

TEST_F(EstimatorPagesTest, ReportPageOfATenderProjectStartsOnTheTenderReports)
{
    open(QStringLiteral("2009清单范本"));
    w->PageMain->setCurrentWidget(w->Tab报表输出);
    // No category is chosen by the test; the project type passed to open() decides it. The next
    // test makes the same check with 预算.
    EXPECT_EQ(w->pageReports()->GroupBox5->categories()->currentText(), QStringLiteral("招投标报表"));
}

TEST_F(EstimatorPagesTest, ReportPageOfAnEstimateStartsOnTheEstimateReports)
{
    open(QStringLiteral("预算"));
    w->PageMain->setCurrentWidget(w->Tab报表输出);
    EXPECT_EQ(w->pageReports()->GroupBox5->categories()->currentText(), QStringLiteral("概预算报表"));
}

namespace {
// Kept outside the test because the hook is a plain function pointer, and a lambda that captures a
// local variable cannot be converted to one.
int g_waits = 0;
}

TEST_F(EstimatorPagesTest, FeeParameterCascadesShowTheWaitCursor)
{
    open(QStringLiteral("2009清单范本"));
    w->PageMain->setCurrentWidget(w->TabSheet4);
    TPropertyGrid* grid = w->pageFeeParams()->cxVerticalGrid2;
    const QString current = grid->value(QStringLiteral("冬季施工"));
    // Ends up as the last item that is neither empty nor the current value, so that the commit is
    // a real change.
    QString other;
    for (const QString& item : grid->items(QStringLiteral("冬季施工")))
        if (!item.isEmpty() && item != current)
            other = item;
    ASSERT_FALSE(other.isEmpty());
    // The hook is static, so the previous one is saved and put back for the tests that follow.
    auto* const saved = TPublicVar::beginWaitHook;
    g_waits = 0;
    TPublicVar::beginWaitHook = [](QWidget*) { ++g_waits; };
    // EXPECT rather than ASSERT: a failure here must not skip the line that restores the hook.
    EXPECT_TRUE(grid->commitText(QStringLiteral("冬季施工"), other));
    TPublicVar::beginWaitHook = saved;
    EXPECT_GT(g_waits, 0);
}
