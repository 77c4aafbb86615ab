#include "progress.h"

namespace {

class SilentProgress : public ProgressSink {
public:
    void show() override {}
    void setOperation(const QString&) override {}
    void setMaximum(int) override {}
    void setProgress(int v) override { m_value = v; }
    int progress() const override { return m_value; }
    void close() override { m_value = 0; }

private:
    int m_value = 0;
};

SilentProgress g_silent;
ProgressSink* g_sink = &g_silent;

}  // namespace

void Progress::setSink(ProgressSink* sink) { g_sink = sink ? sink : &g_silent; }
ProgressSink& Progress::sink() { return *g_sink; }

void Progress::begin(const QString& op, int max)
{
    g_sink->show();
    g_sink->setOperation(op);
    g_sink->setMaximum(max);
    g_sink->setProgress(0);
}

void Progress::beginCancellable(const QString& op, int max)
{
    g_sink->setCancellable(true);
    begin(op, max);
}

bool Progress::cancelled() { return g_sink->cancelled(); }

void Progress::setOperation(const QString& op) { g_sink->setOperation(op); }
void Progress::setMaximum(int max) { g_sink->setMaximum(max); }
void Progress::step() { g_sink->setProgress(g_sink->progress() + 1); }
void Progress::set(int value) { g_sink->setProgress(value); }
void Progress::end()
{
    g_sink->close();
    g_sink->setCancellable(false);
}
