// A price typed on a quota's resource line, as the estimator types it, at one and four times the
// generated project: the project is opened in a project window offscreen and priced by the
// refresh command (刷新造价, the figure each edit is set against); then a price is typed into the
// 单价 cell of a line in the page 定额人材机 and the window's own handler runs it, up to the status
// bar showing the new total. Two resources: one that few quotas use (under 1 % of them; target
// 16 ms) and the labour that nearly every quota uses (target: no more than the full
// recalculation); and an equipment row copied and pasted in 设备计算 (target 16 ms, to the event loop
// idle). After each, the total is compared with a full recalculation of the same state.
//   price_edit_bench [1x]     (1x: the project of the default size only)
//   price_edit_bench FILE     (an existing project file, e.g. one written by gen_large_project)
// PRICE_EDIT_ROUNDS sets the rounds of the few-quota price (5); PRICE_EDIT_LABOUR=0 leaves the
// labour price out (for a profile of the few-quota price alone).
#include "bill_grid_qdsb.h"
#include "bill_page_ui.h"
#include "item_tree_binding.h"
#include "item_tree_model.h"
#include "large_project.h"
#include "main_frame.h"
#include "main_item.h"
#include "message_box.h"
#include "page_bills.h"
#include "page_de_rcj.h"
#include "price_recalc.h"
#include "process_status.h"
#include "project_data.h"
#include "project_window.h"
#include "quota_apply.h"
#include "sys_settings.h"
#include "tree_list.h"
#include "window_driver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>

#include <cstdio>

namespace {

struct Resource {
    QString de_no, xiao_code, type;
    int quotas = 0;
};

// The resource with the most quotas below the share, or with the most quotas at all (share 0).
Resource pick(db::Connection& c, const QString& types, double share)
{
    const qint64 all = c.scalar(QStringLiteral("select count(*) from 清单定额表")).toLongLong();
    const db::DataSet ds = c.query(QStringLiteral(
        "select a.de_no,a.xiao_code,a.xiao_type,count(distinct a.item_code*100000+a.id) n from 清单定额人材机 a "
        "join 人材机代码 b on b.project_code=a.project_code and b.de_no=a.de_no and b.xiao_code=a.xiao_code and "
        "b.xiao_type=a.xiao_type where a.xiao_type in (%1) and ifnull(b.计算,'')<>'Y' group by 1,2,3 order by n desc")
                                           .arg(types));
    for (int r = 0; r < ds.rowCount(); ++r) {
        const int n = ds.value(r, 3).toInt();
        if (share > 0 && double(n) >= share * double(all))
            continue;
        return {db::toText(ds.value(r, 0)), db::toText(ds.value(r, 1)), db::toText(ds.value(r, 2)), n};
    }
    return {};
}

struct Figures {
    double wall = 0, cpu = 0;
    int quotas = 0;
    bool same = false;
};

// Types a price 30 % above the stored one (or, with down, back below it: many rounds stay within
// the places an amount can hold) on a line of the resource, in the first quota that uses it,
// through the window's handler.
Figures typePrice(TFrmMainProject* w, BenchFrame& frame, const Resource& r, bool check = true, bool down = false)
{
    db::Connection& c = w->AdoCOn;
    const db::DataSet q = c.query(QStringLiteral("select item_code,id from 清单定额人材机 where de_no=? and xiao_code=? "
                                                 "and xiao_type=? limit 1"),
                                  {r.de_no, r.xiao_code, r.type});
    TTreeList& tree = w->pageBills()->mitem();
    TTreeNode* quota = nullptr;
    for (TTreeNode* n : tree.rows())
        if (TMainItem::IsQuota(n) && n->text(QStringLiteral("ITEM_CODE")) == db::toText(q.value(0, 0)) &&
            n->text(QStringLiteral("ID")) == db::toText(q.value(0, 1))) {
            quota = n;
            break;
        }
    Figures f;
    if (!quota)
        return f;
    tree.setFocused(quota);
    w->pageBills()->PageBot->setCurrentWidget(w->pageBills()->Tab人材机);
    w->quotaApply()->FillRcj();
    QCoreApplication::processEvents();
    TTreeNode* line = nullptr;
    for (TTreeNode* n : w->quotaApply()->page()->rcj().rows())
        if (n->text(QStringLiteral("DE_NO")) == r.de_no && n->text(QStringLiteral("XIAO_CODE")) == r.xiao_code)
            line = n;
    if (!line)
        return f;
    const double price = line->text(QStringLiteral("单价")).toDouble();
    line->setText(QStringLiteral("单价"), QString::number(down ? price / 1.3 : price * 1.3 + 1, 'f', 2));
    const QString before = frame.statusText(3);
    frame.panels.remove(3);
    QElapsedTimer t;
    t.start();
    const double cpu0 = processCpuMs();
    w->quotaApply()->RcjEdited(line, QStringLiteral("单价"));
    f.wall = double(t.nsecsElapsed()) / 1e6;
    f.cpu = processCpuMs() - cpu0;
    f.quotas = TPriceRecalc::lastQuotas();
    if (!check)
        return f;
    const QString shown = frame.statusText(3);
    w->RefreshAll();
    f.same = !shown.isEmpty() && shown == frame.statusText(3) && !shown.contains(QStringLiteral("未刷新"));
    if (shown == before) {
        std::printf("  the price moved no total: the edit timed changed nothing\n");
        f.same = false;
    }
    if (!f.same)
        std::printf("  status after the edit: %s\n  after 刷新造价:        %s\n", qPrintable(shown),
                    qPrintable(frame.statusText(3)));
    return f;
}

// An equipment row of a bill copied and pasted in the grid 设备计算: the paste adds the row and
// refills the grid; the totals follow once the event is done. Timed from the paste to the event
// loop idle, every total current.
Figures pasteEquipment(TFrmMainProject* w, BenchFrame& frame)
{
    Figures f;
    TBillPageUi* ui = TBillPageUi::of(w);
    TTreeList& tree = w->pageBills()->mitem();
    TTreeNode* bill = nullptr;
    for (TTreeNode* n : tree.rows())
        if (TMainItem::IsBill(n) && n->childCount() > 0 && TMainItem::IsQuota(n->child(0))) {
            bill = n;
            break;
        }
    if (!ui || !bill)
        return f;
    tree.setFocused(bill);
    w->pageBills()->PageBot->setCurrentWidget(w->pageBills()->Tab设备计算);
    ui->refreshBottom();
    QCoreApplication::processEvents();
    TItemTreeBinding* grid = ui->gridQDSB->TreeQDSB;
    if (grid->list().count() == 0) {
        ui->gridQDSB->ToolButton74Click();
        if (grid->list().count() == 0)
            return f;
        TTreeNode* row = grid->list().rows().back();
        TItemTreeModel* m = grid->model();
        m->setData(m->indexOf(row, grid->list().columnIndex(QStringLiteral("数量"))), QStringLiteral("2"), Qt::EditRole);
        m->setData(m->indexOf(row, grid->list().columnIndex(QStringLiteral("设备原价"))), QStringLiteral("15270"),
                   Qt::EditRole);
        QCoreApplication::processEvents();
    }
    TTreeList& l = grid->list();
    l.clearSelection();
    l.rows().front()->setSelected(true);
    l.setFocused(l.rows().front());
    ui->gridQDSB->ToolButton82Click();
    frame.panels.remove(3);
    QElapsedTimer t;
    t.start();
    const double cpu0 = processCpuMs();
    ui->gridQDSB->ToolButton83Click();
    QCoreApplication::processEvents();
    f.wall = double(t.nsecsElapsed()) / 1e6;
    f.cpu = processCpuMs() - cpu0;
    const QString shown = frame.statusText(3);
    w->RefreshAll();
    f.same = !shown.isEmpty() && shown == frame.statusText(3) && !shown.contains(QStringLiteral("未刷新"));
    if (!f.same)
        std::printf("  status after the paste: %s\n  after 刷新造价:         %s\n", qPrintable(shown),
                    qPrintable(frame.statusText(3)));
    return f;
}

int measure(const char* label, const QString& source)
{
    BenchWindowRun run(source);
    if (!run.copied(source))
        return 1;
    const QString& file = run.file;
    ScriptedMessages& quiet = run.quiet;
    BenchFrame& frame = run.frame;
    TFrmMainProject* w = TFrmMainProject::OpenProject(file, file);
    if (!w) {
        std::fprintf(stderr, "the project did not open: %s\n", qPrintable(quiet.texts().join(QLatin1Char('|'))));
        return 1;
    }
    w->resize(1280, 800);
    w->show();
    w->PageMain->setCurrentWidget(w->Tabzaojiashu);
    QCoreApplication::processEvents();
    w->RefreshAll();  // the first recalculation prices the generated file
    QElapsedTimer t;
    t.start();
    double cpu0 = processCpuMs();
    w->RefreshAll();
    const double fullWall = double(t.nsecsElapsed()) / 1e6, fullCpu = processCpuMs() - cpu0;
    std::printf("%s: 刷新造价, nothing changed (window)   wall %8.1f ms  cpu %8.1f ms\n", label, fullWall, fullCpu);

    // A material: a machine's price is worked out again from its composition by the price chain,
    // so a price typed on a machine line moves no total and would time an edit that changes nothing.
    const Resource few = pick(w->AdoCOn, QStringLiteral("'CL'"), 0.01);
    // The least of several rounds, as the other benchmarks take it: the machine is shared. Each
    // round types a new price; the last is checked against 刷新造价.
    const int rounds = qMax(1, qEnvironmentVariableIsSet("PRICE_EDIT_ROUNDS")
                                   ? qEnvironmentVariableIntValue("PRICE_EDIT_ROUNDS")
                                   : 5);
    auto least = [&](const Resource& r, int n) {
        Figures f;
        for (int i = 0; i < n; ++i) {
            const Figures one = typePrice(w, frame, r, i + 1 == n, i % 2 == 1);
            if (i == 0 || one.wall < f.wall)
                f = Figures{one.wall, one.cpu, one.quotas, f.same};
            f.same = one.same;
        }
        return f;
    };
    const Figures a = least(few, rounds);
    std::printf("%s: price of a resource in %d quotas (%d recalculated)   wall %8.1f ms  cpu %8.1f ms   target < 16 ms: "
                "%s   total equals 刷新造价: %s\n",
                label, few.quotas, a.quotas, a.wall, a.cpu, a.wall < 16 ? "met" : "NOT met", a.same ? "yes" : "NO");
    Figures p;
    quiet.defaultAnswer = MsgResult::Yes;  // 确定粘贴
    for (int i = 0; i < 3; ++i) {
        const Figures one = pasteEquipment(w, frame);
        if (i == 0 || one.wall < p.wall)
            p = Figures{one.wall, one.cpu, 0, one.same && (i == 0 || p.same)};
        else
            p.same = p.same && one.same;
    }
    std::printf("%s: equipment row pasted in 设备计算, to every total current   wall %8.1f ms  cpu %8.1f ms   target < 16 ms: "
                "%s   total equals 刷新造价: %s\n",
                label, p.wall, p.cpu, p.wall < 16 ? "met" : "NOT met", p.same ? "yes" : "NO");
    if (qEnvironmentVariableIsSet("PRICE_EDIT_LABOUR") && qEnvironmentVariableIntValue("PRICE_EDIT_LABOUR") == 0) {
        w->close();
        delete w;
        return a.same && p.same ? 0 : 1;
    }
    // The labour price: the full recalculation of the same change is the figure to stay within,
    // each the least of three rounds (a single full recalculation varies by a tenth from run to
    // run on a shared machine).
    const Resource labour = pick(w->AdoCOn, QStringLiteral("'RG'"), 0);
    double refWall = 0, refCpu = 0;
    RealtimeCalc = false;
    for (int i = 0; i < 3; ++i) {
        typePrice(w, frame, labour, false);
        t.restart();
        cpu0 = processCpuMs();
        w->RefreshAll();
        const double wall = double(t.nsecsElapsed()) / 1e6, cpu = processCpuMs() - cpu0;
        if (i == 0 || wall < refWall) {
            refWall = wall;
            refCpu = cpu;
        }
    }
    RealtimeCalc = true;
    std::printf("%s: 刷新造价 after a labour price typed (full recalculation of the same change)   wall %8.1f ms  cpu %8.1f ms\n",
                label, refWall, refCpu);
    const Figures b = least(labour, 3);
    std::printf("%s: labour price, in %d quotas (%d recalculated)   wall %8.1f ms  cpu %8.1f ms   target <= %.1f ms: "
                "%s   total equals 刷新造价: %s\n",
                label, labour.quotas, b.quotas, b.wall, b.cpu, refWall, b.wall <= refWall ? "met" : "NOT met",
                b.same ? "yes" : "NO");
    std::fflush(stdout);
    w->close();
    delete w;
    return a.same && b.same && p.same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    // Both files are made first, from the build's data folder.
    if (argc > 1 && qstrcmp(argv[1], "1x") != 0)
        return measure("file", QString::fromLocal8Bit(argv[1]));
    const bool onlyOne = argc > 1 && qstrcmp(argv[1], "1x") == 0;
    const QString one = benchLargeProject(), four = onlyOne ? QString() : benchLargeProject4x();
    int rc = measure("1x", one);
    if (!onlyOne)
        rc |= measure("4x", four);
    return rc;
}
