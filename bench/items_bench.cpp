// The bill tree of a large project (5,000 bills in 5 levels, 20,000 quotas): the roll-up of
// the tree, loading it into the headless list (with and without quota rows, and shown in a
// tree view), refreshing it in place, renumbering it and the quota quantities from their bills.
#include "item_tree_binding.h"
#include "item_trees.h"
#include "large_project.h"
#include "main_item.h"
#include "message_box.h"
#include "working_copy.h"

#include <QApplication>
#include <QTreeView>
#include "bench_main.h"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// The project in memory; its template rows give the chapter codes, the formula rows and TOTAL.
db::Connection& project()
{
    static db::Connection mem = [] {
        db::Connection m = db::Connection::memory();
        loadBenchLargeProject(m);
        return m;
    }();
    return mem;
}

void BM_LeveCalcMainitem(benchmark::State& state)
{
    db::Connection& m = project();
    for (auto _ : state) {
        // Every parent differs from its stored sum, so each run writes the whole tree back.
        state.PauseTiming();
        m.exec(QStringLiteral("update 项目清单表 set 合价=0 where ITEM_CODE in (select PARENT_ID from 项目清单表)"));
        state.ResumeTiming();
        TMainItem::LeveCalcMainitem(m, QStringLiteral("1"), 2, 2, 2);
    }
}
BENCHMARK(BM_LeveCalcMainitem)->Unit(benchmark::kMillisecond);

void BM_AddMainItem(benchmark::State& state)
{
    db::Connection& m = project();
    auto tree = ItemTrees::MakeTreeMitem();
    for (auto _ : state)
        TMainItem::AddMainItem(m, QStringLiteral("1"), *tree, state.range(0) != 0);
    state.counters["rows"] = tree->count();
}
BENCHMARK(BM_AddMainItem)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Loaded into a tree view, fully expanded, as the bill page shows it.
void BM_AddMainItemInView(benchmark::State& state)
{
    db::Connection& m = project();
    QTreeView view;
    auto* binding = new TItemTreeBinding(&view, ItemTrees::MakeTreeMitem());
    for (auto _ : state) {
        TMainItem::AddMainItem(m, QStringLiteral("1"), binding->list(), true);
        binding->list().fullExpand();
    }
    state.counters["rows"] = binding->list().count();
}
BENCHMARK(BM_AddMainItemInView)->Unit(benchmark::kMillisecond);

// Expanding and collapsing the whole tree while it is shown and laid out.
void BM_ExpandShownTree(benchmark::State& state)
{
    db::Connection& m = project();
    QTreeView view;
    view.resize(1000, 700);
    auto* binding = new TItemTreeBinding(&view, ItemTrees::MakeTreeMitem());
    TMainItem::AddMainItem(m, QStringLiteral("1"), binding->list(), true);
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        binding->list().fullCollapse();
        QApplication::processEvents();
        binding->list().fullExpand();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ExpandShownTree)->Unit(benchmark::kMillisecond);

void BM_Reloadmainitem(benchmark::State& state)
{
    db::Connection& m = project();
    QTreeView view;
    auto* binding = new TItemTreeBinding(&view, ItemTrees::MakeTreeMitem());
    TMainItem::AddMainItem(m, QStringLiteral("1"), binding->list(), true);
    binding->list().fullExpand();
    for (auto _ : state)
        TMainItem::Reloadmainitem(m, binding->list(), QStringLiteral("1"), true);
}
BENCHMARK(BM_Reloadmainitem)->Unit(benchmark::kMillisecond);

void BM_SaveMainitemNodeOrder(benchmark::State& state)
{
    db::Connection& m = project();
    auto tree = ItemTrees::MakeTreeMitem();
    TMainItem::AddMainItem(m, QStringLiteral("1"), *tree, true);
    TMainItem::SaveMainitemNodeOrder(m, *tree, QStringLiteral("1"), true);  // first pass writes
    for (auto _ : state)
        TMainItem::SaveMainitemNodeOrder(m, *tree, QStringLiteral("1"), true);
}
BENCHMARK(BM_SaveMainitemNodeOrder)->Unit(benchmark::kMillisecond);

void BM_ReDeAmount(benchmark::State& state)
{
    db::Connection& m = project();
    for (auto _ : state) {
        state.PauseTiming();
        m.exec(QStringLiteral("update 清单定额表 set 工程量=0"));
        state.ResumeTiming();
        TMainItem::ReDeAmount(m, QString(), 3);
    }
}
BENCHMARK(BM_ReDeAmount)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runQuietBenchmarks(argc, argv); }
