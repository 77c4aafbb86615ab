#include "page_fee_params.h"

#include "message_box.h"
#include "numfmt.h"
#include "project_window.h"
#include "property_grid.h"
#include "uconst.h"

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
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

std::function<QString(bool)> TPageFeeParams::FileNameHook;

namespace {

const QStringList kFixedRows = {
    QStringLiteral("工程所在地"), QStringLiteral("费率标准"), QStringLiteral("冬季施工"), QStringLiteral("雨季施工"),
    QStringLiteral("夜间施工"),   QStringLiteral("高原施工"), QStringLiteral("风沙施工"), QStringLiteral("沿海地区"),
    QStringLiteral("行车干扰"),   QStringLiteral("安全施工"), QStringLiteral("临时设施"), QStringLiteral("施工辅助"),
    QStringLiteral("基本费用"),   QStringLiteral("职工探亲"), QStringLiteral("职工取暖"), QStringLiteral("财务费用")};

bool isRateColumn(int c) { return c >= 2; }

// A rate cell takes a finite number or nothing (stored as 0).
bool isRateText(const QString& t)
{
    if (t.isEmpty())
        return true;
    bool ok = false;
    const double v = numfmt::TextToFloat(t, &ok);
    return ok && std::isfinite(v);
}

// Draws the captions of the column groups above TreeQF's header, following its sections.
class TBandHeader : public QWidget {
public:
    TBandHeader(QTreeView* tree, QWidget* parent) : QWidget(parent), m_tree(tree)
    {
        setFixedHeight(fontMetrics().height() + 6);
        connect(tree->header(), &QHeaderView::sectionResized, this, [this] { update(); });
        connect(tree->header(), &QHeaderView::sectionMoved, this, [this] { update(); });
        connect(tree->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QHeaderView* h = m_tree->header();
        // The strip and the table share a parent: place the bands by the viewport's offset in it.
        const int dx = m_tree->viewport()->mapTo(parentWidget(), QPoint(0, 0)).x() - x();
        auto draw = [&](const QString& caption, const QStringList& cols) {
            int left = INT_MAX, right = INT_MIN;
            for (const QString& c : cols) {
                const int i = TQfTree::columnNames().indexOf(c);
                if (i < 0 || h->isSectionHidden(i))
                    continue;
                const int x = h->sectionViewportPosition(i);
                left = std::min(left, x);
                right = std::max(right, x + h->sectionSize(i));
            }
            if (left > right)
                return;
            const QRect r(dx + left, 0, right - left - 1, height() - 1);
            p.fillRect(r, palette().button());
            p.setPen(palette().mid().color());
            p.drawRect(r);
            p.setPen(palette().buttonText().color());
            p.drawText(r, Qt::AlignCenter, caption);
        };
        // The left band stays in place: its columns are frozen over the table.
        const int fixedWidth = h->sectionSize(0) + h->sectionSize(1);
        const QRect fixedRect(dx, 0, fixedWidth - 1, height() - 1);
        p.setClipRect(QRect(dx + fixedWidth, 0, width(), height()));
        for (const auto& b : TPageFeeParams::Bands())
            draw(b.first, b.second);
        p.setClipping(false);
        p.fillRect(fixedRect, palette().button());
        p.setPen(palette().mid().color());
        p.drawRect(fixedRect);
    }

private:
    QTreeView* m_tree;
};

// Keeps 费率编号 and 取费类别 on the left while the rate columns scroll: a second view over the
// same model and selection, laid over the table's first two columns.
class TFrozenColumns : public QObject {
public:
    TFrozenColumns(QTreeView* tree) : QObject(tree), m_tree(tree)
    {
        m_view = new QTreeView(tree);
        m_view->setObjectName(QStringLiteral("TreeQFFixed"));
        m_view->setModel(tree->model());
        m_view->setSelectionModel(tree->selectionModel());
        m_view->setRootIsDecorated(false);
        m_view->setSelectionMode(tree->selectionMode());
        m_view->setSelectionBehavior(tree->selectionBehavior());
        m_view->setEditTriggers(tree->editTriggers());
        m_view->setPalette(tree->palette());
        m_view->setFrameStyle(QFrame::NoFrame);
        m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view->header()->setSectionsMovable(false);
        m_view->header()->setStretchLastSection(false);
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        tree->viewport()->stackUnder(m_view);
        connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, m_view->verticalScrollBar(),
                &QScrollBar::setValue);
        connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, tree->verticalScrollBar(),
                &QScrollBar::setValue);
        connect(tree->header(), &QHeaderView::sectionResized, this, [this](int i, int, int size) {
            if (i < 2) {
                m_view->setColumnWidth(i, size);
                place();
            }
        });
        connect(tree->model(), &QAbstractItemModel::modelReset, this, [this] { hideRates(); });
        tree->installEventFilter(this);
        hideRates();
        place();
        m_view->show();
    }
    QTreeView* view() const { return m_view; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == m_tree && (e->type() == QEvent::Resize || e->type() == QEvent::Show))
            place();
        return false;
    }

private:
    void hideRates()
    {
        for (int c = 0; c < m_tree->model()->columnCount(); ++c)
            m_view->setColumnHidden(c, c >= 2);
        m_view->setColumnWidth(0, m_tree->columnWidth(0));
        m_view->setColumnWidth(1, m_tree->columnWidth(1));
    }
    void place()
    {
        const int w = m_tree->columnWidth(0) + m_tree->columnWidth(1);
        const int f = m_tree->frameWidth();
        m_view->setGeometry(f, f, w, m_tree->viewport()->height() + m_tree->header()->height());
    }
    QTreeView* m_tree;
    QTreeView* m_view;
};

}  // namespace

// ---------------------------------------------------------------- model

QModelIndex TQfTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= m_shownRows || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

int TQfTreeModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_shownRows; }

int TQfTreeModel::columnCount(const QModelIndex&) const { return int(TQfTree::columnNames().size()); }

QVariant TQfTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const QString col = TQfTree::columnNames()[index.column()];
    const QString t = m_rows.text(index.row(), col);
    if (role == Qt::EditRole)
        return t;
    if (role == Qt::DisplayRole) {
        // A rate of 0 is shown blank; the stored value stays 0.
        bool ok = false;
        if (isRateColumn(index.column()) && !t.isEmpty() && numfmt::TextToFloat(t, &ok) == 0 && ok)
            return QString();
        return t;
    }
    if (role == Qt::TextAlignmentRole && isRateColumn(index.column()))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TQfTreeModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    const QString c = TQfTree::tableColumn(TQfTree::columnNames()[section]);
    if (c == QStringLiteral("费率编号"))
        return QStringLiteral("编号");
    if (c == QStringLiteral("其他工程费1") || c == QStringLiteral("其他工程费2") || c == QStringLiteral("规费") ||
        c == QStringLiteral("企业管理费"))
        return QStringLiteral("合计");
    return c;
}

Qt::ItemFlags TQfTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() != 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TQfTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.column() == 0)
        return false;
    const QString col = TQfTree::columnNames()[index.column()];
    const QString text = value.toString().trimmed();
    if (m_rows.text(index.row(), col) == text)
        return false;
    if (isRateColumn(index.column()) && !isRateText(text)) {
        // Refused before it reaches the line: nothing stored, no group re-summed with it, and
        // the model left as it is while the cell editor is still open. The page says why once
        // the editor has closed.
        if (onRefused)
            onRefused(index.row(), col, text);
        return false;
    }
    m_rows.setText(index.row(), col, text);
    emit dataChanged(index, index);
    if (onEdited)
        onEdited(index.row(), col);
    return true;
}

void TQfTreeModel::reload()
{
    // Same lines: repaint them in place, so an open cell editor is never pulled from under the
    // view; other lines: rebuild.
    if (m_rows.rowCount() == m_shownRows) {
        if (m_shownRows > 0)
            emit dataChanged(index(0, 0), index(m_shownRows - 1, columnCount() - 1));
        return;
    }
    beginResetModel();
    m_shownRows = m_rows.rowCount();
    endResetModel();
}

// ---------------------------------------------------------------- page

const QStringList& TPageFeeParams::RowNames()
{
    static const QStringList l = TFeeEditors::columns();
    return l;
}

const QList<QPair<QString, QStringList>>& TPageFeeParams::Bands()
{
    static const QList<QPair<QString, QStringList>> bands = [] {
        QList<QPair<QString, QStringList>> l;
        for (const QString g : {QStringLiteral("其他工程费1"), QStringLiteral("其他工程费2"), QStringLiteral("规费"),
                                QStringLiteral("企业管理费")}) {
            QStringList cols;
            for (const QString& m : TMainfeilv::GroupMembers(g))
                cols << QStringLiteral("TreeQF") + m;
            cols << QStringLiteral("TreeQF") + g;
            l << qMakePair(g, cols);
        }
        return l;
    }();
    return bands;
}

TPageFeeParams::TPageFeeParams(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    lay->addWidget(split);

    cxVerticalGrid2 = new TPropertyGrid(split);
    cxVerticalGrid2->setObjectName(QStringLiteral("cxVerticalGrid2"));
    cxVerticalGrid2->setCaptionWidth(110);
    cxVerticalGrid2->addCategory(QStringLiteral("费率计算参数"), QStringLiteral("费率计算参数"));
    cxVerticalGrid2->setRowVisible(QStringLiteral("费率计算参数"), false);
    for (int i = 0; i < TFeeEditors::Count; ++i) {
        const TFeeEditor& e = Editors[i];
        if (i == TFeeEditors::综合里程) {
            cxVerticalGrid2->addCategory(QStringLiteral("主副食运输里程设置(km)"), QStringLiteral("主副食运输里程设置(km)"));
            cxVerticalGrid2->setRowVisible(QStringLiteral("主副食运输里程设置(km)"), false);
        }
        const bool nested = i >= TFeeEditors::粮食 && i <= TFeeEditors::水;
        cxVerticalGrid2->addRow(e.column, e.caption,
                                kFixedRows.contains(e.column) ? TPropertyGrid::FixedList : TPropertyGrid::EditableList,
                                nested ? QStringLiteral("综合里程") : QString());
    }
    cxVerticalGrid2->setDropDownRows(QStringLiteral("工程所在地"), 36);
    cxVerticalGrid2->setItems(QStringLiteral("计划利润率"), {QStringLiteral("7")});
    cxVerticalGrid2->setItems(QStringLiteral("税金综合税率"),
                              {QStringLiteral("3.48"), QStringLiteral("3.41"), QStringLiteral("3.28"),
                               QStringLiteral("====以下是旧税率"), QStringLiteral("3.41"), QStringLiteral("3.35"),
                               QStringLiteral("3.22")});
    connect(cxVerticalGrid2, &TPropertyGrid::valueChanged, this, &TPageFeeParams::EditorChanged);
    connect(cxVerticalGrid2, &TPropertyGrid::validated, this, &TPageFeeParams::EditorValidated);

    auto* right = new QWidget(split);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    TreeQF = new QTreeView(right);
    TreeQF->setObjectName(QStringLiteral("TreeQF"));
    TreeQF->setRootIsDecorated(false);
    TreeQF->setSortingEnabled(false);
    TreeQF->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TreeQF->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeQF->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    QPalette pal = TreeQF->palette();
    pal.setColor(QPalette::Highlight, QColor::fromRgb(UConst::SelectBGColor));
    pal.setColor(QPalette::HighlightedText, QColor::fromRgb(UConst::SelectFontColor));
    TreeQF->setPalette(pal);
    QfModel = new TQfTreeModel(QfRows, this);
    QfModel->onEdited = [this](int row, const QString& col) { TreeQFEdited(row, col); };
    QfModel->onRefused = [this](int row, const QString& col, const QString& text) { TreeQFRefused(row, col, text); };
    TreeQF->setModel(QfModel);
    TreeQF->header()->setStretchLastSection(false);
    TreeQF->header()->setSectionsMovable(false);
    TreeQF->setColumnWidth(0, 30);
    TreeQF->setColumnWidth(1, 100);
    for (int c = 2; c < QfModel->columnCount(); ++c)
        TreeQF->setColumnWidth(c, 62);
    TreeQFFixed = (new TFrozenColumns(TreeQF))->view();
    BandHeader = new TBandHeader(TreeQF, right);
    rl->addWidget(BandHeader);
    rl->addWidget(TreeQF);
    split->setStretchFactor(1, 1);
    split->setSizes({240, 800});

    PopFeilv = new QMenu(this);
    N22 = PopFeilv->addAction(QStringLiteral("导出"), this, &TPageFeeParams::N22Click);
    N23 = PopFeilv->addAction(QStringLiteral("导入"), this, &TPageFeeParams::N23Click);
    N59 = PopFeilv->addAction(QStringLiteral("重调取费公式"), this, &TPageFeeParams::N59Click);
    PopFeilv->addSeparator();
    N36 = PopFeilv->addAction(QStringLiteral("复制费率"), this, &TPageFeeParams::N36Click);
    N42 = PopFeilv->addAction(QStringLiteral("粘贴费率"), this, &TPageFeeParams::N42Click);
    for (QWidget* w : {static_cast<QWidget*>(cxVerticalGrid2), static_cast<QWidget*>(TreeQF),
                       static_cast<QWidget*>(TreeQFFixed)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& pt) { PopFeilv->popup(w->mapToGlobal(pt)); });
    }
}

TFrmMainProject* TPageFeeParams::owner() const
{
    for (QObject* p = parent(); p; p = p->parent())
        if (auto* w = qobject_cast<TFrmMainProject*>(p))
            return w;
    return nullptr;
}

int TPageFeeParams::lenFl() const
{
    const TFrmMainProject* w = owner();
    bool ok = false;
    const int n = w ? w->LEN_FL.trimmed().toInt(&ok) : 0;
    return ok ? n : 4;
}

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
    return i >= 0 && i < TFeeEditors::计划利润率 ? Editors[i].items : cxVerticalGrid2->items(name);
}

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
}

void TPageFeeParams::showTree()
{
    const QModelIndex cur = TreeQF->currentIndex();
    QfModel->reload();
    if (cur.isValid() && cur.row() < QfModel->rowCount())
        TreeQF->setCurrentIndex(QfModel->index(cur.row(), cur.column()));
}

void TPageFeeParams::syncSelection()
{
    QfRows.selectedRows.clear();
    if (TreeQF->selectionModel())
        for (const QModelIndex& i : TreeQF->selectionModel()->selectedRows())
            QfRows.selectedRows.push_back(i.row());
    std::sort(QfRows.selectedRows.begin(), QfRows.selectedRows.end());
    const QModelIndex cur = TreeQF->currentIndex();
    QfRows.focusedRow = cur.isValid() ? cur.row() : -1;
    QfRows.focusedColumn = cur.isValid() ? TQfTree::columnNames()[cur.column()] : QString();
}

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
    TMainfeilv::Connectfielv(w->AdoFeilvcon, w->FfeilvFile);
    TMainfeilv::AddDiqu(w->AdoFeilvcon, w->AdoCOn, Editors, QfRows, false);
    TMainfeilv::AddQfMain(w->AdoCOn, QfRows);
    showEditors();
    showTree();
}

void TPageFeeParams::EditorChanged(const QString& name, const QString& value)
{
    TFrmMainProject* w = owner();
    const int i = Editors.indexOfColumn(name);
    if (!w || i < 0)
        return;
    w->NeedCalc = true;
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

void TPageFeeParams::EditorValidated(const QString& name, const QString& value)
{
    TFrmMainProject* w = owner();
    const int i = Editors.indexOfColumn(name);
    if (!w || i < 0)
        return;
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
        w->NeedCalc = true;
        Editors[i].value = value.trimmed();
    }
    // A refused value goes back to what is stored.
    showEditors();
    showTree();
}

void TPageFeeParams::TreeQFEdited(int row, const QString& column)
{
    TFrmMainProject* w = owner();
    if (!w)
        return;
    w->NeedCalc = true;
    w->TreeQFHasChange = true;
    syncSelection();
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
    m_refusalPending = true;
    QTimer::singleShot(0, this, [this, row, column, text] {
        // Focus elsewhere in this project window stays there; anywhere else it comes back to the
        // refused cell, the one the message speaks of.
        QWidget* window = owner() ? static_cast<QWidget*>(owner()) : static_cast<QWidget*>(this);
        QPointer<QWidget> focus = QApplication::focusWidget();
        if (!focus || !window->isAncestorOf(focus))
            focus = TreeQF;
        double v = 0;
        TMainfeilv::ParseNumber(text, v, TQfTree::tableColumn(column));  // shows why the text is refused
        m_refusalPending = false;
        const int c = TQfTree::columnNames().indexOf(column);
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
        w->NeedCalc = true;
        showTree();
    }
}

static QString chooseFile(QWidget* parent, bool save)
{
    if (TPageFeeParams::FileNameHook)
        return TPageFeeParams::FileNameHook(save);
    QFileDialog d(parent);
    d.setNameFilter(QStringLiteral("gqf (*.gqf)"));
    d.setDefaultSuffix(QStringLiteral("gqf"));
    d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return {};
    return d.selectedFiles().first();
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
        w->NeedCalc = true;  // new rates and parameters: the totals are stale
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
    if (!TMainfeilv::ReloadFormulas(w->AdoCOn, w->curproject_code))
        return;
    w->CalcAllOwn();
    w->SetproTotal();
}
