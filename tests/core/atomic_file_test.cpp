// The one writer of files: a failure at any point (a full disk, a refusal between the steps)
// leaves the target byte for byte as it was and nothing beside it; write-protected targets are
// refused; permissions and links of the replaced file are kept.

#include "app_paths.h"
#include "atomic_file.h"
#include "file_system_utils.h"
#include "test_support.h"
#include "time_scale.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The system calls that make a replace safe, as the system sees them: this program's own fsync
// and rename stand before the C library's, record what they were asked while a test traces,
// and make the call. A writer that left out a call, or only told its seam about it, is caught.
namespace trace {
std::atomic<bool> on{false};
std::mutex lock;
std::vector<std::string> calls;
void note(std::string call)
{
    if (!on)
        return;
    const std::lock_guard<std::mutex> hold(lock);
    calls.push_back(std::move(call));
}
}  // namespace trace

extern "C" int fsync(int fd)
{
    using Real = int (*)(int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat st;
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    const int rc = real(fd);
    trace::note(folder ? "fsync folder" : "fsync file");
    return rc;
}

extern "C" int rename(const char* from, const char* to)
{
    using Real = int (*)(const char*, const char*);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "rename"));
    const int rc = real(from, to);
    trace::note("rename");
    return rc;
}

namespace {

class AtomicFileTest : public TarvoTest {
protected:
    QString dir() const { return programDir() + QStringLiteral("/out"); }
    QString target() const { return dir() + QStringLiteral("/文件'A.txt"); }
    void SetUp() override
    {
        TarvoTest::SetUp();
        QDir().mkpath(dir());
        writeTextFile(target(), QStringLiteral("旧的内容"));
        old = fileBytes(target());
    }
    void TearDown() override
    {
        TAtomicFile::setStepHook({});
        TAtomicFile::setCallHook({});
        TarvoTest::TearDown();
    }
    void expectOldAndAlone()
    {
        EXPECT_EQ(fileBytes(target()), old);
        EXPECT_EQ(folderEntries(dir()), QStringList{QFileInfo(target()).fileName()});
    }
    QByteArray old;
};

// The ways of writing, each given the new content.
struct Way {
    const char* name;
    std::function<bool(const QString& target, const QByteArray& bytes, QString* error)> write;
    std::function<void(const QByteArray& bytes)> prepare = {};  // before the disk is full
};

QString copySource() { return AppPaths::programDir() + QStringLiteral("/source.bin"); }

bool run(const Way& w, const QString& target, const QByteArray& bytes, QString* error, qint64 limit = 0)
{
    if (w.prepare)
        w.prepare(bytes);
    if (!limit)
        return w.write(target, bytes, error);
    FileSizeLimit full(limit);
    return w.write(target, bytes, error);
}

const std::vector<Way>& ways()
{
    static const std::vector<Way> all = {
        {"whole", [](const QString& t, const QByteArray& b, QString* e) { return TAtomicFile::WriteFile(t, b, e); }},
        {"stream",
         [](const QString& t, const QByteArray& b, QString* e) {
             TAtomicFile f(t);
             if (!f.begin(e))
                 return false;
             for (qsizetype i = 0; i < b.size(); i += 1000)
                 f.write(b.mid(i, 1000));
             return f.commit(e);
         }},
        {"builder",
         [](const QString& t, const QByteArray& b, QString* e) {
             return TAtomicFile::Replace(
                 t,
                 [&](const QString& tmp, QString* why) {
                     QFile f(tmp);
                     if (!f.open(QIODevice::WriteOnly) || f.write(b) != b.size() || !f.flush()) {
                         *why = f.errorString();
                         return false;
                     }
                     return true;
                 },
                 e);
         }},
        {"copy", [](const QString& t, const QByteArray&, QString* e) { return TAtomicFile::CopyFile(copySource(), t, e); },
         [](const QByteArray& b) {
             QFile f(copySource());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             ASSERT_EQ(f.write(b), b.size());
         }},
    };
    return all;
}

QByteArray bigContent() { return QByteArray(300000, 'x') + QByteArray("尾"); }

}  // namespace

TEST_F(AtomicFileTest, EveryWayReplacesTheTargetWhole)
{
    for (const Way& w : ways()) {
        SCOPED_TRACE(w.name);
        const QByteArray bytes = bigContent() + w.name;
        QString error;
        ASSERT_TRUE(run(w, target(), bytes, &error)) << error.toStdString();
        EXPECT_EQ(fileBytes(target()), bytes);
        EXPECT_EQ(folderEntries(dir()).size(), 1);
    }
}

TEST_F(AtomicFileTest, AFullDiskLeavesTheTargetAsItWasAndSaysSo)
{
    // Qt's QSaveFile reports success here and puts a truncated file in place.
    for (const Way& w : ways()) {
        SCOPED_TRACE(w.name);
        QString error;
        EXPECT_FALSE(run(w, target(), bigContent(), &error, 64 * 1024));
        EXPECT_TRUE(error.contains(QStringLiteral("磁盘空间不足")) || w.name == std::string("builder")) << error.toStdString();
        EXPECT_TRUE(error.contains(target()) || w.name == std::string("builder")) << error.toStdString();
        expectOldAndAlone();
    }
}

TEST_F(AtomicFileTest, AStopBetweenAnyTwoStepsLeavesTheOldFile)
{
    for (const Way& w : ways())
        for (const auto step : {TAtomicFile::Step::Created, TAtomicFile::Step::Written, TAtomicFile::Step::Synced}) {
            SCOPED_TRACE(std::string(w.name) + " step " + std::to_string(int(step)));
            TAtomicFile::setStepHook([&](TAtomicFile::Step s) { return s != step; });
            QString error;
            EXPECT_FALSE(run(w, target(), bigContent(), &error));
            EXPECT_FALSE(error.isEmpty());
            expectOldAndAlone();
        }
    // The steps come in this order and each is passed once.
    std::vector<TAtomicFile::Step> seen;
    TAtomicFile::setStepHook([&](TAtomicFile::Step s) {
        seen.push_back(s);
        return true;
    });
    ASSERT_TRUE(TAtomicFile::WriteFile(target(), "新", nullptr));
    EXPECT_EQ(seen, (std::vector<TAtomicFile::Step>{TAtomicFile::Step::Created, TAtomicFile::Step::Written,
                                                    TAtomicFile::Step::Synced}));
    EXPECT_EQ(fileBytes(target()), QByteArray("新"));
}

TEST_F(AtomicFileTest, AWriteProtectedTargetIsRefusedAndStaysWriteProtected)
{
    QFile::setPermissions(target(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    for (const Way& w : ways()) {
        SCOPED_TRACE(w.name);
        QString error;
        EXPECT_FALSE(run(w, target(), "新", &error));
        EXPECT_TRUE(error.contains(QStringLiteral("只读"))) << error.toStdString();
        expectOldAndAlone();
        EXPECT_EQ(QFile::permissions(target()) & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther),
                  QFile::Permissions());
    }
    // A folder is no file to write either.
    QString error;
    EXPECT_FALSE(TAtomicFile::WriteFile(dir(), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(AtomicFileTest, TheNewFileKeepsThePermissionsAndLinksOfTheOldOne)
{
    const auto modeOf = [](const QString& path) {
        return QFile::permissions(path) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                           QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                           QFile::ExeOther);
    };
    QFile::setPermissions(target(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    ASSERT_TRUE(TAtomicFile::WriteFile(target(), "新", nullptr));
    EXPECT_EQ(modeOf(target()), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    // A link stays a link; the file it names gets the content.
    const QString link = programDir() + QStringLiteral("/link.txt");
    ASSERT_TRUE(QFile::link(target(), link));
    ASSERT_TRUE(TAtomicFile::WriteFile(link, "经由链接", nullptr));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(fileBytes(target()), QByteArray("经由链接"));
}

TEST_F(AtomicFileTest, FolderCopiesThroughTheFileFunctionsAreAllOrNothingToo)
{
    const QString src = programDir() + QStringLiteral("/src.bin");
    writeTextFile(src, QString(bigContent()));
    bool ok = true;
    {
        FileSizeLimit full(64 * 1024);
        ok = TFileSystemUtils::CopyFile(src, target(), false);
    }
    EXPECT_FALSE(ok);
    expectOldAndAlone();
    EXPECT_TRUE(TFileSystemUtils::CopyFile(src, target(), false));
    EXPECT_EQ(fileBytes(target()), fileBytes(src));
}

// The system calls of a replace come in the one safe order, and an I/O error at any of them is
// reported: before the rename the target stays as it was and nothing is left beside it; a failed
// sync of the folder after the rename is told as well.
TEST_F(AtomicFileTest, CallsComeInOrderAndAnErrorAtEachIsReported)
{
    using C = TAtomicFile::Call;
    std::vector<C> seen;
    TAtomicFile::setCallHook([&](C c) {
        seen.push_back(c);
        return 0;
    });
    QString error;
    ASSERT_TRUE(TAtomicFile::WriteFile(target(), "neu", &error)) << error.toStdString();
    EXPECT_EQ(seen, (std::vector<C>{C::Write, C::Fsync, C::Close, C::Rename, C::FsyncFolder}));

    for (const C failing : {C::Write, C::Fsync, C::Close, C::Rename, C::FsyncFolder}) {
        SCOPED_TRACE(int(failing));
        writeTextFile(target(), QStringLiteral("旧的内容"));
        TAtomicFile::setCallHook([&](C c) { return c == failing ? EIO : 0; });
        error.clear();
        EXPECT_FALSE(TAtomicFile::WriteFile(target(), "neu", &error));
        EXPECT_TRUE(error.contains(target())) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("磁盘读写出错")) && !error.contains(QStringLiteral("error")))
            << error.toStdString();
        if (failing == C::FsyncFolder)
            EXPECT_EQ(fileBytes(target()), QByteArray("neu"));  // in place, but not known to be on the disk
        else
            expectOldAndAlone();
    }
    TAtomicFile::setCallHook({});
}

// The calls themselves reach the system, in that order: the new file's data is on the disk
// before the rename, and the rename before the folder is synced.
TEST_F(AtomicFileTest, TheSystemSeesTheSyncsAndTheRenameInOrder)
{
    {
        const std::lock_guard<std::mutex> hold(trace::lock);
        trace::calls.clear();
    }
    trace::on = true;
    QString error;
    const bool ok = TAtomicFile::WriteFile(target(), "neu", &error);
    trace::on = false;
    ASSERT_TRUE(ok) << error.toStdString();
    const std::lock_guard<std::mutex> hold(trace::lock);
    EXPECT_EQ(trace::calls, (std::vector<std::string>{"fsync file", "rename", "fsync folder"}));
    EXPECT_EQ(fileBytes(target()), QByteArray("neu"));
}

// Leftovers of cut-off saves go, beside the file about to be written and in a folder at start;
// a temporary file a running writer holds, a new one, and files of other names stay.
TEST_F(AtomicFileTest, StaleTemporaryFilesOfItsOwnNamingAreRemovedAndNothingElse)
{
    const QString name = QFileInfo(target()).fileName();
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    auto make = [&](const QString& file, bool aged) {
        writeTextFile(dir() + QLatin1Char('/') + file, QStringLiteral("x"));
        if (aged) {
            QFile f(dir() + QLatin1Char('/') + file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
    };
    const QStringList stale{QStringLiteral(".") + name + QStringLiteral(".a1b2c.tmp"),
                            QStringLiteral(".") + name + QStringLiteral(".a1b2c.tmp-journal"),
                            QStringLiteral(".keying-AbC123.tmp")};
    const QString held = QStringLiteral(".") + name + QStringLiteral(".zz9.tmp");
    const QString fresh = QStringLiteral(".") + name + QStringLiteral(".q1.tmp");
    const QStringList others{QStringLiteral("user.tmp"), QStringLiteral(".") + name + QStringLiteral(".backup"),
                             QStringLiteral(".other.NGL.x1.tmpx"), name + QStringLiteral("-journal")};
    for (const QString& f : stale + others + QStringList{held})
        make(f, true);
    make(fresh, false);
    // Another writer still holds its temporary file.
    const int fd = ::open(QFile::encodeName(dir() + QLatin1Char('/') + held).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    QString error;
    ASSERT_TRUE(TAtomicFile::WriteFile(target(), "neu", &error)) << error.toStdString();
    QStringList left = folderEntries(dir());
    for (const QString& f : stale)
        EXPECT_FALSE(left.contains(f)) << f.toStdString();
    for (const QString& f : others + QStringList{held, fresh})
        EXPECT_TRUE(left.contains(f)) << f.toStdString();

    // At start the folder is cleaned the same way; the held file goes once its writer is gone.
    ::close(fd);
    EXPECT_EQ(TAtomicFile::RemoveStaleTemps(dir()), 1);
    left = folderEntries(dir());
    EXPECT_FALSE(left.contains(held));
    for (const QString& f : others + QStringList{fresh})
        EXPECT_TRUE(left.contains(f)) << f.toStdString();
}

// What a writer killed between its steps leaves is what the cleaning at start takes away, and
// only that: a hidden file of a similar name that no writer of the program makes stays.
TEST_F(AtomicFileTest, TheCleaningTakesWhatAKilledWriterLeftAndNothingLikeIt)
{
    for (const TAtomicFile::Step at : {TAtomicFile::Step::Created, TAtomicFile::Step::Written, TAtomicFile::Step::Synced}) {
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            TAtomicFile::setStepHook([at](TAtomicFile::Step s) {
                if (s == at)
                    ::_exit(0);
                return true;
            });
            QString error;
            TAtomicFile::WriteFile(target(), "neu", &error);
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const QString notOurs = QStringLiteral(".other.NGL.abcdef.tmp");
    writeTextFile(dir() + QLatin1Char('/') + notOurs, QStringLiteral("x"));
    QStringList left = folderEntries(dir());
    ASSERT_EQ(left.size(), 5) << left.join(' ').toStdString();  // the target, three leftovers, notOurs
    // Left by an earlier run of the program.
    for (const QString& f : left) {
        QFile file(dir() + QLatin1Char('/') + f);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(TAtomicFile::RemoveStaleTemps(dir()), 3);
    EXPECT_EQ(folderEntries(dir()), (QStringList{notOurs, QFileInfo(target()).fileName()}));
    EXPECT_EQ(fileBytes(target()), old);
}

// A writable file in a folder the user cannot write: the save names the folder (whose rights
// are the problem), not the file. Run as another user, since the superuser writes anywhere.
TEST_F(AtomicFileTest, AFolderThatCannotBeWrittenIsNamed)
{
    const QString folder = programDir() + QStringLiteral("/只读文件夹");
    const QString file = folder + QStringLiteral("/p.NGL");
    QDir().mkpath(folder);
    writeTextFile(file, QStringLiteral("旧"));
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(programDir()).constData(), 0755), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && ::setuid(65534) != 0)
            ::_exit(3);
        QString why;
        const bool wrote = TAtomicFile::WriteFile(file, "neu", &why);
        const bool named = why.contains(folder) && !why.contains(file) && !TAtomicFile::FolderProblem(file).isEmpty();
        ::_exit(!wrote && named ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(fileBytes(file), QByteArray("旧"));
    EXPECT_EQ(folderEntries(folder), QStringList{QStringLiteral("p.NGL")});
}

// A replaced file is held open past the rename (so that its pages are not freed while the user
// waits), and let go of once the program is idle: no descriptor of it is left, however many
// replaces came in a row.
TEST_F(AtomicFileTest, ReplacedFilesAreLetGoOfOnceIdle)
{
    const auto heldReplaced = [this] {
        int n = 0;
        for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
            n += fd.symLinkTarget().startsWith(dir()) && fd.symLinkTarget().endsWith(QStringLiteral(" (deleted)"));
        return n;
    };
    const Way& builder = ways()[2];
    for (int i = 0; i < 6; ++i) {
        QString error;
        ASSERT_TRUE(run(builder, target(), bigContent() + QByteArray::number(i), &error)) << error.toStdString();
    }
    EXPECT_EQ(fileBytes(target()), bigContent() + "5");
    EXPECT_GT(heldReplaced(), 0);
    QElapsedTimer idle;
    idle.start();
    while (heldReplaced() > 0 && idle.elapsed() < 5000 * kTimeScale)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(heldReplaced(), 0);
}
