#include "item_tree_binding.h"

#include "cell_tree_view.h"

#include <QItemSelection>
#include <QScrollBar>
#include <QTreeView>

namespace {

struct Guard {
    bool& flag;
    bool was;
    explicit Guard(bool& f) : flag(f), was(f) { flag = true; }
    ~Guard() { flag = was; }
};

}  // namespace

TItemTreeBinding::TItemTreeBinding(QTreeView* view, std::unique_ptr<TTreeList> list)
    : TItemTreeBinding(view, list.release(), true)
{
}

TItemTreeBinding::TItemTreeBinding(QTreeView* view, TTreeList* list, bool own) : QObject(view), m_view(view)
{
    setObjectName(QStringLiteral("TItemTreeBinding"));
    m_model = new TItemTreeModel(list, own, this);
    m_view->setModel(m_model);
    m_view->setUniformRowHeights(true);

    list->commitEditor = [this] {
        // Only an open editor is closed: with none, the focus stays where the estimator is (a
        // command on another grid that ends the edits of this one does not take the keys here).
        QWidget* w = m_view->indexWidget(m_view->currentIndex());
        if (!w)
            return;
        // The keys go from the editor straight to the view (closing the editor, which commits its
        // value): through no focus at all the view would take them as coming from elsewhere,
        // and be painted anew as a whole.
        m_view->setFocus();
    };

    connect(m_model, &TItemTreeModel::resetDone, this, [this] {
        syncExpansion();
        syncSelection();
        syncFocus();
        if (auto* cells = dynamic_cast<TCellTreeView*>(m_view))
            cells->resumeEditing();
    });
    connect(m_model, &TItemTreeModel::nodeExpandedChanged, this, [this](TTreeNode* n) {
        if (m_syncing)
            return;
        Guard g(m_syncing);
        m_view->setExpanded(m_model->indexOf(n), n->expanded());
    });
    connect(m_model, &TItemTreeModel::expansionReset, this, [this] {
        if (m_syncing)
            return;
        // Setting the root again puts the view into its pending-layout state, in which each
        // expansion below is only recorded; the layout then runs once.
        Guard g(m_syncing);
        m_view->setRootIndex(m_view->rootIndex());
        for (TTreeNode* n : this->list().rows())
            if (n->hasChildren())
                m_view->setExpanded(m_model->indexOf(n), n->expanded());
    });
    // A tree view lays out every row it shows again when a row comes under a branch it shows
    // open: with a large project's bills and quotas open, tens of thousands of rows for one new
    // quota row. Under a branch it holds closed it only notes the row, and opening the branch
    // lays out that branch's rows alone. So the branch is closed in the view (the list keeps it
    // open) while the row comes, and opened again at once: nothing is painted in between, and
    // the view is put back where it stood. Closing and opening a branch costs a pass over the
    // rows shown too, if a light one: for many rows added at once (a paste), only the first
    // is added so; the view then lays out the whole tree once, when the command is done.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex& parent, int, int) {
        m_reopen = QModelIndex();
        if (m_reopenedThisTurn || !parent.isValid() || m_model->rowCount(parent) == 0 ||
            !m_view->isExpanded(parent) || m_view->indexWidget(m_view->currentIndex()))
            return;
        m_reopenedThisTurn = true;
        QMetaObject::invokeMethod(this, [this] { m_reopenedThisTurn = false; }, Qt::QueuedConnection);
        Guard g(m_syncing);
        m_reopenScroll = m_view->verticalScrollBar()->value();
        m_reopen = parent;
        m_view->collapse(parent);
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int, int) {
        if (!m_reopen.isValid() || m_reopen != parent)
            return;
        Guard g(m_syncing);
        m_reopen = QModelIndex();
        m_view->expand(parent);
        m_view->verticalScrollBar()->setValue(m_reopenScroll);
    });
    connect(m_model, &TItemTreeModel::listSelectionChanged, this, [this] {
        if (!m_syncing)
            syncSelection();
    });
    connect(m_model, &TItemTreeModel::listFocusChanged, this, [this] {
        if (!m_syncing)
            syncFocus();
    });
    connect(m_model, &TItemTreeModel::listColumnsChanged, this, &TItemTreeBinding::syncColumns);

    connect(m_view, &QTreeView::expanded, this, [this](const QModelIndex& i) {
        if (m_syncing)
            return;
        Guard g(m_syncing);
        if (TTreeNode* n = m_model->nodeOf(i))
            n->expand();
    });
    connect(m_view, &QTreeView::collapsed, this, [this](const QModelIndex& i) {
        if (m_syncing)
            return;
        Guard g(m_syncing);
        if (TTreeNode* n = m_model->nodeOf(i))
            n->collapse();
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TItemTreeBinding::onViewSelection);
    // The column the user stands in outlives a refill of the rows: the row found again after it
    // is current in that column, so a key or a Tab goes on from the cell the user left.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& cur) {
        if (cur.isValid())
            m_column = cur.column();
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur, const QModelIndex&) {
                if (m_syncing)
                    return;
                Guard g(m_syncing);
                m_model->list()->setFocused(m_model->nodeOf(cur));
                // The view moves its current row on its own when the rows under it go (a
                // delete, while the deleted rows are still the selection) or when it takes the
                // focus with none: once the change has settled, a current row without any
                // selection is the one the next command and the next key act on, so it is
                // highlighted as a click would.
                if (cur.isValid())
                    QMetaObject::invokeMethod(this, &TItemTreeBinding::highlightLoneFocus, Qt::QueuedConnection);
            });
    syncColumns();
    syncExpansion();
}

TItemTreeBinding* TItemTreeBinding::of(const QTreeView* view)
{
    return view ? view->findChild<TItemTreeBinding*>(QStringLiteral("TItemTreeBinding"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

void TItemTreeBinding::syncColumns()
{
    const TTreeList& l = list();
    for (int c = 0; c < l.columnCount(); ++c)
        m_view->setColumnHidden(c, !l.columnAt(c).visible);
}

void TItemTreeBinding::syncExpansion()
{
    Guard g(m_syncing);
    for (TTreeNode* n : list().rows())
        if (n->hasChildren() && n->expanded())
            m_view->setExpanded(m_model->indexOf(n), true);
}

void TItemTreeBinding::syncSelection()
{
    Guard g(m_syncing);
    QItemSelection sel;
    const int last = list().columnCount() - 1;
    for (TTreeNode* n : list().selection())
        sel.select(m_model->indexOf(n, 0), m_model->indexOf(n, last));
    m_view->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TItemTreeBinding::syncFocus()
{
    Guard g(m_syncing);
    TTreeNode* f = list().focused();
    // The focus moved by a command (a jump, a new row, a reload): the row it stands on is the one
    // the next command acts on, so it becomes the selection, as a click on it would make it. A
    // focused row that is already selected keeps the selection (several rows picked for a copy).
    if (f && !f->selected()) {
        TTreeUpdate update(list());
        list().clearSelection();
        f->setSelected(true);
    }
    const int column = m_column < list().columnCount() && !m_view->isColumnHidden(m_column) ? m_column : 0;
    const QModelIndex current = m_model->indexOf(f, column);
    m_view->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    syncSelection();
    // Brought into view, unless it lies in a collapsed branch (scrolling would expand that).
    bool shown = current.isValid();
    for (TTreeNode* p = f ? f->parent() : nullptr; p && shown; p = p->parent())
        shown = p->expanded();
    if (shown)
        m_view->scrollTo(current);
}

void TItemTreeBinding::highlightLoneFocus()
{
    TTreeNode* f = list().focused();
    if (!f || list().selectionCount() != 0)
        return;
    {
        Guard g(m_syncing);
        TTreeUpdate update(list());
        f->setSelected(true);
    }
    syncSelection();
}

void TItemTreeBinding::onViewSelection(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (m_syncing)
        return;
    Guard g(m_syncing);
    TTreeUpdate update(list());
    for (const QItemSelectionRange& r : deselected)
        for (int row = r.top(); row <= r.bottom(); ++row)
            if (TTreeNode* n = m_model->nodeOf(m_model->index(row, 0, r.parent())))
                n->setSelected(false);
    for (const QItemSelectionRange& r : selected)
        for (int row = r.top(); row <= r.bottom(); ++row)
            if (TTreeNode* n = m_model->nodeOf(m_model->index(row, 0, r.parent())))
                n->setSelected(true);
}

void TItemTreeBinding::tellShownRowsOnly()
{
    m_model->shownRows = [this]() -> std::pair<const TTreeNode*, const TTreeNode*> {
        // A view off screen, or with an editor open (whose text follows what the view is told),
        // is told of every row.
        if (!m_view->isVisible() || m_view->indexWidget(m_view->currentIndex()))
            return {};
        const QRect area = m_view->viewport()->rect();
        return {m_model->nodeOf(m_view->indexAt(QPoint(area.left() + 1, area.top()))),
                m_model->nodeOf(m_view->indexAt(QPoint(area.left() + 1, area.bottom())))};
    };
}
