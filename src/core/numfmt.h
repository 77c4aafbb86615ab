#pragma once
#include <QString>
#include <string>

namespace numfmt {

// The one formatter of numbers as text: at most 15 significant digits, '.' as separator
// whatever the locale, never an exponent (the text may enter a formula or SQL).
QString FloatToText(double v, int significant = 15);
// The same text as ASCII, for code that works on the digits (RoundFloat); "0" for 0, NaN, inf.
std::string FloatToAscii(double v, int significant = 15);
// Locale-independent parse; ok=false when the trimmed text is not a number.
double TextToFloat(const QString& text, bool* ok = nullptr);

}  // namespace numfmt
