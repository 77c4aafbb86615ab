/*
 * Remembers opened file paths in a small SQLite table and hands them back newest first.
 * SetRecentFile creates the file and table when needed, then deletes and reinserts the path so
 * that it gets the highest ID; RecentPaths sorts by that ID and not by the stored time. A
 * db::Error is shown in a message box here and does not reach the caller.
 */
#include "recent_files.h"

#include "app_paths.h"
#include "db/data_file.h"
#include "message_box.h"
#include "public_var.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

QString TRecentFiles::DbPath() { return AppPaths::userFile(QStringLiteral("sysdata/其他/最近文件New.db")); }

// The date part follows the system's locale, so these texts cannot be relied on to sort by time.
QString TRecentFiles::TimeText(const QDateTime& when)
{
    const QLocale loc = QLocale::system();
    return loc.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') + when.time().toString(QStringLiteral("HH:mm:ss"));
}

void TRecentFiles::SetRecentFile(const QString& Fpath, const QDateTime& when)
{
    const QString path = DbPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const bool existed = QFileInfo::exists(path);
    db::Connection conn;
    try {
        // A list kept by an earlier run is checked like any file read back.
        conn = existed ? db::openChecked(path, {}, db::OpenMode::ReadWrite) : db::Connection::open(path, db::OpenMode::Create);
        // No table is demanded on opening, because a file without it is accepted and gets it
        // below. Only a table that is already there must have the columns written here.
        if (existed && conn.scalar(QStringLiteral("select count(*) from sqlite_master where name='最近文件New' collate nocase"))
                               .toLongLong() > 0)
            db::requireTables(conn, path, {{QStringLiteral("最近文件New"), {QStringLiteral("PATH"), QStringLiteral("打开时间")}}});
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(db::refusalText(e, path));
        return;
    }
    // All together, so a path is never left out or doubled, and one failure is one message.
    try {
        db::Transaction t(conn);
        if (!existed || !conn.tableExists(QStringLiteral("最近文件New")))
            conn.exec(QStringLiteral(
                "  Create  TABLE 最近文件New(ID integer PRIMARY KEY AUTOINCREMENT,PATH varchar(3000),打开时间 datetime)  "));
        // With A as ID 1 and B as ID 2, opening A again removes row 1 and adds A as 3, so the list
        // reads A, B. Updating the time alone would leave A last.
        conn.exec(QStringLiteral("delete from 最近文件New where PATH=?"), {Fpath});
        conn.exec(QStringLiteral("insert into 最近文件New(PATH,打开时间) values(?,?)"), {Fpath, TimeText(when)});
        t.commit();
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(QStringLiteral("最近打开的文件列表未能更新：") + db::plainText(e, path));
    }
}

QStringList TRecentFiles::RecentPaths(bool existingOnly)
{
    const QString path = DbPath();
    // A missing file means nothing was recorded yet: no message, and reading does not create it.
    if (!QFileInfo::exists(path))
        return {};
    QStringList out;
    try {
        db::Connection conn =
            db::openChecked(path, {{QStringLiteral("最近文件New"), {QStringLiteral("ID"), QStringLiteral("PATH")}}});
        db::DataSet q = conn.query(QStringLiteral(" select path from 最近文件New   order by ID desc"));
        for (q.first(); !q.eof(); q.next()) {
            const QString p = q.fieldText(QStringLiteral("path"));
            // A path skipped here stays in the table, so it is listed again once its file is back.
            if (!existingOnly || QFileInfo(p).isFile())
                out << p;
        }
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(db::refusalText(e, path));
    }
    // After an error this holds whatever was read before it, possibly nothing.
    return out;
}
