// The new-project dialog and command, driven offscreen: the dialog's rules and messages, the
// overwrite question, refused names and open files, missing sources, and the file it leaves.

#include "app_fixture.h"

#include "app_paths.h"
#include "db/data_file.h"
#include "frm_main.h"
#include "frm_new_project.h"
#include "large_project.h"
#include "project_files.h"
#include "project_window.h"
#include "public_var.h"
#include "recent_files.h"
#include "sys_set_data.h"
#include "sys_settings.h"
#include "ui/modal_runner.h"
#include "uconst.h"
#include "working_copy.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Drives the new-project path at two levels: through the main window's command with its modal
// dialog, and straight through TProjectFiles for failures and file contents. A fixture gives the
// tests real fee and library files and a shown main window. Dialog tests install a ScopedModalHook
// first, because the command blocks in the dialog until the hook has filled it and returned a
// result. Messages are collected by messages(), so tests clear it before the step whose messages
// they count. Files are then judged from disk, by hash, by SQL or by directory listing.
const QString kBudget = QStringLiteral("部颁公路工程预算定额(2007).mdb");
const QString kEstimate = QStringLiteral("部颁公路工程概算定额(2007).mdb");

// Each test gets its own window and its own copies of the sources, so renaming or deleting a
// library in one test cannot reach the next. The base class's SetUp has to run first, since the
// paths below are built on programDir().
class NewProjectTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // Own fee and library folders, so that a test may take a file away.
        const QString sys = programDir() + QStringLiteral("/sysdata");
        // QFile::remove deletes a file or a link but not a real directory. Where the folder is a
        // link to shared data, this drops the link alone, and mkpath then makes a real folder that
        // a test may change.
        QFile::remove(sys + QStringLiteral("/费率"));
        QFile::remove(sys + QStringLiteral("/定额"));
        QDir().mkpath(sys + QStringLiteral("/费率"));
        for (const char* f : {"费率/部颁费率文件(2007).GFL", "费率/营改增费率调整.db"})
            ASSERT_TRUE(QFile::copy(sysdataSource(QString::fromUtf8(f)), sys + QLatin1Char('/') + QString::fromUtf8(f)));
        // These three paths are what the tests rename or delete, and also what they look for in
        // messages, so they must be spelled as the program builds them from its own folder.
        gfl = sys + QStringLiteral("/费率/部颁费率文件(2007).GFL");
        budget = sys + QStringLiteral("/定额/") + kBudget;
        estimate = sys + QStringLiteral("/定额/") + kEstimate;
        QDir().mkpath(sys + QStringLiteral("/定额"));
        // The shipped books: the opened project loads its main library on the "定" page.
        ASSERT_TRUE(QFile::copy(sysdataSource(QStringLiteral("定额/") + kBudget), budget));
        ASSERT_TRUE(QFile::copy(sysdataSource(QStringLiteral("定额/") + kEstimate), estimate));
        // Created after the copies are in place. If an ASSERT above fails, SetUp returns early and
        // main stays null; TearDown still runs then, and resetting a null pointer does nothing.
        main = std::make_unique<TFrmMain>();
        main->show();
    }
    // The order matters: the answer is set before the window goes, because closing open projects
    // may ask, and the window goes before the base class takes down what it set up.
    void TearDown() override
    {
        messages().defaultAnswer = MsgResult::No;  // windows close without their save question
        main.reset();
        AppTest::TearDown();
    }

    // Fills the dialog and presses "确定"; the dialog's result.
    static int fillAndOk(TFrmNewProject* f, const QString& name, int type, const QString& number = QStringLiteral("G-01"))
    {
        f->EdtXMBH->setText(number);
        f->EdtXMMC->setText(name);
        f->SetType(type);
        // Calls the handler directly, so the checks and their messages are finished when result()
        // is read. A refused press leaves a result other than Accepted, and the caller can correct
        // the fields and press again in the same dialog.
        f->BtnOKClick();
        return f->result();
    }
    // Lists hidden files left in dir, which should be none after a creation that succeeded or
    // failed. QDir::Hidden is needed because names with a leading dot are otherwise left out on
    // Unix, and the list would be empty whatever was there.
    QStringList leftovers(const QString& dir) const
    {
        // Temporary files are hidden ones beside the target; the lock of a project that is open
        // is none of them.
        QStringList hidden = QDir(dir).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
        hidden.removeIf([](const QString& f) { return f.endsWith(QStringLiteral(".NGL.lock")); });
        return hidden;
    }

    QString gfl, budget, estimate;
    std::unique_ptr<TFrmMain> main;
};

}  // namespace

TEST_F(NewProjectTest, DialogAsksForNameAndTypeAndProposesTheLibraryOfTheType)
{
    // The hook runs while ShowForm waits in the dialog. It returns int, so it has to use EXPECT:
    // the ASSERT macros return without a value and compile only in void functions.
    ScopedModalHook hook([](QDialog* d) -> int {
        auto* f = qobject_cast<TFrmNewProject*>(d);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("新建项目"));
        EXPECT_TRUE(f->TypeText().isEmpty());
        EXPECT_EQ(f->comde->currentIndex(), -1);
        EXPECT_EQ(f->comde->count(), 2);
        QStringList captions;
        // The captions are gathered in child order and compared as a list, so a type button in
        // another position fails here just as a wrong caption does. SetType's numbers count on
        // that order.
        for (QAbstractButton* b : f->cxRadioGroup1->findChildren<QRadioButton*>())
            captions << b->text();
        EXPECT_EQ(captions, TFrmNewProject::Types());

        // Three blanks count as no name. The next name has blanks around real text and gets past
        // this check, so the press stops at the missing type instead.
        f->EdtXMMC->setText(QStringLiteral("   "));
        f->BtnOKClick();
        EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("请输入项目名称")});
        EXPECT_NE(f->result(), int(QDialog::Accepted));
        messages().clear();
        f->EdtXMMC->setText(QStringLiteral(" 桥梁 "));
        f->BtnOKClick();
        EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("请选择项目类型")});
        EXPECT_NE(f->result(), int(QDialog::Accepted));

        // Estimates take the estimate library, budgets and bills the budget library.
        const char* expected[] = {"316", "316", "316", "318", "318", "318"};
        // Types 0 to 2 must give 316 and types 3 to 5 must give 318. The steps 2 to 3 is where the
        // proposal has to change, and the index is printed when one fails.
        for (int i = 0; i < 6; ++i) {
            f->SetType(i);
            EXPECT_EQ(f->BookNo(), QString::fromUtf8(expected[i])) << i;
        }
        f->SetType(3);
        // Type 3 has just proposed 318; picking entry 0 must win over that, and LibraryFile must
        // follow the picked entry rather than the type.
        f->comde->setCurrentIndex(0);  // the user may change it afterwards
        EXPECT_EQ(f->BookNo(), QStringLiteral("316"));
        EXPECT_EQ(f->LibraryFile(), kEstimate);
        // Type 2 is the one returned as 概算 below. The name still holds the blanks typed earlier,
        // and the number gets a quote, so this one accepted press also shows that both come back
        // unaltered.
        f->SetType(2);
        f->EdtXMBH->setText(QStringLiteral("G'01"));
        messages().clear();
        f->BtnOKClick();
        EXPECT_TRUE(messages().texts().isEmpty()) << messages().texts().join('\n').toStdString();
        return f->result();
    });
    // ShowForm hands the fields back through these five references and reports acceptance as its
    // return value; the checks below therefore cover the hand-over as well as the dialog's own
    // state.
    QString Bh, Mc, XMlx, Mde_no, Mde_name;
    ASSERT_TRUE(TFrmNewProject::ShowForm(Bh, Mc, XMlx, Mde_no, Mde_name));
    EXPECT_EQ(Bh, QStringLiteral("G'01"));
    EXPECT_EQ(Mc, QStringLiteral(" 桥梁 "));  // as typed
    EXPECT_EQ(XMlx, QStringLiteral("概算"));
    EXPECT_EQ(Mde_no, QStringLiteral("316"));
    EXPECT_EQ(Mde_name, kEstimate);
}

TEST_F(NewProjectTest, NamesThatCannotNameAFileAreRefused)
{
    // Path separators, characters that Windows reserves, a control character and the two directory
    // names. The entry with blanks around the dots shows that padding does not get them through,
    // and the last entry would climb out of the type folder.
    const QStringList refused = {"a/b", "a\\b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b", ".", "..", " .. ",
                                 QStringLiteral("a\tb"), "../桥"};
    ScopedModalHook hook([&](QDialog* d) -> int {
        auto* f = qobject_cast<TFrmNewProject*>(d);
        // One dialog takes all the names in turn, with the messages cleared before each, so a
        // count of 1 means exactly one message for that name. Type 3 is valid, which leaves the
        // name as the reason for the refusal.
        for (const QString& name : refused) {
            messages().clear();
            EXPECT_NE(fillAndOk(f, name, 3), int(QDialog::Accepted)) << name.toStdString();
            EXPECT_EQ(messages().texts().size(), 1) << name.toStdString();
            EXPECT_TRUE(messages().contains(QStringLiteral("不能作为文件名"))) << name.toStdString();
        }
        f->BtnCancel->click();
        return f->result();
    });
    QString Bh, Mc, XMlx, Mde_no, Mde_name;
    EXPECT_FALSE(TFrmNewProject::ShowForm(Bh, Mc, XMlx, Mde_no, Mde_name));
    // A refusal must come before anything is made on disk, including the projects folder itself.
    EXPECT_FALSE(QFileInfo::exists(programDir() + QStringLiteral("/工程文件")));
    // Names that only look odd are file names.
    for (const QString& ok : {QStringLiteral("桥'A"), QStringLiteral("K1+200 (左幅)"), QStringLiteral(".隐藏"),
                              QStringLiteral("a..b")})
        EXPECT_TRUE(TProjectFiles::NameProblem(ok).isEmpty()) << ok.toStdString();
}

TEST_F(NewProjectTest, NewCreatesTheSeededFileInTheTypeFolderAndOpensIt)
{
    // One project to create and what it must hold. A fixedRows of 0 means that the bill table's
    // row count is not checked for that case.
    struct Case {
        const char* name;
        int type;
        const char* folder;
        const char* book;
        int fixedRows;
    };
    // The pair covers both libraries, 316 through type 2 and 318 through type 5. The quote in the
    // second name must survive both as part of the path and as a value in SQL.
    const Case cases[] = {{"桥梁", 2, "概算", "316", 0}, {"桥'A", 5, "2009清单范本", "318", 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedModalHook hook([&](QDialog* d) -> int { return fillAndOk(qobject_cast<TFrmNewProject*>(d), QString::fromUtf8(c.name), c.type); });
        messages().clear();
        // Returns after the dialog has closed and the project has been created and opened, so the
        // file and the active window can be examined at once.
        main->N新建Click();
        EXPECT_TRUE(messages().texts().isEmpty()) << messages().texts().join('\n').toStdString();
        const QString path = programDir() + QStringLiteral("/工程文件/") + QString::fromUtf8(c.folder) + QLatin1Char('/') +
                             QString::fromUtf8(c.name) + QStringLiteral(".NGL");
        ASSERT_TRUE(QFileInfo(path).isFile());
        EXPECT_TRUE(leftovers(QFileInfo(path).absolutePath()).isEmpty());
        TFrmMainProject* w = main->activeProject();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(TProjectFiles::SameFile(w->Fdbname, path));
        // Joins four columns into one text, for the first case 桥梁|G-01|316| and the estimate
        // file's name; G-01 is the default number of fillAndOk. In SQL a null operand makes the
        // whole result null, so an unset column fails too.
        EXPECT_EQ(scalarText(path, QStringLiteral("select 项目名称||'|'||项目编号||'|'||定额编号||'|'||定额名称 from 工程基本信息")),
                  QString::fromUtf8(c.name) + QStringLiteral("|G-01|") + QString::fromUtf8(c.book) + QLatin1Char('|') +
                      (QString::fromUtf8(c.book) == QStringLiteral("316") ? kEstimate : kBudget));
        EXPECT_EQ(scalarText(path, QStringLiteral("select count(*) from 费率主表")), QStringLiteral("16"));
        {
            // Every labour, material and shift-cost resource of the chosen book is seeded.
            db::Connection lib = db::Connection::open(c.book == std::string("316") ? estimate : budget, db::OpenMode::ReadOnly,
                                                      UConst::DePsw1.toUtf8());
            const QString expected =
                lib.scalar(QStringLiteral("select count(*) from 人材机表 where xiao_type in ('RG','CL','JSX')")).toString();
            // Without this, an empty library and an empty seeded table would agree at 0 and the
            // comparison below would prove nothing.
            EXPECT_NE(expected, QStringLiteral("0"));
            EXPECT_EQ(scalarText(path, QStringLiteral("select count(*) from 人材机代码")), expected);
        }
        if (c.fixedRows)
            EXPECT_EQ(scalarText(path, QStringLiteral("select count(*) from 项目清单表")), QString::number(c.fixedRows));
    }
    // Both windows from the loop are still open: creating the second project must not close or
    // reuse the first one's window.
    EXPECT_EQ(main->projectWindows().size(), 2);
}

TEST_F(NewProjectTest, AnExistingFileIsReplacedOnlyAfterYes)
{
    // This is the path the dialog arrives at for type 3 and this name. The old file has to lie
    // exactly there, or no question would be asked.
    const QString path = programDir() + QStringLiteral("/工程文件/预算/桥梁.NGL");
    makeProject(path, 1, QStringLiteral("旧工程"));
    // The hash is the reference for both answers: No must leave the bytes alone, and even Yes must
    // not touch them while the dialog is still up.
    const QByteArray before = fileHash(path);
    const QString question = QStringLiteral("文件") + path + QStringLiteral("已经存在！是否覆盖");
    ScopedModalHook hook([&](QDialog* d) -> int {
        auto* f = qobject_cast<TFrmNewProject*>(d);
        messages().answer(MsgResult::No);
        EXPECT_NE(fillAndOk(f, QStringLiteral("桥梁"), 3), int(QDialog::Accepted));  // No: the dialog stays
        EXPECT_EQ(messages().texts(), QStringList{question});
        EXPECT_EQ(fileHash(path), before);
        messages().clear();
        messages().answer(MsgResult::Yes);
        // The fields keep their values after No, so a second press alone must ask the same
        // question again; the earlier No is not remembered.
        f->BtnOKClick();
        EXPECT_EQ(messages().texts(), QStringList{question});
        EXPECT_EQ(fileHash(path), before);  // replaced only once the new file is complete
        return f->result();
    });
    main->N新建Click();
    EXPECT_EQ(scalarText(path, QStringLiteral("select 项目名称||'|'||项目类型 from 工程基本信息")), QStringLiteral("桥梁|预算"));
    EXPECT_TRUE(leftovers(QFileInfo(path).absolutePath()).isEmpty());
    ASSERT_NE(main->activeProject(), nullptr);
}

TEST_F(NewProjectTest, AFileThatAWindowHasOpenIsNotReplaced)
{
    const QString path = programDir() + QStringLiteral("/工程文件/预算/桥梁.NGL");
    makeProject(path, 1, QStringLiteral("旧工程"));
    main->OPenProject(path, path, QStringLiteral("预算"));
    ASSERT_EQ(main->projectWindows().size(), 1);
    // Taken after opening, so that anything the opening itself does to the file is not mistaken
    // for the refused creation.
    const QByteArray before = fileHash(path);
    messages().clear();
    ScopedModalHook hook([&](QDialog* d) -> int {
        auto* f = qobject_cast<TFrmNewProject*>(d);
        EXPECT_NE(fillAndOk(f, QStringLiteral("桥梁"), 3), int(QDialog::Accepted));
        // Exactly one message is expected. The refusal must replace the overwrite question, not
        // come after it, as a Yes there would swap the file under the open window.
        EXPECT_EQ(messages().shown.size(), 1u);
        EXPECT_TRUE(messages().contains(QStringLiteral("已在窗口中打开"))) << messages().texts().join('\n').toStdString();
        f->BtnCancel->click();
        return f->result();
    });
    main->N新建Click();
    EXPECT_EQ(fileHash(path), before);
    EXPECT_EQ(main->projectWindows().size(), 1);
}

TEST_F(NewProjectTest, AMissingFeeFileOrLibraryIsNamedAndTheDialogStays)
{
    // Holds a pointer to the fixture's path, which SetUp has filled by the time the table is built
    // in the test body.
    struct Case {
        const char* what;
        QString* file;
        int type;
    };
    // The type decides which source is needed: type 3 takes the budget library and type 0 the
    // estimate library. For type 5 both libraries are present, so the fee file is the one thing
    // missing.
    const Case cases[] = {{"budget library", &budget, 3}, {"estimate library", &estimate, 0}, {"fee file", &gfl, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = *c.file;
        // Renaming keeps the contents, so the hook can bring the file back while the dialog is
        // still open.
        const QString keep = file + QStringLiteral(".keep");
        ASSERT_TRUE(QFile::rename(file, keep));
        messages().clear();
        ScopedModalHook hook([&](QDialog* d) -> int {
            auto* f = qobject_cast<TFrmNewProject*>(d);
            EXPECT_NE(fillAndOk(f, QStringLiteral("桥梁"), c.type), int(QDialog::Accepted));
            EXPECT_EQ(messages().texts().size(), 1);
            EXPECT_TRUE(messages().contains(file)) << messages().texts().join('\n').toStdString();
            EXPECT_TRUE(messages().contains(QStringLiteral("不存在"))) << messages().texts().join('\n').toStdString();
            // With the file back the same dialog goes on.
            EXPECT_TRUE(QFile::rename(keep, file));
            f->BtnOKClick();
            EXPECT_EQ(f->result(), int(QDialog::Accepted));
            // Takes back the acceptance just checked, so that the command creates nothing. The
            // next case, and the check after the command, rely on 工程文件 not existing.
            f->setResult(QDialog::Rejected);
            f->BtnCancel->click();
            return f->result();
        });
        main->N新建Click();
        EXPECT_FALSE(QFileInfo::exists(programDir() + QStringLiteral("/工程文件")));
        EXPECT_TRUE(QFileInfo::exists(file));
    }
}

// A creation that fails after the dialog (a source gone in between) leaves no file behind and
// an existing file as it was.
TEST_F(NewProjectTest, AFailedCreationLeavesNothingBehind)
{
    const QString fresh = TProjectFiles::NewProjectPath(QStringLiteral("预算"), QStringLiteral("新桥"));
    const QString old = TProjectFiles::NewProjectPath(QStringLiteral("预算"), QStringLiteral("旧桥"));
    makeProject(old, 1, QStringLiteral("旧桥"));
    const QByteArray before = fileHash(old);
    QFile::remove(budget);
    // With the library gone, the same failure is tried where there is no file yet and where one
    // would be replaced.
    for (const QString& path : {fresh, old}) {
        QString err;
        EXPECT_FALSE(TProjectFiles::CreateProject(path, QStringLiteral("G"), QStringLiteral("x"), QStringLiteral("预算"),
                                                  QStringLiteral("318"), kBudget, &err));
        EXPECT_TRUE(err.contains(budget)) << err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_EQ(fileHash(old), before);
    EXPECT_TRUE(leftovers(QFileInfo(old).absolutePath()).isEmpty());
    // Opening a missing database for writing makes SQLite create an empty one. The failed attempt
    // must not have left such a file where the library was.
    EXPECT_FALSE(QFileInfo::exists(budget));

    // Through the command: the dialog saw the library, which went before the file was made.
    ASSERT_TRUE(QFile::copy(sysdataSource(QStringLiteral("定额/") + kBudget), budget));
    // Deletes the library after the press was accepted but before the hook returns, so the
    // dialog's own check passes and the creation that follows is what fails.
    ScopedModalHook hook([&](QDialog* d) -> int {
        const int r = fillAndOk(qobject_cast<TFrmNewProject*>(d), QStringLiteral("新桥"), 3);
        QFile::remove(budget);
        return r;
    });
    messages().clear();
    main->N新建Click();
    EXPECT_TRUE(messages().contains(QStringLiteral("新建项目失败"))) << messages().texts().join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_TRUE(main->projectWindows().isEmpty());
}

TEST_F(NewProjectTest, AFullDiskLeavesTheOldProjectFileAndSaysSo)
{
    const QString path = TProjectFiles::NewProjectPath(QStringLiteral("预算"), QStringLiteral("桥梁"));
    makeProject(path, 1, QStringLiteral("旧工程"));
    const QByteArray before = fileHash(path);
    QString err;
    // Starts as true, so that only the call's own result can satisfy the check for failure.
    bool ok = true;
    {
        // The limit is 16384 bytes and lives just for this block. It has to end before the checks,
        // which should see the disk under normal conditions.
        FileSizeLimit full(16 * 1024);
        ok = TProjectFiles::CreateProject(path, QStringLiteral("G"), QStringLiteral("桥梁"), QStringLiteral("预算"),
                                          QStringLiteral("318"), kBudget, &err);
    }
    EXPECT_FALSE(ok);
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(fileHash(path), before);
    EXPECT_TRUE(leftovers(QFileInfo(path).absolutePath()).isEmpty());
}

TEST_F(NewProjectTest, ASystemWideInstallKeepsTheUsersFilesInTheUsersFolder)
{
    // The program folder is the installation's: what the user makes goes to the user's folder,
    // seeded from the installation's settings, which stay as they are.
    QTemporaryDir user;
    // The main window already exists at this point, so this test also needs the folders to be
    // looked up when they are used and not remembered from its construction.
    AppPaths::setUserDir(user.path());
    const QString shippedColours = programDir() + QStringLiteral("/sysdata/其他/清单配色.db");
    // Two references are kept for the program folder, because a list of entries shows files added
    // or removed while a hash is needed to show that the colour database's contents changed.
    const QByteArray coloursBefore = fileHash(shippedColours);
    const QStringList programBefore = folderEntries(programDir());

    ScopedModalHook hook([&](QDialog* d) -> int { return fillAndOk(qobject_cast<TFrmNewProject*>(d), QStringLiteral("桥'A"), 3); });
    messages().clear();
    main->N新建Click();
    EXPECT_TRUE(messages().texts().isEmpty()) << messages().texts().join('\n').toStdString();
    const QString path = user.path() + QStringLiteral("/工程文件/预算/桥'A.NGL");
    ASSERT_TRUE(QFileInfo(path).isFile());
    TFrmMainProject* w = main->activeProject();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(TRecentFiles::RecentPaths(), QStringList{path});
    EXPECT_EQ(TRecentFiles::DbPath(), user.path() + QStringLiteral("/sysdata/其他/最近文件New.db"));
    // Opening alone has made one backup, in a folder of its own named after the project; the
    // timer's copy goes to a different folder and is counted separately.
    EXPECT_EQ(QDir(user.path() + QStringLiteral("/备份/openBak/桥'A")).entryList(QDir::Files).size(), 1);

    // The auto-save's dated copy.
    ASSERT_TRUE(w->Timer1Timer());
    EXPECT_TRUE(messages().texts().isEmpty()) << messages().texts().join('\n').toStdString();
    EXPECT_EQ(QDir(user.path() + QStringLiteral("/备份/桥'A")).entryList(QDir::Files).size(), 1);

    // The settings window: keys, colours and the unit list.
    TSysSetValues v = TSysSetData::Load();
    // Three values are changed on top of the loaded ones, so the save writes the rest back as they
    // were. The quote in the unit list checks that such text can be stored.
    v.baktime = QStringLiteral("10");
    v.colors = {1, 2, 3, 4, 5, 6};
    v.units = QStringLiteral("m\n桥'A\n");
    ASSERT_TRUE(TSysSetData::Save(v));
    EXPECT_TRUE(messages().texts().isEmpty()) << messages().texts().join('\n').toStdString();
    // Loads again instead of trusting v, so the comparison covers what was stored. The paths below
    // then show that the colour database and the ini file both resolve to the user's folder.
    EXPECT_EQ(TSysSetData::Load().colors, v.colors);
    EXPECT_EQ(SysColorDbPath(), user.path() + QStringLiteral("/sysdata/其他/清单配色.db"));
    EXPECT_EQ(TPublicVar::TarvoIniPath(), user.path() + QStringLiteral("/tarvo.ini"));
    EXPECT_EQ(TSysSetData::BakTimeSetting(), 10);

    // Nothing of this went into the program folder.
    EXPECT_EQ(folderEntries(programDir()), programBefore);
    EXPECT_EQ(fileHash(shippedColours), coloursBefore);
    EXPECT_FALSE(QFileInfo::exists(programDir() + QStringLiteral("/sysdata/其他/最近文件New.db")));
}

// The working copy finds a bill's and a quota's rows by item_code through indexes of its own;
// saving it writes the file's schema exactly as a copy without them does.
TEST_F(NewProjectTest, TheWorkingCopysIndexesStayOutOfTheSavedFile)
{
    const QString path = TProjectFiles::NewProjectPath(QStringLiteral("预算"), QStringLiteral("索引"));
    QString err;
    ASSERT_TRUE(TProjectFiles::CreateProject(path, QStringLiteral("G"), QStringLiteral("索引"), QStringLiteral("预算"),
                                             QStringLiteral("318"), kBudget, &err))
        << err.toStdString();
    // Opens the file afresh on each call, so it sees what was saved and not a connection's earlier
    // view. Sorting by type and name keeps the order of creation out of the comparison.
    const auto schemaOf = [&] {
        db::Connection f = db::Connection::open(path);
        QStringList out;
        db::Statement st = f.prepare(QStringLiteral("select type,name,tbl_name,sql from sqlite_master order by type,name"));
        while (st.step())
            out << st.text(0) + QLatin1Char('|') + st.text(1) + QLatin1Char('|') + st.text(2) + QLatin1Char('|') + st.text(3);
        return out.join(QLatin1Char('\n')).toStdString();
    };
    // One lookup for each of four tables. The number of entries is also the number of indexes
    // expected in the working copy, so a new index there needs its lookup here.
    const QStringList lookups = {
        QStringLiteral("select * from 项目清单表 where item_code=1"),
        QStringLiteral("select max(ID) from 清单定额表 where item_code=1"),
        QStringLiteral("select * from 清单明细构成项 where item_code=1 order by order_id"),
        QStringLiteral("select * from 清单设备表 where item_code=1 and ID=1"),
    };
    // The file as a working copy without the indexes saves it: the schema to keep.
    {
        db::Connection mem = db::Connection::memory();
        ASSERT_TRUE(WorkingCopy::loadProject(mem, path, &err)) << err.toStdString();
        // Indexes that SQLite makes for PRIMARY KEY and UNIQUE have a null sql and cannot be
        // dropped, so they are left out. The names are read into a data set first, and the drops
        // then change the schema with no query still running on it.
        const db::DataSet own = mem.query(QStringLiteral("select name from sqlite_master where type='index' and sql is not null"));
        ASSERT_EQ(own.rowCount(), lookups.size());
        for (int r = 0; r < own.rowCount(); ++r)
            mem.exec(QStringLiteral("drop index ") + db::ident(own.text(r, QStringLiteral("name"))));
        // Saves back over the same file, which makes the file itself the version written without
        // the indexes. The second half of the test starts from it.
        ASSERT_TRUE(TPublicVar::ProDatamemtofile(mem, path, QStringLiteral("索引"), &err)) << err.toStdString();
    }
    const std::string kept = schemaOf();

    // A new copy of that file, this time with its indexes left in place.
    db::Connection mem = db::Connection::memory();
    ASSERT_TRUE(WorkingCopy::loadProject(mem, path, &err)) << err.toStdString();
    for (const QString& lookup : lookups) {
        // Asks SQLite how it would run the lookup without running it. Column 3 of the answer is
        // the readable step, and a plan may have several steps, so they are joined.
        db::Statement st = mem.prepare(QStringLiteral("explain query plan ") + lookup);
        QString plan;
        while (st.step())
            plan += st.text(3) + QLatin1Char(';');
        // An index lookup reads as SEARCH with USING, a walk through the whole table as SCAN. A
        // sorting step for the lookup with order by says USE TEMP B-TREE, which matches neither
        // word.
        EXPECT_TRUE(plan.contains(QStringLiteral("USING")) && !plan.contains(QStringLiteral("SCAN")))
            << lookup.toStdString() << ": " << plan.toStdString();
    }
    // Changes rows before saving, so that the save has real work to write and the schema is
    // compared after that.
    mem.exec(QStringLiteral("update 项目清单表 set 名称=名称||'A'"));
    ASSERT_TRUE(TPublicVar::ProDatamemtofile(mem, path, QStringLiteral("索引"), &err)) << err.toStdString();
    EXPECT_EQ(schemaOf(), kept);
}

namespace {

// The value of a column of the current row as it is stored: its storage class and its bytes.
QByteArray storedValue(const db::Statement& st, int i)
{
    // The leading byte is the storage class, so integer 1 and text 1 differ although their digits
    // are the same, and null differs from an empty text. For null this byte is the whole result.
    QByteArray out(1, char(st.type(i)));
    switch (st.type(i)) {
    case db::Statement::Type::Null: break;
    case db::Statement::Type::Integer: out += QByteArray::number(st.int64(i)); break;
    case db::Statement::Type::Real: {
        // The raw eight bytes are compared, not a printed number, so rounding cannot hide a
        // difference and 0.0 and -0.0 count as different.
        const double d = st.real(i);
        out += QByteArray(reinterpret_cast<const char*>(&d), sizeof d);
        break;
    }
    case db::Statement::Type::Text: out += st.utf8(i).toByteArray(); break;
    case db::Statement::Type::Blob: out += st.value(i).toByteArray(); break;
    }
    return out;
}

}  // namespace

// A project is copied into memory from one reading of its bytes: the copy holds every table and
// index definition of the file and every row of every table, value for value with its storage
// class, in the file's order, as the engine reads them from the file itself. (The opener then
// brings the copy to the current layout, which a project just made may not have yet.)
TEST_F(NewProjectTest, TheWorkingCopyHoldsExactlyWhatTheFileHolds)
{
    QString err;
    const QString made = TProjectFiles::NewProjectPath(QStringLiteral("预算"), QStringLiteral("桥'新建"));
    ASSERT_TRUE(TProjectFiles::CreateProject(made, QStringLiteral("G"), QStringLiteral("桥'新建"), QStringLiteral("预算"),
                                             QStringLiteral("318"), kBudget, &err))
        << err.toStdString();
    // An empty path is how the generator reports failure. The large project is the second input
    // because a new one holds comparatively few rows.
    const QString generated = makeLargeProject(programDir() + QStringLiteral("/大项目.NGL"), {}, &err);
    ASSERT_FALSE(generated.isEmpty()) << err.toStdString();

    for (const QString& path : {made, generated}) {
        SCOPED_TRACE(path.toStdString());
        db::Connection mem = db::Connection::memory();
        // Uses the plain copy and not loadProject, whose extra indexes would not match the file.
        ASSERT_TRUE(TPublicVar::loadtomem(mem, path, &err)) << err.toStdString();
        // Attaches the file read-only to the same connection, so the copy is reached as main and
        // the file as f, and comparing them cannot alter the file.
        db::attach(mem, db::readOnlyUri(path), QStringLiteral("f"));
        const db::DataSet items = mem.query(QStringLiteral(
            "select type, name, tbl_name, sql from f.sqlite_master where type in ('table','index') order by rowid"));
        // Guards the loop below, which would pass without checking anything if the list came back
        // empty.
        ASSERT_GT(items.rowCount(), 20);
        qint64 rows = 0;
        for (int r = 0; r < items.rowCount(); ++r) {
            const QString type = items.text(r, QStringLiteral("type"));
            const QString name = items.text(r, QStringLiteral("name"));
            SCOPED_TRACE(name.toStdString());
            // The last condition uses is and not =, because automatic indexes have a null sql and
            // null = null is not true in SQL; with = their count would be 0.
            EXPECT_EQ(mem.scalar(QStringLiteral("select count(*) from main.sqlite_master where type=?1 and name=?2 and "
                                                "tbl_name=?3 and sql is ?4"),
                                 {type, name, items.text(r, QStringLiteral("tbl_name")), items.value(r, QStringLiteral("sql"))})
                          .toInt(),
                      1);
            // An index has no rows of its own to select, so its definition is all that is
            // compared.
            if (type != QLatin1String("table"))
                continue;
            // Sorting by rowid puts both sides in stored order, so the rows can be paired without
            // a key. It needs tables that have a rowid.
            const QString select = QStringLiteral("select * from %1.%2 order by rowid");
            db::Statement own = mem.prepare(select.arg(QStringLiteral("main"), db::ident(name)));
            db::Statement file = mem.prepare(select.arg(QStringLiteral("f"), db::ident(name)));
            for (;;) {
                const bool more = file.step();
                // Both statements must end together. A row missing from the copy and an extra one
                // both show up as one side having a row when the other has none.
                ASSERT_EQ(own.step(), more);
                if (!more)
                    break;
                ++rows;
                ASSERT_EQ(own.columnCount(), file.columnCount());
                for (int i = 0; i < file.columnCount(); ++i)
                    ASSERT_EQ(storedValue(own, i), storedValue(file, i)) << file.columnName(i).toStdString();
            }
        }
        // Both projects hold rows: the generated one about 250,000.
        EXPECT_GT(rows, path == generated ? 200000 : 100);
        // The statements reading f went out of scope with the loop. SQLite refuses to detach a
        // database that is still being read, so this has to come after it.
        mem.exec(QStringLiteral("detach f"));
    }
}
