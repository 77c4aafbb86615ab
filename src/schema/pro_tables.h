#pragma once
// The tables of a project file that a save writes back, in the order they are created and saved.
// Every other table of a file or of a working copy is never written to the file.

#include <QString>
#include <QStringList>

inline const QStringList AryTable = {
    QStringLiteral("工程基本信息"),
    QStringLiteral("编制说明"),
    QStringLiteral("费率主表"),
    QStringLiteral("费率参数设定值"),
    QStringLiteral("取费公式表"),
    QStringLiteral("人材机代码"),
    QStringLiteral("混凝土组成"),
    QStringLiteral("机械组成"),
    QStringLiteral("材料运杂费计算表"),
    QStringLiteral("材料原价计算"),
    QStringLiteral("项目清单表"),
    QStringLiteral("清单明细构成项"),
    QStringLiteral("清单设备表"),
    QStringLiteral("清单定额表"),
    QStringLiteral("清单定额人材机"),
    QStringLiteral("清单增运内插人材机"),
    QStringLiteral("清单内插AM人材机"),
    QStringLiteral("清单定额多选一人材机"),
    QStringLiteral("清单换算"),
    QStringLiteral("清单AM人材机"),
    QStringLiteral("REPORT_DIR"),
    QStringLiteral("REPORT_FILE"),
    QStringLiteral("报表设置"),
};
