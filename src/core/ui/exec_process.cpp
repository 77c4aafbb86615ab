#include "exec_process.h"

#include "form_base.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace {
TFormExecProcess* FormBuildProcess = nullptr;
}

TFormExecProcess::TFormExecProcess()
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(332, 52);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(p);
    setAutoFillBackground(true);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    lay->setSpacing(0);
    lblCurOP = new QLabel(this);
    lblCurOP->setFixedHeight(24);
    lblCurOP->setAlignment(Qt::AlignCenter);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(13);
    lblCurOP->setFont(f);
    lblCurOP->setStyleSheet(QStringLiteral("color: green; background: transparent;"));
    Process = new QProgressBar(this);
    Process->setFixedHeight(24);
    Process->setTextVisible(false);
    Process->setRange(0, 100);
    Process->setValue(0);
    lay->addWidget(lblCurOP);
    lay->addWidget(Process);
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    show();
}

TFormExecProcess::~TFormExecProcess()
{
    if (FormBuildProcess == this)
        FormBuildProcess = nullptr;
}

TFormExecProcess* TFormExecProcess::Instance()
{
    if (!FormBuildProcess) {
        static bool freedAtEnd = false;
        if (!freedAtEnd && QCoreApplication::instance()) {
            // A window still open when the program ends is freed with it.
            freedAtEnd = true;
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                             QCoreApplication::instance(), [] { delete FormBuildProcess; });
        }
        FormBuildProcess = new TFormExecProcess();
    }
    return FormBuildProcess;
}

bool TFormExecProcess::exists() { return FormBuildProcess != nullptr; }

void TFormExecProcess::setCurrentOP(const QString& text)
{
    lblCurOP->setText(text);
    repaint();
}

void TFormExecProcess::setCurrentProgress(int value)
{
    Process->setValue(qBound(Process->minimum(), value, Process->maximum()));
    repaint();
}

void TFormExecProcess::closeEvent(QCloseEvent* e)
{
    FormBuildProcess = nullptr;
    e->accept();
}

void WindowProgressSink::show() { TFormExecProcess::Instance()->show(); }
void WindowProgressSink::setOperation(const QString& text) { TFormExecProcess::Instance()->setCurrentOP(text); }
void WindowProgressSink::setMaximum(int max) { TFormExecProcess::Instance()->Process->setMaximum(qMax(1, max)); }
void WindowProgressSink::setProgress(int value) { TFormExecProcess::Instance()->setCurrentProgress(value); }
int WindowProgressSink::progress() const
{
    return TFormExecProcess::exists() ? TFormExecProcess::Instance()->CurrentProgress() : 0;
}
void WindowProgressSink::close()
{
    if (TFormExecProcess::exists())
        TFormExecProcess::Instance()->close();
}
