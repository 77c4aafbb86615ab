// Reading .xlsx workbooks into the workbook model: values, shared, rich and inline strings,
// formulas with their cached results, the cell formats the writer sets, merged ranges, column
// widths, row heights and page set-up. Workbooks of other programs are found through their
// package relationships (parts may live anywhere, targets relative or absolute) and may leave
// out cell references; nothing in a file is trusted to be in range.

#include "error_out.h"
#include "numfmt.h"
#include "xlsx_book.h"
#include "xlsx_zip.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>


#include <cmath>

namespace {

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

// The sheet limits of the file format; a reference beyond them is damage.
constexpr int kMaxRows = 1048576;
constexpr int kMaxCols = 16384;

// Items kept from one workbook (cells of all sheets, shared strings): a part within the size cap
// can still list millions of tiny cells, each far larger in memory than in the file.
qint64 g_maxItems = 2000000;

// "B12" -> row 11, column 1.
bool cellRef(const QString& ref, int& row, int& col)
{
    int c = 0;
    qsizetype i = 0;
    while (i < ref.size() && ref.at(i).isLetter() && ref.at(i).unicode() < 128) {
        c = c * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        if (c > kMaxCols)
            return false;
        ++i;
    }
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (c == 0 || !ok || r < 1 || r > kMaxRows)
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
            if (out.size() >= g_maxItems)
                return false;
            SharedString s;
            readStringItem(x, s.text, s.runs);
            out.append(s);
        }
    }
    return !x.hasError();
}

// The value of a cell from its type and its <v> text.
void setValue(XlsxCell& c, const QString& type, const QString& value)
{
    if (type == QStringLiteral("str") || type == QStringLiteral("e") || type == QStringLiteral("d")) {
        c.kind = XlsxCell::String;
        c.text = value;
    } else if (type == QStringLiteral("b")) {
        c.kind = XlsxCell::String;
        c.text = value.trimmed() == QStringLiteral("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    } else {
        bool ok = false;
        const double v = numfmt::TextToFloat(value, &ok);
        if (ok) {
            c.kind = XlsxCell::Number;
            c.number = v;
        } else {
            c.kind = XlsxCell::String;  // not a finite number: kept as the text it is
            c.text = value;
        }
    }
}

bool readSheet(const QByteArray& data, const QList<SharedString>& strings, XlsxSheet& s, qint64& budget,
               QString* why)
{
    QXmlStreamReader x(data);
    int curRow = -1;  // rows and cells may leave out their reference: they follow the previous
    int curCol = -1;
    bool fitToPage = false;  // sheetPr comes before pageSetup
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        const auto n = x.name();
        if (n == QLatin1String("sheetView")) {
            s.hideGridlines = !boolAttr(x, "showGridLines", true);
            s.hideZeros = !boolAttr(x, "showZeros", true);
        } else if (n == QLatin1String("col")) {
            const int min = attr(x, "min").toInt();
            const int max = attr(x, "max").toInt();
            if (x.attributes().hasAttribute(QLatin1String("width")) && min >= 1 && max >= min && max - min < 1024)
                for (int c = min; c <= max; ++c)
                    s.columnWidths.insert(c - 1, userWidth(attr(x, "width").toDouble()));
        } else if (n == QLatin1String("row")) {
            bool ok = false;
            const int r = attr(x, "r").toInt(&ok);
            curRow = ok && r >= 1 && r <= kMaxRows ? r - 1 : curRow + 1;
            curCol = -1;
            if (curRow >= kMaxRows) {
                *why = QStringLiteral("行号超出范围");
                return false;
            }
            if (boolAttr(x, "customHeight", false))
                s.rowHeights.insert(curRow, attr(x, "ht").toDouble());
        } else if (n == QLatin1String("c")) {
            XlsxCell c;
            const QString ref = attr(x, "r");
            if (ref.isEmpty()) {
                c.row = curRow < 0 ? 0 : curRow;
                c.col = curCol + 1;
                if (c.col >= kMaxCols) {
                    *why = QStringLiteral("列号超出范围");
                    return false;
                }
            } else if (!cellRef(ref, c.row, c.col)) {
                *why = QStringLiteral("单元格地址无效：") + ref;
                return false;
            }
            curRow = c.row;
            curCol = c.col;
            c.format = x.attributes().hasAttribute(QLatin1String("s")) ? attr(x, "s").toInt() : -1;
            const QString type = attr(x, "t");
            QString value;
            bool hasValue = false;
            while (x.readNextStartElement()) {
                if (x.name() == QLatin1String("v")) {
                    value = x.readElementText();
                    hasValue = true;
                } else if (x.name() == QLatin1String("f")) {
                    c.formula = x.readElementText();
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
            } else if (type != QStringLiteral("inlineStr") && hasValue) {
                setValue(c, type, value);
            }
            if (--budget < 0) {
                *why = QStringLiteral("单元格过多");
                return false;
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
            if (fitToPage)
                s.fitToWidth = x.attributes().hasAttribute(QStringLiteral("fitToWidth")) ? attr(x, "fitToWidth").toInt() : 1;
        } else if (n == QLatin1String("pageSetUpPr")) {
            fitToPage = boolAttr(x, "fitToPage", false);
        } else if (n == QLatin1String("printOptions")) {
            s.centerHorizontally = boolAttr(x, "horizontalCentered", false);
        } else if (n == QLatin1String("brk")) {
            s.rowBreaks.append(attr(x, "id").toInt());
        }
    }
    if (x.hasError()) {
        *why = QStringLiteral("工作表的内容已损坏（第 %1 行第 %2 列）").arg(x.lineNumber()).arg(x.columnNumber());
        return false;
    }
    return true;
}

// The package of a workbook: where its parts are, found through the relationships.
struct Package {
    QString workbook;      // the workbook part
    QString sharedStrings;
    QString styles;
    QHash<QString, QString> targets;  // relationship id of the workbook -> part
};

// A relationship target as a part name: absolute ("/xl/a.xml") from the package root, relative
// from the folder of the part that owns the relationship. Empty when it leaves the package.
QString resolveTarget(const QString& ownerPart, const QString& target)
{
    QString t = target;
    t.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString path;
    if (t.startsWith(QLatin1Char('/'))) {
        path = t.mid(1);
    } else {
        const qsizetype slash = ownerPart.lastIndexOf(QLatin1Char('/'));
        path = (slash >= 0 ? ownerPart.left(slash + 1) : QString()) + t;
    }
    path = QDir::cleanPath(path);
    if (path.startsWith(QStringLiteral("..")) || path.startsWith(QLatin1Char('/')))
        return QString();
    return path;
}

QString relsOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return (slash >= 0 ? part.left(slash + 1) : QString()) + QStringLiteral("_rels/") + part.mid(slash + 1) +
           QStringLiteral(".rels");
}

bool readPackage(const XlsxZip& zip, Package& pkg)
{
    QByteArray data;
    pkg.workbook = QStringLiteral("xl/workbook.xml");
    if (zip.read(QStringLiteral("_rels/.rels"), data)) {
        QXmlStreamReader x(data);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("Relationship") &&
                attr(x, "Type").endsWith(QStringLiteral("/officeDocument"))) {
                const QString part = resolveTarget(QString(), attr(x, "Target"));
                if (!part.isEmpty())
                    pkg.workbook = part;
                break;
            }
        }
    }
    // A relationship part is never the workbook (relationships that lead back to themselves).
    if (!zip.contains(pkg.workbook) || pkg.workbook.endsWith(QStringLiteral(".rels"), Qt::CaseInsensitive))
        return false;
    if (zip.read(relsOf(pkg.workbook), data)) {
        QXmlStreamReader x(data);
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement() || x.name() != QLatin1String("Relationship"))
                continue;
            if (attr(x, "TargetMode") == QStringLiteral("External"))
                continue;
            const QString part = resolveTarget(pkg.workbook, attr(x, "Target"));
            const QString type = attr(x, "Type");
            pkg.targets.insert(attr(x, "Id"), part);
            if (type.endsWith(QStringLiteral("/sharedStrings")))
                pkg.sharedStrings = part;
            else if (type.endsWith(QStringLiteral("/styles")))
                pkg.styles = part;
        }
    }
    if (pkg.sharedStrings.isEmpty())
        pkg.sharedStrings = resolveTarget(pkg.workbook, QStringLiteral("sharedStrings.xml"));
    if (pkg.styles.isEmpty())
        pkg.styles = resolveTarget(pkg.workbook, QStringLiteral("styles.xml"));
    return true;
}

struct SheetRef {
    QString name, part;
};

// The sheets of the workbook part in workbook order, and the print titles by sheet position.
bool readWorkbook(const QByteArray& workbook, const Package& pkg, QList<SheetRef>& refs,
                  QHash<int, QString>* printTitles)
{
    QXmlStreamReader x(workbook);
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == QLatin1String("sheet")) {
            QString rid;
            for (const QXmlStreamAttribute& a : x.attributes())
                if (a.name() == QLatin1String("id"))  // r:id, whatever the prefix
                    rid = a.value().toString();
            const QString part = pkg.targets.value(rid);
            // A sheet that leads back to the workbook or to a relationship part is a loop, not a
            // sheet.
            if (part.compare(pkg.workbook, Qt::CaseInsensitive) == 0 ||
                part.endsWith(QStringLiteral(".rels"), Qt::CaseInsensitive))
                return false;
            refs.append({attr(x, "name"), part});
        } else if (printTitles && x.name() == QLatin1String("definedName") &&
                   attr(x, "name") == QStringLiteral("_xlnm.Print_Titles")) {
            const int sheet = attr(x, "localSheetId").toInt();
            printTitles->insert(sheet, x.readElementText());
        }
    }
    return !x.hasError();
}

QString notAWorkbook(const QString& path) { return QStringLiteral("不是Excel工作簿(.xlsx)：") + path; }

}  // namespace

qint64 TXlsx::MaxItems() { return g_maxItems; }
void TXlsx::SetMaxItems(qint64 n) { g_maxItems = n; }

bool TXlsx::SheetNames(const QString& path, QStringList& names, QString* error)
{
    names.clear();
    XlsxZip zip;
    Package pkg;
    QByteArray workbook;
    if (!zip.open(path) || !readPackage(zip, pkg) || !zip.read(pkg.workbook, workbook))
        return fail(error, notAWorkbook(path));
    QList<SheetRef> refs;
    if (!readWorkbook(workbook, pkg, refs, nullptr))
        return fail(error, QStringLiteral("工作簿内容无效：") + path);
    for (const SheetRef& r : refs)
        names << r.name;
    return true;
}

bool TXlsx::ReadBook(const QString& path, XlsxBook& book, QString* error)
{
    book = XlsxBook();
    XlsxZip zip;
    Package pkg;
    QByteArray workbook, data;
    if (!zip.open(path) || !readPackage(zip, pkg))
        return fail(error, notAWorkbook(path));
    if (!zip.read(pkg.workbook, workbook))
        return fail(error, QStringLiteral("工作簿内容无效：") + path + QStringLiteral("\n") + zip.lastError());

    QList<SheetRef> refs;
    QHash<int, QString> printTitles;  // sheet index -> "$1:$2"
    if (!readWorkbook(workbook, pkg, refs, &printTitles))
        return fail(error, QStringLiteral("工作簿内容无效：") + path);

    // A missing part of strings or styles is allowed (nothing uses them); a damaged one is not.
    QList<SharedString> strings;
    if (zip.contains(pkg.sharedStrings) &&
        (!zip.read(pkg.sharedStrings, data) || !readSharedStrings(data, strings)))
        return fail(error, QStringLiteral("工作簿内容无效：") + path + QStringLiteral("\n") + zip.lastError());
    Styles styles;
    if (zip.contains(pkg.styles) && (!zip.read(pkg.styles, data) || !readStyles(data, styles, book.formats)))
        return fail(error, QStringLiteral("工作簿内容无效：") + path + QStringLiteral("\n") + zip.lastError());

    static const QRegularExpression titleRows(QStringLiteral("\\$(\\d+):\\$(\\d+)$"));
    qint64 budget = g_maxItems - strings.size();
    for (qsizetype i = 0; i < refs.size(); ++i) {
        XlsxSheet s;
        s.name = refs[i].name;
        if (refs[i].part.isEmpty() || !zip.read(refs[i].part, data))
            return fail(error, QStringLiteral("无法读取工作表：") + s.name + QStringLiteral("\n") + zip.lastError());
        QString why;
        if (!readSheet(data, strings, s, budget, &why))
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
