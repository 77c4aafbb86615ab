// One project file in a folder that others use too: another program holding it in log mode,
// another user having it open, another save since this one opened it. Projects are made by the
// new-project path; the other program and the other user are other processes.

#include "app_fixture.h"

#include "atomic_file.h"
#include "db/data_file.h"
#include "project_files.h"
#include "project_lock.h"
#include "project_window.h"
#include "projectwin_fixture.h"
#include "working_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SaveAsFrame : public StatusFrame {
public:
    QString chooseSaveAsPath(const QString&) override { return target; }
    QString target;
};

class SharedProjectTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        SetFrmMainLink(&frame);
        path = TProjectFiles::NewProjectPath(QStringLiteral("2009清单范本"), QStringLiteral("共用"));
        QString error;
        ASSERT_TRUE(TProjectFiles::CreateProject(path, QStringLiteral("G-01"), QStringLiteral("共用"),
                                                 QStringLiteral("2009清单范本"), QStringLiteral("318"),
                                                 QStringLiteral("部颁公路工程预算定额(2007).mdb"), &error))
            << error.toStdString();
    }
    void TearDown() override
    {
        if (other > 0) {
            ::kill(other, SIGKILL);
            ::waitpid(other, nullptr, 0);
        }
        messages().defaultAnswer = MsgResult::No;  // windows close without their save question
        SetFrmMainLink(nullptr);
        AppTest::TearDown();
    }

    // Another program opens the project in write-ahead-log mode, writes a row into its log
    // and keeps the file open until it is killed.
    void holdInLogMode()
    {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        other = ::fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            ::close(ready[0]);
            try {
                db::Connection c = db::Connection::open(path);
                c.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
                c.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
                c.exec(QStringLiteral("update 工程基本信息 set 项目名称='别的程序'"));
                (void)!::write(ready[1], "1", 1);
                for (;;)
                    ::pause();
            } catch (...) {
                ::_exit(1);
            }
        }
        ::close(ready[1]);
        char b = 0;
        ASSERT_EQ(::read(ready[0], &b, 1), 1);
        ::close(ready[0]);
    }
    void killOther()
    {
        ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
        other = -1;
    }
    // The project as another user on another machine would leave it open.
    void lockAsOtherUser(const QString& machine, qint64 pid)
    {
        writeTextFile(TProjectLock::lockPath(path),
                      QStringLiteral("李四\n%1\n%2\n2026-01-02 08:30:00\n").arg(machine).arg(pid));
    }
    QString name() const { return scalarText(path, QStringLiteral("select 项目名称 from 工程基本信息")); }

    SaveAsFrame frame;
    QString path;
    pid_t other = -1;
};

}  // namespace

// A save never renames its new file in beside another program's log: while that program holds
// the file the save is refused, and once it died without closing its log stays with the old file
// (a later open reads it into that file) and the save goes through.
TEST_F(SharedProjectTest, ASaveLeavesNoForeignLogBesideTheNewFile)
{
    std::unique_ptr<TFrmMainProject> w(TFrmMainProject::OpenProject(path));
    ASSERT_TRUE(w);
    w->AdoCOn.exec(QStringLiteral("update 工程基本信息 set 项目名称='本程序'"));
    holdInLogMode();
    ASSERT_TRUE(QFileInfo::exists(path + QStringLiteral("-wal")));
    const QByteArray before = fileHash(path);
    QString error;
    EXPECT_FALSE(w->SaveAllData(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("文件正被其他程序使用"))) << error.toStdString();
    EXPECT_EQ(error.count(path), 1) << error.toStdString();  // the file named once
    EXPECT_EQ(fileHash(path), before);

    // The other program dies with its log unmerged; the save takes the log into the old file,
    // then replaces it, and leaves no log behind.
    killOther();
    ASSERT_TRUE(QFileInfo::exists(path + QStringLiteral("-wal")));
    messages().defaultAnswer = MsgResult::Yes;  // the file changed since it was opened: overwrite
    ASSERT_TRUE(w->SaveAllData(&error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-shm")));
    db::Connection c = db::Connection::open(path, db::OpenMode::ReadOnly);
    EXPECT_EQ(c.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(c.scalar(QStringLiteral("select 项目名称 from 工程基本信息")).toString(), QStringLiteral("本程序"));
    c.close();

    // Another program that closed cleanly leaves no log, but a header that asks for one: the
    // save's own look at the old file would make a log, and the save must not take it for
    // another program's.
    {
        db::Connection o = db::Connection::open(path);
        o.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    }
    ASSERT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    w->AdoCOn.exec(QStringLiteral("update 工程基本信息 set 项目名称='再存一次'"));
    ASSERT_TRUE(w->SaveAllData(&error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-shm")));
    EXPECT_EQ(name(), QStringLiteral("再存一次"));
}

// Opening records who has the file open; another user's lock makes opening ask (read-only,
// anyway, or not at all), a lock left by a process that no longer runs is taken over, and
// closing removes the lock.
TEST_F(SharedProjectTest, AnotherUsersLockIsToldAndAStaleOneTakenOver)
{
    const QString lock = TProjectLock::lockPath(path);
    lockAsOtherUser(QStringLiteral("别的机器"), 4242);
    const QByteArray lockBefore = fileBytes(lock);

    messages().clear();
    messages().answer(MsgResult::Cancel);
    EXPECT_EQ(TFrmMainProject::OpenProject(path), nullptr);
    ASSERT_EQ(messages().shown.size(), 1u);
    const QString asked = messages().texts().first();
    EXPECT_TRUE(asked.contains(QStringLiteral("李四（机器 别的机器，2026-01-02 08:30:00 起）"))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("只读")) && asked.contains(QStringLiteral("仍然打开"))) << asked.toStdString();
    EXPECT_EQ(messages().shown.front().kind, MessageKind::YesNoCancel);
    EXPECT_EQ(fileBytes(lock), lockBefore);

    // Read-only: the other user's file and lock stay as they are, a save is refused with a word.
    messages().clear();
    messages().answer(MsgResult::Yes);
    const QByteArray before = fileHash(path);
    {
        std::unique_ptr<TFrmMainProject> w(TFrmMainProject::OpenProject(path));
        ASSERT_TRUE(w);
        EXPECT_TRUE(w->isReadOnly());
        w->AdoCOn.exec(QStringLiteral("update 工程基本信息 set 项目名称='不该写入'"));
        QString error;
        EXPECT_FALSE(w->SaveAllData(&error));
        EXPECT_TRUE(error.contains(QStringLiteral("只读")) && error.contains(QStringLiteral("另存"))) << error.toStdString();
        EXPECT_FALSE(w->Timer1Timer());
    }
    EXPECT_EQ(fileHash(path), before);
    EXPECT_EQ(fileBytes(lock), lockBefore);

    // A lock of this machine whose process is gone: taken over without a question, and removed
    // again when the window goes.
    pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    lockAsOtherUser(QSysInfo::machineHostName(), gone);
    messages().clear();
    {
        std::unique_ptr<TFrmMainProject> w(TFrmMainProject::OpenProject(path));
        ASSERT_TRUE(w);
        EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('\n').toStdString();
        EXPECT_FALSE(w->isReadOnly());
        EXPECT_TRUE(fileBytes(lock).contains(QByteArray::number(::getpid())));
        EXPECT_FALSE(TProjectLock::otherOwner(path));
    }
    EXPECT_FALSE(QFileInfo::exists(lock));

    // The user knows the other machine's program is gone: opened anyway, the lock is this
    // program's from before the file is read, and goes with the window.
    lockAsOtherUser(QStringLiteral("别的机器"), 4242);
    messages().clear();
    messages().answer(MsgResult::No);
    QStringList lockDuringLoad;
    db::setPageCheckHook([&](const QString&) { lockDuringLoad << QString::fromUtf8(fileBytes(lock)); });
    {
        std::unique_ptr<TFrmMainProject> w(TFrmMainProject::OpenProject(path));
        db::setPageCheckHook({});
        ASSERT_TRUE(w);
        EXPECT_EQ(messages().shown.size(), 1u);
        EXPECT_FALSE(w->isReadOnly());
        EXPECT_FALSE(TProjectLock::otherOwner(path));
        ASSERT_FALSE(lockDuringLoad.isEmpty());
        for (const QString& l : lockDuringLoad)
            EXPECT_TRUE(l.contains(QStringLiteral("\n%1\n").arg(::getpid()))) << l.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(lock));

    // A file that cannot be opened leaves no lock behind.
    writeTextFile(path, QStringLiteral("不是工程"));
    messages().clear();
    EXPECT_EQ(TFrmMainProject::OpenProject(path), nullptr);
    EXPECT_FALSE(QFileInfo::exists(lock));
}

// A save over a file that changed since it was opened or last saved asks first: cancel leaves
// the other save's work, 另存 writes this work elsewhere and goes on there, overwrite writes it.
TEST_F(SharedProjectTest, ASaveOverAnotherSaveAsksFirst)
{
    std::unique_ptr<TFrmMainProject> w(TFrmMainProject::OpenProject(path));
    ASSERT_TRUE(w);
    w->AdoCOn.exec(QStringLiteral("update 工程基本信息 set 项目名称='我的'"));
    // Saved since by someone else: the file is another one now.
    const QString theirs = path + QStringLiteral(".theirs");
    ASSERT_TRUE(QFile::copy(path, theirs));
    {
        db::Connection c = db::Connection::open(theirs);
        c.exec(QStringLiteral("update 工程基本信息 set 项目名称='别人的'"));
    }
    ASSERT_EQ(::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(path).constData()), 0);

    messages().clear();
    messages().answer(MsgResult::Cancel);
    EXPECT_FALSE(w->SaveAllData());
    ASSERT_EQ(messages().shown.size(), 1u);
    EXPECT_TRUE(messages().texts().first().contains(QStringLiteral("已被其他用户或程序修改")));
    EXPECT_EQ(name(), QStringLiteral("别人的"));

    frame.target = programDir() + QStringLiteral("/工程文件/我的另存.NGL");
    messages().clear();
    messages().answer(MsgResult::No);
    EXPECT_TRUE(w->SaveAllData());
    EXPECT_EQ(name(), QStringLiteral("别人的"));
    EXPECT_EQ(scalarText(frame.target, QStringLiteral("select 项目名称 from 工程基本信息")), QStringLiteral("我的"));
    EXPECT_EQ(w->Fdbname, frame.target);
    EXPECT_FALSE(QFileInfo::exists(TProjectLock::lockPath(path)));
    EXPECT_TRUE(QFileInfo::exists(TProjectLock::lockPath(frame.target)));

    // The window's new file is its own: saved without a question; changed again by another, a
    // save asks again and overwrite writes.
    messages().clear();
    EXPECT_TRUE(w->SaveAllData());
    EXPECT_TRUE(messages().shown.empty());
    {
        db::Connection c = db::Connection::open(frame.target);
        c.exec(QStringLiteral("update 工程基本信息 set 项目名称='又改了'"));
    }
    messages().clear();
    messages().answer(MsgResult::Yes);
    EXPECT_TRUE(w->SaveAllData());
    EXPECT_EQ(messages().shown.size(), 1u);
    EXPECT_EQ(scalarText(frame.target, QStringLiteral("select 项目名称 from 工程基本信息")), QStringLiteral("我的"));
}

// What changed after the file was read counts as a change since it was opened: a commit made
// by another program while 打开 reads the file, and one another program left in the log beside
// it (the file itself untouched).
TEST_F(SharedProjectTest, ChangesDuringTheOpenOrInTheLogAreAskedAboutAtTheSave)
{
    {
        SCOPED_TRACE("a change while the file is read");
        bool changed = false;
        db::setPageCheckHook([&](const QString& p) {
            if (changed || p != path)
                return;
            changed = true;
            db::Connection c = db::Connection::open(path);
            c.exec(QStringLiteral("update 工程基本信息 set 项目名称='打开时改的'"));
        });
        std::unique_ptr<TFrmMainProject> w(TFrmMainProject::OpenProject(path));
        db::setPageCheckHook({});
        ASSERT_TRUE(w);
        ASSERT_TRUE(changed);
        messages().clear();
        messages().answer(MsgResult::Cancel);
        EXPECT_FALSE(w->SaveAllData());
        EXPECT_TRUE(messages().contains(QStringLiteral("已被其他用户或程序修改"))) << messages().texts().join('\n').toStdString();
        EXPECT_EQ(name(), QStringLiteral("打开时改的"));
    }
    {
        SCOPED_TRACE("a commit left in the log");
        {
            db::Connection c = db::Connection::open(path);
            c.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        }
        ASSERT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
        messages().clear();
        std::unique_ptr<TFrmMainProject> w(TFrmMainProject::OpenProject(path));
        ASSERT_TRUE(w);
        const QByteArray file = fileHash(path);
        holdInLogMode();
        killOther();
        ASSERT_EQ(fileHash(path), file);  // only the log holds the commit
        messages().clear();
        messages().answer(MsgResult::Cancel);
        EXPECT_FALSE(w->SaveAllData());
        EXPECT_TRUE(messages().contains(QStringLiteral("已被其他用户或程序修改"))) << messages().texts().join('\n').toStdString();
        EXPECT_EQ(name(), QStringLiteral("别的程序"));
    }
}

// A save whose file is gone, or whose folder is another folder now (a share mounted again, or
// unmounted and its empty mount point left), writes nothing there: it says so and offers 另存.
TEST_F(SharedProjectTest, ASaveNeverWritesWhereTheFileNoLongerIs)
{
    const QString folder = QFileInfo(path).absolutePath();
    struct Case {
        const char* name;
        std::function<void()> move;
    };
    const std::vector<Case> cases{
        {"the file deleted", [&] { QFile::remove(path); }},
        {"the share unmounted: an empty mount point",
         [&] {
             ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(".share")));
             ASSERT_TRUE(QDir().mkpath(folder));
         }},
        {"another folder under the name, with a file of that name",
         [&] {
             ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(".share")));
             ASSERT_TRUE(QDir().mkpath(folder));
             ASSERT_TRUE(QFile::copy(folder + QStringLiteral(".share/") + QFileInfo(path).fileName(), path));
         }},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QDir(folder + QStringLiteral(".share")).removeRecursively();
        QDir(folder).removeRecursively();
        QString error;
        ASSERT_TRUE(TProjectFiles::CreateProject(path, QStringLiteral("G-01"), QStringLiteral("共用"),
                                                 QStringLiteral("2009清单范本"), QStringLiteral("318"),
                                                 QStringLiteral("部颁公路工程预算定额(2007).mdb"), &error))
            << error.toStdString();
        std::unique_ptr<TFrmMainProject> w(TFrmMainProject::OpenProject(path));
        ASSERT_TRUE(w);
        w->AdoCOn.exec(QStringLiteral("update 工程基本信息 set 项目名称='我的'"));
        k.move();
        const QStringList there = folderEntries(folder);
        const QByteArray hash = fileHash(path);

        messages().clear();
        messages().answer(MsgResult::No);
        EXPECT_FALSE(w->SaveAllData());
        ASSERT_EQ(messages().shown.size(), 1u);
        const QString said = messages().texts().first();
        EXPECT_TRUE(said.contains(QStringLiteral("不在打开时的位置")) && said.contains(QStringLiteral("另存"))) << said.toStdString();
        EXPECT_EQ(said.count(path), 1) << said.toStdString();
        EXPECT_FALSE(w->Timer1Timer());
        QString error2;
        EXPECT_FALSE(w->SaveAllData(&error2));
        EXPECT_TRUE(error2.contains(QStringLiteral("不在打开时的位置"))) << error2.toStdString();
        EXPECT_EQ(folderEntries(folder), there);
        EXPECT_EQ(fileHash(path), hash);

        // 另存 offered: the work goes to the chosen file, and the window with it.
        frame.target = programDir() + QStringLiteral("/另存%1.NGL").arg(++n);
        messages().clear();
        messages().answer(MsgResult::Yes);
        EXPECT_TRUE(w->SaveAllData());
        EXPECT_EQ(w->Fdbname, frame.target);
        EXPECT_EQ(scalarText(frame.target, QStringLiteral("select 项目名称 from 工程基本信息")), QStringLiteral("我的"));
        // Nothing new there (the window's own lock went with it).
        for (const QString& e : folderEntries(folder))
            EXPECT_TRUE(there.contains(e)) << e.toStdString();
        EXPECT_EQ(fileHash(path), hash);
        messages().defaultAnswer = MsgResult::No;
        w.reset();
        messages().defaultAnswer = MsgResult::Yes;
    }
}

// A save whose file is in place but whose folder could not be synced says just that; the file
// is this window's own then, and the next save asks nobody.
TEST_F(SharedProjectTest, ASaveInPlaceButNotSyncedSaysSoAndTheNextSaveAsksNobody)
{
    std::unique_ptr<TFrmMainProject> w(TFrmMainProject::OpenProject(path));
    ASSERT_TRUE(w);
    w->AdoCOn.exec(QStringLiteral("update 工程基本信息 set 项目名称='我的'"));
    TAtomicFile::setCallHook([](TAtomicFile::Call c) { return c == TAtomicFile::Call::FsyncFolder ? EIO : 0; });
    QString error;
    const bool saved = w->SaveAllData(&error);
    TAtomicFile::setCallHook({});
    EXPECT_FALSE(saved);
    EXPECT_TRUE(error.contains(QStringLiteral("文件已保存")) && !error.contains(QStringLiteral("文件未"))) << error.toStdString();
    EXPECT_EQ(error.count(path), 1) << error.toStdString();
    EXPECT_EQ(name(), QStringLiteral("我的"));

    messages().clear();
    w->AdoCOn.exec(QStringLiteral("update 工程基本信息 set 项目名称='再存'"));
    EXPECT_TRUE(w->SaveAllData());
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('\n').toStdString();
    EXPECT_EQ(name(), QStringLiteral("再存"));
}
