#include "item_tree_model.h"

#include <algorithm>
#include <vector>

#include "money.h"
#include "numfmt.h"
#include "public_var.h"

#include <QColor>

#include <QAbstractItemView>

TItemTreeModel::TItemTreeModel(TTreeList* list, bool own, QObject* parent) : QAbstractItemModel(parent), m_list(list)
{
    if (own)
        m_owned.reset(list);
    m_list->setObserver(this);
}

TItemTreeModel::~TItemTreeModel()
{
    if (m_list->observer() == this)
        m_list->setObserver(nullptr);
}

TTreeList* TItemTreeModel::listOf(const QAbstractItemView* view)
{
    auto* m = view ? qobject_cast<TItemTreeModel*>(view->model()) : nullptr;
    return m ? m->list() : nullptr;
}

void TItemTreeModel::setEditableColumns(const QStringList& names)
{
    m_editable.clear();
    for (const QString& n : names)
        if (const int c = m_list->columnIndex(n); c >= 0)
            m_editable.insert(c);
}

void TItemTreeModel::setNumberColumn(const QString& name, int places, bool zeroAsEmpty)
{
    if (const int c = m_list->columnIndex(name); c >= 0)
        m_numbers.insert(c, {places, places, zeroAsEmpty});
}

void TItemTreeModel::setPriceColumn(const QString& name, int places, int maxPlaces, bool zeroAsEmpty)
{
    if (const int c = m_list->columnIndex(name); c >= 0)
        m_numbers.insert(c, {places, maxPlaces, zeroAsEmpty});
}

void TItemTreeModel::setCheckColumn(const QString& name)
{
    if (const int c = m_list->columnIndex(name); c >= 0)
        m_checks.insert(c);
}

void TItemTreeModel::setTickColours(const QString& name, unsigned background, unsigned foreground)
{
    m_tickColumn = m_list->columnIndex(name);
    m_tickBg = background;
    m_tickFg = foreground;
}

TTreeNode* TItemTreeModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<TTreeNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TItemTreeModel::indexOf(const TTreeNode* node, int column) const
{
    if (!node)
        return {};
    return createIndex(node->index(), column, const_cast<TTreeNode*>(node));
}

QModelIndex TItemTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= m_list->columnCount())
        return {};
    if (parent.isValid() && parent.column() != 0)
        return {};
    TTreeNode* p = nodeOf(parent);
    const int count = p ? p->childCount() : m_list->topCount();
    if (row >= count)
        return {};
    return createIndex(row, column, p ? p->child(row) : m_list->top(row));
}

QModelIndex TItemTreeModel::parent(const QModelIndex& child) const
{
    TTreeNode* n = nodeOf(child);
    return n ? indexOf(n->parent()) : QModelIndex();
}

int TItemTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    TTreeNode* p = nodeOf(parent);
    return p ? p->childCount() : m_list->topCount();
}

int TItemTreeModel::columnCount(const QModelIndex&) const { return m_list->columnCount(); }

bool TItemTreeModel::hasChildren(const QModelIndex& parent) const
{
    // A group whose children load on its first expansion shows as expandable.
    if (TTreeNode* p = nodeOf(parent); p && p->childrenPending() && parent.column() == 0)
        return true;
    return rowCount(parent) > 0;
}

QVariant TItemTreeModel::data(const QModelIndex& index, int role) const
{
    TTreeNode* n = nodeOf(index);
    if (!n)
        return {};
    const int col = index.column();
    if (role == Qt::DecorationRole && col == 0 && rowDecoration)
        return rowDecoration(n);
    if (role == Qt::ForegroundRole && rowForeground) {
        const QVariant v = rowForeground(n);
        if (v.isValid())
            return v;
    }
    if ((role == Qt::BackgroundRole || role == Qt::ForegroundRole) && m_tickColumn >= 0 &&
        n->text(m_tickColumn) == QLatin1String("Y"))
        return QColor::fromRgb(role == Qt::BackgroundRole ? m_tickBg : m_tickFg);
    if (m_checks.contains(col)) {
        if (role == Qt::CheckStateRole)
            return n->text(col) == QLatin1String("Y") ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::TextAlignmentRole && m_numbers.contains(col))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::DisplayRole && m_numbers.contains(col)) {
        const QString t = n->text(col);
        const NumberColumn f = m_numbers.value(col);
        bool ok = false;
        const double v = numfmt::TextToFloat(t, &ok);
        if (!ok)
            return t;
        if (f.zeroAsEmpty && v == 0)
            return QString();
        if (f.places >= 0 && f.maxPlaces > f.places)
            return TMoney::PriceText(v, f.places, f.maxPlaces);
        return f.places >= 0 ? QString::number(v, 'f', f.places) : t;
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return n->text(col);
    return {};
}

bool TItemTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    TTreeNode* n = nodeOf(index);
    if (n && role == Qt::CheckStateRole && m_checks.contains(index.column())) {
        n->setText(index.column(), value.toInt() == Qt::Checked ? QStringLiteral("Y") : QStringLiteral("N"));
        emit cellEdited(n, index.column());
        return true;
    }
    if (!n || role != Qt::EditRole || !m_editable.contains(index.column()) || m_checks.contains(index.column()))
        return false;
    n->setText(index.column(), value.toString());
    emit cellEdited(n, index.column());
    return true;
}

QVariant TItemTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_list->columnCount())
        return {};
    const TTreeColumn& c = m_list->columnAt(section);
    if (role == Qt::DisplayRole)
        return c.caption;
    if (role == Qt::UserRole)  // the column's full name, as operations find it
        return m_list->name() + c.name;
    return {};
}

Qt::ItemFlags TItemTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A tick column is changed by its tick alone: it opens no text editor (Tab passes it by, and
    // an editor left on it would write its empty text over "Y" or "N").
    if (m_checks.contains(index.column()))
        return f | Qt::ItemIsUserCheckable;
    if (m_editable.contains(index.column()) &&
        (!editGate || editGate(nodeOf(index), m_list->columnAt(index.column()).name)))
        f |= Qt::ItemIsEditable;
    return f;
}

// --- observer ---------------------------------------------------------------------------------

void TItemTreeModel::beginReset()
{
    m_dirty.clear();
    m_expansionDirty = false;
    m_expansionRows.clear();
    m_expansionMany = false;
    beginResetModel();
}

void TItemTreeModel::endReset()
{
    endResetModel();
    emit resetDone();
}

void TItemTreeModel::beginInsert(TTreeNode* parent, int row)
{
    flushCells();
    m_firstRowOf = firstRowOf(parent);
    beginInsertRows(indexOf(parent), row, row);
}

void TItemTreeModel::endInsert()
{
    endInsertRows();
    if (TTreeNode* p = std::exchange(m_firstRowOf, nullptr))
        expandedChanged(p);
}

TTreeNode* TItemTreeModel::firstRowOf(TTreeNode* parent) const
{
    // A view takes the opening or closing of a row without rows below it only where it does not
    // show the row, and keeps what it took when the row gets rows: a row getting its first row is
    // given its expansion again, once that row is there.
    return parent && !parent->hasChildren() ? parent : nullptr;
}

void TItemTreeModel::beginRemove(TTreeNode* node)
{
    flushCells();
    // A row noted for its expansion goes with the branch removed.
    std::erase_if(m_expansionRows, [node](const TTreeNode* n) {
        for (; n; n = n->parent())
            if (n == node)
                return true;
        return false;
    });
    beginRemoveRows(indexOf(node->parent()), node->index(), node->index());
}

void TItemTreeModel::endRemove() { endRemoveRows(); }

void TItemTreeModel::beginMove(TTreeNode* node, TTreeNode* newParent, int destRow)
{
    flushCells();
    m_firstRowOf = newParent != node->parent() ? firstRowOf(newParent) : nullptr;
    m_moveFallback =
        !beginMoveRows(indexOf(node->parent()), node->index(), node->index(), indexOf(newParent), destRow);
    if (m_moveFallback)
        beginResetModel();
}

void TItemTreeModel::endMove()
{
    if (m_moveFallback) {
        m_moveFallback = false;
        m_firstRowOf = nullptr;  // the reset gives the view every row's expansion
        endResetModel();
        emit resetDone();
    } else {
        endMoveRows();
        if (TTreeNode* p = std::exchange(m_firstRowOf, nullptr))
            expandedChanged(p);
    }
}

void TItemTreeModel::cellChanged(TTreeNode* node, int column)
{
    if (m_list->updating()) {
        const int row = node->index();
        DirtyRows& d = m_dirty[node->parent()];
        if (d.rows.empty() || d.rows.back() != row)
            d.rows.push_back(row);
        d.firstColumn = d.firstColumn || column == 0;
        return;
    }
    const QModelIndex i = indexOf(node, column);
    emit dataChanged(i, i);
}

namespace {

// Whether the children of p lie in a collapsed branch (p or one of its ancestors collapsed).
bool inCollapsedBranch(const TTreeNode* p)
{
    for (; p; p = p->parent())
        if (!p->expanded())
            return true;
    return false;
}

// The places of a row's ancestors and its own among their siblings, from the top.
std::vector<int> placeOf(const TTreeNode* n)
{
    std::vector<int> path;
    for (; n; n = n->parent())
        path.push_back(n->index());
    std::reverse(path.begin(), path.end());
    return path;
}

// The row `row` of the parent at `parent` against the row at `other`, in the order rows are
// shown (a parent before its children): <0, 0 or >0.
int compareShown(const std::vector<int>& parent, int row, const std::vector<int>& other)
{
    const size_t n = parent.size() + 1;
    for (size_t i = 0; i < n && i < other.size(); ++i) {
        const int a = i < parent.size() ? parent[i] : row;
        if (a != other[i])
            return a < other[i] ? -1 : 1;
    }
    return n < other.size() ? -1 : (n > other.size() ? 1 : 0);
}

// Changed rows past which a batch is told for the shown rows alone.
constexpr size_t kShownOnlyFrom = 64;

}  // namespace

void TItemTreeModel::flushCells()
{
    if (m_dirty.isEmpty())
        return;
    const auto dirty = std::exchange(m_dirty, {});
    const int last = m_list->columnCount() - 1;
    // In the order the rows are shown: a tree view looks each changed row up among its shown
    // rows starting from the last one it looked up, so rows far apart in a large tree, taken in
    // any other order, cost a long search each.
    std::vector<std::pair<std::vector<int>, decltype(dirty.cbegin())>> order;
    order.reserve(size_t(dirty.size()));
    size_t changedRows = 0;
    for (auto it = dirty.cbegin(); it != dirty.cend(); ++it) {
        order.emplace_back(placeOf(it.key()), it);
        changedRows += it->rows.size();
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // A view reads every row it paints afresh, so the rows it does not show need not be told:
    // a recalculation changes rows all over a large tree, and a tree view looks each row it is
    // told of up among all the rows it lays out.
    bool shownOnly = false;
    std::vector<int> firstShown, lastShown;  // lastShown empty: to the last row
    if (shownRows && changedRows >= kShownOnlyFrom) {
        const auto [first, last] = shownRows();
        if (first) {
            shownOnly = true;
            firstShown = placeOf(first);
            if (last)
                lastShown = placeOf(last);
        }
    }
    for (const auto& entry : order) {
        const auto it = entry.second;
        const TTreeNode* p = it.key();
        // Rows of a collapsed branch are not laid out, and a view reads their cells afresh when
        // the branch opens (the binding keeps the list's expansion in step with the view's). The
        // tree view looks each changed row up among its shown rows, a whole search for a row it
        // does not show: after a recalculation of a large tree that was a search per quota row.
        if (inCollapsedBranch(p))
            continue;
        const int count = p ? p->childCount() : m_list->topCount();
        std::vector<int> rows = it->rows;
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        // A changed first column is told in any case: the view keeps whether such a row has
        // children for the rows it does not show too.
        if (shownOnly && !it->firstColumn) {
            const std::vector<int>& at = entry.first;
            std::erase_if(rows, [&](int r) {
                return compareShown(at, r, firstShown) < 0 || (!lastShown.empty() && compareShown(at, r, lastShown) > 0);
            });
        }
        const QModelIndex parent = indexOf(p);
        // A tree view asks every row it shows between the two corners whether it has children
        // when the first column is in the range; the rows changed by a recalculation lie far
        // apart in a large tree, so that column is left out unless one of its cells changed.
        const int first = it->firstColumn || last == 0 ? 0 : 1;
        // One signal for each run of adjacent rows: a range over rows that did not change would
        // have the view lay out each of them.
        for (size_t k = 0; k < rows.size();) {
            const int top = rows[k];
            int bottom = top;
            while (++k < rows.size() && rows[k] == bottom + 1)
                ++bottom;
            if (top < 0 || top >= count)
                continue;
            emit dataChanged(index(top, first, parent), index(qMin(bottom, count - 1), last, parent));
        }
    }
}

void TItemTreeModel::updateFinished()
{
    flushCells();
    if (m_expansionDirty) {
        m_expansionDirty = false;
        std::vector<TTreeNode*> rows;
        rows.swap(m_expansionRows);
        if (std::exchange(m_expansionMany, false)) {
            emit expansionReset();
        } else {
            for (TTreeNode* n : rows)
                emit nodeExpandedChanged(n);
        }
    }
}

void TItemTreeModel::expandedChanged(TTreeNode* node)
{
    // Inside an update the view catches up once at its end: expanding row by row in a laid-out
    // view costs a search per row.
    if (m_list->updating()) {
        // Each row once, in the order they changed; past a few, the whole pass.
        m_expansionDirty = true;
        if (m_expansionMany || std::find(m_expansionRows.begin(), m_expansionRows.end(), node) != m_expansionRows.end())
            return;
        if (m_expansionRows.size() < kFewExpansions) {
            m_expansionRows.push_back(node);
        } else {
            m_expansionMany = true;
            m_expansionRows.clear();
        }
    } else
        emit nodeExpandedChanged(node);
}
void TItemTreeModel::selectionChanged() { emit listSelectionChanged(); }
void TItemTreeModel::focusChanged() { emit listFocusChanged(); }
void TItemTreeModel::columnsChanged()
{
    // Captions may have changed: the header repaints them.
    if (m_list->columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, m_list->columnCount() - 1);
    emit listColumnsChanged();
}
