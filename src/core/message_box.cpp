#include "message_box.h"

#include <cstdio>
#include <utility>

namespace {

class StderrSink : public MessageSink {
public:
    int show(MessageKind kind, const QString& text) override
    {
        std::fprintf(stderr, "提示: %s\n", text.toUtf8().constData());
        return kind == MessageKind::Message || kind == MessageKind::OkCancel ? MsgResult::Ok : MsgResult::Yes;
    }
};

StderrSink g_default;
MessageSink* g_sink = &g_default;
thread_local TMessagesHeld* t_held = nullptr;

}  // namespace

TMessagesHeld::TMessagesHeld() : m_outer(std::exchange(t_held, this)) {}
TMessagesHeld::~TMessagesHeld() { t_held = m_outer; }

int TMessagesHeld::keep(MessageKind kind, const QString& text)
{
    m_texts << text;
    switch (kind) {
    case MessageKind::Message:
        return MsgResult::Ok;
    case MessageKind::YesNo:
        return MsgResult::No;
    default:
        return MsgResult::Cancel;
    }
}

void TMessageBox::setSink(MessageSink* sink) { g_sink = sink ? sink : &g_default; }
MessageSink* TMessageBox::sink() { return g_sink == &g_default ? nullptr : g_sink; }

namespace {
// Kept within a TMessagesHeld scope of this thread, shown otherwise.
int shown(MessageKind kind, const QString& text) { return t_held ? t_held->keep(kind, text) : g_sink->show(kind, text); }
}  // namespace

void TMessageBox::ShowMessage(const QString& text) { shown(MessageKind::Message, text); }
int TMessageBox::ShowOkCancel(const QString& text) { return shown(MessageKind::OkCancel, text); }
int TMessageBox::ShowYesNo(const QString& text) { return shown(MessageKind::YesNo, text); }
int TMessageBox::ShowYesNoCancel(const QString& text) { return shown(MessageKind::YesNoCancel, text); }
int TMessageBox::ShowChoice(const QString& text, const QStringList& buttons)
{
    return t_held ? t_held->keep(MessageKind::YesNoCancel, text) : g_sink->choose(text, buttons);
}

int ScriptedMessages::show(MessageKind kind, const QString& text)
{
    shown.push_back({kind, text});
    if (kind == MessageKind::Message)
        return MsgResult::Ok;
    int code = defaultAnswer;
    if (!answers.empty()) {
        code = answers.front();
        answers.pop_front();
    }
    if (kind == MessageKind::OkCancel && code == MsgResult::Yes)
        code = MsgResult::Ok;
    return code;
}

QStringList ScriptedMessages::texts() const
{
    QStringList out;
    for (const auto& s : shown)
        out << s.text;
    return out;
}

bool ScriptedMessages::contains(const QString& part) const
{
    for (const auto& s : shown)
        if (s.text.contains(part))
            return true;
    return false;
}
