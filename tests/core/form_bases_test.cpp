/*
 * Drives the progress window and the form base classes with real widgets. Progress calls travel
 * through the installed sink to one shared TFormExecProcess, which Instance() creates on demand
 * and which goes away when it is closed or a ProgressScope ends. Closed windows are freed by
 * deferred deletion, so the tests flush those events before checking that a QPointer has become
 * null.
 */
#include "exec_process.h"
#include "form_base.h"
#include "progress.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// Qt normally carries out deferred deletes from a running event loop, which these tests do not
// have. The null receiver means the pending deletes of all objects are delivered.
void processDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class ProgressWindowTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Asking exists() first matters, because Instance() would open a window just to close it.
        if (TFormExecProcess::exists())
            TFormExecProcess::Instance()->close();
        processDeferredDeletes();
        // The sinks are locals of the test bodies, so a pointer to one must not stay installed for
        // the next test.
        Progress::setSink(nullptr);
    }
};

}  // namespace

TEST_F(ProgressWindowTest, OneWindowUntilClosedThenAFreshOneAtZero)
{
    EXPECT_FALSE(TFormExecProcess::exists());
    TFormExecProcess* first = TFormExecProcess::Instance();
    EXPECT_EQ(TFormExecProcess::Instance(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->size(), QSize(332, 52));
    EXPECT_EQ(first->CurrentProgress(), 0);

    first->Process->setMaximum(10);
    first->setCurrentOP("正在计算");
    first->setCurrentProgress(first->CurrentProgress() + 1);
    first->setCurrentProgress(first->CurrentProgress() + 1);
    EXPECT_EQ(first->CurrentProgress(), 2);
    EXPECT_EQ(first->CurrentOP(), "正在计算");

    QPointer<TFormExecProcess> old(first);
    first->close();
    // exists() has to turn false at the close itself, before the deferred delete is flushed, so
    // that the dying window no longer counts as the current one.
    EXPECT_FALSE(TFormExecProcess::exists());
    processDeferredDeletes();
    EXPECT_TRUE(old.isNull());  // closing frees the window

    TFormExecProcess* second = TFormExecProcess::Instance();
    EXPECT_EQ(second->CurrentProgress(), 0);
    EXPECT_TRUE(second->CurrentOP().isEmpty());
}

TEST_F(ProgressWindowTest, NestedOperationsShareTheWindowAndTheInnerEndRemovesIt)
{
    WindowProgressSink sink;
    Progress::setSink(&sink);
    {
        ProgressScope outer("外层", 5);
        Progress::step();
        Progress::step();
        TFormExecProcess* w = TFormExecProcess::Instance();
        // The window opened at 0 and took two steps, so the outer operation stands at 2 before the
        // inner one takes the window over.
        EXPECT_EQ(w->CurrentProgress(), 2);
        {
            ProgressScope inner("内层", 3);
            EXPECT_EQ(TFormExecProcess::Instance(), w);
            EXPECT_EQ(w->CurrentOP(), "内层");
        }
        EXPECT_FALSE(TFormExecProcess::exists());
        Progress::step();  // the outer operation's next step opens a fresh window at 0 + 1
        EXPECT_TRUE(TFormExecProcess::exists());
        EXPECT_EQ(TFormExecProcess::Instance()->CurrentProgress(), 1);
    }
    // The end of the outer scope also removes the window that its last step reopened.
    EXPECT_FALSE(TFormExecProcess::exists());
}

// A cancellable operation offers "取消"; a click on it is taken at the next progress step, holds
// until the operation ends, and the next operation starts uncancelled without the button.
TEST_F(ProgressWindowTest, ACancellableOperationTakesTheClickOnItsButton)
{
    WindowProgressSink sink;
    Progress::setSink(&sink);
    {
        ProgressScope scope("导出", 100, true);
        TFormExecProcess* w = TFormExecProcess::Instance();
        EXPECT_TRUE(w->BtnCancel->isVisible());
        // Application modality blocks input to the other windows while the cancel button stays
        // clickable.
        EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
        EXPECT_FALSE(Progress::cancelled());
        w->BtnCancel->click();
        Progress::set(50);
        EXPECT_TRUE(Progress::cancelled());
        // A further step must not clear the cancellation taken at 50.
        Progress::set(60);
        EXPECT_TRUE(Progress::cancelled());
    }
    EXPECT_FALSE(Progress::cancelled());
    {
        ProgressScope plain("计算", 10);
        EXPECT_FALSE(TFormExecProcess::Instance()->BtnCancel->isVisible());
        EXPECT_FALSE(Progress::cancelled());
    }
    // Detached while the sink still exists; TearDown runs after the locals of this body are
    // destroyed.
    Progress::setSink(nullptr);
}

TEST(FormBases, LookAndLifecycle)
{
    {
        TFormBase w;
        EXPECT_EQ(w.font().family(), "宋体");
        EXPECT_EQ(w.font().pixelSize(), 12);
        // The window is never shown here, so the maximized state must already be set by
        // construction.
        EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    }
    {
        TFormDBBase d;
        EXPECT_EQ(d.font().pixelSize(), 12);
        EXPECT_TRUE(d.isModal());
        EXPECT_FALSE(d.windowState() & Qt::WindowMaximized);
        EXPECT_FALSE(d.windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_FALSE(d.windowFlags() & Qt::WindowMinimizeButtonHint);
    }
    // A closed project child window is freed; opening again makes a new one.
    QMdiArea area;
    area.show();
    // QPointer does not own the form; it becomes null when the form is destroyed, which makes the
    // freeing visible.
    QPointer<TFormChildBase> child = new TFormChildBase;
    QMdiSubWindow* sub = area.addSubWindow(child);
    sub->show();
    sub->close();
    processDeferredDeletes();
    EXPECT_TRUE(child.isNull());
    QPointer<TFormChildBase> again = new TFormChildBase;
    area.addSubWindow(again)->show();
    EXPECT_FALSE(again.isNull());
    // One subwindow, not two: the closed one has left the area as well. The area owns the
    // remaining subwindow and its form, so both are freed with it at the end of the test.
    EXPECT_EQ(area.subWindowList().size(), 1);
}
