#include "mdb_table.h"

#include <QFile>
#include <QFileInfo>

#include <mdbtools.h>

#include <iconv.h>

#include <memory>

namespace {

struct MdbClose {
    void operator()(MdbHandle* h) const { mdb_close(h); }
};
struct TableFree {
    void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

// Makes libmdb hand over the bytes of a Jet3 file's text unchanged (it would read them as
// CP1252). False when the pass-through cannot be set up: the library's own conversion stays then.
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

TMdbTable ReadMdbTable(const QString& path, const QString& table, const QStringList& columns)
{
    if (!QFileInfo(path).isFile())
        fail(QStringLiteral("文件不存在：") + path);
    const QByteArray name = QFile::encodeName(path);
    std::unique_ptr<MdbHandle, MdbClose> mdb(mdb_open(name.constData(), MDB_NOFLAGS));
    if (!mdb)
        fail(QStringLiteral("无法读取文件（不是 Access 数据库）：") + path);
    TMdbTable out;
    out.jet3 = IS_JET3(mdb.get()) && passJet3TextThrough(mdb.get());
    if (!mdb_read_catalog(mdb.get(), MDB_TABLE))
        fail(QStringLiteral("无法读取文件的表目录：") + path);
    QByteArray tableName = table.toUtf8();
    std::unique_ptr<MdbTableDef, TableFree> t(mdb_read_table_by_name(mdb.get(), tableName.data(), MDB_TABLE));
    if (!t)
        fail(QStringLiteral("文件中没有表 %1：").arg(table) + path);
    if (!mdb_read_columns(t.get()))
        fail(QStringLiteral("无法读取表 %1 的列：").arg(table) + path);

    // Each wanted column bound to its own buffer.
    const int n = int(columns.size());
    std::vector<std::vector<char>> buf(static_cast<size_t>(n));
    std::vector<int> len(static_cast<size_t>(n), 0);
    for (int w = 0; w < n; ++w) {
        int found = -1;
        for (unsigned i = 0; i < t->num_cols; ++i) {
            const auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i));
            if (QString::fromUtf8(col->name).compare(columns[w], Qt::CaseInsensitive) == 0)
                found = int(i);
        }
        if (found < 0)
            fail(QStringLiteral("表 %1 缺少列 %2：").arg(table, columns[w]) + path);
        buf[size_t(w)].assign(MDB_BIND_SIZE + 1, 0);
        mdb_bind_column(t.get(), found + 1, buf[size_t(w)].data(), &len[size_t(w)]);
    }
    mdb_rewind_table(t.get());
    while (mdb_fetch_row(t.get())) {
        std::vector<QByteArray> row;
        row.reserve(size_t(n));
        for (int w = 0; w < n; ++w)
            row.emplace_back(buf[size_t(w)].data(), std::min(std::max(len[size_t(w)], 0), int(MDB_BIND_SIZE)));
        out.rows.push_back(std::move(row));
    }
    return out;
}
