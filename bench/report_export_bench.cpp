// Exports of long reports on the large project (5,000 bills, 20,000 quotas), priced first by the
// program's full recalculation: table 08-2 and the main resource analysis of the tender (标表5),
// each prepared and laid out once as a print or export job lays it out, then written to PDF and
// to a workbook. One run prints every figure and the workbook's time against the PDF's (target:
// at most 3 times).
#include "priced_project.h"
#include "report_data_module.h"
#include "report_export.h"
#include "report_job.h"
#include "report_tree.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include "bench_main.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

db::Connection& project()
{
    return pricedBenchProject();
}

struct Figures {
    int pages = 0;
    double layout = 0, pdf = 0, xlsx = 0;  // seconds
    qint64 pdfBytes = 0, xlsxBytes = 0;
};
std::map<std::string, Figures> g_figures;

// The report laid out as the job of an export lays it out.
TOutputJob job(const QString& name)
{
    db::Connection& m = project();
    db::Connection lib = db::Connection::open(Treport::SysLibraryPath(), db::OpenMode::ReadOnly);
    const QString id = lib.scalar(QStringLiteral("select ID from REPORT_DIR where 报表名称=?"), {name}).toString();
    static TDataBase data;
    static bool opened = false;
    if (!opened) {
        data.OpenDataAllData(m);
        opened = true;
    }
    static TReportVisit visit;
    visit.AllDataIscolse = false;
    TPrepareContext ctx;
    ctx.conn = &m;
    ctx.data = &data;
    ctx.visit = &visit;
    auto read = [&lib](const QString& reportId, QByteArray* blob) {
        *blob = lib.scalar(QStringLiteral("select 报表 from REPORT_FILE where ID=?"), {reportId}).toByteArray();
        return !blob->isEmpty();
    };
    return TReportJob::Build({TJobEntry{id, name, 0}}, 0, read, ctx,
                             TJobSettings{QStringLiteral("第*页 共&页"), 1, false});
}

void BM_ExportPdfAndWorkbook(benchmark::State& state, const QString& name)
{
    QTemporaryDir dir;
    Figures f;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Each writer gets a job of its own: the pages' boxes are built while writing, as in the
        // program, where every export lays its report out anew.
        TOutputJob forPdf = job(name);
        f.layout = t.nsecsElapsed() / 1e9;
        if (forPdf.empty()) {
            state.SkipWithError(qPrintable(forPdf.summary()));
            return;
        }
        f.pages = forPdf.AllPage;
        QString error;
        const QString pdf = dir.filePath(QStringLiteral("a.pdf"));
        t.restart();
        if (!TReportExport::WritePdf(forPdf, pdf, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        f.pdf = t.nsecsElapsed() / 1e9;
        forPdf = {};
        TOutputJob forXlsx = job(name);
        const QString xlsx = dir.filePath(QStringLiteral("a.xlsx"));
        t.restart();
        if (!TReportExport::WriteWorkbook(forXlsx.reports.front(), xlsx, TExcelOptions(), &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        f.xlsx = t.nsecsElapsed() / 1e9;
        f.pdfBytes = QFileInfo(pdf).size();
        f.xlsxBytes = QFileInfo(xlsx).size();
    }
    state.counters["pages"] = f.pages;
    g_figures[name.toStdString()] = f;
}

void summary()
{
    std::printf("\n%-40s %7s %9s %9s %9s %9s %s\n", "report", "pages", "layout s", "pdf s", "xlsx s", "xlsx/pdf",
                "(target <= 3)");
    for (const auto& [name, f] : g_figures)
        std::printf("%-40s %7d %9.2f %9.2f %9.2f %9.2f %s  (pdf %.1f MB, xlsx %.1f MB)\n", name.c_str(), f.pages,
                    f.layout, f.pdf, f.xlsx, f.pdf > 0 ? f.xlsx / f.pdf : 0.0,
                    f.pdf > 0 && f.xlsx <= 3 * f.pdf ? "ok" : "OVER", f.pdfBytes / 1e6, f.xlsxBytes / 1e6);
}

}  // namespace

int main(int argc, char** argv)
{
    return runQuietBenchmarks(
        argc, argv,
        [] {
            for (const QString& name : {QStringLiteral("表08-2 分项工程概预算表"), QStringLiteral("主要人工、材料、机械用量分析表")})
                benchmark::RegisterBenchmark(("BM_ExportPdfAndWorkbook/" + name).toUtf8().constData(),
                                             BM_ExportPdfAndWorkbook, name)
                    ->Unit(benchmark::kSecond)
                    ->Iterations(1);
        },
        summary);
}
