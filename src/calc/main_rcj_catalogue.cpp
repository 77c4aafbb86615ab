// The base-price page's catalogue: kind lists filled into headless lists, composition lines,
// row refreshes, the where-used tree, blank rows and the write-back of edited rows. Every
// value is bound; a list is filled by one query.

#include "main_rcj.h"

#include "items_sql.h"
#include "main_rcj_rows.h"
#include "message_box.h"
#include "money.h"
#include "numfmt.h"
#include "price_sql.h"
#include "public_var.h"
#include "tree_list.h"

#include <QHash>
#include <cmath>

using pricecalc::keyValue;
using namespace rcjrows;

namespace {

// A failed query is shown here and comes back as an empty data set, so callers cannot tell a
// failure from no rows: the refreshes below treat both as nothing to write and leave the row as it
// stands.
db::DataSet rows(db::Connection& conn, const QString& sql, const QVariantList& params)
{
    try {
        return conn.query(sql, params);
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("读取人材机"), e, sql, params);
        return {};
    }
}

// Binds the project code first and the kind second. It ends after the where clause so that a
// caller can append its order by.
const QString kAll = QStringLiteral("select a.* from 人材机代码 a where a.project_code=? and a.xiao_type=?");

// Sets the cells of node named by columns from row 0 of ds (where the list has them).
void setCells(TTreeList& list, TTreeNode* node, const db::DataSet& ds, const QStringList& columns)
{
    for (const QString& c : columns) {
        const int lc = list.columnIndex(c);
        // A name missing from the list or from the data set is skipped, so a caller may pass more
        // columns than the list shows. Row 0 is read unchecked, which is why the callers test
        // isEmpty() first.
        if (lc >= 0 && ds.hasField(c))
            node->setText(lc, db::toText(ds.value(0, c)));
    }
}

// Runs one statement; a failure is told (its statement to the log).
bool execShown(db::Connection& conn, const QString& sql, const QVariantList& params)
{
    // AddTreeRGNode and AddBlankRcj rely on the result: they go on to show or return the new row
    // only after true.
    try {
        conn.exec(sql, params);
        return true;
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("修改人材机"), e, sql, params);
        return false;
    }
}

}  // namespace

namespace rcjrows {

// A column the list lacks and a null node both give an empty string, so the result cannot tell a
// missing column from a blank cell.
QString cell(const TTreeList& list, const TTreeNode* node, const QString& column)
{
    const int c = list.columnIndex(column);
    return c >= 0 && node ? node->text(c) : QString();
}

// The key comes from the row's own cells, while the kind comes from the caller. A CL row with a
// blank project, de_no -1 and xiao_code 57 gives the key 1, -1, 57, CL.
TRcjKey keyOf(const TTreeList& list, const TTreeNode* node, const QString& xiao_type)
{
    TRcjKey k;
    k.project_code = cell(list, node, QStringLiteral("project_code"));
    // Trimming serves the test only: a project code that is not blank is kept exactly as the cell
    // holds it.
    if (k.project_code.trimmed().isEmpty())
        k.project_code = QStringLiteral("1");
    k.de_no = cell(list, node, QStringLiteral("de_no"));
    k.xiao_code = cell(list, node, QStringLiteral("xiao_code"));
    k.xiao_type = xiao_type;
    return k;
}

// Turns typed text into the value to bind and tells the user when it is refused. The partner goes
// on to the amount check; saveRow passes the row's 消耗量 for it.
bool numberCell(const QString& caption, const QString& text, QVariant& value, double partner)
{
    bool ok = true;
    // The value is written before the amount is checked, so a caller may use it only after a true
    // result.
    value = items::number(text, &ok);
    // Text that did not parse but counts as too large takes the amount check as well, with
    // HUGE_VAL for its value, so it is judged as an amount and does not get the "not a valid
    // number" message below.
    if (ok || TMoney::TooLarge(text))
        return TMoney::CheckTypedAmount(caption, ok ? value.toDouble() : HUGE_VAL, partner, kAmountPlaces);
    TMessageBox::ShowMessage(caption + QStringLiteral("：“") + text.trimmed() + QStringLiteral("”不是有效的数字，未保存"));
    return false;
}

// Puts the stored row back over the typed one. It covers the columns the list shares with the
// table, so other unsaved edits in the same row are replaced along with the refused cell.
void restoreRcjRow(db::Connection& conn, TTreeList& list, TTreeNode* node, const TRcjKey& k)
{
    const db::DataSet ds = rows(conn,
                                QStringLiteral("select * from 人材机代码 where project_code=? and de_no=? and "
                                               "xiao_code=? and xiao_type=?"),
                                {keyValue(k.project_code), keyValue(k.de_no), keyValue(k.xiao_code), k.xiao_type});
    // With no stored row, or after a failed read, the typed cells stay.
    if (ds.isEmpty())
        return;
    QStringList cols = ds.columns();
    // The project_code cell keeps what it had; where that is blank, keyOf goes on reading it as 1.
    cols.removeAll(QStringLiteral("project_code"));
    setCells(list, node, ds, cols);
}

}  // namespace rcjrows

// ---------------------------------------------------------------------------------------------
// Kind lists

void TMainRCj::AddTreeRG(db::Connection& conn, const QString& project_code, TTreeList& list, bool FonlyUse)
{
    // The overload without a list runs the query and this one only fills the list, so both give
    // the same rows in the same order. The other kinds are paired in the same way.
    items::fillGrid(list, AddTreeRG(conn, project_code, FonlyUse), true);
}

void TMainRCj::AddTreeCL(db::Connection& conn, const QString& project_code, const QString& FindTxt, TTreeList& list,
                         bool FonlyUse)
{
    items::fillGrid(list, AddTreeCL(conn, project_code, FindTxt, FonlyUse), true);
}

db::DataSet TMainRCj::AddTreeJX(db::Connection& conn, const QString& project_code, bool FonlyUse)
{
    // Both queries below bind the project and then the kind, so one parameter list serves either.
    const QVariantList p{keyValue(project_code), QStringLiteral("JX")};
    if (!FonlyUse)
        return rows(conn, kAll + QStringLiteral(" order by a.编号"), p);
    // The join yields one row for each quota line that uses the machine; distinct folds them. A
    // machine on three quota lines is listed once, not three times. All four key columns are
    // joined because xiao_code alone does not identify a resource.
    return rows(conn,
                QStringLiteral("select distinct a.* from 人材机代码 a inner join 清单定额人材机 b on "
                               "(a.project_code=b.project_code and a.de_no=b.de_no and a.xiao_code=b.xiao_code and "
                               "a.xiao_type=b.xiao_type) where a.project_code=? and a.xiao_type=? order by a.编号"),
                p);
}

void TMainRCj::AddTreeJX(db::Connection& conn, const QString& project_code, TTreeList& list, bool FonlyUse)
{
    items::fillGrid(list, AddTreeJX(conn, project_code, FonlyUse), true);
}

void TMainRCj::AddTreeHNT(db::Connection& conn, const QString& project_code, TTreeList& list, bool FonlyUse)
{
    items::fillGrid(list, AddTreeHNT(conn, project_code, FonlyUse), true);
}

// This kind has no used-only variant: the project's QT rows are all listed, whether a quota line
// uses them or not.
db::DataSet TMainRCj::AddTreeQT(db::Connection& conn, const QString& project_code)
{
    return rows(conn, kAll + QStringLiteral(" order by a.编号"), {keyValue(project_code), QStringLiteral("QT")});
}

void TMainRCj::AddTreeQT(db::Connection& conn, const QString& project_code, TTreeList& list)
{
    items::fillGrid(list, AddTreeQT(conn, project_code), true);
}

void TMainRCj::AddTreeJSX(db::Connection& conn, const QString& project_code, TTreeList& list)
{
    items::fillGrid(list, AddTreeJSX(conn, project_code), true);
}

// ---------------------------------------------------------------------------------------------
// Compositions

namespace {

// 编号 and 名称 come from the resource's own row, while quantity, unit, price and total come from the
// composition line. The inner join hides a line whose resource row is gone. The text ends inside
// the where clause, so callers can append an order by or further conditions.
const QString kJxitemSelect = QStringLiteral(
    "select b.project_code,b.JX_DE_NO,b.JX_XIAO_CODE,b.ZC_DE_NO,b.ZC_XIAO_CODE,b.ZC_XIAO_TYPE,b.数量,a.编号,a.名称,"
    "b.单位,b.单价,b.合价 from 机械组成 b inner join 人材机代码 a on (a.project_code=b.project_code and "
    "a.de_no=b.ZC_DE_NO and a.xiao_code=b.ZC_XIAO_CODE and a.xiao_type=b.ZC_XIAO_TYPE) where b.project_code=? and "
    "b.JX_DE_NO=? and b.JX_XIAO_CODE=?");

// A line here stores no kind for its material, so the join fixes it to CL. JP_NO is the xiao_code
// of the mix, as the join in AddRcjQx shows, so project and JP_NO are enough to select a mix's
// lines.
const QString kHNTitemSelect = QStringLiteral(
    "select b.project_code,b.JP_NO,b.CL_DE_NO,b.CL_XIAO_CODE,b.数量,a.编号,a.名称,b.单位,b.单价,b.合价 from 混凝土组成 b "
    "inner join 人材机代码 a on (a.project_code=b.project_code and a.de_no=b.CL_DE_NO and "
    "a.xiao_code=b.CL_XIAO_CODE and a.xiao_type='CL') where b.project_code=? and b.JP_NO=?");

}  // namespace

void TMainRCj::AddTreeJxitem(db::Connection& conn, const QString& project_code, const QString& JX_DE_NO,
                             const QString& JX_XIAO_CODE, TTreeList& list)
{
    // The three bound values follow the placeholders of kJxitemSelect: project, then the machine's
    // de_no and xiao_code.
    items::fillGrid(list,
                    rows(conn, kJxitemSelect + QStringLiteral(" order by a.编号"),
                         {keyValue(project_code), keyValue(JX_DE_NO), keyValue(JX_XIAO_CODE)}),
                    false);
}

void TMainRCj::AddTreeHNTitem(db::Connection& conn, const QString& project_code, const QString& JP_NO,
                              TTreeList& list)
{
    items::fillGrid(list,
                    rows(conn, kHNTitemSelect + QStringLiteral(" order by a.编号"),
                         {keyValue(project_code), keyValue(JP_NO)}),
                    false);
}

// Shows the focused machine's stored figures again, for instance after TreeJxitemSaveNode has had
// them recalculated. A null list or one without a focused row is accepted and skipped.
void TMainRCj::RefTreejxNode(db::Connection& conn, TTreeList* list, const QString& project_code)
{
    if (!list || !list->focused())
        return;
    TTreeNode* n = list->focused();
    // The project comes from the argument and the rest of the key from the row's cells, so the
    // list must carry de_no and xiao_code.
    const db::DataSet ds = rows(conn,
                                QStringLiteral("select * from 人材机代码 where project_code=? and de_no=? and "
                                               "xiao_code=? and xiao_type='JX'"),
                                {keyValue(project_code), keyValue(cell(*list, n, QStringLiteral("de_no"))),
                                 keyValue(cell(*list, n, QStringLiteral("xiao_code")))});
    // The key columns are left out of the names below, so the row still points at the same record
    // afterwards.
    if (!ds.isEmpty())
        setCells(*list, n, ds,
                 {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("型号规格"), QStringLiteral("单位"),
                  QStringLiteral("预算价"), QStringLiteral("消耗量"), QStringLiteral("不变费合计"),
                  QStringLiteral("机械工合计"), QStringLiteral("动力燃料合计"), QStringLiteral("养路费"),
                  QStringLiteral("可变费合计"), QStringLiteral("备注"), QStringLiteral("计算")});
}

// Works as RefTreejxNode does, for a mix. Only the four columns named below are rewritten;
// whatever was typed in another cell, such as 备注, stays.
void TMainRCj::RefTreeHNTNode(db::Connection& conn, TTreeList* list, const QString& project_code)
{
    if (!list || !list->focused())
        return;
    TTreeNode* n = list->focused();
    const db::DataSet ds = rows(conn,
                                QStringLiteral("select * from 人材机代码 where project_code=? and de_no=? and "
                                               "xiao_code=? and xiao_type='HNT'"),
                                {keyValue(project_code), keyValue(cell(*list, n, QStringLiteral("de_no"))),
                                 keyValue(cell(*list, n, QStringLiteral("xiao_code")))});
    if (!ds.isEmpty())
        setCells(*list, n, ds,
                 {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("单位"), QStringLiteral("预算价")});
}

void TMainRCj::RefTreejxitemNode(db::Connection& conn, TTreeList* list, const QString& project_code)
{
    if (!list || !list->focused())
        return;
    TTreeNode* n = list->focused();
    // The added conditions narrow the machine's line list to the focused line. Their three values
    // must come last, after the three of kJxitemSelect. ZC_XIAO_TYPE is a text kind, so it is
    // bound as it stands and not through keyValue.
    const db::DataSet ds = rows(conn, kJxitemSelect + QStringLiteral(" and b.ZC_DE_NO=? and b.ZC_XIAO_CODE=? and b.ZC_XIAO_TYPE=?"),
                                {keyValue(project_code), keyValue(cell(*list, n, QStringLiteral("JX_DE_NO"))),
                                 keyValue(cell(*list, n, QStringLiteral("JX_XIAO_CODE"))),
                                 keyValue(cell(*list, n, QStringLiteral("ZC_DE_NO"))),
                                 keyValue(cell(*list, n, QStringLiteral("ZC_XIAO_CODE"))),
                                 cell(*list, n, QStringLiteral("ZC_XIAO_TYPE"))});
    // 数量 is among these columns, so a typed quantity that was not saved gives way to the stored
    // one.
    if (!ds.isEmpty())
        setCells(*list, n, ds,
                 {QStringLiteral("数量"), QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("单位"),
                  QStringLiteral("单价"), QStringLiteral("合价")});
}

// Unlike the machine version, this leaves 数量 and 单位 alone. TreeHNTitemSaveNode depends on knowing
// that and puts a refused quantity back itself.
void TMainRCj::RefTreeHNTitemNode(db::Connection& conn, TTreeList* list, const QString& project_code)
{
    if (!list || !list->focused())
        return;
    TTreeNode* n = list->focused();
    const db::DataSet ds = rows(conn, kHNTitemSelect + QStringLiteral(" and b.CL_DE_NO=? and b.CL_XIAO_CODE=?"),
                                {keyValue(project_code), keyValue(cell(*list, n, QStringLiteral("JP_NO"))),
                                 keyValue(cell(*list, n, QStringLiteral("CL_DE_NO"))),
                                 keyValue(cell(*list, n, QStringLiteral("CL_XIAO_CODE")))});
    // An empty result leaves the line as it is: the line or its material row is gone, or the read
    // failed.
    if (!ds.isEmpty())
        setCells(*list, n, ds,
                 {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("单价"), QStringLiteral("合价")});
}

// ---------------------------------------------------------------------------------------------
// Where-used

void TMainRCj::AddRcjQx(db::Connection& conn, TTreeList& TreeQX, const QString& project_code, const QString& DE_NO,
                        const QString& XIAO_CODE, const QString& xiao_type)
{
    // Lives until the function returns, so clearing, filling and expanding the tree fall within
    // one update.
    TTreeUpdate update(TreeQX);
    TreeQX.clear();
    const QVariant pc = keyValue(project_code), de = keyValue(DE_NO), xc = keyValue(XIAO_CODE);

    // The using bills and all their ancestors, in one statement: a recursive walk up the
    // PARENT_ID chain replaces one statement per level, so deep trees lose nothing.
    {
        // 材料去向清单 is a work table emptied without a condition: it holds the bills of one resource
        // at a time and is rebuilt on each call. The block ends before the table is read back.
        pricecalc::Batch batch(conn, QStringLiteral("添加人材机"));
        batch.exec(QStringLiteral("delete from 材料去向清单 "));
        // The seed is the bills whose quota lines use the resource. With bill 12 under 5 and 5
        // under -1, the walk gives 12, then 5, and stops because -1 is excluded. Union, not union
        // all, keeps an ancestor shared by several bills once and ends the walk if parents form a
        // loop. The project is bound three times, once for each table read.
        batch.exec(QStringLiteral(
                       "insert into 材料去向清单(ITEM_CODE,PARENT_ID,编号,名称,ORDER_ID) "
                       "with recursive up(code) as (select distinct a.ITEM_CODE from 清单定额人材机 a "
                       "where a.project_code=? and a.de_no=? and a.xiao_code=? and a.xiao_type=? "
                       "union select p.PARENT_ID from 项目清单表 p inner join up on p.ITEM_CODE=up.code "
                       "where p.project_code=? and p.PARENT_ID<>-1) "
                       "select ITEM_CODE,PARENT_ID,编号,名称,ORDER_ID from 项目清单表 "
                       "where project_code=? and ITEM_CODE in (select code from up)"),
                   {pc, de, xc, xiao_type, pc, pc});
    }

    const int cDe = TreeQX.col(QStringLiteral("DE_NO")), cXc = TreeQX.col(QStringLiteral("XIAO_CODE")),
              cKind = TreeQX.col(QStringLiteral("类别")), cItem = TreeQX.col(QStringLiteral("ITEM_CODE")),
              cId = TreeQX.col(QStringLiteral("ID")), cNo = TreeQX.col(QStringLiteral("编号")),
              cName = TreeQX.col(QStringLiteral("名称"));
    // The parameters de and xc hide the bound values of the same names outside: in here they are
    // cell texts. Setting all seven cells each time lets a reader tell the row's sort and key from
    // the row alone.
    auto write = [&](TTreeNode* n, const QString& de, const QString& xc, const QString& kind, const QString& item,
                     const QString& id, const QString& no, const QString& name) {
        n->setText(cDe, de);
        n->setText(cXc, xc);
        n->setText(cKind, kind);
        n->setText(cItem, item);
        n->setText(cId, id);
        n->setText(cNo, no);
        n->setText(cName, name);
    };
    // Serves two purposes: it is the PARENT_ID of a top bill, and it fills key cells that do not
    // apply to a row. Bill rows carry it in DE_NO, XIAO_CODE and ID, quota rows in DE_NO and
    // XIAO_CODE, and machine or mix rows in ITEM_CODE and ID.
    const QString m1 = QStringLiteral("-1");

    // Bill rows: the parent is found through a map from ITEM_CODE to its node.
    QHash<QString, TTreeNode*> bills;
    // A parent has to come before its children in ORDER_ID, because the map only knows the bills
    // already added.
    const db::DataSet b = rows(conn, QStringLiteral("select * from 材料去向清单 order by ORDER_ID"), {});
    for (int r = 0; r < b.rowCount(); ++r) {
        const QString parent = b.text(r, QStringLiteral("PARENT_ID"));
        // A parent not in the map gives a null pointer, the same as for a top bill.
        TTreeNode* p = parent == m1 ? nullptr : bills.value(parent);
        TTreeNode* n = TreeQX.add(p);
        const QString item = b.text(r, QStringLiteral("ITEM_CODE"));
        write(n, m1, m1, QStringLiteral("清单"), item, m1, b.text(r, QStringLiteral("编号")),
              b.text(r, QStringLiteral("名称")));
        // Kept after this loop as well: the quota rows below find their bill by the same ITEM_CODE
        // text.
        bills.insert(item, n);
    }

    // A quota that holds the resource on several lines joins several times; distinct leaves one
    // row for it.
    const db::DataSet q = rows(
        conn,
        QStringLiteral("select distinct c.ITEM_CODE,c.ID,c.定额编号,c.定额名称,c.ORDER_ID from 清单定额表 c inner join "
                       "清单定额人材机 a on (a.project_code=c.project_code and a.ITEM_CODE=c.ITEM_CODE and a.ID=c.ID) "
                       "where c.project_code=? and a.de_no=? and a.xiao_code=? and a.xiao_type=? order by c.ORDER_ID"),
        {pc, de, xc, xiao_type});
    for (int r = 0; r < q.rowCount(); ++r) {
        const QString item = q.text(r, QStringLiteral("ITEM_CODE"));
        TTreeNode* n = TreeQX.add(bills.value(item));
        write(n, m1, m1, QStringLiteral("定额"), item, q.text(r, QStringLiteral("ID")),
              q.text(r, QStringLiteral("定额编号")), q.text(r, QStringLiteral("定额名称")));
    }

    // Adds a caption row with its users below it, and nothing at all when there are none, so no
    // empty heading appears. The caption's key cells are left blank, which sets it apart from the
    // rows that use -1.
    auto group = [&](const db::DataSet& ds, const QString& groupKind, const QString& caption, const QString& kind) {
        if (ds.isEmpty())
            return;
        TTreeNode* g = TreeQX.add();
        write(g, {}, {}, groupKind, {}, {}, {}, caption);
        for (int r = 0; r < ds.rowCount(); ++r)
            write(TreeQX.add(g), ds.text(r, QStringLiteral("de_no")), ds.text(r, QStringLiteral("xiao_code")), kind, m1,
                  m1, ds.text(r, QStringLiteral("编号")), ds.text(r, QStringLiteral("名称")));
    };
    // Runs for any kind, since the line stores ZC_XIAO_TYPE and the query compares it. A kind that
    // is in no machine gives no rows and so no group.
    group(rows(conn,
               QStringLiteral("select distinct a.de_no,a.xiao_code,a.编号,a.名称 from 人材机代码 a inner join 机械组成 b "
                              "on (a.project_code=b.project_code and a.de_no=b.JX_DE_NO and a.xiao_code=b.JX_XIAO_CODE) "
                              "where a.project_code=? and a.xiao_type='JX' and b.ZC_DE_NO=? and b.ZC_XIAO_CODE=? and "
                              "b.ZC_XIAO_TYPE=? order by a.编号"),
               {pc, de, xc, xiao_type}),
          QStringLiteral("机械1"), QStringLiteral("机械"), QStringLiteral("机械"));
    // 混凝土组成 has no kind to compare. Without this test, a labour row with the same de_no and
    // xiao_code as a material would be shown that material's mixes.
    if (xiao_type == QStringLiteral("CL"))
        group(rows(conn,
                   QStringLiteral("select distinct a.de_no,a.xiao_code,a.编号,a.名称 from 人材机代码 a inner join "
                                  "混凝土组成 b on (a.project_code=b.project_code and a.xiao_code=b.JP_NO) where "
                                  "a.project_code=? and a.de_no=-1 and a.xiao_type='HNT' and b.CL_DE_NO=? and "
                                  "b.CL_XIAO_CODE=? order by a.编号"),
                   {pc, de, xc}),
              QStringLiteral("混凝土1"), QStringLiteral("混凝土"), QStringLiteral("混凝土"));

    TreeQX.fullExpand();
    // A resource that nothing uses leaves the tree empty, so there may be no first row to focus.
    if (TreeQX.first())
        TreeQX.setFocused(TreeQX.first());
}

// ---------------------------------------------------------------------------------------------
// New rows

QString TMainRCj::AddBlankRcj(db::Connection& conn, const QString& project_code, const QString& xiao_type)
{
    const QVariant pc = keyValue(project_code);
    qint64 code = 0;
    try {
        // The condition names the project but no kind, so the number is taken over all kinds
        // together. AddTreeRGNode counts within RG only.
        code = TPublicVar::getMaxID(conn, QStringLiteral("人材机代码"), QStringLiteral("xiao_code"),
                                    QStringLiteral(" where project_code=?"), {pc});
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("添加人材机"), e);
        return {};
    }
    // Only the key is stored. The de_no of -1 marks a row that belongs to no quota; the user fills
    // in the rest and the save methods write it.
    if (!execShown(conn,
                   QStringLiteral("insert into 人材机代码(project_code,de_no,xiao_code,xiao_type) values(?,-1,?,?)"),
                   {pc, code, xiao_type}))
        return {};
    // Gives the new xiao_code so the caller can find the row; an empty string means that the
    // failure has already been shown.
    return QString::number(code);
}

void TMainRCj::AddTreeRGNode(db::Connection& conn, TTreeList& TreeRG, const QString& project_code)
{
    const QVariant pc = keyValue(project_code);
    qint64 code = 0;
    try {
        // Numbers run within labour alone, so a labour row and a material may share a xiao_code.
        // That is why the statements on this table must also compare xiao_type.
        code = TPublicVar::getMaxID(conn, QStringLiteral("人材机代码"), QStringLiteral("XIAO_CODE"),
                                    QStringLiteral(" WHERE PROJECT_CODE=? AND XIAO_TYPE='RG' "), {pc});
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("添加人工"), e);
        return;
    }
    if (!execShown(conn,
                   QStringLiteral("insert into 人材机代码(PROJECT_CODE,DE_NO,XIAO_CODE,XIAO_TYPE)  VALUES(?,-1,?,'RG' )"),
                   {pc, code}))
        return;
    // The list row comes after the insert has succeeded, so a failed insert leaves no row without
    // a record behind it.
    TTreeNode* n = TreeRG.add();
    // These four cells are the whole key. SaveTreeRGNode and DelTreeRGNode build theirs from the
    // row, so a new row can be edited or deleted without reloading the list.
    n->setText(TreeRG.col(QStringLiteral("PROJECT_CODE")), project_code);
    n->setText(TreeRG.col(QStringLiteral("DE_NO")), QStringLiteral("-1"));
    n->setText(TreeRG.col(QStringLiteral("XIAO_CODE")), QString::number(code));
    n->setText(TreeRG.col(QStringLiteral("XIAO_TYPE")), QStringLiteral("RG"));
    TreeRG.setFocused(n);
}

// ---------------------------------------------------------------------------------------------
// Write-backs

namespace {

// One update of the row's text columns and (with priceColumn) its price; the price cell must
// hold a number (empty is 0).
bool saveRow(db::Connection& conn, TTreeList& list, TTreeNode* node, const QString& kind, const QStringList& texts,
             const QString& priceColumn = {}, const QString& priceCaption = {})
{
    if (!node)
        return false;
    // Taken from the cells, so the update reaches the record the row was loaded from only while
    // its key cells are unchanged.
    const TRcjKey k = keyOf(list, node, kind);
    QString sql = QStringLiteral("update 人材机代码 set ");
    QVariantList v;
    QStringList sets;
    // Names and values are added in step, because the placeholders are bound by position. The
    // names go into the SQL text itself, so they must be fixed column names and not input.
    for (const QString& c : texts) {
        sets << c + QStringLiteral("=?");
        // A column the list does not have reads as empty and would be stored as empty, so texts
        // may name only columns that the list carries.
        v << cell(list, node, c);
    }
    if (!priceColumn.isEmpty()) {
        QVariant price;
        // The price is checked before anything is written. A refusal therefore saves none of the
        // row, and restoreRcjRow also takes back text edits made with it.
        if (!numberCell(priceCaption, cell(list, node, priceColumn), price,
                        TPublicVar::StrToFloat(cell(list, node, QStringLiteral("消耗量"))))) {
            restoreRcjRow(conn, list, node, k);
            return false;
        }
        sets << priceColumn + QStringLiteral("=?");
        v << price;
    }
    // For labour this gives four text columns and 预算价, then the four key columns: nine
    // placeholders, filled by nine values in that order.
    sql += sets.join(QLatin1Char(',')) +
           QStringLiteral(" where project_code=? and de_no=? and xiao_code=? and xiao_type=?");
    v << keyValue(k.project_code) << keyValue(k.de_no) << keyValue(k.xiao_code) << kind;
    return execShown(conn, sql, v);
}

}  // namespace

bool TMainRCj::SaveTreeRGNode(db::Connection& conn, TTreeList& TreeRG, TTreeNode* Node)
{
    return saveRow(conn, TreeRG, Node, QStringLiteral("RG"),
                   {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("单位"), QStringLiteral("备注")},
                   QStringLiteral("预算价"), QStringLiteral("预算价"));
}

bool TMainRCj::SaveTreeCLNode(db::Connection& conn, TTreeList& TreeCL, TTreeNode* Node)
{
    return saveRow(conn, TreeCL, Node, QStringLiteral("CL"),
                   {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("型号规格"), QStringLiteral("单位"),
                    QStringLiteral("主材"), QStringLiteral("备注"), QStringLiteral("计算"), QStringLiteral("材料类别")},
                   QStringLiteral("预算价"), QStringLiteral("预算价"));
}

bool TMainRCj::SaveTreeJXNode(db::Connection& conn, TTreeList& TreeJX, TTreeNode* Node)
{
    // The machine's price comes from its composition: it is not written here.
    return saveRow(conn, TreeJX, Node, QStringLiteral("JX"),
                   {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("型号规格"), QStringLiteral("单位"),
                    QStringLiteral("备注"), QStringLiteral("计算")});
}

bool TMainRCj::SaveTreeHNTNode(db::Connection& conn, TTreeList& TreeHNT, TTreeNode* Node)
{
    return saveRow(conn, TreeHNT, Node, QStringLiteral("HNT"),
                   {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("单位"), QStringLiteral("备注")},
                   QStringLiteral("预算价"), QStringLiteral("预算价"));
}

bool TMainRCj::SaveTreeQTNode(db::Connection& conn, TTreeList& TreeQT, TTreeNode* Node)
{
    // No price column is passed, so the number check is skipped and JISHU is written as the text
    // typed.
    return saveRow(conn, TreeQT, Node, QStringLiteral("QT"),
                   {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("单位"), QStringLiteral("GUISHU"),
                    QStringLiteral("JISHU")});
}

bool TMainRCj::SaveTreeJSXNode(db::Connection& conn, TTreeList& TreeJSX, TTreeNode* Node)
{
    // The value is stored in 预算价 like the other prices, but a refusal names it 系数.
    return saveRow(conn, TreeJSX, Node, QStringLiteral("JSX"),
                   {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("单位"), QStringLiteral("LEIBIE")},
                   QStringLiteral("预算价"), QStringLiteral("系数"));
}
