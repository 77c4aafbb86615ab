#include "nav_check_page.h"

#include "find_bills.h"
#include "item_tree_binding.h"

#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

TNavCheckPage::TNavCheckPage(QWidget* parent) : QWidget(parent)
{
    ChkZIjian = new QListWidget(this);
    ChkZIjian->setObjectName(QStringLiteral("ChkZIjian"));
    ChkZIjian->setFlow(QListView::TopToBottom);
    ChkZIjian->setViewMode(QListView::ListMode);
    for (const char* c : {"清单名称为空", "清单单位为空", "清单工程量为0", "清单单价不统一", "未套定额清单", "超过限价清单"}) {
        auto* it = new QListWidgetItem(QString::fromUtf8(c), ChkZIjian);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Checked);
    }
    ChkZIjian->setMaximumHeight(120);
    BitBtn31 = new QPushButton(QStringLiteral("开始检查"), this);
    auto* g = new QTreeView(this);
    g->setObjectName(QStringLiteral("TreeGCZJ"));
    g->setRootIsDecorated(false);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeGCZJ = new TItemTreeBinding(g, TFindBills::MakeTreeGCZJ());
    const QIcon ok = style()->standardIcon(QStyle::SP_DialogApplyButton);
    const QIcon bad = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    TreeGCZJ->model()->rowDecoration = [ok, bad](const TTreeNode* n) -> QVariant {
        return n->text(QStringLiteral("检查情况")) == QStringLiteral("未发现错误") ? ok : bad;
    };
    auto* d = new QTreeView(this);
    d->setObjectName(QStringLiteral("TreeGCZJMX"));
    d->setRootIsDecorated(false);
    d->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeGCZJMX = new TItemTreeBinding(d, TFindBills::MakeTreeGCZJMX());
    TreeGCZJMX->model()->setNumberColumn(QStringLiteral("建安单价"));
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(ChkZIjian);
    lay->addWidget(BitBtn31);
    lay->addWidget(g, 1);
    lay->addWidget(d, 2);
}

bool TNavCheckPage::checked(int i) const
{
    return ChkZIjian->item(i) && ChkZIjian->item(i)->checkState() == Qt::Checked;
}
