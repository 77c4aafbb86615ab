/*
 * Drives the bill tree of the project window and the three grids below it that show the focused
 * row's details. Edits, double clicks, cell buttons and menu commands arrive as events, take a
 * fresh snapshot of the window's settings where they need it, hand the work to the item, bill and
 * calculation helpers, and then refresh the affected rows and the project total. A change of focus
 * in the tree refills the lower grids from the database. The window's connection, project code and
 * F定额UP flag are shared by nearly all of this. Commands and grids must be built before the number
 * places are pushed to them, which fixes the order at the end of the constructor.
 */
#include "bill_page_ui.h"

#include "frm_import_excel.h"

#include "bill_commands.h"
#include "bill_grid_qda.h"
#include "bill_grid_qdde.h"
#include "bill_grid_qdsb.h"
#include "band_header.h"
#include "bill_tree_delegate.h"
#include "cell_tree_view.h"
#include "copy_type.h"
#include "detail_edit.h"
#include "frm_daihao_sel.h"
#include "frm_paste_col.h"
#include "frm_sel_loat.h"
#include "frm_sel_qf.h"
#include "item_tree_binding.h"
#include "item_trees.h"
#include "main_item.h"
#include "main_rcj.h"
#include "page_bills.h"
#include "page_de_rcj.h"
#include "page_fee_params.h"
#include "picker_list.h"
#include "project_data.h"
#include "project_window.h"
#include "quota_apply.h"

#include "calc_zj.h"
#include "message_box.h"
#include "public_var.h"
#include "sys_settings.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

std::function<bool(unsigned&)> TBillPageUi::ColorHook = [](unsigned& rgb) {
    // The dialog starts at white. Cancelling yields an invalid colour, and the caller's rgb is
    // then left as it was.
    const QColor c = QColorDialog::getColor(Qt::white, QApplication::activeWindow());
    if (!c.isValid())
        return false;
    // QColor::rgb() carries alpha in the top byte, and the mask keeps only red, green and blue:
    // opaque red 0xFFFF0000 becomes 0xFF0000.
    rgb = c.rgb() & 0xFFFFFF;
    return true;
};
std::function<QString()> TBillPageUi::ClipboardHook = [] { return QApplication::clipboard()->text(); };

namespace {

using Busy = TFrmMainProject::BusyScope;

// Being listed here only makes a column editable in principle; the model's editGate still decides
// for each row. Computed 合价 is absent, so it cannot be typed over.
const QStringList kEditable = {QStringLiteral("编号"),   QStringLiteral("名称"),     QStringLiteral("单位"),
                               QStringLiteral("量计算式"), QStringLiteral("工程量"),   QStringLiteral("工程量2"),
                               QStringLiteral("综合单价"), QStringLiteral("限价单价"), QStringLiteral("取费类别"),
                               QStringLiteral("代号"),   QStringLiteral("计算公式"), QStringLiteral("暂定类别"),
                               QStringLiteral("备注")};

// Gives the generic row movers of TPublicVar the three steps they need on a tree: previous
// sibling, next sibling, and placing one node before another. The list is captured by reference,
// so the result must not outlive it.
TPublicVar::SiblingOps<TTreeNode*> siblingOps(TTreeList& l)
{
    return {[](TTreeNode* n) { return n->prevSibling(); }, [](TTreeNode* n) { return n->nextSibling(); },
            [&l](TTreeNode* n, TTreeNode* before) { l.moveBefore(n, before); }};
}

// Creates an action, wires it to f and appends it to all. The action belongs to owner, but a
// shortcut works only once the caller has also added the action to a widget.
QAction* addCommand(QObject* owner, QList<QAction*>& all, const QString& caption, std::function<void()> f,
                    const QKeySequence& key = {})
{
    auto* a = new QAction(caption, owner);
    if (!key.isEmpty()) {
        a->setShortcut(key);
        // Limits the key to the widget holding the action and its children, so that Ctrl+A or
        // Ctrl+Delete in another part of the window is not caught by the bill tree.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    QObject::connect(a, &QAction::triggered, owner, [f = std::move(f)] { f(); });
    all << a;
    return a;
}

}  // namespace

// Wires the tree first, then builds commands and grids, and calls syncLook last, because it sets
// number columns on grids that must exist by then. The object is a child of the window and is
// destroyed with it.
TBillPageUi::TBillPageUi(TFrmMainProject* w) : QObject(w), m_w(w), m_page(w->pageBills())
{
    // of() finds this object by exactly this name, so the two strings must change together.
    setObjectName(QStringLiteral("BillPageUi"));
    TItemTreeModel* model = m_page->TreeMitemBinding->model();
    model->setEditableColumns(kEditable);
    // Asked per cell, on top of the column list above, so the same column can be open on one row
    // and closed on another.
    model->editGate = [](const TTreeNode* n, const QString& c) { return TBillEdit::CanEdit(n, c); };
    model->setCheckColumn(QStringLiteral("单价分析"));
    delegate = new TBillTreeDelegate(model, this);
    delegate->onButton = [this](TTreeNode* n, const QString& c) { CellButton(n, c); };
    m_page->TreeMitem->setItemDelegate(delegate);
    // 合价 and 综合单价 hold amounts of 13 digits with their places.
    for (const char* c : {"合价", "综合单价", "工程量"})
        if (const int i = mitem().columnIndex(QString::fromUtf8(c)); i >= 0)
            m_page->TreeMitem->header()->resizeSection(i, 150);
    m_page->TreeMitem->setEditTriggers(TCellTreeView::TypingTriggers);
    // Mouse presses reach a view's viewport rather than the view, so the filter has to sit there
    // for eventFilter to see them.
    m_page->TreeMitem->viewport()->installEventFilter(this);

    connect(model, &TItemTreeModel::cellEdited, this, [this](TTreeNode* n, int column) {
        const QString name = mitem().columnAt(column).name;
        if (name == QStringLiteral("单价分析")) {
            // ColCheck receives the tree and the column but no node, so the clicked row has to be
            // made the focused one first.
            mitem().setFocused(n);
            TMainItem::ColCheck(mitem(), column);
            return;
        }
        // Set before the call, since TreeMitemEdited passes this flag on to the edit logic. The
        // check column returns above and leaves the flag alone.
        m_w->TreeMitemHasChange = true;  // TreeMitemEditValueChanged
        TreeMitemEdited(n, name);
    });
    connect(m_page->TreeMitem, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) {
        TItemTreeModel* m = m_page->TreeMitemBinding->model();
        TreeMitemDblClick(m->nodeOf(i), mitem().columnAt(i.column()).name);
    });
    // Replaces the list's single focus callback; from here on each focus change it reports decides
    // what the lower grids show.
    mitem().onFocusedNodeChanged = [this](TTreeNode* prev, TTreeNode* n) { TreeMitemFocusedNodeChanged(prev, n); };

    // Three bands: the bill's own columns, 专项暂定 over its class, and the note.
    BandMitem = AddBands(m_page->TreeMitemBinding,
                         {{QString(),
                           {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("类别"), QStringLiteral("单位"),
                            QStringLiteral("量计算式"), QStringLiteral("工程量"), QStringLiteral("工程量2"),
                            QStringLiteral("合价"), QStringLiteral("综合单价"), QStringLiteral("限价单价"),
                            QStringLiteral("取费类别"), QStringLiteral("代号"), QStringLiteral("计算公式")}},
                          {QStringLiteral("专项暂定"), {QStringLiteral("暂定类别")}},
                          {QString(), {QStringLiteral("备注")}}});

    buildCommands();
    buildGrids();
    syncLook();
}

// Gives nullptr for a null window and also for a window whose bill page has not been set up yet,
// so callers have to test the result.
TBillPageUi* TBillPageUi::of(TFrmMainProject* w) { return w ? w->findChild<TBillPageUi*>(QStringLiteral("BillPageUi")) : nullptr; }

TTreeList& TBillPageUi::mitem() const { return m_page->mitem(); }

// Collects the settings anew on each call, so a command sees places, rates and flags as they are
// at that moment. Keep the result only for the length of one operation.
TBillEditArgs TBillPageUi::args() const
{
    TBillEditArgs a;
    // Only a pointer to the window's connection: the snapshot does not own it and must not outlive
    // the window.
    a.conn = &m_w->AdoCOn;
    // An empty project code becomes \"1\" here. Code that reads curproject_code straight from the
    // window does not get this substitute.
    a.project_code = m_w->curproject_code.isEmpty() ? QStringLiteral("1") : m_w->curproject_code;
    auto P = [](const QString& s) { return TProjectData::Places(s); };
    a.LEN_QD_数量 = P(m_w->LEN_QD_数量);
    a.LEN_QD_综合单价 = P(m_w->LEN_QD_综合单价);
    a.LEN_QD_金额 = P(m_w->LEN_QD_金额);
    a.总造价_LEN = P(m_w->总造价_LEN);
    a.LEN_DE_工程量 = P(m_w->LEN_DE_工程量);
    a.LEN_DE_建安单价 = P(m_w->LEN_DE_建安单价);
    a.LEN_DE_各项费用 = P(m_w->LEN_DE_各项费用);
    a.清单合价计算方式 = m_w->清单合价计算方式;
    // Without a fee page the profit and tax rates keep the defaults of TBillEditArgs.
    if (TPageFeeParams* fee = m_w->pageFeeParams()) {
        a.利润率 = TPublicVar::StrToFloat(fee->rowText(QStringLiteral("计划利润率")));
        a.税金率 = TPublicVar::StrToFloat(fee->rowText(QStringLiteral("税金综合税率")));
    }
    a.RealtimeCalc = RealtimeCalc;
    a.F定额UP = m_w->F定额UP;
    a.applyQuota = applyQuota;
    return a;
}

// Copies places, ratios and the unit list into the delegate and the lower grids, then repaints.
// These are copies, so a later change in the window's fields shows only after another call.
void TBillPageUi::syncLook()
{
    const TBillEditArgs a = args();
    TBillTreeLook& l = delegate->look;
    l.LEN_QD_数量 = a.LEN_QD_数量;
    l.LEN_QD_综合单价 = a.LEN_QD_综合单价;
    l.LEN_QD_金额 = a.LEN_QD_金额;
    l.总造价_LEN = a.总造价_LEN;
    l.LEN_DE_工程量 = a.LEN_DE_工程量;
    l.LEN_DE_建安单价 = a.LEN_DE_建安单价;
    l.LEN_DE_各项费用 = a.LEN_DE_各项费用;
    l.限价提示比例1 = m_w->F限价提示比例1;
    l.限价提示比例2 = m_w->F限价提示比例2;
    delegate->UnitItems = m_w->FUnitList;
    // Setting the look does not repaint by itself; without this the tree would keep showing the
    // old number of places until something else redrew it.
    m_page->TreeMitem->viewport()->update();
    // The quota lines below the tree show their numbers as the tree shows a quota row's.
    if (TreeQDDE) {
        TItemTreeModel* m = TreeQDDE->model();
        m->setNumberColumn(QStringLiteral("工程量"), a.LEN_DE_工程量, true);
        m->setNumberColumn(QStringLiteral("建安单价"), a.LEN_DE_建安单价, true);
        for (const char* c : {"建安费", "人工费", "材料费", "机械费"})
            m->setNumberColumn(QString::fromUtf8(c), a.LEN_DE_各项费用, true);
        TreeQDDE->view()->viewport()->update();
        // The frozen columns are a view of their own and need their own repaint.
        if (TreeQDDEFixed)
            TreeQDDEFixed->viewport()->update();
    }
    // The bill's composition and equipment lines: quantities, unit prices and amounts in the
    // places of the bill's own (their rates keep what was typed).
    if (TreeQDA) {
        TItemTreeModel* m = TreeQDA->model();
        m->setNumberColumn(QStringLiteral("数量"), a.LEN_QD_数量, true);
        m->setNumberColumn(QStringLiteral("单价"), a.LEN_QD_综合单价, true);
        for (const char* c : {"利润", "税金", "金额"})
            m->setNumberColumn(QString::fromUtf8(c), a.LEN_QD_金额, true);
        TreeQDA->view()->viewport()->update();
    }
    if (TreeQDSB) {
        TItemTreeModel* m = TreeQDSB->model();
        m->setNumberColumn(QStringLiteral("数量"), a.LEN_QD_数量, true);
        m->setNumberColumn(QStringLiteral("设备原价"), a.LEN_QD_综合单价, true);
        for (const char* c : {"合价", "运杂费", "保险费", "安装费", "非安装费"})
            m->setNumberColumn(QString::fromUtf8(c), a.LEN_QD_金额, true);
        TreeQDSB->view()->viewport()->update();
    }
    // The quota's resource lines in the project's places of consumptions, prices and fees.
    if (TQuotaApply* qa = m_w->quotaApply())
        qa->page()->setPlaces(TProjectData::Places(m_w->LEN_GLJ_消耗量), TProjectData::Places(m_w->LEN_GLJ_预算价),
                              a.LEN_DE_各项费用);
}

// ---------------------------------------------------------------------------------------------
// Tree events

bool TBillPageUi::eventFilter(QObject* o, QEvent* e)
{
    // Only adjusts the edit triggers on a press; the event then goes on to normal handling, so
    // selection and focus still work.
    if (o == m_page->TreeMitem->viewport() && e->type() == QEvent::MouseButtonPress) {
        // The right button ends the row's editing and opens the menu without an editor.
        auto* me = static_cast<QMouseEvent*>(e);
        QTreeView* v = m_page->TreeMitem;
        if (me->button() == Qt::RightButton) {
            // The open editor's value is stored first, while its row is still the one being
            // edited; only then are the triggers switched off.
            mitem().postEditor();
            // Stays in force until a press of another button on the tree restores the typing
            // triggers.
            v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        } else {
            v->setEditTriggers(TCellTreeView::TypingTriggers);
        }
    }
    return QObject::eventFilter(o, e);
}

// Passes a finished cell edit to TBillEdit, then refreshes the lower grids if the edit could have
// changed them, and lastly the project total.
void TBillPageUi::TreeMitemEdited(TTreeNode* node, const QString& column)
{
    // m_w is a QPointer and turns null once the window is being destroyed, while this child object
    // may still receive a late edit.
    if (!m_w)
        return;
    Busy busy(m_w);
    const TBillEditArgs a = args();
    TBillEdit::TreeMitemEdited(mitem(), node, column, m_w->TreeMitemHasChange, a);
    // Only quantity, its formula and the unit price lead to a re-read, and only with real-time
    // calculation on and F定额UP off. Editing 备注, for instance, leaves the lower grids untouched.
    if (a.RealtimeCalc && !a.F定额UP && (column == QStringLiteral("工程量") || column == QStringLiteral("量计算式") ||
                                         column == QStringLiteral("综合单价")))
        refillBottom(node);
    m_w->SetproTotal();
}

// Acts only on the 编号 cell of a quota row. After the user's choice it locates the quota in its
// book, and for 重套 it also applies the quota again and reloads the tree.
void TBillPageUi::TreeMitemDblClick(TTreeNode* node, const QString& column)
{
    if (!node || !TMainItem::IsQuota(node) || column != QStringLiteral("编号"))
        return;
    QString cat;
    if (!TFrmSelLoat::Showform(cat))
        return;
    Busy busy(m_w);
    // The row is identified by project, ITEM_CODE and ID together. If nothing is stored under
    // them, the locating step is skipped.
    const db::DataSet ds = m_w->AdoCOn.query(
        QStringLiteral("select orgde_code,定额册 from 清单定额表 where project_code=? and item_code=? and ID=?"),
        {m_w->curproject_code, node->text(QStringLiteral("ITEM_CODE")), node->text(QStringLiteral("ID"))});
    if (!ds.isEmpty())
        m_w->LocatDe(ds.text(0, QStringLiteral("定额册")), ds.text(0, QStringLiteral("orgde_code")));
    // The tests run left to right: the hook is called only for 重套 and only if one is installed,
    // and the reload follows only when it reports success.
    if (cat == QStringLiteral("重套") && applyQuota && applyQuota(node)) {
        TMainItem::Reloadmainitem(m_w->AdoCOn, mitem(), m_w->curproject_code, m_w->F定额UP);
        // A null previous row makes the handler treat the focus as new, which forces the lower
        // grids to be read again although the focus has not moved.
        TreeMitemFocusedNodeChanged(nullptr, node);
    }
}

// Opens the picker belonging to the clicked column. Cancelling a picker returns before anything is
// written, and other columns do nothing.
void TBillPageUi::CellButton(TTreeNode* node, const QString& column)
{
    if (!node)
        return;
    Busy busy(m_w);
    if (column == QStringLiteral("代号")) {
        QString code;
        if (!TFrmDaihaoSel::ShowForm(m_w->Fxmlx, code))
            return;
        // Any text still in an editor is posted before the chosen code is set, so the code is
        // written last and is what gets saved.
        mitem().postEditor();
        node->setText(column, code);
        TMainItem::SaveMainitemNode(m_w->AdoCOn, mitem(), node);
    } else if (column == QStringLiteral("取费类别") && TMainItem::IsQuota(node)) {
        QString no, name;
        if (!TFrmSelQf::Showform(m_w->AdoCOn, no, name))
            return;
        TBillEdit::SetQuotaFeeClass(mitem(), node, no, name, args());
        m_w->SetproTotal();
    }
}

void TBillPageUi::TreeMitemFocusedNodeChanged(TTreeNode* previous, TTreeNode* focused)
{
    // A new row fills the grids. Otherwise, with no focused row or the same row given twice,
    // execution falls through and the three lists are emptied.
    if (focused && focused != previous) {
        refillBottom(focused);
        return;
    }
    showBillParts(true);
    for (TItemTreeBinding* g : {TreeQDDE, TreeQDA, TreeQDSB})
        g->list().clear();
}

// Covers the composition and equipment grids only; the quota lines grid is not touched, whatever
// row is focused.
void TBillPageUi::showBillParts(bool on)
{
    // Each change of these states repaints the whole page (and a tool bar shown or hidden lays
    // it out again): they are set once, to what they end as, and left alone when they hold.
    for (QToolBar* t : {ToolBarQDA, ToolBar设备计算})
        t->setVisible(on);
    TreeQDA->view()->setEnabled(on);
    TreeQDSB->view()->setEnabled(on);
}

// Reads the lower grids for one tree row. With F定额UP set, the quota lines list is not read at all,
// and a focused quota row gets empty composition and equipment lists.
void TBillPageUi::refillBottom(TTreeNode* focused)
{
    if (!focused)
        return;
    db::Connection& c = m_w->AdoCOn;
    const QString item = focused->text(QStringLiteral("ITEM_CODE"));
    // A quota row has no composition or equipment rows of its own: their grids stand disabled.
    const bool quotaRow = m_w->F定额UP && TMainItem::IsQuota(focused);
    showBillParts(!quotaRow);
    if (quotaRow) {
        TreeQDA->list().clear();
        TreeQDSB->list().clear();
        return;
    }
    // Each grid read again keeps the row the estimator stood on (by its ID; its column stays
    // with the view).
    if (!m_w->F定额UP)
        TMainItem::AddItem_de(c, item, TreeQDDE->list());
    TMainItem::AddItem_A(c, item, TreeQDA->list());
    TMainItem::AddITEMsb(c, item, TreeQDSB->list());
}

// Remembers the focused rows by their key texts, reads the lists again and looks the keys up in
// the new rows. Node pointers cannot be kept across the refill, since the old rows are replaced. A
// row that no longer exists simply loses its focus.
void TBillPageUi::refreshBottom()
{
    TTreeNode* focused = mitem().focused();
    if (!focused || !m_w)
        return;
    // The resource line the estimator stands on stays current in the lines read again (an
    // editor open on it comes back there); they go first, with the quota rows.
    static const QStringList lineKey{QStringLiteral("ITEM_CODE"), QStringLiteral("ID"), QStringLiteral("KEY_CODE"),
                                     QStringLiteral("XIAO_TYPE")};
    // Four fields together identify a resource line; two lines count as the same only if all four
    // texts agree.
    auto keyOf = [](const TTreeNode* n) {
        QStringList k;
        for (const QString& c : lineKey)
            k << n->text(c);
        return k;
    };
    TQuotaApply* const qa = m_w->quotaApply();
    // Taken before refillBottom, since refilling the quota lines may change what the resource list
    // shows.
    const TTreeNode* lineNode = qa ? qa->page()->rcj().focused() : nullptr;
    const QStringList line = lineNode ? keyOf(lineNode) : QStringList();
    TTreeList& qdde = TreeQDDE->list();
    TTreeNode* quota = qdde.focused();
    const QString qItem = quota ? quota->text(QStringLiteral("ITEM_CODE")) : QString();
    const QString qId = quota ? quota->text(QStringLiteral("ID")) : QString();
    // The composition and equipment rows focused stay focused in the rows read again.
    TTreeList* parts[] = {&TreeQDA->list(), &TreeQDSB->list()};
    // An empty string marks a grid that had no focused row, and the search for that grid is
    // skipped later.
    QString partIds[2];
    for (int k = 0; k < 2; ++k)
        if (TTreeNode* n = parts[k]->focused())
            partIds[k] = n->text(QStringLiteral("ID"));
    refillBottom(focused);
    if (!qId.isEmpty()) {
        // ID is compared together with ITEM_CODE for quota lines, while the composition and
        // equipment rows below are matched by ID alone.
        for (TTreeNode* n : qdde.rows())
            if (n->text(QStringLiteral("ITEM_CODE")) == qItem && n->text(QStringLiteral("ID")) == qId) {
                qdde.setFocused(n);
                break;
            }
    }
    for (int k = 0; k < 2; ++k)
        if (!partIds[k].isEmpty())
            for (TTreeNode* n : parts[k]->rows())
                if (n->text(QStringLiteral("ID")) == partIds[k]) {
                    parts[k]->setFocused(n);
                    break;
                }
    if (!qa)
        return;
    TTreeList& rcj = qa->page()->rcj();
    // The resource lines follow a different source by mode: with F定额UP the quota page fills them
    // itself, otherwise they are read for the quota focused in the lower grid, and cleared if
    // there is none.
    if (m_w->F定额UP) {
        qa->FillRcj();
    } else if (TTreeNode* q = qdde.focused()) {
        TMainItem::AddDe_CRJ_amount(m_w->AdoCOn, rcj, m_w->curproject_code, q->text(QStringLiteral("ITEM_CODE")),
                                    q->text(QStringLiteral("ID")));
    } else {
        rcj.clear();
    }
    // Skipped when the refill already landed on the remembered line, which avoids a needless focus
    // change.
    if (!line.isEmpty() && (!rcj.focused() || keyOf(rcj.focused()) != line))
        for (TTreeNode* n : rcj.rows())
            if (keyOf(n) == line) {
                rcj.setFocused(n);
                break;
            }
}

// ---------------------------------------------------------------------------------------------
// Commands of the tree

void TBillPageUi::buildCommands()
{
    // Gathers the actions made by cmd, so they can be added to the tree in one go and their
    // shortcuts take effect.
    QList<QAction*> all;
    auto& W = *m_w;
    auto tree = [this]() -> TTreeList& { return mitem(); };
    auto cmd = [&](const char* caption, std::function<void()> f, const QKeySequence& key = {}) {
        return addCommand(this, all, QString::fromUtf8(caption), std::move(f), key);
    };
    // Wraps a command so that the busy scope covers all of it and a half-typed cell is stored
    // before it runs. Without the post, deleting, moving or copying would work with the old cell
    // value.
    auto busy = [this](std::function<void()> f) {
        return [this, f = std::move(f)] {
            Busy b(m_w);
            mitem().postEditor();
            f();
        };
    };
    QAction* collapse = cmd("全部收拢", busy([tree] { tree().fullCollapse(); }));
    QAction* expand = cmd("全部展开", busy([tree] { tree().fullExpand(); }));
    QAction* colour = cmd("标记颜色", busy([this] { N19Click(); }));
    QAction* batchHs = cmd("批量调整系数", [] {});
    batchHs->setEnabled(false);  // comes with the batch conversion window
    QAction* tongji = cmd("同    级", busy([this] { ToolButton5Click(); }), QKeySequence(Qt::CTRL | Qt::Key_Insert));
    QAction* ziji = cmd("子    级", busy([this] { ToolButton6Click(); }), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Insert));
    QAction* del = cmd("删    除", busy([this] { ToolButton7Click(); }), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    QAction* up = cmd("升    级", busy([this] { ToolButton8Click(); }), QKeySequence(Qt::CTRL | Qt::Key_Left));
    QAction* down = cmd("降    级", busy([this] { ToolButton9Click(); }), QKeySequence(Qt::CTRL | Qt::Key_Right));
    QAction* mup = cmd("上    移", busy([this] { ToolButton10Click(); }), QKeySequence(Qt::CTRL | Qt::Key_Up));
    QAction* mdown = cmd("下    移", busy([this] { ToolButton11Click(); }), QKeySequence(Qt::CTRL | Qt::Key_Down));
    QAction* copy = cmd("复    制", busy([this] { N12Click(); }), QKeySequence(Qt::Key_F3));
    QAction* copyAll = cmd("复制含子级", busy([this] { N18Click(); }), QKeySequence(Qt::Key_F8));
    QAction* paste = cmd("粘    贴", busy([this] { N14Click(); }), QKeySequence(Qt::Key_F4));
    QAction* selAll = cmd("全    选", busy([this] { N16Click(); }), QKeySequence(Qt::CTRL | Qt::Key_A));
    QAction* selBills = cmd("全选清单", busy([this] { N17Click(); }), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    QAction* qf = cmd("选 择  取 费", busy([this] { N31Click(); }));
    QAction* delDe = cmd("删除已套定额", busy([this] { N32Click(); }));
    QAction* pasteCol = cmd("从粘贴板粘贴列", busy([this] { N33Click(); }));
    QAction* times = cmd("工程量乘系以数", [] {});
    times->setEnabled(false);  // comes with the batch quantity adjustment

    PopMitem = new QMenu(m_page->TreeMitem);
    PopMitem->setObjectName(QStringLiteral("PopMitem"));
    PopMitem->addActions({collapse, expand, colour, batchHs});
    PopMitem->addSeparator();
    PopMitem->addActions({tongji, ziji, del, up, down, mup, mdown});
    QMenu* cp = PopMitem->addMenu(QStringLiteral("复制粘贴"));
    cp->addActions({copy, copyAll, paste});
    QMenu* sel = PopMitem->addMenu(QStringLiteral("选    择"));
    sel->addActions({selAll, selBills});
    PopMitem->addSeparator();
    QMenu* other = PopMitem->addMenu(QStringLiteral("其他操作"));
    other->addActions({qf, delDe, pasteCol, times});
    // Adding the actions to the tree is what makes their shortcuts live; placing them in the menu
    // alone would tie the keys to the menu's own focus. It also lets action() find them.
    m_page->TreeMitem->addActions(all);
    m_page->TreeMitem->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_page->TreeMitem, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopMitem->popup(m_page->TreeMitem->viewport()->mapToGlobal(p)); });

    popitemleve = new QMenu(m_page->TreeMitem);
    popitemleve->setObjectName(QStringLiteral("popitemleve"));
    // The level commands made next reach only their menu, not the tree, because the list was
    // handed to the tree above and starts again here.
    all.clear();
    popitemleve->addAction(cmd("全部显示", busy([tree] { tree().fullExpand(); })));
    popitemleve->addAction(cmd("全部收拢", busy([tree] { tree().fullCollapse(); })));
    const char* const levels[] = {"一级", "二级", "三级", "四级", "五级"};
    // i is captured by value, so each entry keeps its own index: 一级 passes 0 and 五级 passes 4.
    for (int i = 0; i < 5; ++i)
        popitemleve->addAction(cmd(levels[i], busy([this, i] { LevelMenu(i); })));
    popitemleve->addAction(cmd("清单层", busy([this] { N8Click(); })));

    // ToolBar2 is the page's tool strip above the tree.
    ToolBar2 = m_page->ToolBarMitem;
    ToolBar2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Makes a button with its own short caption that triggers the menu command, so both run the
    // same wrapped code. The enabled state is copied once, here; a later change to the command
    // does not reach the button.
    auto tool = [&](const char* caption, QAction* same) {
        QAction* a = ToolBar2->addAction(QString::fromUtf8(caption));
        if (same) {
            connect(a, &QAction::triggered, same, &QAction::trigger);
            a->setEnabled(same->isEnabled());
        }
        return a;
    };
    QAction* show = tool("显示", nullptr);
    connect(show, &QAction::triggered, this, [this] { popitemleve->popup(QCursor::pos()); });
    tool("同级", tongji);
    tool("子级", ziji);
    QAction* bu = tool("补定", nullptr);
    connect(bu, &QAction::triggered, this, busy([this] { ToolButton12Click(); }));
    tool("删除", del);
    tool("复制", copy);
    tool("粘贴", paste);
    tool("升级", up);
    tool("降级", down);
    tool("上移", mup);
    tool("下移", mdown);
    // Rows read from a workbook or pasted go in beside the focused bill, as bill rows only.
    QAction* excel = tool("从Excel导入", nullptr);
    // The wrapper has already posted the open editor, and a cancelled dialog leaves the tree as it
    // is.
    connect(excel, &QAction::triggered, this, busy([this] {
        AryPitem rows;
        if (!TFrmImportExcel::openForm(rows))
            return;
        TMainItem::ImportExcelTree(m_w->AdoCOn, mitem(), rows, m_w->F定额UP, m_w->curproject_code, m_w->Fdbname,
                                   TProjectData::Places(m_w->LEN_QD_综合单价), TProjectData::Places(m_w->LEN_QD_金额),
                                   true);
    }));
    Q_UNUSED(W);
}

// Searches the tree, then the tool strip, then the level menu, and returns the first exact match.
// Spaces count: \"删    除\" finds the menu command and \"删除\" the button. For 全部收拢, present twice,
// the tree's own action wins.
QAction* TBillPageUi::action(const QString& caption) const
{
    for (QWidget* w : {static_cast<QWidget*>(m_page->TreeMitem), static_cast<QWidget*>(ToolBar2),
                       static_cast<QWidget*>(popitemleve)})
        for (QAction* a : w->actions())
            if (a->text() == caption)
                return a;
    return nullptr;
}

void TBillPageUi::ToolButton5Click() { TMainItem::AddtongjiNode(m_w->AdoCOn, mitem(), m_w->curproject_code, m_w->F定额UP); }
void TBillPageUi::ToolButton6Click() { TMainItem::AddChildNode(m_w->AdoCOn, mitem(), m_w->curproject_code, m_w->F定额UP); }
void TBillPageUi::ToolButton12Click()
{
    TMainItem::AddDeNode(m_w->AdoCOn, mitem(), m_w->curproject_code, m_w->F定额UP);
    // With quotas shown as tree rows, the lower part is refreshed for the focused quota by the
    // same null-previous call as after 重套.
    if (m_w->F定额UP && TMainItem::IsQuota(mitem().focused()))
        TreeMitemFocusedNodeChanged(nullptr, mitem().focused());
}
void TBillPageUi::ToolButton7Click()
{
    TTreeList& tree = mitem();
    // The bills that keep their place but lose quotas: their totals change with the deletion.
    QStringList bills;
    // Must run before the deletion, while the nodes and their parents still exist. If two quotas
    // of an unselected bill are selected, the bill's code is listed once; if the bill is selected
    // too, it is left out.
    for (TTreeNode* n : tree.selection())
        if (TMainItem::IsQuota(n) && n->parent() && !n->parent()->selected() &&
            !bills.contains(n->parent()->text(QStringLiteral("ITEM_CODE"))))
            bills << n->parent()->text(QStringLiteral("ITEM_CODE"));
    const int before = tree.count();
    TMainItem::deleteNode(m_w->AdoCOn, tree, m_w->curproject_code);
    // The sums above the deleted rows and the total follow at once, as after an edit.
    const TBillEditArgs a = args();
    // An unchanged row count means nothing was deleted, for example because deletion was declined,
    // and the sums are then left alone.
    if (tree.count() != before && a.RealtimeCalc)
        TBillEdit::RecalcAfterDelete(tree, bills, a);
    m_w->SetproTotal();
}
void TBillPageUi::ToolButton8Click() { TMainItem::UpLeveNode(m_w->AdoCOn, mitem(), m_w->curproject_code, m_w->F定额UP); }
void TBillPageUi::ToolButton9Click() { TMainItem::DownLeveNode(m_w->AdoCOn, mitem(), m_w->curproject_code, m_w->F定额UP); }
void TBillPageUi::ToolButton10Click() { TMainItem::MoveUpNode(m_w->AdoCOn, mitem(), m_w->curproject_code, m_w->F定额UP); }
void TBillPageUi::ToolButton11Click() { TMainItem::MoveDownNode(m_w->AdoCOn, mitem(), m_w->curproject_code, m_w->F定额UP); }
void TBillPageUi::N12Click() { TBillCommands::CopyRows(m_w->AdoCOn, mitem(), m_w->curproject_code, m_w->Fdbname); }
void TBillPageUi::N18Click()
{
    // Extends the selection first, then uses the plain copy, so both commands store rows in the
    // same way.
    TBillCommands::SpreadSelection(mitem());
    N12Click();
}

// Pastes the copied rows, merges resources when quotas came in, then recalculates everything and
// the total. When nothing was pasted it stops before any calculation.
void TBillPageUi::N14Click()
{
    const TBillEditArgs a = args();
    const auto r = TBillCommands::PasteRows(m_w->AdoCOn, mitem(), a.project_code, m_w->Fdbname, m_w->F定额UP,
                                            a.LEN_QD_综合单价, a.LEN_QD_金额);
    if (r == TBillCommands::PasteResult::Nothing)
        return;
    // Each of the four merge functions runs in turn over the whole project; pasted bills alone do
    // not need them.
    if (r == TBillCommands::PasteResult::Quotas)
        for (auto* merge : {&TMainRCj::hebingRg, &TMainRCj::hebingCL, &TMainRCj::hebingJX, &TMainRCj::hebingjx13})
            merge(m_w->AdoCOn, a.project_code, m_w->MainDe);
    m_w->CalcAllOwn();
    m_w->SetproTotal();
}

void TBillPageUi::N16Click() { TBillCommands::SelectAll(mitem()); }
void TBillPageUi::N17Click() { TBillCommands::SelectAllBills(mitem()); }

void TBillPageUi::N19Click()
{
    // Checked before the dialog opens, so the user is not asked for a colour that would apply to
    // no row.
    if (mitem().selectionCount() == 0)
        return;
    unsigned rgb = 0;
    if (!ColorHook || !ColorHook(rgb))
        return;
    // The hook's colour is converted by StoredColour before it is saved, so the value in the
    // database should not be read as plain rgb.
    TBillCommands::MarkColour(m_w->AdoCOn, mitem(), m_w->curproject_code, TBillCommands::StoredColour(rgb));
    m_page->TreeMitem->viewport()->update();
}

void TBillPageUi::itemRecalculation()
{
    const TBillEditArgs a = args();
    // Created before the first calculation and asked to refresh after the last one, so that it
    // spans all the changes made in between.
    TChangedRows changed(*a.conn);
    TcalcZJ::CalcitemFXB_JXgongshi(*a.conn, a.LEN_DE_各项费用, a.LEN_DE_建安单价, a.利润率, a.税金率, a.project_code, {}, {});
    TcalcZJ::CalcAFXB_JXgongshi(*a.conn, a.LEN_DE_各项费用, a.LEN_DE_建安单价, a.利润率, a.税金率, a.project_code, {}, {});
    // The steps feed each other: quota figures are calculated first, then carried into their
    // bills, and finally summed up the levels. The empty code means no single bill is named.
    TcalcZJ::calcDeToQd(*a.conn, a.LEN_QD_综合单价, a.LEN_QD_金额, a.project_code, {}, a.清单合价计算方式);
    TMainItem::LeveCalcMainitem(*a.conn, a.project_code, a.LEN_QD_综合单价, a.LEN_QD_金额, a.总造价_LEN);
    changed.refresh(mitem(), a.project_code);
}

// The picker is passed in as a callback, so SelQufei decides whether and when to show it.
// Recalculation follows only if it reports that a class was applied.
void TBillPageUi::N31Click()
{
    const bool done = TMainItem::SelQufei(m_w->AdoCOn, mitem(), [this](QString& no, QString& name) {
        return TFrmSelQf::Showform(m_w->AdoCOn, no, name);
    });
    if (done) {
        itemRecalculation();
        m_w->SetproTotal();
    }
}

void TBillPageUi::N32Click()
{
    if (TBillCommands::DeleteAppliedQuotas(mitem(), args()))
        m_w->SetproTotal();
}

void TBillPageUi::N33Click()
{
    int col = 0;
    // Starting values for the dialog, which hands back the chosen column and whether quota rows
    // are skipped.
    bool hulueDe = true;
    if (!TFrmPasteCol::ShowForm(col, hulueDe))
        return;
    QString text = ClipboardHook ? ClipboardHook() : QString();
    TPublicVar::ZhenglistrFromClipboard(text);
    // \r\n stands first in the pattern, so a Windows line end counts as one break and not two.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // Copied cells usually end with a line break: \"5\\r\\n6\\r\\n\" splits into \"5\", \"6\" and
    // \"\", and the last is dropped. Empty lines in the middle stay, so the values after them keep
    // their position.
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    if (lines.isEmpty()) {
        TMessageBox::ShowMessage(QStringLiteral("粘贴板中无数据"));
        return;
    }
    // Only the first cell of each line is a value of the column.
    for (QString& l : lines)
        l = l.section(QLatin1Char('\t'), 0, 0);
    // Each line has been cut at its first tab by now, so \"12\\tabc\" arrives as \"12\".
    TBillCommands::PasteColumn(mitem(), lines, col, hulueDe, args());
    if (!m_w->F定额UP)
        refillBottom(mitem().focused());
}

void TBillPageUi::N8Click() { TBillCommands::ShowBillLayer(mitem()); }
void TBillPageUi::LevelMenu(int index) { TBillCommands::ExpandToLevel(mitem(), TBillCommands::LevelOfMenuItem(index)); }

// ---------------------------------------------------------------------------------------------
// Bottom grids

TTreeNode* TBillPageUi::focusedBill() const
{
    TTreeNode* f = mitem().focused();
    // A focused quota row gives nullptr; its parent bill is not looked up.
    return f && TMainItem::IsBill(f) ? f : nullptr;
}

// Lays out a toolbar above a tree view on the tab and binds the view to the list. The list's
// ownership passes to the binding, and the toolbar is returned through bar. The tab should not
// have a layout yet, since a new one is installed on it.
TItemTreeBinding* TBillPageUi::MakeGrid(QWidget* tab, const char* name, std::unique_ptr<TTreeList> list, QToolBar*& bar)
{
    auto* lay = new QVBoxLayout(tab);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    bar = new QToolBar(tab);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    lay->addWidget(bar);
    auto* view = new TCellTreeView(tab);
    view->setObjectName(QString::fromUtf8(name));
    view->setRootIsDecorated(false);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    lay->addWidget(view);
    return new TItemTreeBinding(view, std::move(list));
}

// Turns column names into section indexes of the grid's list. Unknown names are skipped, so a band
// may end up with fewer columns than it was given, or none.
TBandHeader* TBillPageUi::AddBands(TItemTreeBinding* grid, const QList<std::pair<QString, QStringList>>& bands,
                                   int frozen)
{
    QList<TBand> list;
    for (const auto& [caption, columns] : bands) {
        TBand b{caption, {}};
        for (const QString& c : columns)
            if (const int i = grid->list().columnIndex(c); i >= 0)
                b.sections << i;
        list << b;
    }
    QTreeView* view = grid->view();
    QWidget* box = view->parentWidget();
    auto* header = new TBandHeader(view, list, frozen, box);
    header->setObjectName(view->objectName() + QStringLiteral("Bands"));
    // The strip is placed directly above the view, which takes the view's parent to have a box
    // layout, as MakeGrid gives it. With another kind of layout the header is created but not
    // inserted.
    if (auto* lay = qobject_cast<QBoxLayout*>(box->layout()))
        lay->insertWidget(lay->indexOf(view), header);
    return header;
}

// Unlike the tree's commands, these buttons do not post the open editor; a command that depends on
// a value being typed has to do so itself.
QAction* TBillPageUi::addTool(QToolBar* bar, const char* caption, std::function<void()> f)
{
    QAction* a = bar->addAction(QString::fromUtf8(caption));
    connect(a, &QAction::triggered, this, [this, f = std::move(f)] {
        Busy busy(m_w);
        f();
    });
    return a;
}

bool TBillPageUi::MoveRow(TTreeList& l, bool up)
{
    return up ? TPublicVar::NodeUP(l.focused(), siblingOps(l)) : TPublicVar::NodeDown(l.focused(), siblingOps(l));
}

TTreeNode* TBillPageUi::leafBill() const
{
    TTreeNode* bill = focusedBill();
    // Only the first child is examined: a bill whose first child is a quota still counts as a
    // leaf, while one whose first child is a bill does not.
    if (!bill || (bill->firstChild() && TMainItem::IsBill(bill->firstChild())))
        return nullptr;
    return bill;
}

void TBillPageUi::buildGrids()
{
    // The grid objects create their own lists, views and toolbars; the pointers copied below are
    // shortcuts to the same objects, so code here and in the grids works on the same rows.
    gridQDDE = new TBillGridQDDE(this, m_page->cxTabSheet2);
    gridQDA = new TBillGridQDA(this, m_page->tabQDA);
    gridQDSB = new TBillGridQDSB(this, m_page->Tab设备计算);
    TreeQDDE = gridQDDE->TreeQDDE;
    TreeQDA = gridQDA->TreeQDA;
    TreeQDSB = gridQDSB->TreeQDSB;
    ToolBarQDDE = gridQDDE->ToolBarQDDE;
    ToolBarQDA = gridQDA->ToolBarQDA;
    ToolBar设备计算 = gridQDSB->ToolBar设备计算;
}

// Clears the emptied cost columns, carries the remaining quotas into the focused bill and, with
// real-time calculation, sums up the levels. The total is refreshed in each case.
void TBillPageUi::billResetAndRollup(bool needBill)
{
    const TBillEditArgs a = args();
    // Fetched once at the start, so that every later step refers to the same bill.
    TTreeNode* bill = focusedBill();
    TMainItem::SetMainitemNull(m_w->AdoCOn, mitem(), a.project_code);
    if (bill)
        TBillEdit::ClearEmptiedBills(m_w->AdoCOn, a.project_code, {bill->text(QStringLiteral("ITEM_CODE"))});
    if (bill)
        TcalcZJ::calcDeToQd(m_w->AdoCOn, a.LEN_QD_综合单价, a.LEN_QD_金额, a.project_code,
                            bill->text(QStringLiteral("ITEM_CODE")), a.清单合价计算方式);
    // needBill decides what happens without a focused bill: with false the roll-up still runs,
    // with true it is skipped. With a bill focused the flag makes no difference.
    if (a.RealtimeCalc && (!needBill || bill)) {
        TChangedRows changed(m_w->AdoCOn);
        TMainItem::LeveCalcMainitem(m_w->AdoCOn, a.project_code, a.LEN_QD_综合单价, a.LEN_QD_金额, a.总造价_LEN);
        changed.refresh(mitem(), a.project_code);
        // The focused bill is read again by its code in addition to the refresh, because its own
        // columns were already changed above, before the change tracking began.
        if (bill)
            TMainItem::ReloadRows(m_w->AdoCOn, mitem(), a.project_code, {bill->text(QStringLiteral("ITEM_CODE"))}, {});
    }
    m_w->SetproTotal();
}

