#include "atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TAtomicFile::StepHook g_hook;

bool stepAllowed(TAtomicFile::Step s) { return !g_hook || g_hook(s); }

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
    default:
        return QString::fromLocal8Bit(std::strerror(err));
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

bool syncFolder(const QString& dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

}  // namespace

TAtomicFile::TAtomicFile(const QString& target) : m_target(target) {}

TAtomicFile::~TAtomicFile() { discard(); }

void TAtomicFile::setStepHook(StepHook hook) { g_hook = std::move(hook); }

QString TAtomicFile::WriteProblem(const QString& target, int err) { return cantWrite(target, err); }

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
    const QString problem = TargetProblem(m_target);
    if (!problem.isEmpty())
        return fail(error, problem);
    const QString path = resolved(m_target);
    struct stat st;
    m_hadTarget = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    m_targetMode = m_hadTarget ? unsigned(st.st_mode & 07777) : 0;
    m_fd = createBeside(path, &m_tmp);
    if (m_fd < 0)
        return fail(error, cantWrite(m_target, errno));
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
        const ssize_t n = ::write(m_fd, data + done, size_t(len - done));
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
    if (::fsync(m_fd) != 0)
        return fail(error, cantWrite(m_target, errno));
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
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
    if (::rename(QFile::encodeName(m_tmp).constData(), QFile::encodeName(path).constData()) != 0)
        return fail(error, cantWrite(m_target, errno));
    m_tmp.clear();
    QIODevice::close();
    syncFolder(QFileInfo(path).absolutePath());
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
    return f.commit(error);
}

bool TAtomicFile::CopyFile(const QString& src, const QString& target, QString* error)
{
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法读取文件：") + src + QStringLiteral("\n") + in.errorString();
        return false;
    }
    TAtomicFile out(target);
    if (!out.begin(error))
        return false;
    while (!in.atEnd()) {
        const QByteArray buf = in.read(1 << 20);
        if (buf.isEmpty() && in.error() != QFileDevice::NoError)
            return out.fail(error, QStringLiteral("无法读取文件：") + src + QStringLiteral("\n") + in.errorString());
        if (out.write(buf) != buf.size())
            break;  // the error is kept for commit
    }
    return out.commit(error);
}
