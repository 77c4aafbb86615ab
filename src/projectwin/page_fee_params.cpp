/*
 * Ties the parameter grid and the fee table to the TMainfeilv operations, which work on the
 * connections of the owning project window. Editors and QfRows are the state between them: an
 * operation gets them, and showEditors and showTree then push them to the screen, so a handler
 * that changes them has to end with those calls. Fixed-list rows arrive through EditorChanged,
 * free rows through EditorValidated, table cells through TreeQFEdited or TreeQFRefused. Without a
 * project window above the page the loading, editing and menu handlers do nothing. The selection
 * reaches QfRows only through syncSelection.
 */
#include "page_fee_params.h"

#include "message_box.h"
#include "numfmt.h"
#include "project_window.h"
#include "property_grid.h"
#include "public_var.h"
#include "uconst.h"
#include "file_dialog_folder.h"

#include <cmath>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

std::function<QString(bool)> TPageFeeParams::FileNameHook;

namespace {

// Rows whose value can only be picked from the list; the constructor makes the remaining ones
// editable. The choice also decides the handler: a name taken out of here would deliver its edits
// to EditorValidated, which needs a branch for it, or the typed value is put back.
const QStringList kFixedRows = {
    QStringLiteral("工程所在地"), QStringLiteral("费率标准"), QStringLiteral("冬季施工"), QStringLiteral("雨季施工"),
    QStringLiteral("夜间施工"),   QStringLiteral("高原施工"), QStringLiteral("风沙施工"), QStringLiteral("沿海地区"),
    QStringLiteral("行车干扰"),   QStringLiteral("安全施工"), QStringLiteral("临时设施"), QStringLiteral("施工辅助"),
    QStringLiteral("基本费用"),   QStringLiteral("职工探亲"), QStringLiteral("职工取暖"), QStringLiteral("财务费用")};

}  // namespace

// ---------------------------------------------------------------- page

const QStringList& TPageFeeParams::RowNames()
{
    // Built once and kept for the life of the program, so the returned reference stays valid.
    static const QStringList l = TFeeEditors::columns();
    return l;
}

const QList<QPair<QString, QStringList>>& TPageFeeParams::Bands() { return TQfTreeModel::Bands(); }

TPageFeeParams::TPageFeeParams(QWidget* parent) : QWidget(parent)
{
    // Grid on the left, fee table on the right, one popup menu for both. No data is read here,
    // since the project window is only looked up when a handler or a filling method runs; the rows
    // stay empty until FillPage.
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    lay->addWidget(split);

    cxVerticalGrid2 = new TPropertyGrid(split);
    cxVerticalGrid2->setObjectName(QStringLiteral("cxVerticalGrid2"));
    cxVerticalGrid2->setCaptionWidth(110);
    cxVerticalGrid2->addCategory(QStringLiteral("费率计算参数"), QStringLiteral("费率计算参数"));
    // The category row exists but is hidden, so the grid starts with the first parameter.
    cxVerticalGrid2->setRowVisible(QStringLiteral("费率计算参数"), false);
    for (int i = 0; i < TFeeEditors::Count; ++i) {
        const TFeeEditor& e = Editors[i];
        // The second category has to be added just before 综合里程, because rows appear in the order
        // they are added.
        if (i == TFeeEditors::综合里程) {
            cxVerticalGrid2->addCategory(QStringLiteral("主副食运输里程设置(km)"), QStringLiteral("主副食运输里程设置(km)"));
            cxVerticalGrid2->setRowVisible(QStringLiteral("主副食运输里程设置(km)"), false);
        }
        // The single distances hang below 综合里程 as child rows. The test is a range over the
        // TFeeEditors order, so a new distance belongs between 粮食 and 水, or it would show as a
        // top-level row.
        const bool nested = i >= TFeeEditors::粮食 && i <= TFeeEditors::水;
        cxVerticalGrid2->addRow(e.column, e.caption,
                                kFixedRows.contains(e.column) ? TPropertyGrid::FixedList : TPropertyGrid::EditableList,
                                nested ? QStringLiteral("综合里程") : QString());
    }
    cxVerticalGrid2->setDropDownRows(QStringLiteral("工程所在地"), 36);
    // The lists of the last two rows are set here once. showEditors leaves the lists from 计划利润率 on
    // alone, so nothing replaces them later.
    cxVerticalGrid2->setItems(QStringLiteral("计划利润率"), {QStringLiteral("7")});
    cxVerticalGrid2->setItems(QStringLiteral("税金综合税率"),
                              {QStringLiteral("3.48"), QStringLiteral("3.41"), QStringLiteral("3.28"),
                               QStringLiteral("====以下是旧税率"), QStringLiteral("3.41"), QStringLiteral("3.35"),
                               QStringLiteral("3.22")});
    connect(cxVerticalGrid2, &TPropertyGrid::valueChanged, this, &TPageFeeParams::EditorChanged);
    connect(cxVerticalGrid2, &TPropertyGrid::validated, this, &TPageFeeParams::EditorValidated);

    // The panel shows QfRows itself, not a copy handed over at each refresh: showTree only asks
    // the model to reload. The pointers taken from it below are shortcuts to its parts.
    auto* panel = new TQfTreePanel(QfRows, split);
    TreeQF = panel->TreeQF;
    TreeQFFixed = panel->TreeQFFixed;
    BandHeader = panel->BandHeader;
    QfModel = panel->QfModel;
    QfModel->onEdited = [this](int row, const QString& col) { TreeQFEdited(row, col); };
    QfModel->onRefused = [this](int row, const QString& col, const QString& text) { TreeQFRefused(row, col, text); };
    // Extra width goes to the fee table; the grid starts at 240.
    split->setStretchFactor(1, 1);
    split->setSizes({240, 800});

    PopFeilv = new QMenu(this);
    N22 = PopFeilv->addAction(QStringLiteral("导出"), this, &TPageFeeParams::N22Click);
    N23 = PopFeilv->addAction(QStringLiteral("导入"), this, &TPageFeeParams::N23Click);
    N59 = PopFeilv->addAction(QStringLiteral("重调取费公式"), this, &TPageFeeParams::N59Click);
    PopFeilv->addSeparator();
    N36 = PopFeilv->addAction(QStringLiteral("复制费率"), this, &TPageFeeParams::N36Click);
    N42 = PopFeilv->addAction(QStringLiteral("粘贴费率"), this, &TPageFeeParams::N42Click);
    // Without the custom policy Qt would not emit the signal. The position arrives relative to the
    // widget clicked, hence the captured w for the conversion to screen coordinates.
    for (QWidget* w : {static_cast<QWidget*>(cxVerticalGrid2), static_cast<QWidget*>(TreeQF),
                       static_cast<QWidget*>(TreeQFFixed)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& pt) { PopFeilv->popup(w->mapToGlobal(pt)); });
    }
}

// Finds the project window by walking up the parents, as layouts and containers may put other
// widgets in between. Returns null when the page stands outside such a window; callers have to
// check.
TFrmMainProject* TPageFeeParams::owner() const
{
    for (QObject* p = parent(); p; p = p->parent())
        if (auto* w = qobject_cast<TFrmMainProject*>(p))
            return w;
    return nullptr;
}

// Decimal places of the rates, from the project's LEN_FL text. " 3 " gives 3; an empty or
// non-numeric text, or no project window, gives 4.
int TPageFeeParams::lenFl() const
{
    const TFrmMainProject* w = owner();
    bool ok = false;
    const int n = w ? w->LEN_FL.trimmed().toInt(&ok) : 0;
    return ok ? n : 4;
}

// Keeps Editors and the grid in step, since the fee operations read the one and the user sees the
// other. Nothing is written to the project. A name unknown to Editors goes to the grid alone.
void TPageFeeParams::setRowText(const QString& name, const QString& text)
{
    const int i = Editors.indexOfColumn(name);
    if (i >= 0)
        Editors[i].value = text;
    cxVerticalGrid2->setValue(name, text);
}

QString TPageFeeParams::rowText(const QString& name) const { return cxVerticalGrid2->value(name); }

void TPageFeeParams::setRowItems(const QString& name, const QStringList& items)
{
    const int i = Editors.indexOfColumn(name);
    if (i >= 0)
        Editors[i].items = items;
    cxVerticalGrid2->setItems(name, items);
}

QStringList TPageFeeParams::rowItems(const QString& name) const
{
    // The list the row offers; a stored value missing from it is shown but not offered.
    const int i = Editors.indexOfColumn(name);
    // Lists before 计划利润率 live in Editors; from there on the grid holds the ones set in the
    // constructor. An unknown name gives -1 and is also left to the grid.
    return i >= 0 && i < TFeeEditors::计划利润率 ? Editors[i].items : cxVerticalGrid2->items(name);
}

// Pushes Editors to the grid, overwriting whatever a row shows. This is also how a refused entry
// is undone: Editors still holds the old value.
void TPageFeeParams::showEditors()
{
    for (int i = 0; i < TFeeEditors::Count; ++i) {
        const TFeeEditor& e = Editors[i];
        if (i < TFeeEditors::计划利润率) {
            cxVerticalGrid2->setItems(e.column, e.items);
            cxVerticalGrid2->setDropDownRows(e.column, e.dropDownRows);
        }
        cxVerticalGrid2->setValue(e.column, e.value);
    }
    // The grid is as wide as its longest value (a fee standard such as "部颁费率标准(2007)"),
    // its drop-down button included, so that no value is cut.
    const QFontMetrics fm = cxVerticalGrid2->fontMetrics();
    // The minimum is worked out anew at each call, so it shrinks again when the long value is
    // gone.
    int widest = 0;
    for (int i = 0; i < TFeeEditors::Count; ++i)
        widest = std::max(widest, fm.horizontalAdvance(Editors[i].value));
    const int need = cxVerticalGrid2->columnWidth(0) + cxVerticalGrid2->indentation() + widest +
                     style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * fm.horizontalAdvance(QLatin1Char('0')) + 30;
    cxVerticalGrid2->setMinimumWidth(need);
}

// Redraws the table from QfRows and puts the cursor back by row and column number. If the cursor
// was on row 12 and only 10 rows remain, it is not restored.
void TPageFeeParams::showTree()
{
    // Rates in the project's places of rates, so that their decimals line up.
    QfModel->setRatePlaces(lenFl());
    const QModelIndex cur = TreeQF->currentIndex();
    QfModel->reload();
    if (cur.isValid() && cur.row() < QfModel->rowCount())
        TreeQF->setCurrentIndex(QfModel->index(cur.row(), cur.column()));
}

// Copies the selection and the cursor of the view into QfRows. It must run before an operation
// that depends on them, as the view does not report its changes here.
void TPageFeeParams::syncSelection()
{
    QfRows.selectedRows.clear();
    if (TreeQF->selectionModel())
        for (const QModelIndex& i : TreeQF->selectionModel()->selectedRows())
            QfRows.selectedRows.push_back(i.row());
    // The selection model gives no promise about order; sorting makes it the table's order,
    // whichever way the user selected.
    std::sort(QfRows.selectedRows.begin(), QfRows.selectedRows.end());
    const QModelIndex cur = TreeQF->currentIndex();
    // Without a current cell the row is -1 and the column name empty.
    QfRows.focusedRow = cur.isValid() ? cur.row() : -1;
    QfRows.focusedColumn = cur.isValid() ? TQfTree::columnNames()[cur.column()] : QString();
}

// First half of FillPage. It has to come before LoadLibrary, which hands the Editors filled here
// to AddDiqu.
void TPageFeeParams::Loadcanshusheding()
{
    TFrmMainProject* w = owner();
    if (!w)
        return;
    TMainfeilv::Loadcanshusheding(w->AdoCOn, Editors);
    showEditors();
}

void TPageFeeParams::LoadLibrary()
{
    TFrmMainProject* w = owner();
    if (!w)
        return;
    // The library has to be connected first, because AddDiqu works on that connection. The false
    // passed to AddDiqu leaves the fee table alone while loading; a user's change of the place or
    // the standard passes true to the next steps.
    TMainfeilv::Connectfielv(w->AdoFeilvcon, w->FfeilvFile);
    TMainfeilv::AddDiqu(w->AdoFeilvcon, w->AdoCOn, Editors, QfRows, false);
    TMainfeilv::AddQfMain(w->AdoCOn, QfRows);
    showEditors();
    showTree();
}

// Takes a pick from a fixed list. The new value goes into Editors before the operation runs, since
// the operation gets Editors and has to see it. Place and standard are written first, and then the
// lists that depend on them are rebuilt; the other rows leave both to ItemChanged.
void TPageFeeParams::EditorChanged(const QString& name, const QString& value)
{
    TFrmMainProject* w = owner();
    const int i = Editors.indexOfColumn(name);
    if (!w || i < 0)
        return;
    // A parameter recomputes the rates of every fee class: the wait cursor shows meanwhile.
    TWaitScope wait(this);
    w->MarkNeedCalc();
    Editors[i].value = value;
    if (i == TFeeEditors::工程所在地) {
        TMainfeilv::WriteParam(w->AdoCOn, Editors[i].column, value);
        TMainfeilv::AddFeilvBiaozhun(w->AdoFeilvcon, w->AdoCOn, Editors, QfRows, true);
    } else if (i == TFeeEditors::费率标准) {
        TMainfeilv::WriteParam(w->AdoCOn, Editors[i].column, value);
        TMainfeilv::AddOhtercanshu(w->AdoFeilvcon, w->AdoCOn, Editors, QfRows, true);
    } else {
        TMainfeilv::ItemChanged(w->AdoFeilvcon, w->AdoCOn, Editors, i, QfRows);
    }
    showEditors();
    showTree();
}

// Takes the text of a free row. Unlike EditorChanged it stores the value in Editors and marks the
// recalculation only after the operation has accepted it. The branches are ranges over the
// TFeeEditors order, and a row that matches none counts as refused.
void TPageFeeParams::EditorValidated(const QString& name, const QString& value)
{
    TFrmMainProject* w = owner();
    const int i = Editors.indexOfColumn(name);
    if (!w || i < 0)
        return;
    // A parameter recomputes the rates of every fee class: the wait cursor shows meanwhile.
    TWaitScope wait(this);
    bool ok = false;
    if (i == TFeeEditors::工地转移)
        ok = TMainfeilv::SiteTransferChanged(w->AdoFeilvcon, w->AdoCOn, value, lenFl(), QfRows);
    else if (i >= TFeeEditors::综合里程 && i <= TFeeEditors::水)
        ok = TMainfeilv::FoodDistanceChanged(w->AdoFeilvcon, w->AdoCOn, Editors, i, value, lenFl(), QfRows);
    else if (i >= TFeeEditors::养老保险 && i <= TFeeEditors::工伤保险)
        ok = TMainfeilv::StatutoryRateChanged(w->AdoCOn, Editors, i, value, QfRows);
    else if (i == TFeeEditors::计划利润率 || i == TFeeEditors::税金综合税率)
        ok = TMainfeilv::ProfitTaxChanged(w->AdoCOn, Editors, i, value);
    if (ok) {
        w->MarkNeedCalc();
        Editors[i].value = value.trimmed();
    }
    // A refused value goes back to what is stored.
    showEditors();
    showTree();
}

// Stores one edited row of the fee table. The flag TreeQFHasChange is up only while the row is
// being worked out and saved, and is cleared whether the save succeeds or not.
void TPageFeeParams::TreeQFEdited(int row, const QString& column)
{
    TFrmMainProject* w = owner();
    if (!w)
        return;
    w->MarkNeedCalc();
    w->TreeQFHasChange = true;
    syncSelection();
    // The edited cell is given by the caller and overrides the cursor that syncSelection read,
    // which may already stand elsewhere.
    QfRows.focusedRow = row;
    QfRows.focusedColumn = column;
    TMainfeilv::TreeQfmainedited(w->AdoCOn, QfRows, row);
    if (!TMainfeilv::SaveQfmain(w->AdoCOn, QfRows, row))
        TMainfeilv::AddQfMain(w->AdoCOn, QfRows);  // a refused cell shows the stored row again
    w->TreeQFHasChange = false;
    showTree();
}

void TPageFeeParams::TreeQFRefused(int row, const QString& column, const QString& text)
{
    // The message waits until the delegate has closed its editor: a box raised while the editor
    // is open takes the focus from it (which commits the refused text again) and, when it closes,
    // hands the activation to whichever window Qt finds, often another project's.
    if (m_refusalPending)
        return;
    // Stays set until the message is closed, so a second refusal raised meanwhile does not stack
    // another box. The page is the timer's context object: if it is destroyed first, the call is
    // dropped.
    m_refusalPending = true;
    QTimer::singleShot(0, this, [this, row, column, text] {
        // Focus elsewhere in this project window stays there; anywhere else it comes back to the
        // refused cell, the one the message speaks of.
        QWidget* window = owner() ? static_cast<QWidget*>(owner()) : static_cast<QWidget*>(this);
        // A guarded pointer, because the widget may be deleted while the message box runs its own
        // event loop.
        QPointer<QWidget> focus = QApplication::focusWidget();
        if (!focus || !window->isAncestorOf(focus))
            focus = TreeQF;
        double v = 0;
        TMainfeilv::ParseNumber(text, v, TQfTree::tableColumn(column));  // shows why the text is refused
        m_refusalPending = false;
        const int c = TQfTree::columnNames().indexOf(column);
        // The table may have been reloaded since the refusal, so row and column are checked again.
        if (c >= 0 && row < QfModel->rowCount())
            TreeQF->setCurrentIndex(QfModel->index(row, c));
        if (focus)
            focus->setFocus(Qt::OtherFocusReason);
    });
}

void TPageFeeParams::N36Click()
{
    TFrmMainProject* w = owner();
    if (!w)
        return;
    // Copy works from the selection in QfRows, which is brought up to date just before.
    syncSelection();
    TMainfeilv::Copy费率(w->AdoCOn, QfRows, w->curproject_code);
}

void TPageFeeParams::N42Click()
{
    TFrmMainProject* w = owner();
    if (!w)
        return;
    syncSelection();
    if (TMainfeilv::Paste费率(w->AdoCOn, QfRows, w->curproject_code)) {
        // The pasted rates price the quotas: the bill page must not go on showing totals of the
        // old ones.
        w->MarkNeedCalc();
        showTree();
    }
}

// Asks for the fee file of an export or import. An empty result means cancelled, and callers then
// do nothing. The default suffix completes a typed name: "rates" becomes "rates.gqf".
static QString chooseFile(QWidget* parent, bool save)
{
    if (TPageFeeParams::FileNameHook)
        return TPageFeeParams::FileNameHook(save);
    QFileDialog d(parent, QString(), TFileDialogFolder::StartIn());
    d.setNameFilter(QStringLiteral("gqf (*.gqf)"));
    d.setDefaultSuffix(QStringLiteral("gqf"));
    d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return {};
    return TFileDialogFolder::Remember(d.selectedFiles().first());
}

void TPageFeeParams::N22Click()
{
    TFrmMainProject* w = owner();
    if (!w)
        return;
    const QString path = chooseFile(this, true);
    if (!path.isEmpty())
        TMainfeilv::Exportqufei(w->AdoCOn, path);
}

void TPageFeeParams::N23Click()
{
    TFrmMainProject* w = owner();
    if (!w)
        return;
    const QString path = chooseFile(this, false);
    if (path.isEmpty())
        return;
    if (TMainfeilv::Importqufei(w->AdoCOn, path)) {
        w->MarkNeedCalc();  // new rates and parameters: the totals are stale
        // An import can replace parameters as well as rates, so both halves of the page are read
        // again, not just the table.
        FillPage();
    }
}

void TPageFeeParams::N59Click()
{
    TFrmMainProject* w = owner();
    if (!w)
        return;
    if (TMessageBox::ShowYesNo(QStringLiteral("重调取费公式？")) != MsgResult::Yes)
        return;
    // A refusal or a failed reload ends here, with no calculation. After success the totals are
    // brought up to date at once, CalcAllOwn before SetproTotal, instead of being marked for later
    // as the other handlers do.
    if (!TMainfeilv::ReloadFormulas(w->AdoCOn, w->curproject_code))
        return;
    w->CalcAllOwn();
    w->SetproTotal();
}
