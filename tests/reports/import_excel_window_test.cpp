// "从Excel导入" and "切换Sheet页", driven offscreen.

#include "frm_import_excel.h"
#include "frm_sel_sheet.h"
#include "item_tree_binding.h"
#include "modal_runner.h"
#include "test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

namespace {

// TARVO_FIXTURES_DIR must be defined as a string literal, since it is joined to "/" by literal
// concatenation at compile time.
QString fixture(const char* name) { return QStringLiteral(TARVO_FIXTURES_DIR "/") + QString::fromUtf8(name); }

// The file chooser is a static member of the form, so a replacement would outlive its test. Each
// test gets a new fixture object, which saves the chooser on construction and puts it back in
// TearDown.
class ImportExcelWindowTest : public TarvoTest {
protected:
    void TearDown() override
    {
        TFrmImportExcel::chooseExcelFile = m_chooser;
        TarvoTest::TearDown();
    }
    std::function<QString(QWidget*)> m_chooser = TFrmImportExcel::chooseExcelFile;
};

QString header(TFrmImportExcel* f, int column)
{
    return f->cxTreeList1->model()->headerData(column, Qt::Horizontal).toString();
}

}  // namespace

TEST_F(ImportExcelWindowTest, OpensASheetSwitchesSheetsAndReturnsTheTickedRows)
{
    // Answers with the fixture's path, so no real file dialog has to be driven.
    TFrmImportExcel::chooseExcelFile = [](QWidget*) { return fixture("import_small.xls"); };
    int sheetDialogs = 0;
    // The hook runs once for the import form and again, nested inside that call, whenever a click
    // in the form opens the sheet dialog. The sheet dialog is therefore told apart first, by its
    // type.
    ScopedModalHook hook([&](QDialog* d) {
        if (auto* sel = qobject_cast<TFrmSelSheet*>(d)) {
            ++sheetDialogs;
            EXPECT_EQ(sel->cxTreeList1->topLevelItemCount(), 2);
            sel->BtnOK->click();  // no line focused: stays open
            EXPECT_NE(sel->result(), QDialog::Accepted);
            sel->cxTreeList1->setCurrentItem(sel->cxTreeList1->topLevelItem(sheetDialogs == 1 ? 1 : 0));
            sel->BtnOK->click();
            return sel->result();
        }
        auto* f = qobject_cast<TFrmImportExcel*>(d);
        EXPECT_TRUE(f);
        // EXPECT_TRUE records a failure but does not stop the lambda, so a null form has to leave
        // here before it is used.
        if (!f)
            return int(QDialog::Rejected);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("从Excel导入"));
        // 导入 without roles refuses.
        f->cxButton8->click();
        EXPECT_NE(f->result(), QDialog::Accepted);
        EXPECT_TRUE(messages().contains(QStringLiteral("你还没有对应列")));

        f->cxButton3->click();
        EXPECT_FALSE(f->ProgressBar1->isVisible());
        EXPECT_EQ(f->ComboBox1->count(), 2);
        EXPECT_EQ(f->ComboBox1->currentText(), QStringLiteral("清单"));
        EXPECT_FALSE(f->ComboBox1->isEnabled());
        // The same grid object is refilled on a sheet switch, so this reference serves for all the
        // counts below.
        TTreeList& grid = f->logic().grid();
        EXPECT_EQ(grid.count(), 7);

        // Another sheet and back.
        f->cxButton4->click();
        EXPECT_EQ(f->ComboBox1->currentText(), QStringLiteral("第二页"));
        EXPECT_EQ(grid.count(), 2);
        f->cxButton4->click();
        EXPECT_EQ(f->ComboBox1->currentText(), QStringLiteral("清单"));
        EXPECT_EQ(grid.count(), 7);

        // Roles from the header menu.
        f->headerClicked(0, false);
        EXPECT_EQ(f->SelColIndex, -1);  // the tick column has no roles
        f->headerClicked(2, false);
        // A role goes to the column whose header was clicked last, so every headerClicked call
        // must come before its action.
        f->roleAction(TImportRole::编号)->trigger();
        f->headerClicked(3, false);
        f->roleAction(TImportRole::名称)->trigger();
        f->headerClicked(5, false);
        f->roleAction(TImportRole::工程量)->trigger();
        EXPECT_EQ(header(f, 2), QStringLiteral("编号"));
        EXPECT_EQ(header(f, 5), QStringLiteral("工程量"));
        EXPECT_EQ(header(f, 6), QStringLiteral("选择对应列"));
        f->headerClicked(5, false);
        f->N13->trigger();
        EXPECT_EQ(header(f, 5), QStringLiteral("选择对应列"));
        // No new header click is needed: column 5 is still the selected one after its role was
        // cleared.
        f->roleAction(TImportRole::工程量)->trigger();

        f->cxButton6->click();  // the empty first row goes; the header line has a name
        EXPECT_EQ(grid.count(), 6);
        // Row 0 is the header line only because cxButton6 has just removed the empty row above it.
        // Unticked, it is dropped by the next click, taking the count from 6 to 5.
        grid.nodeAt(0)->setText(TImportExcel::kTick, QStringLiteral("N"));  // the header line
        f->cxButton7->click();
        EXPECT_EQ(grid.count(), 5);
        f->cxButton8->click();
        return f->result();
    });
    AryPitem items;
    // A leftover entry shows that the import replaces the list: five items come back, not six.
    items.push_back(Titem{});
    ASSERT_TRUE(TFrmImportExcel::openForm(items));
    EXPECT_EQ(sheetDialogs, 2);
    ASSERT_EQ(items.size(), 5u);
    QStringList numbers, parents, quantities;
    for (const Titem& it : items) {
        numbers << it.编号;
        parents << it.PARENT_ID;
        quantities << it.工程量;
    }
    EXPECT_EQ(numbers, (QStringList{"第100章", "101", "101-1", "-a", "102-1"}));
    // 第100章 and 101 have no separator and no empty-numbered row above: top level.
    EXPECT_EQ(parents, (QStringList{"-1", "-1", "1", "2", "-1"}));
    EXPECT_EQ(quantities, (QStringList{"0", "0", "1", "2.5", "0.1"}));
}

TEST_F(ImportExcelWindowTest, PastesWithCtrlVAndKeepsRowsWhenTheClipboardHasNoText)
{
    ScopedModalHook hook([&](QDialog* d) {
        auto* f = static_cast<TFrmImportExcel*>(d);
        TTreeList& grid = f->logic().grid();
        // The text ends with a line break, which must not add a third, empty row.
        QApplication::clipboard()->setText(QStringLiteral("101\t通则\r\n101-1\t保险费\r\n"));
        QTest::keyClick(f->cxTreeList1, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(grid.count(), 2);

        QApplication::clipboard()->clear();
        f->N16->trigger();
        EXPECT_TRUE(messages().contains(QStringLiteral("剪贴板中没有可粘贴的文本")));
        EXPECT_EQ(grid.count(), 2);

        // 选择 / 取消选择 on the selected rows.
        grid.nodeAt(1)->setSelected(true);
        f->N15->trigger();
        EXPECT_EQ(grid.nodeAt(1)->text(TImportExcel::kTick), QStringLiteral("N"));
        // Removes the row just unticked and leaves the ticked one.
        f->cxButton5->click();
        EXPECT_EQ(grid.count(), 1);
        f->cxButton2->click();
        EXPECT_EQ(grid.nodeAt(0)->text(TImportExcel::kTick), QStringLiteral("N"));
        f->cxButton1->click();
        EXPECT_EQ(grid.nodeAt(0)->text(TImportExcel::kTick), QStringLiteral("Y"));
        return int(QDialog::Rejected);  // closed without 导入
    });
    AryPitem items;
    items.push_back(Titem{});
    EXPECT_FALSE(TFrmImportExcel::openForm(items));
    // Leaving the form without importing still empties the caller's list, so its earlier entries
    // do not survive a cancel.
    EXPECT_TRUE(items.empty());
}

// After 识别层次 every row keeps a whole tick box, however deep, and a child row can be unticked
// with a click on it.
TEST_F(ImportExcelWindowTest, NestedRowsKeepTheirTickBoxes)
{
    ScopedModalHook hook([&](QDialog* d) {
        auto* f = static_cast<TFrmImportExcel*>(d);
        f->resize(1000, 600);
        f->show();
        TTreeList& grid = f->logic().grid();
        // Tabs split the columns and column 0 holds the tick, so the numbers land in column 1 and
        // the names in column 2, as the roles below expect.
        f->logic().pasteText(QStringLiteral("第200章\t路基\n203\t挖方路基\n203-1\t路基挖方\n-a\t挖土方\n-b\t挖石方\n"));
        f->logic().setRole(TImportRole::编号, 1);
        f->logic().setRole(TImportRole::名称, 2);
        f->cxButton7->click();  // answered Yes
        // Lets pending layout and paint events run before cell rectangles are read from the view.
        QApplication::processEvents();
        TTreeNode* deepest = grid.nodeAt(3);
        EXPECT_EQ(deepest->text(1), QStringLiteral("-a"));
        EXPECT_GE(deepest->level(), 2);
        QTreeView* v = f->cxTreeList1;
        TItemTreeModel* m = TItemTreeBinding::of(v)->model();
        const int box = v->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, v);
        for (TTreeNode* n : grid.rows()) {
            // Indentation narrows the cell that carries the branches, so a deep row could be left
            // with less than a box's width. A row under a collapsed parent has an empty rectangle
            // and would fail here too.
            const QRect cell = v->visualRect(m->indexOf(n, TImportExcel::kTick));
            EXPECT_GE(cell.width(), box) << n->text(1).toStdString();
        }
        // A click on the deepest row's tick box unticks it.
        QStyleOptionViewItem opt;
        opt.initFrom(v);
        opt.rect = v->visualRect(m->indexOf(deepest, TImportExcel::kTick));
        // Without this flag the style reserves no room for a check box, and the indicator
        // rectangle would give no usable point to click.
        opt.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect indicator = v->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, v);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, indicator.center());
        EXPECT_EQ(deepest->text(TImportExcel::kTick), QStringLiteral("N"));
        // The sibling -b keeps its tick, so the click changed the row it hit and not its
        // neighbour.
        EXPECT_EQ(grid.nodeAt(4)->text(TImportExcel::kTick), QStringLiteral("Y"));
        return int(QDialog::Rejected);
    });
    AryPitem items;
    EXPECT_FALSE(TFrmImportExcel::openForm(items));
}
