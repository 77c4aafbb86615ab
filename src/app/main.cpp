#include "application.h"
#include "frm_splash.h"
#include "program_start.h"
#include "startup.h"
#include "uconst.h"

int main(int argc, char** argv)
{
    TProgramStart::UseLargePages(argv);

    // 1. One running copy: a second start ends at once, silently.
    TSingleInstance instance;
    if (!instance.tryLock())
        return 0;

    // 2.
    TarvoApplication app(argc, argv);
    TProgramStart::Install(app);

    // 3. The splash runs the key pass while it is created, then shows for two seconds; what
    // the pass could not do is told once it has gone.
    QStringList keyFailures;
    if (UConst::diqu == 0) {
        TFormSplash splash;
        splash.ShowFor(2000);
        keyFailures = splash.keyFailures();
    }
    TStartup::ShowKeyPassFailures(keyFailures);

    // 5. The main window and the hidden support-contact window, shown. 6. No command-line
    // argument is read and no project is opened.
    TProgramWindows windows;
    return app.exec();
}
