// Exports of long reports on the large project (5,000 bills, 20,000 quotas), priced first by the
// program's full recalculation: table 08-2 and the main resource analysis of the tender (标表5).
//
// Every measurement runs in a process of its own (this program run again with the project file,
// the report and the measurement), so that the peak resident size it prints is that of its own
// work: each process loads and prices the project, returns what that freed to the system, resets
// its peak (/proc/self/clear_refs) and then does one of
//   first    the preview's run until its first page is painted (into an image), the rest not counted;
//   preview  the report laid out as the preview lays it out (pages counted, boxes built on demand);
//   floor    that layout, then every page's boxes built and kept, then the same pages drawn by
//            Qt's PDF writer: the least an export to PDF can take is the two times added;
//   pdf, xlsx the export as the program makes it: the job planned (prepared, its pages counted),
//            then written as it is laid out again, a page at a time;
//   word     the job laid out, then written.
// One run prints every figure beside its target, at the generated size and at four times it: for
// 表08-2 the first page painted within 0.5 s (0.7 s at 4x), the PDF and Excel exports each under
// 400 MB peak, the workbook within 0.5 times the PDF, and at 1x the PDF within 2 times the floor;
// for the analysis the workbook within 3 times the PDF. With REPORT_BENCH_KEEP naming a folder,
// each export is left there, named after the project file, to be opened by a spreadsheet program.
//   report_export_bench                          generate the projects, then measure
//   report_export_bench FILE REPORT MEASUREMENT  one measurement (the runs above start these)
#include "message_box.h"
#include "priced_project.h"
#include "process_status.h"
#include "report_data_module.h"
#include "report_export.h"
#include "report_job.h"
#include "report_render.h"
#include "report_run.h"
#include "report_tree.h"
#include "working_copy.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <malloc.h>
#include <map>
#include <vector>

namespace {

const QString kTable08 = QStringLiteral("表08-2 分项工程概预算表");
const QString kAnalysis = QStringLiteral("主要人工、材料、机械用量分析表");
const QString kPageNo = QStringLiteral("第*页 共&页");

// The peak resident size starts again from the size now.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// What one measurement prints on its last line, read back by the run that started it.
struct Figure {
    double seconds = 0;  // the measured work
    double layout = 0;   // floor: the preview's layout; the others: their own layout
    double peakMb = 0, beforeMb = 0, afterMb = 0;
    int pages = 0;
    qint64 bytes = 0;
};

int measure(const QString& file, const QString& name, const QString& what)
{
    db::Connection m = db::Connection::memory();
    QString err;
    if (!WorkingCopy::loadProject(m, file, &err)) {
        std::fprintf(stderr, "cannot load %s: %s\n", qPrintable(file), qPrintable(err));
        return 1;
    }
    priceBenchProject(m);
    db::Connection lib = db::Connection::open(Treport::SysLibraryPath(), db::OpenMode::ReadOnly);
    const QString id = lib.scalar(QStringLiteral("select ID from REPORT_DIR where 报表名称=?"), {name}).toString();
    auto read = [&lib](const QString& reportId, QByteArray* blob) {
        *blob = lib.scalar(QStringLiteral("select 报表 from REPORT_FILE where ID=?"), {reportId}).toByteArray();
        return !blob->isEmpty();
    };
    TDataBase data;
    data.OpenDataAllData(m);
    TReportVisit visit;
    visit.AllDataIscolse = false;
    TPrepareContext ctx;
    ctx.conn = &m;
    ctx.data = &data;
    ctx.visit = &visit;
    QTemporaryDir dir;
    QString out = dir.filePath(QStringLiteral("a.") + what);
    if (const QString keep = qEnvironmentVariable("REPORT_BENCH_KEEP"); !keep.isEmpty())
        out = keep + QLatin1Char('/') + QFileInfo(file).completeBaseName() + QLatin1Char('.') + what;

    malloc_trim(0);
    Figure f;
    f.beforeMb = statusMb("VmRSS");
    resetPeak();
    QElapsedTimer t;
    t.start();
    bool ok = true;
    QString error;
    if (what == QLatin1String("preview") || what == QLatin1String("floor") || what == QLatin1String("first")) {
        QByteArray blob;
        read(id, &blob);
        // first: the time until the preview's first page is painted (here into an image of the
        // preview's size), the rest of the layout not counted.
        double firstPage = -1;
        auto paintFirst = [&](std::shared_ptr<const rpt::TLayoutResult> pages) {
            QImage image(1000, 1400, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            rpt::TReportRenderer::PaintPage(painter, pages->pages.front(), 1.0);
            painter.end();
            firstPage = t.nsecsElapsed() / 1e9;
        };
        const TReportRunResult run = what == QLatin1String("first")
                                         ? TReportRun::Run(blob, ctx, kPageNo, 1, 0, paintFirst)
                                         : TReportRun::Run(blob, ctx, kPageNo, 1);
        if (what == QLatin1String("first") && firstPage < 0 && run.ok())
            paintFirst(run.layout);
        f.layout = t.nsecsElapsed() / 1e9;
        f.seconds = what == QLatin1String("first") ? firstPage : f.layout;
        ok = run.ok();
        error = run.error;
        if (ok)
            f.pages = run.layout->pageCount();
        if (ok && what == QLatin1String("floor")) {
            for (const rpt::TLayoutPage& p : run.layout->pages)
                p.boxes();
            t.restart();
            QPdfWriter writer(out);
            writer.setResolution(1200);
            QPainter painter;
            for (const rpt::TLayoutPage& p : run.layout->pages) {
                const QPageSize size(QSizeF(std::min(p.widthMm, p.heightMm), std::max(p.widthMm, p.heightMm)),
                                     QPageSize::Millimeter);
                writer.setPageLayout(QPageLayout(size, p.widthMm > p.heightMm ? QPageLayout::Landscape
                                                                            : QPageLayout::Portrait,
                                                 QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
                if (!painter.isActive())
                    painter.begin(&writer);
                else
                    writer.newPage();
                rpt::TReportRenderer::PaintPage(painter, p, writer.logicalDpiX() / 96.0);
            }
            painter.end();
            f.seconds = t.nsecsElapsed() / 1e9;
        }
    } else if (what != QLatin1String("word")) {
        // PDF and workbook: the job planned (prepared, pages counted), then written as it is
        // laid out again.
        TStreamedJob job = TStreamedJob::Plan({TJobEntry{id, name, 0}}, 0, read, ctx, TJobSettings{kPageNo, 1, false},
                                              what == QLatin1String("xlsx"));
        f.layout = t.nsecsElapsed() / 1e9;
        ok = !job.empty();
        error = job.job().summary();
        if (ok) {
            f.pages = job.job().AllPage;
            ok = what == QLatin1String("pdf") ? TReportExport::WritePdf(job, out, &error)
                                              : TReportExport::WriteWorkbook(job, out, TExcelOptions(), &error);
        }
        f.seconds = t.nsecsElapsed() / 1e9;
    } else {
        {
            TOutputJob job = TReportJob::Build({TJobEntry{id, name, 0}}, 0, read, ctx, TJobSettings{kPageNo, 1, false},
                                               what == QLatin1String("xlsx"));
            f.layout = t.nsecsElapsed() / 1e9;
            ok = !job.empty();
            error = job.summary();
            if (ok) {
                f.pages = job.AllPage;
                if (what == QLatin1String("pdf"))
                    ok = TReportExport::WritePdf(job, out, &error);
                else if (what == QLatin1String("word"))
                    ok = TReportExport::WriteWord(job, out, &error);
                else
                    ok = TReportExport::WriteWorkbook(job.reports.front(), out, TExcelOptions(), &error);
            }
        }
        f.seconds = t.nsecsElapsed() / 1e9;
    }
    if (!ok) {
        std::fprintf(stderr, "%s of %s failed: %s\n", qPrintable(what), qPrintable(name), qPrintable(error));
        return 1;
    }
    f.peakMb = statusMb("VmHWM");
    f.afterMb = statusMb("VmRSS");
    f.bytes = QFileInfo(out).size();
    std::printf("figure %.6f %.6f %.3f %.3f %.3f %d %lld\n", f.seconds, f.layout, f.peakMb, f.beforeMb, f.afterMb,
                f.pages, f.bytes);
    return 0;
}

// One measurement in a process of its own; the process is run `rounds` times and the least time
// kept (the peak is the same each time).
Figure run(const QString& file, const QString& name, const QString& what, int rounds)
{
    Figure best;
    for (int i = 0; i < rounds; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.setReadChannel(QProcess::StandardOutput);
        child.start(QCoreApplication::applicationFilePath(), {file, name, what});
        child.waitForFinished(-1);
        const QByteArray err = child.readAllStandardError();
        QList<QByteArray> words;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
            if (line.startsWith("figure "))
                words = line.split(' ');
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || words.size() < 8) {
            std::fprintf(stderr, "%s of %s failed: %s\n", qPrintable(what), qPrintable(name), err.constData());
            std::exit(1);
        }
        Figure f;
        f.seconds = words[1].toDouble();
        f.layout = words[2].toDouble();
        f.peakMb = words[3].toDouble();
        f.beforeMb = words[4].toDouble();
        f.afterMb = words[5].toDouble();
        f.pages = words[6].toInt();
        f.bytes = words[7].toLongLong();
        if (i == 0 || f.seconds < best.seconds)
            best = f;
    }
    std::printf("  %-40s %-8s %8.2f s  peak %7.1f MB (from %6.1f, after %6.1f)\n", qPrintable(name),
                qPrintable(what), best.seconds, best.peakMb, best.beforeMb, best.afterMb);
    std::fflush(stdout);
    return best;
}

const char* met(bool ok) { return ok ? "target met" : "target NOT met"; }

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScriptedMessages quiet;
    ScopedMessageSink sink(&quiet);
    const QStringList args = app.arguments();
    if (args.size() > 3) {
        const int code = measure(args[1], args[2], args[3]);
        if (!quiet.shown.empty())
            std::fprintf(stderr, "messages: %s\n", qPrintable(quiet.texts().join(QLatin1Char('|')).left(2000)));
        return code;
    }
    const int rounds = args.size() > 1 ? std::max(1, args[1].toInt()) : 1;
    std::printf("each measurement in a process of its own, the least time of %d round(s):\n", rounds);
    for (int scale : {1, 4}) {
        const QString& file = scale == 1 ? benchLargeProject() : benchLargeProject4x();
        std::printf("\n== the project at %dx (load average %s) ==\n", scale, loadAverage().constData());
        std::map<QString, Figure> t8;
        const std::vector<const char*> kinds = scale == 1 ? std::vector<const char*>{"first", "preview", "floor", "pdf", "word", "xlsx"}
                                                          : std::vector<const char*>{"first", "preview", "pdf", "xlsx"};
        for (const char* what : kinds)
            t8[QString::fromLatin1(what)] = run(file, kTable08, QString::fromLatin1(what), rounds);
        const Figure& pdf = t8["pdf"];
        const Figure& xlsx = t8["xlsx"];
        std::printf("\n%s at %dx, %d pages (load average %s):\n", qPrintable(kTable08), scale, pdf.pages,
                    loadAverage().constData());
        const double firstTarget = scale == 1 ? 0.5 : 0.7;
        std::printf("  first page painted        %8.2f s   (target <= %.1f s)               %s\n", t8["first"].seconds,
                    firstTarget, met(t8["first"].seconds <= firstTarget));
        std::printf("  preview layout            %8.2f s\n", t8["preview"].seconds);
        if (scale == 1) {
            const double floor = t8["floor"].layout + t8["floor"].seconds;
            std::printf("  floor: layout %.2f s + PDF drawing of kept boxes %.2f s = %.2f s\n", t8["floor"].layout,
                        t8["floor"].seconds, floor);
            std::printf("  PDF export                %8.2f s   %.2fx the floor (target <= 2x)   %s\n", pdf.seconds,
                        pdf.seconds / floor, met(pdf.seconds <= 2 * floor));
            std::printf("  Word export               %8.2f s   peak %.1f MB\n", t8["word"].seconds, t8["word"].peakMb);
        } else {
            std::printf("  PDF export                %8.2f s\n", pdf.seconds);
        }
        std::printf("  PDF export peak           %8.1f MB  (target < 400 MB)               %s\n", pdf.peakMb,
                    met(pdf.peakMb < 400));
        std::printf("  Excel export              %8.2f s   %.2fx the PDF (target <= 0.5x)   %s\n", xlsx.seconds,
                    xlsx.seconds / pdf.seconds, met(xlsx.seconds <= 0.5 * pdf.seconds));
        std::printf("  Excel export peak         %8.1f MB  (target < 400 MB)               %s\n", xlsx.peakMb,
                    met(xlsx.peakMb < 400));
        if (scale == 1) {
            const Figure analysisPdf = run(file, kAnalysis, QStringLiteral("pdf"), rounds);
            const Figure analysisXlsx = run(file, kAnalysis, QStringLiteral("xlsx"), rounds);
            std::printf("%s, %d pages:\n", qPrintable(kAnalysis), analysisPdf.pages);
            std::printf("  PDF export %.2f s, Excel export %.2f s   %.2fx the PDF (target <= 3x)   %s\n",
                        analysisPdf.seconds, analysisXlsx.seconds, analysisXlsx.seconds / analysisPdf.seconds,
                        met(analysisXlsx.seconds <= 3 * analysisPdf.seconds));
        }
        std::fflush(stdout);
    }
    if (!quiet.shown.empty())
        std::fprintf(stderr, "messages: %s\n", qPrintable(quiet.texts().join(QLatin1Char('|')).left(2000)));
    return 0;
}
