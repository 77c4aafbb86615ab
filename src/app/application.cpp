#include "application.h"

#include "db/database.h"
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
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(e.sql().isEmpty() ? e.message() : e.message() + QLatin1Char('\n') + e.sql());
    } catch (const std::exception& e) {
        TMessageBox::ShowMessage(QString::fromUtf8(e.what()));
    } catch (...) {
        TMessageBox::ShowMessage(QStringLiteral("未知错误"));
    }
    return false;
}
