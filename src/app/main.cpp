#include "application.h"
#include "dialog_sink.h"

#include <QMainWindow>

int main(int argc, char** argv)
{
    TarvoApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvo公路造价软件"));
    DialogMessageSink::installGuiSinks();
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Tarvo公路造价软件"));
    w.showMaximized();
    return app.exec();
}
