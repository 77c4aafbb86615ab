/*
 * Gives tests a temporary program folder, a cleared message sink and helpers for files, size
 * limits and timeouts. TestEnvironment prepares a folder for the whole run, and TarvoTest switches
 * to a new one for each test. Both link sysdata to a single data copy, made on first use and
 * shared until TestEnvironment::TearDown deletes it.
 */
#include "test_support.h"
#include <cstdlib>
#include <cstdio>
#include <chrono>
#include <thread>
#include <mutex>
#include <condition_variable>

#include "app_paths.h"
#include "db/database.h"
#include "progress.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <sqlite3.h>

#include <csignal>
#include <sys/resource.h>

namespace {
ScriptedMessages g_messages;
}

ScriptedMessages& messages() { return g_messages; }

namespace {

// This test program's own copy of the built data folder: tests running side by side never share
// one file (a reader would find another test's write in progress), and nothing a test does
// reaches the built folder.
std::unique_ptr<QTemporaryDir>& dataCopy()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

// Recurses into folders and stops at the first failure, leaving what was already copied.
// QFile::copy does not overwrite, so the target must not hold the same files yet.
bool copyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        const QString target = to + QLatin1Char('/') + e.fileName();
        if (e.isDir() ? !copyTree(e.filePath(), target) : !QFile::copy(e.filePath(), target))
            return false;
    }
    return true;
}

}  // namespace

QString testDataFolder()
{
    if (!dataCopy()) {
        auto dir = std::make_unique<QTemporaryDir>();
        const QString copy = dir->path() + QStringLiteral("/sysdata");
        if (!dir->isValid() || !copyTree(QStringLiteral(TARVO_SYSDATA_DIR), copy)) {
            std::fprintf(stderr, "cannot copy the data folder %s\n", TARVO_SYSDATA_DIR);
            std::exit(1);
        }
        // Stored only once the copy is complete, so later calls never get a partial one.
        dataCopy() = std::move(dir);
    }
    return dataCopy()->path() + QStringLiteral("/sysdata");
}

namespace {

void makeProgramFolder(const QString& dir)
{
    AppPaths::setProgramDir(dir);
    AppPaths::setUserDir({});
    // The program's own data folder, linked: a test that needs another removes the link.
    QFile::link(testDataFolder(), dir + QStringLiteral("/sysdata"));
}
}  // namespace

void TestEnvironment::SetUp()
{
    TMessageBox::setSink(&g_messages);
    // Never the folder of the test program (bin/, where a hand-run program writes its files).
    m_dir = std::make_unique<QTemporaryDir>();
    makeProgramFolder(m_dir->path());
}

void TestEnvironment::TearDown()
{
    TMessageBox::setSink(nullptr);
    // The folder holding the link goes first, then the data copy it points to.
    m_dir.reset();
    dataCopy().reset();
}

void TarvoTest::SetUp()
{
    g_messages.clear();
    // Set again for each test, since an earlier one may have changed it.
    g_messages.defaultAnswer = MsgResult::Yes;
    TMessageBox::setSink(&g_messages);
    m_dir = std::make_unique<QTemporaryDir>();
    // A fatal failure here makes GoogleTest skip the test body.
    ASSERT_TRUE(m_dir->isValid());
    makeProgramFolder(m_dir->path());
}

void TarvoTest::TearDown() { m_dir.reset(); }

QString TarvoTest::programDir() const { return m_dir->path(); }

QString TarvoTest::sysdataSource(const QString& relative) const
{
    return testDataFolder() + QLatin1Char('/') + relative;
}

// Lowers only the soft limit: the hard one stays, so the destructor can raise the soft limit again
// without privileges.
FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit r;
    getrlimit(RLIMIT_FSIZE, &r);
    m_soft = r.rlim_cur;
    r.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &r);
}

FileSizeLimit::~FileSizeLimit()
{
    struct rlimit r;
    getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = rlim_t(m_soft);
    setrlimit(RLIMIT_FSIZE, &r);
    // Restored after the limit, so no write meets the low limit with the old handler in place.
    std::signal(SIGXFSZ, m_handler);
}

QStringList folderEntries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void writeTextFile(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text.toUtf8());
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void allowSchemaWrites(db::Connection& conn)
{
    // The 0 switches defensive mode off for this connection; the null pointer means the resulting
    // state is not reported back.
    sqlite3_db_config(conn.handle(), SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
}

QString systemSqlcipherTool() { return QStandardPaths::findExecutable(QStringLiteral("sqlcipher")); }

QByteArray runSystemSqlcipher(const QString& path, const QByteArray& script)
{
    QProcess p;
    p.start(systemSqlcipherTool(), {path});
    p.write(script);
    // Sends end of input, so the tool stops waiting for more script and can exit.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return p.readAllStandardOutput().trimmed();
}

// An empty file still hashes to 32 bytes, so it differs from one that cannot be opened.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

struct Watchdog::State {
    std::string what;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

Watchdog::Watchdog(std::string what, int seconds) : m(std::make_unique<State>())
{
    m->what = std::move(what);
    m->thread = std::thread([s = m.get(), seconds] {
        std::unique_lock<std::mutex> lock(s->mutex);
        // The predicate ignores spurious wakeups and returns at once if the guarded step finished
        // before this thread began waiting.
        if (!s->done.wait_for(lock, std::chrono::seconds(seconds), [s] { return s->finished; })) {
            std::fprintf(stderr, "\nFAILED: %s did not finish within %d s\n", s->what.c_str(), seconds);
            std::fflush(stderr);
            // Ends the process without running destructors or exit handlers, which could block on
            // the hung step.
            std::_Exit(1);
        }
    });
}

Watchdog::~Watchdog()
{
    {
        // Setting the flag under the mutex keeps the notification from falling between the
        // waiter's check and its sleep.
        std::lock_guard<std::mutex> lock(m->mutex);
        m->finished = true;
    }
    m->done.notify_all();
    // The thread uses State through a raw pointer, so it must end before m is freed.
    m->thread.join();
}
