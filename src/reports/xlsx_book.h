#pragma once
// Workbooks as the program writes them: a small model of sheets, cells and cell formats, written
// to .xlsx with libxlsxwriter and read back from .xlsx (XlsxZip + QXmlStreamReader). The report
// export writes each report through it; the finishing steps (underlines and m2/m3 superscripts as
// rich text, several exports merged into one workbook) read those workbooks back and write them
// again; the Excel bill import reads workbooks written by other programs through it. No
// spreadsheet program is involved.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// One run of a rich text cell.
struct XlsxRun {
    QString text;
    bool underline = false;
    bool superscript = false;
    bool white = false;  // white font: the dot that keeps trailing underlined blanks visible
    bool operator==(const XlsxRun& o) const
    {
        return text == o.text && underline == o.underline && superscript == o.superscript && white == o.white;
    }
};

struct XlsxFormat {
    QString fontName;       // empty: the workbook default
    double fontSize = 0;    // points; 0: default
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    QString fontColor;      // "RRGGBB"; empty: automatic
    QString hAlign;         // "", "left", "center", "right", "fill", "justify", "centerContinuous", "distributed"
    QString vAlign;         // "", "top", "center", "bottom", "justify", "distributed"
    bool wrap = false;
    int rotation = 0;
    int borderLeft = 0, borderRight = 0, borderTop = 0, borderBottom = 0;  // 0 none, 1 thin, 2 medium ...
    QString numFormat;      // empty: General
    QString fillColor;      // "RRGGBB"; empty: no fill
    bool operator==(const XlsxFormat& o) const;
};

struct XlsxCell {
    enum Kind { Blank, Number, String };
    int row = 0;
    int col = 0;
    Kind kind = Blank;
    double number = 0;
    QString text;           // the plain text (for a rich cell the runs joined)
    QList<XlsxRun> runs;    // a cell read back as rich text; written as it is
    int format = -1;        // index into XlsxBook::formats, -1 none
    // A formula cell: the formula as the file stores it (no leading '=', functions in upper
    // case: "ROUND(D5*E5,2)"); kind, number and text hold its cached result. A reader that
    // does not recalculate shows that result, so the writer must be given the right one.
    QString formula;

    // The value as text: a number as plain decimal text (at most 15 significant digits, '.',
    // no exponent), a string as it is, a blank as empty.
    QString displayText() const;
};

struct XlsxMerge {
    int firstRow = 0, firstCol = 0, lastRow = 0, lastCol = 0;
};

struct XlsxSheet {
    QString name;
    std::vector<XlsxCell> cells;
    QList<XlsxMerge> merges;
    QMap<int, double> columnWidths;  // character widths as set by the writer
    QMap<int, double> rowHeights;    // points
    bool hideGridlines = false;
    bool hideZeros = false;          // cells holding 0 show empty
    bool landscape = false;
    int paper = 0;                   // 0: printer default, 9: A4 ...
    double marginLeft = -1, marginRight = -1, marginTop = -1, marginBottom = -1;  // inches; <0 default
    bool centerHorizontally = false;
    // Printed fitted to this many pages across, as many down as it takes (0: printed at 100 %).
    int fitToWidth = 0;
    QList<int> rowBreaks;            // a page starts at each of these rows
    int repeatFirstRow = -1, repeatLastRow = -1;

    XlsxCell& setText(int row, int col, const QString& text, int format = -1);
    XlsxCell& setNumber(int row, int col, double value, int format = -1);
    // A formula with its cached result (a number, or a text when result is a string).
    XlsxCell& setFormula(int row, int col, const QString& formula, double result, int format = -1);
    XlsxCell& setFormulaText(int row, int col, const QString& formula, const QString& result, int format = -1);
    const XlsxCell* cell(int row, int col) const;
    // One past the last row and column holding a cell (0 for an empty sheet).
    int rowCount() const;
    int columnCount() const;
};

struct XlsxBook {
    QList<XlsxFormat> formats;
    QList<XlsxSheet> sheets;
    // The index of an equal format, added when new.
    int addFormat(const XlsxFormat& f);
};

struct XlsxWriteOptions {
    // Cells holding balanced "<u>" … "</u>" markers become rich text with those parts
    // underlined; unbalanced markers stay as they are.
    bool convertUnderline = false;
    // Every "m" followed by 2 or 3 (and no further digit) gets that digit as a superscript.
    bool superscriptM2M3 = false;
    // Called now and then while the cells are written, with the cells written so far and all of
    // them: false stops the writing, the target is left as it was and WriteBook fails.
    std::function<bool(qint64 done, qint64 total)> step;
};

// A workbook written as its rows come, for sheets too long to hold as a model: each row goes
// out to the file when the next one begins, strings are written in their cells (no table shared
// by the workbook), and only the formats and merged ranges are held. The rows of a sheet come in
// order: a row's height first, then the merged ranges that end on it, then its cells. The caller
// owns the file name (a temporary one, renamed into place when complete).
class XlsxRowWriter {
public:
    // What one sheet can hold: 1,048,576 rows (less in tests, SetMaxRows) and 16,384 columns.
    static int MaxRows();
    static void SetMaxRows(int rows);  // tests; 0 restores the sheet's own
    static constexpr int kMaxColumns = 16384;

    explicit XlsxRowWriter(const XlsxWriteOptions& opt = {});
    ~XlsxRowWriter();
    XlsxRowWriter(const XlsxRowWriter&) = delete;
    XlsxRowWriter& operator=(const XlsxRowWriter&) = delete;

    bool open(const QString& file, QString* error);
    int addFormat(const XlsxFormat& f);
    // The next sheet, named as TXlsx::SheetName keeps it unique in the workbook; the sheet before
    // it is finished with its set-up.
    bool beginSheet(const QString& name, QString* error);
    // The columns, page set-up and page breaks of the sheet being written (its cells, merges and
    // row heights are not used).
    void setSetup(const XlsxSheet& setup);
    bool setRow(int row, double height, QString* error);
    bool write(const XlsxCell& cell, QString* error);
    // A merged range ending on the row being written; the cells of the rows before it that it
    // covers were written by the caller. Its cells on this row become blanks of the format.
    bool merge(const XlsxMerge& range, int format, QString* error);
    // Finishes the last sheet and writes the workbook's parts.
    bool close(QString* error);

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

class TXlsx {
public:
    // Writes the book to a temporary file beside path and renames it into place, so an existing
    // file is only ever replaced by a complete one. False with the reason in *error.
    static bool WriteBook(const XlsxBook& book, const QString& path, const XlsxWriteOptions& opt = {},
                          QString* error = nullptr);
    // Reads an .xlsx workbook written by this program or another one: sheets in workbook order,
    // values (shared, rich and inline strings, numbers, booleans, cached results of formulas
    // with their formula text), formats, merges, sizes and page set-up. A file that is not a
    // workbook, damaged or holding a part beyond the reader's cap gives false and the reason.
    static bool ReadBook(const QString& path, XlsxBook& book, QString* error = nullptr);
    // At most this many cells and shared strings are read from one workbook (a larger one is
    // refused); the zip reader caps each part's size (XlsxZip::entryCap).
    static qint64 MaxItems();
    static void SetMaxItems(qint64 n);  // tests
    // The names of the sheets in workbook order, without reading the sheets.
    static bool SheetNames(const QString& path, QStringList& names, QString* error = nullptr);

    // The finishing of an exported workbook: underline markers into underlined runs and, unless
    // ini sys/m2m3上标 is "N", m2 and m3 into superscripts; the file is rewritten in place.
    // False (file unchanged) with the reason in *error.
    static bool ConvertExcel(const QString& sFile, QString* error = nullptr);
    // Merges exported workbooks into one, sheets in list order, every sheet name without its last
    // character, grid lines hidden; with hasxiahua the merged book is finished as by ConvertExcel.
    // False (target unchanged) with the reason in *error.
    static bool MergerExcel(const QStringList& sFileList, const QString& sTargetFile, bool hasxiahua,
                            QString* error = nullptr);

    // The runs a plain cell text is written as under the options; a single run without
    // formatting when nothing applies.
    static QList<XlsxRun> RichRuns(const QString& text, const XlsxWriteOptions& opt);
    // A valid, unique sheet name (Excel: at most 31 characters, none of []:*?/\).
    static QString SheetName(const QString& wanted, const QStringList& taken);
};

// Text functions of the workbook finishing.
int SubStringCount(const QString& sSub, const QString& sData);  // non-overlapping, any case
int ReversePos(const QString& SubStr, const QString& s);        // 1-based last position, 0 absent
QString GetStr(const QString& StrSource, const QString& StrBegin, const QString& StrEnd, int& Sindex,
               int& Eindex);
QString Txtm2m3(const QString& instr);
