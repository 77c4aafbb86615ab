#include "create_table8_2.h"

#include "builder_support.h"
#include "public_var.h"

#include <QHash>
#include <QStringList>
#include <vector>

using builders::Batch;

namespace {

// The eight money columns of a slot, in the order the totals add them up.
const QStringList& moneyColumns()
{
    static const QStringList list = {QStringLiteral("直接工程费"), QStringLiteral("其他工程费1"),
                                     QStringLiteral("其他工程费2"), QStringLiteral("规费"),
                                     QStringLiteral("企业管理费"),  QStringLiteral("利润"),
                                     QStringLiteral("税金"),        QStringLiteral("建筑安装工程费")};
    return list;
}

// "直接工程费_4,...": the money columns of slot 4.
QString slot4Columns()
{
    QStringList out;
    for (const QString& c : moneyColumns())
        out << c + QStringLiteral("_4");
    return out.join(QLatin1Char(','));
}

// A fee rate as the form prints it: three places; blank when the quota has no fee class.
QVariant rateText(const QVariant& v)
{
    if (v.isNull())
        return QVariant(QString());
    return QString::number(TPublicVar::RoundFloat(db::toNumber(v), 3), 'f', 3);
}

// "sum(ifnull(x_1,0)+...+ifnull(x_4,0))" over the rows in scope.
QString slotSum(const QString& col)
{
    QStringList parts;
    for (int k = 1; k <= 4; ++k)
        parts << QStringLiteral("ifnull(%1_%2,0)").arg(col).arg(k);
    return QStringLiteral("sum(") + parts.join(QLatin1Char('+')) + QLatin1Char(')');
}

}  // namespace

void TCreateTable8_2::CreateTable8_2(db::Connection& conn)
{
    Batch batch(conn);
    conn.exec(QStringLiteral("delete from 表8_2项目"));
    conn.exec(QStringLiteral("delete from 表8_2定额"));
    conn.exec(QStringLiteral("delete from 表8_2工料机"));

    // 1. The bills with quotas, and the rows of four quotas. A quota whose fee class is missing
    // is kept with blank rates: leaving it out would lose its costs from the bill's totals.
    conn.exec(QStringLiteral(
        "insert into 表8_2项目(ITEM_CODE,工程名称,ORDER_ID,单位,工程量,综合单价,合价,编号) select a.item_code,a.名称,a.order_id,"
        "a.单位,ifnull(a.工程量,0),ifnull(a.综合单价,0),ifnull(a.合价,0),a.编号 from 项目清单表 a where a.item_code in "
        "(select item_code from 清单定额表) order by a.order_id"));
    QStringList slotCols;
    for (int k = 1; k <= 4; ++k) {
        for (const char* c : {"工程项目_", "工程细目_", "定额单位_", "工程数量_", "定额编号_", "直接工程费_", "其他工程费1_",
                              "其他工程费2_", "规费_", "企业管理费_", "利润_", "税金_", "建筑安装工程费_", "OldID_",
                              "其他工程费率1_", "其他工程费率2_", "规费率_", "企业管理费率_"})
            slotCols << QString::fromUtf8(c) + QString::number(k);
    }
    const int perSlot = 18;
    QStringList marks;
    for (int i = 0; i < 3 + 4 * perSlot; ++i)
        marks << QStringLiteral("?");
    db::Statement insRow = conn.prepare(QStringLiteral("insert into 表8_2定额(ITEM_CODE,ID,ORDER_ID,%1) values(%2)")
                                            .arg(slotCols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    {
        db::Statement quotas = conn.prepare(QStringLiteral(
            "select b.ITEM_CODE,b.ID,a.order_id,b.工程项目,b.定额名称,b.定额单位,b.工程量,b.定额编号,b.工料机合计,b.其他工程费1,"
            "b.其他工程费2,b.规费,b.企业管理费,b.利润,b.税金,b.建安费,f.其他工程费1,f.其他工程费2,f.规费,f.企业管理费 "
            "from 清单定额表 b inner join 项目清单表 a on a.project_code=b.project_code and a.item_code=b.item_code "
            "left join 费率主表 f on f.project_code=b.project_code and f.费率编号=b.取费编号 order by a.order_id,a.item_code,"
            "b.order_id,b.id"));
        QVariantList row;
        QString bill;
        QString billOrder;
        int r = 0;
        int k = 0;
        auto flush = [&]() {
            if (k == 0)
                return;
            for (int i = k; i < 4; ++i)
                for (int j = 0; j < perSlot; ++j)
                    row << QVariant();
            QVariantList all = {builders::key(bill), r, billOrder + QStringLiteral("%1").arg(r, 5, 10, QLatin1Char('0'))};
            all << row;
            insRow.bindAll(all);
            insRow.exec();
            row.clear();
            k = 0;
            ++r;
        };
        while (quotas.step()) {
            const QString item = quotas.text(0);
            if (item != bill) {
                flush();
                bill = item;
                billOrder = quotas.text(2);
                r = 1;
            }
            auto num = [&](int i) { return QVariant(quotas.real(i)); };
            row << quotas.text(3) << quotas.text(4) << quotas.text(5) << num(6) << quotas.text(7) << num(8) << num(9)
                << num(10) << num(11) << num(12) << num(13) << num(14) << num(15) << quotas.value(1)
                << rateText(quotas.value(16)) << rateText(quotas.value(17)) << rateText(quotas.value(18))
                << rateText(quotas.value(19));
            if (++k == 4)
                flush();
        }
        flush();
    }

    // 2. The resources of each row: one line per resource and row whatever its line prices or
    // groups (its first line gives unit and price), labour, materials, machines in that order.
    static const QString groupExpr = QStringLiteral(
        "(case when c.xiao_type='RG' or d.GUISHU='人工' then 1 when c.xiao_type in ('CL','HNT') or d.GUISHU='材料' then 2 "
        "when c.xiao_type='JX' or d.GUISHU='机械' then 3 else 0 end)");
    {
        // All rows at once (a lookup per row would scan the lines for every row): per row and
        // resource its group and first line, in row order, then group and first line.
        db::Statement res = conn.prepare(QStringLiteral(
            "select ITEM_CODE,ID,DE_NO,XIAO_CODE,XIAO_TYPE,编号,名称,UNIT,单价 from (select r.ITEM_CODE,r.ID,c.DE_NO,"
            "c.XIAO_CODE,c.XIAO_TYPE,d.编号,d.名称,c.UNIT,c.单价,min(%1) as grp,min(c.rowid) as rid from 表8_2定额 r inner join "
            "清单定额人材机 c on c.project_code=(select project_code from 项目清单表 limit 1) and c.item_code=r.ITEM_CODE and c.id in (r.OldID_1,r.OldID_2,r.OldID_3,r.OldID_4) inner join "
            "人材机代码 d on d.project_code=c.project_code and d.de_no=c.de_no and d.xiao_code=c.xiao_code and "
            "d.xiao_type=c.xiao_type where %1>0 group by r.ITEM_CODE,r.ID,c.DE_NO,c.XIAO_CODE,c.XIAO_TYPE) "
            "order by ITEM_CODE,ID,grp,rid")
                                              .arg(groupExpr));
        db::Statement ins = conn.prepare(QStringLiteral(
            "insert into 表8_2工料机(ITEM_CODE,ID,DE_NO,XIAO_CODE,XIAO_TYPE,编号,名称,单位,单价,ORDER_ID) "
            "values(?,?,?,?,?,?,?,?,?,?)"));
        QString row;
        int n = 0;
        while (res.step()) {
            const QString thisRow = res.text(0) + QLatin1Char('.') + res.text(1);
            if (thisRow != row) {
                row = thisRow;
                n = 0;
            }
            ins.bindAll({res.value(0), res.value(1), res.value(2), res.value(3), res.value(4), res.value(5), res.value(6),
                         res.value(7), res.value(8), ++n});
            ins.exec();
        }
    }

    // 3. Per slot: consumption, quantity and amount of each resource, the amount at that
    // slot's own line price.
    for (int k = 1; k <= 4; ++k) {
        db::Statement upd = conn.prepare(QStringLiteral(
            "update 表8_2工料机 set 定额_%1=?,数量_%1=?,金额_%1=? where ITEM_CODE=? and ID=? and DE_NO=? and XIAO_CODE=? and "
            "XIAO_TYPE=? and ifnull(编号,'') not in ('','0')")
                                             .arg(k));
        db::Statement sel = conn.prepare(QStringLiteral(
            "select r.ITEM_CODE,r.ID,c.DE_NO,c.XIAO_CODE,c.XIAO_TYPE,sum(c.调整结果),sum(c.调整结果)*r.工程数量_%1,"
            "sum(c.调整结果*c.单价)*r.工程数量_%1 from 表8_2定额 r inner join 清单定额人材机 c on c.project_code=(select project_code from 项目清单表 limit 1) and c.item_code=r.ITEM_CODE and "
            "c.id=r.OldID_%1 group by r.ITEM_CODE,r.ID,c.DE_NO,c.XIAO_CODE,c.XIAO_TYPE")
                                             .arg(k));
        while (sel.step()) {
            upd.bindAll({sel.value(5), sel.value(6), sel.value(7), sel.value(0), sel.value(1), sel.value(2),
                         sel.value(3), sel.value(4)});
            upd.exec();
        }
    }

    // 4. Totals in a free slot 4 of the bill's last row. Every resource of the bill gets its
    // line there, also one used only in the bill's earlier rows.
    QStringList eight;
    for (const QString& c : moneyColumns())
        eight << slotSum(c);
    {
        db::DataSet marked = conn.query(QStringLiteral("select ITEM_CODE,ID from 表8_2定额 where OLDID_4 is null"));
        conn.exec(QStringLiteral("update 表8_2定额 set OLDID_4=-2,定额单位_4='合计'  where  OLDID_4 is null "));
        db::Statement totals = conn.prepare(QStringLiteral(
            "select DE_NO,XIAO_CODE,XIAO_TYPE,%1,%2,min(编号),min(名称),min(单位),min(单价) from 表8_2工料机 where "
            "ITEM_CODE=? group by DE_NO,XIAO_CODE,XIAO_TYPE order by min(ID*100000+ORDER_ID)")
                                                .arg(slotSum(QStringLiteral("数量")), slotSum(QStringLiteral("金额"))));
        db::Statement setLine = conn.prepare(QStringLiteral(
            "update 表8_2工料机 set 数量_4=?,金额_4=? where ITEM_CODE=? and ID=? and DE_NO=? and XIAO_CODE=? and XIAO_TYPE=?"));
        db::Statement addLine = conn.prepare(QStringLiteral(
            "insert or ignore into 表8_2工料机(ITEM_CODE,ID,DE_NO,XIAO_CODE,XIAO_TYPE,编号,名称,单位,单价,ORDER_ID) "
            "values(?,?,?,?,?,?,?,?,?,(select ifnull(max(ORDER_ID),0)+1 from 表8_2工料机 where ITEM_CODE=?1 and ID=?2))"));
        QStringList sets;
        for (int i = 0; i < moneyColumns().size(); ++i)
            sets << moneyColumns()[i] + QStringLiteral("_4=?");
        db::Statement slot4 = conn.prepare(
            QStringLiteral("update 表8_2定额 set %1 where ITEM_CODE=? and ID=?").arg(sets.join(QLatin1Char(','))));
        db::Statement billSums = conn.prepare(
            QStringLiteral("select %1 from 表8_2定额 where ITEM_CODE=?").arg(eight.join(QLatin1Char(','))));
        for (int m = 0; m < marked.rowCount(); ++m) {
            const QVariant item = marked.value(m, 0);
            const QVariant id = marked.value(m, 1);
            totals.reset();
            totals.bind(1, item);
            const db::DataSet t = db::DataSet::fetch(totals);
            for (int r = 0; r < t.rowCount(); ++r) {
                addLine.bindAll({item, id, t.value(r, 0), t.value(r, 1), t.value(r, 2), t.value(r, 5), t.value(r, 6),
                                 t.value(r, 7), t.value(r, 8)});
                addLine.exec();
                setLine.bindAll({t.value(r, 3), t.value(r, 4), item, id, t.value(r, 0), t.value(r, 1), t.value(r, 2)});
                setLine.exec();
            }
            billSums.reset();
            billSums.bind(1, item);
            billSums.step();
            QVariantList v;
            for (int i = 0; i < moneyColumns().size(); ++i)
                v << billSums.value(i);
            billSums.reset();
            v << item << id;
            slot4.bindAll(v);
            slot4.exec();
        }
    }

    // 5. Bills whose rows are all full: a totals row after them, and its resource lines.
    conn.exec(QStringLiteral(
        "insert into 表8_2定额(ITEM_CODE,ID,工程项目_4,工程细目_4,定额单位_4,工程数量_4,定额编号_4,%1,OldID_4,ORDER_ID) "
        "select ITEM_CODE,-2,'','','合计',0,'',%2,-2,'9999999' from 表8_2定额 where ITEM_CODE not in (select ITEM_CODE from "
        "表8_2定额 where OldID_4=-2) group by ITEM_CODE")
                  .arg(slot4Columns(), eight.join(QLatin1Char(','))));
    conn.exec(QStringLiteral(
        "insert into 表8_2工料机(ITEM_CODE,ID,DE_NO,XIAO_CODE,XIAO_TYPE,编号,名称,单位,单价,定额_4,数量_4,金额_4,ORDER_ID) "
        "select ITEM_CODE,-2,DE_NO,XIAO_CODE,XIAO_TYPE,min(编号),min(名称),min(单位),min(单价),0,%1,%2,min(ID*100000+ORDER_ID) "
        "from 表8_2工料机 where ITEM_CODE in (select ITEM_CODE from 表8_2定额 where ID=-2) group by ITEM_CODE,DE_NO,XIAO_CODE,"
        "XIAO_TYPE")
                  .arg(slotSum(QStringLiteral("数量")), slotSum(QStringLiteral("金额"))));

    // 6. Resources without a quantity in any slot of their row are not printed.
    conn.exec(QStringLiteral("delete from 表8_2工料机 where ifnull(数量_1,0)=0 and ifnull(数量_2,0)=0 and ifnull(数量_3,0)=0 "
                             "and ifnull(数量_4,0)=0"));
    batch.commit();
}
