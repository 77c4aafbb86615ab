#include "xls_file.h"

#include "numfmt.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <freexl.h>

namespace {

QString reason(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("文件不存在或无法打开");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("内存不足");
    case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
        return QStringLiteral("没有这个工作表");
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER:
        return QStringLiteral("不支持的字符集");
    default:
        return QStringLiteral("文件已损坏或不是Excel 97-2003工作簿(错误 %1)").arg(code);
    }
}

// ---- the compound file (the container of an Excel 97 workbook) ----

quint32 u32(const QByteArray& b, qint64 at)
{
    if (at < 0 || at + 4 > b.size())
        return 0xFFFFFFFFu;
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 u16(const QByteArray& b, qint64 at)
{
    if (at < 0 || at + 2 > b.size())
        return 0xFFFF;
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

constexpr quint32 kEndOfChain = 0xFFFFFFFEu;

class CompoundFile {
public:
    explicit CompoundFile(const QByteArray& b) : m_b(b)
    {
        static const char sig[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
        if (b.size() < 512 || !b.startsWith(QByteArray(sig, 8)))
            return;
        const int shift = u16(b, 0x1E);
        if (shift != 9 && shift != 12)
            return;
        m_sector = 1 << shift;
        m_miniCutoff = u32(b, 0x38);
        const qint64 sectors = (b.size() - m_sector + m_sector - 1) / m_sector;
        // The sectors of the allocation table: 109 listed in the header, then the chain of
        // further lists (each ending with the next list's sector).
        std::vector<quint32> fatSectors;
        for (int i = 0; i < 109; ++i)
            fatSectors.push_back(u32(b, 0x4C + 4 * i));
        quint32 next = u32(b, 0x44);
        for (qint64 guard = 0; next < kEndOfChain - 1 && guard < sectors; ++guard) {
            const qint64 at = offset(next);
            for (int i = 0; i < m_sector / 4 - 1; ++i)
                fatSectors.push_back(u32(b, at + 4 * i));
            next = u32(b, at + m_sector - 4);
        }
        for (quint32 s : fatSectors) {
            if (s >= kEndOfChain - 1 || s >= sectors)
                continue;
            const qint64 at = offset(s);
            for (int i = 0; i < m_sector / 4; ++i)
                m_fat.push_back(u32(b, at + 4 * i));
        }
        m_ok = !m_fat.empty();
    }

    // A stream of the root storage by name (without regard to case), or empty.
    QByteArray stream(const QStringList& names) const
    {
        if (!m_ok)
            return {};
        const QByteArray dir = chain(u32(m_b, 0x30), -1);
        QByteArray root;
        for (qint64 e = 0; e + 128 <= dir.size(); e += 128) {
            const int type = uchar(dir[e + 66]);
            const quint32 start = u32(dir, e + 116);
            const qint64 size = u32(dir, e + 120);
            if (type == 5) {  // the root entry holds the small streams
                root = chain(start, size);
                continue;
            }
            if (type != 2)
                continue;
            const int nameBytes = std::clamp<int>(u16(dir, e + 64), 2, 64) - 2;
            const QString name =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(dir.constData() + e), nameBytes / 2);
            if (!names.contains(name, Qt::CaseInsensitive))
                continue;
            if (size >= m_miniCutoff)
                return chain(start, size);
            // A small stream lies in 64-byte pieces of the root's data, chained by the small table.
            const QByteArray miniFat = chain(u32(m_b, 0x3C), -1);
            QByteArray out;
            quint32 s = start;
            for (qint64 guard = 0; s < kEndOfChain - 1 && out.size() < size && guard <= miniFat.size() / 4; ++guard) {
                if (qint64(s) * 64 + 64 > root.size())
                    break;
                out.append(root.constData() + qint64(s) * 64, 64);
                s = u32(miniFat, qint64(s) * 4);
            }
            return out.left(size);
        }
        return {};
    }

private:
    qint64 offset(quint32 sector) const { return (qint64(sector) + 1) * m_sector; }
    // The data of a chain of sectors; size < 0: the whole chain.
    QByteArray chain(quint32 start, qint64 size) const
    {
        QByteArray out;
        quint32 s = start;
        for (size_t guard = 0; s < kEndOfChain - 1 && guard <= m_fat.size(); ++guard) {
            if (size >= 0 && out.size() >= size)
                break;
            const qint64 at = offset(s);
            if (at + m_sector > m_b.size())
                break;
            out.append(m_b.constData() + at, m_sector);
            s = s < m_fat.size() ? m_fat[s] : kEndOfChain;
        }
        return size >= 0 ? out.left(size) : out;
    }

    const QByteArray& m_b;
    bool m_ok = false;
    int m_sector = 512;
    qint64 m_miniCutoff = 4096;
    std::vector<quint32> m_fat;
};

}  // namespace

std::vector<std::vector<TXlsFile::FormulaCell>> TXlsFile::Formulas(const QByteArray& bytes)
{
    std::vector<std::vector<FormulaCell>> sheets;
    const QByteArray book = CompoundFile(bytes).stream({QStringLiteral("Workbook"), QStringLiteral("Book")});
    if (book.isEmpty())
        return sheets;
    // Record: type, length, data. The sheet list (BOUNDSHEET) tells where each sheet's records
    // begin.
    std::vector<qint64> starts;
    for (qint64 at = 0; at + 4 <= book.size();) {
        const quint16 type = u16(book, at);
        const quint16 len = u16(book, at + 2);
        if (type == 0x0085)
            starts.push_back(u32(book, at + 4));
        if (type == 0x000A)  // the end of the workbook's global records
            break;
        at += 4 + len;
    }
    for (qint64 start : starts) {
        std::vector<FormulaCell> cells;
        int depth = 0;
        for (qint64 at = start; at >= 0 && at + 4 <= book.size();) {
            const quint16 type = u16(book, at);
            const quint16 len = u16(book, at + 2);
            const qint64 data = at + 4;
            at = data + len;
            if (type == 0x0809)
                ++depth;
            else if (type == 0x000A && --depth <= 0)
                break;
            else if (type == 0x0006 && len >= 14 && depth == 1 && at <= book.size()) {
                FormulaCell c;
                c.row = u16(book, data);
                c.col = u16(book, data + 2);
                const qint64 result = data + 6;
                if (u16(book, result + 6) != 0xFFFF) {
                    double v = 0;
                    std::memcpy(&v, book.constData() + result, sizeof v);
                    if (std::isfinite(v)) {
                        c.hasValue = true;
                        c.text = numfmt::FloatToText(v);
                    }
                } else if (uchar(book[result]) == 1) {  // a truth value
                    c.hasValue = true;
                    c.text = uchar(book[result + 2]) ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                } else if (uchar(book[result]) == 0 && at + 7 <= book.size() && u16(book, at) == 0x0207) {
                    // A text result follows in its own record: count, flags, characters.
                    const qint64 s = at + 4;
                    const int count = u16(book, s);
                    const bool wide = uchar(book[s + 2]) & 1;
                    const qint64 chars = s + 3;
                    const qint64 avail = std::min<qint64>(count * (wide ? 2 : 1), book.size() - chars);
                    c.hasValue = true;
                    c.text = wide ? QString::fromUtf16(reinterpret_cast<const char16_t*>(book.constData() + chars),
                                                       avail / 2)
                                  : QString::fromLatin1(book.constData() + chars, avail);
                }
                // 2 (an error) and 3 (no result kept) leave the cell without a value.
                cells.push_back(c);
            }
        }
        sheets.push_back(std::move(cells));
    }
    return sheets;
}

TXlsFile::~TXlsFile() { close(); }

void TXlsFile::close()
{
    if (m_handle) {
        freexl_close(m_handle);
        m_handle = nullptr;
    }
}

bool TXlsFile::failWith(int code)
{
    m_error = reason(code);
    close();
    return false;
}

bool TXlsFile::open(const QString& path)
{
    close();
    m_error.clear();
    m_path = path;
    const int rc = freexl_open(QFile::encodeName(path).constData(), &m_handle);
    if (rc != FREEXL_OK) {
        m_handle = nullptr;
        return failWith(rc);
    }
    unsigned int info = 0;
    if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
        m_error = QStringLiteral("工作簿有密码保护，无法读取");
        close();
        return false;
    }
    return true;
}

QStringList TXlsFile::sheetNames() const
{
    QStringList out;
    unsigned int count = 0;
    if (!m_handle || freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
        return out;
    for (unsigned int i = 0; i < count && i < 0xFFFF; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &name) == FREEXL_OK && name)
            out << QString::fromUtf8(name);
        else
            out << QString();
    }
    return out;
}

bool TXlsFile::readSheet(int index, int maxCols, std::vector<QStringList>& rows,
                         std::vector<std::pair<int, int>>* noValue)
{
    rows.clear();
    if (noValue)
        noValue->clear();
    m_error.clear();
    if (!m_handle)
        return false;
    if (index < 0 || index > 0xFFFF)
        return failWith(FREEXL_BIFF_ILLEGAL_SHEET_INDEX);
    int rc = freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(index));
    if (rc != FREEXL_OK)
        return failWith(rc);
    unsigned int nRows = 0;
    unsigned short nCols = 0;
    rc = freexl_worksheet_dimensions(m_handle, &nRows, &nCols);
    if (rc != FREEXL_OK)
        return failWith(rc);
    const int cols = std::min<int>(nCols, maxCols);
    rows.reserve(nRows);
    for (unsigned int r = 0; r < nRows; ++r) {
        QStringList cells;
        for (int c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            QString text;
            // A cell that cannot be read is left empty.
            if (freexl_get_cell_value(m_handle, r, static_cast<unsigned short>(c), &v) == FREEXL_OK) {
                switch (v.type) {
                case FREEXL_CELL_INT:
                    text = QString::number(v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    text = numfmt::FloatToText(v.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    text = v.value.text_value ? QString::fromUtf8(v.value.text_value) : QString();
                    break;
                default:
                    break;
                }
            }
            cells << text;
        }
        rows.push_back(cells);
    }
    // The formula cells, which FreeXL leaves empty, from their own records.
    QFile f(m_path);
    if (f.open(QIODevice::ReadOnly)) {
        const std::vector<std::vector<FormulaCell>> all = Formulas(f.readAll());
        if (size_t(index) < all.size())
            for (const FormulaCell& c : all[size_t(index)]) {
                if (c.col >= cols)
                    continue;
                if (size_t(c.row) >= rows.size()) {
                    if (c.row > 65535)
                        continue;
                    rows.resize(size_t(c.row) + 1, QStringList());
                }
                QStringList& r = rows[size_t(c.row)];
                while (r.size() < cols)
                    r << QString();
                if (c.hasValue)
                    r[c.col] = c.text;
                else if (noValue)
                    noValue->push_back({c.row, c.col});
            }
    }
    return true;
}
