#include "atomic_file.h"

#include "db/data_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TAtomicFile::StepHook g_hook;

TAtomicFile::CallHook g_callHook;

// The file that the last replace on this thread put in place before it failed (the sync of the
// folder), as resolved; empty after any other outcome.
thread_local QString t_placedWithError;

// The system calls of a write, through the one seam tests use to see their order and to make
// one of them fail.
int injected(TAtomicFile::Call c)
{
    const int err = g_callHook ? g_callHook(c) : 0;
    if (err)
        errno = err;
    return err;
}

ssize_t sysWrite(int fd, const void* p, size_t n) { return injected(TAtomicFile::Call::Write) ? -1 : ::write(fd, p, n); }
int sysFsync(int fd) { return injected(TAtomicFile::Call::Fsync) ? -1 : ::fsync(fd); }
// The descriptor is closed whatever is reported: it is never used again.
int sysClose(int fd)
{
    if (injected(TAtomicFile::Call::Close)) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return ::close(fd);
}
int sysRename(const char* from, const char* to)
{
    return injected(TAtomicFile::Call::Rename) ? -1 : ::rename(from, to);
}

// When this process started (near enough: when the program's code was loaded). A temporary file
// older than that is not one of this process's writers.
const qint64 g_processStart = QDateTime::currentSecsSinceEpoch();

bool stepAllowed(TAtomicFile::Step s) { return !g_hook || g_hook(s); }

// The files that renames replaced, still open here. The last name of a large file gone, the
// system frees its cached pages within the rename, which the user then waits for; while it is
// open they are freed when it is closed, which is done once the program is idle. Only on the
// program's own thread, and a few at a time: otherwise the file is closed at once.
std::vector<int>& replacedFiles()
{
    static std::vector<int> fds;
    return fds;
}

void closeReplacedFiles()
{
    for (const int fd : replacedFiles())
        ::close(fd);
    replacedFiles().clear();
}

void closeWhenIdle(int fd)
{
    if (fd < 0)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || replacedFiles().size() >= 4) {
        ::close(fd);
        return;
    }
    if (replacedFiles().empty())
        QTimer::singleShot(1000, app, closeReplacedFiles);
    replacedFiles().push_back(fd);
}

QString reason(int err)
{
    switch (err) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case EROFS:
        return QStringLiteral("磁盘是只读的");
    case ENOENT:
        return QStringLiteral("文件夹不存在");
    case EIO:
        return QStringLiteral("磁盘读写出错，请检查磁盘或网络连接");
    case ENOMEM:
        return QStringLiteral("内存不足");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("文件正被其他程序使用");
    case ENAMETOOLONG:
        return QStringLiteral("文件名过长");
    case ENOTDIR:
    case EISDIR:
        return QStringLiteral("路径中有同名的文件或文件夹");
    default:
        // The system's own words are English: the number tells the cause to whoever helps.
        return QStringLiteral("系统错误（错误号 %1）").arg(err);
    }
}

QString cantWrite(const QString& target, int err)
{
    return QStringLiteral("无法写入文件：") + target + QStringLiteral("\n") + reason(err);
}

// A symbolic link keeps pointing where it did: the file it names is what gets replaced.
QString resolved(const QString& target)
{
    const QFileInfo fi(target);
    if (fi.isSymLink()) {
        const QString real = fi.canonicalFilePath();
        if (!real.isEmpty())
            return real;
    }
    return QFileInfo(target).absoluteFilePath();
}

// A new empty file beside target under a name of its own, with the usual permissions.
int createBeside(const QString& target, QString* tmpPath)
{
    const QFileInfo fi(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".") +
                             QString::number(QRandomGenerator::global()->generate() & 0xffffff, 36) +
                             QStringLiteral(".tmp");
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *tmpPath = name;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

void removeTemp(const QString& tmp)
{
    if (tmp.isEmpty())
        return;
    // SQLite may have left its journal beside a file it was writing.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        ::unlink(QFile::encodeName(tmp + QLatin1String(suffix)).constData());
}

// errno of a failed sync of the folder, 0 when it is on the disk (or the file system cannot
// sync folders).
int syncFolder(const QString& dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = 0;
    if (injected(TAtomicFile::Call::FsyncFolder) || ::fsync(fd) != 0)
        err = errno == EINVAL ? 0 : errno;
    ::close(fd);
    return err;
}

}  // namespace

TAtomicFile::TAtomicFile(const QString& target) : m_target(target) {}

TAtomicFile::~TAtomicFile() { discard(); }

void TAtomicFile::hold()
{
    // Held until the file is renamed or removed: the cleaning of leftovers passes it by. Taken
    // anew when a builder made the file anew under its name.
    if (m_holdFd >= 0)
        ::close(m_holdFd);
    m_holdFd = ::open(QFile::encodeName(m_tmp).constData(), O_RDONLY | O_CLOEXEC);
    if (m_holdFd >= 0)
        ::flock(m_holdFd, LOCK_EX | LOCK_NB);
}

void TAtomicFile::setStepHook(StepHook hook) { g_hook = std::move(hook); }
void TAtomicFile::setCallHook(CallHook hook) { g_callHook = std::move(hook); }

QString TAtomicFile::WriteProblem(const QString& target, int err) { return cantWrite(target, err); }

int TAtomicFile::SyncData(int fd)
{
    if (const int err = injected(Call::DataSync))
        return err;
    return ::fdatasync(fd) == 0 ? 0 : errno;
}

QString TAtomicFile::ReadProblem(const QString& path, int err)
{
    const QFileInfo fi(path);
    if (err == 0 || err == ENOENT || err == EACCES || err == EISDIR) {
        if (!fi.exists())
            err = ENOENT;
        else if (fi.isDir())
            err = EISDIR;
        else if (!fi.isReadable())
            err = EACCES;
        else if (err == 0)
            err = EIO;
    }
    QString why;
    switch (err) {
    case ENOENT:
        why = QStringLiteral("文件不存在");
        break;
    case EACCES:
    case EPERM:
        why = QStringLiteral("没有读取权限");
        break;
    case EISDIR:
        why = QStringLiteral("这是一个文件夹");
        break;
    default:
        why = reason(err);
    }
    return QStringLiteral("无法读取文件：") + path + QStringLiteral("\n") + why;
}

QString TAtomicFile::FolderProblem(const QString& folder, int err)
{
    return QStringLiteral("无法在文件夹中保存：") + folder + QStringLiteral("\n") + reason(err) +
           QStringLiteral("（保存时要在该文件夹中新建文件），请用“另存”保存到其他文件夹。");
}

QString TAtomicFile::FolderProblem(const QString& target)
{
    const QString dir = QFileInfo(resolved(target)).absolutePath();
    if (::access(QFile::encodeName(dir).constData(), W_OK | X_OK) == 0)
        return {};
    return FolderProblem(dir, errno);
}

QString TAtomicFile::TargetProblem(const QString& target)
{
    const QString path = resolved(target);
    const QFileInfo fi(path);
    if (fi.isDir())
        return QStringLiteral("无法写入文件：") + target + QStringLiteral("\n这是一个文件夹");
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};  // a new file
    // Write-protected: for this user, or for everyone (which counts even for the superuser).
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return QStringLiteral("文件【") + target + QStringLiteral("】是只读的，不能覆盖！");
    return {};
}

bool TAtomicFile::fail(QString* error, const QString& why)
{
    discard();
    if (error)
        *error = why;
    return false;
}

bool TAtomicFile::begin(QString* error)
{
    discard();
    t_placedWithError.clear();
    const QString problem = TargetProblem(m_target);
    if (!problem.isEmpty())
        return fail(error, problem);
    const QString path = resolved(m_target);
    if (!db::releaseLog(path))
        return fail(error, db::inUseText(m_target));
    struct stat st;
    m_hadTarget = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    RemoveStaleTemps(QFileInfo(path).absolutePath(), QFileInfo(path).fileName());
    m_targetMode = m_hadTarget ? unsigned(st.st_mode & 07777) : 0;
    m_fd = createBeside(path, &m_tmp);
    if (m_fd < 0) {
        const int err = errno;
        // The file may be writable while its folder is not: the new file is made in the folder.
        if (err == EACCES || err == EPERM || err == EROFS)
            return fail(error, FolderProblem(QFileInfo(path).absolutePath(), err));
        return fail(error, cantWrite(m_target, err));
    }
    hold();
    m_errno = 0;
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (!stepAllowed(Step::Created))
        return fail(error, cantWrite(m_target, EIO));
    return true;
}

qint64 TAtomicFile::writeData(const char* data, qint64 len)
{
    if (m_fd < 0 || m_errno)
        return -1;
    qint64 done = 0;
    while (done < len) {
        const ssize_t n = sysWrite(m_fd, data + done, size_t(len - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_errno = errno;
            return -1;
        }
        if (n == 0) {
            m_errno = ENOSPC;
            return -1;
        }
        done += n;
    }
    return done;
}

bool TAtomicFile::finishTemp(QString* error)
{
    if (m_errno)
        return fail(error, cantWrite(m_target, m_errno));
    if (!stepAllowed(Step::Written))
        return fail(error, cantWrite(m_target, EIO));
    if (sysFsync(m_fd) != 0)
        return fail(error, cantWrite(m_target, errno));
    const int fd = m_fd;
    m_fd = -1;
    if (sysClose(fd) != 0)
        return fail(error, cantWrite(m_target, errno));
    if (!stepAllowed(Step::Synced))
        return fail(error, cantWrite(m_target, EIO));
    return true;
}

bool TAtomicFile::putInPlace(QString* error)
{
    const QString path = resolved(m_target);
    // The new file keeps the permissions of the one it replaces.
    if (m_hadTarget && ::chmod(QFile::encodeName(m_tmp).constData(), m_targetMode) != 0)
        return fail(error, cantWrite(m_target, errno));
    if (sysRename(QFile::encodeName(m_tmp).constData(), QFile::encodeName(path).constData()) != 0)
        return fail(error, cantWrite(m_target, errno));
    m_tmp.clear();
    QIODevice::close();
    if (m_holdFd >= 0) {
        ::close(m_holdFd);
        m_holdFd = -1;
    }
    // The new file is in place; until its folder is on the disk a power failure may still bring
    // back the old one, which the caller is told.
    if (const int err = syncFolder(QFileInfo(path).absolutePath())) {
        t_placedWithError = path;
        if (error)
            *error = QStringLiteral("文件已保存，但未能确认已写入磁盘（断电时可能恢复为保存前的内容）：") + m_target +
                     QStringLiteral("\n") + reason(err);
        return false;
    }
    return true;
}

bool TAtomicFile::commit(QString* error)
{
    if (m_tmp.isEmpty())
        return fail(error, cantWrite(m_target, EBADF));
    return finishTemp(error) && putInPlace(error);
}

void TAtomicFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    removeTemp(m_tmp);
    m_tmp.clear();
    if (m_holdFd >= 0) {
        ::close(m_holdFd);
        m_holdFd = -1;
    }
    if (isOpen())
        QIODevice::close();
}

bool TAtomicFile::WriteFile(const QString& target, const QByteArray& bytes, QString* error)
{
    TAtomicFile f(target);
    if (!f.begin(error))
        return false;
    if (f.write(bytes) != bytes.size() && !f.m_errno)
        f.m_errno = EIO;
    return f.commit(error);
}

bool TAtomicFile::Replace(const QString& target, const Builder& build, QString* error)
{
    TAtomicFile f(target);
    if (!f.begin(error))
        return false;
    // The builder opens the file by its name, and may even make it anew: what is synced is
    // whatever file the name holds once the builder is done.
    ::close(f.m_fd);
    f.m_fd = -1;
    QString why;
    if (!build(f.m_tmp, &why))
        return f.fail(error, why.isEmpty() ? cantWrite(target, EIO) : why);
    f.m_fd = ::open(QFile::encodeName(f.m_tmp).constData(), O_RDONLY | O_CLOEXEC);
    if (f.m_fd < 0)
        return f.fail(error, cantWrite(target, errno));
    f.hold();
    // The file about to be replaced is let go of once the program is idle (closeWhenIdle); it is
    // opened without waiting, as a name that is no regular file (a pipe) would make it wait.
    const int replaced = ::open(QFile::encodeName(resolved(target)).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const bool done = f.commit(error);
    if (done)
        closeWhenIdle(replaced);
    else if (replaced >= 0)
        ::close(replaced);
    return done;
}

bool TAtomicFile::CopyFile(const QString& src, const QString& target, QString* error)
{
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = ReadProblem(src, errno);
        return false;
    }
    TAtomicFile out(target);
    if (!out.begin(error))
        return false;
    while (!in.atEnd()) {
        const QByteArray buf = in.read(1 << 20);
        if (buf.isEmpty() && in.error() != QFileDevice::NoError)
            return out.fail(error, ReadProblem(src, errno));
        if (out.write(buf) != buf.size())
            break;  // the error is kept for commit
    }
    return out.commit(error);
}

bool TAtomicFile::PlacedDespiteError(const QString& target)
{
    return !t_placedWithError.isEmpty() && t_placedWithError == resolved(target);
}

int TAtomicFile::RemoveStaleTemps(const QString& folder, const QString& name)
{
    const QString file = name.isEmpty() ? QStringLiteral(".+") : QRegularExpression::escape(name);
    // What createBeside (24 random bits: at most five characters) and the key pass make, and the
    // engine's files beside them; nothing of another naming.
    const QRegularExpression own(
        QStringLiteral("^\\.(?:%1\\.[0-9a-z]{1,5}|keying-[0-9A-Za-z]{6,})\\.tmp(-journal|-wal|-shm)?$").arg(file));
    const QDir dir(folder);
    int removed = 0;
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        const QRegularExpressionMatch m = own.match(fi.fileName());
        if (!m.hasMatch())
            continue;
        if (fi.lastModified().toSecsSinceEpoch() >= g_processStart)
            continue;
        // The temporary file itself (for a journal: the file it belongs to) is not held by a
        // writer of this or another running process.
        const QString base = m.captured(1).isEmpty() ? fi.absoluteFilePath()
                                                     : fi.absoluteFilePath().chopped(m.captured(1).size());
        const int fd = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            ::close(fd);
            if (held)
                continue;
        }
        if (::unlink(QFile::encodeName(fi.absoluteFilePath()).constData()) == 0)
            ++removed;
    }
    return removed;
}
