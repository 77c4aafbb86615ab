#include "update_databse_new.h"

#include "public_var.h"
#include "schema_sql.h"

namespace {

const QStringList& updateSql()
{
    static const QStringList list = {
        QStringLiteral("Create  TABLE REPORT(ID integer,ORDER_ID integer,REPORT_NAME varchar(400), Primary Key(ID))"),
        QStringLiteral("alter table 费率参数设定值 add column 总造价_LEN  integer  DEFAULT 2 "),
        QStringLiteral("alter table TEMP工程量清单表D add column 计算公式 varchar(1000)  "),
        QStringLiteral("alter table 费率参数设定值 add column 建管费累进办法  varchar(240) DEFAULT '部颁2007标准[JTG B06-2007]' "),
        QStringLiteral("alter table 费率参数设定值 add column 建管费累进系数  float  DEFAULT 1 "),
        QStringLiteral("alter table 费率参数设定值 add column 年造价上涨率  float  DEFAULT 1 "),
        QStringLiteral("alter table 费率参数设定值 add column 上涨计费年限  float  DEFAULT 1 "),
        QStringLiteral(" Create  TABLE TMP表10自采材料料场价格计算表(序号 integer,代号 varchar(20),料场ID integer ,料场名称 varchar(200),定额编号 varchar(400),材料名称 varchar(200) ,单位 varchar(60),料场单价 float,权重 float,人工定额 float,人工金额 float,间接费 float ,高原施工增加费 float, Primary Key(代号,料场ID)  ) "),
        QStringLiteral("alter table 费率参数设定值 add column 项目类型  varchar(20) "),
        QStringLiteral("alter table 清单设备表 add column 品牌 varchar(400)"),
        QStringLiteral("alter table 清单设备表 add column 制造厂 varchar(400)"),
        QStringLiteral("alter table 人材机代码 add column 不打印 varchar(2)"),
        QStringLiteral("alter table 费率主表 add column 安全施工合计 float"),
        QStringLiteral("alter table 费率主表 add column 养老保险合计 float"),
        QStringLiteral("alter table 费率主表 add column 失业保险合计 float"),
        QStringLiteral("alter table 费率主表 add column 医疗保险合计 float"),
        QStringLiteral("alter table 费率主表 add column 住房公积合计 float"),
        QStringLiteral("alter table 费率主表 add column 工伤保险合计 float"),
        QStringLiteral("alter table 费率主表 add column 税金合计 float"),
        QStringLiteral("alter table 费率主表 add column 安全施工单价 float"),
        QStringLiteral("alter table 费率主表 add column 养老保险单价 float"),
        QStringLiteral("alter table 费率主表 add column 失业保险单价 float"),
        QStringLiteral("alter table 费率主表 add column 医疗保险单价 float"),
        QStringLiteral("alter table 费率主表 add column 住房公积单价 float"),
        QStringLiteral("alter table 费率主表 add column 工伤保险单价 float"),
        QStringLiteral("alter table 费率主表 add column 税金单价 float"),
        QStringLiteral("alter table 清单定额人材机 add column 定额稳定土配合比 float"),
        QStringLiteral("alter table 清单定额人材机 add column 稳定土配合比 float"),
        QStringLiteral("alter table 费率参数设定值 add column 反算分部单价  varchar(4)  DEFAULT '是' "),
        QStringLiteral("alter table 报表设置 add column 多路段  varchar(4)  DEFAULT 'N' "),
        QStringLiteral("alter table 项目清单表 add column 其中设备合价 float"),
    };
    return list;
}

}  // namespace

QStringList TUpdateDatabseNew::UpdateStatements(const QString& schema)
{
    return schema_sql::qualifyAll(updateSql(), schema);
}

void TUpdateDatabseNew::ExecUpdateDataBase(db::Connection& conn)
{
    QStringList list = updateSql();
    TPublicVar::ExCuteSQLListNoError(conn, list);
}
