#include "frm_splash.h"

#include "app_paths.h"
#include "modifydepsw.h"
#include "startup.h"

#include <QFileInfo>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

static QPixmap splashPicture()
{
    const QString path = AppPaths::path(QStringLiteral("jpg/splash.bmp"));
    QPixmap p;
    if (QFileInfo::exists(path))
        p.load(path);
    if (p.isNull()) {
        // No picture: a blank one of the usual size.
        p = QPixmap(480, 300);
        p.fill(Qt::white);
    }
    return p;
}

TFormSplash::TFormSplash() : QSplashScreen(splashPicture(), Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint)
{
    // Libraries that arrived as plain files get the quota-library key before anything reads them.
    // Those it cannot key are told once the splash has gone (TStartup::ShowKeyPassFailures).
    m_keyFailures = Tmodifydepsw::modifyPswAll();
    // Without a picture the blank splash at least names the program.
    if (!QFileInfo::exists(AppPaths::path(QStringLiteral("jpg/splash.bmp"))))
        showMessage(TStartup::ApplicationTitle(), Qt::AlignCenter, Qt::darkBlue);
}

void TFormSplash::ShowFor(int ms)
{
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    show();
    // A window is painted only once the display has mapped it, which needs the event loop: a
    // plain sleep here left the splash unseen. The loop takes no input meanwhile.
    QEventLoop wait;
    QTimer::singleShot(ms, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}
