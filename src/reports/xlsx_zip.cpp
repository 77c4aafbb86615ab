#include "xlsx_zip.h"

#include <QFile>

#include <zlib.h>

namespace {
quint16 u16(const QByteArray& d, qsizetype at)
{
    return quint16(quint8(d[at])) | quint16(quint8(d[at + 1])) << 8;
}
quint32 u32(const QByteArray& d, qsizetype at) { return quint32(u16(d, at)) | quint32(u16(d, at + 2)) << 16; }
}  // namespace

bool XlsxZip::open(const QString& path)
{
    m_entries.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    m_data = f.readAll();
    const qsizetype n = m_data.size();
    if (n < 22)
        return false;

    // End of central directory: the last signature within the final 64 KiB + 22 bytes.
    qsizetype eocd = -1;
    for (qsizetype i = n - 22; i >= 0 && i >= n - 22 - 65535; --i) {
        if (u32(m_data, i) == 0x06054b50) {
            eocd = i;
            break;
        }
    }
    if (eocd < 0)
        return false;
    const quint16 count = u16(m_data, eocd + 10);
    const quint32 cdSize = u32(m_data, eocd + 12);
    const quint32 cdOffset = u32(m_data, eocd + 16);
    if (qsizetype(cdOffset) + qsizetype(cdSize) > n)
        return false;

    qsizetype p = cdOffset;
    for (int i = 0; i < count; ++i) {
        if (p + 46 > n || u32(m_data, p) != 0x02014b50)
            return false;
        Entry e;
        e.method = u16(m_data, p + 10);
        e.crc = u32(m_data, p + 16);
        e.compressed = u32(m_data, p + 20);
        e.size = u32(m_data, p + 24);
        const quint16 nameLen = u16(m_data, p + 28);
        const quint16 extraLen = u16(m_data, p + 30);
        const quint16 commentLen = u16(m_data, p + 32);
        e.localOffset = u32(m_data, p + 42);
        if (p + 46 + nameLen > n)
            return false;
        const QString name = QString::fromUtf8(m_data.constData() + p + 46, nameLen);
        m_entries.insert(name, e);
        p += 46 + nameLen + extraLen + commentLen;
    }
    return true;
}

bool XlsxZip::read(const QString& name, QByteArray& out) const
{
    out.clear();
    const auto it = m_entries.constFind(name);
    if (it == m_entries.constEnd())
        return false;
    const Entry& e = *it;
    const qsizetype n = m_data.size();
    const qsizetype lh = e.localOffset;
    if (lh + 30 > n || u32(m_data, lh) != 0x04034b50)
        return false;
    const qsizetype start = lh + 30 + u16(m_data, lh + 26) + u16(m_data, lh + 28);
    if (start + qsizetype(e.compressed) > n || e.compressed == 0xFFFFFFFFu || e.size == 0xFFFFFFFFu)
        return false;

    if (e.method == 0) {
        out = m_data.mid(start, e.compressed);
    } else if (e.method == 8) {
        out.resize(e.size);
        z_stream zs = {};
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
            return false;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m_data.constData() + start));
        zs.avail_in = e.compressed;
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = e.size;
        const int rc = inflate(&zs, Z_FINISH);
        inflateEnd(&zs);
        if (rc != Z_STREAM_END || zs.total_out != e.size)
            return false;
    } else {
        return false;
    }
    return crc32(0, reinterpret_cast<const Bytef*>(out.constData()), uInt(out.size())) == e.crc;
}
