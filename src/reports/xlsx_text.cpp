// The workbook model's small helpers and the text rules of the workbook finishing: underline
// markers, m2/m3 superscripts, sheet names.

#include "xlsx_book.h"

#include "numfmt.h"

#include <algorithm>

bool XlsxFormat::operator==(const XlsxFormat& o) const
{
    return fontName == o.fontName && fontSize == o.fontSize && bold == o.bold && italic == o.italic &&
           underline == o.underline && strike == o.strike && fontColor == o.fontColor && hAlign == o.hAlign &&
           vAlign == o.vAlign && wrap == o.wrap && rotation == o.rotation && borderLeft == o.borderLeft &&
           borderRight == o.borderRight && borderTop == o.borderTop && borderBottom == o.borderBottom &&
           numFormat == o.numFormat && fillColor == o.fillColor;
}

int XlsxBook::addFormat(const XlsxFormat& f)
{
    const int i = int(formats.indexOf(f));
    if (i >= 0)
        return i;
    formats.append(f);
    return int(formats.size()) - 1;
}

namespace {

XlsxCell& addCell(std::vector<XlsxCell>& cells, int row, int col, XlsxCell::Kind kind, int format)
{
    XlsxCell c;
    c.row = row;
    c.col = col;
    c.kind = kind;
    c.format = format;
    cells.push_back(c);
    return cells.back();
}

}  // namespace

XlsxCell& XlsxSheet::setText(int row, int col, const QString& text, int format)
{
    XlsxCell& c = addCell(cells, row, col, XlsxCell::String, format);
    c.text = text;
    return c;
}

XlsxCell& XlsxSheet::setNumber(int row, int col, double value, int format)
{
    XlsxCell& c = addCell(cells, row, col, XlsxCell::Number, format);
    c.number = value;
    return c;
}

XlsxCell& XlsxSheet::setFormula(int row, int col, const QString& formula, double result, int format)
{
    XlsxCell& c = addCell(cells, row, col, XlsxCell::Number, format);
    c.number = result;
    c.formula = formula;
    return c;
}

XlsxCell& XlsxSheet::setFormulaText(int row, int col, const QString& formula, const QString& result, int format)
{
    XlsxCell& c = addCell(cells, row, col, XlsxCell::String, format);
    c.text = result;
    c.formula = formula;
    return c;
}

int XlsxSheet::rowCount() const
{
    int n = 0;
    for (const XlsxCell& c : cells)
        n = std::max(n, c.row + 1);
    return n;
}

int XlsxSheet::columnCount() const
{
    int n = 0;
    for (const XlsxCell& c : cells)
        n = std::max(n, c.col + 1);
    return n;
}

QString XlsxCell::displayText() const
{
    switch (kind) {
    case Number:
        return numfmt::FloatToText(number);
    case String:
        return text;
    case Blank:
        break;
    }
    return QString();
}

const XlsxCell* XlsxSheet::cell(int row, int col) const
{
    // The last one written wins, as in the file.
    for (auto it = cells.rbegin(); it != cells.rend(); ++it)
        if (it->row == row && it->col == col)
            return &*it;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

int SubStringCount(const QString& sSub, const QString& sData)
{
    if (sSub.isEmpty())
        return 0;
    int n = 0;
    qsizetype from = 0;
    while ((from = sData.indexOf(sSub, from, Qt::CaseInsensitive)) >= 0) {
        ++n;
        from += sSub.size();
    }
    return n;
}

int ReversePos(const QString& SubStr, const QString& s)
{
    if (SubStr.isEmpty())
        return 0;
    return int(s.lastIndexOf(SubStr)) + 1;
}

QString GetStr(const QString& StrSource, const QString& StrBegin, const QString& StrEnd, int& Sindex, int& Eindex)
{
    Sindex = int(StrSource.indexOf(StrBegin)) + 1;
    Eindex = int(StrSource.indexOf(StrEnd)) + 1;
    if (Sindex == 0 || Eindex == 0)
        return {};
    const int from = Sindex - 1 + int(StrBegin.size());
    return StrSource.mid(from, qMax(0, Eindex - 1 - from));
}

namespace {
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The digit at i is raised: an "m" before it, itself 2 or 3, no digit after it.
bool raisedDigit(const QString& s, qsizetype i)
{
    return i > 0 && s.at(i - 1) == QLatin1Char('m') && (s.at(i) == QLatin1Char('2') || s.at(i) == QLatin1Char('3')) &&
           !(i + 1 < s.size() && isAsciiDigit(s.at(i + 1)));
}
}  // namespace

QString Txtm2m3(const QString& instr)
{
    QString out;
    out.reserve(instr.size());
    for (qsizetype i = 0; i < instr.size(); ++i) {
        if (raisedDigit(instr, i))
            out += QStringLiteral("<Sup>") + instr.at(i) + QStringLiteral("</Sup>");
        else
            out += instr.at(i);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

QList<XlsxRun> TXlsx::RichRuns(const QString& text, const XlsxWriteOptions& opt)
{
    static const QString open = QStringLiteral("<u>");
    static const QString close = QStringLiteral("</u>");

    // Per character: underline and superscript flags.
    QString chars;
    std::vector<bool> under;
    const int opens = SubStringCount(open, text);
    const bool markers = opt.convertUnderline && opens > 0 && opens == SubStringCount(close, text);
    if (markers) {
        int depth = 0;
        for (qsizetype i = 0; i < text.size();) {
            if (text.mid(i, open.size()).compare(open, Qt::CaseInsensitive) == 0) {
                ++depth;
                i += open.size();
            } else if (text.mid(i, close.size()).compare(close, Qt::CaseInsensitive) == 0) {
                depth = qMax(0, depth - 1);
                i += close.size();
            } else {
                chars += text.at(i);
                under.push_back(depth > 0);
                ++i;
            }
        }
    } else {
        chars = text;
        under.assign(size_t(text.size()), false);
    }

    QList<XlsxRun> runs;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const bool sup = opt.superscriptM2M3 && raisedDigit(chars, i);
        const bool u = under[size_t(i)];
        if (!runs.isEmpty() && runs.back().underline == u && runs.back().superscript == sup)
            runs.back().text += chars.at(i);
        else
            runs.append(XlsxRun{QString(chars.at(i)), u, sup, false});
    }
    // Underlined text that ends the cell with blanks: a white dot keeps the blanks underlined
    // where the spreadsheet would drop the underline of trailing blanks.
    if (markers && !runs.isEmpty() && runs.back().underline && runs.back().text.endsWith(QLatin1Char(' ')))
        runs.append(XlsxRun{QStringLiteral("."), true, false, true});
    if (runs.isEmpty())
        runs.append(XlsxRun{QString(), false, false, false});
    return runs;
}

QString TXlsx::SheetName(const QString& wanted, const QStringList& taken)
{
    QString name = wanted;
    for (QChar& c : name)
        if (QStringLiteral("[]:*?/\\").contains(c))
            c = QLatin1Char('_');
    if (name.startsWith(QLatin1Char('\'')))
        name[0] = QLatin1Char('_');
    if (name.endsWith(QLatin1Char('\'')))
        name[name.size() - 1] = QLatin1Char('_');
    if (name.trimmed().isEmpty())
        name = QStringLiteral("sheet");
    name = name.left(31);
    auto isTaken = [&](const QString& n) {
        return std::any_of(taken.begin(), taken.end(),
                           [&](const QString& t) { return t.compare(n, Qt::CaseInsensitive) == 0; });
    };
    if (!isTaken(name))
        return name;
    for (int k = 2;; ++k) {
        const QString suffix = QStringLiteral("(%1)").arg(k);
        const QString n = name.left(31 - int(suffix.size())) + suffix;
        if (!isTaken(n))
            return n;
    }
}
