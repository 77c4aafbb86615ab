// Amounts of money in Chinese capital numerals (大写), as written after the project total.

#include "project_window.h"

#include "numfmt.h"
#include "public_var.h"

#include <cmath>
#include <string>

namespace {
const char16_t* const N1[] = {u"零", u"壹", u"贰", u"叁", u"肆", u"伍", u"陆", u"柒", u"捌", u"玖"};
const char16_t* const N2[] = {u"", u"拾", u"佰", u"仟"};

QString s(const char16_t* t) { return QString::fromUtf16(t); }

// Below 10^13 a double holds every fen of an amount; above it the amount is written in whole
// yuan, and from 10^16 on (where a double no longer holds every yuan) it is not written.
constexpr double FenLimit = CapitalsWholeYuanFrom;
constexpr double YuanLimit = 1e16;

// The integer digits of an amount below 10^16 (at most 16: groups of 元, 万, 亿 and 万亿), read
// from the highest digit. A zero digit is written as one 零 before the next nonzero digit, also
// across a group unit (101000 gives 壹拾万零壹仟); 万 follows a group that holds a digit, 亿
// follows the 亿 group or any digit above it (10^13 gives 壹拾万亿), and 元 closes the text.
QString integerText(const std::string& digits)
{
    QString r;
    bool zero = false;
    bool groupHasDigit = false;
    bool aboveYi = false;  // a nonzero digit in the 万亿 group
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        const int k = n - 1 - i;  // power of ten of this digit
        const int d = digits[size_t(i)] - '0';
        if (d != 0) {
            if (zero)
                r += s(N1[0]);
            r += s(N1[d]) + s(N2[k % 4]);
            zero = false;
            groupHasDigit = true;
            if (k >= 12)
                aboveYi = true;
        } else if (!r.isEmpty()) {
            zero = true;
        }
        if (k % 4 != 0)
            continue;
        if (k == 4 || k == 12) {
            if (groupHasDigit)
                r += QStringLiteral("万");
        } else if (k == 8) {
            if (groupHasDigit || aboveYi)
                r += QStringLiteral("亿");
        }
        groupHasDigit = false;
    }
    return r + QStringLiteral("元");
}

}  // namespace

QString RMCurrToBIGNum(double amount)
{
    if (!std::isfinite(amount))
        return {};
    const bool negative = amount < 0;
    const double a = std::fabs(amount);

    // The digits as text: the integer digits and the two digits of jiao and fen.
    std::string intDigits;
    int jiao = 0;
    int fen = 0;
    if (a < FenLimit) {
        // The amount is a currency value with four places; its two-decimal form (half away from
        // zero, on the decimal text) decides every digit, also whether it is below one yuan, so
        // that 0.995 reads 壹元整 and a value that shows as .00 reads 零元整.
        const double two = TPublicVar::RoundFloat(TPublicVar::RoundFloat(a, 4), 2);
        const std::string text = numfmt::FloatToAscii(two);  // at most 15 digits: exact here
        const size_t dot = text.find('.');
        intDigits = text.substr(0, dot);
        if (dot != std::string::npos) {
            const std::string frac = text.substr(dot + 1) + "00";
            jiao = frac[0] - '0';
            fen = frac[1] - '0';
        }
    } else {
        const double whole = std::round(a);  // half away from zero, exact on a double
        if (whole >= YuanLimit)
            return {};
        intDigits = std::to_string(qint64(whole));
    }
    if (intDigits == "0" && jiao == 0 && fen == 0)
        return QStringLiteral("零元整");
    const QString sign = negative ? QStringLiteral("负") : QString();

    QString frac;
    if (jiao != 0)
        frac = s(N1[jiao]) + QStringLiteral("角");
    if (fen != 0)
        frac += (jiao == 0 ? s(N1[0]) : QString()) + s(N1[fen]) + QStringLiteral("分");

    if (intDigits == "0") {
        // Below one yuan: no leading 零 and no 整 (0.50 gives 伍角, 0.05 gives 伍分).
        if (frac.startsWith(s(N1[0])))
            frac.remove(0, 1);
        return sign + frac;
    }

    QString r = integerText(intDigits);
    // A zero units digit reads as 零 between 元 and the jiao or fen (10.5 gives 壹拾元零伍角).
    if (intDigits.back() == '0' && !frac.isEmpty() && !frac.startsWith(s(N1[0])))
        r += s(N1[0]);
    r += frac;
    if (r.endsWith(QStringLiteral("元")) || r.endsWith(QStringLiteral("角")))
        r += QStringLiteral("整");
    return sign + r;
}
