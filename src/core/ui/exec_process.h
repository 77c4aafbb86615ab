#pragma once
// The single progress window of long operations, and the sink that connects logic to it.

#include "progress.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

class TFormExecProcess : public QWidget {
    Q_OBJECT
public:
    static TFormExecProcess* Instance();
    static bool exists();

    QString CurrentOP() const { return lblCurOP->text(); }
    void setCurrentOP(const QString& text);
    int CurrentProgress() const { return Process->value(); }
    void setCurrentProgress(int value);

    // A cancellable operation: the button "取消" shows and the window holds the rest of the
    // program off (application modal) until the operation ends; while it runs, each progress
    // step lets the window take a click now and then.
    void setCancellable(bool on);
    bool cancellable() const { return m_cancellable; }
    bool cancelled() const { return m_cancelled; }

    QLabel* lblCurOP;
    QProgressBar* Process;
    QPushButton* BtnCancel;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    TFormExecProcess();
    ~TFormExecProcess() override;
    void waitShown();  // until the display shows the new window (briefly)
    bool m_cancellable = false;
    bool m_cancelled = false;
    QElapsedTimer m_sinceEvents;
};

// Installed by the GUI: logic's Progress calls drive TFormExecProcess.
class WindowProgressSink : public ProgressSink {
public:
    void show() override;
    void setOperation(const QString& text) override;
    void setMaximum(int max) override;
    void setProgress(int value) override;
    int progress() const override;
    void close() override;
    void setCancellable(bool on) override;
    bool cancelled() override;
};
