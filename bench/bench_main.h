#pragma once
// The main of a benchmark executable: the registered benchmarks run offscreen, with messages
// collected instead of shown (a failing statement must not wait for a box) and printed at the
// end. `before` runs before the benchmarks are initialised (to register more), `after` once
// they are done, while the application still stands.

#include "message_box.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

// Takes a flag of this program's own (such as --no_summary) out of the arguments before the
// benchmark library reads them; true when it was given.
inline bool takeFlag(int& argc, char** argv, const char* flag)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0) {
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            return true;
        }
    }
    return false;
}

inline int runQuietBenchmarks(int argc, char** argv, const std::function<void()>& before = {},
                              const std::function<void()>& after = {})
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScriptedMessages quiet;
    ScopedMessageSink sink(&quiet);
    if (before)
        before();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (after)
        after();
    if (!quiet.shown.empty())
        std::fprintf(stderr, "messages: %s\n", qPrintable(quiet.texts().join(QLatin1Char('|')).left(2000)));
    return 0;
}
