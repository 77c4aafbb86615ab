#include "page_de_rcj.h"

#include "cell_tree_view.h"
#include "item_tree_binding.h"
#include "item_trees.h"
#include "money.h"
#include "numfmt.h"
#include "uconst.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString columnName(const TTreeList& list, int column)
{
    return column >= 0 && column < list.columnCount() ? list.columnAt(column).name : QString();
}

// The 名称 cell's editor: the name, "…" and, on a line with alternatives, "选".
class TNameEditor : public QWidget {
public:
    TNameEditor(QWidget* parent, const QString& name, bool withChoice, const std::function<void(int)>& press)
        : QWidget(parent)
    {
        auto* lay = new QHBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
        auto* edit = new QLineEdit(name, this);
        edit->setReadOnly(true);
        lay->addWidget(edit);
        auto* dots = new QPushButton(QStringLiteral("…"), this);
        dots->setObjectName(QStringLiteral("BtnReplace"));
        dots->setFixedWidth(24);
        lay->addWidget(dots);
        QObject::connect(dots, &QPushButton::clicked, this, [press] {
            if (press)
                press(0);
        });
        if (withChoice) {
            auto* choose = new QPushButton(QStringLiteral("选"), this);
            choose->setObjectName(QStringLiteral("BtnChoose"));
            choose->setFixedWidth(24);
            lay->addWidget(choose);
            QObject::connect(choose, &QPushButton::clicked, this, [press] {
                if (press)
                    press(1);
            });
        }
        setAutoFillBackground(true);
    }
};

class TRcjDelegate : public QStyledItemDelegate {
public:
    TRcjDelegate(TPageDeRcj* page) : QStyledItemDelegate(page), m_page(page) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        TItemTreeModel* m = m_page->TreeQDDErcjBinding->model();
        TTreeNode* n = m->nodeOf(index);
        const QString col = columnName(m_page->rcj(), index.column());
        if (!n || !TPageDeRcj::CanEdit(n, col))
            return nullptr;
        if (col == QStringLiteral("名称")) {
            TPageDeRcj* page = m_page;
            return new TNameEditor(parent, n->text(col), !n->text(QStringLiteral("HS_NAME")).isEmpty(),
                                   [page](int kind) {
                                       if (page->onNameButton)
                                           page->onNameButton(kind);
                                   });
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (columnName(m_page->rcj(), index.column()) == QStringLiteral("名称"))
            return;  // the name changes only through its buttons
        QStyledItemDelegate::setModelData(editor, model, index);
    }
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        TTreeNode* n = m_page->TreeQDDErcjBinding->model()->nodeOf(index);
        unsigned bg = 0, fg = 0;
        if (n && !(option->state & QStyle::State_Selected) &&
            TPageDeRcj::CellColours(n, columnName(m_page->rcj(), index.column()), &bg, &fg)) {
            option->backgroundBrush = QColor::fromRgb(bg);
            option->palette.setColor(QPalette::Text, QColor::fromRgb(fg));
        }
    }

private:
    TPageDeRcj* m_page;
};

}  // namespace

TPageDeRcj::TPageDeRcj(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    ToolBarDercj = new QToolBar(this);
    ToolBarDercj->setObjectName(QStringLiteral("ToolBarDercj"));
    lay->addWidget(ToolBarDercj);

    popDercj = new QMenu(this);
    popDercj->setObjectName(QStringLiteral("popDercj"));
    const char* const adds[] = {"添加人工", "添加材料", "补充材料", "添加混凝土", "添加机械", "添加其他费"};
    for (int i = 0; i < 6; ++i)
        connect(popDercj->addAction(QString::fromUtf8(adds[i])), &QAction::triggered, this, [this, i] {
            if (onAdd)
                onAdd(i);
        });
    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QToolButton(ToolBarDercj);
        b->setObjectName(QString::fromUtf8(name));
        b->setText(caption);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        ToolBarDercj->addWidget(b);
        return b;
    };
    ToolButton56 = button("ToolButton56", QStringLiteral("添加/补充"));
    ToolButton57 = button("ToolButton57", QStringLiteral("删除"));
    ToolButton68 = button("ToolButton68", QStringLiteral("标准换算"));
    connect(ToolButton56, &QToolButton::clicked, this, [this] { popDercj->popup(QCursor::pos()); });
    connect(ToolButton57, &QToolButton::clicked, this, [this] {
        if (onDelete)
            onDelete();
    });
    connect(ToolButton68, &QToolButton::clicked, this, [this] {
        if (onStandardConversion)
            onStandardConversion();
    });

    TreeQDDErcj = new TCellTreeView(this);
    TreeQDDErcj->setObjectName(QStringLiteral("TreeQDDErcj"));
    TreeQDDErcj->setRootIsDecorated(false);
    TreeQDDErcj->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TreeQDDErcj->setSelectionBehavior(QAbstractItemView::SelectRows);
    lay->addWidget(TreeQDDErcj);
    TreeQDDErcjBinding = new TItemTreeBinding(TreeQDDErcj, ItemTrees::MakeTreeQDDErcj());
    TItemTreeModel* m = TreeQDDErcjBinding->model();
    m->setEditableColumns({QStringLiteral("名称"), QStringLiteral("UNIT"), QStringLiteral("自定消耗"), QStringLiteral("单价"),
                           QStringLiteral("型号规格")});
    m->setCheckColumn(QStringLiteral("装置"));
    setPlaces(6, 6, 2);
    // The columns take the width of what they show once the lines are in: a long name is not
    // cut beside the wide empty cells of the default widths. A change of some cells measures
    // their columns only.
    auto fit = [this](int first, int last) {
        // Measured on every line's shown text, also while the page is not on screen.
        const TTreeList& l = rcj();
        QAbstractItemModel* model = TreeQDDErcj->model();
        QHeaderView* header = TreeQDDErcj->header();
        const QFontMetrics fm = TreeQDDErcj->fontMetrics();
        const int pad = 2 * fm.horizontalAdvance(QLatin1Char('0')) + 8;
        // The last shown column fills the view while the others leave room: set narrower, it
        // would be stretched back at once, and the header and every line be painted twice.
        int stretched = -1;
        if (header->stretchLastSection() && header->length() <= TreeQDDErcj->viewport()->width())
            for (int v = header->count() - 1; v >= 0 && stretched < 0; --v)
                if (!header->isSectionHidden(header->logicalIndex(v)))
                    stretched = header->logicalIndex(v);
        for (int c = std::max(first, 0); c <= last && c < l.columnCount(); ++c) {
            if (!l.columnAt(c).visible)
                continue;
            int width = header->sectionSizeHint(c);
            for (int r = 0; r < model->rowCount() && r < 1000; ++r)
                width = std::max(width, fm.horizontalAdvance(model->index(r, c).data().toString()) + pad);
            width = std::min(width, 480);
            if (c == stretched && TreeQDDErcj->columnWidth(c) >= width)
                continue;
            TreeQDDErcj->setColumnWidth(c, width);
        }
    };
    connect(m, &QAbstractItemModel::modelReset, this, [this, fit] { fit(0, rcj().columnCount() - 1); });
    // A fill's texts arrive after its rows.
    connect(m, &QAbstractItemModel::dataChanged, this,
            [this, fit](const QModelIndex& from, const QModelIndex& to) {
                if (from.isValid() && to.isValid())
                    fit(from.column(), to.column());
                else
                    fit(0, rcj().columnCount() - 1);
            });
    TreeQDDErcj->setItemDelegate(new TRcjDelegate(this));
    connect(m, &TItemTreeModel::cellEdited, this, [this](TTreeNode* n, int column) {
        if (onEdited)
            onEdited(n, columnName(rcj(), column));
    });
}

TTreeList& TPageDeRcj::rcj() const { return TreeQDDErcjBinding->list(); }

void TPageDeRcj::setPlaces(int consumption, int price, int amount)
{
    TItemTreeModel* m = TreeQDDErcjBinding->model();
    m->setNumberColumn(QStringLiteral("定额消耗"), consumption);
    m->setNumberColumn(QStringLiteral("调整结果"), consumption);
    // A price with more places than the setting (a built-up material) shows them: the line's
    // 合价 is computed with them.
    m->setPriceColumn(QStringLiteral("单价"), price, TMoney::PriceMaxPlaces(price));
    m->setNumberColumn(QStringLiteral("合价"), amount);
    TreeQDDErcj->viewport()->update();
}

bool TPageDeRcj::CanEdit(const TTreeNode* line, const QString& column)
{
    const QString type = line->text(QStringLiteral("XIAO_TYPE"));
    if (column == QStringLiteral("UNIT") || column == QStringLiteral("型号规格"))
        return type == QStringLiteral("CL");
    if (column == QStringLiteral("单价"))
        return type == QStringLiteral("RG") || type == QStringLiteral("CL");
    return column == QStringLiteral("名称") || column == QStringLiteral("自定消耗") || column == QStringLiteral("装置");
}

bool TPageDeRcj::CellColours(const TTreeNode* line, const QString& column, unsigned* background, unsigned* foreground)
{
    if (column == QStringLiteral("名称") && !line->text(QStringLiteral("HS_NAME")).isEmpty()) {
        *background = UConst::DxyBGColor;
        *foreground = UConst::DxyFontColor;
        return true;
    }
    if (column == QStringLiteral("调整结果")) {
        // Compared as numbers: the stored texts of one value may differ ("2" and "2.0").
        const double a = numfmt::TextToFloat(line->text(QStringLiteral("调整结果")));
        const double b = numfmt::TextToFloat(line->text(QStringLiteral("定额消耗")));
        if (a != b) {
            *background = 0xFF8080;
            *foreground = 0x000000;
            return true;
        }
    }
    return false;
}
