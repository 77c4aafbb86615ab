#include "reader_process.h"

#include "progress.h"
#include "reader_protocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <sys/resource.h>

#include <optional>

namespace {

// The sanitizers reserve far more address space than any limit a reader should have.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kLimitMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kLimitMemory = false;
#else
constexpr bool kLimitMemory = true;
#endif
#else
constexpr bool kLimitMemory = true;
#endif

QString& programForTests()
{
    static QString program;
    return program;
}

qint64& memoryLimit()
{
    static qint64 bytes = ReaderProcess::kMemoryLimitBytes;
    return bytes;
}

qint64& answerLimit()
{
    static qint64 bytes = ReaderProcess::kAnswerLimitBytes;
    return bytes;
}

bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

}  // namespace

namespace ReaderProcess {

QString programPath()
{
    if (!programForTests().isEmpty())
        return programForTests();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tarvo-reader");
}

void setProgramForTests(const QString& program) { programForTests() = program; }

bool limitsMemory() { return kLimitMemory; }

void setMemoryLimitForTests(qint64 bytes) { memoryLimit() = bytes > 0 ? bytes : kMemoryLimitBytes; }

void setAnswerLimitForTests(qint64 bytes) { answerLimit() = bytes > 0 ? bytes : kAnswerLimitBytes; }

bool run(const QStringList& args, const QString& file, const std::function<void(QDataStream&)>& read, QString* error,
         int timeLimitSeconds)
{
    const QString program = programPath();
    if (!QFileInfo(program).isExecutable())
        return fail(error, QStringLiteral("缺少读取程序 %1，请重新安装本程序。").arg(program));
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    // Runs in the child between fork and exec: only calls that are safe there.
    const qint64 memoryBytes = memoryLimit();
    p.setChildProcessModifier([timeLimitSeconds, memoryBytes] {
        const rlimit cpu{rlim_t(timeLimitSeconds), rlim_t(timeLimitSeconds + 5)};
        ::setrlimit(RLIMIT_CPU, &cpu);
        const rlimit core{0, 0};
        ::setrlimit(RLIMIT_CORE, &core);
        if (kLimitMemory) {
            const rlimit as{rlim_t(memoryBytes), rlim_t(memoryBytes)};
            ::setrlimit(RLIMIT_AS, &as);
        }
    });
    p.start(QIODevice::ReadOnly);
    if (!p.waitForStarted(10000))
        return fail(error, QStringLiteral("无法启动读取程序 %1，请重新安装本程序。").arg(program));
    // The answer is read as it comes, so that a large one never fills the pipe.
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    // A read that takes a while shows the progress window with its "取消" (which also tells the
    // user the program is busy); a quick one never shows it.
    std::optional<ProgressScope> waiting;
    while (p.state() != QProcess::NotRunning) {
        if (!waiting && clock.elapsed() > 500)
            waiting.emplace(QStringLiteral("正在读取文件：") + QFileInfo(file).fileName(), 0, true);
        if (waiting) {
            Progress::set(0);
            if (Progress::cancelled()) {
                p.kill();
                p.waitForFinished(5000);
                return fail(error, QStringLiteral("已取消读取文件：%1").arg(file));
            }
        }
        if (clock.elapsed() > qint64(timeLimitSeconds) * 1000) {
            p.kill();
            p.waitForFinished(5000);
            return fail(error, QStringLiteral("读取文件超时，文件可能已损坏：%1").arg(file));
        }
        p.waitForReadyRead(200);
        answer += p.readAllStandardOutput();
        // The answer is held whole in memory: one larger than any file the program reads is
        // given up rather than taking the program's memory with it.
        if (answer.size() > answerLimit()) {
            p.kill();
            p.waitForFinished(5000);
            return fail(error, QStringLiteral("文件内容过多（超过 %1 MB），无法读取：%2").arg(answerLimit() >> 20).arg(file));
        }
    }
    answer += p.readAllStandardOutput();
    if (answer.size() > answerLimit())
        return fail(error, QStringLiteral("文件内容过多（超过 %1 MB），无法读取：%2").arg(answerLimit() >> 20).arg(file));
    if (p.exitStatus() != QProcess::NormalExit)
        return fail(error, QStringLiteral("读取文件时出错，文件可能已损坏或过大：%1").arg(file));

    QDataStream s(answer);
    s.setVersion(ReaderProtocol::kStreamVersion);
    quint32 magic = 0;
    bool ok = false;
    QString why;
    s >> magic >> ok >> why;
    if (s.status() != QDataStream::Ok || magic != ReaderProtocol::kMagic)
        return fail(error, QStringLiteral("读取文件时出错，文件可能已损坏或过大：%1").arg(file));
    if (!ok)
        return fail(error, why.contains(file) ? why : file + QLatin1Char('\n') + why);
    read(s);
    if (s.status() != QDataStream::Ok)
        return fail(error, QStringLiteral("读取文件时出错，文件可能已损坏：%1").arg(file));
    return true;
}

}  // namespace ReaderProcess
