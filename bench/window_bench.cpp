// The commands an estimator waits for, run through the project window's own handlers offscreen
// (the bill tree's model, the grids and the report page attached, the same code a click runs),
// on the generated project at its own size and at four times it. Each command prints its wall
// time, the process's CPU time and the peak resident size while it ran, beside its target and
// its floor: the least work of the same kind measured in the same run (the engine's load of the
// file, a plain new-file copy of the window's data, the full recalculation alone, the one
// renumbering statement of a new row, the engine's edit on rows without a view). A loaded
// machine lengthens wall time, and CPU time counts the process's other threads too: the targets
// are read on the lesser of the two.
//
// The project is generated first; each size is then measured in a run of its own, so that the
// generator's memory and the other size's do not count. Each run prints the machine's load
// average at its start and its end.
//   window_bench                 generate both, then measure both
//   window_bench FILE SCALE      measure with an existing project file (SCALE 1 or 4)
//   window_bench --recalculation-floor FILE
//                                the full recalculation of a fresh copy alone, in this process
//                                (what a measured run starts for the floor of 刷新造价)
#include "bill_edit.h"
#include "bill_page_ui.h"
#include "dehs_hooks.h"
#include "item_trees.h"
#include "large_project.h"
#include "main_item.h"
#include "message_box.h"
#include "nav_de_page.h"
#include "page_bills.h"
#include "page_de_rcj.h"
#include "priced_project.h"
#include "process_status.h"
#include "project_window.h"
#include "quota_apply.h"
#include "recalc_floor.h"
#include "ui/item_tree_binding.h"
#include "ui/item_tree_model.h"
#include "window_driver.h"
#include "working_copy.h"

#include <QProcess>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
#include <QTabWidget>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <vector>

namespace {

// The kernel's peak resident size starts again from the size now.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

struct Figure {
    double wall = std::numeric_limits<double>::infinity();
    double cpu = std::numeric_limits<double>::infinity();
    double peak = 0;
    double figure() const { return std::min(wall, cpu); }
    // The least of two runs, figure by figure.
    void keepLeast(const Figure& o)
    {
        wall = std::min(wall, o.wall);
        cpu = std::min(cpu, o.cpu);
        peak = std::max(peak, o.peak);
    }
};

// Runs f and the events it posted, as the event loop would after a click.
Figure timed(const std::function<void()>& f)
{
    resetPeak();
    QElapsedTimer t;
    const double cpu0 = processCpuMs();
    t.start();
    f();
    QCoreApplication::processEvents();
    Figure r;
    r.wall = double(t.nsecsElapsed()) / 1e6;
    r.cpu = processCpuMs() - cpu0;
    r.peak = statusMb("VmHWM");
    return r;
}

// One line of the result: a command against its target, which is an absolute time (limitMs)
// and/or a ratio to its floor (limitRatio). The figure read against it is the lesser of wall and
// CPU time: on a loaded machine the wall time holds the waits for a processor, and the CPU time
// holds the work of threads the user does not wait for (the report's later pages).
struct Line {
    QString what;
    Figure fig;
    double limitMs = 0;      // 0: none
    double limitRatio = 0;   // 0: none
    QString floorName;
    Figure floor;
    bool hasFloor = false;
    QString note;
};

std::vector<Line> g_lines;

void addLine(const QString& what, const Figure& fig, double limitMs, double limitRatio, const QString& floorName = {},
             const Figure* floor = nullptr, const QString& note = {})
{
    g_lines.push_back({what, fig, limitMs, limitRatio, floorName, floor ? *floor : Figure{}, floor != nullptr, note});
}

void printLines(int scale)
{
    std::printf("\n%-40s %9s %9s %8s   %-22s %-34s %s\n", "command", "wall ms", "cpu ms", "peak MB", "target",
                "floor (wall / cpu ms)", "");
    for (const Line& l : g_lines) {
        QString target;
        bool met = true;
        if (l.limitMs > 0) {
            target = QStringLiteral("<= %1 ms").arg(l.limitMs);
            met = met && l.fig.figure() <= l.limitMs;
        }
        if (l.limitRatio > 0 && l.hasFloor) {
            const double ratio = l.fig.figure() / std::max(l.floor.figure(), 0.001);
            target += (target.isEmpty() ? QString() : QStringLiteral(", ")) +
                      QStringLiteral("<= %1x (%2x)").arg(l.limitRatio).arg(ratio, 0, 'f', 2);
            met = met && ratio <= l.limitRatio;
        }
        const QString floor = l.hasFloor ? QStringLiteral("%1 %2 / %3")
                                               .arg(l.floorName)
                                               .arg(l.floor.wall, 0, 'f', 1)
                                               .arg(l.floor.cpu, 0, 'f', 1)
                                         : QStringLiteral("-");
        std::printf("%-40s %9.1f %9.1f %8.1f   %-22s %-34s %s %s\n", qPrintable(l.what + QStringLiteral(" ") +
                                                                               QString::number(scale) + "x"),
                    l.fig.wall, l.fig.cpu, l.fig.peak, qPrintable(target), qPrintable(floor),
                    target.isEmpty() ? "" : (met ? "met" : "NOT met"), qPrintable(l.note));
    }
    std::fflush(stdout);
}

TTreeNode* findBill(TTreeList& tree, const QString& itemCode)
{
    for (TTreeNode* n : tree.rows())
        if (TMainItem::IsBill(n) && n->text(QStringLiteral("ITEM_CODE")) == itemCode)
            return n;
    return nullptr;
}

// A leaf bill with quotas in the middle of the project (offset among them).
QString middleBill(db::Connection& c, int offset)
{
    return db::toText(c.scalar(QStringLiteral("select a.ITEM_CODE from 项目清单表 a where exists(select 1 from 清单定额表 d "
                                              "where d.item_code=a.item_code) order by a.ORDER_ID limit 1 offset ?"),
                               {offset}));
}

const char* const kRecalcFloorArg = "--recalculation-floor";

// The full recalculation of a fresh copy of the project (calc_bench's, with the resource totals),
// timed in this process and printed as "wall cpu peak".
int recalculationFloorAlone(const QString& source)
{
    db::Connection mem = db::Connection::memory();
    QString err;
    if (!WorkingCopy::loadProject(mem, source, &err)) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        return 1;
    }
    const Figure f = timed([&] { priceBenchProject(mem); });
    std::printf("%.3f %.3f %.3f\n", f.wall, f.cpu, f.peak);
    return 0;
}

// The floor of 刷新造价: the full recalculation as calc_bench measures it, in a process of its own
// that has touched no memory before, as the window's first refresh meets its working sets. Timed
// in this process after the window closed, it would run in memory the process already holds and
// look faster than the recalculation an estimator's program can do; the least of two runs.
Figure recalculationFloor(const QString& source)
{
    Figure least;
    for (int i = 0; i < 2; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kRecalcFloorArg), source});
        child.waitForFinished(-1);
        const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || parts.size() != 3)
            continue;
        Figure f;
        f.wall = parts[0].toDouble();
        f.cpu = parts[1].toDouble();
        f.peak = parts[2].toDouble();
        least.keepLeast(f);
    }
    return least;
}

int measure(const QString& source, int scale)
{
    std::printf("\n== the project at %dx ==   load average %s\n", scale, loadAverage().constData());
    std::fflush(stdout);
    BenchWindowRun run(source);
    if (!run.copied(source))
        return 1;
    const QString& file = run.file;
    ScriptedMessages& quiet = run.quiet;
    // The conversion dialog of an applied quota is answered as it stands.
    dehs::TScopedHooks hooks(dehs::THooks{});
    dehs::Hooks().applyDialog = [](AryPSTA_DH_A&, bool& hb) {
        hb = false;
        return true;
    };
    auto fail = [&](const char* what) {
        std::fprintf(stderr, "%s %s\n", what, qPrintable(quiet.texts().join(QLatin1Char('|')).left(2000)));
        return 1;
    };

    // The engine's load of the file, the floor of 打开, first: the window then opens in memory
    // given back as the load found it.
    Figure load;
    {
        db::Connection mem = db::Connection::memory();
        QString err;
        load = timed([&] { WorkingCopy::loadProject(mem, file, &err); });
    }
    malloc_trim(0);

    // 打开 to the bill tree shown: until the tree has painted.
    TFrmMainProject* w = nullptr;
    Figure open;
    {
        QElapsedTimer t;
        PaintWatch watch(t);
        resetPeak();
        const double cpu0 = processCpuMs();
        t.start();
        w = TFrmMainProject::OpenProject(file, file);
        if (!w)
            return fail("the project did not open:");
        w->resize(1280, 800);
        w->PageMain->setCurrentWidget(w->Tabzaojiashu);
        QWidget* viewport = w->pageBills()->TreeMitem->viewport();
        viewport->installEventFilter(&watch);
        w->show();
        while (watch.paintedMs < 0 && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        viewport->removeEventFilter(&watch);
        if (watch.paintedMs < 0)
            return fail("the bill tree was never painted");
        open.wall = watch.paintedMs;
        open.cpu = watch.paintedCpuMs - cpu0;
        open.peak = statusMb("VmHWM");
    }
    QCoreApplication::processEvents();
    const Figure refresh = timed([&] { w->RefreshAll(); });
    // The window gives the recalculation's memory back once it is idle: the estimator's wait
    // ends above, the memory is read after that.
    {
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < TFrmMainProject::kTrimDelayMs + 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    const double windowMb = statusMb("VmRSS");
    const Figure refreshAgain = timed([&] { w->RefreshAll(); });
    // The recalculation alone with nothing changed since, and the rows it wrote: the least of
    // three runs, as its floor below.
    const int changesBefore = sqlite3_total_changes(w->AdoCOn.handle());
    Figure unchanged;
    for (int i = 0; i < 3; ++i)
        unchanged.keepLeast(timed([&] { w->CalcAllOwn(); }));
    const int rowsWritten = sqlite3_total_changes(w->AdoCOn.handle()) - changesBefore;
    QCoreApplication::processEvents();

    // The library's double-click: a new quota row after a quota of a bill in the middle of the
    // tree, the quota applied into it and shown.
    TPageBills* bills = w->pageBills();
    TTreeList& mitem = bills->mitem();
    const int billCount = int(db::toNumber(w->AdoCOn.scalar(QStringLiteral("select count(*) from 项目清单表"))));
    const QString billCode = middleBill(w->AdoCOn, billCount / 4);
    TTreeNode* bill = findBill(mitem, billCode);
    if (!bill || !bill->firstChild())
        return fail("no bill with quotas in the tree");
    const QString deCode = QStringLiteral("1-1-11-1");
    w->LocatDe(QString(), deCode);
    TNavDePage* nav = bills->Tab定;
    TTreeNode* libraryNode = nullptr;
    for (TTreeNode* n : nav->treeDe().rows())
        if (n->text(QStringLiteral("DE_CODE")) == deCode)
            libraryNode = n;
    if (!libraryNode)
        return fail("the quota is not in the library browser");
    auto* deModel = qobject_cast<TItemTreeModel*>(nav->TreeDe->model());
    Figure dblClick;
    const int rounds = 3;
    for (int i = 0; i < rounds; ++i) {
        mitem.setFocused(bill->firstChild());
        QCoreApplication::processEvents();
        const int before = bill->childCount();
        dblClick.keepLeast(timed([&] { doubleClick(nav->TreeDe, deModel->indexOf(libraryNode, 0)); }));
        if (bill->childCount() != before + 1)
            return fail("the double-click added no quota row");
    }
    // Its floor: the one statement that moves the numbers of the later bills, in the form the
    // program runs it (a straight read of the table), rolled back.
    Figure renumber;
    const QVariantList later{1, db::toText(w->AdoCOn.scalar(
                                    QStringLiteral("select min(order_id) from 项目清单表 where order_id>(select order_id "
                                                   "from 项目清单表 where item_code=?)"),
                                    {billCode.toLongLong()}))};
    for (int i = 0; i < rounds; ++i) {
        w->AdoCOn.exec(QStringLiteral("savepoint bench_write"));
        renumber.keepLeast(timed([&] {
            w->AdoCOn.exec(QStringLiteral("update 项目清单表 not indexed set order_id=printf('%08d',order_id+1) where "
                                          "project_code=? and order_id>=?"),
                           later);
        }));
        w->AdoCOn.exec(QStringLiteral("rollback to bench_write"));
        w->AdoCOn.exec(QStringLiteral("release bench_write"));
    }

    // A quantity typed into the bill's 工程量 cell, the status bar updated.
    TItemTreeModel* billModel = bills->TreeMitemBinding->model();
    Figure billCell;
    for (int i = 0; i < rounds; ++i) {
        run.frame.panels.clear();
        const QModelIndex cell = billModel->indexOf(bill, mitem.col(QStringLiteral("工程量")));
        billCell.keepLeast(timed([&] { billModel->setData(cell, QString::number(1000 + i), Qt::EditRole); }));
        if (run.frame.panels.isEmpty())
            return fail("the status bar was not updated after the bill cell");
    }
    // Its floor: the engine's edit of the same cell on a tree without a view.
    Figure billFloor;
    {
        auto tree = ItemTrees::MakeTreeMitem();
        TMainItem::AddMainItem(w->AdoCOn, w->curproject_code, *tree, true);
        TTreeNode* b = findBill(*tree, billCode);
        const TBillEditArgs a = TBillPageUi::of(w)->args();
        for (int i = 0; b && i < rounds; ++i) {
            b->setText(QStringLiteral("工程量"), QString::number(1100 + i));
            bool gate = true;
            billFloor.keepLeast(
                timed([&] { TBillEdit::TreeMitemEdited(*tree, b, QStringLiteral("工程量"), gate, a); }));
        }
    }

    // A consumption typed into a resource line of the focused quota, the status bar updated.
    bills->PageBot->setCurrentWidget(bills->Tab人材机);
    TTreeNode* quota = bill->child(bill->childCount() - 1);
    mitem.setFocused(quota);
    QCoreApplication::processEvents();
    TPageDeRcj* rcjPage = w->quotaApply()->page();
    TTreeList& rcj = rcjPage->rcj();
    TTreeNode* line = nullptr;
    for (TTreeNode* n : rcj.rows())
        if (!line && TPageDeRcj::CanEdit(n, QStringLiteral("自定消耗")) && n->text(QStringLiteral("XIAO_TYPE")) != "QT")
            line = n;
    if (!line)
        return fail("no resource line of the focused quota");
    const QString lineKey = line->text(QStringLiteral("KEY_CODE"));
    TItemTreeModel* rcjModel = rcjPage->TreeQDDErcjBinding->model();
    Figure rcjCell;
    for (int i = 0; i < rounds; ++i) {
        TTreeNode* n = nullptr;
        for (TTreeNode* r : rcj.rows())
            if (r->text(QStringLiteral("KEY_CODE")) == lineKey)
                n = r;
        if (!n)
            return fail("the resource line is gone from the grid");
        run.frame.panels.clear();
        const QModelIndex cell = rcjModel->indexOf(n, rcj.col(QStringLiteral("自定消耗")));
        rcjCell.keepLeast(timed([&] { rcjModel->setData(cell, QString::number(1.5 + 0.1 * i), Qt::EditRole); }));
        if (run.frame.panels.isEmpty())
            return fail("the status bar was not updated after the resource line");
    }
    // Its floor: the engine's edit of the same line on trees without a view.
    Figure rcjFloor;
    {
        auto tree = ItemTrees::MakeTreeMitem();
        auto qdde = ItemTrees::MakeTreeQDDE();
        auto lines = ItemTrees::MakeTreeQDDErcj();
        TMainItem::AddMainItem(w->AdoCOn, w->curproject_code, *tree, true);
        const QString item = quota->text(QStringLiteral("ITEM_CODE")), id = quota->text(QStringLiteral("ID"));
        for (TTreeNode* n : tree->rows())
            if (TMainItem::IsQuota(n) && n->text(QStringLiteral("ITEM_CODE")) == item && n->text(QStringLiteral("ID")) == id)
                tree->setFocused(n);
        const TMainItem::TRcjCalcArgs a = w->quotaApply()->RcjCalcArgs();
        for (int i = 0; i < rounds; ++i) {
            TMainItem::AddDe_CRJ_amount(w->AdoCOn, *lines, w->curproject_code, item, id);
            TTreeNode* n = nullptr;
            for (TTreeNode* r : lines->rows())
                if (r->text(QStringLiteral("KEY_CODE")) == lineKey)
                    n = r;
            if (!n)
                break;
            n->setText(QStringLiteral("自定消耗"), QString::number(1.7 + 0.1 * i));
            rcjFloor.keepLeast(timed([&] {
                TMainItem::TreeMitemdERCJSaveNode(w->AdoCOn, *tree, *qdde, *lines, n, QStringLiteral("自定消耗"), a);
            }));
        }
    }
    // The totals current again before the save and the report page.
    w->RefreshAll();
    QCoreApplication::processEvents();

    // 保存 on the tool bar: the command's scope and the save. It and its floor both write a file
    // of the size of the project, and both vary with the disk's other work: each is the least of
    // as many runs.
    Figure save;
    for (int i = 0; i < rounds; ++i)
        save.keepLeast(timed([&] {
            TFrmMainProject::BusyScope busy(w);
            if (!w->SaveAllData())
                std::fprintf(stderr, "the save failed\n");
        }));
    // Its floor: a plain copy of the same data into a new file, in this process.
    Figure saveFloor;
    const QString copy = run.dir.path() + QStringLiteral("/copy.NGL");
    for (int i = 0; i < rounds; ++i) {
        QFile::remove(copy);
        saveFloor.keepLeast(timed([&] {
            w->AdoCOn.exec(QStringLiteral("vacuum into %1").arg(db::quoted(copy)));
            // The save makes its file durable; the copy is made so too.
            const int fd = ::open(QFile::encodeName(copy).constData(), O_RDONLY);
            if (fd >= 0) {
                ::fsync(fd);
                ::close(fd);
            }
        }));
    }
    QFile::remove(copy);

    // Entering 报表输出 with the totals current, then table 08-2 to its first page painted.
    const Figure enter = timed([&] { w->PageMain->setCurrentWidget(w->Tab报表输出); });
    TPageReports* page = w->pageReports();
    const QModelIndex table = findTable08_2(page);
    if (!table.isValid())
        return fail("table 08-2 is not in the report library");
    QCoreApplication::processEvents();
    Figure firstPage;
    {
        QString error;
        resetPeak();
        const double cpu0 = processCpuMs();
        firstPage.wall = firstPageOfTable08_2(page, table, &error);
        firstPage.cpu = processCpuMs() - cpu0;
        firstPage.peak = statusMb("VmHWM");
        if (firstPage.wall < 0)
            return fail(qPrintable(error));
    }
    if (!quiet.shown.empty())
        std::fprintf(stderr, "messages: %s\n", qPrintable(quiet.texts().join(QLatin1Char('|')).left(2000)));
    delete w;

    // The floors that need a copy of their own: the full recalculation of a fresh copy, in a
    // process of its own, and the least read-and-compare work of a recalculation with nothing
    // changed (the lean one, no text made per line, as the target is set against), here in the
    // memory the window's own recalculation with nothing changed ran in. The copies are made
    // from the project as it came, not from the window's file: the window saved its recalculated
    // totals into that, and a recalculation of those writes nothing.
    const Figure calc = recalculationFloor(source);
    Figure readCompare;
    {
        db::Connection mem = db::Connection::memory();
        QString err;
        WorkingCopy::loadProject(mem, source, &err);
        priceBenchProject(mem);
        for (int i = 0; i < 3; ++i)
            readCompare.keepLeast(timed([&] { recalcFloor(mem, false, true); }));
    }

    const bool x1 = scale == 1;
    addLine(QStringLiteral("library double-click"), dblClick, x1 ? 16.0 : 40.0, 1.5, QStringLiteral("renumbering"),
            &renumber);
    addLine(QStringLiteral("typed bill cell"), billCell, 16, 0, QStringLiteral("engine edit"), &billFloor);
    addLine(QStringLiteral("typed resource line"), rcjCell, 16, 0, QStringLiteral("engine edit"), &rcjFloor);
    addLine(QStringLiteral("保存"), save, 0, 1.3, QStringLiteral("new-file copy"), &saveFloor);
    addLine(QStringLiteral("打开 to the bill tree shown"), open, 0, 1.5, QStringLiteral("engine load"), &load);
    addLine(QStringLiteral("刷新造价, first"), refresh, 0, 1.2, QStringLiteral("recalculation"), &calc);
    addLine(QStringLiteral("刷新造价, again"), refreshAgain, 0, 1.2, QStringLiteral("recalculation"), &calc);
    addLine(QStringLiteral("entering 报表输出"), enter, 100, 0);
    addLine(QStringLiteral("表08-2 first page"), firstPage, x1 ? 500.0 : 700.0, 0);
    addLine(QStringLiteral("recalculation, nothing changed"), unchanged, 0, 1.5, QStringLiteral("read-and-compare"),
            &readCompare, QStringLiteral("(%1 rows written, target 0)").arg(rowsWritten));
    printLines(scale);
    const double memLimit = x1 ? 180 : 300;
    std::printf("%-40s %9.1f MB resident   target <= %.0f MB   %s\n",
                qPrintable(QStringLiteral("window memory after 刷新造价 %1x").arg(scale)), windowMb, memLimit,
                windowMb <= memLimit ? "met" : "NOT met");
    std::printf("load average at the end %s\n", loadAverage().constData());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], kRecalcFloorArg) == 0) {
        QCoreApplication app(argc, argv);
        return recalculationFloorAlone(QString::fromLocal8Bit(argv[2]));
    }
    return runWindowBench(argc, argv, measure);
}
