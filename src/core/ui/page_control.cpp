#include "page_control.h"

#include <QEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent)
{
    // The tab widget makes its page stack as it is made.
    m_pages = findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

bool TPageControl::inPlace() const
{
    if (!m_pages)
        return false;
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    const QStyle* s = style();
    if (s->subElementRect(QStyle::SE_TabWidgetTabBar, &option, this) != tabBar()->geometry() ||
        s->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this) != m_pages->geometry())
        return false;
    if (const QWidget* left = cornerWidget(Qt::TopLeftCorner))
        if (s->subElementRect(QStyle::SE_TabWidgetLeftCorner, &option, this) != left->geometry())
            return false;
    if (const QWidget* right = cornerWidget(Qt::TopRightCorner))
        if (s->subElementRect(QStyle::SE_TabWidgetRightCorner, &option, this) != right->geometry())
            return false;
    return true;
}

bool TPageControl::event(QEvent* e)
{
    // A hidden page control lays itself out as it is shown; Qt's own handling stays for that.
    if (e->type() == QEvent::LayoutRequest && isVisible() && inPlace()) {
        // What asked for the layout may have changed the size the pages want.
        updateGeometry();
        return true;
    }
    return QTabWidget::event(e);
}
