// The mdbtools reader of BillsTree: kept apart so that only this file sees libmdb's headers.
#include "bills_tree_source.h"

#include <QFile>
#include <QFileInfo>

#include <mdbtools.h>

#include <array>
#include <memory>

namespace {

struct MdbClose {
    void operator()(MdbHandle* h) const { mdb_close(h); }
};
struct TableFree {
    void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};

}  // namespace

std::vector<TBillsTreeRow> TMdbBillsTreeSource::readAll()
{
    if (!QFileInfo(m_path).isFile())
        throw TBillsTreeError(QStringLiteral("文件不存在：") + m_path);
    const QByteArray name = QFile::encodeName(m_path);
    std::unique_ptr<MdbHandle, MdbClose> mdb(mdb_open(name.constData(), MDB_NOFLAGS));
    if (!mdb)
        throw TBillsTreeError(QStringLiteral("无法读取文件（不是 Access 数据库）：") + m_path);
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
            return QString::fromUtf8(buf[size_t(w)].data(), n);
        };
        rows.push_back({v(0), v(1), v(2), v(3), v(4), v(5), v(6)});
    }
    return rows;
}
