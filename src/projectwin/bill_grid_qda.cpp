#include "bill_grid_qda.h"

#include "bill_page_ui.h"
#include "copy_type.h"
#include "detail_edit.h"
#include "frm_sel_qf.h"
#include "item_tree_binding.h"
#include "item_trees.h"
#include "main_item.h"
#include "project_window.h"

#include <QToolBar>
#include <QTreeView>

TBillGridQDA::TBillGridQDA(TBillPageUi* ui, QWidget* tab) : QObject(ui), m_ui(ui)
{
    TreeQDA = TBillPageUi::MakeGrid(tab, "TreeQDA", ItemTrees::MakeTreeQDA(), ToolBarQDA);
    ToolBarQDA->setObjectName(QStringLiteral("ToolBarQDA"));
    TTreeList& l = TreeQDA->list();
    TItemTreeModel* m = TreeQDA->model();
    QStringList editable;
    for (int i = 0; i < l.columnCount(); ++i)
        if (TDetailEdit::CanEditQDA(l.columnAt(i).name))
            editable << l.columnAt(i).name;
    m->setEditableColumns(editable);
    for (const char* c : {"数量", "单价", "利润", "税金", "金额"})
        m->setNumberColumn(QString::fromUtf8(c), -1, true);
    m->setCheckColumn(QStringLiteral("取利润"));
    m->setCheckColumn(QStringLiteral("取税金"));

    connect(m, &TItemTreeModel::cellEdited, this, [this](TTreeNode* n, int col) {
        TFrmMainProject* w = m_ui->window();
        TFrmMainProject::BusyScope busy(w);
        w->TreeQDAHasChange = true;
        TDetailEdit::TreeQDAEdited(m_ui->mitem(), TreeQDA->list(), n, TreeQDA->list().columnAt(col).name,
                                   w->TreeQDAHasChange, m_ui->args());
        w->SetproTotal();
    });
    connect(TreeQDA->view(), &QTreeView::doubleClicked, this, [this](const QModelIndex& i) {
        if (TreeQDA->list().columnAt(i.column()).name != QStringLiteral("取费类别"))
            return;
        TTreeNode* n = TreeQDA->model()->nodeOf(i);
        TFrmMainProject* w = m_ui->window();
        QString no, name;
        if (!n || !TFrmSelQf::Showform(w->AdoCOn, no, name))
            return;
        TFrmMainProject::BusyScope busy(w);
        TDetailEdit::QDAFeeClass(TreeQDA->list(), n, no, name, m_ui->args());
    });

    m_ui->addTool(ToolBarQDA, "添加", [this] { ToolButton70Click(); });
    m_ui->addTool(ToolBarQDA, "删除", [this] { ToolButton71Click(); });
    m_ui->addTool(ToolBarQDA, "上移", [this] { Move(true); });
    m_ui->addTool(ToolBarQDA, "下移", [this] { Move(false); });
    m_ui->addTool(ToolBarQDA, "复制", [this] { ToolButton80Click(); });
    m_ui->addTool(ToolBarQDA, "粘贴", [this] { ToolButton81Click(); });
}

void TBillGridQDA::ToolButton70Click()
{
    TFrmMainProject* w = m_ui->window();
    TMainItem::AddItem_A_insert(w->AdoCOn, m_ui->mitem(), TreeQDA->list(), w->curproject_code);
}

void TBillGridQDA::ToolButton71Click()
{
    const int before = TreeQDA->list().count();
    TMainItem::AddItem_A_delete(m_ui->window()->AdoCOn, TreeQDA->list());
    if (TreeQDA->list().count() != before)
        m_ui->billResetAndRollup(true);
}

void TBillGridQDA::Move(bool up)
{
    if (TBillPageUi::MoveRow(TreeQDA->list(), up))
        TMainItem::SaveItem_A_order(m_ui->window()->AdoCOn, TreeQDA->list());
}

void TBillGridQDA::ToolButton80Click()
{
    TFrmMainProject* w = m_ui->window();
    const auto sel = TreeQDA->list().selection();
    if (sel.empty())
        return;
    Tcopytype::FreeFAryPde_item();
    for (TTreeNode* n : sel)
        Tcopytype::Copy清单明细构成项(w->AdoCOn, w->curproject_code, n->text(QStringLiteral("ITEM_CODE")),
                                      n->text(QStringLiteral("ID")));
}

void TBillGridQDA::ToolButton81Click()
{
    TFrmMainProject* w = m_ui->window();
    TTreeNode* bill = m_ui->leafBill();
    if (!bill)
        return;
    const QString item = bill->text(QStringLiteral("ITEM_CODE"));
    if (Tcopytype::Paste清单明细构成项(w->AdoCOn, w->curproject_code, {}, item))
        TMainItem::AddItem_A(w->AdoCOn, item, TreeQDA->list());
}
