#pragma once
// A small keyed quota library (book 318) with the tables the resource, mix and machine
// pickers and the copy routines read: labour, materials (one priced NULL, one named 桥'A), other
// costs, first-class shift-cost items, two machines with their composition (one line priced NULL),
// and two mix classes
// under a root with three mixes.

#include "db/database.h"
#include "uconst.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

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
