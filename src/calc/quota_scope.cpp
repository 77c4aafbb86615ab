#include "calc_zj.h"

#include <QSet>

namespace {

QSet<quint64>& scoped()
{
    // Never destroyed: a connection may close while the program ends.
    static QSet<quint64>& s = *new QSet<quint64>;
    return s;
}

void makeTable(db::Connection& conn)
{
    // Looked up first: a statement that may change the schema has the connection look over the
    // schema of every database it holds, on every scope.
    if (!conn.tableExists(QStringLiteral("tarvo_scope"), QStringLiteral("temp")))
        conn.exec(QStringLiteral("create temp table if not exists tarvo_scope(item integer, id integer, "
                                 "primary key(item, id))"));
}

}  // namespace

void TQuotaScope::Prepare(db::Connection& conn)
{
    try {
        makeTable(conn);
    } catch (const db::Error&) {
        // The first scope makes it, or works without it.
    }
}

TQuotaScope::TQuotaScope(db::Connection& conn, const std::vector<std::pair<qint64, qint64>>& quotas) : m_conn(conn)
{
    try {
        makeTable(m_conn);
        m_conn.exec(QStringLiteral("delete from temp.tarvo_scope where 1"));
        db::Statement st = m_conn.prepare(QStringLiteral("insert or ignore into temp.tarvo_scope(item,id) values(?,?)"));
        for (const auto& [item, id] : quotas) {
            st.reset();
            st.bindAll({item, id});
            st.exec();
        }
        m_on = true;
        scoped().insert(m_conn.serial());
    } catch (const db::Error&) {
        m_on = false;
    }
}

TQuotaScope::~TQuotaScope()
{
    if (!m_on)
        return;
    scoped().remove(m_conn.serial());
    try {
        m_conn.exec(QStringLiteral("delete from temp.tarvo_scope where 1"));
    } catch (const db::Error&) {
    }
}

bool TQuotaScope::active(db::Connection& conn) { return conn.isOpen() && scoped().contains(conn.serial()); }

QString TQuotaScope::quotaCondition(const QString& alias)
{
    return QStringLiteral(" and (%1ITEM_CODE,%1ID) in (select item,id from temp.tarvo_scope)").arg(alias);
}

QString TQuotaScope::billCondition(const QString& alias)
{
    return QStringLiteral(" and %1item_code in (select item from temp.tarvo_scope)").arg(alias);
}
