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

// The machine's load average (1, 5 and 15 minutes), printed beside the times measured.
inline QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("?");
}
