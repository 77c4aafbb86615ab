#pragma once
// A small keyed quota library with the fourteen tables the program reads, for tests that need a
// library before the shipped sample libraries exist:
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
// The book number is 318. Every text that names something contains no quote except 桥'A.

#include "db/database.h"
#include "uconst.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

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
