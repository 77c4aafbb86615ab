#include "db/data_file.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <system_error>

namespace db {

namespace {

// A token of an SQL text, enough to read the head of a CREATE statement: words (keywords and
// bare names), quoted names with their quotes removed, and single punctuation characters.
struct Token {
    enum Kind { Word, Quoted, Punct, End } kind = End;
    QString text;
};

bool wordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80; }
bool wordPart(QChar c) { return wordStart(c) || c.isDigit() || c == QLatin1Char('$'); }

// Splits sql into tokens, comments and white space left out. False when a quote or a comment
// is not closed.
bool tokenize(const QString& sql, std::vector<Token>& out)
{
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const int end = int(sql.indexOf(QLatin1String("*/"), i + 2));
            if (end < 0)
                return false;
            i = end + 2;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            QString text;
            int j = i + 1;
            for (;;) {
                if (j >= n)
                    return false;
                if (sql[j] == close) {
                    // A doubled quote stands for itself (not inside brackets).
                    if (close != QLatin1Char(']') && j + 1 < n && sql[j + 1] == close) {
                        text += close;
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += sql[j++];
            }
            out.push_back({Token::Quoted, text});
            i = j + 1;
        } else if (wordStart(c)) {
            int j = i;
            while (j < n && wordPart(sql[j]))
                ++j;
            out.push_back({Token::Word, sql.mid(i, j - i)});
            i = j;
        } else {
            out.push_back({Token::Punct, QString(c)});
            ++i;
        }
    }
    return true;
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

void throwDamaged(const QString& path, const QString& why)
{
    throw Error(damagedText(path) + (why.isEmpty() ? QString() : QStringLiteral("（") + why + QStringLiteral("）")),
                damagedCode());
}

void detachQuietly(Connection& conn, const QString& alias)
{
    try {
        conn.exec(QStringLiteral("detach ") + ident(alias));
    } catch (const Error&) {
    }
}

bool containsName(const QStringList& names, const QString& name)
{
    for (const QString& n : names)
        if (sameName(n, name))
            return true;
    return false;
}

}  // namespace

int cipherCompatibility(Connection& conn)
{
    const DataSet ds = conn.query(QStringLiteral("PRAGMA cipher_settings"));
    for (int r = 0; r < ds.rowCount(); ++r) {
        const QString line = ds.value(r, 0).toString();
        if (line.contains(QLatin1String("kdf_iter")))
            return line.contains(QLatin1String("= 64000;")) ? 3 : 4;
    }
    return 0;
}

int damagedCode() { return SQLITE_CORRUPT; }

QString damagedText(const QString& path) { return QStringLiteral("文件已损坏，不能使用：") + path; }

QString inUseText(const QString& path)
{
    return QStringLiteral("文件正被其他程序使用，请关闭该程序后再试：") + path;
}

QString refusalText(const Error& e, const QString& path) { return plainText(e, path); }

bool isInUse(const Error& e)
{
    const int rc = e.code() & 0xff;
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

namespace {

// The engine's own texts start with an English word ("database or disk is full", "UNIQUE
// constraint failed"); the program's own start with Chinese text or a path.
bool engineWords(const QString& m)
{
    return !m.isEmpty() && m.at(0).unicode() < 128 && m.at(0).isLetter();
}

QString withPath(QString text, const QString& path)
{
    if (!path.isEmpty() && !text.contains(path))
        text += QLatin1Char('\n') + path;
    return text;
}

// The name after "no such table: " and the like, without a schema prefix.
QString nameAfter(const QString& m, const QString& lead)
{
    QString name = m.mid(m.indexOf(lead) + lead.size()).trimmed();
    name = name.section(QLatin1Char(' '), 0, 0);
    if (name.contains(QLatin1Char('.')))
        name = name.section(QLatin1Char('.'), -1);
    return name;
}

}  // namespace

QString plainText(const Error& e, const QString& path)
{
    const QString m = e.message();
    // The program's own words (a refusal, a failure it already put plainly) stay as they are.
    if (!m.isEmpty() && !engineWords(m) && !m.contains(QLatin1String("malformed")))
        return withPath(m, path);
    switch (e.code() & 0xff) {
    case SQLITE_FULL:
        return withPath(QStringLiteral("磁盘空间不足，请腾出磁盘空间后再试。"), path);
    case SQLITE_NOMEM:
        return withPath(QStringLiteral("内存不足，请关闭其他窗口或程序后再试。"), path);
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return withPath(QStringLiteral("文件或其所在的文件夹不能写入，请检查权限，或用“另存”保存到其他位置。"), path);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return withPath(QStringLiteral("文件正被其他程序使用，请关闭该程序后再试。"), path);
    case SQLITE_IOERR:
        return withPath(QStringLiteral("读写文件出错，请检查磁盘后再试。"), path);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return withPath(QStringLiteral("文件已损坏或不是本程序的数据文件，不能使用。"), path);
    case SQLITE_CANTOPEN:
        return withPath(QStringLiteral("无法打开文件：文件不存在，或没有读取权限。"), path);
    default:
        break;
    }
    if (m.contains(QLatin1String("no such table: ")))
        return withPath(QStringLiteral("数据文件缺少数据表【%1】，不是本程序的数据文件或已损坏。")
                            .arg(nameAfter(m, QStringLiteral("no such table: "))),
                        path);
    for (const char* lead : {"no such column: ", "has no column named "})
        if (m.contains(QLatin1String(lead)))
            return withPath(QStringLiteral("数据文件缺少数据列【%1】，不是本程序的数据文件或版本不符。")
                                .arg(nameAfter(m, QString::fromLatin1(lead))),
                            path);
    if (m.startsWith(QLatin1String("table ")) && m.endsWith(QLatin1String(" already exists")))
        return withPath(QStringLiteral("数据表【%1】已存在，未重新建立。").arg(nameAfter(m, QStringLiteral("table "))), path);
    if ((e.code() & 0xff) == SQLITE_CONSTRAINT)
        return withPath(QStringLiteral("数据重复或不完整，未能写入。"), path);
    return withPath(QStringLiteral("数据处理出错（代码 %1），数据文件可能已损坏或版本不符。").arg(e.code()), path);
}

QString plainText(const std::exception& e, const QString& path)
{
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return withPath(QStringLiteral("内存不足，请关闭其他窗口或程序后再试。"), path);
    if (const auto* dbe = dynamic_cast<const Error*>(&e))
        return plainText(*dbe, path);
    const QString m = QString::fromUtf8(e.what());
    if (engineWords(m) || m.isEmpty() || m.startsWith(QLatin1String("std::")))
        return withPath(QStringLiteral("程序内部出错，请保存工作后重新启动程序。"), path);
    return withPath(m, path);
}

namespace {

// A plain database whose header asks for a write-ahead log: every connection to it, the
// program's own read-only ones included, makes a -wal and -shm beside it.
bool logModeHeader(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(20);
    return head.size() == 20 && head.startsWith(QByteArray("SQLite format 3", 16)) &&
           (head.at(18) == 2 || head.at(19) == 2);
}

bool noLogAsked(const QString& path)
{
    return !QFileInfo::exists(path + QStringLiteral("-wal")) && !QFileInfo::exists(path + QStringLiteral("-shm")) &&
           !logModeHeader(path);
}

}  // namespace

bool nothingToPutBack(const QString& path)
{
    return noLogAsked(path) && !QFileInfo::exists(path + QStringLiteral("-journal"));
}

bool releaseLog(const QString& path)
{
    const QString wal = path + QStringLiteral("-wal"), shm = path + QStringLiteral("-shm");
    // Without a log beside it the file still goes back to the plain journal when its header asks
    // for a log (another program left it so): the save's own check of the old file would
    // otherwise make a log that this step then finds held.
    if (noLogAsked(path))
        return true;
    try {
        // Leaving the log mode needs the file to itself: the engine keeps the mode while another
        // connection holds the file, and otherwise takes the log into the file and removes it.
        Connection c = Connection::open(path, OpenMode::ReadWrite);
        c.exec(QStringLiteral("PRAGMA busy_timeout=0"));
        if (c.scalar(QStringLiteral("PRAGMA journal_mode=DELETE")).toString().compare(QLatin1String("delete"),
                                                                                      Qt::CaseInsensitive) != 0)
            return false;
    } catch (const Error&) {
        return false;
    }
    return !QFileInfo::exists(wal) && !QFileInfo::exists(shm);
}

namespace {

// A row of sqlite_stat1 as the engine writes it: counts, then the options it knows.
bool isEngineStat(const QString& stat)
{
    const QStringList parts = stat.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    bool counts = true;
    for (const QString& p : parts) {
        bool ok = false;
        const qint64 n = p.toLongLong(&ok);
        if (ok && counts && n >= 0)
            continue;
        counts = false;
        if (p == QLatin1String("unordered") || p == QLatin1String("noskipscan"))
            continue;
        if (p.startsWith(QLatin1String("sz="))) {
            const qint64 sz = p.mid(3).toLongLong(&ok);
            if (ok && sz > 0)
                continue;
        }
        return false;
    }
    return true;
}

}  // namespace

namespace {

std::function<void(const QString&)>& pageCheckHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

void notePageCheck(const QString& path)
{
    // Checks start on the threads of loads that run side by side: one at a time reaches the hook.
    static QMutex lock;
    const QMutexLocker locked(&lock);
    if (pageCheckHook())
        pageCheckHook()(path);
}

// Runs a check of the file open on conn; the engine's own stops at a fault (malformed image,
// short read) become the damaged file's error, other failures (a file locked by another writer)
// are passed on as they are.
template <class Check>
void asDamage(const QString& path, Check check)
{
    try {
        check();
    } catch (const Error& e) {
        if (e.code() == damagedCode())
            throw;
        const int rc = e.code() & 0xff;
        if (rc == SQLITE_CORRUPT || rc == SQLITE_IOERR || rc == SQLITE_NOTADB)
            throwDamaged(path, {});
        throw;
    }
}

quint32 bigEndian(const unsigned char* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }

// The header of a plain file as the engine reads it: a text encoding it knows (1 to 3; the
// engine would take any other value as its default and then fail on the first attachment), and,
// where the header's page count is current (its change counter matches), that count.
void checkHeaderOf(Connection& conn, const QString& path, qint64 pageCount)
{
    sqlite3_file* f = nullptr;
    unsigned char h[100];
    if (sqlite3_file_control(conn.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f ||
        !f->pMethods || f->pMethods->xRead(f, h, sizeof h, 0) != SQLITE_OK)
        return;  // memory, or nothing to read: the engine's own reading reports it
    if (std::memcmp(h, "SQLite format 3", 16) != 0)
        return;  // keyed: the header is read through the key (checkKeyedHeader)
    const quint32 encoding = bigEndian(h + 56);
    if (encoding < 1 || encoding > 3)
        throwDamaged(path, QStringLiteral("文件头的文本编码无效"));
    // In log mode the count in the header lags behind the log; only a file without one is compared.
    const quint32 headerPages = bigEndian(h + 28);
    if (h[18] == 1 && h[19] == 1 && headerPages != 0 && bigEndian(h + 92) == bigEndian(h + 24) &&
        qint64(headerPages) != pageCount)
        throwDamaged(path, QStringLiteral("文件头记录 %1 页，文件有 %2 页").arg(headerPages).arg(pageCount));
}

// The header of a keyed file, which only the key reads: the engine compares its text encoding
// with that of the database it is attached to, as the copy will.
void checkKeyedHeader(const QString& path, const QByteArray& key, int compatibility)
{
    Connection probe = Connection::memory();
    try {
        attach(probe, readOnlyUri(path), QStringLiteral("probe"), key, compatibility);
        probe.scalar(QStringLiteral("select count(*) from probe.sqlite_master"));
    } catch (const Error& e) {
        if (e.message().contains(QLatin1String("encoding")))
            throwDamaged(path, QStringLiteral("文件头的文本编码无效"));
        throw;
    }
}

// The checks that read little: the size against page_count x page_size, and the statistics.
void checkShapeOf(Connection& conn, const QString& path)
{
    const qint64 pageCount = conn.scalar(QStringLiteral("PRAGMA main.page_count")).toLongLong();
    const qint64 pageSize = conn.scalar(QStringLiteral("PRAGMA main.page_size")).toLongLong();
    const qint64 size = QFileInfo(path).size();
    if (size != pageCount * pageSize)
        throwDamaged(path, QStringLiteral("文件长度 %1 字节，应为 %2 字节").arg(size).arg(pageCount * pageSize));
    checkHeaderOf(conn, path, pageCount);
    if (conn.scalar(QStringLiteral("select count(*) from main.sqlite_master where type='table' and "
                                   "name='sqlite_stat1'"))
            .toLongLong() > 0) {
        Statement st(conn, QStringLiteral("select stat from main.sqlite_stat1"));
        while (st.step())
            if (!isEngineStat(st.text(0)))
                throwDamaged(path, QStringLiteral("统计数据无效：%1").arg(st.text(0)));
    }
}

// The check that reads every page.
void checkPagesOf(Connection& conn, const QString& path)
{
    const DataSet ds = conn.query(QStringLiteral("PRAGMA main.quick_check"));
    if (ds.rowCount() != 1 || ds.value(0, 0).toString() != QLatin1String("ok"))
        throwDamaged(path, QStringLiteral("页面检查未通过"));
}

}  // namespace

void checkIntact(Connection& conn, const QString& path)
{
    notePageCheck(path);
    asDamage(path, [&] {
        checkShapeOf(conn, path);
        checkPagesOf(conn, path);
    });
}

void checkShape(Connection& conn, const QString& path)
{
    asDamage(path, [&] { checkShapeOf(conn, path); });
}

void setPageCheckHook(std::function<void(const QString& path)> hook) { pageCheckHook() = std::move(hook); }

namespace {

// What tells one state of a file from another: which file the name holds, its size and the times
// of its last change (to the nanosecond; the status time cannot be set back by hand).
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};
    bool operator==(const FileStamp& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

std::optional<FileStamp> stampOf(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// The files whose pages passed, by their absolute paths, as they were then. Loads run on
// threads of their own beside the window (a project and its quota library at once): the list
// is taken under its lock.
QHash<QString, FileStamp>& intactFiles()
{
    static QHash<QString, FileStamp> files;
    return files;
}

QMutex& intactFilesLock()
{
    static QMutex lock;
    return lock;
}

}  // namespace

bool firstRefusal(const QString& path)
{
    static QHash<QString, std::optional<FileStamp>> told;
    const QString key = QFileInfo(path).absoluteFilePath();
    const std::optional<FileStamp> now = stampOf(path);
    const auto it = told.constFind(key);
    if (it != told.cend() && *it == now)
        return false;
    told.insert(key, now);
    return true;
}

bool knownIntact(const QString& path)
{
    const QString key = QFileInfo(path).absoluteFilePath();
    std::optional<FileStamp> passed;
    {
        const QMutexLocker lock(&intactFilesLock());
        const auto it = intactFiles().constFind(key);
        if (it == intactFiles().cend())
            return false;
        passed = *it;
    }
    return stampOf(path) == passed;
}

void noteIntact(const QString& path)
{
    if (const std::optional<FileStamp> stamp = stampOf(path)) {
        const QString key = QFileInfo(path).absoluteFilePath();
        const QMutexLocker lock(&intactFilesLock());
        intactFiles().insert(key, *stamp);
    }
}

// A plain file's bytes, read once with ordinary reads and then only read: the buffer is given
// read-only to the engine, which neither copies nor frees it, so it must outlive every
// connection that reads it.
// The buffer is mapped on its own rather than taken from the heap: whichever thread reads it, its
// room goes back to the system when it is freed. From the heap, a buffer of tens of megabytes
// read on another thread stays in that thread's arena after it is freed, beside the window.
struct FileImage {
    unsigned char* bytes = nullptr;
    qint64 size = 0;
    std::optional<FileStamp> stamp;  // the file as it was before it was read
    FileImage() = default;
    FileImage(const FileImage&) = delete;
    FileImage& operator=(const FileImage&) = delete;
    ~FileImage()
    {
        if (bytes)
            ::munmap(bytes, size_t(size));
    }
    bool allocate(qint64 n)
    {
        // Its pages are all written at once: they are made in one call, not one fault each.
        void* p = ::mmap(nullptr, size_t(n), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (p == MAP_FAILED)
            return false;
        bytes = static_cast<unsigned char*>(p);
        size = n;
        return true;
    }
};

namespace {

// Reads the whole plain file open on src (inside src's read transaction, so no writer of the
// engine can change it meanwhile) through the engine's own handle of it: a second handle of
// this process on the file, once closed, would drop the engine's locks on it. A size that
// differs from page_count x page_size, or a read that ends short, is a damaged file. Null when
// the file is to be read in place: it keeps part of its content in a write-ahead log, which its
// bytes alone do not hold, or it is too large to be held in memory whole.
std::shared_ptr<FileImage> readImage(Connection& src, const QString& path)
{
    auto img = std::make_shared<FileImage>();
    img->stamp = stampOf(path);
    sqlite3_file* f = nullptr;
    if (sqlite3_file_control(src.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f ||
        !f->pMethods)
        return nullptr;
    const qint64 pageCount = src.scalar(QStringLiteral("PRAGMA main.page_count")).toLongLong();
    const qint64 pageSize = src.scalar(QStringLiteral("PRAGMA main.page_size")).toLongLong();
    sqlite3_int64 size = 0;
    if (f->pMethods->xFileSize(f, &size) != SQLITE_OK)
        throwDamaged(path, QStringLiteral("无法读取文件长度"));
    if (size != pageCount * pageSize)
        throwDamaged(path, QStringLiteral("文件长度 %1 字节，应为 %2 字节").arg(size).arg(pageCount * pageSize));
    // A file larger than any the program writes is read in place, page by page, rather than
    // held whole in memory. Bytes 18 and 19 of the header are 1 for a file without a log.
    constexpr qint64 largestImage = qint64(512) << 20;
    unsigned char header[100];
    if (size > largestImage || f->pMethods->xRead(f, header, sizeof header, 0) != SQLITE_OK || header[18] != 1 ||
        header[19] != 1)
        return nullptr;
    if (size == 0 || !img->allocate(size))
        return nullptr;
    // The chunks are read by a few threads at once: copying the bytes into the buffer is most of
    // the time the read takes, and it is a good part of the time the opening waits for. They all
    // read through the engine's handle, whose reads are positional and keep no state of their
    // own (beyond the number of the last error).
    constexpr qint64 chunk = 4 << 20;
    const qint64 chunks = (size + chunk - 1) / chunk;
    std::atomic<qint64> next{0};
    std::atomic<bool> failed{false};
    const auto readChunks = [&] {
        for (qint64 i = next++; i < chunks && !failed; i = next++) {
            const qint64 at = i * chunk;
            const int n = int(std::min(chunk, size - at));
            if (f->pMethods->xRead(f, img->bytes + at, n, at) != SQLITE_OK)
                failed = true;
        }
    };
    std::vector<std::thread> helpers;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned k = 1; k < std::min(4u, cores) && qint64(k) < chunks; ++k) {
        try {
            helpers.emplace_back(readChunks);
        } catch (const std::system_error&) {
            break;  // the threads there are read it all
        }
    }
    readChunks();
    for (std::thread& t : helpers)
        t.join();
    if (failed)
        throwDamaged(path, QStringLiteral("读取文件时长度不足 %1 字节").arg(size));
    return img;
}

// Opens the image on conn as schema, read-only; the engine reads the caller's buffer in place.
void openImage(Connection& conn, const char* schema, const FileImage& img)
{
    const int rc = sqlite3_deserialize(conn.handle(), schema, img.bytes, img.size,
                                       img.size, SQLITE_DESERIALIZE_READONLY);
    if (rc != SQLITE_OK)
        throw Error(QStringLiteral("无法打开文件的内存映像"), rc);
}

}  // namespace

struct PageCheck::Stamp {
    std::optional<FileStamp> before;
    timespec taken{};  // when the check started
};

namespace {

timespec now()
{
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

// Both times of the file's last change lie a second or more before `when`: a change since then
// has a later time, whatever the tick of the file system's clock.
bool settledBefore(const FileStamp& s, const timespec& when)
{
    return s.mtime.tv_sec + 1 < when.tv_sec && s.ctime.tv_sec + 1 < when.tv_sec;
}

// The file holds exactly the bytes of the image.
bool sameBytes(const QString& path, const FileImage& img)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() != img.size)
        return false;
    // One buffer for the whole file, small enough to stay in the processor's caches and to be
    // taken from the heap: a block that the allocator maps on its own would, once freed, raise
    // its threshold for mapping blocks for the rest of the run.
    constexpr qint64 chunk = 64 << 10;
    QByteArray buf(chunk, Qt::Uninitialized);
    for (qint64 at = 0; at < img.size; at += chunk) {
        const qint64 n = std::min(chunk, img.size - at);
        if (f.read(buf.data(), n) != n || std::memcmp(buf.constData(), img.bytes + at, size_t(n)) != 0)
            return false;
    }
    return true;
}

}  // namespace

PageCheck::PageCheck(Connection&& conn, const QString& path)
    : m_conn(std::move(conn)), m_path(path), m_stamp(std::make_unique<Stamp>(Stamp{stampOf(path), now()}))
{
    start();
}

PageCheck::PageCheck(std::shared_ptr<const FileImage> image, const QString& path)
    : m_image(std::move(image)), m_path(path), m_stamp(std::make_unique<Stamp>(Stamp{m_image->stamp, now()}))
{
    m_conn = Connection::memory();
    openImage(m_conn, "main", *m_image);
    start();
}

void PageCheck::start()
{
    notePageCheck(m_path);
    m_thread = std::thread([this] {
        try {
            asDamage(m_path, [&] {
                // The check reads each page about once, beside a copy that reads the file too:
                // a small page cache keeps it in the processor's caches instead of allocating
                // a copy of the file.
                m_conn.exec(QStringLiteral("PRAGMA main.cache_size = 64"));
                checkPagesOf(m_conn, m_path);
            });
            // The image is compared with the file here, beside the copy, rather than by the
            // caller once the copy is done: reading the file again takes as long as a good part
            // of the copy. A change after it still shows in the stamp that wait() compares.
            if (m_image)
                m_sameBytes = sameBytes(m_path, *m_image);
        } catch (...) {
            m_error = std::current_exception();
        }
    });
}

PageCheck::~PageCheck()
{
    if (m_thread.joinable())
        m_thread.join();
}

void PageCheck::wait()
{
    if (m_thread.joinable())
        m_thread.join();
    // Closed here, on the thread that opened it.
    m_conn.close();
    if (m_error)
        std::rethrow_exception(m_error);
    // Only what was checked counts: a file changed meanwhile is checked again next time. The
    // times of a change are kept only to the tick of the system's clock, so a change right after
    // the file was looked at may leave its stamp as it was: an image is compared with the file's
    // bytes, and a file read in place counts only when its last change lies well before.
    if (!m_stamp->before || stampOf(m_path) != m_stamp->before)
        return;
    if (m_image ? m_sameBytes : settledBefore(*m_stamp->before, m_stamp->taken))
        noteIntact(m_path);
}

void requireTables(Connection& conn, const QString& path, const std::vector<TableShape>& shapes, const QString& schema)
{
    for (const TableShape& shape : shapes) {
        const QString type = conn.scalar(QStringLiteral("select type from %1.sqlite_master where name=?1 collate nocase "
                                                        "and type in ('table','view')")
                                             .arg(ident(schema)),
                                         {shape.table})
                                 .toString();
        if (type != QLatin1String("table"))
            throwDamaged(path, type.isEmpty() ? QStringLiteral("缺少数据表 %1").arg(shape.table)
                                              : QStringLiteral("%1 不是数据表").arg(shape.table));
        if (shape.columns.isEmpty())
            continue;
        const QStringList have = conn.columns(shape.table, schema);
        for (const QString& c : shape.columns)
            if (!containsName(have, c))
                throwDamaged(path, QStringLiteral("数据表 %1 缺少列 %2").arg(shape.table, c));
    }
}

void requireNoViews(Connection& conn, const QString& path)
{
    const QString view =
        conn.scalar(QStringLiteral("select name from main.sqlite_master where type='view' limit 1")).toString();
    if (!view.isEmpty())
        throwDamaged(path, QStringLiteral("%1 不是数据表").arg(view));
}

Connection openChecked(const QString& path, const std::vector<TableShape>& shapes, OpenMode mode, const QByteArray& key)
{
    Connection c = Connection::open(path, mode, key);
    checkIntact(c, path);
    if (!key.isEmpty())
        checkKeyedHeader(path, key, cipherCompatibility(c));
    requireTables(c, path, shapes);
    return c;
}

void attachChecked(Connection& conn, const QString& path, const QString& alias, const std::vector<TableShape>& shapes)
{
    openChecked(path, shapes);
    attach(conn, readOnlyUri(path), alias);
    try {
        requireTables(conn, path, shapes, alias);
    } catch (...) {
        detachQuietly(conn, alias);
        throw;
    }
}

bool isPlainCreate(const QString& sql, const QString& type, const QString& name, const QString& table)
{
    std::vector<Token> t;
    if (!tokenize(sql, t))
        return false;
    // One statement: a ';' may only end the text.
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].kind == Token::Punct && t[i].text == QLatin1String(";") && i + 1 != t.size())
            return false;
    size_t p = 0;
    auto word = [&](const char* w) {
        if (p < t.size() && t[p].kind == Token::Word && sameName(t[p].text, QLatin1String(w))) {
            ++p;
            return true;
        }
        return false;
    };
    auto punct = [&](const char* c) {
        if (p < t.size() && t[p].kind == Token::Punct && t[p].text == QLatin1String(c)) {
            ++p;
            return true;
        }
        return false;
    };
    auto isName = [&](size_t i) { return i < t.size() && (t[i].kind == Token::Word || t[i].kind == Token::Quoted); };
    auto isDot = [&](size_t i) { return i < t.size() && t[i].kind == Token::Punct && t[i].text == QLatin1String("."); };
    // A name as written; of schema prefixes only "main" (where the copy creates it anyway).
    auto nameIs = [&](const QString& expected) {
        if (isName(p) && isDot(p + 1) && sameName(t[p].text, QLatin1String("main")))
            p += 2;
        if (p >= t.size() || (t[p].kind != Token::Word && t[p].kind != Token::Quoted) || !sameName(t[p].text, expected))
            return false;
        ++p;
        return !isDot(p);
    };

    if (!word("CREATE"))
        return false;
    if (type == QLatin1String("table")) {
        if (!word("TABLE"))
            return false;
    } else if (type == QLatin1String("index")) {
        word("UNIQUE");
        if (!word("INDEX"))
            return false;
    } else {
        return false;
    }
    if (word("IF") && !(word("NOT") && word("EXISTS")))
        return false;
    if (!nameIs(name))
        return false;
    if (type == QLatin1String("index") && !(word("ON") && nameIs(table)))
        return false;
    // The column list follows; CREATE TABLE ... AS SELECT is refused here.
    return punct("(");
}

namespace {

// The layout of the file open on src, already checked.
FileLayout layoutOf(Connection& src, const QString& path, const QByteArray& key, const QStringList& skipTables,
                    bool refuseViews)
{
    FileLayout out;
    if (refuseViews)
        requireNoViews(src, path);
    // Tables before indexes; automatic key indexes have no text, and the engine's own tables
    // (sqlite_sequence, statistics) are not definitions to take.
    const DataSet ds = src.query(QStringLiteral(
        "select type, name, tbl_name, sql from main.sqlite_master where type in ('table','index') "
        "and name not like 'sqlite\\_%' escape '\\' and ifnull(sql,'')<>'' order by type desc, rowid"));
    for (int r = 0; r < ds.rowCount(); ++r) {
        SchemaItem it;
        it.type = ds.text(r, QStringLiteral("type"));
        it.name = ds.text(r, QStringLiteral("name"));
        it.table = it.type == QLatin1String("table") ? it.name : ds.text(r, QStringLiteral("tbl_name"));
        it.sql = ds.text(r, QStringLiteral("sql"));
        if (containsName(skipTables, it.table))
            continue;
        if (!isPlainCreate(it.sql, it.type, it.name, it.table))
            throwDamaged(path, QStringLiteral("%1 的定义不是可接受的建表或建索引语句").arg(it.name));
        if (it.type == QLatin1String("table"))
            out.tables << it.name;
        out.items.push_back(std::move(it));
    }
    out.hasSequence = src.tableExists(QStringLiteral("sqlite_sequence"));
    out.cipherCompatibility = key.isEmpty() ? 0 : cipherCompatibility(src);
    if (!key.isEmpty())
        checkKeyedHeader(path, key, out.cipherCompatibility);
    return out;
}

}  // namespace

FileLayout readLayout(const QString& path, const QByteArray& key, const QStringList& skipTables, bool refuseViews,
                      bool checkPages)
{
    // A file whose schema cannot even be read is reported as damaged by open itself.
    Connection src = Connection::open(path, OpenMode::ReadOnly, key);
    if (checkPages)
        checkIntact(src, path);
    else
        checkShape(src, path);
    return layoutOf(src, path, key, skipTables, refuseViews);
}

struct CopySource::Data {
    QString path;
    Connection src;  // a keyed file's, or one read in place; closed when its bytes were read
    std::shared_ptr<const FileImage> image;
    FileLayout layout;
};

CopySource::CopySource() : d(std::make_unique<Data>()) {}
CopySource::CopySource(CopySource&&) noexcept = default;
CopySource& CopySource::operator=(CopySource&&) noexcept = default;
CopySource::~CopySource() = default;

CopySource CopySource::read(const QString& path, const CopyOptions& opt)
{
    CopySource s;
    Data& d = *s.d;
    d.path = path;
    d.src = Connection::open(path, OpenMode::ReadOnly, opt.key);
    // A plain file is read once into memory, while the layout is read in the same read
    // transaction: the page check and the copy then both read that one image, so the check
    // covers exactly the bytes that are copied and no page is read from the file twice. A keyed
    // file is read through the engine, which decrypts it page by page.
    {
        Transaction snapshot(d.src);
        checkShape(d.src, path);
        d.layout = layoutOf(d.src, path, opt.key, opt.skipTables, opt.refuseViews);
        if (opt.key.isEmpty())
            asDamage(path, [&] { d.image = readImage(d.src, path); });
        snapshot.commit();
    }
    if (d.image)
        d.src.close();
    return s;
}

ImageReader ImageReader::on(std::shared_ptr<const FileImage> image)
{
    ImageReader r;
    if (!image)
        return r;
    r.m_image = std::move(image);
    r.m_conn = Connection::memory();
    openImage(r.m_conn, "main", *r.m_image);
    return r;
}

ImageReader CopySource::imageReader() const { return ImageReader::on(d->image); }

ImageReader ImageReader::another() const { return m_conn.isOpen() ? on(m_image) : ImageReader(); }

void copyFileInto(Connection& target, const QString& path, const CopyOptions& opt)
{
    if (!target.isOpen())
        throw Error(QStringLiteral("目标数据库未打开"), SQLITE_MISUSE);
    if (target.inTransaction())
        throw Error(QStringLiteral("目标数据库有未完成的事务"), SQLITE_MISUSE);
    copyFileInto(target, CopySource::read(path, opt), opt);
}

void copyFileInto(Connection& target, CopySource&& source, const CopyOptions& opt)
{
    if (!target.isOpen())
        throw Error(QStringLiteral("目标数据库未打开"), SQLITE_MISUSE);
    if (target.inTransaction())
        throw Error(QStringLiteral("目标数据库有未完成的事务"), SQLITE_MISUSE);
    CopySource::Data& d = *source.d;
    const QString& path = d.path;
    const std::shared_ptr<const FileImage> image = d.image;
    const FileLayout& layout = d.layout;
    // Reading every page of the file takes about as long as copying its rows: it runs beside the
    // copy, and the copy is kept only once the file passed. A damaged file is reported as
    // damaged, not by the statement its damage broke.
    std::optional<PageCheck> pagesHeld;
    if (image)
        pagesHeld.emplace(image, path);
    else
        pagesHeld.emplace(std::move(d.src), path);
    PageCheck& pages = *pagesHeld;

    // A plain file is attached with an empty key: a bare ATTACH would take the main database's key.
    const QString alias = QStringLiteral("fromdata");
    if (image) {
        attach(target, QStringLiteral(":memory:"), alias);
        try {
            openImage(target, "fromdata", *image);
        } catch (...) {
            detachQuietly(target, alias);
            throw;
        }
    } else {
        attach(target, readOnlyUri(path), alias, opt.key, layout.cipherCompatibility);
    }
    // The engine reads the image in place until it is detached: should the detach fail, the
    // image is kept for the life of the process rather than freed under the connection.
    const auto detach = [&] {
        try {
            target.exec(QStringLiteral("detach ") + ident(alias));
        } catch (const Error&) {
            // Only an image the connection still reads is kept; a refused file leaves nothing.
            bool attached = true;
            try {
                const DataSet dbs = target.query(QStringLiteral("PRAGMA database_list"));
                attached = false;
                for (int r = 0; r < dbs.rowCount(); ++r)
                    attached = attached || sameName(dbs.text(r, QStringLiteral("name")), alias);
            } catch (const Error&) {
            }
            if (image && attached)
                new std::shared_ptr<const FileImage>(image);
        }
    };
    try {
        // A target that watches none of its tables is spared the look at each row copied in.
        const PreUpdatesOff quiet(target, false);
        Transaction t(target);
        for (const SchemaItem& it : layout.items) {
            try {
                // One prepared statement: a text holding a second one is refused by prepare.
                Statement st(target, it.sql);
                st.exec();
            } catch (const Error& e) {
                // A definition the engine refuses marks a damaged file; the text stays out of the message.
                if ((e.code() & 0xff) == SQLITE_ERROR || (e.code() & 0xff) == SQLITE_CORRUPT)
                    throwDamaged(path, QStringLiteral("%1 的定义无法建立").arg(it.name));
                throw Error(plainText(e, path), e.code(), it.sql);
            }
            const DataSet made = target.query(
                QStringLiteral("select type, tbl_name from main.sqlite_master where name=?1 collate nocase"), {it.name});
            if (made.rowCount() != 1 || made.text(0, QStringLiteral("type")) != it.type ||
                !sameName(made.text(0, QStringLiteral("tbl_name")), it.table))
                throwDamaged(path, QStringLiteral("%1 的定义不是可接受的建表或建索引语句").arg(it.name));
        }
        for (const QString& tbl : layout.tables) {
            const QString sql = QStringLiteral("insert into main.%1 select * from fromdata.%1").arg(ident(tbl));
            try {
                target.exec(sql, {});
            } catch (const Error& e) {
                if (!opt.onRowError)
                    throw Error(QStringLiteral("复制表 %1 失败：%2").arg(tbl, plainText(e)), e.code(), sql);
                // A row the damage of the file broke is no row error: the damage is reported.
                pages.wait();
                opt.onRowError(tbl, sql, e);
            }
        }
        // Counters of autoincrement keys continue where the file left them.
        if (layout.hasSequence && target.tableExists(QStringLiteral("sqlite_sequence"))) {
            target.exec(QStringLiteral("delete from main.sqlite_sequence"), {});
            target.exec(QStringLiteral("insert into main.sqlite_sequence(name,seq) "
                                       "select name,seq from fromdata.sqlite_sequence "
                                       "where name in (select name from main.sqlite_master where type='table')"), {});
        }
        if (opt.beforeCommit)
            opt.beforeCommit(target);
        pages.wait();
        t.commit();
    } catch (...) {
        detach();
        pages.wait();
        throw;
    }
    detach();
}

}  // namespace db
