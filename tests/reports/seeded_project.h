#pragma once
// A seeded project for the report tables, made as the program makes one and priced by the
// program's own full recalculation (the refresh command): created with the project schema,
// seeded by TCreateProDataBase::InitData from the shipped fee-rate file, bill template and quota
// library, then given, by the rows that applying quotas writes:
//   - bills four levels below the JZ part (路基工程 > 挖方 > 挖土方 > 1001/1002) and a second
//     chapter (临时工程 > 临时道路 > 1003);
//   - quotas with labour, material, mix, machine and other-cost lines; a supplementary quota;
//     a quota whose fee class is missing; five quotas on one bill; a line whose resource is
//     missing; a split item of each kind;
//   - equipment under two bills (1010, 1011) of 设备购置费;
//   - an 'AZ' part with a quota, day-work rows under JRGRG, JRGCL, JRGJX (the tender template's
//     own), the template's 'QT' and 'TOTAL' rows;
//   - a material priced from two freight lines, one of them by own transport; a machine with its
//     shift-cost parts, labour and fuel (fuel found by 材料类别); a mix with two components.
// xmlx "概算" uses the estimate template, "2009清单范本" the tender one (the same rows are added
// under its first chapter).

#include "create_pro_database.h"
#include "main_rcj.h"
#include "project_data.h"
#include "project_window.h"
#include "update_databse_new.h"

#include <gtest/gtest.h>

namespace seeded {

inline void exec(db::Connection& c, const char* sql, const QVariantList& p = {})
{
    c.exec(QString::fromUtf8(sql), p);
}

// Builds the project in conn (an empty in-memory database with the report working tables made
// by the caller after this). Returns false with the reason when a source is missing.
inline bool Build(db::Connection& conn, const QString& xmlx, QString* why)
{
    TCreateProDataBase::CreateProDataBase(conn);
    if (!TCreateProDataBase::InitData(conn, QStringLiteral("部颁费率文件(2007)"), xmlx,
                                      QStringLiteral("部颁公路工程预算定额(2007).mdb"), QStringLiteral("318"),
                                      QStringLiteral("桥'A 公路"), QStringLiteral("S-01"), why))
        return false;
    TUpdateDatabseNew::ExecUpdateDataBase(conn);
    TCreateProDataBase::CreateReporttable(conn);
    db::Transaction t(conn);
    exec(conn, "update 工程基本信息 set 标段名称='A1合同段',编制单位='某设计院',编制人='张三',复核人='李四'");

    // Where the rows go: the estimate's 挖土方 and 临时道路, or the tender's first chapter.
    const bool tender = xmlx.contains(QStringLiteral("清单"));
    auto codeOf = [&](const char* where) {
        return db::toText(conn.scalar(QStringLiteral("select item_code from 项目清单表 where ") + QString::fromUtf8(where) +
                                      QStringLiteral(" order by order_id limit 1")));
    };
    // The seeded tree holds the template's fixed rows: parts and chapters (estimate) or the top
    // row over the chapters (tender). The bills go two levels below a chapter.
    const QString chapter = tender ? codeOf("名称 like '第100章 %'") : codeOf("名称='路基工程'");
    const QString chapter2 = tender ? codeOf("名称 like '第200章 %'") : codeOf("名称='临时工程'");
    const QString equip = tender ? chapter : codeOf("名称='设备购置费'");
    const QString deep = QStringLiteral("1102");
    const QString second = QStringLiteral("1103");
    auto bill = [&](int code, const QString& parent, const char* no, const char* name, const char* unit, double qty,
                    const char* daihao = "") {
        const int leve = db::toText(conn.scalar(QStringLiteral("select leve from 项目清单表 where item_code=?"),
                                                {parent.isEmpty() ? QVariant(-1) : QVariant(parent.toLongLong())}))
                             .toInt() +
                         1;
        conn.exec(QStringLiteral("insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称,单位,工程量,代号) "
                                 "values(1,?,?,?,'',?,?,?,?,?)"),
                  {code, parent.isEmpty() ? QVariant(-1) : QVariant(parent.toLongLong()), leve, QString::fromUtf8(no),
                   QString::fromUtf8(name), QString::fromUtf8(unit), qty, QString::fromUtf8(daihao)});
    };
    bill(1101, chapter, "2", "挖方", "m3", 0);
    bill(1102, QStringLiteral("1101"), "1", "挖土方", "m3", 0);
    bill(1103, chapter2, "1", "临时道路", "km", 0);
    bill(1001, deep, "1", "挖土方'A", "m3", 1000);
    bill(1002, deep, "2", "挖石方", "m3", 500);
    bill(1003, second, "1", "便道", "km", 2);
    bill(1010, equip, "1", "收费设备", "套", 1);
    bill(1011, equip, "2", "监控设备", "套", 1);
    bill(1020, QString(), "四", "安装工程", "元", 0, "AZ");
    bill(1021, QStringLiteral("1020"), "1", "机电安装", "项", 1);
    // Day work under the template's rows (tender) or rows of their own.
    auto dayWork = [&](int code, const char* name, const char* daihao) {
        const QString row = codeOf((QByteArray("代号='") + daihao + "'").constData());
        if (!row.isEmpty())
            return row;
        bill(code, QString(), "", name, "元", 0, daihao);
        return QString::number(code);
    };
    const QString labour = dayWork(1030, "计日工合计", "JRGRG");
    bill(1031, labour, "101", "普工", "工日", 10);
    bill(1032, labour, "102", "技工", "工日", 5);
    bill(1034, dayWork(1033, "材料计日工", "JRGCL"), "201", "水泥", "t", 2);
    bill(1036, dayWork(1035, "机械计日工", "JRGJX"), "301", "装载机", "台班", 1);
    if (codeOf("代号='QT'").isEmpty()) {
        bill(1040, QString(), "", "其他费用", "元", 0, "QT");
        bill(1041, QStringLiteral("1040"), "1", "场地租用", "项", 1);
    }
    exec(conn, "update 项目清单表 set 暂定类别='专业工程' where item_code=1003");
    // Tree order: each new row right after its parent's subtree, numbered again from the top.
    {
        db::DataSet all = conn.query(QStringLiteral("select item_code,parent_id,order_id from 项目清单表"));
        QHash<QString, QStringList> kids;
        QHash<QString, QString> ord;
        for (int r = 0; r < all.rowCount(); ++r) {
            kids[all.text(r, QStringLiteral("parent_id"))] << all.text(r, QStringLiteral("item_code"));
            ord[all.text(r, QStringLiteral("item_code"))] = all.text(r, QStringLiteral("order_id"));
        }
        for (auto it = kids.begin(); it != kids.end(); ++it)
            std::stable_sort(it->begin(), it->end(), [&](const QString& a, const QString& b) {
                const QString oa = ord[a].isEmpty() ? QStringLiteral("~") + a : ord[a];
                const QString ob = ord[b].isEmpty() ? QStringLiteral("~") + b : ord[b];
                return oa < ob;
            });
        int n = 0;
        db::Statement upd = conn.prepare(QStringLiteral("update 项目清单表 set order_id=? where item_code=?"));
        std::function<void(const QString&)> walk = [&](const QString& p) {
            for (const QString& c : kids.value(p)) {
                upd.bindAll({QStringLiteral("%1").arg(++n, 8, 10, QLatin1Char('0')), c.toLongLong()});
                upd.exec();
                walk(c);
            }
        };
        walk(QStringLiteral("-1"));
    }

    // Resources of the project (book 318, codes of their own).
    auto res = [&](int de, int xc, const char* type, const char* no, const char* name, const char* unit, double price,
                   const char* extra = "") {
        conn.exec(QStringLiteral("insert or replace into 人材机代码(project_code,de_no,xiao_code,xiao_type,编号,名称,单位,预算价,定额单价,"
                                 "GUISHU) values(1,?,?,?,?,?,?,?,?,?)"),
                  {de, xc, QString::fromUtf8(type), QString::fromUtf8(no), QString::fromUtf8(name), QString::fromUtf8(unit),
                   price, price,
                   QString::fromUtf8(QByteArray(type) == "RG"   ? "人工"
                                     : QByteArray(type) == "JX" ? "机械"
                                                                : "材料")});
        if (*extra)
            conn.exec(QStringLiteral("update 人材机代码 set ") + QString::fromUtf8(extra) +
                          QStringLiteral(" where de_no=? and xiao_code=? and xiao_type=?"),
                      {de, xc, QString::fromUtf8(type)});
    };
    res(318, 90001, "RG", "1", "人工", "工日", 49.2);
    res(318, 90002, "CL", "2", "32.5级水泥", "t", 320, "计算='Y',原价=300,单位毛重=1.01,单位运费=0.6,采购及保管费率=2.5");
    res(318, 90003, "CL", "862", "柴油", "kg", 7.2, "材料类别='柴油'");
    res(318, 90004, "CL", "899", "中（粗）砂", "m3", 60, "主材='Y',不打印='N',新材料='Y'");
    res(-1, 90010, "HNT", "C25", "C25水泥混凝土", "m3", 0);
    res(318, 90020, "JX", "1003", "75kW以内履带式推土机", "台班", 800, "不打印='Y'");
    res(318, 90030, "JSX", "J1", "折旧费", "元", 1);
    res(318, 90031, "JSX", "J2", "大修理费", "元", 1);
    res(318, 90032, "JSX", "J3", "经常修理费", "元", 1);
    res(318, 90040, "QT", "996", "其他材料费", "元", 1);
    exec(conn, "insert into 材料运杂费计算表(project_code,DE_NO,XIAO_CODE,ID,起迄地点,运输工具,单位运价,运距,装卸单价,装卸次数,"
               "其他费用,运价增加率,权重,ORDER_ID,计算公式) values(1,318,90002,1,'甲''厂-工地','汽车',0.5,12,2,1,0,0,0.7,1,''),"
               "(1,318,90002,2,'乙厂-工地','自办运输',0,0,0,0,0,0,0.3,2,'0.45*8+3')");
    exec(conn, "insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,数量,单价,合价) values"
               "(1,318,90020,318,90030,'JSX',120,1,120),(1,318,90020,318,90031,'JSX',40,1,40),(1,318,90020,318,90032,'JSX',90,1,90),"
               "(1,318,90020,318,90001,'RG',2,49.2,98.4),(1,318,90020,318,90003,'CL',55,7.2,396)");
    exec(conn, "insert into 混凝土组成(project_code,JP_NO,CL_DE_NO,CL_XIAO_CODE,数量,单价,合价,单位) values"
               "(1,90010,318,90002,0.35,320,112,'t'),(1,90010,318,90004,0.46,60,27.6,'m3')");
    const QString fee = db::toText(conn.scalar(QStringLiteral("select min(费率编号) from 费率主表")));
    auto quota = [&](int item, int id, const char* no, const char* name, double qty, const QVariant& feeNo,
                     const char* extra = "") {
        conn.exec(QStringLiteral("insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,定额编号,定额名称,定额单位,工作内容,"
                                 "量计算式,工程量,取费编号,取费名称,工程项目) values(1,?,?,?,?,?,'1000m3','挖、装、运',?,?,?,'',?)"),
                  {item, id, QStringLiteral("%1").arg(id, 4, 10, QLatin1Char('0')), QString::fromUtf8(no),
                   QString::fromUtf8(name), QString::number(qty), qty, feeNo, QStringLiteral("土方")});
        if (*extra)
            conn.exec(QStringLiteral("update 清单定额表 set ") + QString::fromUtf8(extra) +
                          QStringLiteral(" where item_code=? and id=?"),
                      {item, id});
    };
    int key = 0;
    auto line = [&](int item, int id, int de, int xc, const char* type, double adj) {
        conn.exec(QStringLiteral("insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,UNIT,"
                                 "调整结果,定额消耗,ORDER_ID) values(1,?,?,?,?,?,?,(select 单位 from 人材机代码 where de_no=? and "
                                 "xiao_code=? and xiao_type=?),?,?,?)"),
                  {item, id, ++key, de, xc, QString::fromUtf8(type), de, xc, QString::fromUtf8(type), adj, adj, key});
    };
    auto fullLines = [&](int item, int id, double k) {
        line(item, id, 318, 90001, "RG", 3.5 * k);
        line(item, id, 318, 90002, "CL", 0.2 * k);
        line(item, id, -1, 90010, "HNT", 0.5 * k);
        line(item, id, 318, 90020, "JX", 1.2 * k);
        line(item, id, 318, 90040, "QT", 4 * k);
    };
    quota(1001, 1, "1-1-9-8", "挖掘机挖装土方'普通土", 1, fee);
    fullLines(1001, 1, 1);
    quota(1001, 2, "补-1", "人工清理", 1, fee, "补充定额='Y'");
    line(1001, 2, 318, 90001, "RG", 12);
    line(1001, 2, 318, 90004, "CL", 1.5);
    quota(1001, 3, "1-1-10-1", "无费率类别的定额", 1, 999);  // fee class 999 does not exist
    line(1001, 3, 318, 90001, "RG", 2);
    line(1001, 3, 318, 99999, "CL", 1);  // its resource is missing
    for (int id = 1; id <= 5; ++id) {
        quota(1002, id, QString(QStringLiteral("1-1-12-%1").arg(id)).toUtf8().constData(), "石方", 0.5, fee);
        fullLines(1002, id, id);
    }
    quota(1003, 1, "7-1-1-1", "便道", 2, fee);
    fullLines(1003, 1, 2);
    if (!codeOf("item_code=1041").isEmpty()) {
        quota(1041, 1, "9-9-1-1", "场地租用", 1, fee);
        line(1041, 1, 318, 90001, "RG", 5);
    }
    quota(1021, 1, "9-1-1-1", "设备安装", 1, fee);
    line(1021, 1, 318, 90001, "RG", 20);
    exec(conn, "insert into 清单明细构成项(project_code,ITEM_CODE,ID,ORDER_ID,名称,单位,数量,单价,取费编号,类型,利润,税金,金额) values"
               "(1,1002,1,'0001','辅助人工','工日',10,49.2,1,'人工',5,3,500),(1,1002,2,'0002','辅助材料''B','t',2,300,1,'材料',4,2,606),"
               "(1,1002,3,'0003','辅助机械','台班',0,800,1,'机械',0,0,0)");
    exec(conn, "insert into 清单设备表(project_code,ITEM_CODE,ID,ORDER_ID,编号,名称,规格,单位,数量,设备原价,运杂费率,运杂费,保险费率,"
               "保险费,安装费率,合价) values(1,1010,1,'0001','S1','收费机','A型','台',2,10000,2,400,0.5,100,3,20500),"
               "(1,1011,1,'0001','S2','摄像机','B型','台',4,2000,2,160,0.5,40,3,8200)");
    t.commit();

    // The refresh command: the full recalculation, then the resources' total use.
    const TLenSettings s = TProjectData::ReadLen(conn, QStringLiteral("1"));
    const QString profit = db::toText(conn.scalar(QStringLiteral("select 计划利润率 from 费率参数设定值")));
    const QString tax = db::toText(conn.scalar(QStringLiteral("select 税金综合税率 from 费率参数设定值")));
    TFrmMainProject::CalcAll(conn, s.F辅助生产间接费率, s.FJxBBXs, s.LEN_GLJ_预算价, s.LEN_DE_各项费用, s.LEN_DE_建安单价, profit,
                             tax, s.LEN_DE_工程量, s.LEN_QD_综合单价, s.LEN_QD_金额, s.清单合价计算方式, nullptr, false,
                             s.总造价_LEN);
    TMainRCj::SetTotalAmount(conn, QStringLiteral("1"), s.LEN_GLJ_消耗量);
    return true;
}

}  // namespace seeded
