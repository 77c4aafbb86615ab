#pragma once
#include <QString>
#include <QtGlobal>
#include <limits>
#include <string>

namespace numfmt {

// The one formatter of numbers as text: at most 15 significant digits, '.' as separator
// whatever the locale, never an exponent (the text may enter a formula or SQL).
QString FloatToText(double v, int significant = 15);
// The same text as ASCII, for code that works on the digits (RoundFloat); "0" for 0, NaN, inf.
std::string FloatToAscii(double v, int significant = 15);
// Locale-independent parse; ok=false (and 0) when the trimmed text is not a finite number:
// "inf", "nan" and values beyond the range of a double are not numbers here.
double TextToFloat(const QString& text, bool* ok = nullptr);

// A double as an integer cut toward zero and held within [lo, hi]. Numbers read from a file may
// be anything (1e300, inf, NaN), and converting such a double to an integer type is undefined;
// NaN counts as 0.
qint64 ToIntClamped(double v, qint64 lo = std::numeric_limits<qint64>::min(),
                    qint64 hi = std::numeric_limits<qint64>::max());

}  // namespace numfmt
