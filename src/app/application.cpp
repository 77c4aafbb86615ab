#include "application.h"

#include "db/data_file.h"
#include "message_box.h"
#include "public_var.h"

#include <exception>

TarvoApplication::TarvoApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TarvoApplication::notify(QObject* receiver, QEvent* event)
{
    // Each event is a command of its own, also one delivered inside a modal dialog that an
    // earlier command opened: a failure it causes is told even when that command told the same.
    TFailureScope command(TFailureScope::Fresh);
    return guarded([&] { return QApplication::notify(receiver, event); });
}

bool TarvoApplication::guarded(const std::function<bool()>& handler)
{
    try {
        return handler();
    } catch (const std::exception& e) {
        // One plain message: what happened and what to do, never the statement; not again when
        // the command already told the same.
        TPublicVar::TellFailure(db::plainText(e));
    } catch (...) {
        TMessageBox::ShowMessage(QStringLiteral("未知错误"));
    }
    return false;
}
