#pragma once
// A small tender project in memory: the full schema with its report working tables, a header,
// fee parameters, report settings and a bill tree of the tender shape:
//
//   1  '00000001' 投标报价                       (top row, LEVE 1)
//   ├ 2  第100章 总则                           (chapter)
//   │ ├ 3  101-1 保险费  (quota 3.1 with a machine line)
//   │ └ 4  102 桥'A 临时工程  (a parent)
//   │   ├ 5  102-1 便道   (provisional: 专业工程)
//   │   └ 6  102-2 便桥   (equipment 2 × 300, quantity 4)
//   ├ 7  第200章 路基
//   │ └ 8  203-1 挖方     (quotas 8.1 and 8.2 with machine lines)
//   └ 9  计日工合计 (代号 JRGRG)
//     ├ 10 901 普工
//     └ 11 902 技工
//   12 第100章至第700章清单合计 (LEVE 1, 合价 1000)

#include "create_pro_database.h"
#include "qstring_print.h"
#include "test_support.h"
#include "update_databse_new.h"

class TenderTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        TCreateProDataBase::CreateProDataBase(conn);
        TUpdateDatabseNew::ExecUpdateDataBase(conn);
        TCreateProDataBase::CreateReporttable(conn);
        conn.exec(QStringLiteral("insert into 工程基本信息(project_code,项目名称,标段名称,编制人,编制人证号,复核人,复核人证号,"
                                 "编制范围,编制单位) values(1,'桥''A 公路','A1合同段','张三','Z001','李四','L002','K0+000~K9+000',"
                                 "'某设计院')"));
        conn.exec(QStringLiteral("insert into 费率参数设定值(project_code,ID,工程所在地,费率标准,计划利润率,税金综合税率,"
                                 "LEN_QD_金额) values(1,1,'江西','部颁',7,3.41,0)"));
        conn.exec(QStringLiteral("insert into 报表设置(PROJECT_CODE) values(1)"));
        bill(1, -1, 1, 1, QString(), QStringLiteral("投标报价"), 0, 1000);
        bill(2, 1, 2, 2, QString(), QStringLiteral("第100章 总则"), 0, 600);
        bill(3, 2, 3, 3, QStringLiteral("101-1"), QStringLiteral("保险费"), 1, 100);
        bill(4, 2, 3, 4, QStringLiteral("102"), QStringLiteral("桥'A 临时工程"), 0, 500);
        bill(5, 4, 4, 5, QStringLiteral("-1"), QStringLiteral("便道"), 2, 200, QStringLiteral("专业工程"));
        bill(6, 4, 4, 6, QStringLiteral("-2"), QStringLiteral("便桥"), 4, 300);
        bill(7, 1, 2, 7, QString(), QStringLiteral("第200章 路基"), 0, 400);
        bill(8, 7, 3, 8, QStringLiteral("203-1"), QStringLiteral("挖方"), 100, 400);
        bill(9, 1, 2, 9, QString(), QStringLiteral("计日工合计"), 0, 0, {}, QStringLiteral("JRGRG"));
        bill(10, 9, 3, 10, QStringLiteral("901"), QStringLiteral("普工"), 10, 50);
        bill(11, 9, 3, 11, QStringLiteral("902"), QStringLiteral("技工"), 5, 80);
        bill(12, -1, 1, 12, QString(), QStringLiteral("第100章至第700章清单合计"), 0, 1000);
        conn.exec(QStringLiteral("update 项目清单表 set 人工费=ITEM_CODE*10,利润=ITEM_CODE"));
        // Machine 1 costs (不变费 2, 机械工 3, 动力燃料 4, 养路费 5) per shift.
        conn.exec(QStringLiteral("insert into 人材机代码(project_code,de_no,xiao_code,xiao_type,编号,名称,不变费合计,机械工合计,"
                                 "动力燃料合计,养路费) values(1,318,1,'JX','1001','推土机',2,3,4,5)"));
        quota(3, 1, 1, 2, 0.5);  // 2 units x 0.5 shifts
        quota(8, 1, 1, 10, 1);
        quota(8, 2, 2, 1, 2);
        conn.exec(QStringLiteral("insert into 清单设备表(project_code,ITEM_CODE,ID,ORDER_ID,名称,数量,合价) values(1,6,1,'0001','发电机',1,300)"));
        conn.exec(QStringLiteral("insert into 清单设备表(project_code,ITEM_CODE,ID,ORDER_ID,名称,数量,合价) values(1,6,2,'0002','水泵',1,300)"));
        ASSERT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
    }

    void bill(int code, int parent, int leve, int order, const QString& no, const QString& name, double qty,
              double total, const QString& zanding = {}, const QString& daihao = {})
    {
        conn.exec(QStringLiteral("insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称,单位,工程量,"
                                 "综合单价,合价,暂定类别,代号) values(1,?,?,?,?,?,?,'m3',?,?,?,?,?)"),
                  {code, parent, leve, QStringLiteral("%1").arg(order, 8, 10, QLatin1Char('0')), no, name, qty,
                   qty == 0 ? 0.0 : total / qty, total, zanding, daihao});
    }
    // A quota of a bill with one machine line (machine 1, `shifts` per quota unit).
    void quota(int item, int id, int order, double qty, double shifts)
    {
        conn.exec(QStringLiteral("insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,定额编号,定额名称,定额单位,工程量,"
                                 "综合单价,建安费) values(1,?,?,?,?,?,'m3',?,10,?)"),
                  {item, id, QStringLiteral("%1").arg(order, 4, 10, QLatin1Char('0')), QStringLiteral("1-1-%1").arg(id),
                   QStringLiteral("定额%1").arg(id), qty, qty * 10});
        conn.exec(QStringLiteral("insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,调整结果) "
                                 "values(1,?,?,1,318,1,'JX',?)"),
                  {item, id, shifts});
    }

    QString one(const QString& sql, const QVariantList& p = {}) { return db::toText(conn.scalar(sql, p)); }
    double num(const QString& sql, const QVariantList& p = {}) { return db::toNumber(conn.scalar(sql, p)); }
    // The rows of a query, one line each, fields joined by '|'.
    QStringList rows(const QString& sql)
    {
        QStringList out;
        db::DataSet ds = conn.query(sql);
        for (int r = 0; r < ds.rowCount(); ++r) {
            QStringList f;
            for (int c = 0; c < ds.columnCount(); ++c)
                f << db::toText(ds.value(r, c));
            out << f.join(QLatin1Char('|'));
        }
        return out;
    }

    db::Connection conn = db::Connection::memory();
};
