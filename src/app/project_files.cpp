#include "project_files.h"

#include "app_paths.h"
#include "atomic_file.h"
#include "create_pro_database.h"
#include "db/data_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString TProjectFiles::NameOf(const QString& file)
{
    const QString n = QFileInfo(file).fileName();
    return n.left(qMax(0, n.size() - 4));
}

QString TProjectFiles::TimeText(const QDateTime& when) { return when.toString(QStringLiteral("yyyy-M-d H-m")); }

QString TProjectFiles::OpenBackupPath(const QString& file, const QDateTime& when)
{
    const QString name = NameOf(file);
    return AppPaths::userFile(QStringLiteral("备份/openBak/") + name + QLatin1Char('/') + name + TimeText(when) +
                          QStringLiteral(".NGL"));
}

QString TProjectFiles::MakeOpenBackup(const QString& file, const QDateTime& when)
{
    return CopyOpenBackup(file, OpenBackupPath(file, when));
}

QString TProjectFiles::CopyOpenBackup(const QString& file, const QString& dst)
{
    if (!QDir().mkpath(QFileInfo(dst).absolutePath()))
        return {};
    // A copy cut off by a kill left its temporary file under the name of its own minute, which
    // no later copy writes again: the folder is the program's own, and such leftovers go here.
    TAtomicFile::RemoveStaleTemps(QFileInfo(dst).absolutePath());
    if (CopyFileAtomic(file, dst))
        return dst;
    QDir().rmdir(QFileInfo(dst).absolutePath());
    return {};
}

void TProjectFiles::DropOpenBackup(const QString& backup)
{
    if (backup.isEmpty())
        return;
    QFile::remove(backup);
    // rmdir removes only an empty folder: copies of earlier openings stay.
    QDir().rmdir(QFileInfo(backup).absolutePath());
}

bool TProjectFiles::SameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo fa(a), fb(b);
    const QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    // A file that does not exist yet: compare the cleaned absolute paths.
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

bool TProjectFiles::CopyFileAtomic(const QString& src, const QString& dst, QString* error)
{
    return TAtomicFile::CopyFile(src, dst, error);
}

QString TProjectFiles::SaveAsProposal(const QString& file)
{
    return file.left(qMax(0, file.size() - 4)) + QStringLiteral("另存.") + QStringLiteral("NGL");
}

TProjectFiles::SaveAsKind TProjectFiles::SaveAsDecision(const QString& own, const QString& target,
                                                        const QStringList& others)
{
    if (SameFile(own, target))
        return SaveAsKind::PlainSave;
    for (const QString& o : others)
        if (SameFile(o, target))
            return SaveAsKind::Refused;
    return SaveAsKind::CopyTo;
}

QString TProjectFiles::SaveAsRefusedText(const QString& target)
{
    return QStringLiteral("文件【") + target + QStringLiteral("】已在另一个窗口中打开，不能另存到该文件！");
}

QString TProjectFiles::NewProjectFeeFile() { return QStringLiteral("部颁费率文件(2007)"); }

QString TProjectFiles::NewProjectPath(const QString& type, const QString& name)
{
    return AppPaths::userFile(QStringLiteral("工程文件/") + type + QLatin1Char('/') + name + QStringLiteral(".NGL"));
}

QString TProjectFiles::NameProblem(const QString& name)
{
    // The name becomes a file name in the type's folder: it must stay one name in that folder
    // on every system the file may travel to.
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    const QString trimmed = name.trimmed();
    bool bad = trimmed == QLatin1String(".") || trimmed == QLatin1String("..");
    for (const QChar ch : name)
        bad = bad || forbidden.contains(ch) || ch.unicode() < 0x20 || ch.unicode() == 0x7f;
    if (!bad)
        return {};
    return QStringLiteral("项目名称“") + name +
           QStringLiteral("”不能作为文件名：名称中不能含有 \\ / : * ? \" < > | 等字符，也不能是“.”或“..”。");
}

QString TProjectFiles::OverwriteProblem(const QString& path, const std::function<bool(const QString&)>& isOpen)
{
    if (!isOpen || !isOpen(path))
        return {};
    return QStringLiteral("文件【") + path + QStringLiteral("】已在窗口中打开，不能覆盖！");
}

bool TProjectFiles::CreateProject(const QString& path, const QString& Bh, const QString& Mc, const QString& XMlx,
                                  const QString& Mde_no, const QString& Mde_name, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo fi(path);
    if (fi.isDir())
        return fail(QStringLiteral("无法写入文件：") + path);
    const QString dir = fi.absolutePath();
    if (!QDir().mkpath(dir))
        return fail(QStringLiteral("无法创建文件夹：") + dir);
    // Built beside the target and put in place whole: an existing file stays as it was until then.
    return TAtomicFile::Replace(
        path,
        [&](const QString& tmp, QString* why) {
            try {
                db::Connection c = db::Connection::open(tmp, db::OpenMode::Create);
                TCreateProDataBase::CreateProDataBase(c);
                return TCreateProDataBase::InitData(c, NewProjectFeeFile(), XMlx, Mde_name, Mde_no, Mc, Bh, why);
            } catch (const db::Error& e) {
                *why = db::plainText(e);
                return false;
            }
        },
        error);
}
