#include "nav_tao_page.h"

#include "item_tree_binding.h"
#include "page_control.h"
#include "price_reuse.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

TItemTreeBinding* priceTree(QWidget* parent, const QString& name)
{
    auto* v = new QTreeView(parent);
    v->setObjectName(name);
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return new TItemTreeBinding(v, TPriceReuse::MakePriceTree(name));
}

}  // namespace

TNavTaoPage::TNavTaoPage(QWidget* parent) : QWidget(parent)
{
    PageControl4 = new TPageControl(this);
    TabSheet9 = new QWidget(PageControl4);
    TabSheet8 = new QWidget(PageControl4);
    PageControl4->addTab(TabSheet9, QStringLiteral("本工程单价"));
    PageControl4->addTab(TabSheet8, QStringLiteral("借调其他工程单价"));

    auto* l9 = new QVBoxLayout(TabSheet9);
    auto* r9 = new QHBoxLayout;
    cxTextEdit2 = new QLineEdit(TabSheet9);
    cxButton1 = new QPushButton(QStringLiteral("查找"), TabSheet9);
    cxButton2 = new QPushButton(QStringLiteral("批量套到清单"), TabSheet9);
    r9->addWidget(cxTextEdit2, 1);
    r9->addWidget(cxButton1);
    r9->addWidget(cxButton2);
    l9->addLayout(r9);
    TreeDTYPRICE = priceTree(TabSheet9, QStringLiteral("TreeDTYPRICE"));
    l9->addWidget(TreeDTYPRICE->view(), 1);

    auto* l8 = new QVBoxLayout(TabSheet8);
    auto* r8 = new QHBoxLayout;
    dxTreeViewEdit1 = new QLabel(TabSheet8);
    BitBtn5 = new QPushButton(QStringLiteral("打开"), TabSheet8);
    r8->addWidget(dxTreeViewEdit1, 1);
    r8->addWidget(BitBtn5);
    l8->addLayout(r8);
    auto* f8 = new QHBoxLayout;
    cxTextEdit3 = new QLineEdit(TabSheet8);
    cxButton3 = new QPushButton(QStringLiteral("查找"), TabSheet8);
    f8->addWidget(cxTextEdit3, 1);
    f8->addWidget(cxButton3);
    l8->addLayout(f8);
    TreeDTYPRICEO = priceTree(TabSheet8, QStringLiteral("TreeDTYPRICEO"));
    l8->addWidget(TreeDTYPRICEO->view(), 1);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(PageControl4, 1);
}
