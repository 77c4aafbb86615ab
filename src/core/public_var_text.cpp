// Clipboard text from a spreadsheet, tidied before it is split into lines.

#include "public_var.h"

namespace {

// A one-character marker that the text does not contain, so that no part of the text can be
// taken for a marker. Private-use characters first; clipboard text hardly ever holds them.
QString unusedMarker(const QString& text)
{
    QVector<bool> used(0x10000, false);
    for (const QChar c : text)
        used[c.unicode()] = true;
    for (char16_t u = 0xE000; u <= 0xF8FF; ++u)
        if (!used[u])
            return QString(QChar(u));
    for (char32_t u = 0x21; u < 0xD800; ++u)
        if (!used[u])
            return QString(QChar(char16_t(u)));
    return {};
}

}  // namespace

void TPublicVar::UnifyRowEnds(QString& str)
{
    // Text with CR LF row ends (spreadsheets on Windows) keeps its bare LFs: they are line breaks
    // inside a cell. Text without any CR LF ends its rows with LF (every program on Linux) or CR
    // (old Mac programs): each of those is a row end.
    if (str.contains(QStringLiteral("\r\n")))
        return;
    str.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    str.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void TPublicVar::ZhenglistrFromClipboard(QString& str)
{
    const QString marker = unusedMarker(str);
    if (marker.isEmpty())
        return;  // cannot happen for text shorter than ~60 000 distinct characters
    TPublicVar::UnifyRowEnds(str);
    const QString rowBreakTab = QStringLiteral("\r\n\t");
    // A row ending in one to six empty cells, followed by a row that starts with an empty cell:
    // the trailing tabs go. The longest run is replaced first.
    for (int tabs = 6; tabs >= 1; --tabs)
        str.replace(QString(tabs, QLatin1Char('\t')) + rowBreakTab, marker);
    // Line feeds left are either breaks inside a cell (joined) or row ends (leaving CR).
    str.remove(QLatin1Char('\n'));
    str.replace(marker, rowBreakTab);
}
