#pragma once
// The large project as the report page finds it: loaded into memory as the program opens it, then
// priced by the program's full recalculation (刷新造价) and the resource totals refreshed.
#include "large_project.h"
#include "main_rcj.h"
#include "project_data.h"
#include "project_window.h"

// Prices a loaded project as the refresh command does.
inline void priceBenchProject(db::Connection& m)
{
    const TLenSettings s = TProjectData::ReadLen(m, QStringLiteral("1"));
    TFrmMainProject::CalcAll(m, s.F辅助生产间接费率, s.FJxBBXs, s.LEN_GLJ_预算价, s.LEN_DE_各项费用, s.LEN_DE_建安单价,
                             db::toText(m.scalar(QStringLiteral("select 计划利润率 from 费率参数设定值"))),
                             db::toText(m.scalar(QStringLiteral("select 税金综合税率 from 费率参数设定值"))),
                             s.LEN_DE_工程量, s.LEN_QD_综合单价, s.LEN_QD_金额, s.清单合价计算方式, nullptr, false,
                             s.总造价_LEN);
    TMainRCj::SetTotalAmount(m, QStringLiteral("1"), s.LEN_GLJ_消耗量);
}

inline void loadPricedBenchLargeProject(db::Connection& m)
{
    loadBenchLargeProject(m);
    priceBenchProject(m);
}

// One priced large project per benchmark process, made on first use: the benchmarks of a run
// share it instead of pricing it again.
inline db::Connection& pricedBenchProject()
{
    static db::Connection mem = [] {
        db::Connection m = db::Connection::memory();
        loadPricedBenchLargeProject(m);
        return m;
    }();
    return mem;
}
