#include "money.h"

#include "message_box.h"
#include "numfmt.h"
#include "public_var.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

QString TMoney::PriceText(double price, int minPlaces, int maxPlaces)
{
    minPlaces = std::clamp(minPlaces, 0, 15);
    maxPlaces = std::clamp(maxPlaces, minPlaces, 15);
    double r = TPublicVar::RoundFloat(price, maxPlaces);
    if (r == 0)
        r = 0;  // no "-0.00"
    // The shortest text of at most 15 significant digits: no binary noise past the rounding.
    QString text = numfmt::FloatToText(r);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const int places = dot < 0 ? 0 : int(text.size() - dot - 1);
    if (places < minPlaces)
        text += (dot < 0 ? QStringLiteral(".") : QString()) + QString(minPlaces - places, QLatin1Char('0'));
    return text;
}

bool TMoney::AmountFits(double amount, int places)
{
    return std::isfinite(amount) && std::fabs(amount) < std::pow(10.0, 15 - std::clamp(places, 0, 15));
}

bool TMoney::TooLarge(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)[eE]\\+?[0-9]+$"));
    bool ok = false;
    numfmt::TextToFloat(text, &ok);
    return !ok && number.match(text.trimmed()).hasMatch();
}

double TMoney::TypedNumber(const QString& text)
{
    return TooLarge(text) ? HUGE_VAL : TPublicVar::StrToFloat(text);
}

bool TMoney::CheckTypedAmount(const QString& caption, double value, double partner, int places)
{
    if (AmountFits(value, places) && AmountFits(value * partner, places))
        return true;
    places = std::clamp(places, 0, 15);
    // The limit in words: 10^13 is "10万亿".
    const QString limit = places <= 3 ? QStringLiteral("%1万亿").arg(std::pow(10.0, 3 - places))
                                      : QStringLiteral("10的%1次方").arg(15 - places);
    TMessageBox::ShowMessage(QStringLiteral("%1过大：由它算出的金额超出了能精确保存的范围（最多15位有效数字，"
                                            "%2位小数时金额须小于%3），未保存。")
                                 .arg(caption)
                                 .arg(places)
                                 .arg(limit));
    return false;
}

bool TMoney::UnreadableAmount(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const double v = numfmt::TextToFloat(t, &ok);
    return !t.isEmpty() && (!ok || !AmountFits(v, 2));
}

bool TMoney::ConfirmUnreadable(int count, const QString& marked, const QString& action)
{
    if (count <= 0)
        return true;
    return TMessageBox::ShowYesNo(QStringLiteral("有 %1 个单元格无法读取（公式没有计算结果，或数量、单价不是数字或超出范围），"
                                                 "%3后按 0 计，%2。\n是否仍然%3？")
                                      .arg(count)
                                      .arg(marked, action)) == MsgResult::Yes;
}
