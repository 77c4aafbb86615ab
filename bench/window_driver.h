#pragma once
// What the benchmarks of the project window share: a stand-in for the main window, a program
// folder of their own, the mouse's double-click on a tree row, the report library's table 08-2
// and a watch for the first page the report preview paints.
#include "app_paths.h"
#include "large_project.h"
#include "main_frame.h"
#include "process_status.h"
#include "message_box.h"
#include "page_reports.h"
#include "report_preview.h"
#include "report_tree_panel.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>
#include <functional>

// Stands in for the main window: no MDI area; the status bar's panels are kept, so that a
// command's update of the total is done as in the program.
class BenchFrame : public TMainFrameLink {
public:
    QMdiArea* mdiArea() override { return nullptr; }
    void setStatusText(int panel, const QString& text) override { panels[panel] = text; }
    QString statusText(int panel) const override { return panels.value(panel); }
    bool saveButtonEnabled() const override { return false; }
    void setSaveButtonEnabled(bool) override {}
    TFrmMainProject* activeProject() override { return nullptr; }
    QHash<int, QString> panels;
};

// A program folder of its own, with the shipped data folder linked in: the window writes beside
// its program (settings, backups) and must not write into the build's data folder. The project
// is copied into its 工程文件 folder; empty when the copy failed.
inline QString benchProgramFolder(const QTemporaryDir& dir, const QString& source)
{
    const QString exeDir = QCoreApplication::applicationDirPath();
    AppPaths::setProgramDir(dir.path());
    QFile::link(exeDir + QStringLiteral("/sysdata"), dir.path() + QStringLiteral("/sysdata"));
    QDir().mkpath(dir.path() + QStringLiteral("/工程文件"));
    const QString file = dir.path() + QStringLiteral("/工程文件/大项目.NGL");
    return QFile::copy(source, file) ? file : QString();
}

// What a measured run of the window stands on: its program folder with the project copied in
// (file empty when the copy failed), messages collected instead of shown, a question answered No
// (nothing is saved on the way), and the stand-in main window.
struct BenchWindowRun {
    explicit BenchWindowRun(const QString& source) : sink(&quiet)
    {
        file = benchProgramFolder(dir, source);
        quiet.defaultAnswer = MsgResult::No;
        SetFrmMainLink(&frame);
    }
    ~BenchWindowRun() { SetFrmMainLink(nullptr); }
    // Whether the project was copied in; says so when it was not.
    bool copied(const QString& source) const
    {
        if (file.isEmpty())
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(source));
        return !file.isEmpty();
    }
    BenchWindowRun(const BenchWindowRun&) = delete;
    BenchWindowRun& operator=(const BenchWindowRun&) = delete;
    QTemporaryDir dir;
    ScriptedMessages quiet;
    ScopedMessageSink sink;
    BenchFrame frame;
    QString file;
};

// Notes when a widget has first painted once it is ready (the preview: a page laid out): the
// paint is delivered here, and its end timed, in wall and process CPU time. The preview may paint
// its first pages before the double-click's handler returns.
class PaintWatch : public QObject {
public:
    PaintWatch(const QElapsedTimer& clock, std::function<bool()> ready = {}) : clock_(clock), ready_(std::move(ready)) {}
    double paintedMs = -1;
    double paintedCpuMs = -1;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Paint || inside_ || paintedMs >= 0 || (ready_ && !ready_()))
            return false;
        inside_ = true;
        QApplication::sendEvent(o, e);
        inside_ = false;
        paintedMs = double(clock_.nsecsElapsed()) / 1e6;
        paintedCpuMs = processCpuMs();
        return true;
    }

private:
    const QElapsedTimer& clock_;
    std::function<bool()> ready_;
    bool inside_ = false;
};

// A double-click of the left button on a row of a tree view, as the mouse gives it.
inline void doubleClick(QTreeView* view, const QModelIndex& index)
{
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    const QPointF global = view->viewport()->mapToGlobal(QPointF(at));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(at), global, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &e);
    }
}

// The report page of the window with table 08-2 found in the library tree: its category chosen
// as the category box does it. Null when the library has no such report.
inline QModelIndex findTable08_2(TPageReports* page)
{
    const QString name = QStringLiteral("表08-2 分项工程概预算表");
    QComboBox* categories = page->GroupBox5->categories();
    QTreeView* view = page->GroupBox5->view();
    for (int c = 0; c < categories->count(); ++c) {
        categories->setCurrentIndex(c);
        emit categories->activated(c);
        QAbstractItemModel* model = view->model();
        const int nameColumn = page->GroupBox5->list().columnIndex(QStringLiteral("报表名称"));
        const QModelIndexList found =
            model->match(model->index(0, nameColumn), Qt::DisplayRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive);
        if (!found.isEmpty())
            return found.first();
    }
    return {};
}

// The time from a double-click on table 08-2 in the library tree to its first preview page
// painted, in milliseconds; negative when no page was shown (the reason in *error).
inline double firstPageOfTable08_2(TPageReports* page, const QModelIndex& table, QString* error)
{
    auto* previewView = page->RMPreview1->findChild<QAbstractScrollArea*>();
    QElapsedTimer t;
    const rpt::TReportPreview* preview = page->RMPreview1;
    PaintWatch watch(t, [preview] { return preview->pageCount() > 0; });
    previewView->viewport()->installEventFilter(&watch);
    t.start();
    doubleClick(page->GroupBox5->view(), table);
    if (!page->lastRun().ok()) {
        previewView->viewport()->removeEventFilter(&watch);
        *error = QStringLiteral("no preview: ") + page->lastRun().error;
        return -1;
    }
    while (watch.paintedMs < 0 && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    previewView->viewport()->removeEventFilter(&watch);
    if (watch.paintedMs < 0)
        *error = QStringLiteral("the preview was never painted");
    return watch.paintedMs;
}

// The main of a window benchmark: with "FILE SCALE" it measures that project with measure();
// without, it generates the project at 1x and 4x and measures each in a run of this program of
// its own, so that the generator's memory and the other size's do not count.
inline int runWindowBench(int argc, char** argv, const std::function<int(const QString&, int)>& measure)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1)
        return measure(args[1], args.value(2, QStringLiteral("1")).toInt());
    int code = 0;
    for (int scale : {1, 4}) {
        const QString& path = scale == 1 ? benchLargeProject() : benchLargeProject4x();
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {path, QString::number(scale)});
        child.waitForFinished(-1);
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            code = 1;
    }
    return code;
}
