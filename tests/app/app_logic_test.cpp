// Logic of the application shell without windows: start-up values, recent list, backups and
// paths, the support-contact database, the settings.

#include "app_fixture.h"
#include "time_scale.h"

#include "application.h"
#include "db/database.h"

#include "app_paths.h"
#include "atomic_file.h"
#include "ini_file.h"
#include "project_files.h"
#include "public_var.h"
#include "qq_data.h"
#include "recent_files.h"
#include "startup.h"
#include "sys_set_data.h"
#include "sys_settings.h"
#include "uconst.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace {
// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
// calling test is marked failed but runs on.
void writeIni(const QString& path, const QString& section, const QString& key, const QString& value)
{
    ASSERT_TRUE(IniFile::write(path, section, key, value));
}
}  // namespace

// ---------------------------------------------------------------- single instance ----------

TEST_F(AppTest, ErrorsPassedToTheCallerAreShownAndTheProgramGoesOn)
{
    // A callable that returns normally passes its result through and shows nothing. The three
    // calls after it throw a database error, a standard exception and a plain int; each must come
    // back as false instead of letting the exception out.
    EXPECT_TRUE(TarvoApplication::guarded([] { return true; }));
    EXPECT_TRUE(messages().shown.empty());
    EXPECT_FALSE(TarvoApplication::guarded([]() -> bool {
        throw db::Error(QStringLiteral("no such table: 无表"), 1, QStringLiteral("select * from 无表"));
    }));
    EXPECT_FALSE(TarvoApplication::guarded([]() -> bool { throw std::invalid_argument("'1.5' bad"); }));
    EXPECT_FALSE(TarvoApplication::guarded([]() -> bool { throw 42; }));
    // The size is asserted rather than expected because the lines below index the list. The
    // successful call added no message, so index 0 belongs to the database error.
    ASSERT_EQ(messages().shown.size(), 3u);
    // What happened in plain words, without the statement.
    EXPECT_EQ(messages().shown[0].text, QStringLiteral("数据文件缺少数据表【无表】，不是本程序的数据文件或已损坏。"));
    EXPECT_EQ(messages().shown[1].text, QStringLiteral("'1.5' bad"));
    // An int carries no text of its own, so a fixed message stands in for it.
    EXPECT_EQ(messages().shown[2].text, QStringLiteral("未知错误"));
}

TEST_F(AppTest, SingleInstanceLockIsExclusiveAndReleased)
{
    QTemporaryDir dir;
    {
        // The inner block sets the lifetime: the lock has to go with the destructor at its end,
        // since nothing here releases it explicitly.
        TSingleInstance first(dir.path());
        ASSERT_TRUE(first.tryLock());
        EXPECT_TRUE(first.lockPath().contains(QStringLiteral("Tarvo公路造价软件2015612")));
        TSingleInstance second(dir.path());
        // The second object is refused although it lives in the same process, so exclusion can be
        // tested without starting another program.
        EXPECT_FALSE(second.tryLock());
    }
    // Uses the same folder as before, so success here shows that the lock was given up and not
    // merely placed elsewhere.
    TSingleInstance third(dir.path());
    EXPECT_TRUE(third.tryLock());
}

TEST_F(AppTest, SingleInstanceLockIsPerUser)
{
    // The lock lies in the user's own runtime folder; a copy of another user holding the lock
    // of the machine-wide temporary folder does not stop this user's start.
    QTemporaryDir runtime, machineTemp;
    // Both variables are process-wide and later tests read them too, so their values are kept for
    // the restore at the end.
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR"), oldTmp = qgetenv("TMPDIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("TMPDIR", QFile::encodeName(machineTemp.path()));
    // QDir::tempPath follows TMPDIR on Unix, so this lock must be built after the variable was
    // changed; built earlier, it would lie in the real temporary folder. The timeout 0 in the next
    // line means one attempt without waiting.
    QLockFile otherUser(QDir::tempPath() + QLatin1Char('/') + TSingleInstance::MutexText + QStringLiteral(".lock"));
    ASSERT_TRUE(otherUser.tryLock(0));
    {
        // Without a folder argument the object chooses the place itself, which is the choice under
        // test.
        TSingleInstance mine;
        EXPECT_EQ(QFileInfo(mine.lockPath()).absolutePath(), QFileInfo(runtime.path()).absoluteFilePath());
        EXPECT_TRUE(mine.lockPath().contains(TSingleInstance::MutexText));
        EXPECT_TRUE(mine.tryLock());
        // Guards against the opposite mistake: per user must still mean one copy for the same
        // user.
        TSingleInstance again;
        EXPECT_FALSE(again.tryLock());
    }
    otherUser.unlock();
    // qgetenv gives an empty array for an unset variable, and qputenv with that would leave the
    // variable set but empty. Hence the unset calls that follow for values that were empty.
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    qputenv("TMPDIR", oldTmp);
    if (oldRuntime.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    if (oldTmp.isEmpty())
        qunsetenv("TMPDIR");
}

TEST_F(AppTest, SecondStartEndsAtOnceWithExitCodeZero)
{
    QTemporaryDir dir;
    // The test process plays the first copy by holding the lock itself; no real first program has
    // to be started.
    TSingleInstance running(dir.path());
    ASSERT_TRUE(running.tryLock());
    const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/tarvo");
    ASSERT_TRUE(QFileInfo::exists(exe));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the child's runtime folder at the directory holding the lock. Without it the child
    // would look in the real runtime folder, find no lock there and start up normally.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    // Lets the Qt program start on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(exe, {});
    ASSERT_TRUE(p.waitForStarted());
    // The first copy would show its splash for two seconds; the second ends long before (the
    // limit scales under the sanitizers, where starting the process alone takes longer).
    const bool ended = p.waitForFinished(1500 * kTimeScale);
    if (!ended)
        p.kill();
    ASSERT_TRUE(ended);
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

// ---------------------------------------------------------------- VAT-reform factors -------

TEST_F(AppTest, YgzFactorsOnlyInVatModeAndZeroOrEmptyMeansOne)
{
    // No ygz.ini: mode off, every factor 1 although the shipped factor file exists.
    ASSERT_TRUE(QFileInfo::exists(AppPaths::sysdata(QStringLiteral("费率/营改增费率调整.db"))));
    // A leftover value is planted so that the load has to reset it. With the mode off, index 3
    // must end as 1 and not as 9.
    工地转移[3] = QStringLiteral("9");
    TStartup::LoadYgzFactors();
    EXPECT_FALSE(isyinggaizeng);
    // The arrays are indexed by the factor number itself, from 1 to 13; index 0 is not checked.
    for (int k = 1; k <= 13; ++k) {
        EXPECT_EQ(工地转移[k], QStringLiteral("1"));
        EXPECT_EQ(食品运输[k], QStringLiteral("1"));
    }

    // Mode on (lower case counts) with the shipped file: rows 1..13 are read.
    writeIni(TPublicVar::YgzIniPath(), QStringLiteral("ygz"), QStringLiteral("ygz"), QStringLiteral("y"));
    TStartup::LoadYgzFactors();
    EXPECT_TRUE(isyinggaizeng);
    EXPECT_EQ(工地转移[1], QStringLiteral("1.066"));
    EXPECT_EQ(食品运输[13], QStringLiteral("1.088"));

    // A private factor file: 0 and empty give 1, rows above 13 are not read, a missing row stays 1.
    const QString fee = programDir() + QStringLiteral("/sysdata/费率");
    // The fixture linked this folder to the built data. Removing the link leaves the shared folder
    // untouched, and the private one made next takes its place.
    QFile::remove(fee);
    QDir().mkpath(fee);
    {
        db::Connection c = db::Connection::open(fee + QStringLiteral("/营改增费率调整.db"), db::OpenMode::Create);
        c.exec(QStringLiteral("create table 营改增费率调整(费率编号 integer,工地转移 float,食品运输 float)"));
        // Row 1 mixes a zero with a real factor, row 2 has null and an empty text, row 3 a real
        // factor and 0.0. So row 3 must give 1.5 and 1: the two columns are judged separately.
        // Number 14 lies outside the range.
        c.exec(QStringLiteral("insert into 营改增费率调整 values(1,0,1.2),(2,null,''),(3,1.5,0.0),(14,7,7)"));
    }
    TStartup::LoadYgzFactors();
    // This entry was 1.066 after the previous load, so the 1 comes from the new file's zero and is
    // not a value left standing.
    EXPECT_EQ(工地转移[1], QStringLiteral("1"));
    EXPECT_EQ(食品运输[1], QStringLiteral("1.2"));
    EXPECT_EQ(工地转移[2], QStringLiteral("1"));
    EXPECT_EQ(食品运输[2], QStringLiteral("1"));
    EXPECT_EQ(工地转移[3], QStringLiteral("1.5"));
    EXPECT_EQ(食品运输[3], QStringLiteral("1"));
    EXPECT_EQ(工地转移[4], QStringLiteral("1"));
    EXPECT_TRUE(messages().shown.empty());
}

// ---------------------------------------------------------------- texts --------------------

TEST_F(AppTest, StatusAndAboutTextsFromIni)
{
    // No settings file has been written yet, so all three texts fall back to the defaults, two of
    // them behind a label.
    QStringList s = TStartup::StatusTexts();
    EXPECT_EQ(s[0], TStartup::DefaultCompany);
    EXPECT_EQ(s[1], QStringLiteral("电话:") + TStartup::DefaultPhone);
    EXPECT_EQ(s[2], QStringLiteral("网址:") + TStartup::DefaultWeb);
    const QString ini = TPublicVar::TarvoIniPath();
    writeIni(ini, QStringLiteral("info"), QStringLiteral("公司"), QStringLiteral("某某公司"));
    writeIni(ini, QStringLiteral("info"), QStringLiteral("电话"), QStringLiteral("0791-1234567"));
    // The texts are read again at each call, so the values just written show up without any reload
    // step.
    s = TStartup::StatusTexts();
    EXPECT_EQ(s[0], QStringLiteral("某某公司"));
    EXPECT_EQ(s[1], QStringLiteral("电话:0791-1234567"));

    // Only the first of each mark is removed.
    EXPECT_EQ(TStartup::CleanInfoValue(QStringLiteral("电话:123;")), QStringLiteral("电话123"));
    // One ASCII colon, one full-width colon and one ASCII semicolon go. The second ASCII colon,
    // the full-width semicolon and the last ASCII semicolon stay, which turns a:b:c；：d;; into
    // ab:c；d;.
    EXPECT_EQ(TStartup::CleanInfoValue(QStringLiteral("a:b:c；：d;;")), QStringLiteral("ab:c；d;"));

    // The company written under section info above does not appear here: the about texts take
    // theirs from section SoftInfo, which is still empty.
    TAboutTexts t = TStartup::AboutTexts();
    EXPECT_EQ(t.company, TStartup::DefaultCompany);
    EXPECT_TRUE(t.phone.isEmpty());
    writeIni(ini, QStringLiteral("SoftInfo"), QStringLiteral("座机"), QStringLiteral("座机:0791-1"));
    writeIni(ini, QStringLiteral("SoftInfo"), QStringLiteral("手机"), QStringLiteral("139"));
    writeIni(ini, QStringLiteral("SoftInfo"), QStringLiteral("单位"), QStringLiteral("单位：甲"));
    t = TStartup::AboutTexts();
    // Each value loses its first colon, then landline and mobile are joined with two spaces.
    EXPECT_EQ(t.phone, QStringLiteral("座机0791-1  139"));
    EXPECT_EQ(t.company, QStringLiteral("单位甲"));
    EXPECT_EQ(t.title, QStringLiteral("￥Tarvo公路系列造价软件"));
}

TEST_F(AppTest, DocumentsAreFileNamesSortedWithoutCase)
{
    writeTextFile(AppPaths::path(QStringLiteral("说明/b.pdf")), QStringLiteral("x"));
    writeTextFile(AppPaths::path(QStringLiteral("说明/A.chm")), QStringLiteral("x"));
    writeTextFile(AppPaths::path(QStringLiteral("说明/c&d.txt")), QStringLiteral("x"));
    QDir().mkpath(AppPaths::path(QStringLiteral("说明/folder")));
    // The subfolder is left out, and the ampersand comes back as it is in the file name, not
    // doubled for a menu.
    EXPECT_EQ(TStartup::DocumentFiles(), (QStringList{"A.chm", "b.pdf", "c&d.txt"}));
}

TEST_F(AppTest, PaletteCharactersAndButtonPlaces)
{
    const QString path = TStartup::TezifuPath();
    writeTextFile(path, QStringLiteral("αβ\r\nγ\n"));
    // The file's characters become one entry each and its line breaks, CR as well as LF, are
    // dropped. The two superscripts are not in the file; they are appended to what was read.
    EXPECT_EQ(TStartup::TezifuChars(), (QStringList{"α", "β", "γ", "²", "³"}));
    EXPECT_EQ(TStartup::TezifuButtonPos(0), QPoint(5, 5));
    // Seventeen buttons fit in a row at a step of 30 from a margin of 5. Button 16 is the last of
    // the first row at x = 485, and button 17 starts the second row at y = 35.
    EXPECT_EQ(TStartup::TezifuButtonPos(16), QPoint(5 + 16 * 30, 5));
    EXPECT_EQ(TStartup::TezifuButtonPos(17), QPoint(5, 35));
    QFile::remove(path);
    // With the file gone the appended superscripts are gone too; the list is entirely empty.
    EXPECT_TRUE(TStartup::TezifuChars().isEmpty());
}

// ---------------------------------------------------------------- recent list --------------

TEST_F(AppTest, RecentListMovesReopenedPathToTopAndKeepsRowsOfDeletedFiles)
{
    // The apostrophe in the name would break any statement that pasted the path into its SQL text
    // unescaped.
    const QString a = projectPath(QStringLiteral("桥'A"));
    const QString b = projectPath(QStringLiteral("b"));
    makeProject(a);
    makeProject(b);
    // The list's database does not exist yet, so the first call below has to create it.
    ASSERT_FALSE(QFileInfo::exists(TRecentFiles::DbPath()));
    TRecentFiles::SetRecentFile(a);
    TRecentFiles::SetRecentFile(b);
    EXPECT_EQ(TRecentFiles::RecentPaths(), (QStringList{b, a}));
    TRecentFiles::SetRecentFile(a);
    EXPECT_EQ(TRecentFiles::RecentPaths(), (QStringList{a, b}));
    // Reopening must move the row and not add one: three calls for two paths leave two rows.
    EXPECT_EQ(scalarText(TRecentFiles::DbPath(), QStringLiteral("select count(*) from 最近文件New")), QStringLiteral("2"));
    EXPECT_FALSE(scalarText(TRecentFiles::DbPath(), QStringLiteral("select 打开时间 from 最近文件New limit 1")).isEmpty());

    QFile::remove(b);
    EXPECT_EQ(TRecentFiles::RecentPaths(), (QStringList{a}));
    // The missing file is filtered out when the list is read, and its row stays stored. Passing
    // false turns the filter off and returns both paths in order.
    EXPECT_EQ(TRecentFiles::RecentPaths(false), (QStringList{a, b}));
    EXPECT_TRUE(messages().shown.empty());
}

// ---------------------------------------------------------------- backups and paths --------

TEST_F(AppTest, OpenBackupNamesAndSameMinuteOverwrite)
{
    const QString file = projectPath(QStringLiteral("路基"));
    makeProject(file, 1.0);
    const QDateTime t(QDate(2016, 3, 3), QTime(9, 5));
    // Month, day, hour and minute carry no leading zeros, and a hyphen replaces the colon between
    // hour and minute.
    EXPECT_EQ(TProjectFiles::TimeText(t), QStringLiteral("2016-3-3 9-5"));
    EXPECT_EQ(TProjectFiles::OpenBackupPath(file, t),
              programDir() + QStringLiteral("/备份/openBak/路基/路基2016-3-3 9-5.NGL"));
    const QString first = TProjectFiles::MakeOpenBackup(file, t);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(fileBytes(first), fileBytes(file));
    // The second project has another total, so its bytes differ from the first backup and an
    // overwrite can be told from a call that did nothing.
    makeProject(projectPath(QStringLiteral("路基2")), 2.0);
    // QFile::copy refuses an existing target, so the old project has to go first.
    QFile::remove(file);
    QFile::copy(projectPath(QStringLiteral("路基2")), file);
    // Thirty seconds after 9:05:00 is still the minute 9-5, so the name is the same and the
    // earlier backup is replaced.
    EXPECT_EQ(TProjectFiles::MakeOpenBackup(file, t.addSecs(30)), first);
    EXPECT_EQ(QDir(QFileInfo(first).absolutePath()).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(fileBytes(first), fileBytes(file));
}

// An open backup cut off by a kill (its writer stops after writing the temporary file) leaves
// that file; the next open backup of the project takes it away.
TEST_F(AppTest, AnOpenBackupCutOffByAKillIsClearedByTheNextOne)
{
    const QString file = projectPath(QStringLiteral("路基"));
    makeProject(file, 1.0);
    const QDateTime t(QDate(2016, 3, 3), QTime(9, 5));
    const QString folder = QFileInfo(TProjectFiles::OpenBackupPath(file, t)).absolutePath();
    // The writer runs in a child process so that it can end in the middle of the write. It leaves
    // through _exit on both paths, which skips destructors and the test framework's cleanup; those
    // belong to the parent, whose folder is the same one.
    const pid_t writer = ::fork();
    if (writer == 0) {
        // Ending at the step Written leaves the temporary file complete but not yet in place under
        // its final name.
        TAtomicFile::setStepHook([](TAtomicFile::Step s) {
            if (s == TAtomicFile::Step::Written)
                ::_exit(0);
            return true;
        });
        TProjectFiles::MakeOpenBackup(file, t);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    // Code 0 can come only from the hook. Had the backup run to its end, the child would have
    // returned 1 from the line after the call.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Hidden is included so that a temporary file whose name starts with a dot is counted as well.
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 1);
    ASSERT_TRUE(left.first().endsWith(QStringLiteral(".tmp"))) << left.first().toStdString();
    // Left by a run before this one.
    {
        QFile f(folder + QLatin1Char('/') + left.first());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Qt can set a file's time only while the file is open, which is why it is opened although
        // nothing is written to it.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    }
    // Two minutes later is 9-7, a new name. The listing below must therefore hold exactly that
    // file, with the leftover gone.
    const QString next = TProjectFiles::MakeOpenBackup(file, t.addSecs(120));
    ASSERT_FALSE(next.isEmpty());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(next).fileName()});
}

TEST_F(AppTest, SameFileThroughRelativePathAndLink)
{
    const QString file = projectPath(QStringLiteral("p"));
    makeProject(file);
    const QString link = programDir() + QStringLiteral("/link.NGL");
    ASSERT_TRUE(QFile::link(file, link));
    const QString oldCwd = QDir::currentPath();
    // The relative paths below are resolved against the working directory, which belongs to the
    // whole process and is put back right after the two checks.
    QDir::setCurrent(programDir());
    EXPECT_TRUE(TProjectFiles::SameFile(QStringLiteral("工程文件/p.NGL"), file));
    EXPECT_TRUE(TProjectFiles::SameFile(QStringLiteral("./工程文件/../工程文件/p.NGL"), file));
    QDir::setCurrent(oldCwd);
    // A symbolic link counts as the file it points to, so the same project cannot pass as two
    // different ones.
    EXPECT_TRUE(TProjectFiles::SameFile(link, file));
    // Letter case names another file on this system.
    EXPECT_FALSE(TProjectFiles::SameFile(projectPath(QStringLiteral("P")), file));
    // An empty path matches no existing project.
    EXPECT_FALSE(TProjectFiles::SameFile(QString(), file));
}

TEST_F(AppTest, SaveAsDecisions)
{
    const QString own = projectPath(QStringLiteral("a"));
    const QString other = projectPath(QStringLiteral("b"));
    makeProject(own);
    makeProject(other);
    using K = TProjectFiles::SaveAsKind;
    // The target is compared with the project's own path first, giving a plain save. A target in
    // the list passed third is refused even though the file exists and could be overwritten; any
    // other becomes a copy.
    EXPECT_EQ(TProjectFiles::SaveAsDecision(own, own, {other}), K::PlainSave);
    EXPECT_EQ(TProjectFiles::SaveAsDecision(own, other, {other}), K::Refused);
    EXPECT_EQ(TProjectFiles::SaveAsDecision(own, projectPath(QStringLiteral("c")), {other}), K::CopyTo);
    // The suffix goes between base name and extension, so the proposal keeps its file type.
    EXPECT_EQ(TProjectFiles::SaveAsProposal(QStringLiteral("/d/a/b.NGL")), QStringLiteral("/d/a/b另存.NGL"));
}

TEST_F(AppTest, AtomicCopyLeavesTargetWhenSourceIsUnreadable)
{
    const QString dst = projectPath(QStringLiteral("target"));
    makeProject(dst);
    const QByteArray before = fileBytes(dst);
    QString error;
    // The source does not exist, so the copy must fail with a reason and leave the target byte for
    // byte as it was.
    EXPECT_FALSE(TProjectFiles::CopyFileAtomic(programDir() + QStringLiteral("/missing.NGL"), dst, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(fileBytes(dst), before);
    // A target in a folder that cannot exist (a file stands in its place).
    writeTextFile(programDir() + QStringLiteral("/plain"), QStringLiteral("x"));
    // A plain file where the folder should be makes the failure certain whatever rights the tests
    // run with.
    EXPECT_FALSE(TProjectFiles::CopyFileAtomic(dst, programDir() + QStringLiteral("/plain/x.NGL"), &error));
    EXPECT_EQ(QDir(QFileInfo(dst).absolutePath()).entryList(QDir::Files).size(), 1);  // no stray temp file
}

// ---------------------------------------------------------------- support contacts ---------

TEST_F(AppTest, ContactDatabaseCreatedWithNineRegionsAndNoContacts)
{
    // Takes the fixture's copy away, so that Open has to create the database and fill in the
    // regions.
    QFile::remove(TQQData::DbPath());
    db::Connection c = TQQData::Open();
    const auto regions = TQQData::Regions(c);
    ASSERT_EQ(regions.size(), 9u);
    EXPECT_EQ(regions[0].name, QStringLiteral("总部"));
    EXPECT_EQ(regions[8].name, QStringLiteral("安徽"));
    // Orders count from 1 while the vector counts from 0, so index 3 has order 4.
    EXPECT_EQ(regions[3].order, 4);
    EXPECT_TRUE(TQQData::Contacts(c).empty());
}

TEST_F(AppTest, ContactMaintenanceOrdersAndQuotes)
{
    db::Connection c = TQQData::Open();
    // Four regions left, then a new one: it shows and stores the order of its place.
    for (qint64 sid : {5, 6, 7, 8, 9})
        TQQData::DeleteRegion(c, sid);
    // The argument is the zero-based place, so 4 becomes the stored order 5. With keys 1 to 4
    // left, the new key is 5: the key of a deleted region is used again.
    const qint64 sid = TQQData::AddRegion(c, 4);
    EXPECT_EQ(sid, 5);  // the largest key + 1
    EXPECT_EQ(TQQData::Regions(c).back().order, 5);
    TQQData::RenameRegion(c, sid, QStringLiteral("桥'A"));
    EXPECT_EQ(TQQData::Regions(c).back().name, QStringLiteral("桥'A"));

    const qint64 a = TQQData::AddContact(c, 1, 0);
    const qint64 b = TQQData::AddContact(c, 1, 1);
    const qint64 d = TQQData::AddContact(c, 1, 2);
    // Surrounding spaces are trimmed before the number is checked and stored, so this one is
    // accepted.
    EXPECT_TRUE(TQQData::UpdateContact(c, 1, a, QStringLiteral(" 10001 "), QStringLiteral("小王'客服")));
    // A letter among the digits refuses the whole update with a message. The row keeps its empty
    // number, which the last check on the list confirms.
    EXPECT_FALSE(TQQData::UpdateContact(c, 1, b, QStringLiteral("10a02"), QStringLiteral("x")));
    EXPECT_TRUE(messages().contains(QStringLiteral("数字")));
    // Moving the last one up renumbers the whole region 1, 2, 3 in tree order.
    TQQData::RenumberContacts(c, 1, {a, d, b});
    // The list comes back in the stored order, so the key sequence a, d, b shows that the
    // renumbering was written and not just applied in memory.
    const auto list = TQQData::Contacts(c, 1);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].QQ, QStringLiteral("10001"));
    EXPECT_EQ(list[0].name, QStringLiteral("小王'客服"));
    EXPECT_EQ(list[1].ID, d);
    EXPECT_EQ(list[1].order, 2);
    EXPECT_EQ(list[2].ID, b);
    EXPECT_TRUE(list[2].QQ.isEmpty());

    // Deleting a region deletes its contacts.
    TQQData::AddContact(c, sid, 0);
    // Because keys are reused, contacts left behind here would turn up under the next region that
    // received the same key.
    TQQData::DeleteRegion(c, sid);
    EXPECT_TRUE(TQQData::Contacts(c, sid).empty());
}

TEST_F(AppTest, ChatAddressCarriesTrimmedDigitsOnly)
{
    const QUrl u = TQQData::ChatUrl(QStringLiteral("  123456 "));
    ASSERT_FALSE(u.isEmpty());
    // The value is read back through the query parser, so the check does not depend on the rest of
    // the address.
    EXPECT_EQ(QUrlQuery(u).queryItemValue(QStringLiteral("uin")), QStringLiteral("123456"));
    // Spaces are trimmed only at the ends, so one between digits refuses the number. An ampersand
    // would start another query parameter, and full-width digits count as digits in Unicode but
    // are refused here.
    for (const char* bad : {"", "   ", "12 34", "123&Menu=no", "１２３", "12a"})
        EXPECT_TRUE(TQQData::ChatUrl(QString::fromUtf8(bad)).isEmpty()) << bad;
}

// ---------------------------------------------------------------- settings -----------------

TEST_F(AppTest, SettingsDefaultsWithoutIni)
{
    ASSERT_FALSE(QFileInfo::exists(TPublicVar::TarvoIniPath()));
    const TSysSetValues v = TSysSetData::Load();
    EXPECT_EQ((QStringList{v.baktime, v.实时计算, v.定额UP, v.删除备份天数, v.导出excel合并, v.清单行号}),
              (QStringList{"5", "是", "是", "5", "是", "是"}));
    EXPECT_TRUE(v.units.contains(QStringLiteral("m3")));
    // 16777215 is 0xFFFFFF, white in either byte order.
    EXPECT_EQ(v.colors[3], 16777215);
    EXPECT_TRUE(TSysSetData::DeUpSetting());
    EXPECT_EQ(TSysSetData::BakTimeSetting(), 5);
    // Cleared first, so the value true below must come from the call and not from an earlier
    // state.
    RealtimeCalc = false;
    TPublicVar::SetMainItemColor();
    EXPECT_TRUE(RealtimeCalc);
}

TEST_F(AppTest, SettingsSwitchesReadAsSpecified)
{
    const QString ini = TPublicVar::TarvoIniPath();
    struct Case {
        const char* value;
        bool realtime;
    } cases[] = {{"否", false}, {"N", true}, {"是", true}, {"", true}};
    // Only 否 switches the calculation off; any other text, even N or an empty one, leaves it on.
    // Since the off case comes first, the next one also shows the switch turning back on.
    for (const Case& c : cases) {
        writeIni(ini, QStringLiteral("sysset"), QStringLiteral("实时计算"), QString::fromUtf8(c.value));
        TPublicVar::SetMainItemColor();
        EXPECT_EQ(RealtimeCalc, c.realtime) << c.value;
    }
    // Empty, zero, negative and non-numeric values all fall back to 5 minutes, so the interval
    // cannot become zero or less.
    for (const char* bad : {"", "0", "abc", "-3"}) {
        writeIni(ini, QStringLiteral("sysset"), QStringLiteral("baktime"), QString::fromUtf8(bad));
        EXPECT_EQ(TSysSetData::BakTimeSetting(), 5) << bad;
    }
    writeIni(ini, QStringLiteral("sysset"), QStringLiteral("baktime"), QStringLiteral("10"));
    EXPECT_EQ(TSysSetData::BakTimeSetting(), 10);
    writeIni(ini, QStringLiteral("sysset"), QStringLiteral("定额UP"), QStringLiteral("否"));
    EXPECT_FALSE(TSysSetData::DeUpSetting());
}

TEST_F(AppTest, SettingsSaveWritesEveryKeyColourAndFile)
{
    IniFile::write(TPublicVar::TarvoIniPath(), QStringLiteral("sysset"), QStringLiteral("删除备份天数"), QStringLiteral("7"));
    TSysSetValues v = TSysSetData::Load();
    // A stored value outside the offered choices loads as empty, neither kept nor replaced by the
    // default 5.
    EXPECT_TRUE(v.删除备份天数.isEmpty());  // 7 is not in the list
    v.colors = {1, 2, 3, 4, 5, 6};
    v.units = QStringLiteral("m\n桥'A\n");
    v.chars = QStringLiteral("αβ");
    ASSERT_TRUE(TSysSetData::Save(v));
    IniFile ini(TPublicVar::TarvoIniPath());
    ASSERT_TRUE(ini.load());
    for (const char* key : {"baktime", "实时计算", "定额UP", "删除备份天数", "导出excel合并", "清单行号"})
        EXPECT_TRUE(ini.contains(QStringLiteral("sysset"), QString::fromUtf8(key))) << key;
    // The loop above proved that the key exists, so this is a stored empty value: saving overwrote
    // the 7. A null QString compares equal to an empty one.
    EXPECT_EQ(ini.value(QStringLiteral("sysset"), QStringLiteral("删除备份天数")), QString());
    EXPECT_EQ(ini.value(QStringLiteral("sysset"), QStringLiteral("baktime")), QStringLiteral("5"));
    const TSysSetValues back = TSysSetData::Load();
    // Colours, units and characters must survive the round trip unchanged, including the
    // apostrophe and the final line break of the units.
    EXPECT_EQ(back.colors, v.colors);
    EXPECT_EQ(back.units, v.units);
    EXPECT_EQ(back.chars, v.chars);

    TPublicVar::LoadSyscolor();
    // The first and the last of the six saved colours land in these globals, which pins both ends
    // of the order.
    EXPECT_EQ(F一级分部, 1);
    EXPECT_EQ(F定额字体, 6);
    // A table without the row 1 leaves every colour 0.
    {
        db::Connection c = db::Connection::open(SysColorDbPath());
        c.exec(QStringLiteral("delete from 清单配色"));
    }
    TPublicVar::LoadSyscolor();
    // The previous load had filled the globals, so a missing row has to reset them and not just
    // skip the assignment.
    EXPECT_EQ(F清单, 0);
    // Stored colours keep red in the lowest byte, RGB values in the highest, so converting swaps
    // the outer bytes and leaves the middle one: 0x123456 becomes 0x563412.
    EXPECT_EQ(StoredColorToRgb(0x0000FF), 0xFF0000u);
    EXPECT_EQ(RgbToStoredColor(0x123456), 0x563412);
}
