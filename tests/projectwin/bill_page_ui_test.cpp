// The bill page of an open project window, driven offscreen: what the tree shows, its commands
// and its edits.

#include "band_header.h"
#include "bill_grid_qda.h"
#include "bill_grid_qdsb.h"
#include "bill_page_ui.h"
#include "bill_tree_delegate.h"
#include "copy_type.h"
#include "frm_paste_col.h"
#include "item_tree_binding.h"
#include "main_item.h"
#include "modal_runner.h"
#include "page_bills.h"
#include "page_de_rcj.h"
#include "project_window.h"
#include "projectwin_fixture.h"
#include "public_var.h"
#include "quota_apply.h"
#include "sys_settings.h"
#include "test_support.h"
#include "uconst.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QHeaderView>
#include <QLayout>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QMenu>
#include <QToolBar>
#include <QTreeView>

namespace {

class BillPageUiTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        SetFrmMainLink(&frame);
        Tcopytype::InstallPasteSteps();
        Tcopytype::FreeFAryPde_item();
        colorHook = TBillPageUi::ColorHook;
        clipboardHook = TBillPageUi::ClipboardHook;
        a = make(QStringLiteral("甲"));
        b = make(QStringLiteral("乙"));
    }
    void TearDown() override
    {
        for (TFrmMainProject* w : {wa, wb})
            delete w;
        TBillPageUi::ColorHook = colorHook;
        TBillPageUi::ClipboardHook = clipboardHook;
        Tcopytype::FreeFAryPde_item();
        TMainItem::PasteSteps() = {};
        SetFrmMainLink(nullptr);
        TarvoTest::TearDown();
    }
    QString make(const QString& name)
    {
        const QString file = programDir() + QStringLiteral("/工程文件/") + name + QStringLiteral(".NGL");
        db::Connection c = createEmptyProject(file);
        c.exec(QStringLiteral("insert into 工程基本信息(project_code,项目名称,项目类型) values(1,?,'2009清单范本')"), {name});
        c.exec(QStringLiteral("insert into 费率参数设定值(project_code,ID,LEN_QD_数量,LEN_QD_综合单价,LEN_QD_金额,LEN_DE_工程量,"
                              "总造价_LEN,清单合价计算方式,计划利润率,税金综合税率) values(1,1,3,2,2,3,0,'正算',7,9)"));
        c.exec(QStringLiteral("insert into 费率主表(project_code,费率编号,取费类别) values(1,1,'人工土方')"));
        c.exec(QStringLiteral("insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称,单位,工程量,综合单价,合价) "
                              "values(1,1,-1,1,'00000001','200','第200章','',0,0,0),"
                              "(1,2,1,2,'00000002','201','桥''A 50%','m3',370681.9128,495,183487545.84)"));
        c.exec(QStringLiteral("insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,定额编号,定额名称,定额单位,量计算式,工程量,取费编号) "
                              "values(1,2,1,'0001','1-1-1','挖土','1000m3','Q/1000',370.682,1)"));
        return file;
    }
    TFrmMainProject* open(const QString& file)
    {
        TFrmMainProject* w = TFrmMainProject::OpenProject(file, file);
        EXPECT_TRUE(w);
        return w;
    }
    static TTreeNode* row(TTreeList& t, const QString& code, bool quota = false)
    {
        for (TTreeNode* n : t.rows())
            if (n->text(QStringLiteral("ITEM_CODE")) == code && TMainItem::IsQuota(n) == quota)
                return n;
        return nullptr;
    }
    StatusFrame frame;
    std::function<bool(unsigned&)> colorHook;
    std::function<QString()> clipboardHook;
    QString a, b;
    TFrmMainProject* wa = nullptr;
    TFrmMainProject* wb = nullptr;
};

}  // namespace

TEST_F(BillPageUiTest, NumbersPlacesAndColours)
{
    wa = open(a);
    TBillPageUi* ui = TBillPageUi::of(wa);
    ASSERT_TRUE(ui);
    TTreeList& t = ui->mitem();
    const TBillTreeLook& look = ui->delegate->look;
    TTreeNode* bill = row(t, QStringLiteral("2"));
    TTreeNode* chapter = row(t, QStringLiteral("1"));
    ASSERT_TRUE(bill && chapter);
    EXPECT_EQ(TBillTreeDelegate::DisplayText(bill, QStringLiteral("工程量"), look), QStringLiteral("370681.913"));
    EXPECT_EQ(TBillTreeDelegate::DisplayText(bill, QStringLiteral("综合单价"), look), QStringLiteral("495.00"));
    // A 13-digit amount keeps every digit.
    bill->setText(QStringLiteral("合价"), QStringLiteral("1234567890123.456"));
    EXPECT_EQ(TBillTreeDelegate::DisplayText(bill, QStringLiteral("合价"), look), QStringLiteral("1234567890123.46"));
    chapter->setText(QStringLiteral("合价"), QStringLiteral("0.0"));
    EXPECT_EQ(TBillTreeDelegate::DisplayText(chapter, QStringLiteral("合价"), look), QString());
    TTreeNode* q = row(t, QStringLiteral("2"), true);
    ASSERT_TRUE(q);
    EXPECT_EQ(TBillTreeDelegate::DisplayText(q, QStringLiteral("工程量"), look), QStringLiteral("370.682"));

    // The limit price 100 with ratios 92 and 99: 91 warns low, 95 is plain, 100 warns high.
    TBillTreeLook l = look;
    l.限价提示比例1 = 92;
    l.限价提示比例2 = 99;
    bill->setText(QStringLiteral("限价单价"), QStringLiteral("100"));
    struct Case {
        const char* price;
        unsigned bg;
    };
    for (const Case& c : {Case{"91", 0xFFFF8C}, Case{"95", StoredColorToRgb(F清单)}, Case{"100", 0xFF8888}}) {
        bill->setText(QStringLiteral("综合单价"), QString::fromUtf8(c.price));
        QColor bg, fg;
        ASSERT_TRUE(TBillTreeDelegate::CellColours(bill, QStringLiteral("限价单价"), l, false, &bg, &fg));
        EXPECT_EQ(bg, QColor::fromRgb(c.bg)) << c.price;
    }
    // Kinds and levels, the focus and the colour mark of the name.
    QColor bg, fg;
    TBillTreeDelegate::CellColours(chapter, QStringLiteral("编号"), l, false, &bg, &fg);
    EXPECT_EQ(bg, QColor::fromRgb(StoredColorToRgb(F一级分部)));
    TBillTreeDelegate::CellColours(q, QStringLiteral("编号"), l, false, &bg, &fg);
    EXPECT_EQ(fg, QColor::fromRgb(StoredColorToRgb(F定额字体)));
    TBillTreeDelegate::CellColours(bill, QStringLiteral("编号"), l, true, &bg, &fg);
    EXPECT_EQ(bg, QColor::fromRgb(UConst::SelectBGColor));
    bill->setText(QStringLiteral("颜色"), QStringLiteral("255"));
    TBillTreeDelegate::CellColours(bill, QStringLiteral("名称"), l, true, &bg, &fg);
    EXPECT_EQ(bg, QColor::fromRgb(0xFF0000));
}

TEST_F(BillPageUiTest, ToolbarMenusAndShortcuts)
{
    wa = open(a);
    TBillPageUi* ui = TBillPageUi::of(wa);
    QStringList tools;
    for (QAction* act : ui->ToolBar2->actions())
        tools << act->text();
    EXPECT_EQ(tools.join(QLatin1Char(' ')), QStringLiteral("显示 同级 子级 补定 删除 复制 粘贴 升级 降级 上移 下移 从Excel导入"));
    EXPECT_EQ(ui->action(QStringLiteral("复    制"))->shortcut(), QKeySequence(Qt::Key_F3));
    EXPECT_EQ(ui->action(QStringLiteral("粘    贴"))->shortcut(), QKeySequence(Qt::Key_F4));
    EXPECT_EQ(ui->action(QStringLiteral("同    级"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Insert));
    EXPECT_TRUE(ui->action(QStringLiteral("批量调整系数"))->isEnabled());  // the batch conversion window
    EXPECT_TRUE(ui->action(QStringLiteral("从Excel导入"))->isEnabled());
    QStringList levels;
    for (QAction* act : ui->popitemleve->actions())
        levels << act->text();
    EXPECT_EQ(levels.join(QLatin1Char(' ')), QStringLiteral("全部显示 全部收拢 一级 二级 三级 四级 五级 清单层"));

    // 同级 adds a row beside the focused one; the right colour mark goes to the selection.
    TTreeList& t = ui->mitem();
    t.setFocused(row(t, QStringLiteral("2")));
    ui->action(QStringLiteral("同    级"))->trigger();
    EXPECT_EQ(wa->AdoCOn.scalar(QStringLiteral("select count(*) from 项目清单表")).toInt(), 3);
    t.clearSelection();
    row(t, QStringLiteral("2"))->setSelected(true);
    TBillPageUi::ColorHook = [](unsigned& rgb) {
        rgb = 0x00FF00;
        return true;
    };
    ui->action(QStringLiteral("标记颜色"))->trigger();
    EXPECT_EQ(wa->AdoCOn.scalar(QStringLiteral("select 颜色 from 项目清单表 where item_code=2")).toInt(), 0x00FF00);
    EXPECT_FALSE(wa->isBusy());
}

// A quantity typed into the tree follows into the bill, its quota, its parent and the tree.
TEST_F(BillPageUiTest, EditThroughTheModel)
{
    wa = open(a);
    TBillPageUi* ui = TBillPageUi::of(wa);
    TTreeList& t = ui->mitem();
    TItemTreeModel* m = wa->pageBills()->TreeMitemBinding->model();
    TTreeNode* bill = row(t, QStringLiteral("2"));
    TTreeNode* q = row(t, QStringLiteral("2"), true);
    t.setFocused(bill);
    // The unit price of a quota row cannot be edited.
    EXPECT_FALSE(m->flags(m->indexOf(q, t.col(QStringLiteral("综合单价")))) & Qt::ItemIsEditable);
    EXPECT_TRUE(m->flags(m->indexOf(bill, t.col(QStringLiteral("综合单价")))) & Qt::ItemIsEditable);
    ASSERT_TRUE(m->setData(m->indexOf(bill, t.col(QStringLiteral("工程量"))), QStringLiteral("2000"), Qt::EditRole));
    EXPECT_FALSE(wa->TreeMitemHasChange);
    EXPECT_EQ(wa->AdoCOn.scalar(QStringLiteral("select 工程量 from 清单定额表 where item_code=2")).toDouble(), 2);
    EXPECT_EQ(q->text(QStringLiteral("工程量")), QStringLiteral("2"));
    EXPECT_EQ(TPublicVar::StrToFloat(bill->text(QStringLiteral("合价"))),
              wa->AdoCOn.scalar(QStringLiteral("select 合价 from 项目清单表 where item_code=2")).toDouble());
    EXPECT_EQ(row(t, QStringLiteral("1"))->text(QStringLiteral("合价")),
              db::toText(wa->AdoCOn.scalar(QStringLiteral("select 合价 from 项目清单表 where item_code=1"))));
}

// Bills with their quotas copied in one window and pasted into another; then a column from the
// clipboard, with an empty clipboard refused.
TEST_F(BillPageUiTest, CopyBetweenProjectsAndPasteColumn)
{
    wa = open(a);
    wb = open(b);
    TBillPageUi* ua = TBillPageUi::of(wa);
    TBillPageUi* ub = TBillPageUi::of(wb);
    TTreeList& ta = ua->mitem();
    row(ta, QStringLiteral("2"))->setSelected(true);
    ua->N18Click();
    delete wa;  // the buffers outlive the window
    wa = nullptr;
    TTreeList& tb = ub->mitem();
    tb.setFocused(row(tb, QStringLiteral("2")));
    ub->N14Click();
    EXPECT_EQ(wb->AdoCOn.scalar(QStringLiteral("select count(*) from 项目清单表 where 名称='桥''A 50%'")).toInt(), 2);
    EXPECT_EQ(wb->AdoCOn.scalar(QStringLiteral("select count(*) from 清单定额表")).toInt(), 2);

    ScopedModalHook hook([](QDialog* d) {
        qobject_cast<TFrmPasteCol*>(d)->RadioGroup->button(1)->setChecked(true);
        return int(QDialog::Accepted);
    });
    TBillPageUi::ClipboardHook = [] { return QString(); };
    messages().clear();
    ub->N33Click();
    EXPECT_TRUE(messages().contains(QStringLiteral("粘贴板中无数据")));
    TBillPageUi::ClipboardHook = [] { return QStringLiteral("甲'名\t x\r\n乙%名\r\n"); };
    tb.setFocused(tb.first());
    ub->N33Click();
    EXPECT_EQ(wb->AdoCOn.scalar(QStringLiteral("select 名称 from 项目清单表 where item_code=1")).toString(), QStringLiteral("甲'名"));
    EXPECT_EQ(wb->AdoCOn.scalar(QStringLiteral("select 名称 from 项目清单表 where item_code=2")).toString(), QStringLiteral("乙%名"));
}

// The bottom grids follow the focused bill; equipment is not added to a section, and a copy of
// composition items empties the bill and quota buffers.
TEST_F(BillPageUiTest, BottomGridsFollowTheFocusedBill)
{
    wa = open(a);
    TBillPageUi* ui = TBillPageUi::of(wa);
    TTreeList& t = ui->mitem();
    wa->AdoCOn.exec(QStringLiteral("insert into 清单明细构成项(project_code,ITEM_CODE,ID,ORDER_ID,名称,数量,单价,取费编号,类型) "
                                   "values(1,2,1,'0001','钢''筋',1,4,1,'材料')"));
    t.setFocused(row(t, QStringLiteral("1")));
    ui->gridQDSB->ToolButton74Click();
    EXPECT_EQ(wa->AdoCOn.scalar(QStringLiteral("select count(*) from 清单设备表")).toInt(), 0);
    t.setFocused(row(t, QStringLiteral("2")));
    EXPECT_EQ(ui->TreeQDA->list().count(), 1);
    ui->gridQDSB->ToolButton74Click();
    EXPECT_EQ(wa->AdoCOn.scalar(QStringLiteral("select count(*) from 清单设备表 where item_code=2")).toInt(), 1);
    // A quota row focused: the composition and equipment grids are emptied and disabled.
    t.setFocused(row(t, QStringLiteral("2"), true));
    EXPECT_TRUE(ui->TreeQDA->list().isEmpty());
    EXPECT_FALSE(ui->TreeQDA->view()->isEnabled());

    t.clearSelection();
    row(t, QStringLiteral("2"))->setSelected(true);
    ui->N12Click();
    EXPECT_FALSE(CopyBuffers().FcopyTreeMitem.empty());
    t.setFocused(row(t, QStringLiteral("2")));
    ui->TreeQDA->list().first()->setSelected(true);
    ui->gridQDA->ToolButton80Click();
    EXPECT_TRUE(CopyBuffers().FcopyTreeMitem.empty());
    EXPECT_EQ(CopyBuffers().FcopyQDSB_AchengP.size(), 1u);
}

// An edit of the bill reads its bottom grids again: those whose rows read the same are left as
// they stand (a reset would lay them out and paint their headers and rows anew), the one whose
// rows changed shows them.
TEST_F(BillPageUiTest, AnEditResetsOnlyTheBottomGridsThatChanged)
{
    wa = open(a);
    TBillPageUi* ui = TBillPageUi::of(wa);
    TTreeList& t = ui->mitem();
    wa->AdoCOn.exec(QStringLiteral("insert into 清单明细构成项(project_code,ITEM_CODE,ID,ORDER_ID,名称,数量,单价,金额,取费编号,类型) "
                                   "values(1,2,1,'0001','钢''筋',1,4,4,1,'材料')"));
    TTreeNode* bill = row(t, QStringLiteral("2"));
    t.setFocused(row(t, QStringLiteral("1")));
    t.setFocused(bill);
    ASSERT_EQ(ui->TreeQDA->list().count(), 1);
    ASSERT_TRUE(ui->TreeQDSB->list().isEmpty());
    ASSERT_TRUE(wa->quotaApply());
    QSignalSpy partsReset(ui->TreeQDA->model(), &QAbstractItemModel::modelReset);
    QSignalSpy equipmentReset(ui->TreeQDSB->model(), &QAbstractItemModel::modelReset);
    QSignalSpy linesReset(wa->quotaApply()->page()->TreeQDDErcjBinding->model(), &QAbstractItemModel::modelReset);
    TItemTreeModel* m = wa->pageBills()->TreeMitemBinding->model();

    // The grids are read again once the command is done with its editor (a queued call).
    ASSERT_TRUE(m->setData(m->indexOf(bill, t.col(QStringLiteral("工程量"))), QStringLiteral("3"), Qt::EditRole));
    QCoreApplication::processEvents();
    EXPECT_EQ(TPublicVar::StrToFloat(bill->text(QStringLiteral("工程量"))), 3);
    EXPECT_EQ(partsReset.count(), 0);
    EXPECT_EQ(equipmentReset.count(), 0);
    EXPECT_EQ(linesReset.count(), 0);
    EXPECT_EQ(ui->TreeQDA->list().first()->text(QStringLiteral("名称")), QStringLiteral("钢'筋"));

    // The composition row changed in the copy: the grid read again shows it.
    wa->AdoCOn.exec(QStringLiteral("update 清单明细构成项 set 名称='钢材' where item_code=2"));
    ASSERT_TRUE(m->setData(m->indexOf(bill, t.col(QStringLiteral("工程量"))), QStringLiteral("4"), Qt::EditRole));
    QCoreApplication::processEvents();
    EXPECT_EQ(ui->TreeQDA->list().count(), 1);
    EXPECT_EQ(ui->TreeQDA->list().first()->text(QStringLiteral("名称")), QStringLiteral("钢材"));
    EXPECT_EQ(partsReset.count(), 1);
    EXPECT_EQ(equipmentReset.count(), 0);
    EXPECT_EQ(linesReset.count(), 0);
}

// Going from one quota row to another leaves the composition and equipment grids and their
// tool bars as they stand: each change of their state repaints the whole page.
TEST_F(BillPageUiTest, QuotaToQuotaLeavesTheBillPartsAsTheyStand)
{
    {
        db::Connection c = db::Connection::open(a);
        c.exec(QStringLiteral("insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,定额编号,定额名称,定额单位,工程量,取费编号) "
                              "values(1,2,2,'0002','1-1-2','运土','1000m3',1,1)"));
    }
    wa = open(a);
    TBillPageUi* ui = TBillPageUi::of(wa);
    TTreeList& t = ui->mitem();
    std::vector<TTreeNode*> quotas;
    for (TTreeNode* n : t.rows())
        if (TMainItem::IsQuota(n))
            quotas.push_back(n);
    ASSERT_EQ(quotas.size(), 2u);
    t.setFocused(quotas[0]);
    EXPECT_FALSE(ui->TreeQDA->view()->isEnabled());
    EXPECT_TRUE(ui->ToolBarQDA->isHidden());

    struct Changes : QObject {
        int n = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            n += e->type() == QEvent::EnabledChange || e->type() == QEvent::ShowToParent ||
                 e->type() == QEvent::HideToParent;
            return false;
        }
    } changes;
    for (QObject* o : std::initializer_list<QObject*>{ui->TreeQDA->view(), ui->TreeQDSB->view(), ui->ToolBarQDA,
                                                      ui->ToolBar设备计算})
        o->installEventFilter(&changes);
    t.setFocused(quotas[1]);
    EXPECT_EQ(changes.n, 0);
    EXPECT_FALSE(ui->TreeQDSB->view()->isEnabled());

    // Back on the bill: shown and enabled again.
    t.setFocused(row(t, QStringLiteral("2")));
    EXPECT_TRUE(ui->TreeQDA->view()->isEnabled());
    EXPECT_TRUE(ui->TreeQDSB->view()->isEnabled());
    EXPECT_FALSE(ui->ToolBarQDA->isHidden());
    EXPECT_FALSE(ui->ToolBar设备计算->isHidden());
}

// The band strips over the bill tree and the equipment grid, and the frozen quota columns.
TEST_F(BillPageUiTest, BandsAndFrozenColumns)
{
    wa = open(a);
    wa->resize(1400, 900);
    wa->show();
    TBillPageUi* ui = TBillPageUi::of(wa);
    auto captions = [](TBandHeader* h) {
        QStringList c;
        for (const TBand& b : h->bands())
            c << b.caption;
        return c;
    };
    struct Case {
        TBandHeader* header;
        TItemTreeBinding* grid;
        QStringList captions;
        QList<QStringList> firstAndLast;  // per band: its first and last column
    };
    const Case cases[] = {
        {ui->BandMitem, wa->pageBills()->TreeMitemBinding, {"", "专项暂定", ""},
         {{"编号", "计算公式"}, {"暂定类别", "暂定类别"}, {"备注", "备注"}}},
        {ui->BandQDSB, ui->TreeQDSB, {"", "运杂费", "运输保险费", "设备采购保管费", ""},
         {{"编号", "数量"}, {"运杂费率", "运杂费"}, {"保险费率", "保险费"}, {"安装费率", "非安装费"}, {"品牌", "备注"}}},
    };
    wa->PageMain->setCurrentWidget(wa->Tabzaojiashu);
    wa->pageBills()->PageBot->setCurrentWidget(wa->pageBills()->Tab设备计算);
    QApplication::processEvents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid->view()->objectName().toStdString());
        ASSERT_TRUE(c.header);
        EXPECT_EQ(captions(c.header), c.captions);
        QTreeView* v = c.grid->view();
        // The strip lies right above the grid, and each band spans exactly its columns.
        ASSERT_EQ(c.header->parentWidget(), v->parentWidget());
        QLayout* lay = v->parentWidget()->layout();
        EXPECT_EQ(lay->indexOf(c.header) + 1, lay->indexOf(v));
        EXPECT_EQ(c.header->geometry().bottom() + 1, v->geometry().top());
        const int dx = v->viewport()->mapTo(v->parentWidget(), QPoint(0, 0)).x() - c.header->x();
        QHeaderView* h = v->header();
        for (int i = 0; i < c.firstAndLast.size(); ++i) {
            const int first = c.grid->list().columnIndex(c.firstAndLast[i][0]);
            const int last = c.grid->list().columnIndex(c.firstAndLast[i][1]);
            const QRect r = c.header->bandRect(i);
            EXPECT_EQ(r.left(), dx + h->sectionViewportPosition(first)) << i;
            EXPECT_EQ(r.left() + r.width() + 1, dx + h->sectionViewportPosition(last) + h->sectionSize(last)) << i;
        }
    }
    // The bands follow a horizontal scroll.
    QTreeView* qdsb = ui->TreeQDSB->view();
    qdsb->parentWidget()->resize(300, 200);
    QApplication::processEvents();
    const int before = ui->BandQDSB->bandRect(1).left();
    qdsb->horizontalScrollBar()->setValue(120);
    EXPECT_EQ(ui->BandQDSB->bandRect(1).left(), before - 120);
    // Hiding a column narrows its band.
    wa->pageBills()->TreeMitemBinding->list().setColumnVisible(QStringLiteral("类别"), true);
    const int wide = ui->BandMitem->bandRect(0).width();
    wa->pageBills()->TreeMitemBinding->list().setColumnVisible(QStringLiteral("类别"), false);
    EXPECT_LT(ui->BandMitem->bandRect(0).width(), wide);

    // The quota lines: 定额编号, 定额名称, 定额单位 stay on the left when the grid scrolls.
    wa->pageBills()->PageBot->setCurrentWidget(wa->pageBills()->cxTabSheet2);
    TTreeList& t = ui->mitem();
    wa->F定额UP = false;  // the quota lines of a bill go to the bottom grid
    wa->AdoCOn.exec(QStringLiteral("update 清单定额表 set 工作内容='挖、装、运' where item_code=2"));
    t.setFocused(row(t, QStringLiteral("1")));
    t.setFocused(row(t, QStringLiteral("2")));
    QTreeView* qdde = ui->TreeQDDE->view();
    qdde->parentWidget()->resize(300, 200);
    QApplication::processEvents();
    QTreeView* fixed = ui->TreeQDDEFixed;
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->objectName(), QStringLiteral("TreeQDDEFixed"));
    EXPECT_EQ(fixed->model(), qdde->model());
    const TTreeList& l = ui->TreeQDDE->list();
    for (int c = 0; c < l.columnCount(); ++c)
        EXPECT_EQ(fixed->isColumnHidden(c), c >= 3) << l.columnAt(c).name.toStdString();
    EXPECT_EQ(l.columnAt(0).name, QStringLiteral("定额编号"));
    EXPECT_EQ(l.columnAt(2).name, QStringLiteral("定额单位"));
    EXPECT_EQ(qdde->model()->headerData(l.columnIndex(QStringLiteral("建安单价")), Qt::Horizontal).toString(),
              QStringLiteral("单价"));
    ASSERT_GT(qdde->horizontalScrollBar()->maximum(), 0);
    const int width = fixed->width();
    qdde->horizontalScrollBar()->setValue(qdde->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_TRUE(fixed->isVisible());
    EXPECT_EQ(fixed->x(), qdde->frameWidth());
    EXPECT_EQ(fixed->width(), width);
    EXPECT_EQ(fixed->width(), qdde->columnWidth(0) + qdde->columnWidth(1) + qdde->columnWidth(2));
    EXPECT_EQ(fixed->horizontalScrollBar()->value(), 0);
    ASSERT_EQ(l.count(), 1);
    EXPECT_EQ(l.first()->text(QStringLiteral("工作内容")), QStringLiteral("挖、装、运"));
    EXPECT_FALSE(qdde->isColumnHidden(l.columnIndex(QStringLiteral("工作内容"))));
    EXPECT_EQ(fixed->indexAt(QPoint(2, 2)).column(), 0);
    EXPECT_EQ(fixed->indexAt(QPoint(2, 2)).data().toString(), QStringLiteral("1-1-1"));
}
