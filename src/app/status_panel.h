#pragma once

#include <QFrame>
#include <QString>

// One panel of the main window's status bar. A QLabel asks its layout to be worked out again on
// every new text, and the status bar then paints itself and every panel: after each command that
// sets the project total. This panel asks it only where its new text changes the room it takes:
// a panel that fills the rest of the bar takes that rest whatever its text, and needs a new layout
// only for a text longer than any the layout has seen, so that the window is never made narrower
// than a text it shows.
class TStatusPanel : public QFrame {
public:
    explicit TStatusPanel(QWidget* parent = nullptr) : QFrame(parent) {}
    // Whether the panel takes the rest of the bar (added with a stretch).
    void setFills(bool fills) { m_fills = fills; }
    QString text() const { return m_text; }
    void setText(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int indent() const;
    int textWidth() const;  // the text's width with the frame and the indent
    QString m_text;
    bool m_fills = false;
    int m_laidOut = -1;  // the widest text the layout has been told of (a panel that fills)
};
