#include "application.h"

#include "db/data_file.h"
#include "message_box.h"

#include <exception>

TarvoApplication::TarvoApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TarvoApplication::notify(QObject* receiver, QEvent* event)
{
    return guarded([&] { return QApplication::notify(receiver, event); });
}

bool TarvoApplication::guarded(const std::function<bool()>& handler)
{
    try {
        return handler();
    } catch (const std::exception& e) {
        // One plain message: what happened and what to do, never the statement.
        TMessageBox::ShowMessage(db::plainText(e));
    } catch (...) {
        TMessageBox::ShowMessage(QStringLiteral("未知错误"));
    }
    return false;
}
