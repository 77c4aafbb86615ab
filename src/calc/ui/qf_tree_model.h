#pragma once
// The fee table TreeQF as the fee page and the fee-rate library window show it: a model over
// the headless rows (TQfTree), and a panel with the four group bands over the rate columns and
// 费率编号 / 取费类别 frozen on the left.

#include "main_feilv.h"

#include <QAbstractItemModel>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QWidget>
#include <functional>

class QTreeView;

// TreeQF's model: the rows of the headless fee table, one line per fee class.
class TQfTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TQfTreeModel(TQfTree& rows, QObject* parent = nullptr) : QAbstractItemModel(parent), m_rows(rows) {}
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex&) const override { return {}; }
    int rowCount(const QModelIndex& parent = {}) const override;  // the lines shown
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void reload();
    // Cells take no typed text (a preview that stores nothing).
    void setReadOnly(bool on) { m_readOnly = on; }
    // Rates shown with this many decimals (the project's places of rates); negative: as stored.
    void setRatePlaces(int places);
    // Called after a cell's text changed (the row and the TreeQF column name).
    std::function<void(int, const QString&)> onEdited;
    // Called instead when a rate cell's text is not a number (row, TreeQF column, text); the
    // line is left unchanged.
    std::function<void(int, const QString&, const QString&)> onRefused;

    // The group bands over TreeQF: caption and the TreeQF column names under it.
    static const QList<QPair<QString, QStringList>>& Bands();

private:
    TQfTree& m_rows;
    int m_shownRows = 0;
    bool m_readOnly = false;
    int m_ratePlaces = -1;
};

// The table with its band strip above and its left band frozen.
class TQfTreePanel : public QWidget {
    Q_OBJECT
public:
    TQfTreePanel(TQfTree& rows, QWidget* parent = nullptr);
    QTreeView* TreeQF = nullptr;
    QTreeView* TreeQFFixed = nullptr;
    QWidget* BandHeader = nullptr;
    TQfTreeModel* QfModel = nullptr;
    // Reloads the lines, keeping the current cell.
    void showTree();
};
