#include "copy_type.h"
#include "application.h"
#include "dialog_sink.h"
#include "frm_main.h"
#include "frm_qq.h"
#include "frm_splash.h"
#include "startup.h"
#include "uconst.h"

#include <QGuiApplication>
#include <QScreen>

int main(int argc, char** argv)
{
    // 1. One running copy: a second start ends at once, silently.
    TSingleInstance instance;
    if (!instance.tryLock())
        return 0;

    // 2.
    TarvoApplication app(argc, argv);
    // No display name: the window system would add it to every window title, and the main
    // window's title already starts with the program's name.
    QApplication::setApplicationName(TStartup::ApplicationTitle());
    TStartup::InstallQtTranslations(&app);
    DialogMessageSink::installGuiSinks();
    // Pasted bills bring their quotas, composition items and equipment.
    Tcopytype::InstallPasteSteps();

    // 3. The splash runs the key pass while it is created, then shows for two seconds.
    if (UConst::diqu == 0) {
        TFormSplash splash;
        splash.ShowFor(2000);
    }

    // 5. The report data module is created here, before the main window, once the reports
    // side provides it. Then the main window (the application's main form) and the hidden
    // support-contact window.
    TFrmMain main;
    FrmQQ = new TFrmQQ;
    // Maximised; the geometry of the screen is also set for a desktop without a window manager.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        main.setGeometry(screen->availableGeometry());
    main.showMaximized();

    // 6. No command-line argument is read and no project is opened.
    const int rc = app.exec();
    delete FrmQQ;
    return rc;
}
