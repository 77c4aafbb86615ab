#pragma once
// Program-wide constants and the few program-wide variables.

#include <QString>

namespace UConst {
inline const QString STBExt = QStringLiteral(".NGL");
inline const QString DeExt = QStringLiteral(".mdb");
inline const QString DiagFilter = QStringLiteral("*.NGL;|*.NGL");
inline const QString DePsw1 = QStringLiteral("Qm7#Lx2!Vr9$Tz4&");  // the quota-library key
inline const QString ver = QStringLiteral("V2015-07-28");
constexpr int diqu = 0;
// Colours as 0xRRGGBB (QColor::fromRgb(value) in window code).
constexpr unsigned SelectBGColor = 0x0054E3;   // a blue
constexpr unsigned SelectFontColor = 0xFFFFFF;
constexpr unsigned DxyBGColor = 0xFFFF00;      // yellow
constexpr unsigned DxyFontColor = 0x800000;    // maroon
}  // namespace UConst

// VAT-reform mode (ygz.ini) and the factor strings per fee class 1..13 (index 0 unused),
// read at start-up from the VAT-reform factor database; default "1".
extern bool isyinggaizeng;
extern QString 工地转移[14];
extern QString 食品运输[14];
