#pragma once
// Shows a tree list in a QTreeView and keeps the two in step: the list's expansion, focus,
// selection and column visibility reach the view, and the user's expansion, current row and
// selection reach the list (whose focused-node-changed event then runs). A focus moved by a
// command selects and shows its row.

#include "item_tree_model.h"

#include <QModelIndex>
#include <QObject>
#include <memory>

class QTreeView;
class QItemSelection;

class TItemTreeBinding : public QObject {
    Q_OBJECT
public:
    // The binding is a child of the view; with own = true it owns the list.
    TItemTreeBinding(QTreeView* view, TTreeList* list, bool own);
    TItemTreeBinding(QTreeView* view, std::unique_ptr<TTreeList> list);

    TTreeList& list() const { return *m_model->list(); }
    TItemTreeModel* model() const { return m_model; }
    QTreeView* view() const { return m_view; }
    // The binding of a view, if it has one.
    static TItemTreeBinding* of(const QTreeView* view);
    // Large batches of changed cells are told to the view for the rows it shows only (for a
    // view that nothing else reads the changes through).
    void tellShownRowsOnly();

private:
    void syncExpansion();
    void syncSelection();
    void syncFocus();
    void syncColumns();
    void onViewSelection(const QItemSelection& selected, const QItemSelection& deselected);
    // The focused row becomes the selection when nothing is selected.
    void highlightLoneFocus();

    QTreeView* m_view;
    TItemTreeModel* m_model;
    bool m_syncing = false;
    // The column of the view's last current cell.
    int m_column = 0;
    // The open branch held closed in the view while a row comes under it, and where the view
    // stood then.
    QModelIndex m_reopen;
    int m_reopenScroll = 0;
    // A row was added so since the program last went back to its event loop.
    bool m_reopenedThisTurn = false;
};
