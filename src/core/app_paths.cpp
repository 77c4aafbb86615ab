#include "app_paths.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString g_dir;
}

QString AppPaths::programDir()
{
    if (g_dir.isEmpty()) {
        if (QCoreApplication::instance())
            g_dir = QCoreApplication::applicationDirPath();
        else
            g_dir = QDir::currentPath();
    }
    return g_dir;
}

void AppPaths::setProgramDir(const QString& dir) { g_dir = QDir::cleanPath(dir); }

QString AppPaths::path(const QString& relative)
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (rel.isEmpty())
        return programDir();
    return QDir::cleanPath(programDir() + QLatin1Char('/') + rel);
}

QString AppPaths::sysdata(const QString& relative)
{
    return relative.isEmpty() ? path(QStringLiteral("sysdata")) : path(QStringLiteral("sysdata/") + relative);
}
