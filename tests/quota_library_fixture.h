#pragma once
// Small quota libraries in the shipped layout, for tests that need one before (or instead of) the
// sample libraries of the data folder. Three contents, each shaped for what its tests look at:
//
// makeQuotaLibraryFixture: de_ce with the book number, and 人材机表 with labour, materials (one
// without a price, one whose name holds a quote), a shift-cost item, a machine, a mix and an
// other-cost item, for the seeding of new projects.
//
// makePickerQuotaLibrary: book 318 with the tables the resource, mix and machine pickers and
// the copy routines read: labour, materials (one priced NULL, one named 桥'A), other costs,
// first-class shift-cost items, two machines with their composition (one line priced NULL), and
// two mix classes under a root with three mixes.
//
// makeSmallQuotaLibrary: the fourteen tables the program reads, for the quota browser and the
// quota page (book 318; every text that names something contains no quote except 桥'A):
//
//   路基工程 (1)                          chapters by level; 路基工程 has sub-chapters only
//     土方 (11): 1-1-10, 1-1-2, 1-1-1      stored out of code order; 1-1-2 has a one-of-many
//     桥'A 石方 (12): 1-2-1                conversion with the alternatives 1001 and 1002
//   路面工程 (2): the quota 2-0-1 of its own, and the sub-chapter
//     基层 (22): 2-1-1                     lines labour, cement and the mix C30 (jp_no 5)
//   孤立章 (21, parent 99 missing): 2-9-1
//   machine classes 土石方工程机械 (1: 1001, 1002), 路面工程机械 (2)
//   mix classes 混凝土 (1) > 普通混凝土 (2: C30 = 0.4 t cement + 0.5 m3 sand)
//
// All three are keyed with the quota-library key unless asked otherwise.

#include "db/database.h"
#include "uconst.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

struct QuotaLibraryRow {
    const char* type;
    int code;
    const char* number;
    const char* name;
    const char* model;
    const char* unit;
    const char* price;  // nullptr: no price
    const char* category;
    const char* leibie;
    const char* remark;
};

// The resources of the fixture, in library order.
inline const QuotaLibraryRow* quotaLibraryFixtureRows(int* count)
{
    static const QuotaLibraryRow rows[] = {
        {"RG", 1, "1", "人工", "", "工日", "49.20", "", "人工", ""},
        {"RG", 2, "2", "机械工", "", "工日", "49.20", "", "人工", ""},
        {"CL", 101, "101", "原木", "", "m3", "1120.00", "木材", "材料", ""},
        {"CL", 182, "182", "光圆钢筋", "HPB235", "t", "3300.00", "钢材", "材料", "直径10～14mm"},
        {"CL", 832, "832", "32.5级水泥", "", "t", "320.00", "水泥", "材料", ""},
        {"CL", 866, "866", "水", "", "m3", nullptr, "", "材料", ""},
        {"CL", 996, "996", "其他材料费", "", "元", "1", "", "材料", ""},
        {"CL", 9001, "9001", "桥'A专用砂", "", "m3", "60.5", "地材", "材料", ""},
        {"JSX", 1998, "1998", "小型机具使用费", "", "元", "1", "", "机械", ""},
        {"JSX", 2001, "J01", "折旧费", "", "元", "1", "", "机械", ""},
        {"JX", 1003, "1003", "75kW以内履带式推土机", "", "台班", "801.49", "", "机械", ""},
        {"HNT", 5001, "5001", "C30水泥混凝土", "", "m3", "0", "", "", ""},
        {"QT", 7001, "7001", "设备摊销费", "", "元", "1", "", "", ""},
    };
    *count = int(sizeof rows / sizeof rows[0]);
    return rows;
}

// Writes the library at path (replacing a file there). keyed=false leaves a plain file, as a
// library looks before the key pass.
inline void makeQuotaLibraryFixture(const QString& path, int deNo = 318, bool keyed = true)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    db::Connection c =
        db::Connection::open(path, db::OpenMode::Create, keyed ? UConst::DePsw1.toUtf8() : QByteArray());
    db::Transaction t(c);
    c.exec(QStringLiteral("create table de_ce(de_no integer, de_name varchar(200))"));
    c.exec(QStringLiteral("insert into de_ce values(?, ?)"), {deNo, QFileInfo(path).completeBaseName()});
    c.exec(QStringLiteral(
        "create table 人材机表(DE_NO integer, XIAO_TYPE varchar(10), XIAO_CODE integer, ITEM_NO varchar(30), "
        "ITEM_NAME varchar(200), UNIT varchar(60), 型号规格 varchar(200), REMARK varchar(100), ORDER_ID integer, "
        "材料类别 varchar(60), 预算价 float, 市场价 float, GUISHU varchar(20), JISHU varchar(120), LEIBIE varchar(10), "
        "高原不调整 varchar(2), 机械性质 varchar(20), 管长 float, CAT_NO integer)"));
    int n = 0;
    const QuotaLibraryRow* rows = quotaLibraryFixtureRows(&n);
    db::Statement st = c.prepare(QStringLiteral(
        "insert into 人材机表(DE_NO,XIAO_TYPE,XIAO_CODE,ITEM_NO,ITEM_NAME,型号规格,UNIT,REMARK,ORDER_ID,材料类别,预算价,"
        "市场价,LEIBIE) values(?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (int i = 0; i < n; ++i) {
        const QuotaLibraryRow& r = rows[i];
        const QVariant price = r.price ? QVariant(QString::fromUtf8(r.price).toDouble()) : QVariant();
        st.bindAll({deNo, QString::fromUtf8(r.type), r.code, QString::fromUtf8(r.number), QString::fromUtf8(r.name),
                    QString::fromUtf8(r.model), QString::fromUtf8(r.unit), QString::fromUtf8(r.remark), i + 1,
                    QString::fromUtf8(r.category), price, price, QString::fromUtf8(r.leibie)})
            .exec();
    }
    t.commit();
}

// The pickers' library (see the top of this file).
inline void makePickerQuotaLibrary(const QString& path, const QString& key = UConst::DePsw1)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    db::Connection c = db::Connection::open(path, db::OpenMode::Create, key.toUtf8());
    const QStringList ddl = {
        "create table de_ce(de_no integer, de_name varchar(100))",
        "create table 人材机表(DE_NO integer,XIAO_TYPE varchar(10),XIAO_CODE integer,ITEM_NO varchar(30),"
        "ITEM_NAME varchar(200),UNIT varchar(30),型号规格 varchar(120),REMARK varchar(400),ORDER_ID integer,"
        "材料类别 varchar(60),预算价 float,市场价 float,GUISHU varchar(20),JISHU varchar(120),LEIBIE varchar(10),"
        "高原不调整 varchar(2),机械性质 varchar(30),管长 float,CAT_NO integer,"
        "primary key(DE_NO,XIAO_TYPE,XIAO_CODE))",
        "create table HNT_CAT(DE_NO integer,HNT_CAT_ID integer,CAT_NAME varchar(100),PARENT_ID integer,LEVE integer,"
        "ORDER_ID integer,primary key(DE_NO,HNT_CAT_ID))",
        "create table HNT_KLASS(DE_NO integer,JP_NO integer,ITEM_NO varchar(30),ITEM_NAME varchar(200),UNIT varchar(30),"
        "SORT_ID integer,TOTAL float,HNT_CX varchar(20),SHUI_BH varchar(20),SHUI_HUIBI varchar(20),HNT_JP varchar(20),"
        "primary key(DE_NO,JP_NO))",
        "create table HNT_KLASS_ITEM(DE_NO integer,JP_NO integer,CL_XIAO_NO integer,AMOUNT float,ORDER_ID integer,"
        "UNIT varchar(30),primary key(DE_NO,JP_NO,CL_XIAO_NO))",
        "create table STA_JX_ITEM(DE_NO integer,JX_CODE integer,XIAO_NO integer,XIAO_TYPE varchar(10),AMOUNT float,"
        "ORDER_ID integer,UNIT varchar(30),PRICE float,primary key(DE_NO,JX_CODE,XIAO_NO,XIAO_TYPE))",
        "insert into de_ce values(318,'部颁公路工程预算定额(2007)')",
        // type, code, number, name, unit, spec, order, price, GUISHU, JISHU, LEIBIE
        "insert into 人材机表(DE_NO,XIAO_TYPE,XIAO_CODE,ITEM_NO,ITEM_NAME,UNIT,型号规格,ORDER_ID,预算价,GUISHU,JISHU,"
        "LEIBIE,材料类别,REMARK) values"
        "(318,'RG',1,'1','人工','工日',null,1,106.28,null,null,null,null,null),"
        "(318,'RG',2,'2','机械工','工日',null,2,106.28,null,null,null,null,null),"
        "(318,'CL',5,'5','铁件','kg',null,5,4.5,null,null,null,'钢材',null),"
        "(318,'CL',101,'832','水泥','t','32.5级',101,320,null,null,null,'水泥','袋装'),"
        "(318,'CL',102,'899','中(粗)砂','m3',null,102,60,null,null,null,'地材',null),"
        "(318,'CL',103,'952','碎石(4cm)','m3',null,103,55,null,null,null,'地材',null),"
        "(318,'CL',104,'866','水','m3',null,104,2.5,null,null,null,null,null),"
        "(318,'CL',105,'111','钢筋','t','HRB335',null,null,null,null,null,'钢材',null),"
        "(318,'CL',106,'651','桥''A钢','t',null,106,5000,null,null,null,'钢材',null),"
        "(318,'CL',201,'862','柴油','kg',null,201,7.2,null,null,null,'油料',null),"
        "(318,'QT',5,'5','其他杂费','元',null,1,0,'材料','[主要材料]',null,null,null),"
        "(318,'QT',996,'996','其他材料费','元',null,2,1,'材料','[输入值]',null,null,null),"
        "(318,'QT',1998,'1998','小型机具使用费','元',null,3,1,'机械','[输入值]',null,null,null),"
        "(318,'JSX',9001,'9001','折旧费','元',null,1,1,null,null,'一类费',null,null),"
        "(318,'JSX',9002,'9002','大修理费','元',null,2,1,null,null,'一类费',null,null),"
        "(318,'JSX',9003,'9003','经常修理费','元',null,3,1,null,null,'一类费',null,null),"
        "(318,'JSX',9004,'9004','折旧费(二类)','元',null,4,1,null,null,'二类费',null,null),"
        "(318,'JX',1001,'1272','250L以内混凝土搅拌机','台班',null,1,0,null,null,null,null,'强制式'),"
        "(318,'JX',1002,'1372','6t以内载货汽车','台班',null,2,0,null,null,null,null,null),"
        "(318,'HNT',11,'C30','C30混凝土','m3',null,1,0,null,null,null,null,null)",
        "insert into STA_JX_ITEM(DE_NO,JX_CODE,XIAO_NO,XIAO_TYPE,AMOUNT,ORDER_ID,UNIT) values"
        "(318,1001,9001,'JSX',100,1,'元'),(318,1001,9002,'JSX',100,2,'元'),(318,1001,9003,'JSX',100,3,'元'),"
        "(318,1001,9004,'JSX',100,4,'元'),(318,1001,2,'RG',1,5,'工日'),(318,1001,201,'CL',10,6,'kg'),"
        "(318,1002,9001,'JSX',50,1,'元'),(318,1002,2,'RG',1,2,'工日'),(318,1002,105,'CL',0.5,3,'t')",
        "insert into HNT_CAT values(318,1,'混凝土',-1,1,1),(318,2,'碎石混凝土',1,2,1),(318,3,'砾石混凝土',1,2,2),"
        "(318,4,'砂浆',-1,1,2)",
        "insert into HNT_KLASS(DE_NO,JP_NO,ITEM_NO,ITEM_NAME,UNIT,SORT_ID) values"
        "(318,11,'1-30','C30混凝土','m3',2),(318,12,'1-25','C25混凝土','m3',2),(318,21,'2-75','M7.5砂浆','m3',4)",
        "insert into HNT_KLASS_ITEM values(318,11,101,0.4,1,'t'),(318,11,102,0.46,2,'m3'),(318,11,103,0.8,3,'m3'),"
        "(318,11,104,0.18,4,'m3'),(318,12,101,0.35,1,'t'),(318,12,102,0.5,2,'m3'),(318,21,101,0.26,1,'t'),"
        "(318,21,102,1.1,2,'m3')",
    };
    for (const QString& s : ddl)
        c.exec(s);
}

// The quota browser's library (see the top of this file); prefix goes before every chapter name.
inline void makeSmallQuotaLibrary(const QString& path, const QByteArray& key = UConst::DePsw1.toUtf8(),
                                  const QString& prefix = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    db::Connection c = db::Connection::open(path, db::OpenMode::Create, key);
    db::Transaction t(c);
    c.exec(QStringLiteral(
        "create table de_ce(de_no integer, de_name varchar(100));"
        "create table STA_D_ZJ(DE_NO integer, ZJ_CODE integer, ITEM_NAME varchar(200), ORDER_ID integer, LEVE integer,"
        " PARENT_ID integer, primary key(DE_NO, ZJ_CODE));"
        "create table STA_D_ITEM(DE_NO integer, ZJ_CODE integer, DE_CODE varchar(20), DE_NAME varchar(200),"
        " DE_UNIT varchar(20), DE_FANWEI varchar(400), DE_NEIRONG varchar(400), 附注 varchar(400), 取费编号 integer,"
        " SETDE_NAME varchar(800), PRICE float, 定额页码 varchar(40), primary key(DE_NO, ZJ_CODE, DE_CODE));"
        "create table STA_D_XIAO(DE_NO integer, DJ_CODE integer, DE_CODE varchar(20), XIAO_CODE integer,"
        " XIAO_TYPE varchar(10), AMOUNT float, ORDER_ID integer, UNIT varchar(20), 装置 varchar(2), 稳定土配合比 integer);"
        "create table 人材机表(DE_NO integer, XIAO_TYPE varchar(10), XIAO_CODE integer, ITEM_NO varchar(20),"
        " ITEM_NAME varchar(200), UNIT varchar(20), 型号规格 varchar(120), REMARK varchar(400), ORDER_ID integer,"
        " 材料类别 varchar(20), 预算价 float, 市场价 float, GUISHU varchar(20), JISHU float, LEIBIE varchar(20),"
        " 高原不调整 varchar(2), 机械性质 varchar(30), 管长 float, CAT_NO integer);"
        "create table DE_FE_MAIN(DE_NO integer, FE_NO integer, ITEM_NAME varchar(100));"
        "create table STA_DH_A(DE_NO integer, ZJ_CODE integer, DE_CODE varchar(20), HS_NO varchar(20),"
        " HS_NAME varchar(200), HS_GROUPNAME varchar(200), HS_TYPE varchar(4), ORDER_ID integer, HS_MEMO varchar(400));"
        "create table STA_DH_A_3(DE_NO integer, ZJ_CODE integer, DE_CODE varchar(20), HS_NO varchar(20),"
        " HS_OLDNO integer, HS_NEWNO integer, HS_CZF varchar(2), HS_ANMONI float, XIAO_TYPE varchar(10));"
        "create table STA_DH_B_1(DE_NO integer, ZJ_CODE integer, DE_CODE varchar(20), HS_NO varchar(20),"
        " XIAO_NO integer, DH_BAMOUNT float, XIAO_TYPE varchar(10), ORDER_ID integer, UNIT varchar(20));"
        "create table HNT_CAT(DE_NO integer, HNT_CAT_ID integer, CAT_NAME varchar(100), PARENT_ID integer,"
        " LEVE integer, ORDER_ID integer);"
        "create table HNT_KLASS(DE_NO integer, JP_NO integer, ITEM_NO varchar(30), ITEM_NAME varchar(100),"
        " UNIT varchar(20), SORT_ID integer, TOTAL float, HNT_CX varchar(20), SHUI_BH float, SHUI_HUIBI float,"
        " HNT_JP varchar(20));"
        "create table HNT_KLASS_ITEM(DE_NO integer, JP_NO integer, CL_XIAO_NO integer, AMOUNT float,"
        " ORDER_ID integer, UNIT varchar(20));"
        "create table STA_JX_FL(DE_NO integer, CAT_ID integer, CAT_NAME varchar(100), PARENT_ID integer,"
        " ORDER_ID integer, LEVE integer, REPORT_ORDER varchar(20));"
        "create table STA_JX_ITEM(DE_NO integer, JX_CODE integer, XIAO_NO integer, XIAO_TYPE varchar(10),"
        " AMOUNT float, ORDER_ID integer, UNIT varchar(20), PRICE float);"
        "insert into de_ce values(318, '公路工程预算定额');"
        "insert into DE_FE_MAIN values(318, 1, '人工土方');"
        "insert into STA_D_ZJ values(318, 21, '孤立章', 5, 2, 99);"  // parent missing
        "insert into STA_D_ZJ values(318, 22, '基层', 6, 2, 2);"
        "insert into STA_D_ZJ values(318, 11, '土方', 2, 2, 1);"
        "insert into STA_D_ZJ values(318, 12, '桥''A 石方', 3, 2, 1);"
        "insert into STA_D_ZJ values(318, 2, '路面工程', 4, 1, -1);"
        "insert into STA_D_ZJ values(318, 1, '路基工程', 1, 1, -1);"
        "insert into STA_D_ITEM(DE_NO,ZJ_CODE,DE_CODE,DE_NAME,DE_UNIT,DE_FANWEI,DE_NEIRONG,附注,取费编号) values"
        " (318, 11, '1-1-10', '挖掘机挖装土方', '1000m3', '适用于挖掘机', '挖、装', '附注10', 2),"
        " (318, 11, '1-1-2', '人工挖土方', '1000m3', '适用于人工', '挖、抛', '', 1),"
        " (318, 11, '1-1-1', '人工挖运土方', '1000m3', '适用于短运', '挖、运、卸', '运距20m', 1),"
        " (318, 12, '1-2-1', '桥''A 石方开炸', '1000m3', '', '打眼、爆破', '', 1),"
        " (318, 2, '2-0-1', '章内定额', 'm2', '', '', '', 1),"
        " (318, 22, '2-1-1', '水泥混凝土基层', '1000m2', '', '拌和、摊铺', '', 3),"
        " (318, 21, '2-9-1', '孤立定额', 'm3', '', '', '', 1);"
        "insert into 人材机表(DE_NO,XIAO_TYPE,XIAO_CODE,ITEM_NO,ITEM_NAME,UNIT,型号规格,预算价,CAT_NO) values"
        " (318, 'RG', 1, '1', '人工', '工日', '', 49.2, null),"
        " (318, 'CL', 832, '832', '32.5级水泥', 't', 'P.O', 320, null),"
        " (318, 'CL', 899, '899', '中(粗)砂', 'm3', '', 60, null),"
        " (318, 'JX', 1002, '1002', '75kW以内履带式推土机', '台班', '', 800, 1),"
        " (318, 'JX', 1001, '1001', '1.0m3以内单斗挖掘机', '台班', '', 1000, 1),"
        " (318, 'JSX', 2001, '2001', '折旧费', '元', '', 1, null);"
        "insert into STA_D_XIAO values"
        " (318, 11, '1-1-1', 1, 'RG', 181.2, 1, '工日', '', null),"
        " (318, 11, '1-1-2', 1, 'RG', 150, 1, '工日', '', null),"
        " (318, 11, '1-1-2', 1001, 'JX', 0.5, 2, '台班', '', null),"
        " (318, 22, '2-1-1', 5, 'HNT', 10.2, 2, 'm3', '', null),"
        " (318, 22, '2-1-1', 1, 'RG', 20, 1, '工日', '', null),"
        " (318, 22, '2-1-1', 832, 'CL', 4.08, 3, 't', '', null);"
        "insert into STA_DH_A(DE_NO,ZJ_CODE,DE_CODE,HS_NO,HS_NAME,HS_TYPE,ORDER_ID) values"
        " (318, 11, '1-1-2', '1', '机械选择', 'B', 1);"
        "insert into STA_DH_B_1 values (318, 11, '1-1-2', '1', 1002, 0.45, 'JX', 2, '台班'),"
        " (318, 11, '1-1-2', '1', 1001, 0.5, 'JX', 1, '台班');"
        "insert into STA_JX_FL values (318, 1, '土石方工程机械', -1, 1, 1, '1'), (318, 2, '路面工程机械', -1, 2, 1, '2');"
        "insert into STA_JX_ITEM values (318, 1001, 2001, 'JSX', 500, 1, '元', 1), (318, 1001, 1, 'RG', 2, 2, '工日', 49.2);"
        "insert into HNT_CAT values (318, 2, '普通混凝土', 1, 2, 2), (318, 1, '混凝土', -1, 1, 1);"
        "insert into HNT_KLASS(DE_NO,JP_NO,ITEM_NO,ITEM_NAME,UNIT,SORT_ID) values (318, 5, 'C30-32.5-4', 'C30水泥混凝土', 'm3', 2);"
        "insert into HNT_KLASS_ITEM values (318, 5, 899, 0.5, 2, 'm3'), (318, 5, 832, 0.4, 1, 't');"));
    // A second library tells itself apart by the names of its chapters.
    if (!prefix.isEmpty())
        c.exec(QStringLiteral("update STA_D_ZJ set ITEM_NAME=?1||ITEM_NAME"), {prefix});
    t.commit();
}

// Gives the test's program folder a data folder of its own: every entry of the shipped one is
// linked in, except 定额, which is an empty folder. Returns the path of that folder.
inline QString ownQuotaLibraryFolder(const QString& programDir, const QString& shippedSysdata)
{
    const QString sys = programDir + QStringLiteral("/sysdata");
    QFile::remove(sys);
    QDir().mkpath(sys + QStringLiteral("/定额"));
    for (const QString& e : QDir(shippedSysdata).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (e != QStringLiteral("定额"))
            QFile::link(shippedSysdata + QLatin1Char('/') + e, sys + QLatin1Char('/') + e);
    return sys + QStringLiteral("/定额");
}
