#include "report_tree_panel.h"

#include "item_tree_binding.h"

#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>

namespace {

// The report names are wider than the panel: a click on a name (or a jump to a row) scrolled the
// tree sideways to show the whole cell, and the tick boxes and branches of the first column went
// out of sight, the tree looking like a flat list. Rows are brought into view up and down only;
// sideways the tree stays where the user put it.
class TReportTreeView : public QTreeView {
public:
    using QTreeView::QTreeView;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override
    {
        const int x = horizontalScrollBar()->value();
        QTreeView::scrollTo(index, hint);
        horizontalScrollBar()->setValue(x);
    }
};

}  // namespace

TReportTreePanel::TReportTreePanel(const QString& title, bool project, QWidget* parent) : QGroupBox(title, parent)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    lay->addWidget(m_toolBar);
    if (!project) {
        m_combo = new QComboBox(this);
        m_combo->setObjectName(QStringLiteral("Treereport"));
        m_combo->setMaxVisibleItems(15);
        QFont bold = m_combo->font();
        bold.setBold(true);
        m_combo->setFont(bold);
        lay->addWidget(m_combo);
    }
    m_view = new TReportTreeView(this);
    m_view->setObjectName(project ? QStringLiteral("TreeProReport") : QStringLiteral("TreeSysReport"));
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setSortingEnabled(false);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lay->addWidget(m_view);
    m_binding = new TItemTreeBinding(m_view, project ? Treport::MakeTreeProReport() : Treport::MakeTreeSysReport());
    m_binding->model()->setCheckColumn(QStringLiteral("CHK"));
    // The tick of a report inside a folder sits behind the tree's indentation: a fixed narrow
    // 选择 column cut it off, so nested reports could not be ticked. The column follows its
    // contents (indentation included) as folders open; the trees hold a few hundred rows at most.
    m_view->header()->setMinimumSectionSize(38);
    m_view->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_view->header()->resizeSection(1, project ? 260 : 280);
    connect(m_binding->model(), &TItemTreeModel::cellEdited, this, [this](TTreeNode* n, int column) {
        if (column != list().columnIndex(QStringLiteral("CHK")))
            return;
        emit tickEdited(n);
        // A folder ticked or cleared ticks or clears every report in it.
        const QString tick = n->text(column);
        std::function<void(TTreeNode*)> spread = [&](TTreeNode* folder) {
            for (int i = 0; i < folder->childCount(); ++i) {
                TTreeNode* c = folder->child(i);
                if (c->text(column) != tick) {
                    c->setText(column, tick);
                    emit tickEdited(c);
                }
                spread(c);
            }
        };
        TTreeUpdate update(list());
        spread(n);
    });
    connect(m_view, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (TTreeNode* n = m_binding->model()->nodeOf(index))
            emit nodeDoubleClicked(n);
    });
}

TTreeList& TReportTreePanel::list() const { return m_binding->list(); }
