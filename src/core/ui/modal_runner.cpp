#include "modal_runner.h"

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
    return dialog->exec();
}

ScopedModalHook::ScopedModalHook(ModalRunner::Hook hook) : m_prev(hookRef())
{
    hookRef() = std::move(hook);
}

ScopedModalHook::~ScopedModalHook() { hookRef() = std::move(m_prev); }
