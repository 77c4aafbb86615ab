#include "page_base_prices.h"

#include "page_tabs.h"

#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

using tabs::addTab;

TPageBasePrices::TPageBasePrices(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Vertical, this);
    lay->addWidget(split);

    PageRCJ = new QTabWidget(split);
    PageRCJ->setObjectName(QStringLiteral("PageRCJ"));
    PageRCJ->setTabPosition(QTabWidget::West);
    Tab人 = addTab(PageRCJ, "Tab人", QStringLiteral("人工"));
    Tab材 = addTab(PageRCJ, "Tab材", QStringLiteral("材料"));
    Tab机 = addTab(PageRCJ, "Tab机", QStringLiteral("机械"));
    Tab砼 = addTab(PageRCJ, "Tab砼", QStringLiteral("混凝土"));
    Tab其 = addTab(PageRCJ, "Tab其", QStringLiteral("其它"));
    Tab一 = addTab(PageRCJ, "Tab一", QStringLiteral("机械一类费"));

    PageClitem = new QTabWidget(Tab材);
    PageClitem->setObjectName(QStringLiteral("PageClitem"));
    (new QVBoxLayout(Tab材))->addWidget(PageClitem);

    PageQX = new QTabWidget(split);
    PageQX->setObjectName(QStringLiteral("PageQX"));
}
