// Steps of the full recalculation that belong to the price side, and the resource totals of the
// base-price page. Each function is one step of CalcAll; fill in the call where the comment
// stands.

#include "project_window.h"
#include "totals_state.h"

#include "calc_zj.h"
#include "main_rcj.h"
#include "page_base_prices.h"

#include <QTabWidget>

// CalcAll 2: material prices.
void TFrmMainProject::CalcStep02_calcCl(const TCalcAllArgs& a)
{
    TMainRCj::calcCl(a.conn, "1");
}

// CalcAll 3: mix prices.
void TFrmMainProject::CalcStep03_CalcHNT(const TCalcAllArgs& a)
{
    TMainRCj::CalcHNT(a.conn, "1", a.LEN_GLJ_预算价);
}

// CalcAll 4: machine-shift prices.
void TFrmMainProject::CalcStep04_CalcJX(const TCalcAllArgs& a)
{
    TMainRCj::CalcJX(a.conn, "1", a.FJxBBXs, a.LEN_GLJ_预算价);
}

// CalcAll 5: resource lines and the labour, material and machine unit prices of all quotas.
void TFrmMainProject::CalcStep05_CalcitemRCJ(const TCalcAllArgs& a)
{
    TcalcZJ::CalcitemRCJ(a.conn, "1", a.LEN_DE_各项费用, "", "");
}

// CalcAll 6: fee formulas of all quotas.
void TFrmMainProject::CalcStep06_CalcitemFXB_JXgongshi(const TCalcAllArgs& a)
{
    TcalcZJ::CalcitemFXB_JXgongshi(a.conn, a.LEN_DE_各项费用, a.LEN_DE_建安单价, a.计划利润率, a.税金综合税率, "1",
                                   "", "");
}

// CalcAll 7: fee formulas of the composition items.
void TFrmMainProject::CalcStep07_CalcAFXB_JXgongshi(const TCalcAllArgs& a)
{
    TcalcZJ::CalcAFXB_JXgongshi(a.conn, a.LEN_DE_各项费用, a.LEN_DE_建安单价, a.计划利润率, a.税金综合税率, "1",
                                "", "");
}

// CalcAll 8: quota totals into their bills.
void TFrmMainProject::CalcStep08_calcDeToQd(const TCalcAllArgs& a)
{
    TcalcZJ::calcDeToQd(a.conn, a.LEN_QD_综合单价, a.LEN_QD_金额, "1", "", a.清单合价计算方式, true);
}

// AddRCJ: resource totals, then the list of the active base-price tab.
void TFrmMainProject::AddRCJ_Step()
{
    ResourceTotals();
    // The list is filled for the page shown: entering the page fills it (PageMainChange).
    if (PageMain && PageMain->currentWidget() == tabGLJ)
        m_pageRcj->FillActive();
}

void TFrmMainProject::ResourceTotals()
{
    if (!AdoCOn.isOpen())
        return;
    // The totals follow from the lines, quotas and places alone, all counted by the change log:
    // with none of them written since, they stand (a second pass of the whole project on every
    // visit of the report page).
    if (TTotalsState::counted(AdoCOn) == m_rcjTotalsAt && LEN_GLJ_消耗量 == m_rcjTotalsPlaces)
        return;
    {
        // Resource totals are derived from the lines as they stand: they change no total.
        TTotalsState::Derived derived(AdoCOn);
        TMainRCj::SetTotalAmount(AdoCOn, curproject_code, LEN_GLJ_消耗量);
    }
    m_rcjTotalsAt = TTotalsState::counted(AdoCOn);
    m_rcjTotalsPlaces = LEN_GLJ_消耗量;
}
