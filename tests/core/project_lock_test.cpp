// The lock beside a project file: made in one step, taken over when stale whoever wrote it,
// another's current lock never touched.
#include "project_lock.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives each test a folder with one project file and the path its lock would have. No lock is made
// here; a test that needs one builds the bytes with lockText() and puts them there with
// writeLock().
class ProjectLockTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        // The folder and file names mix Chinese characters, a space and an apostrophe, so each
        // path the lock code builds has to cope with them.
        dir = programDir() + "/共用 'A";
        QDir().mkpath(dir);
        project = dir + "/桥'A.NGL";
        writeTextFile(project, "project");
        lock = TProjectLock::lockPath(project);
    }
    void TearDown() override
    {
        // A test may have left the folder read-only, and entries of a folder cannot be removed
        // without write permission on it, so this comes before the base class tears down.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (pid_t p : children) {
            ::kill(p, SIGKILL);
            ::waitpid(p, nullptr, 0);
        }
        TarvoTest::TearDown();
    }
    // A process that runs until the test ends.
    pid_t runningProcess()
    {
        // The child must never return into the test code, or the test would run twice; pause()
        // comes back after a handled signal, hence the endless loop around it. TearDown() kills
        // and reaps it.
        const pid_t p = ::fork();
        if (p == 0) {
            for (;;)
                ::pause();
        }
        children.push_back(p);
        return p;
    }
    // Returns a process number that no longer exists. The waitpid() matters: an exited child that
    // nobody has reaped still has its number and would look alive. _exit() keeps the child from
    // running the exit handlers it inherited from the test program.
    static pid_t goneProcess()
    {
        const pid_t p = ::fork();
        if (p == 0)
            ::_exit(0);
        ::waitpid(p, nullptr, 0);
        return p;
    }
    // Builds a lock line by line: user, machine, process number, time and, if given, the start of
    // the process. lockText("别的机器", 4242) gives "李四\n别的机器\n4242\n2026-01-02 08:30:00\n"; without a
    // start there is no fifth line, which is the older form of a lock.
    static QByteArray lockText(const QString& machine, qint64 pid, const QString& started = {})
    {
        QString t = QStringLiteral("李四\n%1\n%2\n2026-01-02 08:30:00\n").arg(machine).arg(pid);
        if (!started.isEmpty())
            t += started + '\n';
        return t.toUtf8();
    }
    // Leaves the file read-only, so an ordinary user cannot open it for a second write: remove the
    // lock before calling this again. A failed ASSERT_TRUE leaves only this helper, not the
    // calling test.
    void writeLock(const QByteArray& bytes)
    {
        QFile f(lock);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        // Another user's lock: this user may not write the file, only the folder.
        f.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    // Tests compare the whole listing, so a temporary file forgotten by the lock code fails them
    // too.
    QStringList besideProject() const { return folderEntries(dir); }

    QString dir, project, lock;
    std::vector<pid_t> children;
};

}  // namespace

TEST_F(ProjectLockTest, ALockIsTakenOverOnlyWhenItsProcessIsGone)
{
    const QString here = QSysInfo::machineHostName();
    const pid_t running = runningProcess();
    const QString runningStart = TProjectLock::processStart(running);
    // With an empty start, the "running process" case below would be the same text as the "older
    // lock" case.
    ASSERT_FALSE(runningStart.isEmpty());
    struct Case {
        const char* name;
        QByteArray lock;  // empty: no lock
        bool taken;
    };
    // The process number alone does not decide. The same running number is taken over with the
    // start "boot 1", but held with its real start or with none. For another machine a number that
    // is gone here proves nothing, so that lock is held.
    const std::vector<Case> cases{
        {"no lock", {}, true},
        {"this process's own", lockText(here, ::getpid(), TProjectLock::processStart(::getpid())), true},
        {"a process of this machine that is gone", lockText(here, goneProcess()), true},
        {"a process number now used by another process", lockText(here, running, "boot 1"), true},
        {"not a lock of ours", "x", true},
        {"a running process of this machine", lockText(here, running, runningStart), false},
        {"a running process of this machine, older lock", lockText(here, running), false},
        {"another machine", lockText("别的机器", goneProcess()), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QFile::remove(lock);
        if (!k.lock.isEmpty())
            writeLock(k.lock);
        // "not a lock of ours" counts as one being written for a moment.
        if (k.lock == "x") {
            // A fresh "x" could be a lock whose writer has not finished; set back 60 seconds, it
            // is old enough to be taken over. The file is opened read-only because writeLock()
            // removed the write permission.
            const QDateTime old = QDateTime::currentDateTime().addSecs(-60);
            QFile f(lock);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            f.setFileTime(old, QFileDevice::FileModificationTime);
        }
        const TProjectLock::Claim c = TProjectLock::take(project);
        if (k.taken) {
            EXPECT_EQ(c.outcome, TProjectLock::Outcome::Taken);
            const QByteArray now = fileBytes(lock);
            // The line breaks on both sides make the whole line match: 12 must not be found inside
            // 4123.
            EXPECT_TRUE(now.contains('\n' + QByteArray::number(::getpid()) + '\n')) << now.toStdString();
            EXPECT_TRUE(now.contains(TProjectLock::processStart(::getpid()).toUtf8()));
            EXPECT_FALSE(TProjectLock::otherOwner(project));
        } else {
            EXPECT_EQ(c.outcome, TProjectLock::Outcome::Held);
            ASSERT_TRUE(c.owner);
            EXPECT_EQ(c.owner->user, "李四");
            EXPECT_TRUE(TProjectLock::inUseQuestion(project, *c.owner).contains("李四（机器 "));
            EXPECT_TRUE(TProjectLock::inUseQuestion(project, *c.owner).contains("2026-01-02 08:30:00 起"));
            // The same bytes as before show that the refused claim did not rewrite the lock.
            EXPECT_EQ(fileBytes(lock), k.lock);
            EXPECT_TRUE(TProjectLock::otherOwner(project));
            // Released by this process: another's lock stays.
            TProjectLock::release(project);
            EXPECT_EQ(fileBytes(lock), k.lock);
        }
        // Nothing but the project and its lock is left beside it.
        EXPECT_EQ(besideProject(), (QStringList{".桥'A.NGL.lock", "桥'A.NGL"}));
    }
    // This process's own lock goes when it is released.
    QFile::remove(lock);
    // The last case left another machine's lock, which would answer Held; it had to be removed
    // first.
    ASSERT_EQ(TProjectLock::take(project).outcome, TProjectLock::Outcome::Taken);
    TProjectLock::release(project);
    EXPECT_EQ(besideProject(), QStringList{"桥'A.NGL"});
}

// takeOver() gets the owner the user was shown and must compare it with the lock as it is now: the
// user agreed to replace 4242, not 99.
TEST_F(ProjectLockTest, ALockTheUserCallsStaleIsTakenOverOnlyWhileItIsTheOneShown)
{
    writeLock(lockText("别的机器", 4242));
    const TProjectLock::Claim shown = TProjectLock::take(project);
    ASSERT_EQ(shown.outcome, TProjectLock::Outcome::Held);

    // Meanwhile a third program took it over: that one stays.
    QFile::remove(lock);
    writeLock(lockText("第三台机器", 99));
    EXPECT_FALSE(TProjectLock::takeOver(project, *shown.owner));
    EXPECT_EQ(fileBytes(lock), lockText("第三台机器", 99));
    EXPECT_EQ(besideProject(), (QStringList{".桥'A.NGL.lock", "桥'A.NGL"}));

    // Claiming again reads the owner now in the file, and with that one the takeover succeeds.
    const TProjectLock::Claim again = TProjectLock::take(project);
    ASSERT_EQ(again.outcome, TProjectLock::Outcome::Held);
    EXPECT_TRUE(TProjectLock::takeOver(project, *again.owner));
    EXPECT_FALSE(TProjectLock::otherOwner(project));
    EXPECT_TRUE(fileBytes(lock).contains(QByteArray::number(::getpid())));
    TProjectLock::release(project);
    EXPECT_EQ(besideProject(), QStringList{"桥'A.NGL"});
}

TEST_F(ProjectLockTest, AFolderThatCannotBeWrittenTakesNoLockAndChangesNothing)
{
    // This lock is stale and would be taken over in a writable folder, so NotWritten can only come
    // from the folder's permissions.
    writeLock(lockText(QSysInfo::machineHostName(), goneProcess()));
    const QByteArray before = fileBytes(lock);
    ASSERT_TRUE(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner));
    // Permission bits do not stop a user such as root, for whom the claim would succeed.
    if (::access(QFile::encodeName(dir).constData(), W_OK) == 0)
        GTEST_SKIP() << "running as a user who writes every folder";
    EXPECT_EQ(TProjectLock::take(project).outcome, TProjectLock::Outcome::NotWritten);
    EXPECT_EQ(fileBytes(lock), before);
    // And with no lock there at all (removed while the folder could still be written).
    ASSERT_TRUE(QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(QFile::remove(lock));
    ASSERT_TRUE(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_EQ(TProjectLock::take(project).outcome, TProjectLock::Outcome::NotWritten);
    EXPECT_EQ(besideProject(), QStringList{"桥'A.NGL"});
}

// Programs opening one project at the same moment: exactly one of them gets the lock, also when
// they all find the same stale lock to take over.
TEST_F(ProjectLockTest, OfProgramsTakingTheLockAtOnceOneGetsIt)
{
    for (bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "over a stale lock" : "no lock");
        QFile::remove(lock);
        if (stale)
            writeLock(lockText(QSysInfo::machineHostName(), goneProcess()));
        constexpr int kPrograms = 8;
        int go[2];
        // The pipe is a starting gate: nothing is written to it, and each read() returns at end of
        // file once the last write end is closed.
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> programs;
        for (int i = 0; i < kPrograms; ++i) {
            const pid_t p = ::fork();
            // The child inherits the write end as well and has to close it, or its own copy would
            // keep the pipe open and its read() would wait forever.
            if (p == 0) {
                ::close(go[1]);
                char b;
                (void)!::read(go[0], &b, 1);
                const bool taken = TProjectLock::take(project).outcome == TProjectLock::Outcome::Taken;
                // The winner keeps running (its lock stays current) until the test looks.
                if (taken)
                    ::pause();
                ::_exit(taken ? 0 : 1);
            }
            programs.push_back(p);
        }
        ::close(go[0]);
        ::close(go[1]);  // all start at once
        int held = 0, finished = 0;
        // Waits at most 200 × 50 ms, about 10 seconds, for the 7 losers. The count starts anew
        // each round: a child reaped earlier makes waitpid() fail, and kill(p, 0) then counts it
        // as finished.
        for (int i = 0; i < 200 && finished < kPrograms - 1; ++i) {
            finished = 0;
            for (pid_t p : programs) {
                int status = 0;
                if (::waitpid(p, &status, WNOHANG) == p || ::kill(p, 0) != 0)
                    ++finished;
            }
            ::usleep(50000);
        }
        for (pid_t p : programs) {
            // A result of 0 means the child is still running, so it holds the lock; two winners
            // would give 2 here. Killed, the winner releases nothing, which is why its lock is
            // still in the listing below.
            if (::waitpid(p, nullptr, WNOHANG) == 0) {
                ++held;
                ::kill(p, SIGKILL);
                ::waitpid(p, nullptr, 0);
            }
        }
        EXPECT_EQ(held, 1);
        EXPECT_EQ(besideProject(), (QStringList{".桥'A.NGL.lock", "桥'A.NGL"}));
    }
}
