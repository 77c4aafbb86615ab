#pragma once
// Headless tree list: the bill tree, the quota, detail and equipment grids and the template
// tree are all one of these. Rows carry text cells addressed by column name, a parent, ordered
// children, an expanded flag, a selected flag; the list keeps the focused row. Every operation
// on bills and quotas works on this model, so it runs without widgets; a Qt item model
// (core_ui) shows it in a QTreeView and forwards the user's focus, selection and expansion.
//
// Cost model: sibling index is kept up to date on every change of a children vector, depth-first
// navigation is structural, and the absolute index comes from a flat order that is rebuilt
// lazily (once per batch of structural changes), so walks over 25 000 rows stay linear. The
// selected rows are kept in a set, so focus and selection changes do not walk the list.
//
// Lazy groups: a row can be marked as having children that are not loaded yet (a chapter of a
// large quota library). Views show it as expandable; its first expansion asks the list's
// fetch handler to add them, once.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <memory>
#include <span>
#include <unordered_set>
#include <vector>

class TTreeList;

class TTreeNode {
public:
    TTreeList* tree() const { return m_tree; }
    TTreeNode* parent() const;  // nullptr for a root
    int childCount() const { return int(m_children.size()); }
    bool hasChildren() const { return !m_children.empty(); }
    TTreeNode* child(int i) const { return m_children[size_t(i)].get(); }
    TTreeNode* firstChild() const { return m_children.empty() ? nullptr : m_children.front().get(); }
    TTreeNode* lastChild() const { return m_children.empty() ? nullptr : m_children.back().get(); }
    TTreeNode* prevSibling() const;
    TTreeNode* nextSibling() const;
    int index() const { return m_index; }  // position among its siblings
    int level() const;                     // 0 for a root
    int absoluteIndex() const;             // depth-first position over all rows
    TTreeNode* getNext() const;            // next row in depth-first order (collapsed or not)
    TTreeNode* getPrev() const;
    // The deepest last descendant (the node itself when it has no children).
    TTreeNode* lastDescendant() const;
    bool isAncestorOf(const TTreeNode* other) const;

    bool expanded() const { return m_expanded; }
    // Children not loaded yet: the first expansion calls the list's onFetchChildren, once.
    bool childrenPending() const { return m_childrenPending; }
    void setChildrenPending(bool on) { m_childrenPending = on; }
    void expand(bool recurse = false);
    void collapse(bool recurse = false);
    bool selected() const { return m_selected; }
    void setSelected(bool on);
    bool focused() const;
    void focus();

    QString text(int column) const;
    QString text(const QString& column) const;
    // The cell's text without a copy: it stands until a cell of the row is written again.
    QStringView cell(int column) const;
    void setText(int column, const QString& value);
    void setText(const QString& column, const QString& value);
    // Every cell at once, by column (columns past the end of values are left empty): a row being
    // filled takes one block, not one per cell.
    void setTexts(std::span<const QString> values);
    void setTextViews(std::span<const QStringView> values);  // the same from views
    // Sets the cells of the given columns (values[i] into columns[i]) at once: the row's cells are
    // laid out again once, not once per cell.
    void setTexts(std::span<const int> columns, std::span<const QString> values);

private:
    void setExpanded(bool on, bool recurse);
    template <class Value>
    void setCells(std::span<const Value> values);
    friend class TTreeList;
    TTreeList* m_tree = nullptr;
    TTreeNode* m_parent = nullptr;  // the invisible root for top-level rows
    std::vector<std::unique_ptr<TTreeNode>> m_children;
    // The cells in one block: for each column the end of its text, then the texts one after
    // another. A row of a large bill tree has 25 cells, most of them short or empty, and a string
    // of its own per cell made the rows of a four-times project hold over 100 MB; null while
    // every cell is empty. The ends take one unit each, or two (low half first) when the texts
    // together reach 65536 units (m_wideCells).
    std::unique_ptr<char16_t[]> m_cells;
    int m_index = 0;
    int m_abs = -1;
    bool m_wideCells = false;
    bool m_expanded = false;
    bool m_selected = false;
    bool m_childrenPending = false;
};

// What a view needs to follow the model. Outside an update every change is reported one by
// one; a clear() inside an update turns the whole update into one reset.
class TTreeObserver {
public:
    virtual ~TTreeObserver() = default;
    virtual void beginReset() = 0;
    virtual void endReset() = 0;
    virtual void beginInsert(TTreeNode* parent, int row) = 0;  // parent nullptr = top level
    virtual void endInsert() = 0;
    virtual void beginRemove(TTreeNode* node) = 0;
    virtual void endRemove() = 0;
    // destRow counts in the destination's children before the node leaves its place.
    virtual void beginMove(TTreeNode* node, TTreeNode* newParent, int destRow) = 0;
    virtual void endMove() = 0;
    virtual void cellChanged(TTreeNode* node, int column) = 0;
    virtual void expandedChanged(TTreeNode* node) = 0;
    virtual void selectionChanged() = 0;
    virtual void focusChanged() = 0;
    virtual void columnsChanged() = 0;
    // An update ended without a reset (changes made meanwhile may be reported in bulk now).
    virtual void updateFinished() {}
};

struct TTreeColumn {
    QString name;     // the table column it shows ("编号")
    QString caption;  // header text
    bool visible = true;
};

class TTreeList {
public:
    // name: the control's name ("TreeMitem"); columns are found by their own name or by the
    // control's name followed by it ("TreeMitem编号"), ignoring the case of Latin letters.
    TTreeList(const QString& name, const QStringList& columns);
    ~TTreeList();
    TTreeList(const TTreeList&) = delete;
    TTreeList& operator=(const TTreeList&) = delete;

    const QString& name() const { return m_name; }

    // Columns
    int columnCount() const { return int(m_columns.size()); }
    const TTreeColumn& columnAt(int i) const { return m_columns[size_t(i)]; }
    int columnIndex(const QString& name) const;  // -1 when missing
    int col(const QString& name) const;          // throws std::out_of_range when missing
    void setColumnVisible(const QString& name, bool visible);
    bool columnVisible(const QString& name) const;
    void setColumnCaption(const QString& name, const QString& caption);

    // Rows
    int count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    int topCount() const { return m_root->childCount(); }
    TTreeNode* top(int i) const { return m_root->child(i); }
    TTreeNode* first() const { return m_root->firstChild(); }
    TTreeNode* last() const;  // the last row in depth-first order
    TTreeNode* nodeAt(int absoluteIndex) const;
    // All rows in depth-first order (rebuilt after structural changes).
    const std::vector<TTreeNode*>& rows() const;
    // Moves on every row added, removed or moved, so that a lookup built over the rows knows
    // when to start over; serial() tells this list from every other one made in the process.
    quint64 structureVersion() const { return m_structureVersion; }
    // Moves on every row removed or moved and on clear(), not on rows added: a lookup of rows by
    // pointer that finds added rows by itself can outlive additions.
    quint64 removalVersion() const { return m_removalVersion; }
    // Moves whenever a cell of the column takes another value, so that what was worked out from
    // a column knows when to look again.
    quint64 cellVersion(int column) const
    {
        return column >= 0 && column < columnCount() ? m_cellVersions[size_t(column)] : 0;
    }
    quint64 serial() const { return m_serial; }
    // f is called with the serial of each list that goes on the program's thread, so that what
    // was worked out over a list's rows and kept (by serial) goes with it.
    static void whenGone(std::function<void(quint64 serial)> f);

    void clear();
    // Replaces the rows with those of from, a list of the same columns, which is left empty: a
    // tree filled apart comes in without a row being made again. Rows keep their cells and
    // expansion, none is selected, none focused; the view is reset.
    void takeRowsOf(TTreeList& from);
    // Appends a row as the last child of parent (a new top-level row when parent is null).
    TTreeNode* add(TTreeNode* parent = nullptr);
    // Inserts a new row before 'before' (same parent); null 'before' appends at the top level.
    TTreeNode* insertBefore(TTreeNode* before);
    void remove(TTreeNode* node);  // with its subtree

    // Moves (the subtree goes along). Moving a row into its own subtree throws std::logic_error.
    void moveBefore(TTreeNode* node, TTreeNode* before);      // become before's previous sibling
    void moveAsLastChild(TTreeNode* node, TTreeNode* parent);  // parent null: last top-level row
    void moveAsLastSibling(TTreeNode* node, TTreeNode* sibling);
    void moveTo(TTreeNode* node, TTreeNode* newParent, int position);  // position after removal

    // Expansion
    void fullExpand();
    void fullCollapse();

    // Focus and selection
    TTreeNode* focused() const { return m_focused; }
    void setFocused(TTreeNode* node);
    int selectionCount() const { return int(m_selectedRows.size()); }
    std::vector<TTreeNode*> selection() const;  // depth-first order
    void clearSelection();
    // Focused-node-changed event (previous, focused); detached while a blocker lives.
    std::function<void(TTreeNode*, TTreeNode*)> onFocusedNodeChanged;
    bool focusEventAttached() const { return m_focusEventBlocks == 0; }
    // Loads the children of a row whose children are pending, on its first expansion (before
    // the row shows as expanded). The row's pending mark is cleared first, so it runs once.
    std::function<void(TTreeNode*)> onFetchChildren;
    // Ends an in-place cell edit of the view, if any (set by the view).
    std::function<void()> commitEditor;
    void postEditor() const
    {
        if (commitEditor)
            commitEditor();
    }

    // Repainting suspended; see TTreeObserver.
    void beginUpdate();
    void endUpdate();
    bool updating() const { return m_updateDepth > 0; }

    void setObserver(TTreeObserver* observer) { m_observer = observer; }
    TTreeObserver* observer() const { return m_observer; }

private:
    friend class TTreeNode;
    friend class TFocusEventBlock;
    void checkOwn(const TTreeNode* node) const;
    TTreeNode* realParent(TTreeNode* parent) const { return parent ? parent : m_root.get(); }
    TTreeNode* makeNode();
    void insertAt(TTreeNode* parent, int pos, std::unique_ptr<TTreeNode> node);
    // A new row at row under p (the observer is told shownParent: nullptr for the top level).
    TTreeNode* insertNew(TTreeNode* shownParent, TTreeNode* p, int row);
    std::unique_ptr<TTreeNode> detach(TTreeNode* node);
    void renumberFrom(TTreeNode* parent, int pos);
    void forgetSubtree(TTreeNode* node);
    void structureChanged()
    {
        m_orderDirty = true;
        ++m_structureVersion;
    }
    bool notifying() const { return m_observer && !m_resetPending; }
    void notifyCell(TTreeNode* node, int column);
    void notifySelection();

    QString m_name;
    std::vector<TTreeColumn> m_columns;
    QHash<QString, int> m_columnIndex;  // folded names
    std::unique_ptr<TTreeNode> m_root;
    int m_count = 0;
    TTreeNode* m_focused = nullptr;
    // The selected rows, kept as they are selected: selection and its clearing cost the rows
    // selected, not the rows of the list.
    std::unordered_set<TTreeNode*> m_selectedRows;
    int m_focusEventBlocks = 0;
    int m_updateDepth = 0;
    bool m_resetPending = false;
    bool m_selectionPending = false;
    TTreeObserver* m_observer = nullptr;
    mutable std::vector<TTreeNode*> m_order;
    mutable bool m_orderDirty = true;
    quint64 m_structureVersion = 0;
    quint64 m_removalVersion = 0;
    std::vector<quint64> m_cellVersions;
    quint64 m_serial = 0;
};

// Repainting suspended for the lifetime of the object (also when an exception passes).
class TTreeUpdate {
public:
    explicit TTreeUpdate(TTreeList& tree) : m_tree(tree) { m_tree.beginUpdate(); }
    ~TTreeUpdate() { m_tree.endUpdate(); }
    TTreeUpdate(const TTreeUpdate&) = delete;
    TTreeUpdate& operator=(const TTreeUpdate&) = delete;

private:
    TTreeList& m_tree;
};

// The focused-node-changed event detached for the lifetime of the object, so that the window
// does not reload its grids for a row that is only half made.
class TFocusEventBlock {
public:
    explicit TFocusEventBlock(TTreeList& tree) : m_tree(tree) { ++m_tree.m_focusEventBlocks; }
    ~TFocusEventBlock() { --m_tree.m_focusEventBlocks; }
    TFocusEventBlock(const TFocusEventBlock&) = delete;
    TFocusEventBlock& operator=(const TFocusEventBlock&) = delete;

private:
    TTreeList& m_tree;
};
