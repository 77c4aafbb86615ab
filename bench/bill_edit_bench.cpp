// A quantity typed into one bill of the large project (5,000 bills, 20,000 quotas) whose quotas
// follow its quantity, with real-time calculation on: the save, the quotas' quantities, the
// recalculation of that bill, the roll-up of the tree and the refresh of the rows it changed.
#include "bill_edit.h"
#include "item_trees.h"
#include "large_project.h"
#include "main_item.h"
#include "message_box.h"
#include "project_window.h"

#include <QApplication>
#include "bench_main.h"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

void BM_BillQuantityEdit(benchmark::State& state)
{
    db::Connection m = db::Connection::memory();
    loadBenchLargeProject(m);
    TFrmMainProject::CalcAll(m, 0, 0, QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("7"),
                             QStringLiteral("9"), QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("2"),
                             QStringLiteral("正算"), nullptr, true, QStringLiteral("2"));
    auto tree = ItemTrees::MakeTreeMitem();
    TMainItem::AddMainItem(m, QStringLiteral("1"), *tree, true);
    const QString item = db::toText(m.scalar(QStringLiteral(
        "select item_code from 清单定额表 where upper(量计算式) like 'Q%' group by item_code order by count(*) desc limit 1")));
    TTreeNode* bill = nullptr;
    for (TTreeNode* n : tree->rows())
        if (TMainItem::IsBill(n) && n->text(QStringLiteral("ITEM_CODE")) == item)
            bill = n;
    if (!bill) {
        state.SkipWithError("no bill whose quotas follow its quantity");
        return;
    }
    TBillEditArgs a;
    a.conn = &m;
    a.利润率 = 7;
    a.税金率 = 9;
    a.清单合价计算方式 = QStringLiteral("正算");
    int i = 0;
    for (auto _ : state) {
        bill->setText(QStringLiteral("工程量"), QString::number(1000 + (i++ % 50)));
        bool gate = true;
        TBillEdit::TreeMitemEdited(*tree, bill, QStringLiteral("工程量"), gate, a);
    }
}
BENCHMARK(BM_BillQuantityEdit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runQuietBenchmarks(argc, argv); }
