// Peak memory of a project window holding the large project (5,000 bills, 20,000 quotas,
// 200,000 resource lines), opened and recalculated as the refresh command does it, offscreen;
// then the report page: its PDF and Excel exports of table 08-2 with the peak of each, the time
// from a double-click on table 08-2 in the library tree to its first preview page painted, and
// the memory once it is shown.
//
// The project is generated first; the window is then opened in a second run of this program, so
// that the generator's own memory does not count. That run prints the peak resident size of the
// process (VmHWM) and the resident size now (VmRSS) at each step, and the figures beside their
// targets.
// It runs at the generated size and at four times it, the first page against its target at each.
//   window_memory_bench                 generate both, then measure both
//   window_memory_bench FILE [SCALE]    measure with an existing project file (SCALE 1 or 4, for
//                                       the target of the first page)
// WINDOW_MEMORY_EXPORTS names the exports to run ("pdf,xlsx" when unset; "" runs none): the PDF
// export of the large project takes minutes.
#include "large_project.h"
#include "message_box.h"
#include "page_reports.h"
#include "project_window.h"
#include "process_status.h"
#include "report_export.h"
#include "window_driver.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

void report(const char* when)
{
    std::printf("peak %7.1f MB   now %7.1f MB   %s\n", statusMb("VmHWM"), statusMb("VmRSS"), when);
    std::fflush(stdout);
}

// Starts the peak resident size (VmHWM) over from the size now, so that the peak of one command
// can be read after it.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The working copy's own share: the pages of each of its databases and the room its page caches
// hold.
void reportWorkingCopy(db::Connection& conn)
{
    int used = 0, high = 0;
    sqlite3_db_status(conn.handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &high, 0);
    std::printf("working copy: page cache %.1f MB", double(used) / 1048576.0);
    for (const char* schema : {"main", "temp"}) {
        const QString s = QString::fromLatin1(schema);
        const qint64 pages = conn.scalar(QStringLiteral("PRAGMA %1.page_count").arg(s)).toLongLong();
        const qint64 size = conn.scalar(QStringLiteral("PRAGMA %1.page_size").arg(s)).toLongLong();
        const qint64 free = conn.scalar(QStringLiteral("PRAGMA %1.freelist_count").arg(s)).toLongLong();
        std::printf("; %s %lld pages of %lld KB (%.1f MB), %lld free", schema, pages, size / 1024,
                    double(pages * size) / 1048576.0, free);
    }
    std::printf("\n");
}

void target(const char* what, double figure, const char* unit, double limit)
{
    std::printf("%-60s %8.1f %s   target <= %.0f %s   %s\n", what, figure, unit, limit, unit,
                figure <= limit ? "met" : "NOT met");
}

int measure(const QString& source, int scale)
{
    std::printf("\n== the project at %dx ==\n", scale);
    report("started");
    BenchWindowRun run(source);
    if (!run.copied(source))
        return 1;
    const QString& file = run.file;
    ScriptedMessages& quiet = run.quiet;

    QElapsedTimer t;
    t.start();
    TFrmMainProject* w = TFrmMainProject::OpenProject(file, file);
    if (!w) {
        std::fprintf(stderr, "the project did not open: %s\n", qPrintable(quiet.texts().join(QLatin1Char('|'))));
        return 1;
    }
    w->resize(1280, 800);
    w->show();
    QCoreApplication::processEvents();
    const double openMs = double(t.nsecsElapsed()) / 1e6;
    report("project window open");
    reportWorkingCopy(w->AdoCOn);
    t.restart();
    w->RefreshAll();
    QCoreApplication::processEvents();
    const double refreshMs = double(t.nsecsElapsed()) / 1e6;
    report("after the recalculation of the refresh command (刷新造价)");
    const double afterRefresh = statusMb("VmRSS");
    std::printf("open %.0f ms, refresh %.0f ms\n", openMs, refreshMs);
    // The window gives the recalculation's room back once it has been idle a while: the memory
    // it then holds, beside the figure at the command's end.
    t.restart();
    while (t.elapsed() < TFrmMainProject::kTrimDelayMs + 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    report("after the refresh, the window idle");
    reportWorkingCopy(w->AdoCOn);
    const double idleAfterRefresh = statusMb("VmRSS");
    // The refresh once more, nothing changed since, by its parts.
    auto part = [&](const std::function<void()>& f) {
        t.restart();
        f();
        QCoreApplication::processEvents();
        return double(t.nsecsElapsed()) / 1e6;
    };
    const double calc = part([&] { w->CalcAllOwn(); });
    const double totals = part([&] { w->AddRCJ(); });
    const double status = part([&] { w->SetproTotal(); });
    std::printf("refresh again: CalcAllOwn %.0f ms, AddRCJ %.0f ms, SetproTotal %.0f ms\n", calc, totals, status);
    report("after the second refresh");

    // The report page, entered as its tab does it (a new visit, the refresh, the data module).
    t.restart();
    w->PageMain->setCurrentWidget(w->Tab报表输出);
    QCoreApplication::processEvents();
    const double enterMs = double(t.nsecsElapsed()) / 1e6;
    TPageReports* page = w->pageReports();
    const QModelIndex table = findTable08_2(page);
    if (!table.isValid()) {
        std::fprintf(stderr, "table 08-2 is not in the report library\n");
        return 1;
    }
    QCoreApplication::processEvents();
    report("report page entered");

    // The exports of table 08-2 through the page's own commands (当前报表, the file named), each
    // with its own peak, before any preview holds the report.
    page->GroupBox5->view()->setCurrentIndex(table);
    TPageReports::FChooseOutput = [](QWidget*, int* Sel) {
        *Sel = 0;
        return true;
    };
    TReportExport::openUrl = [](const QUrl&) { return true; };
    const QStringList exports =
        qEnvironmentVariableIsSet("WINDOW_MEMORY_EXPORTS")
            ? qEnvironmentVariable("WINDOW_MEMORY_EXPORTS").split(QLatin1Char(','), Qt::SkipEmptyParts)
            : QStringList{QStringLiteral("pdf"), QStringLiteral("xlsx")};
    for (const char* format : {"pdf", "xlsx"}) {
        if (!exports.contains(QLatin1String(format)))
            continue;
        const QString out = run.dir.filePath(QStringLiteral("表08-2.") + QLatin1String(format));
        TPageReports::FSaveFileName = [out](QWidget*, const QString&, const QString&) { return out; };
        const double before = statusMb("VmRSS");
        resetPeak();
        const double cpu = processCpuMs();
        t.restart();
        if (QLatin1String(format) == QLatin1String("pdf"))
            page->ExportDocument(true, QStringLiteral("pdf"));
        else
            page->ExportExcel(true);
        QCoreApplication::processEvents();
        const double ms = double(t.nsecsElapsed()) / 1e6, cpuMs = processCpuMs() - cpu;
        const double peak = statusMb("VmHWM");
        if (!QFileInfo::exists(out)) {
            std::fprintf(stderr, "the %s export wrote nothing: %s\n", format,
                         qPrintable(quiet.texts().join(QLatin1Char('|'))));
            return 1;
        }
        std::printf("%s export of table 08-2: %.0f ms wall, %.0f ms CPU, %.1f MB written, resident %.1f MB before\n",
                    format, ms, cpuMs, double(QFileInfo(out).size()) / 1048576.0, before);
        const QByteArray what = QByteArray(format) + " export of table 08-2 through the page, peak (VmHWM) " +
                                QByteArray::number(scale) + "x";
        target(what.constData(), peak, "MB", 400);
        QFile::remove(out);
    }
    report("after the exports");
    reportWorkingCopy(w->AdoCOn);
    // Rounds of a visit each, as the builders of the report tables run once per visit; the
    // memory is that of the first round.
    auto* previewView = page->RMPreview1->findChild<QAbstractScrollArea*>();
    double firstPageMs = 0, wholeMs = 0, previewed = 0;
    const int rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        if (round > 0) {
            w->PageMain->setCurrentIndex(0);
            w->PageMain->setCurrentWidget(w->Tab报表输出);
            QCoreApplication::processEvents();
        }
        const rpt::TReportPreview* preview = page->RMPreview1;
        PaintWatch watch(t, [preview] { return preview->pageCount() > 0; });
        previewView->viewport()->installEventFilter(&watch);
        t.restart();
        doubleClick(page->GroupBox5->view(), table);
        const double whole = double(t.nsecsElapsed()) / 1e6;
        if (!page->lastRun().ok()) {
            std::fprintf(stderr, "no preview: %s\n", qPrintable(page->lastRun().error));
            return 1;
        }
        while (watch.paintedMs < 0 && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        previewView->viewport()->removeEventFilter(&watch);
        if (watch.paintedMs < 0) {
            std::fprintf(stderr, "the preview was never painted\n");
            return 1;
        }
        QCoreApplication::processEvents();
        std::printf("round %d: first page painted %.0f ms, all %d pages laid out %.0f ms after the double-click\n",
                    round + 1, watch.paintedMs, page->RMPreview1->pageCount(), whole);
        if (round == 0) {
            report("table 08-2 previewed");
            previewed = statusMb("VmRSS");
        }
        firstPageMs = round == 0 ? watch.paintedMs : std::min(firstPageMs, watch.paintedMs);
        wholeMs = round == 0 ? whole : std::min(wholeMs, whole);
    }
    std::printf("report page entered in %.0f ms; table 08-2 laid out whole in %.0f ms (least of %d rounds)\n", enterMs,
                wholeMs, rounds);
    target(scale == 1 ? "window memory after a refresh (resident), 1x" : "window memory after a refresh (resident), 4x",
           afterRefresh, "MB", scale == 1 ? 180 : 300);
    std::printf("%-60s %8.1f MB\n", "window memory after a refresh, once idle (resident)", idleAfterRefresh);
    std::printf("load average %s\n", loadAverage().constData());
    target(scale == 1 ? "double-click on table 08-2 to its first page painted, 1x (least)"
                      : "double-click on table 08-2 to its first page painted, 4x (least)",
           firstPageMs, "ms", scale == 1 ? 500 : 700);
    std::printf("%-60s %8.1f MB\n", "window memory with table 08-2 previewed (resident)", previewed);
    if (!quiet.shown.empty())
        std::fprintf(stderr, "messages: %s\n", qPrintable(quiet.texts().join(QLatin1Char('|'))));
    delete w;
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return runWindowBench(argc, argv, measure); }
