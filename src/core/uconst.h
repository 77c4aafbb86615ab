#pragma once
// Program-wide constants and the few program-wide variables.

#include <QColor>
#include <QString>

namespace UConst {
inline const QString STBExt = QStringLiteral(".NGL");
inline const QString DeExt = QStringLiteral(".mdb");
inline const QString DiagFilter = QStringLiteral("*.NGL;|*.NGL");
inline const QString DePsw1 = QStringLiteral("Qm7#Lx2!Vr9$Tz4&");  // the quota-library key
inline const QString ver = QStringLiteral("V2015-07-28");
constexpr int diqu = 0;
inline const QColor SelectBGColor = QColor(0x00, 0x54, 0xE3);  // BGR $E35400
inline const QColor SelectFontColor = QColor(0xFF, 0xFF, 0xFF);
inline const QColor DxyBGColor = QColor(0xFF, 0xFF, 0x00);     // BGR $00FFFF
inline const QColor DxyFontColor = QColor(0x80, 0x00, 0x00);   // BGR $000080
}  // namespace UConst

// VAT-reform mode (ygz.ini) and the factor strings per fee class 1..13 (index 0 unused),
// read at start-up from the VAT-reform factor database; default "1".
extern bool isyinggaizeng;
extern QString 工地转移[14];
extern QString 食品运输[14];
