// Steps of the project window that belong to the bill tree and its templates. Each function is
// one step of OpenAllData or CalcAll; fill in the call where the comment stands.

#include "project_window.h"

#include "page_bills.h"

#include <QTreeView>

// OpenAllData b: columns of the bill tree for F定额UP.
void TFrmMainProject::OpenStep_SetMainItemColumnVis()
{
    // TMainItem::SetMainItemColumnVis(TreeMitem, F定额UP);
}

// OpenAllData f: the bill tree, fully expanded, then shown down to the bill rows ("清单层").
void TFrmMainProject::OpenStep_BillTree()
{
    // TMainItem::AddMainItem(AdoCOn, curproject_code, TreeMitem, F定额UP);
    // full expansion, then the "清单层" command of the bill page.
}

// OpenAllData g: quota-library list and current library; bill-template list by project type.
void TFrmMainProject::OpenStep_QuotaLibraryAndTemplates()
{
    // AddDeCom();
    // TMainItem::AddComQdFB(AdoCOn, AdoQDcon, ComQdFB, TreeQdFB, Fxmlx);
}

// CalcAll 1: quota quantities that follow their bill's quantity.
void TFrmMainProject::CalcStep01_ReDeAmount(const TCalcAllArgs&)
{
    // TMainItem::ReDeAmount(a.conn, "", a.LEN_DE_工程量);
}

// CalcAll 9: roll-up of the bill tree.
void TFrmMainProject::CalcStep09_LeveCalcMainitem(const TCalcAllArgs&)
{
    // TMainItem::LeveCalcMainitem(a.conn, "1", a.LEN_QD_综合单价, a.LEN_QD_金额, a.总造价_LEN);
}

// CalcAll 10: the new amounts into the bill tree.
void TFrmMainProject::CalcStep10_Reloadmainitem(const TCalcAllArgs&)
{
    // TMainItem::Reloadmainitem(a.conn, a.TreeMitem, "1", a.F定额UP);
}
