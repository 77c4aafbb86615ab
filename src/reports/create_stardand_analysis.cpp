// Unit-price analyses of the tender forms 4-1, 4-2, 4-4, 5 and the two water-works layouts.

#include "builder_support.h"
#include "create_stardand_report.h"
#include "public_var.h"

#include <QHash>
#include <QSet>

using builders::Batch;

namespace {

// Lines of the quotas: c (line), b (quota), d (resource).
const QString& linesJoin()
{
    static const QString s = QStringLiteral(
        " from 清单定额人材机 c inner join 清单定额表 b on b.project_code=c.project_code and b.item_code=c.item_code and "
        "b.id=c.id inner join 人材机代码 d on d.project_code=c.project_code and d.de_no=c.de_no and d.xiao_code=c.xiao_code "
        "and d.xiao_type=c.xiao_type ");
    return s;
}

// Divisor of "per unit": the quantity, or 1 when it is empty or 0.
QString perUnit(const QString& qty) { return QStringLiteral("(case when ifnull(%1,0)<>0 then %1 else 1 end)").arg(qty); }

// Fee class of a bill: that of its first quota in table order (NULL rates when it is missing).
const QString& billRates()
{
    static const QString s = QStringLiteral(
        "(select f.%1 from 费率主表 f where f.project_code=a.project_code and f.费率编号=(select q.取费编号 from 清单定额表 q "
        "where q.project_code=a.project_code and q.item_code=a.item_code order by q.rowid limit 1))");
    return s;
}

void setProfitAndTaxRates(db::Connection& conn, const QString& table)
{
    conn.exec(QStringLiteral("update %1 set 利润率=(select 计划利润率 from 费率参数设定值 limit 1),税金率=(select 税金综合税率 "
                             "from 费率参数设定值 limit 1)")
                  .arg(table));
}

}  // namespace

void TcreateStardandReport::Create标表4_1单价分析表(db::Connection& conn)
{
    Batch batch(conn);
    conn.exec(QStringLiteral("delete from 标表4_1单价分析表"));
    conn.exec(QStringLiteral(
        "insert into 标表4_1单价分析表(ITEM_CODE,PARENT_ID,细目号,项目名称,单位,工程量,人工费,材料费,机械费,工料机合计,"
        "其他工程费合计,间接费,利润,税金,单价,合计,综合费,ORDER_ID,类别) select a.ITEM_CODE,a.PARENT_ID,a.编号,a.名称,a.单位,"
        "a.工程量,a.人工费,a.材料费,a.机械费,a.工料机合计,a.其他工程费合计,a.间接费,a.利润,a.税金,a.综合单价,a.合价,"
        "ifnull(a.其他工程费合计,0)+ifnull(a.间接费,0)+ifnull(a.利润,0)+ifnull(a.税金,0),a.ORDER_ID,'清单' from 项目清单表 a "
        "where a.item_code not in (select parent_id from 项目清单表 where parent_id is not null) order by a.order_id"));
    SetItemNumbers(conn, QStringLiteral("标表4_1单价分析表"), QStringLiteral("细目号"));
    batch.commit();
}

void TcreateStardandReport::Create标表4_2单价分析表(db::Connection& conn)
{
    Batch batch(conn);
    conn.exec(QStringLiteral("delete from 标表4_2单价分析表M"));
    conn.exec(QStringLiteral("delete from 标表4_2单价分析表D"));
    {
        db::DataSet bills = conn.query(QStringLiteral(
            "select a.item_code,a.parent_id,a.编号,a.名称,a.单位,a.综合单价,a.工程量,a.ORDER_ID from 项目清单表 a where a.item_code in "
            "(select item_code from 清单定额表) order by a.ORDER_ID"));
        db::Statement ins = conn.prepare(QStringLiteral(
            "insert into 标表4_2单价分析表M(item_code,编号,名称,单位,综合单价,工程量,ORDER_ID) values(?,?,?,?,?,?,?)"));
        const QHash<QString, QString> numbers = ItemNumbers(conn);
        for (int r = 0; r < bills.rowCount(); ++r) {
            ins.bindAll({bills.value(r, 0), numbers.value(db::toText(bills.value(r, 0))), bills.value(r, 3), bills.value(r, 4),
                         bills.value(r, 5), bills.value(r, 6), bills.value(r, 7)});
            ins.exec();
        }
    }
    // A combined quota code (2-1-1-3+2-1-1-4*5) is kept as the program shows it: the layout
    // breaks a line after its '+', never inside a code.
    conn.exec(QStringLiteral(
        "insert into 标表4_2单价分析表D(item_code,id,类别,编号,名称,单位,工程量,人工费,材料费,机械费,人材机合计,综合费,建安费,"
        "建安单价,ORDER_ID) select ITEM_CODE,ID,'定额',定额编号,定额名称,定额单位,工程量,人工费,材料费,机械费,工料机合计,"
        "ifnull(其他工程费合计,0)+ifnull(间接费,0)+ifnull(利润,0)+ifnull(税金,0),建安费,建安单价,'a'||ORDER_ID from 清单定额表"));
    conn.exec(QStringLiteral(
        "insert into 标表4_2单价分析表D(item_code,id,类别,编号,名称,单位,工程量,人工费,材料费,机械费,人材机合计,综合费,建安费,"
        "建安单价,ORDER_ID) select ITEM_CODE,ID,'分解项','',名称,单位,数量,case when 类型='人工' then 数量*单价 else 0 end,"
        "case when 类型='材料' then 数量*单价 else 0 end,case when 类型='机械' then 数量*单价 else 0 end,数量*单价,"
        "ifnull(利润,0)+ifnull(税金,0),金额,case when ifnull(数量,0)<>0 then 金额/数量 else 0 end,'b'||order_id "
        "from 清单明细构成项"));
    conn.exec(QStringLiteral("update 标表4_2单价分析表D set 综合费率=calc_round(综合费/人材机合计*100,2) where "
                             "ifnull(人材机合计,0.00)<>0"));
    batch.commit();
}

void TcreateStardandReport::Create标表4_4单价分析表(db::Connection& conn)
{
    Batch batch(conn);
    conn.exec(QStringLiteral("delete from 标表4_4单价分析表M"));
    conn.exec(QStringLiteral("delete from 标表4_4单价分析表D"));
    const QString& rate = billRates();
    conn.exec(QStringLiteral(
        "insert into 标表4_4单价分析表M(ITEM_CODE,细目号,项目名称,单位,工程量,综合单价,合价,其他工程费1,其他工程费2,规费,企业管理费,"
        "利润,税金,工料机合计,人工费,材料费,商混费,机械费,ORDER_ID,其他工程费1率,其他工程费2率,规费率,企业管理费率) select "
        "a.ITEM_CODE,a.编号,a.名称,a.单位,a.工程量,a.综合单价,a.合价,a.其他工程费1,a.其他工程费2,a.规费,a.企业管理费,a.利润,"
        "a.税金,a.工料机合计,a.人工费,a.材料费,a.商混费,a.机械费,a.ORDER_ID,%1,%2,%3,%4 from 项目清单表 a where a.item_code in "
        "(select item_code from 清单定额表) order by a.order_id")
                  .arg(rate.arg(QStringLiteral("其他工程费1")), rate.arg(QStringLiteral("其他工程费2")),
                       rate.arg(QStringLiteral("规费")), rate.arg(QStringLiteral("企业管理费"))));
    setProfitAndTaxRates(conn, QStringLiteral("标表4_4单价分析表M"));
    SetItemNumbers(conn, QStringLiteral("标表4_4单价分析表M"), QStringLiteral("细目号"));
    // One line per bill and resource; the amount adds each line at its own price.
    conn.exec(QStringLiteral(
        "insert into 标表4_4单价分析表D(ITEM_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,代号,名称,数量,单位,单价,合价,类型) select "
        "ITEM_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,编号,名称,qty,单位,case when ifnull(qty,0)<>0 then amount/qty else price end,"
        "amount,XIAO_TYPE from (select c.ITEM_CODE,c.DE_NO,c.XIAO_CODE,c.XIAO_TYPE,d.编号,d.名称,d.单位,"
        "sum(c.调整结果*b.工程量) as qty,sum(c.调整结果*b.工程量*c.单价) as amount,c.单价 as price,min(c.rowid)") +
              linesJoin() +
              QStringLiteral("where c.item_code in (select ITEM_CODE from 标表4_4单价分析表M) and d.xiao_type in "
                             "('RG','HNT','QT','JX') group by c.ITEM_CODE,c.DE_NO,c.XIAO_CODE,c.XIAO_TYPE)"));
    conn.exec(QStringLiteral(
        "insert into 标表4_4单价分析表D(ITEM_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,代号,名称,数量,单位,单价,合价,类型) select "
        "ITEM_CODE,-1,-1,'1999','1999','定额基价',工料机合计,'元',1,工料机合计,'基价' from 标表4_4单价分析表M"));
    // Other materials and machines: the non-main lines of each bill, read grouped once.
    conn.exec(QStringLiteral("update 标表4_4单价分析表M set 其他材料费=0,其他机械费=0"));
    {
        db::DataSet ds = conn.query(
            QStringLiteral("select c.item_code,sum(case when c.xiao_type in ('CL','HNT') then c.调整结果*b.工程量*c.单价 end),"
                           "sum(case when c.xiao_type='JX' then c.调整结果*b.工程量*c.单价 end)") +
            linesJoin() + QStringLiteral("where ifnull(d.主材,'')<>'Y' group by c.item_code"));
        db::Statement upd = conn.prepare(
            QStringLiteral("update 标表4_4单价分析表M set 其他材料费=?,其他机械费=? where ITEM_CODE=?"));
        for (int r = 0; r < ds.rowCount(); ++r) {
            upd.bindAll({db::toNumber(ds.value(r, 1)), db::toNumber(ds.value(r, 2)), ds.value(r, 0)});
            upd.exec();
        }
    }
    batch.commit();
}

void TcreateStardandReport::Create标表5主要工料机用量分析表(db::Connection& conn)
{
    Batch batch(conn);
    conn.exec(QStringLiteral("delete from 标表5主要工料机用量分析表M"));
    conn.exec(QStringLiteral("delete from 标表5主要工料机用量分析表D"));
    conn.exec(QStringLiteral(
        "insert into 标表5主要工料机用量分析表M(DE_NO,XIAO_CODE,XIAO_TYPE,编号,名称,单位,型号规格,消耗量) select DE_NO,XIAO_CODE,"
        "XIAO_TYPE,编号,名称,单位,型号规格,消耗量 from 人材机代码 where 消耗量>0"));
    const bool withParts =
        !conn.query(QStringLiteral("select 1 from 人材机代码 where 编号='2' limit 1")).isEmpty();
    QString parts = QStringLiteral(
        "select c.item_code as ic,c.de_no as dn,c.xiao_code as xc,c.xiao_type as xt,d.编号 as no,c.调整结果*b.工程量 as u") +
                    linesJoin();
    if (withParts) {
        parts += QStringLiteral(
            " union all select c.item_code,z.ZC_DE_NO,z.ZC_XIAO_CODE,z.ZC_XIAO_TYPE,'',c.调整结果*b.工程量*z.数量 from "
            "清单定额人材机 c inner join 清单定额表 b on b.project_code=c.project_code and b.item_code=c.item_code and "
            "b.id=c.id inner join 机械组成 z on z.JX_DE_NO=c.de_no and z.JX_XIAO_CODE=c.xiao_code where c.xiao_type='JX'"
            " union all select c.item_code,m.CL_DE_NO,m.CL_XIAO_CODE,'CL','',c.调整结果*b.工程量*m.数量 from 清单定额人材机 c "
            "inner join 清单定额表 b on b.project_code=c.project_code and b.item_code=c.item_code and b.id=c.id inner join "
            "混凝土组成 m on m.JP_NO=c.xiao_code where c.xiao_type='HNT' and c.de_no=-1");
    }
    // A resource reached directly and through a part is one row with its direct code.
    conn.exec(QStringLiteral(
        "insert into 标表5主要工料机用量分析表D(ITEM_CODE,项目编号,项目名称,项目单位,DE_NO,XIAO_CODE,XIAO_TYPE,编号,数量,用量) "
        "select p.ic,a.编号,a.名称,a.单位,p.dn,p.xc,p.xt,max(ifnull(p.no,'')),ifnull(a.工程量,0),ifnull(sum(p.u),0) from (") +
              parts +
              QStringLiteral(") p inner join 项目清单表 a on a.item_code=p.ic group by p.ic,p.dn,p.xc,p.xt"));
    conn.exec(QStringLiteral("update 标表5主要工料机用量分析表D set 定额=calc_round(用量/数量,3) where 数量<>0"));
    SetItemNumbers(conn, QStringLiteral("标表5主要工料机用量分析表D"), QStringLiteral("项目编号"));
    if (conn.query(QStringLiteral("select 1 from 标表5主要工料机用量分析表M limit 1")).isEmpty()) {
        conn.exec(QStringLiteral("insert into 标表5主要工料机用量分析表M(DE_NO,XIAO_CODE,XIAO_TYPE,编号,名称,单位,型号规格,消耗量) "
                                 "values(-1,-1,'-1','-1','','','',0)"));
        conn.exec(QStringLiteral("insert into 标表5主要工料机用量分析表D(DE_NO,XIAO_CODE,XIAO_TYPE,ITEM_CODE,项目编号,项目名称,"
                                 "项目单位,编号,数量,用量) values(-1,-1,'-1',-1,'','','','-1',0,0)"));
    }
    batch.commit();
}

void TcreateStardandReport::Create单价分析表水利(db::Connection& conn)
{
    Batch batch(conn);
    for (const char* t : {"水利单价分析表M", "水利单价分析表D", "水利单价分析表主材"})
        conn.exec(QStringLiteral("delete from ") + QString::fromUtf8(t));
    const QString& rate = billRates();
    const QString per = perUnit(QStringLiteral("a.工程量"));
    QStringList money;
    for (const char* c : {"其他工程费1", "其他工程费2", "规费", "企业管理费", "利润", "税金", "工料机合计", "人工费", "材料费",
                          "机械费"})
        money << QStringLiteral("a.%1/%2").arg(QString::fromUtf8(c), per);
    conn.exec(QStringLiteral(
        "insert into 水利单价分析表M(ITEM_CODE,细目号,项目名称,单位,工程量,综合单价,合价,其他工程费1,其他工程费2,规费,企业管理费,"
        "利润,税金,工料机合计,人工费,材料费,机械费,其他工程费1率,其他工程费2率,规费率,企业管理费率,ORDER_ID) select a.ITEM_CODE,"
        "a.编号,a.名称,a.单位,a.工程量,a.综合单价,a.合价,%1,%2,%3,%4,%5,a.ORDER_ID from 项目清单表 a where a.item_code in "
        "(select item_code from 清单定额表) order by a.order_id")
                  .arg(money.join(QLatin1Char(',')), rate.arg(QStringLiteral("其他工程费1")),
                       rate.arg(QStringLiteral("其他工程费2")), rate.arg(QStringLiteral("规费")),
                       rate.arg(QStringLiteral("企业管理费"))));
    setProfitAndTaxRates(conn, QStringLiteral("水利单价分析表M"));
    SetItemNumbers(conn, QStringLiteral("水利单价分析表M"), QStringLiteral("细目号"));
    const QString billPer = perUnit(QStringLiteral("x.工程量"));
    static const QString billJoin = QStringLiteral(
        " inner join 项目清单表 x on x.project_code=b.project_code and x.item_code=b.item_code ");
    conn.exec(QStringLiteral(
        "insert into 水利单价分析表D(ITEM_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,代号,名称,数量,单位,单价,合价,归属) select ITEM_CODE,"
        "DE_NO,XIAO_CODE,XIAO_TYPE,编号,名称,qty,单位,price,qty*price,GUISHU from (select c.ITEM_CODE,c.DE_NO,c.XIAO_CODE,"
        "c.XIAO_TYPE,d.编号,d.名称,d.单位,d.GUISHU,sum(c.调整结果*b.工程量)/%1 as qty,c.单价 as price,min(c.rowid)")
                  .arg(billPer) +
              linesJoin() + billJoin +
              QStringLiteral("where c.item_code in (select ITEM_CODE from 水利单价分析表M) and c.xiao_type in "
                             "('RG','CL','JX','HNT','QT') group by c.ITEM_CODE,c.DE_NO,c.XIAO_CODE,c.XIAO_TYPE)"));
    conn.exec((QStringLiteral(
        "insert into 水利单价分析表主材(ITEM_CODE,DE_NO,XIAO_CODE,代号,名称,单位,单价,数量) select ic,dn,xc,no,nm,un,pr,"
        "sum(u) from (select c.item_code as ic,c.de_no as dn,c.xiao_code as xc,d.编号 as no,d.名称 as nm,d.单位 as un,"
        "c.单价 as pr,c.调整结果*b.工程量/%1 as u,c.rowid as rid") +
                  linesJoin() + billJoin +
                  QStringLiteral("where c.xiao_type='CL' union all select c.item_code,z.ZC_DE_NO,z.ZC_XIAO_CODE,r.编号,r.名称,"
                                 "r.单位,z.单价,c.调整结果*z.数量*b.工程量/%1,c.rowid from 清单定额人材机 c inner join 清单定额表 b "
                                 "on b.project_code=c.project_code and b.item_code=c.item_code and b.id=c.id") +
                  billJoin +
                  QStringLiteral("inner join 机械组成 z on z.JX_DE_NO=c.de_no and z.JX_XIAO_CODE=c.xiao_code inner join 人材机代码 r on "
                                 "r.de_no=z.ZC_DE_NO and r.xiao_code=z.ZC_XIAO_CODE and r.xiao_type=z.ZC_XIAO_TYPE where "
                                 "c.xiao_type='JX' and z.ZC_XIAO_TYPE='CL') where ic in (select ITEM_CODE from "
                                 "水利单价分析表M) group by ic,dn,xc"))
                  .arg(billPer));
    // 定额编号 and 工作内容 of each bill from its quotas, in quota order: all quotas read once (a
    // lookup by item_code alone would scan the quota table for every bill).
    {
        struct Texts {
            QStringList nos;
            QString work;
        };
        QHash<QString, Texts> byBill;
        db::Statement qs = conn.prepare(
            QStringLiteral("select item_code,定额编号,工作内容 from 清单定额表 order by item_code,order_id,id"));
        while (qs.step()) {
            Texts& t = byBill[qs.text(0)];
            t.nos << qs.text(1);
            const QString w = qs.text(2);
            if (!t.work.contains(w))
                t.work += w;
        }
        db::DataSet ms = conn.query(QStringLiteral("select ITEM_CODE from 水利单价分析表M"));
        db::Statement upd = conn.prepare(QStringLiteral("update 水利单价分析表M set 定额编号=?,工作内容=? where ITEM_CODE=?"));
        for (int r = 0; r < ms.rowCount(); ++r) {
            const Texts t = byBill.value(db::toText(ms.value(r, 0)));
            // The layout lets a line break after each '+' (never inside a code).
            upd.bindAll({t.nos.join(QLatin1Char('+')), t.work, ms.value(r, 0)});
            upd.exec();
        }
    }
    batch.commit();
}

void TcreateStardandReport::Create单价定额分析表水利(db::Connection& conn)
{
    Batch batch(conn);
    for (const char* t : {"水利定额单价分析表M", "水利定额单价分析表D", "水利定额单价分析表主材"})
        conn.exec(QStringLiteral("delete from ") + QString::fromUtf8(t));
    const QString per = perUnit(QStringLiteral("b.工程量"));
    QStringList money;
    for (const char* c : {"其他工程费1", "其他工程费2", "规费", "企业管理费", "利润", "税金", "工料机合计", "人工费", "材料费",
                          "机械费"})
        money << QStringLiteral("b.%1/%2").arg(QString::fromUtf8(c), per);
    conn.exec(QStringLiteral(
        "insert into 水利定额单价分析表M(ITEM_CODE,ID,细目号,项目名称,单位,工程量,综合单价,合价,其他工程费1,其他工程费2,规费,"
        "企业管理费,利润,税金,工料机合计,人工费,材料费,机械费,其他工程费1率,其他工程费2率,规费率,企业管理费率,ORDER_ID) select "
        "b.ITEM_CODE,b.ID,b.定额编号,b.定额名称,b.定额单位,b.工程量,b.建安单价,b.建安费,%1,f.其他工程费1,f.其他工程费2,f.规费,"
        "f.企业管理费,b.ORDER_ID from 清单定额表 b left join 费率主表 f on f.project_code=b.project_code and "
        "f.费率编号=b.取费编号 order by b.定额编号,b.rowid")
                  .arg(money.join(QLatin1Char(','))));
    setProfitAndTaxRates(conn, QStringLiteral("水利定额单价分析表M"));
    conn.exec(QStringLiteral(
        "insert into 水利定额单价分析表D(ITEM_CODE,ID,DE_NO,XIAO_CODE,XIAO_TYPE,代号,名称,数量,单位,单价,合价,归属) select "
        "ITEM_CODE,ID,DE_NO,XIAO_CODE,XIAO_TYPE,编号,名称,qty,单位,price,qty*price,GUISHU from (select c.ITEM_CODE,c.ID,"
        "c.DE_NO,c.XIAO_CODE,c.XIAO_TYPE,d.编号,d.名称,d.单位,d.GUISHU,sum(c.调整结果) as qty,c.单价 as price,min(c.rowid)") +
              linesJoin() +
              QStringLiteral("where c.xiao_type in ('RG','CL','JX','HNT','QT') group by c.ITEM_CODE,c.ID,c.DE_NO,c.XIAO_CODE,"
                             "c.XIAO_TYPE)"));
    conn.exec(QStringLiteral(
        "insert into 水利定额单价分析表主材(ITEM_CODE,ID,DE_NO,XIAO_CODE,代号,名称,单位,单价,数量) select ic,qid,dn,xc,no,nm,un,"
        "pr,sum(u) from (select c.item_code as ic,c.id as qid,c.de_no as dn,c.xiao_code as xc,d.编号 as no,d.名称 as nm,"
        "d.单位 as un,c.单价 as pr,c.调整结果 as u") +
              linesJoin() +
              QStringLiteral("where c.xiao_type='CL' union all select c.item_code,c.id,z.ZC_DE_NO,z.ZC_XIAO_CODE,r.编号,r.名称,"
                             "r.单位,z.单价,c.调整结果*z.数量 from 清单定额人材机 c inner join 机械组成 z on z.JX_DE_NO=c.de_no "
                             "and z.JX_XIAO_CODE=c.xiao_code inner join 人材机代码 r on r.de_no=z.ZC_DE_NO and "
                             "r.xiao_code=z.ZC_XIAO_CODE and r.xiao_type=z.ZC_XIAO_TYPE where c.xiao_type='JX' and "
                             "z.ZC_XIAO_TYPE='CL') group by ic,qid,dn,xc"));
    // Repeats: same number, name and unit, and the same unit price at 0 places, as a kept row.
    {
        db::DataSet ms = conn.query(QStringLiteral(
            "select ITEM_CODE,ID,细目号,项目名称,单位,综合单价 from 水利定额单价分析表M order by rowid"));
        db::Statement mark = conn.prepare(QStringLiteral("update 水利定额单价分析表M set is重复='Y' where ITEM_CODE=? and ID=?"));
        QSet<QString> kept;
        for (int r = 0; r < ms.rowCount(); ++r) {
            const QString k = ms.text(r, QStringLiteral("细目号")) + QChar(1) + ms.text(r, QStringLiteral("项目名称")) +
                              QChar(1) + ms.text(r, QStringLiteral("单位")) + QChar(1) +
                              QString::number(TPublicVar::RoundFloat(db::toNumber(ms.value(r, 5)), 0), 'f', 0);
            if (kept.contains(k)) {
                mark.bindAll({ms.value(r, 0), ms.value(r, 1)});
                mark.exec();
            } else {
                kept.insert(k);
            }
        }
        conn.exec(QStringLiteral("delete from 水利定额单价分析表M where is重复='Y'"));
    }
    batch.commit();
}
