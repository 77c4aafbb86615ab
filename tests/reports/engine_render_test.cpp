// The painter on PDF (text layer read back with pdftotext) and the preview widget.

#include "engine_fixture.h"
#include "pdf_read.h"
#include "report_preview.h"
#include "report_render.h"
#include "test_support.h"
#include "time_scale.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>

using namespace rpt_test;

namespace {

QString runTool(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(30000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// n rows of the given page, with the page number in the footer.
TLayoutResult numberedReport(int rows, TOrientation orientation = TOrientation::Portrait)
{
    TReportPage p = makePage("Page1", 2, 300);
    p.orientation = orientation;
    SetPaper(p, false);
    addRows(p, 3);
    addCell(p, 0, 0, "工程名称 桥'A 单位m3", 2).borders = {true, true, true, true, 1};
    addCell(p, 1, 0, "[t.\"名称\"]").borders = {true, true, true, true, 1};
    addCell(p, 1, 1, "[t.\"n\"]").hAlign = THAlign::Right;
    addCell(p, 2, 0, "第[[_RM_Page]+0]页", 2).hAlign = THAlign::Center;
    addBand(p, TBandKind::PageHeader, "h", 0, 0);
    addBand(p, TBandKind::MasterData, "m", 1, 1, "t");
    addBand(p, TBandKind::PageFooter, "f", 2, 2);
    TLiteralSource data;
    std::vector<std::vector<QVariant>> v;
    for (int i = 1; i <= rows; ++i) v.push_back({i, QStringLiteral("路基工程%1").arg(i)});
    data.add("t", {"n", "名称"}, v);
    return layOut(single(p), &data);
}

}  // namespace

class ReportRenderTest : public TarvoTest {};

TEST_F(ReportRenderTest, ChineseFamiliesMapToInstalledFontsForMeasuringAndDrawing)
{
    for (const char* name : {"宋体", "仿宋", "楷体", "黑体"}) {
        SCOPED_TRACE(name);
        const QString family = ReportFontFamily(QString::fromUtf8(name));
        EXPECT_TRUE(QFontDatabase::families().contains(family)) << family.toStdString();
        TFontSpec spec;
        spec.family = QString::fromUtf8(name);
        EXPECT_EQ(QFontInfo(ReportFont(spec)).family(), family);
    }
    EXPECT_NE(ReportFontFamily("宋体"), ReportFontFamily("黑体"));
}

TEST_F(ReportRenderTest, PdfHasOnePagePerLaidOutPageAndASearchableTextLayer)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    const TLayoutResult portrait = numberedReport(60);
    const TLayoutResult landscape = numberedReport(5, TOrientation::Landscape);
    ASSERT_EQ(portrait.pageCount(), 2);
    ASSERT_EQ(landscape.pageCount(), 1);
    const QString file = programDir() + "/报表.pdf";
    QString error;
    ASSERT_TRUE(TReportRenderer::WritePdf({&portrait, &landscape}, file, &error)) << error.toStdString();

    const QString text = runTool("pdftotext", {"-enc", "UTF-8", file, "-"});
    const QStringList pages = text.split(QChar('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 3) << text.toStdString();
    EXPECT_TRUE(pages[0].contains("第1页"));
    EXPECT_TRUE(pages[1].contains("第2页"));
    EXPECT_TRUE(pages[0].contains("工程名称")) << pages[0].toStdString();
    EXPECT_TRUE(pages[0].contains("桥'A"));
    EXPECT_TRUE(pages[0].contains("路基工程1"));
    EXPECT_TRUE(pages[0].contains("m³"));
    // 页 and 工 come out as themselves, never as the radicals ⻚ and ⼯.
    EXPECT_FALSE(text.contains(QChar(0x2EDA)));
    EXPECT_FALSE(text.contains(QChar(0x2F2F)));

    const QString info = runTool("pdfinfo", {"-f", "1", "-l", "3", file});
    EXPECT_TRUE(info.contains(QRegularExpression("Page +1 size: +595(\\.\\d+)? x 842"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Page +3 size: +842(\\.\\d+)? x 595")));
}

TEST_F(ReportRenderTest, PdfReadsBackThroughQtPdfWithItsPagesAndText)
{
    // The same check as above through Qt's PDF module, which needs no outside program.
    const TLayoutResult r = numberedReport(60);
    ASSERT_EQ(r.pageCount(), 2);
    const QString file = programDir() + "/两页.pdf";
    QString error;
    ASSERT_TRUE(TReportRenderer::WritePdf({&r}, file, &error)) << error.toStdString();

    const PdfReadBack pdf = ReadPdf(file);
    ASSERT_TRUE(pdf.loaded);
    ASSERT_EQ(pdf.pageCount(), 2);
    for (const QSizeF& size : pdf.sizes) {
        EXPECT_NEAR(size.width(), 595, 1);
        EXPECT_NEAR(size.height(), 842, 1);
    }
    EXPECT_TRUE(pdf.pageHas(0, "第1页")) << pdf.texts[0].toStdString();
    EXPECT_TRUE(pdf.pageHas(1, "第2页")) << pdf.texts[1].toStdString();
    EXPECT_FALSE(pdf.pageHas(1, "第1页"));
    EXPECT_TRUE(pdf.pageHas(0, "桥'A"));
    EXPECT_TRUE(pdf.pageHas(0, "m³"));
    EXPECT_FALSE(pdf.texts[0].contains(QChar(0x2EDA)));
}

TEST_F(ReportRenderTest, PrinterTakesTheSamePagesAsAJob)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    // A job of two reports on one printer; page numbers run on because the second report was laid
    // out after the first one's pages.
    const TLayoutResult first = numberedReport(60);
    TReportPage p = makePage("Page1");
    addRows(p, 1);
    addCell(p, 0, 0, "第[[_RM_Page]+0]页");
    const TLayoutResult second = layOut(single(p), nullptr, first.pageCount());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString file = programDir() + "/print.pdf";
    printer.setOutputFileName(file);
    QString error;
    ASSERT_TRUE(TReportRenderer::Print(printer, {&first, &second}, &error)) << error.toStdString();
    const QStringList pages = runTool("pdftotext", {"-enc", "UTF-8", file, "-"}).split(QChar('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_TRUE(pages[2].contains("第3页"));
}

TEST_F(ReportRenderTest, AFailedPdfLeavesNoFileAndSaysWhy)
{
    const TLayoutResult r = numberedReport(3);
    QString error;
    writeTextFile(programDir() + "/folder", "x");
    EXPECT_FALSE(TReportRenderer::WritePdf({&r}, programDir() + "/folder/a.pdf", &error));
    EXPECT_TRUE(error.contains("a.pdf"));
    const TLayoutResult empty;
    error.clear();
    EXPECT_FALSE(TReportRenderer::WritePdf({&empty}, programDir() + "/b.pdf", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(programDir() + "/b.pdf"));
}

// The first n pages of a report, as a layout that stops there.
static std::shared_ptr<TLayoutResult> firstPagesOf(const TLayoutResult& whole, int n)
{
    auto first = std::make_shared<TLayoutResult>();
    first->pages.assign(whole.pages.begin(), whole.pages.begin() + n);
    first->truncated = true;
    return first;
}

// The first pages of a report still being laid out are shown as such, then the whole report.
TEST_F(ReportRenderTest, PreviewShowsFirstPagesAsBeingLaidOutUntilTheWholeReportComes)
{
    auto whole = std::make_shared<TLayoutResult>(numberedReport(10 * 48));
    ASSERT_GT(whole->pageCount(), 3);
    const auto first = firstPagesOf(*whole, 3);
    TReportPreview preview;
    preview.resize(1000, 700);
    preview.show();
    preview.setFirstPages(first);
    preview.grab();
    EXPECT_TRUE(preview.showsFirstPages());
    EXPECT_EQ(preview.pageCount(), 3);
    EXPECT_EQ(preview.pageCountText(), QStringLiteral("第 1 页 / 正在分页…"));
    preview.setReport(whole);
    EXPECT_FALSE(preview.showsFirstPages());
    EXPECT_EQ(preview.currentPage(), 0);
    EXPECT_EQ(preview.pageCountText(), QStringLiteral("第 1 页 / 共 %1 页").arg(whole->pageCount()));
    preview.setFirstPages(first);
    preview.showMessage(QStringLiteral("报表模板为空"));
    EXPECT_FALSE(preview.showsFirstPages());
}

// First pages shown with the rest on demand: the rest is asked for once, by any way to a page
// beyond them, and the page asked for is then shown; paging within them asks for nothing.
TEST_F(ReportRenderTest, PreviewAsksForTheRestOnlyForAPageBeyondTheFirst)
{
    auto whole = std::make_shared<TLayoutResult>(numberedReport(10 * 48));
    ASSERT_GT(whole->pageCount(), 4);
    const auto first = firstPagesOf(*whole, 3);
    struct Case {
        const char* what;
        std::function<void(TReportPreview&)> go;
        int asked, page;  // -1: the last page of the whole, -2: the page scrolled to
    };
    int reached = -1;
    const Case cases[] = {
        {"next page within the first", [](TReportPreview& p) { p.nextPage(); }, 0, 1},
        {"next page from the last of the first",
         [](TReportPreview& p) {
             p.setCurrentPage(2);
             p.nextPage();
         },
         1, 3},
        {"last page", [](TReportPreview& p) { p.lastPage(); }, 1, -1},
        {"the number after the first pages", [](TReportPreview& p) { p.setCurrentPage(3); }, 1, 3},
        // Wheel, keys and the scroll bar reach the end of the first pages as a scroll bar action;
        // the rest is laid out after it and the view stays where it was.
        {"scrolled to the end of the first pages",
         [&reached](TReportPreview& p) {
             p.findChild<QAbstractScrollArea*>()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
             reached = p.currentPage();
             QCoreApplication::processEvents();
         },
         1, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TReportPreview preview;
        preview.resize(1000, 700);
        preview.show();
        int asked = 0;
        preview.setFirstPages(first, [&] {
            ++asked;
            preview.setReport(whole);
        });
        preview.grab();
        EXPECT_TRUE(preview.restOnDemand());
        EXPECT_EQ(preview.pageCountText(), QStringLiteral("第 1 页 / 其余页翻到时排版"));
        c.go(preview);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(preview.currentPage(), c.page == -2 ? reached : c.page < 0 ? whole->pageCount() - 1 : c.page);
        EXPECT_EQ(preview.pageCount(), c.asked ? whole->pageCount() : 3);
        EXPECT_EQ(preview.showsFirstPages(), c.asked == 0);
        preview.lastPage();
        preview.lastPage();
        EXPECT_EQ(asked, 1);
    }
}

TEST_F(ReportRenderTest, PreviewOfSixHundredPagesNavigatesAndZoomsQuickly)
{
    QElapsedTimer layoutTimer;
    layoutTimer.start();
    auto report = std::make_shared<TLayoutResult>(numberedReport(600 * 48));
    const qint64 layoutMs = layoutTimer.elapsed();
    ASSERT_GE(report->pageCount(), 600);
    RecordProperty("layout_ms", int(layoutMs));

    TReportPreview preview;
    preview.resize(1000, 700);
    preview.show();
    QElapsedTimer timer;
    timer.start();
    preview.setReport(report);
    preview.grab();  // paints what is in sight
    preview.lastPage();
    preview.grab();
    preview.setZoomMode(TReportPreview::TZoomMode::TwoPages);
    preview.grab();
    preview.setZoomPercent(150);
    preview.grab();
    const qint64 ms = timer.elapsed();
    EXPECT_LT(ms, 2000 * kTimeScale) << "preview took " << ms << " ms";
    std::cout << "layout of " << report->pageCount() << " pages: " << layoutMs << " ms; preview: " << ms << " ms\n";

    EXPECT_EQ(preview.pageCount(), report->pageCount());
    preview.setCurrentPage(10);
    EXPECT_EQ(preview.currentPage(), 10);
    EXPECT_NEAR(preview.zoomPercent(), 150, 0.01);
    preview.nextPage();
    EXPECT_EQ(preview.currentPage(), 11);
    preview.firstPage();
    EXPECT_EQ(preview.currentPage(), 0);
    preview.priorPage();
    EXPECT_EQ(preview.currentPage(), 0);
    EXPECT_EQ(preview.pageCountText(), QStringLiteral("第 1 页 / 共 %1 页").arg(report->pageCount()));

    // The zoom modes fit the page to the view.
    preview.setZoomMode(TReportPreview::TZoomMode::PageWidth);
    const double width = preview.zoomPercent();
    preview.setZoomMode(TReportPreview::TZoomMode::WholePage);
    const double whole = preview.zoomPercent();
    preview.setZoomMode(TReportPreview::TZoomMode::TwoPages);
    const double two = preview.zoomPercent();
    EXPECT_GT(width, whole);
    EXPECT_GE(whole, two);
    EXPECT_EQ(preview.zoomMode(), TReportPreview::TZoomMode::TwoPages);
    preview.setCurrentPage(7);
    EXPECT_EQ(preview.currentPage(), 6);  // pages stand in pairs

    // A template that failed: the previous report is gone and the reason is shown.
    preview.showMessage("不支持的报表模板(unsupported template)");
    EXPECT_EQ(preview.pageCount(), 0);
    EXPECT_EQ(preview.currentPage(), -1);
    EXPECT_FALSE(preview.report());
    EXPECT_TRUE(preview.message().contains("unsupported template"));
    preview.grab();
}

// Paging through a report laid out with boxes on demand holds the boxes of the pages painted last
// only; a page painted again is built again, the same.
TEST_F(ReportRenderTest, PreviewKeepsTheBoxesOfTheLastPagesPaintedOnly)
{
    auto report = std::make_shared<TLayoutResult>(numberedReport(80 * 48));
    ASSERT_GE(report->pageCount(), 80);
    const QStringList first = pageTexts(report->pages.front()), far = pageTexts(report->pages[70]);
    // Laid out with boxes on demand (and built by the fixture's check against a layout at once).
    for (const TLayoutPage& p : report->pages) p.releaseBoxes();
    ASSERT_FALSE(report->pages.front().holdsBoxes());
    auto held = [&] {
        int n = 0;
        for (const TLayoutPage& p : report->pages) n += p.holdsBoxes() ? 1 : 0;
        return n;
    };

    TReportPreview preview;
    preview.resize(1000, 700);
    preview.show();
    preview.setReport(report);
    for (const auto mode : {TReportPreview::TZoomMode::PageWidth, TReportPreview::TZoomMode::TwoPages}) {
        preview.setZoomMode(mode);
        preview.firstPage();
        preview.grab();
        EXPECT_TRUE(report->pages.front().holdsBoxes());
        const int step = mode == TReportPreview::TZoomMode::TwoPages ? 2 : 1;  // pages stand in pairs
        for (int i = step; i <= 75; i += step) {
            preview.setCurrentPage(i);
            preview.grab();
            EXPECT_EQ(preview.currentPage(), i);
            EXPECT_LE(held(), TReportPreview::kPagesHeld);
            EXPECT_TRUE(report->pages[size_t(preview.currentPage())].holdsBoxes());
        }
        EXPECT_FALSE(report->pages.front().holdsBoxes());
    }
    preview.setCurrentPage(70);
    preview.grab();
    EXPECT_EQ(pageTexts(report->pages[70]), far);
    preview.firstPage();
    preview.grab();
    EXPECT_EQ(pageTexts(report->pages.front()), first);
    EXPECT_LE(held(), TReportPreview::kPagesHeld);
    // Another report: the boxes the preview held of this one are let go.
    preview.setReport(std::make_shared<TLayoutResult>(numberedReport(10)));
    EXPECT_EQ(held(), 0);
}
