#pragma once
// What the program installs before its first window and the windows it starts with, in one
// place: main runs them, and so does the benchmark that drives the running program, so that
// what it measures is the program as an estimator starts it.

#include "frm_main.h"

class QApplication;

namespace TProgramStart {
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
