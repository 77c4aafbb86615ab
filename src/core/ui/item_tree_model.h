#pragma once
// Qt item model over a headless tree list: the list stays the truth, the model reports its
// changes to views one by one (a clear inside an update becomes one reset), and cell changes
// made during an update reach the views once per parent when the update ends.

#include "tree_list.h"

#include <QAbstractItemModel>
#include <QHash>

#include <vector>
#include <QSet>
#include <functional>
#include <memory>

class QAbstractItemView;

class TItemTreeModel : public QAbstractItemModel, public TTreeObserver {
    Q_OBJECT
public:
    // The model observes the list for its lifetime; with own = true it also owns it.
    TItemTreeModel(TTreeList* list, bool own, QObject* parent = nullptr);
    ~TItemTreeModel() override;

    TTreeList* list() const { return m_list; }
    TTreeNode* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(const TTreeNode* node, int column = 0) const;
    // The list shown by a view whose model is one of these (nullptr otherwise).
    static TTreeList* listOf(const QAbstractItemView* view);

    // Columns the user may edit in place; an edit writes the cell and emits cellEdited.
    void setEditableColumns(const QStringList& names);
    // A further gate per row and column (by column name), asked for editable columns only.
    std::function<bool(const TTreeNode*, const QString& column)> editGate;
    // The text colour of a row (an empty value: the view's own).
    std::function<QVariant(const TTreeNode*)> rowForeground;
    // An icon before the first column of a row.
    std::function<QVariant(const TTreeNode*)> rowDecoration;
    // The first and last rows a view shows, where it follows only those (a null first: it
    // follows every row). A large batch of changed cells is then told for those rows alone.
    std::function<std::pair<const TTreeNode*, const TTreeNode*>()> shownRows;
    // A number column: shown right-aligned, with `places` decimals when places >= 0 (an empty
    // cell stays empty; zeroAsEmpty also shows 0 as empty).
    void setNumberColumn(const QString& name, int places = -1, bool zeroAsEmpty = false);
    // A price column: at least `places` places, more up to maxPlaces when the value carries them
    // (TMoney::PriceText).
    void setPriceColumn(const QString& name, int places, int maxPlaces, bool zeroAsEmpty = false);
    // A tick column holding "Y" / "N": shown as a check box; the user's click writes the cell
    // and emits cellEdited.
    void setCheckColumn(const QString& name);
    // Rows whose tick column holds "Y" are drawn in these colours (0xRRGGBB).
    void setTickColours(const QString& name, unsigned background, unsigned foreground);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void resetDone();
    void nodeExpandedChanged(TTreeNode* node);
    // Many rows changed their expansion in one update: the view takes all of it again.
    void expansionReset();
    void listSelectionChanged();
    void listFocusChanged();
    void listColumnsChanged();
    void cellEdited(TTreeNode* node, int column);

private:
    // TTreeObserver
    void beginReset() override;
    void endReset() override;
    void beginInsert(TTreeNode* parent, int row) override;
    void endInsert() override;
    void beginRemove(TTreeNode* node) override;
    void endRemove() override;
    void beginMove(TTreeNode* node, TTreeNode* newParent, int destRow) override;
    void endMove() override;
    void cellChanged(TTreeNode* node, int column) override;
    void expandedChanged(TTreeNode* node) override;
    void selectionChanged() override;
    void focusChanged() override;
    void columnsChanged() override;
    void updateFinished() override;

    void flushCells();
    TTreeNode* firstRowOf(TTreeNode* parent) const;

    TTreeList* m_list;
    std::unique_ptr<TTreeList> m_owned;
    QSet<int> m_editable;
    struct NumberColumn {
        int places = -1, maxPlaces = -1;
        bool zeroAsEmpty = false;
    };
    QHash<int, NumberColumn> m_numbers;
    QSet<int> m_checks;
    int m_tickColumn = -1;
    unsigned m_tickBg = 0, m_tickFg = 0;
    // Rows with changed cells per parent, while an update runs, and whether a cell of the first
    // column is among them.
    struct DirtyRows {
        std::vector<int> rows;  // in the order they changed, repeats included
        bool firstColumn = false;
    };
    QHash<const TTreeNode*, DirtyRows> m_dirty;
    bool m_moveFallback = false;
    bool m_expansionDirty = false;
    // The rows whose expansion changed within the update, while they are few: the view then
    // takes those alone rather than going over every row of the tree.
    std::vector<TTreeNode*> m_expansionRows;
    bool m_expansionMany = false;
    TTreeNode* m_firstRowOf = nullptr;  // a row getting its first row, while it comes
    // Past this many rows a pass over the whole tree costs less than a search for each.
    static constexpr size_t kFewExpansions = 32;
};
