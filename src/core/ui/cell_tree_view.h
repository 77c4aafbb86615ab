#pragma once
// The one typing view of every editable grid: a key typed on the current cell opens its editor
// with that key, Enter stores, Escape cancels, and Tab and Shift+Tab in an editor go to the
// next or previous editable cell of the row (then on to the next or previous row), and a key
// typed at once after a click on the current cell opens the editor with that key instead of
// being swallowed by the click's delayed editor, and a plain click on a row of a selection of
// several rows leaves that row alone selected (also when the click starts editing).
//
// A stored value may refill the grid (its rows are read again after the recalculation): the
// editor then goes with the old rows before the view hears how the edit ended. The view still
// ends the edit as asked: Tab and Shift+Tab go on from the cell that is current after the refill,
// and the focus stays in the grid.
//
// The first columns may be frozen: they stay in place on the left while the others scroll. This
// view alone takes the clicks, keys and editors of those cells; a frozen cell stands (and is
// edited) where it is seen, and a cell scrolled under the frozen ones is brought out beside them.

#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>

class QComboBox;

class TCellTreeView : public QTreeView {
public:
    // An editor with a list of choices and a text (a unit) takes the first key typed as the start
    // of a new text, as a text cell does; a click into its text first keeps the text. Called by
    // a delegate each time it fills such an editor. (Selecting the text instead would let Enter
    // take the list's first entry as an inline completion.)
    static void ReplaceOnFirstKey(QComboBox* editor);

    explicit TCellTreeView(QWidget* parent = nullptr);
    ~TCellTreeView() override;

    // The edit triggers of a typing grid; a view that turns editing off for a moment (a right
    // click's menu) turns it back on with these.
    static constexpr EditTriggers TypingTriggers{DoubleClicked | EditKeyPressed | AnyKeyPressed | SelectedClicked};

    // How many columns on the left stay in place while the others scroll (0: none).
    void setFrozenColumns(int count);
    int frozenColumns() const { return m_frozen; }
    // The width of the frozen columns shown.
    int frozenWidth() const;

    void setModel(QAbstractItemModel* model) override;
    // After the rows were read again (the binding calls it once the current cell is set): an
    // editor that was open on the current cell when the rows went is opened again on it, with
    // the text typed into it so far.
    void resumeEditing();

    QModelIndex indexAt(const QPoint& point) const override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void commitData(QWidget* editor) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    // The keys going from the grid into its own editor and back change nothing it shows but the
    // current cell's focus mark: the rows keep their look, and only that row is painted again.
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    bool viewportEvent(QEvent* e) override;

private:
    // The next (step 1) or previous (step -1) shown, editable cell from current, in the order
    // the header shows the columns; rows follow in display order. Invalid when there is none.
    QModelIndex nextEditableCell(const QModelIndex& current, int step) const;
    // Notes the cell of an open editor before the rows go (see resumeEditing).
    void keepEditedCell();
    // Whether w is (within) an editor of this view's cells.
    bool ownsEditor(const QWidget* w) const;
    // The row of the current cell, across the viewport.
    void updateCurrentRow();
    QPersistentModelIndex m_pressed;
    int m_frozen = 0;
    // An editor whose rows went while its value was stored: the view no longer knows it.
    QPointer<QWidget> m_released;
    bool m_committing = false;
    // The cell (of a top-level row) whose editor went with a refill, and the editor's text.
    int m_resumeRow = -1, m_resumeColumn = -1;
    QString m_resumeText;
    bool m_resumeTyped = false;
    bool m_resumeFocus = false;
    // The editor that went with a refill, and the one opened again in its place: an Enter or
    // Tab the old one took before it went (the delegate ends an edit from a queued call) ends
    // the edit of the new one.
    QPointer<QWidget> m_goneEditor, m_resumedEditor;
    // The keys went from the view into one of its editors (and have not left the two since).
    bool m_focusInEditor = false;
    // Ended with the view, before its widget goes: a widget going gives its focus away.
    QMetaObject::Connection m_focusWatch;
};
