#include "tree_list.h"

#include <QCoreApplication>
#include <QThread>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>

#include <stdexcept>

namespace {

// Column names are matched without regard to the case of Latin letters; Chinese stays as it is.
QString fold(const QString& s) { return s.trimmed().toUpper(); }

std::vector<std::function<void(quint64)>>& goneListeners()
{
    // Never destroyed: lists may go while the program ends.
    static auto* l = new std::vector<std::function<void(quint64)>>;
    return *l;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TTreeNode

TTreeNode* TTreeNode::parent() const
{
    return (m_parent && m_parent != m_tree->m_root.get()) ? m_parent : nullptr;
}

TTreeNode* TTreeNode::prevSibling() const
{
    if (!m_parent || m_index == 0)
        return nullptr;
    return m_parent->m_children[size_t(m_index - 1)].get();
}

TTreeNode* TTreeNode::nextSibling() const
{
    if (!m_parent || m_index + 1 >= int(m_parent->m_children.size()))
        return nullptr;
    return m_parent->m_children[size_t(m_index + 1)].get();
}

int TTreeNode::level() const
{
    int l = 0;
    for (const TTreeNode* p = parent(); p; p = p->parent())
        ++l;
    return l;
}

int TTreeNode::absoluteIndex() const
{
    m_tree->rows();
    return m_abs;
}

TTreeNode* TTreeNode::getNext() const
{
    if (!m_children.empty())
        return m_children.front().get();
    for (const TTreeNode* n = this; n && n != m_tree->m_root.get(); n = n->m_parent) {
        if (TTreeNode* s = n->nextSibling())
            return s;
    }
    return nullptr;
}

TTreeNode* TTreeNode::getPrev() const
{
    if (TTreeNode* s = prevSibling())
        return s->lastDescendant();
    return parent();
}

TTreeNode* TTreeNode::lastDescendant() const
{
    const TTreeNode* n = this;
    while (!n->m_children.empty())
        n = n->m_children.back().get();
    return const_cast<TTreeNode*>(n);
}

bool TTreeNode::isAncestorOf(const TTreeNode* other) const
{
    for (const TTreeNode* p = other ? other->parent() : nullptr; p; p = p->parent())
        if (p == this)
            return true;
    return false;
}

void TTreeNode::expand(bool recurse) { setExpanded(true, recurse); }

void TTreeNode::collapse(bool recurse) { setExpanded(false, recurse); }

void TTreeNode::setExpanded(bool on, bool recurse)
{
    if (on && m_childrenPending) {
        m_childrenPending = false;
        if (m_tree->onFetchChildren)
            m_tree->onFetchChildren(this);
    }
    if (m_expanded != on) {
        m_expanded = on;
        if (m_tree->notifying())
            m_tree->m_observer->expandedChanged(this);
    }
    if (recurse)
        for (auto& c : m_children)
            c->setExpanded(on, true);
}

void TTreeNode::setSelected(bool on)
{
    if (m_selected == on)
        return;
    m_selected = on;
    if (on)
        m_tree->m_selectedRows.insert(this);
    else
        m_tree->m_selectedRows.erase(this);
    m_tree->notifySelection();
}

bool TTreeNode::focused() const { return m_tree->m_focused == this; }

void TTreeNode::focus() { m_tree->setFocused(this); }

namespace {

// A block holds the end of each column's text, then the texts. The ends take one unit each when
// the texts together are shorter than 65536 units (every row of a bill tree), two otherwise
// (low half first).
constexpr quint32 kNarrowLimit = 0x10000;

int headerUnits(int n, bool wide) { return wide ? 2 * n : n; }

quint32 cellEnd(const char16_t* block, int column, bool wide)
{
    return wide ? quint32(block[2 * column]) | quint32(block[2 * column + 1]) << 16 : quint32(block[column]);
}

void setCellEnd(char16_t* block, int column, quint32 end, bool wide)
{
    if (wide) {
        block[2 * column] = char16_t(end & 0xffff);
        block[2 * column + 1] = char16_t(end >> 16);
    } else {
        block[column] = char16_t(end);
    }
}

// The cells' block for the texts that piece(c) gives for each of n columns (null when all are
// empty); wide tells the width of its ends.
template <class Piece>
std::unique_ptr<char16_t[]> makeBlock(int n, Piece piece, bool& wide)
{
    quint64 total = 0;
    for (int c = 0; c < n; ++c)
        total += quint64(piece(c).size());
    const bool w = total >= kNarrowLimit;
    wide = w;  // set only once the pieces are read: a piece may be read from the caller's block
    if (total == 0)
        return {};
    std::unique_ptr<char16_t[]> block(new char16_t[size_t(headerUnits(n, w)) + total]);
    char16_t* text = block.get() + headerUnits(n, w);
    quint32 end = 0;
    for (int c = 0; c < n; ++c) {
        const QStringView p = piece(c);
        std::copy(p.utf16(), p.utf16() + p.size(), text + end);
        end += quint32(p.size());
        setCellEnd(block.get(), c, end, w);
    }
    return block;
}

}  // namespace

QStringView TTreeNode::cell(int column) const
{
    const int n = m_tree->columnCount();
    if (!m_cells || column < 0 || column >= n)
        return {};
    const quint32 start = column == 0 ? 0 : cellEnd(m_cells.get(), column - 1, m_wideCells);
    const quint32 end = cellEnd(m_cells.get(), column, m_wideCells);
    if (end == start)
        return {};
    return QStringView(m_cells.get() + headerUnits(n, m_wideCells) + start, qsizetype(end - start));
}

QString TTreeNode::text(int column) const { return cell(column).toString(); }

QString TTreeNode::text(const QString& column) const { return text(m_tree->columnIndex(column)); }

void TTreeNode::setText(int column, const QString& value)
{
    const int n = m_tree->columnCount();
    if (column < 0 || column >= n || this == m_tree->m_root.get())
        return;
    const QStringView now = cell(column);
    if (now == value)
        return;
    // A text of the same length takes the place of the old one in the block (a renumbering
    // changes thousands of order numbers, each as long as before); any other makes a new block.
    if (!now.isEmpty() && now.size() == value.size()) {
        std::copy(value.utf16(), value.utf16() + value.size(), m_cells.get() + (now.utf16() - m_cells.get()));
    } else {
        // The old block is read while the new one is made.
        bool wide = false;
        std::unique_ptr<char16_t[]> block =
            makeBlock(n, [&](int c) { return c == column ? QStringView(value) : cell(c); }, wide);
        m_cells = std::move(block);
        m_wideCells = wide;
    }
    ++m_tree->m_cellVersions[size_t(column)];
    m_tree->notifyCell(this, column);
}

void TTreeNode::setTexts(std::span<const QString> values) { setCells(values); }

void TTreeNode::setTextViews(std::span<const QStringView> values) { setCells(values); }

template <class Value>
void TTreeNode::setCells(std::span<const Value> values)
{
    const int n = m_tree->columnCount();
    if (this == m_tree->m_root.get())
        return;
    auto value = [&](int c) { return size_t(c) < values.size() ? QStringView(values[size_t(c)]) : QStringView(); };
    // Rows are filled this way by the thousand when a tree is built: the changed columns are
    // noted without a heap allocation of their own.
    QVarLengthArray<int, 64> changed;
    for (int c = 0; c < n; ++c)
        if (cell(c) != value(c))
            changed.push_back(c);
    if (changed.empty())
        return;
    bool wide = false;
    m_cells = makeBlock(n, value, wide);
    m_wideCells = wide;
    for (int c : changed) {
        ++m_tree->m_cellVersions[size_t(c)];
        m_tree->notifyCell(this, c);
    }
}

void TTreeNode::setTexts(std::span<const int> columns, std::span<const QString> values)
{
    const int n = m_tree->columnCount();
    if (this == m_tree->m_root.get())
        return;
    QVarLengthArray<int, 16> changed;  // indexes into columns
    for (size_t i = 0; i < columns.size() && i < values.size(); ++i)
        if (columns[i] >= 0 && columns[i] < n && cell(columns[i]) != values[i])
            changed.push_back(int(i));
    if (changed.isEmpty())
        return;
    // A whole tree's rows are set this way after a recalculation, a few cells of each: the cells
    // between the changed ones are moved in runs, not one by one. A column named twice takes
    // its first value.
    QVarLengthArray<int, 16> order(changed);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return columns[size_t(a)] < columns[size_t(b)]; });
    order.erase(std::unique(order.begin(), order.end(),
                            [&](int a, int b) { return columns[size_t(a)] == columns[size_t(b)]; }),
                order.end());
    const char16_t* old = m_cells.get();
    const bool oldWide = m_wideCells;
    auto oldEnd = [&](int c) { return old && c >= 0 ? cellEnd(old, c, oldWide) : quint32(0); };
    quint64 total = oldEnd(n - 1);
    for (int i : order)
        total += quint64(values[size_t(i)].size()) - (oldEnd(columns[size_t(i)]) - oldEnd(columns[size_t(i)] - 1));
    std::unique_ptr<char16_t[]> block;
    const bool wide = total >= kNarrowLimit;
    if (total > 0) {
        block.reset(new char16_t[size_t(headerUnits(n, wide)) + size_t(total)]);
        char16_t* text = block.get() + headerUnits(n, wide);
        const char16_t* oldText = old ? old + headerUnits(n, oldWide) : nullptr;
        quint32 end = 0;
        int c = 0;
        auto keep = [&](int upTo) {  // the unchanged columns c .. upTo-1, as they were
            const quint32 from = oldEnd(c - 1), to = oldEnd(upTo - 1);
            if (to > from)
                std::copy(oldText + from, oldText + to, text + end);
            for (; c < upTo; ++c)
                setCellEnd(block.get(), c, end + (oldEnd(c) - from), wide);
            end += to - from;
        };
        for (int i : order) {
            const int column = columns[size_t(i)];
            keep(column);
            const QString& v = values[size_t(i)];
            std::copy(v.utf16(), v.utf16() + v.size(), text + end);
            end += quint32(v.size());
            setCellEnd(block.get(), column, end, wide);
            c = column + 1;
        }
        keep(n);
    }
    m_cells = std::move(block);
    m_wideCells = wide;
    for (int i : changed) {
        ++m_tree->m_cellVersions[size_t(columns[size_t(i)])];
        m_tree->notifyCell(this, columns[size_t(i)]);
    }
}

void TTreeNode::setText(const QString& column, const QString& value) { setText(m_tree->col(column), value); }

// ---------------------------------------------------------------------------------------------
// TTreeList

TTreeList::TTreeList(const QString& name, const QStringList& columns) : m_name(name)
{
    // Lists are made on other threads too (see the destructor).
    static std::atomic<quint64> serials = 0;
    m_serial = ++serials;
    for (const QString& c : columns) {
        m_columnIndex.insert(fold(c), int(m_columns.size()));
        m_columns.push_back(TTreeColumn{c, c, true});
    }
    m_cellVersions.assign(m_columns.size(), 0);
    m_root.reset(new TTreeNode);
    m_root->m_tree = this;
    m_root->m_expanded = true;
}

TTreeList::~TTreeList()
{
    // What the listeners keep was worked out on the program's thread; a list filled apart on
    // another thread was never looked up there, and its serial is never given again.
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        for (const auto& f : goneListeners())
            f(m_serial);
}

void TTreeList::whenGone(std::function<void(quint64 serial)> f) { goneListeners().push_back(std::move(f)); }

int TTreeList::columnIndex(const QString& name) const
{
    QString key = fold(name);
    auto it = m_columnIndex.constFind(key);
    if (it != m_columnIndex.constEnd())
        return it.value();
    const QString prefix = fold(m_name);
    if (!prefix.isEmpty() && key.startsWith(prefix)) {
        key = key.mid(prefix.size());
        it = m_columnIndex.constFind(key);
        if (it != m_columnIndex.constEnd())
            return it.value();
    }
    return -1;
}

int TTreeList::col(const QString& name) const
{
    const int i = columnIndex(name);
    if (i < 0)
        throw std::out_of_range(QStringLiteral("%1 没有列 %2").arg(m_name, name).toStdString());
    return i;
}

void TTreeList::setColumnVisible(const QString& name, bool visible)
{
    TTreeColumn& c = m_columns[size_t(col(name))];
    if (c.visible == visible)
        return;
    c.visible = visible;
    if (m_observer)
        m_observer->columnsChanged();
}

bool TTreeList::columnVisible(const QString& name) const { return m_columns[size_t(col(name))].visible; }

void TTreeList::setColumnCaption(const QString& name, const QString& caption)
{
    m_columns[size_t(col(name))].caption = caption;
    if (m_observer)
        m_observer->columnsChanged();
}

TTreeNode* TTreeList::last() const
{
    TTreeNode* l = m_root->lastChild();
    return l ? l->lastDescendant() : nullptr;
}

const std::vector<TTreeNode*>& TTreeList::rows() const
{
    if (m_orderDirty) {
        m_order.clear();
        m_order.reserve(size_t(m_count));
        for (TTreeNode* n = first(); n; n = n->getNext()) {
            n->m_abs = int(m_order.size());
            m_order.push_back(n);
        }
        m_orderDirty = false;
    }
    return m_order;
}

TTreeNode* TTreeList::nodeAt(int absoluteIndex) const
{
    const auto& r = rows();
    if (absoluteIndex < 0 || absoluteIndex >= int(r.size()))
        return nullptr;
    return r[size_t(absoluteIndex)];
}

void TTreeList::checkOwn(const TTreeNode* node) const
{
    if (!node || node->m_tree != this || node == m_root.get())
        throw std::logic_error("node of another tree");
}

TTreeNode* TTreeList::makeNode()
{
    auto* n = new TTreeNode;
    n->m_tree = this;
    return n;
}

void TTreeList::renumberFrom(TTreeNode* parent, int pos)
{
    for (size_t i = size_t(pos); i < parent->m_children.size(); ++i)
        parent->m_children[i]->m_index = int(i);
}

void TTreeList::insertAt(TTreeNode* parent, int pos, std::unique_ptr<TTreeNode> node)
{
    node->m_parent = parent;
    parent->m_children.insert(parent->m_children.begin() + pos, std::move(node));
    renumberFrom(parent, pos);
    structureChanged();
}

std::unique_ptr<TTreeNode> TTreeList::detach(TTreeNode* node)
{
    TTreeNode* p = node->m_parent;
    const int pos = node->m_index;
    std::unique_ptr<TTreeNode> owned = std::move(p->m_children[size_t(pos)]);
    p->m_children.erase(p->m_children.begin() + pos);
    renumberFrom(p, pos);
    structureChanged();
    ++m_removalVersion;
    return owned;
}

void TTreeList::clear()
{
    // A list without rows stays as it is: told as a reset, its view would lay out and paint its
    // header and rows anew for nothing, and the bottom grids are cleared on every edit of a row
    // that has none. Inside an update the reset is marked all the same: the rows that follow
    // (takeRowsOf moves them in whole) reach the view with it.
    if (m_updateDepth == 0 && m_count == 0 && m_root->m_children.empty() && !m_focused && !m_resetPending)
        return;
    const bool notify = m_observer && !m_resetPending;
    if (notify)
        m_observer->beginReset();
    TTreeNode* prev = m_focused;
    m_root->m_children.clear();
    m_count = 0;
    m_focused = nullptr;
    m_selectedRows.clear();
    structureChanged();
    ++m_removalVersion;
    if (m_updateDepth > 0)
        m_resetPending = true;  // the rest of the update is part of the reset
    else if (notify)
        m_observer->endReset();
    if (prev && onFocusedNodeChanged && focusEventAttached())
        onFocusedNodeChanged(prev, nullptr);
}

void TTreeList::takeRowsOf(TTreeList& from)
{
    if (&from == this)
        return;
    if (from.columnCount() != columnCount())
        throw std::logic_error("rows of a list with other columns");
    beginUpdate();  // the old rows going and the new ones coming reach the view as one reset
    clear();
    m_root->m_children = std::move(from.m_root->m_children);
    from.m_root->m_children.clear();
    std::vector<TTreeNode*> stack;
    for (const auto& top : m_root->m_children) {
        top->m_parent = m_root.get();
        stack.push_back(top.get());
    }
    while (!stack.empty()) {
        TTreeNode* n = stack.back();
        stack.pop_back();
        n->m_tree = this;
        n->m_selected = false;
        for (const auto& c : n->m_children)
            stack.push_back(c.get());
    }
    m_count = from.m_count;
    from.clear();
    structureChanged();
    for (quint64& v : m_cellVersions)
        ++v;
    endUpdate();
}

TTreeNode* TTreeList::add(TTreeNode* parent)
{
    TTreeNode* p = parent ? parent : m_root.get();
    if (parent)
        checkOwn(parent);
    return insertNew(parent, p, p->childCount());
}

TTreeNode* TTreeList::insertBefore(TTreeNode* before)
{
    if (!before)
        return add(nullptr);
    checkOwn(before);
    return insertNew(before->parent(), before->m_parent, before->m_index);
}

TTreeNode* TTreeList::insertNew(TTreeNode* shownParent, TTreeNode* p, int row)
{
    if (notifying())
        m_observer->beginInsert(shownParent, row);
    TTreeNode* n = makeNode();
    insertAt(p, row, std::unique_ptr<TTreeNode>(n));
    ++m_count;
    if (notifying())
        m_observer->endInsert();
    return n;
}

void TTreeList::forgetSubtree(TTreeNode* node)
{
    // Iterative, so a deep chain cannot exhaust the stack.
    std::vector<TTreeNode*> stack{node};
    while (!stack.empty()) {
        TTreeNode* n = stack.back();
        stack.pop_back();
        --m_count;
        if (n->m_selected)
            m_selectedRows.erase(n);
        if (n == m_focused)
            m_focused = nullptr;
        for (auto& c : n->m_children)
            stack.push_back(c.get());
    }
}

void TTreeList::remove(TTreeNode* node)
{
    checkOwn(node);
    TTreeNode* prevFocus = m_focused;
    const size_t selBefore = m_selectedRows.size();
    if (notifying())
        m_observer->beginRemove(node);
    forgetSubtree(node);
    std::unique_ptr<TTreeNode> owned = detach(node);
    if (notifying())
        m_observer->endRemove();
    owned.reset();
    if (selBefore != m_selectedRows.size())
        notifySelection();
    if (prevFocus && !m_focused && onFocusedNodeChanged && focusEventAttached())
        onFocusedNodeChanged(nullptr, nullptr);
}

void TTreeList::moveTo(TTreeNode* node, TTreeNode* newParent, int position)
{
    checkOwn(node);
    TTreeNode* np = newParent ? newParent : m_root.get();
    if (newParent) {
        checkOwn(newParent);
        if (newParent == node || node->isAncestorOf(newParent))
            throw std::logic_error("a row cannot move into its own subtree");
    }
    TTreeNode* op = node->m_parent;
    const int oldRow = node->m_index;
    const int maxPos = np->childCount() - (np == op ? 1 : 0);
    if (position < 0 || position > maxPos)
        position = maxPos;
    if (np == op && position == oldRow)
        return;  // already there
    const int destRow = (np == op && position > oldRow) ? position + 1 : position;
    if (notifying())
        m_observer->beginMove(node, newParent, destRow);
    std::unique_ptr<TTreeNode> owned = detach(node);
    insertAt(np, position, std::move(owned));
    if (notifying())
        m_observer->endMove();
}

void TTreeList::moveBefore(TTreeNode* node, TTreeNode* before)
{
    checkOwn(before);
    if (node == before)
        return;
    TTreeNode* np = before->m_parent;
    int pos = before->m_index;
    if (node->m_parent == np && node->m_index < pos)
        --pos;
    moveTo(node, before->parent(), pos);
}

void TTreeList::moveAsLastChild(TTreeNode* node, TTreeNode* parent)
{
    moveTo(node, parent, -1);
}

void TTreeList::moveAsLastSibling(TTreeNode* node, TTreeNode* sibling)
{
    checkOwn(sibling);
    moveTo(node, sibling->parent(), -1);
}

void TTreeList::fullExpand()
{
    TTreeUpdate u(*this);
    for (TTreeNode* n = first(); n; n = n->getNext())
        if (n->hasChildren())
            n->expand();
}

void TTreeList::fullCollapse()
{
    TTreeUpdate u(*this);
    for (TTreeNode* n = first(); n; n = n->getNext())
        n->collapse();
}

void TTreeList::setFocused(TTreeNode* node)
{
    if (node)
        checkOwn(node);
    if (m_focused == node)
        return;
    TTreeNode* prev = m_focused;
    m_focused = node;
    if (notifying())
        m_observer->focusChanged();
    if (onFocusedNodeChanged && focusEventAttached())
        onFocusedNodeChanged(prev, node);
}

std::vector<TTreeNode*> TTreeList::selection() const
{
    // In depth-first order: by the path of sibling indexes from the top, which every change of
    // a children vector keeps current.
    std::vector<std::pair<std::vector<int>, TTreeNode*>> paths;
    paths.reserve(m_selectedRows.size());
    for (TTreeNode* n : m_selectedRows) {
        std::vector<int> path;
        for (const TTreeNode* a = n; a && a != m_root.get(); a = a->m_parent)
            path.push_back(a->m_index);
        std::reverse(path.begin(), path.end());
        paths.emplace_back(std::move(path), n);
    }
    std::sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TTreeNode*> out;
    out.reserve(paths.size());
    for (auto& p : paths)
        out.push_back(p.second);
    return out;
}

void TTreeList::clearSelection()
{
    if (m_selectedRows.empty())
        return;
    for (TTreeNode* n : m_selectedRows)
        n->m_selected = false;
    m_selectedRows.clear();
    notifySelection();
}

void TTreeList::beginUpdate() { ++m_updateDepth; }

void TTreeList::endUpdate()
{
    if (m_updateDepth == 0)
        return;
    if (--m_updateDepth > 0)
        return;
    if (m_resetPending) {
        m_resetPending = false;
        m_selectionPending = false;
        if (m_observer)
            m_observer->endReset();
    } else {
        if (m_observer)
            m_observer->updateFinished();
        if (m_selectionPending) {
            m_selectionPending = false;
            if (m_observer)
                m_observer->selectionChanged();
        }
    }
}

void TTreeList::notifySelection()
{
    if (!notifying())
        return;
    // Selection changes of one update reach the view once, at its end.
    if (m_updateDepth > 0)
        m_selectionPending = true;
    else
        m_observer->selectionChanged();
}

void TTreeList::notifyCell(TTreeNode* node, int column)
{
    if (notifying())
        m_observer->cellChanged(node, column);
}
