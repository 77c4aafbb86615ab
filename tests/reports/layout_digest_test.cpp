// The laid-out pages of every shipped template on the projects the program makes (an estimate and a
// tender, each seeded and priced by the program), reduced to one digest of everything a writer
// reads: each page's paper, orientation, margins and number, and each box's place, text,
// underlined runs and style. The pages are laid out as the preview lays out one report and as an
// output job lays out all of them with numbers running on through the job. A change to how pages
// are laid out, kept or written must leave the digest as it is, to the last digit.

#include "app_paths.h"
#include "report_data_module.h"
#include "report_export.h"
#include "report_job.h"
#include "report_run.h"
#include "seeded_project.h"
#include "test_support.h"
#include "xlsx_book.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>

namespace {

class LayoutDigestTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        lib = db::Connection::open(testDataFolder() + QStringLiteral("/报表/概预算表格.NGR"),
                                   db::OpenMode::ReadOnly);
    }
    void build(const QString& xmlx)
    {
        data.Unbind();
        conn = db::Connection::memory();
        visit = TReportVisit();
        QString why;
        ASSERT_TRUE(seeded::Build(conn, xmlx, &why)) << why.toStdString();
        ctx.conn = &conn;
        ctx.data = &data;
        ctx.visit = &visit;
        ctx.xmlx = xmlx;
    }
    // Every shipped template with its blob, in the order of their ids.
    db::DataSet templates()
    {
        return lib.query(QStringLiteral(
            "select d.ID,d.报表名称,f.报表 from REPORT_DIR d inner join REPORT_FILE f on f.ID=d.ID order by d.ID"));
    }
    // One output job of every shipped template, numbered on through the job.
    TOutputJob jobOfAll(bool perWorkbook = false)
    {
        const db::DataSet ds = templates();
        std::vector<TJobEntry> entries;
        for (int r = 0; r < ds.rowCount(); ++r)
            entries.push_back(TJobEntry{ds.text(r, QStringLiteral("ID")), ds.text(r, QStringLiteral("报表名称")), r});
        auto read = [&](const QString& id, QByteArray* blob) {
            *blob = lib.scalar(QStringLiteral("select 报表 from REPORT_FILE where ID=?"), {id}).toByteArray();
            return !blob->isEmpty();
        };
        return TReportJob::Build(entries, 1, read, ctx, TJobSettings{PageNo, 3, true}, perWorkbook);
    }

    const QString PageNo = QStringLiteral("第*页 共&页");

    db::Connection conn = db::Connection::memory();
    db::Connection lib;
    TDataBase data;
    TReportVisit visit;
    TPrepareContext ctx;
};

void add(QCryptographicHash& h, double v) { h.addData(QByteArray::number(v, 'g', 17) + ' '); }
void add(QCryptographicHash& h, int v) { h.addData(QByteArray::number(v) + ' '); }
void add(QCryptographicHash& h, const QString& s) { h.addData(s.toUtf8() + '\0'); }

void add(QCryptographicHash& h, const rpt::TLayoutPage& p)
{
    {
        for (double v : {p.widthMm, p.heightMm, p.marginLeftMm, p.marginRightMm, p.marginTopMm, p.marginBottomMm})
            add(h, v);
        add(h, int(p.orientation));
        add(h, p.pageNumber);
        add(h, int(p.boxes().size()));
        for (const rpt::TLayoutBox& b : p.boxes()) {
            for (double v : {b.rect.x(), b.rect.y(), b.rect.width(), b.rect.height()})
                add(h, v);
            add(h, b.text);
            for (const auto& [start, length] : b.underlines) {
                add(h, start);
                add(h, length);
            }
            const rpt::TBoxStyle& s = *b.style;
            add(h, s.font.family);
            add(h, s.font.pointSize);
            for (bool f : {s.font.bold, s.font.italic, s.font.underline, s.wordWrap, s.borders.left, s.borders.top,
                           s.borders.right, s.borders.bottom, s.numeric})
                add(h, int(f));
            add(h, s.borders.width);
            add(h, int(s.hAlign));
            add(h, int(s.vAlign));
            add(h, s.displayFormat);
        }
    }
}

void add(QCryptographicHash& h, const rpt::TLayoutResult& layout)
{
    add(h, layout.pageCount());
    for (const rpt::TLayoutPage& p : layout.pages)
        add(h, p);
}

}  // namespace

TEST_F(LayoutDigestTest, ShippedTemplatesLayOutToTheRecordedBoxes)
{
    struct Case {
        const char* xmlx;
        const char* digest;
    };
    const Case cases[] = {
        {"概算", "302187d4c0ecf6fb1232035963315e3a9e0036712c538a19d74b5ce552368a7b"},
        {"2009清单范本", "3744343e587d90316afabe494ea7360e11586f5c318b73626b14259c0f514acb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xmlx);
        build(QString::fromUtf8(c.xmlx));
        const db::DataSet ds = templates();
        ASSERT_GE(ds.rowCount(), 30);
        QCryptographicHash h(QCryptographicHash::Sha256);
        for (int r = 0; r < ds.rowCount(); ++r) {
            const QString name = ds.text(r, QStringLiteral("报表名称"));
            SCOPED_TRACE(name.toStdString());
            const TReportRunResult run = TReportRun::Run(ds.value(r, 2).toByteArray(), ctx, PageNo, 1);
            ASSERT_TRUE(run.ok()) << run.error.toStdString();
            add(h, name);
            add(h, *run.layout);
        }
        const TOutputJob job = jobOfAll();
        ASSERT_TRUE(job.failures.isEmpty()) << job.summary().toStdString();
        ASSERT_EQ(job.reports.size(), size_t(ds.rowCount()));
        add(h, job.AllPage);
        for (const TJobReport& r : job.reports) {
            add(h, r.firstPage);
            add(h, *r.layout);
        }
        EXPECT_EQ(h.result().toHex().toStdString(), c.digest);
    }
}

// A writer holds one page's boxes at a time: once a job of every shipped template is written, no
// page holds its boxes, and the pages built again (as a preview showing the same layout reads
// them) are those of a job never written.
TEST_F(LayoutDigestTest, WritersLetEachPagesBoxesGoOnceWritten)
{
    using Write = std::function<bool(const TOutputJob&, const QString&, QString*)>;
    const std::pair<const char*, Write> writers[] = {
        {"pdf", [](const TOutputJob& job, const QString& file, QString* error) {
             return TReportExport::WritePdf(job, file, error);
         }},
        {"doc", [](const TOutputJob& job, const QString& file, QString* error) {
             return TReportExport::WriteWord(job, file, error);
         }},
        {"xlsx", [](const TOutputJob& job, const QString& file, QString* error) {
             return TReportExport::WriteMergedWorkbook(job, file, TExcelOptions(), error);
         }},
    };
    build(QStringLiteral("概算"));
    QTemporaryDir dir;
    for (const auto& [suffix, write] : writers) {
        SCOPED_TRACE(suffix);
        const bool perWorkbook = QLatin1String(suffix) == QLatin1String("xlsx");
        const TOutputJob job = jobOfAll(perWorkbook);
        ASSERT_GT(job.AllPage, int(job.reports.size()));
        QString error;
        ASSERT_TRUE(write(job, dir.filePath(QStringLiteral("a.") + QLatin1String(suffix)), &error))
            << error.toStdString();
        int holding = 0;
        for (const TJobReport& r : job.reports)
            for (const rpt::TLayoutPage& p : r.layout->pages)
                holding += p.holdsBoxes() ? 1 : 0;
        EXPECT_EQ(holding, 0);

        QCryptographicHash written(QCryptographicHash::Sha256), fresh(QCryptographicHash::Sha256);
        for (const TJobReport& r : job.reports)
            add(written, *r.layout);
        for (const TJobReport& r : jobOfAll(perWorkbook).reports)
            add(fresh, *r.layout);
        EXPECT_EQ(written.result().toHex(), fresh.result().toHex());
    }
}

namespace {

// Table 08-2 shows its first pages from the rows of its first bills, built alone, before the whole
// table is built: they are the pages that the whole table's rows give (the number of pages left
// out of both, as it is not known yet), and the report laid out afterwards is the same as ever.
TEST_F(LayoutDigestTest, Table08_2FirstPagesFromItsFirstBillsAreThoseOfTheWholeTable)
{
    build(QStringLiteral("概算"));
    const QByteArray blob =
        lib.scalar(QStringLiteral("select f.报表 from REPORT_DIR d inner join REPORT_FILE f on f.ID=d.ID where d.报表名称=?"),
                   {QStringLiteral("表08-2 分项工程概预算表")})
            .toByteArray();
    ASSERT_FALSE(blob.isEmpty());
    const int bills = conn.scalar(QStringLiteral("select count(distinct item_code) from 清单定额表")).toInt();
    // The pages shown first and the whole report, from a new visit (the table not built yet).
    auto run = [&](int headBills, int* billsBuiltFirst) {
        visit = TReportVisit();
        TReportRun::SetHeadBills(headBills);
        QByteArray first;
        const TReportRunResult whole =
            TReportRun::Run(blob, ctx, PageNo, 1, 0, [&](std::shared_ptr<const rpt::TLayoutResult> pages) {
                QCryptographicHash h(QCryptographicHash::Sha256);
                add(h, *pages);
                first = h.result();
                *billsBuiltFirst = conn.scalar(QStringLiteral("select count(*) from 表8_2项目")).toInt();
            });
        TReportRun::SetHeadBills(50);
        EXPECT_TRUE(whole.ok()) << whole.error.toStdString();
        QCryptographicHash h(QCryptographicHash::Sha256);
        if (whole.ok())
            add(h, *whole.layout);
        return std::make_pair(first, h.result());
    };
    int built = 0;
    const auto [wholeFirst, whole] = run(0, &built);
    ASSERT_FALSE(wholeFirst.isEmpty()) << "table 08-2 has no more than three pages";
    EXPECT_EQ(built, bills);
    bool partly = false;
    for (int headBills : {1, 2, 3, 50}) {
        SCOPED_TRACE(headBills);
        built = 0;
        const auto [first, after] = run(headBills, &built);
        EXPECT_EQ(after, whole);
        if (first.isEmpty())
            continue;  // those bills make no more than the pages shown: none are shown early
        EXPECT_EQ(first, wholeFirst);
        partly = partly || built < bills;
    }
    EXPECT_TRUE(partly) << "no first pages were made from part of the table";
}

}  // namespace

namespace {

// A sheet read back as lines of text: its set-up, row heights, merged ranges and every cell with
// its value and the format a reader sees.
QStringList sheetText(const XlsxBook& book, const XlsxSheet& s)
{
    QStringList out;
    out << s.name
        << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
               .arg(s.landscape)
               .arg(s.paper)
               .arg(s.marginLeft)
               .arg(s.marginRight)
               .arg(s.marginTop)
               .arg(s.marginBottom)
               .arg(s.fitToWidth)
               .arg(s.hideGridlines);
    QStringList breaks;
    for (int r : s.rowBreaks)
        breaks << QString::number(r);
    out << breaks.join(QLatin1Char(','));
    for (auto it = s.columnWidths.begin(); it != s.columnWidths.end(); ++it)
        out << QStringLiteral("col %1 %2").arg(it.key()).arg(it.value(), 0, 'g', 17);
    for (auto it = s.rowHeights.begin(); it != s.rowHeights.end(); ++it)
        out << QStringLiteral("row %1 %2").arg(it.key()).arg(it.value(), 0, 'g', 17);
    // The order the merged ranges are listed in means nothing to a reader.
    std::vector<std::tuple<int, int, int, int>> merges;
    for (const XlsxMerge& m : s.merges)
        merges.emplace_back(m.firstRow, m.firstCol, m.lastRow, m.lastCol);
    std::sort(merges.begin(), merges.end());
    for (const auto& [r0, c0, r1, c1] : merges)
        out << QStringLiteral("merge %1 %2 %3 %4").arg(r0).arg(c0).arg(r1).arg(c1);
    std::vector<const XlsxCell*> cells;
    for (const XlsxCell& c : s.cells)
        cells.push_back(&c);
    std::stable_sort(cells.begin(), cells.end(), [](const XlsxCell* a, const XlsxCell* b) {
        return std::tie(a->row, a->col) < std::tie(b->row, b->col);
    });
    for (const XlsxCell* c : cells) {
        QString line = QStringLiteral("%1,%2 %3 [%4]").arg(c->row).arg(c->col).arg(int(c->kind)).arg(c->displayText());
        for (const XlsxRun& r : c->runs)
            line += QStringLiteral(" <%1%2>").arg(r.text).arg(r.underline ? QStringLiteral("_") : QString());
        if (c->format >= 0) {
            const XlsxFormat& f = book.formats[c->format];
            line += QStringLiteral(" %1 %2 %3%4%5 %6 %7 %8 %9%10%11%12 %13")
                        .arg(f.fontName)
                        .arg(f.fontSize)
                        .arg(f.bold)
                        .arg(f.italic)
                        .arg(f.underline)
                        .arg(f.hAlign, f.vAlign)
                        .arg(f.wrap)
                        .arg(f.borderLeft)
                        .arg(f.borderRight)
                        .arg(f.borderTop)
                        .arg(f.borderBottom)
                        .arg(f.numFormat);
        }
        out << line;
    }
    return out;
}

// Every shipped template exported to one workbook as its rows come (strings in their cells) reads
// back as the workbook model of the same pages writes it (strings in a table): the same values,
// formats, merged ranges, sizes and page set-up, cell for cell.
TEST_F(LayoutDigestTest, WorkbookWrittenAsItsRowsComeReadsBackAsTheModelWritesIt)
{
    build(QStringLiteral("概算"));
    const TOutputJob job = jobOfAll(true);
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(TReportExport::WriteMergedWorkbook(job, dir.filePath(QStringLiteral("rows.xlsx")), TExcelOptions(), &error))
        << error.toStdString();
    XlsxBook model;
    const QStringList names = TReportExport::ExportNames(job);
    for (size_t i = 0; i < job.reports.size(); ++i)
        ASSERT_TRUE(TReportExport::AddSheet(model, names[int(i)], *job.reports[i].layout, TExcelOptions()));
    ASSERT_TRUE(TXlsx::WriteBook(model, dir.filePath(QStringLiteral("model.xlsx")), {}, &error)) << error.toStdString();
    XlsxBook rows, whole;
    ASSERT_TRUE(TXlsx::ReadBook(dir.filePath(QStringLiteral("rows.xlsx")), rows, &error)) << error.toStdString();
    ASSERT_TRUE(TXlsx::ReadBook(dir.filePath(QStringLiteral("model.xlsx")), whole, &error)) << error.toStdString();
    ASSERT_EQ(rows.sheets.size(), whole.sheets.size());
    int cells = 0;
    for (qsizetype i = 0; i < rows.sheets.size(); ++i) {
        SCOPED_TRACE(whole.sheets[i].name.toStdString());
        EXPECT_EQ(sheetText(rows, rows.sheets[i]), sheetText(whole, whole.sheets[i]));
        cells += int(rows.sheets[i].cells.size());
    }
    EXPECT_GT(cells, 1000);
}

// A job written as it is laid out (prepared and counted first, then laid out again page by page)
// hands its writer the pages of the job laid out at once, numbered alike through the job or each
// report on its own, and writes the same PDF (apart from its time stamp) and the same workbook.
TEST_F(LayoutDigestTest, StreamedJobWritesThePagesOfTheLaidOutJob)
{
    build(QStringLiteral("2009清单范本"));
    const db::DataSet ds = templates();
    auto read = [&](const QString& id, QByteArray* blob) {
        *blob = lib.scalar(QStringLiteral("select 报表 from REPORT_FILE where ID=?"), {id}).toByteArray();
        return !blob->isEmpty();
    };
    std::vector<TJobEntry> all, table08;
    for (int r = 0; r < ds.rowCount(); ++r) {
        all.push_back(TJobEntry{ds.text(r, QStringLiteral("ID")), ds.text(r, QStringLiteral("报表名称")), r});
        if (all.back().name.startsWith(QStringLiteral("表08-2")))
            table08.push_back(all.back());
    }
    ASSERT_EQ(table08.size(), 1u);
    struct Case {
        const char* what;
        const std::vector<TJobEntry>* entries;
        int Sel;
        bool continuous, perWorkbook;
    };
    const Case cases[] = {
        {"every template, numbered through the job", &all, 1, true, false},
        {"every template, each numbered alone", &all, 1, false, false},
        {"table 08-2 alone, for a workbook", &table08, 0, false, true},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TJobSettings settings{PageNo, 3, c.continuous};
        const TOutputJob job = TReportJob::Build(*c.entries, c.Sel, read, ctx, settings, c.perWorkbook);
        TStreamedJob streamed = TStreamedJob::Plan(*c.entries, c.Sel, read, ctx, settings, c.perWorkbook);
        ASSERT_TRUE(job.failures.isEmpty()) << job.summary().toStdString();
        ASSERT_EQ(streamed.job().reports.size(), job.reports.size());
        EXPECT_EQ(streamed.job().AllPage, job.AllPage);
        QCryptographicHash laid(QCryptographicHash::Sha256), handed(QCryptographicHash::Sha256);
        for (size_t i = 0; i < job.reports.size(); ++i) {
            EXPECT_EQ(streamed.job().reports[i].firstPage, job.reports[i].firstPage);
            add(laid, *job.reports[i].layout);
            add(handed, streamed.job().reports[i].layout->pageCount());
            ASSERT_TRUE(streamed.layOut(i, [&](const rpt::TLayoutPage& p) {
                add(handed, p);
                return true;
            }));
        }
        EXPECT_EQ(handed.result().toHex(), laid.result().toHex());

        QString error;
        if (c.perWorkbook) {
            const QString a = dir.filePath(QStringLiteral("job.xlsx")), b = dir.filePath(QStringLiteral("streamed.xlsx"));
            ASSERT_TRUE(TReportExport::WriteWorkbook(job.reports.front(), a, TExcelOptions(), &error)) << error.toStdString();
            ASSERT_TRUE(TReportExport::WriteWorkbook(streamed, b, TExcelOptions(), &error)) << error.toStdString();
            XlsxBook fromJob, fromStream;
            ASSERT_TRUE(TXlsx::ReadBook(a, fromJob, &error)) << error.toStdString();
            ASSERT_TRUE(TXlsx::ReadBook(b, fromStream, &error)) << error.toStdString();
            ASSERT_EQ(fromStream.sheets.size(), fromJob.sheets.size());
            for (qsizetype i = 0; i < fromJob.sheets.size(); ++i) {
                EXPECT_EQ(fromStream.sheets[i].name, fromJob.sheets[i].name);
                EXPECT_EQ(sheetText(fromStream, fromStream.sheets[i]), sheetText(fromJob, fromJob.sheets[i]));
            }
        } else {
            const QString a = dir.filePath(QStringLiteral("job.pdf")), b = dir.filePath(QStringLiteral("streamed.pdf"));
            ASSERT_TRUE(TReportExport::WritePdf(job, a, &error)) << error.toStdString();
            ASSERT_TRUE(TReportExport::WritePdf(streamed, b, &error)) << error.toStdString();
            auto bytes = [](const QString& file) {
                QFile f(file);
                EXPECT_TRUE(f.open(QIODevice::ReadOnly));
                static const QRegularExpression stamp(QStringLiteral("/CreationDate \\(D:[^)]*\\)"));
                return QString::fromLatin1(f.readAll()).replace(stamp, QString());
            };
            const QString fromJob = bytes(a);
            EXPECT_GT(fromJob.size(), 10000);
            EXPECT_TRUE(bytes(b) == fromJob);
        }
        // Stopped on the way (the user cancels): no file, and the reason.
        int steps = 0;
        auto stopAtSecond = [&steps](int) { return ++steps < 2; };
        const QString stopped = dir.filePath(QStringLiteral("stopped"));
        const bool written = c.perWorkbook
                                 ? TReportExport::WriteWorkbook(streamed, stopped, TExcelOptions(), &error, stopAtSecond)
                                 : TReportExport::WritePdf(streamed, stopped, &error, stopAtSecond);
        EXPECT_FALSE(written);
        EXPECT_EQ(error, QStringLiteral("输出已取消"));
        EXPECT_FALSE(QFile::exists(stopped));
    }
}

}  // namespace
