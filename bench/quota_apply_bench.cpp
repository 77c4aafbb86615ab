// Applying a library quota to a bill of the large project (5,000 bills, 20,000 quotas, 200,000
// resource lines): reading the quota with its conversions (TdiaoDE::Diaode, the dialog answered
// by a script) and writing it into the quota row (TMainItem::DiaoPRICEDe: the lines, the
// resources into the project, the folding of duplicates, the conversions, the pricing of the
// quota, its bill and the roll-up of the tree). The quota is 1-2-1-1 of book 318 (a mix line and
// an A conversion with a replacement) given a C conversion (haul, increment 1-1-11-2) in the
// in-memory library; the answers are 3 steps of C and the A tick. Each run applies it again to
// the same row, which first removes what the previous run wrote. ExecDehs alone is measured on
// the applied row. The first application, which splits the project's combined other-cost lines
// and writes every total of the never-calculated tree, runs before the timing.
#include "dehs_hooks.h"
#include "diao_de.h"
#include "item_trees.h"
#include "large_project.h"
#include "main_item.h"
#include "public_var.h"
#include "uconst.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

namespace {

struct Bench {
    db::Connection pro = db::Connection::memory();
    db::Connection lib = db::Connection::memory();
    std::unique_ptr<TTreeList> tree = ItemTrees::MakeTreeMitem();
    std::unique_ptr<TTreeList> qdde = ItemTrees::MakeTreeQDDE();
    TTreeNode* bill = nullptr;
    TTreeNode* quota = nullptr;
    QString billCode, zj;

    Bench()
    {
        loadBenchLargeProject(pro);
        QString err;
        if (!TPublicVar::loadDetomem(lib, largeProjectLibraryPath(), UConst::DePsw1, &err)) {
            std::fprintf(stderr, "library: %s\n", qPrintable(err));
            std::exit(1);
        }
        lib.exec("insert into STA_DH_A(DE_NO,ZJ_CODE,DE_CODE,HS_NO,HS_NAME,HS_TYPE,ORDER_ID,CC_JISHU,CC_BC,CC_DE_CODE) "
                 "values(318,121,'1-2-1-1','2','运距(km)','C',2,1,0.5,'1-1-11-2')");
        zj = db::toText(lib.scalar("select zj_code from STA_D_ITEM where de_code='1-2-1-1'"));
        // A leaf bill in m3 with quotas, in the middle of the tree.
        const db::DataSet b = pro.query(
            "select ITEM_CODE,单位,工程量 from 项目清单表 a where exists(select 1 from 清单定额表 d where "
            "d.item_code=a.item_code) and 单位='m3' order by ORDER_ID limit 1 offset 200");
        if (b.isEmpty()) {
            std::fprintf(stderr, "no bill in m3\n");
            std::exit(1);
        }
        billCode = b.text(0, "ITEM_CODE");
        const qint64 id = TPublicVar::getMaxID(pro, "清单定额表", "ID", " where item_code=?", {billCode.toLongLong()});
        pro.exec("insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,取费编号,工程量,量计算式) values(1,?,?,'9999',16,1,'1')",
                 {billCode.toLongLong(), id});
        bill = tree->add();
        bill->setText("类别", ItemTrees::K清);
        bill->setText("ITEM_CODE", billCode);
        bill->setText("单位", b.text(0, "单位"));
        bill->setText("工程量", b.text(0, "工程量"));
        quota = tree->add(bill);
        quota->setText("类别", ItemTrees::K定);
        quota->setText("ITEM_CODE", billCode);
        quota->setText("ID", QString::number(id));
        dehs::Hooks().applyDialog = [](AryPSTA_DH_A& list, bool& hb) {
            for (TSTA_DH_A& h : list) {
                if (h.HS_TYPE == "C")
                    h.c_Lr = h.CC_JISHU + 3 * h.CC_BC;
                if (h.HS_TYPE == "A")
                    h.A_chk = true;
            }
            hb = false;
            return true;
        };
        // The generated file has never been calculated: the first application would split the
        // combined other-cost lines of the whole project and write every total of the tree,
        // which the project window's first recalculation does on opening. One application
        // outside the timing does the same here.
        apply();
    }

    void apply()
    {
        TDelist d;
        TdiaoDE::Diaode(lib, "318", zj, "1-2-1-1", "部颁公路工程预算定额(2007).mdb", d, true, QString());
        quota->setText("量计算式", "1");
        TMainItem::DiaoPRICEDe(lib, pro, *tree, *qdde, d, "1", billCode, "318", "部颁公路工程预算定额(2007).mdb", "3", "2",
                               "2", "2", "0", "2", "正算", 7, 3.41, quota, bill, true, quota->text("ID"));
    }
};

Bench& bench()
{
    static Bench b;
    return b;
}

void BM_ApplyQuota(benchmark::State& state)
{
    Bench& b = bench();
    for (auto _ : state)
        b.apply();
    const QString code = db::toText(
        b.pro.scalar("select 定额编号 from 清单定额表 where item_code=? and ID=?", {b.billCode.toLongLong(),
                                                                                    b.quota->text("ID").toLongLong()}));
    state.SetLabel(code.toStdString());
}
BENCHMARK(BM_ApplyQuota)->Unit(benchmark::kMillisecond);

void BM_ExecDehs(benchmark::State& state)
{
    Bench& b = bench();
    b.apply();
    for (auto _ : state)
        TMainItem::ExecDehs(b.pro, "1", b.billCode, b.quota->text("ID"), 3, "是");
}
BENCHMARK(BM_ExecDehs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
