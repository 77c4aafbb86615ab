// The kind lists of the catalogue (labour, materials, mixes, shift-cost items): the rows the
// base-price page and the resource pickers show, one query each.

#include "main_rcj.h"

#include "public_var.h"
#include "price_sql.h"

using pricecalc::keyValue;

namespace {

// A failed query is shown to the user and yields an empty data set, so to the callers it looks the
// same as a kind without rows.
db::DataSet rows(db::Connection& conn, const QString& sql, const QVariantList& params)
{
    try {
        return conn.query(sql, params);
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("读取人材机"), e, sql, params);
        return {};
    }
}

// Binds the project, then the kind. Callers append their own filter and sort order.
const QString kAll = QStringLiteral("select a.* from 人材机代码 a where a.project_code=? and a.xiao_type=?");

// The rows of a kind that a quota line uses.
QString usedByQuotas(const QString& filter = {})
{
    // One resource can serve many quota lines, and distinct reduces those join results to one row.
    // The filter is appended to the where clause, so it must start with " and"; its value is bound
    // after project and kind.
    return QStringLiteral("select distinct a.* from 人材机代码 a inner join 清单定额人材机 b on (a.project_code=b.project_code "
                          "and a.de_no=b.de_no and a.xiao_code=b.xiao_code and a.xiao_type=b.xiao_type) "
                          "where a.project_code=? and a.xiao_type=?") +
           filter;
}

// The rows of a kind that are a component of some machine.
QString usedByMachines(const QString& filter = {})
{
    return QStringLiteral("select distinct a.* from 人材机代码 a inner join 机械组成 b on (a.project_code=b.project_code "
                          "and a.de_no=b.ZC_DE_NO and a.xiao_code=b.ZC_XIAO_CODE and a.xiao_type=b.ZC_XIAO_TYPE) "
                          "where a.project_code=? and a.xiao_type=?") +
           filter;
}

}  // namespace

db::DataSet TMainRCj::AddTreeRG(db::Connection& conn, const QString& project_code, bool FonlyUse)
{
    const QVariant pc = keyValue(project_code);
    const QString k = QStringLiteral("RG");
    if (!FonlyUse)
        return rows(conn, kAll + QStringLiteral(" order by a.编号"), {pc, k});
    // Union removes labour found by both selects. The sort applies to the combined result, where
    // the alias a no longer exists, hence the bare 编号. Each select needs its own project and kind.
    return rows(conn, usedByQuotas() + QStringLiteral(" union ") + usedByMachines() + QStringLiteral(" order by 编号"),
                {pc, k, pc, k});
}

db::DataSet TMainRCj::AddTreeCL(db::Connection& conn, const QString& project_code, const QString& FindTxt,
                                bool FonlyUse)
{
    const QVariant pc = keyValue(project_code);
    const QString k = QStringLiteral("CL");
    // Blanks alone still filter (on '%%'): the window trims its search text itself.
    const bool filter = !FindTxt.isEmpty();
    const QString like = filter ? QStringLiteral(" and a.名称 like ?") : QString();
    // The search text is trimmed and matched anywhere in the name: " 砂 " becomes "%砂%". A % or _
    // typed by the user acts as a wildcard.
    const QString pattern = QLatin1Char('%') + FindTxt.trimmed() + QLatin1Char('%');
    QVariantList p{pc, k};
    if (filter)
        p << pattern;
    if (!FonlyUse)
        return rows(conn, kAll + like + QStringLiteral(" order by a.编号"), p);
    // Materials can also be used through a mix. The composition table has no kind column in this
    // join, so the kind is fixed by the condition on a.xiao_type.
    const QString mixes = QStringLiteral(
        "select distinct a.* from 人材机代码 a inner join 混凝土组成 b on (a.project_code=b.project_code and "
        "a.de_no=b.CL_DE_NO and a.xiao_code=b.CL_XIAO_CODE) where a.project_code=? and a.xiao_type=?");
    // The three selects carry the same conditions, so the value list is repeated three times: 6
    // values without a search text, 9 with one. Adding a select means adding another p.
    return rows(conn,
                usedByQuotas(like) + QStringLiteral(" union ") + usedByMachines(like) + QStringLiteral(" union ") +
                    mixes + like + QStringLiteral(" order by 编号"),
                p + p + p);
}

db::DataSet TMainRCj::AddTreeHNT(db::Connection& conn, const QString& project_code, bool FonlyUse)
{
    const QVariant pc = keyValue(project_code);
    const QString k = QStringLiteral("HNT");
    if (!FonlyUse)
        return rows(conn, kAll + QStringLiteral(" order by a.编号"), {pc, k});
    // Mixes count as used when a quota line refers to them; machine compositions are not searched.
    // With a single select the alias a is still valid in the sort.
    return rows(conn, usedByQuotas() + QStringLiteral(" order by a.编号"), {pc, k});
}

db::DataSet TMainRCj::AddTreeJSX(db::Connection& conn, const QString& project_code)
{
    return rows(conn, kAll + QStringLiteral(" order by a.编号"), {keyValue(project_code), QStringLiteral("JSX")});
}
