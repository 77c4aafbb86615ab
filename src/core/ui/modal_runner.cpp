#include "modal_runner.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace {
ModalRunner::Hook& hookRef()
{
    static ModalRunner::Hook h;
    return h;
}
}  // namespace

void ModalRunner::setHook(Hook hook) { hookRef() = std::move(hook); }
bool ModalRunner::hasHook() { return bool(hookRef()); }

int ModalRunner::exec(QDialog* dialog)
{
    if (hookRef()) {
        // A copy: the hook may replace itself while it runs (nested dialogs).
        Hook h = hookRef();
        const int r = h(dialog);
        dialog->setResult(r);
        return r;
    }
    // The window the user worked in stays the active one: a closing dialog hands activation to
    // the window system, which may pick any other window of the program (another project).
    QPointer<QWidget> focus = QApplication::focusWidget();
    QPointer<QMdiArea> area;
    QPointer<QMdiSubWindow> sub;
    if (QWidget* top = QApplication::activeWindow()) {
        area = top->findChild<QMdiArea*>();
        if (area)
            sub = area->activeSubWindow();
    }
    const int r = dialog->exec();
    if (area && sub && area->activeSubWindow() != sub)
        area->setActiveSubWindow(sub);
    if (focus && focus->isVisible())
        focus->setFocus(Qt::ActiveWindowFocusReason);
    return r;
}

ScopedModalHook::ScopedModalHook(ModalRunner::Hook hook) : m_prev(hookRef())
{
    hookRef() = std::move(hook);
}

ScopedModalHook::~ScopedModalHook() { hookRef() = std::move(m_prev); }
