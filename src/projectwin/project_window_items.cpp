// Steps of the project window that belong to the bill tree and its templates. Each function is
// one step of OpenAllData or CalcAll; fill in the call where the comment stands.

#include "project_window.h"

#include "page_bills.h"

#include "bill_page_ui.h"

#include "item_tree_binding.h"
#include "item_trees.h"
#include "bill_edit.h"
#include "main_item.h"
#include "nav_de_page.h"
#include "nav_qd_page.h"
#include "project_data.h"

#include <QComboBox>
#include <QTreeView>

namespace {

// The bill layer ("清单层"): sections expanded, bills shown with their quota rows hidden. Every
// row is set, so whatever the rows showed before does not matter.
void ShowBillLayer(TTreeList& tree)
{
    TTreeUpdate update(tree);
    const int kind = tree.col(QStringLiteral("类别"));
    for (TTreeNode* n : tree.rows()) {
        TTreeNode* first = n->firstChild();
        if (n->level() > 0 && (!first || first->text(kind) == ItemTrees::K定))
            n->collapse();
        else
            n->expand();
    }
}

}  // namespace

// OpenAllData b: columns of the bill tree for F定额UP.
void TFrmMainProject::OpenStep_SetMainItemColumnVis()
{
    TTreeList& tree = m_pageBills->mitem();
    TMainItem::SetMainItemColumnVis(tree, F定额UP);
    tree.setColumnVisible(QStringLiteral("限价单价"), m_pageBills->TreeMitem限价单价Visible);
}

// OpenAllData f: the bill tree, shown down to the bill rows ("清单层").
void TFrmMainProject::OpenStep_BillTree()
{
    TTreeList& tree = m_pageBills->mitem();
    {
        // One update: the view is reset once, with the rows as they are finally shown, instead
        // of following the filling, the full expansion and the bill layer in turn (each a pass
        // of the view over every row with children).
        TTreeUpdate update(tree);
        TMainItem::AddMainItem(AdoCOn, curproject_code, tree, F定额UP);
        ShowBillLayer(tree);
    }
    if (TBillPageUi* ui = TBillPageUi::of(this))
        ui->syncLook();
}

// OpenAllData g: quota-library list and current library; bill-template list by project type.
// Picking a template opens its file in place (the editor's changes go straight to it) and
// shows its tree.
void TFrmMainProject::OpenStep_QuotaLibraryAndTemplates()
{
    AddDeCom();
    TPageBills* page = m_pageBills;
    page->onTemplateChosen = nullptr;
    QComboBox* com = page->ComQdFB;
    com->clear();
    com->addItems(TMainItem::AddComQdFB(Fxmlx));
    com->setCurrentIndex(-1);
    AdoQDcon.close();
    TMainItem::Addqdfb(AdoQDcon, page->qdfb());
    page->onTemplateChosen = [this, page](const QString& name) {
        if (name.isEmpty())
            AdoQDcon.close();
        else
            TMainItem::OpenQdFB(AdoQDcon, name);
        TMainItem::Addqdfb(AdoQDcon, page->qdfb());
    };
    // Template rows chosen on the page go in beside the focused bill, as bill rows only.
    page->Tab清->onAddRows = [this, page](AryPitem& rows) {
        BusyScope busy(this);
        TMainItem::ImportExcelTree(AdoCOn, page->mitem(), rows, F定额UP, curproject_code, Fdbname,
                                   TProjectData::Places(LEN_QD_综合单价), TProjectData::Places(LEN_QD_金额), true);
    };
}

// The quota-library list, its main library in bold, and that library in the browser. A
// double-click on a browser node applies it to the bill tree once the quota application
// installs Tab定->onApplyDeNode.
void TFrmMainProject::AddDeCom()
{
    TNavDePage* de = m_pageBills->Tab定;
    de->setConnection(&AdoDecon);
    de->AddDeCom(MainDename);
}

void TFrmMainProject::LocatDe(const QString& 定额册, const QString& DE_CODE)
{
    m_pageBills->Tab定->LocatDe(定额册, DE_CODE);
}

// CalcAll 1: quota quantities that follow their bill's quantity.
void TFrmMainProject::CalcStep01_ReDeAmount(const TCalcAllArgs& a)
{
    TMainItem::ReDeAmount(a.conn, QString(), a.LEN_DE_工程量);
}

// CalcAll 9: roll-up of the bill tree.
void TFrmMainProject::CalcStep09_LeveCalcMainitem(const TCalcAllArgs& a)
{
    TMainItem::LeveCalcMainitem(a.conn, QStringLiteral("1"), a.LEN_QD_综合单价, a.LEN_QD_金额, a.总造价_LEN);
}

// CalcAll 10: the new amounts into the bill tree, in the rows the recalculation changed: each
// read by its key when they are few, every row's values in one read of each table when they are
// many (the first recalculation of a project saved with stale totals). The tree is built again
// only when the log did not run, or rows came or went.
void TFrmMainProject::CalcStep10_Reloadmainitem(const TCalcAllArgs& a, TChangedRows& changed)
{
    TTreeList* tree = TItemTreeModel::listOf(a.TreeMitem);
    if (!tree)
        return;
    if (!changed.active() || changed.rowsAddedOrRemoved())
        TMainItem::Reloadmainitem(a.conn, *tree, QStringLiteral("1"), a.F定额UP);
    else if (changed.logged() * 8 < tree->count())
        changed.refresh(*tree, QStringLiteral("1"));
    else
        // Most rows changed (the first recalculation of a project, or one after its fees or places
        // changed): every row's values are read in table order, cheaper than the logged rows
        // through the log.
        TMainItem::ReloadAllValues(a.conn, *tree, QStringLiteral("1"), a.F定额UP);
}
