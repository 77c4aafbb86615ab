#include "exec_process.h"

#include "form_base.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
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
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setFixedHeight(24);
    BtnCancel->hide();
    connect(BtnCancel, &QPushButton::clicked, this, [this] {
        m_cancelled = true;
        BtnCancel->setEnabled(false);
        lblCurOP->setText(QStringLiteral("正在取消…"));
    });
    lay->addWidget(BtnCancel, 0, Qt::AlignHCenter);
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    show();
}

void TFormExecProcess::waitShown()
{
    // The operation that shows this window holds the thread until it ends; a window is drawn
    // only once the display has mapped it, which takes the event loop. Without this wait the
    // window came up only when the work was done. No input is taken meanwhile.
    QElapsedTimer mapping;
    mapping.start();
    do
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    while (FormBuildProcess == this && windowHandle() && !windowHandle()->isExposed() && mapping.elapsed() < 300);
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
        FormBuildProcess->waitShown();  // set first: what runs meanwhile finds this window
        if (!FormBuildProcess)          // closed meanwhile: the caller still gets a window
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
    if (m_cancellable && m_sinceEvents.elapsed() >= 100) {
        // The only window that takes input meanwhile is this one (it is modal): its button.
        QCoreApplication::processEvents();
        m_sinceEvents.restart();
    }
}

void TFormExecProcess::setCancellable(bool on)
{
    if (on == m_cancellable)
        return;
    m_cancellable = on;
    m_cancelled = false;
    const bool shown = isVisible();
    if (shown)
        hide();  // modality changes take effect on a hidden window
    setWindowModality(on ? Qt::ApplicationModal : Qt::NonModal);
    BtnCancel->setEnabled(true);
    BtnCancel->setVisible(on);
    setFixedSize(332, on ? 82 : 52);
    m_sinceEvents.start();
    if (shown)
        show();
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
void WindowProgressSink::setCancellable(bool on)
{
    if (on)
        TFormExecProcess::Instance()->setCancellable(true);
    else if (TFormExecProcess::exists())
        TFormExecProcess::Instance()->setCancellable(false);
}
bool WindowProgressSink::cancelled() { return TFormExecProcess::exists() && TFormExecProcess::Instance()->cancelled(); }
void WindowProgressSink::close()
{
    if (TFormExecProcess::exists())
        TFormExecProcess::Instance()->close();
}
