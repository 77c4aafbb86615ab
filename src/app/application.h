#pragma once
#include <QApplication>
#include <functional>

// Errors that logic passes to its caller must not end the program: an event handler that
// throws has its message shown, and the program goes on.
class TarvoApplication : public QApplication {
public:
    TarvoApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Runs a handler; any exception it throws is shown through TMessageBox and gives false.
    static bool guarded(const std::function<bool()>& handler);
};
