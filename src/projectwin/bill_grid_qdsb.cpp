#include "bill_grid_qdsb.h"

#include "bill_page_ui.h"
#include "copy_type.h"
#include "detail_edit.h"
#include "item_tree_binding.h"
#include "item_trees.h"
#include "main_item.h"
#include "message_box.h"
#include "project_window.h"
#include "public_var.h"

#include <QToolBar>
#include <QTreeView>

TBillGridQDSB::TBillGridQDSB(TBillPageUi* ui, QWidget* tab) : QObject(ui), m_ui(ui)
{
    TreeQDSB = TBillPageUi::MakeGrid(tab, "TreeQDSB", ItemTrees::MakeTreeQDSB(), ToolBar设备计算);
    ToolBar设备计算->setObjectName(QStringLiteral("ToolBar设备计算"));
    TTreeList& l = TreeQDSB->list();
    TItemTreeModel* m = TreeQDSB->model();
    QStringList editable;
    for (int i = 0; i < l.columnCount(); ++i)
        if (TDetailEdit::CanEditQDSB(l.columnAt(i).name))
            editable << l.columnAt(i).name;
    m->setEditableColumns(editable);
    for (const char* c : {"设备原价", "合价", "数量", "运杂费率", "运杂费", "保险费率", "保险费", "安装费率", "安装费",
                          "非安装费率", "非安装费"})
        m->setNumberColumn(QString::fromUtf8(c), -1, true);
    for (const char* c : {"运杂费率", "保险费率", "安装费率", "非安装费率"})
        if (l.columnIndex(QString::fromUtf8(c)) >= 0)
            l.setColumnCaption(QString::fromUtf8(c), QString::fromUtf8(c) + QStringLiteral("%"));

    connect(m, &TItemTreeModel::cellEdited, this, [this](TTreeNode* n, int) {
        TFrmMainProject* w = m_ui->window();
        TFrmMainProject::BusyScope busy(w);
        w->TreeQDSBHasChange = true;
        TDetailEdit::TreeQDSBEdited(m_ui->mitem(), TreeQDSB->list(), n, w->TreeQDSBHasChange, m_ui->args());
        w->SetproTotal();
    });

    m_ui->addTool(ToolBar设备计算, "添加", [this] { ToolButton74Click(); });
    m_ui->addTool(ToolBar设备计算, "删除", [this] { ToolButton75Click(); });
    m_ui->addTool(ToolBar设备计算, "上移", [this] { Move(true); });
    m_ui->addTool(ToolBar设备计算, "下移", [this] { Move(false); });
    m_ui->addTool(ToolBar设备计算, "复制", [this] { ToolButton82Click(); });
    m_ui->addTool(ToolBar设备计算, "粘贴", [this] { ToolButton83Click(); });
    // Comes with the equipment bulk edit.
    m_ui->addTool(ToolBar设备计算, "批量调整", [] {})->setEnabled(false);
}

void TBillGridQDSB::ToolButton74Click()
{
    TFrmMainProject* w = m_ui->window();
    if (TTreeNode* bill = m_ui->leafBill())
        TMainItem::Newitemqdsb(w->AdoCOn, w->curproject_code, bill->text(QStringLiteral("ITEM_CODE")), TreeQDSB->list());
}

void TBillGridQDSB::ToolButton75Click()
{
    TFrmMainProject* w = m_ui->window();
    TTreeNode* n = TreeQDSB->list().focused();
    if (!n || TMessageBox::ShowYesNo(QStringLiteral("确定删除")) != MsgResult::Yes)
        return;
    TPublicVar::ExeCuteSQL(w->AdoCOn, QStringLiteral("delete from 清单设备表 where project_code=? and item_code=? and Id=?"),
                           {w->curproject_code, n->text(QStringLiteral("ITEM_CODE")), n->text(QStringLiteral("ID"))});
    TreeQDSB->list().remove(n);
    m_ui->billResetAndRollup(true);
}

void TBillGridQDSB::Move(bool up)
{
    if (TBillPageUi::MoveRow(TreeQDSB->list(), up))
        TMainItem::saveitemqdsborder(m_ui->window()->AdoCOn, TreeQDSB->list());
}

void TBillGridQDSB::ToolButton82Click()
{
    TFrmMainProject* w = m_ui->window();
    const auto sel = TreeQDSB->list().selection();
    if (sel.empty())
        return;
    Tcopytype::FreeFAryPde_item();
    for (TTreeNode* n : sel)
        Tcopytype::Copy清单设备表(w->AdoCOn, w->curproject_code, n->text(QStringLiteral("ITEM_CODE")),
                                  n->text(QStringLiteral("ID")));
}

void TBillGridQDSB::ToolButton83Click()
{
    TFrmMainProject* w = m_ui->window();
    TTreeNode* bill = m_ui->leafBill();
    if (!bill)
        return;
    const QString item = bill->text(QStringLiteral("ITEM_CODE"));
    if (Tcopytype::Paste清单设备表(w->AdoCOn, w->curproject_code, {}, item))
        TMainItem::AddITEMsb(w->AdoCOn, item, TreeQDSB->list());
}
