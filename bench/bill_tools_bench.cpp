// The bill page's tools on the large project (5,000 bills, 20,000 quotas): the price lists, the
// self-check, batch and automatic reuse, the quantity step on all rows, the equipment bulk save,
// removing the quotas of every leaf bill, and the batch conversion with its target run. The
// set-up adds what the generated project lacks (equipment rows, limit prices, user-defined
// consumption lines, a copy as the other project). Each run works on a fresh copy, prepared
// outside the timing; the final recalculation is inside it.
#include "batch_conversion.h"
#include "copy_type.h"
#include "find_bills.h"
#include "item_trees.h"
#include "large_project.h"
#include "main_item.h"
#include "message_box.h"
#include "price_reuse.h"
#include "project_window.h"
#include "public_var.h"

#include <QApplication>
#include "bench_main.h"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// A fresh copy of the large project with what the tools need.
void prepare(db::Connection& m)
{
    loadBenchLargeProject(m);
    TFrmMainProject::CalcAll(m, 0, 0, QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("7"),
                             QStringLiteral("9"), QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("2"),
                             QStringLiteral("正算"), nullptr, true, QStringLiteral("2"));
    // Limit prices on every leaf bill, around their prices; one equipment row on 1,000 bills;
    // a user-defined consumption on one labour line per quota of 1,000 quotas.
    m.exec(QStringLiteral("update 项目清单表 set 限价单价=round(ifnull(综合单价,0)*1.05+1,2) where ITEM_CODE not in (select "
                          "PARENT_ID from 项目清单表)"));
    m.exec(QStringLiteral("insert into 清单设备表(project_code,ITEM_CODE,ID,ORDER_ID,名称,规格,单位,数量,设备原价,运杂费率,保险费率,"
                          "安装费率,非安装费率) select 1,ITEM_CODE,1,'0001','设备'||(ITEM_CODE%1000),'型'||(ITEM_CODE%7),'台',2,1000,"
                          "1,0.5,0,0 from (select distinct ITEM_CODE from 清单定额表 limit 1000)"));
    m.exec(QStringLiteral("update 清单定额人材机 set 自定消耗='2*1',记忆自定消耗='2*1',记忆调整结果=调整结果 where rowid in (select "
                          "min(rowid) from 清单定额人材机 where xiao_type='RG' group by item_code,id limit 1000)"));
}

TBillEditArgs args(db::Connection& m)
{
    TBillEditArgs a;
    a.conn = &m;
    a.利润率 = 7;
    a.税金率 = 9;
    a.清单合价计算方式 = QStringLiteral("正算");
    return a;
}

TPlhsArgs plhs(db::Connection& m)
{
    TPlhsArgs a;
    a.conn = &m;
    a.计划利润率 = 7;
    a.税金率 = 9;
    a.清单合价计算方式 = QStringLiteral("正算");
    return a;
}

QStringList leafBills(db::Connection& m, const QString& extra, int limit)
{
    QStringList out;
    const db::DataSet ds = m.query(QStringLiteral("select ITEM_CODE from 项目清单表 a where not exists(select 1 from 项目清单表 c "
                                                  "where c.PARENT_ID=a.ITEM_CODE) ") +
                                   extra + QStringLiteral(" order by ORDER_ID limit ?"),
                                   {limit});
    for (int r = 0; r < ds.rowCount(); ++r)
        out << db::toText(ds.value(r, 0));
    return out;
}

void BM_PriceList(benchmark::State& state)
{
    static db::Connection m = [] {
        db::Connection c = db::Connection::memory();
        prepare(c);
        return c;
    }();
    auto t = TPriceReuse::MakePriceTree(QStringLiteral("TreeDTYPRICE"));
    for (auto _ : state)
        TMainItem::AddTreePriceList(m, *t, QStringLiteral("1"), {}, state.range(0) != 0);
    state.counters["rows"] = t->count();
}
BENCHMARK(BM_PriceList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SelfCheck(benchmark::State& state)
{
    db::Connection m = db::Connection::memory();
    prepare(m);
    for (auto _ : state)
        TMainItem::GCZJ(m, QStringLiteral("1"), true, true, true, true, true, true);
    state.counters["rows"] = double(m.scalar(QStringLiteral("select count(*) from 工程自检详细表")).toLongLong());
}
BENCHMARK(BM_SelfCheck)->Unit(benchmark::kMillisecond);

// One price into 1,000 bills that have quotas, 删除定额重新套用.
void BM_BatchReuse1000(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        db::Connection m = db::Connection::memory();
        prepare(m);
        const QString source = db::toText(m.scalar(QStringLiteral(
            "select item_code from 清单定额表 group by item_code order by count(*) desc limit 1")));
        QStringList targets = leafBills(m, QStringLiteral(" and exists(select 1 from 清单定额表 d where d.ITEM_CODE=a.ITEM_CODE)"), 1001);
        targets.removeAll(source);
        while (targets.size() > 1000)
            targets.removeLast();
        Tcopytype::FreeFAryPde_item();
        state.ResumeTiming();
        TPriceReuse::Batch(m, false, source, targets, 1, QStringLiteral("bench.NGL"), args(m));
    }
}
BENCHMARK(BM_BatchReuse1000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Automatic reuse from a copy of the project into this project stripped of its quotas.
void BM_AutoReuse(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        db::Connection m = db::Connection::memory();
        prepare(m);
        db::Connection other = db::Connection::memory();
        prepare(other);
        QStringList sql;
        for (const QString& b : leafBills(m, {}, 100000))
            TMainItem::DeleteHasTaoDe(m, QStringLiteral("1"), b, sql);
        TPublicVar::ExCuteSQLList(m, sql);
        auto prices = TPriceReuse::MakePriceTree(QStringLiteral("TreeDTYPRICEO"));
        TMainItem::AddTreePriceList(other, *prices, QStringLiteral("1"), {}, false);
        auto tree = ItemTrees::MakeTreeMitem();
        TMainItem::AddMainItem(m, QStringLiteral("1"), *tree, true);
        Tcopytype::FreeFAryPde_item();
        state.ResumeTiming();
        const int n = TPriceReuse::Auto(other, *prices, *tree, QStringLiteral("bench.NGL"), args(m));
        state.counters["bills"] = n;
    }
}
BENCHMARK(BM_AutoReuse)->Unit(benchmark::kMillisecond)->Iterations(1);

// 工程量乘系以数 on all rows, quota rows included.
void BM_AdjustAllRows(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        db::Connection m = db::Connection::memory();
        prepare(m);
        auto tree = ItemTrees::MakeTreeMitem();
        TMainItem::AddMainItem(m, QStringLiteral("1"), *tree, true);
        state.ResumeTiming();
        TBillEditArgs a = args(m);
        a.LEN_QD_数量 = 3;
        const int n = TFindBills::AdjustTree(*tree, {1.1, QStringLiteral("*")}, TFindBills::Scope::All, true, a);
        state.counters["rows"] = n;
    }
}
BENCHMARK(BM_AdjustAllRows)->Unit(benchmark::kMillisecond)->Iterations(1);

// Saving 1,000 changed equipment lines.
void BM_EquipmentSave1000(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        db::Connection m = db::Connection::memory();
        prepare(m);
        auto t = TEquipmentBulk::MakeTreeQDSB();
        TEquipmentBulk::Fill(m, *t);
        for (TTreeNode* n : t->rows())
            n->setText(QStringLiteral("设备原价"), QStringLiteral("1200"));
        state.ResumeTiming();
        QString why;
        state.counters["rows"] = TEquipmentBulk::Save(m, *t, &why);
        state.counters["lines"] = t->count();
    }
}
BENCHMARK(BM_EquipmentSave1000)->Unit(benchmark::kMillisecond)->Iterations(1);

// 删除已套定额 of the find page on every leaf bill, with the full recalculation that follows.
void BM_DeleteQuotasEveryLeaf(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        db::Connection m = db::Connection::memory();
        prepare(m);
        auto f = TFindBills::MakeTreeFindItem();
        const QStringList leaves = leafBills(m, {}, 100000);
        for (const QString& b : leaves) {
            TTreeNode* n = f->add();
            n->setText(QStringLiteral("ITEM_CODE"), b);
            n->setText(QStringLiteral("SEL"), QStringLiteral("Y"));
        }
        state.ResumeTiming();
        TFindBills::DeleteQuotas(m, QStringLiteral("1"), *f);
        TFrmMainProject::CalcAll(m, 0, 0, QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("7"),
                                 QStringLiteral("9"), QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("2"),
                                 QStringLiteral("正算"), nullptr, true, QStringLiteral("2"));
        state.counters["bills"] = leaves.size();
    }
}
BENCHMARK(BM_DeleteQuotasEveryLeaf)->Unit(benchmark::kMillisecond)->Iterations(1);

// A batch conversion of every quota (ticked on the first page), with the recalculation.
void BM_BatchConversionAll(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        db::Connection m = db::Connection::memory();
        prepare(m);
        auto t = TBatchConversion::MakeTree();
        TBatchConversion::AddTree(m, QStringLiteral("1"), *t);
        for (TTreeNode* n : t->rows())
            n->setText(QStringLiteral("选择"), QStringLiteral("Y"));
        state.ResumeTiming();
        state.counters["quotas"] = TBatchConversion::ExecPLHS1(*t, 1.1, 1.05, 1, true, true, plhs(m));
    }
}
BENCHMARK(BM_BatchConversionAll)->Unit(benchmark::kMillisecond)->Iterations(1);

// The six target passes and the final recalculation.
void BM_TargetRun(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        db::Connection m = db::Connection::memory();
        prepare(m);
        const double T = TBatchConversion::Gettotal(m) * 1.1;
        state.ResumeTiming();
        const bool plan[4] = {true, true, true, true};
        const double reached = TBatchConversion::RunTarget(T, plan, plhs(m));
        state.counters["reached"] = reached / T;
    }
}
BENCHMARK(BM_TargetRun)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return runQuietBenchmarks(argc, argv); }
