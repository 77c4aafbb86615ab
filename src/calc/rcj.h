#pragma once
// One resource on its way between a picker, the resource lines of a quota, the one-of-many
// choice, the conversions and the merging of resource codes. All fields are text unless typed.

#include <QString>
#include <vector>

struct TRCJ {
    QString key_code;
    QString DE_NO;
    QString XIAO_CODE;
    QString xiao_type;
    QString 编号;
    QString 名称;
    QString 型号规格;
    QString 单位;
    QString JISHU;
    QString GUISHU;
    QString LEIBIE;
    double 预算价 = 0;
    QString 新材料;
    QString OLD_DE_NO;
    QString OLD_XIAO_CODE;
    double 调整结果 = 0;
    QString HS_NO;
    QString 换算公式;
    double 定额消耗 = 0;
    QString 自定消耗;
    QString DXY;
    double DE配合比 = 0;
    double TZH配合比 = 0;
};

// A pick list. The records are held by value: whoever holds the list owns them, and emptying
// the list releases them.
using AryPRCJ = std::vector<TRCJ>;
