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
