#include "xls_file.h"

#include "numfmt.h"

#include <QFile>

#include <algorithm>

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

}  // namespace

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

bool TXlsFile::readSheet(int index, int maxCols, std::vector<QStringList>& rows)
{
    rows.clear();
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
    return true;
}
