// The mdbtools reader of BillsTree: kept apart so that only this file sees libmdb's headers.
#include "bills_tree_source.h"

#include <QFile>
#include <QFileInfo>

#include <mdbtools.h>

#include <iconv.h>

#include <array>
#include <cerrno>
#include <memory>

namespace {

struct MdbClose {
    void operator()(MdbHandle* h) const { mdb_close(h); }
};
struct TableFree {
    void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};

// Makes libmdb hand over the bytes of a Jet3 file's text unchanged (it would read them as
// CP1252); they are decoded by Jet3Text. False when the pass-through cannot be set up: the
// library's own conversion stays then.
bool passJet3TextThrough(MdbHandle* mdb)
{
    const iconv_t in = iconv_open("ISO-8859-1", "ISO-8859-1");
    const iconv_t out = iconv_open("ISO-8859-1", "ISO-8859-1");
    if (in == iconv_t(-1) || out == iconv_t(-1)) {
        if (in != iconv_t(-1))
            iconv_close(in);
        if (out != iconv_t(-1))
            iconv_close(out);
        return false;
    }
    mdb_iconv_close(mdb);
    mdb->iconv_in = in;
    mdb->iconv_out = out;
    return true;
}

}  // namespace

QString TMdbBillsTreeSource::Jet3Text(const QByteArray& bytes)
{
    const iconv_t cd = iconv_open("UTF-8", "CP936");
    if (cd == iconv_t(-1))
        return QString::fromLatin1(bytes);
    QByteArray out;
    out.reserve(bytes.size() * 3 / 2 + 4);
    char* in = const_cast<char*>(bytes.constData());
    size_t left = size_t(bytes.size());
    char chunk[256];
    while (left > 0) {
        char* dst = chunk;
        size_t room = sizeof chunk;
        const size_t rc = iconv(cd, &in, &left, &dst, &room);
        out.append(chunk, qsizetype(dst - chunk));
        if (rc != size_t(-1))
            break;
        if (errno == E2BIG)
            continue;
        // An invalid or cut-off sequence: one replacement character for its first byte.
        out.append("\xEF\xBF\xBD");
        ++in;
        --left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return QString::fromUtf8(out);
}

std::vector<TBillsTreeRow> TMdbBillsTreeSource::readAll()
{
    if (!QFileInfo(m_path).isFile())
        throw TBillsTreeError(QStringLiteral("文件不存在：") + m_path);
    const QByteArray name = QFile::encodeName(m_path);
    std::unique_ptr<MdbHandle, MdbClose> mdb(mdb_open(name.constData(), MDB_NOFLAGS));
    if (!mdb)
        throw TBillsTreeError(QStringLiteral("无法读取文件（不是 Access 数据库）：") + m_path);
    // Jet4 stores Unicode, which libmdb turns into UTF-8; Jet3 stores the writer's code page.
    const bool jet3 = IS_JET3(mdb.get()) && passJet3TextThrough(mdb.get());
    if (!mdb_read_catalog(mdb.get(), MDB_TABLE))
        throw TBillsTreeError(QStringLiteral("无法读取文件的表目录：") + m_path);
    char table[] = "BillsTree";
    std::unique_ptr<MdbTableDef, TableFree> t(mdb_read_table_by_name(mdb.get(), table, MDB_TABLE));
    if (!t)
        throw TBillsTreeError(QStringLiteral("文件中没有表 BillsTree：") + m_path);
    if (!mdb_read_columns(t.get()))
        throw TBillsTreeError(QStringLiteral("无法读取表 BillsTree 的列：") + m_path);

    // Each wanted column bound to its own buffer, found by name without regard to case.
    std::array<std::vector<char>, 7> buf;
    std::array<int, 7> len{};
    for (int w = 0; w < 7; ++w) {
        int found = -1;
        for (unsigned i = 0; i < t->num_cols; ++i) {
            const auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i));
            if (QString::fromUtf8(col->name).compare(QString::fromLatin1(kColumns[w]), Qt::CaseInsensitive) == 0)
                found = int(i);
        }
        if (found < 0)
            throw TBillsTreeError(QStringLiteral("表 BillsTree 缺少列 ") + QString::fromLatin1(kColumns[w]) +
                                  QStringLiteral("：") + m_path);
        buf[size_t(w)].assign(MDB_BIND_SIZE + 1, 0);
        mdb_bind_column(t.get(), found + 1, buf[size_t(w)].data(), &len[size_t(w)]);
    }
    mdb_rewind_table(t.get());
    std::vector<TBillsTreeRow> rows;
    while (mdb_fetch_row(t.get())) {
        auto v = [&](int w) {
            const int n = std::min(std::max(len[size_t(w)], 0), int(MDB_BIND_SIZE));
            return jet3 ? Jet3Text(QByteArray(buf[size_t(w)].data(), n)) : QString::fromUtf8(buf[size_t(w)].data(), n);
        };
        rows.push_back({v(0), v(1), v(2), v(3), v(4), v(5), v(6)});
    }
    return rows;
}
