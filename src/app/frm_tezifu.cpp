/*
 * Turns a click on a character into a clipboard write followed by a synthetic Ctrl+V sent to
 * another control. The constructor starts tracking the focus, showing the window rebuilds the
 * buttons from the current character list, and a click ends in PasteChar. The tracked control is
 * the fallback when nothing has the focus or the focus lies inside the palette.
 */
#include "frm_tezifu.h"

#include "startup.h"
#include "ui/form_base.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QToolButton>

TFrmTezifu::TFrmTezifu(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowDoesNotAcceptFocus)
{
    TFormBase::applyBaseLook(this);
    setWindowTitle(QStringLiteral("特殊字符"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    m_lastFocus = QApplication::focusWidget();
    // A null now (the application lost the focus) leaves the remembered control in place. With
    // this as context the connection ends when the palette is destroyed.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now != this && !isAncestorOf(now))
            m_lastFocus = now;
    });
}

void TFrmTezifu::showEvent(QShowEvent* e)
{
    BuildButtons();
    QWidget::showEvent(e);
}

void TFrmTezifu::BuildButtons()
{
    // Each showing runs this again: without the deletion the old buttons would pile up under the
    // new ones.
    qDeleteAll(Buttons);
    Buttons.clear();
    const QStringList chars = TStartup::TezifuChars();
    for (int i = 0; i < chars.size(); ++i) {
        auto* b = new QToolButton(this);
        b->setText(chars[i]);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(QRect(TStartup::TezifuButtonPos(i), QSize(28, 28)));
        const QString c = chars[i];
        connect(b, &QToolButton::clicked, this, [this, c] { PasteChar(c); });
        b->show();
        Buttons << b;
    }
}

void TFrmTezifu::PasteChar(const QString& c)
{
    QApplication::clipboard()->setText(c);
    // Ctrl+V to the control with the keyboard focus: it pastes as if typed by the user.
    QWidget* target = QApplication::focusWidget();
    if (!target || target == this || isAncestorOf(target))
        target = m_lastFocus;
    // m_lastFocus reads null once its control is destroyed; the character is then on the clipboard
    // and nothing more happens.
    if (!target || target == this || isAncestorOf(target))
        return;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    // sendEvent delivers before it returns and takes no ownership, so events on the stack will do.
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}
