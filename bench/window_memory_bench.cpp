// Peak memory of a project window holding the large project (5,000 bills, 20,000 quotas,
// 200,000 resource lines), opened and recalculated as the refresh command does it, offscreen.
//
// The project is generated first; the window is then opened in a second run of this program, so
// that the generator's own memory does not count. That run prints the peak resident size of the
// process (VmHWM) after start-up, after opening and after the recalculation.
//   window_memory_bench            generate, then measure
//   window_memory_bench FILE       measure with an existing project file
#include "app_paths.h"
#include "large_project.h"
#include "main_frame.h"
#include "message_box.h"
#include "project_window.h"
#include "process_status.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

// Stands in for the main window: no MDI area, no status bar.
class NoFrame : public TMainFrameLink {
public:
    QMdiArea* mdiArea() override { return nullptr; }
    void setStatusText(int, const QString&) override {}
    QString statusText(int) const override { return {}; }
    bool saveButtonEnabled() const override { return false; }
    void setSaveButtonEnabled(bool) override {}
    TFrmMainProject* activeProject() override { return nullptr; }
};

void report(const char* when)
{
    std::printf("peak %7.1f MB   now %7.1f MB   %s\n", statusMb("VmHWM"), statusMb("VmRSS"), when);
    std::fflush(stdout);
}

int measure(const QString& source)
{
    report("started");
    // A program folder of its own, with the shipped data folder linked in: the window writes
    // beside its program (settings, backups) and must not write into the build's data folder.
    QTemporaryDir dir;
    const QString exeDir = QCoreApplication::applicationDirPath();
    AppPaths::setProgramDir(dir.path());
    QFile::link(exeDir + QStringLiteral("/sysdata"), dir.path() + QStringLiteral("/sysdata"));
    QDir().mkpath(dir.path() + QStringLiteral("/工程文件"));
    const QString file = dir.path() + QStringLiteral("/工程文件/大项目.NGL");
    if (!QFile::copy(source, file)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(source));
        return 1;
    }
    ScriptedMessages quiet;
    quiet.defaultAnswer = MsgResult::No;  // nothing is saved on the way
    ScopedMessageSink sink(&quiet);
    NoFrame frame;
    SetFrmMainLink(&frame);

    QElapsedTimer t;
    t.start();
    TFrmMainProject* w = TFrmMainProject::OpenProject(file, file);
    if (!w) {
        std::fprintf(stderr, "the project did not open: %s\n", qPrintable(quiet.texts().join(QLatin1Char('|'))));
        return 1;
    }
    w->resize(1280, 800);
    w->show();
    QCoreApplication::processEvents();
    const double openMs = double(t.nsecsElapsed()) / 1e6;
    report("project window open");
    t.restart();
    w->RefreshAll();
    QCoreApplication::processEvents();
    const double refreshMs = double(t.nsecsElapsed()) / 1e6;
    report("after the recalculation of the refresh command (刷新造价)");
    std::printf("open %.0f ms, refresh %.0f ms\n", openMs, refreshMs);
    // The refresh once more, nothing changed since, by its parts.
    auto part = [&](const std::function<void()>& f) {
        t.restart();
        f();
        QCoreApplication::processEvents();
        return double(t.nsecsElapsed()) / 1e6;
    };
    const double calc = part([&] { w->CalcAllOwn(); });
    const double totals = part([&] { w->AddRCJ(); });
    const double status = part([&] { w->SetproTotal(); });
    std::printf("refresh again: CalcAllOwn %.0f ms, AddRCJ %.0f ms, SetproTotal %.0f ms\n", calc, totals, status);
    report("after the second refresh");
    if (!quiet.shown.empty())
        std::fprintf(stderr, "messages: %s\n", qPrintable(quiet.texts().join(QLatin1Char('|'))));
    delete w;
    SetFrmMainLink(nullptr);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1)
        return measure(args[1]);
    // Generate, then measure in a process of its own.
    const QString& path = benchLargeProject();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {path});
    child.waitForFinished(-1);
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}
