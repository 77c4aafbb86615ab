#pragma once
// The grids of the base-price page: a tree view over a headless list built from the column
// lists of TRcjKinds (hidden keys, numbers right-aligned with their places, tick columns, edited
// columns with their drop-downs), drawn in the program's selection colours. A delegate may lock
// single cells and colour whole rows.

#include "item_tree_binding.h"
#include "rcj_kinds.h"

#include <QColor>
#include <QHash>
#include <QStyledItemDelegate>
#include <functional>

class TRcjDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TRcjDelegate(TItemTreeModel* model, QObject* parent);
    // A cell that may not be edited in this row (the column is edited elsewhere).
    std::function<bool(TTreeNode* row, const QString& column)> locked;
    // A background of its own for a row (invalid colour: none).
    std::function<QColor(TTreeNode* row)> background;
    QHash<int, QStringList> choices;  // drop-down entries by column index

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    TItemTreeModel* m_model;
};

// A new view (object name = name) with its binding and delegate. multi: several rows may be
// selected at once.
TItemTreeBinding* MakeRcjView(QWidget* parent, const QString& name, const std::vector<TRcjColumn>& columns,
                              bool multi = false);
TRcjDelegate* RcjDelegateOf(TItemTreeBinding* binding);
// The shown columns widened to their texts (never narrower than they are), so that names and
// codes are not cut off after a fill.
void FitRcjColumns(TItemTreeBinding* binding);
