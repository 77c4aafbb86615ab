// Reports on a large project (5,000 bills, 20,000 quotas): preparing the bill of quantities with
// its quotas (three levels, landscape) from the shipped library, which rebuilds the grouped table
// and the chapter tables, then laying it out; and the layout alone on tables already built.
#include "app_paths.h"
#include "large_project.h"
#include "message_box.h"
#include "report_data_module.h"
#include "report_run.h"
#include "report_tree.h"
#include "working_copy.h"

#include <QApplication>
#include "bench_main.h"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

db::Connection& project()
{
    static db::Connection mem = [] {
        db::Connection m = db::Connection::memory();
        loadBenchLargeProject(m);
        return m;
    }();
    return mem;
}

QByteArray billTemplate()
{
    static const QByteArray blob = [] {
        db::Connection lib = db::Connection::open(Treport::SysLibraryPath(), db::OpenMode::ReadOnly);
        return lib
            .scalar(QStringLiteral("select f.报表 from REPORT_FILE f, REPORT_DIR d where d.ID=f.ID and "
                                   "d.报表名称='工程量清单（含定额）'"))
            .toByteArray();
    }();
    return blob;
}

void run(benchmark::State& state, bool rebuild)
{
    db::Connection& m = project();
    TDataBase data;
    data.OpenDataAllData(m);
    TReportVisit visit;
    visit.AllDataIscolse = false;
    int pages = 0;
    for (auto _ : state) {
        if (rebuild)
            visit.SetReportFalse();
        TPrepareContext ctx;
        ctx.conn = &m;
        ctx.data = &data;
        ctx.visit = &visit;
        const TReportRunResult r = TReportRun::Run(billTemplate(), ctx, QStringLiteral("第*页 共&页"), 1);
        if (!r.ok()) {
            state.SkipWithError(qPrintable(r.error));
            return;
        }
        pages = r.layout->pageCount();
    }
    state.counters["pages"] = pages;
}

void BM_PrepareAndLayOutBillWithQuotas(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_PrepareAndLayOutBillWithQuotas)->Unit(benchmark::kMillisecond);

void BM_LayOutBillWithQuotas(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_LayOutBillWithQuotas)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runQuietBenchmarks(argc, argv); }
