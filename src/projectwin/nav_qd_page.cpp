#include "nav_qd_page.h"

#include "item_tree_binding.h"
#include "item_trees.h"
#include "main_item.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

TNavQdPage::TNavQdPage(QWidget* parent) : QWidget(parent)
{
    ComQdFB = new QComboBox(this);
    ComQdFB->setObjectName(QStringLiteral("ComQdFB"));
    cxButton13 = new QPushButton(QStringLiteral("添加"), this);
    cxButton13->setObjectName(QStringLiteral("cxButton13"));
    AutoGou = new QCheckBox(QStringLiteral("自动勾下级"), this);
    AutoGou->setObjectName(QStringLiteral("AutoGou"));
    AutoGou->setChecked(true);
    TreeQdFB = new QTreeView(this);
    TreeQdFB->setObjectName(QStringLiteral("TreeQdFB"));
    TreeQdFB->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeQdFB->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeQdFBBinding = new TItemTreeBinding(TreeQdFB, ItemTrees::MakeTreeQdFB());
    // Shown: 编号, 名称 and the tick 选; the rest stays in hidden columns.
    TTreeList& t = qdfb();
    for (const char* c : {"单位", "代号", "计算公式"})
        t.setColumnVisible(QString::fromUtf8(c), false);
    t.setColumnCaption(QStringLiteral("CHK"), QStringLiteral("选"));
    TreeQdFBBinding->model()->setCheckColumn(QStringLiteral("CHK"));
    // The tick goes after the name; the tree lines stay in the column 编号.
    TreeQdFB->header()->moveSection(t.col(QStringLiteral("CHK")), t.col(QStringLiteral("名称")));
    TreeQdFB->setTreePosition(t.col(QStringLiteral("编号")));
    TreeQdFB->header()->resizeSection(t.col(QStringLiteral("编号")), 110);
    TreeQdFB->header()->resizeSection(t.col(QStringLiteral("名称")), 140);
    TreeQdFB->header()->resizeSection(t.col(QStringLiteral("CHK")), 30);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(ComQdFB);
    auto* row = new QHBoxLayout;
    row->addWidget(AutoGou);
    row->addStretch();
    row->addWidget(cxButton13);
    lay->addLayout(row);
    lay->addWidget(TreeQdFB, 1);

    connect(TreeQdFBBinding->model(), &TItemTreeModel::cellEdited, this, [this](TTreeNode* n, int column) {
        if (column == qdfb().col(QStringLiteral("CHK")))
            TreeQdFBCHKChange(n);
    });
    connect(TreeQdFB, &QTreeView::doubleClicked, this, [this] { TreeQdFBDblClick(); });
    connect(cxButton13, &QPushButton::clicked, this, &TNavQdPage::cxButton13Click);
}

TTreeList& TNavQdPage::qdfb() const { return TreeQdFBBinding->list(); }

void TNavQdPage::TreeQdFBCHKChange(TTreeNode* node)
{
    if (!node || !AutoGou->isChecked())
        return;
    // The tick goes down from the row that was clicked.
    node->focus();
    TMainItem::ColCheck(qdfb(), qdfb().col(QStringLiteral("CHK")));
}

void TNavQdPage::TreeQdFBDblClick()
{
    std::vector<TTreeNode*> nodes;
    if (TTreeNode* f = qdfb().focused())
        nodes.push_back(f);
    AryPitem rows = TMainItem::QdFBItems(qdfb(), nodes, true);
    if (onAddRows)
        onAddRows(rows);
}

void TNavQdPage::cxButton13Click()
{
    AryPitem rows = TMainItem::TakeTickedQdFB(qdfb());
    if (onAddRows)
        onAddRows(rows);
}
