#include "project_lock.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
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

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

QByteArray readSmall(const QString& path, bool* readable = nullptr)
{
    QFile f(path);
    const bool ok = f.open(QIODevice::ReadOnly);
    if (readable)
        *readable = ok;
    // A lock is a few short lines; anything longer is not one of ours.
    return ok ? f.read(4096) : QByteArray();
}

std::optional<TLockOwner> parseLock(const QByteArray& bytes)
{
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    if (lines.size() < 4)
        return std::nullopt;
    TLockOwner o;
    o.user = lines[0].trimmed();
    o.machine = lines[1].trimmed();
    o.pid = lines[2].trimmed().toLongLong();
    o.time = lines[3].trimmed();
    if (lines.size() > 4)
        o.started = lines[4].trimmed();
    o.bytes = bytes;
    return o;
}

QByteArray ownText()
{
    const QString text = currentUser() + QLatin1Char('\n') + currentMachine() + QLatin1Char('\n') +
                         QString::number(::getpid()) + QLatin1Char('\n') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
                         QLatin1Char('\n') + TProjectLock::processStart(::getpid()) + QLatin1Char('\n');
    return text.toUtf8();
}

bool ownLock(const TLockOwner& o)
{
    return o.machine == currentMachine() && o.pid == qint64(::getpid()) &&
           (o.started.isEmpty() || o.started == TProjectLock::processStart(::getpid()));
}

// The process that wrote the lock no longer runs, or its number now belongs to another process:
// only known on the same machine.
bool staleLock(const TLockOwner& o)
{
    if (o.machine != currentMachine())
        return false;
    if (o.pid <= 0)
        return true;
    if (::kill(pid_t(o.pid), 0) != 0 && errno == ESRCH)
        return true;
    if (o.started.isEmpty())
        return false;
    const QString now = TProjectLock::processStart(o.pid);
    return !now.isEmpty() && now != o.started;
}

// A name beside the lock for a moment, of the atomic writer's own form (".<name>.<x>.tmp"): left
// by a program that was killed right then, it is removed with that writer's leftovers.
QString uniqueBeside(const QString& lock)
{
    // The process number keeps apart programs whose generators were copied at a fork.
    const quint32 x = QRandomGenerator::global()->generate() ^ (quint32(::getpid()) * 2654435761u);
    return lock + QLatin1Char('.') + QString::number(x & 0xffffff, 36) + QStringLiteral(".tmp");
}

enum class Made { Yes, Exists, Failed };

// A file system without links (or one that refuses a link to a file of another user).
bool noLinksHere(int err) { return err == EPERM || err == ENOSYS || err == EOPNOTSUPP || err == EMLINK; }

bool writeAll(int fd, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Makes the lock with the given content in one step: the complete file is linked into place,
// which fails when a lock is there. Folders whose file system has no links get the lock
// created exclusively and then written.
Made makeLock(const QString& lock, const QByteArray& text)
{
    QString tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 10 && fd < 0; ++attempt) {
        tmp = uniqueBeside(lock);
        fd = ::open(encoded(tmp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return Made::Failed;
    const bool written = writeAll(fd, text);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(encoded(tmp).constData());
        return Made::Failed;
    }
    if (::link(encoded(tmp).constData(), encoded(lock).constData()) == 0) {
        ::unlink(encoded(tmp).constData());
        return Made::Yes;
    }
    const int err = errno;
    ::unlink(encoded(tmp).constData());
    if (err == EEXIST)
        return Made::Exists;
    if (!noLinksHere(err))
        return Made::Failed;
    const int lfd = ::open(encoded(lock).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (lfd < 0)
        return errno == EEXIST ? Made::Exists : Made::Failed;
    const bool ok = writeAll(lfd, text);
    if (::close(lfd) != 0 || !ok) {
        ::unlink(encoded(lock).constData());
        return Made::Failed;
    }
    return Made::Yes;
}

enum class Moved { Yes, Changed, Failed };

// Folders without links: the lock is renamed aside, so only one program gets the lock that was
// read; a lock that was replaced since is put back where nothing else has been made meanwhile.
Moved renameAway(const QString& lock, const QByteArray& bytes)
{
    const QString aside = uniqueBeside(lock);
    if (::rename(encoded(lock).constData(), encoded(aside).constData()) != 0)
        return errno == ENOENT ? Moved::Changed : Moved::Failed;
    if (readSmall(aside) != bytes) {
        ::link(encoded(aside).constData(), encoded(lock).constData());
        ::unlink(encoded(aside).constData());
        return Moved::Changed;
    }
    ::unlink(encoded(aside).constData());
    return Moved::Yes;
}

// Removes the lock that was read as `bytes`. Every program that read these bytes claims them
// under one name beside the lock, made by a link to whatever the lock is then: the one link that
// succeeds decides who removes it. A program that finds under its claim another lock than it
// read (the lock was taken over meanwhile) only drops its claim: the lock itself is never moved
// by a program that does not remove it, so a new holder's lock is never lost between two others.
Moved moveAway(const QString& lock, const QByteArray& bytes)
{
    const QByteArray claimName =
        encoded(lock + QStringLiteral(".claim-") +
                QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16)) +
                QStringLiteral(".tmp"));
    const QByteArray lockName = encoded(lock);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::link(lockName.constData(), claimName.constData()) == 0)
            break;
        const int err = errno;
        if (err == ENOENT)
            return Moved::Changed;
        if (noLinksHere(err))
            return renameAway(lock, bytes);
        if (err != EEXIST)
            return Moved::Failed;
        // Another program is removing this lock right now; a claim seconds old was left by a
        // program stopped in the middle and is cleared for the next try.
        struct stat st;
        if (attempt == 0 && ::stat(claimName.constData(), &st) == 0 &&
            QDateTime::currentSecsSinceEpoch() - qint64(st.st_ctim.tv_sec) > 10) {
            ::unlink(claimName.constData());
            continue;
        }
        return Moved::Changed;
    }
    const bool same = readSmall(QFile::decodeName(claimName)) == bytes;
    // While the claim stands no other program removes the lock, so the name still holds what was
    // claimed.
    if (same)
        ::unlink(lockName.constData());
    ::unlink(claimName.constData());
    return same ? Moved::Yes : Moved::Changed;
}

}  // namespace

QString TLockOwner::describe() const
{
    if (machine.isEmpty())
        return QStringLiteral("其他用户");
    return QStringLiteral("%1（机器 %2，%3 起）").arg(user.isEmpty() ? QStringLiteral("未知用户") : user, machine, time);
}

QString TProjectLock::lockPath(const QString& project)
{
    const QFileInfo fi(project);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".lock");
}

QString TProjectLock::processStart(qint64 pid)
{
    // The start of a process in clock ticks after boot, field 22 of its stat line; the boot
    // tells one boot's ticks from another's.
    static const QString boot = QString::fromLatin1(readSmall(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed());
    const QByteArray stat = readSmall(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 20)
        return {};
    return boot + QLatin1Char(' ') + QString::fromLatin1(fields[19]);
}

std::optional<TLockOwner> TProjectLock::otherOwner(const QString& project)
{
    const std::optional<TLockOwner> o = parseLock(readSmall(lockPath(project)));
    if (!o || ownLock(*o) || staleLock(*o))
        return std::nullopt;
    return o;
}

TProjectLock::Claim TProjectLock::take(const QString& project)
{
    const QString lock = lockPath(project);
    const QByteArray text = ownText();
    // A few rounds: a lock may come or go between the looks.
    for (int round = 0; round < 5; ++round) {
        switch (makeLock(lock, text)) {
        case Made::Yes: return {Outcome::Taken, std::nullopt};
        case Made::Failed: return {Outcome::NotWritten, std::nullopt};
        case Made::Exists: break;
        }
        bool readable = false;
        const QByteArray bytes = readSmall(lock, &readable);
        if (!readable) {
            if (!QFileInfo::exists(lock))
                continue;  // gone meanwhile
            // There, but hidden from this user: someone holds it.
            return {Outcome::Held, TLockOwner{}};
        }
        const std::optional<TLockOwner> o = parseLock(bytes);
        // A lock being written where the folder takes no links: given a moment.
        if (!o && QFileInfo(lock).lastModified().secsTo(QDateTime::currentDateTime()) < 5) {
            ::usleep(100000);
            continue;
        }
        if (o && ownLock(*o))
            return {Outcome::Taken, std::nullopt};
        if (o && !staleLock(*o))
            return {Outcome::Held, o};
        // Stale, or no lock of ours (a name that happens to be taken by some other text).
        if (moveAway(lock, bytes) == Moved::Failed)
            return {Outcome::NotWritten, std::nullopt};
    }
    const std::optional<TLockOwner> o = parseLock(readSmall(lock));
    return {Outcome::Held, o ? o : TLockOwner{}};
}

bool TProjectLock::takeOver(const QString& project, const TLockOwner& owner)
{
    const QString lock = lockPath(project);
    if (moveAway(lock, owner.bytes) != Moved::Yes)
        return false;
    return makeLock(lock, ownText()) == Made::Yes;
}

void TProjectLock::release(const QString& project)
{
    const QString lock = lockPath(project);
    const QByteArray bytes = readSmall(lock);
    if (const std::optional<TLockOwner> o = parseLock(bytes); o && ownLock(*o))
        moveAway(lock, bytes);
}

QString TProjectLock::inUseQuestion(const QString& project, const TLockOwner& owner)
{
    return QStringLiteral("工程文件已被 %1 打开：\n%2\n两人同时修改时，后保存的会覆盖先保存的。\n"
                          "对方已不再使用时（例如其程序已异常退出），可以仍然打开。")
        .arg(owner.describe(), project);
}

QStringList TProjectLock::inUseAnswers()
{
    return {QStringLiteral("以只读方式打开"), QStringLiteral("仍然打开（对方已不再使用）"), QStringLiteral("取消")};
}

QString TProjectLock::saveOverQuestion(const QString& project, const TLockOwner& owner)
{
    return QStringLiteral("工程文件已被 %1 打开：\n%2\n另存到该文件会覆盖对方的工程，对方保存时又会覆盖你的。\n"
                          "是否仍然另存到该文件？")
        .arg(owner.describe(), project);
}

TFileStamp TFileStamp::of(const QString& path)
{
    TFileStamp s;
    struct stat st;
    if (::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &st) == 0) {
        s.folderDevice = qint64(st.st_dev);
        s.folderInode = qint64(st.st_ino);
    }
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.device = qint64(st.st_dev);
    s.inode = qint64(st.st_ino);
    s.size = qint64(st.st_size);
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (::stat(QFile::encodeName(path + QStringLiteral("-wal")).constData(), &st) == 0 && st.st_size > 0) {
        s.logInode = qint64(st.st_ino);
        s.logSize = qint64(st.st_size);
        s.logMtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return s;
}
