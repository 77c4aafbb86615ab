// The base-price page on a large project (5,000 bills, 20,000 quotas, 200,000 resource lines):
// AddRCJ with the largest list (materials, used-only: the totals, then the list) and the
// where-used tree of the resource used most.
#include "create_pro_database.h"
#include "large_project.h"
#include "main_rcj.h"
#include "rcj_kinds.h"
#include "tree_list.h"

#include <benchmark/benchmark.h>

namespace {

struct Loaded {
    db::Connection mem = db::Connection::memory();
    Loaded()
    {
        loadBenchLargeProject(mem);
        if (!mem.tableExists(QStringLiteral("材料去向清单")))
            TCreateProDataBase::CreateReporttable(mem);
    }
};

Loaded& project()
{
    static Loaded l;
    return l;
}

void BM_AddRCJ_MaterialsUsedOnly(benchmark::State& state)
{
    db::Connection& mem = project().mem;
    auto list = TRcjKinds::MakeKindList(QStringLiteral("CL"));
    for (auto _ : state) {
        TMainRCj::SetTotalAmount(mem, "1", "3");
        TMainRCj::AddTreeCL(mem, "1", QString(), *list, true);
    }
    state.counters["rows"] = list->count();
}
BENCHMARK(BM_AddRCJ_MaterialsUsedOnly)->Unit(benchmark::kMillisecond);

void BM_WhereUsedMostUsed(benchmark::State& state)
{
    db::Connection& mem = project().mem;
    const db::DataSet top = mem.query(QStringLiteral(
        "select de_no,xiao_code,xiao_type,count(*) as n from 清单定额人材机 where project_code=1 "
        "group by de_no,xiao_code,xiao_type order by n desc limit 1"));
    const QString de = top.text(0, QStringLiteral("de_no")), xc = top.text(0, QStringLiteral("xiao_code")),
                  kind = top.text(0, QStringLiteral("xiao_type"));
    auto qx = TRcjKinds::MakeList(QStringLiteral("TreeQX"), TRcjKinds::QXColumns());
    for (auto _ : state)
        TMainRCj::AddRcjQx(mem, *qx, "1", de, xc, kind);
    state.counters["lines"] = top.number(0, QStringLiteral("n"));
    state.counters["rows"] = qx->count();
}
BENCHMARK(BM_WhereUsedMostUsed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
