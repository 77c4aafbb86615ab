// The template designer: the row, column and merge operations on the model, and the window's
// commands driven offscreen, saved and reloaded.

#include "engine_fixture.h"
#include "frm_report_designer.h"
#include "modal_runner.h"
#include "report_edit.h"
#include "test_support.h"

#include <QTabBar>
#include <QTableWidget>
#include <QTreeWidget>

using namespace rpt_test;

namespace {

// Four rows, three columns: a title over row 0 (3 wide), a cell spanning rows 1-2, a band over
// rows 1-2 and one over row 3.
TReportPage sample()
{
    TReportPage p = makePage(QStringLiteral("Page1"), 3, 100);
    addRows(p, 4);
    addCell(p, 0, 0, QStringLiteral("标题"), 3);
    // The trailing arguments are the column span and then the row span, so 1, 2 is printed as 2x1
    // by shape(), which puts rows first.
    addCell(p, 1, 0, QStringLiteral("左"), 1, 2);
    addCell(p, 3, 2, QStringLiteral("尾"));
    addBand(p, TBandKind::MasterData, QStringLiteral("M"), 1, 2, QStringLiteral("表"));
    addBand(p, TBandKind::Summary, QStringLiteral("S"), 3, 3);
    return p;
}

// Flattens a page into one comparable line: the grid as rows x columns, each cell as
// text@row,col/rowSpan x colSpan, then each band as name:first-last. Borders, fonts and sizes are
// left out, so a difference in those does not show.
QString shape(const TReportPage& p)
{
    QStringList out;
    out << QStringLiteral("%1x%2").arg(p.rows.size()).arg(p.columnWidths.size());
    // Cells are sorted by position in a copy, because an edit may leave them in another order in
    // the vector. Bands keep their stored order, which is therefore part of the expected text.
    std::vector<TCell> cells = p.cells;
    std::sort(cells.begin(), cells.end(), [](const TCell& a, const TCell& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    for (const TCell& c : cells) out << QStringLiteral("%1@%2,%3/%4x%5").arg(c.text).arg(c.row).arg(c.col).arg(c.rowSpan).arg(c.colSpan);
    for (const TBand& b : p.bands) out << QStringLiteral("%1:%2-%3").arg(b.name).arg(b.firstRow).arg(b.lastRow);
    return out.join(QLatin1Char(' '));
}

TEST(ReportEdit, RowsAndColumnsKeepCellsAndBandsConsistent)
{
    struct Case {
        const char* what;
        std::function<void(TReportPage&)> op;
        QString expected;
    };
    // A row inserted at index 2 falls inside 左 and M, so both grow. At index 3 it falls between
    // the bands, so M stays 1-2 and S moves to 4. Deleting row 1 shortens 左 to one row instead of
    // dropping it; deleting rows 1 to 2 removes 左 and M entirely. Columns follow the same rule:
    // the title grows or shrinks with the grid, and 左 goes with column 0, the only one it covers.
    // An index beyond the grid changes nothing.
    const std::vector<Case> cases = {
        {"insert row inside a span and a band", [](TReportPage& p) { InsertRows(p, 2); },
         "5x3 标题@0,0/1x3 左@1,0/3x1 尾@4,2/1x1 M:1-3 S:4-4"},
        {"insert row behind a band", [](TReportPage& p) { InsertRows(p, 3); },
         "5x3 标题@0,0/1x3 左@1,0/2x1 尾@4,2/1x1 M:1-2 S:4-4"},
        {"delete the first row of a span", [](TReportPage& p) { DeleteRows(p, 1); },
         "3x3 标题@0,0/1x3 左@1,0/1x1 尾@2,2/1x1 M:1-1 S:2-2"},
        {"delete the rows of a band", [](TReportPage& p) { DeleteRows(p, 1, 2); }, "2x3 标题@0,0/1x3 尾@1,2/1x1 S:1-1"},
        {"insert column inside the title", [](TReportPage& p) { InsertColumns(p, 1); },
         "4x4 标题@0,0/1x4 左@1,0/2x1 尾@3,3/1x1 M:1-2 S:3-3"},
        {"delete the first column", [](TReportPage& p) { DeleteColumns(p, 0); },
         "4x2 标题@0,0/1x2 尾@3,1/1x1 M:1-2 S:3-3"},
        {"delete beyond the grid", [](TReportPage& p) { DeleteColumns(p, 7); },
         "4x3 标题@0,0/1x3 左@1,0/2x1 尾@3,2/1x1 M:1-2 S:3-3"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh page, so the expected texts do not depend on the order of
        // the cases.
        TReportPage p = sample();
        c.op(p);
        EXPECT_EQ(shape(p), c.expected) << c.what;
        // An empty result means no complaint: the edited page must also be a valid template, not
        // just have the expected shape.
        EXPECT_TRUE(ValidateTemplate(single(p)).isEmpty()) << c.what;
    }
}

TEST(ReportEdit, MergeKeepsTheFirstTextAndRefusesCrossingSpans)
{
    TReportPage p = sample();
    addCell(p, 1, 1, QString());
    addCell(p, 2, 2, QStringLiteral("右"));
    QString error;
    // The corners are given bottom right first, and the merge still anchors at 1,1. The cell there
    // is empty, so the text 右 from 2,2 is the first one found and is kept.
    ASSERT_TRUE(MergeCells(p, 2, 2, 1, 1, &error));
    EXPECT_EQ(shape(p), "4x3 标题@0,0/1x3 左@1,0/2x1 右@1,1/2x2 尾@3,2/1x1 M:1-2 S:3-3");
    EXPECT_FALSE(MergeCells(p, 0, 0, 1, 0, &error));  // the title reaches outside
    EXPECT_FALSE(error.isEmpty());
    // The sample has rows 0 to 3, so row 4 is already outside.
    EXPECT_FALSE(MergeCells(p, 3, 0, 4, 0, &error));  // outside the grid
    // Any position under the merged cell will do, here its last one and not its anchor.
    SplitCell(p, 2, 2);
    EXPECT_EQ(CoveringCell(p, 1, 1)->text, QStringLiteral("右"));
    // After the split the text stays at the anchor, and the freed positions have no cell at all,
    // not an empty one.
    EXPECT_EQ(CoveringCell(p, 2, 2), nullptr);
}

class DesignerTest : public TarvoTest {
protected:
    TDesignerFields fields()
    {
        TDesignerFields f;
        f.aliases = {QStringLiteral("原始数据表"), QStringLiteral("表")};
        // Columns are asked for by alias. Only 表 has some here, so the picker shows one node with
        // two children and one without.
        f.columns = [](const QString& alias) {
            return alias == QStringLiteral("表") ? QStringList{QStringLiteral("编号"), QStringLiteral("名称")} : QStringList{};
        };
        return f;
    }
};

TEST_F(DesignerTest, CommandsEditTheTemplateAndSaveGivesItBackUnchangedThroughStorage)
{
    TFrmReportDesigner d(single(sample()), fields());
    EXPECT_EQ(d.fieldPicker()->topLevelItemCount(), 2);
    EXPECT_EQ(d.fieldPicker()->topLevelItem(1)->childCount(), 2);

    // Pages: a signature page named Sub1 in landscape A3.
    d.addPage();
    EXPECT_EQ(d.currentPage(), 1);
    EXPECT_FALSE(d.renamePage(QStringLiteral("page1")));  // taken, whatever the case
    ASSERT_TRUE(d.renamePage(QStringLiteral("Sub1")));
    d.setOrientation(TOrientation::Landscape);
    d.setPaper(297, 420);
    // The paper was given as 297 x 420, but the page is already landscape, so the longer side
    // becomes the width.
    EXPECT_EQ(d.report().pages[1].paperWidthMm, 420);
    EXPECT_EQ(d.pageTabs()->tabText(1), QStringLiteral("Sub1"));

    // The first page: a new row under the title with a field, merged over two columns.
    d.setCurrentPage(0);
    d.select(1, 0, 1, 0);
    // The new row goes in before the selected one, so M moves from rows 1-2 to 2-3. Row 1 remains
    // selected, and the height set next applies to the new row.
    d.insertRow();
    d.setRowHeight(32);
    d.select(1, 1, 1, 1);
    d.setColumnWidth(140);
    d.setCellText(QStringLiteral("编号:"));
    // Calling the signal directly stands for a double click. The field is appended to the text
    // already in the cell, giving the label followed by the field reference.
    d.fieldPicker()->itemDoubleClicked(d.fieldPicker()->topLevelItem(1)->child(0), 0);
    d.select(1, 1, 1, 2);
    ASSERT_TRUE(d.merge());
    TFontSpec font;
    font.family = QStringLiteral("黑体");
    font.pointSize = 12;
    font.bold = true;
    // The format commands act on the selection, now the merged cell at 1,1, which is where the
    // checks further down look for them.
    d.setCellFont(font);
    d.setAlignment(THAlign::Right, TVAlign::Bottom);
    d.setWrap(false);
    d.setBorders(true, false, true, true, 2);
    d.setNumeric(true, QStringLiteral("0.00"), true);
    // This is the summary row, which moved from 3 to 4 with the insertion above.
    d.select(4, 0, 4, 0);
    d.setSubReport(QStringLiteral("Sub1"));
    EXPECT_EQ(d.grid()->item(4, 0)->text(), QStringLiteral("[子报表:Sub1]"));
    d.select(1, 0, 1, 2);
    TBand header;
    header.kind = TBandKind::ReportTitle;
    header.name = QStringLiteral("T");
    header.firstRow = 0;
    header.lastRow = 0;
    // M now covers rows 2-3, and bands may not overlap.
    EXPECT_FALSE(d.addBand([] { TBand b; b.firstRow = 2; b.lastRow = 2; return b; }()));  // inside M
    ASSERT_TRUE(d.addBand(header));
    TBand group;
    group.kind = TBandKind::GroupHeader;
    group.firstRow = 1;
    group.lastRow = 1;
    // A group header names the data band it belongs to; it stands in row 1, directly above M.
    group.parent = QStringLiteral("M");
    group.groupField = QStringLiteral("编号");
    group.pageBreak = true;
    ASSERT_TRUE(d.addBand(group));
    EXPECT_EQ(d.bands()->rowCount(), 4);
    TBand detail;
    detail.kind = TBandKind::DetailData;
    detail.name = QStringLiteral("D");
    detail.firstRow = detail.lastRow = 4;
    detail.alias = QStringLiteral("原始数据表");
    detail.parent = QStringLiteral("M");
    d.select(4, 0, 4, 0);
    // Inserting at 4 pushes the summary and its sub-report cell down to row 5. Row 4 then belongs
    // to no band, and the detail band can take it.
    d.insertRow();  // a row of its own before the summary
    ASSERT_TRUE(d.addBand(detail));
    d.setBandFilter(QStringLiteral("D"), QStringLiteral("编号"), QStringLiteral("编号"));
    d.setBandPageBreak(QStringLiteral("M"), true);
    // Text typed into the grid reaches the model.
    d.grid()->item(0, 0)->setText(QStringLiteral("新标题"));
    EXPECT_EQ(d.report().pages[0].cellAt(0, 0)->text, QStringLiteral("新标题"));

    const TReportPage& p = d.report().pages[0];
    // Four rows from the sample plus the two inserted ones.
    EXPECT_EQ(p.rows.size(), 6u);
    EXPECT_TRUE(p.band(QStringLiteral("M"))->pageBreak);
    EXPECT_EQ(p.band(QStringLiteral("D"))->filterMasterField, QStringLiteral("编号"));
    EXPECT_EQ(p.rows[1].height, 32);
    EXPECT_EQ(p.columnWidths[1], 140);
    EXPECT_EQ(p.band(QStringLiteral("M"))->firstRow, 2);
    const TCell* c = p.cellAt(1, 1);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->text, QStringLiteral("编号:[表.\"编号\"]"));
    EXPECT_EQ(c->colSpan, 2);
    EXPECT_EQ(c->font, font);
    EXPECT_EQ(c->hAlign, THAlign::Right);
    EXPECT_FALSE(c->wordWrap);
    EXPECT_EQ(c->borders, (TBorders{true, false, true, true, 2}));
    EXPECT_TRUE(c->numeric && c->hideZero);
    EXPECT_EQ(p.cellAt(5, 0)->kind, TCellKind::SubReport);
    EXPECT_EQ(d.grid()->columnSpan(1, 1), 2);

    // Renaming the signature page keeps the sub-report cell pointing at it.
    d.setCurrentPage(1);
    ASSERT_TRUE(d.renamePage(QStringLiteral("Sub2")));
    // The cell refers to the page by name, so renaming the page has to update that reference or it
    // would point at nothing.
    EXPECT_EQ(d.report().pages[0].cellAt(5, 0)->subReportPage, QStringLiteral("Sub2"));

    ASSERT_TRUE(d.save());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Equality after writing and reading back shows that storage keeps every property set above
    // that the comparison covers.
    const TLoadResult back = LoadTemplate(SaveTemplate(d.report()));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.report, d.report());
    // The refused rename and the refused band were reported by return value alone, without a
    // message box.
    EXPECT_TRUE(messages().shown.empty());
}

TEST_F(DesignerTest, AnInvalidTemplateIsRefusedWithTheReasonAndCancelDiscards)
{
    const TReportTemplate original = single(sample());
    TFrmReportDesigner d(original, fields());
    d.select(0, 0, 0, 0);
    // An unknown alias is accepted while editing; the check comes at save, which must keep the
    // dialog open and name the alias.
    d.insertField(QStringLiteral("没有的表"), QStringLiteral("x"));
    EXPECT_FALSE(d.save());
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(messages().contains(QStringLiteral("没有的表")));

    // Through ShowForm: cancel gives nothing, save gives the edited template.
    {
        // The hook takes the place of the modal loop and returns the dialog's result. Each hook
        // lives in its own block, so the first is gone before the second is set.
        ScopedModalHook hook([](QDialog* dlg) {
            static_cast<TFrmReportDesigner*>(dlg)->setCellText(QStringLiteral("改"));
            dlg->reject();
            return int(QDialog::Rejected);
        });
        EXPECT_FALSE(TFrmReportDesigner::ShowForm(nullptr, original, fields()).has_value());
    }
    {
        ScopedModalHook hook([](QDialog* dlg) {
            auto* f = static_cast<TFrmReportDesigner*>(dlg);
            f->select(3, 2, 3, 2);
            f->setCellText(QStringLiteral("改"));
            f->save();
            // The result is Accepted only if save() went through, so a refused save would make
            // ShowForm return nothing and fail the test.
            return dlg->result();
        });
        const auto saved = TFrmReportDesigner::ShowForm(nullptr, original, fields());
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->pages[0].cellAt(3, 2)->text, QStringLiteral("改"));
    }
}

}  // namespace

namespace {

// Every template of the shipped library opens in the designer and saves unchanged.
TEST(DesignerShipped, EveryLibraryTemplateSavesUnchanged)
{
    // Opened read-only, so the run cannot alter the library.
    db::Connection lib = db::Connection::open(testDataFolder() + QStringLiteral("/报表/概预算表格.NGR"),
                                              db::OpenMode::ReadOnly);
    const db::DataSet rows = lib.query(QStringLiteral("select ID,报表 from REPORT_FILE where 报表 is not null"));
    int opened = 0;
    for (int i = 0; i < rows.rowCount(); ++i) {
        const TLoadResult t = LoadTemplate(rows.value(i, QStringLiteral("报表")).toByteArray());
        // Entries that do not load as a template are passed over; the count at the end keeps the
        // test from passing when none of them load.
        if (!t.ok())
            continue;
        ++opened;
        TFrmReportDesigner d(t.report, TDesignerFields());
        // Visiting each page loads it into the grid, and that must not write anything back into
        // the model.
        for (int p = 0; p < int(t.report.pages.size()); ++p) d.setCurrentPage(p);
        ASSERT_TRUE(d.save()) << rows.value(i, QStringLiteral("ID")).toString().toStdString();
        EXPECT_EQ(d.report(), t.report);
    }
    EXPECT_GT(opened, 0);
}

}  // namespace
