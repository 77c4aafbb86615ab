#include "bills_tree_source.h"

#include "db/data_file.h"
#include "db/database.h"

#include <QFileInfo>

const char* const TBillsTreeSource::kColumns[7] = {"ID", "ParentID", "Code", "Name", "Unit", "StaticID", "NextID"};

std::vector<TBillsTreeRow> TSqliteBillsTreeSource::readAll()
{
    if (!QFileInfo(m_path).isFile())
        throw TBillsTreeError(QStringLiteral("文件不存在：") + m_path);
    db::DataSet q;
    try {
        db::Connection c = db::Connection::open(m_path, db::OpenMode::ReadOnly);
        db::checkIntact(c, m_path);
        if (!c.tableExists(QStringLiteral("BillsTree")))
            throw TBillsTreeError(QStringLiteral("文件中没有表 BillsTree：") + m_path);
        const QStringList have = c.columns(QStringLiteral("BillsTree"));
        for (const char* col : kColumns)
            if (!have.contains(QString::fromLatin1(col), Qt::CaseInsensitive))
                throw TBillsTreeError(QStringLiteral("表 BillsTree 缺少列 ") + QString::fromLatin1(col) + QStringLiteral("：") +
                                      m_path);
        q = c.query(QStringLiteral("select ID,ParentID,Code,Name,Unit,StaticID,NextID from BillsTree"));
    } catch (const db::Error& e) {
        throw TBillsTreeError(QStringLiteral("无法读取文件：") + m_path + QLatin1Char('\n') + db::plainText(e));
    }
    std::vector<TBillsTreeRow> rows;
    rows.reserve(size_t(q.rowCount()));
    for (int r = 0; r < q.rowCount(); ++r) {
        auto t = [&](int i) { return db::toText(q.value(r, i)); };
        rows.push_back({t(0), t(1), t(2), t(3), t(4), t(5), t(6)});
    }
    return rows;
}
