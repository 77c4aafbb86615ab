// The shell's windows driven offscreen through their commands: the main window with its file
// commands, the recent-files dialog, the support windows, the settings window, the palette.

#include "app_fixture.h"

#include "app_paths.h"
#include "db/data_file.h"
#include "exec_process.h"
#include "frm_export_excel_tb.h"
#include "frm_glqq.h"
#include "frm_main.h"
#include "frm_open_project.h"
#include "frm_qq.h"
#include "frm_sys_set.h"
#include "frm_tezifu.h"
#include "ini_file.h"
#include "page_bills.h"
#include "progress.h"
#include "project_lock.h"
#include "project_window.h"
#include "public_var.h"
#include "qq_data.h"
#include "recent_files.h"
#include "tree_list.h"
#include "xlsx_book.h"
#include "program_start.h"
#include "startup.h"
#include "status_panel.h"
#include "dialog_sink.h"
#include "sys_settings.h"
#include "time_scale.h"
#include "ui/frm_input_name_unit.h"
#include "ui/frm_inputtext.h"
#include "ui/modal_runner.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QTest>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>
#include <QTreeWidget>
#include <QUrlQuery>
#include <QWheelEvent>
#include <QWindow>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

// Drives one shown main window per test through its command handlers, with the open dialog, the
// save dialog and the URL opener replaced by lambdas over this fixture's members. A test sets
// chosen or saveTarget, calls a command, then looks at the window, the files on disk, the recorded
// messages and the arguments the lambdas caught. The lambdas capture this object, so SetUp
// installs them anew for each test, before the window is built.
class MainWindowTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        chosen.clear();
        saveTarget.clear();
        urls.clear();
        // The command hands in its starting folder, kept for later checks, and gets the prepared
        // list back. An empty list stands for a dialog closed without a choice.
        TFrmMain::chooseOpenFiles = [this](QWidget*, const QString& dir) {
            lastOpenDir = dir;
            return chosen;
        };
        // An empty lastProposal after a save-as command shows that the command stopped before
        // asking for a name.
        TFrmMain::chooseSaveFile = [this](QWidget*, const QString& proposal) {
            lastProposal = proposal;
            return saveTarget;
        };
        // True reports that some program took the address; the test of a document nobody can open
        // swaps in a lambda that returns false.
        TFrmMain::openUrl = [this](const QUrl& u) {
            urls << u;
            return true;
        };
        main = std::make_unique<TFrmMain>();
        main->resize(1000, 700);
        main->show();
    }
    void TearDown() override
    {
        // Windows go without their save question.
        messages().defaultAnswer = MsgResult::No;
        // The window goes while the base fixture still stands, because closing its projects can
        // raise questions that the recording sink has to answer.
        main.reset();
        AppTest::TearDown();
    }

    // Returns whatever project is active after the command, which need not be the file asked for.
    // A null result can be read as a refusal only while no project window is open, so the tests of
    // refused files start without one.
    TFrmMainProject* openFile(const QString& path)
    {
        chosen = {path};
        main->N打开Click();
        return main->activeProject();
    }
    // A missing folder gives an empty list just like an empty one, so a test that must tell them
    // apart checks the folder itself.
    QStringList backups(const QString& name) const
    {
        return QDir(programDir() + QStringLiteral("/备份/openBak/") + name).entryList(QDir::Files);
    }
    // Counts the stored rows, not what the dialog lists: a row whose file is gone still counts
    // here. Without a database file the answer is 0, and the query is not run.
    int recentRows() const
    {
        if (!QFileInfo::exists(TRecentFiles::DbPath()))
            return 0;
        return scalarText(TRecentFiles::DbPath(), QStringLiteral("select count(*) from 最近文件New")).toInt();
    }

    // Reset in TearDown, or earlier by a test that needs to see what closing the window leaves on
    // disk.
    std::unique_ptr<TFrmMain> main;
    QStringList chosen;
    QString saveTarget, lastOpenDir, lastProposal;
    QList<QUrl> urls;
};

// Drops separators and keeps the order, so a comparison fails on a moved or renamed command but
// not on a moved separator. Captions are taken raw, so a mnemonic ampersand would show up in the
// comparison.
QStringList actionTexts(const QList<QAction*>& actions)
{
    QStringList out;
    for (QAction* a : actions)
        if (!a->isSeparator())
            out << a->text();
    return out;
}

}  // namespace

TEST_F(MainWindowTest, MenusToolbarAndStatusBarInChinese)
{
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Tarvo公路造价软件"));
    EXPECT_EQ(actionTexts(main->ToolBar1->actions()),
              (QStringList{"新建", "打开", "最近文件", "保存", "另存", "特殊字符", "刷新造价", "客服QQ"}));
    EXPECT_EQ(actionTexts(main->menuBar()->actions()),
              (QStringList{"文件", "设置", "数据维护", "窗口", "在线升级", "帮助"}));
    EXPECT_EQ(actionTexts(main->Menu文件->actions()), (QStringList{"新建", "打开", "保存", "另存", "江西电子评标接口"}));
    EXPECT_EQ(actionTexts(main->Menu设置->actions()), (QStringList{"工程设置", "系统设置"}));
    EXPECT_EQ(actionTexts(main->Menu数据维护->actions()), (QStringList{"费率文件维护", "清单范本维护", "养路费车船税"}));
    EXPECT_EQ(actionTexts(main->Menu帮助->actions()), (QStringList{"文件说明", "关于"}));
    EXPECT_TRUE(main->N江西电子评标接口->isEnabled());
    // The two maintenance windows of the shipped data.
    EXPECT_TRUE(main->N费率文件维护->isEnabled());
    EXPECT_TRUE(main->N清单范本维护->isEnabled());
    EXPECT_TRUE(main->ToolButton2->isEnabled());
    EXPECT_TRUE(main->N新建->isEnabled());
    // No company has been set for this test, so the first panel falls back to the default name.
    EXPECT_EQ(main->statusText(0), TStartup::DefaultCompany);
    EXPECT_TRUE(main->statusText(1).startsWith(QStringLiteral("电话:")));
    EXPECT_TRUE(main->statusText(2).startsWith(QStringLiteral("网址:")));
    EXPECT_EQ(main->statusText(3), QStringLiteral("总造价："));
    // Code that reaches the main window through the global link must find this one as soon as it
    // is built.
    EXPECT_EQ(FrmMainLink(), main.get());
    EXPECT_TRUE(QFileInfo(AppPaths::path(QStringLiteral("temp"))).isDir());
}

TEST_F(MainWindowTest, ProjectCommandsDoNothingWithoutProject)
{
    // The target is a usable path on purpose: a save-as that got past the missing project would
    // leave a file there and the last check would see it.
    saveTarget = projectPath(QStringLiteral("x"));
    main->N保存Click();
    main->N另存Click();
    main->N刷新造价Click();
    main->N特殊字符Click();
    main->N江西电子评标接口->trigger();
    EXPECT_TRUE(lastProposal.isEmpty());
    EXPECT_FALSE(main->FrmTezifu1);
    EXPECT_TRUE(messages().shown.empty());
    EXPECT_FALSE(QFileInfo::exists(saveTarget));
}

TEST_F(MainWindowTest, OpenShowsWindowRecordsRecentAndBacksUp)
{
    // The apostrophe would end an SQL string early if the path were pasted into a statement, so
    // the recent list and the backup folder are both tried with it.
    const QString file = projectPath(QStringLiteral("桥'A"));
    makeProject(file, 1234.56);
    TFrmMainProject* w = openFile(file);
    ASSERT_NE(w, nullptr) << messages().texts().join('\n').toStdString();
    EXPECT_EQ(lastOpenDir, AppPaths::path(QStringLiteral("工程文件")));
    EXPECT_FALSE(main->FirstOpen);
    EXPECT_EQ(w->Fdbname, file);
    EXPECT_EQ(w->KCaption, file);
    EXPECT_EQ(w->windowTitle(), file);
    EXPECT_TRUE(main->statusText(3).contains(QStringLiteral("1234.56"))) << main->statusText(3).toStdString();
    // One opening has to leave exactly one recent entry and one dated copy; the repeated openings
    // below must add to neither.
    EXPECT_EQ(TRecentFiles::RecentPaths(), QStringList{file});
    EXPECT_EQ(backups(QStringLiteral("桥'A")).size(), 1);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('\n').toStdString();

    // Again, by the same path, by a relative path and through a link: the window comes forward.
    const QString link = programDir() + QStringLiteral("/别名.NGL");
    ASSERT_TRUE(QFile::link(file, link));
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(programDir());
    // Three spellings of one file. The relative one resolves against the current folder, which is
    // why that folder is switched for the loop and put back after it.
    for (const QString& p : {file, QStringLiteral("工程文件/桥'A.NGL"), link})
        EXPECT_EQ(openFile(p), w) << p.toStdString();
    QDir::setCurrent(oldCwd);
    EXPECT_EQ(main->projectWindows().size(), 1);
    EXPECT_EQ(recentRows(), 1);
    EXPECT_EQ(backups(QStringLiteral("桥'A")).size(), 1);
    // After the first opening the dialog starts where the previous choice was made.
    chosen.clear();
    main->N打开Click();
    // The last choice was the link, which lies directly in the program folder. The dialog
    // therefore starts at the folder of the path as chosen, not at 工程文件, where the link's target
    // lies.
    EXPECT_EQ(lastOpenDir, programDir());
}

// The open command reads every page of the project file once, however many steps look at the
// file; the save that follows reads none, the file being still the one that was read.
TEST_F(MainWindowTest, OpeningReadsThePagesOfTheFileOnce)
{
    const QString file = projectPath(QStringLiteral("一次"));
    makeProject(file);
    int checks = 0;
    // Checks of other files are left out by comparing canonical paths, so the count holds only for
    // the project file, however its path is spelled.
    db::setPageCheckHook([&](const QString& p) {
        if (QFileInfo(p).canonicalFilePath() == QFileInfo(file).canonicalFilePath())
            ++checks;
    });
    // The hook refers to locals of this test, so it must be gone before they are. The destructor
    // removes it even when an assertion returns early, and being declared last it runs first.
    struct Unhook {
        ~Unhook() { db::setPageCheckHook({}); }
    } unhook;
    TFrmMainProject* w = openFile(file);
    ASSERT_NE(w, nullptr) << messages().texts().join('\n').toStdString();
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(w->SaveAllData());
    EXPECT_EQ(checks, 1);
}

// Opening from the tool bar paints the new project window once. The button pressed has the main
// window wait to be painted while the file opens; each widget shown asks to be painted after the
// events already waiting, and that paint covers them already.
TEST_F(MainWindowTest, OpeningPaintsTheProjectWindowOnce)
{
    const QString file = projectPath(QStringLiteral("一次"));
    makeProject(file, 1234.56);
    // With this sink the progress window really appears during the opening, which adds the show
    // and paint events that could cause a second paint of the project.
    WindowProgressSink progress;
    Progress::setSink(&progress);
    struct Restore {
        ~Restore() { Progress::setSink(nullptr); }
    } restore;
    QApplication::setActiveWindow(main.get());
    // Works off the events left from showing and activating the main window, so that what is
    // painted later belongs to the opening.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    // Installed on the application object, so it sees the events of every widget in this thread.
    // The project window is recognised by class name, and returning false lets each event go on to
    // its receiver.
    struct Paints : QObject {
        int n = 0;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && o->inherits("TFrmMainProject"))
                ++n;
            return false;
        }
    } paints;
    qApp->installEventFilter(&paints);
    chosen = {file};
    QWidget* button = main->ToolBar1->widgetForAction(main->N打开);
    ASSERT_NE(button, nullptr);
    // A real click, not a call of the handler: the pressed button is what leaves the main window
    // waiting for a repaint while the file opens.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    TFrmMainProject* w = main->activeProject();
    ASSERT_NE(w, nullptr) << messages().texts().join('\n').toStdString();
    QElapsedTimer t;
    t.start();
    // Repaints are posted and may come late. Handling events for 300 ms gives a second paint time
    // to arrive and be counted.
    while (t.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    qApp->removeEventFilter(&paints);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(paints.n, 1);
}

TEST_F(MainWindowTest, OpeningBacksUpTheLastSavedStateOfAFileLeftByAnInterruptedSave)
{
    // A crash in the middle of a save leaves the file half written and its journal beside it.
    const QString file = projectPath(QStringLiteral("中断"));
    makeProject(file);
    {
        // The rows come to at least 3000 × 60 = 180,000 characters, far more than the two pages
        // the cache may hold in the next step.
        db::Connection f = db::Connection::open(file);
        f.exec("create table 旧表(a integer, b text)");
        db::Transaction t(f);
        for (int i = 0; i < 3000; ++i)
            f.exec("insert into 旧表 values(?1, ?2)", {i, QString(60, 'x')});
        t.commit();
    }
    const QString crashed = projectPath(QStringLiteral("崩溃"));
    {
        db::Connection f = db::Connection::open(file);
        // With room for only two pages SQLite has to write changed pages into the file before the
        // commit. Without this the update could stay in memory and the copied file would hold no
        // half-saved rows.
        f.exec("pragma cache_size=2");
        db::Transaction t(f);
        f.exec("update 旧表 set b='half saved'");
        ASSERT_TRUE(QFile::exists(file + "-journal"));
        // Both files are copied while the transaction is still open, which gives the pair a crash
        // would leave. The journal must be named after the copy, because SQLite looks for it under
        // the database's own name plus -journal.
        ASSERT_TRUE(QFile::copy(file, crashed));
        ASSERT_TRUE(QFile::copy(file + "-journal", crashed + "-journal"));
    }
    ASSERT_NE(openFile(crashed), nullptr) << messages().texts().join('\n').toStdString();
    const QStringList copies = backups(QStringLiteral("崩溃"));
    ASSERT_EQ(copies.size(), 1);
    const QString copy = programDir() + QStringLiteral("/备份/openBak/崩溃/") + copies.first();
    // The backup has to stand by itself: if it needed a journal to be whole, copying or moving the
    // one file would lose the last saved state.
    EXPECT_FALSE(QFile::exists(copy + "-journal"));
    // Opened read-only so that the check looks at the copy as it was written and cannot repair it.
    db::Connection c = db::Connection::open(copy, db::OpenMode::ReadOnly);
    // All 3000 rows must be there and none with the interrupted text, so the copy was taken from
    // the rolled-back state and not from the raw bytes.
    EXPECT_EQ(c.scalar("select count(*) from 旧表 where b='half saved'").toInt(), 0);
    EXPECT_EQ(c.scalar("select count(*) from 旧表").toInt(), 3000);
}

TEST_F(MainWindowTest, OpenSeveralFilesTilesThemSideBySide)
{
    const QString a = projectPath(QStringLiteral("a")), b = projectPath(QStringLiteral("b"));
    makeProject(a);
    makeProject(b);
    chosen = {a, b};
    main->N打开Click();
    const auto wins = main->projectWindows();
    ASSERT_EQ(wins.size(), 2);
    const auto subs = main->MDIArea->subWindowList();
    // Equal tops and no more than one shared pixel column mean side by side; stacked or cascaded
    // windows would fail one of the two checks.
    EXPECT_EQ(subs[0]->geometry().top(), subs[1]->geometry().top());
    EXPECT_LT(subs[0]->geometry().right(), subs[1]->geometry().left() + 1);
    // The files are opened in the order chosen, a then b, and the list puts the latest first.
    EXPECT_EQ(TRecentFiles::RecentPaths(), (QStringList{b, a}));
}

TEST_F(MainWindowTest, BadFilesAreRefusedWithoutTraces)
{
    // Three ways of being no project: a file that is no database, a database that has one of the
    // tables only, and a path with nothing behind it. Each must give exactly one message and leave
    // no window, recent entry or backup.
    const QString text = programDir() + QStringLiteral("/工程文件/文本.NGL");
    writeTextFile(text, QStringLiteral("not a database"));
    const QString partial = programDir() + QStringLiteral("/工程文件/缺表.NGL");
    {
        db::Connection c = db::Connection::open(partial, db::OpenMode::Create);
        c.exec(QStringLiteral("create table 工程基本信息(project_code integer)"));
    }
    const QByteArray textBefore = fileBytes(text);
    for (const QString& f : {text, partial, programDir() + QStringLiteral("/工程文件/没有.NGL")}) {
        messages().clear();
        EXPECT_EQ(openFile(f), nullptr) << f.toStdString();
        EXPECT_EQ(messages().shown.size(), 1u) << f.toStdString();
    }
    // Opening a text file as a database must not write to it, not even a header.
    EXPECT_EQ(fileBytes(text), textBefore);
    EXPECT_TRUE(main->projectWindows().isEmpty());
    EXPECT_EQ(recentRows(), 0);
    EXPECT_TRUE(backups(QStringLiteral("文本")).isEmpty());
    EXPECT_TRUE(backups(QStringLiteral("缺表")).isEmpty());
}

TEST_F(MainWindowTest, DamagedForgedAndIncompleteProjectsAreRefusedUnchanged)
{
    // One way to spoil a good project: spoil changes the closed file on disk, and says is the
    // wording that has to appear in the one message shown.
    struct Case {
        QString name;
        std::function<void(const QString&)> spoil;
        QString says;
    };
    // Gives a step that drops the last bytes of the file. Cutting a single byte already leaves the
    // last page incomplete, so both lengths must be found out.
    const auto cut = [](qint64 bytes) {
        return [bytes](const QString& f) {
            QFile file(f);
            ASSERT_TRUE(file.resize(file.size() - bytes));
        };
    };
    const Case cases[] = {
        // an earlier layout (not yet upgraded) that lacks a project table
        {QStringLiteral("缺一表"),
         [](const QString& f) {
             db::Connection c = db::Connection::open(f);
             // The file stays a sound database, so only a look at its list of tables can tell that
             // it is incomplete.
             c.exec(QStringLiteral("drop table 清单AM人材机"));
         },
         QStringLiteral("缺少数据表")},
        // a schema text that carries a second statement
        {QStringLiteral("伪造"),
         [](const QString& f) {
             db::Connection c = db::Connection::open(f);
             allowSchemaWrites(c);
             c.exec(QStringLiteral("PRAGMA writable_schema=ON"));
             // The stored create text of one table now ends in a delete. If the texts were run as
             // statements while loading, the delete would run too, so the file has to be refused
             // for its schema.
             c.exec(QStringLiteral("update sqlite_master set sql=sql||'; delete from fromdata.工程基本信息' "
                                   "where name='项目清单表'"));
         },
         QStringLiteral("损坏")},
        // passes the checks, but its rows cannot be loaded: refused after the dated copy was made
        {QStringLiteral("载入失败"),
         [](const QString& f) {
             db::Connection c = db::Connection::open(f);
             allowSchemaWrites(c);
             c.exec(QStringLiteral("PRAGMA writable_schema=ON"));
             // SQLite tests a check constraint when a row is written, so the rows already in the
             // file stay, and fail once they are inserted under this schema. This case reaches the
             // load itself, later than the other damage.
             c.exec(QStringLiteral("update sqlite_master set sql=replace(sql,'project_code integer,',"
                                   "'project_code integer check(project_code<0),') where name='工程基本信息'"));
         },
         QStringLiteral("打开工程失败")},
        // readable, but its bill tree runs in a circle: refused on the bytes the load read
        {QStringLiteral("成环"),
         [](const QString& f) {
             db::Connection c = db::Connection::open(f);
             // Every row becomes its own parent, the shortest possible circle; walking up from a
             // row would never reach a root.
             c.exec(QStringLiteral("update 项目清单表 set PARENT_ID=ITEM_CODE"));
         },
         QStringLiteral("成环")},
        {QStringLiteral("短1"), cut(1), QStringLiteral("损坏")},
        {QStringLiteral("短100"), cut(100), QStringLiteral("损坏")},
    };
    // The progress window of the opening comes up as the file is read; the refusal is never
    // shown with it still standing over the message.
    WindowProgressSink progress;
    Progress::setSink(&progress);
    // Stands in front of the recording sink: it notes each message that comes up while a progress
    // window exists, then passes it on, so messages() still records and answers as usual.
    struct UnderProgress : MessageSink {
        QStringList texts;
        int show(MessageKind kind, const QString& text) override
        {
            if (TFormExecProcess::exists())
                texts << text;
            return messages().show(kind, text);
        }
    } sink;
    TMessageBox::setSink(&sink);
    // Declared after both sinks, so it runs before they are destroyed and no global pointer is
    // left on a dead object, even when an assertion ends the test early.
    struct Restore {
        ~Restore()
        {
            Progress::setSink(nullptr);
            TMessageBox::setSink(&messages());
        }
    } restore;
    for (const Case& c : cases) {
        const QString file = projectPath(c.name);
        makeProject(file);
        c.spoil(file);
        // Taken after the spoiling: the refusal must leave the file as it was found, with nothing
        // repaired or upgraded on the way.
        const QByteArray before = fileHash(file);
        messages().clear();
        EXPECT_EQ(openFile(file), nullptr) << c.name.toStdString();
        ASSERT_EQ(messages().shown.size(), 1u) << c.name.toStdString();
        const QString said = messages().texts().first();
        // The message has to give the particular reason; the general "不是工程文件" would hide from the
        // user that this was once a project.
        EXPECT_TRUE(said.contains(c.says) && !said.contains(QStringLiteral("不是工程文件"))) << said.toStdString();
        // The file is named once at most, and the reason is the estimator's language.
        EXPECT_LE(said.count(file), 1) << said.toStdString();
        // The path is taken out first because its ending NGL is itself three Latin letters. Any
        // such run left over would be raw database wording.
        EXPECT_FALSE(QString(said).remove(file).contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))))
            << said.toStdString();
        EXPECT_EQ(fileHash(file), before) << c.name.toStdString();
        // Looks for the folder and not just for files in it: the case that fails while loading has
        // already made its copy, and that copy has to go again together with its folder.
        EXPECT_FALSE(QDir(programDir() + QStringLiteral("/备份/openBak/") + c.name).exists()) << c.name.toStdString();
        EXPECT_FALSE(TFormExecProcess::exists()) << c.name.toStdString();
    }
    EXPECT_TRUE(sink.texts.isEmpty()) << sink.texts.join('\n').toStdString();
    EXPECT_TRUE(main->projectWindows().isEmpty());
    EXPECT_EQ(recentRows(), 0);
}

TEST_F(MainWindowTest, ReadOnlyFileOpensWithWarningAndFailedSaveIsShown)
{
    const QString file = projectPath(QStringLiteral("只读"));
    makeProject(file, 10);
    // Read-only by its folder's rights does not stop root; a file that cannot be replaced is
    // made by putting a folder where the save writes.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    TFrmMainProject* w = openFile(file);
    ASSERT_NE(w, nullptr);
    // Root may write whatever the permission bits say, so the warning can be expected only for
    // other users.
    if (::geteuid() != 0)
        EXPECT_TRUE(messages().contains(QStringLiteral("只读")));
    // Gives the write right back, so that the failures below come from the obstacles put in the
    // way and not from the permissions.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // Save-as into a place that cannot be written: the message shows, the window stays on its file.
    writeTextFile(programDir() + QStringLiteral("/挡住"), QStringLiteral("x"));
    // 挡住 is a plain file, so nothing can be created below it; this holds for root too.
    saveTarget = programDir() + QStringLiteral("/挡住/新.NGL");
    messages().clear();
    main->N另存Click();
    EXPECT_TRUE(messages().contains(QStringLiteral("另存失败"))) << messages().texts().join('\n').toStdString();
    EXPECT_EQ(w->Fdbname, file);

    // The project's own file cannot be written any more (a folder stands in its place): save
    // fails and says so; save-as writes the work straight to the new file, says that the own
    // file was not saved, and the window goes on with the new file.
    ASSERT_TRUE(QFile::remove(file));
    // A folder under the project's own name makes writing the file fail for every user, root
    // included.
    ASSERT_TRUE(QDir().mkpath(file));
    // Changed only in the window's working data. Finding 救回 in a file later proves that the work
    // was written from there, since the project's file is already gone.
    w->AdoCOn.exec(QStringLiteral("update 工程基本信息 set 项目名称='救回'"));
    messages().clear();
    main->N保存Click();
    EXPECT_TRUE(messages().contains(QStringLiteral("失败"))) << messages().texts().join('\n').toStdString();
    saveTarget = programDir() + QStringLiteral("/别处.NGL");
    // The target exists with other content, so the save-as has to replace a file and not just
    // create one.
    writeTextFile(saveTarget, QStringLiteral("旧内容"));
    messages().clear();
    main->N另存Click();
    // The save-as worked and the own file did not save; both facts belong in one message, not in
    // an error followed by a success.
    ASSERT_EQ(messages().shown.size(), 1u);
    EXPECT_TRUE(messages().contains(QStringLiteral("另存到"))) << messages().texts().join('\n').toStdString();
    EXPECT_EQ(scalarText(saveTarget, QStringLiteral("select 项目名称 from 工程基本信息")), QStringLiteral("救回"));
    EXPECT_EQ(scalarText(saveTarget, QStringLiteral("select 合价 from 项目清单表 where 代号='TOTAL'")),
              QStringLiteral("10"));
    EXPECT_TRUE(QFileInfo(file).isDir());
    EXPECT_EQ(w->Fdbname, saveTarget);
    // The hidden helper files of the save must be gone afterwards. The filter needs QDir::Hidden,
    // as names with a leading dot are otherwise left out.
    EXPECT_TRUE(QDir(programDir()).entryList({QStringLiteral(".saveas-*")}, QDir::Hidden | QDir::Files).isEmpty());

    // Neither file can be written: nothing changes and both failures are shown.
    ASSERT_TRUE(QFile::remove(saveTarget));
    // The window's current file is now 别处.NGL; it gets the same treatment, and the new target lies
    // below the blocking file again. The window must stay on 别处.NGL.
    ASSERT_TRUE(QDir().mkpath(saveTarget));
    saveTarget = programDir() + QStringLiteral("/挡住/再别处.NGL");
    messages().clear();
    main->N另存Click();
    EXPECT_TRUE(messages().contains(QStringLiteral("另存失败"))) << messages().texts().join('\n').toStdString();
    EXPECT_EQ(w->Fdbname, programDir() + QStringLiteral("/别处.NGL"));
}

// 另存 onto a project another user has open asks first, and the other's lock stays whatever
// the answer: this window then holds no lock of that file.
TEST_F(MainWindowTest, SaveAsOntoAProjectAnotherHasOpenAsksAndLeavesTheirLock)
{
    const QString mine = projectPath(QStringLiteral("我的")), theirs = projectPath(QStringLiteral("他的"));
    makeProject(mine, 10);
    makeProject(theirs, 20);
    const QString lock = TProjectLock::lockPath(theirs);
    // The question has to repeat the first, second and fourth line of this lock: who, on which
    // machine, and since when.
    writeTextFile(lock, QStringLiteral("李四\n别的机器\n4242\n2026-01-02 08:30:00\n"));
    const QByteArray lockBytes = fileBytes(lock), before = fileHash(theirs);
    TFrmMainProject* w = openFile(mine);
    ASSERT_NE(w, nullptr);

    saveTarget = theirs;
    messages().clear();
    // A queued answer serves one question. The No must leave their file, and the path this window
    // works on, as they were.
    messages().answer(MsgResult::No);
    main->N另存Click();
    ASSERT_EQ(messages().shown.size(), 1u);
    EXPECT_EQ(messages().shown.front().kind, MessageKind::YesNo);
    EXPECT_TRUE(messages().texts().first().contains(QStringLiteral("李四（机器 别的机器，2026-01-02 08:30:00 起）")));
    EXPECT_EQ(fileHash(theirs), before);
    EXPECT_EQ(w->Fdbname, mine);

    messages().clear();
    messages().answer(MsgResult::Yes);
    main->N另存Click();
    // Their total was 20 and mine 10, so a 10 in their file shows that the Yes really replaced it.
    EXPECT_EQ(scalarText(theirs, QStringLiteral("select 合价 from 项目清单表 where 代号='TOTAL'")), QStringLiteral("10"));
    EXPECT_EQ(w->Fdbname, theirs);
    // The window now works on their file but does not own the lock, so it must neither rewrite nor
    // take over the lock file.
    EXPECT_EQ(fileBytes(lock), lockBytes);
    // Leaving the old file must release its lock, or the next user would be told that it is still
    // open.
    EXPECT_FALSE(QFileInfo::exists(TProjectLock::lockPath(mine)));
    messages().defaultAnswer = MsgResult::No;
    // Closing a window normally gives up its lock. Here the lock is someone else's and must
    // outlive the window, so its bytes are compared once more.
    main.reset();
    EXPECT_EQ(fileBytes(lock), lockBytes);
}

TEST_F(MainWindowTest, RecentDialogOpensChosenFiles)
{
    const QString a = projectPath(QStringLiteral("a")), b = projectPath(QStringLiteral("b")),
                  gone = projectPath(QStringLiteral("gone"));
    makeProject(a);
    makeProject(b);
    // Entered oldest first, so the list should run b, a, gone; the last has no file behind it and
    // must not be shown.
    TRecentFiles::SetRecentFile(gone);
    TRecentFiles::SetRecentFile(a);
    TRecentFiles::SetRecentFile(b);
    QStringList listed;
    // Runs in place of the dialog's own event loop, and what it returns becomes the result of the
    // modal call. A dialog of another type is rejected at once, so the test cannot hang on it.
    ScopedModalHook hook([&](QDialog* d) {
        auto* f = qobject_cast<TFrmOpenProject*>(d);
        if (!f)
            return int(QDialog::Rejected);
        QTreeWidgetItem* folder = f->TreePro->topLevelItem(0);
        EXPECT_EQ(folder->text(0), QStringLiteral("最近文件..."));
        for (int i = 0; i < folder->childCount(); ++i) {
            listed << folder->child(i)->text(1);
            EXPECT_EQ(folder->child(i)->text(0), QFileInfo(folder->child(i)->text(1)).fileName());
        }
        f->BtnOKClick();  // nothing selected: stays open
        // A dialog that has not been finished still has the result Rejected, so this shows that OK
        // did not accept an empty selection.
        EXPECT_EQ(f->result(), int(QDialog::Rejected));
        // Selected bottom first: still opened top to bottom.
        folder->child(1)->setSelected(true);
        folder->child(0)->setSelected(true);
        f->BtnOKClick();
        return f->result();
    });
    main->N最近文件Click();
    EXPECT_EQ(listed, (QStringList{b, a}));
    const auto wins = main->projectWindows();
    ASSERT_EQ(wins.size(), 2);
    // The row of a was selected first, yet b has to be opened first, as it stands higher in the
    // list.
    EXPECT_EQ(wins[0]->Fdbname, b);
    EXPECT_EQ(wins[1]->Fdbname, a);
    EXPECT_EQ(recentRows(), 3);  // the row of the deleted file stays
}

TEST_F(MainWindowTest, SaveAndSaveAs)
{
    const QString file = projectPath(QStringLiteral("p"));
    makeProject(file, 5);
    TFrmMainProject* w = openFile(file);
    ASSERT_NE(w, nullptr);
    w->AdoCOn.exec(QStringLiteral("update 工程基本信息 set 项目名称='保存后'"));
    main->N保存Click();
    EXPECT_EQ(scalarText(file, QStringLiteral("select 项目名称 from 工程基本信息")), QStringLiteral("保存后"));

    // Save-as proposes <name>另存.NGL, saves, copies and moves the window to the copy.
    const QString copy = programDir() + QStringLiteral("/另一处/q.NGL");
    QDir().mkpath(QFileInfo(copy).absolutePath());
    saveTarget = copy;
    w->AdoCOn.exec(QStringLiteral("update 工程基本信息 set 项目名称='另存前'"));
    main->N另存Click();
    // Proposed beside the current file, not in the folder of the last choice.
    EXPECT_EQ(lastProposal, projectPath(QStringLiteral("p另存")));
    // Equal bytes show that the save-as first saves the window's own file and then copies it; the
    // next line confirms that the own file took the change too.
    EXPECT_EQ(fileBytes(copy), fileBytes(file));
    EXPECT_EQ(scalarText(file, QStringLiteral("select 项目名称 from 工程基本信息")), QStringLiteral("另存前"));
    EXPECT_EQ(w->Fdbname, copy);
    EXPECT_EQ(w->windowTitle(), copy);
    // KCaption keeps the path the window was opened with, while Fdbname and the title move on to
    // the copy.
    EXPECT_EQ(w->KCaption, file);
    w->AdoCOn.exec(QStringLiteral("update 工程基本信息 set 项目名称='存到副本'"));
    main->N保存Click();
    EXPECT_EQ(scalarText(copy, QStringLiteral("select 项目名称 from 工程基本信息")), QStringLiteral("存到副本"));
    // After the move a save reaches only the copy; the first file keeps what it had at the moment
    // of the save-as.
    EXPECT_EQ(scalarText(file, QStringLiteral("select 项目名称 from 工程基本信息")), QStringLiteral("另存前"));
    // Only opening adds a recent entry, so the copy is not in the list yet.
    EXPECT_EQ(recentRows(), 1);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('\n').toStdString();
}

TEST_F(MainWindowTest, BidWorkbookOfTheActiveProjectThenItsSave)
{
    const QString file = projectPath(QStringLiteral("p"));
    makeProject(file, 5);
    TFrmMainProject* w = openFile(file);
    ASSERT_NE(w, nullptr);
    w->AdoCOn.exec(QStringLiteral("update 工程基本信息 set 项目名称='评标后'"));
    const QString target = programDir() + QStringLiteral("/接口文件.xlsx");
    QString proposal, status;
    // The chooser is shared by all export windows, so the old one is kept and put back after the
    // dialog has closed.
    const auto saved = TFrmExportExcelTB::chooseSaveFile;
    TFrmExportExcelTB::chooseSaveFile = [&](QWidget*, const QString& p) {
        proposal = p;
        return target;
    };
    bool shown = false;
    {
        // Works the export inside the hook and copies the status text out, because the dialog need
        // not exist any longer once the command returns. The Rejected result stands for closing it
        // by hand.
        ScopedModalHook hook([&](QDialog* d) {
            auto* f = qobject_cast<TFrmExportExcelTB*>(d);
            if (!f)
                return int(QDialog::Rejected);
            shown = true;
            f->BitBtn3->click();
            status = f->EdtExp->text();
            return int(QDialog::Rejected);
        });
        main->N江西电子评标接口->trigger();
    }
    TFrmExportExcelTB::chooseSaveFile = saved;
    EXPECT_TRUE(shown);
    EXPECT_EQ(proposal, QStringLiteral("接口文件.xlsx"));
    // A bill without chapters whose total (5) the workbook cannot give: not written, and the
    // dialog says why rather than "完成导出".
    EXPECT_EQ(status, QStringLiteral("导出失败"));
    ASSERT_EQ(messages().shown.size(), 1u);
    EXPECT_TRUE(messages().shown[0].text.contains(QStringLiteral("投标总价"))) << messages().shown[0].text.toStdString();
    EXPECT_TRUE(messages().shown[0].text.contains(QStringLiteral("第100章"))) << messages().shown[0].text.toStdString();
    // Cleared so that the check at the end speaks only for the second run, which has nothing to
    // report.
    messages().clear();
    EXPECT_FALSE(QFileInfo::exists(target));
    // The project is saved after the dialog.
    EXPECT_EQ(scalarText(file, QStringLiteral("select 项目名称 from 工程基本信息")), QStringLiteral("评标后"));

    // Closed without a workbook, it is saved all the same.
    w->AdoCOn.exec(QStringLiteral("update 工程基本信息 set 项目名称='未导出'"));
    {
        ScopedModalHook hook([](QDialog*) { return int(QDialog::Rejected); });
        main->N江西电子评标接口->trigger();
    }
    EXPECT_EQ(scalarText(file, QStringLiteral("select 项目名称 from 工程基本信息")), QStringLiteral("未导出"));
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('\n').toStdString();
}

TEST_F(MainWindowTest, SaveAsOntoOwnFileSavesAndOntoAnotherWindowsFileIsRefused)
{
    const QString a = projectPath(QStringLiteral("a")), b = projectPath(QStringLiteral("b"));
    makeProject(a, 1);
    makeProject(b, 2);
    TFrmMainProject* wa = openFile(a);
    TFrmMainProject* wb = openFile(b);
    ASSERT_TRUE(wa && wb);
    // The window opened last is the active one, so the save-as below acts on b.
    ASSERT_EQ(main->activeProject(), wb);
    const QByteArray aBefore = fileBytes(a);

    wb->AdoCOn.exec(QStringLiteral("update 工程基本信息 set 项目名称='B改'"));
    // Were this allowed, two windows would write one file and the later save would undo the
    // earlier. The refusal has to come before the first byte is written.
    saveTarget = a;
    main->N另存Click();
    EXPECT_TRUE(messages().contains(QStringLiteral("已在另一个窗口中打开")));
    EXPECT_EQ(fileBytes(a), aBefore);
    EXPECT_EQ(wb->Fdbname, b);

    messages().clear();
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(programDir());
    // The window's own file spelled relatively. It must be recognised as the same file and saved
    // in place, with no question about overwriting and no change to the stored path.
    saveTarget = QStringLiteral("工程文件/b.NGL");
    main->N另存Click();
    QDir::setCurrent(oldCwd);
    EXPECT_TRUE(messages().shown.empty());
    EXPECT_EQ(wb->Fdbname, b);
    EXPECT_EQ(scalarText(b, QStringLiteral("select 项目名称 from 工程基本信息")), QStringLiteral("B改"));
}

TEST_F(MainWindowTest, ClosingStopsAtFirstCancelAndClosesEveryWindowOtherwise)
{
    for (const char* n : {"a", "b", "c"}) {
        makeProject(projectPath(QString::fromUtf8(n)));
        ASSERT_NE(openFile(projectPath(QString::fromUtf8(n))), nullptr);
    }
    // No for the first, Cancel for the second: the third is never asked and the program stays.
    messages().clear();
    // Answers are used up in the order queued, one per question, so the first window gets No and
    // the second Cancel.
    messages().answer(MsgResult::No);
    messages().answer(MsgResult::Cancel);
    EXPECT_FALSE(main->close());
    QApplication::processEvents();
    EXPECT_EQ(messages().shown.size(), 2u);
    EXPECT_TRUE(messages().shown[0].text.startsWith(QStringLiteral("保存【")));
    // Three were open: the one answered with No is closed, the cancelled one and the one never
    // asked remain. The close is not undone for windows already gone.
    EXPECT_EQ(main->projectWindows().size(), 2);
    EXPECT_TRUE(main->isVisible());

    messages().clear();
    messages().answer(MsgResult::No);
    messages().answer(MsgResult::No);
    EXPECT_TRUE(main->close());
    QApplication::processEvents();
    EXPECT_EQ(messages().shown.size(), 2u);  // both remaining windows asked, none skipped
    EXPECT_TRUE(main->projectWindows().isEmpty());
}

TEST_F(MainWindowTest, OnlyTheActiveProjectAutoSaves)
{
    makeProject(projectPath(QStringLiteral("a")));
    makeProject(projectPath(QStringLiteral("b")));
    TFrmMainProject* a = openFile(projectPath(QStringLiteral("a")));
    TFrmMainProject* b = openFile(projectPath(QStringLiteral("b")));
    ASSERT_TRUE(a && b);
    // Starts the inactive project's timer by hand, so that the tick has something to switch off as
    // well as something to switch on.
    a->Timer1->start();
    main->Timer1Timer();
    EXPECT_FALSE(a->Timer1->isActive());
    EXPECT_TRUE(b->Timer1->isActive());
    // The tick looks at AutoSave each time, so turning it off stops the timer of the active
    // project too.
    b->AutoSave = false;
    main->Timer1Timer();
    EXPECT_FALSE(a->Timer1->isActive());
    EXPECT_FALSE(b->Timer1->isActive());
    EXPECT_EQ(main->Timer1->interval(), 10000);
}

TEST_F(MainWindowTest, WheelNeverChangesAComboBox)
{
    QComboBox combo(main.get());
    combo.addItems({"一", "二", "三"});
    // The middle entry is chosen so that a step in either direction would show.
    combo.setCurrentIndex(1);
    combo.show();
    for (int delta : {120, -120}) {
        QWheelEvent wheel(QPointF(5, 5), combo.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&combo, &wheel);
        EXPECT_EQ(combo.currentIndex(), 1);
    }
    QComboBox editable(main.get());
    editable.setEditable(true);
    editable.addItems({"一", "二"});
    // In an editable box the pointer is over the inner line edit, which gets the event first. It
    // must not hand it up to the box, where this notch downwards would move on to entry 1.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(editable.lineEdit(), &wheel);
    EXPECT_EQ(editable.currentIndex(), 0);
}

TEST_F(MainWindowTest, UpdaterBesideTheProgram)
{
    main->N在线升级Click();
    EXPECT_EQ(messages().texts(), QStringList{"升级文件不存在！"});

    const QString updater = TStartup::UpdaterPath();
    const QString marker = programDir() + QStringLiteral("/updater-runs");
    auto script = [&](int code) {
        writeTextFile(updater, QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\nexit %2\n").arg(marker).arg(code));
        QFile::setPermissions(updater, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    // The current folder is not searched.
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(QDir::tempPath());
    script(0);
    messages().clear();
    main->N在线升级Click();
    QDir::setCurrent(oldCwd);
    EXPECT_EQ(messages().texts(), QStringList{"已经是最新版本！"});
    // The script beside the program ran exactly once, although the current folder was a different
    // one.
    EXPECT_EQ(QString::fromUtf8(fileBytes(marker)).trimmed(), QStringLiteral("-checkforupdates"));

    script(1);
    messages().clear();
    messages().answer(MsgResult::No);
    main->N在线升级Click();
    EXPECT_EQ(messages().texts(), QStringList{"发现更新，现在更新吗"});
    // One line is from the check of the up-to-date run and one from this check; a third would mean
    // that the update started in spite of the No.
    EXPECT_EQ(QString::fromUtf8(fileBytes(marker)).count(QLatin1Char('\n')), 2);  // only the check ran

    // Yes starts the updater without waiting; while it runs no second one starts.
    writeTextFile(updater, QStringLiteral("#!/bin/sh\necho \"run $@\" >> '%1'\n"
                                          "if [ \"$1\" = \"-checkforupdates\" ]; then exit 1; fi\nsleep 5\n")
                               .arg(marker));
    // Rewritten so that the check still reports an update, while a start without arguments sleeps
    // for five seconds and is thus still running at the next click.
    QFile::setPermissions(updater, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::remove(marker);
    messages().clear();
    messages().answer(MsgResult::Yes);
    main->N在线升级Click();
    EXPECT_EQ(messages().texts(), QStringList{"发现更新，现在更新吗"});
    messages().clear();
    main->N在线升级Click();
    EXPECT_EQ(messages().texts(), QStringList{"升级程序正在运行！"});
    QElapsedTimer waited;
    waited.start();
    // The started updater writes its line on its own time, so the test waits for the second one,
    // but only up to a limit that kTimeScale stretches for slow runs.
    while (QString::fromUtf8(fileBytes(marker)).count(QStringLiteral("run")) < 2 && waited.elapsed() < 3000 * kTimeScale)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // Two lines: the check, and the start without arguments, where echo leaves a blank at the end.
    // The click made while it was running added nothing, so not even a second check was made.
    EXPECT_EQ(QString::fromUtf8(fileBytes(marker)), QStringLiteral("run -checkforupdates\nrun \n"));
}

TEST_F(MainWindowTest, DocumentsMenuOpensTheFile)
{
    writeTextFile(AppPaths::path(QStringLiteral("说明/a.chm")), QStringLiteral("x"));
    writeTextFile(AppPaths::path(QStringLiteral("说明/B&C.pdf")), QStringLiteral("x"));
    // The fixture's window was built before these documents existed, so a second one is needed to
    // have them in its menu.
    TFrmMain other;
    const QList<QAction*> items = other.N文件说明->actions();
    ASSERT_EQ(items.size(), 2);
    // Qt takes a single ampersand in a caption as a mnemonic mark, so it is doubled for display;
    // the address opened below must carry the real file name.
    EXPECT_EQ(items[1]->text(), QStringLiteral("B&&C.pdf"));
    items[1]->trigger();
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(urls[0].toLocalFile(), AppPaths::path(QStringLiteral("说明/B&C.pdf")));
    // The window built here can have taken over the global link and is about to go, so the link is
    // set back to the fixture's window.
    SetFrmMainLink(main.get());
}

TEST_F(MainWindowTest, SettingsCommandUpdatesOpenProjectWindows)
{
    makeProject(projectPath(QStringLiteral("a")));
    {
        // Written into the file before it is opened: the quota row belongs to bill 1, and its 取费编号
        // 1 matches the rate row with 费率编号 1.
        db::Connection c = db::Connection::open(projectPath(QStringLiteral("a")));
        c.exec(QStringLiteral("insert into 费率主表(project_code,费率编号,取费类别) values(1,1,'人工土方')"));
        c.exec(QStringLiteral("insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,定额编号,定额名称,工程量,取费编号) "
                              "values(1,1,1,'0001','1-1-1','人工挖土方',1,1)"));
    }
    TFrmMainProject* w = openFile(projectPath(QStringLiteral("a")));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->F定额UP);
    EXPECT_EQ(w->pageBills()->mitem().count(), 2);  // the quota row hangs under its bill
    // An opened project stands on a highlighted row; the estimator then stands on the quota row.
    TTreeList& rows = w->pageBills()->mitem();
    ASSERT_TRUE(rows.focused());
    EXPECT_TRUE(rows.focused()->selected());
    TTreeNode* quota = nullptr;
    for (TTreeNode* n : rows.rows())
        if (n->text(QStringLiteral("类别")) == QStringLiteral("定"))
            quota = n;
    ASSERT_TRUE(quota);
    rows.setFocused(quota);
    // Kept as text because switching the quota rows off rebuilds the tree, after which the pointer
    // to the quota row must not be used.
    const QString bill = quota->text(QStringLiteral("ITEM_CODE"));
    ScopedModalHook hook([](QDialog* d) {
        auto* f = qobject_cast<TFrmSysSet*>(d);
        if (!f)
            return int(QDialog::Rejected);
        EXPECT_EQ(f->ComBakTime->currentText(), QStringLiteral("5"));
        EXPECT_EQ(f->ComDay->currentText(), QStringLiteral("5"));
        f->ComBakTime->setCurrentText(QStringLiteral("10"));
        f->ComDemetoItem->setCurrentText(QStringLiteral("否"));
        f->com实时计算->setCurrentText(QStringLiteral("否"));
        f->MemoZF->setPlainText(QStringLiteral("αβ"));
        f->BtnOKClick();
        return f->result();
    });
    main->N系统设置Click();
    // The setting is in minutes and the timer counts milliseconds: 10 becomes 600,000.
    EXPECT_EQ(w->Timer1->interval(), 10 * 60000);
    EXPECT_FALSE(w->F定额UP);
    EXPECT_FALSE(RealtimeCalc);
    EXPECT_EQ(w->pageBills()->PageBot->currentIndex(), 0);
    EXPECT_EQ(w->pageBills()->mitem().count(), 1);  // rebuilt without quota rows
    // The quota's bill is the current, highlighted row after the switch.
    ASSERT_TRUE(rows.focused());
    // The focused quota row no longer exists, so the focus has to fall back to the bill it hung
    // under, and the selection must be that one row.
    EXPECT_EQ(rows.focused()->text(QStringLiteral("ITEM_CODE")), bill);
    EXPECT_EQ(rows.selection(), std::vector<TTreeNode*>{rows.focused()});
    // Only α and β were typed; ² and ³ are added behind whatever the user enters.
    EXPECT_EQ(TStartup::TezifuChars(), (QStringList{"α", "β", "²", "³"}));
    EXPECT_EQ(TPublicVar::ReadNuvexIniFile(QStringLiteral("sysset"), QStringLiteral("baktime")), QStringLiteral("10"));

    // 类别 and 取费类别 show exactly while quota rows stand in the tree, switched either way.
    TTreeList& tree = w->pageBills()->mitem();
    auto shown = [&tree](const char* column) { return tree.columnAt(tree.columnIndex(QString::fromUtf8(column))).visible; };
    EXPECT_FALSE(shown("类别"));
    EXPECT_FALSE(shown("取费类别"));
    // Installed while the first hook is still in scope; the second settings window has to be
    // served by this one.
    ScopedModalHook back([](QDialog* d) {
        auto* f = qobject_cast<TFrmSysSet*>(d);
        if (!f)
            return int(QDialog::Rejected);
        f->ComDemetoItem->setCurrentText(QStringLiteral("是"));
        f->BtnOKClick();
        return f->result();
    });
    main->N系统设置Click();
    EXPECT_TRUE(w->F定额UP);
    EXPECT_EQ(tree.count(), 2);
    EXPECT_TRUE(shown("类别"));
    EXPECT_TRUE(shown("取费类别"));
}

TEST_F(MainWindowTest, SettingsWindowCancelWritesNothingAndColoursPick)
{
    TFrmSysSet::chooseColor = [](QWidget*, const QColor&) { return QColor(0x12, 0x34, 0x56); };
    ScopedModalHook hook([](QDialog* d) {
        auto* f = qobject_cast<TFrmSysSet*>(d);
        f->ColorFieldClick(0);
        // The value holds red in its lowest byte: 0x12 + 0x34 × 256 + 0x56 × 65536 gives 0x563412,
        // the chosen 0x123456 turned round.
        EXPECT_EQ(f->Color(0), 0x563412);
        f->BtnCancel->click();
        return f->result();
    });
    EXPECT_FALSE(TFrmSysSet::ShowForm());
    // Cancel must not even create the settings file, so a picked colour lives only in the dialog
    // until OK.
    EXPECT_FALSE(QFileInfo::exists(TPublicVar::TarvoIniPath()));
    EXPECT_NE(TSysSetData::Load().colors[0], 0x563412);
}

TEST_F(MainWindowTest, PaletteOpensOverAProjectAndPastesIntoTheFocus)
{
    writeTextFile(TStartup::TezifuPath(), QStringLiteral("αβγδεζηθικλμνξοπρσ"));  // 18 + ²³
    makeProject(projectPath(QStringLiteral("a")));
    ASSERT_NE(openFile(projectPath(QStringLiteral("a"))), nullptr);
    main->N特殊字符Click();
    ASSERT_TRUE(main->FrmTezifu1);
    QPointer<TFrmTezifu> first = main->FrmTezifu1;
    EXPECT_EQ(first->size(), QSize(540, 300));
    ASSERT_EQ(first->Buttons.size(), 20);
    // Buttons stand 30 pixels apart from x = 5, and 17 go in a row. Number 16 is the last of the
    // first row at x = 485, and number 17 starts the next row at y = 35.
    EXPECT_EQ(first->Buttons[16]->pos(), QPoint(5 + 16 * 30, 5));
    EXPECT_EQ(first->Buttons[17]->pos(), QPoint(5, 35));
    EXPECT_EQ(first->Buttons[19]->text(), QStringLiteral("³"));
    // Opening again replaces the palette.
    main->N特殊字符Click();
    QApplication::processEvents();
    EXPECT_NE(main->FrmTezifu1.data(), first.data());

    QLineEdit edit(main.get());
    edit.show();
    main->activateWindow();
    edit.setFocus();
    QApplication::processEvents();
    // Whether the field really gets the focus depends on the window system the test runs under, so
    // pasting is checked only when it did.
    if (QApplication::focusWidget() == &edit) {
        main->FrmTezifu1->Buttons[0]->click();
        EXPECT_EQ(edit.text(), QStringLiteral("α"));
        // The focus gone (the window system gave it to the palette): the control that had it
        // last still gets the character.
        edit.clearFocus();
        QApplication::processEvents();
        main->FrmTezifu1->Buttons[1]->click();
        EXPECT_EQ(edit.text(), QStringLiteral("αβ"));
    }
}

TEST_F(MainWindowTest, SupportWindowOpensChatForTrimmedAccount)
{
    db::Connection c = TQQData::Open();
    const qint64 id = TQQData::AddContact(c, 2, 0);
    ASSERT_TRUE(TQQData::UpdateContact(c, 2, id, QStringLiteral("20002"), QStringLiteral("重庆客服")));
    // Written by SQL so that the blanks are surely in the table, whatever the normal update does
    // with them; the chat address must still come out trimmed.
    c.exec(QStringLiteral("update 联系QQ set QQ=' 30003 ' where ID=?"), {id});
    c.exec(QStringLiteral("insert into 联系QQ(ID,SID,QQ,显示名称,ORDER_ID) values(99,77,'1','孤儿',1)"));
    TFrmQQ qq;
    ASSERT_EQ(qq.Tree->topLevelItemCount(), 9);
    int contacts = 0;
    for (int i = 0; i < 9; ++i)
        contacts += qq.Tree->topLevelItem(i)->childCount();
    EXPECT_EQ(contacts, 1);  // the contact of a missing region is not shown
    QTreeWidgetItem* region = qq.Tree->topLevelItem(1);
    ASSERT_EQ(region->childCount(), 1);
    // A region is only a heading: double-clicking it reports false and opens nothing, so the
    // single address below comes from the contact.
    EXPECT_FALSE(qq.TreeDblClick(region));
    EXPECT_TRUE(qq.TreeDblClick(region->child(0)));
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(QUrlQuery(urls[0]).queryItemValue(QStringLiteral("uin")), QStringLiteral("30003"));
    EXPECT_EQ(qq.N管理员进行设置->shortcut(), QKeySequence(Qt::Key_F12));
}

TEST_F(MainWindowTest, ContactMaintenanceDialogWritesAtOnceAndRefreshesTheList)
{
    // Starts from a fresh database with its nine regions and no contacts, whatever an earlier step
    // may have left.
    QFile::remove(TQQData::DbPath());
    TFrmQQ qq;
    ScopedModalHook hook([](QDialog* d) {
        auto* f = qobject_cast<TFrmGLQQ*>(d);
        EXPECT_EQ(f->TreeSF->topLevelItemCount(), 9);
        f->TreeSF->setCurrentItem(f->TreeSF->topLevelItem(0));
        f->BtnAddQQClick();
        f->BtnAddQQClick();
        EXPECT_EQ(f->TreeQQ->topLevelItemCount(), 2);
        f->TreeQQ->topLevelItem(0)->setText(0, QStringLiteral(" 111 "));
        f->TreeQQ->topLevelItem(0)->setText(1, QStringLiteral("甲"));
        f->TreeQQ->topLevelItem(1)->setText(0, QStringLiteral("222"));
        f->TreeQQ->topLevelItem(1)->setText(1, QStringLiteral("乙"));
        // Setting the cell text already runs the change handler, which trims the account and puts
        // the trimmed text back into the cell.
        EXPECT_EQ(f->TreeQQ->topLevelItem(0)->text(0), QStringLiteral("111"));
        f->TreeQQ->setCurrentItem(f->TreeQQ->topLevelItem(1));
        // Moves the selected second contact up, so the stored order must become 222, 111.
        f->MoveQQ(-1);
        f->BtnAddRegionClick();
        EXPECT_EQ(f->TreeSF->topLevelItemCount(), 10);
        EXPECT_EQ(f->TreeSF->currentItem()->text(0), QStringLiteral("新增省"));
        f->TreeSF->currentItem()->setText(0, QStringLiteral("桥'A省"));
        f->TreeSF->setCurrentItem(f->TreeSF->topLevelItem(1));
        f->MoveRegion(-1);
        return int(QDialog::Accepted);
    });
    // The maintenance dialog is reached only by F12 on the support tree.
    qq.show();
    QApplication::setActiveWindow(&qq);
    qq.Tree->setFocus();
    QApplication::processEvents();
    // The key below is sent to the window and not to a widget, so it reaches the tree only if the
    // tree has the focus.
    ASSERT_EQ(QApplication::focusWidget(), qq.Tree);
    QKeyEvent f12(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
    // Sent synchronously: the dialog opens, the hook works it and it closes again before this call
    // returns.
    QApplication::sendEvent(qq.windowHandle(), &f12);
    // Read through a new connection, so only what the dialog really stored can be seen.
    db::Connection c = TQQData::Open();
    const auto regions = TQQData::Regions(c);
    ASSERT_EQ(regions.size(), 10u);
    EXPECT_EQ(regions[0].name, QStringLiteral("重庆"));
    EXPECT_EQ(regions[9].name, QStringLiteral("桥'A省"));
    // Asked by the region's number and not by its place: region 1 kept its contacts when 重庆 was
    // moved above it.
    const auto list = TQQData::Contacts(c, 1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].QQ, QStringLiteral("222"));
    EXPECT_EQ(list[1].QQ, QStringLiteral("111"));
    // The support window shows the new state.
    EXPECT_EQ(qq.Tree->topLevelItem(0)->text(0), QStringLiteral("重庆"));
    EXPECT_EQ(qq.Tree->topLevelItem(1)->childCount(), 2);
    EXPECT_EQ(qq.Tree->topLevelItem(1)->child(0)->text(0), QStringLiteral("乙"));
}

TEST_F(MainWindowTest, InputDialogsTrimAndRefuseEmpty)
{
    {
        ScopedModalHook hook([](QDialog* d) {
            auto* f = qobject_cast<TFrminputtext*>(d);
            EXPECT_EQ(f->Edit1->text(), QStringLiteral("  桥'A  "));
            f->BtnOKClick();
            return f->result();
        });
        QString text = QStringLiteral("  桥'A  ");
        EXPECT_TRUE(TFrminputtext::showform(text));
        // The dialog showed the text with its blanks; trimming happens only as OK hands it back.
        EXPECT_EQ(text, QStringLiteral("桥'A"));
    }
    {
        ScopedModalHook hook([](QDialog* d) {
            auto* f = qobject_cast<TFrminputtext*>(d);
            f->Edit1->setText(QStringLiteral("   "));
            f->BtnOKClick();
            EXPECT_EQ(f->result(), int(QDialog::Rejected));  // still open
            f->BtnCancel->click();
            return f->result();
        });
        QString text = QStringLiteral("原文");
        EXPECT_FALSE(TFrminputtext::showform(text));
        // Cancel must leave the caller's string alone, although the field had been emptied.
        EXPECT_EQ(text, QStringLiteral("原文"));
    }
    {
        ScopedModalHook hook([](QDialog* d) {
            auto* f = qobject_cast<TFrmInputNameUnit*>(d);
            f->Edt单位->setText(QStringLiteral(" m3 "));
            f->BtnOKClick();
            EXPECT_EQ(f->result(), int(QDialog::Rejected));  // a name is required
            f->Edt名称->setText(QStringLiteral(" 桥 "));
            f->BtnOKClick();
            return f->result();
        });
        QString name, unit;
        EXPECT_TRUE(TFrmInputNameUnit::ShowForm(name, unit));
        EXPECT_EQ(name, QStringLiteral("桥"));
        EXPECT_EQ(unit, QStringLiteral("m3"));
    }
}

// ---------------------------------------------------------------- windows that mislead -------

TEST_F(MainWindowTest, QtStandardButtonsAndFileDialogsSpeakChinese)
{
    // Has to come before the button box is built, as the buttons take their captions when they are
    // created.
    QTranslator* t = TStartup::InstallQtTranslations(qApp);
    ASSERT_NE(t, nullptr) << "qtbase_zh_CN.qm (qt6-translations-l10n) is not installed";
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No);
    // A caption may carry a mnemonic such as (&O), so the ampersand is removed and only the first
    // two characters are compared.
    EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text().remove(QLatin1Char('&')).left(2), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')).left(2), QStringLiteral("取消"));
    EXPECT_TRUE(box.button(QDialogButtonBox::Yes)->text().startsWith(QStringLiteral("是")));
    EXPECT_TRUE(box.button(QDialogButtonBox::No)->text().startsWith(QStringLiteral("否")));
    // An entry missing from the translation comes back as the English source text, which is what
    // this looks for.
    for (const char* english : {"Look in:", "File &name:", "Files of type:"})
        EXPECT_NE(QCoreApplication::translate("QFileDialog", english), QString::fromLatin1(english)) << english;
    // Taken off the application before it is deleted, so that the tests after this one run without
    // the translation.
    QCoreApplication::removeTranslator(t);
    delete t;
}

TEST_F(MainWindowTest, DocumentThatNoProgramOpensIsTold)
{
    writeTextFile(AppPaths::path(QStringLiteral("说明/手册.xyz")), QStringLiteral("x"));
    TFrmMain::openUrl = [](const QUrl&) { return false; };
    main->OpenDocument(QStringLiteral("手册.xyz"));
    ASSERT_EQ(messages().shown.size(), 1u);
    EXPECT_TRUE(messages().shown[0].text.contains(QStringLiteral("手册.xyz")));
}

TEST_F(MainWindowTest, StatusTotalIsClearedWhenTheLastProjectCloses)
{
    makeProject(projectPath(QStringLiteral("a")), 100);
    makeProject(projectPath(QStringLiteral("b")), 200);
    ASSERT_NE(openFile(projectPath(QStringLiteral("a"))), nullptr);
    ASSERT_NE(openFile(projectPath(QStringLiteral("b"))), nullptr);
    messages().defaultAnswer = MsgResult::No;
    main->MDIArea->activeSubWindow()->close();
    QApplication::processEvents();
    ASSERT_EQ(main->projectWindows().size(), 1);
    // The two states use different wordings: 工程总造价: with a figure while a project is active, and
    // the bare 总造价： when there is none.
    EXPECT_TRUE(main->statusText(3).startsWith(QStringLiteral("工程总造价:")));
    main->MDIArea->subWindowList().first()->close();
    QApplication::processEvents();
    EXPECT_TRUE(main->projectWindows().isEmpty());
    EXPECT_EQ(main->statusText(3), QStringLiteral("总造价："));
}

TEST_F(MainWindowTest, ANewTotalRepaintsItsPanelWithoutLayingOutTheStatusBar)
{
    main->resize(1400, 700);
    main->show();
    QApplication::processEvents();
    struct Watch : QObject {
        int layouts = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // The comparison adds 1 for each request to lay the bar out again and 0 for every
            // other event.
            layouts += e->type() == QEvent::LayoutRequest;
            return false;
        }
    } watch;
    QStatusBar* bar = main->statusBar();
    bar->installEventFilter(&watch);
    TStatusPanel* total = main->StatusPanels[3];
    const QFontMetrics fm = total->fontMetrics();
    // The window is never narrower than the text the total's panel shows.
    auto shownInFull = [&] {
        QApplication::processEvents();
        return bar->minimumSizeHint().width() >= fm.horizontalAdvance(main->statusText(3)) &&
               total->contentsRect().width() >= fm.horizontalAdvance(main->statusText(3));
    };
    main->setStatusText(3, QStringLiteral("工程总造价:9021973818.59元 大写：玖拾亿零贰仟壹佰玖拾柒万叁仟捌佰壹拾捌元伍角玖分"));
    EXPECT_TRUE(shownInFull());
    // The first long text may cause a layout, as the panel has to grow for it. Counting starts
    // afterwards, with texts that all fit the width reached.
    watch.layouts = 0;
    const QRect place = total->geometry(), first = main->StatusPanels[0]->geometry();
    for (const char* text : {"工程总造价:12.00元 大写：壹拾贰元整", "总造价：",
                             "工程总造价:9019384798.06元 大写：玖拾亿零壹仟玖佰叁拾捌万肆仟柒佰玖拾捌元零陆分"}) {
        main->setStatusText(3, QString::fromUtf8(text));
        EXPECT_TRUE(shownInFull()) << text;
        EXPECT_EQ(main->statusText(3), QString::fromUtf8(text));
        // The total changes with every recalculation, so a text that fits must cost only a
        // repaint; a layout request would move through the whole bar.
        EXPECT_EQ(watch.layouts, 0) << text;
        EXPECT_EQ(total->geometry(), place);
        EXPECT_EQ(main->StatusPanels[0]->geometry(), first);
    }
    // A text longer than any before, and a fixed panel's new text, are laid out as a label's.
    const QString wide = QStringLiteral("工程总造价:") + QString(50, QChar(0x58f9));
    main->setStatusText(3, wide);
    EXPECT_TRUE(shownInFull());
    EXPECT_GT(watch.layouts, 0);
    main->setStatusText(3, QStringLiteral("总造价："));
    // The panel keeps the width of the widest text it has shown, so going back to a short one
    // neither shrinks the bar nor makes the next long one lay it out again.
    EXPECT_GE(bar->minimumSizeHint().width(), fm.horizontalAdvance(wide));
    const QString company = QStringLiteral("一家名字很长很长很长很长很长很长的公路工程造价咨询有限公司");
    main->setStatusText(0, company);
    QApplication::processEvents();
    EXPECT_GE(main->StatusPanels[0]->contentsRect().width(), fm.horizontalAdvance(company));
    bar->removeEventFilter(&watch);
}

TEST_F(MainWindowTest, OpeningAndRefreshRunUnderTheWaitCursor)
{
    // Static because the hooks are plain function pointers, and a lambda that captured locals
    // could not be assigned to them. Hence the explicit reset on the next line.
    static int begins = 0, ends = 0;
    begins = ends = 0;
    auto* oldBegin = TPublicVar::beginWaitHook;
    auto* oldEnd = TPublicVar::endWaitHook;
    TPublicVar::beginWaitHook = [](QWidget*) { ++begins; };
    TPublicVar::endWaitHook = [] { ++ends; };
    makeProject(projectPath(QStringLiteral("a")));
    ASSERT_NE(openFile(projectPath(QStringLiteral("a"))), nullptr);
    EXPECT_EQ(begins, 1);
    main->N刷新造价Click();
    EXPECT_EQ(begins, 2);
    // Each wait that was begun has also been ended; an unmatched one would leave the user with the
    // wait cursor.
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(TPublicVar::WaitDepth(), 0);
    TPublicVar::beginWaitHook = oldBegin;
    TPublicVar::endWaitHook = oldEnd;
}

TEST_F(MainWindowTest, PaletteAndSupportWindowOpenBesideTheToolbar)
{
    writeTextFile(TStartup::TezifuPath(), QStringLiteral("αβ"));
    makeProject(projectPath(QStringLiteral("a")));
    ASSERT_NE(openFile(projectPath(QStringLiteral("a"))), nullptr);
    QApplication::processEvents();
    // All three areas are turned into screen coordinates, as the frames of the separate windows
    // compared with them are given in those.
    const QRect toolbar(main->ToolBar1->mapToGlobal(QPoint(0, 0)), main->ToolBar1->size());
    const QRect menus(main->menuBar()->mapToGlobal(QPoint(0, 0)), main->menuBar()->size());
    const QRect area(main->MDIArea->mapToGlobal(QPoint(0, 0)), main->MDIArea->size());

    main->N特殊字符Click();
    ASSERT_TRUE(main->FrmTezifu1);
    const QRect palette = main->FrmTezifu1->frameGeometry();
    EXPECT_FALSE(palette.intersects(toolbar)) << palette.y() << " " << toolbar.bottom();
    EXPECT_FALSE(palette.intersects(menus));
    EXPECT_TRUE(area.contains(palette.topLeft()));

    // The support window is a global that may exist already. The test deletes it only if it made
    // it, and otherwise just hides it.
    const bool ownQQ = !FrmQQ;
    if (ownQQ)
        FrmQQ = new TFrmQQ;
    FrmQQ->hide();
    main->N客服QQClick();
    const QRect qq = FrmQQ->frameGeometry();
    EXPECT_FALSE(qq.intersects(toolbar));
    EXPECT_FALSE(qq.intersects(menus));
    EXPECT_TRUE(area.contains(qq.topLeft()));
    if (ownQQ)
        delete FrmQQ;
    else
        FrmQQ->hide();
}

// The question about a project another has open: its buttons say what each does, and each
// answers as the caller reads it; Escape does not open the file.
TEST_F(MainWindowTest, TheInUseQuestionsButtonsSayWhatTheyDo)
{
    const QStringList captions = TProjectLock::inUseAnswers();
    ASSERT_EQ(captions.size(), 3);
    const struct {
        QString press;  // a caption, or empty for Escape
        int answer;
    } cases[] = {{captions[0], MsgResult::Yes}, {captions[1], MsgResult::No}, {captions[2], MsgResult::Cancel},
                 {QString(), MsgResult::Cancel}};
    for (const auto& c : cases) {
        QStringList seen;
        // choose blocks until an answer is given, so the pressing is queued beforehand and runs
        // inside the box's own event loop.
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            for (QPushButton* b : box->findChildren<QPushButton*>())
                seen << b->text();
            for (QPushButton* b : box->findChildren<QPushButton*>())
                if (!c.press.isEmpty() && b->text() == c.press)
                    return b->click();
            // Reached for the Escape case, and also when no button carries the wanted caption: the
            // box then still closes and the test fails instead of hanging.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &escape);
        });
        EXPECT_EQ(DialogMessageSink().choose(QStringLiteral("工程文件已被 张三 打开"), captions), c.answer)
            << c.press.toStdString();
        for (const QString& caption : captions)
            EXPECT_TRUE(seen.contains(caption)) << caption.toStdString();
    }
}

// Painting as the program sets it up keeps Qt's slices of a tall fill on one pooled thread: a
// thread woken per slice cost more than the slices on a screen of an estimator's size.
// The settings the program starts itself again with: large pages and one heap added to what it
// was given; whoever already said whether to use large pages keeps that choice, and the program
// is not started again (which would otherwise start it again and again).
TEST(ProgramStartTest, LargePagesAreAddedToTheAllocatorSettingsGivenOnce)
{
    // An unset variable and an empty one count alike. An arena_max given by the user stays and
    // only hugetlb is added, while any hugetlb setting, 0 or 1, yields an empty string, which
    // means no restart.
    struct Case {
        const char* had;
        std::string want;
    } cases[] = {
        {nullptr, "glibc.malloc.hugetlb=1:glibc.malloc.arena_max=1"},
        {"", "glibc.malloc.hugetlb=1:glibc.malloc.arena_max=1"},
        {"glibc.malloc.check=3", "glibc.malloc.check=3:glibc.malloc.hugetlb=1:glibc.malloc.arena_max=1"},
        {"glibc.malloc.arena_max=4", "glibc.malloc.arena_max=4:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.hugetlb=0", ""},
        {"glibc.malloc.hugetlb=1:glibc.malloc.arena_max=1", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TProgramStart::LargePageTunables(c.had), c.want) << (c.had ? c.had : "(none)");
}

TEST_F(MainWindowTest, TallFillsArePaintedByOnePooledThread)
{
    // Counts this process's threads by the name Linux reports for them. The name of a Qt pool
    // thread has 15 characters, just the length the kernel keeps, so it can be compared whole.
    auto pooled = [] {
        int n = 0;
        for (const QFileInfo& t : QDir(QStringLiteral("/proc/self/task")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(t.filePath() + QStringLiteral("/comm"));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("Thread (pooled)"))
                ++n;
        }
        return n;
    };
    TProgramStart::PaintOnFewThreads();
    // Earlier tests may have left pool threads alive, so only the increase is judged.
    const int before = pooled();
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        // The translucent colour has to be blended over every pixel of a large image, the kind of
        // work Qt may divide into slices for several threads.
        for (int i = 0; i < 8; ++i)
            p.fillRect(image.rect(), QColor(30 * i, 60, 90, 100));
    }
    EXPECT_LE(pooled() - before, 1);
    // The fills were made: the last colour shows through.
    EXPECT_NE(image.pixel(800, 500), QColor(Qt::white).rgb());
}
