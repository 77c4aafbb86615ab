#pragma once
// The memory of this process as the kernel counts it, for the benchmarks that print it.
#include <QByteArray>
#include <QFile>

// A line of /proc/self/status in megabytes ("VmHWM" the peak resident size, "VmRSS" the size now).
inline double statusMb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}
