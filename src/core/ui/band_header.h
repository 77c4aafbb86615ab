#pragma once
// Banded headers for grids: captions of column groups drawn over a tree view's header, following
// its sections as they are resized or scrolled, and the first columns of a view frozen on the
// left while the others scroll. Written once for every banded grid (the fee table of the fee
// page and of the fee-rate library window, the bill grids).

#include <QList>
#include <QRect>
#include <QObject>
#include <QString>
#include <QWidget>

class QTreeView;

struct TBand {
    QString caption;
    QList<int> sections;  // the view's columns under the caption
};

class TBandHeader : public QWidget {
public:
    // frozen: how many columns on the left stay in place (their band is drawn empty).
    TBandHeader(QTreeView* tree, const QList<TBand>& bands, int frozen, QWidget* parent);

    const QList<TBand>& bands() const { return m_bands; }
    // Where band i is drawn in this strip (before clipping by the frozen columns); empty when
    // all its columns are hidden.
    QRect bandRect(int i) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QTreeView* m_tree;
    QList<TBand> m_bands;
    int m_frozen;
};

// The first `count` columns of a tree kept on the left while the rest scrolls: a second view over
// the same model and selection, laid over those columns, that only shows them. The tree (a
// TCellTreeView) takes every click, key and editor of those cells itself; an editor open on a
// frozen cell shows through this view. Named after the tree + "Fixed".
class TFrozenColumns : public QObject {
public:
    TFrozenColumns(QTreeView* tree, int count);
    QTreeView* view() const { return m_view; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void hideOthers();
    void place();
    // Leaves open the places of the editors of the tree, which lie under this view.
    void openOverEditors();
    QTreeView* m_tree;
    QTreeView* m_view;
    int m_count;
};
