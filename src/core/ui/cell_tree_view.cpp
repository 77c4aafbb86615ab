#include "cell_tree_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

TCellTreeView::TCellTreeView(QWidget* parent) : QTreeView(parent) { setEditTriggers(TypingTriggers); }

QModelIndex TCellTreeView::nextEditableCell(const QModelIndex& current, int step) const
{
    if (!current.isValid() || !model())
        return {};
    const QHeaderView* h = header();
    const int columns = model()->columnCount(current.parent());
    QModelIndex row = current.siblingAtColumn(0);
    int visual = h->visualIndex(current.column());
    // Bounded by the rows shown: a tree of no editable cell ends after one pass.
    for (int guard = 0; row.isValid() && guard < 1000000; ++guard) {
        visual += step;
        if (visual < 0 || visual >= columns) {
            row = step > 0 ? indexBelow(row) : indexAbove(row);
            if (!row.isValid())
                return {};
            row = row.siblingAtColumn(0);
            visual = step > 0 ? 0 : model()->columnCount(row.parent()) - 1;
        }
        const int logical = h->logicalIndex(visual);
        if (logical < 0)
            continue;
        if (isColumnHidden(logical)) {
            // A column the partner view shows: the walk goes on there.
            const QModelIndex cell = row.siblingAtColumn(logical);
            if (m_continuation && !m_continuation->isColumnHidden(logical) && cell.isValid() &&
                (cell.flags() & Qt::ItemIsEditable) && (cell.flags() & Qt::ItemIsEnabled))
                return cell;
            continue;
        }
        const QModelIndex cell = row.siblingAtColumn(logical);
        if (cell.isValid() && (cell.flags() & Qt::ItemIsEditable) && (cell.flags() & Qt::ItemIsEnabled))
            return cell;
    }
    return {};
}

QModelIndex TCellTreeView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // A tree view takes Tab for "the row below"; in a grid of cells it means the next cell.
    if (action == MoveNext || action == MovePrevious) {
        const QModelIndex next = nextEditableCell(currentIndex(), action == MoveNext ? 1 : -1);
        if (next.isValid() && isColumnHidden(next.column()) && m_continuation) {
            // The cell stands in the partner view: it takes the focus and the editor there, once
            // this view's editor has closed.
            QTreeView* other = m_continuation;
            QPersistentModelIndex target(next);
            QMetaObject::invokeMethod(other, [other, target] {
                if (!target.isValid())
                    return;
                other->setFocus(Qt::TabFocusReason);
                other->setCurrentIndex(target);
                other->edit(target);
            }, Qt::QueuedConnection);
            return {};
        }
        return next;
    }
    return QTreeView::moveCursor(action, modifiers);
}

void TCellTreeView::keyPressEvent(QKeyEvent* e)
{
    // A click on the current cell opens its editor only after the double-click interval; a key
    // typed meanwhile finds editing not yet allowed and is lost, and the late editor shows the
    // old value. Asking to edit for a current change cancels that pending editor (this view does
    // not edit on such a change), so the key below opens the editor itself.
    // Enter in a cell editor ends the edit (the delegate stores the value); the editor passes the
    // key on, and a dialog would take it for its default button and close.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && state() == EditingState && !hasFocus()) {
        e->accept();
        return;
    }
    const QString text = e->text();
    if (state() != EditingState && !text.isEmpty() && text.at(0).isPrint() &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !(editTriggers() & CurrentChanged))
        edit(currentIndex(), CurrentChanged, nullptr);
    QTreeView::keyPressEvent(e);
}

void TCellTreeView::mousePressEvent(QMouseEvent* e)
{
    m_pressed = indexAt(e->position().toPoint());
    QTreeView::mousePressEvent(e);
}

void TCellTreeView::mouseReleaseEvent(QMouseEvent* e)
{
    const QModelIndex at = indexAt(e->position().toPoint());
    const bool plainClick = e->button() == Qt::LeftButton && !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) &&
                            at.isValid() && at == m_pressed;
    QTreeView::mouseReleaseEvent(e);
    // A press on a selected row leaves the selection for the release to settle; when the click
    // also starts the delayed editor the view settles nothing, and rows selected before (全选)
    // would stay selected under the user's click.
    if (plainClick && selectionMode() == ExtendedSelection && selectionModel() && selectionModel()->isSelected(at) &&
        selectionModel()->selectedRows().size() > 1)
        selectionModel()->select(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}
