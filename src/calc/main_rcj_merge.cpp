// Merging like resources: every set of resources of one kind with the same name, unit,
// 型号规格, JISHU and GUISHU is folded into one surviving code.
//
// The references are re-pointed row by row. A table's key may already hold a row at the
// survivor for the same owner (a quota that lists both codes, a machine made of both): such a
// row keeps the code it has, and the code itself stays in the catalogue for as long as anything
// refers to it, so that no line is left pointing at a resource that is gone.

#include "main_rcj.h"

#include "public_var.h"
#include "price_sql.h"

#include <QHash>

using pricecalc::keyValue;

namespace {

// One resource as the pair of library number and code, already passed through keyValue so that it
// can be bound straight into a statement. The kind is not in the pair; it travels beside it as the
// type string, because the pair alone could also match a resource of another kind.
struct Code {
    QVariant de;
    QVariant code;
};

// Re-points the rows of a table whose columns (deCol, codeCol) hold From, under the extra
// conditions, onto To. A row whose key would then repeat another row's key is left alone:
// keyCols is the table's key, in which deCol / codeCol may or may not take part.
TSqlStep repoint(const QString& table, const QString& pcCol, const QString& deCol, const QString& codeCol,
                 const QStringList& keyCols, const QString& typeCol, const QVariant& pc, const QString& type,
                 const Code& from, const Code& to)
{
    TSqlStep s;
    // The placeholders are positional, so params must grow in the order the text does: new pair,
    // project, old pair, then the type if there is one, then the guard's values. A condition
    // inserted in the middle of the text needs its value inserted at the same place in the list.
    s.sql = QStringLiteral("update %1 set %2=?,%3=? where %4=? and %2=? and %3=?").arg(table, deCol, codeCol, pcCol);
    s.params = {to.de, to.code, pc, from.de, from.code};
    // An empty typeCol leaves the type out of the condition. The mixes use this, since their lines
    // are matched by library number and code alone.
    if (!typeCol.isEmpty()) {
        s.sql += QStringLiteral(" and %1=?").arg(typeCol);
        s.params << type;
    }
    // The guard looks for another row b that already has the key this row is about to get. Say 101
    // is folded onto 205: in a quota that lists only 101 the line becomes 205, while in a quota
    // that lists both the 101 line finds the 205 line as b and is not updated. The rowid test
    // keeps a row from being stopped by itself.
    QString guard = QStringLiteral(" and not exists (select 1 from %1 b where b.rowid<>%1.rowid").arg(table);
    for (const QString& k : keyCols) {
        // The comparison ignores case because SQL column names do, and the key lists below mix
        // upper and lower case.
        if (k.compare(deCol, Qt::CaseInsensitive) == 0) {
            guard += QStringLiteral(" and b.%1=?").arg(k);
            s.params << to.de;
        } else if (k.compare(codeCol, Qt::CaseInsensitive) == 0) {
            guard += QStringLiteral(" and b.%1=?").arg(k);
            s.params << to.code;
        } else {
            // The remaining key columns keep their value, so b must agree with the row as it
            // stands. When the columns being moved are not in the key at all, as with the OLD_
            // pairs, each key column takes this branch and the guard can only find a row that
            // repeats the present key, which a unique key rules out.
            guard += QStringLiteral(" and b.%1=%2.%1").arg(k, table);
        }
    }
    s.sql += guard + QStringLiteral(")");
    return s;
}

// Serves both 清单定额人材机 and 清单定额多选一人材机. These lists decide what repoint regards as a clash: a column
// left out makes it hold back rows that do not clash, and one too many lets through rows that do.
const QStringList kLineKey = {QStringLiteral("project_code"), QStringLiteral("ITEM_CODE"), QStringLiteral("ID"),
                              QStringLiteral("KEY_CODE"),     QStringLiteral("DE_NO"),     QStringLiteral("XIAO_CODE"),
                              QStringLiteral("XIAO_TYPE")};
// Conversion lines are told apart by HS_NO and KEY_ID as well, so the same resource under two
// HS_NO values of one quota is no clash.
const QStringList kZyKey = {QStringLiteral("PROJECT_CODE"), QStringLiteral("ITEM_CODE"), QStringLiteral("ID"),
                            QStringLiteral("HS_NO"),        QStringLiteral("KEY_ID"),    QStringLiteral("DE_NO"),
                            QStringLiteral("XIAO_CODE"),    QStringLiteral("XIAO_TYPE")};
// The JX_ columns name the machine that owns the line and stay as they are; only the ZC_ pair is
// replaced by the survivor when the guard is built. Two different machines can therefore both be
// moved to the same component.
const QStringList kJxKey = {QStringLiteral("project_code"), QStringLiteral("JX_DE_NO"),    QStringLiteral("JX_XIAO_CODE"),
                            QStringLiteral("ZC_DE_NO"),     QStringLiteral("ZC_XIAO_CODE"), QStringLiteral("ZC_XIAO_TYPE")};
const QStringList kHntKey = {QStringLiteral("project_code"), QStringLiteral("JP_NO"), QStringLiteral("CL_DE_NO"),
                             QStringLiteral("CL_XIAO_CODE")};

// "Nothing refers to From any more": no quota line, conversion line or composition names it.
QString noReferences(QVariantList& params, const QVariant& pc, const QString& type, const Code& from)
{
    QString s;
    auto add = [&](const QString& sub, const QVariantList& p) {
        s += QStringLiteral(" and not exists (") + sub + QStringLiteral(")");
        params += p;
    };
    const QVariantList codeP{pc, from.de, from.code, type};
    for (const char* t : {"清单定额人材机", "清单增运内插人材机"}) {
        add(QStringLiteral("select 1 from %1 where project_code=? and DE_NO=? and XIAO_CODE=? and XIAO_TYPE=?")
                .arg(QString::fromUtf8(t)),
            codeP);
        // A line that names the code only in its OLD_ pair counts as a reference too; without this
        // the code could go while such a line still points to it.
        add(QStringLiteral("select 1 from %1 where project_code=? and OLD_DE_NO=? and OLD_XIAO_CODE=? and XIAO_TYPE=?")
                .arg(QString::fromUtf8(t)),
            codeP);
    }
    add(QStringLiteral("select 1 from 清单定额多选一人材机 where project_code=? and DE_NO=? and XIAO_CODE=? and XIAO_TYPE=?"),
        codeP);
    // A replacement row has a single library number beside two codes, so the code is bound twice
    // and a match on either side holds the resource.
    for (const char* t : {"清单AM人材机", "清单内插AM人材机"})
        add(QStringLiteral("select 1 from %1 where project_code=? and DE_NO=? and (OLD_XIAO_CODE=? or NEW_XIAO_CODE=?) "
                           "and XIAO_TYPE=?")
                .arg(QString::fromUtf8(t)),
            {pc, from.de, from.code, from.code, type});
    add(QStringLiteral("select 1 from 机械组成 where project_code=? and ZC_DE_NO=? and ZC_XIAO_CODE=? and ZC_XIAO_TYPE=?"),
        codeP);
    // The mix lines are matched without a type, so they are asked only for materials. Asked for
    // labour or machines, a mix using a material with the same numbers would keep the wrong code
    // alive.
    if (type == QLatin1String("CL"))
        add(QStringLiteral("select 1 from 混凝土组成 where project_code=? and CL_DE_NO=? and CL_XIAO_CODE=?"),
            {pc, from.de, from.code});
    return s;
}

// What each kind re-points.
struct FoldPlan {
    // Re-points the mix lines and then deletes those that could not be moved.
    bool mixes = false;        // 混凝土组成 (materials)
    // Off for JX: a machine line that clashed then stays at From, and noReferences keeps the code
    // for it.
    bool compDelete = false;   // machine components still at From go
    bool quotaLines = false;   // conversion and quota lines
    bool oneOfMany = false;    // 清单定额多选一人材机
    // Concerns the lines whose JX_ pair is the merged machine, not those that use it as a
    // component.
    bool ownComposition = false;  // a merged machine's own composition goes with it
};

// Only appends to steps and touches no data itself. Whatever the plan says, the machine components
// are re-pointed and the catalogue code is put up for deletion; the flags add the rest. The order
// matters to the caller, which must run the steps as listed: re-pointing first, then removal of
// what was left behind, and last the deletes that depend on nothing naming From.
void fold(const QString& type, const FoldPlan& plan, const QString& project_code, const QString& Fromde_no,
          const QString& Fromxiao_code, const QString& Tode_no, const QString& Toxiao_code, TSqlSteps& steps)
{
    const QVariant pc = keyValue(project_code);
    const Code from{keyValue(Fromde_no), keyValue(Fromxiao_code)};
    const Code to{keyValue(Tode_no), keyValue(Toxiao_code)};
    const QString none;
    if (plan.mixes) {
        steps.push_back(repoint(QStringLiteral("混凝土组成"), QStringLiteral("PROJECT_CODE"), QStringLiteral("CL_DE_NO"),
                                QStringLiteral("CL_XIAO_CODE"), kHntKey, none, pc, type, from, to));
        // A mix that listed both keeps the survivor's line with its own quantity.
        steps.push_back({QStringLiteral("delete from 混凝土组成 where PROJECT_CODE=? and CL_DE_NO=? and CL_XIAO_CODE=?"),
                         {pc, from.de, from.code}});
    }
    steps.push_back(repoint(QStringLiteral("机械组成"), QStringLiteral("PROJECT_CODE"), QStringLiteral("ZC_DE_NO"),
                            QStringLiteral("ZC_XIAO_CODE"), kJxKey, QStringLiteral("ZC_XIAO_TYPE"), pc, type, from, to));
    // Has to come after the re-pointing, when only the clashing lines are still at From; run
    // earlier it would remove the lines that were still to be moved. If a machine lists the
    // survivor with quantity 2 and From with 3, the line with 2 remains and the 3 is dropped, not
    // added.
    if (plan.compDelete)
        steps.push_back({QStringLiteral("delete from 机械组成 where PROJECT_CODE=? and ZC_DE_NO=? and ZC_XIAO_CODE=? "
                                        "and ZC_XIAO_TYPE=?"),
                         {pc, from.de, from.code, type}});
    if (plan.quotaLines) {
        // A replacement row holds one library number for its old and its new code: both codes
        // are re-pointed in one statement, so that moving the number for one of them does not
        // hide the other from the re-pointing.
        for (const char* am : {"清单AM人材机", "清单内插AM人材机"}) {
            const QString t = QString::fromUtf8(am);
            // Both case expressions read the row as it was before the update. Folding 101 onto
            // 205, a row with 101 as old and new code gets 205 in both, and one with 101 and 102
            // gets 205 and keeps 102. The guard works out the old code the row would have and
            // looks for another row of the same owner and type with it. The twelve values follow
            // the placeholders from left to right, with the guard's two at the end.
            steps.push_back(
                {QStringLiteral("update %1 set DE_NO=?,OLD_XIAO_CODE=case when OLD_XIAO_CODE=? then ? else OLD_XIAO_CODE end,"
                                "NEW_XIAO_CODE=case when NEW_XIAO_CODE=? then ? else NEW_XIAO_CODE end "
                                "where PROJECT_CODE=? and DE_NO=? and (OLD_XIAO_CODE=? or NEW_XIAO_CODE=?) and XIAO_TYPE=? "
                                "and not exists (select 1 from %1 b where b.rowid<>%1.rowid and b.PROJECT_CODE=%1.PROJECT_CODE "
                                "and b.ITEM_CODE=%1.ITEM_CODE and b.ID=%1.ID and b.HS_NO=%1.HS_NO and b.XIAO_TYPE=%1.XIAO_TYPE "
                                "and b.OLD_XIAO_CODE=case when %1.OLD_XIAO_CODE=? then ? else %1.OLD_XIAO_CODE end)")
                     .arg(t),
                 {to.de, from.code, to.code, from.code, to.code, pc, from.de, from.code, from.code, type, from.code, to.code}});
        }
        steps.push_back(repoint(QStringLiteral("清单增运内插人材机"), QStringLiteral("PROJECT_CODE"), QStringLiteral("DE_NO"),
                                QStringLiteral("XIAO_CODE"), kZyKey, QStringLiteral("XIAO_TYPE"), pc, type, from, to));
        // The OLD_ pair is moved on its own, because a line may name From in either pair or in
        // both. It is not in kZyKey, so a line that had to keep its current code in the step
        // before can still have its OLD_ pair moved.
        steps.push_back(repoint(QStringLiteral("清单增运内插人材机"), QStringLiteral("PROJECT_CODE"), QStringLiteral("OLD_DE_NO"),
                                QStringLiteral("OLD_XIAO_CODE"), kZyKey, QStringLiteral("XIAO_TYPE"), pc, type, from, to));
        steps.push_back(repoint(QStringLiteral("清单定额人材机"), QStringLiteral("PROJECT_CODE"), QStringLiteral("DE_NO"),
                                QStringLiteral("XIAO_CODE"), kLineKey, QStringLiteral("XIAO_TYPE"), pc, type, from, to));
        // Same split as for the conversion lines: this step tests only the OLD_ pair and does not
        // depend on whether the line's current code was moved.
        steps.push_back(repoint(QStringLiteral("清单定额人材机"), QStringLiteral("PROJECT_CODE"), QStringLiteral("OLD_DE_NO"),
                                QStringLiteral("OLD_XIAO_CODE"), kLineKey, QStringLiteral("XIAO_TYPE"), pc, type, from, to));
    }
    if (plan.oneOfMany)
        steps.push_back(repoint(QStringLiteral("清单定额多选一人材机"), QStringLiteral("PROJECT_CODE"), QStringLiteral("DE_NO"),
                                QStringLiteral("XIAO_CODE"), kLineKey, QStringLiteral("XIAO_TYPE"), pc, type, from, to));
    // The code goes (and a merged machine with its own composition) only once nothing names it.
    if (plan.ownComposition) {
        // This delete and the one on the catalogue carry the same conditions, so a machine and its
        // composition go together or stay together. A machine kept because a quota still lists it
        // can thus still be priced from its components.
        TSqlStep s{QStringLiteral("delete from 机械组成 where PROJECT_CODE=? and JX_DE_NO=? and JX_XIAO_CODE=?"),
                   {pc, from.de, from.code}};
        s.sql += noReferences(s.params, pc, type, from);
        steps.push_back(s);
    }
    TSqlStep del{QStringLiteral("delete from 人材机代码 where PROJECT_CODE=? and XIAO_TYPE=? and DE_NO=? and XIAO_CODE=?"),
                 {pc, type, from.de, from.code}};
    del.sql += noReferences(del.params, pc, type, from);
    steps.push_back(del);
}

// Must compare the same five columns that groupSql groups by. Both queries turn a null 型号规格, JISHU
// or GUISHU into an empty text, so a resource with null and one with an empty text belong to one
// group.
bool sameKey(const TRCJ& a, const TRCJ& b)
{
    return a.名称 == b.名称 && a.单位 == b.单位 && a.型号规格 == b.型号规格 && a.JISHU == b.JISHU && a.GUISHU == b.GUISHU;
}

using FoldFn = void (*)(const QString&, const QString&, const QString&, const QString&, const QString&, TSqlSteps&);

// Reads everything first, then builds the list of steps in memory, and only at the end writes. For
// each group it picks a survivor, preferring library Mde_no, gives it the group's price, and lets
// foldOne add the steps for the other members.
void mergeKind(db::Connection& conn, const QString& project_code, const QString& Mde_no, const QString& type,
               bool showErrors, FoldFn foldOne)
{
    const QVariant pc = keyValue(project_code);
    // Groups whose name or unit is missing are left alone: no member could join them.
    const QString groupSql = QStringLiteral(
        "select 名称,单位,IFNULL(型号规格,'') as 型号规格,IFNULL(JISHU,'') as JISHU,IFNULL(GUISHU,'') as GUISHU "
        "from (select 名称,单位,IFNULL(型号规格,'') as 型号规格,IFNULL(JISHU,'') as JISHU,IFNULL(GUISHU,'') as GUISHU,"
        "count(*) as XCOUNT from 人材机代码 where project_code=? and XIAO_TYPE=? and 名称 is not null and 单位 is not null "
        "group by 名称,单位,IFNULL(型号规格,''),IFNULL(JISHU,''),IFNULL(GUISHU,'')) WHERE XCOUNT>1 "
        "order by 名称,单位,型号规格,JISHU,GUISHU");
    // Members in key order; among equal keys by library number, then code.
    const QString memberSql = QStringLiteral(
        "select a.de_no,a.xiao_code,a.xiao_type,a.名称,a.单位,IFNULL(a.型号规格,'') as 型号规格,IFNULL(a.JISHU,'') as JISHU,"
        "IFNULL(a.GUISHU,'') as GUISHU,ifnull(a.预算价,0.00) as 预算价 from 人材机代码 a inner join (") +
                              groupSql +
                              QStringLiteral(") b on (A.名称=B.名称 AND A.单位=B.单位 and IFNULL(a.型号规格,'')=b.型号规格 "
                                             "and IFNULL(a.JISHU,'')=b.JISHU and IFNULL(a.GUISHU,'')=b.GUISHU) "
                                             "where a.project_code=? and a.XIAO_TYPE=? "
                                             "order by a.名称,a.单位,IFNULL(a.型号规格,''),IFNULL(a.JISHU,''),"
                                             "IFNULL(a.GUISHU,''),a.de_no,a.xiao_code");
    db::DataSet groups, members;
    try {
        groups = conn.query(groupSql, {pc, type});
        // memberSql contains groupSql as a subquery ahead of its own where clause, so project and
        // type are bound twice, first for the inner query and then for the outer one.
        members = conn.query(memberSql, {pc, type, pc, type});
    } catch (const db::Error& e) {
        if (showErrors)
            TPublicVar::ShowFailed(QStringLiteral("合并相同人材机"), e);
        return;
    }
    // The list is filled completely before the group loop starts, because that loop keeps pointers
    // into it, which a later push_back could leave dangling.
    AryPRCJ list;
    list.reserve(size_t(members.rowCount()));
    for (int r = 0; r < members.rowCount(); ++r) {
        TRCJ m;
        m.DE_NO = members.text(r, QStringLiteral("de_no"));
        m.XIAO_CODE = members.text(r, QStringLiteral("xiao_code"));
        m.xiao_type = members.text(r, QStringLiteral("xiao_type"));
        m.名称 = members.text(r, QStringLiteral("名称"));
        m.单位 = members.text(r, QStringLiteral("单位"));
        m.型号规格 = members.text(r, QStringLiteral("型号规格"));
        m.JISHU = members.text(r, QStringLiteral("JISHU"));
        m.GUISHU = members.text(r, QStringLiteral("GUISHU"));
        m.预算价 = members.number(r, QStringLiteral("预算价"));
        list.push_back(m);
    }

    TSqlSteps steps;
    for (int g = 0; g < groups.rowCount(); ++g) {
        TRCJ key;
        key.名称 = groups.text(g, QStringLiteral("名称"));
        key.单位 = groups.text(g, QStringLiteral("单位"));
        key.型号规格 = groups.text(g, QStringLiteral("型号规格"));
        key.JISHU = groups.text(g, QStringLiteral("JISHU"));
        key.GUISHU = groups.text(g, QStringLiteral("GUISHU"));
        // Electricity is priced per source; its codes stay apart.
        if (type == QLatin1String("CL") && key.名称 == QStringLiteral("电"))
            continue;
        const TRCJ* last = nullptr;
        const TRCJ* main = nullptr;
        double P = 0;
        std::vector<const TRCJ*> group;
        for (const TRCJ& m : list) {
            if (!sameKey(m, key))
                continue;
            group.push_back(&m);
            last = &m;
            // P runs along with the members in list order. With no member from Mde_no, prices 3, 5
            // and 4 give 5. A member from Mde_no with a price other than 0 sets P outright, so 5
            // followed by its 3 gives 3; with price 0 it still becomes the survivor but takes the
            // group's price.
            if (m.预算价 > P)
                P = m.预算价;
            if (m.DE_NO == Mde_no) {
                main = &m;
                if (m.预算价 != 0)
                    P = m.预算价;
            }
        }
        // If Mde_no has several members, the last of them is main. With none, the last of the
        // whole group survives, which by the query's order is the one with the highest library
        // number and, within it, the highest code.
        const TRCJ* survivor = main ? main : last;
        if (!survivor)
            continue;
        steps.push_back({QStringLiteral("update 人材机代码 set 预算价=? where project_code=? and xiao_type=? and de_no=? "
                                        "and xiao_code=?"),
                         {pricecalc::r15(P), pc, type, keyValue(survivor->DE_NO), keyValue(survivor->XIAO_CODE)}});
        for (const TRCJ* m : group) {
            // The survivor must not be folded onto itself: the re-pointing would change nothing,
            // and the deletes after it would then remove the survivor's own lines.
            if (m->DE_NO == survivor->DE_NO && m->XIAO_CODE == survivor->XIAO_CODE)
                continue;
            // Each fold sees the result of the one before. If a quota lists A and B but not the
            // survivor C, A's line becomes C, and B's line then clashes with it and stays at B, so
            // B also stays in the catalogue.
            foldOne(project_code, m->DE_NO, m->XIAO_CODE, survivor->DE_NO, survivor->XIAO_CODE, steps);
        }
    }
    if (steps.empty())
        return;
    // One batch takes the steps of all groups of this kind and is committed once, after the last.
    // They run in the order they were built, on which the deletes rely.
    pricecalc::Batch batch(conn, showErrors, QStringLiteral("合并相同人材机"));
    for (const TSqlStep& s : steps)
        batch.run(s.sql, s.params);
    batch.commit();
}

}  // namespace

// Labour appears in no mix and has no composition of its own, so those two parts of the plan stay
// off.
void TMainRCj::hebingOneRg(const QString& project_code, const QString& Fromde_no, const QString& Fromxiao_code,
                           const QString& Tode_no, const QString& Toxiao_code, TSqlSteps& steps)
{
    FoldPlan p;
    p.compDelete = true;
    p.quotaLines = true;
    p.oneOfMany = true;  // labour can be one of several alternatives too
    fold(QStringLiteral("RG"), p, project_code, Fromde_no, Fromxiao_code, Tode_no, Toxiao_code, steps);
}

void TMainRCj::hebingOneCL(const QString& project_code, const QString& Fromde_no, const QString& Fromxiao_code,
                           const QString& Tode_no, const QString& Toxiao_code, TSqlSteps& steps)
{
    FoldPlan p;
    p.mixes = true;
    p.compDelete = true;
    p.quotaLines = true;
    p.oneOfMany = true;
    fold(QStringLiteral("CL"), p, project_code, Fromde_no, Fromxiao_code, Tode_no, Toxiao_code, steps);
}

// A machine can carry its own composition, which is removed with it. Lines where it is a component
// of another machine are re-pointed, but one that clashes is kept.
void TMainRCj::hebingOneJX(const QString& project_code, const QString& Fromde_no, const QString& Fromxiao_code,
                           const QString& Tode_no, const QString& Toxiao_code, TSqlSteps& steps)
{
    FoldPlan p;
    p.quotaLines = true;
    p.oneOfMany = true;
    p.ownComposition = true;
    fold(QStringLiteral("JX"), p, project_code, Fromde_no, Fromxiao_code, Tode_no, Toxiao_code, steps);
}

// Shift-cost items are moved only in machine compositions. The final delete still checks the quota
// tables for type JSX, so a code named there stays.
void TMainRCj::hebingOnejx13(const QString& project_code, const QString& Fromde_no, const QString& Fromxiao_code,
                             const QString& Tode_no, const QString& Toxiao_code, TSqlSteps& steps)
{
    FoldPlan p;
    p.compDelete = true;
    fold(QStringLiteral("JSX"), p, project_code, Fromde_no, Fromxiao_code, Tode_no, Toxiao_code, steps);
}

// A failed read is not shown for labour and materials, while machines and shift-cost items report
// it. The hebingOne methods are passed as plain function pointers, so they have to remain static
// members.
void TMainRCj::hebingRg(db::Connection& Adocon, const QString& project_code, const QString& Mde_no)
{
    mergeKind(Adocon, project_code, Mde_no, QStringLiteral("RG"), false, &TMainRCj::hebingOneRg);
}

void TMainRCj::hebingCL(db::Connection& Adocon, const QString& project_code, const QString& Mde_no)
{
    mergeKind(Adocon, project_code, Mde_no, QStringLiteral("CL"), false, &TMainRCj::hebingOneCL);
}

void TMainRCj::hebingJX(db::Connection& Adocon, const QString& project_code, const QString& Mde_no)
{
    mergeKind(Adocon, project_code, Mde_no, QStringLiteral("JX"), true, &TMainRCj::hebingOneJX);
}

void TMainRCj::hebingjx13(db::Connection& Adocon, const QString& project_code, const QString& Mde_no)
{
    mergeKind(Adocon, project_code, Mde_no, QStringLiteral("JSX"), true, &TMainRCj::hebingOnejx13);
}
