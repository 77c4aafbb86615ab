#include "project_data.h"

#include "jianguan_file.h"
#include "message_box.h"
#include "numfmt.h"
#include "pro_tables.h"
#include "project_window.h"
#include "public_var.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

const QStringList& TProjectData::HeaderColumns()
{
    static const QStringList cols = {
        QStringLiteral("项目编号"), QStringLiteral("项目名称"), QStringLiteral("标段名称"),
        QStringLiteral("编制日期"), QStringLiteral("项目类型"), QStringLiteral("建设单位"),
        QStringLiteral("工程地址"), QStringLiteral("项目总金额"), QStringLiteral("编制人"),
        QStringLiteral("编制人证号"), QStringLiteral("编制单位"), QStringLiteral("复核人"),
        QStringLiteral("复核人证号"), QStringLiteral("负责人"), QStringLiteral("审核人"),
        QStringLiteral("审核单位"), QStringLiteral("费率文件"), QStringLiteral("编制范围"),
        QStringLiteral("数据文件号"), QStringLiteral("起点桩号"), QStringLiteral("终点桩号"),
        QStringLiteral("路线或桥梁长度"), QStringLiteral("路基或桥梁宽度"), QStringLiteral("定额编号"),
        QStringLiteral("定额名称"),
    };
    return cols;
}

TProjectHeader TProjectData::ReadHeader(db::Connection& conn, const QString& project_code)
{
    TProjectHeader h;
    const QVariantList code{project_code};
    db::DataSet ds;
    if (TPublicVar::GetDataSet(conn,
                               QStringLiteral("select ") + HeaderColumns().join(QLatin1Char(',')) +
                                   QStringLiteral(" from 工程基本信息 where project_code=?"),
                               &ds, code) &&
        !ds.isEmpty()) {
        for (const QString& c : HeaderColumns())
            h.values.insert(c, ds.text(0, c));
    }
    if (TPublicVar::GetDataSet(conn, QStringLiteral("select 说明1 from 编制说明 where project_code=?"), &ds,
                               code) &&
        !ds.isEmpty())
        h.notes = ds.text(0, QStringLiteral("说明1"));
    if (TPublicVar::GetDataSet(conn,
                               QStringLiteral("select 纵_左,纵_右,纵_上,纵_下,横_左,横_右,横_上,横_下,水平居中,"
                                              "页码设置,连续页码,开始页码 from 报表设置 where project_code=?"),
                               &ds, code) &&
        !ds.isEmpty()) {
        auto num = [&](const char* c) { return TPublicVar::StrToFloat(ds.text(0, QString::fromUtf8(c))); };
        h.纵_左 = num("纵_左");
        h.纵_右 = num("纵_右");
        h.纵_上 = num("纵_上");
        h.纵_下 = num("纵_下");
        h.横_左 = num("横_左");
        h.横_右 = num("横_右");
        h.横_上 = num("横_上");
        h.横_下 = num("横_下");
        h.水平居中 = ds.text(0, QStringLiteral("水平居中")) == QStringLiteral("是");
        h.连续页码 = ds.text(0, QStringLiteral("连续页码")) == QStringLiteral("是");
        h.页码设置 = ds.text(0, QStringLiteral("页码设置"));
        h.开始页码 = ds.text(0, QStringLiteral("开始页码"));
    }
    return h;
}

TLenSettings TProjectData::ReadLen(db::Connection& conn, const QString& project_code)
{
    TLenSettings s;
    db::DataSet ds;
    if (!TPublicVar::GetDataSet(conn,
                                QStringLiteral("select LEN_QD_数量,LEN_QD_综合单价,LEN_QD_金额,LEN_DE_工程量,"
                                               "LEN_DE_建安单价,LEN_DE_各项费用,LEN_GLJ_消耗量,LEN_GLJ_预算价,LEN_FL,"
                                               "清单合价计算方式,机械不变费用系数,养路费文件,辅助生产间接费率,"
                                               "控制价比例1,控制价比例2,总造价_LEN from 费率参数设定值 "
                                               "where project_code=?"),
                                &ds, {project_code}) ||
        ds.isEmpty())
        return s;
    auto t = [&](const char* c) { return ds.text(0, QString::fromUtf8(c)); };
    s.LEN_QD_数量 = t("LEN_QD_数量");
    s.LEN_QD_综合单价 = t("LEN_QD_综合单价");
    s.LEN_QD_金额 = t("LEN_QD_金额");
    s.LEN_DE_工程量 = t("LEN_DE_工程量");
    s.LEN_DE_建安单价 = t("LEN_DE_建安单价");
    s.LEN_DE_各项费用 = t("LEN_DE_各项费用");
    s.LEN_GLJ_消耗量 = t("LEN_GLJ_消耗量");
    s.LEN_GLJ_预算价 = t("LEN_GLJ_预算价");
    s.LEN_FL = t("LEN_FL");
    s.总造价_LEN = t("总造价_LEN");
    s.清单合价计算方式 = t("清单合价计算方式");
    s.养路费文件 = t("养路费文件");
    s.FJxBBXs = TPublicVar::StrToFloat(t("机械不变费用系数"));
    s.F辅助生产间接费率 = TPublicVar::StrToFloat(t("辅助生产间接费率"));
    s.F限价提示比例1 = TPublicVar::StrToFloat(t("控制价比例1"));
    s.F限价提示比例2 = TPublicVar::StrToFloat(t("控制价比例2"));
    if (s.F限价提示比例1 == 0)
        s.F限价提示比例1 = 92;
    if (s.F限价提示比例2 == 0)
        s.F限价提示比例2 = 98;
    return s;
}

double TProjectData::ProjectTotal(db::Connection& conn)
{
    try {
        return TPublicVar::StrToFloat(TPublicVar::GetString(
            conn, QStringLiteral("select ifnull(合价,0.00) from 项目清单表 where upper(代号)='TOTAL' ")));
    } catch (const db::Error&) {
        return 0;
    }
}

QString TProjectData::TotalStatusText(double total, int places)
{
    // The number is the amount shown in the places of the total, and the capitals say it; where
    // the capitals are in whole yuan, so is the number beside them.
    const bool placed = places >= 0 && std::isfinite(total);
    const double shown = placed ? TPublicVar::RoundFloat(total, places) : total;
    QString amount = placed ? QString::number(shown, 'f', std::min(places, 15)) : numfmt::FloatToText(total);
    if (std::isfinite(shown) && std::fabs(shown) >= CapitalsWholeYuanFrom && std::fabs(shown) < 9e18)
        amount = QString::number(qint64(std::round(shown)));
    return QStringLiteral("工程总造价:") + amount + QStringLiteral("元 大写：") +
           RMCurrToBIGNum(TPublicVar::RoundFloat(shown, 4));
}

bool TProjectData::AttachJianguan(db::Connection& conn, const QString& path)
{
    return JianguanFile::Attach(conn, path);
}

QStringList TProjectData::MissingProjectTables(db::Connection& conn)
{
    QStringList missing;
    for (const QString& t : AryTable)
        if (!conn.tableExists(t))
            missing << t;
    return missing;
}

int TProjectData::Places(const QString& text)
{
    bool ok = false;
    const double v = numfmt::TextToFloat(text.trimmed(), &ok);
    // A count from the file, held to what rounding can use: the database's round takes at most
    // 30 places and reads fewer than 0 as 0, RoundFloat leaves a value unchanged below 0.
    return ok ? int(numfmt::ToIntClamped(v, -1, 30)) : 0;
}
