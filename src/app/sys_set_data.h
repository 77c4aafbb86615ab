#pragma once
// Reading and writing what the settings window shows: six keys of tarvo.ini section sysset,
// the six bill-tree colours of sysdata/其他/清单配色.db, the unit list sysdata/单位.ini and the
// special characters sysdata/其他/特殊字符.txt.

#include <QString>
#include <QStringList>
#include <array>

struct TSysSetValues {
    QString baktime;        // 自动备份的时间 (minutes)
    QString 实时计算;
    QString 定额UP;
    QString 删除备份天数;   // empty when the stored value is not one of the list
    QString 导出excel合并;
    QString 清单行号;
    // 一级分部, 二级分部, 三级分部, 清单, 定额, 定额字体 in the stored layout (0x00BBGGRR).
    std::array<int, 6> colors{};
    QString units;  // text of sysdata/单位.ini
    QString chars;  // text of sysdata/其他/特殊字符.txt
};

class TSysSetData {
public:
    static const QStringList BakTimeItems;
    static const QStringList DayItems;
    static const QStringList YesNoItems;
    static const QStringList ColorColumns;  // the six column names, in the order of `colors`

    static QString UnitsPath();
    static QString CharsPath();

    // Missing keys take their defaults (5, 是, 是, 5, 是, 是); a missing text file gives an
    // empty text; a missing colour row leaves the colours 0.
    static TSysSetValues Load();
    // Writes the six keys, the six colours and both text files. Each file is written whole or
    // not at all; every failure is shown. True when everything was written.
    static bool Save(const TSysSetValues& v);
    // The statement that stores the colours.
    static QString ColorUpdateSql(const std::array<int, 6>& colors);

    // The settings as the settings command reads them after the window closed.
    static bool DeUpSetting();    // sysset/定额UP, empty = "是"
    static int BakTimeSetting();  // sysset/baktime in minutes; empty, 0 or not a number = 5
};
