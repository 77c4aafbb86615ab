// Writing the workbook model with libxlsxwriter.

#include "atomic_file.h"
#include "error_out.h"
#include "xlsx_book.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <QTemporaryFile>

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

namespace {

// A worksheet part of a written workbook with its merged ranges put in after its rows: the part
// as written, up to and including its "</sheetData>", then the ranges' list, then the rest. Read
// from the workbook and from the list's file a piece at a time, so neither is held whole.
class MergedRangesSource {
public:
    MergedRangesSource(zip_t* book, zip_uint64_t index, QIODevice* ranges, qint64 count)
        : book_(book), index_(index), ranges_(ranges), count_(count)
    {
        zip_error_init(&error_);
    }
    ~MergedRangesSource() { zip_error_fini(&error_); }

    static zip_int64_t call(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        return static_cast<MergedRangesSource*>(self)->on(data, len, cmd);
    }

private:
    zip_int64_t on(void* data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            part_ = zip_fopen_index(book_, index_, 0);
            if (!part_) {
                zip_error_set(&error_, ZIP_ER_OPEN, 0);
                return -1;
            }
            ranges_->seek(0);
            stage_ = Before;
            pending_.clear();
            return 0;
        case ZIP_SOURCE_READ: return read(static_cast<char*>(data), len);
        case ZIP_SOURCE_CLOSE:
            if (part_)
                zip_fclose(part_);
            part_ = nullptr;
            return 0;
        case ZIP_SOURCE_STAT: {
            // The size is known once written.
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, len);
        case ZIP_SOURCE_FREE: delete this; return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default: zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    }

    // Fills pending_ with the next piece of the part; false at its end or on a failure.
    bool more()
    {
        static const QByteArray rowsEnd = QByteArrayLiteral("</sheetData>");
        char buf[1 << 16];
        switch (stage_) {
        case Before: {
            const zip_int64_t n = zip_fread(part_, buf, sizeof buf);
            if (n < 0) {
                zip_error_set(&error_, ZIP_ER_READ, 0);
                return false;
            }
            if (n == 0) {
                // A part without rows cannot carry merged ranges.
                zip_error_set(&error_, ZIP_ER_INCONS, 0);
                return false;
            }
            carry_.append(buf, n);
            const qsizetype at = carry_.indexOf(rowsEnd);
            if (at >= 0) {
                const qsizetype end = at + rowsEnd.size();
                pending_ = carry_.left(end) + QByteArrayLiteral("<mergeCells count=\"") +
                           QByteArray::number(count_) + QByteArrayLiteral("\">");
                carry_.remove(0, end);
                stage_ = Ranges;
            } else {
                // The end of the rows may straddle two pieces: its first characters are kept.
                const qsizetype keep = std::min(carry_.size(), rowsEnd.size() - 1);
                pending_ = carry_.left(carry_.size() - keep);
                carry_.remove(0, carry_.size() - keep);
            }
            return true;
        }
        case Ranges: {
            const qint64 n = ranges_->read(buf, sizeof buf);
            if (n < 0) {
                zip_error_set(&error_, ZIP_ER_READ, 0);
                return false;
            }
            if (n == 0) {
                pending_ = QByteArrayLiteral("</mergeCells>") + carry_;
                carry_.clear();
                stage_ = After;
            } else {
                pending_ = QByteArray(buf, n);
            }
            return true;
        }
        case After: {
            const zip_int64_t n = zip_fread(part_, buf, sizeof buf);
            if (n < 0) {
                zip_error_set(&error_, ZIP_ER_READ, 0);
                return false;
            }
            pending_ = QByteArray(buf, n);
            return n > 0;
        }
        }
        return false;
    }

    zip_int64_t read(char* out, zip_uint64_t len)
    {
        zip_uint64_t done = 0;
        while (done < len) {
            if (pending_.isEmpty()) {
                if (!more())
                    break;
                continue;
            }
            const zip_uint64_t n = std::min<zip_uint64_t>(len - done, zip_uint64_t(pending_.size()));
            std::memcpy(out + done, pending_.constData(), n);
            pending_.remove(0, qsizetype(n));
            done += n;
        }
        if (done == 0 && zip_error_code_zip(&error_) != ZIP_ER_OK)
            return -1;
        return zip_int64_t(done);
    }

    enum Stage { Before, Ranges, After };
    zip_t* book_;
    zip_uint64_t index_;
    QIODevice* ranges_;
    qint64 count_;
    zip_file_t* part_ = nullptr;
    zip_error_t error_;
    Stage stage_ = Before;
    QByteArray carry_, pending_;
};

QString zipProblem(zip_t* z) { return QString::fromUtf8(zip_strerror(z)); }

}  // namespace

class XlsxRowWriter::Impl : public WorkbookWriter {
public:
    explicit Impl(const XlsxWriteOptions& opt) : WorkbookWriter(opt) {}
    using WorkbookWriter::addFormat;
    using WorkbookWriter::closeBook;
    using WorkbookWriter::writeCell;

    bool open(const QString& file, QString* error)
    {
        m_file = file;
        return WorkbookWriter::open(file, true, error);
    }

    bool beginSheet(const QString& name, QString* error)
    {
        finishSheet();
        QString why;
        m_ws = addSheet(name, &why);
        if (!m_ws)
            return fail(error, why);
        m_sheets.push_back({});
        return true;
    }
    void finishSheet()
    {
        if (m_ws)
            applySetup(m_ws, m_setup);
        m_ws = nullptr;
    }

    // The merged ranges of the sheet being written go to a file of their own as they come (a long
    // report has millions, which the library would hold until the workbook is closed), and into
    // the sheet's part once the workbook is written.
    bool keepRange(const XlsxMerge& m, QString* error)
    {
        Sheet& sheet = m_sheets.back();
        if (!sheet.ranges) {
            sheet.ranges = std::make_unique<QTemporaryFile>(QFileInfo(m_file).absolutePath() +
                                                            QStringLiteral("/.merged-XXXXXX.tmp"));
            if (!sheet.ranges->open())
                return fail(error, TAtomicFile::WriteProblem(sheet.ranges->fileTemplate(), errno ? errno : EIO));
        }
        char ref[LXW_MAX_CELL_RANGE_LENGTH];
        lxw_rowcol_to_range(ref, lxw_row_t(m.firstRow), lxw_col_t(m.firstCol), lxw_row_t(m.lastRow),
                            lxw_col_t(m.lastCol));
        const QByteArray line = QByteArrayLiteral("<mergeCell ref=\"") + ref + QByteArrayLiteral("\"/>");
        if (sheet.ranges->write(line) != line.size())
            return fail(error, TAtomicFile::WriteProblem(sheet.ranges->fileName(), errno ? errno : EIO));
        ++sheet.count;
        return true;
    }

    // The merged ranges put into the parts of the sheets that have them, the other parts copied
    // as they are.
    bool addRanges(QString* error)
    {
        bool any = false;
        for (Sheet& s : m_sheets) {
            if (!s.ranges)
                continue;
            any = true;
            if (!s.ranges->flush())
                return fail(error, TAtomicFile::WriteProblem(s.ranges->fileName(), errno ? errno : EIO));
        }
        if (!any)
            return true;
        const QByteArray path = QFile::encodeName(m_file);
        int code = 0;
        zip_t* from = zip_open(path.constData(), ZIP_RDONLY, &code);
        zip_t* to = from ? zip_open(path.constData(), 0, &code) : nullptr;
        auto failed = [&](const QString& why) {
            if (to)
                zip_discard(to);
            if (from)
                zip_discard(from);
            return fail(error, QStringLiteral("写入合并单元格失败：") + why);
        };
        if (!to)
            return failed(QStringLiteral("无法打开工作簿（%1）").arg(code));
        for (size_t i = 0; i < m_sheets.size(); ++i) {
            Sheet& s = m_sheets[i];
            if (!s.ranges)
                continue;
            const QByteArray part = "xl/worksheets/sheet" + QByteArray::number(qulonglong(i) + 1) + ".xml";
            const zip_int64_t index = zip_name_locate(from, part.constData(), 0);
            if (index < 0)
                return failed(QString::fromLatin1(part));
            auto* source = new MergedRangesSource(from, zip_uint64_t(index), s.ranges.get(), s.count);
            zip_source_t* src = zip_source_function(to, &MergedRangesSource::call, source);
            if (!src) {
                delete source;
                return failed(zipProblem(to));
            }
            if (zip_file_replace(to, zip_uint64_t(index), src, 0) < 0) {
                zip_source_free(src);
                return failed(zipProblem(to));
            }
            zip_set_file_compression(to, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
        }
        if (zip_close(to) < 0)
            return failed(zipProblem(to));
        to = nullptr;
        zip_discard(from);
        return true;
    }

    lxw_worksheet* m_ws = nullptr;
    XlsxSheet m_setup;

private:
    struct Sheet {
        std::unique_ptr<QTemporaryFile> ranges;
        qint64 count = 0;
    };
    QString m_file;
    std::vector<Sheet> m_sheets;
};

namespace {
int maxRows = LXW_ROW_MAX;
}

int XlsxRowWriter::MaxRows() { return maxRows; }

void XlsxRowWriter::SetMaxRows(int rows) { maxRows = rows > 0 ? std::min(rows, int(LXW_ROW_MAX)) : int(LXW_ROW_MAX); }

XlsxRowWriter::XlsxRowWriter(const XlsxWriteOptions& opt) : d(std::make_unique<Impl>(opt)) {}

XlsxRowWriter::~XlsxRowWriter() = default;

bool XlsxRowWriter::open(const QString& file, QString* error) { return d->open(file, error); }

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
    if (m.firstRow > m.lastRow || m.firstCol > m.lastCol || m.firstRow < 0 || m.firstCol < 0 ||
        m.lastRow >= MaxRows() || m.lastCol >= kMaxColumns)
        return fail(error, QStringLiteral("合并单元格失败：") +
                               QString::fromUtf8(lxw_strerror(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)));
    // The cells of the range on the rows already written out were written with them; those of
    // this row are formatted blanks that the row's own cells, written after, replace (a blank
    // without a format is no cell at all).
    if (format >= 0)
        for (int c = m.firstCol; c <= m.lastCol; ++c) {
            const lxw_error rc =
                worksheet_write_blank(d->m_ws, lxw_row_t(m.lastRow), lxw_col_t(c), d->cellFormatAt(format));
            if (rc != LXW_NO_ERROR)
                return fail(error, QStringLiteral("合并单元格失败：") + QString::fromUtf8(lxw_strerror(rc)));
        }
    return d->keepRange(m, error);
}

bool XlsxRowWriter::close(QString* error)
{
    d->finishSheet();
    return d->closeBook(error) && d->addRanges(error);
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
