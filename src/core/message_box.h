#pragma once
// Every message to the user goes through TMessageBox. Logic never opens a window itself: the
// GUI installs a sink that shows real boxes captioned "提示"; tests install ScriptedMessages.

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

enum class MessageKind { Message, OkCancel, YesNo, YesNoCancel };

// System button codes, as callers compare them.
namespace MsgResult {
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Yes = 6;
constexpr int No = 7;
}  // namespace MsgResult

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual int show(MessageKind kind, const QString& text) = 0;
    // A question of three answers whose buttons say what each does (buttons: the captions of Yes,
    // No and Cancel); a sink that shows no captions asks it as Yes/No/Cancel.
    virtual int choose(const QString& text, const QStringList& buttons)
    {
        (void)buttons;
        return show(MessageKind::YesNoCancel, text);
    }
};

class TMessageBox {
public:
    static void ShowMessage(const QString& text);
    static int ShowOkCancel(const QString& text);
    static int ShowYesNo(const QString& text);
    static int ShowYesNoCancel(const QString& text);
    // Yes, No or Cancel, from buttons captioned with what each does.
    static int ShowChoice(const QString& text, const QStringList& buttons);

    // The sink stays owned by the caller; nullptr restores the headless default (prints to
    // stderr and answers OK / Yes).
    static void setSink(MessageSink* sink);
    static MessageSink* sink();
};

// Within its scope, on its own thread, messages are kept rather than shown: work done on a
// thread of its own never opens a window. A question gets the answer that changes nothing
// (Cancel, or No where there is no Cancel). Scopes nest; the innermost keeps.
class TMessagesHeld {
public:
    TMessagesHeld();
    ~TMessagesHeld();
    TMessagesHeld(const TMessagesHeld&) = delete;
    TMessagesHeld& operator=(const TMessagesHeld&) = delete;
    const QStringList& texts() const { return m_texts; }

    // Keeps a message or question and gives the answer that changes nothing.
    int keep(MessageKind kind, const QString& text);

private:
    TMessagesHeld* m_outer;
    QStringList m_texts;
};

// Records every box and answers questions from a queue (default answer when the queue is empty).
class ScriptedMessages : public MessageSink {
public:
    struct Shown {
        MessageKind kind;
        QString text;
    };
    int show(MessageKind kind, const QString& text) override;
    // Noted as a Yes/No/Cancel question whose text ends with the buttons' captions.
    int choose(const QString& text, const QStringList& buttons) override
    {
        return show(MessageKind::YesNoCancel, text + QStringLiteral("\n[") + buttons.join(QStringLiteral(" / ")) +
                                                  QStringLiteral("]"));
    }

    void answer(int code) { answers.push_back(code); }
    void clear() { shown.clear(); answers.clear(); }
    QStringList texts() const;
    bool contains(const QString& part) const;

    std::vector<Shown> shown;
    std::deque<int> answers;
    int defaultAnswer = MsgResult::Yes;  // for questions; plain messages always answer Ok
};

// Installs a sink for the lifetime of the object and restores the previous one.
class ScopedMessageSink {
public:
    explicit ScopedMessageSink(MessageSink* s) : m_prev(TMessageBox::sink()) { TMessageBox::setSink(s); }
    ~ScopedMessageSink() { TMessageBox::setSink(m_prev); }

private:
    MessageSink* m_prev;
};
