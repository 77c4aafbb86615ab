/*
 * Builds a two-column tree whose rows hold a caption and, except for categories, an editor, and
 * turns edits into signals. Rows are found by name in m_rows, so a parent must be added before the
 * rows under it. User edits and commitText both end in confirm, which compares the editor's text
 * with the row's committed text and emits only on a difference. setValue writes the committed text
 * too, so a confirmation still queued from an earlier edit finds nothing new.
 */
#include "property_grid.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

TPropertyGrid::TPropertyGrid(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(2);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setIndentation(12);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    header()->setStretchLastSection(true);
    setColumnWidth(0, 110);
}

// The pointer leads into m_rows and holds only until the next insert, which may move the entries;
// addCategory and addRow finish with the parent's pointer before they insert.
TPropertyGrid::Row* TPropertyGrid::row(const QString& name)
{
    auto it = m_rows.find(name);
    return it == m_rows.end() ? nullptr : &it.value();
}

const TPropertyGrid::Row* TPropertyGrid::row(const QString& name) const
{
    auto it = m_rows.constFind(name);
    return it == m_rows.constEnd() ? nullptr : &it.value();
}

void TPropertyGrid::addCategory(const QString& name, const QString& caption, const QString& parent)
{
    Row r;
    r.kind = Category;
    const Row* p = row(parent);
    r.item = p ? new QTreeWidgetItem(p->item) : new QTreeWidgetItem(this);
    r.item->setText(0, caption);
    // The tree keeps the span and the expansion, so both are set only after the item has been made
    // inside it.
    r.item->setFirstColumnSpanned(true);
    QFont f = r.item->font(0);
    f.setBold(true);
    r.item->setFont(0, f);
    r.item->setExpanded(true);
    m_rows.insert(name, r);
    m_order << name;
}

void TPropertyGrid::addRow(const QString& name, const QString& caption, Kind kind, const QString& parent)
{
    Row r;
    r.kind = kind;
    const Row* p = row(parent);
    r.item = p ? new QTreeWidgetItem(p->item) : new QTreeWidgetItem(this);
    r.item->setText(0, caption);
    if (p)
        p->item->setExpanded(true);
    QWidget* w = nullptr;
    if (kind == FixedList || kind == EditableList) {
        r.combo = new QComboBox;
        r.combo->setEditable(kind == EditableList);
        // Enter in an editable drop-down would otherwise add the typed text to its entries.
        r.combo->setInsertPolicy(QComboBox::NoInsert);
        r.combo->setObjectName(name);
        r.combo->setFrame(false);
        w = r.combo;
        // The user's edits are confirmed once the editor's own signal has returned: the handler
        // may refill this very drop-down.
        connect(r.combo, &QComboBox::activated, this, [this, name](int) { confirm(name); }, Qt::QueuedConnection);
        // Picking an entry and then leaving the field can queue two confirmations; the second
        // finds the text already committed and emits nothing.
        if (kind == EditableList)
            connect(r.combo->lineEdit(), &QLineEdit::editingFinished, this, [this, name] { confirm(name); },
                    Qt::QueuedConnection);
    } else if (kind == Text || kind == Ellipsis) {
        r.edit = new QLineEdit;
        r.edit->setObjectName(name);
        r.edit->setFrame(false);
        connect(r.edit, &QLineEdit::editingFinished, this, [this, name] { confirm(name); }, Qt::QueuedConnection);
        if (kind == Ellipsis) {
            auto* box = new QWidget;
            auto* lay = new QHBoxLayout(box);
            lay->setContentsMargins(0, 0, 0, 0);
            lay->setSpacing(0);
            lay->addWidget(r.edit);
            auto* b = new QToolButton;
            b->setText(QStringLiteral("…"));
            b->setObjectName(name + QStringLiteral("Button"));
            connect(b, &QToolButton::clicked, this, [this, name] { emit buttonClicked(name); });
            lay->addWidget(b);
            w = box;
        } else {
            w = r.edit;
        }
    }
    m_rows.insert(name, r);
    m_order << name;
    // The tree takes ownership of the editor here, so Row keeps plain pointers. An Ellipsis row
    // hands over the box with the line edit and button inside.
    if (w)
        setItemWidget(r.item, 1, w);
}

// An unknown name also gives Category; hasRow tells the two apart.
TPropertyGrid::Kind TPropertyGrid::kind(const QString& name) const
{
    const Row* r = row(name);
    return r ? r->kind : Category;
}

void TPropertyGrid::setRowVisible(const QString& name, bool visible)
{
    if (Row* r = row(name))
        r->item->setHidden(!visible);
}

// Looks at the row's own flag only: a row under a hidden or collapsed parent still counts as
// visible.
bool TPropertyGrid::isRowVisible(const QString& name) const
{
    const Row* r = row(name);
    return r && !r->item->isHidden();
}

// A drop-down has no read-only state and is disabled instead. Only the user is held off: setValue
// and commitText still write.
void TPropertyGrid::setReadOnly(const QString& name, bool readOnly)
{
    if (Row* r = row(name)) {
        if (r->edit)
            r->edit->setReadOnly(readOnly);
        if (r->combo)
            r->combo->setEnabled(!readOnly);
    }
}

void TPropertyGrid::setCaptionWidth(int width) { setColumnWidth(0, width); }

// Gives the text now in the editor, which may be ahead of the committed one while the user types.
// Categories and unknown names give an empty string.
QString TPropertyGrid::value(const QString& name) const
{
    const Row* r = row(name);
    if (!r)
        return {};
    if (r->combo)
        return r->combo->currentText();
    if (r->edit)
        return r->edit->text();
    return {};
}

void TPropertyGrid::setValue(const QString& name, const QString& value)
{
    Row* r = row(name);
    if (!r)
        return;
    m_setting = true;
    if (r->combo) {
        const QSignalBlocker b(r->combo);
        if (r->kind == EditableList) {
            // The index goes first because setting it replaces the text; a value outside the list
            // gives -1, which clears the field before setEditText fills it.
            r->combo->setCurrentIndex(r->combo->findText(value, Qt::MatchExactly));
            r->combo->setEditText(value);
        } else {
            int i = r->combo->findText(value, Qt::MatchExactly);
            if (i < 0 && !value.isEmpty()) {
                // A stored value that the list does not (yet) hold is still shown.
                r->combo->addItem(value);
                i = r->combo->count() - 1;
            }
            r->combo->setCurrentIndex(i);
        }
    } else if (r->edit) {
        const QSignalBlocker b(r->edit);
        r->edit->setText(value);
    }
    // If the user's "5" still waits for its queued confirm when the program sets "7", confirm
    // compares "7" with "7" and stays silent.
    r->committed = value;
    m_setting = false;
}

QStringList TPropertyGrid::items(const QString& name) const
{
    QStringList l;
    if (const Row* r = row(name); r && r->combo)
        for (int i = 0; i < r->combo->count(); ++i)
            l << r->combo->itemText(i);
    return l;
}

void TPropertyGrid::setItems(const QString& name, const QStringList& items)
{
    Row* r = row(name);
    if (!r || !r->combo)
        return;
    // Restores the committed text, so typing not yet confirmed is dropped. A fixed list on "C"
    // that gets the entries A and B ends up with A, B and C, since setValue adds the missing one.
    const QString v = r->committed;
    {
        const QSignalBlocker b(r->combo);
        r->combo->clear();
        r->combo->addItems(items);
    }
    setValue(name, v);
}

void TPropertyGrid::setDropDownRows(const QString& name, int rows)
{
    if (Row* r = row(name); r && r->combo)
        r->combo->setMaxVisibleItems(rows);
}

int TPropertyGrid::dropDownRows(const QString& name) const
{
    const Row* r = row(name);
    return r && r->combo ? r->combo->maxVisibleItems() : 0;
}

// The editor's signals are blocked while the text goes in, so the one confirm at the end runs at
// once, not queued. True means accepted, even when the value was the same and no signal went out.
bool TPropertyGrid::commitText(const QString& name, const QString& text)
{
    Row* r = row(name);
    if (!r || r->kind == Category)
        return false;
    if (r->kind == FixedList) {
        const int i = r->combo->findText(text, Qt::MatchExactly);
        if (i < 0)
            return false;
        const QSignalBlocker b(r->combo);
        r->combo->setCurrentIndex(i);
    } else if (r->combo) {
        const QSignalBlocker b(r->combo);
        r->combo->setEditText(text);
    } else if (r->edit) {
        const QSignalBlocker b(r->edit);
        r->edit->setText(text);
    }
    confirm(name);
    return true;
}

void TPropertyGrid::confirm(const QString& name)
{
    if (m_setting)
        return;
    Row* r = row(name);
    if (!r)
        return;
    const QString v = value(name);
    if (v == r->committed)
        return;
    // Stored before the signal, so that a handler calling back into the grid, or a second queued
    // confirm, already sees the new text. The row pointer is not used after the emit, as a handler
    // may add rows.
    r->committed = v;
    if (r->kind == FixedList)
        emit valueChanged(name, v);
    else
        emit validated(name, v);
}

// For an Ellipsis row this is the line edit, not the box around it; categories and unknown names
// give null.
QWidget* TPropertyGrid::editor(const QString& name) const
{
    const Row* r = row(name);
    if (!r)
        return nullptr;
    if (r->combo)
        return r->combo;
    return r->edit;
}

void TPropertyGrid::keyPressEvent(QKeyEvent* e)
{
    // Enter in a value editor ends that edit (its editingFinished has confirmed the value); the
    // editor passes the key on, and a dialog would take it for its default button and close.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && QApplication::focusWidget() &&
        viewport()->isAncestorOf(QApplication::focusWidget())) {
        e->accept();
        return;
    }
    QTreeWidget::keyPressEvent(e);
}

void TPropertyGrid::showEvent(QShowEvent* e)
{
    QTreeWidget::showEvent(e);
    // The value editors are widgets placed over the rows; a grid first shown on a page that was
    // hidden so far would show them only after the next layout, leaving the values blank.
    executeDelayedItemsLayout();
    // Comes after the layout, because the editors are placed by the row positions it has just
    // worked out.
    updateEditorGeometries();
}
