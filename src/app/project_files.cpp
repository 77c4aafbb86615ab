#include "project_files.h"

#include "app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
