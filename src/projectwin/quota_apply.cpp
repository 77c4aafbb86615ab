/*
 * Puts quotas from the open quota library into the bill tree or the quota grid, and keeps the
 * resource lines of the focused quota shown and editable. The constructor does the wiring, and the
 * other methods run from the callbacks it sets. A quota comes in by double-click, by the drop-down
 * box or by a number typed over a row; each way has TdiaoDE::Diaode fill a TDelist, passes it to
 * applyList and then refills the resource lines. F定额UP picks the layout: quotas as rows of the
 * bill tree, or in the grid m_qdde below it. Storing is left to TMainItem, under a BusyScope whose
 * end lets the window follow the changes.
 */
#include "quota_apply.h"

#include "bill_page_ui.h"
#include "bill_tree_delegate.h"

#include "dehs_hooks.h"
#include "diao_de.h"
#include "frm_bccl.h"
#include "frm_dxy.h"
#include "frm_sel_cl.h"
#include "frm_sel_hnt.h"
#include "frm_sel_jx.h"
#include "frm_sel_qtf.h"
#include "frm_sel_rg.h"
#include "frm_sel_type.h"
#include "item_tree_binding.h"
#include "item_trees.h"
#include "main_item.h"
#include "message_box.h"
#include "nav_de_page.h"
#include "page_bills.h"
#include "page_de_rcj.h"
#include "page_fee_params.h"
#include "project_data.h"
#include "project_window.h"
#include "public_var.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The 编号 cell of the bill tree: a plain text editor with a drop-down button that opens the
// quota-number box below the cell.
}  // namespace

// The window's TBillPageUi must exist before this runs, because the quota grid is taken from it.
// The object is a child of the window, so Qt deletes it together with the window.
TQuotaApply::TQuotaApply(TFrmMainProject* w) : QObject(w), m_w(w)
{
    TPageBills* bills = w->pageBills();
    m_qdde = &TBillPageUi::of(w)->TreeQDDE->list();

    // The page "定额人材机".
    m_page = new TPageDeRcj(bills->Tab人材机);
    // A widget holds one layout only, so one already on the tab is reused and a new one is made
    // just when there is none.
    QLayout* lay = bills->Tab人材机->layout();
    if (!lay)
        lay = new QVBoxLayout(bills->Tab人材机);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(m_page);
    m_page->onAdd = [this](int kind) { AddRcj(kind); };
    m_page->onDelete = [this] { DeleteRcj(); };
    m_page->onStandardConversion = [this] { StandardConversion(); };
    // The grid is refilled by these commands: they run once the view has finished with the
    // editor or button that started them.
    m_page->onNameButton = [this](int kind) {
        QMetaObject::invokeMethod(this, [this, kind] { NameButton(kind); }, Qt::QueuedConnection);
    };
    m_page->onEdited = [this](TTreeNode* n, const QString& column) {
        // Set at once, not in the queued call: a grid refresh posted by CommandEnded may run
        // first, and it leaves the grids alone while this flag stands. Without it the edited line
        // could be refilled before it is stored.
        m_w->TreeQDDErcjHasChange = true;
        QMetaObject::invokeMethod(this, [this, n, column] {
            // The grid may have been refilled since the edit was queued, which would leave n
            // dangling. The pointer is therefore only compared with the rows present now, and used
            // once it is found among them. If it is gone there is nothing to store, and the flag
            // is cleared so that refreshes go on.
            for (TTreeNode* r : m_page->rcj().rows())
                if (r == n) {
                    RcjEdited(n, column);
                    return;
                }
            m_w->TreeQDDErcjHasChange = false;
        }, Qt::QueuedConnection);
    };

    // The quota-number box, a drop-down of the 编号 cell.
    EdtDe_noPopup = new QFrame(bills, Qt::Popup);
    EdtDe_noPopup->setObjectName(QStringLiteral("EdtDe_noPopup"));
    EdtDe_noPopup->setFrameShape(QFrame::Box);
    auto* pl = new QVBoxLayout(EdtDe_noPopup);
    pl->setContentsMargins(1, 1, 1, 1);
    EdtDe_no = new QLineEdit(EdtDe_noPopup);
    EdtDe_no->setObjectName(QStringLiteral("EdtDe_no"));
    EdtDe_no->setPlaceholderText(QStringLiteral("定额编号"));
    pl->addWidget(EdtDe_no);
    connect(EdtDe_no, &QLineEdit::returnPressed, this, [this] {
        // The text is taken and the popup closed before the number is applied, since applying can
        // bring up a message box.
        const QString text = EdtDe_no->text();
        EdtDe_noPopup->hide();
        EdtDe_noEnter(text);
    });

    // The browser's double-click.
    bills->Tab定->onApplyDeNode = [this](TTreeList& tree, TTreeNode* node) { ApplyDeNode(tree, node); };

    // The bill tree: its 编号 cell drops the quota-number box down, and a number typed over a
    // quota row is applied through the bill page's edit pipeline, which saves the row after.
    TTreeList& mitem = bills->mitem();
    if (TBillPageUi* ui = TBillPageUi::of(w)) {
        ui->delegate->onPlainEditor = [this, &mitem](QWidget* editor, const QModelIndex& index) {
            // The hook is called for plain editors of the tree, so other columns and editors that
            // are not line edits are passed over here.
            auto* e = qobject_cast<QLineEdit*>(editor);
            if (!e || index.column() != mitem.columnIndex(QStringLiteral("编号")))
                return;
            QAction* drop = e->addAction(e->style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
            drop->setObjectName(QStringLiteral("EdtDe_noDrop"));
            QTreeView* view = m_w->pageBills()->TreeMitem;
            QObject::connect(drop, &QAction::triggered, e, [this, view, index] {
                // visualRect is in viewport coordinates while the popup is a window of its own, so
                // the corner is mapped to the screen and only the size is kept.
                const QRect r = view->visualRect(index);
                ShowDeNoBox(QRect(view->viewport()->mapToGlobal(r.topLeft()), r.size()));
            });
        };
        ui->applyQuota = [this](TTreeNode* row) { return QuotaNumberEdited(row); };
    }
    // The handler already installed is kept and called first; replacing it would cut off whatever
    // else follows the bill tree's focus.
    auto previous = mitem.onFocusedNodeChanged;
    mitem.onFocusedNodeChanged = [this, previous](TTreeNode* from, TTreeNode* to) {
        if (previous)
            previous(from, to);
        // With quotas in the tree the focused row decides the resource lines. In the other layout
        // the quota grid's own focus handler fills them, so all that is left here is to empty them
        // when that grid has no focused row.
        if (m_w->F定额UP)
            FillRcj();
        else if (!m_qdde->focused())
            m_page->rcj().clear();  // a bill without quotas: its grid's focus did not move
    };
    m_qdde->onFocusedNodeChanged = [this](TTreeNode*, TTreeNode* to) { QuotaGridFocusChanged(to); };
    installPickers();
}

TQuotaApply::~TQuotaApply() = default;

TTreeList& TQuotaApply::quotaGrid() const { return *m_qdde; }

// Used in the layout with a separate quota grid: shows the resource lines of the given quota,
// found by its ITEM_CODE and ID. A null row empties the list, so lines of an earlier quota do not
// stay on show.
void TQuotaApply::QuotaGridFocusChanged(TTreeNode* focused)
{
    if (!focused) {
        m_page->rcj().clear();
        return;
    }
    TMainItem::AddDe_CRJ_amount(m_w->AdoCOn, m_page->rcj(), m_w->curproject_code,
                                focused->text(QStringLiteral("ITEM_CODE")), focused->text(QStringLiteral("ID")));
}

// Nothing is cached: the fee page's row is parsed at each call, so a command works with the rate
// the page holds at that moment. The name must be UTF-8 and match the row's name there.
double TQuotaApply::rate(const char* name) const
{
    return TPublicVar::StrToFloat(m_w->pageFeeParams()->rowText(QString::fromUtf8(name)));
}

// Gives TMainItem the dialogs it opens for picking resources, so that it need not know the forms.
// The lambdas capture nothing and so do not depend on this object's lifetime.
void TQuotaApply::installPickers()
{
    TMainItem::TRcjPickers& p = TMainItem::RcjPickers();
    p.SelRG = [](db::Connection& c, const QString& pc, QString& de, QString& code, QString& unit) {
        // The form takes more values than the hook carries; the extra ones go into locals and are
        // dropped.
        QString no, name, ysj;
        return TFrmSelRG::ShowForm(c, pc, de, code, no, name, unit, ysj);
    };
    p.SelCL = [](db::Connection& c, const QString& pc, AryPRCJ& picks) { return TFrmSelCl::ShowForm(c, pc, picks); };
    p.BCCL = [](db::Connection& c, const QString& pc, QString& de, QString& code, QString& unit) {
        QString no, name, spec;
        double ysj = 0;
        return TFrmBCCL::ShowForm(c, pc, de, code, no, name, unit, spec, ysj, true);
    };
    p.SelHNT = [](db::Connection& c, const QString& lib, const QString& pc, QString& de, QString& code, QString& type) {
        return TFrmSelHNT::Showform(c, lib, pc, de, code, type, true, true, true);
    };
    p.SelJX = [](db::Connection& c, const QString& pc, const QString& lib, AryPRCJ& picks) {
        return TFrmSelJX::ShowForm(c, pc, lib, picks, QString());
    };
    p.SelQT = [](db::Connection& c, const QString& pc, const QString& lib, QString& de, QString& code, QString& unit) {
        return TFrmSelQtf::ShowForm(c, pc, lib, de, code, unit);
    };
    p.SelType = [](QString& type) { return TFrmSelType::ShowForm(type); };
    p.DXY = [](QString& de, QString& code, double& amount, AryPRCJ& list) {
        return TFrmDXY::ShowForm(de, code, amount, list);
    };
}

// Writes the looked-up quota into row, which must not be null because its ITEM_CODE and ID tell
// where the data goes. The list is freed here, so callers must not use it afterwards.
bool TQuotaApply::applyList(TDelist& list, TTreeNode* row, TTreeNode* billRow)
{
    TFrmMainProject* w = m_w;
    TPageBills* bills = w->pageBills();
    TMainItem::DiaoPRICEDe(w->AdoDecon, w->AdoCOn, bills->mitem(), *m_qdde, list, w->curproject_code,
                           row->text(QStringLiteral("ITEM_CODE")), w->MainDe, bills->Tab定->ComDe->currentText(),
                           w->LEN_GLJ_消耗量, w->LEN_DE_各项费用, w->LEN_DE_建安单价, w->LEN_QD_综合单价, w->LEN_QD_金额,
                           w->总造价_LEN, w->清单合价计算方式, rate("计划利润率"), rate("税金综合税率"), row, billRow,
                           w->F定额UP, row->text(QStringLiteral("ID")));
    TPublicVar::Freedelist(list);
    w->SetproTotal();
    return true;
}

// Applies a node double-clicked in the library browser. Nodes without a DE_CODE are ignored, as is
// a double-click while another page is shown or no bill-tree row is focused.
void TQuotaApply::ApplyDeNode(TTreeList&, TTreeNode* node)
{
    TFrmMainProject* w = m_w;
    TPageBills* bills = w->pageBills();
    TTreeList& mitem = bills->mitem();
    if (!node || node->text(QStringLiteral("DE_CODE")).isEmpty() || w->PageMain->currentWidget() != w->Tabzaojiashu ||
        !mitem.focused())
        return;
    TFrmMainProject::BusyScope busy(w);
    TWaitScope wait(w);
    TDelist list;
    // The lookup comes before the row is added: when Diaode returns false, no empty quota row is
    // left behind.
    if (!TdiaoDE::Diaode(w->AdoDecon, node->text(QStringLiteral("DE_NO")), node->text(QStringLiteral("ZJ_CODE")),
                         node->text(QStringLiteral("DE_CODE")), bills->Tab定->ComDe->currentText(), list, true,
                         node->text(QStringLiteral("cxTreeListIsJX"))))
        return;
    TTreeNode* row = nullptr;
    TTreeNode* billRow = nullptr;
    // In the tree layout the new row's parent is its bill. In the grid layout the focused tree row
    // is itself the bill, and the new row is made in m_qdde.
    if (w->F定额UP) {
        row = TMainItem::AddDeNode(w->AdoCOn, mitem, w->curproject_code, true);
        billRow = row ? row->parent() : nullptr;
    } else {
        billRow = mitem.focused();
        row = TMainItem::AddDeNodeDown(w->AdoCOn, mitem, *m_qdde, false, w->curproject_code, false);
    }
    if (!row)
        return;
    applyList(list, row, billRow);
    if (w->F定额UP) {
        mitem.setFocused(row);
        FillRcj();
    } else {
        TMainItem::ReloadItem_de(w->AdoCOn, *m_qdde, row);
        m_qdde->setFocused(row);
        // Called directly, after applyList has stored the quota, so the list does not depend on
        // setFocused reporting a change.
        QuotaGridFocusChanged(row);
    }
}

// Adds a new quota row for a number entered in the drop-down box. Blank input or an empty library
// choice does nothing. The number is looked up before the page and focus are tested, so an unknown
// one is reported even where no row could be added.
void TQuotaApply::EdtDe_noEnter(const QString& input)
{
    TFrmMainProject* w = m_w;
    TPageBills* bills = w->pageBills();
    const QString text = input.trimmed();
    if (text.isEmpty() || bills->Tab定->ComDe->currentText().isEmpty())
        return;
    QString de_no, zj, code;
    if (!TdiaoDE::FindDe(w->AdoDecon, text, de_no, zj, code)) {
        TMessageBox::ShowMessage(QStringLiteral("定额编号 ") + text + QStringLiteral(" 不存在！"));
        return;
    }
    TTreeList& mitem = bills->mitem();
    // Quota rows are made in the bill tree only: with the quota grid layout there is nothing to
    // apply to, so the conversions are not asked either.
    if (w->PageMain->currentWidget() != w->Tabzaojiashu || !mitem.focused() || !w->F定额UP)
        return;
    TFrmMainProject::BusyScope busy(w);
    TWaitScope wait(w);
    TDelist list;
    if (!TdiaoDE::Diaode(w->AdoDecon, de_no, zj, code, bills->Tab定->ComDe->currentText(), list, true, QString()))
        return;
    TTreeNode* row = TMainItem::AddDeNode(w->AdoCOn, mitem, w->curproject_code, true);
    if (!row)
        return;
    applyList(list, row, row->parent());
    mitem.setFocused(row);
    FillRcj();
}

// Applies the number typed into an existing quota row, overwriting that row instead of adding one.
// True means the quota was applied; false means the number was empty or not found, the library is
// closed, or Diaode returned false. No message is shown here for an unknown number.
bool TQuotaApply::QuotaNumberEdited(TTreeNode* row)
{
    TFrmMainProject* w = m_w;
    TPageBills* bills = w->pageBills();
    TTreeList& mitem = bills->mitem();
    TFrmMainProject::BusyScope busy(w);
    QString de_no, zj, code;
    const QString typed = row->text(QStringLiteral("编号")).trimmed();
    if (w->AdoDecon.isOpen() && !typed.isEmpty() && TdiaoDE::FindDe(w->AdoDecon, typed, de_no, zj, code)) {
        TDelist list;
        if (TdiaoDE::Diaode(w->AdoDecon, de_no, zj, code, bills->Tab定->ComDe->currentText(), list, true, QString())) {
            TWaitScope wait(w);
            applyList(list, row, row->parent());
            mitem.setFocused(row);
            FillRcj();
            return true;
        }
    }
    return false;
}

void TQuotaApply::ShowDeNoBox(const QRect& below)
{
    EdtDe_no->clear();
    // The box is as wide as the cell but at least 120 pixels: a cell of 80 gives 120, one of 200
    // gives 200. The 4 extra pixels of height leave room for the margins and the frame.
    EdtDe_noPopup->resize(qMax(below.width(), 120), EdtDe_no->sizeHint().height() + 4);
    // QRect::bottomLeft lies on the last pixel row inside the cell: with top 100 and height 20 the
    // box starts at 119, so no gap shows between them.
    EdtDe_noPopup->move(below.bottomLeft());
    EdtDe_noPopup->show();
    EdtDe_no->setFocus();
}

// Used in the tree layout, where the focused row can be a bill as well as a quota. A bill, or no
// focus at all, empties the resource list.
void TQuotaApply::FillRcj()
{
    TTreeList& mitem = m_w->pageBills()->mitem();
    TTreeNode* f = mitem.focused();
    if (f && TMainItem::IsQuota(f))
        TMainItem::AddDe_CRJ_amount(m_w->AdoCOn, m_page->rcj(), m_w->curproject_code, f->text(QStringLiteral("ITEM_CODE")),
                                    f->text(QStringLiteral("ID")));
    else
        m_page->rcj().clear();
}

TMainItem::TRcjCalcArgs TQuotaApply::RcjCalcArgs() const
{
    TMainItem::TRcjCalcArgs a;
    a.LEN_GLJ_消耗量 = m_w->LEN_GLJ_消耗量;
    a.LEN_DE_各项费用 = m_w->LEN_DE_各项费用;
    a.LEN_DE_建安单价 = m_w->LEN_DE_建安单价;
    a.LEN_QD_综合单价 = m_w->LEN_QD_综合单价;
    a.LEN_QD_金额 = m_w->LEN_QD_金额;
    a.总造价_LEN = m_w->总造价_LEN;
    a.清单合价计算方式 = m_w->清单合价计算方式;
    a.计划利润率 = rate("计划利润率");
    a.税金综合税率 = rate("税金综合税率");
    a.F定额UP = m_w->F定额UP;
    // Tells TMainItem whether the end of this command will bring the prices current by itself.
    // That holds only with real-time calculation on, no NeedCalc pending and the bill page shown.
    a.pricesFollow = m_w->BringsCurrentAtCommandEnd();
    return a;
}

// The kind is the number the page passes to onAdd; one outside 0 to 5 adds nothing. Kinds 3 to 5
// also pass the main library's name, as their dialogs choose from a library.
void TQuotaApply::AddRcj(int kind)
{
    TFrmMainProject* w = m_w;
    TTreeList& mitem = w->pageBills()->mitem();
    TTreeList& rcj = m_page->rcj();
    TFrmMainProject::BusyScope busy(w);
    const QString& pc = w->curproject_code;
    switch (kind) {
    case 0: TMainItem::TreeMitemdERCJAddRG(w->AdoCOn, mitem, *m_qdde, rcj, w->F定额UP, pc); break;
    case 1: TMainItem::TreeMitemdERCJAddCL(w->AdoCOn, mitem, *m_qdde, rcj, w->F定额UP, pc); break;
    case 2: TMainItem::TreeMitemdERCJBCCL(w->AdoCOn, mitem, *m_qdde, rcj, w->F定额UP, pc); break;
    case 3: TMainItem::TreeMitemdERCJAddHNT(w->AdoCOn, mitem, *m_qdde, rcj, w->MainDename, w->F定额UP, pc); break;
    case 4: TMainItem::TreeMitemdERCJAddJX(w->AdoCOn, mitem, *m_qdde, rcj, w->MainDename, w->F定额UP, pc); break;
    case 5: TMainItem::TreeMitemdERCJAddQT(w->AdoCOn, mitem, *m_qdde, rcj, w->MainDename, w->F定额UP, pc); break;
    default: break;
    }
}

void TQuotaApply::DeleteRcj()
{
    TFrmMainProject* w = m_w;
    TFrmMainProject::BusyScope busy(w);
    TMainItem::TreePriceListDERCJDelNode(w->AdoCOn, w->pageBills()->mitem(), *m_qdde, m_page->rcj(),
                                         RcjCalcArgs());
    w->SetproTotal();
}

void TQuotaApply::StandardConversion()
{
    TFrmMainProject* w = m_w;
    QString ic, id;
    // CurrentQuota finds the quota for the layout in use and fills ic and id. Without one the
    // method returns before the BusyScope, so no command is started.
    if (!TMainItem::CurrentQuota(w->pageBills()->mitem(), *m_qdde, w->F定额UP, ic, id))
        return;
    TFrmMainProject::BusyScope busy(w);
    TMainItem::ShowDeHs(w->AdoCOn, w->curproject_code, ic, id, w->pageBills()->mitem(), *m_qdde, m_page->rcj(), w->F定额UP,
                        QStringLiteral("是"), w->LEN_GLJ_消耗量, w->LEN_DE_各项费用, w->LEN_DE_建安单价, w->LEN_QD_综合单价,
                        w->LEN_QD_金额, w->清单合价计算方式, w->总造价_LEN, rate("计划利润率"), rate("税金综合税率"));
    w->SetproTotal();
}

void TQuotaApply::NameButton(int kind)
{
    TFrmMainProject* w = m_w;
    TFrmMainProject::BusyScope busy(w);
    TMainItem::TreeMitemdERCJITEM_NAMEClick(w->AdoDecon, w->AdoCOn, w->pageBills()->mitem(), *m_qdde, m_page->rcj(),
                                            w->MainDename, kind, RcjCalcArgs(),
                                            QStringLiteral("是"));
    w->SetproTotal();
}

void TQuotaApply::RcjEdited(TTreeNode* line, const QString& column)
{
    TFrmMainProject* w = m_w;
    TFrmMainProject::BusyScope busy(w);
    TMainItem::TreeMitemdERCJSaveNode(w->AdoCOn, w->pageBills()->mitem(), *m_qdde, m_page->rcj(), line, column,
                                      RcjCalcArgs());
    // Cleared only after the line is stored, yet before the BusyScope ends: the refresh posted at
    // the command's end would skip the grids if the flag still stood.
    w->TreeQDDErcjHasChange = false;
    w->SetproTotal();
}
