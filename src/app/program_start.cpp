#include "program_start.h"

#include "dehs_dialogs.h"
#include "dialog_sink.h"
#include "frm_daihao_sel.h"
#include "frm_qq.h"
#include "frm_zcgl.h"
#include "copy_type.h"
#include "startup.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThreadPool>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

void TProgramStart::Install(QApplication& app)
{
    // No display name: the window system would add it to every window title, and the main
    // window's title already starts with the program's name.
    QApplication::setApplicationName(TStartup::ApplicationTitle());
    TStartup::InstallQtTranslations(&app);
    DialogMessageSink::installGuiSinks();
    // What saves cut off by a kill or a crash left behind.
    TStartup::RemoveLeftovers();
    InstallDeHsDialogs();
    // The template editor's 代号 "..." offers both code lists.
    TFrmZCGL::DaihaoPicker = [](QString& code) { return TFrmDaihaoSel::ShowForm(QString(), code); };
    // Pasted bills bring their quotas, composition items and equipment.
    Tcopytype::InstallPasteSteps();
    PaintOnFewThreads();
}

std::string TProgramStart::LargePageTunables(const char* had)
{
    const std::string given = had ? had : "";
    if (given.find("glibc.malloc.hugetlb") != std::string::npos)
        return {};
    std::string out = given;
    const auto add = [&out](const char* item) {
        if (!out.empty())
            out += ':';
        out += item;
    };
    add("glibc.malloc.hugetlb=1");
    if (given.find("glibc.malloc.arena_max") == std::string::npos)
        add("glibc.malloc.arena_max=1");
    return out;
}

void TProgramStart::UseLargePages(char** argv)
{
#if defined(__linux__) && defined(__GLIBC__)
    // Set in the new start, and so in whatever it starts: a system library that drops a setting
    // it does not know from what the new start sees must not have it started again and again.
    static const char* const started = "TARVO_LARGE_PAGES";
    if (std::getenv(started) || !argv || !argv[0])
        return;
    const char* had = std::getenv("GLIBC_TUNABLES");
    const std::string before = had ? had : "";
    const std::string tunables = LargePageTunables(had);
    if (tunables.empty())
        return;
    // The allocator reads its settings once, as the process starts: they are given to a new start
    // of the same program, by its file's own name, so that the process keeps the program's name.
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return;
    self[n] = '\0';
    if (::setenv("GLIBC_TUNABLES", tunables.c_str(), 1) == 0 && ::setenv(started, "1", 1) == 0)
        ::execv(self, argv);
    // Not started again: the program goes on as it is, and what it starts gets what it was given.
    ::unsetenv(started);
    if (had)
        ::setenv("GLIBC_TUNABLES", before.c_str(), 1);
    else
        ::unsetenv("GLIBC_TUNABLES");
#else
    Q_UNUSED(argv);
#endif
}

void TProgramStart::PaintOnFewThreads()
{
    // Measured on the running program on an X server: a typed quantity at four times the
    // generated project took 19-26 ms of the process's time with a thread per slice and 12-15 ms
    // with one, without a longer wait; the pixels are the same.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}

TProgramWindows::TProgramWindows()
{
    // The report data module is created here, before the main window, once the reports side
    // provides it. Then the main window (the application's main form, a member) and the hidden
    // support-contact window.
    FrmQQ = new TFrmQQ;
    // Maximised; the geometry of the screen is also set for a desktop without a window manager.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        main.setGeometry(screen->availableGeometry());
    main.showMaximized();
}

TProgramWindows::~TProgramWindows() { delete FrmQQ; }
