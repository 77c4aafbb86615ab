#include "numfmt.h"

#include <QLocale>
#include <charconv>
#include <algorithm>
#include <cmath>

namespace numfmt {

namespace {

// The text of a value that is the double nearest to a decimal of at most six places below a
// billion (amounts, prices, quantities: most values of a project), made from that decimal's
// digits without the general conversion. With d = r / 10^6, r exact and of at most 15 digits,
// v == d means v is the double nearest to d (one correctly rounded division), and rounding v to
// 15 or fewer significant digits, where d has no more, gives d back: v lies within half a unit
// in the last place of d, far inside half a step of that many digits. Empty when v is no such
// value.
std::string shortDecimal(double v, int significant)
{
    constexpr double kScale = 1e6;
    constexpr int kPlaces = 6;
    if (!(std::fabs(v) < 1e9) || significant > 15)
        return {};
    const double r = std::nearbyint(v * kScale);
    if (r / kScale != v)
        return {};
    char digits[24];
    int n = int(std::to_chars(digits, digits + sizeof digits, static_cast<long long>(std::fabs(r))).ptr - digits);
    int places = kPlaces;
    while (places > 0 && digits[n - 1] == '0') {
        --n;
        --places;
    }
    // Significant digits, counting zeros that end a whole number (a count past the limit only
    // sends the value to the general conversion).
    int first = 0;
    while (first < n && digits[first] == '0')
        ++first;
    if (n - first > significant)
        return {};
    std::string out;
    out.reserve(size_t(places + 4 + std::max(n - places, 0)));
    if (r < 0)
        out.push_back('-');
    if (n > places)
        out.append(digits, digits + (n - places));
    else
        out.push_back('0');
    if (places > 0) {
        out.push_back('.');
        out.append(size_t(std::max(places - n, 0)), '0');
        out.append(digits + std::max(0, n - places), digits + n);
    }
    return out;
}

}  // namespace

std::string FloatToAscii(double v, int significant)
{
    if (std::isnan(v) || std::isinf(v) || v == 0)
        return "0";
    if (significant < 1)
        significant = 1;
    if (significant > 17)
        significant = 17;
    if (std::string text = shortDecimal(v, significant); !text.empty())
        return text;
    // Round to the significant digits in scientific form (locale-free), then lay the digits
    // out without an exponent and without trailing zeros.
    char sci[48];
    const auto res = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific, significant - 1);
    const char* p = sci;
    const char* end = res.ptr;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char digits[24];
    int n = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.')
            digits[n++] = *p;
    int exp10 = 0;
    if (p < end)
        std::from_chars(p + 1 + (p[1] == '+'), end, exp10);
    while (n > 1 && digits[n - 1] == '0')
        --n;

    std::string out;
    out.reserve(size_t(n + std::abs(exp10) + 4));
    if (negative)
        out.push_back('-');
    if (exp10 >= 0) {
        // digits[0..exp10] is the integer part, padded with zeros when the digits run out.
        for (int i = 0; i <= exp10; ++i)
            out.push_back(i < n ? digits[i] : '0');
        if (n > exp10 + 1) {
            out.push_back('.');
            out.append(digits + exp10 + 1, digits + n);
        }
    } else {
        out.append("0.");
        out.append(size_t(-exp10 - 1), '0');
        out.append(digits, digits + n);
    }
    return out;
}

QString FloatToText(double v, int significant)
{
    return QString::fromLatin1(FloatToAscii(v, significant));
}

double TextToFloat(const QString& text, bool* ok)
{
    const QString t = text.trimmed();
    bool good = false;
    double v = QLocale::c().toDouble(t, &good);
    if (!good) {
        // Accept a leading '+' and forms like ".5" or "5." that the C locale parser rejects.
        QString u = t;
        if (u.startsWith(QLatin1Char('+')))
            u.remove(0, 1);
        if (u.endsWith(QLatin1Char('.')))
            u.chop(1);
        if (u.startsWith(QLatin1Char('.')))
            u.prepend(QLatin1Char('0'));
        else if (u.startsWith(QLatin1String("-.")))
            u.insert(1, QLatin1Char('0'));
        if (!u.isEmpty())
            v = QLocale::c().toDouble(u, &good);
    }
    // The C locale parser reads "inf" and "nan" too; a quantity or price is always finite.
    if (good && !std::isfinite(v))
        good = false;
    if (ok)
        *ok = good;
    return good ? v : 0.0;
}

qint64 ToIntClamped(double v, qint64 lo, qint64 hi)
{
    if (std::isnan(v))
        v = 0;
    // Compared as doubles: hi may round up to the next power of two, which is then out of range.
    if (v <= double(lo))
        return lo;
    if (v >= double(hi))
        return hi;
    return qint64(v);
}

}  // namespace numfmt
