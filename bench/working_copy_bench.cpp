// Opening and saving a large project: the file copied into an in-memory database with its
// report working tables, and the copy written back.
#include "large_project.h"
#include "public_var.h"
#include "working_copy.h"

#include <benchmark/benchmark.h>

namespace {

void BM_LoadProject(benchmark::State& state)
{
    const QString& path = benchLargeProject();
    for (auto _ : state) {
        db::Connection mem = db::Connection::memory();
        QString err;
        if (!WorkingCopy::loadProject(mem, path, &err))
            state.SkipWithError(qPrintable(err));
        benchmark::DoNotOptimize(mem.handle());
    }
}
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond);

void BM_SaveProject(benchmark::State& state)
{
    const QString& path = benchLargeProject();
    db::Connection mem = db::Connection::memory();
    QString err;
    if (!WorkingCopy::loadProject(mem, path, &err)) {
        state.SkipWithError(qPrintable(err));
        return;
    }
    for (auto _ : state) {
        if (!TPublicVar::ProDatamemtofile(mem, path, QStringLiteral("大项目"), &err))
            state.SkipWithError(qPrintable(err));
    }
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
