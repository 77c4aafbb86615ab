#include "cell_tree_view.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleOptionViewItem>

#include <utility>

namespace {

QLineEdit* lineOf(QWidget* editor)
{
    if (auto* l = qobject_cast<QLineEdit*>(editor))
        return l;
    if (auto* c = qobject_cast<QComboBox*>(editor))
        return c->lineEdit();
    return nullptr;
}

// Watches an editable list editor: the first printable key clears its text before it lands.
class TFirstKeyReplaces : public QObject {
public:
    explicit TFirstKeyReplaces(QComboBox* c) : QObject(c), m_combo(c)
    {
        setObjectName(QStringLiteral("TFirstKeyReplaces"));
        c->installEventFilter(this);
        if (c->lineEdit())
            c->lineEdit()->installEventFilter(this);
    }
    bool untouched = true;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress)
            untouched = false;
        if (o == m_combo && e->type() == QEvent::KeyPress && untouched) {
            auto* k = static_cast<QKeyEvent*>(e);
            const QString t = k->text();
            if (!t.isEmpty() && t.at(0).isPrint() && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                untouched = false;
                if (m_combo->lineEdit())
                    m_combo->lineEdit()->clear();
            }
        }
        return false;
    }

private:
    QComboBox* m_combo;
};

}  // namespace

void TCellTreeView::ReplaceOnFirstKey(QComboBox* editor)
{
    if (!editor || !editor->isEditable())
        return;
    auto* f = editor->findChild<TFirstKeyReplaces*>(QStringLiteral("TFirstKeyReplaces"), Qt::FindDirectChildrenOnly);
    if (!f)
        f = new TFirstKeyReplaces(editor);
    f->untouched = true;
}

TCellTreeView::TCellTreeView(QWidget* parent) : QTreeView(parent)
{
    setEditTriggers(TypingTriggers);
    // The scroll bars fill their own background. Each time the tree lays out its children (a
    // row added, a branch opened) the scroll area raises both bars again, and a bar that is not
    // opaque is then painted through every widget under it, up to the project window. Filled by
    // the bar itself, the background is the same, under any style.
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        bar->setAutoFillBackground(true);
    // The keys leaving an editor for a widget outside the view: the rows now show the view
    // without the keys (the base view repaints on its own focus only).
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!m_focusInEditor || now == this || ownsEditor(now))
            return;
        m_focusInEditor = false;
        viewport()->update();
        update();
    });
}

TCellTreeView::~TCellTreeView() { disconnect(m_focusWatch); }

bool TCellTreeView::ownsEditor(const QWidget* w) const
{
    return w && w != viewport() && viewport()->isAncestorOf(w);
}

void TCellTreeView::updateCurrentRow()
{
    const QModelIndex cur = currentIndex();
    if (!cur.isValid())
        return;
    const QRect r = visualRect(cur);
    if (r.isValid())
        viewport()->update(QRect(0, r.top(), viewport()->width(), r.height()));
}

void TCellTreeView::focusOutEvent(QFocusEvent* e)
{
    // The application's focus widget is already the one taking the keys.
    if (ownsEditor(QApplication::focusWidget())) {
        m_focusInEditor = true;
        updateCurrentRow();
        return;
    }
    m_focusInEditor = false;
    QTreeView::focusOutEvent(e);
}

void TCellTreeView::focusInEvent(QFocusEvent* e)
{
    if (!std::exchange(m_focusInEditor, false) || !currentIndex().isValid()) {
        QTreeView::focusInEvent(e);
        return;
    }
    // Back from the editor of the current cell: what the base view does besides repainting.
    setAttribute(Qt::WA_InputMethodEnabled, bool(currentIndex().flags() & Qt::ItemIsEditable));
    updateCurrentRow();
}

void TCellTreeView::initViewItemOption(QStyleOptionViewItem* option) const
{
    QTreeView::initViewItemOption(option);
    // The base view draws its rows inactive without the keys; with the keys in its own editor
    // they are drawn as with the keys in the view.
    if (m_focusInEditor && isActiveWindow())
        option->state |= QStyle::State_Active;
}

bool TCellTreeView::viewportEvent(QEvent* e)
{
    // An editor shown or hidden on the viewport asks the viewport for a layout, and the scroll
    // area lays out (and raises, so paints again) its scroll bars for it: nothing of the scroll
    // area changed.
    if (e->type() == QEvent::LayoutRequest)
        return true;
    return QTreeView::viewportEvent(e);
}

void TCellTreeView::setFrozenColumns(int count)
{
    m_frozen = qMax(0, count);
    viewport()->update();
}

int TCellTreeView::frozenWidth() const
{
    int w = 0;
    for (int c = 0; c < m_frozen && c < header()->count(); ++c)
        if (!isColumnHidden(c))
            w += columnWidth(c);
    return w;
}

QModelIndex TCellTreeView::indexAt(const QPoint& point) const
{
    // Over the frozen columns the cell is the frozen one shown there, whatever lies under it.
    if (m_frozen > 0 && point.x() >= 0 && point.x() < frozenWidth())
        return QTreeView::indexAt(QPoint(point.x() - header()->offset(), point.y()));
    return QTreeView::indexAt(point);
}

QRect TCellTreeView::visualRect(const QModelIndex& index) const
{
    QRect r = QTreeView::visualRect(index);
    // A frozen cell stands where it is seen, so its editor opens there.
    if (m_frozen > 0 && index.isValid() && index.column() < m_frozen && !r.isNull())
        r.translate(header()->offset(), 0);
    return r;
}

void TCellTreeView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (m_frozen <= 0 || !index.isValid()) {
        QTreeView::scrollTo(index, hint);
        return;
    }
    QScrollBar* bar = horizontalScrollBar();
    const int kept = bar->value();
    QTreeView::scrollTo(index, hint);
    if (index.column() < m_frozen) {
        bar->setValue(kept);  // a frozen cell is always in view across
        return;
    }
    const int x = header()->sectionViewportPosition(index.column());
    const int covered = frozenWidth() - x;
    if (covered > 0)
        bar->setValue(bar->value() - covered);
}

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
        if (logical < 0 || isColumnHidden(logical))
            continue;
        const QModelIndex cell = row.siblingAtColumn(logical);
        if (cell.isValid() && (cell.flags() & Qt::ItemIsEditable) && (cell.flags() & Qt::ItemIsEnabled))
            return cell;
    }
    return {};
}

QModelIndex TCellTreeView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // A tree view takes Tab for "the row below"; in a grid of cells it means the next cell.
    if (action == MoveNext || action == MovePrevious)
        return nextEditableCell(currentIndex(), action == MoveNext ? 1 : -1);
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

void TCellTreeView::commitData(QWidget* editor)
{
    // The old editor of a cell opened again after a refill: the editor now on that cell holds
    // its text (and whatever was typed since), and is the one stored.
    if (editor && editor == m_goneEditor && m_resumedEditor && indexWidget(currentIndex()) == m_resumedEditor)
        editor = m_resumedEditor;
    // The cell the editor stands on is known to the view only until the value is stored.
    const QModelIndex at = currentIndex();
    const bool known = at.isValid() && indexWidget(at) == editor;
    // Leaving a cell without changing its text writes nothing (a formula stored again would be
    // worked out again).
    if (const QLineEdit* l = known ? lineOf(editor) : nullptr; l && l->text() == at.data(Qt::EditRole).toString())
        return;
    const QPersistentModelIndex kept(at);
    const bool was = m_committing;
    m_committing = true;
    QTreeView::commitData(editor);
    m_committing = was;
    if (known && (!kept.isValid() || indexWidget(kept) != editor))
        m_released = editor;
}

void TCellTreeView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (editor && editor == m_goneEditor) {
        m_goneEditor = nullptr;
        QWidget* resumed = m_resumedEditor;
        m_resumedEditor = nullptr;
        // The key that ended the old editor ends the edit of the cell it stood on, once.
        if (resumed && indexWidget(currentIndex()) == resumed)
            editor = resumed;
        else if (resumed != editor)
            return;  // gone with its rows; nothing of the view's to close
    }
    if (!editor || editor != m_released) {
        QTreeView::closeEditor(editor, hint);
        return;
    }
    // The stored value refilled the grid and the editor went with the old rows: the edit ends
    // here as the view would end it, from the cell current after the refill.
    m_released = nullptr;
    if (state() == EditingState)
        setState(NoState);
    setFocus();
    if (hint != QAbstractItemDelegate::EditNextItem && hint != QAbstractItemDelegate::EditPreviousItem)
        return;
    const QModelIndex next = moveCursor(hint == QAbstractItemDelegate::EditNextItem ? MoveNext : MovePrevious, Qt::NoModifier);
    if (!next.isValid())
        return;
    const QPersistentModelIndex target(next);
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    if (selectionBehavior() == SelectRows)
        flags |= QItemSelectionModel::Rows;
    selectionModel()->setCurrentIndex(target, flags);
    if (target.isValid() && (target.flags() & Qt::ItemIsEditable) && !(editTriggers() & CurrentChanged))
        edit(target);
}

void TCellTreeView::setModel(QAbstractItemModel* model)
{
    QTreeView::setModel(model);
    if (model)
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &TCellTreeView::keepEditedCell);
}

void TCellTreeView::keepEditedCell()
{
    // The rows are read again while the estimator stands in an editor (the grids follow a
    // recalculation once the command that stored a value has ended, after Tab opened the next
    // cell): the editor goes with the rows, and comes back on the same cell.
    const QModelIndex cur = currentIndex();
    // Rows read again twice over (cleared, then filled) keep the editor noted the first time.
    if (m_resumeRow >= 0 && !cur.isValid())
        return;
    m_resumeRow = m_resumeColumn = -1;
    if (m_committing || state() != EditingState || !cur.isValid() || cur.parent().isValid())
        return;
    if (QWidget* e = indexWidget(cur)) {
        // Refilled again before the first editor's end came: that end still belongs to the cell.
        if (!m_goneEditor || e != m_resumedEditor)
            m_goneEditor = e;
        m_resumedEditor = nullptr;
        QWidget* f = QApplication::focusWidget();
        m_resumeFocus = f && (f == e || e->isAncestorOf(f));
        m_resumeRow = cur.row();
        m_resumeColumn = cur.column();
        // The rows come back within the command that reads them again; a cell made current
        // later (another bill's lines) is not this one.
        QMetaObject::invokeMethod(this, [this] { m_resumeRow = m_resumeColumn = -1; }, Qt::QueuedConnection);
        QLineEdit* l = lineOf(e);
        m_resumeText = l ? l->text() : QString();
        m_resumeTyped = l && m_resumeText != cur.data(Qt::EditRole).toString();
    }
}

void TCellTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    if (m_resumeRow >= 0 && current.isValid() && state() != EditingState)
        resumeEditing();
}

void TCellTreeView::resumeEditing()
{
    const int row = m_resumeRow, column = m_resumeColumn;
    const bool hadFocus = m_resumeFocus;
    if (row < 0 || !model())
        return;
    // The editor that went had the keys: they stay in the grid (its going handed the focus on
    // to the next widget of the window).
    if (hadFocus)
        setFocus();
    const QModelIndex cur = currentIndex();
    // No current row yet: the caller finds the row again after the refill, and the editor comes
    // back when that row becomes current (currentChanged).
    if (!cur.isValid())
        return;
    m_resumeRow = m_resumeColumn = -1;
    m_resumeFocus = false;
    if (cur.parent().isValid() || cur.row() != row || cur.column() != column || indexWidget(cur))
        return;
    if (!(cur.flags() & Qt::ItemIsEditable) || !edit(cur, EditKeyPressed, nullptr))
        return;
    m_resumedEditor = indexWidget(cur);
    if (QLineEdit* l = m_resumeTyped ? lineOf(indexWidget(cur)) : nullptr)
        l->setText(m_resumeText);
}
