#include "bill_tools_ui.h"

#include "bill_commands.h"
#include "bill_page_ui.h"
#include "copy_type.h"
#include "find_bills.h"
#include "frm_edt_sbf.h"
#include "frm_input_name_unit.h"
#include "frm_plhs.h"
#include "frm_sel_item.h"
#include "frm_taoyong_type.h"
#include "frm_tiaozheng.h"
#include "item_tree_binding.h"
#include "main_item.h"
#include "message_box.h"
#include "nav_check_page.h"
#include "nav_find_page.h"
#include "nav_tao_page.h"
#include "page_bills.h"
#include "page_reports.h"
#include "project_window.h"
#include "public_var.h"
#include "uconst.h"
#include "file_dialog_folder.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

std::function<QString()> TBillToolsUi::OpenFileHook;

namespace {

void addPage(QWidget* tab, QWidget* page)
{
    auto* lay = qobject_cast<QBoxLayout*>(tab->layout());
    if (!lay)
        lay = new QVBoxLayout(tab);
    lay->setContentsMargins(0, 0, 0, 0);
    // Tab套 keeps its order combo box on top; the page goes below it and takes the room.
    if (lay->count() > 0 && lay->itemAt(lay->count() - 1)->spacerItem())
        delete lay->takeAt(lay->count() - 1);
    lay->addWidget(page, 1);
}

}  // namespace

TBillToolsUi::TBillToolsUi(TFrmMainProject* w) : QObject(w), m_w(w)
{
    setObjectName(QStringLiteral("BillToolsUi"));
    TPageBills* p = w->pageBills();
    tao = new TNavTaoPage(p->Tab套);
    addPage(p->Tab套, tao);
    find = new TNavFindPage(p->Tab查);
    addPage(p->Tab查, find);
    check = new TNavCheckPage(p->Tab检);
    addPage(p->Tab检, check);

    // 套
    connect(tao->cxButton1, &QPushButton::clicked, this, &TBillToolsUi::cxButton1Click);
    connect(tao->cxTextEdit2, &QLineEdit::returnPressed, this, &TBillToolsUi::cxButton1Click);
    connect(tao->cxButton2, &QPushButton::clicked, this, [this] { BatchReuse(false); });
    connect(tao->TreeDTYPRICE->view(), &QTreeView::doubleClicked, this, &TBillToolsUi::TreeDTYPRICEDblClick);
    connect(tao->TreeDTYPRICEO->view(), &QTreeView::doubleClicked, this, &TBillToolsUi::TreeDTYPRICEODblClick);
    connect(tao->BitBtn5, &QPushButton::clicked, this, [this] {
        const QString path = OpenFileHook ? OpenFileHook()
                                          : TFileDialogFolder::Remember(QFileDialog::getOpenFileName(
                                                m_w, QStringLiteral("打开"), TFileDialogFolder::StartIn(),
                                                QStringLiteral("工程文件 (*.NGL *.ngl)")));
        if (!path.isEmpty())
            OpenOther(path);
    });
    connect(tao->cxButton3, &QPushButton::clicked, this, &TBillToolsUi::OtherFind);
    connect(p->Com待套用单价排列顺序, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        QString error;
        if (!TPublicVar::WriteNuvexIniFile(QStringLiteral("sysset"), QStringLiteral("待套用单价排列顺序"), t, &error))
            TMessageBox::ShowMessage(QStringLiteral("保存设置失败：") + error);
        cxButton1Click();
    });
    auto menu = [this](QTreeView* v, std::initializer_list<std::pair<const char*, std::function<void()>>> items) {
        auto* m = new QMenu(v);
        for (const auto& [caption, f] : items)
            connect(m->addAction(QString::fromUtf8(caption)), &QAction::triggered, this, f);
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(v, &QWidget::customContextMenuRequested, m, [m, v](const QPoint& pt) { m->popup(v->viewport()->mapToGlobal(pt)); });
    };
    menu(tao->TreeDTYPRICE->view(),
         {{"刷    新", [this] { cxButton1Click(); }},
          {"定位到清单",
           [this] {
               if (TTreeNode* n = tao->TreeDTYPRICE->list().focused())
                   m_w->DWitem(n->text(QStringLiteral("ITEM_CODE")));
           }},
          {"批量套到清单", [this] { BatchReuse(false); }}});
    menu(tao->TreeDTYPRICEO->view(),
         {{"批量套到清单", [this] { BatchReuse(true); }}, {"批量自动套用", [this] { N204Click(); }}});
    connect(p->Pagedaohang, &QTabWidget::currentChanged, this, [this, p](int i) {
        if (p->Pagedaohang->widget(i) == p->Tab套)
            cxButton1Click();
    });

    // 查
    connect(find->BitBtn1, &QPushButton::clicked, this, &TBillToolsUi::BitBtn1Click);
    connect(find->EdtFinditem, &QLineEdit::returnPressed, this, &TBillToolsUi::BitBtn1Click);
    connect(find->TreeFindItem->view(), &QTreeView::doubleClicked, this, [this] {
        if (TTreeNode* n = find->TreeFindItem->list().focused())
            m_w->DWitem(n->text(QStringLiteral("ITEM_CODE")));
    });
    for (QAction* a : find->PopFind->actions())
        if (!a->isSeparator())
            connect(a, &QAction::triggered, this, [this, a] { FindCommand(a->text()); });

    // 检
    connect(check->BitBtn31, &QPushButton::clicked, this, &TBillToolsUi::BitBtn31Click);
    check->TreeGCZJ->list().onFocusedNodeChanged = [this](TTreeNode* prev, TTreeNode* now) {
        if (now && now != prev)
            TMainItem::AddTreeGCZJMX(m_w->AdoCOn, check->TreeGCZJMX->list(), m_w->curproject_code,
                                     now->text(QStringLiteral("自检类型")));
    };
    connect(check->TreeGCZJMX->view(), &QTreeView::doubleClicked, this, [this] {
        if (TTreeNode* n = check->TreeGCZJMX->list().focused())
            m_w->DWitem(n->text(QStringLiteral("ITEM_CODE")));
    });

    // Commands that waited for these tools.
    if (TBillPageUi* ui = TBillPageUi::of(w)) {
        if (QAction* a = ui->action(QStringLiteral("工程量乘系以数"))) {
            disconnect(a, &QAction::triggered, nullptr, nullptr);
            connect(a, &QAction::triggered, this, &TBillToolsUi::N34Click);
            a->setEnabled(true);
        }
        if (QAction* a = ui->action(QStringLiteral("批量调整系数"))) {
            disconnect(a, &QAction::triggered, nullptr, nullptr);
            connect(a, &QAction::triggered, this, &TBillToolsUi::N35Click);
            a->setEnabled(true);
        }
        if (ui->ToolBar设备计算)
            for (QAction* a : ui->ToolBar设备计算->actions())
                if (a->text() == QStringLiteral("批量调整")) {
                    disconnect(a, &QAction::triggered, nullptr, nullptr);
                    connect(a, &QAction::triggered, this, &TBillToolsUi::EquipmentBulk);
                    a->setEnabled(true);
                }
    }
}

TBillToolsUi* TBillToolsUi::of(TFrmMainProject* w)
{
    return w ? w->findChild<TBillToolsUi*>(QStringLiteral("BillToolsUi")) : nullptr;
}

TPageBills* TBillToolsUi::page() const { return m_w->pageBills(); }

// ---------------------------------------------------------------------------------------------
// 套

void TBillToolsUi::cxButton1Click()
{
    if (!m_w || !m_w->AdoCOn.isOpen())
        return;
    TMainItem::AddTreeDTYPRICE(m_w->AdoCOn, tao->TreeDTYPRICE->list(), m_w->curproject_code,
                               tao->cxTextEdit2->text().trimmed());
}

void TBillToolsUi::OtherFind()
{
    if (!m_w->AdoCOnohter.isOpen())
        return;
    TMainItem::AddTreeDTYPRICEO(m_w->AdoCOnohter, tao->TreeDTYPRICEO->list(), QStringLiteral("1"),
                                tao->cxTextEdit3->text().trimmed());
}

bool TBillToolsUi::OpenOther(const QString& path)
{
    QString why;
    TFrmMainProject::BusyScope busy(m_w);
    if (!TPriceReuse::OpenOther(m_w->AdoCOnohter, path, m_w->Fdbname, &why)) {
        TMessageBox::ShowMessage(why);
        return false;
    }
    m_w->CurOhterFilename = path;
    tao->dxTreeViewEdit1->setText(QFileInfo(path).fileName());
    tao->cxTextEdit3->clear();
    TMainItem::AddTreeDTYPRICEO(m_w->AdoCOnohter, tao->TreeDTYPRICEO->list(), QStringLiteral("1"), {});
    return true;
}

void TBillToolsUi::reuseFrom(bool other)
{
    TTreeList& prices = other ? tao->TreeDTYPRICEO->list() : tao->TreeDTYPRICE->list();
    TTreeNode* p = prices.focused();
    TTreeNode* t = page()->mitem().focused();
    if (!p || p->text(QStringLiteral("ISPRICE")) != QLatin1String("Y") || !t)
        return;
    if (other && !m_w->AdoCOnohter.isOpen())
        return;
    TBillPageUi* ui = TBillPageUi::of(m_w);
    if (!ui)
        return;
    TFrmMainProject::BusyScope busy(m_w);
    const TBillEditArgs a = ui->args();
    if (!TPriceReuse::Single(page()->mitem(), t, other ? m_w->AdoCOnohter : m_w->AdoCOn, other,
                             p->text(QStringLiteral("ITEM_CODE")), t->text(QStringLiteral("ITEM_CODE")), m_w->Fdbname, a))
        return;
    if (!m_w->F定额UP)
        ui->TreeMitemFocusedNodeChanged(nullptr, t);
    m_w->SetproTotal();
}

void TBillToolsUi::TreeDTYPRICEDblClick() { reuseFrom(false); }
void TBillToolsUi::TreeDTYPRICEODblClick() { reuseFrom(true); }

void TBillToolsUi::rebuildTree()
{
    TTreeList& tree = page()->mitem();
    if (m_w->F定额UP) {
        const int top = tree.focused() ? tree.focused()->absoluteIndex() : 0;
        TPriceReuse::SetFAryPitempos(FAryPitempos, tree, m_w->curproject_code, top);
        TMainItem::AddMainItem(m_w->AdoCOn, m_w->curproject_code, tree, m_w->F定额UP);
        TPriceReuse::GetFAryPitempos(FAryPitempos, tree, m_w->curproject_code);
    } else {
        TMainItem::Reloadmainitem(m_w->AdoCOn, tree, m_w->curproject_code, m_w->F定额UP);
        if (TBillPageUi* ui = TBillPageUi::of(m_w))
            ui->TreeMitemFocusedNodeChanged(nullptr, tree.focused());
    }
}

void TBillToolsUi::BatchReuse(bool other)
{
    TTreeList& prices = other ? tao->TreeDTYPRICEO->list() : tao->TreeDTYPRICE->list();
    TTreeNode* p = prices.focused();
    if (!p || p->text(QStringLiteral("ISPRICE")) != QLatin1String("Y"))
        return;
    db::Connection& src = other ? m_w->AdoCOnohter : m_w->AdoCOn;
    if (!src.isOpen())
        return;
    const QString source = p->text(QStringLiteral("ITEM_CODE"));
    if (TPriceReuse::QuotaCount(src, QStringLiteral("1"), source) == 0) {
        TMessageBox::ShowMessage(QStringLiteral("单价已经不存在请右键刷新一下"));
        return;
    }
    QStringList targets;
    if (!TFrmSelItem::ShowForm(m_w->AdoCOn, m_w->curproject_code, targets, p->text(QStringLiteral("ITEM_NAME"))))
        return;
    int Ftype1 = 0;
    if (!TFrmTaoyongType::ShowForm(Ftype1))
        return;
    TBillPageUi* ui = TBillPageUi::of(m_w);
    if (!ui)
        return;
    TFrmMainProject::BusyScope busy(m_w);
    TPriceReuse::Batch(src, other, source, targets, Ftype1, m_w->Fdbname, ui->args());
    rebuildTree();
    m_w->SetproTotal();
}

void TBillToolsUi::N204Click()
{
    if (!m_w->AdoCOnohter.isOpen())
        return;
    TBillPageUi* ui = TBillPageUi::of(m_w);
    if (!ui)
        return;
    TFrmMainProject::BusyScope busy(m_w);
    if (TPriceReuse::Auto(m_w->AdoCOnohter, tao->TreeDTYPRICEO->list(), page()->mitem(), m_w->Fdbname, ui->args()) < 0)
        return;
    m_w->RefreshAll();
    rebuildTree();
}

// ---------------------------------------------------------------------------------------------
// 查

void TBillToolsUi::BitBtn1Click()
{
    TFindBills::FindByName(m_w->AdoCOn, m_w->curproject_code, find->EdtFinditem->text(), find->CheckBox5->isChecked(),
                           find->TreeFindItem->list());
}

void TBillToolsUi::FindCommand(const QString& caption)
{
    TTreeList& list = find->TreeFindItem->list();
    db::Connection& c = m_w->AdoCOn;
    const QString& pc = m_w->curproject_code;
    auto afterDelete = [this] {
        m_w->CalcAllOwn();
        TTreeList& tree = page()->mitem();
        TMainItem::AddMainItem(m_w->AdoCOn, m_w->curproject_code, tree, m_w->F定额UP);
        tree.fullExpand();
        TBillCommands::ShowBillLayer(tree);
        m_w->SetproTotal();
    };
    if (caption == QStringLiteral("全     选")) {
        TFindBills::TickAll(list, true);
    } else if (caption == QStringLiteral("全     消")) {
        TFindBills::TickAll(list, false);
    } else if (caption == QStringLiteral("反     选")) {
        TFindBills::InvertTicks(list);
    } else if (caption == QStringLiteral("需要套定额的")) {
        TFindBills::FindUnpriced(c, pc, list);
    } else if (caption == QStringLiteral("标记颜色的")) {
        TFindBills::FindMarked(c, pc, list);
    } else if (caption == QStringLiteral("不在限价范围")) {
        TFindBills::FindOutsideLimit(c, pc, m_w->F限价提示比例1, m_w->F限价提示比例2, list);
    } else if (caption == QStringLiteral("删除已套定额")) {
        TFrmMainProject::BusyScope busy(m_w);
        if (TFindBills::DeleteQuotas(c, pc, list))
            afterDelete();
    } else if (caption == QStringLiteral("修改名称和单位")) {
        if (TFindBills::Ticked(list).isEmpty())
            return;
        QString name, unit;
        if (!TFrmInputNameUnit::ShowForm(name, unit))
            return;
        TFindBills::Rename(c, pc, list, name, unit);
        TTreeList& tree = page()->mitem();
        TMainItem::AddMainItem(c, pc, tree, m_w->F定额UP);
        tree.fullExpand();
        TBillCommands::ShowBillLayer(tree);
    } else if (caption == QStringLiteral("工程量乘以系数")) {
        double val = 1;
        QString fuhao, fangshi;
        bool clear = false;
        if (!TFrmTiaozheng::ShowForm(val, fuhao, fangshi, clear))
            return;
        TBillPageUi* ui = TBillPageUi::of(m_w);
        if (ui)
            TFindBills::AdjustTicked(page()->mitem(), list, {val, fuhao}, ui->args());
    } else if (caption == QStringLiteral("统一删除选择清单")) {
        TFrmMainProject::BusyScope busy(m_w);
        if (TFindBills::DeleteBills(c, pc, list) >= 0)
            afterDelete();
    }
}

// ---------------------------------------------------------------------------------------------
// 检

void TBillToolsUi::BitBtn31Click()
{
    TFrmMainProject::BusyScope busy(m_w);
    TMainItem::GCZJ(m_w->AdoCOn, m_w->curproject_code, check->checked(0), check->checked(1), check->checked(2),
                    check->checked(3), check->checked(4), check->checked(5));
    TMainItem::AddTreeGCZJ(m_w->AdoCOn, check->TreeGCZJ->list(), m_w->curproject_code);
    check->TreeGCZJMX->list().clear();
    if (TTreeNode* first = check->TreeGCZJ->list().first())
        check->TreeGCZJ->list().setFocused(first);
}

// ---------------------------------------------------------------------------------------------
// Bill tree and equipment grid

void TBillToolsUi::N34Click()
{
    double val = 1;
    QString fuhao, fangshi;
    bool clear = false;
    if (!TFrmTiaozheng::ShowForm(val, fuhao, fangshi, clear))
        return;
    TFindBills::Scope scope = TFindBills::Scope::Selected;
    bool withQuotas = false;
    if (fangshi == QStringLiteral("当前行")) {
        scope = TFindBills::Scope::Current;
    } else if (fangshi == QStringLiteral("所有行")) {
        scope = TFindBills::Scope::All;
        withQuotas = TMessageBox::ShowYesNo(QStringLiteral("定额行一起调整？")) == MsgResult::Yes;
    }
    TBillPageUi* ui = TBillPageUi::of(m_w);
    if (!ui)
        return;
    TFrmMainProject::BusyScope busy(m_w);
    TFindBills::AdjustTree(page()->mitem(), {val, fuhao}, scope, withQuotas, ui->args());
    m_w->SetproTotal();
}

void TBillToolsUi::N35Click()
{
    TBillPageUi* ui = TBillPageUi::of(m_w);
    if (!ui)
        return;
    const TBillEditArgs a = ui->args();
    TFrmMainProject::BusyScope busy(m_w);
    if (!TFrmPLHS::ShowForm(m_w->AdoCOn, m_w->curproject_code, m_w->LEN_QD_综合单价, m_w->LEN_QD_金额, m_w->总造价_LEN,
                            m_w->LEN_DE_工程量, m_w->LEN_DE_建安单价, m_w->LEN_DE_各项费用, m_w->LEN_GLJ_消耗量,
                            m_w->清单合价计算方式, a.利润率, a.税金率))
        return;
    TMainItem::Reloadmainitem(m_w->AdoCOn, page()->mitem(), m_w->curproject_code, m_w->F定额UP);
    // The factors, lines and totals changed: every report table is rebuilt when a report next
    // names it.
    m_w->pageReports()->SetReportFalse();
}

void TBillToolsUi::EquipmentBulk()
{
    // The bills of the equipment changed are recalculated when the command ends.
    TFrmMainProject::BusyScope busy(m_w);
    TFrmEdtSBF::ShowForm(m_w->AdoCOn);
    if (TBillPageUi* ui = TBillPageUi::of(m_w))
        ui->TreeMitemFocusedNodeChanged(nullptr, page()->mitem().focused());
}
