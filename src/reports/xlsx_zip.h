#pragma once
// Reading the parts of a zip container (an .xlsx workbook) with zlib.
//
// Not QuaZip: QuaZip exports the minizip function names with its own signatures, and
// libxlsxwriter calls those names in the system minizip; with both in one process, whichever
// library the loader meets first serves the other as well and the write or the read crashes.

#include <QByteArray>
#include <QHash>
#include <QString>

class XlsxZip {
public:
    // Reads the central directory; false when the file is missing or not a zip container.
    bool open(const QString& path);
    bool contains(const QString& name) const { return m_entries.contains(name); }
    // The uncompressed part; false when missing or damaged.
    bool read(const QString& name, QByteArray& out) const;

private:
    struct Entry {
        quint16 method = 0;
        quint32 compressed = 0;
        quint32 size = 0;
        quint32 crc = 0;
        quint32 localOffset = 0;
    };
    QByteArray m_data;
    QHash<QString, Entry> m_entries;
};
