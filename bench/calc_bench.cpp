// Full recalculation of a large project (5,000 bills, 20,000 quotas, 200,000 resource lines):
// steps 1 to 9 of the project window's recalculation, in their order, on an in-memory copy (step
// 10 only refills the tree on screen), and the resource totals that the refresh runs after it.
// The generated file is seeded like a new project (fee table, fee formulas, library labour and
// materials) and holds library quotas with their other-cost lines, machines with their shift-cost
// composition and project mixes with their materials.
#include "calc_zj.h"
#include "large_project.h"
#include "main_item.h"
#include "main_rcj.h"
#include "working_copy.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

void prepare(db::Connection& mem) { loadBenchLargeProject(mem); }

struct Places {
    int glj = 2, fee = 0, unit = 2, qdUnit = 2, qdAmount = 0, deQty = 3, total = 2;
};

void fullRecalc(db::Connection& mem)
{
    const Places p;
    TMainItem::ReDeAmount(mem, QString(), p.deQty);
    TMainRCj::calcCl(mem, "1");
    TMainRCj::CalcHNT(mem, "1", p.glj);
    TMainRCj::CalcJX(mem, "1", 1, p.glj);
    TcalcZJ::CalcitemRCJ(mem, "1", p.fee, "", "");
    TcalcZJ::CalcitemFXB_JXgongshi(mem, p.fee, p.unit, 7, 3.41, "1", "", "");
    TcalcZJ::CalcAFXB_JXgongshi(mem, p.fee, p.unit, 7, 3.41, "1", "", "");
    TcalcZJ::calcDeToQd(mem, p.qdUnit, p.qdAmount, "1", "", "正算");
    TMainItem::LeveCalcMainitem(mem, "1", p.qdUnit, p.qdAmount, p.total);
}

// Every row changes: a fresh copy each time (the copy itself is not timed).
void BM_FullRecalcFreshCopy(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        db::Connection mem = db::Connection::memory();
        prepare(mem);
        state.ResumeTiming();
        fullRecalc(mem);
    }
}
BENCHMARK(BM_FullRecalcFreshCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

// Nothing changed since the last recalculation.
void BM_FullRecalcUnchanged(benchmark::State& state)
{
    db::Connection mem = db::Connection::memory();
    prepare(mem);
    fullRecalc(mem);
    for (auto _ : state)
        fullRecalc(mem);
}
BENCHMARK(BM_FullRecalcUnchanged)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each step timed once, as counters in milliseconds: on a fresh copy (argument 0, every row
// changes) and on a copy recalculated before (argument 1, nothing changes).
void BM_StepTimes(benchmark::State& state)
{
    const Places p;
    for (auto _ : state) {
        state.PauseTiming();
        db::Connection mem = db::Connection::memory();
        prepare(mem);
        if (state.range(0) == 1)
            fullRecalc(mem);
        state.ResumeTiming();
        QElapsedTimer t;
        auto lap = [&](const char* name) {
            state.counters[name] = benchmark::Counter(double(t.nsecsElapsed()) / 1e6);
            t.restart();
        };
        t.start();
        TMainItem::ReDeAmount(mem, QString(), p.deQty);
        lap("1_ReDeAmount");
        TMainRCj::calcCl(mem, "1");
        lap("2_calcCl");
        TMainRCj::CalcHNT(mem, "1", p.glj);
        lap("3_CalcHNT");
        TMainRCj::CalcJX(mem, "1", 1, p.glj);
        lap("4_CalcJX");
        TcalcZJ::CalcitemRCJ(mem, "1", p.fee, "", "");
        lap("5_CalcitemRCJ");
        TcalcZJ::CalcitemFXB_JXgongshi(mem, p.fee, p.unit, 7, 3.41, "1", "", "");
        lap("6_CalcitemFXB");
        TcalcZJ::CalcAFXB_JXgongshi(mem, p.fee, p.unit, 7, 3.41, "1", "", "");
        lap("7_CalcAFXB");
        TcalcZJ::calcDeToQd(mem, p.qdUnit, p.qdAmount, "1", "", "正算");
        lap("8_calcDeToQd");
        TMainItem::LeveCalcMainitem(mem, "1", p.qdUnit, p.qdAmount, p.total);
        lap("9_LeveCalcMainitem");
        TMainRCj::SetTotalAmount(mem, "1", "3");
        lap("SetTotalAmount");
    }
}
BENCHMARK(BM_StepTimes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The recalculation after an edit of one quota: its lines, its fees, its bill.
void BM_OneQuota(benchmark::State& state)
{
    db::Connection mem = db::Connection::memory();
    prepare(mem);
    fullRecalc(mem);
    const QString item = mem.scalar(QStringLiteral("select item_code from 清单定额表 limit 1 offset 777")).toString();
    const QString id = mem.scalar(QStringLiteral("select id from 清单定额表 limit 1 offset 777")).toString();
    const Places p;
    double k = 1;
    for (auto _ : state) {
        k = k == 1 ? 1.5 : 1;
        // The edit itself goes through the table's key (project_code first), as the program's
        // own statements do, so that the time is the recalculation's.
        mem.exec(QStringLiteral("update 清单定额人材机 set 调整结果=调整结果*? where project_code=1 and item_code=? "
                                "and id=? and key_code=2"),
                 {k == 1 ? 1 / 1.5 : 1.5, item, id});
        TcalcZJ::CalcitemRCJ(mem, "1", p.fee, item, id);
        TcalcZJ::CalcitemFXB_JXgongshi(mem, p.fee, p.unit, 7, 3.41, "1", item, id);
        TcalcZJ::calcDeToQd(mem, p.qdUnit, p.qdAmount, "1", item, "正算");
    }
}
BENCHMARK(BM_OneQuota)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
