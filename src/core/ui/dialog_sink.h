#pragma once
#include "message_box.h"

// Real message boxes captioned "提示", owned by the active window when there is one.
class DialogMessageSink : public MessageSink {
public:
    int show(MessageKind kind, const QString& text) override;
    int choose(const QString& text, const QStringList& buttons) override;
    // Installs the dialog sink, the window progress sink and the wait-cursor hooks.
    static void installGuiSinks();
};
