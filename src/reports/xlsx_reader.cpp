// Reading .xlsx workbooks back into the workbook model: values, shared and rich strings, the
// cell formats the writer sets, merged ranges, column widths, row heights and page set-up.

#include "error_out.h"
#include "xlsx_book.h"
#include "xlsx_zip.h"

#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>


#include <cmath>

namespace {

bool readEntry(const XlsxZip& zip, const QString& name, QByteArray& out) { return zip.read(name, out); }

QString attr(const QXmlStreamReader& x, const char* name) { return x.attributes().value(QLatin1String(name)).toString(); }

bool boolAttr(const QXmlStreamReader& x, const char* name, bool absent)
{
    if (!x.attributes().hasAttribute(QLatin1String(name)))
        return absent;
    const QString v = attr(x, name);
    return v == QStringLiteral("1") || v == QStringLiteral("true");
}

QString colour(const QXmlStreamReader& x)
{
    const QString rgb = attr(x, "rgb");
    return rgb.size() == 8 ? rgb.mid(2).toUpper() : rgb.toUpper();
}

int borderCode(const QString& style)
{
    static const QStringList names = {
        QStringLiteral("thin"),         QStringLiteral("medium"),        QStringLiteral("dashed"),
        QStringLiteral("dotted"),       QStringLiteral("thick"),         QStringLiteral("double"),
        QStringLiteral("hair"),         QStringLiteral("mediumDashed"),  QStringLiteral("dashDot"),
        QStringLiteral("mediumDashDot"), QStringLiteral("dashDotDot"),   QStringLiteral("mediumDashDotDot"),
        QStringLiteral("slantDashDot"),
    };
    return int(names.indexOf(style)) + 1;  // 0 when absent or none
}

QString builtinNumFormat(int id)
{
    static const QHash<int, QString> m = {
        {1, QStringLiteral("0")},       {2, QStringLiteral("0.00")},   {3, QStringLiteral("#,##0")},
        {4, QStringLiteral("#,##0.00")}, {9, QStringLiteral("0%")},    {10, QStringLiteral("0.00%")},
        {11, QStringLiteral("0.00E+00")}, {14, QStringLiteral("m/d/yy")}, {49, QStringLiteral("@")},
    };
    return m.value(id);
}

// The character width the writer was given, from the width stored in the file (the inverse of
// the writer's conversion with a 7-pixel digit and 5 pixels of padding).
double userWidth(double stored)
{
    const double pixels = stored * 7.0;
    const double w = pixels >= 12.0 ? (pixels - 5.0) / 7.0 : pixels / 12.0;
    return std::round(w * 100.0) / 100.0;
}

// "B12" -> row 11, column 1.
bool cellRef(const QString& ref, int& row, int& col)
{
    int c = 0;
    qsizetype i = 0;
    while (i < ref.size() && ref.at(i).isLetter()) {
        c = c * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        ++i;
    }
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (c == 0 || !ok)
        return false;
    row = r - 1;
    col = c - 1;
    return true;
}

struct Styles {
    QList<XlsxFormat> fonts;  // font fields only
    QList<QString> fills;
    QList<XlsxFormat> borders;  // border fields only
    QHash<int, QString> numFmts;
};

void readFont(QXmlStreamReader& x, XlsxFormat& f)
{
    while (x.readNextStartElement()) {
        const auto n = x.name();
        if (n == QLatin1String("b"))
            f.bold = boolAttr(x, "val", true);
        else if (n == QLatin1String("i"))
            f.italic = boolAttr(x, "val", true);
        else if (n == QLatin1String("strike"))
            f.strike = boolAttr(x, "val", true);
        else if (n == QLatin1String("u"))
            f.underline = attr(x, "val") != QStringLiteral("none");
        else if (n == QLatin1String("sz"))
            f.fontSize = attr(x, "val").toDouble();
        else if (n == QLatin1String("color"))
            f.fontColor = colour(x);
        else if (n == QLatin1String("name") || n == QLatin1String("rFont"))
            f.fontName = attr(x, "val");
        x.skipCurrentElement();
    }
}

// Default font of the writer: not carried into the model.
void dropDefaults(XlsxFormat& f)
{
    if (f.fontName == QStringLiteral("Calibri"))
        f.fontName.clear();
    if (f.fontSize == 11)
        f.fontSize = 0;
}

bool readStyles(const QByteArray& data, Styles& st, QList<XlsxFormat>& xfs)
{
    QXmlStreamReader x(data);
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        const auto n = x.name();
        if (n == QLatin1String("numFmt")) {
            st.numFmts.insert(attr(x, "numFmtId").toInt(), attr(x, "formatCode"));
        } else if (n == QLatin1String("font")) {
            XlsxFormat f;
            readFont(x, f);
            dropDefaults(f);
            st.fonts.append(f);
        } else if (n == QLatin1String("fill")) {
            QString colourText;
            bool solid = false;
            while (x.readNextStartElement()) {
                if (x.name() == QLatin1String("patternFill")) {
                    solid = attr(x, "patternType") == QStringLiteral("solid");
                    while (x.readNextStartElement()) {
                        if (x.name() == QLatin1String("fgColor"))
                            colourText = colour(x);
                        x.skipCurrentElement();
                    }
                } else {
                    x.skipCurrentElement();
                }
            }
            st.fills.append(solid ? colourText : QString());
        } else if (n == QLatin1String("border")) {
            XlsxFormat b;
            while (x.readNextStartElement()) {
                const int code = borderCode(attr(x, "style"));
                const auto side = x.name();
                if (side == QLatin1String("left"))
                    b.borderLeft = code;
                else if (side == QLatin1String("right"))
                    b.borderRight = code;
                else if (side == QLatin1String("top"))
                    b.borderTop = code;
                else if (side == QLatin1String("bottom"))
                    b.borderBottom = code;
                x.skipCurrentElement();
            }
            st.borders.append(b);
        } else if (n == QLatin1String("cellXfs")) {
            while (x.readNextStartElement()) {
                if (x.name() != QLatin1String("xf")) {
                    x.skipCurrentElement();
                    continue;
                }
                XlsxFormat f = st.fonts.value(attr(x, "fontId").toInt());
                const XlsxFormat b = st.borders.value(attr(x, "borderId").toInt());
                f.borderLeft = b.borderLeft;
                f.borderRight = b.borderRight;
                f.borderTop = b.borderTop;
                f.borderBottom = b.borderBottom;
                f.fillColor = st.fills.value(attr(x, "fillId").toInt());
                const int numId = attr(x, "numFmtId").toInt();
                f.numFormat = st.numFmts.contains(numId) ? st.numFmts.value(numId) : builtinNumFormat(numId);
                while (x.readNextStartElement()) {
                    if (x.name() == QLatin1String("alignment")) {
                        f.hAlign = attr(x, "horizontal");
                        if (f.hAlign == QStringLiteral("general"))
                            f.hAlign.clear();
                        f.vAlign = attr(x, "vertical");
                        if (f.vAlign == QStringLiteral("bottom"))
                            f.vAlign.clear();
                        f.wrap = boolAttr(x, "wrapText", false);
                        f.rotation = attr(x, "textRotation").toInt();
                    }
                    x.skipCurrentElement();
                }
                xfs.append(f);
            }
        }
    }
    return !x.hasError();
}

// One shared string: plain text, or runs when it holds <r> elements.
void readStringItem(QXmlStreamReader& x, QString& text, QList<XlsxRun>& runs)
{
    while (x.readNextStartElement()) {
        if (x.name() == QLatin1String("t")) {
            text += x.readElementText();
        } else if (x.name() == QLatin1String("r")) {
            XlsxRun run;
            while (x.readNextStartElement()) {
                if (x.name() == QLatin1String("rPr")) {
                    while (x.readNextStartElement()) {
                        const auto n = x.name();
                        if (n == QLatin1String("u"))
                            run.underline = attr(x, "val") != QStringLiteral("none");
                        else if (n == QLatin1String("vertAlign"))
                            run.superscript = attr(x, "val") == QStringLiteral("superscript");
                        else if (n == QLatin1String("color"))
                            run.white = colour(x) == QStringLiteral("FFFFFF");
                        x.skipCurrentElement();
                    }
                } else if (x.name() == QLatin1String("t")) {
                    run.text += x.readElementText();
                } else {
                    x.skipCurrentElement();
                }
            }
            text += run.text;
            runs.append(run);
        } else {
            x.skipCurrentElement();  // phonetic runs and the like
        }
    }
}

struct SharedString {
    QString text;
    QList<XlsxRun> runs;
};

bool readSharedStrings(const QByteArray& data, QList<SharedString>& out)
{
    QXmlStreamReader x(data);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("si")) {
            SharedString s;
            readStringItem(x, s.text, s.runs);
            out.append(s);
        }
    }
    return !x.hasError();
}

bool readSheet(const QByteArray& data, const QList<SharedString>& strings, XlsxSheet& s, QString* why)
{
    QXmlStreamReader x(data);
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        const auto n = x.name();
        if (n == QLatin1String("sheetView")) {
            s.hideGridlines = !boolAttr(x, "showGridLines", true);
        } else if (n == QLatin1String("col")) {
            const int min = attr(x, "min").toInt();
            const int max = attr(x, "max").toInt();
            if (x.attributes().hasAttribute(QLatin1String("width")) && min >= 1 && max >= min && max - min < 1024)
                for (int c = min; c <= max; ++c)
                    s.columnWidths.insert(c - 1, userWidth(attr(x, "width").toDouble()));
        } else if (n == QLatin1String("row")) {
            if (boolAttr(x, "customHeight", false))
                s.rowHeights.insert(attr(x, "r").toInt() - 1, attr(x, "ht").toDouble());
        } else if (n == QLatin1String("c")) {
            XlsxCell c;
            if (!cellRef(attr(x, "r"), c.row, c.col)) {
                *why = QStringLiteral("单元格地址无效：") + attr(x, "r");
                return false;
            }
            c.format = x.attributes().hasAttribute(QLatin1String("s")) ? attr(x, "s").toInt() : -1;
            const QString type = attr(x, "t");
            QString value;
            bool hasValue = false;
            while (x.readNextStartElement()) {
                if (x.name() == QLatin1String("v")) {
                    value = x.readElementText();
                    hasValue = true;
                } else if (x.name() == QLatin1String("is")) {
                    readStringItem(x, c.text, c.runs);
                    c.kind = XlsxCell::String;
                } else {
                    x.skipCurrentElement();
                }
            }
            if (type == QStringLiteral("s") && hasValue) {
                const SharedString ss = strings.value(value.toInt());
                c.kind = XlsxCell::String;
                c.text = ss.text;
                c.runs = ss.runs;
            } else if ((type == QStringLiteral("str") || type == QStringLiteral("e")) && hasValue) {
                c.kind = XlsxCell::String;
                c.text = value;
            } else if (type != QStringLiteral("inlineStr") && hasValue) {
                c.kind = XlsxCell::Number;
                c.number = value.toDouble();
            }
            s.cells.push_back(c);
        } else if (n == QLatin1String("mergeCell")) {
            const QStringList parts = attr(x, "ref").split(QLatin1Char(':'));
            XlsxMerge m;
            if (parts.size() == 2 && cellRef(parts[0], m.firstRow, m.firstCol) && cellRef(parts[1], m.lastRow, m.lastCol))
                s.merges.append(m);
        } else if (n == QLatin1String("pageMargins")) {
            s.marginLeft = attr(x, "left").toDouble();
            s.marginRight = attr(x, "right").toDouble();
            s.marginTop = attr(x, "top").toDouble();
            s.marginBottom = attr(x, "bottom").toDouble();
        } else if (n == QLatin1String("pageSetup")) {
            s.landscape = attr(x, "orientation") == QStringLiteral("landscape");
            s.paper = attr(x, "paperSize").toInt();
        } else if (n == QLatin1String("printOptions")) {
            s.centerHorizontally = boolAttr(x, "horizontalCentered", false);
        } else if (n == QLatin1String("brk")) {
            s.rowBreaks.append(attr(x, "id").toInt());
        }
    }
    if (x.hasError()) {
        *why = x.errorString();
        return false;
    }
    return true;
}

}  // namespace

bool TXlsx::ReadBook(const QString& path, XlsxBook& book, QString* error)
{
    book = XlsxBook();
    XlsxZip zip;
    if (!zip.open(path))
        return fail(error, QStringLiteral("不是Excel工作簿(.xlsx)：") + path);

    QByteArray workbook, rels, data;
    if (!readEntry(zip, QStringLiteral("xl/workbook.xml"), workbook) ||
        !readEntry(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), rels))
        return fail(error, QStringLiteral("不是Excel工作簿(.xlsx)：") + path);

    QHash<QString, QString> targets;  // relationship id -> part
    {
        QXmlStreamReader x(rels);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("Relationship")) {
                QString t = attr(x, "Target");
                t = t.startsWith(QLatin1Char('/')) ? t.mid(1) : QStringLiteral("xl/") + t;
                targets.insert(attr(x, "Id"), t);
            }
        }
    }

    struct SheetRef {
        QString name, part;
    };
    QList<SheetRef> refs;
    QHash<int, QString> printTitles;  // sheet index -> "$1:$2"
    {
        QXmlStreamReader x(workbook);
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement())
                continue;
            if (x.name() == QLatin1String("sheet")) {
                QString rid;
                for (const QXmlStreamAttribute& a : x.attributes())
                    if (a.name() == QLatin1String("id"))
                        rid = a.value().toString();
                refs.append({attr(x, "name"), targets.value(rid)});
            } else if (x.name() == QLatin1String("definedName") &&
                       attr(x, "name") == QStringLiteral("_xlnm.Print_Titles")) {
                const int sheet = attr(x, "localSheetId").toInt();
                printTitles.insert(sheet, x.readElementText());
            }
        }
        if (x.hasError())
            return fail(error, QStringLiteral("工作簿内容无效：") + path);
    }

    QList<SharedString> strings;
    if (readEntry(zip, QStringLiteral("xl/sharedStrings.xml"), data) && !readSharedStrings(data, strings))
        return fail(error, QStringLiteral("工作簿内容无效：") + path);
    Styles styles;
    if (readEntry(zip, QStringLiteral("xl/styles.xml"), data) && !readStyles(data, styles, book.formats))
        return fail(error, QStringLiteral("工作簿内容无效：") + path);

    static const QRegularExpression titleRows(QStringLiteral("\\$(\\d+):\\$(\\d+)$"));
    for (qsizetype i = 0; i < refs.size(); ++i) {
        XlsxSheet s;
        s.name = refs[i].name;
        if (!readEntry(zip, refs[i].part, data))
            return fail(error, QStringLiteral("工作簿缺少工作表：") + s.name);
        QString why;
        if (!readSheet(data, strings, s, &why))
            return fail(error, QStringLiteral("工作表内容无效：") + s.name + QStringLiteral("\n") + why);
        const QRegularExpressionMatch m = titleRows.match(printTitles.value(int(i)));
        if (m.hasMatch()) {
            s.repeatFirstRow = m.captured(1).toInt() - 1;
            s.repeatLastRow = m.captured(2).toInt() - 1;
        }
        book.sheets.append(s);
    }
    return true;
}
