#include "project_lock.h"

#include "atomic_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString currentUser()
{
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::fromLocal8Bit(qgetenv("USER"));
}

QString currentMachine() { return QSysInfo::machineHostName(); }

std::optional<TLockOwner> readLock(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A lock is a few short lines; anything longer is not one of ours.
    const QStringList lines = QString::fromUtf8(f.read(4096)).split(QLatin1Char('\n'));
    if (lines.size() < 4)
        return std::nullopt;
    TLockOwner o;
    o.user = lines[0].trimmed();
    o.machine = lines[1].trimmed();
    o.pid = lines[2].trimmed().toLongLong();
    o.time = lines[3].trimmed();
    return o;
}

bool ownLock(const TLockOwner& o) { return o.machine == currentMachine() && o.pid == qint64(::getpid()); }

// The process that wrote the lock no longer runs: only known on the same machine.
bool staleLock(const TLockOwner& o)
{
    if (o.machine != currentMachine())
        return false;
    if (o.pid <= 0)
        return true;
    return ::kill(pid_t(o.pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

QString TLockOwner::describe() const
{
    return QStringLiteral("%1（机器 %2，%3 起）").arg(user.isEmpty() ? QStringLiteral("未知用户") : user, machine, time);
}

QString TProjectLock::lockPath(const QString& project)
{
    const QFileInfo fi(project);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".lock");
}

std::optional<TLockOwner> TProjectLock::otherOwner(const QString& project)
{
    const std::optional<TLockOwner> o = readLock(lockPath(project));
    if (!o || ownLock(*o) || staleLock(*o))
        return std::nullopt;
    return o;
}

bool TProjectLock::take(const QString& project)
{
    const QString text = currentUser() + QLatin1Char('\n') + currentMachine() + QLatin1Char('\n') +
                         QString::number(::getpid()) + QLatin1Char('\n') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QLatin1Char('\n');
    return TAtomicFile::WriteFile(lockPath(project), text.toUtf8(), nullptr);
}

void TProjectLock::release(const QString& project)
{
    const QString path = lockPath(project);
    if (const std::optional<TLockOwner> o = readLock(path); o && ownLock(*o))
        QFile::remove(path);
}

QString TProjectLock::inUseQuestion(const QString& project, const TLockOwner& owner)
{
    return QStringLiteral("工程文件已被 %1 打开：\n%2\n两人同时修改时，后保存的会覆盖先保存的。\n"
                          "是否以只读方式打开？（选“否”不打开）")
        .arg(owner.describe(), project);
}

TFileStamp TFileStamp::of(const QString& path)
{
    TFileStamp s;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.device = qint64(st.st_dev);
    s.inode = qint64(st.st_ino);
    s.size = qint64(st.st_size);
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}
