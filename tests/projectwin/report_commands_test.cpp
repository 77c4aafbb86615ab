// The template commands of the report page, offscreen: the complete tree menus, editing a
// template through the designer hook, the administrator password per window, the categories,
// "加到工程报表", the tick commands and "清除工程报表".

#include "app_paths.h"
#include "frm_report_cat.h"
#include "modal_runner.h"
#include "page_reports.h"
#include "project_window.h"
#include "projectwin_fixture.h"
#include "report_designer_hook.h"
#include "report_preview.h"
#include "report_tree_panel.h"
#include "test_support.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolBar>

namespace {

// Drives the report page's menu and button commands inside a real project window and checks the
// result in the trees, the project database and the recorded messages. SetUp builds a private data
// folder and a project holding one folder and one report; a test then calls enter() to open the
// window and triggers commands on the page it gets back. The designer and password hooks are
// static, so whatever a test puts there must be put back before the next one runs.
class ReportCommandsTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        // Kept before a test can replace the static hook, so TearDown can restore it and the last
        // test can inspect it.
        designer = TReportDesignHook::Design;
        SetFrmMainLink(&frame);
        // The shared data folder, but the library and template files are the test's own copies.
        const QString shared = testDataFolder();
        // QFile::remove takes away a link or file but not a directory, so a link at this path goes
        // and the mkpath calls below make real folders. Without this step the copies would be
        // written through the link into the shared data.
        QFile::remove(AppPaths::sysdata());
        QDir().mkpath(AppPaths::sysdata(QStringLiteral("报表")));
        QDir().mkpath(AppPaths::sysdata(QStringLiteral("其他")));
        // Everything else is only linked; the two skipped folders already exist here and are
        // filled with copies.
        for (const QString& e : QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            if (e != QStringLiteral("报表") && e != QStringLiteral("其他"))
                QFile::link(shared + QLatin1Char('/') + e, AppPaths::sysdata(e));
        QFile::copy(shared + QStringLiteral("/报表/概预算表格.NGR"), AppPaths::sysdata(QStringLiteral("报表/概预算表格.NGR")));
        const QString source =
            QDir::cleanPath(QStringLiteral(TARVO_FIXTURES_DIR) + QStringLiteral("/../../data/sysdata/其他")) + QLatin1Char('/');
        for (const QString& name : {QStringLiteral("空白签字.rmf"), QStringLiteral("空白签字横向.rmf"), QStringLiteral("null.rmf")})
            QFile::copy(source + name, AppPaths::sysdata(QStringLiteral("其他/") + name));

        path = programDir() + QStringLiteral("/工程文件/命令.NGL");
        db::Connection c = createEmptyProject(path);
        c.exec(QStringLiteral("insert into 工程基本信息(project_code,项目编号,项目名称,标段名称,项目类型,费率文件,定额编号,定额名称) "
                              "values(1,'P-01','命令','A1','2009清单范本','部颁费率文件(2007)',1,'部颁预算定额.mdb')"));
        c.exec(QStringLiteral("insert into 费率参数设定值(project_code,ID,LEN_QD_金额) values(1,1,0)"));
        db::Connection lib = db::Connection::open(AppPaths::sysdata(QStringLiteral("报表/概预算表格.NGR")), db::OpenMode::ReadOnly);
        // A real template from the library, so that the project's report can be loaded, edited and
        // previewed.
        const QByteArray summary = lib.scalar(QStringLiteral("select f.报表 from REPORT_FILE f, REPORT_DIR d where d.ID=f.ID and "
                                                             "d.报表名称='投标报价汇总表'"))
                                       .toByteArray();
        // Row 1 is a folder and row 2 the report beneath it. Only ID 2 gets a template, and the
        // later counts start from these two rows.
        c.exec(QStringLiteral("insert into REPORT_DIR(PROJECT_CODE,ID,报表名称,ORDER_ID,LEVE,PARENT_ID,CAT,CHK) values"
                              "(1,1,'投标',1,1,-1,'文件夹','N'),(1,2,'汇总表',2,2,1,'报表','N')"));
        c.exec(QStringLiteral("insert into REPORT_FILE(PROJECT_CODE,ID,报表) values(1,2,?)"), {summary});
    }
    void TearDown() override
    {
        // The window goes first, while the frame link and the hook it may use are still in place.
        w.reset();
        SetFrmMainLink(nullptr);
        TReportDesignHook::Design = designer;
        TarvoTest::TearDown();
    }
    TReportDesignHook::Fn designer = nullptr;
    TPageReports* enter()
    {
        // OpenProject runs before reset destroys the previous window, so a test that reopens the
        // project calls w.reset() itself first to avoid having both open.
        w.reset(TFrmMainProject::OpenProject(path, QStringLiteral("命令")));
        if (!w)
            return nullptr;
        w->PageMain->setCurrentWidget(w->Tab报表输出);
        return w->pageReports();
    }
    // Compares the whole text, including the spaces inside captions such as "复    制", and does not
    // look into submenus. Callers trigger the result unchecked, so the caption must match exactly.
    static QAction* action(QMenu* m, const QString& text)
    {
        for (QAction* a : m->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    // Reads through the open window's own connection, so enter() must have succeeded.
    QString value(const QString& sql) { return db::toText(w->AdoCOn.scalar(sql)); }

    StatusFrame frame;
    QString path;
    std::unique_ptr<TFrmMainProject> w;
};

TEST_F(ReportCommandsTest, BothMenusAreCompleteInOrder)
{
    TPageReports* p = enter();
    ASSERT_TRUE(p);
    QStringList pro, sys;
    // The project menu is marked for hidden items and the library menu below for disabled ones, so
    // a change of state fails the comparison as a change of order does.
    for (QAction* a : p->popprore->actions())
        pro << a->text() + (a->isVisible() ? QString() : QStringLiteral("(hidden)"));
    for (QAction* a : p->popsysre->actions())
        sys << a->text() + (a->isEnabled() ? QString() : QStringLiteral("(off)"));
    EXPECT_EQ(pro.join(QLatin1Char('|')),
              QStringLiteral("全部勾选|全部取消勾选|添加文件夹|添加子文件夹|添加报表|清除工程报表|删    除|升    级|降    级|上    移|"
                             "下    移|修改名称|复    制|粘    贴|导出报表模板|导入报表模板|从老版本导入报表文件|"
                             "导出到excel页眉页脚设置(hidden)"));
    EXPECT_EQ(sys.join(QLatin1Char('|')),
              QStringLiteral("加到工程报表|添加文件夹|添加子文件夹|添加报表|管理分类|删  除|取消所有打勾|升    级|降    级|上    移|"
                             "下    移|修改名称|复    制|粘    贴|导出报表模板|导入报表模板|从老版本导入报表文件(off)"));
}

TEST_F(ReportCommandsTest, PasswordIsAskedUntilRightOncePerWindow)
{
    TPageReports* p = enter();
    ASSERT_TRUE(p);
    // The two entries differ only in case, which shows that the password is case-sensitive.
    QStringList typed = {QStringLiteral("kv"), QStringLiteral("KV")};
    int asked = 0;
    // The guard restores the prompt even when a failed ASSERT leaves the test early.
    const auto restore = qScopeGuard([old = TPageReports::askPassword] { TPageReports::askPassword = old; });
    TPageReports::askPassword = [&](QString* s) {
        *s = typed.value(asked++);
        return true;
    };
    int editors = 0;
    // Counts only the category editor and closes each hooked dialog as rejected, so no dialog
    // waits for a user.
    ScopedModalHook hook([&](QDialog* d) {
        if (qobject_cast<TFrmreport_cat*>(d))
            ++editors;
        return int(QDialog::Rejected);
    });
    // A wrong password through 编辑: nothing opens, and 管理分类 asks again.
    p->ToolButton221Click();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(w->Psw.isEmpty());
    EXPECT_TRUE(messages().contains(QStringLiteral("建议加到工程报表后再修改")));
    p->N124Click();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(editors, 1);
    EXPECT_EQ(w->Psw, QStringLiteral("KV"));
    // From now on neither asks.
    p->N124Click();
    p->ToolButton221Click();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(editors, 2);
    // The category box is filled again after the editor, starting, in a tender project, with the
    // tender reports.
    EXPECT_EQ(p->GroupBox5->categories()->currentText(), QStringLiteral("招投标报表"));
}

// Plays a designer in which the user renamed the first page and saved. The template must have at
// least one page.
std::optional<rpt::TReportTemplate> renameFirstPage(const rpt::TReportTemplate& t, const TDesignContext& ctx)
{
    EXPECT_TRUE(ctx.conn && ctx.data);
    rpt::TReportTemplate out = t;
    out.pages[0].name = QStringLiteral("设计后");
    return out;
}

TEST_F(ReportCommandsTest, EditingAProjectTemplateStoresWhatTheDesignerSavedAndPreviewsIt)
{
    TPageReports* p = enter();
    ASSERT_TRUE(p);
    p->GroupBox4->list().setFocused(Treport::FindNodebyID(p->GroupBox4->list(), QStringLiteral("2")));
    // Without a designer nothing is written.
    TReportDesignHook::Design = nullptr;
    const QByteArray before = w->AdoCOn.scalar(QStringLiteral("select 报表 from REPORT_FILE where ID=2")).toByteArray();
    p->ToolButton224Click();
    EXPECT_TRUE(messages().contains(QStringLiteral("报表设计器不可用")));
    EXPECT_EQ(w->AdoCOn.scalar(QStringLiteral("select 报表 from REPORT_FILE where ID=2")).toByteArray(), before);

    TReportDesignHook::Design = &renameFirstPage;
    p->ToolButton224Click();
    // Parses the stored blob again instead of looking at the page's state, so the edit is proved
    // to have reached the database.
    const rpt::TLoadResult r =
        rpt::LoadTemplate(w->AdoCOn.scalar(QStringLiteral("select 报表 from REPORT_FILE where ID=2")).toByteArray());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.report.pages[0].name, QStringLiteral("设计后"));
    EXPECT_TRUE(p->lastRun().ok()) << p->lastRun().error.toStdString();
}

TEST_F(ReportCommandsTest, AddToProjectTicksAndClearing)
{
    TPageReports* p = enter();
    ASSERT_TRUE(p);
    TTreeList& sys = p->GroupBox5->list();
    ASSERT_FALSE(sys.isEmpty());
    TTreeNode* folder = sys.first();
    // Rows in the folder's subtree, itself included: a folder at index 0 whose last descendant is
    // at 5 gives 1 + 5 - 0 = 6, and the project then holds 2 + 6 = 8 rows.
    const int inFolder = 1 + int(folder->lastDescendant()->absoluteIndex() - folder->absoluteIndex());
    sys.clearSelection();
    // Selection and focus are set separately, so both are put on the folder.
    folder->setSelected(true);
    sys.setFocused(folder);
    action(p->popsysre, QStringLiteral("加到工程报表"))->trigger();
    EXPECT_EQ(p->GroupBox4->list().count(), 2 + inFolder);
    EXPECT_EQ(value(QStringLiteral("select count(*) from REPORT_DIR")).toInt(), 2 + inFolder);

    action(p->popprore, QStringLiteral("全部勾选"))->trigger();
    // Folders are ticked too, so the count equals all the rows and not just the reports.
    EXPECT_EQ(value(QStringLiteral("select count(*) from REPORT_DIR where CHK='Y'")).toInt(), 2 + inFolder);

    // The answer has to be queued before the command asks for confirmation.
    messages().answer(MsgResult::Yes);
    action(p->popprore, QStringLiteral("清除工程报表"))->trigger();
    EXPECT_TRUE(p->GroupBox4->list().isEmpty());
    EXPECT_EQ(value(QStringLiteral("select count(*) from REPORT_FILE")), QStringLiteral("0"));
}

TEST_F(ReportCommandsTest, TheClipboardOutlivesTheWindowItWasFilledIn)
{
    TPageReports* p = enter();
    ASSERT_TRUE(p);
    TTreeList& pro = p->GroupBox4->list();
    pro.clearSelection();
    for (TTreeNode* n : pro.rows())
        n->setSelected(true);
    pro.setFocused(pro.first());
    action(p->popprore, QStringLiteral("复    制"))->trigger();
    w.reset();  // the window is closed without saving

    p = enter();
    ASSERT_TRUE(p);
    // With no row focused, the paste has no target inside the existing folder.
    p->GroupBox4->list().setFocused(nullptr);
    action(p->popprore, QStringLiteral("粘    贴"))->trigger();
    EXPECT_EQ(value(QStringLiteral("select count(*) from REPORT_DIR")), QStringLiteral("4"));
    // Two rows plus two pasted make 4. The copied folder becomes ID 3 and its report must point to
    // 3, not to the original folder 1.
    EXPECT_EQ(value(QStringLiteral("select count(*) from REPORT_DIR where PARENT_ID=3 and 报表名称='汇总表'")),
              QStringLiteral("1"));
    // The copied reports outlive each window, so the test frees them itself and leaves none for
    // later tests.
    Treport::FreeFAryPRepoert();
}

}  // namespace

// Checks the value SetUp read before this test could touch the hook; since TearDown restores it
// after every test, the order of the tests does not matter.
TEST_F(ReportCommandsTest, TheTemplateDesignerIsLinkedInForEditing)
{
    // 编辑 reaches the program's designer; only tests put another answer in its place.
    EXPECT_NE(designer, nullptr);
}
