#include "nav_find_page.h"

#include "find_bills.h"
#include "item_tree_binding.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

TNavFindPage::TNavFindPage(QWidget* parent) : QWidget(parent)
{
    EdtFinditem = new QLineEdit(this);
    EdtFinditem->setObjectName(QStringLiteral("EdtFinditem"));
    CheckBox5 = new QCheckBox(QStringLiteral("完全匹配"), this);
    BitBtn1 = new QPushButton(QStringLiteral("查询"), this);
    auto* v = new QTreeView(this);
    v->setObjectName(QStringLiteral("TreeFindItem"));
    v->setRootIsDecorated(false);
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TreeFindItem = new TItemTreeBinding(v, TFindBills::MakeTreeFindItem());
    TreeFindItem->model()->setCheckColumn(QStringLiteral("SEL"));
    for (const char* c : {"工程量", "综合单价", "限单价"})
        TreeFindItem->model()->setNumberColumn(QString::fromUtf8(c));
    PopFind = new QMenu(this);
    for (const char* c : {"全     选", "全     消", "反     选", "-", "需要套定额的", "标记颜色的", "不在限价范围", "-",
                          "删除已套定额", "修改名称和单位", "工程量乘以系数", "统一删除选择清单"}) {
        if (QString::fromUtf8(c) == QLatin1String("-"))
            PopFind->addSeparator();
        else
            PopFind->addAction(QString::fromUtf8(c));
    }
    v->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(v, &QWidget::customContextMenuRequested, this, [this, v](const QPoint& p) { PopFind->popup(v->viewport()->mapToGlobal(p)); });

    auto* lay = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(EdtFinditem, 1);
    row->addWidget(CheckBox5);
    row->addWidget(BitBtn1);
    lay->addLayout(row);
    lay->addWidget(v, 1);
}

QAction* TNavFindPage::action(const QString& caption) const
{
    for (QAction* a : PopFind->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}
