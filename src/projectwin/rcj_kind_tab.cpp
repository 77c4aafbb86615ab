#include "rcj_kind_tab.h"

#include "rcj_view.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

TRcjKindTab::TRcjKindTab(const TRcjKind& kind, QWidget* parent) : QWidget(parent), m_kind(kind)
{
    setObjectName(QStringLiteral("KindTab") + kind.xiao_type);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    Bar = new QToolBar(this);
    Bar->setObjectName(QStringLiteral("Bar") + kind.tree);
    Bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    if (kind.xiao_type == QStringLiteral("JX"))
        ActSupplement = Bar->addAction(QStringLiteral("补充机械"));
    else if (kind.xiao_type == QStringLiteral("HNT"))
        ActSupplement = Bar->addAction(QStringLiteral("补充配合比"));
    ActAdd = Bar->addAction(QStringLiteral("添加"));
    ActDelete = Bar->addAction(QStringLiteral("删除"));
    Bar->addSeparator();
    ActWhereUsed = Bar->addAction(QStringLiteral("使用去向"));
    if (kind.hasOnlyUse) {
        Bar->addSeparator();
        CheckOnlyUse = new QCheckBox(QStringLiteral("只显示定额用到的"), Bar);
        CheckOnlyUse->setObjectName(QStringLiteral("CheckOnlyUse") + kind.xiao_type);
        CheckOnlyUse->setChecked(kind.onlyUseAtStart);
        Bar->addWidget(CheckOnlyUse);
    }
    if (kind.xiao_type == QStringLiteral("CL")) {
        Bar->addSeparator();
        Bar->addWidget(new QLabel(QStringLiteral("查找："), Bar));
        EdtFind = new QLineEdit(Bar);
        EdtFind->setObjectName(QStringLiteral("EdtFindCl"));
        EdtFind->setPlaceholderText(QStringLiteral("材料名称，回车查找"));
        EdtFind->setMaximumWidth(220);
        Bar->addWidget(EdtFind);
    }
    lay->addWidget(Bar);

    Split = new QSplitter(Qt::Vertical, this);
    Split->setObjectName(QStringLiteral("Split") + kind.tree);
    Tree = MakeRcjView(Split, kind.tree, kind.columns);
    Split->addWidget(Tree->view());
    lay->addWidget(Split, 1);
}

TTreeList& TRcjKindTab::list() const { return Tree->list(); }
