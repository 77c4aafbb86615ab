// The output job of the report page (collection, page numbers of a composite job and of
// workbooks, reports left out) and its writers: workbooks read back through TXlsx::ReadBook, the
// rich text through a small parser, the PDF through pdfinfo / pdftotext.

#include "app_paths.h"
#include "engine_fixture.h"
#include "pdf_read.h"
#include "report_export.h"
#include "report_grid.h"
#include "report_job.h"
#include "report_rtf.h"
#include "report_data_module.h"
#include "report_tree.h"
#include "tender_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <map>

using namespace rpt_test;

namespace {

// A template of `pages` pages, each one grid page printed once, holding a title, a number
// cell, the page-number placeholder and (optionally) an underlined unit.
TReportTemplate pagedTemplate(const QString& title, int pages, bool landscape = false)
{
    TReportTemplate t;
    for (int i = 0; i < pages; ++i) {
        TReportPage p = makePage(QStringLiteral("Page%1").arg(i + 1), 3, 150);
        if (landscape) {
            p.orientation = TOrientation::Landscape;
            p.paperWidthMm = 297;
            p.paperHeightMm = 210;
        }
        addRows(p, 3, 30);
        TCell& head = addCell(p, 0, 0, title, 3);
        head.hAlign = THAlign::Center;
        head.font.bold = true;
        TCell& unit = addCell(p, 1, 0, QStringLiteral("单位 <u>m3</u>"));
        unit.borders = {true, true, true, true, 1.0};
        TCell& num = addCell(p, 1, 1, QStringLiteral("1234.5"));
        num.numeric = true;
        num.displayFormat = QStringLiteral("0.00");
        num.borders = {true, true, true, true, 1.0};
        addCell(p, 1, 2, QStringLiteral("长度\n(m)"));
        addCell(p, 2, 0, QStringLiteral("{页码}"), 3).hAlign = THAlign::Right;
        t.pages.push_back(p);
    }
    return t;
}

class OutputJobTest : public TenderTest {
protected:
    void SetUp() override
    {
        TenderTest::SetUp();
        ctx.conn = &conn;
        ctx.data = &data;
        ctx.visit = &visit;
        tree = Treport::MakeTreeProReport();
    }
    // A tree node; parent null for a root.
    TTreeNode* node(TTreeNode* parent, const QString& id, const QString& name, bool report, bool ticked)
    {
        TTreeNode* n = tree->add(parent);
        n->setText(QStringLiteral("ID"), id);
        n->setText(QStringLiteral("报表名称"), name);
        n->setText(QStringLiteral("CAT"), report ? QStringLiteral("报表") : QStringLiteral("文件夹"));
        n->setText(QStringLiteral("CHK"), ticked ? QStringLiteral("Y") : QStringLiteral("N"));
        return n;
    }
    TReportJob::TReadTemplate reader()
    {
        return [this](const QString& id, QByteArray* blob) {
            auto it = blobs.find(id);
            if (it == blobs.end())
                return false;
            *blob = it->second;
            return true;
        };
    }
    TOutputJob build(int Sel, const QString& PageNo, int sta, bool continuous, bool perWorkbook = false)
    {
        TJobSettings s{PageNo, sta, continuous};
        return TReportJob::Build(TReportJob::Collect(*tree, Sel), Sel, reader(), ctx, s, perWorkbook);
    }
    // The text of the page-number cell of every page of the job, in order.
    static QStringList numbers(const TOutputJob& job)
    {
        QStringList out;
        for (const TJobReport& r : job.reports)
            for (const TLayoutPage& p : r.layout->pages)
                out << pageTexts(p).last();
        return out;
    }
    // Two ticked reports of 3 and 2 pages under a folder.
    void twoReports()
    {
        TTreeNode* f = node(nullptr, QStringLiteral("1"), QStringLiteral("表格"), false, false);
        node(f, QStringLiteral("2"), QStringLiteral("总表"), true, true);
        node(f, QStringLiteral("3"), QStringLiteral("明细"), true, true);
        blobs[QStringLiteral("2")] = SaveTemplate(pagedTemplate(QStringLiteral("总表"), 3));
        blobs[QStringLiteral("3")] = SaveTemplate(pagedTemplate(QStringLiteral("明细"), 2, true));
    }

    TDataBase data;
    TReportVisit visit;
    TPrepareContext ctx;
    std::unique_ptr<TTreeList> tree;
    std::map<QString, QByteArray> blobs;
};

TEST_F(OutputJobTest, CollectsTheFocusedOrTheTickedReportsInTreeOrder)
{
    TTreeNode* f = node(nullptr, QStringLiteral("1"), QStringLiteral("夹"), false, true);  // ticked folder: skipped
    TTreeNode* a = node(f, QStringLiteral("2"), QStringLiteral("甲"), true, true);
    node(f, QStringLiteral("3"), QStringLiteral("乙"), true, false);
    TTreeNode* g = node(nullptr, QStringLiteral("4"), QStringLiteral("未勾选的夹"), false, false);
    node(g, QStringLiteral("5"), QStringLiteral("丙"), true, true);
    auto ids = [](const std::vector<TJobEntry>& v) {
        QStringList out;
        for (const TJobEntry& e : v) out << e.id + QLatin1Char('@') + QString::number(e.absoluteIndex);
        return out;
    };
    EXPECT_EQ(ids(TReportJob::Collect(*tree, 1)), (QStringList{"2@1", "5@4"}));
    EXPECT_TRUE(TReportJob::Collect(*tree, 0).empty());  // nothing focused
    tree->setFocused(f);
    EXPECT_TRUE(TReportJob::Collect(*tree, 0).empty());  // a folder
    tree->setFocused(a);
    EXPECT_EQ(ids(TReportJob::Collect(*tree, 0)), (QStringList{"2@1"}));
    for (TTreeNode* n : tree->rows()) n->setText(QStringLiteral("CHK"), QStringLiteral("N"));
    EXPECT_TRUE(build(1, QStringLiteral("第*页 共&页"), 1, false).empty());
}

TEST_F(OutputJobTest, PageNumbersOfACompositeJobAndOfWorkbooks)
{
    twoReports();
    const QString fmt = QStringLiteral("第*页 共&页");
    struct Case {
        int sta;
        bool continuous, perWorkbook;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {1, false, false, {"第1页 共3页", "第2页 共3页", "第3页 共3页", "第1页 共2页", "第2页 共2页"}},
        {1, true, false, {"第1页 共5页", "第2页 共5页", "第3页 共5页", "第4页 共5页", "第5页 共5页"}},
        {5, true, false, {"第5页 共9页", "第6页 共9页", "第7页 共9页", "第8页 共9页", "第9页 共9页"}},
        // Every report begins again at the start page (the composite's counter has run on).
        {5, false, false, {"第5页 共7页", "第6页 共7页", "第7页 共7页", "第5页 共6页", "第6页 共6页"}},
        // Workbooks count their own pages from 1; the numbers run on all the same.
        {1, true, true, {"第1页 共5页", "第2页 共5页", "第3页 共5页", "第4页 共5页", "第5页 共5页"}},
        {1, false, true, {"第1页 共3页", "第2页 共3页", "第3页 共3页", "第1页 共2页", "第2页 共2页"}},
    };
    for (const Case& c : cases) {
        const TOutputJob job = build(1, fmt, c.sta, c.continuous, c.perWorkbook);
        ASSERT_EQ(job.reports.size(), 2u);
        EXPECT_EQ(job.AllPage, 5);
        EXPECT_EQ(numbers(job), c.expected) << c.sta << c.continuous << c.perWorkbook;
        EXPECT_EQ(job.reports[1].firstPage, 3);
        EXPECT_EQ(job.reports[1].layout->pages.front().pageNumber, c.perWorkbook ? 1 : 4);
    }
    // The current report alone, numbered from the start page with its own total.
    tree->setFocused(tree->nodeAt(2));
    const TOutputJob one = build(0, fmt, 3, true);
    EXPECT_EQ(numbers(one), (QStringList{"第3页 共4页", "第4页 共4页"}));
}

TEST_F(OutputJobTest, AReportThatCannotBeLoadedOrPreparedIsLeftOutAndNamed)
{
    twoReports();
    node(nullptr, QStringLiteral("7"), QStringLiteral("旧格式"), true, true);
    node(nullptr, QStringLiteral("8"), QStringLiteral("无模板"), true, true);
    node(nullptr, QStringLiteral("9"), QStringLiteral("空模板"), true, true);
    blobs[QStringLiteral("7")] = QByteArray("\x01\x02RM binary template");
    blobs[QStringLiteral("9")] = QByteArray();
    const TOutputJob job = build(1, QStringLiteral("第*页 共&页"), 1, true);
    ASSERT_EQ(job.reports.size(), 2u);
    EXPECT_EQ(job.AllPage, 5);
    EXPECT_EQ(numbers(job).last(), QStringLiteral("第5页 共5页"));
    ASSERT_EQ(job.failures.size(), 3);
    EXPECT_TRUE(job.failures[0].startsWith(QStringLiteral("旧格式：")));
    EXPECT_TRUE(job.failures[1].startsWith(QStringLiteral("无模板：")));
    EXPECT_TRUE(job.failures[2].startsWith(QStringLiteral("空模板：")));
    EXPECT_TRUE(job.summary().contains(QStringLiteral("旧格式")));
}

// ---- names and cell texts ------------------------------------------------------------------

TEST(ReportExportText, SheetAndFileNames)
{
    struct Case {
        QStringList names;
        QStringList expected;
    };
    const QString long40 = QString(40, QChar(u'长'));
    const std::vector<Case> cases = {
        {{"表/01:总预算*表?"}, {"表01总预算表"}},
        {{"\"<a>|b\"", "[]"}, {"ab", "sheet"}},
        // The second of two equal names (any case) gets its node's absolute index.
        {{"Summary", "summary", "SUMMARY"}, {"Summary", "summary1", "SUMMARY2"}},
        {{long40, long40}, {QString(31, QChar(u'长')), QString(28, QChar(u'长')) + "(2)"}},
    };
    for (const Case& c : cases) {
        TOutputJob job;
        for (int i = 0; i < c.names.size(); ++i) job.reports.push_back({{QString::number(i), c.names[i], i}, {}, {}, 0, {}});
        EXPECT_EQ(TReportExport::ExportNames(job), c.expected) << c.names.join('|').toStdString();
    }
    EXPECT_EQ(TReportExport::SheetTitle(QStringLiteral("表01总预算表")), QStringLiteral("表01总预算表1"));
    EXPECT_EQ(TReportExport::SheetTitle(QString()), QStringLiteral("sheet1"));
    EXPECT_EQ(TReportExport::FolderOf(QStringLiteral("/a/b/工程名称.xlsx")), QStringLiteral("/a/b/工程名称"));
    EXPECT_EQ(TReportExport::FolderOf(QStringLiteral("/a/b/工程名称")), QStringLiteral("/a/b/工程名称"));
}

TEST(ReportExportText, CellRules)
{
    struct Case {
        QString text;
        bool numeric;
        QString format;
        bool hanhuiche, m2;
        bool blank, number;
        double value;
        QString out;
        bool wrap;
    };
    const std::vector<Case> cases = {
        {"长度\n(m)", false, "", true, true, false, false, 0, "长度\n(m)", true},
        {"长度\n(m)", false, "", false, true, false, false, 0, "长度(m)", false},
        {"m3", false, "", true, false, false, false, 0, "m3", false},
        {"m3", false, "", true, true, false, false, 0, "m³", false},
        {"", false, "", true, true, true, false, 0, "", false},
        {"\n", false, "", true, true, true, false, 0, "", false},
        {"a\x01" "b\n", false, "", true, true, false, false, 0, "ab", false},
        {"1,234.50", true, "#,##0.00", true, true, false, true, 1234.5, "", false},
        {"-0.5", true, "0.00", true, true, false, true, -0.5, "", false},
        {"12\n3", true, "", true, true, false, true, 123, "", false},
        {"1,234", true, "0", true, true, false, false, 0, "1,234", false},
        {"1e5", true, "", true, true, false, false, 0, "1e5", false},
        {"合计", true, "0.00", true, true, false, false, 0, "合计", false},
    };
    for (const Case& c : cases) {
        TLayoutBox b;
        b.text = c.text;
        auto style = std::make_shared<TBoxStyle>();
        style->numeric = c.numeric;
        style->displayFormat = c.format;
        style->wordWrap = false;
        b.style = style;
        TExcelOptions o;
        o.TxtHanhuiche = c.hanhuiche;
        o.m2shangbiao = c.m2;
        const TReportExport::TCellValue v = TReportExport::CellValue(b, o);
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(v.blank, c.blank);
        EXPECT_EQ(v.number, c.number);
        if (c.number) EXPECT_DOUBLE_EQ(v.value, c.value);
        else EXPECT_EQ(v.text, c.out);
        EXPECT_EQ(v.wrap, c.wrap);
    }
}

// ---- the written files -----------------------------------------------------------------------

// A reader of the rich text the writer produces: groups, control words with their numbers, text
// with \uN decoded (the fallback character skipped).
struct RtfDoc {
    bool balanced = true;
    bool header = false;
    QString text;                 // all text outside the font table; cells end with '|'
    std::vector<std::pair<int, int>> rows;  // (\cellx, \cell) per row
    int pages = 0, sects = 0;
    struct Section {
        bool landscape = false;
        int width = 0, height = 0;
    };
    std::vector<Section> sections;

    explicit RtfDoc(const QByteArray& rtf)
    {
        header = rtf.startsWith("{\\rtf1");
        int depth = 0, fontDepth = -1, skip = 0, cellx = 0, cells = 0;
        for (qsizetype i = 0; i < rtf.size();) {
            const char ch = rtf[i];
            if (ch == '{') {
                ++depth;
                ++i;
                continue;
            }
            if (ch == '}') {
                if (depth == fontDepth) fontDepth = -1;
                if (--depth < 0) balanced = false;
                ++i;
                continue;
            }
            if (ch == '\r' || ch == '\n') {
                ++i;
                continue;
            }
            if (ch != '\\') {
                if (skip > 0) --skip;
                else if (fontDepth < 0 && depth > 0) text += QChar(uchar(ch));
                ++i;
                continue;
            }
            ++i;
            if (i < rtf.size() && !isalpha(uchar(rtf[i]))) {
                if (fontDepth < 0) text += QChar(uchar(rtf[i]));
                ++i;
                continue;
            }
            QByteArray word;
            while (i < rtf.size() && isalpha(uchar(rtf[i]))) word += rtf[i++];
            QByteArray num;
            while (i < rtf.size() && (rtf[i] == '-' || isdigit(uchar(rtf[i])))) num += rtf[i++];
            if (i < rtf.size() && rtf[i] == ' ') ++i;
            const int n = num.toInt();
            if (word == "fonttbl") fontDepth = depth;
            else if (word == "u") {
                if (fontDepth < 0) text += QChar(ushort(short(n)));
                skip = 1;
            } else if (word == "trowd") cellx = cells = 0;
            else if (word == "cellx") ++cellx;
            else if (word == "cell") {
                ++cells;
                text += '|';
            } else if (word == "row") rows.push_back({cellx, cells});
            else if (word == "line") text += '\n';
            else if (word == "page") ++pages;
            else if (word == "sect") ++sects;
            else if (word == "sectd") sections.push_back({});
            else if (word == "lndscpsxn") sections.back().landscape = true;
            else if (word == "pgwsxn") sections.back().width = n;
            else if (word == "pghsxn") sections.back().height = n;
        }
        if (depth != 0) balanced = false;
    }
};

class OutputFileTest : public OutputJobTest {
protected:
    void SetUp() override
    {
        OutputJobTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        twoReports();
        job = build(1, QStringLiteral("第*页 共&页"), 1, true);
        ASSERT_EQ(job.reports.size(), 2u);
    }
    QString file(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QTemporaryDir dir;
    TOutputJob job;
    TExcelOptions opt;
};

TEST_F(OutputFileTest, MergedWorkbookReadsBackWithPagesSizesAndFormats)
{
    QString error;
    ASSERT_TRUE(TReportExport::WriteMergedWorkbook(job, file("工程名称.xlsx"), opt, &error)) << error.toStdString();
    XlsxBook book;
    ASSERT_TRUE(TXlsx::ReadBook(file("工程名称.xlsx"), book, &error)) << error.toStdString();
    ASSERT_EQ(book.sheets.size(), 2);
    EXPECT_EQ(book.sheets[0].name, QStringLiteral("总表"));
    EXPECT_EQ(book.sheets[1].name, QStringLiteral("明细"));
    const XlsxSheet& s = book.sheets[0];
    // Three pages of three rows, a page break before the second and the third.
    EXPECT_EQ(s.rowCount(), 9);
    EXPECT_EQ(s.rowBreaks, (QList<int>{3, 6}));
    EXPECT_EQ(s.columnCount(), 3);
    ASSERT_TRUE(s.cell(0, 0));
    EXPECT_EQ(s.cell(0, 0)->text, QStringLiteral("总表"));
    bool titleMerged = false;
    for (const XlsxMerge& m : s.merges)
        titleMerged = titleMerged || (m.firstRow == 3 && m.firstCol == 0 && m.lastRow == 3 && m.lastCol == 2);
    EXPECT_TRUE(titleMerged);
    ASSERT_TRUE(s.cell(1, 1));
    EXPECT_EQ(s.cell(1, 1)->kind, XlsxCell::Number);
    EXPECT_DOUBLE_EQ(s.cell(1, 1)->number, 1234.5);
    const XlsxFormat& nf = book.formats[s.cell(1, 1)->format];
    EXPECT_EQ(nf.numFormat, QStringLiteral("0.00"));
    EXPECT_EQ(nf.borderLeft, 1);
    EXPECT_EQ(nf.borderBottom, 1);
    EXPECT_TRUE(book.formats[s.cell(0, 0)->format].bold);
    EXPECT_EQ(book.formats[s.cell(0, 0)->format].hAlign, QStringLiteral("center"));
    // "单位 " plain, "m³" underlined.
    const XlsxCell* unit = s.cell(1, 0);
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->text, QStringLiteral("单位 m³"));
    ASSERT_EQ(unit->runs.size(), 2);
    EXPECT_FALSE(unit->runs[0].underline);
    EXPECT_EQ(unit->runs[1].text, QStringLiteral("m³"));
    EXPECT_TRUE(unit->runs[1].underline);
    EXPECT_EQ(s.cell(1, 2)->text, QStringLiteral("长度\n(m)"));
    EXPECT_TRUE(book.formats[s.cell(1, 2)->format].wrap);
    EXPECT_EQ(s.cell(8, 0)->text, QStringLiteral("第3页 共5页"));
    EXPECT_NEAR(s.rowHeights.value(0), 22.5, 0.01);  // 30 px
    EXPECT_EQ(s.paper, 9);
    EXPECT_FALSE(s.landscape);
    EXPECT_TRUE(book.sheets[1].landscape);
    EXPECT_NEAR(s.marginLeft, 20 / 25.4, 0.01);
    EXPECT_EQ(book.sheets[1].cell(5, 0)->text, QStringLiteral("第5页 共5页"));
}

// A box without text is an empty cell that keeps its frame, never a one-space text; every sheet
// prints one page wide, as the preview shows it.
TEST_F(OutputFileTest, EmptyBoxesAreEmptyFramedCellsAndSheetsPrintOnePageWide)
{
    TLayoutResult report;
    report.pages.emplace_back();
    TLayoutBox blank;
    blank.rect = QRectF(10, 10, 100, 30);
    auto framed = std::make_shared<TBoxStyle>();
    framed->borders = {true, true, true, true, 1.0};
    blank.style = framed;
    TLayoutBox text = blank;
    text.rect.translate(100, 0);
    text.text = QStringLiteral("合计");
    TLayoutBox newline = blank;
    newline.rect.translate(200, 0);
    newline.text = QStringLiteral("\n");
    // The pages are built on demand in a real layout; here they are set down directly.
    const_cast<std::vector<TLayoutBox>&>(report.pages.back().boxes()) = {blank, text, newline};
    XlsxBook book;
    TReportExport::AddSheet(book, QStringLiteral("表"), report, opt);
    QString error;
    ASSERT_TRUE(TXlsx::WriteBook(book, file("空.xlsx"), {}, &error)) << error.toStdString();
    XlsxBook back;
    ASSERT_TRUE(TXlsx::ReadBook(file("空.xlsx"), back, &error)) << error.toStdString();
    const XlsxSheet& s = back.sheets[0];
    EXPECT_EQ(s.fitToWidth, 1);
    int empty = 0;
    for (const XlsxCell& c : s.cells) {
        EXPECT_NE(c.text, QStringLiteral(" "));
        if (c.kind == XlsxCell::Blank) {
            ++empty;
            ASSERT_GE(c.format, 0);
            EXPECT_EQ(back.formats[c.format].borderLeft, 1);
        }
    }
    EXPECT_EQ(empty, 2);
    ASSERT_TRUE(TReportExport::WriteMergedWorkbook(job, file("工程名称.xlsx"), opt, &error)) << error.toStdString();
    ASSERT_TRUE(TXlsx::ReadBook(file("工程名称.xlsx"), back, &error)) << error.toStdString();
    for (const XlsxSheet& sheet : back.sheets) {
        EXPECT_EQ(sheet.fitToWidth, 1);
        for (const XlsxCell& c : sheet.cells)
            EXPECT_NE(c.text, QStringLiteral(" "));
    }
}

TEST_F(OutputFileTest, WorkbookFolderHoldsOneWorkbookPerReport)
{
    const QString folder = TReportExport::FolderOf(file("工程名称.xlsx"));
    QString error;
    ASSERT_TRUE(TReportExport::WriteWorkbookFolder(job, folder, opt, &error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(file("工程名称.xlsx")));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), (QStringList{"总表.xlsx", "明细.xlsx"}));
    QStringList names;
    ASSERT_TRUE(TXlsx::SheetNames(folder + QStringLiteral("/明细.xlsx"), names, &error)) << error.toStdString();
    EXPECT_EQ(names, QStringList{QStringLiteral("明细1")});
    XlsxBook book;
    ASSERT_TRUE(TXlsx::ReadBook(folder + QStringLiteral("/明细.xlsx"), book, &error)) << error.toStdString();
    EXPECT_EQ(book.sheets[0].cell(2, 0)->text, QStringLiteral("第4页 共5页"));
}

// The cells of rows [from, to) of a sheet read back, each with its value and format as a reader
// sees them, keyed by (row - from, column).
std::map<std::pair<int, int>, QString> cellsOf(const XlsxBook& book, const XlsxSheet& sheet, int from, int to)
{
    std::map<std::pair<int, int>, QString> out;
    for (const XlsxCell& c : sheet.cells) {
        if (c.row < from || c.row >= to)
            continue;
        QString text = QStringLiteral("%1|%2|").arg(int(c.kind)).arg(c.displayText());
        for (const XlsxRun& r : c.runs)
            text += r.text + (r.underline ? QStringLiteral("_u|") : QStringLiteral("|"));
        if (c.format >= 0) {
            const XlsxFormat& f = book.formats[c.format];
            text += QStringLiteral("%1 %2 %3%4 %5 %6 %7 %8%9%10%11 %12")
                        .arg(f.fontName)
                        .arg(f.fontSize)
                        .arg(f.bold)
                        .arg(f.underline)
                        .arg(f.hAlign, f.vAlign)
                        .arg(f.wrap)
                        .arg(f.borderLeft)
                        .arg(f.borderRight)
                        .arg(f.borderTop)
                        .arg(f.borderBottom)
                        .arg(f.numFormat);
        }
        out[{c.row - from, c.col}] = text;
    }
    return out;
}

// A report longer than a sheet goes on in sheets of the same name with a number, a page never
// split, each with the columns and page set-up of the first. Written as its rows come, every page
// reads back as the workbook model of the same pages has it: the values, formats, merged ranges
// and row heights.
TEST_F(OutputFileTest, AReportLongerThanASheetGoesOnInNumberedSheetsAsTheModelWritesIt)
{
    auto framed = std::make_shared<TBoxStyle>();
    framed->borders = {true, true, true, true, 1.0};
    framed->font.bold = true;
    framed->hAlign = THAlign::Center;
    auto numeric = std::make_shared<TBoxStyle>();
    numeric->numeric = true;
    numeric->displayFormat = QStringLiteral("0.00");
    numeric->borders = {false, true, false, true, 2.0};
    auto report = std::make_shared<TLayoutResult>();
    for (int p = 0; p < 5; ++p) {
        // Two rows a page: a title, a box over both rows beside it, a number under the title.
        report->pages.emplace_back();
        TLayoutBox title;
        title.rect = QRectF(10, 10, 100, 30);
        title.text = QStringLiteral("第%1页").arg(p + 1);
        title.style = framed;
        TLayoutBox tall = title;
        tall.rect = QRectF(110, 10, 80, 60);
        tall.text = QStringLiteral("两行\n合并");
        tall.underlines = std::vector<TUnderlines::Run>{{0, 2}};
        TLayoutBox number;
        number.rect = QRectF(10, 40, 100, 30);
        number.text = QString::number(p + 0.25, 'f', 2);
        number.style = numeric;
        const_cast<std::vector<TLayoutBox>&>(report->pages.back().boxes()) = {title, tall, number};
    }
    XlsxBook model;
    ASSERT_TRUE(TReportExport::AddSheet(model, QStringLiteral("表1"), *report, opt));
    QString error;
    ASSERT_TRUE(TXlsx::WriteBook(model, file("model.xlsx"), {}, &error)) << error.toStdString();
    ASSERT_TRUE(TXlsx::ReadBook(file("model.xlsx"), model, &error)) << error.toStdString();
    const XlsxSheet& whole = model.sheets.back();
    ASSERT_EQ(whole.rowCount(), 10);

    TJobReport one;
    one.entry.name = QStringLiteral("表");
    one.layout = report;
    XlsxRowWriter::SetMaxRows(5);  // two pages a sheet
    const bool written = TReportExport::WriteWorkbook(one, file("rows.xlsx"), opt, &error);
    XlsxRowWriter::SetMaxRows(0);
    ASSERT_TRUE(written) << error.toStdString();
    XlsxBook rows;
    ASSERT_TRUE(TXlsx::ReadBook(file("rows.xlsx"), rows, &error)) << error.toStdString();
    ASSERT_EQ(rows.sheets.size(), 3);
    EXPECT_EQ(rows.sheets[0].name, QStringLiteral("表1"));
    EXPECT_EQ(rows.sheets[1].name, QStringLiteral("表1(2)"));
    EXPECT_EQ(rows.sheets[2].name, QStringLiteral("表1(3)"));
    for (int p = 0; p < 5; ++p) {
        SCOPED_TRACE(p);
        const XlsxSheet& sheet = rows.sheets[p / 2];
        const int at = 2 * (p % 2);
        const auto mine = cellsOf(rows, sheet, at, at + 2);
        EXPECT_EQ(mine.size(), 4u);  // three boxes and the framed blank the tall one covers
        EXPECT_EQ(mine, cellsOf(model, whole, 2 * p, 2 * p + 2));
        for (int r = 0; r < 2; ++r)
            EXPECT_DOUBLE_EQ(sheet.rowHeights.value(at + r), whole.rowHeights.value(2 * p + r));
    }
    for (qsizetype i = 0; i < rows.sheets.size(); ++i) {
        const XlsxSheet& sheet = rows.sheets[i];
        EXPECT_EQ(sheet.rowCount(), i < 2 ? 4 : 2);
        EXPECT_EQ(sheet.rowBreaks, i < 2 ? QList<int>{2} : QList<int>{});
        EXPECT_EQ(sheet.columnWidths, whole.columnWidths);
        EXPECT_EQ(sheet.fitToWidth, 1);
        EXPECT_EQ(sheet.paper, whole.paper);
        ASSERT_EQ(sheet.merges.size(), i < 2 ? 2 : 1);
        for (const XlsxMerge& m : sheet.merges) {
            EXPECT_EQ(m.lastRow - m.firstRow, 1);
            EXPECT_EQ(m.lastCol, m.firstCol);
        }
    }
}

// A report beyond what a format can hold is refused, saying which limit, before the file is begun:
// a grid wider than a sheet's 16,384 columns, a paper larger than a PDF page's 200 inches.
TEST_F(OutputFileTest, AReportBeyondAFormatsLimitIsRefusedBeforeTheFileIsBegun)
{
    auto wide = std::make_shared<TLayoutResult>();
    wide->pages.emplace_back();
    std::vector<TLayoutBox> boxes(size_t(XlsxRowWriter::kMaxColumns) + 1);
    for (size_t i = 0; i < boxes.size(); ++i) {
        boxes[i].rect = QRectF(2.0 * double(i), 0, 2, 20);
        boxes[i].text = QStringLiteral("x");
    }
    const_cast<std::vector<TLayoutBox>&>(wide->pages.back().boxes()) = std::move(boxes);
    TJobReport one;
    one.entry.name = QStringLiteral("宽表");
    one.layout = wide;
    QString error;
    EXPECT_FALSE(TReportExport::WriteWorkbook(one, file("wide.xlsx"), opt, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("16384"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("宽表")));

    auto large = std::make_shared<TLayoutResult>();
    large->pages.emplace_back();
    large->pages.back().widthMm = 6000;
    TOutputJob job;
    job.reports.push_back({TJobEntry{QStringLiteral("1"), QStringLiteral("大纸"), 0}, {}, large, 0, {}});
    job.AllPage = 1;
    error.clear();
    EXPECT_FALSE(TReportExport::WritePdf(job, file("large.pdf"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("200 英寸"))) << error.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Cancelled half way, every writer leaves the old file as it was and nothing beside it; the
// progress it reported runs from 0 to 100.
TEST_F(OutputFileTest, ACancelledExportKeepsTheOldFileAndLeavesNoPartialOne)
{
    using Writer = std::function<bool(const QString&, QString*, const TExportStep&)>;
    const std::vector<std::pair<QString, Writer>> writers = {
        {"merged.xlsx", [&](const QString& f, QString* e, const TExportStep& s) { return TReportExport::WriteMergedWorkbook(job, f, opt, e, s); }},
        {"one.xlsx", [&](const QString& f, QString* e, const TExportStep& s) { return TReportExport::WriteWorkbook(job.reports.front(), f, opt, e, s); }},
        {"doc.doc", [&](const QString& f, QString* e, const TExportStep& s) { return TReportExport::WriteWord(job, f, e, s); }},
        {"doc.pdf", [&](const QString& f, QString* e, const TExportStep& s) { return TReportExport::WritePdf(job, f, e, s); }},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name.toStdString());
        const QString target = file(name);
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        std::vector<int> seen;
        QString error;
        EXPECT_FALSE(write(target, &error, [&](int percent) {
            seen.push_back(percent);
            return percent < 40;
        }));
        EXPECT_EQ(error, QStringLiteral("输出已取消"));
        ASSERT_FALSE(seen.empty());
        EXPECT_GE(seen.back(), 40);
        QFile back(target);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        EXPECT_EQ(back.readAll(), QByteArray("old"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(
                      QRegularExpression(QStringLiteral("^\\."))),
                  QStringList());
        // Left alone, the same writer reports its progress up to 100 and writes the file.
        seen.clear();
        EXPECT_TRUE(write(target, &error, [&](int percent) {
            seen.push_back(percent);
            return true;
        })) << error.toStdString();
        ASSERT_FALSE(seen.empty());
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_EQ(seen.back(), 100);
        EXPECT_GT(QFileInfo(target).size(), 3);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 4);
}

TEST_F(OutputFileTest, AFailedWriteLeavesNoPartialFileAndKeepsWhatWasThere)
{
    // A target that cannot be replaced (a folder holding a file) and one below a plain file.
    ASSERT_TRUE(QDir().mkpath(file("old.xlsx")));
    QFile inside(file("old.xlsx/keep.txt"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write("keep");
    inside.close();
    QFile plain(file("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    for (const QString& target : {file("old.xlsx"), file("plain/x.xlsx")}) {
        QString error;
        EXPECT_FALSE(TReportExport::WriteMergedWorkbook(job, target, opt, &error));
        EXPECT_FALSE(error.isEmpty());
        error.clear();
        EXPECT_FALSE(TReportExport::WriteWord(job, target, &error));
        EXPECT_FALSE(error.isEmpty());
        error.clear();
        EXPECT_FALSE(TReportExport::WritePdf(job, target, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(QFileInfo(file("old.xlsx")).isDir());
    EXPECT_TRUE(QFile::exists(file("old.xlsx/keep.txt")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"old.xlsx", "plain"}));
}

TEST_F(OutputFileTest, RichTextHasATablePerPageAndASectionPerReport)
{
    QString error;
    ASSERT_TRUE(TReportExport::WriteWord(job, file("报表.doc"), &error)) << error.toStdString();
    QFile f(file("报表.doc"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    for (char c : rtf) ASSERT_LT(uchar(c), 0x80);  // 7-bit: every other character as \uN
    const RtfDoc doc(rtf);
    EXPECT_TRUE(doc.header);
    EXPECT_TRUE(doc.balanced);
    EXPECT_TRUE(rtf.contains("\\fcharset134"));
    ASSERT_EQ(doc.rows.size(), 15u);  // 5 pages of 3 rows
    for (const auto& [cellx, cells] : doc.rows) EXPECT_EQ(cellx, cells);
    EXPECT_EQ(doc.rows[0].first, 1);  // the title spans the three columns
    EXPECT_EQ(doc.rows[1].first, 3);
    // 3 + 2 pages: two page breaks within the first report, one within the second, a section
    // break between them.
    EXPECT_EQ(doc.pages, 3);
    EXPECT_EQ(doc.sects, 1);
    ASSERT_EQ(doc.sections.size(), 2u);
    EXPECT_FALSE(doc.sections[0].landscape);
    EXPECT_EQ(doc.sections[0].width, 11906);
    EXPECT_TRUE(doc.sections[1].landscape);
    EXPECT_EQ(doc.sections[1].width, 16838);
    EXPECT_TRUE(doc.text.contains(QStringLiteral("第4页 共5页")));
    EXPECT_TRUE(doc.text.contains(QStringLiteral("长度\n(m)")));
    EXPECT_TRUE(doc.text.contains(QStringLiteral("单位 m³")));
    EXPECT_TRUE(rtf.contains("{\\ul m\\u179?}"));
}

TEST_F(OutputFileTest, RichTextMergesDownRowsAndEscapes)
{
    TReportPage p = makePage(QStringLiteral("Page1"), 2, 100);
    addRows(p, 2, 20);
    addCell(p, 0, 0, QStringLiteral("{a\\b}"), 1, 2).borders = {true, true, true, true, 1};
    addCell(p, 0, 1, QStringLiteral("x"));
    addCell(p, 1, 1, QStringLiteral("y"));
    const TLayoutResult r = layOut(single(p), nullptr);
    const RtfDoc doc(MakeRtf({&r}));
    ASSERT_EQ(doc.rows.size(), 2u);
    const QByteArray rtf = MakeRtf({&r});
    EXPECT_TRUE(rtf.contains("\\clvmgf"));
    EXPECT_TRUE(rtf.contains("\\clvmrg"));
    EXPECT_TRUE(doc.text.contains(QStringLiteral("{a\\b}|x|")));
    EXPECT_TRUE(doc.balanced);
}

QString runTool(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_F(OutputFileTest, PdfHasEveryPageWithItsPaperAndTheContinuousNumbers)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    QString error;
    ASSERT_TRUE(TReportExport::WritePdf(job, file("报表.pdf"), &error)) << error.toStdString();
    const QString info = runTool("pdfinfo", {"-f", "1", "-l", "5", file("报表.pdf")});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+5"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Page\\s+1 size:\\s+595"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Page\\s+4 size:\\s+84[12]"))) << info.toStdString();
    const QStringList pages = runTool("pdftotext", {"-enc", "UTF-8", "-layout", file("报表.pdf"), "-"})
                                  .split(QChar('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 5);
    EXPECT_TRUE(pages[3].contains(QStringLiteral("第4页 共5页"))) << pages[3].toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("总表")));
}

TEST_F(OutputFileTest, PdfReadsBackThroughQtPdfWithPapersAndContinuousNumbers)
{
    QString error;
    ASSERT_TRUE(TReportExport::WritePdf(job, file("连续.pdf"), &error)) << error.toStdString();
    const PdfReadBack pdf = ReadPdf(file("连续.pdf"));
    ASSERT_TRUE(pdf.loaded);
    ASSERT_EQ(pdf.pageCount(), 5);
    // Each page keeps its own report's paper: the first report portrait A4, the landscape one after.
    EXPECT_NEAR(pdf.sizes[0].width(), 595, 1);
    EXPECT_NEAR(pdf.sizes[0].height(), 842, 1);
    EXPECT_NEAR(pdf.sizes[3].width(), 842, 1);
    EXPECT_NEAR(pdf.sizes[3].height(), 595, 1);
    for (int i = 0; i < pdf.pageCount(); ++i) {
        SCOPED_TRACE(i);
        const QString numbers = QStringLiteral("第%1页 共5页").arg(i + 1);
        EXPECT_TRUE(pdf.pageHas(i, numbers)) << pdf.texts[i].toStdString();
    }
    EXPECT_TRUE(pdf.pageHas(0, QStringLiteral("总表")));
}

}  // namespace
