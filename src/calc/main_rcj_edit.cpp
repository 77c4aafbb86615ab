// Deleting resources (refused while anything uses them), composition lines: add, save, delete,
// and clearing the road fee from the machines. A delete is one transaction and a list row goes
// only once it has committed.

#include "main_rcj.h"

#include "db/data_file.h"
#include "items_sql.h"
#include "main_rcj_rows.h"
#include "message_box.h"
#include "price_sql.h"
#include "project_properties.h"
#include "public_var.h"
#include "tree_list.h"

#include <functional>

using pricecalc::keyValue;
using namespace rcjrows;

namespace {

// One place that can name a resource. The project condition is not part of it: RcjInUse puts that
// in front.
struct UseCheck {
    // Used twice by RcjInUse, in the statement and in the message to the user, hence the plain
    // table name.
    const char* table;
    const char* where;  // bound: project code, de_no, xiao_code (and the kind where it says so)
    // Must be true exactly when the condition has a third placeholder; otherwise the number of
    // bound values no longer fits the statement.
    bool kind;
};

// In the order the checks run; which of them apply depends on the kind.
const UseCheck kMachine{"机械组成", "ZC_DE_NO=? and ZC_XIAO_CODE=? and ZC_XIAO_TYPE=?", true};
// 混凝土组成 stores no kind, so this check has a meaning for materials only, and RcjInUse adds it just
// for CL.
const UseCheck kMix{"混凝土组成", "CL_DE_NO=? and CL_XIAO_CODE=?", false};
// A resource named by a conversion, a conversion line, a quota line or a one-of-many line.
const UseCheck kQuotaChecks[] = {
    {"清单AM人材机", "DE_NO=? and OLD_XIAO_CODE=? and XIAO_TYPE=?", true},
    {"清单AM人材机", "DE_NO=? and NEW_XIAO_CODE=? and XIAO_TYPE=?", true},
    // Interpolated replacements name resources in the same way: a resource they point at must
    // stay, or the conversion would point at nothing.
    {"清单内插AM人材机", "DE_NO=? and OLD_XIAO_CODE=? and XIAO_TYPE=?", true},
    {"清单内插AM人材机", "DE_NO=? and NEW_XIAO_CODE=? and XIAO_TYPE=?", true},
    {"清单增运内插人材机", "DE_NO=? and XIAO_CODE=? and XIAO_TYPE=?", true},
    {"清单增运内插人材机", "OLD_DE_NO=? and OLD_XIAO_CODE=? and XIAO_TYPE=?", true},
    {"清单定额人材机", "DE_NO=? and XIAO_CODE=? and XIAO_TYPE=?", true},
    {"清单定额人材机", "OLD_DE_NO=? and OLD_XIAO_CODE=? and XIAO_TYPE=?", true},
    {"清单定额多选一人材机", "DE_NO=? and XIAO_CODE=? and XIAO_TYPE=?", true},
};

// The failure is shown here, so a caller needs no message of its own.
bool execShown(db::Connection& conn, const QString& sql, const QVariantList& params)
{
    try {
        conn.exec(sql, params);
        return true;
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("修改人材机"), e, sql, params);
        return false;
    }
}

// Runs the statements in one transaction: all of them or none (the failure is shown).
bool runAtomically(db::Connection& conn, const std::vector<std::pair<QString, QVariantList>>& steps)
{
    try {
        db::Transaction t(conn);
        for (const auto& [sql, params] : steps)
            conn.exec(sql, params);
        // The commit is inside the try: if it fails, the result is false as well and the callers
        // keep their list rows.
        t.commit();
        return true;
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(QStringLiteral("删除失败，未做任何更改：") + db::plainText(e));
        return false;
    }
}

// Works on the focused row in a fixed order: main quota guard, use check, question to the user,
// transaction, list row. The user is asked only when nothing stands in the way, and any stop
// before the transaction leaves the data untouched.
bool deleteResource(db::Connection& conn, TTreeList& list, const QString& kind, const QString& Mde_no = {},
                    bool mainGuard = false)
{
    TTreeNode* n = list.focused();
    if (!n)
        return false;
    const TRcjKey k = keyOf(list, n, kind);
    // The guard has its own flag because Mde_no is empty by default and an empty text would match
    // a row with a blank de_no. With the flag set, labour whose de_no equals the main quota's is
    // refused.
    if (mainGuard && k.de_no.trimmed() == Mde_no.trimmed()) {
        TMessageBox::ShowMessage(QStringLiteral("不能删除主定额上的人工"));
        return false;
    }
    QString used;
    try {
        // RcjInUse lets database errors through. One is caught here and refuses the delete, since
        // an unanswered check does not show that the resource is unused.
        used = TMainRCj::RcjInUse(conn, k.project_code, k.de_no, k.xiao_code, kind);
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("检查人材机的使用"), e);
        return false;
    }
    if (!used.isEmpty()) {
        TMessageBox::ShowMessage(used);
        return false;
    }
    if (TMessageBox::ShowYesNo(QStringLiteral("确定删除")) != MsgResult::Yes)
        return false;
    // Project, de_no and xiao_code in this order fit the dependent deletes for CL and JX and, with
    // the kind added, the final one.
    const QVariantList key{keyValue(k.project_code), keyValue(k.de_no), keyValue(k.xiao_code)};
    std::vector<std::pair<QString, QVariantList>> steps;
    // What belongs to the resource goes first and its own row last. For a material that is its
    // rows in the two price calculation tables; RG, QT and JSX have no dependent rows here.
    if (kind == QStringLiteral("CL")) {
        steps.push_back({QStringLiteral("delete from 材料原价计算  where PROJECT_CODE=? and de_no=? and xiao_code=?"), key});
        steps.push_back(
            {QStringLiteral("delete from 材料运杂费计算表  where PROJECT_CODE=? and de_no=? and xiao_code=?"), key});
    } else if (kind == QStringLiteral("JX")) {
        // Codes are reused (max + 1): lines left behind would pass to the next machine of this code.
        steps.push_back(
            {QStringLiteral("delete from 机械组成 where project_code=? and JX_DE_NO=? and JX_XIAO_CODE=?"), key});
    } else if (kind == QStringLiteral("HNT")) {
        // A mix's lines name it by JP_NO alone, which is its xiao_code, so the three-part key does
        // not fit and a shorter one is built.
        steps.push_back({QStringLiteral("delete from 混凝土组成 where project_code=? and JP_NO=?"),
                         {keyValue(k.project_code), keyValue(k.xiao_code)}});
    }
    // The kind is needed because different kinds may share a code: without it, deleting labour 7
    // would also delete a material 7 with the same de_no.
    steps.push_back({QStringLiteral("delete from 人材机代码  where PROJECT_CODE=? and de_no=? and xiao_code=? and xiao_type=?"),
                     key + QVariantList{kind}});
    // The failure has been shown already. The row stays in the list because its record is still
    // there.
    if (!runAtomically(conn, steps))
        return false;
    list.remove(n);
    return true;
}

// Deletes the selected lines in one transaction; their rows go once it has committed.
bool deleteLines(db::Connection& conn, TTreeList& list, const QString& sql, const QStringList& keyColumns,
                 const QString& project_code)
{
    // A copy of the selection, so removing rows from the list later does not disturb the loop over
    // it.
    const std::vector<TTreeNode*> sel = list.selection();
    if (sel.empty())
        return false;
    std::vector<std::pair<QString, QVariantList>> steps;
    for (TTreeNode* n : sel) {
        QVariantList v{keyValue(project_code)};
        // keyColumns must be in the order of the placeholders that follow the project code.
        // ZC_XIAO_TYPE is a text kind and is bound unchanged; the other columns are keys and go
        // through keyValue.
        for (const QString& c : keyColumns)
            v << (c == QStringLiteral("ZC_XIAO_TYPE") ? QVariant(cell(list, n, c)) : keyValue(cell(list, n, c)));
        steps.push_back({sql, v});
    }
    // One failing line undoes the deletes before it, so the list keeps all the selected rows.
    if (!runAtomically(conn, steps))
        return false;
    TTreeUpdate update(list);
    for (auto it = sel.rbegin(); it != sel.rend(); ++it)
        list.remove(*it);
    return true;
}

}  // namespace

// Gives an empty string when the resource is free, or the message to show when it is not. Database
// errors are left to the caller.
QString TMainRCj::RcjInUse(db::Connection& conn, const QString& project_code, const QString& DE_NO,
                           const QString& XIAO_CODE, const QString& xiao_type)
{
    std::vector<UseCheck> checks;
    // Only these three kinds are looked for in machine compositions. With the nine quota checks, a
    // material gets 11 checks, labour 10 and a machine 9.
    if (xiao_type == QStringLiteral("RG") || xiao_type == QStringLiteral("CL") || xiao_type == QStringLiteral("JSX"))
        checks.push_back(kMachine);
    if (xiao_type == QStringLiteral("CL"))
        checks.push_back(kMix);
    for (const UseCheck& c : kQuotaChecks)
        checks.push_back(c);
    for (const UseCheck& c : checks) {
        // The project comes first because its condition is put before the check's own; the kind,
        // where used, comes last.
        QVariantList v{keyValue(project_code), keyValue(DE_NO), keyValue(XIAO_CODE)};
        if (c.kind)
            v << xiao_type;
        const QString table = QString::fromUtf8(c.table);
        // The table and condition are constants of this file and are placed in the text; the key
        // itself is bound.
        const qint64 n = conn.scalar(QStringLiteral("select count(*) from %1 where PROJECT_CODE=? and %2")
                                         .arg(table, QString::fromUtf8(c.where)),
                                     v)
                             .toLongLong();
        // The first table with a hit ends the search, so the message names one table even if
        // several use the resource.
        if (n != 0)
            return QStringLiteral("已经被 %1 表使用，不能删除").arg(table);
    }
    return {};
}

bool TMainRCj::DelTreeRGNode(db::Connection& conn, TTreeList& TreeRG, const QString& Mde_no)
{
    // Labour is the one kind with the main quota guard; the other kinds leave the flag at false.
    return deleteResource(conn, TreeRG, QStringLiteral("RG"), Mde_no, true);
}
bool TMainRCj::DelTreeCLNode(db::Connection& conn, TTreeList& TreeCL)
{
    return deleteResource(conn, TreeCL, QStringLiteral("CL"));
}
bool TMainRCj::DelTreeJXNode(db::Connection& conn, TTreeList& TreeJX)
{
    return deleteResource(conn, TreeJX, QStringLiteral("JX"));
}
bool TMainRCj::DelTreehntNode(db::Connection& conn, TTreeList& TreeHNT)
{
    return deleteResource(conn, TreeHNT, QStringLiteral("HNT"));
}
bool TMainRCj::DelTreeQTNode(db::Connection& conn, TTreeList& TreeQT)
{
    return deleteResource(conn, TreeQT, QStringLiteral("QT"));
}
bool TMainRCj::DelTreeJSXNode(db::Connection& conn, TTreeList& TreeJSX)
{
    return deleteResource(conn, TreeJSX, QStringLiteral("JSX"));
}

bool TMainRCj::DelTreeHNTitemNode(db::Connection& conn, TTreeList& TreeHNTitem, const QString& project_code)
{
    // The column list repeats the order of the placeholders after project_code. Changing one means
    // changing the other.
    return deleteLines(conn, TreeHNTitem,
                       QStringLiteral("delete from 混凝土组成  where project_code=? and JP_NO=? and CL_DE_NO=? and "
                                      "CL_XIAO_CODE=?"),
                       {QStringLiteral("JP_NO"), QStringLiteral("CL_DE_NO"), QStringLiteral("CL_XIAO_CODE")},
                       project_code);
}

bool TMainRCj::DelTreeJXitemNode(db::Connection& conn, TTreeList& TreeJxitem, const QString& project_code)
{
    // The line's key includes the kind, as a machine can hold labour and a material with the same
    // de_no and xiao_code.
    return deleteLines(conn, TreeJxitem,
                       QStringLiteral("delete from 机械组成  where project_code=? and JX_DE_NO=? and JX_XIAO_CODE=? and "
                                      "ZC_DE_NO=? and ZC_XIAO_CODE=? and ZC_XIAO_TYPE=?"),
                       {QStringLiteral("JX_DE_NO"), QStringLiteral("JX_XIAO_CODE"), QStringLiteral("ZC_DE_NO"),
                        QStringLiteral("ZC_XIAO_CODE"), QStringLiteral("ZC_XIAO_TYPE")},
                       project_code);
}

// ---------------------------------------------------------------------------------------------
// Composition line edits

bool TMainRCj::TreeHNTitemSaveNode(db::Connection& conn, TTreeList* TreeHNT, TTreeList& TreeHNTitem,
                                   const QString& LEN_GLJ_预算价, const QString& editedColumn)
{
    // Saves in the order price, quantity, recalculation, refresh. The result tells only whether a
    // price was saved: a stored quantity alone still gives false.
    TTreeNode* n = TreeHNTitem.focused();
    if (!n)
        return false;
    // A blank project counts as 1, as it does in keyOf.
    const QString pc = cell(TreeHNTitem, n, QStringLiteral("project_code")).isEmpty()
                           ? QStringLiteral("1")
                           : cell(TreeHNTitem, n, QStringLiteral("project_code"));
    bool priced = false;
    // The price belongs to the material and not to this line, so it is passed on under the
    // material's key, and only when its cell was the one edited.
    if (editedColumn.compare(QStringLiteral("单价"), Qt::CaseInsensitive) == 0)
        priced = SaveYSJXJ(conn, cell(TreeHNTitem, n, QStringLiteral("单价")), cell(TreeHNTitem, n, QStringLiteral("单位")),
                           pc, cell(TreeHNTitem, n, QStringLiteral("CL_DE_NO")),
                           cell(TreeHNTitem, n, QStringLiteral("CL_XIAO_CODE")), QStringLiteral("CL"));
    QVariant qty;
    if (numberCell(QStringLiteral("数量"), cell(TreeHNTitem, n, QStringLiteral("数量")), qty))
        execShown(conn,
                  QStringLiteral("update 混凝土组成 set 数量=?,单位=? where project_code=? and JP_NO=? and CL_DE_NO=? "
                                 "and CL_XIAO_CODE=?"),
                  {qty, cell(TreeHNTitem, n, QStringLiteral("单位")), keyValue(pc),
                   keyValue(cell(TreeHNTitem, n, QStringLiteral("JP_NO"))),
                   keyValue(cell(TreeHNTitem, n, QStringLiteral("CL_DE_NO"))),
                   keyValue(cell(TreeHNTitem, n, QStringLiteral("CL_XIAO_CODE")))});
    else {
        // A refused quantity shows the stored one again (the line refresh keeps typed quantities).
        db::DataSet stored;
        // The typed text is replaced only when the read succeeds and the line exists; otherwise
        // the cell stays as typed.
        if (TPublicVar::GetDataSet(conn,
                                   QStringLiteral("select 数量 from 混凝土组成 where project_code=? and JP_NO=? and "
                                                  "CL_DE_NO=? and CL_XIAO_CODE=?"),
                                   &stored,
                                   {keyValue(pc), keyValue(cell(TreeHNTitem, n, QStringLiteral("JP_NO"))),
                                    keyValue(cell(TreeHNTitem, n, QStringLiteral("CL_DE_NO"))),
                                    keyValue(cell(TreeHNTitem, n, QStringLiteral("CL_XIAO_CODE")))}) &&
            !stored.isEmpty())
            n->setText(TreeHNTitem.col(QStringLiteral("数量")), db::toText(stored.value(0, 0)));
    }
    // Must come before the two refreshes, or they would show the figures from before this edit. A
    // blank or non-numeric LEN_GLJ_预算价 becomes 0 through toInt.
    CalcHNT(conn, pc, LEN_GLJ_预算价.trimmed().toInt());
    RefTreeHNTNode(conn, TreeHNT, pc);
    RefTreeHNTitemNode(conn, &TreeHNTitem, pc);
    return priced;
}

bool TMainRCj::TreeJxitemSaveNode(db::Connection& conn, TTreeList* TreeJX, TTreeList& TreeJxitem,
                                  const QString& LEN_GLJ_预算价, const QString& editedColumn)
{
    TTreeNode* n = TreeJxitem.focused();
    if (!n)
        return false;
    const QString pc = cell(TreeJxitem, n, QStringLiteral("project_code")).isEmpty()
                           ? QStringLiteral("1")
                           : cell(TreeJxitem, n, QStringLiteral("project_code"));
    const QString kind = cell(TreeJxitem, n, QStringLiteral("ZC_XIAO_TYPE"));
    bool priced = false;
    // Only labour and material prices are saved from a machine line. For another kind, such as
    // JSX, the edit is not passed on and the refresh at the end shows the stored price again.
    if (editedColumn.compare(QStringLiteral("单价"), Qt::CaseInsensitive) == 0 &&
        (kind == QStringLiteral("RG") || kind == QStringLiteral("CL")))
        priced = SaveYSJXJ(conn, cell(TreeJxitem, n, QStringLiteral("单价")), cell(TreeJxitem, n, QStringLiteral("单位")),
                           pc, cell(TreeJxitem, n, QStringLiteral("ZC_DE_NO")),
                           cell(TreeJxitem, n, QStringLiteral("ZC_XIAO_CODE")), kind);
    QVariant qty;
    // The update names the line by its full key, kind included, so a line with the same numbers
    // but another kind is not changed.
    if (numberCell(QStringLiteral("数量"), cell(TreeJxitem, n, QStringLiteral("数量")), qty))
        execShown(conn,
                  QStringLiteral("update 机械组成 set 数量=?,单位=? where project_code=? and JX_DE_NO=? and "
                                 "JX_XIAO_CODE=? and zc_de_no=? and zc_xiao_code=? and ZC_XIAO_TYPE=?"),
                  {qty, cell(TreeJxitem, n, QStringLiteral("单位")), keyValue(pc),
                   keyValue(cell(TreeJxitem, n, QStringLiteral("JX_DE_NO"))),
                   keyValue(cell(TreeJxitem, n, QStringLiteral("JX_XIAO_CODE"))),
                   keyValue(cell(TreeJxitem, n, QStringLiteral("ZC_DE_NO"))),
                   keyValue(cell(TreeJxitem, n, QStringLiteral("ZC_XIAO_CODE"))), kind});
    // Runs before the refreshes for the same reason as CalcHNT does for a mix: they read back what
    // has been recalculated.
    CalcJX(conn, pc, 1.0, LEN_GLJ_预算价.trimmed().toInt());
    RefTreejxNode(conn, TreeJX, pc);
    // The machine line is read again whole, so a refused quantity shows the stored one.
    RefTreejxitemNode(conn, &TreeJxitem, pc);
    // As with the mix line, this reports the price and not the quantity.
    return priced;
}

// ---------------------------------------------------------------------------------------------
// New composition lines

namespace {

// Inserts the composition line of each pick that the table does not hold yet (keyOf gives the
// bound key, existsSql counts rows with that key, insertSql takes the key and the unit), all in
// one transaction. The number of lines added; 0 with the failure shown.
int AddCompositionLines(db::Connection& conn, const AryPRCJ& picked,
                        const std::function<QVariantList(const TRCJ&)>& keyOf, const QString& existsSql,
                        const QString& insertSql)
{
    int added = 0;
    try {
        db::Transaction t(conn);
        for (const TRCJ& r : picked) {
            const QVariantList key = keyOf(r);
            // The check runs inside the transaction and so sees lines inserted a moment ago. Picks
            // A, A and B, with B already stored, add one line: the second A and B are both
            // skipped.
            if (conn.scalar(existsSql, key).toLongLong() != 0)
                continue;
            // The same key serves the check and the insert, with the unit added at the end, so the
            // insert's columns must be the key columns in order and then 单位. No quantity is set
            // here.
            conn.exec(insertSql, key + QVariantList{r.单位});
            ++added;
        }
        t.commit();
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("添加"), e);
        // The count is dropped because the transaction was not committed: if the third insert
        // fails after two succeeded, the answer is 0 and not 2.
        return 0;
    }
    return added;
}

}  // namespace

int TMainRCj::AddJxitemLines(db::Connection& conn, const QString& project_code, const QString& JX_DE_NO,
                             const QString& JX_XIAO_CODE, const AryPRCJ& picked)
{
    return AddCompositionLines(
        conn, picked,
        [&](const TRCJ& r) {
            // Six key values: three for the machine and three for the picked resource. The unit
            // makes the seventh placeholder of the insert.
            return QVariantList{keyValue(project_code), keyValue(JX_DE_NO), keyValue(JX_XIAO_CODE),
                                keyValue(r.DE_NO),      keyValue(r.XIAO_CODE), r.xiao_type};
        },
        QStringLiteral("select count(*) from 机械组成  where project_code=? and JX_DE_NO=? and "
                       "JX_XIAO_CODE=? and ZC_DE_NO=? and ZC_XIAO_CODE=? and ZC_XIAO_TYPE=?"),
        QStringLiteral("Insert Into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,"
                       "ZC_XIAO_TYPE,单位)  values(?,?,?,?,?,?,?)"));
}

int TMainRCj::AddHNTitemLines(db::Connection& conn, const QString& project_code, const QString& JP_NO,
                              const AryPRCJ& picked)
{
    return AddCompositionLines(
        conn, picked,
        [&](const TRCJ& r) {
            // The pick's kind is not part of the key and is not stored. The line list joins on CL,
            // so a pick of another kind would not appear as itself; the picks have to be
            // materials.
            return QVariantList{keyValue(project_code), keyValue(JP_NO), keyValue(r.DE_NO), keyValue(r.XIAO_CODE)};
        },
        QStringLiteral("select count(*) from 混凝土组成  where project_code=? and JP_NO=? and "
                       "CL_DE_NO=? and CL_XIAO_CODE=?"),
        QStringLiteral("Insert Into 混凝土组成(project_code,JP_NO,CL_DE_NO,CL_XIAO_CODE,单位)  values(?,?,?,?,?)"));
}

void TMainRCj::ClearYLFCCS(db::Connection& conn, const QString& project_code)
{
    const QVariant pc = keyValue(project_code);
    try {
        db::Transaction t(conn);
        // The road fee item is found by its kind, its 类三 class in leibie and a name containing 养,
        // not by a fixed code.
        const db::DataSet item = conn.query(
            QStringLiteral("select de_no,xiao_code  from 人材机代码  where  project_code=? and  xiao_type='JSX' and 名称 "
                           "like '%养%' and leibie='三类费' "),
            {pc});
        // Removes the item's lines from all machines of the project; the item's own row in 人材机代码
        // stays. With no such item this step is skipped and the setting below is still cleared.
        if (!item.isEmpty())
            conn.exec(QStringLiteral("delete  from  机械组成  where project_code=? and zc_de_no=? and zc_xiao_code=? and "
                                     "zc_xiao_type='JSX' "),
                      {pc, item.value(0, QStringLiteral("de_no")), item.value(0, QStringLiteral("xiao_code"))});
        conn.exec(QStringLiteral("update 费率参数设定值 set 养路费文件='' where project_code=?"), {pc});
        // The lines and the setting change together or not at all. The machines' stored totals are
        // not recalculated here.
        t.commit();
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("清除车船使用费"), e);
    }
}
