#include "numfmt.h"

#include <QLocale>
#include <cmath>
#include <cstdio>

namespace numfmt {

QString FloatToText(double v, int significant)
{
    if (std::isnan(v) || std::isinf(v))
        return QStringLiteral("0");
    if (v == 0)
        return QStringLiteral("0");
    // Round to the significant digits through the %e form, then print that value without
    // an exponent and without trailing zeros.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", significant - 1, v);
    const double r = std::strtod(buf, nullptr);
    const int exp10 = int(std::floor(std::log10(std::fabs(r))));
    int decimals = significant - 1 - exp10;
    if (decimals < 0)
        decimals = 0;
    if (decimals > 340)
        decimals = 340;
    QString s = QString::asprintf("%.*f", decimals, r);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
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
    if (ok)
        *ok = good;
    return good ? v : 0.0;
}

}  // namespace numfmt
