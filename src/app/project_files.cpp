#include "project_files.h"

#include "app_paths.h"
#include "create_pro_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cstdio>

QString TProjectFiles::NameOf(const QString& file)
{
    const QString n = QFileInfo(file).fileName();
    return n.left(qMax(0, n.size() - 4));
}

QString TProjectFiles::TimeText(const QDateTime& when) { return when.toString(QStringLiteral("yyyy-M-d H-m")); }

QString TProjectFiles::OpenBackupPath(const QString& file, const QDateTime& when)
{
    const QString name = NameOf(file);
    return AppPaths::path(QStringLiteral("备份/openBak/") + name + QLatin1Char('/') + name + TimeText(when) +
                          QStringLiteral(".NGL"));
}

QString TProjectFiles::MakeOpenBackup(const QString& file, const QDateTime& when)
{
    const QString dst = OpenBackupPath(file, when);
    if (!QDir().mkpath(QFileInfo(dst).absolutePath()))
        return {};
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
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("无法读取文件：") + src + QStringLiteral("\n") + in.errorString());
    QSaveFile out(dst);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("无法写入文件：") + dst + QStringLiteral("\n") + out.errorString());
    QByteArray buf;
    while (!in.atEnd()) {
        buf = in.read(1 << 20);
        if (buf.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return fail(QStringLiteral("无法读取文件：") + src + QStringLiteral("\n") + in.errorString());
        }
        if (out.write(buf) != buf.size()) {
            const QString why = out.errorString();
            out.cancelWriting();
            return fail(QStringLiteral("无法写入文件：") + dst + QStringLiteral("\n") + why);
        }
    }
    if (!out.commit())
        return fail(QStringLiteral("无法写入文件：") + dst + QStringLiteral("\n") + out.errorString());
    return true;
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
    return AppPaths::path(QStringLiteral("工程文件/") + type + QLatin1Char('/') + name + QStringLiteral(".NGL"));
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
    // A unique name beside the target, so that the final rename stays on one file system.
    QString tmp;
    {
        QTemporaryFile t(dir + QStringLiteral("/.new-XXXXXX.NGL"));
        if (!t.open())
            return fail(QStringLiteral("无法写入文件：") + path + QStringLiteral("\n") + t.errorString());
        tmp = t.fileName();
    }
    const auto dropTmp = [&] {
        QFile::remove(tmp);
        QFile::remove(tmp + QStringLiteral("-journal"));
    };
    try {
        db::Connection c = db::Connection::open(tmp, db::OpenMode::Create);
        TCreateProDataBase::CreateProDataBase(c);
        QString why;
        if (!TCreateProDataBase::InitData(c, NewProjectFeeFile(), XMlx, Mde_name, Mde_no, Mc, Bh, &why)) {
            c.close();
            dropTmp();
            return fail(why);
        }
    } catch (const db::Error& e) {
        dropTmp();
        return fail(e.message());
    }
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
        dropTmp();
        return fail(QStringLiteral("无法写入文件：") + path);
    }
    return true;
}
