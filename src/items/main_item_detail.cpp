// Detail rows (清单明细构成项, grid TreeQDA) and equipment rows (清单设备表, grid TreeQDSB) of a
// bill: filling the grids, new rows, saving, deleting, their order, and the equipment charges.

#include "item_trees.h"
#include "items_sql.h"
#include "main_item.h"
#include "find_bills.h"

#include "message_box.h"
#include "numfmt.h"
#include "public_var.h"

using items::pad;
using items::txt;

namespace {

// The next order of a side table's rows of one bill: after every row already stored, and never
// before the new row's own place in the grid.
qint64 nextOrder(db::Connection& conn, const QString& table, const QString& project_code, const QString& item_code,
                 int gridIndex)
{
    qint64 top = -1;
    try {
        const QVariant v = conn.scalar(
            QStringLiteral("select max(cast(ORDER_ID as integer)) from %1 where project_code=? and item_code=?").arg(table),
            {items::key(project_code), items::key(item_code)});
        if (!v.isNull())
            top = v.toLongLong();
    } catch (const db::Error&) {
    }
    return std::max<qint64>(top + 1, gridIndex);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Detail rows

void TMainItem::AddItem_A(db::Connection& Adocon, const QString& item_code, TTreeList& TreeQDA)
{
    items::fillGrid(Adocon, TreeQDA,
                    QStringLiteral("Select a.ITEM_CODE,a.ID,a.ORDER_ID,a.分摊ID,a.名称,a.单位,a.数量,a.单价,a.取费编号,"
                                   "a.类型,a.取利润,a.利润,a.取税金,a.税金,a.金额,a.备注,b.取费类别  From 清单明细构成项 A "
                                   "INNER JOIN 费率主表 b on (a.取费编号=b.费率编号 and a.project_code=b.project_code)  "
                                   "where item_code=? order by order_id "),
                    {items::key(item_code)});
}

TTreeNode* TMainItem::AddItem_A_insert(db::Connection& Adocon, TTreeList& TreeMitem, TTreeList& TreeQDA,
                                       const QString& project_code)
{
    TTreeNode* f = TreeMitem.focused();
    if (!f || !IsBill(f))
        return nullptr;
    if (TTreeNode* fc = f->firstChild(); fc && !IsQuota(fc))
        return nullptr;  // a bill with child bills gets no detail row
    const QString itemCode = f->text(QStringLiteral("ITEM_CODE"));
    const qint64 id = TPublicVar::getMaxID(Adocon, QStringLiteral("清单明细构成项"), QStringLiteral("ID"));
    TTreeNode* n = TreeQDA.add();
    const QString order =
        pad(nextOrder(Adocon, QStringLiteral("清单明细构成项"), project_code, itemCode, n->absoluteIndex()), 4);
    n->setText(QStringLiteral("ITEM_CODE"), itemCode);
    n->setText(QStringLiteral("ID"), QString::number(id));
    n->setText(QStringLiteral("ORDER_ID"), order);
    n->setText(QStringLiteral("分摊ID"), QStringLiteral("-1"));
    n->setText(QStringLiteral("名称"), QStringLiteral("请输入名称"));
    n->setText(QStringLiteral("类型"), QStringLiteral("材料"));
    n->setText(QStringLiteral("取利润"), QStringLiteral("N"));
    n->setText(QStringLiteral("取税金"), QStringLiteral("N"));
    n->setText(QStringLiteral("取费编号"), QStringLiteral("16"));
    n->setText(QStringLiteral("取费类别"), QStringLiteral("费率为0"));
    if (!items::insertNewRow(Adocon, TreeQDA, n,
                             QStringLiteral("insert into 清单明细构成项(project_code,ITEM_CODE,ID,ORDER_ID,分摊ID,名称,类型,取利润,取税金,取费编号) "
                                            "values(?,?,?,?,-1,?,'材料','N','N',16 )"),
                             {items::key(project_code), items::key(itemCode), id, order, QStringLiteral("请输入名称")}))
        return nullptr;
    return n;
}

void TMainItem::SaveItem_A(db::Connection& Adocon, TTreeList& TreeQDA, TTreeNode* Node)
{
    if (!Node)
        return;
    auto t = [&](const char* c) { return Node->text(QString::fromUtf8(c)); };
    bool ok1 = true, ok2 = true, ok3 = true;
    const QVariant qty = items::number(t("数量"), &ok1);
    const QVariant price = items::number(t("单价"), &ok2);
    const QVariant fee = items::number(t("取费编号"), &ok3);
    if (!ok1 || !ok2 || !ok3) {
        TMessageBox::ShowMessage(QStringLiteral("数字格式不正确，未保存：\n数量: %1\n单价: %2\n取费编号: %3")
                                     .arg(t("数量"), t("单价"), t("取费编号")));
        return;
    }
    TPublicVar::ExeCuteSQL(Adocon,
                           QStringLiteral("update 清单明细构成项 set 名称=?,单位=?,数量=?,单价=?,取费编号=?,类型=?,"
                                          "取利润=?,取税金=?,备注=? where item_code=? AND ID=?"),
                           {t("名称"), t("单位"), qty, price, items::key(fee.toString()), t("类型"), t("取利润"),
                            t("取税金"), t("备注"), items::key(t("ITEM_CODE")), items::key(t("ID"))});
}

void TMainItem::AddItem_A_delete(db::Connection& Adocon, TTreeList& TreeQDA)
{
    TTreeNode* n = TreeQDA.focused();
    if (!n)
        return;
    if (TMessageBox::ShowYesNo(QStringLiteral("确定删除")) != MsgResult::Yes)
        return;
    if (TPublicVar::ExeCuteSQL(Adocon, QStringLiteral("delete from 清单明细构成项 where item_code=? and ID=?"),
                               {items::key(n->text(QStringLiteral("ITEM_CODE"))),
                                items::key(n->text(QStringLiteral("ID")))}))
        TreeQDA.remove(n);
}

void TMainItem::SaveItem_A_order(db::Connection& Adocon, TTreeList& TreeQDA)
{
    const int cOrder = TreeQDA.col(QStringLiteral("ORDER_ID"));
    const int cItem = TreeQDA.col(QStringLiteral("ITEM_CODE"));
    const int cId = TreeQDA.col(QStringLiteral("ID"));
    TSqlBatch batch(Adocon);
    const QVariant code = items::projectCode(Adocon);
    for (TTreeNode* n : TreeQDA.rows()) {
        const QString order = pad(n->absoluteIndex(), 4);
        n->setText(cOrder, order);
        batch.add(QStringLiteral("update 清单明细构成项 set order_id=? where project_code=? and item_code=? and ID=?"),
                  {order, code, items::key(n->text(cItem)), items::key(n->text(cId))});
    }
    batch.run();
}

void TMainItem::reloadItem_ANode(db::Connection& Adocon, TTreeList& TreeQDA, TTreeNode* Node)
{
    if (!Node)
        return;
    TTreeUpdate update(TreeQDA);
    db::DataSet ds;
    if (!TPublicVar::GetDataSet(Adocon,
                                QStringLiteral("Select a.利润,a.税金,a.金额  From 清单明细构成项 A   where item_code=? "
                                               "and ID=? order by order_id "),
                                &ds,
                                {items::key(Node->text(QStringLiteral("ITEM_CODE"))),
                                 items::key(Node->text(QStringLiteral("ID")))}))
        return;
    if (ds.isEmpty())
        return;
    Node->setText(QStringLiteral("利润"), txt(ds.value(0, 0)));
    Node->setText(QStringLiteral("税金"), txt(ds.value(0, 1)));
    Node->setText(QStringLiteral("金额"), txt(ds.value(0, 2)));
}

// ---------------------------------------------------------------------------------------------
// Equipment rows

void TMainItem::AddITEMsb(db::Connection& Adocon, const QString& item_code, TTreeList& TreeQDSB)
{
    items::fillGrid(Adocon, TreeQDSB,
                    QStringLiteral("  Select ITEM_CODE,ID,ORDER_ID,编号,名称,规格,单位,设备类型,数量,设备原价,合价   ,"
                                   "运杂费率,运杂费,保险费率,保险费,安装费率,安装费,非安装费率,非安装费,备注,品牌,制造厂    "
                                   "From 清单设备表  where item_code=? order by order_id "),
                    {items::key(item_code)});
}

void TMainItem::saveitemqdsbNode(db::Connection& Adocon, TTreeList& TreeQDSB, TTreeNode* Node)
{
    if (!Node)
        return;
    auto t = [&](const char* c) { return Node->text(QString::fromUtf8(c)); };
    auto f = [&](const char* c) { return TPublicVar::StrToFloat(t(c)); };
    auto set = [&](const char* c, double v) { Node->setText(QString::fromUtf8(c), numfmt::FloatToText(v)); };

    const double price = f("设备原价");
    const double rates[4] = {f("运杂费率"), f("保险费率"), f("安装费率"), f("非安装费率")};
    const TEquipmentBulk::Fees fees = TEquipmentBulk::Compute(price, f("数量"), rates);
    set("运杂费", fees.运杂费);
    set("保险费", fees.保险费);
    set("安装费", fees.安装费);
    set("非安装费", fees.非安装费);
    set("合价", fees.合价);
    const double unit = fees.设备单价;

    // Cells that are blank or not numbers count as 0, as in the computation above.
    auto num = [&](const char* c) { return QVariant(f(c)); };
    TPublicVar::ExeCuteSQL(
        Adocon,
        QStringLiteral("update 清单设备表 set 编号=?,名称=?,规格=?,单位=?,设备类型=?,数量=?,设备原价=?,合价=?,运杂费率=?,"
                       "运杂费=?,保险费率=?,保险费=?,安装费率=?,安装费=?,非安装费率=?,非安装费=?,设备单价=?,备注=?,"
                       "品牌=?,制造厂=? where item_code=? and id=?"),
        {t("编号"), t("名称"), t("规格"), t("单位"), t("设备类型"), num("数量"), num("设备原价"), num("合价"),
         num("运杂费率"), num("运杂费"), num("保险费率"), num("保险费"), num("安装费率"), num("安装费"),
         num("非安装费率"), num("非安装费"), unit, t("备注"), t("品牌"), t("制造厂"), items::key(t("ITEM_CODE")),
         items::key(t("ID"))});
}

void TMainItem::saveitemqdsborder(db::Connection& Adocon, TTreeList& TreeQDSB)
{
    TTreeUpdate update(TreeQDSB);
    const int cOrder = TreeQDSB.col(QStringLiteral("ORDER_ID"));
    const int cItem = TreeQDSB.col(QStringLiteral("ITEM_CODE"));
    const int cId = TreeQDSB.col(QStringLiteral("ID"));
    TSqlBatch batch(Adocon);
    const QVariant code = items::projectCode(Adocon);
    for (TTreeNode* n : TreeQDSB.rows()) {
        const QString order = pad(n->absoluteIndex() + 1, 4);
        if (n->text(cOrder) == order)
            continue;
        n->setText(cOrder, order);
        batch.add(QStringLiteral("update 清单设备表 set order_id=? where project_code=? and item_code=? and id=?"),
                  {order, code, items::key(n->text(cItem)), items::key(n->text(cId))});
    }
    batch.run();
}

TTreeNode* TMainItem::Newitemqdsb(db::Connection& Adocon, const QString& project_code, const QString& item_code,
                                  TTreeList& TreeQDSB)
{
    const qint64 id = TPublicVar::getMaxID(Adocon, QStringLiteral("清单设备表"), QStringLiteral("ID"));
    TTreeNode* n = TreeQDSB.add();
    const QString order =
        pad(nextOrder(Adocon, QStringLiteral("清单设备表"), project_code, item_code, n->absoluteIndex()), 4);
    n->setText(QStringLiteral("ITEM_CODE"), item_code);
    n->setText(QStringLiteral("ID"), QString::number(id));
    n->setText(QStringLiteral("ORDER_ID"), order);
    n->setText(QStringLiteral("设备类型"), QStringLiteral("国产设备"));
    n->setText(QStringLiteral("运杂费率"), QStringLiteral("0.8"));
    n->setText(QStringLiteral("保险费率"), QStringLiteral("1"));
    if (!items::insertNewRow(Adocon, TreeQDSB, n,
                             QStringLiteral("Insert Into 清单设备表(project_code,ITEM_CODE,ID,设备类型,运杂费率,保险费率,ORDER_ID) "
                                            "values(?,?,?,?,0.8,1,?)"),
                             {items::key(project_code), items::key(item_code), id, QStringLiteral("国产设备"), order}))
        return nullptr;
    return n;
}
