#pragma once
// The special-character palette "特殊字符": one flat button per character; a click pastes the
// character into the control that has the keyboard focus. The buttons never take the focus.

#include <QList>
#include <QPointer>
#include <QWidget>

class QToolButton;

class TFrmTezifu : public QWidget {
    Q_OBJECT
public:
    explicit TFrmTezifu(QWidget* parent = nullptr);
    void BuildButtons();
    void PasteChar(const QString& c);

    QList<QToolButton*> Buttons;

protected:
    // The control outside the palette that last had the keyboard focus: where a click pastes
    // when the window system has given the focus to the palette itself.
    QPointer<QWidget> m_lastFocus;

    void showEvent(QShowEvent* e) override;
};
