#pragma once
// What the program installs before its first window and the windows it starts with, in one
// place: main runs them, and so does the benchmark that drives the running program, so that
// what it measures is the program as an estimator starts it.

#include "frm_main.h"

#include <string>

class QApplication;

namespace TProgramStart {
// Called first in main, before anything else runs: starts the program once more, with its
// arguments, where the system allocator is to hand out the program's memory in large pages and
// from one heap. Memory the process touches for the first time costs a fault per 4 KB page, and
// where the program runs in a virtual machine a fault costs tens of microseconds: an opened
// project of the generated size touches hundreds of megabytes, one fault per page, most of them
// on the thread that copies the file into memory while the estimator waits for the window.
// Large pages (where the system offers them on request) take one fault per 2 MB; one heap puts
// that thread's memory in them as well (the allocator asks for large pages for its main heap
// only). Returns only where the program goes on as it was started: this is the new start, the
// starter said whether to use large pages, or the new start failed.
void UseLargePages(char** argv);
// The allocator settings the program runs with, given those it was started with (null: none);
// empty where they already say whether to use large pages (the starter's choice stands).
std::string LargePageTunables(const char* had);

// After the application object, before any window: the application's name, Qt's Chinese texts,
// the real message boxes, progress window and wait cursor, the removal of what interrupted saves
// left behind (in the program folder chosen by then), the quota-conversion dialogs, the template
// editor's code picker and the paste steps of bills, and PaintOnFewThreads.
void Install(QApplication& app);
// Qt's raster engine hands a fill taller than about a hundred rows to Qt's shared thread pool,
// one task per slice, and waits for them; the program itself runs nothing in that pool. Waking a
// thread per slice costs more than the slices (the whole view's repaint when a typed cell's
// editor closes, the scroll bars, the status bar): the pool keeps one thread, which takes the
// slices one after the other.
void PaintOnFewThreads();
}  // namespace TProgramStart

// The main window and the hidden support-contact window, shown maximised as at start-up; the
// support window goes first when this goes.
class TProgramWindows {
public:
    TProgramWindows();
    ~TProgramWindows();
    TProgramWindows(const TProgramWindows&) = delete;
    TProgramWindows& operator=(const TProgramWindows&) = delete;

    TFrmMain main;
};
