// The reader program runs the third-party readers of legacy formats outside the program: a
// reader that faults, hangs or takes all memory ends its own process, the file is reported as
// unreadable in plain words, and the program goes on.

#include "progress.h"
#include "reader_process.h"
#include "reader_protocol.h"
#include "test_support.h"
#include "time_scale.h"

#include <QElapsedTimer>
#include <QFile>

namespace {

class ReaderProcessTest : public TarvoTest {
protected:
    void TearDown() override
    {
        ReaderProcess::setProgramForTests({});
        ReaderProcess::setMemoryLimitForTests(0);
        ReaderProcess::setAnswerLimitForTests(0);
        TarvoTest::TearDown();
    }
    // A stand-in for the reader that does what script says.
    void standIn(const QString& script)
    {
        const QString path = programDir() + QStringLiteral("/reader.sh");
        writeTextFile(path, QStringLiteral("#!/bin/sh\n") + script + QLatin1Char('\n'));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ReaderProcess::setProgramForTests(path);
    }
};

}  // namespace

TEST_F(ReaderProcessTest, AReaderThatFaultsHangsOrRunsOutOfMemoryIsReportedAndTheProgramGoesOn)
{
    const QString file = programDir() + QStringLiteral("/坏.xls");
    writeTextFile(file, QStringLiteral("x"));
    const struct {
        const char* name;
        const char* script;
        const char* says;
        int seconds;
    } cases[] = {
        {"fault", "kill -SEGV $$", "读取文件时出错", 3},
        {"hang", "exec sleep 100", "超时", 3},
        // Stopped by the memory limit (a small one here) long before the time limit.
        {"all memory", "exec awk 'BEGIN { s = \"x\"; while (1) s = s s }'", "读取文件时出错", 120},
        {"an answer of another form", "echo not an answer", "读取文件时出错", 3},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Without a memory limit (the sanitizer builds) nothing would stop it but the time limit.
        if (k.seconds > 3 && !ReaderProcess::limitsMemory())
            continue;
        ReaderProcess::setMemoryLimitForTests(qint64(256) << 20);
        standIn(QString::fromUtf8(k.script));
        QElapsedTimer clock;
        clock.start();
        QString error;
        bool called = false;
        EXPECT_FALSE(ReaderProcess::run({ReaderProtocol::kXlsSheets, file}, file, [&](QDataStream&) { called = true; },
                                        &error, k.seconds));
        EXPECT_FALSE(called);
        EXPECT_LT(clock.elapsed(), 100000 * kTimeScale);
        EXPECT_TRUE(error.contains(QString::fromUtf8(k.says)) && error.contains(file)) << error.toStdString();
    }
}

// An answer larger than the program takes is given up as it comes, with a word, instead of being
// collected whole.
TEST_F(ReaderProcessTest, AnAnswerPastTheLimitIsGivenUpWithAWord)
{
    const QString file = programDir() + QStringLiteral("/大.xls");
    writeTextFile(file, QStringLiteral("x"));
    ReaderProcess::setAnswerLimitForTests(qint64(1) << 20);
    standIn(QStringLiteral("exec head -c 50000000 /dev/zero"));
    QString error;
    bool called = false;
    EXPECT_FALSE(ReaderProcess::run({ReaderProtocol::kXlsSheets, file}, file, [&](QDataStream&) { called = true; }, &error));
    EXPECT_FALSE(called);
    EXPECT_TRUE(error.contains(QStringLiteral("超过 1 MB")) && error.contains(file)) << error.toStdString();
    EXPECT_EQ(error.count(file), 1);
}

// A read that takes a while shows the progress window, and its "取消" stops the reader at once.
TEST_F(ReaderProcessTest, ALongReadShowsTheProgressWindowAndCanBeCancelled)
{
    struct CancellingSink : ProgressSink {
        int shown = 0, asked = 0;
        bool cancellable = false, closed = false;
        void show() override { ++shown; }
        void setOperation(const QString& text) override { operation = text; }
        void setMaximum(int) override {}
        void setProgress(int) override {}
        int progress() const override { return 0; }
        void close() override { closed = true; }
        void setCancellable(bool on) override { cancellable = cancellable || on; }
        bool cancelled() override { return ++asked > 3; }
        QString operation;
    } sink;
    Progress::setSink(&sink);
    const QString file = programDir() + QStringLiteral("/慢.xls");
    writeTextFile(file, QStringLiteral("x"));
    standIn(QStringLiteral("exec sleep 100"));
    QElapsedTimer clock;
    clock.start();
    QString error;
    const bool ok = ReaderProcess::run({ReaderProtocol::kXlsSheets, file}, file, [](QDataStream&) {}, &error);
    Progress::setSink(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_LT(clock.elapsed(), 20000 * kTimeScale);
    EXPECT_TRUE(error.contains(QStringLiteral("已取消")) && error.contains(file)) << error.toStdString();
    EXPECT_EQ(sink.shown, 1);
    EXPECT_TRUE(sink.cancellable);
    EXPECT_TRUE(sink.closed);
    EXPECT_TRUE(sink.operation.contains(QStringLiteral("慢.xls"))) << sink.operation.toStdString();
}

// The reader itself refuses a file that is no workbook with its reason and the file's name.
TEST_F(ReaderProcessTest, TheReaderRefusesAFileThatIsNoWorkbook)
{
    const QString file = programDir() + QStringLiteral("/不是.xls");
    writeTextFile(file, QStringLiteral("不是工作簿"));
    QString error;
    EXPECT_FALSE(ReaderProcess::run({ReaderProtocol::kXlsSheets, file}, file, [](QDataStream&) {}, &error));
    EXPECT_TRUE(error.contains(file) && error.contains(QStringLiteral("Excel"))) << error.toStdString();
}
