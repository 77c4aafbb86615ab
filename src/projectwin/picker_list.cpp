#include "picker_list.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>

TItemTreeBinding* MakePickList(QWidget* parent, const QString& name, std::initializer_list<TPickCol> cols)
{
    QStringList names;
    for (const TPickCol& c : cols)
        names << QString::fromUtf8(c.name);
    auto list = std::make_unique<TTreeList>(name, names);
    for (const TPickCol& c : cols) {
        const QString n = QString::fromUtf8(c.name);
        if (c.caption)
            list->setColumnCaption(n, QString::fromUtf8(c.caption));
        else
            list->setColumnVisible(n, false);
    }
    auto* view = new QTreeView(parent);
    view->setObjectName(name);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setUniformRowHeights(true);
    auto* binding = new TItemTreeBinding(view, std::move(list));
    for (const TPickCol& c : cols) {
        const QString n = QString::fromUtf8(c.name);
        if (c.check) {
            binding->model()->setCheckColumn(n);
            // A tick needs no more room than its caption.
            const int i = binding->list().columnIndex(n);
            view->header()->resizeSection(i, std::max(view->header()->sectionSizeHint(i), 40));
        }
        else if (c.places >= -1)
            binding->model()->setNumberColumn(n, c.places, c.zeroAsEmpty);
    }
    view->setRootIsDecorated(false);
    // Names are shown whole: each time the rows come in, a shown column takes the width of what
    // it holds (never narrower than its caption); the view scrolls when they need more room.
    QList<int> fitted;
    for (const TPickCol& c : cols)
        if (c.caption && !c.check)
            fitted << binding->list().columnIndex(QString::fromUtf8(c.name));
    QObject::connect(binding->model(), &TItemTreeModel::resetDone, view, [view, fitted] {
        for (int c : fitted)
            if (!view->isColumnHidden(c))
                view->resizeColumnToContents(c);
    });
    return binding;
}

TTreeNode* FirstTicked(TTreeList& list, const QString& column)
{
    const int c = list.columnIndex(column);
    if (c < 0)
        return nullptr;
    for (TTreeNode* n : list.rows())
        if (n->text(c) == QLatin1String("Y"))
            return n;
    return nullptr;
}

