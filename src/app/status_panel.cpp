#include "status_panel.h"

#include <QPainter>

#include <algorithm>

int TStatusPanel::indent() const
{
    // As a framed label: the text stands half an x off the frame.
    return frameWidth() > 0 ? fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0;
}

int TStatusPanel::textWidth() const
{
    return fontMetrics().horizontalAdvance(m_text) + 2 * indent() + width() - contentsRect().width();
}

QSize TStatusPanel::sizeHint() const
{
    // A panel that fills keeps the room of the widest text it has shown.
    return QSize(m_fills ? std::max(textWidth(), m_laidOut) : textWidth(),
                 fontMetrics().height() + height() - contentsRect().height());
}

void TStatusPanel::setText(const QString& text)
{
    if (text == m_text)
        return;
    const int before = textWidth();
    m_text = text;
    const int after = textWidth();
    if (m_fills ? after > m_laidOut : after != before) {
        m_laidOut = std::max(m_laidOut, after);
        updateGeometry();
    }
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
