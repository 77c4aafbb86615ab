// Full recalculation of a large project (5,000 bills, 20,000 quotas, 200,000 resource lines):
// steps 1 to 9 of the project window's recalculation, in their order, on an in-memory copy (step
// 10 only refills the tree on screen), and the resource totals that the refresh runs after it.
// The generated file has no fee table, other-cost lines, mixes or machine compositions; the
// standard fee table is added, the last line of every quota becomes a 2 % other-material line,
// every machine gets a shift-cost item and one mix a composition.
#include "calc_zj.h"
#include "large_project.h"
#include "main_item.h"
#include "main_rcj.h"
#include "working_copy.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

void prepare(db::Connection& mem)
{
    loadBenchLargeProject(mem);
    static const char* fees[][2] = {
        {"ZJF", "ZJGC+QTGC"}, {"ZJGC", "RGF+CLF+JXF+SW"}, {"RGF", "bp_gcl*bp_bz_rgf_dj"}, {"CLF", "bp_gcl*bp_bz_clf_dj"},
        {"JXF", "bp_gcl*bp_bz_jx_dj"}, {"SW", "bp_gcl*bp_bz_sw_dj"}, {"QTGC", "QTGCⅠ+QTGCⅡ"},
        {"QTGCⅠ", "DJF+YJF+YEF+WMF+LSF+SFF+ZYF+YHF"}, {"DJF", "(RGF+JXF)*sp_fl_dj"}, {"YJF", "(RGF+JXF)*sp_fl_yj"},
        {"YEF", "(RGF+JXF)*sp_fl_ye"}, {"WMF", "ZJGC*sp_fl_wm"}, {"LSF", "ZJGC*sp_fl_ls"}, {"SFF", "ZJGC*sp_fl_sf"},
        {"ZYF", "ZJGC*sp_fl_zy"}, {"YHF", "(RGF+JXF)*sp_fl_yh"}, {"QTGCⅡ", "GYF+FSF+XCF"}, {"GYF", "(RGF+JXF)*sp_fl_gy"},
        {"FSF", "(RGF+JXF)*sp_fl_fs"}, {"XCF", "(RGF+JXF)*sp_fl_xc"}, {"JJF", "GFF+QGF"}, {"GFF", "YLF+SYF+YBF+ZFF+GSF"},
        {"YLF", "RGF*sp_fl_yl"}, {"SYF", "RGF*sp_fl_sy"}, {"YBF", "RGF*sp_fl_yb"}, {"ZFF", "RGF*sp_fl_zf"},
        {"GSF", "RGF*sp_fl_gs"}, {"QGF", "JBF+YFF+TQF+QNF+CWF"}, {"JBF", "ZJF*sp_fl_jb"}, {"YFF", "ZJF*sp_fl_yf"},
        {"TQF", "ZJF*sp_fl_tq"}, {"QNF", "ZJF*sp_fl_qn"}, {"CWF", "ZJF*sp_fl_cw"}, {"LR", "(ZJF+JJF-GFF)*sp_fl_lr"},
        {"SJ", "(ZJF+JJF+LR)*sp_fl_sj"}, {"JAGCF", "ZJF+JJF+LR+SJ"}, {"ZHDJ", "JAGCF/bp_gcl"}};
    mem.exec(QStringLiteral("begin"));
    int id = 1;
    for (const auto& f : fees) {
        mem.exec(QStringLiteral("insert into 取费公式表(project_code,ID,ORDER_ID,代号,计算表达式) values(1,?,?,?,?)"),
                 {id, id, QString::fromUtf8(f[0]), QString::fromUtf8(f[1])});
        ++id;
    }
    mem.exec(QStringLiteral("insert into 人材机代码(project_code,de_no,xiao_code,xiao_type,名称,单位,预算价,GUISHU,JISHU) "
                            "values(1,1,9001,'QT','其他材料费','%',0,'材料','[主要材料]')"));
    mem.exec(QStringLiteral("update 清单定额人材机 set xiao_code=9001,xiao_type='QT',unit='%',调整结果=2 where "
                            "key_code=10"));
    mem.exec(QStringLiteral("insert into 人材机代码(project_code,de_no,xiao_code,xiao_type,名称,单位,预算价,LEIBIE) values"
                            "(1,1,9101,'JSX','折旧费','元',1,'一类费'),(1,-1,1,'HNT','C30混凝土','m3',0,null)"));
    mem.exec(QStringLiteral("insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,"
                            "数量,单位) select 1,1,xiao_code,1,9101,'JSX',150,'元' from 人材机代码 where xiao_type='JX'"));
    mem.exec(QStringLiteral("insert into 混凝土组成(project_code,JP_NO,CL_DE_NO,CL_XIAO_CODE,数量,单位) select 1,1,1,"
                            "xiao_code,0.3,单位 from 人材机代码 where xiao_type='CL' limit 4"));
    mem.exec(QStringLiteral("commit"));
}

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
