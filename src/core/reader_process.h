#pragma once
// Runs the reader program (tarvo-reader, beside the executable) for one file and hands back its
// answer (reader_protocol.h). The third-party readers of legacy binary formats run there, under
// a time limit and a memory limit: a reader that faults, hangs or takes all memory on a crafted
// file ends its own process, and the file is reported as unreadable; the program goes on.

#include <QByteArray>
#include <QDataStream>
#include <QString>
#include <QStringList>

#include <functional>

namespace ReaderProcess {

// The reader program's path: beside the running executable (the program and the tests alike).
QString programPath();
// Tests put another program in its place (empty: the reader again).
void setProgramForTests(const QString& program);

// Seconds and bytes a reader may use.
inline constexpr int kTimeLimitSeconds = 60;
inline constexpr qint64 kMemoryLimitBytes = qint64(2) << 30;
// The largest answer taken from the reader (it is held whole in memory).
inline constexpr qint64 kAnswerLimitBytes = qint64(256) << 20;
void setAnswerLimitForTests(qint64 bytes);  // 0: the limit above again
// Whether the reader's memory is limited: not in a build with the address or thread sanitizer,
// which reserve far more address space than any limit a reader should have.
bool limitsMemory();
// Tests give the reader a small limit, so that a reader taking all memory reaches it at once
// (0: the limit above again).
void setMemoryLimitForTests(qint64 bytes);

// A read that takes longer than half a second shows the progress window, whose "取消" stops the
// reader; the read then fails with a message saying so.
// Runs the reader with args (the command, then the file, then what the command takes) and hands
// the answer after the reader's own (read, reason) to read, which reads it from the stream. False
// with the message, naming file, when the reader could not read the file, faulted, ran out of time
// or memory, or answered in a form read does not accept (the stream's status).
bool run(const QStringList& args, const QString& file, const std::function<void(QDataStream&)>& read,
         QString* error, int timeLimitSeconds = kTimeLimitSeconds);

}  // namespace ReaderProcess
