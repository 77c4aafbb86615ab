#pragma once
// Builders of the estimate tables (summaries of the bill tree, prices and analyses). Each
// replaces all rows of its working tables in one transaction (see create_stardand_report.h for
// the common rules): values are bound, statements that repeat per row are prepared once, and a
// failing statement leaves the tables as they were and goes to the caller as a db::Error.
//
// Walks over the bill tree (sub-trees, subtotals, code columns) are recursive queries, so no
// depth is cut off; UNION ends a walk on a parent cycle.

#include "db/database.h"

#include <QString>

class TCreateBianguiReport {
public:
    // 项目属性表: one row of project attributes from 费率参数设定值 and 工程基本信息.
    static void Create附表03文件属性表(db::Connection& conn);

    static void Create原始数据表(db::Connection& conn);
    static void Create表01总预算表(db::Connection& conn);
    static void Create表2工料机数量汇总表(db::Connection& conn);
    // xmlx: the project type; the tender types list the whole tree, the others 'JZ' then 'AZ'.
    static void Create表03建筑安装工程费计算表(db::Connection& conn, const QString& xmlx);
    // Writes the total and base columns of the project's fee table 费率主表.
    static void Create表04综合费率计算表(db::Connection& conn);
    static void Create表04_1综合费计算表(db::Connection& conn);
    static void Create表05设备工器具购置表含分部(db::Connection& conn);
    static void Create表06工程建设其他费用(db::Connection& conn);
    static void Create附表02补充定额表(db::Connection& conn);

    static void Create表07工料机单价汇总表(db::Connection& conn);
    static void Create表07工料机单价汇总表1(db::Connection& conn);
    static void Create表09材料预算单价计算表(db::Connection& conn);
    static void Create表5_5工程量清单单价分析表(db::Connection& conn);
    static void Create表5_51工程量清单单价分析表(db::Connection& conn);
    static void Create表8_1建筑安装工程计算数据表(db::Connection& conn);
    static void Create表A11机械计算表(db::Connection& conn);
    static void Create单价分析表(db::Connection& conn);

    // The freight formula text of one freight line of table 09 (exposed for its tests).
    static QString FreightFormula(const QString& tool, const QString& storedFormula, double unitRate,
                                  double distance, double increase, double loadPrice, double loadTimes,
                                  double other, double grossFactor, double weight);
};
