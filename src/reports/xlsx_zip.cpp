#include "xlsx_zip.h"

#include <QFile>

#include <zip.h>

namespace {
qint64 g_entryCap = qint64(64) * 1024 * 1024;
}

qint64 XlsxZip::entryCap() { return g_entryCap; }
void XlsxZip::setEntryCap(qint64 bytes) { g_entryCap = bytes; }

XlsxZip::~XlsxZip() { close(); }

void XlsxZip::close()
{
    if (m_zip) {
        zip_discard(m_zip);
        m_zip = nullptr;
    }
}

bool XlsxZip::open(const QString& path)
{
    close();
    m_error.clear();
    int code = 0;
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!m_zip) {
        zip_error_t err;
        zip_error_init_with_code(&err, code);
        m_error = QString::fromUtf8(zip_error_strerror(&err));
        zip_error_fini(&err);
        return false;
    }
    return true;
}

bool XlsxZip::contains(const QString& name) const
{
    return m_zip && zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0;
}

QStringList XlsxZip::names() const
{
    QStringList out;
    if (!m_zip)
        return out;
    const zip_int64_t n = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < n; ++i)
        if (const char* name = zip_get_name(m_zip, zip_uint64_t(i), 0))
            out << QString::fromUtf8(name);
    return out;
}

bool XlsxZip::read(const QString& name, QByteArray& out) const
{
    out.clear();
    m_error.clear();
    if (!m_zip)
        return false;
    const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), 0);
    if (index < 0) {
        m_error = QStringLiteral("缺少 ") + name;
        return false;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        m_error = QString::fromUtf8(zip_strerror(m_zip));
        return false;
    }
    if (st.size > zip_uint64_t(g_entryCap)) {
        m_error = name + QStringLiteral(" 过大");
        return false;
    }
    zip_file_t* f = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!f) {
        m_error = QString::fromUtf8(zip_strerror(m_zip));
        return false;
    }
    // Read no more than the size the directory claims, plus one byte to catch a part that
    // inflates beyond it; libzip checks the CRC when the part ends.
    const qint64 claimed = qint64(st.size);
    out.resize(claimed);
    qint64 got = 0;
    bool ok = true;
    while (got < claimed) {
        const zip_int64_t n = zip_fread(f, out.data() + got, zip_uint64_t(claimed - got));
        if (n < 0) {
            ok = false;
            m_error = QString::fromUtf8(zip_file_strerror(f));
            break;
        }
        if (n == 0)
            break;
        got += n;
    }
    if (ok && got != claimed) {
        ok = false;
        m_error = name + QStringLiteral(" 不完整");
    }
    if (ok) {
        char extra = 0;
        const zip_int64_t n = zip_fread(f, &extra, 1);
        if (n != 0) {
            ok = false;
            m_error = n < 0 ? QString::fromUtf8(zip_file_strerror(f)) : name + QStringLiteral(" 大小不符");
        }
    }
    zip_fclose(f);
    if (!ok)
        out.clear();
    return ok;
}
