// Amounts of money in Chinese capital numerals (大写), as written after the project total.

#include "project_window.h"

#include "public_var.h"

#include <cmath>

namespace {
const char16_t* const N1[] = {u"零", u"壹", u"贰", u"叁", u"肆", u"伍", u"陆", u"柒", u"捌", u"玖"};
const char16_t* const N2[] = {u"", u"拾", u"佰", u"仟"};
const char16_t* const N3[] = {u"元", u"万", u"亿"};

QString s(const char16_t* t) { return QString::fromUtf16(t); }

void collapseZeros(QString& r)
{
    while (r.contains(QStringLiteral("零零")))
        r.replace(QStringLiteral("零零"), QStringLiteral("零"));
}
}  // namespace

QString RMCurrToBIGNum(double amount)
{
    // The amount is a currency value with four places; its two-decimal form (half away from
    // zero) decides every digit, also whether it is below one yuan, so that 0.995 reads 壹元整
    // and a value that shows as .00 reads 零元整.
    const double four = TPublicVar::RoundFloat(amount, 4);
    const double two = TPublicVar::RoundFloat(four, 2);
    const qint64 cents = qint64(std::llround(two * 100.0));
    if (cents == 0)
        return QStringLiteral("零元整");
    if (cents < 0)
        return QStringLiteral("负") + RMCurrToBIGNum(-two);

    const qint64 yuan = cents / 100;
    const int jiao = int((cents / 10) % 10);
    const int fen = int(cents % 10);

    QString r;
    if (fen != 0) {
        r = s(N1[fen]) + QStringLiteral("分");
        if (jiao == 0)
            r.prepend(QStringLiteral("零"));
    }
    if (jiao != 0)
        r.prepend(s(N1[jiao]) + QStringLiteral("角"));

    if (yuan == 0) {
        if (r.startsWith(QStringLiteral("零")))
            r.remove(0, 1);
        return r;
    }

    const QString digits = QString::number(yuan);
    int p = 0;
    int g = 0;
    for (int i = digits.size() - 1; i >= 0; --i) {
        const int d = digits.at(i).digitValue();
        if (p == 0) {
            r.prepend(s(N3[g]));
            g = (g == 2) ? 1 : g + 1;  // 元, 万, 亿, then 万, 亿, ... for further groups
        }
        if (d != 0)
            r.prepend(s(N2[p]));
        r.prepend(s(N1[d]));
        p = (p + 1) % 4;
    }

    collapseZeros(r);
    r.replace(QStringLiteral("零亿"), QStringLiteral("亿零"));
    collapseZeros(r);
    r.replace(QStringLiteral("零万"), QStringLiteral("万零"));
    collapseZeros(r);
    if (digits.endsWith(QLatin1Char('0')))
        r.replace(QStringLiteral("零元"), QStringLiteral("元零"));
    else
        r.replace(QStringLiteral("零元"), QStringLiteral("元"));
    collapseZeros(r);
    r.replace(QStringLiteral("亿万"), QStringLiteral("亿"));
    if (r.endsWith(QStringLiteral("零")))
        r.chop(1);
    if (r.endsWith(QStringLiteral("元")) || r.endsWith(QStringLiteral("角")))
        r += QStringLiteral("整");
    return r;
}
