#pragma once
// A tree view whose cells are edited like a grid's: Tab and Shift+Tab in an editor go to the
// next or previous editable cell of the row (then on to the next or previous row), and a key
// typed at once after a click on the current cell opens the editor with that key instead of
// being swallowed by the click's delayed editor, and a plain click on a row of a selection of
// several rows leaves that row alone selected (also when the click starts editing).

#include <QPersistentModelIndex>
#include <QTreeView>

class TCellTreeView : public QTreeView {
public:
    explicit TCellTreeView(QWidget* parent = nullptr);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    // The next (step 1) or previous (step -1) shown, editable cell from current, in the order
    // the header shows the columns; rows follow in display order. Invalid when there is none.
    QModelIndex nextEditableCell(const QModelIndex& current, int step) const;
    QPersistentModelIndex m_pressed;
};
