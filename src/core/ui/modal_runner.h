#pragma once
// Every ShowForm runs its dialog through ModalRunner::exec, so that tests can drive a dialog
// (fill it, press its buttons) instead of waiting on a real modal loop.

#include <QDialog>
#include <functional>

namespace ModalRunner {
// The hook receives the dialog, fully built, and returns the dialog result (QDialog::Accepted
// or Rejected). Without a hook the dialog runs modally.
using Hook = std::function<int(QDialog*)>;
void setHook(Hook hook);
bool hasHook();
int exec(QDialog* dialog);
}  // namespace ModalRunner

// Installs a hook for a scope and restores the previous one.
class ScopedModalHook {
public:
    explicit ScopedModalHook(ModalRunner::Hook hook);
    ~ScopedModalHook();

private:
    ModalRunner::Hook m_prev;
};
