#include "side_tabs.h"

#include <QStyleOptionTab>
#include <QStylePainter>

QSize TUprightTabBar::tabSizeHint(int index) const
{
    // The caption's lines stacked, each as wide as its widest character.
    const QStringList lines = tabText(index).split(QLatin1Char('\n'));
    const QFontMetrics fm = fontMetrics();
    int w = 0;
    for (const QString& l : lines)
        w = qMax(w, fm.horizontalAdvance(l));
    const int h = int(lines.size()) * fm.lineSpacing();
    return QSize(w + 12, h + 16);
}

void TUprightTabBar::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab opt;
        initStyleOption(&opt, i);
        p.drawControl(QStyle::CE_TabBarTabShape, opt);
        p.drawItemText(opt.rect, Qt::AlignCenter, opt.palette, opt.state & QStyle::State_Enabled, tabText(i),
                       QPalette::WindowText);
    }
}

TSideTabWidget::TSideTabWidget(QWidget* parent) : TPageControl(parent)
{
    setTabBar(new TUprightTabBar(this));
    setTabPosition(QTabWidget::West);
}
