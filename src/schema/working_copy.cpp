// Copies of data files in in-memory databases, and the write-back of a project copy to its file.
//
// Loading is all or nothing: a copy that lacked a table or some of its rows would be written back
// over the file by the next save, so any failing statement stops the copy, rolls back what it had
// created, and the caller is told why. Saving is all or nothing as well: the file is changed in
// one transaction that is rolled back on the first failing statement.

#include "working_copy.h"

#include "create_pro_database.h"
#include "db/data_file.h"
#include "error_out.h"
#include "message_box.h"
#include "pro_tables.h"
#include "progress.h"
#include "public_var.h"
#include "tree_depth.h"
#include "update_databse_new.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace {

QString attachSql(const QString& file, const QString& alias, const QString& key)
{
    // A plain file is attached with an empty key: a bare ATTACH would take the main database's key.
    return QStringLiteral("attach %1 as %2 KEY %3").arg(db::quoted(file), alias, db::quoted(key));
}

void detachQuietly(db::Connection& conn, const QString& alias)
{
    try {
        conn.exec(QStringLiteral("detach ") + alias);
    } catch (const db::Error&) {
    }
}

bool loadCopy(db::Connection& target, const QString& file, const db::CopyOptions& opt, QString* error)
{
    try {
        db::copyFileInto(target, file, opt);
    } catch (const db::Error& e) {
        // Messages of a refused file (missing, damaged, no database) name the file themselves.
        if (e.message().contains(file))
            return fail(error, QStringLiteral("无法载入文件：") + e.message());
        return fail(error, QStringLiteral("无法载入文件 %1：").arg(file) + e.message());
    }
    return true;
}

// The project's tables have only their primary keys, which begin with project_code: the
// statements that find a bill's or a quota's rows by item_code alone would go over the whole
// table. The working copy gets indexes for them; they live in memory only (the save writes rows
// into the file's own tables, never this schema). A table the copy lacks gets none.
void addLookupIndexes(db::Connection& mem)
{
    static const char* const indexes[] = {
        "create index if not exists main.tarvo_item_of_bills on 项目清单表(ITEM_CODE)",
        "create index if not exists main.tarvo_item_of_quotas on 清单定额表(ITEM_CODE,ID)",
        "create index if not exists main.tarvo_item_of_parts on 清单明细构成项(ITEM_CODE,ID)",
        "create index if not exists main.tarvo_item_of_devices on 清单设备表(ITEM_CODE,ID)",
    };
    for (const char* sql : indexes) {
        try {
            mem.exec(QString::fromUtf8(sql));
        } catch (const db::Error&) {
        }
    }
}

// The key and link columns of the project's tree tables (names folded).
const QHash<QString, QStringList>& TreeColumns()
{
    static const QHash<QString, QStringList> cols = {
        {QStringLiteral("项目清单表"), {QStringLiteral("ITEM_CODE"), QStringLiteral("PARENT_ID"), QStringLiteral("LEVE"),
                                   QStringLiteral("ORDER_ID")}},
        {QStringLiteral("清单定额表"), {QStringLiteral("ITEM_CODE"), QStringLiteral("ID"), QStringLiteral("ORDER_ID")}},
        {QStringLiteral("取费公式表"), {QStringLiteral("ID"), QStringLiteral("PARENT_ID"), QStringLiteral("LEVE"),
                                   QStringLiteral("ORDER_ID")}},
    };
    return cols;
}

// Whether the bill tree, built from the file's rows the way the project window builds it, would
// be deeper than a tree may be. Only the path to the current row is kept, so a file of any depth
// is measured in bounded memory. A table that cannot be read this way is left to the checks and
// messages of the loading itself.
bool billTreeTooDeep(const QString& path)
{
    try {
        db::Connection c = db::Connection::open(path, db::OpenMode::ReadOnly);
        db::Statement st = c.prepare(QStringLiteral(
            "select ITEM_CODE,PARENT_ID from 项目清单表 where project_code=? order by ORDER_ID"));
        st.bind(1, qint64(1));
        TreeDepth::Path tree;
        while (st.step())
            if (tree.add(st.shownText(0), st.shownText(1)) + 2 > TreeDepth::kMaxLevels)
                return true;
    } catch (const db::Error&) {
    }
    return false;
}

}  // namespace

void WorkingCopy::preparePragmas(db::Connection& mem)
{
    for (const char* sql : {"PRAGMA synchronous=off ", "PRAGMA auto_VACUUM =0 ", "PRAGMA synchronous = OFF",
                            "PRAGMA page_size =3000 ", "PRAGMA cache_size =60000", "PRAGMA temp_store = MEMORY "})
        TPublicVar::ExeCuteSQL(mem, QString::fromUtf8(sql));
}

bool WorkingCopy::loadProject(db::Connection& mem, const QString& fileName, QString* error)
{
    preparePragmas(mem);
    if (!TPublicVar::loadtomem(mem, fileName, error))
        return false;
    TCreateProDataBase::CreateReporttable(mem);
    return true;
}

QString WorkingCopy::checkProjectFile(const QString& path)
{
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists() || !fi.isFile())
        return QStringLiteral("文件不存在：") + path;
    if (!fi.isReadable())
        return QStringLiteral("无法读取文件：") + path;
    db::FileLayout layout;
    try {
        layout = db::readLayout(path);
    } catch (const db::Error& e) {
        if (e.code() == db::damagedCode())
            return e.message();
        if (db::isInUse(e))
            return QStringLiteral("工程文件正被其他程序使用，请关闭该程序后再打开：") + path;
        return QStringLiteral("不是工程文件：") + path;
    }
    QSet<QString> have;
    for (const QString& t : layout.tables)
        have.insert(t.toCaseFolded());
    if (!have.contains(QStringLiteral("工程基本信息")) || !have.contains(QStringLiteral("项目清单表")))
        return QStringLiteral("不是工程文件：") + path;
    QStringList missing;
    for (const QString& t : AryTable)
        if (!have.contains(t.toCaseFolded()))
            missing << t;
    if (!missing.isEmpty())
        return QStringLiteral("工程文件缺少数据表：") + missing.join(QStringLiteral("、")) + QStringLiteral("\n") + path;
    // The trees are walked by their key and link columns: a table without them is refused here,
    // with one message, rather than failing in every query that walks it. The definitions are
    // tried on an empty database, so the file is not read again.
    try {
        db::Connection shape = db::Connection::memory();
        for (const db::SchemaItem& it : layout.items)
            if (it.type == QLatin1String("table") && TreeColumns().contains(it.name.toCaseFolded()))
                shape.exec(it.sql, {});
        std::vector<db::TableShape> shapes;
        for (auto i = TreeColumns().cbegin(); i != TreeColumns().cend(); ++i)
            shapes.push_back({i.key(), i.value()});
        db::requireTables(shape, path, shapes);
    } catch (const db::Error& e) {
        return e.code() == db::damagedCode() ? e.message() : QStringLiteral("不是工程文件：") + path;
    }
    if (billTreeTooDeep(path))
        return TreeDepth::tooDeepText() + QStringLiteral("，不能打开工程文件：") + path;
    return {};
}

bool TPublicVar::loadtomem(db::Connection& target, const QString& fileName, QString* error)
{
    if (!loadCopy(target, fileName, db::CopyOptions{}, error))
        return false;
    addLookupIndexes(target);
    return true;
}

bool TPublicVar::loadDetomem(db::Connection& target, const QString& fileName, const QString& key, QString* error)
{
    db::CopyOptions opt;
    opt.key = key.toUtf8();
    opt.skipTables = {QStringLiteral("项目管理")};
    // A library is queried table by table, in place as well: one with a view is no library.
    opt.refuseViews = true;
    // A table whose rows cannot be copied is shown and left out; the others are still copied.
    QString rowError;
    opt.onRowError = [&](const QString& table, const QString& sql, const db::Error& e) {
        TMessageBox::ShowMessage(sql);
        if (rowError.isEmpty())
            rowError = QStringLiteral("复制表 %1 失败：%2").arg(table, e.message());
    };
    if (!loadCopy(target, fileName, opt, error))
        return false;
    if (!rowError.isEmpty())
        return fail(error, QStringLiteral("无法载入文件 %1：").arg(fileName) + rowError);
    return true;
}

bool TPublicVar::ProDatamemtofile(db::Connection& source, const QString& fileName, const QString& caption,
                                  QString* error)
{
    ProgressScope progress(QStringLiteral("正在保存【") + caption + QStringLiteral("】"), int(AryTable.size()));
    const QString what = QStringLiteral("保存【%1】失败：").arg(caption);
    if (!source.isOpen())
        return fail(error, what + QStringLiteral("数据库未打开"));
    if (source.inTransaction())
        return fail(error, what + QStringLiteral("数据库有未完成的事务"));

    // A missing file is created empty; the project tables and the upgrade go into it inside the
    // save's transaction below, like the tables any older file lacks, so that a failure shows
    // one message and not one per statement. Should the save fail, the new file is removed
    // again, so that nothing is left behind.
    bool created = false;
    const QFileInfo info(fileName);
    if (!info.exists()) {
        try {
            db::Connection c = db::Connection::open(fileName, db::OpenMode::Create);
            created = true;
        } catch (const db::Error& e) {
            return fail(error, what + e.message());
        }
    } else {
        // A damaged file stays damaged whatever is written into it: the save is refused rather
        // than reported done.
        try {
            db::Connection c = db::Connection::open(fileName, db::OpenMode::ReadWrite);
            db::checkIntact(c, fileName);
        } catch (const db::Error& e) {
            return fail(error, what + e.message());
        }
    }
    const auto dropCreated = [&] {
        if (created)
            QFile::remove(fileName);
    };

    try {
        source.exec(attachSql(fileName, QStringLiteral("todata"), QString()));
    } catch (const db::Error& e) {
        dropCreated();
        return fail(error, what + e.message());
    }

    try {
        // Enough page cache that a large project is written in one go at commit, instead of
        // being spilled to the file (with extra syncs) while the transaction is still open.
        source.exec(QStringLiteral("PRAGMA todata.cache_size = -131072"));
        // Triggers the file may carry never run: the file is written, not executed.
        db::TriggersOff noTriggers(source);
        db::Transaction t(source);
        // The file normally has the layout of the copy (the copy was made from the upgraded
        // file). Should it lack a table or a column of the current layout, it gets them here,
        // inside the same transaction, so a failed save leaves no trace either.
        TCreateProDataBase::CreateMissingProTables(source, QStringLiteral("todata"));
        for (const QString& sql : TUpdateDatabseNew::UpdateStatements(QStringLiteral("todata"))) {
            try {
                source.exec(sql);
            } catch (const db::Error&) {
                // already present
            }
        }
        for (const QString& tbl : AryTable) {
            const QStringList memCols = source.columns(tbl, QStringLiteral("main"));
            if (memCols.isEmpty())
                throw db::Error(QStringLiteral("工作数据中没有表 %1").arg(tbl));
            const QStringList fileColList = source.columns(tbl, QStringLiteral("todata"));
            QSet<QString> fileCols;
            for (const QString& c : fileColList)
                fileCols.insert(c.toCaseFolded());
            QStringList cols;
            bool sameOrder = memCols.size() == fileColList.size();
            for (int i = 0; i < memCols.size(); ++i) {
                const QString& c = memCols[i];
                if (!fileCols.contains(c.toCaseFolded()))
                    throw db::Error(QStringLiteral("文件中的表 %1 没有列 %2").arg(tbl, c));
                if (sameOrder && c.compare(fileColList[i], Qt::CaseInsensitive) != 0)
                    sameOrder = false;
                cols << db::ident(c);
            }
            const QString t1 = db::ident(tbl);
            // Columns go by name. When both tables have the same columns in the same order
            // (checked above, the normal case) the statement names none, which lets the engine
            // copy whole records instead of rebuilding them one by one.
            const QString insert = sameOrder
                ? QStringLiteral("insert into todata.%1 select * from main.%1").arg(t1)
                : QStringLiteral("insert into todata.%1(%2) select %2 from main.%1").arg(t1, cols.join(QLatin1Char(',')));
            try {
                source.exec(QStringLiteral("delete from todata.%1").arg(t1));
                source.exec(insert);
            } catch (const db::Error& e) {
                throw db::Error(QStringLiteral("写入表 %1 时出错：%2").arg(tbl, e.message()), e.code());
            }
            Progress::step();
        }
        t.commit();
    } catch (const db::Error& e) {
        detachQuietly(source, QStringLiteral("todata"));
        dropCreated();
        return fail(error, what + e.message() + QStringLiteral("。文件未被修改。"));
    }
    detachQuietly(source, QStringLiteral("todata"));
    return true;
}
