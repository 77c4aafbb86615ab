#pragma once
// The one typing view of every editable grid: a key typed on the current cell opens its editor
// with that key, Enter stores, Escape cancels, and Tab and Shift+Tab in an editor go to the
// next or previous editable cell of the row (then on to the next or previous row), and a key
// typed at once after a click on the current cell opens the editor with that key instead of
// being swallowed by the click's delayed editor, and a plain click on a row of a selection of
// several rows leaves that row alone selected (also when the click starts editing).

#include <QPersistentModelIndex>
#include <QTreeView>

class TCellTreeView : public QTreeView {
public:
    explicit TCellTreeView(QWidget* parent = nullptr);

    // The edit triggers of a typing grid; a view that turns editing off for a moment (a right
    // click's menu) turns it back on with these.
    static constexpr EditTriggers TypingTriggers{DoubleClicked | EditKeyPressed | AnyKeyPressed | SelectedClicked};

    // A view that shows the other columns of the same model (the frozen columns beside a grid):
    // Tab from the last cell shown here goes on in that view.
    void setContinuation(QTreeView* other) { m_continuation = other; }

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
    QTreeView* m_continuation = nullptr;
};
