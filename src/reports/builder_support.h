#pragma once
// Helpers shared by the report builders.

#include "db/database.h"
#include "price_sql.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace builders {

// One transaction around a builder, or nothing when the caller already holds one (the builder
// then joins the caller's work). Rolls back unless committed. Its statements may round with
// calc_round, the program's decimal rounding.
class Batch {
public:
    explicit Batch(db::Connection& conn) : m_conn(conn)
    {
        pricecalc::registerFunctions(conn);
        if (!conn.inTransaction()) {
            conn.exec(QStringLiteral("begin"));
            m_own = true;
        }
    }
    ~Batch()
    {
        if (m_own && m_conn.inTransaction()) {
            try {
                m_conn.exec(QStringLiteral("rollback"));
            } catch (...) {
            }
        }
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    void commit()
    {
        if (m_own && m_conn.inTransaction())
            m_conn.exec(QStringLiteral("commit"));
        m_own = false;
    }

private:
    db::Connection& m_conn;
    bool m_own = false;
};

// A key read as text, bound as an integer when it is one (the key columns are integers).
inline QVariant key(const QString& text)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok ? QVariant(v) : QVariant(text);
}

// The 33 cost columns copied between the bill tables and the grouped table, in order.
inline const QStringList& costColumns()
{
    static const QStringList list = {
        QStringLiteral("人工费"), QStringLiteral("材料费"), QStringLiteral("机械费"), QStringLiteral("商混费"),
        QStringLiteral("冬季施工"), QStringLiteral("雨季施工"), QStringLiteral("夜间施工"), QStringLiteral("安全施工"),
        QStringLiteral("临时设施"), QStringLiteral("施工辅助"), QStringLiteral("工地转移"), QStringLiteral("沿海施工"),
        QStringLiteral("其他工程费1"), QStringLiteral("高原施工"), QStringLiteral("风沙施工"), QStringLiteral("行车干扰"),
        QStringLiteral("其他工程费2"), QStringLiteral("其他工程费合计"), QStringLiteral("间接费"), QStringLiteral("养老保险"),
        QStringLiteral("失业保险"), QStringLiteral("医疗保险"), QStringLiteral("住房公积"), QStringLiteral("工伤保险"),
        QStringLiteral("规费"), QStringLiteral("基本费用"), QStringLiteral("食品运输"), QStringLiteral("职工探亲"),
        QStringLiteral("职工取暖"), QStringLiteral("财务费用"), QStringLiteral("企业管理费"), QStringLiteral("利润"),
        QStringLiteral("税金")};
    return list;
}

// "p.a,p.b,..." for a column list.
inline QString prefixed(const QStringList& cols, const QString& alias)
{
    QStringList out;
    for (const QString& c : cols)
        out << alias + QLatin1Char('.') + c;
    return out.join(QLatin1Char(','));
}

// "with recursive sub(item_code) as (...)": the descendants of the bill row bound to ?1, any depth
// (not the row itself). UNION (not UNION ALL) ends the walk on a parent cycle; callers that use
// the members add "item_code<>?1" where a cycle could bring the start row back.
inline QString subtreeCte()
{
    return QStringLiteral("with recursive sub(item_code) as ("
                          " select item_code from 项目清单表 where parent_id=?1"
                          " union select b.item_code from 项目清单表 b, sub where b.parent_id=sub.item_code) ");
}

// SQL of a text left-padded with '0' to 8 characters (longer texts stay as they are).
inline QString pad8(const QString& expr)
{
    return QStringLiteral("(case when length(trim(%1))>=8 then trim(%1) else substr('00000000'||trim(%1),-8) end)")
        .arg(expr);
}

}  // namespace builders
