// A material's price build-up: its twelve fields, its source-price lines (材料原价计算) and its
// freight lines (材料运杂费计算表). Lines are stored before they are shown, typed numbers are
// checked, and a delete commits before its row goes.

#include "main_rcj.h"

#include "items_sql.h"
#include "main_rcj_rows.h"
#include "message_box.h"
#include "numfmt.h"
#include "price_sql.h"
#include "public_var.h"
#include "tree_list.h"

using pricecalc::keyValue;
using namespace rcjrows;

namespace {

QString pcOf(const TTreeList& list, const TTreeNode* n)
{
    const QString pc = cell(list, n, QStringLiteral("PROJECT_CODE"));
    return pc.trimmed().isEmpty() ? QStringLiteral("1") : pc;
}

QVariantList lineKey(const TTreeList& list, const TTreeNode* n, const QString& project_code)
{
    return {keyValue(project_code), keyValue(cell(list, n, QStringLiteral("DE_NO"))),
            keyValue(cell(list, n, QStringLiteral("XIAO_CODE"))), keyValue(cell(list, n, QStringLiteral("ID")))};
}

const QString kYzfColumns = QStringLiteral(
    "project_code,DE_NO,XIAO_CODE,ID,起迄地点,运输工具,单位运价,运距,装卸单价,装卸次数,其他费用,运价增加率,权重,ORDER_ID");
const QString kYjColumns = QStringLiteral("project_code,DE_NO,XIAO_CODE,ID,供应地点,供应价格,权重");

// The stored values of one line, into its row.
void reloadLine(db::Connection& conn, TTreeList& list, TTreeNode* n, const QString& table, const QString& columns,
                const QString& project_code)
{
    try {
        const db::DataSet ds = conn.query(QStringLiteral("select %1 from %2 where project_code=? and DE_NO=? and "
                                                         "XIAO_CODE=? and ID=?")
                                              .arg(columns, table),
                                          lineKey(list, n, project_code));
        if (ds.isEmpty())
            return;
        for (const QString& c : ds.columns())
            if (list.columnIndex(c) >= 0)
                n->setText(list.col(c), db::toText(ds.value(0, c)));
    } catch (const db::Error&) {
    }
}

// A new line: stored first, then added to the list and focused. ID and ORDER_ID both follow
// the material's largest, so two lines never share an order.
void addLine(db::Connection& conn, const QString& project_code, const QString& DE_NO, const QString& XIAO_CODE,
             TTreeList& list, const QString& table, const QString& insert, const QVariantList& extra,
             const QStringList& cellNames, const QStringList& cellValues)
{
    if (DE_NO.trimmed().isEmpty())
        return;
    const QVariantList key{keyValue(project_code), keyValue(DE_NO), keyValue(XIAO_CODE)};
    qint64 id = 0, order = 0;
    try {
        const db::DataSet ds = conn.query(
            QStringLiteral("select ifnull(max(ID),0)+1 as id,ifnull(max(ORDER_ID),-1)+1 as ord from %1 where "
                           "project_code=? and DE_NO=? and XIAO_CODE=?")
                .arg(table),
            key);
        id = ds.value(0, QStringLiteral("id")).toLongLong();
        order = ds.value(0, QStringLiteral("ord")).toLongLong();
        conn.exec(insert, key + QVariantList{id} + extra + QVariantList{order});
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("添加"), e);
        return;
    }
    TTreeNode* n = list.add();
    n->setText(list.col(QStringLiteral("PROJECT_CODE")), project_code);
    n->setText(list.col(QStringLiteral("DE_NO")), DE_NO);
    n->setText(list.col(QStringLiteral("XIAO_CODE")), XIAO_CODE);
    n->setText(list.col(QStringLiteral("ID")), QString::number(id));
    n->setText(list.col(QStringLiteral("ORDER_ID")), QString::number(order));
    for (int i = 0; i < cellNames.size(); ++i)
        n->setText(list.col(cellNames[i]), cellValues[i]);
    list.setFocused(n);
}

bool deleteLine(db::Connection& conn, TTreeList& list, TTreeNode* n, const QString& table, const QString& project_code)
{
    if (!n || TMessageBox::ShowYesNo(QStringLiteral("确定删除")) != MsgResult::Yes)
        return false;
    try {
        db::Transaction t(conn);
        conn.exec(QStringLiteral("delete from %1  where project_code=? and DE_NO=? and XIAO_CODE=? and ID=?").arg(table),
                  lineKey(list, n, project_code));
        t.commit();
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("删除"), e);
        return false;
    }
    list.remove(n);
    return true;
}

}  // namespace

const QStringList& TMainRCj::ClItemColumns()
{
    static const QStringList c{QStringLiteral("预算价"),         QStringLiteral("供应地点"),
                               QStringLiteral("原价"),           QStringLiteral("单位运费"),
                               QStringLiteral("单位毛重"),       QStringLiteral("装卸次数"),
                               QStringLiteral("每次装卸损耗率"), QStringLiteral("场外运输损耗率"),
                               QStringLiteral("场外运输损耗"),   QStringLiteral("采购及保管费率"),
                               QStringLiteral("采购及保管费"),   QStringLiteral("包装品回收价值")};
    return c;
}

void TMainRCj::ReloadClItem(db::Connection& conn, const QString& project_code, const QString& DE_NO,
                            const QString& XIAO_CODE, QStringList& editors)
{
    const QStringList& cols = ClItemColumns();
    editors = QStringList();
    for (int i = 0; i < cols.size(); ++i)
        editors << QString();
    db::DataSet ds;
    if (!TPublicVar::GetDataSet(conn,
                                QStringLiteral("select %1 from 人材机代码 where project_code=? and de_no=? and "
                                               "xiao_code=? and xiao_type='CL'")
                                    .arg(cols.join(QLatin1Char(','))),
                                &ds, {keyValue(project_code), keyValue(DE_NO), keyValue(XIAO_CODE)}) ||
        ds.isEmpty())
        return;
    for (int i = 0; i < cols.size(); ++i)
        editors[i] = db::toText(ds.value(0, cols[i]));
}

void TMainRCj::AddClItem(db::Connection& conn, const QString& project_code, const QString& DE_NO,
                         const QString& XIAO_CODE, QStringList& editors, TTreeList& TreeCLYZF, TTreeList& TreeCLYJ)
{
    ReloadClItem(conn, project_code, DE_NO, XIAO_CODE, editors);
    const QVariantList key{keyValue(project_code), keyValue(DE_NO), keyValue(XIAO_CODE)};
    items::fillGrid(conn, TreeCLYZF,
                    QStringLiteral("select %1 from 材料运杂费计算表 where project_code=? and DE_NO=? and XIAO_CODE=? "
                                   "order by ORDER_ID")
                        .arg(kYzfColumns),
                    key);
    items::fillGrid(conn, TreeCLYJ,
                    QStringLiteral("select %1 from 材料原价计算 where project_code=? and DE_NO=? and XIAO_CODE=? "
                                   "order by ORDER_ID")
                        .arg(kYjColumns),
                    key);
}

bool TMainRCj::SaveClField(db::Connection& conn, const QString& project_code, const QString& DE_NO,
                           const QString& XIAO_CODE, const QString& column, const QString& text)
{
    static const QStringList editable{QStringLiteral("原价"),           QStringLiteral("单位运费"),
                                      QStringLiteral("单位毛重"),       QStringLiteral("装卸次数"),
                                      QStringLiteral("每次装卸损耗率"), QStringLiteral("场外运输损耗率"),
                                      QStringLiteral("采购及保管费率"), QStringLiteral("包装品回收价值")};
    if (!editable.contains(column))
        return false;
    QVariant v;
    if (!numberCell(column, text, v))
        return false;
    return TPublicVar::ExeCuteSQL(conn,
                                  QStringLiteral("update 人材机代码 set %1=? where project_code=? and de_no=? and "
                                                 "xiao_code=? and xiao_type='CL' ")
                                      .arg(column),
                                  {v, keyValue(project_code), keyValue(DE_NO), keyValue(XIAO_CODE)});
}

void TMainRCj::AddClYJ(db::Connection& conn, const QString& project_code, const QString& DE_NO,
                       const QString& XIAO_CODE, TTreeList& TreeCLYJ)
{
    addLine(conn, project_code, DE_NO, XIAO_CODE, TreeCLYJ, QStringLiteral("材料原价计算"),
            QStringLiteral("insert into 材料原价计算(project_code,de_no,XIAO_CODE,ID,供应地点,供应价格,权重,ORDER_ID)  "
                           "values(?,?,?,?,?,0,1,?)"),
            {QStringLiteral("供应点")}, {QStringLiteral("供应地点"), QStringLiteral("供应价格"), QStringLiteral("权重")},
            {QStringLiteral("供应点"), QStringLiteral("0"), QStringLiteral("1")});
}

void TMainRCj::AddClYZF(db::Connection& conn, const QString& project_code, const QString& DE_NO,
                        const QString& XIAO_CODE, TTreeList& TreeCLYZF)
{
    addLine(conn, project_code, DE_NO, XIAO_CODE, TreeCLYZF, QStringLiteral("材料运杂费计算表"),
            QStringLiteral("insert into 材料运杂费计算表(project_code,de_no,xiao_code,ID,运输工具,权重,ORDER_ID)  "
                           "values(?,?,?,?,?,1,?)"),
            {QStringLiteral("汽车")}, {QStringLiteral("运输工具"), QStringLiteral("权重")},
            {QStringLiteral("汽车"), QStringLiteral("1")});
}

bool TMainRCj::SaveCLYJ(db::Connection& conn, TTreeList& TreeCLYJ, TTreeNode* Node, const QString& project_code)
{
    if (!Node)
        return false;
    QVariant price, weight;
    if (!numberCell(QStringLiteral("供应价格"), cell(TreeCLYJ, Node, QStringLiteral("供应价格")), price) ||
        !numberCell(QStringLiteral("权重"), cell(TreeCLYJ, Node, QStringLiteral("权重")), weight)) {
        reloadLine(conn, TreeCLYJ, Node, QStringLiteral("材料原价计算"), kYjColumns, project_code);
        return false;
    }
    return TPublicVar::ExeCuteSQL(conn,
                                  QStringLiteral("update 材料原价计算 set 供应地点=?,供应价格=?,权重=? where "
                                                 "project_code=? and DE_NO=? and XIAO_CODE=? and ID=?"),
                                  QVariantList{cell(TreeCLYJ, Node, QStringLiteral("供应地点")), price, weight} +
                                      lineKey(TreeCLYJ, Node, project_code));
}

bool TMainRCj::SaveYZF(db::Connection& conn, TTreeList& TreeCLYZF, TTreeNode* Node)
{
    if (!Node)
        return false;
    const QString pc = pcOf(TreeCLYZF, Node);
    static const QList<QPair<QString, QString>> numbers{
        {QStringLiteral("单位运价"), QStringLiteral("单位运价")}, {QStringLiteral("运距"), QStringLiteral("运距km")},
        {QStringLiteral("装卸单价"), QStringLiteral("装卸单价")}, {QStringLiteral("装卸次数"), QStringLiteral("装卸次数")},
        {QStringLiteral("其他费用"), QStringLiteral("其他费用")}, {QStringLiteral("运价增加率"), QStringLiteral("运价增加率%")},
        {QStringLiteral("权重"), QStringLiteral("权重")}};
    QVariantList v{cell(TreeCLYZF, Node, QStringLiteral("起迄地点")), cell(TreeCLYZF, Node, QStringLiteral("运输工具"))};
    for (const auto& [column, caption] : numbers) {
        QVariant x;
        if (!numberCell(caption, cell(TreeCLYZF, Node, column), x)) {
            reloadLine(conn, TreeCLYZF, Node, QStringLiteral("材料运杂费计算表"), kYzfColumns, pc);
            return false;
        }
        v << x;
    }
    return TPublicVar::ExeCuteSQL(conn,
                                  QStringLiteral("update 材料运杂费计算表 set  起迄地点=?,运输工具=?,单位运价=?,运距=?,"
                                                 "装卸单价=?,装卸次数=?,其他费用=?,运价增加率=?,权重=? where "
                                                 "project_code=? and de_no=? and xiao_code=? and ID=?"),
                                  v + lineKey(TreeCLYZF, Node, pc));
}

bool TMainRCj::DeleteCLYJ(db::Connection& conn, TTreeList& TreeCLYJ, TTreeNode* Node, const QString& project_code)
{
    return deleteLine(conn, TreeCLYJ, Node, QStringLiteral("材料原价计算"), project_code);
}

bool TMainRCj::DeleteCLYZF(db::Connection& conn, TTreeList& TreeCLYZF, TTreeNode* Node)
{
    return deleteLine(conn, TreeCLYZF, Node, QStringLiteral("材料运杂费计算表"), Node ? pcOf(TreeCLYZF, Node) : QString());
}
