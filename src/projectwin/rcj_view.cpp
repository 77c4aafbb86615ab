#include "rcj_view.h"

#include "cell_tree_view.h"
#include "uconst.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>

TRcjDelegate::TRcjDelegate(TItemTreeModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

QWidget* TRcjDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    TTreeNode* n = m_model->nodeOf(index);
    if (n && locked && locked(n, m_model->list()->columnAt(index.column()).name))
        return nullptr;
    if (choices.contains(index.column())) {
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);  // the list only offers values; any typed text is kept
        combo->addItems(choices.value(index.column()));
        return combo;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void TRcjDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        combo->setCurrentText(index.data(Qt::EditRole).toString());
        // A key typed on the cell replaces its text, as in a plain text cell.
        TCellTreeView::ReplaceOnFirstKey(combo);
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TRcjDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        if (combo->currentText() != index.data(Qt::EditRole).toString())
            model->setData(index, combo->currentText());
        return;
    }
    // An edit that changes nothing writes nothing.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        if (line->text() != index.data(Qt::EditRole).toString())
            model->setData(index, line->text());
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void TRcjDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!background)
        return;
    if (TTreeNode* n = m_model->nodeOf(index)) {
        const QColor c = background(n);
        if (c.isValid())
            option->backgroundBrush = c;
    }
}

TItemTreeBinding* MakeRcjView(QWidget* parent, const QString& name, const std::vector<TRcjColumn>& columns, bool multi)
{
    auto* view = new TCellTreeView(parent);
    view->setObjectName(name);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    view->setUniformRowHeights(true);
    view->setRootIsDecorated(false);
    view->setAlternatingRowColors(false);
    QPalette p = view->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Highlight, QColor::fromRgb(UConst::SelectBGColor));
        p.setColor(g, QPalette::HighlightedText, QColor::fromRgb(UConst::SelectFontColor));
    }
    view->setPalette(p);

    auto* binding = new TItemTreeBinding(view, TRcjKinds::MakeList(name, columns));
    TItemTreeModel* model = binding->model();
    auto* delegate = new TRcjDelegate(model, view);
    delegate->setObjectName(QStringLiteral("rcjDelegate"));
    QStringList editable;
    for (const TRcjColumn& c : columns) {
        if (c.check)
            model->setCheckColumn(c.name);
        else if (c.places >= -1)
            model->setNumberColumn(c.name, c.places, c.zeroAsEmpty);
        if (c.editable && !c.check)
            editable << c.name;
        if (!c.choices.isEmpty())
            delegate->choices.insert(binding->list().columnIndex(c.name), c.choices);
    }
    model->setEditableColumns(editable);
    view->setItemDelegate(delegate);
    view->header()->setSectionResizeMode(QHeaderView::Interactive);
    for (int i = 0; i < int(columns.size()); ++i) {
        const TRcjColumn& c = columns[size_t(i)];
        if (c.caption.isEmpty())
            continue;
        const int chars = c.name == QStringLiteral("名称") ? 14 : (c.places >= 0 ? 10 : 7);
        view->header()->resizeSection(i, view->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 16);
    }
    return binding;
}

TRcjDelegate* RcjDelegateOf(TItemTreeBinding* binding)
{
    return qobject_cast<TRcjDelegate*>(binding->view()->itemDelegate());
}

void FitRcjColumns(TItemTreeBinding* binding)
{
    QTreeView* view = binding->view();
    const TTreeList& list = binding->list();
    for (int c = 0; c < list.columnCount(); ++c) {
        if (!list.columnAt(c).visible)
            continue;
        const int before = view->columnWidth(c);
        view->resizeColumnToContents(c);
        if (view->columnWidth(c) < before)
            view->setColumnWidth(c, before);
    }
}
