// Rounding, unit factors, interpolation and the character tests of number-like text.

#include "numfmt.h"
#include "public_var.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

// Adds one to a string of decimal digits of any length ("999" gives "1000").
void incrementDigits(std::string& digits)
{
    for (int i = int(digits.size()) - 1; i >= 0; --i) {
        if (digits[size_t(i)] == '9') {
            digits[size_t(i)] = '0';
        } else {
            ++digits[size_t(i)];
            return;
        }
    }
    digits.insert(digits.begin(), '1');
}

// "-3" gives "-4", "0" gives "1", "-0" gives "-1": the magnitude of a signed integer text + 1.
std::string raiseMagnitude(const std::string& intText)
{
    if (!intText.empty() && intText[0] == '-') {
        std::string d = intText.substr(1);
        incrementDigits(d);
        return '-' + d;
    }
    std::string d = intText;
    incrementDigits(d);
    return d;
}

double textValue(const std::string& text)
{
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v == 0 ? 0.0 : v;  // never hand back -0
}

// Value of a decimal text in [0.5, 1.5] minus one, done on the digits so that no binary error
// is added: "1.0001" gives "0.0001", "0.9999" gives "-0.0001".
std::string minusOne(const std::string& text)
{
    const size_t dot = text.find('.');
    const std::string intPart = dot == std::string::npos ? text : text.substr(0, dot);
    const std::string frac = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    if (intPart == "1")
        return frac.empty() ? std::string("0") : "0." + frac;
    if (intPart != "0" || frac.empty())
        return numfmt::FloatToAscii(textValue(text) - 1.0);
    // 1 - 0.f = (10^n - f) / 10^n: nines' complement of the digits, plus one.
    std::string comp = frac;
    for (char& c : comp)
        c = char('9' - c + '0');
    incrementDigits(comp);
    if (comp.size() > frac.size())  // frac was all zeros: 0 - 1
        return "-1";
    return "-0." + comp;
}

// Count written in front of a unit: its leading run of '0' and '1' ("10m3" gives 10), an empty
// run counts 1. A run that reads as zero ("0.5t") cannot be a count either and also counts 1.
double leadingCount(const QString& unit)
{
    double n = 0;
    int len = 0;
    for (const QChar c : unit) {
        if (c != QLatin1Char('0') && c != QLatin1Char('1'))
            break;
        n = n * 10 + (c == QLatin1Char('1') ? 1 : 0);
        ++len;
    }
    return (len == 0 || n == 0) ? 1.0 : n;
}

}  // namespace

double TPublicVar::RoundFloat(double yuan, int pp)
{
    if (yuan == 0)
        return 0;
    if (pp < 0 || !std::isfinite(yuan))
        return yuan;
    // Below 0.0001 the 15-digit text would need an exponent: round (value + 1) instead.
    const bool small = std::fabs(yuan) < 0.0001;
    const double v = small ? yuan + 1.0 : yuan;

    const std::string text = numfmt::FloatToAscii(v, 15);
    const size_t dot = text.find('.');
    // A whole number at 15 digits (0.9999999999999999 reads "1"): the number the text denotes,
    // as the database's round gives it, never the unrounded binary value.
    if (dot == std::string::npos)
        return textValue(small ? minusOne(text) : text);

    const size_t places = size_t(pp);
    const size_t fracDigits = text.size() - dot - 1;
    std::string result;
    if (places >= fracDigits) {
        result = text;
    } else if (text[dot + 1 + places] < '5') {
        result = text.substr(0, places == 0 ? dot : dot + 1 + places);
    } else if (places == 0) {
        result = raiseMagnitude(text.substr(0, dot));
    } else {
        std::string kept = text.substr(dot + 1, places);
        incrementDigits(kept);
        if (kept.size() > places)  // all kept digits were 9
            result = raiseMagnitude(text.substr(0, dot)) + '.' + std::string(places, '0');
        else
            result = text.substr(0, dot + 1) + kept;
    }
    return textValue(small ? minusOne(result) : result);
}

double TPublicVar::GetUnitXs(const QString& ItemUnit, const QString& DeUnit)
{
    if (ItemUnit.trimmed().toUpper() == DeUnit.trimmed().toUpper())
        return 1;
    double xs = leadingCount(ItemUnit) / leadingCount(DeUnit);

    // Units of one kind written differently; compared upper-cased but not trimmed.
    struct Pair {
        const char* item;
        const char* de;
        double xs;
    };
    static const Pair pairs[] = {
        {"M", "KM", 0.001},  {"KG", "T", 0.001}, {"KG", "1T", 0.001}, {"KM", "M", 1000},
        {"M", "1KM", 0.001}, {"1KM", "M", 1000}, {"T", "KG", 1000},   {"1T", "KG", 1000},
    };
    const QString item = ItemUnit.toUpper();
    const QString de = DeUnit.toUpper();
    for (const Pair& p : pairs) {
        if (item == QLatin1String(p.item) && de == QLatin1String(p.de))
            xs = p.xs;
    }
    return xs;
}

double TPublicVar::插入法(double BigVal, double SmallVal, double Big指标, double Small指标, double Input)
{
    if (Big指标 == Small指标)
        return SmallVal;
    const long double r = (long double)SmallVal
        + ((long double)BigVal - SmallVal) * ((long double)Input - Small指标) / ((long double)Big指标 - Small指标);
    return double(r);
}

QString TPublicVar::FormatInteger(int value, int Len, const QString& Sap)
{
    QString s = QString::number(value);
    const int missing = Len - s.size();
    if (missing <= 0)
        return s;
    return Sap.repeated(missing) + s;
}

bool TPublicVar::IsExp(const QString& expstr)
{
    for (const QChar c : expstr) {
        const char16_t u = c.unicode();
        if (u == ' ' || (u >= '0' && u <= '9'))
            continue;
        switch (u) {
        case '(': case ')': case '*': case '+': case '-': case '.': case '/': continue;
        default: return false;
        }
    }
    return true;
}

bool TPublicVar::IsNumberic(const QString& expstr)
{
    QString s = expstr;
    s.remove(QStringLiteral("\r\n"));
    int dots = 0;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u == '.') {
            if (++dots > 1)
                return false;
        } else if (u < '0' || u > '9') {
            return false;
        }
    }
    return true;
}
