// Full recalculation of a large project (5,000 bills, 20,000 quotas, 200,000 resource lines):
// steps 1 to 9 of the project window's recalculation, in their order, on an in-memory copy (step
// 10 only refills the tree on screen), and the resource totals that the refresh runs after it.
// The generated file is seeded like a new project (fee table, fee formulas, library labour and
// materials) and holds library quotas with their other-cost lines, machines with their shift-cost
// composition and project mixes with their materials.
//
// After the cases, a run prints what the recalculation costs against the least work it has to
// do (recalc_floor.h) on the same project, as ratios, and the time of one quota's
// recalculation after an edit at two sizes of the project (run with --no_summary to leave it
// out), and the recalculation with nothing changed at 1x and 4x against a lean read-and-compare
// floor, with the rows it writes.
#include "bill_edit.h"
#include "calc_zj.h"
#include "item_trees.h"
#include "large_project.h"
#include "main_item.h"
#include "main_rcj.h"
#include "message_box.h"
#include "project_window.h"
#include "recalc_floor.h"
#include "working_copy.h"

#include <QApplication>
#include <QElapsedTimer>
#include <optional>
#include <QTemporaryDir>
#include "bench_main.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

namespace {

void prepare(db::Connection& mem) { loadBenchLargeProject(mem); }

struct Places {
    int glj = 2, fee = 0, unit = 2, qdUnit = 2, qdAmount = 0, deQty = 3, total = 2;
};

void fullRecalc(db::Connection& mem)
{
    const Places p;
    {
        // As the project window runs it: quota rows written once, by the fee step.
        TQuotaCarry carry(mem);
        TMainItem::ReDeAmount(mem, QString(), p.deQty);
        TMainRCj::calcCl(mem, "1");
        TMainRCj::CalcHNT(mem, "1", p.glj);
        TMainRCj::CalcJX(mem, "1", 1, p.glj);
        TcalcZJ::CalcitemRCJ(mem, "1", p.fee, "", "");
        TcalcZJ::CalcitemFXB_JXgongshi(mem, p.fee, p.unit, 7, 3.41, "1", "", "");
    }
    TcalcZJ::CalcAFXB_JXgongshi(mem, p.fee, p.unit, 7, 3.41, "1", "", "");
    TcalcZJ::calcDeToQd(mem, p.qdUnit, p.qdAmount, "1", "", "正算", true);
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
        std::optional<TQuotaCarry> carry(std::in_place, mem);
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
        carry.reset();
        lap("6_CalcitemFXB");
        TcalcZJ::CalcAFXB_JXgongshi(mem, p.fee, p.unit, 7, 3.41, "1", "", "");
        lap("7_CalcAFXB");
        TcalcZJ::calcDeToQd(mem, p.qdUnit, p.qdAmount, "1", "", "正算", true);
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

// ------------------------------------------------------------------ the summary

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// The program's own whole-project recalculation (steps 1 to 9; no tree to reload).
void calcAll(db::Connection& mem)
{
    TFrmMainProject::CalcAll(mem, 0, 1, QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("7"),
                             QStringLiteral("3.41"), QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("2"),
                             QStringLiteral("正算"), nullptr, true, QStringLiteral("2"));
}

struct Best {
    double ms = std::numeric_limits<double>::infinity();
    void add(double v) { ms = std::min(ms, v); }
};

void printRatio(const char* what, double ms, const char* floorName, double floorMs, double target)
{
    const double r = ms / floorMs;
    std::printf("%-34s %8.1f ms   %-22s %7.1f ms   ratio %5.2f  (target <= %.1f: %s)\n", what, ms, floorName, floorMs, r,
                target, r <= target ? "met" : "NOT met");
}

// The recalculation against its floors, the minimum of a few rounds; the sides alternate so
// that a busy moment of the machine does not fall on one side only.
void recalcAgainstFloor(int rounds)
{
    Best full, fullFloor, unchanged, unchangedFloor;
    long long changedByRecalc = 0, changedByRecalcAgain = 0;
    RecalcFloorCounts floorCounts, unchangedCounts;
    for (int i = 0; i < rounds; ++i) {
        db::Connection a = db::Connection::memory();
        loadBenchLargeProject(a);
        QElapsedTimer t;
        int before = sqlite3_total_changes(a.handle());
        t.start();
        calcAll(a);
        full.add(msSince(t));
        changedByRecalc = sqlite3_total_changes(a.handle()) - before;

        db::Connection b = db::Connection::memory();
        loadBenchLargeProject(b);
        t.restart();
        floorCounts = recalcFloor(b, true);
        fullFloor.add(msSince(t));

        before = sqlite3_total_changes(a.handle());
        t.restart();
        calcAll(a);
        unchanged.add(msSince(t));
        changedByRecalcAgain = sqlite3_total_changes(a.handle()) - before;

        t.restart();
        unchangedCounts = recalcFloor(a, false);
        unchangedFloor.add(msSince(t));
    }
    std::printf("\nWhole-project recalculation against its floor (minimum of %d rounds)\n", rounds);
    printRatio("Full recalculation, fresh copy", full.ms, "floor", fullFloor.ms, 1.5);
    printRatio("Recalculation, nothing changed", unchanged.ms, "read-and-compute floor", unchangedFloor.ms, 1.8);
    std::printf("  rows read by the floor %lld; rows written: recalculation %lld, floor %lld; "
                "recalculation again %lld\n",
                floorCounts.rowsRead, changedByRecalc, floorCounts.rowsWritten, changedByRecalcAgain);
    // The first recalculation of a project splits its combined other-cost lines into three lines
    // each, once; the floor writes the same parts in the place of the same lines.
    db::Connection c = db::Connection::memory();
    loadBenchLargeProject(c);
    const long long combined = c.scalar(QStringLiteral(
        "select count(*) from 清单定额人材机 a inner join 人材机代码 b on (a.project_code=b.project_code and "
        "a.de_no=b.de_no and a.xiao_code=b.xiao_code and a.xiao_type=b.xiao_type) where b.xiao_type='QT' and "
        "b.GUISHU='其他' and b.JISHU='[人工]+[材料]+[机械]'")).toLongLong();
    QElapsedTimer t;
    t.start();
    TcalcZJ::FenjieQtf(c, QStringLiteral("1"));
    std::printf("  of the fresh recalculation, the split of %lld combined other-cost lines (FenjieQtf, first "
                "recalculation only): %.1f ms\n",
                combined, msSince(t));
}

// The recalculation of a project recalculated before, with nothing changed since, against the
// lean read-and-compare floor (no text per line) and the project's read-and-compute floor, with
// the rows it writes (none is the target), at 1x and 4x; minimum of a few rounds, the sides
// taking turns at going first.
void unchangedAtTwoSizes(int rounds)
{
    std::printf("\nRecalculation with nothing changed (minimum of %d rounds; target <= 1.5x the lean floor, no row "
                "written)\n",
                rounds);
    for (const auto& [label, path] : {std::pair{"1x", &benchLargeProject()}, std::pair{"4x", &benchLargeProject4x()}}) {
        db::Connection mem = db::Connection::memory();
        QString err;
        if (!WorkingCopy::loadProject(mem, *path, &err)) {
            std::fprintf(stderr, "%s\n", qPrintable(err));
            std::exit(1);
        }
        calcAll(mem);
        Best own, lean, floor;
        long long written = 0;
        for (int i = 0; i < rounds; ++i) {
            const auto ownRun = [&] {
                const int before = sqlite3_total_changes(mem.handle());
                QElapsedTimer t;
                t.start();
                calcAll(mem);
                own.add(msSince(t));
                written = std::max<long long>(written, sqlite3_total_changes(mem.handle()) - before);
            };
            const auto floors = [&] {
                QElapsedTimer t;
                t.start();
                recalcFloor(mem, false, true);
                lean.add(msSince(t));
                t.restart();
                recalcFloor(mem, false);
                floor.add(msSince(t));
            };
            if (i % 2) {
                floors();
                ownRun();
            } else {
                ownRun();
                floors();
            }
        }
        const double r = own.ms / lean.ms;
        std::printf("%s: %8.1f ms   lean floor %7.1f ms   ratio %5.2f   read-and-compute floor %7.1f ms   ratio %5.2f   "
                    "rows written %lld   (target <= 1.5 and 0 rows: %s)\n",
                    label, own.ms, lean.ms, r, floor.ms, own.ms / floor.ms, written,
                    r <= 1.5 && written == 0 ? "met" : "NOT met");
    }
}

// One quota's recalculation after an edit of one of its lines, as the bill page runs it
// (TBillEdit::RecalcBill: the lines, fees and bill of the quota, the roll-up, the rows of the
// tree that changed), and its two halves on their own.
struct OneQuotaTimes {
    double recalc, quotaAndBill, rollUp;
};

OneQuotaTimes oneQuota(const QString& path, int rounds)
{
    db::Connection mem = db::Connection::memory();
    QString err;
    if (!WorkingCopy::loadProject(mem, path, &err)) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        std::exit(1);
    }
    calcAll(mem);
    auto tree = ItemTrees::MakeTreeMitem();
    TMainItem::AddMainItem(mem, QStringLiteral("1"), *tree, true);
    const db::DataSet q = mem.query(QStringLiteral("select item_code,id from 清单定额表 limit 1 offset 777"));
    const QString item = q.text(0, QStringLiteral("item_code")), id = q.text(0, QStringLiteral("id"));
    TBillEditArgs a;
    a.conn = &mem;
    a.利润率 = 7;
    a.税金率 = 3.41;
    a.清单合价计算方式 = QStringLiteral("正算");
    bool up = true;
    auto edit = [&] {
        mem.exec(QStringLiteral("update 清单定额人材机 set 调整结果=调整结果*? where project_code=1 and item_code=? and id=? "
                                "and key_code=(select min(key_code) from 清单定额人材机 where project_code=1 and item_code=? "
                                "and id=?)"),
                 {up ? 1.5 : 1 / 1.5, item, id, item, id});
        up = !up;
    };
    auto time = [&](const std::function<void()>& f) {
        Best b;
        for (int i = 0; i < rounds; ++i) {
            edit();
            QElapsedTimer t;
            t.start();
            f();
            b.add(msSince(t));
        }
        return b.ms;
    };
    OneQuotaTimes r{};
    r.recalc = time([&] { TBillEdit::RecalcBill(*tree, item, id, a); });
    r.quotaAndBill = time([&] {
        TcalcZJ::CalcitemRCJLines(mem, a.project_code, item, id);
        TcalcZJ::CalcitemFXB_JXgongshi(mem, a.LEN_DE_各项费用, a.LEN_DE_建安单价, a.利润率, a.税金率, a.project_code, item, id);
        TcalcZJ::calcDeToQd(mem, a.LEN_QD_综合单价, a.LEN_QD_金额, a.project_code, item, a.清单合价计算方式);
    });
    r.rollUp = time([&] { TMainItem::LeveCalcMainitem(mem, a.project_code, a.LEN_QD_综合单价, a.LEN_QD_金额, a.总造价_LEN); });
    return r;
}

void oneQuotaAtTwoSizes(int rounds)
{
    const QString& bigPath = benchLargeProject4x();
    const OneQuotaTimes x1 = oneQuota(benchLargeProject(), rounds);
    const OneQuotaTimes x4 = oneQuota(bigPath, rounds);
    std::printf("\nOne quota's recalculation after an edit (minimum of %d rounds; target under 2 ms at 1x and 4x)\n",
                rounds);
    std::printf("%-44s %9s %9s %7s\n", "", "1x", "4x", "4x/1x");
    auto row = [](const char* what, double a, double b) {
        std::printf("%-44s %6.2f ms %6.2f ms %7.2f\n", what, a, b, b / a);
    };
    row("TBillEdit::RecalcBill (the program's path)", x1.recalc, x4.recalc);
    row("  its quota, lines, fees and bill", x1.quotaAndBill, x4.quotaAndBill);
    row("  the roll-up of the bill tree", x1.rollUp, x4.rollUp);
    std::printf("RecalcBill: %.2f ms at 1x, %.2f ms at 4x (target under 2 ms at both: %s)\n", x1.recalc, x4.recalc,
                x1.recalc < 2 && x4.recalc < 2 ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv)
{
    const bool summary = !takeFlag(argc, argv, "--no_summary");
    return runQuietBenchmarks(argc, argv, {}, [summary] {
        if (summary) {
            recalcAgainstFloor(3);
            unchangedAtTwoSizes(5);
            oneQuotaAtTwoSizes(15);
        }
    });
}
