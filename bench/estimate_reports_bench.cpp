// The estimate, price and analysis tables on the large project (5,000 bills, 20,000 quotas),
// priced first by the program's full recalculation: every builder of the dispatch table alone,
// and table 08-2 prepared (its builder and the queries) and laid out from the shipped library.
#include "app_paths.h"
#include "message_box.h"
#include "priced_project.h"
#include "report_data_module.h"
#include "report_prepare.h"
#include "report_run.h"
#include "report_tree.h"

#include <QApplication>
#include "bench_main.h"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

db::Connection& project()
{
    return pricedBenchProject();
}

// The report's template is a blob in the shipped library, found through REPORT_DIR by its exact
// name and the ID both tables share. The library is opened read-only for this one query, which
// runs before the timed loop.
QByteArray templ(const QString& name)
{
    db::Connection lib = db::Connection::open(Treport::SysLibraryPath(), db::OpenMode::ReadOnly);
    return lib.scalar(QStringLiteral("select f.报表 from REPORT_FILE f, REPORT_DIR d where d.ID=f.ID and d.报表名称=?"), {name})
        .toByteArray();
}

void BM_PrepareAndLayOutTable08_2(benchmark::State& state)
{
    db::Connection& m = project();
    const QByteArray blob = templ(QStringLiteral("表08-2 分项工程概预算表"));
    TDataBase data;
    // Opened once ahead of the loop, so its cost stays out of the figures; SetReportFalse and the
    // new context belong to every run and are timed with it.
    data.OpenDataAllData(m);
    TReportVisit visit;
    visit.AllDataIscolse = false;
    int pages = 0;
    for (auto _ : state) {
        visit.SetReportFalse();
        TPrepareContext ctx;
        ctx.conn = &m;
        ctx.data = &data;
        ctx.visit = &visit;
        const TReportRunResult r = TReportRun::Run(blob, ctx, QStringLiteral("第*页 共&页"), 1);
        if (!r.ok()) {
            state.SkipWithError(qPrintable(r.error));
            return;
        }
        // Overwritten by every run, so the counter shows the page count of the last one.
        pages = r.layout->pageCount();
    }
    state.counters["pages"] = pages;
    state.counters["rows"] = db::toNumber(m.scalar(QStringLiteral("select count(*) from 表8_2定额")));
}
BENCHMARK(BM_PrepareAndLayOutTable08_2)->Unit(benchmark::kMillisecond);

void runBuilder(benchmark::State& state, const TDispatchRow* row)
{
    db::Connection& m = project();
    for (auto _ : state)
        row->builder(m, QStringLiteral("2009清单范本"));
}

}  // namespace

int main(int argc, char** argv)
{
    return runQuietBenchmarks(argc, argv, [] {
        // The registered benchmark keeps the address of the row and reads it when it runs, after
        // this lambda has returned, so the dispatch table must outlive the lambda. Rows without a
        // builder get no benchmark.
        for (const TDispatchRow& r : TReportPrepare::DispatchTable())
            if (r.builder)
                benchmark::RegisterBenchmark(("BM_Builder/" + r.builderName).toUtf8().constData(), runBuilder, &r)
                    ->Unit(benchmark::kMillisecond);
    });
}
