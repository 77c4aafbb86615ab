// The fee-parameter page of the project window, driven offscreen.
#include "app_paths.h"
#include "dialog_sink.h"
#include "page_fee_params.h"
#include "project_window.h"
#include "projectwin_fixture.h"
#include "property_grid.h"
#include "public_var.h"
#include "test_support.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QScrollBar>
#include <QTabWidget>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QTreeView>

namespace {

class FeePageWindowTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        SetFrmMainLink(&frame);
        path = programDir() + "/工程文件/费率.NGL";
        makeProject(path, "部颁费率文件(2007)");
    }
    void TearDown() override
    {
        TPageFeeParams::FileNameHook = nullptr;
        SetFrmMainLink(nullptr);
        TarvoTest::TearDown();
    }
    // A project seeded from the shipped library's template rows.
    void makeProject(const QString& file, const QString& feeFile)
    {
        db::Connection c = createEmptyProject(file);
        c.exec("insert into 工程基本信息(project_code,项目名称,项目类型,费率文件) values(1,'费率','预算',?)", {feeFile});
        c.exec("attach " + db::quotedPath(sysdataSource("费率/部颁费率文件(2007).GFL")) + " as lib KEY ''");
        QStringList cols = TMainfeilv::RateColumns();
        c.exec("insert into 费率主表(project_code,费率编号,取费类别," + cols.join(',') + ") select 1,费率编号,取费类别," +
               cols.join(',') + " from lib.费率主表");
        const QStringList pc = TFeeEditors::columns();
        c.exec("insert into 费率参数设定值(project_code,ID,LEN_FL,LEN_DE_各项费用,LEN_DE_建安单价," + pc.join(',') +
               ") select 1,1,4,2,2," + pc.join(',') + " from lib.费率参数设定值");
        c.exec("insert into 取费公式表(project_code,ID,代号,计算表达式) values(1,1,'OLD','1')");
        c.exec("detach lib");
    }
    TFrmMainProject* open() { return TFrmMainProject::OpenProject(path, "费率"); }
    double fee(TFrmMainProject* w, int cls, const QString& col)
    {
        return w->AdoCOn.scalar("select ifnull(" + col + ",0) from 费率主表 where 费率编号=?", {cls}).toDouble();
    }
    QString param(TFrmMainProject* w, const QString& col)
    {
        return db::toText(w->AdoCOn.scalar("select " + col + " from 费率参数设定值"));
    }

    StatusFrame frame;
    QString path;
};

TEST_F(FeePageWindowTest, OpeningFillsParametersListsAndTheFeeTable)
{
    std::unique_ptr<TFrmMainProject> w(open());
    ASSERT_TRUE(w);
    TPageFeeParams* p = w->pageFeeParams();
    EXPECT_EQ(p->rowText("工程所在地"), "北京");
    EXPECT_EQ(p->rowText("费率标准"), "部颁费率标准(2007)");
    EXPECT_EQ(p->rowText("冬季施工"), "冬二区I");
    EXPECT_GE(p->rowItems("工程所在地").size(), 5);
    EXPECT_TRUE(p->rowItems("冬季施工").contains("冬二区II"));
    EXPECT_EQ(p->cxVerticalGrid2->dropDownRows("冬季施工"), 50);
    EXPECT_FALSE(p->cxVerticalGrid2->isRowVisible("费率计算参数"));
    EXPECT_EQ(p->QfModel->rowCount(), 16);
    EXPECT_EQ(p->QfModel->data(p->QfModel->index(15, 1), Qt::DisplayRole).toString(), "费率为0");
    // a rate of 0 shows blank
    EXPECT_EQ(p->QfModel->data(p->QfModel->index(15, 2), Qt::DisplayRole).toString(), "");
    EXPECT_EQ(p->QfModel->data(p->QfModel->index(15, 2), Qt::EditRole).toString(), "0");
    EXPECT_EQ(p->Bands().size(), 4);
    // the left band is a frozen view over the same lines and selection
    ASSERT_TRUE(p->TreeQFFixed);
    EXPECT_EQ(p->TreeQFFixed->selectionModel(), p->TreeQF->selectionModel());
    EXPECT_FALSE(p->TreeQFFixed->isColumnHidden(1));
    EXPECT_TRUE(p->TreeQFFixed->isColumnHidden(2));
    EXPECT_EQ(p->TreeQFFixed->model()->rowCount(), 16);
    EXPECT_FALSE(w->NeedCalc);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('|').toStdString();
}

TEST_F(FeePageWindowTest, PagePaintsWithItsBandsWhileScrolled)
{
    std::unique_ptr<TFrmMainProject> w(open());
    ASSERT_TRUE(w);
    w->resize(1100, 600);
    w->PageMain->setCurrentWidget(w->TabSheet4);
    w->show();
    QApplication::processEvents();
    TPageFeeParams* p = w->pageFeeParams();
    p->TreeQF->horizontalScrollBar()->setValue(p->TreeQF->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    const QImage img = p->grab().toImage();
    EXPECT_FALSE(img.isNull());
    EXPECT_TRUE(p->TreeQFFixed->isVisible());
    EXPECT_EQ(p->TreeQFFixed->width(), p->TreeQF->columnWidth(0) + p->TreeQF->columnWidth(1));
    w->hide();
}

TEST_F(FeePageWindowTest, ChoosingParametersAndDistancesChangesTheFeeTableAndIsSaved)
{
    std::unique_ptr<TFrmMainProject> w(open());
    ASSERT_TRUE(w);
    TPageFeeParams* p = w->pageFeeParams();
    TPropertyGrid* g = p->cxVerticalGrid2;
    const double before = fee(w.get(), 8, "冬季施工");

    ASSERT_TRUE(g->commitText("冬季施工", "冬二区II"));
    EXPECT_TRUE(w->NeedCalc);
    EXPECT_EQ(param(w.get(), "冬季施工"), "冬二区II");
    EXPECT_GT(fee(w.get(), 8, "冬季施工"), before);
    EXPECT_NEAR(fee(w.get(), 8, "其他工程费1"),
                w->AdoCOn.scalar("select 冬季施工+雨季施工+夜间施工+安全施工+临时设施+施工辅助+工地转移+沿海施工 from 费率主表 "
                                 "where 费率编号=8").toDouble(), 1e-9);
    EXPECT_DOUBLE_EQ(p->QfModel->data(p->QfModel->index(7, 2), Qt::DisplayRole).toString().toDouble(),
                     w->AdoCOn.scalar("select 冬季施工 from 费率主表 where 费率编号=8").toDouble());

    // a region change cascades and reapplies the statutory rates
    ASSERT_TRUE(g->commitText("工程所在地", "上海"));
    EXPECT_EQ(param(w.get(), "工程所在地"), "上海");
    EXPECT_EQ(p->rowItems("养老保险"), QStringList({"22"}));
    EXPECT_DOUBLE_EQ(fee(w.get(), 1, "养老保险"), 22);

    // distances
    ASSERT_TRUE(g->commitText("工地转移", "1100"));
    EXPECT_GT(fee(w.get(), 1, "工地转移"), 0);
    EXPECT_TRUE(g->commitText("粮食", "10"));
    EXPECT_TRUE(g->commitText("燃料", "10"));
    EXPECT_TRUE(g->commitText("蔬菜", "10"));
    EXPECT_TRUE(g->commitText("水", "10"));
    EXPECT_EQ(p->rowText("综合里程"), "10");
    EXPECT_GT(fee(w.get(), 1, "食品运输"), 0);

    // a distance that is not a number: message, value back, nothing written
    messages().clear();
    EXPECT_TRUE(g->commitText("工地转移", "abc"));
    EXPECT_TRUE(messages().contains("abc"));
    EXPECT_EQ(p->rowText("工地转移"), "1100");
    EXPECT_EQ(param(w.get(), "工地转移"), "1100");

    ASSERT_TRUE(g->commitText("税金综合税率", "====以下是旧税率"));
    EXPECT_EQ(param(w.get(), "税金综合税率"), "0");

    ASSERT_TRUE(w->SaveAllData());
    db::Connection f = db::Connection::open(path, db::OpenMode::ReadOnly);
    EXPECT_EQ(db::toText(f.scalar("select 冬季施工 from 费率参数设定值")), "准一区");
    EXPECT_EQ(db::toText(f.scalar("select 工程所在地 from 费率参数设定值")), "上海");
    EXPECT_DOUBLE_EQ(f.scalar("select 养老保险 from 费率主表 where 费率编号=1").toDouble(), 22);
}

TEST_F(FeePageWindowTest, CellEditResumsItsGroupAndBadTextIsRefused)
{
    std::unique_ptr<TFrmMainProject> w(open());
    ASSERT_TRUE(w);
    TPageFeeParams* p = w->pageFeeParams();
    const int col = TQfTree::columnNames().indexOf("TreeQF雨季施工");
    const int group = TQfTree::columnNames().indexOf("TreeQF其他工程费1");
    const double sumBefore = fee(w.get(), 2, "其他工程费1");
    const double rainBefore = fee(w.get(), 2, "雨季施工");
    ASSERT_TRUE(p->QfModel->setData(p->QfModel->index(1, col), "5", Qt::EditRole));
    EXPECT_TRUE(w->NeedCalc);
    EXPECT_FALSE(w->TreeQFHasChange);
    EXPECT_DOUBLE_EQ(fee(w.get(), 2, "雨季施工"), 5);
    EXPECT_NEAR(fee(w.get(), 2, "其他工程费1"), sumBefore - rainBefore + 5, 1e-9);
    EXPECT_NEAR(p->QfModel->data(p->QfModel->index(1, group), Qt::EditRole).toDouble(), sumBefore - rainBefore + 5, 1e-9);

    messages().clear();
    EXPECT_FALSE(p->QfModel->setData(p->QfModel->index(1, col), "abc", Qt::EditRole));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages().contains("abc"));
    EXPECT_DOUBLE_EQ(fee(w.get(), 2, "雨季施工"), 5);
    EXPECT_EQ(p->QfModel->data(p->QfModel->index(1, col), Qt::EditRole).toString(), "5");
    EXPECT_FALSE(p->QfModel->flags(p->QfModel->index(1, 0)) & Qt::ItemIsEditable);
}

namespace {

// Shows real message boxes, each closed by a timer as a user would close it, and notes how the
// fee table stood when the box came up.
class ClosingBoxSink : public MessageSink {
public:
    int show(MessageKind kind, const QString& text) override
    {
        texts << text;
        editingAtShow = view->indexWidget(cell) != nullptr;  // the cell's editor still open
        groupAtShow = view->model()->data(groupIndex, Qt::EditRole).toString();
        QTimer::singleShot(0, [] {
            if (QWidget* m = QApplication::activeModalWidget())
                m->close();
        });
        return DialogMessageSink().show(kind, text);
    }
    QTreeView* view = nullptr;
    QModelIndex cell, groupIndex;
    QStringList texts;
    bool editingAtShow = true;
    QString groupAtShow;
};

class MdiFrame : public StatusFrame {
public:
    QMdiArea* mdiArea() override { return area; }
    QMdiArea* area = nullptr;
};

}  // namespace

// Two projects open; "abc" typed into a rate cell of the first is refused after its editor has
// closed, the line and its 合计 keep their values, the model is not rebuilt, and the first
// project keeps the activation and the focus.
TEST_F(FeePageWindowTest, RefusedCellKeepsItsWindowActiveAndItsLine)
{
    const QString path2 = programDir() + "/工程文件/费率二.NGL";
    makeProject(path2, "部颁费率文件(2007)");
    MdiFrame mdi;
    QMdiArea area;
    mdi.area = &area;
    SetFrmMainLink(&mdi);
    area.resize(1200, 800);
    area.show();
    area.activateWindow();
    TFrmMainProject* w1 = open();
    TFrmMainProject* w2 = TFrmMainProject::OpenProject(path2, "费率二");
    ASSERT_TRUE(w1 && w2);
    ASSERT_EQ(area.subWindowList().size(), 2);
    QMdiSubWindow* sub1 = nullptr;
    for (QMdiSubWindow* s : area.subWindowList())
        if (s->widget() == w1)
            sub1 = s;
    ASSERT_TRUE(sub1);
    area.setActiveSubWindow(sub1);
    TPageFeeParams* p = w1->pageFeeParams();
    w1->PageMain->setCurrentWidget(w1->TabSheet4);
    QApplication::processEvents();

    const int col = TQfTree::columnNames().indexOf("TreeQF雨季施工");
    const int group = TQfTree::columnNames().indexOf("TreeQF其他工程费1");
    const QModelIndex cell = p->QfModel->index(1, col);
    const QString rainBefore = p->QfModel->data(cell, Qt::EditRole).toString();
    const QString groupBefore = p->QfModel->data(p->QfModel->index(1, group), Qt::EditRole).toString();
    const double storedBefore = fee(w1, 2, "雨季施工");
    int resets = 0;
    QObject::connect(p->QfModel, &QAbstractItemModel::modelReset, [&] { ++resets; });

    ClosingBoxSink sink;
    sink.view = p->TreeQF;
    sink.cell = cell;
    sink.groupIndex = p->QfModel->index(1, group);
    {
        ScopedMessageSink scoped(&sink);
        p->TreeQF->setFocus();
        p->TreeQF->setCurrentIndex(cell);
        p->TreeQF->edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(p->TreeQF->indexWidget(cell));
        ASSERT_TRUE(editor);
        editor->setText("abc");
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    ASSERT_EQ(sink.texts.size(), 1) << sink.texts.join("\n").toStdString();
    EXPECT_TRUE(sink.texts[0].contains("abc"));
    EXPECT_FALSE(sink.editingAtShow);
    EXPECT_EQ(sink.groupAtShow, groupBefore);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(p->QfModel->data(cell, Qt::EditRole).toString(), rainBefore);
    EXPECT_EQ(p->QfModel->data(p->QfModel->index(1, group), Qt::EditRole).toString(), groupBefore);
    EXPECT_DOUBLE_EQ(fee(w1, 2, "雨季施工"), storedBefore);
    // The box has gone; the main window gets the activation back (from the window manager on a
    // desktop, by hand here) with the focus where this window left it.
    area.activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(area.activeSubWindow(), sub1);
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus && w1->isAncestorOf(focus)) << (focus ? focus->objectName().toStdString() : "none");

    messages().answer(MsgResult::No);
    messages().answer(MsgResult::No);
    area.closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetFrmMainLink(&frame);
}

TEST_F(FeePageWindowTest, CopyPasteExportImportAndFormulaReload)
{
    std::unique_ptr<TFrmMainProject> w(open());
    ASSERT_TRUE(w);
    TPageFeeParams* p = w->pageFeeParams();
    // copy class 1, paste onto class 3
    p->TreeQF->selectionModel()->select(p->QfModel->index(0, 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    p->N36->trigger();
    ASSERT_EQ(FcopyPfeilv.size(), 1u);
    p->TreeQF->setCurrentIndex(p->QfModel->index(2, 1));
    messages().answer(MsgResult::Yes);
    EXPECT_FALSE(w->NeedCalc);
    p->N42->trigger();
    EXPECT_DOUBLE_EQ(fee(w.get(), 3, "冬季施工"), fee(w.get(), 1, "冬季施工"));
    EXPECT_TRUE(w->NeedCalc);  // pasted rates: the bill page recalculates
    EXPECT_EQ(db::toText(w->AdoCOn.scalar("select 取费类别 from 费率主表 where 费率编号=3")), "人工土方");

    // export, change, import back
    const QString gqf = programDir() + "/x.gqf";
    TPageFeeParams::FileNameHook = [&](bool) { return gqf; };
    p->N22->trigger();
    ASSERT_TRUE(QFileInfo::exists(gqf));
    p->cxVerticalGrid2->commitText("冬季施工", "不计");
    EXPECT_DOUBLE_EQ(fee(w.get(), 1, "冬季施工"), 0);
    w->NeedCalc = false;
    p->N23->trigger();
    EXPECT_TRUE(w->NeedCalc);  // imported rates as well
    EXPECT_GT(fee(w.get(), 1, "冬季施工"), 0);
    EXPECT_EQ(p->rowText("冬季施工"), "冬二区I");
    TPageFeeParams::FileNameHook = [&](bool) { return QString(); };  // cancelled dialog
    p->N23->trigger();

    // formulas: No keeps them, Yes replaces them
    messages().clear();
    messages().answer(MsgResult::No);
    p->N59->trigger();
    EXPECT_TRUE(messages().contains("重调取费公式？"));
    EXPECT_EQ(w->AdoCOn.scalar("select count(*) from 取费公式表 where 代号='OLD'").toInt(), 1);
    messages().answer(MsgResult::Yes);
    p->N59->trigger();
    EXPECT_EQ(w->AdoCOn.scalar("select count(*) from 取费公式表 where 代号='OLD'").toInt(), 0);
    EXPECT_GT(w->AdoCOn.scalar("select count(*) from 取费公式表").toInt(), 10);
}

TEST_F(FeePageWindowTest, MissingLibraryLeavesThePageWithoutLists)
{
    makeProject(path = programDir() + "/工程文件/无库.NGL", "没有的费率文件");
    std::unique_ptr<TFrmMainProject> w(open());
    ASSERT_TRUE(w);
    TPageFeeParams* p = w->pageFeeParams();
    EXPECT_EQ(p->rowText("冬季施工"), "冬二区I");  // stored value still shown
    EXPECT_TRUE(p->rowItems("工程所在地").isEmpty());
    EXPECT_EQ(p->QfModel->rowCount(), 16);
    EXPECT_FALSE(QFileInfo::exists(programDir() + "/sysdata/费率/没有的费率文件.GFL"));
    const double before = fee(w.get(), 1, "工地转移");
    p->cxVerticalGrid2->commitText("工地转移", "300");  // no library: no rates written
    EXPECT_DOUBLE_EQ(fee(w.get(), 1, "工地转移"), before);
}

}  // namespace
