#pragma once
// Copying and pasting a material's freight lines (材料运杂费计算表). The buffer is program-wide,
// so lines copied in one project can be pasted into another; a paste does not empty it.

#include "db/database.h"

#include <QString>
#include <vector>

// One copied freight line, every field the text of its column.
struct TCLyz {
    QString ID, 起迄地点, 运输工具, 单位运价, 运距, 装卸单价, 装卸次数, 其他费用, 运价增加率, 权重, ORDER_ID, 计算公式,
        合计;
};

class Tcopytype {
public:
    // The program-wide buffer of copied freight lines.
    static std::vector<TCLyz>& FcopyPCLyz();
    // Appends one line of the material to the buffer (nothing when there is no such line).
    static void Copy材料运杂费(db::Connection& Adocon, const QString& PROJECT_CODE, const QString& DE_NO,
                              const QString& XIAO_CODE, const QString& ID);
    // After "确定粘贴", inserts every buffered line under the material with consecutive new IDs
    // after its largest (ORDER_ID = the new ID), all in one transaction. True when pasted.
    static bool Paste材料运杂费(db::Connection& Adocon, const QString& PROJECT_CODE, const QString& DE_NO,
                               const QString& XIAO_CODE);
};
