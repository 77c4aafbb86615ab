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

// Runs the reader with args (the command, then the file, then what the command takes) and hands
// the answer after the reader's own (read, reason) to read, which reads it from the stream. False
// with the message, naming file, when the reader could not read the file, faulted, ran out of time
// or memory, or answered in a form read does not accept (the stream's status).
bool run(const QStringList& args, const QString& file, const std::function<void(QDataStream&)>& read,
         QString* error, int timeLimitSeconds = kTimeLimitSeconds);

}  // namespace ReaderProcess
