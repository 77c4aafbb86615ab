#include "status_panel.h"

#include <QPainter>

TStatusPanel::TStatusPanel(QWidget* parent) : QFrame(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

int TStatusPanel::indent() const
{
    // As a framed label: the text stands half an x off the frame.
    return frameWidth() > 0 ? fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0;
}

QSize TStatusPanel::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const QSize margins = size() - contentsRect().size();
    return QSize(fm.horizontalAdvance(m_text) + 2 * indent(), fm.height()) + margins;
}

void TStatusPanel::setText(const QString& text)
{
    if (text == m_text)
        return;
    const int before = sizeHint().width();
    m_text = text;
    const int after = sizeHint().width();
    if (m_fills ? (after > width() || before > width()) : after != before)
        updateGeometry();
    update(contentsRect());
}

void TStatusPanel::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.drawText(contentsRect().adjusted(indent(), 0, -indent(), 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               m_text);
}
