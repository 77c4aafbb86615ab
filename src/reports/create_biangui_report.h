#pragma once
// Builders of the estimate tables. This file holds those the report page and the bid-evaluation
// workbook need first; each replaces all rows of its working table in one transaction (see
// create_stardand_report.h for the common rules).

#include "db/database.h"

class TCreateBianguiReport {
public:
    // 项目属性表: one row of project attributes from 费率参数设定值 and 工程基本信息.
    static void Create附表03文件属性表(db::Connection& conn);
};
