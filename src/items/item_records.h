#pragma once
// One bill row on its way into a project's bill tree: copied bills, chosen template rows and
// rows read from a workbook all arrive as these records (all fields text).

#include <QString>
#include <vector>

struct Titem {
    QString 路径;  // file of the project the row was copied from
    QString PROJECT_CODE;
    QString ITEM_CODE;
    QString PARENT_ID;
    QString LEVE;
    QString ORDER_ID;
    QString 编号;
    QString 名称;
    QString 单位;
    QString 工程量;
    QString 量计算式;
    QString 工程量2;
    QString 综合单价;
    QString 限价单价;
    QString 代号;
    QString 计算公式;
    QString 专项暂定;
    QString 暂定类别;
    QString 单价分析;
    QString 备注;
    QString NewItem_code;   // working fields of the import
    QString new_parent_id;
};

// The records are held by value; the list owns them.
using AryPitem = std::vector<Titem>;
