#include "frm_report_cat.h"

#include "item_tree_binding.h"
#include "modal_runner.h"
#include "report_cat.h"

#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

TFrmreport_cat::TFrmreport_cat(db::Connection& conn, QWidget* parent) : TFormDBBase(parent), FAdocon(conn)
{
    setObjectName(QStringLiteral("Frmreport_cat"));
    setWindowTitle(QStringLiteral("编辑"));
    auto* lay = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Btn添加 = bar->addAction(QStringLiteral("添加"));
    Btn删除 = bar->addAction(QStringLiteral("删除"));
    Btn上移 = bar->addAction(QStringLiteral("上移"));
    Btn下移 = bar->addAction(QStringLiteral("下移"));
    lay->addWidget(bar);
    TreeCat = new QTreeView(this);
    TreeCat->setObjectName(QStringLiteral("TreeCat"));
    TreeCat->setRootIsDecorated(false);
    TreeCat->setMinimumSize(320, 300);
    lay->addWidget(TreeCat);
    m_binding = new TItemTreeBinding(TreeCat, TReportCatList::MakeList());
    m_binding->model()->setEditableColumns({QStringLiteral("分类名称")});
    TreeCat->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::SelectedClicked);
    connect(m_binding->model(), &TItemTreeModel::cellEdited, this, [this](TTreeNode* n, int column) {
        // A refused rename shows the stored names again.
        if (column == list().columnIndex(QStringLiteral("分类名称")) && !TReportCatList::Rename(FAdocon, n, n->text(column)))
            TReportCatList::LoadCat(FAdocon, list());
    });
    connect(Btn添加, &QAction::triggered, this, [this] { TReportCatList::Add(FAdocon, list()); });
    connect(Btn删除, &QAction::triggered, this, [this] { TReportCatList::Delete(FAdocon, list()); });
    connect(Btn上移, &QAction::triggered, this, [this] { TReportCatList::MoveUp(FAdocon, list()); });
    connect(Btn下移, &QAction::triggered, this, [this] { TReportCatList::MoveDown(FAdocon, list()); });
    TReportCatList::LoadCat(FAdocon, list());
}

TTreeList& TFrmreport_cat::list() const { return m_binding->list(); }

void TFrmreport_cat::ShowForm(db::Connection& conn)
{
    TFrmreport_cat f(conn);
    ModalRunner::exec(&f);
}
