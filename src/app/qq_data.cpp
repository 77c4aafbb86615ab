/*
 * Keeps regions and their contacts in a two-table SQLite file, a contact belonging to a region
 * through SID. Callers get a connection from Open and pass it to the other functions; nothing is
 * remembered here between calls. The display order lives in ORDER_ID, counted from 1 and separate
 * from the keys: adding a row writes only that row's order, and the Renumber functions rewrite it
 * from a list of keys. Deleting closes no gaps in the order.
 */
#include "qq_data.h"

#include "app_paths.h"
#include "db/data_file.h"
#include "message_box.h"
#include "public_var.h"

#include <QDir>
#include <QFileInfo>
#include <QUrlQuery>

QString TQQData::DbPath() { return AppPaths::userFile(QStringLiteral("sysdata/其他/客服QQ.db")); }

void TQQData::CreateTables(db::Connection& conn)
{
    QStringList list;
    list << QStringLiteral("Create  TABLE 省份(SID integer PRIMARY KEY,省份 varchar(1800),ORDER_ID integer)")
         << QStringLiteral("Create  TABLE 联系QQ(ID integer PRIMARY KEY,SID integer,QQ varchar(20),显示名称 varchar(2000),ORDER_ID integer) ");
    const char* names[] = {"总部", "重庆", "云南", "河南", "湖南", "江西", "湖北", "山西", "安徽"};
    // SID and ORDER_ID both come from n, since one arg call fills both places of %1: 总部 gets 1 and
    // 1, 安徽 gets 9 and 9.
    for (int n = 1; n <= 9; ++n)
        list << QStringLiteral("insert into 省份(SID,省份,ORDER_ID) values(%1,'%2',%1)").arg(n).arg(QString::fromUtf8(names[n - 1]));
    TPublicVar::ExCuteSQLList(conn, list);
}

db::Connection TQQData::Open()
{
    const QString path = DbPath();
    const bool existed = QFileInfo::exists(path);
    if (!existed)
        QDir().mkpath(QFileInfo(path).absolutePath());
    // An existing file is opened against the tables and columns that the queries here rely on.
    // Tables are created only in a new file, never added to an existing one.
    if (existed)
        return db::openChecked(path,
                               {{QStringLiteral("省份"), {QStringLiteral("SID"), QStringLiteral("省份"), QStringLiteral("ORDER_ID")}},
                                {QStringLiteral("联系QQ"),
                                 {QStringLiteral("SID"), QStringLiteral("ID"), QStringLiteral("QQ"), QStringLiteral("显示名称"),
                                  QStringLiteral("ORDER_ID")}}},
                               db::OpenMode::ReadWrite);
    db::Connection conn = db::Connection::open(path, db::OpenMode::Create);
    CreateTables(conn);
    return conn;
}

// A failed query gives an empty list, the same result as a table without rows.
std::vector<TQQRegion> TQQData::Regions(db::Connection& conn)
{
    std::vector<TQQRegion> out;
    db::DataSet q;
    if (!TPublicVar::GetDataSet(conn, QStringLiteral("select * from 省份 order by order_id"), &q))
        return out;
    for (q.first(); !q.eof(); q.next())
        out.push_back({q.field(QStringLiteral("SID")).toLongLong(), q.fieldText(QStringLiteral("省份")),
                       q.field(QStringLiteral("ORDER_ID")).toLongLong()});
    return out;
}

// Serves both Contacts overloads. Their selects differ in columns, so ID and ORDER_ID are read
// only where the result has them and otherwise keep the struct's 0.
static std::vector<TQQContact> readContacts(db::Connection& conn, const QString& sql, const QVariantList& params)
{
    std::vector<TQQContact> out;
    db::DataSet q;
    if (!TPublicVar::GetDataSet(conn, sql, &q, params))
        return out;
    const bool hasId = q.hasField(QStringLiteral("ID"));
    const bool hasOrder = q.hasField(QStringLiteral("ORDER_ID"));
    for (q.first(); !q.eof(); q.next()) {
        TQQContact c;
        c.SID = q.field(QStringLiteral("SID")).toLongLong();
        if (hasId)
            c.ID = q.field(QStringLiteral("ID")).toLongLong();
        c.QQ = q.fieldText(QStringLiteral("QQ"));
        c.name = q.fieldText(QStringLiteral("显示名称"));
        if (hasOrder)
            c.order = q.field(QStringLiteral("ORDER_ID")).toLongLong();
        out.push_back(c);
    }
    return out;
}

// These contacts carry ID 0 and order 0 because the select leaves both out. To update or delete a
// contact, take its ID from the overload for one region.
std::vector<TQQContact> TQQData::Contacts(db::Connection& conn)
{
    return readContacts(conn, QStringLiteral("select SID,QQ,显示名称 from 联系QQ order by order_id"), {});
}

std::vector<TQQContact> TQQData::Contacts(db::Connection& conn, qint64 sid)
{
    return readContacts(conn, QStringLiteral("select SID,ID,QQ,显示名称,ORDER_ID from 联系QQ  where sid=? order by order_id"),
                        {sid});
}

qint64 TQQData::AddRegion(db::Connection& conn, int position)
{
    const qint64 sid = TPublicVar::getMaxID(conn, QStringLiteral("省份"), QStringLiteral("SID"));
    // Rows already at this order are not shifted: position 2 writes ORDER_ID 3, which an older
    // region may hold too until RenumberRegions has run.
    TPublicVar::ExeCuteSQL(conn, QStringLiteral("insert into 省份(SID,省份,ORDER_ID) values(?,'新增省',?)"),
                           {sid, position + 1});
    return sid;
}

// The tables declare no foreign key, so the region's contacts have to be deleted explicitly or
// they would stay behind under a SID without a region.
void TQQData::DeleteRegion(db::Connection& conn, qint64 sid)
{
    QStringList list;
    list << QStringLiteral("delete from 省份 where SID=%1").arg(sid)
         << QStringLiteral("delete from 联系QQ where SID=%1").arg(sid);
    TPublicVar::ExCuteSQLList(conn, list);
}

// The name is typed text and goes in as a bound parameter, so a quote in it cannot end the
// statement.
void TQQData::RenameRegion(db::Connection& conn, qint64 sid, const QString& name)
{
    TPublicVar::ExeCuteSQL(conn, QStringLiteral("update 省份 set 省份=? where SID=?"), {name, sid});
}

// For sids 5, 2, 9 the orders become 1, 2, 3. A region left out of the list keeps its old number
// and may then share it with another, so pass the complete list.
void TQQData::RenumberRegions(db::Connection& conn, const QList<qint64>& sids)
{
    QStringList list;
    for (int i = 0; i < sids.size(); ++i)
        list << QStringLiteral("update 省份 set order_id=%1 where SID=%2").arg(i + 1).arg(sids[i]);
    TPublicVar::ExCuteSQLList(conn, list);
}

// The account and the display name stay NULL until UpdateContact writes them. The order follows
// the same position + 1 rule as AddRegion, here counted within the region.
qint64 TQQData::AddContact(db::Connection& conn, qint64 sid, int position)
{
    const qint64 id = TPublicVar::getMaxID(conn, QStringLiteral("联系QQ"), QStringLiteral("ID"));
    TPublicVar::ExeCuteSQL(conn, QStringLiteral("insert into 联系QQ(ID,SID,ORDER_ID) values(?,?,?)"),
                           {id, sid, position + 1});
    return id;
}

void TQQData::DeleteContact(db::Connection& conn, qint64 sid, qint64 id)
{
    TPublicVar::ExeCuteSQL(conn, QStringLiteral("delete from 联系QQ where SID=? and ID=?"), {sid, id});
}

// Numbering starts at 1 in each region. The SID condition leaves a contact untouched if its ID is
// listed but it belongs to another region.
void TQQData::RenumberContacts(db::Connection& conn, qint64 sid, const QList<qint64>& ids)
{
    QStringList list;
    for (int i = 0; i < ids.size(); ++i)
        list << QStringLiteral("update 联系QQ set order_id=%1 where SID=%2 and ID=%3").arg(i + 1).arg(sid).arg(ids[i]);
    TPublicVar::ExCuteSQLList(conn, list);
}

bool TQQData::ValidAccount(const QString& qq)
{
    const QString t = qq.trimmed();
    if (t.isEmpty())
        return false;
    // Compares with the ASCII digits because QChar::isDigit would also accept digits of other
    // scripts. Only outer blanks were trimmed, so "12 34" fails on its inner space.
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool TQQData::UpdateContact(db::Connection& conn, qint64 sid, qint64 id, const QString& qq, const QString& name)
{
    const QString account = qq.trimmed();
    // ValidAccount refuses an empty text, so that case is let through first: a contact may be
    // stored with a name and no account yet.
    if (!account.isEmpty() && !ValidAccount(account)) {
        TMessageBox::ShowMessage(QStringLiteral("QQ号码只能由数字组成！"));
        return false;
    }
    return TPublicVar::ExeCuteSQL(conn, QStringLiteral("update 联系QQ set  QQ=? ,显示名称=? where SID=? and ID=?"),
                                  {account, name, sid, id});
}

QUrl TQQData::ChatUrl(const QString& qq)
{
    if (!ValidAccount(qq))
        return {};
    QUrl url(QStringLiteral("tencent://message/"));
    QUrlQuery query;
    // Only digits are left after the check above, so the encoding changes nothing: " 12345 " gives
    // the query uin=12345&Menu=yes.
    query.addQueryItem(QStringLiteral("uin"), QString::fromLatin1(QUrl::toPercentEncoding(qq.trimmed())));
    query.addQueryItem(QStringLiteral("Menu"), QStringLiteral("yes"));
    url.setQuery(query);
    return url;
}
