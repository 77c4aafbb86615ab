#include "create_biangui_report.h"

#include "builder_support.h"

#include <QStringList>

void TCreateBianguiReport::Create附表03文件属性表(db::Connection& conn)
{
    // Columns of 项目属性表 taken by their own name from 费率参数设定值 (a) ...
    static const QStringList fromParams = {
        QStringLiteral("ID"), QStringLiteral("工程所在地"), QStringLiteral("费率标准"), QStringLiteral("冬季施工"),
        QStringLiteral("雨季施工"), QStringLiteral("夜间施工"), QStringLiteral("高原施工"), QStringLiteral("风沙施工"),
        QStringLiteral("沿海地区"), QStringLiteral("行车干扰"), QStringLiteral("安全施工"), QStringLiteral("临时设施"),
        QStringLiteral("施工辅助"), QStringLiteral("工地转移"), QStringLiteral("养老保险"), QStringLiteral("失业保险"),
        QStringLiteral("医疗保险"), QStringLiteral("住房公积金"), QStringLiteral("工伤保险"), QStringLiteral("基本费用"),
        QStringLiteral("职工探亲"), QStringLiteral("职工取暖"), QStringLiteral("财务费用"), QStringLiteral("综合里程"),
        QStringLiteral("粮食"), QStringLiteral("燃料"), QStringLiteral("蔬菜"), QStringLiteral("水"),
        QStringLiteral("计划利润率"), QStringLiteral("税金综合税率"), QStringLiteral("LEN_QD_数量"),
        QStringLiteral("LEN_QD_综合单价"), QStringLiteral("LEN_QD_金额"), QStringLiteral("LEN_DE_工程量"),
        QStringLiteral("LEN_DE_建安单价"), QStringLiteral("LEN_DE_各项费用"), QStringLiteral("LEN_GLJ_消耗量"),
        QStringLiteral("LEN_GLJ_预算价"), QStringLiteral("LEN_FL"), QStringLiteral("清单合价计算方式"),
        QStringLiteral("养路费文件"), QStringLiteral("机械不变费用系数"), QStringLiteral("辅助生产间接费率"),
        QStringLiteral("绿化补助费指标"), QStringLiteral("冬季施工增工率"), QStringLiteral("雨季施工增工率"),
        QStringLiteral("夜间施工增工率"), QStringLiteral("路线公里长"), QStringLiteral("临时设施用工指标"),
        QStringLiteral("工程类型"), QStringLiteral("公路等级"), QStringLiteral("地形"), QStringLiteral("地区"),
        QStringLiteral("设备购置费率"), QStringLiteral("拆迁补偿费率"), QStringLiteral("研究试验费率"),
        QStringLiteral("前期工作费率"), QStringLiteral("专项评估费率")};
    // ... and from 工程基本信息 (b), some under another name.
    static const QStringList target = {QStringLiteral("项目名称"), QStringLiteral("标段名称"),
                                       QStringLiteral("编制单位"), QStringLiteral("X编制范围"),
                                       QStringLiteral("X编制"),    QStringLiteral("X编制人证号"),
                                       QStringLiteral("X复核"),    QStringLiteral("X复核人证号")};
    static const QStringList source = {QStringLiteral("项目名称"), QStringLiteral("标段名称"),
                                       QStringLiteral("编制单位"), QStringLiteral("编制范围"),
                                       QStringLiteral("编制人"),   QStringLiteral("编制人证号"),
                                       QStringLiteral("复核人"),   QStringLiteral("复核人证号")};
    builders::Batch batch(conn);
    conn.exec(QStringLiteral("delete from 项目属性表"));
    conn.exec(QStringLiteral("insert into 项目属性表(%1,%2) select %3,%4 from 费率参数设定值 a inner join 工程基本信息 b "
                             "on b.project_code=a.project_code")
                  .arg(fromParams.join(QLatin1Char(',')), target.join(QLatin1Char(',')),
                       builders::prefixed(fromParams, QStringLiteral("a")),
                       builders::prefixed(source, QStringLiteral("b"))));
    batch.commit();
}
