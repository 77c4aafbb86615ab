// Copies of data files in in-memory databases, and the write-back of a project copy to its file.
//
// Loading is all or nothing: a copy that lacked a table or some of its rows would be written back
// over the file by the next save, so any failing statement stops the copy, rolls back what it had
// created, and the caller is told why. Saving is all or nothing as well: the file is changed in
// one transaction that is rolled back on the first failing statement.

#include "working_copy.h"

#include "create_pro_database.h"
#include "error_out.h"
#include "message_box.h"
#include "pro_tables.h"
#include "progress.h"
#include "public_var.h"
#include "update_databse_new.h"

#include <QFile>
#include <QFileInfo>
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

struct LoadOptions {
    QString key;
    QStringList skipTables;      // neither created nor filled
    bool stopOnRowError = true;  // false: show the statement and go on with the next table
};

bool containsName(const QStringList& names, const QString& name)
{
    for (const QString& n : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool loadCopy(db::Connection& target, const QString& file, const LoadOptions& opt, QString* error)
{
    const QString what = QStringLiteral("无法载入文件 %1：").arg(file);
    if (!target.isOpen())
        return fail(error, what + QStringLiteral("目标数据库未打开"));
    if (target.inTransaction())
        return fail(error, what + QStringLiteral("目标数据库有未完成的事务"));

    // Read the file's layout through a connection of its own: a missing file, a file that is not
    // a database, a truncated one or a wrong key is reported here, before anything is created.
    QStringList schemaSql;
    QStringList tables;
    bool hasSequence = false;
    try {
        db::Connection src = db::Connection::open(file, db::OpenMode::ReadOnly, opt.key.toUtf8());
        // Tables before indexes; automatic key indexes have no SQL and internal tables are
        // the engine's own.
        const db::DataSet ds = src.query(QStringLiteral(
            "select type, name, sql from main.sqlite_master where type in ('table','index') "
            "and name not like 'sqlite\\_%' escape '\\' and ifnull(sql,'')<>'' order by type desc, rowid"));
        for (int r = 0; r < ds.rowCount(); ++r) {
            const QString name = ds.text(r, QStringLiteral("name"));
            const QString tbl = name;
            if (containsName(opt.skipTables, tbl))
                continue;
            if (ds.text(r, QStringLiteral("type")) == QLatin1String("index")) {
                // An index of a skipped table is skipped with it.
                const QString owner = src.scalar(QStringLiteral("select tbl_name from main.sqlite_master where name=?1"),
                                                 {name}).toString();
                if (containsName(opt.skipTables, owner))
                    continue;
            } else {
                tables << name;
            }
            schemaSql << ds.text(r, QStringLiteral("sql"));
        }
        hasSequence = src.tableExists(QStringLiteral("sqlite_sequence"));
    } catch (const db::Error& e) {
        // The message of a failed opening names the file itself.
        return fail(error, QStringLiteral("无法载入文件：") + e.message());
    }

    try {
        target.exec(attachSql(file, QStringLiteral("fromdata"), opt.key));
    } catch (const db::Error& e) {
        return fail(error, what + e.message());
    }

    QString err;
    try {
        db::Transaction t(target);
        for (const QString& sql : schemaSql) {
            try {
                target.exec(sql);
            } catch (const db::Error& e) {
                throw db::Error(QStringLiteral("%1（%2）").arg(e.message(), sql), e.code(), sql);
            }
        }
        for (const QString& tbl : tables) {
            const QString sql = QStringLiteral("insert into main.%1 select * from fromdata.%1").arg(WorkingCopy::ident(tbl));
            try {
                target.exec(sql);
            } catch (const db::Error& e) {
                if (opt.stopOnRowError)
                    throw db::Error(QStringLiteral("复制表 %1 失败：%2").arg(tbl, e.message()), e.code(), sql);
                TMessageBox::ShowMessage(sql);
                if (err.isEmpty())
                    err = QStringLiteral("复制表 %1 失败：%2").arg(tbl, e.message());
            }
        }
        // Counters of autoincrement keys continue where the file left them.
        if (hasSequence && target.tableExists(QStringLiteral("sqlite_sequence"))) {
            target.exec(QStringLiteral("delete from main.sqlite_sequence"));
            target.exec(QStringLiteral("insert into main.sqlite_sequence(name,seq) "
                                       "select name,seq from fromdata.sqlite_sequence"));
        }
        t.commit();
    } catch (const db::Error& e) {
        detachQuietly(target, QStringLiteral("fromdata"));
        return fail(error, what + e.message());
    }
    detachQuietly(target, QStringLiteral("fromdata"));
    if (!err.isEmpty())
        return fail(error, what + err);
    return true;
}

}  // namespace

QString WorkingCopy::ident(const QString& name)
{
    QString s = name;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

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

bool TPublicVar::loadtomem(db::Connection& target, const QString& fileName, QString* error)
{
    return loadCopy(target, fileName, LoadOptions{}, error);
}

bool TPublicVar::loadDetomem(db::Connection& target, const QString& fileName, const QString& key, QString* error)
{
    LoadOptions opt;
    opt.key = key;
    opt.skipTables = {QStringLiteral("项目管理")};
    opt.stopOnRowError = false;
    return loadCopy(target, fileName, opt, error);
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
        try {
            db::Connection c = db::Connection::open(fileName, db::OpenMode::ReadWrite);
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
                cols << WorkingCopy::ident(c);
            }
            const QString t1 = WorkingCopy::ident(tbl);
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
