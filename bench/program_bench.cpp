// The running program as an estimator feels it: the program's own main window, started with
// everything main installs, opens the generated project through 打开 and is driven by mouse and
// key events sent to its widgets. Each figure runs from the input event to the event loop idle
// with the window painted, in wall time and in the process's CPU time (every thread), and every
// try is printed. Beside them, the floors of the same run, each in a process of its own before
// the program starts: a plain copy of the project file made durable (fsync), the engine's load of
// the file (the working copy's load alone, the floor of 打开; beside it the plain load of the
// file by the database library, its backup into memory), the engine's recalculation. The benchmark starts itself again as main starts the program (large pages, one
// heap), so that the floors and the program run with the memory the program runs with.
//
// The generated project is first opened, recalculated and saved by the program in a process of
// its own, so that the estimator's file is one saved with its totals current; each size is then
// measured in a run of its own (the generator's and the other size's memory do not count).
//   program_bench              generate the project at 1x and 4x, measure both
//   program_bench 1x | 4x      one size only
//   program_bench FILE SCALE   a project file as the program saved it (SCALE 1 or 4 for the targets)
// The platform is offscreen, on a screen of 1920x1080, unless QT_QPA_PLATFORM names another (xcb
// under Xvfb works too).
#include "application.h"
#include "large_project.h"
#include "main_item.h"
#include "message_box.h"
#include "modal_runner.h"
#include "nav_de_page.h"
#include "page_bills.h"
#include "page_de_rcj.h"
#include "page_reports.h"
#include "priced_project.h"
#include "process_status.h"
#include "program_start.h"
#include "project_window.h"
#include "quota_apply.h"
#include "recalc_floor.h"
#include "report_preview.h"
#include "tree_list.h"
#include "ui/item_tree_binding.h"
#include "ui/item_tree_model.h"
#include "window_driver.h"
#include "working_copy.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComplex>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <fcntl.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <vector>

namespace {

// What a typed value left in the status bar that it should not: the total unchanged, or marked
// not current.
QString statusNote(const QString& status, const QString& before)
{
    QString note;
    if (status == before)
        note += QStringLiteral("the status bar's total did not change; ");
    if (status.contains(QStringLiteral("未刷新")))
        note += QStringLiteral("the total is marked not current; ");
    return note;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// ------------------------------------------------------------------------------------------
// The event loop idle

// The start of the try under way, for the times at which a dialog came up and the project
// window first painted during it.
struct TryClock {
    QElapsedTimer wall;
    double cpu0 = 0;
    double dialogWall = -1, dialogCpu = -1;
    double projectPaintWall = -1, projectPaintCpu = -1;
} g_clock;

// Counts what the event loop delivers in this thread, except the probe's own timers: a round in
// which only the probe fired is a round with nothing to do.
class EventCounter : public QObject {
public:
    quint64 events = 0;
    quint64 paints = 0;
    QObject* probe = nullptr;
    std::map<int, int> kinds;  // event types of the current wait, told when it never settles
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == probe)
            return false;
        ++events;
        ++kinds[int(e->type())];
        if (e->type() == QEvent::Paint) {
            ++paints;
            if (g_clock.projectPaintWall < 0 && g_clock.wall.isValid())
                for (QObject* p = o; p; p = p->parent())
                    if (p->inherits("TFrmMainProject")) {
                        g_clock.projectPaintWall = double(g_clock.wall.nsecsElapsed()) / 1e6;
                        g_clock.projectPaintCpu = processCpuMs() - g_clock.cpu0;
                        break;
                    }
        }
        return false;
    }
};

class Probe : public QObject {
public:
    int fired = 0;
    void timerEvent(QTimerEvent* e) override
    {
        killTimer(e->timerId());
        ++fired;
    }
};

EventCounter* g_counter = nullptr;
QWidget* g_mainWindow = nullptr;
Probe* g_probe = nullptr;


// Processes events until a timer of ms started now has fired.
void runProbe(int ms)
{
    const int target = g_probe->fired + 1;
    g_probe->startTimer(ms, Qt::PreciseTimer);
    while (g_probe->fired < target)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// A wait that ends with nothing to do was idle from the round before it; the round after shows
// whether work was still on its way (an update request timed by the platform, a queued signal
// of another thread): then the wait goes on.
constexpr int kGraceMs = 30;

struct Settled {
    double wall = -1, cpu = -1;
    quint64 paints = 0;
    bool idle = false;
};

// From the input sent (t started and cpu0 read before it) to the event loop idle: a zero-timer
// fired with nothing else delivered in its round, and nothing came in the grace time after it.
Settled settle(const QElapsedTimer& t, double cpu0, quint64 paints0, qint64 limitMs = 600000)
{
    g_counter->kinds.clear();
    for (;;) {
        const quint64 before = g_counter->events;
        runProbe(0);
        if (g_counter->events != before) {
            if (t.elapsed() > limitMs)
                break;
            continue;
        }
        Settled s;
        s.wall = double(t.nsecsElapsed()) / 1e6;
        s.cpu = processCpuMs() - cpu0;
        s.paints = g_counter->paints - paints0;
        runProbe(kGraceMs);
        if (g_counter->events == before) {
            s.idle = true;
            return s;
        }
    }
    std::printf("  the event loop never went idle; events seen:");
    for (const auto& [type, n] : g_counter->kinds)
        std::printf(" %d:%d", type, n);
    std::printf("\n");
    return {};
}

void settleQuietly()
{
    QElapsedTimer t;
    t.start();
    settle(t, processCpuMs(), g_counter->paints);
}

// The window left idle long enough for what the program does once idle (it gives the room of a
// recalculation back kTrimDelayMs after it).
void restIdle()
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < TFrmMainProject::kTrimDelayMs + 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    settleQuietly();
}

// ------------------------------------------------------------------------------------------
// Figures and targets

enum class Judge { None, Cpu, Wall };

struct Try {
    QString what;
    int number = 1;
    bool firstAfterOpening = false;
    double wall = -1, cpu = -1;
    quint64 paints = 0;
    QString note;
};

std::vector<QString> g_notMet;

QString verdict(const QString& line, bool met)
{
    if (!met)
        g_notMet.push_back(line);
    return met ? QStringLiteral("met") : QStringLiteral("NOT met");
}

// Prints a try beside its target: an absolute time on CPU or wall, or a ratio on wall time to a
// floor (ratioFloor > 0).
void printTry(const Try& r, int scale, Judge judge = Judge::None, double limitMs = 0, double ratio = 0,
              double ratioFloor = 0)
{
    QString head = QStringLiteral("%1 %2x, try %3").arg(r.what).arg(scale).arg(r.number);
    if (r.firstAfterOpening)
        head += QStringLiteral(" (first after opening)");
    QString target;
    if (r.wall < 0) {
        target = verdict(head, false) + QStringLiteral(": not measured");
    } else if (judge == Judge::Cpu) {
        target = QStringLiteral("target <= %1 ms CPU  ").arg(limitMs) + verdict(head, r.cpu <= limitMs);
    } else if (judge == Judge::Wall && ratio > 0) {
        const double x = r.wall / ratioFloor;
        target = QStringLiteral("target <= %1x the floor on wall (%2x)  ").arg(ratio).arg(x, 0, 'f', 2) +
                 verdict(head, x <= ratio);
    } else if (judge == Judge::Wall) {
        target = QStringLiteral("target <= %1 ms wall  ").arg(limitMs) + verdict(head, r.wall <= limitMs);
    }
    std::printf("%-58s wall %9.1f ms  cpu %9.1f ms  %s%s%s\n", qPrintable(head), r.wall, r.cpu, qPrintable(target),
                r.paints == 0 && r.wall >= 0 ? "  (nothing painted)" : "",
                r.note.isEmpty() ? "" : qPrintable(QStringLiteral("  ") + r.note));
    std::fflush(stdout);
}

// For a profile of one command: PROGRAM_BENCH_PERF_CTL names the control FIFO of a perf record
// started with -D -1 --control fifo:FILE, PROGRAM_BENCH_PERF_WHAT a part of the command's name;
// the profile is enabled from that command's input to its idle loop (PROGRAM_BENCH_PERF_TRY: in
// that try only).
void perfControl(const QString& what, int number, const char* command)
{
    static const QByteArray fifo = qgetenv("PROGRAM_BENCH_PERF_CTL");
    static const QString only = qEnvironmentVariable("PROGRAM_BENCH_PERF_WHAT");
    static const int onlyTry = qEnvironmentVariableIntValue("PROGRAM_BENCH_PERF_TRY");
    if (fifo.isEmpty() || only.isEmpty() || !what.contains(only) || (onlyTry > 0 && number != onlyTry))
        return;
    const int fd = ::open(fifo.constData(), O_WRONLY);
    if (fd >= 0) {
        if (::write(fd, command, std::strlen(command)) < 0)
            std::perror("perf control");
        ::close(fd);
    }
}

// Runs the input and waits for the event loop idle.
Try timed(const QString& what, int number, const std::function<void()>& input)
{
    Try r;
    r.what = what;
    r.number = number;
    // The estimator types into the active window. On the offscreen platform a dialog that closes
    // gives the activation back to no window, and an inactive window's views get no focus events:
    // the repaint that a view makes when its focus goes into an editor and comes back would be
    // left out of every command after the first dialog.
    if (g_mainWindow && QApplication::activeWindow() != g_mainWindow && !QApplication::activeModalWidget()) {
        QApplication::setActiveWindow(g_mainWindow);
        settleQuietly();
    }
    const quint64 paints0 = g_counter->paints;
    QElapsedTimer& t = g_clock.wall;
    g_clock.dialogWall = g_clock.dialogCpu = g_clock.projectPaintWall = g_clock.projectPaintCpu = -1;
    const double cpu0 = g_clock.cpu0 = processCpuMs();
    perfControl(what, number, "enable\n");
    t.start();
    input();
    const Settled s = settle(t, cpu0, paints0);
    perfControl(what, number, "disable\n");
    if (s.idle) {
        r.wall = s.wall;
        r.cpu = s.cpu;
        r.paints = s.paints;
    }
    if (g_clock.dialogWall >= 0)
        r.note = QStringLiteral("(its dialog came up at %1 ms wall, %2 ms CPU) ")
                     .arg(g_clock.dialogWall, 0, 'f', 1)
                     .arg(g_clock.dialogCpu, 0, 'f', 1);
    return r;
}

// ------------------------------------------------------------------------------------------
// Input as the mouse and the keyboard give it

// A click of the left button on a tool bar's button for the action.
void clickToolButton(QToolBar* bar, QAction* action)
{
    QWidget* b = bar->widgetForAction(action);
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

void clickTab(QTabWidget* tabs, QWidget* page)
{
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tabs->indexOf(page)).center());
}

// A double-click of the left button on a row, as Qt 6 delivers a real one: press, release,
// press, double-click, release.
void doubleClickRow(QTreeView* view, const QModelIndex& index)
{
    const QPoint at = view->visualRect(index).center();
    const QPointF global = view->viewport()->mapToGlobal(QPointF(at));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(at), global, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &e);
    }
}

QLineEdit* editorIn(QTreeView* view)
{
    for (QLineEdit* e : view->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            return e;
    return nullptr;
}

// A click on a cell, as the estimator stands on it; a late editor of a click on the current row
// is cancelled, as the estimator would, once the double-click time has passed.
void clickCell(QTreeView* view, const QModelIndex& cell)
{
    view->scrollTo(cell);
    settleQuietly();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    if (QLineEdit* late = editorIn(view))
        QTest::keyClick(late, Qt::Key_Escape);
    settleQuietly();
}

// Types text into a cell after a click on it; the Enter that stores it is the timed input.
Try typeIntoCell(const QString& what, int number, QTreeView* view, const QModelIndex& cell, const QString& text)
{
    clickCell(view, cell);
    QTest::keyClick(view, text.at(0).toLatin1());
    QLineEdit* editor = editorIn(view);
    if (!editor) {
        Try r;
        r.what = what;
        r.number = number;
        r.note = QStringLiteral("the key opened no editor");
        return r;
    }
    QTest::keyClicks(editor, text.mid(1));
    settleQuietly();
    return timed(what, number, [&] { QTest::keyClick(editor, Qt::Key_Return); });
}

// The close button of the maximised project window, which the MDI area puts at the right of the
// menu bar; false when there is none.
bool clickCloseButton(QMainWindow* main)
{
    QWidget* corner = main->menuBar()->cornerWidget(Qt::TopRightCorner);
    if (!corner || !corner->isVisible())
        return false;
    QStyleOptionComplex opt;
    opt.initFrom(corner);
    opt.subControls = QStyle::SC_MdiMinButton | QStyle::SC_MdiNormalButton | QStyle::SC_MdiCloseButton;
    const int y = corner->height() / 2;
    for (int x = corner->width() - 1; x >= 0; --x) {
        const QPoint p(x, y);
        if (corner->style()->hitTestComplexControl(QStyle::CC_MdiControls, &opt, p, corner) ==
            QStyle::SC_MdiCloseButton) {
            QTest::mouseClick(corner, Qt::LeftButton, {}, QPoint(x - 3, y));
            return true;
        }
    }
    return false;
}

// ------------------------------------------------------------------------------------------
// The program folder

// A program folder of its own: the shipped data folder linked in, except what the program writes
// there (the recent list, the contact list and the settings in sysdata/其他, sysdata/单位.ini),
// which are copies; the project copied into its 工程文件 folder. Empty when the copy failed.
QString programFolder(const QTemporaryDir& dir, const QString& source)
{
    const QString exeDir = QCoreApplication::applicationDirPath();
    AppPaths::setProgramDir(dir.path());
    const QString sys = dir.path() + QStringLiteral("/sysdata");
    QDir().mkpath(sys);
    const QDir built(exeDir + QStringLiteral("/sysdata"));
    for (const QFileInfo& fi : built.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString dst = sys + QLatin1Char('/') + fi.fileName();
        if (fi.fileName() == QStringLiteral("其他")) {
            QDir().mkpath(dst);
            for (const QFileInfo& f : QDir(fi.filePath()).entryInfoList(QDir::Files)) {
                QFile::copy(f.filePath(), dst + QLatin1Char('/') + f.fileName());
                QFile(dst + QLatin1Char('/') + f.fileName())
                    .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            }
        } else if (fi.fileName() == QStringLiteral("单位.ini")) {
            QFile::copy(fi.filePath(), dst);
            QFile(dst).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        } else {
            QFile::link(fi.filePath(), dst);
        }
    }
    QFile::link(exeDir + QStringLiteral("/说明"), dir.path() + QStringLiteral("/说明"));
    QDir().mkpath(dir.path() + QStringLiteral("/工程文件"));
    const QString file = dir.path() + QStringLiteral("/工程文件/大项目.NGL");
    return QFile::copy(source, file) ? file : QString();
}

// ------------------------------------------------------------------------------------------
// Floors, each run in a process of its own before the program starts

const char* const kFloorArg = "--floor";
const char* const kPrepareArg = "--prepare";

double nowCpu() { return processCpuMs(); }

void printFloor(const char* tag, const QElapsedTimer& t, double cpu0)
{
    std::printf("%s %.3f %.3f\n", tag, double(t.nsecsElapsed()) / 1e6, nowCpu() - cpu0);
    std::fflush(stdout);
}

// A plain copy of the file into a new file beside it, made durable. The kernel copies the bytes
// where it can, as the save does (by hand it costs 4-18 ms more here, which would make the floor
// slower than the work it bounds).
bool plainCopy(const QString& source, const QString& target)
{
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY);
    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = in >= 0 && out >= 0;
    bool kernel = ok;
    while (kernel) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
        if (n == 0) {
            ::close(in);
            ok = ::fsync(out) == 0;
            return ::close(out) == 0 && ok;
        }
        // Where the kernel cannot, the rest goes by hand from where it stopped.
        kernel = n > 0 || errno == EINTR;
    }
    std::vector<char> buf(1 << 20);
    while (ok) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = ::write(out, buf.data(), size_t(n)) == n;
    }
    ok = ok && ::fsync(out) == 0;
    if (in >= 0)
        ::close(in);
    if (out >= 0)
        ok = ::close(out) == 0 && ok;
    return ok;
}

// The engine's load of the file: opened read-only and copied into memory whole by its backup.
bool engineLoad(const QString& file, sqlite3** mem)
{
    sqlite3* src = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(file).constData(), &src, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
              sqlite3_open(":memory:", mem) == SQLITE_OK;
    if (ok) {
        sqlite3_backup* b = sqlite3_backup_init(*mem, "main", src, "main");
        ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
        ok = sqlite3_backup_finish(b) == SQLITE_OK && ok;
    }
    sqlite3_close(src);
    return ok;
}

int floorMain(const QString& kind, const QString& file)
{
    QElapsedTimer t;
    if (kind == QStringLiteral("copy")) {
        const QString target = file + QStringLiteral(".plain-copy");
        for (int i = 0; i < 3; ++i) {
            QFile::remove(target);
            const double cpu0 = nowCpu();
            t.start();
            if (!plainCopy(file, target))
                return 1;
            printFloor("copy", t, cpu0);
        }
        QFile::remove(target);
        return 0;
    }
    if (kind == QStringLiteral("load")) {
        for (int i = 0; i < 3; ++i) {
            sqlite3* mem = nullptr;
            const double cpu0 = nowCpu();
            t.start();
            const bool ok = engineLoad(file, &mem);
            printFloor("backup", t, cpu0);
            sqlite3_close(mem);
            if (!ok)
                return 1;
        }
        for (int i = 0; i < 3; ++i) {
            db::Connection mem = db::Connection::memory();
            QString err;
            const double cpu0 = nowCpu();
            t.start();
            if (!WorkingCopy::loadProject(mem, file, &err)) {
                std::fprintf(stderr, "%s\n", qPrintable(err));
                return 1;
            }
            printFloor("workingcopy", t, cpu0);
        }
        return 0;
    }
    if (kind == QStringLiteral("recalc")) {
        // The engine's whole recalculation of the saved project, as the refresh command runs it
        // without a window, and the least work of one (recalc_floor), each on a fresh copy.
        // Each try on a fresh copy of the file; false when the copy could not be made.
        auto onFreshCopies = [&](const char* tag, const std::function<void(db::Connection&)>& work) {
            for (int i = 0; i < 2; ++i) {
                db::Connection mem = db::Connection::memory();
                QString err;
                if (!WorkingCopy::loadProject(mem, file, &err))
                    return false;
                const double cpu0 = nowCpu();
                t.start();
                work(mem);
                printFloor(tag, t, cpu0);
            }
            return true;
        };
        if (!onFreshCopies("recalculation", [](db::Connection& mem) { priceBenchProject(mem); }) ||
            !onFreshCopies("recalcfloor", [](db::Connection& mem) { recalcFloor(mem, true); }))
            return 1;
        // With nothing changed since the last recalculation (the totals kept current as the
        // estimator edits): the least read-and-compare work, on a copy recalculated once.
        {
            db::Connection mem = db::Connection::memory();
            QString err;
            if (!WorkingCopy::loadProject(mem, file, &err))
                return 1;
            recalcFloor(mem, true);
            for (int i = 0; i < 2; ++i) {
                const double cpu0 = nowCpu();
                t.start();
                recalcFloor(mem, false, true);
                printFloor("readcompare", t, cpu0);
            }
        }
        return 0;
    }
    return 1;
}

struct Floor {
    double wall = kInf, cpu = kInf;
    std::vector<std::pair<double, double>> tries;
};

// Runs a floor in a process of its own; its lines by tag, each try and the least.
std::map<QString, Floor> runFloor(const QString& kind, const QString& file)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kFloorArg), kind, file});
    child.waitForFinished(-1);
    std::map<QString, Floor> out;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() != 3)
            continue;
        Floor& f = out[QString::fromLatin1(parts[0])];
        const double wall = parts[1].toDouble(), cpu = parts[2].toDouble();
        f.tries.push_back({wall, cpu});
        f.wall = std::min(f.wall, wall);
        f.cpu = std::min(f.cpu, cpu);
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        std::printf("the floor %s failed\n", qPrintable(kind));
    return out;
}

void printFloorLine(const char* what, const Floor& f)
{
    std::printf("floor: %-52s", what);
    for (const auto& [wall, cpu] : f.tries)
        std::printf("  %.1f / %.1f", wall, cpu);
    std::printf("  ms (wall / cpu), least %.1f / %.1f\n", f.wall, f.cpu);
}

// ------------------------------------------------------------------------------------------
// The project as an estimator's file: opened, recalculated and saved by the program

int prepareMain(const QString& source, const QString& target)
{
    BenchWindowRun run(source);
    if (!run.copied(source))
        return 1;
    TFrmMainProject* w = TFrmMainProject::OpenProject(run.file, run.file);
    if (!w) {
        std::fprintf(stderr, "the project did not open: %s\n", qPrintable(run.quiet.texts().join('|')));
        return 1;
    }
    w->RefreshAll();
    const bool saved = w->SaveAllData();
    delete w;
    QFile::remove(target);
    if (!saved || !QFile::copy(run.file, target)) {
        std::fprintf(stderr, "the priced project was not saved: %s\n", qPrintable(run.quiet.texts().join('|')));
        return 1;
    }
    return 0;
}

// ------------------------------------------------------------------------------------------
// The measured run

TTreeNode* findBill(TTreeList& tree, const QString& itemCode)
{
    for (TTreeNode* n : tree.rows())
        if (TMainItem::IsBill(n) && n->text(QStringLiteral("ITEM_CODE")) == itemCode)
            return n;
    return nullptr;
}

// Leaf bills with quotas spread over the project (count of them, from a quarter of the way on).
QStringList billsWithQuotas(db::Connection& c, int count, int step)
{
    const qint64 all = c.scalar(QStringLiteral("select count(*) from 项目清单表 a where exists(select 1 from 清单定额表 d "
                                               "where d.item_code=a.item_code)"))
                           .toLongLong();
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << db::toText(c.scalar(QStringLiteral("select a.ITEM_CODE from 项目清单表 a where exists(select 1 from "
                                                  "清单定额表 d where d.item_code=a.item_code) order by a.ORDER_ID "
                                                  "limit 1 offset ?"),
                                   {(all / 4 + qint64(i) * step) % std::max<qint64>(all, 1)}));
    return out;
}

// Shows a node of the bill tree (its parents expanded) and clicks it, as the estimator stands on
// it; false when it did not become the current row.
bool standOn(TPageBills* bills, TTreeNode* node)
{
    for (TTreeNode* p = node->parent(); p; p = p->parent())
        p->expand();
    settleQuietly();
    TItemTreeModel* model = bills->TreeMitemBinding->model();
    clickCell(bills->TreeMitem, model->indexOf(node, 0));
    return bills->mitem().focused() == node;
}

struct Messages {
    ScriptedMessages& sink;
    size_t told = 0;
    QStringList dialogs;
    int dialogsTold = 0;
    // Prints what the program said or asked since the last call.
    void tell()
    {
        for (; told < sink.shown.size(); ++told)
            std::printf("  message: %s\n", qPrintable(sink.shown[told].text.left(300).replace('\n', ' ')));
        for (; dialogsTold < dialogs.size(); ++dialogsTold)
            std::printf("  dialog: %s\n", qPrintable(dialogs[dialogsTold]));
        std::fflush(stdout);
    }
};

int measureMain(int argc, char** argv, const QString& source, int scale)
{
    TarvoApplication app(argc, argv);
    std::printf("\n== the project at %dx, platform %s ==   load average %s\n", scale,
                qPrintable(QGuiApplication::platformName()), loadAverage().constData());

    // The files this benchmark made and copied are written out before anything is timed: the
    // kernel writes such files some seconds later on its own, and a sync of a command (保存)
    // that meets that writing waits for it as well.
    ::sync();
    // The floors first, each in a process of its own, so that the program's process holds
    // nothing of them.
    const std::map<QString, Floor> copyFloor = runFloor(QStringLiteral("copy"), source);
    const std::map<QString, Floor> loadFloor = runFloor(QStringLiteral("load"), source);
    const std::map<QString, Floor> recalcFloors = runFloor(QStringLiteral("recalc"), source);
    auto floorOf = [](const std::map<QString, Floor>& m, const char* tag) {
        const auto it = m.find(QString::fromLatin1(tag));
        return it == m.end() ? Floor{} : it->second;
    };
    const Floor fCopy = floorOf(copyFloor, "copy"), fBackup = floorOf(loadFloor, "backup"),
                fWorkingCopy = floorOf(loadFloor, "workingcopy"), fRecalc = floorOf(recalcFloors, "recalculation"),
                fRecalcLeast = floorOf(recalcFloors, "recalcfloor"),
                fReadCompare = floorOf(recalcFloors, "readcompare");
    printFloorLine("plain copy of the project file, fsync", fCopy);
    printFloorLine("plain load (sqlite3_open + backup into memory)", fBackup);
    printFloorLine("engine load (WorkingCopy::loadProject alone)", fWorkingCopy);
    printFloorLine("engine recalculation (CalcAll + resource totals)", fRecalc);
    printFloorLine("least recalculation (recalc_floor, writing)", fRecalcLeast);
    printFloorLine("least recalculation, nothing changed (read and compare)", fReadCompare);
    std::printf("project file %.1f MB\n", double(QFileInfo(source).size()) / 1048576.0);

    // The program as main starts it, in a program folder of its own.
    QTemporaryDir dir;
    const QString file = programFolder(dir, source);
    if (file.isEmpty()) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(source));
        return 1;
    }
    ::sync();
    TProgramStart::Install(app);
    // Messages and questions are recorded and answered No (Cancel where there is no No), so
    // that nothing waits for a hand; the conversion dialog of an applied quota is taken as it
    // stands, any other dialog cancelled; each is printed.
    ScriptedMessages quiet;
    quiet.defaultAnswer = MsgResult::No;
    ScopedMessageSink sink(&quiet);
    Messages messages{quiet, 0, {}, 0};
    ScopedModalHook modal([&messages](QDialog* d) {
        if (g_clock.wall.isValid() && g_clock.dialogWall < 0) {
            g_clock.dialogWall = double(g_clock.wall.nsecsElapsed()) / 1e6;
            g_clock.dialogCpu = processCpuMs() - g_clock.cpu0;
        }
        const bool conversion = qstrcmp(d->metaObject()->className(), "TFrmDeHsCs") == 0;
        messages.dialogs << QStringLiteral("%1 \"%2\" %3")
                                .arg(QString::fromLatin1(d->metaObject()->className()), d->windowTitle(),
                                     conversion ? QStringLiteral("accepted as it stands") : QStringLiteral("cancelled"));
        return conversion ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });

    EventCounter counter;
    Probe probe;
    counter.probe = &probe;
    g_counter = &counter;
    g_probe = &probe;
    app.installEventFilter(&counter);

    std::vector<Try> tries;
    auto TRY = [&](Try r) {
        tries.push_back(r);
        return r;
    };

    TProgramWindows windows;
    TFrmMain& main = windows.main;
    g_mainWindow = &main;
    QApplication::setActiveWindow(&main);
    settleQuietly();
    restIdle();
    const double rssBeforeOpen = statusMb("VmRSS");
    std::printf("main window %dx%d on a screen of %dx%d; resident with no project open: %.1f MB\n", main.width(),
                main.height(), main.screen()->geometry().width(), main.screen()->geometry().height(), rssBeforeOpen);
    messages.tell();

    // 打开 as the menu does it: the file chosen in the open dialog, the tool bar's button.
    TFrmMain::chooseOpenFiles = [file](QWidget*, const QString&) { return QStringList{file}; };
    Try open = TRY(timed(QStringLiteral("打开 to the window painted"), 1,
                         [&] { clickToolButton(main.ToolBar1, main.N打开); }));
    if (g_clock.projectPaintWall >= 0)
        open.note += QStringLiteral("(the project window first painted at %1 ms wall, %2 ms CPU)")
                         .arg(g_clock.projectPaintWall, 0, 'f', 1)
                         .arg(g_clock.projectPaintCpu, 0, 'f', 1);
    QPointer<TFrmMainProject> w = TFrmMainProject::FindOpen(file);
    messages.tell();
    if (!w) {
        std::fprintf(stderr, "the project did not open\n");
        return 1;
    }
    printTry(open, scale);
    TPageBills* bills = w->pageBills();
    Try tab = TRY(timed(QStringLiteral("工程量清单 tab to the bill tree painted"), 1,
                        [&] { clickTab(w->PageMain, w->Tabzaojiashu); }));
    printTry(tab, scale);
    Try openTree;
    openTree.what = QStringLiteral("打开 to the bill tree painted (the two above)");
    openTree.wall = open.wall + tab.wall;
    openTree.cpu = open.cpu + tab.cpu;
    openTree.paints = open.paints + tab.paints;
    printTry(openTree, scale, Judge::Wall, 0, 2.0, fWorkingCopy.wall);
    std::printf("  beside the plain load: %.2fx on wall; beside the plain copy: %.2fx\n", openTree.wall / fBackup.wall,
                openTree.wall / fCopy.wall);
    std::printf("  status bar: %s\n", qPrintable(main.statusText(3)));
    messages.tell();

    // The library's double-click: a bill current in the bill tree, a quota row of the 定额 tab.
    TTreeList& mitem = bills->mitem();
    const QString deCode = QStringLiteral("1-1-11-1");
    if (bills->Pagedaohang->currentWidget() != bills->Tab定) {
        clickTab(bills->Pagedaohang, bills->Tab定);
        settleQuietly();
    }
    w->LocatDe(QString(), deCode);
    settleQuietly();
    TNavDePage* nav = bills->Tab定;
    auto libraryRow = [&]() -> QModelIndex {
        for (TTreeNode* n : nav->treeDe().rows())
            if (n->text(QStringLiteral("DE_CODE")) == deCode)
                return qobject_cast<TItemTreeModel*>(nav->TreeDe->model())->indexOf(n, 0);
        return {};
    };
    const QStringList dblBills = billsWithQuotas(w->AdoCOn, 6, 41);
    for (int i = 0; i < dblBills.size(); ++i) {
        TTreeNode* bill = findBill(mitem, dblBills[i]);
        Try r;
        r.what = QStringLiteral("library double-click");
        r.number = i + 1;
        if (!bill || !standOn(bills, bill)) {
            r.note = QStringLiteral("the bill %1 did not become current").arg(dblBills[i]);
        } else {
            const QModelIndex row = libraryRow();
            nav->TreeDe->scrollTo(row);
            settleQuietly();
            const int before = bill->childCount();
            r = timed(r.what, i + 1, [&] { doubleClickRow(nav->TreeDe, row); });
            if (findBill(mitem, dblBills[i]) != bill || bill->childCount() != before + 1)
                r.note += QStringLiteral("no quota row was added to the bill");
        }
        r.firstAfterOpening = i == 0;
        printTry(TRY(r), scale, Judge::Cpu, 33);
        messages.tell();
    }
    std::printf("  status bar: %s\n", qPrintable(main.statusText(3)));

    // A quantity typed into a bill's 工程量 cell and Enter, the status bar's total current.
    TItemTreeModel* billModel = bills->TreeMitemBinding->model();
    const QStringList cellBills = billsWithQuotas(w->AdoCOn, 3, 97);
    for (int i = 0; i < cellBills.size(); ++i) {
        TTreeNode* bill = findBill(mitem, cellBills[i]);
        Try r;
        r.what = QStringLiteral("typed bill cell 工程量");
        r.number = i + 1;
        if (!bill || !standOn(bills, bill)) {
            r.note = QStringLiteral("the bill did not become current");
        } else {
            const double q = bill->text(QStringLiteral("工程量")).toDouble();
            const QString text = QString::number(std::floor(q) + 7 + i);
            const QString statusBefore = main.statusText(3);
            r = typeIntoCell(r.what, i + 1, bills->TreeMitem, billModel->indexOf(bill, mitem.col(QStringLiteral("工程量"))),
                             text);
            if (bill->text(QStringLiteral("工程量")).toDouble() != text.toDouble())
                r.note += QStringLiteral("the cell holds %1, not %2; ").arg(bill->text(QStringLiteral("工程量")), text);
            r.note += statusNote(main.statusText(3), statusBefore);
        }
        printTry(TRY(r), scale, Judge::Cpu, 16);
        messages.tell();
    }
    std::printf("  status bar: %s\n", qPrintable(main.statusText(3)));

    // A price typed into a resource line of a quota (定额人材机, 单价) and Enter: a resource that
    // few quotas use, on the first quota that uses it.
    {
        const db::DataSet res = w->AdoCOn.query(QStringLiteral(
            "select a.de_no,a.xiao_code,a.xiao_type,count(distinct a.item_code*100000+a.id) n from 清单定额人材机 a "
            "join 人材机代码 b on b.project_code=a.project_code and b.de_no=a.de_no and b.xiao_code=a.xiao_code and "
            "b.xiao_type=a.xiao_type where a.xiao_type='CL' and ifnull(b.计算,'')<>'Y' group by 1,2,3 "
            "having n < (select count(*) from 清单定额表)/100 order by n desc limit 1"));
        const QString deNo = db::toText(res.value(0, 0)), xiaoCode = db::toText(res.value(0, 1)),
                      xiaoType = db::toText(res.value(0, 2));
        const int users = res.value(0, 3).toInt();
        const db::DataSet q = w->AdoCOn.query(
            QStringLiteral("select item_code,id from 清单定额人材机 where de_no=? and xiao_code=? and xiao_type=? limit 1"),
            {deNo, xiaoCode, xiaoType});
        TTreeNode* quota = nullptr;
        for (TTreeNode* n : mitem.rows())
            if (TMainItem::IsQuota(n) && n->text(QStringLiteral("ITEM_CODE")) == db::toText(q.value(0, 0)) &&
                n->text(QStringLiteral("ID")) == db::toText(q.value(0, 1)))
                quota = n;
        for (int i = 0; i < 3; ++i) {
            Try r;
            r.what = QStringLiteral("typed resource-line price 单价");
            r.number = i + 1;
            if (!quota || !standOn(bills, quota)) {
                r.note = QStringLiteral("no quota with the resource became current");
                printTry(TRY(r), scale, Judge::Cpu, 16);
                continue;
            }
            if (bills->PageBot->currentWidget() != bills->Tab人材机) {
                clickTab(bills->PageBot, bills->Tab人材机);
                settleQuietly();
            }
            TPageDeRcj* rcjPage = w->quotaApply()->page();
            TTreeNode* line = nullptr;
            for (TTreeNode* n : rcjPage->rcj().rows())
                if (n->text(QStringLiteral("DE_NO")) == deNo && n->text(QStringLiteral("XIAO_CODE")) == xiaoCode)
                    line = n;
            if (!line || !TPageDeRcj::CanEdit(line, QStringLiteral("单价"))) {
                r.note = QStringLiteral("the resource's line cannot be typed into");
                printTry(TRY(r), scale, Judge::Cpu, 16);
                continue;
            }
            const double price = line->text(QStringLiteral("单价")).toDouble();
            const QString text = QString::number(i % 2 == 0 ? price * 1.3 + 1 : price / 1.3, 'f', 2);
            const QString statusBefore = main.statusText(3);
            TItemTreeModel* rcjModel = rcjPage->TreeQDDErcjBinding->model();
            r = typeIntoCell(r.what, i + 1, rcjPage->TreeQDDErcj,
                             rcjModel->indexOf(line, rcjPage->rcj().col(QStringLiteral("单价"))), text);
            r.note = QStringLiteral("(%1 %2, used by %3 quotas) ").arg(xiaoType, xiaoCode).arg(users) + r.note;
            r.note += statusNote(main.statusText(3), statusBefore);
            printTry(TRY(r), scale, Judge::Cpu, 16);
            messages.tell();
        }
    }
    std::printf("  status bar: %s\n", qPrintable(main.statusText(3)));

    // 保存 on the tool bar, against the plain copy made durable.
    for (int i = 0; i < 3; ++i) {
        Try r = TRY(timed(QStringLiteral("保存"), i + 1, [&] { clickToolButton(main.ToolBar1, main.ToolButton2); }));
        printTry(r, scale, Judge::Wall, 0, 1.5, fCopy.wall);
        messages.tell();
    }

    // 刷新造价 on the tool bar, beside the engine's recalculation; the memory once it is done
    // and once the window has been idle (it gives the recalculation's room back then).
    double rssRefresh = -1, rssRefreshIdle = -1;
    for (int i = 0; i < 2; ++i) {
        Try r = TRY(timed(QStringLiteral("刷新造价"), i + 1, [&] { clickToolButton(main.ToolBar1, main.N刷新造价); }));
        r.note = QStringLiteral("%1x the engine's recalculation, %2x the least one, %3x the least with nothing "
                                "changed (wall)")
                     .arg(r.wall / fRecalc.wall, 0, 'f', 2)
                     .arg(r.wall / fRecalcLeast.wall, 0, 'f', 2)
                     .arg(r.wall / fReadCompare.wall, 0, 'f', 2);
        printTry(r, scale);
        if (i == 0) {
            rssRefresh = statusMb("VmRSS");
            restIdle();
            rssRefreshIdle = statusMb("VmRSS");
        }
        messages.tell();
    }
    std::printf("  status bar: %s\n", qPrintable(main.statusText(3)));

    // Entering 报表输出, twice (from the bill page each time).
    TPageReports* page = w->pageReports();
    for (int i = 0; i < 2; ++i) {
        if (i > 0) {
            clickTab(w->PageMain, w->Tabzaojiashu);
            settleQuietly();
        }
        printTry(TRY(timed(QStringLiteral("entering 报表输出"), i + 1, [&] { clickTab(w->PageMain, w->Tab报表输出); })),
                 scale, Judge::Cpu, 100);
        messages.tell();
    }

    // Table 08-2 previewed: a double-click on it in the report tree, to its pages painted.
    double rssPreview = -1, rssPreviewIdle = -1;
    {
        const QModelIndex table = findTable08_2(page);
        settleQuietly();
        Try r;
        r.what = QStringLiteral("表08-2 preview");
        if (!table.isValid()) {
            r.note = QStringLiteral("table 08-2 is not in the report library");
        } else {
            page->GroupBox5->view()->scrollTo(table);
            settleQuietly();
            // The first page painted, on the way to the idle loop.
            auto* previewView = page->RMPreview1->findChild<QAbstractScrollArea*>();
            const rpt::TReportPreview* preview = page->RMPreview1;
            PaintWatch watch(g_clock.wall, [preview] { return preview->pageCount() > 0; });
            previewView->viewport()->installEventFilter(&watch);
            r = timed(r.what, 1, [&] { doubleClickRow(page->GroupBox5->view(), table); });
            previewView->viewport()->removeEventFilter(&watch);
            if (!page->lastRun().ok())
                r.note = QStringLiteral("no preview: ") + page->lastRun().error;
            else
                r.note = QStringLiteral("%1 pages, the first painted at %2 ms wall, %3 ms CPU")
                             .arg(page->RMPreview1->pageCount())
                             .arg(watch.paintedMs, 0, 'f', 1)
                             .arg(watch.paintedCpuMs - g_clock.cpu0, 0, 'f', 1);
        }
        printTry(TRY(r), scale);
        rssPreview = statusMb("VmRSS");
        restIdle();
        rssPreviewIdle = statusMb("VmRSS");
        messages.tell();
    }

    // The project window closed by its close button (the close question answered No).
    {
        QMdiSubWindow* sub = nullptr;
        for (QMdiSubWindow* s : main.MDIArea->subWindowList())
            if (s->widget() == w)
                sub = s;
        bool button = false;
        Try r = TRY(timed(QStringLiteral("closing the project window"), 1, [&] {
            button = clickCloseButton(&main);
            if (!button && sub)
                sub->close();
        }));
        if (!button)
            r.note = QStringLiteral("no close button found: closed through the sub-window's close()");
        if (w)
            r.note += QStringLiteral(" the window is still open");
        printTry(r, scale);
        messages.tell();
    }
    restIdle();
    const double rssClosed = statusMb("VmRSS");

    // Memory.
    std::printf("\n");
    auto memLine = [&](const QString& what, double mb, double limit) {
        const QString head = QStringLiteral("%1 %2x").arg(what).arg(scale);
        std::printf("%-58s %9.1f MB resident  %s\n", qPrintable(head), mb,
                    limit > 0 ? qPrintable(QStringLiteral("target < %1 MB  ").arg(limit) + verdict(head, mb < limit))
                              : "");
    };
    const bool x4 = scale == 4;
    memLine(QStringLiteral("memory at the end of 刷新造价"), rssRefresh, 0);
    memLine(QStringLiteral("memory after 刷新造价, the window idle"), rssRefreshIdle, x4 ? 300 : 0);
    memLine(QStringLiteral("memory at the end of the 表08-2 preview"), rssPreview, 0);
    memLine(QStringLiteral("memory with 表08-2 previewed, the window idle"), rssPreviewIdle, x4 ? 400 : 0);
    memLine(QStringLiteral("memory before 打开 (main window idle)"), rssBeforeOpen, 0);
    {
        const QString head = QStringLiteral("memory after the project window closed, idle %1x").arg(scale);
        const double grown = rssClosed - rssBeforeOpen;
        std::printf("%-58s %9.1f MB resident  (%+.1f MB)  target within 30 MB of before 打开  %s\n", qPrintable(head),
                    rssClosed, grown, qPrintable(verdict(head, grown <= 30)));
    }
    // The program gives no memory back to the system when a window closes; what it would hold
    // if it did, for the reader (not judged).
    malloc_trim(0);
    std::printf("%-58s %9.1f MB resident  (not what the program does: for comparison only)\n",
                "  the same after a malloc_trim(0) by the benchmark", statusMb("VmRSS"));
    std::printf("peak resident (VmHWM) %.1f MB; load average at the end %s\n", statusMb("VmHWM"),
                loadAverage().constData());
    if (quiet.shown.empty() && messages.dialogs.isEmpty())
        std::printf("no message or dialog was shown\n");
    std::printf("\nNOT met at %dx: %d\n", scale, int(g_notMet.size()));
    for (const QString& l : g_notMet)
        std::printf("  %s\n", qPrintable(l));
    std::fflush(stdout);
    app.removeEventFilter(&counter);
    g_counter = nullptr;
    return 0;
}

// Runs this program with the arguments; false when it failed.
bool runChild(const QStringList& args)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    TProgramStart::UseLargePages(argv);
    // Offscreen by default, on a screen of an estimator's size: the platform's own default screen
    // (800x800) paints a smaller window than anyone works in. The runs this one starts take the
    // same screen.
    QTemporaryDir screenDir;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        QFile screen(screenDir.filePath(QStringLiteral("screen.json")));
        if (screen.open(QIODevice::WriteOnly) &&
            screen.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                         R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") > 0 &&
            screen.flush())
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screen.fileName()));
        else
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (argc == 4 && std::strcmp(argv[1], kFloorArg) == 0) {
        QCoreApplication app(argc, argv);
        return floorMain(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    if (argc == 4 && std::strcmp(argv[1], kPrepareArg) == 0) {
        QApplication app(argc, argv);
        return prepareMain(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    if (argc == 3)
        return measureMain(argc, argv, QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]).toInt());

    QCoreApplication app(argc, argv);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    int code = 0;
    QTemporaryDir dir;
    for (int scale : {1, 4}) {
        if (!only.isEmpty() && only != QStringLiteral("%1x").arg(scale))
            continue;
        const QString& generated = scale == 1 ? benchLargeProject() : benchLargeProject4x();
        const QString priced = dir.filePath(QStringLiteral("priced-%1x.NGL").arg(scale));
        if (!runChild({QString::fromLatin1(kPrepareArg), generated, priced})) {
            std::fprintf(stderr, "the project at %dx could not be prepared\n", scale);
            code = 1;
            continue;
        }
        if (!runChild({priced, QString::number(scale)}))
            code = 1;
    }
    return code;
}
