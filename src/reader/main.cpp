// The reader program: reads the legacy binary formats whose third-party readers (FreeXL for
// Excel 97 workbooks, mdbtools for Jet databases) run outside the program. The program starts it
// for one file with a time and a memory limit (ReaderProcess); a fault inside such a reader ends
// this process only. It answers in the form of reader_protocol.h on the descriptor that was its
// standard output; the standard output itself goes nowhere from the start, since the readers
// print there (mdbtools tells of a missing table on it), and their words would spoil the answer.

#include "mdb_table.h"
#include "reader_protocol.h"
#include "xls_file.h"

#include <QDataStream>
#include <QFile>

#include <cstdio>
#include <exception>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace {

int g_answerFd = -1;

// The answer's descriptor is the standard output as the program gave it; the standard output
// becomes the null device.
bool separateAnswer()
{
    std::fflush(stdout);
    g_answerFd = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (g_answerFd < 0 || null < 0 || ::dup2(null, STDOUT_FILENO) < 0)
        return false;
    ::close(null);
    ::fcntl(g_answerFd, F_SETFD, FD_CLOEXEC);
    return true;
}

int answer(const std::function<void(QDataStream&)>& payload, const QString& error)
{
    QFile out;
    if (g_answerFd < 0 || !out.open(g_answerFd, QIODevice::WriteOnly))
        return 2;
    QDataStream s(&out);
    s.setVersion(ReaderProtocol::kStreamVersion);
    s << ReaderProtocol::kMagic << error.isEmpty() << error;
    if (error.isEmpty() && payload)
        payload(s);
    out.flush();
    return s.status() == QDataStream::Ok ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!separateAnswer())
        return 2;
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.size() < 2)
        return answer({}, QStringLiteral("读取程序的参数不对"));
    const QString& command = args[0];
    const QString& path = args[1];
    try {
        if (command == ReaderProtocol::kXlsSheets) {
            TXlsFile xls;
            if (!xls.open(path))
                return answer({}, xls.lastError());
            const QStringList names = xls.sheetNames();
            return answer([&](QDataStream& s) { s << names; }, {});
        }
        if (command == ReaderProtocol::kXlsSheet && args.size() == 4) {
            TXlsFile xls;
            std::vector<QStringList> rows;
            std::vector<std::pair<int, int>> noValue;
            if (!xls.open(path) || !xls.readSheet(args[2].toInt(), args[3].toInt(), rows, &noValue))
                return answer({}, xls.lastError());
            return answer(
                [&](QDataStream& s) {
                    s << qint64(rows.size());
                    for (const QStringList& r : rows)
                        s << r;
                    s << qint64(noValue.size());
                    for (const auto& [r, c] : noValue)
                        s << qint32(r) << qint32(c);
                },
                {});
        }
        if (command == ReaderProtocol::kMdbTable && args.size() >= 4) {
            const TMdbTable t = ReadMdbTable(path, args[2], args.mid(3));
            return answer(
                [&](QDataStream& s) {
                    s << t.jet3 << qint64(t.rows.size());
                    for (const std::vector<QByteArray>& r : t.rows)
                        for (const QByteArray& cell : r)
                            s << cell;
                },
                {});
        }
    } catch (const std::bad_alloc&) {
        return answer({}, QStringLiteral("内存不足"));
    } catch (const std::exception& e) {
        return answer({}, QString::fromUtf8(e.what()));
    }
    return answer({}, QStringLiteral("读取程序的参数不对"));
}
