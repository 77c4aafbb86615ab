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
//
// The summary at the end times the two small edits of the quota page as the program runs them
// on the recalculated project with its whole bill tree shown, at the generated size and at four
// times it: the edit of a resource line's own consumption (TreeMitemdERCJSaveNode: the line,
// the conversions, the quota, its bill, the roll-up, the grid and the rows of the tree that
// changed) and the application of the quota above (DiaoPRICEDe into a row of the tree); then
// the library browser's double-click: a new quota row after the focused quota (AddDeNode, which
// moves the order numbers of every later bill one on) and the quota applied into it; beside the
// new row, the one statement that moves those numbers, timed alone.
// `--no_summary` leaves it out.
#include "dehs_hooks.h"
#include "diao_de.h"
#include "item_trees.h"
#include "large_project.h"
#include "main_item.h"
#include "project_window.h"
#include "public_var.h"
#include "uconst.h"
#include "working_copy.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include "bench_main.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The library with the C conversion of the applied quota; zj is the quota's chapter. The
// conversion dialog is answered: 3 steps of C and the A tick.
void prepareLibrary(db::Connection& lib, QString& zj)
{
    QString err;
    if (!TPublicVar::loadDetomem(lib, largeProjectLibraryPath(), UConst::DePsw1, &err)) {
        std::fprintf(stderr, "library: %s\n", qPrintable(err));
        std::exit(1);
    }
    lib.exec("insert into STA_DH_A(DE_NO,ZJ_CODE,DE_CODE,HS_NO,HS_NAME,HS_TYPE,ORDER_ID,CC_JISHU,CC_BC,CC_DE_CODE) "
             "values(318,121,'1-2-1-1','2','运距(km)','C',2,1,0.5,'1-1-11-2')");
    zj = db::toText(lib.scalar("select zj_code from STA_D_ITEM where de_code='1-2-1-1'"));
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
}

// A new empty quota row under a leaf bill in m3 with quotas, in the middle of the tree; its ID.
qint64 addQuotaRow(db::Connection& pro, QString& billCode)
{
    const db::DataSet b = pro.query(
        "select ITEM_CODE from 项目清单表 a where exists(select 1 from 清单定额表 d where d.item_code=a.item_code) and "
        "单位='m3' order by ORDER_ID limit 1 offset 200");
    if (b.isEmpty()) {
        std::fprintf(stderr, "no bill in m3\n");
        std::exit(1);
    }
    billCode = b.text(0, "ITEM_CODE");
    const qint64 id = TPublicVar::getMaxID(pro, "清单定额表", "ID", " where item_code=?", {billCode.toLongLong()});
    pro.exec("insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,取费编号,工程量,量计算式) values(1,?,?,'9999',16,1,'1')",
             {billCode.toLongLong(), id});
    return id;
}

void applyQuota(db::Connection& lib, db::Connection& pro, TTreeList& tree, TTreeList& qdde, const QString& zj,
                const QString& billCode, TTreeNode* quota, TTreeNode* bill)
{
    TDelist d;
    TdiaoDE::Diaode(lib, "318", zj, "1-2-1-1", "部颁公路工程预算定额(2007).mdb", d, true, QString());
    quota->setText("量计算式", "1");
    TMainItem::DiaoPRICEDe(lib, pro, tree, qdde, d, "1", billCode, "318", "部颁公路工程预算定额(2007).mdb", "3", "2", "2",
                           "2", "2", "2", "正算", 7, 3.41, quota, bill, true, quota->text("ID"));
}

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
        prepareLibrary(lib, zj);
        const qint64 id = addQuotaRow(pro, billCode);
        const db::DataSet b =
            pro.query("select 单位,工程量 from 项目清单表 where item_code=?", {billCode.toLongLong()});
        bill = tree->add();
        bill->setText("类别", ItemTrees::K清);
        bill->setText("ITEM_CODE", billCode);
        bill->setText("单位", b.text(0, "单位"));
        bill->setText("工程量", b.text(0, "工程量"));
        quota = tree->add(bill);
        quota->setText("类别", ItemTrees::K定);
        quota->setText("ITEM_CODE", billCode);
        quota->setText("ID", QString::number(id));
        // The generated file has never been calculated: the first application would split the
        // combined other-cost lines of the whole project and write every total of the tree,
        // which the project window's first recalculation does on opening. One application
        // outside the timing does the same here.
        apply();
    }

    void apply() { applyQuota(lib, pro, *tree, *qdde, zj, billCode, quota, bill); }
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

// ---------------------------------------------------------------------------------------------
// The summary: the two edits at two sizes.

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

struct EditTimes {
    double line = std::numeric_limits<double>::infinity();
    double apply = std::numeric_limits<double>::infinity();
    // The library browser's double-click: a new quota row after the focused one, the quota
    // applied into it; each part and the whole (the minimum of each taken apart).
    double addRow = std::numeric_limits<double>::infinity();
    double applyNew = std::numeric_limits<double>::infinity();
    double doubleClick = std::numeric_limits<double>::infinity();
    // The statement alone that moves the later bills' numbers, and how many it moves.
    double write = std::numeric_limits<double>::infinity();
    int billsMoved = 0;
};

TTreeNode* findRow(TTreeList& tree, const QString& kind, const QString& item, const QString& id)
{
    for (TTreeNode* n : tree.rows())
        if (n->text("类别") == kind && n->text("ITEM_CODE") == item && (id.isEmpty() || n->text("ID") == id))
            return n;
    return nullptr;
}

EditTimes smallEdits(const QString& path, int rounds)
{
    db::Connection pro = db::Connection::memory();
    db::Connection lib = db::Connection::memory();
    QString err, zj, billCode;
    if (!WorkingCopy::loadProject(pro, path, &err)) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        std::exit(1);
    }
    prepareLibrary(lib, zj);
    const QString newId = QString::number(addQuotaRow(pro, billCode));
    TFrmMainProject::CalcAll(pro, 0, 1, "2", "2", "2", "7", "3.41", "3", "2", "2", "正算", nullptr, true, "2");
    auto tree = ItemTrees::MakeTreeMitem();
    auto qdde = ItemTrees::MakeTreeQDDE();
    auto rcj = ItemTrees::MakeTreeQDDErcj();
    TMainItem::AddMainItem(pro, "1", *tree, true);
    TTreeNode* bill = findRow(*tree, ItemTrees::K清, billCode, {});
    TTreeNode* quota = findRow(*tree, ItemTrees::K定, billCode, newId);
    // A quota of the generated project and the first of its lines that is no other cost.
    const db::DataSet q = pro.query("select item_code,id from 清单定额表 limit 1 offset 777");
    const QString item = q.text(0, "item_code"), id = q.text(0, "id");
    const QString key = db::toText(pro.scalar("select min(key_code) from 清单定额人材机 where item_code=? and id=? and "
                                              "xiao_type<>'QT'",
                                              {item.toLongLong(), id.toLongLong()}));
    if (!bill || !quota || key.isEmpty()) {
        std::fprintf(stderr, "rows missing from the tree\n");
        std::exit(1);
    }
    tree->setFocused(findRow(*tree, ItemTrees::K定, item, id));
    TMainItem::TRcjCalcArgs a;
    a.LEN_GLJ_消耗量 = "3";
    a.LEN_DE_各项费用 = a.LEN_DE_建安单价 = a.LEN_QD_综合单价 = a.LEN_QD_金额 = a.总造价_LEN = "2";
    a.清单合价计算方式 = "正算";
    a.计划利润率 = 7;
    a.税金综合税率 = 3.41;
    EditTimes r;
    // The first application writes the resources into the project; it is not timed.
    applyQuota(lib, pro, *tree, *qdde, zj, billCode, quota, bill);
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        applyQuota(lib, pro, *tree, *qdde, zj, billCode, quota, bill);
        r.apply = std::min(r.apply, msSince(t));

        TMainItem::AddDe_CRJ_amount(pro, *rcj, "1", item, id);
        TTreeNode* line = nullptr;
        for (TTreeNode* n : rcj->rows())
            if (n->text("KEY_CODE") == key)
                line = n;
        if (!line) {
            std::fprintf(stderr, "line missing from the grid\n");
            std::exit(1);
        }
        line->setText("自定消耗", i % 2 ? "Q*1.1" : "Q*1.2");
        t.restart();
        TMainItem::TreeMitemdERCJSaveNode(pro, *tree, *qdde, *rcj, line, "自定消耗", a);
        r.line = std::min(r.line, msSince(t));

        tree->setFocused(quota);
        t.restart();
        TTreeNode* added = TMainItem::AddDeNode(pro, *tree, "1", true);
        const double add = msSince(t);
        if (!added) {
            std::fprintf(stderr, "no quota row added\n");
            std::exit(1);
        }
        t.restart();
        applyQuota(lib, pro, *tree, *qdde, zj, billCode, added, bill);
        const double applied = msSince(t);
        r.addRow = std::min(r.addRow, add);
        r.applyNew = std::min(r.applyNew, applied);
        r.doubleClick = std::min(r.doubleClick, add + applied);
    }
    // The write a new row cannot do without: the one statement that moves the numbers of the
    // bills after it, run alone and rolled back.
    const QVariantList later{1, db::toText(pro.scalar("select min(order_id) from 项目清单表 where order_id>(select order_id "
                                                      "from 项目清单表 where item_code=?)",
                                                      {billCode.toLongLong()}))};
    for (int i = 0; i < rounds; ++i) {
        pro.exec("savepoint bench_write");
        QElapsedTimer t;
        t.start();
        pro.exec("update 项目清单表 not indexed set order_id=printf('%08d',order_id+1) where project_code=? and order_id>=?",
                 later);
        r.write = std::min(r.write, msSince(t));
        r.billsMoved = pro.changes();
        pro.exec("rollback to bench_write");
        pro.exec("release bench_write");
    }
    return r;
}

void summary(int rounds)
{
    const QString& bigPath = benchLargeProject4x();
    const EditTimes x1 = smallEdits(benchLargeProject(), rounds);
    const EditTimes x4 = smallEdits(bigPath, rounds);
    std::printf("\nSmall edits of the quota page with the whole bill tree shown (minimum of %d rounds; "
                "target under 10 ms at 1x and at 4x)\n",
                rounds);
    std::printf("%-40s %9s %9s %7s\n", "", "1x", "4x", "4x/1x");
    auto row = [](const char* what, double a, double b) {
        std::printf("%-40s %6.2f ms %6.2f ms %7.2f   target < 10 ms: %s\n", what, a, b, b / a,
                    std::max(a, b) < 10 ? "met" : "NOT met");
    };
    row("resource-line edit (TreeMitemdERCJSaveNode)", x1.line, x4.line);
    row("quota application (DiaoPRICEDe)", x1.apply, x4.apply);
    std::printf("Double-click in the library browser: a new quota row, the quota applied into it\n");
    std::printf("  %-38s %6.2f ms %6.2f ms\n", "new quota row (AddDeNode)", x1.addRow, x4.addRow);
    std::printf("    %-36s %6.2f ms %6.2f ms   (%d and %d bills moved: the floor)\n",
                "its UPDATE of the later bills alone", x1.write, x4.write, x1.billsMoved, x4.billsMoved);
    std::printf("  %-38s %6.2f ms %6.2f ms\n", "application into it (DiaoPRICEDe)", x1.applyNew, x4.applyNew);
    // Adding the row is no edit of a quota: it grows with the bills after it, whose stored
    // numbers count the rows before them, so it is printed with its floor above and no target.
    std::printf("  %-38s %6.2f ms %6.2f ms %7.2f\n", "double-click path, whole", x1.doubleClick, x4.doubleClick,
                x4.doubleClick / x1.doubleClick);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool withSummary = !takeFlag(argc, argv, "--no_summary");
    return runQuietBenchmarks(argc, argv, {}, [&] {
        if (withSummary)
            summary(10);
    });
}
