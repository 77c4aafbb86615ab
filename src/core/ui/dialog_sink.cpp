#include "dialog_sink.h"

#include "exec_process.h"
#include "public_var.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

int DialogMessageSink::show(MessageKind kind, const QString& text)
{
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    const QString caption = QStringLiteral("提示");
    // A message in the middle of a long command is answered with the normal pointer.
    struct ArrowCursor {
        bool on = QApplication::overrideCursor() != nullptr;
        ArrowCursor() { if (on) QApplication::setOverrideCursor(Qt::ArrowCursor); }
        ~ArrowCursor() { if (on) QApplication::restoreOverrideCursor(); }
    } arrow;
    switch (kind) {
    case MessageKind::Message:
        QMessageBox::information(owner, caption, text);
        return MsgResult::Ok;
    case MessageKind::OkCancel:
        return QMessageBox::question(owner, caption, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok
                   ? MsgResult::Ok
                   : MsgResult::Cancel;
    case MessageKind::YesNo:
        return QMessageBox::question(owner, caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes
                   ? MsgResult::Yes
                   : MsgResult::No;
    case MessageKind::YesNoCancel: {
        const auto r = QMessageBox::question(owner, caption, text,
                                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        return r == QMessageBox::Yes ? MsgResult::Yes : r == QMessageBox::No ? MsgResult::No : MsgResult::Cancel;
    }
    }
    return MsgResult::Cancel;
}

int DialogMessageSink::choose(const QString& text, const QStringList& buttons)
{
    if (buttons.size() != 3)
        return show(MessageKind::YesNoCancel, text);
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), text, QMessageBox::NoButton, owner);
    QPushButton* yes = box.addButton(buttons[0], QMessageBox::YesRole);
    QPushButton* no = box.addButton(buttons[1], QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(buttons[2], QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    box.exec();
    if (busy)
        QApplication::restoreOverrideCursor();
    const QAbstractButton* clicked = box.clickedButton();
    return clicked == yes ? MsgResult::Yes : clicked == no ? MsgResult::No : MsgResult::Cancel;
}

void DialogMessageSink::installGuiSinks()
{
    static DialogMessageSink sink;
    static WindowProgressSink progress;
    TMessageBox::setSink(&sink);
    Progress::setSink(&progress);
    TPublicVar::beginWaitHook = [](QWidget*) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The cursor reaches the display only when events are processed; the command that
        // follows holds the thread, so without this the busy cursor came at its very end. No
        // input is taken meanwhile: a click must not start a second command inside this one.
        // Nothing is repainted for the cursor: what is painted here is only what was already
        // due, and the command's own rows and cells update themselves after it.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    TPublicVar::endWaitHook = [] {
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    };
}
