/*
 * Turns relative names into full paths under the program folder or the user's folder, keeping both
 * folders in static strings. g_userDirFor ties the cached user folder to one program folder, so a
 * later setProgramDir makes userDir decide again, unless setUserDir has fixed the choice.
 */
#include "app_paths.h"

#include "atomic_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {
QString g_dir;
QString g_userDir;
QString g_userDirFor;  // the program folder g_userDir was decided for

// Backslashes become slashes, so "a\b" and "a/b" name the same file.
QString cleanRelative(const QString& relative)
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return rel;
}
}  // namespace

QString AppPaths::programDir()
{
    // The first answer is kept. Without an application object that is the current directory, so
    // create the application or call setProgramDir before asking for a path.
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
    const QString rel = cleanRelative(relative);
    if (rel.isEmpty())
        return programDir();
    return QDir::cleanPath(programDir() + QLatin1Char('/') + rel);
}

QString AppPaths::sysdata(const QString& relative)
{
    return relative.isEmpty() ? path(QStringLiteral("sysdata")) : path(QStringLiteral("sysdata/") + relative);
}

void AppPaths::setUserDir(const QString& dir)
{
    g_userDir = dir.isEmpty() ? QString() : QDir::cleanPath(dir);
    g_userDirFor = dir.isEmpty() ? QString() : QStringLiteral("\n");  // "\n": chosen, never decided
}

QString AppPaths::userDir()
{
    if (g_userDirFor == QLatin1String("\n"))
        return g_userDir;
    const QString prog = programDir();
    if (g_userDirFor != prog || g_userDir.isEmpty()) {
        g_userDirFor = prog;
        // Creating files in a folder takes both write and search permission, so both are tested.
        if (::access(QFile::encodeName(prog).constData(), W_OK | X_OK) == 0) {
            g_userDir = prog;
        } else {
            g_userDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
            if (g_userDir.isEmpty())
                g_userDir = QDir::homePath() + QStringLiteral("/.local/share/tarvo");
            g_userDir = QDir::cleanPath(g_userDir);
        }
    }
    return g_userDir;
}

QString AppPaths::userFile(const QString& relative)
{
    const QString rel = cleanRelative(relative);
    const QString dir = userDir();
    const QString target = QDir::cleanPath(dir + QLatin1Char('/') + rel);
    // Here the shipped file and the user's file are one and the same, so there is nothing to copy.
    if (QDir::cleanPath(dir) == QDir::cleanPath(programDir()))
        return target;
    const QString shipped = path(rel);
    // Only a missing file is copied, so the user's own version is never overwritten by the shipped
    // one.
    if (!QFileInfo::exists(target) && QFileInfo(shipped).isFile()) {
        // CopyFile creates its temporary file beside the target, so the folder has to exist first.
        QDir().mkpath(QFileInfo(target).absolutePath());
        QString ignored;  // without a copy the file starts empty, as in a fresh program folder
        TAtomicFile::CopyFile(shipped, target, &ignored);
    }
    return target;
}
