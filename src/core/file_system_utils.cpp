#include "file_system_utils.h"

#include "atomic_file.h"

#include <QFile>
#include <QTextStream>

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Splits "folder/pattern" (or with '\'); "*.*" means every name, as on the desktop systems the
// patterns come from, including names without a dot.
void splitPattern(const QString& initPath, QString* folder, QString* pattern)
{
    const int cut = std::max(initPath.lastIndexOf(QLatin1Char('/')), initPath.lastIndexOf(QLatin1Char('\\')));
    *folder = cut < 0 ? QStringLiteral(".") : initPath.left(cut);
    if (folder->isEmpty())
        *folder = QStringLiteral("/");
    *pattern = initPath.mid(cut + 1);
    if (pattern->isEmpty() || *pattern == QLatin1String("*.*"))
        *pattern = QStringLiteral("*");
}

TFiles list(const QString& initPath, QDir::Filters kind)
{
    QString folder, pattern;
    splitPattern(initPath, &folder, &pattern);
    QDir dir(folder);
    if (!dir.exists())
        return {};
    TFiles names = dir.entryList(QStringList{pattern}, kind | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    QCollator coll;
    coll.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        const int c = coll.compare(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

}  // namespace

bool TFileSystemUtils::CopyFile(const QString& OrgFileName, const QString& NewFileName, bool BeFailIfExists)
{
    const QFileInfo src(OrgFileName);
    if (!src.isFile())
        return false;
    const QFileInfo dst(NewFileName);
    if (dst.exists() || dst.isSymLink()) {
        if (BeFailIfExists || dst.isDir())
            return false;
        if (src.canonicalFilePath() == dst.canonicalFilePath())
            return true;
    }
    // Copied beside the target and put in place in one rename when complete.
    QString ignored;
    return TAtomicFile::CopyFile(OrgFileName, NewFileName, &ignored);
}

bool TFileSystemUtils::DeleteFile(const QString& filename)
{
    const QFileInfo fi(filename);
    if (fi.isDir() && !fi.isSymLink())
        return false;
    return QFile::remove(filename);
}

bool TFileSystemUtils::DeleteFolder(const QString& OrgPath)
{
    const QFileInfo root(OrgPath);
    if (!root.isDir() || root.isSymLink())
        return false;
    QDir dir(OrgPath);
    // Files (and links) first, whatever their attributes; then each subfolder the same way.
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        if (e.isSymLink() || !e.isDir()) {
            QFile::remove(e.absoluteFilePath());
        }
    }
    for (const QString& sub : GetFolders(OrgPath + QStringLiteral("/*")))
        DeleteFolder(dir.filePath(sub));
    return dir.rmdir(dir.absolutePath());
}

TFiles TFileSystemUtils::GetFiles(const QString& InitPath)
{
    return list(InitPath, QDir::Files | QDir::System);
}

TFiles TFileSystemUtils::GetFolders(const QString& InitPath)
{
    return list(InitPath, QDir::Dirs | QDir::NoSymLinks);
}

QStringList TFileSystemUtils::ReadLines(const QString& path)
{
    QStringList out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty())
            out << line;
    }
    return out;
}
