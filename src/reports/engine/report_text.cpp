#include "report_text.h"

#include "numfmt.h"
#include "public_var.h"

#include <algorithm>
#include <cmath>

namespace rpt {

QString ApplyUnitSuperscripts(const QString& text)
{
    // Read through a const view: most texts hold no unit and are handed back without a copy.
    const QString& in = text;
    QString out;
    for (qsizetype i = 1; i < in.size(); ++i) {
        const QChar c = in[i];
        if ((c != u'2' && c != u'3') || in[i - 1] != u'm')
            continue;
        const bool digitAfter = i + 1 < in.size() && in[i + 1] >= u'0' && in[i + 1] <= u'9';
        if (digitAfter)
            continue;
        if (out.isNull())
            out = in;
        out[i] = c == u'2' ? QChar(0x00B2) : QChar(0x00B3);
    }
    return out.isNull() ? text : out;
}

bool UnitSuperscriptsEnabled()
{
    return TPublicVar::ReadNuvexIniFile(QStringLiteral("sys"), QStringLiteral("m2m3上标")) != QLatin1String("N");
}

namespace {

struct NumberFormat {
    bool grouping = false;
    int minDecimals = 0, maxDecimals = 0;
    int minIntDigits = 1;
};

NumberFormat parseFormat(const QString& format)
{
    NumberFormat f;
    const qsizetype dot = format.indexOf(u'.');
    const QString intPart = dot < 0 ? format : format.left(dot);
    f.grouping = intPart.contains(u',');
    f.minIntDigits = int(intPart.count(u'0'));
    if (dot >= 0) {
        for (qsizetype i = dot + 1; i < format.size(); ++i) {
            if (format[i] == u'0') {
                ++f.minDecimals;
                ++f.maxDecimals;
            } else if (format[i] == u'#') {
                ++f.maxDecimals;
            } else {
                break;
            }
        }
    }
    return f;
}

QString groupThousands(const QString& digits)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += u',';
        out += digits[i];
    }
    return out;
}

}  // namespace

QString FormatValue(const QVariant& value, const QString& format, bool hideZero)
{
    if (!value.isValid() || value.isNull()) return {};
    double d = 0;
    const int type = value.typeId();
    if (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong ||
        type == QMetaType::UInt || type == QMetaType::ULongLong || type == QMetaType::Float) {
        d = value.toDouble();
    } else {
        const QString text = value.toString();
        // A text shown as it is stored is shown as it is, number or not.
        if (format.isEmpty() && !hideZero) return text;
        bool ok = false;
        d = numfmt::TextToFloat(text, &ok);
        if (!ok) return text;
        if (format.isEmpty()) return hideZero && d == 0 ? QString() : text;
    }
    if (!std::isfinite(d)) return {};
    if (format.isEmpty()) {
        if (hideZero && d == 0) return {};
        return numfmt::FloatToText(d);
    }
    // Reports use a handful of formats, each for thousands of values.
    thread_local QString lastFormat;
    thread_local NumberFormat lastParsed;
    if (format != lastFormat || lastFormat.isNull()) {
        lastParsed = parseFormat(format);
        lastFormat = format;
    }
    const NumberFormat f = lastParsed;
    const double rounded = TPublicVar::RoundFloat(d, f.maxDecimals);
    if (hideZero && rounded == 0) return {};
    // "0", "0.00" and the like: the fixed text itself.
    if (!f.grouping && f.minIntDigits == 1 && f.maxDecimals == f.minDecimals)
        return QString::number(rounded < 0 ? rounded : std::fabs(rounded), 'f', f.maxDecimals);
    // Fixed text at the format's precision, then the optional '#' places trimmed.
    QString text = QString::number(std::fabs(rounded), 'f', f.maxDecimals);
    if (f.maxDecimals > f.minDecimals) {
        qsizetype keep = text.size() - (f.maxDecimals - f.minDecimals);
        while (text.size() > keep && text.endsWith(u'0')) text.chop(1);
        if (text.endsWith(u'.')) text.chop(1);
    }
    qsizetype dot = text.indexOf(u'.');
    QString intDigits = dot < 0 ? text : text.left(dot);
    const QString frac = dot < 0 ? QString() : text.mid(dot);
    if (f.minIntDigits == 0 && intDigits == QLatin1String("0") && !frac.isEmpty()) intDigits.clear();
    while (intDigits.size() < f.minIntDigits) intDigits.prepend(u'0');
    if (f.grouping) intDigits = groupThousands(intDigits);
    QString out = intDigits + frac;
    if (rounded < 0) out.prepend(u'-');
    return out;
}

int NumberLengthBound(const QVariant& value, const QString& format)
{
    const int type = value.typeId();
    if (!(type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong ||
          type == QMetaType::UInt || type == QMetaType::ULongLong || type == QMetaType::Float))
        return -1;
    if (format.isEmpty()) return -1;
    for (QChar c : format)
        if (c != u'0' && c != u'#' && c != u',' && c != u'.') return -1;
    const double d = value.toDouble();
    // From 1 up no rounding shows 0, so the text is never empty.
    if (!std::isfinite(d) || std::fabs(d) < 1 || std::fabs(d) > 1e15) return -1;
    const NumberFormat f = parseFormat(format);
    // Rounding adds at most one to the whole part (9.996 -> 10.00).
    int digits = 1;
    for (double x = std::floor(std::fabs(d) + 1); x >= 10; x /= 10) ++digits;
    digits = std::max(digits, f.minIntDigits);
    int length = digits + (f.grouping ? (digits - 1) / 3 : 0);
    if (f.maxDecimals > 0) length += 1 + f.maxDecimals;
    if (d < 0) ++length;
    return length;
}

std::vector<TMemoPart> ParseMemo(const QString& text)
{
    std::vector<TMemoPart> parts;
    QString literal;
    auto flush = [&] {
        if (!literal.isEmpty()) {
            TMemoPart p;
            p.text = literal;
            parts.push_back(std::move(p));
            literal.clear();
        }
    };
    static const QString pageVar = QStringLiteral("[_RM_Page]");
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (text[i] != u'[') {
            literal += text[i++];
            continue;
        }
        // [[_RM_Page]+n] and [[_RM_Page]-n]
        if (text.mid(i + 1, pageVar.size()) == pageVar) {
            qsizetype j = i + 1 + pageVar.size();
            int sign = 0;
            if (j < n && (text[j] == u'+' || text[j] == u'-')) sign = text[j] == u'+' ? 1 : -1;
            qsizetype k = j + 1;
            while (k < n && text[k].isDigit() && text[k].unicode() < 128) ++k;
            if (sign != 0 && k > j + 1 && k < n && text[k] == u']') {
                bool ok = false;
                const int v = text.mid(j + 1, k - j - 1).toInt(&ok);
                if (ok) {
                    flush();
                    TMemoPart p;
                    p.kind = TMemoPart::PageNumber;
                    p.pageOffset = sign * v;
                    parts.push_back(p);
                    i = k + 1;
                    continue;
                }
            }
        }
        if (text.mid(i, pageVar.size()) == pageVar) {
            flush();
            TMemoPart p;
            p.kind = TMemoPart::PageNumber;
            parts.push_back(p);
            i += pageVar.size();
            continue;
        }
        // [alias."field"]
        const qsizetype dotQuote = text.indexOf(QLatin1String(".\""), i + 1);
        const qsizetype close = text.indexOf(u']', i + 1);
        if (dotQuote > i + 1 && close > dotQuote) {
            const QString alias = text.mid(i + 1, dotQuote - i - 1);
            const qsizetype endQuote = text.indexOf(u'"', dotQuote + 2);
            if (!alias.contains(u'[') && !alias.contains(u']') && !alias.contains(u'"') &&
                endQuote > dotQuote + 1 && endQuote + 1 < n && text[endQuote + 1] == u']') {
                flush();
                TMemoPart p;
                p.kind = TMemoPart::Field;
                p.alias = alias.trimmed();
                p.field = text.mid(dotQuote + 2, endQuote - dotQuote - 2);
                parts.push_back(std::move(p));
                i = endQuote + 2;
                continue;
            }
        }
        // Any other bracket with an end: a variable this engine does not know.
        if (close > i && !text.mid(i + 1, close - i - 1).contains(u'[')) {
            flush();
            TMemoPart p;
            p.kind = TMemoPart::Unknown;
            p.text = text.mid(i + 1, close - i - 1);
            parts.push_back(std::move(p));
            i = close + 1;
            continue;
        }
        literal += text[i++];
    }
    flush();
    return parts;
}

TRichText StripUnderlineTags(const QString& tagged)
{
    TRichText out;
    if (!tagged.contains(u'<')) {
        out.text = tagged;
        return out;
    }
    out.text.reserve(tagged.size());
    int start = -1;
    for (qsizetype i = 0; i < tagged.size();) {
        if (tagged[i] == u'<') {
            if (tagged.mid(i, 3).compare(QLatin1String("<u>"), Qt::CaseInsensitive) == 0) {
                if (start < 0) start = int(out.text.size());
                i += 3;
                continue;
            }
            if (tagged.mid(i, 4).compare(QLatin1String("</u>"), Qt::CaseInsensitive) == 0) {
                if (start >= 0 && out.text.size() > start)
                    out.underlines.emplace_back(start, int(out.text.size()) - start);
                start = -1;
                i += 4;
                continue;
            }
        }
        out.text += tagged[i++];
    }
    if (start >= 0 && out.text.size() > start) out.underlines.emplace_back(start, int(out.text.size()) - start);
    return out;
}

}  // namespace rpt
