#pragma once
// Program-wide switches derived from the user settings: the real-time calculation switch
// (tarvo.ini sysset/实时计算) and the row colours of the bill tree (sysdata/其他/清单配色.db).
// They are loaded by TPublicVar::SetMainItemColor and TPublicVar::LoadSyscolor.

#include <QString>
#include <QStringList>

extern bool RealtimeCalc;
// Colours in the stored layout: red in the low byte, then green, then blue.
extern int F一级分部;
extern int F二级分部;
extern int F三级分部;
extern int F清单;
extern int F定额;
extern int F定额字体;

// Stored colour (0x00BBGGRR) to 0xRRGGBB, as QColor::fromRgb expects, and back.
inline unsigned StoredColorToRgb(int c)
{
    const unsigned v = unsigned(c);
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}
inline int RgbToStoredColor(unsigned rgb)
{
    return int(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

// Path of the colour database, and the columns of its table 清单配色 that the program reads.
QString SysColorDbPath();
QStringList SysColorColumns();
