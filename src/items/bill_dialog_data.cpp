#include "bill_dialog_data.h"

#include "public_var.h"

namespace BillDialogData {

std::vector<std::pair<QString, QString>> FeeClasses(db::Connection& conn)
{
    std::vector<std::pair<QString, QString>> out;
    db::DataSet ds;
    if (!TPublicVar::GetDataSet(conn,
                                QStringLiteral("select  费率编号,取费类别 from 费率主表 where 取费类别<>'' order by  费率编号 "),
                                &ds))
        return out;
    for (int r = 0; r < ds.rowCount(); ++r)
        out.emplace_back(ds.text(r, QStringLiteral("费率编号")), ds.text(r, QStringLiteral("取费类别")));
    return out;
}

std::vector<std::pair<QString, QString>> Daihaos(const QString& Xmlx)
{
    static const char* const estimate[][2] = {
        {"JZ", "建筑安装工程费"},      {"AZ", "设备及工具、器具购置费"}, {"QT", "工程建设其他费用"},
        {"T123", "第一、二、三部分费用合计"}, {"YBF", "预备费"},         {"XZ", "新增加费用项目(不作预备费基数)"},
        {"GSALL", "概算总金额"},      {"HS", "其中：回收金额"},         {"TOTAL", "公路基本造价"}};
    static const char* const tender[][2] = {{"JRGRG", "计日工劳务"}, {"JRGCL", "计日工材料"}, {"JRGJX", "计日工机械"},
                                            {"ZD", "专项暂定金额"},   {"TOTAL", "工程总造价"}};
    std::vector<std::pair<QString, QString>> out;
    const bool isTender = Xmlx == QStringLiteral("2003清单范本") || Xmlx == QStringLiteral("2009清单范本");
    if (isTender || Xmlx.isEmpty())
        for (const auto& r : tender)
            out.emplace_back(QString::fromUtf8(r[0]), QString::fromUtf8(r[1]));
    if (!isTender)
        for (const auto& r : estimate)
            out.emplace_back(QString::fromUtf8(r[0]), QString::fromUtf8(r[1]));
    return out;
}

}  // namespace BillDialogData
