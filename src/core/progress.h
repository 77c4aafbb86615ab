#pragma once
// Long operations report progress through this sink; the GUI installs one that drives the
// progress window, headless runs use the silent default.

#include <QString>

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void show() = 0;
    virtual void setOperation(const QString& text) = 0;
    virtual void setMaximum(int max) = 0;
    virtual void setProgress(int value) = 0;
    virtual int progress() const = 0;
    virtual void close() = 0;
    // A long operation that may be stopped: the window offers "取消" and keeps the rest of the
    // program waiting; cancelled() tells whether it was pressed since the operation began.
    virtual void setCancellable(bool on) { Q_UNUSED(on); }
    virtual bool cancelled() { return false; }
};

class Progress {
public:
    static void setSink(ProgressSink* sink);  // nullptr: silent
    static ProgressSink& sink();

    static void begin(const QString& op, int max);
    static void setOperation(const QString& op);
    static void setMaximum(int max);
    static void step();
    static void set(int value);
    static void end();
    // An operation begun with begin() that the user may cancel (see ProgressSink).
    static void beginCancellable(const QString& op, int max);
    static bool cancelled();
};

// begin() on construction, end() on destruction (also when an exception passes).
class ProgressScope {
public:
    ProgressScope(const QString& op, int max, bool cancellable = false)
    {
        if (cancellable) Progress::beginCancellable(op, max);
        else Progress::begin(op, max);
    }
    ~ProgressScope() { Progress::end(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
};
