// The report page of the project window, offscreen: entering it, both trees, the preview, ticks,
// tree edits, "设置" and "A3".

#include "app_paths.h"
#include "frm_report_set.h"
#include "item_tree_binding.h"
#include "modal_runner.h"
#include "page_reports.h"
#include "project_window.h"
#include "projectwin_fixture.h"
#include "report_preview.h"
#include "report_tree_panel.h"
#include "public_var.h"
#include "test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>

namespace {

class ReportPageTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        SetFrmMainLink(&frame);
        ownSysdata();
        path = programDir() + QStringLiteral("/工程文件/报表.NGL");
        db::Connection c = createEmptyProject(path);
        c.exec(QStringLiteral("insert into 工程基本信息(project_code,项目编号,项目名称,标段名称,项目类型,费率文件,定额编号,定额名称) "
                              "values(1,'P-01','桥''A 公路','A1','2009清单范本','部颁费率文件(2007)',1,'部颁预算定额.mdb')"));
        c.exec(QStringLiteral("insert into 费率参数设定值(project_code,ID,LEN_QD_金额) values(1,1,0)"));
        c.exec(QStringLiteral("insert into 报表设置(PROJECT_CODE,页码设置) values(1,'第*页 共&页')"));
        c.exec(QStringLiteral("insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,名称,合价) values"
                              "(1,1,-1,1,'00000001','投标报价',700),(1,2,1,2,'00000002','第100章 总则',300),"
                              "(1,3,2,3,'00000003','保险费',300),(1,4,1,2,'00000004','第200章 路基',400),"
                              "(1,5,4,3,'00000005','挖方',400)"));
        // Project reports: a folder with the bid summary and a template of another format.
        c.exec(QStringLiteral("insert into REPORT_DIR(PROJECT_CODE,ID,报表名称,ORDER_ID,LEVE,PARENT_ID,CAT,CHK) values"
                              "(1,1,'投标',1,1,-1,'文件夹','N'),(1,2,'汇总表',2,2,1,'报表','N'),(1,3,'旧格式',3,2,1,'报表','N')"));
        db::Connection lib = db::Connection::open(AppPaths::sysdata(QStringLiteral("报表/概预算表格.NGR")), db::OpenMode::ReadOnly);
        const QByteArray summary = lib.scalar(QStringLiteral("select f.报表 from REPORT_FILE f, REPORT_DIR d where d.ID=f.ID and "
                                                             "d.报表名称='投标报价汇总表'"))
                                       .toByteArray();
        ASSERT_FALSE(summary.isEmpty());
        c.exec(QStringLiteral("insert into REPORT_FILE(PROJECT_CODE,ID,报表) values(1,2,?),(1,3,?)"),
               {summary, QByteArray("\x01\x02RM binary template")});
    }
    void TearDown() override
    {
        w.reset();
        SetFrmMainLink(nullptr);
        TarvoTest::TearDown();
    }
    // The shared data folder, but the report library and the template files are the test's own
    // copies, so tree edits never reach the built library.
    void ownSysdata()
    {
        const QString shared = testDataFolder();
        QFile::remove(AppPaths::sysdata());
        QDir().mkpath(AppPaths::sysdata(QStringLiteral("报表")));
        QDir().mkpath(AppPaths::sysdata(QStringLiteral("其他")));
        for (const QString& e : QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (e != QStringLiteral("报表") && e != QStringLiteral("其他"))
                QFile::link(shared + QLatin1Char('/') + e, AppPaths::sysdata(e));
        }
        QFile::copy(shared + QStringLiteral("/报表/概预算表格.NGR"), AppPaths::sysdata(QStringLiteral("报表/概预算表格.NGR")));
        const QString source =
            QDir::cleanPath(QStringLiteral(TARVO_FIXTURES_DIR) + QStringLiteral("/../../data/sysdata/其他")) + QLatin1Char('/');
        for (const QString& name : {QStringLiteral("空白签字.rmf"), QStringLiteral("空白签字横向.rmf"), QStringLiteral("null.rmf")})
            QFile::copy(source + name, AppPaths::sysdata(QStringLiteral("其他/") + name));
    }
    TPageReports* enter()
    {
        w.reset(TFrmMainProject::OpenProject(path, QStringLiteral("报表")));
        if (!w)
            return nullptr;
        w->PageMain->setCurrentWidget(w->Tab报表输出);
        return w->pageReports();
    }
    TTreeNode* proNode(TPageReports* p, const char* id)
    {
        return Treport::FindNodebyID(p->GroupBox4->list(), QString::fromLatin1(id));
    }
    QString value(const QString& sql) { return db::toText(w->AdoCOn.scalar(sql)); }

    StatusFrame frame;
    QString path;
    std::unique_ptr<TFrmMainProject> w;
};

TEST_F(ReportPageTest, EnteringFillsCategoriesBothTreesAndBindsTheData)
{
    TPageReports* p = enter();
    ASSERT_TRUE(p);
    QComboBox* combo = p->GroupBox5->categories();
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(1), QStringLiteral("招投标报表"));
    // A tender project starts on category 2: the cover, two folders (5 and 6 reports) and the
    // grouped bill table.
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(w->Fcur分类ID, QStringLiteral("2"));
    EXPECT_EQ(p->GroupBox5->list().count(), 15);
    EXPECT_EQ(p->GroupBox4->list().count(), 3);
    EXPECT_TRUE(p->dataModule().isBound());
    EXPECT_FALSE(p->visit().AllDataIscolse);

    combo->setCurrentIndex(0);
    p->TreereportChange(0);
    EXPECT_EQ(w->Fcur分类ID, QStringLiteral("1"));
    // Category 1: the estimate tables (a folder and 14 reports) and the supplementary tables (a
    // folder and five reports).
    EXPECT_EQ(p->GroupBox5->list().count(), 21);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ReportPageTest, PreviewShowsTheReportAndAFailingTemplateClearsItWithTheReason)
{
    TPageReports* p = enter();
    ASSERT_TRUE(p);
    p->GroupBox4->list().setFocused(proNode(p, "2"));
    p->TreeProReportShowReport();
    ASSERT_TRUE(p->lastRun().ok()) << p->lastRun().error.toStdString();
    EXPECT_EQ(p->RMPreview1->pageCount(), 1);
    EXPECT_TRUE(p->GroupBox4->isEnabled());
    EXPECT_EQ(value(QStringLiteral("select count(*) from 标表1投标报价汇总表")), QStringLiteral("3"));

    p->GroupBox4->list().setFocused(proNode(p, "3"));
    p->TreeProReportShowReport();
    EXPECT_FALSE(p->lastRun().ok());
    EXPECT_EQ(p->RMPreview1->pageCount(), 0);
    EXPECT_FALSE(p->RMPreview1->message().isEmpty());
    // The unsupported blob is kept as it was.
    EXPECT_EQ(w->AdoCOn.scalar(QStringLiteral("select 报表 from REPORT_FILE where ID=3")).toByteArray(),
              QByteArray("\x01\x02RM binary template"));

    // A folder previews nothing.
    p->GroupBox4->list().setFocused(proNode(p, "1"));
    p->TreeProReportShowReport();
    EXPECT_EQ(p->RMPreview1->pageCount(), 0);
}

TEST_F(ReportPageTest, A3AndTheSettingsDialogChangeTheNextPreview)
{
    TPageReports* p = enter();
    ASSERT_TRUE(p);
    p->GroupBox4->list().setFocused(proNode(p, "2"));
    p->TreeProReportShowReport();
    ASSERT_TRUE(p->lastRun().ok());
    EXPECT_EQ(p->lastRun().layout->pages[0].widthMm, 210);

    p->ChkA3->setChecked(true);
    p->TreeProReportShowReport();
    EXPECT_EQ(p->lastRun().layout->pages[0].widthMm, 297);

    p->visit().built.insert(QStringLiteral("Ab_2M"));
    {
        ScopedModalHook hook([](QDialog* d) {
            auto* f = static_cast<TFrmReportSet_SLSD*>(d);
            EXPECT_EQ(f->edt纵_左->value(), 20);
            f->edt纵_左->setValue(30);
            f->BtnOK->click();
            return d->result();
        });
        p->ToolButton36Click();
    }
    EXPECT_EQ(value(QStringLiteral("select 纵_左 from 报表设置")), QStringLiteral("30"));
    EXPECT_EQ(w->纵_左, 30);
    EXPECT_FALSE(p->visit().built.contains(QStringLiteral("Ab_2M")));
}

TEST_F(ReportPageTest, TicksAndTreeEditsAreWrittenAtOnce)
{
    TPageReports* p = enter();
    ASSERT_TRUE(p);
    TItemTreeModel* model = p->GroupBox4->binding()->model();
    TTreeNode* n = proNode(p, "2");
    const int chk = p->GroupBox4->list().columnIndex(QStringLiteral("CHK"));
    ASSERT_TRUE(model->setData(model->indexOf(n, chk), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(value(QStringLiteral("select CHK from REPORT_DIR where ID=2")), QStringLiteral("Y"));

    // "添加报表" from the project tree's menu, with the folder focused.
    p->GroupBox4->list().setFocused(proNode(p, "1"));
    QAction* add = nullptr;
    for (QAction* a : p->popprore->actions())
        if (a->text() == QStringLiteral("添加报表"))
            add = a;
    ASSERT_TRUE(add);
    add->trigger();
    EXPECT_EQ(value(QStringLiteral("select count(*) from REPORT_DIR where PARENT_ID=1 and CAT='报表'")), QStringLiteral("3"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from REPORT_FILE where 报表 is not null")), QStringLiteral("3"));

    // The library menu carries the same operations with their shortcuts.
    QStringList keys;
    for (QAction* a : p->popsysre->actions())
        if (!a->shortcut().isEmpty())
            keys << a->text() + QLatin1Char('=') + a->shortcut().toString();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("升    级=Ctrl+Left"), QStringLiteral("降    级=Ctrl+Right"),
                                 QStringLiteral("上    移=Shift+F1"), QStringLiteral("下    移=Shift+F2"),
                                 QStringLiteral("修改名称=F2"), QStringLiteral("复    制=F3"),
                                 QStringLiteral("粘    贴=F4")}));
}

TEST_F(ReportPageTest, ActivatingTheWindowStartsANewVisit)
{
    TPageReports* p = enter();
    ASSERT_TRUE(p);
    p->GroupBox4->list().setFocused(proNode(p, "2"));
    p->TreeProReportShowReport();
    EXPECT_TRUE(p->visit().built.contains(QStringLiteral("Ab_01")));
    w->FormActivate();
    EXPECT_TRUE(p->visit().built.isEmpty());
    EXPECT_TRUE(p->visit().AllDataIscolse);
}

}  // namespace

namespace {

TEST_F(ReportPageTest, SignatureTableLivesInTheCopyAndAFileKeepsItsOwn)
{
    // A template with a signature page; the project has no 报表页脚 and no 报表设置 row.
    {
        db::Connection c = db::Connection::open(path, db::OpenMode::ReadWrite);
        c.exec(QStringLiteral("delete from 报表设置"));
    }
    TPageReports* p = enter();
    ASSERT_TRUE(p);
    p->GroupBox4->list().setFocused(proNode(p, "2"));
    p->TreeProReportShowReport();
    ASSERT_TRUE(p->lastRun().ok());
    EXPECT_EQ(w->纵_左, 20);  // the defaults stand in for the missing settings row
    EXPECT_EQ(p->lastRun().layout->pages.size(), 1u);
    EXPECT_EQ(value(QStringLiteral("select count(*) from 报表页脚 where 签字 is not null")), QStringLiteral("1"));
    ASSERT_TRUE(w->SaveAllData());
    {
        db::Connection c = db::Connection::open(path, db::OpenMode::ReadOnly);
        EXPECT_FALSE(c.tableExists(QStringLiteral("报表页脚")));
    }
    w.reset();

    // A file with its own signature rows keeps them through opening, preview and save.
    {
        db::Connection c = db::Connection::open(path, db::OpenMode::ReadWrite);
        c.exec(QStringLiteral("CREATE TABLE 报表页脚(project_code integer,签字 blob,签字横向 blob,Primary Key(project_code))"));
        c.exec(QStringLiteral("insert into 报表页脚 values(1,'own','own横')"));
    }
    p = enter();
    ASSERT_TRUE(p);
    p->GroupBox4->list().setFocused(proNode(p, "2"));
    p->TreeProReportShowReport();
    ASSERT_TRUE(w->SaveAllData());
    db::Connection c = db::Connection::open(path, db::OpenMode::ReadOnly);
    EXPECT_EQ(db::toText(c.scalar(QStringLiteral("select 签字 from 报表页脚"))), QStringLiteral("own"));
}

}  // namespace

namespace {

TEST_F(ReportPageTest, LibraryReportsPreviewAndASingleClickPreviewsOnlyWhenChosen)
{
    TPageReports* p = enter();
    ASSERT_TRUE(p);
    p->GroupBox5->categories()->setCurrentIndex(0);  // the supplementary tables of category 1
    p->TreereportChange(0);
    TTreeList& sys = p->GroupBox5->list();
    TTreeNode* attrs = nullptr;
    for (TTreeNode* n : sys.rows())
        if (n->text(QStringLiteral("报表名称")) == QStringLiteral("附表03 文件属性表"))
            attrs = n;
    ASSERT_TRUE(attrs);
    sys.setFocused(attrs);
    p->TreeSysReportShowReport();
    ASSERT_TRUE(p->lastRun().ok()) << p->lastRun().error.toStdString();
    EXPECT_EQ(p->RMPreview1->pageCount(), 1);
    EXPECT_EQ(value(QStringLiteral("select 项目名称 from 项目属性表")), QStringLiteral("桥'A 公路"));

    // Default (双击预览 missing): moving to another report name does not preview it.
    TItemTreeModel* model = p->GroupBox4->binding()->model();
    QTreeView* view = p->GroupBox4->view();
    const int nameCol = p->GroupBox4->list().columnIndex(QStringLiteral("报表名称"));
    const auto before = p->lastRun().layout;
    view->setCurrentIndex(model->indexOf(proNode(p, "2"), nameCol));
    EXPECT_EQ(p->lastRun().layout, before);

    TPublicVar::WriteNuvexIniFile(QStringLiteral("sysset"), QStringLiteral("双击预览"), QStringLiteral("否"));
    view->setCurrentIndex(model->indexOf(proNode(p, "3"), nameCol));
    EXPECT_FALSE(p->lastRun().ok());  // the single click previewed the template of another format
    EXPECT_EQ(p->RMPreview1->pageCount(), 0);
}

}  // namespace
