#include "page_base_prices.h"

#include "page_tabs.h"
#include "side_tabs.h"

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

    // Side tabs with upright captions, one character per line.
    PageRCJ = new TSideTabWidget(split);
    PageRCJ->setObjectName(QStringLiteral("PageRCJ"));
    Tab人 = addTab(PageRCJ, "Tab人", QStringLiteral("人\n工"));
    Tab材 = addTab(PageRCJ, "Tab材", QStringLiteral("材\n料"));
    Tab机 = addTab(PageRCJ, "Tab机", QStringLiteral("机\n械"));
    Tab砼 = addTab(PageRCJ, "Tab砼", QStringLiteral("混\n凝\n土"));
    Tab其 = addTab(PageRCJ, "Tab其", QStringLiteral("其\n它"));
    Tab一 = addTab(PageRCJ, "Tab一", QStringLiteral("机\n械\n一\n类\n费"));

    PageClitem = new QTabWidget(Tab材);
    PageClitem->setObjectName(QStringLiteral("PageClitem"));
    (new QVBoxLayout(Tab材))->addWidget(PageClitem);

    PageQX = new QTabWidget(split);
    PageQX->setObjectName(QStringLiteral("PageQX"));
}
