#include "page_bills.h"

#include "cell_tree_view.h"
#include "item_tree_binding.h"
#include "item_trees.h"
#include "nav_de_page.h"
#include "nav_qd_page.h"
#include "page_control.h"
#include "page_tabs.h"
#include "side_tabs.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QHeaderView>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

using tabs::addPage;
using tabs::addTab;

namespace {
int columnByName(const QAbstractItemModel* m, const QString& name)
{
    if (!m)
        return -1;
    const QString prefixed = QStringLiteral("TreeMitem") + name;
    for (int c = 0; c < m->columnCount(); ++c) {
        for (int role : {int(Qt::UserRole), int(Qt::DisplayRole)}) {
            const QString h = m->headerData(c, Qt::Horizontal, role).toString();
            if (h.compare(name, Qt::CaseInsensitive) == 0 || h.compare(prefixed, Qt::CaseInsensitive) == 0)
                return c;
        }
    }
    return -1;
}
}  // namespace

TPageBills::TPageBills(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);

    SplitterMain = new QSplitter(Qt::Horizontal, this);
    lay->addWidget(SplitterMain);

    // Side tabs with upright captions, one character per line (U+3000 pads the short ones).
    Pagedaohang = new TSideTabWidget(SplitterMain);
    Pagedaohang->setObjectName(QStringLiteral("Pagedaohang"));
    Tab定 = new TNavDePage(Pagedaohang);
    addPage(Pagedaohang, Tab定, "Tab定", QStringLiteral("定\n　\n　\n额"));
    Tab套 = addTab(Pagedaohang, "Tab套", QStringLiteral("套\n用\n单\n价"));
    Tab清 = new TNavQdPage(Pagedaohang);
    addPage(Pagedaohang, Tab清, "Tab清", QStringLiteral("清\n单\n范\n本"));
    Tab查 = addTab(Pagedaohang, "Tab查", QStringLiteral("查\n　\n　\n询"));
    Tab检 = addTab(Pagedaohang, "Tab检", QStringLiteral("工\n程\n自\n检"));

    Com待套用单价排列顺序 = new QComboBox(Tab套);
    Com待套用单价排列顺序->setObjectName(QStringLiteral("Com待套用单价排列顺序"));
    Com待套用单价排列顺序->addItems({QStringLiteral("按取费类别排"), QStringLiteral("按清单顺序排")});
    (new QVBoxLayout(Tab套))->addWidget(Com待套用单价排列顺序);
    static_cast<QVBoxLayout*>(Tab套->layout())->addStretch();

    ComQdFB = Tab清->ComQdFB;
    TreeQdFB = Tab清->TreeQdFB;
    TreeQdFBBinding = Tab清->TreeQdFBBinding;
    connect(ComQdFB, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (onTemplateChosen)
            onTemplateChosen(index < 0 ? QString() : ComQdFB->itemText(index));
    });

    auto* right = new QWidget(SplitterMain);
    auto* rlay = new QVBoxLayout(right);
    rlay->setContentsMargins(0, 0, 0, 0);
    ToolBarMitem = new QToolBar(right);
    ToolBarMitem->setObjectName(QStringLiteral("ToolBarMitem"));
    rlay->addWidget(ToolBarMitem);

    SplitterBot = new QSplitter(Qt::Vertical, right);
    rlay->addWidget(SplitterBot);
    // The tree sits in a box of its own, so that its band strip can go above it.
    auto* treeBox = new QWidget(SplitterBot);
    auto* tlay = new QVBoxLayout(treeBox);
    tlay->setContentsMargins(0, 0, 0, 0);
    tlay->setSpacing(0);
    TreeMitem = new TCellTreeView(treeBox);
    tlay->addWidget(TreeMitem);
    TreeMitem->setObjectName(QStringLiteral("TreeMitem"));
    TreeMitem->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TreeMitem->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeMitemBinding = new TItemTreeBinding(TreeMitem, ItemTrees::MakeTreeMitem());
    TreeMitemBinding->tellShownRowsOnly();
    // Starting widths: the code column also holds the tree's indentation, so that the codes of
    // deep bills and of their quota rows stay readable.
    const std::pair<const char*, int> widths[] = {{"编号", 240}, {"名称", 260}, {"类别", 40},   {"单位", 70},
                                                  {"量计算式", 110}, {"取费类别", 110}, {"计算公式", 160}};
    for (const auto& [name, width] : widths)
        if (const int c = mitem().columnIndex(QString::fromUtf8(name)); c >= 0)
            TreeMitem->header()->resizeSection(c, width);

    PageBot = new TPageControl(SplitterBot);
    PageBot->setObjectName(QStringLiteral("PageBot"));
    cxTabSheet2 = addTab(PageBot, "cxTabSheet2", QStringLiteral("定额计算"));
    Tab人材机 = addTab(PageBot, "Tab人材机", QStringLiteral("定额人材机"));
    tabQDA = addTab(PageBot, "tabQDA", QStringLiteral("数量*单价"));
    Tab设备计算 = addTab(PageBot, "Tab设备计算", QStringLiteral("设备计算"));

    SplitterMain->setSizes({300, 900});
    SplitterBot->setSizes({500, 250});
}

TTreeList& TPageBills::mitem() const { return TreeMitemBinding->list(); }
TTreeList& TPageBills::qdfb() const { return TreeQdFBBinding->list(); }

void TPageBills::setBottomTabVisible(QWidget* tab, bool visible)
{
    const int i = PageBot->indexOf(tab);
    if (i >= 0)
        PageBot->setTabVisible(i, visible);
}

QString TPageBills::cellText(const QModelIndex& row, const QString& column) const
{
    const QAbstractItemModel* m = TreeMitem->model();
    const int c = columnByName(m, column);
    if (!m || c < 0 || !row.isValid())
        return {};
    return m->index(row.row(), c, row.parent()).data().toString();
}

QModelIndex TPageBills::findBillRow(const QString& itemCode) const
{
    const QAbstractItemModel* m = TreeMitem->model();
    const int cCode = columnByName(m, QStringLiteral("ITEM_CODE"));
    const int cKind = columnByName(m, QStringLiteral("类别"));
    if (!m || cCode < 0)
        return {};
    // Depth-first, in display order; an explicit stack keeps deep trees off the call stack.
    std::vector<QModelIndex> stack;
    for (int r = m->rowCount() - 1; r >= 0; --r)
        stack.push_back(m->index(r, 0));
    while (!stack.empty()) {
        const QModelIndex idx = stack.back();
        stack.pop_back();
        const QString code = m->index(idx.row(), cCode, idx.parent()).data().toString();
        const QString kind = cKind >= 0 ? m->index(idx.row(), cKind, idx.parent()).data().toString()
                                        : QStringLiteral("清");
        if (code == itemCode && kind == QStringLiteral("清"))
            return idx;
        for (int r = m->rowCount(idx) - 1; r >= 0; --r)
            stack.push_back(m->index(r, 0, idx));
    }
    return {};
}
