#pragma once
// Reading the parts of a zip container (an .xlsx workbook) through libzip.
//
// Not QuaZip: QuaZip exports the minizip function names with its own signatures, and
// libxlsxwriter calls those names in the system minizip; with both in one process, whichever
// library the loader meets first serves the other as well and the write or the read crashes.
// libzip is an implementation of its own and shares no names with minizip.
//
// A workbook comes from anywhere: no part is read beyond a fixed size (entryCap), whatever
// size its headers claim, so a small crafted file cannot make the program allocate gigabytes.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct zip;

class XlsxZip {
public:
    XlsxZip() = default;
    ~XlsxZip();
    XlsxZip(const XlsxZip&) = delete;
    XlsxZip& operator=(const XlsxZip&) = delete;

    // Opens the container; false when the file is missing or not a zip container.
    bool open(const QString& path);
    void close();
    bool contains(const QString& name) const;
    QStringList names() const;
    // The uncompressed part; false when missing, damaged (CRC, truncated) or larger than the cap.
    bool read(const QString& name, QByteArray& out) const;
    // Why the last open or read failed.
    const QString& lastError() const { return m_error; }

    // Largest part read (bytes). A worksheet of a large bill is some tens of megabytes.
    static qint64 entryCap();
    static void setEntryCap(qint64 bytes);  // tests

private:
    struct zip* m_zip = nullptr;
    mutable QString m_error;
};
