#include "bill_grid_qdde.h"

#include "band_header.h"
#include "bill_page_ui.h"
#include "copy_type.h"
#include "detail_edit.h"
#include "frm_sel_qf.h"
#include "item_tree_binding.h"
#include "item_trees.h"
#include "main_item.h"
#include "main_rcj.h"
#include "project_window.h"
#include "quota_apply.h"

#include <QToolBar>
#include <QTreeView>

TBillGridQDDE::TBillGridQDDE(TBillPageUi* ui, QWidget* tab) : QObject(ui), m_ui(ui)
{
    TreeQDDE = TBillPageUi::MakeGrid(tab, "TreeQDDE", ItemTrees::MakeTreeQDDE(), ToolBarQDDE);
    TTreeList& l = TreeQDDE->list();
    TItemTreeModel* m = TreeQDDE->model();
    QStringList editable;
    for (int i = 0; i < l.columnCount(); ++i)
        if (TDetailEdit::CanEditQDDE(l.columnAt(i).name))
            editable << l.columnAt(i).name;
    m->setEditableColumns(editable);
    for (const char* c : {"工程量", "建安单价", "建安费", "人工费", "材料费", "机械费"})
        m->setNumberColumn(QString::fromUtf8(c), -1, true);
    m->setCheckColumn(QStringLiteral("锁定定额名称"));
    for (const char* c : {"填清单量", "调整状态", "综合单价", "工料机合计", "其他工程费合计", "规费", "企业管理费", "利润",
                          "税金", "工程项目"})
        l.setColumnVisible(QString::fromUtf8(c), false);

    // 定额编号, 定额名称 and 定额单位 stay on the left while the other columns scroll.
    m_ui->TreeQDDEFixed = (new TFrozenColumns(TreeQDDE->view(), 3))->view();

    connect(m, &TItemTreeModel::cellEdited, this, [this](TTreeNode* n, int col) {
        TFrmMainProject* w = m_ui->window();
        TFrmMainProject::BusyScope busy(w);
        w->TreeQDDEHasChange = true;
        TTreeNode* bill = m_ui->mitem().focused() ? m_ui->mitem().focused() : m_ui->mitem().first();
        TDetailEdit::TreeQDDEEdited(m_ui->mitem(), bill, TreeQDDE->list(), n, TreeQDDE->list().columnAt(col).name,
                                    w->TreeQDDEHasChange, m_ui->args());
        w->SetproTotal();
    });
    // The fee class: a double click on its cell opens the picker.
    connect(TreeQDDE->view(), &QTreeView::doubleClicked, this, [this](const QModelIndex& i) {
        if (TreeQDDE->list().columnAt(i.column()).name != QStringLiteral("取费类别"))
            return;
        TTreeNode* n = TreeQDDE->model()->nodeOf(i);
        TFrmMainProject* w = m_ui->window();
        QString no, name;
        if (!n || !TFrmSelQf::Showform(w->AdoCOn, no, name))
            return;
        TFrmMainProject::BusyScope busy(w);
        TDetailEdit::QDDEFeeClass(m_ui->mitem(), TreeQDDE->list(), n, no, name, m_ui->args());
        w->SetproTotal();
    });

    m_ui->addTool(ToolBarQDDE, "补定", [this] { ToolButton62Click(); });
    m_ui->addTool(ToolBarQDDE, "删除", [this] { ToolButton63Click(); });
    m_ui->addTool(ToolBarQDDE, "上移", [this] { Move(true); });
    m_ui->addTool(ToolBarQDDE, "下移", [this] { Move(false); });
    m_ui->addTool(ToolBarQDDE, "复制", [this] { ToolButton66Click(); });
    m_ui->addTool(ToolBarQDDE, "粘贴", [this] { ToolButton67Click(); });
    m_ui->addTool(ToolBarQDDE, "标准换算", [this] { ToolButton69Click(); });
}

void TBillGridQDDE::ToolButton62Click()
{
    TFrmMainProject* w = m_ui->window();
    TMainItem::AddDeNodeDown(w->AdoCOn, m_ui->mitem(), TreeQDDE->list(), w->F定额UP, w->curproject_code, true);
}

void TBillGridQDDE::ToolButton63Click()
{
    TFrmMainProject* w = m_ui->window();
    const int before = TreeQDDE->list().count();
    TMainItem::deleteqddeNode(w->AdoCOn, TreeQDDE->list(), w->curproject_code);
    if (TreeQDDE->list().count() != before)
        m_ui->billResetAndRollup(false);
}

void TBillGridQDDE::Move(bool up)
{
    TFrmMainProject* w = m_ui->window();
    if (TBillPageUi::MoveRow(TreeQDDE->list(), up))
        TMainItem::SaveqddeorderID(w->AdoCOn, TreeQDDE->list(), w->curproject_code);
}

void TBillGridQDDE::ToolButton66Click()
{
    TFrmMainProject* w = m_ui->window();
    const auto sel = TreeQDDE->list().selection();
    if (sel.empty())
        return;
    Tcopytype::FreeFAryPde_item();
    for (TTreeNode* n : sel)
        Tcopytype::Copy清单定额(w->AdoCOn, w->curproject_code, n->text(QStringLiteral("ITEM_CODE")),
                                n->text(QStringLiteral("ID")), w->Fdbname);
}

void TBillGridQDDE::ToolButton67Click()
{
    TFrmMainProject* w = m_ui->window();
    TTreeNode* bill = m_ui->leafBill();
    if (!bill)
        return;
    const QString item = bill->text(QStringLiteral("ITEM_CODE"));
    if (!Tcopytype::Paste清单定额(w->AdoCOn, w->curproject_code, {}, item, w->Fdbname, false))
        return;
    for (auto* merge : {&TMainRCj::hebingRg, &TMainRCj::hebingCL, &TMainRCj::hebingJX, &TMainRCj::hebingjx13})
        merge(w->AdoCOn, w->curproject_code, w->MainDe);
    w->CalcAllOwn();
    TMainItem::AddItem_de(w->AdoCOn, item, TreeQDDE->list());
    w->SetproTotal();
}

void TBillGridQDDE::ToolButton69Click()
{
    if (TQuotaApply* qa = m_ui->window()->quotaApply())
        qa->StandardConversion();
}
