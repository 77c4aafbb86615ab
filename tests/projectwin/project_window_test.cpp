#include "app_paths.h"
#include "large_project.h"
#include "load_de_and_qd.h"
#include "nav_de_page.h"
#include "item_tree_binding.h"
#include "item_tree_model.h"
#include "item_trees.h"
#include "main_item.h"
#include "page_bills.h"
#include "page_fee_params.h"
#include "page_project_info.h"
#include "price_recalc.h"
#include "bill_page_ui.h"
#include "bill_tree_delegate.h"
#include "quota_apply.h"
#include "page_de_rcj.h"
#include "sys_settings.h"
#include "project_data.h"
#include "project_window.h"
#include "projectwin_fixture.h"
#include "public_var.h"
#include "test_support.h"
#include "totals_state.h"
#include <thread>
#include <future>

#include <functional>
#include <QApplication>
#include <cmath>
#include <QTest>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QSet>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The main window's side, as a project window sees it: with an MDI area and the save button.
class FakeFrame : public StatusFrame {
public:
    QMdiArea* mdiArea() override { return area; }
    bool saveButtonEnabled() const override { return saveEnabled; }
    void setSaveButtonEnabled(bool on) override { saveEnabled = on; ++saveButtonChanges; }

    bool saveEnabled = true;
    int saveButtonChanges = 0;
    QMdiArea* area = nullptr;
};

// Answers the close question and notes whether the auto-save timer ran meanwhile.
class TimerWatchingSink : public MessageSink {
public:
    int show(MessageKind, const QString& text) override
    {
        texts << text;
        timerActiveDuringQuestion = w && (w->Timer1->isActive() || w->AutoSave);
        return answer;
    }
    TFrmMainProject* w = nullptr;
    int answer = MsgResult::Cancel;
    bool timerActiveDuringQuestion = true;
    QStringList texts;
};

class ProjectWindowTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        SetFrmMainLink(&frame);
        path = programDir() + QStringLiteral("/工程文件/测试.NGL");
        makeProject(path);
    }
    void TearDown() override
    {
        SetFrmMainLink(nullptr);
        TarvoTest::TearDown();
    }

    // A generated project of some hundred quotas, under the projects folder.
    QString smallGenerated(const QString& name) const
    {
        QString error;
        const QString file = programDir() + QStringLiteral("/工程文件/") + name;
        EXPECT_FALSE(makeLargeProject(file, {.bills = 200, .quotas = 800, .resourceLines = 8000}, &error).isEmpty())
            << error.toStdString();
        return file;
    }
    // A generated project in the window of an active area, its totals worked out and its bill
    // page shown, with the first bill holding quotas scrolled into the grid.
    TTreeNode* openOnABill(QMdiArea& area, const QString& name, std::unique_ptr<TFrmMainProject>& w)
    {
        area.resize(1400, 800);
        frame.area = &area;
        area.show();
        QApplication::setActiveWindow(&area);
        w.reset(TFrmMainProject::OpenProject(smallGenerated(name)));
        if (!w)
            return nullptr;
        // The generated file holds no worked-out totals: they are brought current first, so that
        // nothing but the command tried changes the rows.
        w->RefreshAll();
        w->PageMain->setCurrentWidget(w->Tabzaojiashu);
        TTreeList& t = w->pageBills()->mitem();
        TTreeNode* bill = nullptr;
        for (TTreeNode* n : t.rows())
            if (TMainItem::IsBill(n) && n->hasChildren() && TMainItem::IsQuota(n->child(0))) {
                bill = n;
                break;
            }
        if (!bill)
            return nullptr;
        for (TTreeNode* p = bill->parent(); p; p = p->parent())
            p->expand();
        w->pageBills()->TreeMitem->scrollTo(w->pageBills()->TreeMitemBinding->model()->indexOf(bill, 0));
        return bill;
    }
    // Lets the posted events and paints of a command run out.
    static void settle()
    {
        QElapsedTimer e;
        e.start();
        while (e.elapsed() < 150)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The total in the status bar and every row's prices and amounts, as the bill tree shows them.
    QStringList shownTotals(TTreeList& tree) const
    {
        QStringList out{frame.panels.value(3)};
        for (TTreeNode* n : tree.rows())
            out << QStringList{n->text(QStringLiteral("ITEM_CODE")), n->text(QStringLiteral("ID")), n->text(QStringLiteral("工程量")),
                               n->text(QStringLiteral("综合单价")), n->text(QStringLiteral("合价"))}
                       .join(QLatin1Char('|'));
        return out;
    }
    // Types a new price into the first line of the quota that `which` takes, through the page 定额人材机.
    static bool typeLinePrice(TFrmMainProject& w, TTreeNode* quota, const std::function<bool(TTreeNode*)>& which)
    {
        w.pageBills()->mitem().setFocused(quota);
        w.pageBills()->PageBot->setCurrentWidget(w.pageBills()->Tab人材机);
        w.quotaApply()->FillRcj();
        for (TTreeNode* n : w.quotaApply()->page()->rcj().rows())
            if (which(n)) {
                n->setText(QStringLiteral("单价"), QString::number(n->text(QStringLiteral("单价")).toDouble() * 1.5 + 1, 'f', 2));
                w.quotaApply()->RcjEdited(n, QStringLiteral("单价"));
                return true;
            }
        return false;
    }

    static void makeProject(const QString& file, double total = 1234.56)
    {
        db::Connection c = createEmptyProject(file);
        c.exec(QStringLiteral("insert into 工程基本信息(project_code,项目编号,项目名称,项目类型,费率文件,定额编号,定额名称) "
                              "values(1,'P-01','桥''A','2003清单范本','部颁费率文件(2007)',1,'部颁预算定额.mdb')"));
        c.exec(QStringLiteral("insert into 编制说明(project_code,说明1) values(1,'编制说明文字')"));
        c.exec(QStringLiteral("insert into 费率参数设定值(project_code,ID,LEN_QD_数量,LEN_QD_综合单价,LEN_QD_金额,"
                              "LEN_DE_工程量,LEN_GLJ_预算价,总造价_LEN,清单合价计算方式,机械不变费用系数,控制价比例1,"
                              "控制价比例2,计划利润率,税金综合税率) values(1,1,3,2,0,3,2,0,'正算',1.5,0,95,7,3.41)"));
        c.exec(QStringLiteral("insert into 报表设置(PROJECT_CODE,纵_左,水平居中,连续页码,开始页码) values(1,25,'是','否',3)"));
        c.exec(QStringLiteral("insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,名称,代号,合价) "
                              "values(1,1,-1,0,'00000001','第100章',null,1000),(1,2,-1,0,'00000002','合计','TOTAL',?)"),
               {total});
        // Saved by the program with its totals current.
        TTotalsState::writeMark(c, QStringLiteral("main"), QStringLiteral("1"), true, total);
    }

    // Under the chapter (ITEM_CODE 1) a section (3) with a bill (4) under it, which has a quota row.
    static void addSectionWithBill(const QString& file)
    {
        db::Connection c = db::Connection::open(file, db::OpenMode::ReadWrite);
        c.exec(QStringLiteral("insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称,单位,工程量) "
                              "values(1,3,1,1,'00000002','101','通则',null,0),(1,4,3,2,'00000003','101-1','保险费','总额',1)"));
        c.exec(QStringLiteral("update 项目清单表 set ORDER_ID='00000004' where ITEM_CODE=2"));
        c.exec(QStringLiteral("insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,定额编号,定额名称,工程量,取费编号) "
                              "values(1,4,1,'0001','1-1-1','挖土方',1,1)"));
    }

    TFrmMainProject* open()
    {
        TFrmMainProject* w = TFrmMainProject::OpenProject(path, QStringLiteral("测试"));
        return w;
    }

    static QString fileValue(const QString& file, const QString& sql)
    {
        db::Connection c = db::Connection::open(file, db::OpenMode::ReadOnly);
        return db::toText(c.scalar(sql));
    }

    FakeFrame frame;
    QString path;
};

}  // namespace

TEST_F(ProjectWindowTest, OpensWithItsPagesFieldsAndTotal)
{
    std::unique_ptr<TFrmMainProject> w(open());
    ASSERT_TRUE(w);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w->KCaption, QStringLiteral("测试"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("测试"));
    EXPECT_EQ(w->Fdbname, path);
    EXPECT_EQ(w->curproject_code, QStringLiteral("1"));
    EXPECT_TRUE(w->AutoSave);

    QStringList captions;
    for (int i = 0; i < w->PageMain->count(); ++i)
        captions << w->PageMain->tabText(i);
    EXPECT_EQ(captions, (QStringList{QStringLiteral("工程基本信息"), QStringLiteral("费率/参数设置"),
                                     QStringLiteral("工程量清单"), QStringLiteral("基础单价编制"),
                                     QStringLiteral("报表输出")}));
    EXPECT_EQ(w->PageMain->currentIndex(), 0);

    // Header, notes, report settings, places.
    EXPECT_EQ(w->pageProjectInfo()->rowText(QStringLiteral("项目名称")), QStringLiteral("桥'A"));
    EXPECT_EQ(w->pageProjectInfo()->Memo编制说明->toPlainText(), QStringLiteral("编制说明文字"));
    EXPECT_EQ(w->MainDe, QStringLiteral("1"));
    EXPECT_EQ(w->MainDename, QStringLiteral("部颁预算定额.mdb"));
    EXPECT_EQ(w->Fxmlx, QStringLiteral("2003清单范本"));
    EXPECT_EQ(w->FfeilvFile, QStringLiteral("部颁费率文件(2007)"));
    EXPECT_DOUBLE_EQ(w->纵_左, 25);
    EXPECT_DOUBLE_EQ(w->纵_右, 15);  // the column's default
    EXPECT_TRUE(w->水平居中);
    EXPECT_FALSE(w->连续页码);
    EXPECT_EQ(w->开始页码, QStringLiteral("3"));
    EXPECT_EQ(w->LEN_QD_数量, QStringLiteral("3"));
    EXPECT_EQ(w->LEN_QD_综合单价, QStringLiteral("2"));
    EXPECT_EQ(w->清单合价计算方式, QStringLiteral("正算"));
    EXPECT_DOUBLE_EQ(w->FJxBBXs, 1.5);
    EXPECT_DOUBLE_EQ(w->F限价提示比例1, 92);  // 0 in the file
    EXPECT_DOUBLE_EQ(w->F限价提示比例2, 95);

    // The in-memory copy holds the report working tables; the file does not.
    EXPECT_TRUE(w->AdoCOn.tableExists(QStringLiteral("TEMP工程量清单表D")));

    w->FormActivate();
    // In the places of the total (0 here), as the tree's TOTAL row shows it.
    EXPECT_EQ(frame.panels.value(3), QStringLiteral("工程总造价:1235元 大写：壹仟贰佰叁拾伍元整"));
}

TEST_F(ProjectWindowTest, TotalWithoutTotalRowIsZero)
{
    std::unique_ptr<TFrmMainProject> w(open());
    ASSERT_TRUE(w);
    // Rows written straight into the copy stand for a priced project: its totals are current.
    w->AdoCOn.exec(QStringLiteral("delete from 项目清单表 where upper(代号)='TOTAL'"));
    TTotalsState::settleAll(w->AdoCOn);
    w->SetproTotal();
    EXPECT_EQ(frame.panels.value(3), QStringLiteral("工程总造价:0元 大写：零元整"));
    // 代号 in any case marks the total.
    w->AdoCOn.exec(QStringLiteral("insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,代号,合价) values(1,9,-1,'Total',10)"));
    TTotalsState::settleAll(w->AdoCOn);
    w->SetproTotal();
    EXPECT_EQ(frame.panels.value(3), QStringLiteral("工程总造价:10元 大写：壹拾元整"));
}

// A total no capital numerals can write, stored in the file, still lets the window open and
// activate; the totals that can be written are written right.
TEST_F(ProjectWindowTest, HugeTotalsOpenAndShowInTheStatusBar)
{
    const std::vector<std::pair<double, QString>> cases = {
        {1e17, QStringLiteral("工程总造价:100000000000000000元 大写：")},
        {1e13, QStringLiteral("工程总造价:10000000000000元 大写：壹拾万亿元整")},
        {1e15, QStringLiteral("工程总造价:1000000000000000元 大写：壹仟万亿元整")},
    };
    for (const auto& [total, text] : cases) {
        QFile::remove(path);
        makeProject(path, total);
        std::unique_ptr<TFrmMainProject> w(open());
        ASSERT_TRUE(w) << total;
        w->FormActivate();
        EXPECT_EQ(frame.panels.value(3), text) << total;
    }
}

TEST_F(ProjectWindowTest, BadFilesAreRefusedAndLeftAlone)
{
    struct Case {
        const char* name;
        QByteArray content;  // empty: an SQLite file without project tables
        const char* message;
    };
    const QString notThere = programDir() + QStringLiteral("/无此文件.NGL");
    EXPECT_EQ(TFrmMainProject::OpenProject(notThere), nullptr);
    EXPECT_TRUE(messages().contains(QStringLiteral("文件不存在")));
    EXPECT_FALSE(QFileInfo::exists(notThere));

    const QString text = programDir() + QStringLiteral("/文本.NGL");
    writeTextFile(text, QStringLiteral("这不是数据库"));
    const QByteArray textBefore = fileBytes(text);
    messages().clear();
    EXPECT_EQ(TFrmMainProject::OpenProject(text), nullptr);
    EXPECT_TRUE(messages().contains(QStringLiteral("不是工程文件")));
    EXPECT_EQ(fileBytes(text), textBefore);

    const QString other = programDir() + QStringLiteral("/其他.NGL");
    {
        db::Connection c = db::Connection::open(other, db::OpenMode::Create);
        c.exec(QStringLiteral("create table t(a)"));
    }
    const QByteArray otherBefore = fileBytes(other);
    messages().clear();
    EXPECT_EQ(TFrmMainProject::OpenProject(other), nullptr);
    EXPECT_TRUE(messages().contains(QStringLiteral("不是工程文件")));
    EXPECT_EQ(fileBytes(other), otherBefore);  // not upgraded into a project file
}

TEST_F(ProjectWindowTest, ProjectFileMissingTablesIsRefused)
{
    // Side tables missing: refused with their names (a save would otherwise write a file that
    // lacks them); the file is not touched.
    {
        db::Connection c = db::Connection::open(path, db::OpenMode::ReadWrite);
        c.exec(QStringLiteral("drop table 清单换算"));
        c.exec(QStringLiteral("drop table 材料原价计算"));
    }
    messages().clear();
    EXPECT_EQ(open(), nullptr);
    EXPECT_TRUE(messages().contains(QStringLiteral("清单换算"))) << messages().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages().contains(QStringLiteral("材料原价计算")));
    EXPECT_EQ(fileValue(path, QStringLiteral("select 项目名称 from 工程基本信息")), QStringLiteral("桥'A"));
    EXPECT_EQ(TFrmMainProject::FindOpen(path), nullptr);

    // The bill tree missing: not a project file; nothing is written to it.
    {
        db::Connection c = db::Connection::open(path, db::OpenMode::ReadWrite);
        c.exec(QStringLiteral("drop table 项目清单表"));
    }
    const QByteArray before2 = fileBytes(path);
    messages().clear();
    EXPECT_EQ(open(), nullptr);
    EXPECT_TRUE(messages().contains(QStringLiteral("不是工程文件")));
    EXPECT_EQ(fileBytes(path), before2);
}

TEST_F(ProjectWindowTest, SaveWritesTheCopyBack)
{
    std::unique_ptr<TFrmMainProject> w(open());
    ASSERT_TRUE(w);
    w->AdoCOn.exec(QStringLiteral("update 工程基本信息 set 项目名称='新名称'"));
    w->AdoCOn.exec(QStringLiteral("update 项目清单表 set 合价=20 where 代号='TOTAL'"));
    TTotalsState::settleAll(w->AdoCOn);  // a total taken as current is saved as it stands
    EXPECT_TRUE(w->SaveAllData());
    EXPECT_EQ(fileValue(path, QStringLiteral("select 项目名称 from 工程基本信息")), QStringLiteral("新名称"));
    EXPECT_EQ(frame.panels.value(3), QStringLiteral("工程总造价:20元 大写：贰拾元整"));
    EXPECT_FALSE(fileValue(path, QStringLiteral("select count(*) from sqlite_master where name='TEMP工程量清单表D'")) ==
                 QStringLiteral("1"));
}

TEST_F(ProjectWindowTest, FailedSaveIsShownAndNotSuccess)
{
    std::unique_ptr<TFrmMainProject> w(open());
    ASSERT_TRUE(w);
    w->Fdbname = programDir() + QStringLiteral("/无此目录/测试.NGL");
    messages().clear();
    EXPECT_FALSE(w->SaveAllData());
    EXPECT_TRUE(messages().contains(QStringLiteral("失败")));
}

TEST_F(ProjectWindowTest, CloseQuestionYesNoCancel)
{
    const QString question = QStringLiteral("保存【测试】数据吗？");
    {  // Cancel keeps the window and its timer.
        std::unique_ptr<TFrmMainProject> w(open());
        ASSERT_TRUE(w);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->AdoCOn.exec(QStringLiteral("update 工程基本信息 set 项目名称='改过'"));
        messages().clear();
        messages().answer(MsgResult::Cancel);
        EXPECT_FALSE(w->close());
        EXPECT_EQ(messages().texts(), QStringList{question});
        EXPECT_TRUE(w->Timer1->isActive());
        EXPECT_EQ(fileValue(path, QStringLiteral("select 项目名称 from 工程基本信息")), QStringLiteral("桥'A"));

        // No closes without writing.
        messages().answer(MsgResult::No);
        EXPECT_TRUE(w->close());
        EXPECT_EQ(fileValue(path, QStringLiteral("select 项目名称 from 工程基本信息")), QStringLiteral("桥'A"));
    }
    {  // Yes writes, then closes.
        std::unique_ptr<TFrmMainProject> w(open());
        ASSERT_TRUE(w);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->AdoCOn.exec(QStringLiteral("update 工程基本信息 set 项目名称='保存了'"));
        messages().clear();
        messages().answer(MsgResult::Yes);
        EXPECT_TRUE(w->close());
        EXPECT_EQ(fileValue(path, QStringLiteral("select 项目名称 from 工程基本信息")), QStringLiteral("保存了"));
    }
}

TEST_F(ProjectWindowTest, FailingSaveOnCloseKeepsTheWindow)
{
    std::unique_ptr<TFrmMainProject> w(open());
    ASSERT_TRUE(w);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->Fdbname = programDir() + QStringLiteral("/无此目录/测试.NGL");
    messages().clear();
    messages().answer(MsgResult::Yes);
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(messages().contains(QStringLiteral("失败")));
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_TRUE(w->AdoCOn.isOpen());
}

TEST_F(ProjectWindowTest, TimerIsOffWhileTheCloseQuestionIsOpen)
{
    std::unique_ptr<TFrmMainProject> w(open());
    ASSERT_TRUE(w);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    TimerWatchingSink sink;
    sink.w = w.get();
    {
        ScopedMessageSink scoped(&sink);
        EXPECT_FALSE(w->close());
    }
    EXPECT_EQ(sink.texts, QStringList{QStringLiteral("保存【测试】数据吗？")});
    EXPECT_FALSE(sink.timerActiveDuringQuestion);
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_TRUE(w->AutoSave);
}

TEST_F(ProjectWindowTest, AutoSaveGatingAndDatedBackup)
{
    std::unique_ptr<TFrmMainProject> w(open());
    ASSERT_TRUE(w);
    const QString backupDir = programDir() + QStringLiteral("/备份/测试");
    w->AdoCOn.exec(QStringLiteral("update 工程基本信息 set 项目名称='自动保存'"));

    // A save under way (the main save button disabled): nothing.
    frame.saveEnabled = false;
    EXPECT_FALSE(w->Timer1Timer());
    frame.saveEnabled = true;
    // A command of the window running: nothing.
    {
        TFrmMainProject::BusyScope busy(w.get());
        EXPECT_FALSE(w->Timer1Timer());
    }
    // An open transaction: nothing.
    w->AdoCOn.exec(QStringLiteral("begin"));
    EXPECT_FALSE(w->Timer1Timer());
    w->AdoCOn.exec(QStringLiteral("commit"));
    EXPECT_FALSE(QDir(backupDir).exists() && !QDir(backupDir).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(fileValue(path, QStringLiteral("select 项目名称 from 工程基本信息")), QStringLiteral("桥'A"));

    const QDateTime before = QDateTime::currentDateTime();
    EXPECT_TRUE(w->Timer1Timer());
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_TRUE(frame.saveEnabled);  // given back
    EXPECT_EQ(frame.saveButtonChanges, 2);
    EXPECT_EQ(fileValue(path, QStringLiteral("select 项目名称 from 工程基本信息")), QStringLiteral("自动保存"));
    const QString b1 = TFrmMainProject::BackupPath(path, before);
    const QString b2 = TFrmMainProject::BackupPath(path, after);
    EXPECT_TRUE(QFileInfo::exists(b1) || QFileInfo::exists(b2));
    const QString backup = QFileInfo::exists(b1) ? b1 : b2;
    EXPECT_EQ(fileValue(backup, QStringLiteral("select 项目名称 from 工程基本信息")), QStringLiteral("自动保存"));
    EXPECT_TRUE(messages().shown.empty());
}

TEST(ProjectWindowStatic, BackupPathAndBakTime)
{
    // "/p" stands for a program folder the user can write: the copies go beside the program.
    AppPaths::setProgramDir(QStringLiteral("/p"));
    AppPaths::setUserDir(QStringLiteral("/p"));
    EXPECT_EQ(TFrmMainProject::BackupPath(QStringLiteral("/x/A.NGL"), QDateTime(QDate(2016, 3, 3), QTime(9, 5))),
              QStringLiteral("/p/备份/A/A2016-3-3 9-5.NGL"));
    EXPECT_EQ(TFrmMainProject::BackupPath(QStringLiteral("/x/工程.ngl"), QDateTime(QDate(2020, 12, 31), QTime(23, 59))),
              QStringLiteral("/p/备份/工程/工程2020-12-31 23-59.NGL"));
    AppPaths::setUserDir({});

    const std::vector<std::pair<const char*, int>> cases = {
        {"", 5}, {"0", 5}, {"abc", 5}, {"-3", 5}, {"10", 10}, {" 3 ", 3}, {"2.5", 2}, {"1", 1}, {"5000", 5000}};
    for (const auto& [text, minutes] : cases)
        EXPECT_EQ(TFrmMainProject::BakTimeMinutes(QString::fromUtf8(text)), minutes) << text;
}

// Places come from the project file: any number there becomes a usable count, never an
// undefined conversion (more than 30 places mean nothing to the database's round either).
TEST(ProjectWindowStatic, PlacesFromFileValuesAreClamped)
{
    const std::vector<std::pair<const char*, int>> cases = {
        {"2", 2},     {" 4 ", 4},     {"", 0},         {"abc", 0},      {"2.7", 2},       {"30", 30},
        {"31", 30},   {"-1", -1},     {"-7", -1},      {"1e300", 30},   {"-1e300", -1},   {"1e10", 30},
        {"inf", 0},   {"nan", 0},     {"-inf", 0},     {"1e999", 0},
    };
    for (const auto& [text, places] : cases)
        EXPECT_EQ(TProjectData::Places(QString::fromUtf8(text)), places) << text;
}

TEST_F(ProjectWindowTest, BakTimeFromIniSetsTheInterval)
{
    writeTextFile(programDir() + QStringLiteral("/tarvo.ini"), QStringLiteral("[sysset]\nbaktime=\n"));
    {
        TFrmMainProject w;
        EXPECT_EQ(w.Timer1->interval(), 5 * 60000);
    }
    writeTextFile(programDir() + QStringLiteral("/tarvo.ini"), QStringLiteral("[sysset]\nbaktime=7\n"));
    TFrmMainProject w;
    EXPECT_EQ(w.Timer1->interval(), 7 * 60000);
}

TEST_F(ProjectWindowTest, BillPageRefreshesAfterEveryEditOfPricesOrFees)
{
    std::unique_ptr<TFrmMainProject> w(open());
    ASSERT_TRUE(w);
    // A total that no recalculation would give: seeing it replaced shows that one ran. The note
    // beside it is an edit of the bill, which the totals follow; the amount alone is a result.
    auto stale = [&] {
        w->AdoCOn.exec(
            QStringLiteral("update 项目清单表 set 合价=987654, 备注=ifnull(备注,'')||'.' where 代号='TOTAL'"));
    };
    auto recalculated = [&] {
        return !frame.panels.value(3).isEmpty() && !frame.panels.value(3).contains(QStringLiteral("987654")) &&
               TProjectData::ProjectTotal(w->AdoCOn) != 987654;
    };
    frame.panels.clear();
    stale();
    TTotalsState::settleAll(w->AdoCOn);  // taken as current: nothing to bring current
    w->PageMain->setCurrentWidget(w->Tabzaojiashu);
    EXPECT_FALSE(frame.panels.contains(3));  // no edit of prices or fees: no refresh
    EXPECT_EQ(TProjectData::ProjectTotal(w->AdoCOn), 987654);

    w->NeedCalc = true;
    for (int visit = 0; visit < 2; ++visit) {
        w->PageMain->setCurrentIndex(0);
        stale();
        frame.panels.clear();
        w->PageMain->setCurrentWidget(w->Tabzaojiashu);
        EXPECT_TRUE(recalculated()) << visit;
    }
    // The report page always refreshes first.
    w->NeedCalc = false;
    stale();
    frame.panels.clear();
    w->PageMain->setCurrentWidget(w->Tab报表输出);
    EXPECT_TRUE(recalculated());
}

TEST_F(ProjectWindowTest, DWitemAndMtreeExpand)
{
    // A chapter with a section and a bill under it; the bill has a quota row with its code.
    addSectionWithBill(path);
    std::unique_ptr<TFrmMainProject> w(open());
    ASSERT_TRUE(w);
    TTreeList* tree = TItemTreeModel::listOf(w->pageBills()->TreeMitem);
    ASSERT_TRUE(tree) << "the bill page shows no bill tree";

    w->PageMain->setCurrentIndex(0);
    EXPECT_EQ(w->DWitem(QStringLiteral("99")), nullptr);
    EXPECT_EQ(w->PageMain->currentIndex(), 0);

    w->MtreeExpand(0);
    TTreeNode* found = w->DWitem(QStringLiteral("4"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->text(QStringLiteral("类别")), QStringLiteral("清"));  // the bill, not its quota row
    EXPECT_EQ(found->text(QStringLiteral("名称")), QStringLiteral("保险费"));
    EXPECT_EQ(w->PageMain->currentWidget(), w->Tabzaojiashu);
    EXPECT_EQ(tree->focused(), found);
    ASSERT_TRUE(found->parent());
    EXPECT_TRUE(found->parent()->expanded());
    EXPECT_TRUE(found->parent()->parent()->expanded());

    // Down to level 0: the chapter open, the section below it closed.
    w->MtreeExpand(0);
    EXPECT_TRUE(found->parent()->parent()->expanded());
    EXPECT_FALSE(found->parent()->expanded());
    w->MtreeExpand(1);
    EXPECT_TRUE(found->parent()->expanded());
    EXPECT_FALSE(found->expanded());
}

// The bill tree opens at the bill layer, in its rows and on screen alike: the chapter and the
// section open, the bill closed over its quota row.
TEST_F(ProjectWindowTest, TheBillTreeOpensAtTheBillLayerOnScreen)
{
    addSectionWithBill(path);
    db::Connection::open(path, db::OpenMode::ReadWrite)
        .exec(QStringLiteral("insert into 费率主表(project_code,费率编号,取费类别) values(1,1,'人工土方')"));
    std::unique_ptr<TFrmMainProject> w(open());
    ASSERT_TRUE(w);
    QTreeView* view = w->pageBills()->TreeMitem;
    auto* model = qobject_cast<TItemTreeModel*>(view->model());
    ASSERT_TRUE(model);
    auto bill = [&](const QString& code) -> TTreeNode* {
        for (TTreeNode* n : w->pageBills()->mitem().rows())
            if (TMainItem::IsBill(n) && n->text(QStringLiteral("ITEM_CODE")) == code)
                return n;
        return nullptr;
    };
    const struct {
        const char* code;
        bool open;
    } rows[] = {{"1", true}, {"3", true}, {"4", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        TTreeNode* n = bill(QString::fromLatin1(r.code));
        ASSERT_TRUE(n);
        EXPECT_EQ(n->expanded(), r.open);
        EXPECT_EQ(view->isExpanded(model->indexOf(n)), r.open);
    }
    TTreeNode* b = bill(QStringLiteral("4"));
    ASSERT_EQ(b->childCount(), 1);
    EXPECT_EQ(b->firstChild()->text(QStringLiteral("编号")), QStringLiteral("1-1-1"));
    EXPECT_EQ(model->rowCount(model->indexOf(b)), 1);
}

// What the window kept outside itself of its rows (the pictures of the bill tree's cells in the
// program-wide pixmap cache, the lookup of the tree's rows) goes when the window closes: the
// program would otherwise hold it for the rest of the session.
TEST_F(ProjectWindowTest, WhatTheWindowKeptOfItsRowsGoesWithIt)
{
    addSectionWithBill(path);
    std::unique_ptr<TFrmMainProject> w(open());
    ASSERT_TRUE(w);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->resize(1200, 800);
    w->show();
    w->PageMain->setCurrentWidget(w->Tabzaojiashu);
    QApplication::processEvents();
    QTreeView* view = w->pageBills()->TreeMitem;
    view->viewport()->repaint();
    TMainItem::PrepareReloadRows(w->pageBills()->mitem());
    const QList<QPixmapCache::Key> pictures = TBillPageUi::of(w.get())->delegate->keptPictures();
    ASSERT_FALSE(pictures.isEmpty());
    for (const QPixmapCache::Key& k : pictures)
        EXPECT_TRUE(k.isValid());
    EXPECT_GT(TMainItem::KeptRowLookupSize(), 0);

    messages().answer(MsgResult::No);
    ASSERT_TRUE(w->close());
    w.reset();
    for (const QPixmapCache::Key& k : pictures)
        EXPECT_FALSE(k.isValid());
    EXPECT_EQ(TMainItem::KeptRowLookupSize(), 0);
}

// The last project window gone, the program gives back the font engines it made for it: the
// widgets that stay, and the next project's bill tree, paint as they did.
TEST_F(ProjectWindowTest, WidgetsPaintAsBeforeOnceTheLastProjectClosed)
{
    addSectionWithBill(path);
    QWidget stays;
    auto* lay = new QVBoxLayout(&stays);
    auto* edit = new QLineEdit(QStringLiteral("第100章 通则 101-1 保险费"), &stays);
    edit->setFocusPolicy(Qt::NoFocus);  // no focus frame or cursor that comes and goes
    lay->addWidget(edit);
    lay->addWidget(new QLabel(QStringLiteral("工程总造价：1234.56元"), &stays));
    stays.resize(400, 80);
    stays.show();
    QApplication::processEvents();
    const QImage staysBefore = stays.grab().toImage();

    auto billTree = [&] {
        std::unique_ptr<TFrmMainProject> w(open());
        EXPECT_TRUE(w);
        if (!w)
            return QImage();
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->resize(1200, 800);
        w->show();
        w->PageMain->setCurrentWidget(w->Tabzaojiashu);
        QApplication::processEvents();
        const QImage tree = w->pageBills()->TreeMitem->viewport()->grab().toImage();
        messages().answer(MsgResult::No);
        EXPECT_TRUE(w->close());
        w.reset();
        // The room is given back once the window's parts have gone, from the event loop.
        QApplication::processEvents();
        return tree;
    };
    const QImage first = billTree();
    EXPECT_TRUE(staysBefore == stays.grab().toImage());
    edit->setCursorPosition(3);
    edit->end(false);
    EXPECT_TRUE(staysBefore == stays.grab().toImage());
    const QImage second = billTree();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first == second);
}

TEST_F(ProjectWindowTest, GeneratedProjectOpensRecalculatesAndSaves)
{
    ASSERT_TRUE(QFileInfo::exists(largeProjectLibraryPath())) << largeProjectLibraryPath().toStdString();
    LargeProjectSize size;
    size.bills = 400;
    size.quotas = 1500;
    size.resourceLines = 15000;
    QString error;
    const QString big = programDir() + QStringLiteral("/工程文件/生成.NGL");
    ASSERT_FALSE(makeLargeProject(big, size, &error).isEmpty()) << error.toStdString();
    qint64 lines = 0;
    {
        db::Connection file = db::Connection::open(big, db::OpenMode::ReadOnly);
        lines = file.scalar(QStringLiteral("select count(*) from 清单定额人材机")).toLongLong();
    }

    std::unique_ptr<TFrmMainProject> w(TFrmMainProject::OpenProject(big));
    ASSERT_TRUE(w) << messages().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w->KCaption, big);
    auto count = [](db::Connection& c, const char* table) {
        return c.scalar(QStringLiteral("select count(*) from ") + QString::fromUtf8(table)).toLongLong();
    };
    EXPECT_EQ(count(w->AdoCOn, "项目清单表"), size.bills);
    EXPECT_EQ(count(w->AdoCOn, "清单定额人材机"), lines);

    // The generated file's totals are left to the recalculation: the first 刷新造价 changes most
    // rows of the tree, and the tree then shows what a tree read afresh from the project shows.
    TTreeList& tree = w->pageBills()->mitem();
    const QStringList shown{QStringLiteral("合价"),   QStringLiteral("综合单价"), QStringLiteral("工程量"),
                            QStringLiteral("量计算式"), QStringLiteral("名称"),     QStringLiteral("取费类别"),
                            QStringLiteral("单价分析")};
    auto cells = [&](TTreeList& t) {
        QStringList out;
        for (TTreeNode* n : t.rows()) {
            QStringList row{n->text(QStringLiteral("ITEM_CODE")), n->text(QStringLiteral("ID"))};
            for (const QString& col : shown)
                row << n->text(col);
            out << row.join(QLatin1Char('|'));
        }
        return out;
    };
    const QStringList before = cells(tree);
    w->RefreshAll();
    EXPECT_TRUE(frame.panels.value(3).startsWith(QStringLiteral("工程总造价:")));
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('|')).toStdString();
    {
        auto fresh = ItemTrees::MakeTreeMitem();
        TMainItem::AddMainItem(w->AdoCOn, QStringLiteral("1"), *fresh, true);
        const QStringList after = cells(tree);
        ASSERT_EQ(after.size(), before.size());
        int changed = 0;
        for (qsizetype i = 0; i < after.size(); ++i)
            changed += after[i] != before[i];
        EXPECT_GT(changed * 2, int(after.size()));
        EXPECT_EQ(after, cells(*fresh));
    }
    // The chapters, the formula rows and TOTAL roll up.
    auto amount = [&](const QString& code) {
        return db::toNumber(w->AdoCOn.scalar(QStringLiteral("select 合价 from 项目清单表 where 代号=?"), {code}));
    };
    const double z200 = amount(QStringLiteral("Z200")), z300 = amount(QStringLiteral("Z300")),
                 z400 = amount(QStringLiteral("Z400"));
    EXPECT_GT(z200, 0);
    EXPECT_GT(z300, 0);
    EXPECT_GT(z400, 0);
    EXPECT_NEAR(amount(QStringLiteral("QDHJ")), z200 + z300 + z400, 0.01);
    EXPECT_NEAR(amount(QStringLiteral("E")), TPublicVar::RoundFloat(amount(QStringLiteral("QDJE")) * 0.05, 2), 0.01);
    EXPECT_NEAR(amount(QStringLiteral("TOTAL")), amount(QStringLiteral("QDHJ")) + amount(QStringLiteral("E")), 0.01);
    // Of the size of a contract section's share (about 1.7e8 yuan for these 400 bills).
    EXPECT_GT(amount(QStringLiteral("TOTAL")), 1e7);
    EXPECT_LT(amount(QStringLiteral("TOTAL")), 1e10);
    // The recalculation splits the combined other-cost lines into one line per part.
    lines = count(w->AdoCOn, "清单定额人材机");
    EXPECT_TRUE(w->SaveAllData());
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('|')).toStdString();

    db::Connection file = db::Connection::open(big, db::OpenMode::ReadOnly);
    EXPECT_EQ(count(file, "清单定额表"), size.quotas);
    EXPECT_EQ(count(file, "清单定额人材机"), lines);
}

// The window fills its bill tree from the bytes the load read, beside the copy, or from the
// copy where it cannot: either way it shows what a tree read afresh from the working copy shows,
// and its quota library is the project's.
TEST_F(ProjectWindowTest, TheOpenedBillTreeIsTheOneTheWorkingCopyGives)
{
    ASSERT_TRUE(QFileInfo::exists(largeProjectLibraryPath())) << largeProjectLibraryPath().toStdString();
    LargeProjectSize size;
    size.bills = 120;
    size.quotas = 480;
    size.resourceLines = 2000;
    const struct {
        const char* name;
        const char* change;
    } cases[] = {
        {"as made", nullptr},
        // The rows of some bills are stored out of their order.
        {"quotas out of order", "update 清单定额表 set ORDER_ID='9'||ORDER_ID where ID%3=0"},
        // Two bills the order leaves tied: their order is the engine's choice.
        {"tied bills", "update 项目清单表 set ORDER_ID=(select ORDER_ID from 项目清单表 order by ORDER_ID limit 1 "
                       "offset 6) where ITEM_CODE=(select ITEM_CODE from 项目清单表 order by ORDER_ID limit 1 offset 7)"},
        // A write-ahead log: the file is read in place, with no bytes to read beside the copy.
        {"read in place", "PRAGMA journal_mode=WAL"},
    };
    auto rows = [](TTreeList& t) {
        QStringList out;
        for (TTreeNode* n : t.rows()) {
            QStringList row{QString::number(n->level())};
            for (int c = 0; c < t.columnCount(); ++c)
                row << n->text(c);
            out << row.join(QLatin1Char('|'));
        }
        return out;
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const QString file = programDir() + QStringLiteral("/工程文件/树%1.NGL").arg(QString::fromUtf8(k.name));
        QString error;
        ASSERT_FALSE(makeLargeProject(file, size, &error).isEmpty()) << error.toStdString();
        if (k.change)
            db::Connection::open(file, db::OpenMode::ReadWrite).exec(QString::fromUtf8(k.change));
        std::unique_ptr<TFrmMainProject> w(TFrmMainProject::OpenProject(file));
        ASSERT_TRUE(w) << messages().texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('|')).toStdString();
        auto fresh = ItemTrees::MakeTreeMitem();
        TMainItem::AddMainItem(w->AdoCOn, QStringLiteral("1"), *fresh, true);
        const QStringList shown = rows(w->pageBills()->mitem());
        EXPECT_EQ(shown.size(), size.bills + size.quotas);
        EXPECT_EQ(shown, rows(*fresh));
        EXPECT_EQ(w->AdoDecon.userName(), largeProjectLibraryPath());
    }
}

// A labour price reaches nearly every quota: the whole recalculation runs after it. Alone, and
// after a bill quantity typed while 实时计算 was off (items left stale besides the price), the
// window ends as 刷新造价 leaves it.
TEST_F(ProjectWindowTest, ALabourPriceTypedOnAGeneratedProjectEndsAsTheRefresh)
{
    std::unique_ptr<TFrmMainProject> w(TFrmMainProject::OpenProject(smallGenerated(QStringLiteral("人工.NGL"))));
    ASSERT_TRUE(w) << messages().texts().join(QLatin1Char('|')).toStdString();
    w->PageMain->setCurrentWidget(w->Tabzaojiashu);
    w->RefreshAll();
    TTreeList& tree = w->pageBills()->mitem();
    const bool realtime = RealtimeCalc;
    for (const bool quantityFirst : {false, true}) {
        SCOPED_TRACE(quantityFirst ? "after a quantity typed without 实时计算" : "alone");
        if (quantityFirst) {
            TTreeNode* bill = nullptr;
            for (TTreeNode* n : tree.rows())
                if (TMainItem::IsBill(n) && n->childCount() > 0 && TMainItem::IsQuota(n->child(0)))
                    bill = n;
            ASSERT_TRUE(bill);
            RealtimeCalc = false;
            tree.setFocused(bill);
            bill->setText(QStringLiteral("工程量"), QString::number(bill->text(QStringLiteral("工程量")).toDouble() * 3 + 7));
            w->TreeMitemHasChange = true;
            TBillPageUi::of(w.get())->TreeMitemEdited(bill, QStringLiteral("工程量"));
            RealtimeCalc = realtime;
        }
        // The first labour line of the first quota, typed through the page 定额人材机.
        TTreeNode* quota = nullptr;
        for (TTreeNode* n : tree.rows())
            if (!quota && TMainItem::IsQuota(n))
                quota = n;
        ASSERT_TRUE(quota);
        ASSERT_TRUE(typeLinePrice(*w, quota, [](TTreeNode* n) { return n->text(QStringLiteral("XIAO_TYPE")) == QStringLiteral("RG"); }));
        EXPECT_EQ(TPriceRecalc::lastQuotas(), 0);  // the whole project was recalculated
        const QStringList typed = shownTotals(tree);
        EXPECT_FALSE(typed.front().contains(QStringLiteral("未刷新"))) << typed.front().toStdString();
        w->RefreshAll();
        EXPECT_EQ(typed, shownTotals(tree));
    }
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('|')).toStdString();
}

// What the window makes ready once a project is open (the lookup of the lines by resource, the
// passes of a typed price, the roll-up of the first command) writes nothing into the project,
// and a material price typed after it ends as 刷新造价 leaves the window.
TEST_F(ProjectWindowTest, WhatOpeningMakesReadyWritesNothingAndTheFirstEditsEndAsTheRefresh)
{
    const QString file = smallGenerated(QStringLiteral("备.NGL"));
    {
        // Totals current in the file, as the program saves it.
        std::unique_ptr<TFrmMainProject> w(TFrmMainProject::OpenProject(file));
        ASSERT_TRUE(w);
        w->RefreshAll();
        ASSERT_TRUE(w->SaveAllData());
    }
    std::unique_ptr<TFrmMainProject> w(TFrmMainProject::OpenProject(file));
    ASSERT_TRUE(w) << messages().texts().join(QLatin1Char('|')).toStdString();
    const qint64 before = w->AdoCOn.totalChanges();
    QCoreApplication::processEvents();  // what the window makes ready after opening
    // Made on a thread of its own; the window's next use of the copy waits for it.
    EXPECT_EQ(w->AdoCOn.scalar(QStringLiteral("select count(*) from sqlite_master where name='tarvo_resource_of_lines'")).toInt(), 1);
    EXPECT_EQ(w->AdoCOn.totalChanges(), before);
    EXPECT_FALSE(w->AdoCOn.inTransaction());
    w->PageMain->setCurrentWidget(w->Tabzaojiashu);
    TTreeList& tree = w->pageBills()->mitem();
    // The material used by the fewest quotas, typed in one of them: a price recalculated
    // resource by resource.
    const std::vector<QVariant> least = w->AdoCOn.query(QStringLiteral(
        "select ITEM_CODE,ID,XIAO_CODE from 清单定额人材机 where XIAO_TYPE='CL' and XIAO_CODE in (select XIAO_CODE from "
        "清单定额人材机 where XIAO_TYPE='CL' group by XIAO_CODE order by count(distinct ITEM_CODE||'.'||ID) limit 1) "
        "limit 1")).row(0);
    ASSERT_EQ(least.size(), 3u);
    TTreeNode* quota = nullptr;
    for (TTreeNode* n : tree.rows())
        if (!quota && TMainItem::IsQuota(n) && n->text(QStringLiteral("ITEM_CODE")) == least[0].toString() &&
            n->text(QStringLiteral("ID")) == least[1].toString())
            quota = n;
    ASSERT_TRUE(quota);
    ASSERT_TRUE(typeLinePrice(*w, quota, [&](TTreeNode* n) {
        return n->text(QStringLiteral("XIAO_TYPE")) == QStringLiteral("CL") && n->text(QStringLiteral("XIAO_CODE")) == least[2].toString();
    }));
    EXPECT_GT(TPriceRecalc::lastQuotas(), 0);  // recalculated resource by resource
    const QStringList typed = shownTotals(tree);
    EXPECT_FALSE(typed.front().contains(QStringLiteral("未刷新"))) << typed.front().toStdString();
    w->RefreshAll();
    EXPECT_EQ(typed, shownTotals(tree));
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('|')).toStdString();
}

// What opening makes ready runs on a thread of its own while the window is up. A change to the
// bill page meanwhile shows it without waiting and looks at its totals once the work is done
// (not current: they are brought current then); a use of the copy meanwhile waits for the work.
TEST_F(ProjectWindowTest, TheBillPageShowsWhileOpeningMakesReadyAndItsTotalsAreLookedAtAfter)
{
    const QString file = smallGenerated(QStringLiteral("备.NGL"));
    {
        std::unique_ptr<TFrmMainProject> w(TFrmMainProject::OpenProject(file));
        ASSERT_TRUE(w);
        w->RefreshAll();
        ASSERT_TRUE(w->SaveAllData());
    }
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    std::atomic<bool> started{false};
    TFrmMainProject::readyStarts = [&] {
        started = true;
        released.wait();
    };
    struct Restore {
        ~Restore() { TFrmMainProject::readyStarts = nullptr; }
    } restore;
    std::unique_ptr<TFrmMainProject> w(TFrmMainProject::OpenProject(file));
    ASSERT_TRUE(w);
    const bool realtime = std::exchange(RealtimeCalc, true);
    // Items left stale, as by a command that did not recalculate them: the page's look brings
    // them current.
    TTotalsState::markItemsStale(w->AdoCOn);
    // The work is let go here once the page changed; a page change that waited for it would be
    // let go only by the thread beside, after five seconds.
    std::atomic<bool> let{false};
    auto letGo = [&] {
        if (!let.exchange(true))
            go.set_value();
    };
    std::thread beside([&] {
        for (int i = 0; i < 5000 && !let; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        letGo();
    });
    QCoreApplication::processEvents();
    for (int i = 0; i < 10000 && !started; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool wasStarted = started;
    w->PageMain->setCurrentWidget(w->Tabzaojiashu);
    EXPECT_FALSE(let) << "the page change waited for the work";
    letGo();
    beside.join();
    ASSERT_TRUE(wasStarted);
    EXPECT_FALSE(w->TotalsCurrent());  // once the work ended, before the page's look
    EXPECT_EQ(w->AdoCOn.scalar(QStringLiteral("select count(*) from sqlite_master where name='tarvo_resource_of_lines'")).toInt(), 1);
    QCoreApplication::processEvents();  // the end of the work, then the page's look
    EXPECT_TRUE(w->TotalsCurrent());
    const QStringList brought = shownTotals(w->pageBills()->mitem());
    w->RefreshAll();
    EXPECT_EQ(brought, shownTotals(w->pageBills()->mitem()));
    RealtimeCalc = realtime;
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('|')).toStdString();
}

// A file that holds no worked-out totals (as the generator writes it) opens with its total
// marked as not current, and stays marked through an edit, which recalculates only what it
// reaches; 刷新造价 clears the mark, and the file saved afterwards opens as current. A save
// before that works the totals out first.
TEST_F(ProjectWindowTest, AFileWithoutWorkedOutTotalsStaysMarkedUntilRecalculated)
{
    QString error;
    const QString path = programDir() + QStringLiteral("/工程文件/未算.NGL");
    ASSERT_FALSE(makeLargeProject(path, {.bills = 60, .quotas = 200, .resourceLines = 2000}, &error).isEmpty())
        << error.toStdString();
    const QString notCurrent = QStringLiteral("未刷新");
    auto total = [&](const QString& file) {
        db::Connection c = db::Connection::open(file, db::OpenMode::ReadOnly);
        return db::toText(c.scalar(QStringLiteral("select 合价 from 项目清单表 where 名称='投标报价'")));
    };
    QString refreshed;
    {
        std::unique_ptr<TFrmMainProject> w(TFrmMainProject::OpenProject(path));
        ASSERT_TRUE(w) << messages().texts().join(QLatin1Char('|')).toStdString();
        w->PageMain->setCurrentWidget(w->Tabzaojiashu);
        QCoreApplication::processEvents();
        EXPECT_FALSE(w->TotalsCurrent());
        EXPECT_TRUE(frame.panels.value(3).contains(notCurrent)) << frame.panels.value(3).toStdString();
        TTreeList& tree = w->pageBills()->mitem();
        TTreeNode* bill = nullptr;
        for (TTreeNode* n : tree.rows())
            if (!bill && TMainItem::IsBill(n) && n->childCount() > 0 && TMainItem::IsQuota(n->child(0)))
                bill = n;
        ASSERT_TRUE(bill);
        tree.setFocused(bill);
        bill->setText(QStringLiteral("工程量"), QString::number(bill->text(QStringLiteral("工程量")).toDouble() + 5));
        w->TreeMitemHasChange = true;
        TBillPageUi::of(w.get())->TreeMitemEdited(bill, QStringLiteral("工程量"));
        QCoreApplication::processEvents();
        EXPECT_FALSE(w->TotalsCurrent());
        EXPECT_TRUE(frame.panels.value(3).contains(notCurrent)) << frame.panels.value(3).toStdString();
        // The save works the totals out before it writes them.
        ASSERT_TRUE(w->SaveAllData());
        EXPECT_TRUE(w->TotalsCurrent());
        refreshed = frame.panels.value(3);
        EXPECT_FALSE(refreshed.contains(notCurrent)) << refreshed.toStdString();
        w->RefreshAll();
        EXPECT_EQ(frame.panels.value(3), refreshed);
    }
    EXPECT_FALSE(total(path).isEmpty());
    std::unique_ptr<TFrmMainProject> again(TFrmMainProject::OpenProject(path));
    ASSERT_TRUE(again);
    again->PageMain->setCurrentWidget(again->Tabzaojiashu);
    QCoreApplication::processEvents();
    EXPECT_TRUE(again->TotalsCurrent());
    EXPECT_EQ(frame.panels.value(3), refreshed);
}

// A value typed into a bill's cell, in the maximised window of the area, paints the rows it
// changed: the keys going into the editor and back to the grid repaint neither the whole grid
// nor its scroll bars, nor the pages and tab bars along the window's edges.
TEST_F(ProjectWindowTest, ATypedCellRepaintsItsRowsAndNothingAroundThem)
{
    QMdiArea area;
    std::unique_ptr<TFrmMainProject> w;
    TTreeNode* bill = openOnABill(area, QStringLiteral("格.NGL"), w);
    ASSERT_TRUE(bill);
    TPageBills* bills = w->pageBills();
    TTreeList& t = bills->mitem();
    TItemTreeModel* model = bills->TreeMitemBinding->model();
    QTreeView* view = bills->TreeMitem;
    const QModelIndex cell = model->indexOf(bill, t.col(QStringLiteral("工程量")));
    view->setCurrentIndex(cell);
    view->setFocus();
    settle();
    for (int i = 0; i < 100 && !w->TotalsCurrent(); ++i)
        settle();
    ASSERT_TRUE(w->TotalsCurrent());
    ASSERT_TRUE(view->hasFocus());

    struct Paints : QObject {
        QStringList around;
        QRegion viewport;
        QWidget* port = nullptr;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() != QEvent::Paint)
                return false;
            if (o == port)
                viewport += static_cast<QPaintEvent*>(e)->region();
            else if (o->inherits("QTabBar") || o->inherits("QTabWidget") || o->inherits("QScrollBar") ||
                     o->inherits("QToolBar") || o->inherits("QSplitterHandle"))
                around << QString::fromLatin1(o->metaObject()->className());
            // A subwindow may draw its own title bar (an area without a menu bar to take the
            // buttons of a maximised window); what lies under its content is another matter.
            else if (auto* sub = qobject_cast<QMdiSubWindow*>(o);
                     sub && sub->widget() && static_cast<QPaintEvent*>(e)->region().intersects(sub->widget()->geometry()))
                around << QStringLiteral("QMdiSubWindow");
            return false;
        }
    } paints;
    paints.port = view->viewport();
    qApp->installEventFilter(&paints);
    const QString typed = QString::number(std::floor(bill->text(QStringLiteral("工程量")).toDouble()) + 7);
    QTest::keyClicks(view, typed.left(1));
    QLineEdit* editor = view->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, typed.mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
    qApp->removeEventFilter(&paints);

    EXPECT_EQ(TPublicVar::StrToFloat(bill->text(QStringLiteral("工程量"))), typed.toDouble());
    EXPECT_EQ(w->AdoCOn.scalar(QStringLiteral("select 工程量 from 项目清单表 where item_code=?"), {bill->text(QStringLiteral("ITEM_CODE"))})
                  .toDouble(),
              typed.toDouble());
    EXPECT_TRUE(view->hasFocus());
    EXPECT_TRUE(paints.around.isEmpty()) << paints.around.join(QLatin1Char(' ')).toStdString();
    // The edited row and the rows its change rolled up to, not the grid.
    int painted = 0;
    for (const QRect& r : paints.viewport)
        painted += r.width() * r.height();
    EXPECT_GT(painted, 0);
    EXPECT_LT(painted, view->viewport()->width() * view->viewport()->height() / 2);

    // The keys leaving an open editor for a widget outside the grid (its text as it stood, so
    // nothing is stored and the grid does not take the keys back): the grid, no longer holding
    // the keys, is painted anew as a whole.
    QTest::keyClick(view, Qt::Key_F2);
    ASSERT_TRUE(view->viewport()->findChild<QLineEdit*>());
    paints.viewport = QRegion();
    qApp->installEventFilter(&paints);
    QWidget* elsewhere = TBillPageUi::of(w.get())->TreeQDA->view();
    elsewhere->setFocus();
    settle();
    qApp->removeEventFilter(&paints);
    EXPECT_TRUE(elsewhere->hasFocus());
    EXPECT_EQ(paints.viewport.boundingRect(), view->viewport()->rect());
    frame.area = nullptr;
}

// A quota applied into a bill adds a row: the grid lays out its scroll bars again and the rows
// below move. The grid and its bars are painted; nothing that lies under them is, from the
// grid's own frame up to the project window.
TEST_F(ProjectWindowTest, AnAppliedQuotaRepaintsTheGridAndNotWhatLiesUnderIt)
{
    QMdiArea area;
    std::unique_ptr<TFrmMainProject> w;
    TTreeNode* bill = openOnABill(area, QStringLiteral("插.NGL"), w);
    ASSERT_TRUE(bill);
    TPageBills* bills = w->pageBills();
    bill->expand();
    QTreeView* view = bills->TreeMitem;
    bills->mitem().setFocused(bill);
    settle();
    ASSERT_TRUE(view->verticalScrollBar()->isVisible());
    ASSERT_TRUE(view->horizontalScrollBar()->isVisible());

    struct Paints : QObject {
        QSet<QObject*> under;
        QStringList painted;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && (under.contains(o) || o->inherits("QTabBar") || o->inherits("QToolBar") ||
                                               o->inherits("QSplitterHandle")))
                painted << QString::fromLatin1(o->metaObject()->className()) + QLatin1Char('(') + o->objectName() +
                               QLatin1Char(')');
            return false;
        }
    } paints;
    for (QWidget* p = view; p; p = p->parentWidget())
        paints.under.insert(p);
    for (QScrollBar* bar : {view->verticalScrollBar(), view->horizontalScrollBar()})
        paints.under.insert(bar->parentWidget());  // the bar's holder inside the grid
    const int quotas = bill->childCount();
    const int range = view->verticalScrollBar()->maximum();
    std::unique_ptr<TTreeList> browser(TloadDeAndQD::MakeTreeDe());
    TTreeNode* library = browser->add();
    library->setText("DE_NO", "318");
    library->setText("ZJ_CODE", db::toText(w->AdoDecon.scalar("select zj_code from STA_D_ITEM where de_code=?", {"1-1-1-1"})));
    library->setText("DE_CODE", "1-1-1-1");
    qApp->installEventFilter(&paints);
    bills->Tab定->onApplyDeNode(*browser, library);
    settle();
    qApp->removeEventFilter(&paints);

    ASSERT_EQ(bill->childCount(), quotas + 1);
    EXPECT_GT(view->verticalScrollBar()->maximum(), range);
    EXPECT_TRUE(paints.painted.isEmpty()) << paints.painted.join(QLatin1Char(' ')).toStdString();
    frame.area = nullptr;
}

TEST_F(ProjectWindowTest, OpensAsAChildOfTheMainWindowsArea)
{
    QMdiArea area;
    frame.area = &area;
    area.show();
    TFrmMainProject* w = open();
    ASSERT_TRUE(w);
    ASSERT_EQ(area.subWindowList().size(), 1);
    EXPECT_EQ(area.subWindowList().first()->widget(), w);
    EXPECT_EQ(TFrmMainProject::FindOpen(programDir() + QStringLiteral("/工程文件/../工程文件/测试.NGL")), w);

    // Activation shows the window's total.
    frame.panels.clear();
    area.setActiveSubWindow(nullptr);
    area.setActiveSubWindow(area.subWindowList().first());
    EXPECT_TRUE(frame.panels.value(3).startsWith(QStringLiteral("工程总造价:1235元")));

    // Closing the sub-window asks, and No frees the window.
    QPointer<TFrmMainProject> alive(w);
    messages().answer(MsgResult::No);
    area.closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(messages().contains(QStringLiteral("保存【测试】数据吗？")));
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(area.subWindowList().isEmpty());
    frame.area = nullptr;
}
