// Steps of the project window that belong to the bill tree and its templates. Each function is
// one step of OpenAllData or CalcAll; fill in the call where the comment stands.

#include "project_window.h"

#include "page_bills.h"

#include "bill_page_ui.h"

#include "item_tree_binding.h"
#include "item_trees.h"
#include "load_de_and_qd.h"
#include "bill_edit.h"
#include "main_item.h"
#include "nav_de_page.h"
#include "nav_qd_page.h"
#include "project_data.h"

#include <QComboBox>
#include <QTreeView>
#include <future>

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
    OpenedBeside* beside = m_openedBeside.get();
    {
        // One update: the view is reset once, with the rows as they are finally shown, instead
        // of following the filling, the full expansion and the bill layer in turn (each a pass
        // of the view over every row with children).
        TTreeUpdate update(tree);
        if (beside && beside->tree && beside->project == curproject_code && beside->quotasUp == F定额UP) {
            tree.takeRowsOf(*beside->tree);
        } else {
            TMainItem::AddMainItem(AdoCOn, curproject_code, tree, F定额UP);
            ShowBillLayer(tree);
        }
    }
    if (TBillPageUi* ui = TBillPageUi::of(this))
        ui->syncLook();
    KeepCurrentBill();
}

void TFrmMainProject::KeepCurrentBill(const QString& item_code)
{
    TTreeList& tree = m_pageBills->mitem();
    if (tree.focused() || tree.isEmpty())
        return;
    TTreeNode* row = nullptr;
    if (!item_code.isEmpty())
        for (TTreeNode* n : tree.rows())
            if (!TMainItem::IsQuota(n) && n->text(QStringLiteral("ITEM_CODE")) == item_code) {
                row = n;
                break;
            }
    if (!row)
        row = tree.top(0);
    for (TTreeNode* p = row->parent(); p; p = p->parent())
        p->expand();
    // The binding makes the focused row the selection, as a click on it would.
    tree.setFocused(row);
}

std::shared_ptr<TFrmMainProject::OpenedBeside> TFrmMainProject::openBeside(db::ImageReader& bytes, const QString& project,
                                                                          bool quotasUp)
{
    db::Connection& file = bytes.connection();
    // What cannot be made here is left to the steps, which make it from the working copy and
    // tell what fails.
    auto out = std::make_shared<OpenedBeside>();
    out->project = project;
    out->quotasUp = quotasUp;
    try {
        db::Statement st = file.prepare(QStringLiteral("select 定额名称 from 工程基本信息 where project_code=?"));
        st.bindAll({project});
        const QString name = st.step() ? st.text(0) : QString();
        for (const QString& known : name.isEmpty() ? QStringList() : TloadDeAndQD::LibraryNames())
            if (known.compare(name, Qt::CaseInsensitive) == 0) {
                const QString path = TloadDeAndQD::LibraryPath(known);
                out->library = std::async(std::launch::async, [path] {
                    // Nothing is shown from this thread: a library whose load told anything is
                    // left to step g, which tells it.
                    TFailuresKept kept;
                    db::Connection library = TloadDeAndQD::LoadLibrary(path, nullptr);
                    return kept.failures().empty() ? std::move(library) : db::Connection();
                });
                break;
            }
    } catch (const std::exception&) {
        // No header, or no thread: step g loads the library.
    }
    // Bills whose order the engine is free to choose are left to step f, which reads them from
    // the working copy.
    std::unique_ptr<TTreeList> tree = ItemTrees::MakeTreeMitem();
    // The quota rows on a connection of their own to the same bytes.
    const TMainItem::AnotherConnection another = [&bytes](const std::function<void(db::Connection&)>& work) {
        db::ImageReader own = bytes.another();
        if (own.isOpen())
            work(own.connection());
    };
    if (TMainItem::FillMainItem(file, project, *tree, quotasUp, true, nullptr, another) == TMainItem::Filled::Done) {
        ShowBillLayer(*tree);
        out->tree = std::move(tree);
    }
    return out;
}

// OpenAllData g: quota-library list and current library; bill-template list by project type.
// Picking a template opens its file in place (the editor's changes go straight to it) and
// shows its tree.
void TFrmMainProject::OpenStep_QuotaLibraryAndTemplates()
{
    // The library loaded beside the copy is the one AddDeCom shows, if it is the project's.
    if (m_openedBeside && m_openedBeside->library.valid()) {
        try {
            db::Connection library = m_openedBeside->library.get();
            if (library.isOpen() && !AdoDecon.isOpen())
                AdoDecon = std::move(library);
        } catch (const std::exception&) {
            // AddDeCom loads it and tells why it cannot.
        }
    }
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
