// Writing the workbook model with libxlsxwriter.

#include "atomic_file.h"
#include "error_out.h"
#include "xlsx_book.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>

namespace {

quint64 cellKey(int row, int col) { return (quint64(quint32(row)) << 32) | quint32(col); }

uint32_t rgb(const QString& hex) { return hex.toUInt(nullptr, 16) & 0xFFFFFF; }

uint8_t hAlignCode(const QString& a)
{
    static const QHash<QString, uint8_t> m = {
        {QStringLiteral("left"), LXW_ALIGN_LEFT},
        {QStringLiteral("center"), LXW_ALIGN_CENTER},
        {QStringLiteral("right"), LXW_ALIGN_RIGHT},
        {QStringLiteral("fill"), LXW_ALIGN_FILL},
        {QStringLiteral("justify"), LXW_ALIGN_JUSTIFY},
        {QStringLiteral("centerContinuous"), LXW_ALIGN_CENTER_ACROSS},
        {QStringLiteral("distributed"), LXW_ALIGN_DISTRIBUTED},
    };
    return m.value(a, LXW_ALIGN_NONE);
}

uint8_t vAlignCode(const QString& a)
{
    static const QHash<QString, uint8_t> m = {
        {QStringLiteral("top"), LXW_ALIGN_VERTICAL_TOP},
        {QStringLiteral("center"), LXW_ALIGN_VERTICAL_CENTER},
        {QStringLiteral("bottom"), LXW_ALIGN_VERTICAL_BOTTOM},
        {QStringLiteral("justify"), LXW_ALIGN_VERTICAL_JUSTIFY},
        {QStringLiteral("distributed"), LXW_ALIGN_VERTICAL_DISTRIBUTED},
    };
    return m.value(a, LXW_ALIGN_NONE);
}

void applyFont(lxw_format* f, const XlsxFormat& x)
{
    if (!x.fontName.isEmpty())
        format_set_font_name(f, x.fontName.toUtf8().constData());
    if (x.fontSize > 0)
        format_set_font_size(f, x.fontSize);
    if (x.bold)
        format_set_bold(f);
    if (x.italic)
        format_set_italic(f);
    if (x.strike)
        format_set_font_strikeout(f);
    if (!x.fontColor.isEmpty())
        format_set_font_color(f, rgb(x.fontColor));
}

// What the two ways of writing a workbook share: the formats, a cell, a sheet's set-up.
class WorkbookWriter {
public:
    explicit WorkbookWriter(const XlsxWriteOptions& opt) : m_opt(opt) {}
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;
    ~WorkbookWriter()
    {
        if (m_wb)
            workbook_close(m_wb);  // an abandoned file: its temporary name is removed by the caller
    }

protected:
    // constantMemory: each row is written out when the next one begins (the rows of a sheet in
    // order) and strings go into their cells instead of a table shared by the workbook.
    bool open(const QString& file, bool constantMemory, QString* error)
    {
        lxw_workbook_options options = {};
        options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
        const QByteArray tmpdir = QFile::encodeName(QFileInfo(file).absolutePath());
        options.tmpdir = const_cast<char*>(tmpdir.constData());
        m_wb = workbook_new_opt(QFile::encodeName(file).constData(), &options);
        if (!m_wb)
            return fail(error, QStringLiteral("无法创建工作簿：") + file);
        return true;
    }

    bool closeBook(QString* error)
    {
        const lxw_error rc = workbook_close(m_wb);
        m_wb = nullptr;
        if (rc != LXW_NO_ERROR)
            return fail(error, QStringLiteral("写入工作簿失败：") + QString::fromUtf8(lxw_strerror(rc)));
        return true;
    }

    int addFormat(const XlsxFormat& x)
    {
        m_formatModels.append(x);
        m_formats.push_back(makeFormat(x, false, false, false));
        return int(m_formats.size()) - 1;
    }

    // A sheet named after wanted, kept unique in the workbook; null with the reason in *why.
    lxw_worksheet* addSheet(const QString& wanted, QString* why)
    {
        const QString name = TXlsx::SheetName(wanted, m_taken);
        m_taken << name;
        lxw_worksheet* ws = workbook_add_worksheet(m_wb, name.toUtf8().constData());
        if (!ws)
            *why = QStringLiteral("工作表名称无效：") + name;
        return ws;
    }

    lxw_format* makeFormat(const XlsxFormat& x, bool underline, bool superscript, bool white)
    {
        lxw_format* f = workbook_add_format(m_wb);
        applyFont(f, x);
        if (x.underline || underline)
            format_set_underline(f, LXW_UNDERLINE_SINGLE);
        if (superscript)
            format_set_font_script(f, LXW_FONT_SUPERSCRIPT);
        if (white)
            format_set_font_color(f, 0xFFFFFF);
        if (const uint8_t h = hAlignCode(x.hAlign))
            format_set_align(f, h);
        if (const uint8_t v = vAlignCode(x.vAlign))
            format_set_align(f, v);
        if (x.wrap)
            format_set_text_wrap(f);
        if (x.rotation)
            format_set_rotation(f, int16_t(x.rotation));
        if (x.borderLeft)
            format_set_left(f, uint8_t(x.borderLeft));
        if (x.borderRight)
            format_set_right(f, uint8_t(x.borderRight));
        if (x.borderTop)
            format_set_top(f, uint8_t(x.borderTop));
        if (x.borderBottom)
            format_set_bottom(f, uint8_t(x.borderBottom));
        if (!x.numFormat.isEmpty())
            format_set_num_format(f, x.numFormat.toUtf8().constData());
        if (!x.fillColor.isEmpty()) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, rgb(x.fillColor));
        }
        return f;
    }

public:
    lxw_format* cellFormatAt(int index) const { return cellFormat(index); }

protected:
    lxw_format* cellFormat(int index) const
    {
        return index >= 0 && size_t(index) < m_formats.size() ? m_formats[size_t(index)] : nullptr;
    }

    // The font of a run: the cell's font with the run's underline, superscript and colour.
    lxw_format* runFormat(int cellFormat, const XlsxRun& r)
    {
        const auto key = std::make_tuple(cellFormat, r.underline, r.superscript, r.white);
        auto it = m_runFormats.find(key);
        if (it != m_runFormats.end())
            return it->second;
        XlsxFormat font;
        if (cellFormat >= 0 && cellFormat < m_formatModels.size()) {
            const XlsxFormat& c = m_formatModels[cellFormat];
            font.fontName = c.fontName;
            font.fontSize = c.fontSize;
            font.bold = c.bold;
            font.italic = c.italic;
            font.strike = c.strike;
            font.fontColor = c.fontColor;
            font.underline = c.underline;
        }
        lxw_format* f = makeFormat(font, r.underline, r.superscript, r.white);
        m_runFormats.emplace(key, f);
        return f;
    }

    // A cell whose runs carry no formatting of their own is written as a plain string.
    static bool plain(const QList<XlsxRun>& runs)
    {
        return runs.size() == 1 && !runs[0].underline && !runs[0].superscript && !runs[0].white;
    }

    lxw_error writeString(lxw_worksheet* ws, const XlsxCell& c)
    {
        const QList<XlsxRun> runs = c.runs.isEmpty() ? TXlsx::RichRuns(c.text, m_opt) : c.runs;
        QList<XlsxRun> parts;
        for (const XlsxRun& r : runs)
            if (!r.text.isEmpty())
                parts.append(r);
        if (parts.isEmpty() || plain(parts)) {
            const QByteArray s = (parts.isEmpty() ? QString() : parts[0].text).toUtf8();
            if (s.isEmpty())
                return worksheet_write_blank(ws, lxw_row_t(c.row), lxw_col_t(c.col), cellFormat(c.format));
            return worksheet_write_string(ws, lxw_row_t(c.row), lxw_col_t(c.col), s.constData(), cellFormat(c.format));
        }
        if (parts.size() == 1) {
            // One formatted run: the whole cell in that font (a rich string needs two runs).
            XlsxFormat x = c.format >= 0 && c.format < m_formatModels.size() ? m_formatModels[c.format] : XlsxFormat();
            const auto key = std::make_tuple(-2 - c.format, parts[0].underline, parts[0].superscript, parts[0].white);
            auto it = m_runFormats.find(key);
            lxw_format* f = it != m_runFormats.end()
                                ? it->second
                                : m_runFormats.emplace(key, makeFormat(x, parts[0].underline, parts[0].superscript,
                                                                       parts[0].white))
                                      .first->second;
            return worksheet_write_string(ws, lxw_row_t(c.row), lxw_col_t(c.col), parts[0].text.toUtf8().constData(), f);
        }
        std::vector<QByteArray> texts;
        std::vector<lxw_rich_string_tuple> tuples(size_t(parts.size()));
        std::vector<lxw_rich_string_tuple*> ptrs;
        texts.reserve(size_t(parts.size()));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            texts.push_back(parts[i].text.toUtf8());
            tuples[size_t(i)].format = runFormat(c.format, parts[i]);
            tuples[size_t(i)].string = const_cast<char*>(texts.back().constData());
            ptrs.push_back(&tuples[size_t(i)]);
        }
        ptrs.push_back(nullptr);
        return worksheet_write_rich_string(ws, lxw_row_t(c.row), lxw_col_t(c.col), ptrs.data(), cellFormat(c.format));
    }

    // The sheet's columns, page set-up and page breaks; its rows, cells and merges are not
    // written here.
    static void applySetup(lxw_worksheet* ws, const XlsxSheet& s)
    {
        for (auto it = s.columnWidths.begin(); it != s.columnWidths.end(); ++it)
            worksheet_set_column(ws, lxw_col_t(it.key()), lxw_col_t(it.key()), it.value(), nullptr);
        worksheet_gridlines(ws, s.hideGridlines ? LXW_HIDE_ALL_GRIDLINES : LXW_SHOW_SCREEN_GRIDLINES);
        if (s.hideZeros)
            worksheet_hide_zero(ws);
        if (s.landscape)
            worksheet_set_landscape(ws);
        if (s.paper > 0)
            worksheet_set_paper(ws, uint8_t(s.paper));
        if (s.marginLeft >= 0 || s.marginRight >= 0 || s.marginTop >= 0 || s.marginBottom >= 0)
            worksheet_set_margins(ws, s.marginLeft, s.marginRight, s.marginTop, s.marginBottom);
        if (s.centerHorizontally)
            worksheet_center_horizontally(ws);
        if (s.fitToWidth > 0)
            worksheet_fit_to_pages(ws, uint16_t(s.fitToWidth), 0);
        if (s.repeatFirstRow >= 0 && s.repeatLastRow >= s.repeatFirstRow)
            worksheet_repeat_rows(ws, lxw_row_t(s.repeatFirstRow), lxw_row_t(s.repeatLastRow));
        if (!s.rowBreaks.isEmpty()) {
            std::vector<lxw_row_t> breaks;
            for (int r : s.rowBreaks)
                if (r > 0)
                    breaks.push_back(lxw_row_t(r));
            breaks.push_back(0);
            if (breaks.size() > 1)
                worksheet_set_h_pagebreaks(ws, breaks.data());
        }
    }

    // One cell of any kind; a failure with the reason in *why.
    bool writeCell(lxw_worksheet* ws, const XlsxCell& c, QString* why)
    {
        lxw_error rc = LXW_NO_ERROR;
        if (!c.formula.isEmpty()) {
            // With its result: otherwise the file says 0 and a reader that does not
            // recalculate shows 0.
            const QByteArray f = c.formula.toUtf8();
            if (c.kind == XlsxCell::Number)
                rc = worksheet_write_formula_num(ws, lxw_row_t(c.row), lxw_col_t(c.col), f.constData(),
                                                 cellFormat(c.format), c.number);
            else
                rc = worksheet_write_formula_str(ws, lxw_row_t(c.row), lxw_col_t(c.col), f.constData(),
                                                 cellFormat(c.format), c.text.toUtf8().constData());
            if (rc != LXW_NO_ERROR) {
                *why = QStringLiteral("写入公式失败：") + QString::fromUtf8(lxw_strerror(rc));
                return false;
            }
            return true;
        }
        switch (c.kind) {
        case XlsxCell::Number:
            rc = worksheet_write_number(ws, lxw_row_t(c.row), lxw_col_t(c.col), c.number, cellFormat(c.format));
            break;
        case XlsxCell::String:
            rc = writeString(ws, c);
            break;
        case XlsxCell::Blank:
            rc = worksheet_write_blank(ws, lxw_row_t(c.row), lxw_col_t(c.col), cellFormat(c.format));
            break;
        }
        if (rc != LXW_NO_ERROR) {
            *why = QStringLiteral("写入单元格失败：") + QString::fromUtf8(lxw_strerror(rc));
            return false;
        }
        return true;
    }

    lxw_workbook* m_wb = nullptr;
    XlsxWriteOptions m_opt;

private:
    QList<XlsxFormat> m_formatModels;
    std::vector<lxw_format*> m_formats;
    std::map<std::tuple<int, bool, bool, bool>, lxw_format*> m_runFormats;
    QStringList m_taken;
};

// Writes one workbook model; the caller owns the temporary name.
class BookWriter : public WorkbookWriter {
public:
    BookWriter(const XlsxBook& book, const XlsxWriteOptions& opt) : WorkbookWriter(opt), m_book(book) {}

    bool write(const QString& file, QString* error)
    {
        if (!open(file, false, error))
            return false;
        for (const XlsxFormat& x : m_book.formats)
            addFormat(x);
        for (const XlsxSheet& sheet : m_book.sheets)
            m_total += qint64(sheet.cells.size());
        QString why;
        for (const XlsxSheet& sheet : m_book.sheets) {
            lxw_worksheet* ws = addSheet(sheet.name, &why);
            if (!ws || !writeSheet(ws, sheet, &why)) {
                closeBook(nullptr);
                return fail(error, why);
            }
        }
        if (m_book.sheets.isEmpty())
            workbook_add_worksheet(m_wb, nullptr);
        return closeBook(error);
    }

private:
    bool writeSheet(lxw_worksheet* ws, const XlsxSheet& s, QString* why)
    {
        applySetup(ws, s);
        for (auto it = s.rowHeights.begin(); it != s.rowHeights.end(); ++it)
            worksheet_set_row(ws, lxw_row_t(it.key()), it.value(), nullptr);

        // Merged ranges first: the merge writes blank formatted cells, the values come after.
        // Each merge takes the format of its first cell, found by position in one step (a report
        // of thousands of pages has hundreds of thousands of merges).
        std::unordered_map<quint64, const XlsxCell*> at;
        if (!s.merges.isEmpty()) {
            at.reserve(s.cells.size());
            for (const XlsxCell& c : s.cells)
                at[cellKey(c.row, c.col)] = &c;  // the last one written wins, as in the file
        }
        for (const XlsxMerge& m : s.merges) {
            const auto found = at.find(cellKey(m.firstRow, m.firstCol));
            const XlsxCell* first = found == at.end() ? nullptr : found->second;
            if (m.lastRow == m.firstRow && m.lastCol == m.firstCol)
                continue;
            const lxw_error rc = worksheet_merge_range(ws, lxw_row_t(m.firstRow), lxw_col_t(m.firstCol),
                                                       lxw_row_t(m.lastRow), lxw_col_t(m.lastCol), "",
                                                       cellFormat(first ? first->format : -1));
            if (rc != LXW_NO_ERROR) {
                *why = QStringLiteral("合并单元格失败：") + QString::fromUtf8(lxw_strerror(rc));
                return false;
            }
        }
        for (const XlsxCell& c : s.cells) {
            if (c.formula.isEmpty() && m_opt.step && ++m_done % 4096 == 0 && !m_opt.step(m_done, m_total)) {
                *why = QStringLiteral("输出已取消");
                return false;
            }
            if (!writeCell(ws, c, why))
                return false;
        }
        return true;
    }

    const XlsxBook& m_book;
    qint64 m_done = 0, m_total = 0;  // cells written, for the step
};

}  // namespace

class XlsxRowWriter::Impl : public WorkbookWriter {
public:
    explicit Impl(const XlsxWriteOptions& opt) : WorkbookWriter(opt) {}
    using WorkbookWriter::addFormat;
    using WorkbookWriter::closeBook;
    using WorkbookWriter::open;
    using WorkbookWriter::writeCell;

    bool beginSheet(const QString& name, QString* error)
    {
        finishSheet();
        QString why;
        m_ws = addSheet(name, &why);
        if (!m_ws)
            return fail(error, why);
        return true;
    }
    void finishSheet()
    {
        if (m_ws)
            applySetup(m_ws, m_setup);
        m_ws = nullptr;
    }

    lxw_worksheet* m_ws = nullptr;
    XlsxSheet m_setup;
};

namespace {
int maxRows = LXW_ROW_MAX;
}

int XlsxRowWriter::MaxRows() { return maxRows; }

void XlsxRowWriter::SetMaxRows(int rows) { maxRows = rows > 0 ? std::min(rows, int(LXW_ROW_MAX)) : int(LXW_ROW_MAX); }

XlsxRowWriter::XlsxRowWriter(const XlsxWriteOptions& opt) : d(std::make_unique<Impl>(opt)) {}

XlsxRowWriter::~XlsxRowWriter() = default;

bool XlsxRowWriter::open(const QString& file, QString* error) { return d->open(file, true, error); }

int XlsxRowWriter::addFormat(const XlsxFormat& f) { return d->addFormat(f); }

bool XlsxRowWriter::beginSheet(const QString& name, QString* error) { return d->beginSheet(name, error); }

void XlsxRowWriter::setSetup(const XlsxSheet& setup)
{
    d->m_setup.columnWidths = setup.columnWidths;
    d->m_setup.hideGridlines = setup.hideGridlines;
    d->m_setup.hideZeros = setup.hideZeros;
    d->m_setup.landscape = setup.landscape;
    d->m_setup.paper = setup.paper;
    d->m_setup.marginLeft = setup.marginLeft;
    d->m_setup.marginRight = setup.marginRight;
    d->m_setup.marginTop = setup.marginTop;
    d->m_setup.marginBottom = setup.marginBottom;
    d->m_setup.centerHorizontally = setup.centerHorizontally;
    d->m_setup.fitToWidth = setup.fitToWidth;
    d->m_setup.rowBreaks = setup.rowBreaks;
    d->m_setup.repeatFirstRow = setup.repeatFirstRow;
    d->m_setup.repeatLastRow = setup.repeatLastRow;
}

bool XlsxRowWriter::setRow(int row, double height, QString* error)
{
    const lxw_error rc = worksheet_set_row(d->m_ws, lxw_row_t(row), height, nullptr);
    if (rc != LXW_NO_ERROR)
        return fail(error, QStringLiteral("写入行失败：") + QString::fromUtf8(lxw_strerror(rc)));
    return true;
}

bool XlsxRowWriter::write(const XlsxCell& c, QString* error)
{
    QString why;
    return d->writeCell(d->m_ws, c, &why) || fail(error, why);
}

bool XlsxRowWriter::merge(const XlsxMerge& m, int format, QString* error)
{
    // The library records the range and writes its cells: those of the rows already written
    // out are left as they are (their formatted blanks were written with them), those of this
    // row are formatted blanks that the row's own cells, written after, replace.
    const lxw_error rc = worksheet_merge_range(d->m_ws, lxw_row_t(m.firstRow), lxw_col_t(m.firstCol),
                                               lxw_row_t(m.lastRow), lxw_col_t(m.lastCol), "",
                                               format >= 0 ? d->cellFormatAt(format) : nullptr);
    if (rc != LXW_NO_ERROR)
        return fail(error, QStringLiteral("合并单元格失败：") + QString::fromUtf8(lxw_strerror(rc)));
    return true;
}

bool XlsxRowWriter::close(QString* error)
{
    d->finishSheet();
    return d->closeBook(error);
}

bool TXlsx::WriteBook(const XlsxBook& book, const QString& path, const XlsxWriteOptions& opt, QString* error)
{
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        return fail(error, QStringLiteral("无法创建文件夹：") + target.absolutePath());

    // Written beside the target and renamed over it in one step when complete.
    return TAtomicFile::Replace(
        path,
        [&](const QString& tmp, QString* why) {
            BookWriter w(book, opt);
            return w.write(tmp, why);
        },
        error);
}
