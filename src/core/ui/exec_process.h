#pragma once
// The single progress window of long operations, and the sink that connects logic to it.

#include "progress.h"

#include <QLabel>
#include <QProgressBar>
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

    QLabel* lblCurOP;
    QProgressBar* Process;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    TFormExecProcess();
    ~TFormExecProcess() override;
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
};
