#include "where_used_panel.h"

#include "rcj_view.h"

#include <QTreeView>
#include <QVBoxLayout>

TWhereUsedPanel::TWhereUsedPanel(QWidget* parent) : TPageControl(parent)
{
    setObjectName(QStringLiteral("PageQX"));
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabQX"));
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 0);
    TreeQX = MakeRcjView(page, QStringLiteral("TreeQX"), TRcjKinds::QXColumns());
    QTreeView* view = TreeQX->view();
    view->setRootIsDecorated(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lay->addWidget(view);
    addTab(page, QStringLiteral("使用去向"));
    setMinimumWidth(280);

    const int kind = list().col(QStringLiteral("类别"));
    RcjDelegateOf(TreeQX)->background = [kind](TTreeNode* n) {
        // The quota rows in the light blue of the quota rows elsewhere ($D8E1F8 as RGB).
        return n->text(kind) == QStringLiteral("定额") ? QColor(0xF8, 0xE1, 0xD8) : QColor();
    };
    connect(view, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        DoubleClick(TreeQX->model()->nodeOf(index));
    });
}

TTreeList& TWhereUsedPanel::list() const { return TreeQX->list(); }

void TWhereUsedPanel::DoubleClick(TTreeNode* row)
{
    if (row && onJump)
        onJump(row);
}
