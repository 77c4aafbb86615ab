#include "application.h"
#include "copy_type.h"
#include "dehs_dialogs.h"
#include "dialog_sink.h"
#include "frm_daihao_sel.h"
#include "frm_main.h"
#include "frm_qq.h"
#include "frm_splash.h"
#include "frm_zcgl.h"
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
    // What saves cut off by a kill or a crash left behind.
    TStartup::RemoveLeftovers();
    InstallDeHsDialogs();
    // The template editor's 代号 "..." offers both code lists.
    TFrmZCGL::DaihaoPicker = [](QString& code) { return TFrmDaihaoSel::ShowForm(QString(), code); };
    // Pasted bills bring their quotas, composition items and equipment.
    Tcopytype::InstallPasteSteps();

    // 3. The splash runs the key pass while it is created, then shows for two seconds; what
    // the pass could not do is told once it has gone.
    QStringList keyFailures;
    if (UConst::diqu == 0) {
        TFormSplash splash;
        splash.ShowFor(2000);
        keyFailures = splash.keyFailures();
    }
    TStartup::ShowKeyPassFailures(keyFailures);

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
