#include "create_pro_database.h"

#include "pro_tables.h"
#include "public_var.h"
#include "schema_sql.h"
#include "update_databse_new.h"

#include <QRegularExpression>

namespace {

// The 23 project tables, in creation and save order (the same order as AryTable).
const QStringList& proTableSql()
{
    static const QStringList list = {
        QStringLiteral("CREATE TABLE 工程基本信息(project_code integer,PARENT_ID integer,LEVE integer,ORDER_ID integer,FTYPE varchar(12),项目编号 varchar(60),项目名称 varchar(300),标段名称 varchar(300),编制日期 varchar(50),项目类型 varchar(20),建设单位 varchar(100),工程地址 varchar(200),项目总金额 float,编制人 varchar(20),编制人证号 varchar(40),编制单位 varchar(200),复核人 varchar(20),复核人证号 varchar(40),负责人 varchar(20),审核人 varchar(20),审核单位 varchar(200),费率文件 varchar(260),编制范围 varchar(100),数据文件号 varchar(40),起点桩号 varchar(40),终点桩号 varchar(40),路线或桥梁长度 float,路基或桥梁宽度 float,定额编号 integer,定额名称 varchar(200),Primary Key(project_code))"),
        QStringLiteral("CREATE TABLE 编制说明(project_code integer,说明1 text,Primary Key(project_code))"),
        QStringLiteral("CREATE TABLE 费率主表(project_code integer,费率编号 integer,取费类别 varchar(80),冬季施工 float,雨季施工 float,夜间施工 float,安全施工 float,临时设施 float,施工辅助 float,工地转移 float,沿海施工 float,其他工程费1 float,高原施工 float,风沙施工 float,行车干扰 float,其他工程费2 float,养老保险 float,失业保险 float,医疗保险 float,住房公积 float,工伤保险 float,规费 float,基本费用 float,食品运输 float,职工探亲 float,职工取暖 float,财务费用 float,企业管理费 float,Primary Key(project_code,费率编号))"),
        QStringLiteral("CREATE TABLE 费率参数设定值(project_code integer,ID integer,工程所在地 varchar(100),费率标准 varchar(100),冬季施工 varchar(100),雨季施工 varchar(100),夜间施工 varchar(100),高原施工 varchar(100),风沙施工 varchar(100),沿海地区 varchar(100),行车干扰 varchar(100),安全施工 varchar(100),临时设施 varchar(100),施工辅助 varchar(100),工地转移 varchar(100),养老保险 varchar(100),失业保险 varchar(100),医疗保险 varchar(100),住房公积金 varchar(100),工伤保险 varchar(100),基本费用 varchar(100),职工探亲 varchar(100),职工取暖 varchar(100),财务费用 varchar(100),综合里程 float,粮食 float,燃料 float,蔬菜 float,水 float,计划利润率 float,税金综合税率 float,LEN_QD_数量 integer,LEN_QD_综合单价 integer,LEN_QD_金额 integer,LEN_DE_工程量 integer,LEN_DE_建安单价 integer,LEN_DE_各项费用 integer,LEN_GLJ_消耗量 integer,LEN_GLJ_预算价 integer,LEN_FL integer,清单合价计算方式 varchar(12),养路费文件 varchar(120),机械不变费用系数 float,辅助生产间接费率 float,绿化补助费指标 float,冬季施工增工率 float,雨季施工增工率 float,夜间施工增工率 float,路线公里长 float,临时设施用工指标 float,工程类型 varchar(24),公路等级 varchar(24),地形 varchar(24),地区 varchar(24),设备购置费率 float,拆迁补偿费率 float,研究试验费率 float,前期工作费率 float,专项评估费率 float,建管费累进办法 varchar(240) DEFAULT '部颁2007标准[JTG B06-2007]',建管费累进系数 float DEFAULT 1,项目类型 varchar(20),控制价比例1 float DEFAULT 92,控制价比例2 float DEFAULT 98,Primary Key(project_code,ID))"),
        QStringLiteral("CREATE TABLE 取费公式表(project_code integer,ID integer,PARENT_ID integer,LEVE integer,ORDER_ID integer,代号 varchar(20) COLLATE NOCASE,费用项目 varchar(60),计算说明 varchar(200),计算表达式 varchar(240),Primary Key(project_code,ID))"),
        QStringLiteral("CREATE TABLE 人材机代码(project_code integer,de_no integer,xiao_code integer,xiao_type varchar(10),编号 varchar(30),名称 varchar(200),型号规格 varchar(200),单位 varchar(60),材料类别 varchar(60),预算价 float,定额单价 float,主材 varchar(4),LEIBIE varchar(10),GUISHU varchar(20),JISHU varchar(120),消耗量 float,辅助生产消耗 float,场外运输消耗 float,其他消耗 float,不变费合计 float,机械工合计 float,动力燃料合计 float,养路费 float,可变费合计 float,备注 varchar(100),计算 varchar(2),供应地点 varchar(120),原价 float,单位运费 float,单位毛重 float,装卸次数 float,每次装卸损耗率 float,场外运输损耗率 float,场外运输损耗 float,采购及保管费率 float,采购及保管费 float,包装品回收价值 float,ORDER_ID integer,ORG_DE_NO integer,ORG_XIAO_CODE integer,新材料 varchar(2),Primary Key(project_code,de_no,xiao_code,xiao_type))"),
        QStringLiteral("CREATE TABLE 混凝土组成(project_code integer,JP_NO integer,CL_DE_NO integer,CL_XIAO_CODE integer,数量 float,单价 float,合价 float,单位 varchar(30),Primary Key(project_code,JP_NO,CL_DE_NO,CL_XIAO_CODE))"),
        QStringLiteral("CREATE TABLE 机械组成(project_code integer,JX_DE_NO integer,JX_XIAO_CODE integer,ZC_DE_NO integer,ZC_XIAO_CODE integer,ZC_XIAO_TYPE varchar(8),数量 float,单价 float,合价 float,单位 varchar(30),Primary Key(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE))"),
        QStringLiteral("CREATE TABLE 材料运杂费计算表(project_code integer,DE_NO integer,XIAO_CODE integer,ID integer,起迄地点 varchar(200),运输工具 varchar(40),单位运价 float,运距 float,装卸单价 float,装卸次数 float,其他费用 float,运价增加率 float,权重 float,ORDER_ID integer,计算公式 varchar(8000),合计 float,Primary Key(project_code,DE_NO,XIAO_CODE,ID))"),
        QStringLiteral("CREATE TABLE 材料原价计算(project_code integer,DE_NO integer,XIAO_CODE integer,ID integer,供应地点 varchar(200),供应价格 float,权重 float,ORDER_ID integer,合计 float,Primary Key(project_code,DE_NO,XIAO_CODE,ID))"),
        QStringLiteral("CREATE TABLE 项目清单表(project_code integer,ITEM_CODE integer,PARENT_ID integer,LEVE integer,ORDER_ID varchar(8),编号 varchar(220),名称 varchar(400),单位 varchar(60),工程量 float,量计算式 varchar(400),工程量2 float,合价 float,综合单价 float,限价单价 float,代号 varchar(30) COLLATE NOCASE,计算公式 varchar(600),专项暂定 varchar(4),暂定类别 varchar(12),单价分析 varchar(4),备注 varchar(400),人工系数 varchar(12) DEFAULT 1,材料系数 varchar(12) DEFAULT 1,机械系数 varchar(12) DEFAULT 1,人工费 float,材料费 float,机械费 float,商混费 float,工料机合计 float,冬季施工 float,雨季施工 float,夜间施工 float,安全施工 float,临时设施 float,施工辅助 float,工地转移 float,沿海施工 float,其他工程费1 float,高原施工 float,风沙施工 float,行车干扰 float,其他工程费2 float,其他工程费合计 float,定额直接工程费 float,间接费 float,养老保险 float,失业保险 float,医疗保险 float,住房公积 float,工伤保险 float,规费 float,基本费用 float,食品运输 float,职工探亲 float,职工取暖 float,财务费用 float,企业管理费 float,利润 float,税金 float,GX_ITEM_CODE integer DEFAULT -1,颜色 integer DEFAULT 16777215,Primary Key(project_code,ITEM_CODE,ITEM_CODE))"),
        QStringLiteral("CREATE TABLE 清单明细构成项(project_code integer,ITEM_CODE integer,ID integer,ORDER_ID varchar(8),分摊ID integer,名称 varchar(100),单位 varchar(50),数量 float,单价 float,取费编号 integer,类型 varchar(16),取利润 varchar(2),利润 float,取税金 varchar(2),税金 float,金额 float,备注 varchar(120),Primary Key(project_code,ITEM_CODE,ID))"),
        QStringLiteral("CREATE TABLE 清单设备表(project_code integer,ITEM_CODE integer,ID integer,ORDER_ID varchar(4),编号 varchar(20),名称 varchar(300),规格 varchar(100),单位 varchar(40),设备类型 varchar(12),数量 float,设备原价 float,合价 float,运杂费率 float,运杂费 float,保险费率 float,保险费 float,安装费率 float,安装费 float,非安装费率 float,非安装费 float,设备单价 float,备注 varchar(400),Primary Key(project_code,ITEM_CODE,ID))"),
        QStringLiteral("CREATE TABLE 清单定额表(project_code integer,ITEM_CODE integer,ID integer,ORDER_ID varchar(4),填清单量 varchar(2),定额编号 varchar(20),定额名称 varchar(500),定额单位 varchar(20),工作内容 varchar(600),单位倍数 float,量计算式 varchar(600),工程量 float,取费编号 integer,取费名称 varchar(60),调整状态 varchar(500),综合单价 float,建安单价 float,建安费 float,直接费 float,人工单价 float,材料单价 float,机械单价 float,商混单价 float,人工费 float,材料费 float,机械费 float,商混费 float,工料机合计 float,冬季施工 float,雨季施工 float,夜间施工 float,安全施工 float,临时设施 float,施工辅助 float,工地转移 float,沿海施工 float,其他工程费1 float,高原施工 float,风沙施工 float,行车干扰 float,其他工程费2 float,其他工程费合计 float,定额直接工程费 float,间接费 float,养老保险 float,失业保险 float,医疗保险 float,住房公积 float,工伤保险 float,规费 float,基本费用 float,食品运输 float,职工探亲 float,职工取暖 float,财务费用 float,企业管理费 float,利润 float,税金 float,锁定定额名称 varchar(2),工程项目 varchar(140),显示名称 varchar(240),补充定额 varchar(4),orgde_code varchar(40),setde_name varchar(600),定额册 varchar(200),合并增运 varchar(2),人工系数 float DEFAULT 1,材料系数 float DEFAULT 1,机械系数 float DEFAULT 1,颜色 integer DEFAULT 16777215,Primary Key(project_code,ITEM_CODE,ID))"),
        QStringLiteral("CREATE TABLE 清单定额人材机(project_code integer,ITEM_CODE integer,ID integer,KEY_CODE integer,DE_NO integer,XIAO_CODE integer,XIAO_TYPE varchar(6),UNIT varchar(60),自定消耗 varchar(200),调整结果 float,定额消耗 float,单价 float,合价 float,DXY varchar(2) DEFAULT 'N',HS_NAME varchar(160) DEFAULT '',OLD_DE_NO integer,OLD_XIAO_CODE integer,装置 varchar(4),IS增运 varchar(2) DEFAULT 'N',记忆自定消耗 varchar(200),记忆调整结果 float,ORDER_ID integer,Primary Key(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE))"),
        QStringLiteral("CREATE TABLE 清单增运内插人材机(PROJECT_CODE integer,ITEM_CODE integer,ID integer,HS_NO varchar(20),KEY_ID integer,DE_NO integer,XIAO_CODE integer,XIAO_TYPE varchar(6),UNIT varchar(60),定额消耗 float,调整结果 float,DXY varchar(2) DEFAULT 'N',HS_NAME varchar(160) DEFAULT '',OLD_DE_NO integer,OLD_XIAO_CODE integer,Primary Key(PROJECT_CODE,ITEM_CODE,ID,HS_NO,KEY_ID,DE_NO,XIAO_CODE,XIAO_TYPE))"),
        QStringLiteral("CREATE TABLE 清单内插AM人材机(PROJECT_CODE integer,ITEM_CODE integer,ID integer,HS_NO varchar(20),HS_NAME varchar(600),DE_NO integer,OLD_XIAO_CODE integer,XIAO_TYPE varchar(10),NEW_XIAO_CODE integer,CZF varchar(4),HS_ANMONI float,Primary Key(PROJECT_CODE,ITEM_CODE,ID,HS_NO,OLD_XIAO_CODE,XIAO_TYPE))"),
        QStringLiteral("CREATE TABLE 清单定额多选一人材机(project_code integer,ITEM_CODE integer,ID integer,KEY_CODE integer,DE_NO integer,XIAO_CODE integer,XIAO_TYPE varchar(6),定额消耗 float,UNIT varchar(60),HS_NAME varchar(160) DEFAULT '',ORDER_ID integer,PARENT_ID integer DEFAULT -1,Primary Key(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE))"),
        QStringLiteral("CREATE TABLE 清单换算(PROJECT_CODE integer,ITEM_CODE integer,ID integer,HS_NO varchar(20) NOT NULL,HS_NAME varchar(400) COLLATE NOCASE,HS_GROUPNAME varchar(100) COLLATE NOCASE,HS_TYPE varchar(50) COLLATE NOCASE,ORDER_ID integer,HS_MEMO varchar(4000) COLLATE NOCASE,A_R_XS float,A_C_XS float,A_J_XS float,A_Q_XS float,CC_JISHU float,CC_BC float,CC_DE_CODE varchar(50) COLLATE NOCASE,CC_2_JISHU float,CC_2_BC float,CC_2_XS float,DD_JISHU float,DD_BC float,DD_XS_JBZ float,DD_XS_ZDZ float,DD_XS_DJLX float,DD_调人工 varchar(4),EE_X_S float,EE_X_CODE varchar(50) COLLATE NOCASE,EE_D_S float,EE_D_CODE varchar(50) COLLATE NOCASE,GG_ZT_JX float,GG_PNG_CODE float,GG_PNG_GC float,K_运输单位 varchar(50) COLLATE NOCASE,K_步长 float,K_定额编号 varchar(20) COLLATE NOCASE,K_基数 float,K_提示 varchar(100) COLLATE NOCASE,A_chk varchar(2),c_Lr float DEFAULT 0,d_lr float DEFAULT 0,e_lr float DEFAULT 0,G_lr float DEFAULT 0,K_Lr float DEFAULT 0,浮筒管岸管类型 varchar(20),a类系数更改名称 varchar(2),Primary Key(PROJECT_CODE,ITEM_CODE,ID,HS_NO))"),
        QStringLiteral("CREATE TABLE 清单AM人材机(PROJECT_CODE integer,ITEM_CODE integer,ID integer,HS_NO varchar(20),DE_NO integer,OLD_XIAO_CODE integer,XIAO_TYPE varchar(10),NEW_XIAO_CODE integer,CZF varchar(4),HS_ANMONI float,Primary Key(PROJECT_CODE,ITEM_CODE,ID,HS_NO,OLD_XIAO_CODE,XIAO_TYPE))"),
        QStringLiteral("CREATE TABLE REPORT_DIR(PROJECT_CODE integer,ID integer,报表名称 varchar(400),ORDER_ID integer,LEVE integer,PARENT_ID integer,CAT varchar(40),输出页脚 varchar(2),输出页眉 varchar(2),双面打印 varchar(2),CHK varchar(2),Primary Key(PROJECT_CODE,ID))"),
        QStringLiteral("CREATE TABLE REPORT_FILE(PROJECT_CODE integer,ID integer,报表 blob,页眉左 varchar(800),页眉中 varchar(800),页眉右 varchar(800),页脚左 varchar(800),页脚中 varchar(800),页脚右 varchar(800),页眉左P blob,页眉中P blob,页眉右P blob,页脚左P blob,页脚中P blob,页脚右P blob,Primary Key(PROJECT_CODE,ID))"),
        QStringLiteral("CREATE TABLE 报表设置(PROJECT_CODE integer,纵_左 float DEFAULT 20,纵_右 float DEFAULT 15,纵_上 float DEFAULT 15,纵_下 float DEFAULT 15,横_左 float DEFAULT 20,横_右 float DEFAULT 15,横_上 float DEFAULT 15,横_下 float DEFAULT 15,水平居中 varchar(2) DEFAULT '否',页码设置 varchar(100),连续页码 varchar(2) DEFAULT '是',开始页码 integer DEFAULT 1,Primary Key(PROJECT_CODE))"),
    };
    return list;
}

// The report working tables of an in-memory project copy, in creation order.
const QStringList& reportTableSql()
{
    static const QStringList list = {
        QStringLiteral("CREATE TABLE TEMP工程量清单表D(ITEM_CODE integer,PARENT_ID integer,子目号 varchar(120),子目名称 varchar(600),单位 varchar(60),数量 float,单价 float,合价 float,备注 varchar(400),ORDER_ID varchar(12),计算公式 varchar(1000),取费编号 integer,取费名称 varchar(200),其中设备合价 float,Primary Key(ITEM_CODE))"),
        QStringLiteral("CREATE TABLE 工程自检(PROJECT_CODE integer,自检类型 varchar(100),检查情况 varchar(200),Primary Key(project_code,自检类型))"),
        QStringLiteral("CREATE TABLE 工程自检详细表(PROJECT_CODE integer,KEY_CODE integer,自检类型 varchar(100),类别 varchar(20),ITEM_CODE integer,ID integer,编号 varchar(120),名称 varchar(800),单位 varchar(60),建安单价 float,Primary Key(project_code,KEY_CODE))"),
        QStringLiteral("CREATE TABLE 材料去向清单(ITEM_CODE integer,PARENT_ID integer,编号 varchar(200),名称 varchar(800),ORDER_ID integer,Primary Key(ITEM_CODE))"),
        QStringLiteral("CREATE TABLE 原始数据表(ID integer PRIMARY KEY autoincrement,编号 varchar(60),名称 varchar(200),单位 varchar(60),工程量 float,费率编号 varchar(10),备注 varchar(300),order_id varchar(60),综合单价 float,合价 float)"),
        QStringLiteral("CREATE TABLE 表8_2项目(ITEM_CODE integer,工程名称 varchar(600),ORDER_ID varchar(20),单位 varchar(40),工程量 float,综合单价 float,合价 float,编号 varchar(100),Primary Key(ITEM_CODE))"),
        QStringLiteral("CREATE TABLE 表8_2定额(ITEM_CODE integer,ID integer,工程项目_1 varchar(440),工程细目_1 varchar(260),定额单位_1 varchar(40),工程数量_1 float,定额编号_1 varchar(40),直接工程费_1 float,其他工程费1_1 float,其他工程费2_1 float,规费_1 float,企业管理费_1 float,利润_1 float,税金_1 float,建筑安装工程费_1 float,OldID_1 integer,工程项目_2 varchar(440),工程细目_2 varchar(260),定额单位_2 varchar(40),工程数量_2 float,定额编号_2 varchar(40),直接工程费_2 float,其他工程费1_2 float,其他工程费2_2 float,规费_2 float,企业管理费_2 float,利润_2 float,税金_2 float,建筑安装工程费_2 float,OldID_2 integer,工程项目_3 varchar(440),工程细目_3 varchar(260),定额单位_3 varchar(40),工程数量_3 float,定额编号_3 varchar(40),直接工程费_3 float,其他工程费1_3 float,其他工程费2_3 float,规费_3 float,企业管理费_3 float,利润_3 float,税金_3 float,建筑安装工程费_3 float,OldID_3 integer,工程项目_4 varchar(440),工程细目_4 varchar(260),定额单位_4 varchar(40),工程数量_4 float,定额编号_4 varchar(40),直接工程费_4 float,其他工程费1_4 float,其他工程费2_4 float,规费_4 float,企业管理费_4 float,利润_4 float,税金_4 float,建筑安装工程费_4 float,OldID_4 integer,ORDER_ID varchar(20),其他工程费率1_1 varchar(20),其他工程费率2_1 varchar(20),规费率_1 varchar(20),企业管理费率_1 varchar(20),其他工程费率1_2 varchar(20),其他工程费率2_2 varchar(20),规费率_2 varchar(20),企业管理费率_2 varchar(20),其他工程费率1_3 varchar(20),其他工程费率2_3 varchar(20),规费率_3 varchar(20),企业管理费率_3 varchar(20),其他工程费率1_4 varchar(20),其他工程费率2_4 varchar(20),规费率_4 varchar(20),企业管理费率_4 varchar(20),Primary Key(ITEM_CODE,ID))"),
        QStringLiteral("CREATE TABLE 表8_2工料机(ITEM_CODE integer,ID integer,DE_NO integer,XIAO_CODE integer,XIAO_TYPE varchar(6),编号 varchar(20),名称 varchar(240),单位 varchar(60),单价 float,定额_1 float,数量_1 float,金额_1 float,定额_2 float,数量_2 float,金额_2 float,定额_3 float,数量_3 float,金额_3 float,定额_4 float,数量_4 float,金额_4 float,ORDER_ID integer,Primary Key(ITEM_CODE,ID,DE_NO,XIAO_CODE,XIAO_TYPE))"),
        QStringLiteral("CREATE TABLE 表01总预算表(ITEM_CODE integer,ID integer,类别 varchar(10),项 varchar(120),目 varchar(120),节 varchar(120),细目 varchar(120),定额编号 varchar(20),工程或费用名称 varchar(600),单位 varchar(60),工程量 float,工程量2 float,数量 varchar(40),预算金额 float,技术经济指标 varchar(60),各项费用比例 float,备注 varchar(400),leve integer,order_ID varchar(8),量计算式 varchar(400),Primary Key(ITEM_CODE,ID,类别))"),
        QStringLiteral("CREATE TABLE 表02工料机数量汇总表(KEY_ID integer PRIMARY KEY autoincrement,SEQ_NO integer,序号 integer,规格名称 varchar(400),单位 varchar(60),DE_NO integer,XIAO_CODE integer,XIAO_TYPE varchar(6),主材 varchar(2),代号 varchar(20),预算价 float,总数量 float,章1 float,章2 float,章3 float,章4 float,章5 float,章6 float,章7 float,章8 float,辅助生产 float,其他 float,场外运输损耗率 float,场外运输损耗 float,章名字1 varchar(400),章名字2 varchar(400),章名字3 varchar(400),章名字4 varchar(400),章名字5 varchar(400),章名字6 varchar(400),章名字7 varchar(400),章名字8 varchar(400))"),
        QStringLiteral("CREATE TABLE 表03建筑安装工程费计算表(ITEM_CODE integer,ID integer,类别 varchar(10),编号 varchar(200),工程名称 varchar(600),单位 varchar(60),工程量 float,人工费 float,材料费 float,机械费 float,直接工程费 float,其他工程费 float,直接费 float,间接费 float,利润 float,税金 float,合计 float,单价 float,order_id varchar(8),定额编号 varchar(22),Primary Key(ITEM_CODE,ID,类别))"),
        QStringLiteral("CREATE TABLE 表04_1综合费计算表(ITEM_CODE integer,编号 varchar(120),名称 varchar(600),单位 varchar(60),工程量 float,工程量2 float,冬季施工 float,雨季施工 float,夜间施工 float,安全施工 float,临时设施 float,施工辅助 float,工地转移 float,沿海施工 float,其他工程费1 float,高原施工 float,风沙施工 float,行车干扰 float,其他工程费2 float,其他工程费合计 float,定额直接工程费 float,间接费 float,养老保险 float,失业保险 float,医疗保险 float,住房公积 float,工伤保险 float,规费 float,基本费用 float,食品运输 float,职工探亲 float,职工取暖 float,财务费用 float,企业管理费 float,利润 float,税金 float,ORDER_ID varchar(12),Primary Key(ITEM_CODE))"),
        QStringLiteral("CREATE TABLE 表06工程建设其他费用(ITEM_CODE integer,序号 varchar(100),名称 varchar(400),计算式 varchar(400),金额 float,备注 varchar(400),ORDER_ID varchar(8),单位 varchar(100),Primary Key(ITEM_CODE))"),
        QStringLiteral("CREATE TABLE 表07工料机单价汇总表(ID integer,序号1 integer,编号1 varchar(20),名称1 varchar(300),单位1 varchar(60),型号规格1 varchar(200),市场单价1 float,备注1 varchar(200),消耗量1 float,序号2 integer,编号2 varchar(20),名称2 varchar(300),单位2 varchar(60),型号规格2 varchar(200),市场单价2 float,备注2 varchar(200),消耗量2 float,Primary Key(ID))"),
        QStringLiteral("CREATE TABLE 表07工料机单价汇总表1(ID integer,序号1 integer,编号1 varchar(20),名称1 varchar(300),单位1 varchar(60),型号规格1 varchar(200),市场单价1 float,备注1 varchar(200),消耗量1 float,Primary Key(ID))"),
        QStringLiteral("CREATE TABLE 表5_5工程量清单单价分析表(ID integer PRIMARY KEY autoincrement,ITEM_CODE integer,清单单位 varchar(100),工程量 float,编码 varchar(120),子目名称 varchar(600),人工数量 float,人工单价 float,人工金额 float,主材消耗 float,主材单位 varchar(60),主材单价 float,主材费 float,辅材费 float,材料费 float,机械使用费 float,其他工程费 float,规费和管理费 float,税金 float,利润 float,综合单价 float,ORDER_ID varchar(20),Ftype varchar(8))"),
        QStringLiteral("CREATE TABLE 表5_51工程量清单单价分析表(ID integer PRIMARY KEY autoincrement,ITEM_CODE integer,清单单位 varchar(100),工程量 float,编码 varchar(120),子目名称 varchar(600),人工数量 float,人工单价 float,人工金额 float,主材消耗 float,主材单位 varchar(60),主材单价 float,主材费 float,辅材费 float,材料费 float,机械使用费 float,其他工程费 float,规费和管理费 float,税金 float,利润 float,综合单价 float,ORDER_ID varchar(20),Ftype varchar(8))"),
        QStringLiteral("CREATE TABLE 表8_1建筑安装工程计算数据表(KEY_ID integer PRIMARY KEY autoincrement,ITEM_CODE integer,PARENT_ID integer,LEVE integer,ORDER_ID varchar(12),项的代号 varchar(100),本项目数 integer,目的代号 varchar(100),本目节数 integer,节的代号 varchar(100),本节细目数 integer,细目代号 varchar(100),费率编号 varchar(10),定额个数 integer,定额代号 varchar(20),名称 varchar(600),单位 varchar(60),工程量 float,工程量2 float,定额调整情况 varchar(1200),备注 varchar(600))"),
        QStringLiteral("CREATE TABLE 标表1投标报价汇总表(ID integer PRIMARY KEY autoincrement,ITEM_CODE integer,序号 varchar(20),编号 varchar(120),章次 varchar(20),科目名称 varchar(400),金额 float,Order_id varchar(8),LEVE integer)"),
        QStringLiteral("CREATE TABLE 标表1_1专项暂定表(ID integer PRIMARY KEY autoincrement,ITEM_CODE integer,PARENT_ID integer,暂定类别 varchar(20),章节 varchar(60),细目号 varchar(120),名称 varchar(600),单位 varchar(60),数量 float,单价 float,合价 float,备注 varchar(400))"),
        QStringLiteral("CREATE TABLE 标表2_工程量清单表M(ITEM_CODE integer,名称 varchar(600),名称1 varchar(600),合价 float,ORDER_ID varchar(12),其中设备合价 float,人工费 float,材料费 float,机械费 float,商混费 float,其他工程费合计 float,间接费 float,利润 float,税金 float,Primary Key(ITEM_CODE))"),
        QStringLiteral("CREATE TABLE 标表2_工程量清单表D(MITEM_CODE integer,ITEM_CODE integer,子目号 varchar(120),子目名称 varchar(600),单位 varchar(60),数量 float,单价 float,合价 float,备注 varchar(400),ORDER_ID varchar(12),其中设备单价 float,其中设备合价 float,人工费 float,材料费 float,机械费 float,商混费 float,其他工程费合计 float,间接费 float,利润 float,税金 float,Primary Key(MITEM_CODE,ITEM_CODE))"),
        QStringLiteral("CREATE TABLE 标表3_计日工表M(ITEM_CODE integer,名称 varchar(600),合价 float,代号 varchar(60),ORDER_ID varchar(12),备注 varchar(400),Primary Key(ITEM_CODE))"),
        QStringLiteral("CREATE TABLE 标表3_计日工表D(ITEM_CODE integer,PARENT_ID integer,编号 varchar(120),名称 varchar(600),单位 varchar(60),工程量 float,综合单价 float,合价 float,代号 varchar(60),TOSUM varchar(2),ORDER_ID varchar(12),备注 varchar(400),Primary Key(ITEM_CODE))"),
        QStringLiteral("CREATE TABLE 标表4_1单价分析表(ID integer PRIMARY KEY autoincrement,ITEM_CODE integer,PARENT_ID integer,细目号 varchar(120),项目名称 varchar(600),单位 varchar(600),工程量 float,人工费 float,材料费 float,机械费 float,工料机合计 float,其他工程费合计 float,间接费 float,利润 float,税金 float,综合费费率 float,综合费 float,合计 float,单价 float,ORDER_ID varchar(20),类别 varchar(6))"),
        QStringLiteral("CREATE TABLE 标表4_2单价分析表M(item_code integer,编号 varchar(100),名称 varchar(800),单位 varchar(60),综合单价 float,工程量 float,ORDER_ID varchar(10),Primary Key(ITEM_CODE))"),
        QStringLiteral("CREATE TABLE 标表4_2单价分析表D(item_code integer,id integer,类别 varchar(8),编号 varchar(20),名称 varchar(800),单位 varchar(60),工程量 float,人工费 float,材料费 float,机械费 float,人材机合计 float,综合费 float,建安费 float,建安单价 float,综合费率 float,ORDER_ID varchar(20),Primary Key(ITEM_CODE,id,类别))"),
        QStringLiteral("CREATE TABLE 标表5主要工料机用量分析表M(DE_NO integer,XIAO_CODE integer,XIAO_TYPE varchar(8),编号 varchar(20),名称 varchar(400),单位 varchar(60),型号规格 varchar(100),消耗量 float,Primary Key(DE_NO,XIAO_CODE,XIAO_TYPE))"),
        QStringLiteral("CREATE TABLE 标表5主要工料机用量分析表D(ITEM_CODE integer,项目编号 varchar(120),项目名称 varchar(800),项目单位 varchar(60),DE_NO integer,XIAO_CODE integer,XIAO_TYPE varchar(8),编号 varchar(20),数量 float,定额 float,用量 float,Primary Key(DE_NO,XIAO_CODE,XIAO_TYPE,item_code))"),
        QStringLiteral("CREATE TABLE 项目属性表(ID integer,项目名称 varchar(400),标段名称 varchar(400),X编制范围 varchar(200),X编制 varchar(20),X编制人证号 varchar(30),X复核 varchar(20),X复核人证号 varchar(30),工程所在地 varchar(100),费率标准 varchar(100),冬季施工 varchar(100),雨季施工 varchar(100),夜间施工 varchar(100),高原施工 varchar(100),风沙施工 varchar(100),沿海地区 varchar(100),行车干扰 varchar(100),安全施工 varchar(100),临时设施 varchar(100),施工辅助 varchar(100),工地转移 varchar(100),养老保险 varchar(100),失业保险 varchar(100),医疗保险 varchar(100),住房公积金 varchar(100),工伤保险 varchar(100),基本费用 varchar(100),职工探亲 varchar(100),职工取暖 varchar(100),财务费用 varchar(100),综合里程 float,粮食 float,燃料 float,蔬菜 float,水 float,计划利润率 float,税金综合税率 float,LEN_QD_数量 integer,LEN_QD_综合单价 integer,LEN_QD_金额 integer,LEN_DE_工程量 integer,LEN_DE_建安单价 integer,LEN_DE_各项费用 integer,LEN_GLJ_消耗量 integer,LEN_GLJ_预算价 integer,LEN_FL integer,清单合价计算方式 varchar(12),养路费文件 varchar(120),机械不变费用系数 float,辅助生产间接费率 float,绿化补助费指标 float,冬季施工增工率 float,雨季施工增工率 float,夜间施工增工率 float,路线公里长 float,临时设施用工指标 float,工程类型 varchar(24),公路等级 varchar(24),地形 varchar(24),地区 varchar(24),设备购置费率 float,拆迁补偿费率 float,研究试验费率 float,前期工作费率 float,专项评估费率 float,编制单位 varchar(300),Primary Key(ID))"),
        QStringLiteral("CREATE TABLE 补充定额表M(ITEM_CODE integer,ID integer,定额编号 varchar(40),定额名称 varchar(600),定额单位 varchar(60),Primary Key(ITEM_CODE,ID))"),
        QStringLiteral("CREATE TABLE 补充定额表D(ITEM_CODE integer,ID integer,代号 varchar(20),名称 varchar(300),单位 varchar(300),型号规格 varchar(300),Y调整结果 float,D定额消耗 float,定额单价 float,市场单价 float,ORDER_ID integer,Primary Key(ITEM_CODE,ID,代号))"),
        QStringLiteral("CREATE TABLE 标表4_4单价分析表M(ITEM_CODE integer,细目号 varchar(120),项目名称 varchar(600),单位 varchar(600),工程量 float,综合单价 float,合价 float,其他工程费1 float,其他工程费2 float,规费 float,企业管理费 float,利润 float,税金 float,工料机合计 float,利润率 float,税金率 float,其他材料费 float,其他机械费 float,其他工程费1率 float,其他工程费2率 float,规费率 float,企业管理费率 float,ORDER_ID varchar(20),人工费 float,材料费 float,商混费 float,机械费 float,Primary Key(ITEM_CODE))"),
        QStringLiteral("CREATE TABLE 标表4_4单价分析表D(ITEM_CODE integer,DE_NO integer,XIAO_CODE integer,XIAO_TYPE varchar(8),代号 varchar(20),名称 varchar(300),数量 float,单位 varchar(60),单价 float,合价 float,备注 varchar(200),类型 varchar(20),Primary Key(ITEM_CODE,DE_NO,XIAO_CODE,XIAO_TYPE))"),
        QStringLiteral("CREATE TABLE 水利单价分析表M(ITEM_CODE integer,细目号 varchar(120),项目名称 varchar(600),单位 varchar(600),工程量 float,综合单价 float,合价 float,其他工程费1 float,其他工程费2 float,规费 float,企业管理费 float,利润 float,税金 float,工料机合计 float,利润率 float,税金率 float,其他工程费1率 float,其他工程费2率 float,规费率 float,企业管理费率 float,ORDER_ID varchar(20),人工费 float,材料费 float,机械费 float,定额编号 varchar(300),工作内容 varchar(1000),Primary Key(ITEM_CODE))"),
        QStringLiteral("CREATE TABLE 水利单价分析表D(ITEM_CODE integer,DE_NO integer,XIAO_CODE integer,XIAO_TYPE varchar(8),代号 varchar(20),名称 varchar(300),数量 float,单位 varchar(60),单价 float,合价 float,备注 varchar(200),归属 varchar(20),Primary Key(ITEM_CODE,DE_NO,XIAO_CODE,XIAO_TYPE))"),
        QStringLiteral("CREATE TABLE 水利单价分析表主材(ITEM_CODE integer,DE_NO integer,XIAO_CODE integer,代号 varchar(20),名称 varchar(300),单位 varchar(60),单价 float,数量 float,Primary Key(ITEM_CODE,DE_NO,XIAO_CODE))"),
        QStringLiteral("CREATE TABLE 水利定额单价分析表M(ITEM_CODE integer,ID integer,细目号 varchar(120),项目名称 varchar(600),单位 varchar(600),工程量 float,综合单价 float,合价 float,其他工程费1 float,其他工程费2 float,规费 float,企业管理费 float,利润 float,税金 float,工料机合计 float,利润率 float,税金率 float,其他工程费1率 float,其他工程费2率 float,规费率 float,企业管理费率 float,ORDER_ID varchar(20),人工费 float,材料费 float,机械费 float,is重复 varchar(2),Primary Key(ITEM_CODE,ID))"),
        QStringLiteral("CREATE TABLE 水利定额单价分析表D(ITEM_CODE integer,ID integer,DE_NO integer,XIAO_CODE integer,XIAO_TYPE varchar(8),代号 varchar(20),名称 varchar(300),数量 float,单位 varchar(60),单价 float,合价 float,备注 varchar(200),归属 varchar(20),Primary Key(ITEM_CODE,ID,DE_NO,XIAO_CODE,XIAO_TYPE))"),
        QStringLiteral("CREATE TABLE 水利定额单价分析表主材(ITEM_CODE integer,ID integer,DE_NO integer,XIAO_CODE integer,代号 varchar(20),名称 varchar(300),单位 varchar(60),单价 float,数量 float,Primary Key(ITEM_CODE,ID,DE_NO,XIAO_CODE))"),
        QStringLiteral("CREATE TABLE 表09材料预算单价计算表(序号 integer,DE_NO integer,XIAO_CODE integer,代号 varchar(20),规格名称 varchar(300),单位 varchar(60),原价 float,起讫地点 varchar(300),运输方式比重运距 varchar(600),毛重系数 float,运杂费构成说明 varchar(2000),单位运费 float,原价运费合计 float,场外运输率 float,场外运输费 float,采购保管率 float,采购保管费 float,预算单价 float,总用量 float,Primary Key(DE_NO,XIAO_CODE))"),
        QStringLiteral("CREATE TABLE 单价分析表主表(ITEM_CODE integer,ID integer,编号 varchar(200),定额编号 varchar(100),定额单位 varchar(60),定额名称 varchar(1000),工作内容 varchar(1000),建安单价 float,基本直接工程费 float,人工费 float,材料费 float,机械费 float,其他工程费 float,其他工程费1 float,其他工程费2 float,规费 float,企业管理费 float,利润 float,税金 float,Primary Key(ITEM_CODE,ID))"),
        QStringLiteral("CREATE TABLE 单价分析表人工(ITEM_CODE integer,ID integer,KEY_CODE integer,编号 varchar(100),名称 varchar(400),单位 varchar(100),数量 float,单价 float,金额 float,备注 varchar(200),Primary Key(ITEM_CODE,KEY_CODE))"),
        QStringLiteral("CREATE TABLE 单价分析表材料(ITEM_CODE integer,ID integer,KEY_CODE integer,编号 varchar(100),名称 varchar(400),单位 varchar(100),数量 float,单价 float,金额 float,备注 varchar(200),Primary Key(ITEM_CODE,KEY_CODE))"),
        QStringLiteral("CREATE TABLE 单价分析表机械(ITEM_CODE integer,ID integer,KEY_CODE integer,编号 varchar(100),名称 varchar(400),单位 varchar(100),数量 float,单价 float,金额 float,备注 varchar(200),Primary Key(ITEM_CODE,KEY_CODE))"),
        QStringLiteral("CREATE TABLE 表05设备工器具购置表含分部(ITEM_CODE integer,ID integer,ORDER_ID varchar(24),编号 varchar(100),名称 varchar(400),单位 varchar(100),数量 float,品牌 varchar(200),制造厂 varchar(400),出厂价_单价 float,运杂费_单价 float,保险费_单价 float,工地交货_单价 float,出厂价_合价 float,运杂费_合价 float,保险费_合价 float,工地交货_合价 float,安装费_单价 float,总价 float,备注 varchar(400),parent_id integer,Primary Key(ITEM_CODE,ID))"),
        QStringLiteral("CREATE TABLE A11机械计算表(DE_NO integer,XIAO_CODE integer,编号 varchar(60),名称 varchar(600),型号规格 varchar(120),单位 varchar(60),市场单价 float,主材 varchar(2),新材料 varchar(2),消耗量 float,折旧费 float,大修理费 float,经常修理费 float,安装拆卸费 float,不变费合计 float,不可变费合计调整后 float,机械工 float,机械工单价 float,机械工合计 float,重油 float,重油单价 float,重油合计 float,汽油 float,汽油单价 float,汽油合计 float,柴油 float,柴油单价 float,柴油合计 float,电 float,电单价 float,电合计 float,煤 float,煤单价 float,煤合计 float,水 float,水单价 float,水合计 float,木柴 float,木柴单价 float,木柴合计 float,动力燃料合计 float,养路费 float,可变费合计 float,Primary Key(DE_NO,XIAO_CODE))"),
        QStringLiteral("CREATE TABLE 公共_分组与清单(ITEM_CODE integer,ID integer,PARENT_ID integer,LEVE integer,ORDER_ID varchar(40),清单类别 varchar(4),编号 varchar(20),名称 varchar(500),单位 varchar(20),代号 varchar(20),计算公式 varchar(200),量计算式 varchar(600),工程量 float,单价 float,限价单价 float,合价 float,工程量2 float,工作内容 varchar(600),取费编号 integer,取费名称 varchar(60),人工费 float,材料费 float,机械费 float,商混费 float,机上_不变费 float,机上_机械工 float,机上_动力燃料费 float,机上_养路费 float,冬季施工 float,雨季施工 float,夜间施工 float,安全施工 float,临时设施 float,施工辅助 float,工地转移 float,沿海施工 float,其他工程费1 float,高原施工 float,风沙施工 float,行车干扰 float,其他工程费2 float,其他工程费合计 float,间接费 float,养老保险 float,失业保险 float,医疗保险 float,住房公积 float,工伤保险 float,规费 float,基本费用 float,食品运输 float,职工探亲 float,职工取暖 float,财务费用 float,企业管理费 float,利润 float,税金 float,备注 varchar(600),Primary Key(ITEM_CODE,ID))"),
    };
    return list;
}

QString tableNameOf(const QString& createSql)
{
    static const QRegularExpression re(QStringLiteral("^CREATE TABLE ([^(]+)\\("));
    return re.match(createSql).captured(1);
}

// Declared columns of a table as (name, type) pairs, in order, names folded for comparison.
QStringList layoutOf(db::Connection& conn, const QString& table, const QString& schema)
{
    QStringList out;
    const db::DataSet ds = conn.query(QStringLiteral("pragma %1.table_info(%2)").arg(db::ident(schema), db::quoted(table)));
    for (int r = 0; r < ds.rowCount(); ++r)
        out << ds.text(r, QStringLiteral("name")).toCaseFolded() + QLatin1Char(' ')
                   + ds.text(r, QStringLiteral("type")).toCaseFolded().simplified()
                   + QLatin1Char(' ') + ds.text(r, QStringLiteral("pk"));
    return out;
}

}  // namespace

QStringList TCreateProDataBase::ProTableStatements(const QString& schema)
{
    return schema_sql::qualifyAll(proTableSql(), schema);
}

QString TCreateProDataBase::ProTableStatement(const QString& table, const QString& schema)
{
    const int i = AryTable.indexOf(table);
    return i < 0 ? QString() : schema_sql::qualify(proTableSql().at(i), schema);
}

QStringList TCreateProDataBase::ReportTableStatements() { return reportTableSql(); }

QStringList TCreateProDataBase::ReportTableNames()
{
    QStringList out;
    for (const QString& s : reportTableSql())
        out << tableNameOf(s);
    return out;
}

void TCreateProDataBase::CreateProDataBase(db::Connection& conn)
{
    QStringList list = proTableSql();
    TPublicVar::ExCuteSQLList(conn, list);
}

QStringList TCreateProDataBase::CreateMissingProTables(db::Connection& conn, const QString& schema)
{
    const QString sch = schema.isEmpty() ? QStringLiteral("main") : schema;
    QStringList created;
    for (int i = 0; i < AryTable.size(); ++i) {
        if (conn.tableExists(AryTable[i], sch))
            continue;
        conn.exec(schema_sql::qualify(proTableSql().at(i), schema));
        created << AryTable[i];
    }
    return created;
}

void TCreateProDataBase::CreateReporttable(db::Connection& conn)
{
    // A file written by an earlier version may hold some of these tables; the copy then brought
    // them into memory, possibly in an older layout and with old rows. Working tables start
    // empty and in the layout that the builders and report queries expect, so such a table is
    // emptied, or replaced when its layout differs. Only the memory copy is changed.
    // The copy is first brought to the current project layout. The opener upgrades the file in
    // place, but a file it could not write (read-only, or opened elsewhere) arrives in its old
    // layout; the upgrade is idempotent, so on an upgraded copy this changes nothing. Missing
    // project tables are not made up here: a file without them is not a project, and the
    // opener refuses it.
    TUpdateDatabseNew::ExecUpdateDataBase(conn);

    QStringList list;
    db::Connection probe = db::Connection::memory();
    for (const QString& sql : reportTableSql()) {
        const QString name = tableNameOf(sql);
        if (!conn.tableExists(name)) {
            list << sql;
            continue;
        }
        probe.exec(sql);
        const bool same = layoutOf(conn, name, QStringLiteral("main")) == layoutOf(probe, name, QStringLiteral("main"));
        if (same) {
            list << QStringLiteral("delete from %1").arg(db::ident(name));
        } else {
            list << QStringLiteral("drop table %1").arg(db::ident(name));
            list << sql;
        }
    }
    TPublicVar::ExCuteSQLList(conn, list);
}
