#include "report_export.h"

#include "atomic_file.h"
#include "error_out.h"
#include "message_box.h"
#include "report_grid.h"
#include "report_render.h"
#include "report_rtf.h"
#include "report_settings.h"
#include "report_text.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>

std::function<bool(const QUrl&)> TReportExport::openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

TExcelOptions TExcelOptions::FromIni()
{
    TExcelOptions o;
    o.TxtHanhuiche = TReportSettingsData::ReadIniFlag(QStringLiteral("文本含回车"));
    o.m2shangbiao = TReportSettingsData::ReadIniFlag(QStringLiteral("m2m3上标"));
    return o;
}

QString TReportExport::ReplaceSheetname(const QString& instr)
{
    QString s = instr;
    static const QString bad = QStringLiteral("][\\/:*?\"<>|");
    s.removeIf([](QChar c) { return bad.contains(c); });
    return s;
}

QStringList TReportExport::ExportNames(const TOutputJob& job)
{
    QStringList used, out;
    for (const TJobReport& r : job.reports) {
        QString name = ReplaceSheetname(r.entry.name);
        const bool again = std::any_of(used.begin(), used.end(),
                                       [&](const QString& u) { return u.compare(name, Qt::CaseInsensitive) == 0; });
        if (again)
            name += QString::number(r.entry.absoluteIndex);
        used << name;
        out << TXlsx::SheetName(name, out);
    }
    return out;
}

QString TReportExport::SheetTitle(const QString& name)
{
    return (name.trimmed().isEmpty() ? QStringLiteral("sheet") : name) + QLatin1Char('1');
}

bool TReportExport::CheckExcelTarget(const QString& fileName)
{
    if (QFileInfo::exists(fileName) &&
        TMessageBox::ShowYesNo(QStringLiteral("文件 ") + fileName + QStringLiteral(" 已经存在,是否覆盖?")) != MsgResult::Yes)
        return false;
    if (fileName.size() > 245) {
        TMessageBox::ShowMessage(QStringLiteral("文件路径太长保存失败"));
        return false;
    }
    if (fileName.contains(QLatin1Char('[')) || fileName.contains(QLatin1Char(']'))) {
        TMessageBox::ShowMessage(QStringLiteral("文件路径中含有[ ]不能导出"));
        return false;
    }
    return true;
}

QString TReportExport::FolderOf(const QString& chosen)
{
    const QFileInfo fi(chosen);
    const QString suffix = fi.suffix();
    return suffix.isEmpty() ? chosen : chosen.left(chosen.size() - suffix.size() - 1);
}

TReportExport::TCellValue TReportExport::CellValue(const rpt::TLayoutBox& box, const TExcelOptions& opt)
{
    TCellValue v;
    QString text;
    for (QChar c : box.text) {
        if (c == QLatin1Char('\r') || c.unicode() == 0x01)
            continue;
        if (c == QLatin1Char('\n') && !opt.TxtHanhuiche)
            continue;
        text += c;
    }
    if (opt.m2shangbiao)
        text = rpt::ApplyUnitSuperscripts(text);
    if (text.isEmpty() || text == QLatin1String("\n")) {
        // A cell with its format and no value: a space would be a text that a reader sees and
        // that sums and searches trip over.
        v.blank = true;
        return v;
    }
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    v.text = text;
    if (box.style->numeric) {
        QString n = text;
        n.remove(QLatin1Char('\n'));
        if (box.style->displayFormat.contains(QLatin1Char(',')))
            n.remove(QLatin1Char(','));
        static const QRegularExpression decimal(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
        if (decimal.match(n.trimmed()).hasMatch()) {
            bool ok = false;
            const double d = n.trimmed().toDouble(&ok);
            if (ok && std::isfinite(d)) {
                v.number = true;
                v.value = d;
                return v;
            }
        }
    }
    v.wrap = text.contains(QLatin1Char('\n')) || box.style->wordWrap;
    return v;
}

namespace {

// The underlined runs of a cell whose text was built from box.text by CellValue: the same
// characters dropped, so the flags follow them.
QList<XlsxRun> underlineRuns(const rpt::TLayoutBox& box, const TExcelOptions& opt, const QString& finalText)
{
    if (box.underlines.empty() || box.style->font.underline)
        return {};
    std::vector<char> flag(size_t(box.text.size()), 0);
    for (const auto& [start, length] : box.underlines)
        for (int i = std::max(0, start); i < std::min(int(box.text.size()), start + length); ++i)
            flag[size_t(i)] = 1;
    std::vector<char> kept;
    for (int i = 0; i < box.text.size(); ++i) {
        const QChar c = box.text[i];
        if (c == QLatin1Char('\r') || c.unicode() == 0x01 || (c == QLatin1Char('\n') && !opt.TxtHanhuiche))
            continue;
        kept.push_back(flag[size_t(i)]);
    }
    kept.resize(size_t(finalText.size()), 0);
    QList<XlsxRun> runs;
    for (int i = 0; i < finalText.size(); ++i) {
        const bool u = kept[size_t(i)] != 0;
        if (runs.isEmpty() || runs.back().underline != u) {
            XlsxRun r;
            r.underline = u;
            runs.append(r);
        }
        runs.back().text += finalText[i];
    }
    if (runs.size() == 1 && !runs[0].underline)
        return {};
    return runs;
}

int borderStyle(double width) { return width <= 1.5 ? 1 : width <= 2.5 ? 2 : 5; }

// Display formats with optional decimals ("0.###") would show a trailing point in a workbook; the
// value is already rounded to them, so the general format shows it as the report does.
QString numFormat(const QString& displayFormat)
{
    const int dot = int(displayFormat.indexOf(QLatin1Char('.')));
    if (dot >= 0 && displayFormat.mid(dot).contains(QLatin1Char('#')))
        return {};
    return displayFormat;
}

int paperCode(double w, double h)
{
    const double a = std::min(w, h), b = std::max(w, h);
    auto near = [](double x, double y) { return std::abs(x - y) < 1.0; };
    if (near(a, 210) && near(b, 297))
        return 9;
    if (near(a, 297) && near(b, 420))
        return 8;
    if (near(a, 148) && near(b, 210))
        return 11;
    if (near(a, 182) && near(b, 257))
        return 13;
    return 0;
}

}  // namespace

namespace {

// A report as the rows of a sheet, a page at a time: the column lines shared by every page
// first (made a page at a time, each page's boxes let go once its edges are in), then each page
// on them, its boxes let go once its cells are made. A writer holds one page's cells at a time.
class SheetPages {
public:
    // One page: rows counted from the page's first, cells in the order of their top-left (a
    // later cell at the same place wins), the merged ranges of its boxes.
    struct Page {
        std::vector<double> rowHeights;  // points
        std::vector<XlsxCell> cells;
        std::vector<XlsxMerge> merges;
    };
    using AddFormat = std::function<int(const XlsxFormat&)>;

    SheetPages(const rpt::TLayoutResult& report, const TExcelOptions& opt) : report_(report), opt_(opt)
    {
        std::vector<double> edges;
        for (const rpt::TLayoutPage& p : report.pages) {
            rpt::AddColumnEdges(p, edges);
            p.releaseBoxes();
        }
        colLines_ = rpt::GridLines(std::move(edges));
    }
    // A report whose pages come one at a time (a streamed job): report has the pages counted, and
    // the column lines are those of the edges of every page, gathered before.
    SheetPages(const rpt::TLayoutResult& report, std::vector<double> colLines, const TExcelOptions& opt)
        : report_(report), opt_(opt), colLines_(std::move(colLines))
    {
    }

    int columnCount() const { return colLines_.empty() ? 0 : int(colLines_.size()) - 1; }
    int pageCount() const { return report_.pageCount(); }
    const rpt::TLayoutResult& report() const { return report_; }

    // The sheet without its rows: columns and the page set-up of the report's first page.
    XlsxSheet setup(const QString& name) const
    {
        XlsxSheet sheet;
        sheet.name = name;
        sheet.hideGridlines = true;
        for (int c = 0; c < columnCount(); ++c) {
            const double px = colLines_[size_t(c) + 1] - colLines_[size_t(c)];
            // A column of w characters is 7w + 5 pixels wide in the default font.
            sheet.columnWidths[c] = px >= 12 ? (px - 5) / 7.0 : px / 12.0;
        }
        if (!report_.pages.empty()) {
            const rpt::TLayoutPage& p = report_.pages.front();
            sheet.landscape = p.widthMm > p.heightMm;
            sheet.paper = paperCode(p.widthMm, p.heightMm);
            sheet.marginLeft = p.marginLeftMm / 25.4;
            sheet.marginRight = p.marginRightMm / 25.4;
            sheet.marginTop = p.marginTopMm / 25.4;
            sheet.marginBottom = p.marginBottomMm / 25.4;
            // The preview's pages across: the grid is as wide as one page, so it prints one page
            // wide whatever the spreadsheet program makes of the column widths.
            sheet.fitToWidth = 1;
        }
        return sheet;
    }

    // Page i's rows; its formats are added to the workbook as they are first met.
    Page page(size_t i, const AddFormat& addFormat)
    {
        Page out = page(report_.pages[i], addFormat);
        report_.pages[i].releaseBoxes();
        return out;
    }
    // A page's rows from the page itself, whose boxes it holds.
    Page page(const rpt::TLayoutPage& p, const AddFormat& addFormat)
    {
        Page out;
        const rpt::TGridPage gp = rpt::MakeGridPage(p, colLines_);
        out.rowHeights.reserve(size_t(gp.rowCount()));
        for (int r = 0; r < gp.rowCount(); ++r)
            out.rowHeights.push_back((gp.rowLines[size_t(r) + 1] - gp.rowLines[size_t(r)]) * 0.75);
        out.cells.reserve(gp.cells.size());
        for (const rpt::TGridCell& gc : gp.cells) {
            const rpt::TLayoutBox& b = *gc.box;
            const TReportExport::TCellValue v = TReportExport::CellValue(b, opt_);
            const int fmt = format(b, v, addFormat);
            XlsxCell& cell = out.cells.emplace_back();
            cell.row = gc.row;
            cell.col = gc.col;
            cell.format = fmt;
            if (v.number) {
                cell.kind = XlsxCell::Number;
                cell.number = v.value;
            } else {
                cell.kind = XlsxCell::String;
                cell.text = v.text;
                if (!v.blank)
                    cell.runs = underlineRuns(b, opt_, v.text);
            }
            if (gc.rowSpan > 1 || gc.colSpan > 1)
                out.merges.push_back({gc.row, gc.col, gc.row + gc.rowSpan - 1, gc.col + gc.colSpan - 1});
        }
        return out;
    }

private:
    // The format of a cell follows from its box's style and how its value is written: found once
    // per style, not by comparing with every format of the book for each of millions of cells.
    int format(const rpt::TLayoutBox& b, const TReportExport::TCellValue& v, const AddFormat& addFormat)
    {
        const auto key = std::make_tuple(b.style.get(), v.wrap, v.number);
        auto known = formatOf_.find(key);
        if (known != formatOf_.end())
            return known->second;
        XlsxFormat f;
        f.fontName = b.style->font.family;
        f.fontSize = b.style->font.pointSize;
        f.bold = b.style->font.bold;
        f.italic = b.style->font.italic;
        f.underline = b.style->font.underline;
        f.hAlign = b.style->hAlign == rpt::THAlign::Center  ? QStringLiteral("center")
                   : b.style->hAlign == rpt::THAlign::Right ? QStringLiteral("right")
                                                            : QStringLiteral("left");
        f.vAlign = b.style->vAlign == rpt::TVAlign::Top      ? QStringLiteral("top")
                   : b.style->vAlign == rpt::TVAlign::Bottom ? QStringLiteral("bottom")
                                                             : QStringLiteral("center");
        f.wrap = v.wrap;
        const int bs = borderStyle(b.style->borders.width);
        f.borderLeft = b.style->borders.left ? bs : 0;
        f.borderRight = b.style->borders.right ? bs : 0;
        f.borderTop = b.style->borders.top ? bs : 0;
        f.borderBottom = b.style->borders.bottom ? bs : 0;
        if (v.number)
            f.numFormat = numFormat(b.style->displayFormat);
        return formatOf_.emplace(key, addFormat(f)).first->second;
    }

    const rpt::TLayoutResult& report_;
    TExcelOptions opt_;
    std::vector<double> colLines_;
    std::map<std::tuple<const rpt::TBoxStyle*, bool, bool>, int> formatOf_;
};

const QString kCancelled = QStringLiteral("输出已取消");

// Why a report cannot be a sheet, or empty: a grid wider than a sheet's columns. (A sheet's rows
// do not limit it: a report longer than a sheet goes on in the next.)
QString sheetLimit(const QString& name, const SheetPages& pages)
{
    if (pages.columnCount() <= XlsxRowWriter::kMaxColumns)
        return {};
    return QStringLiteral("报表“%1”有 %2 列，超过了 Excel 工作表最多 %3 列的限制，未导出。")
        .arg(name)
        .arg(pages.columnCount())
        .arg(XlsxRowWriter::kMaxColumns);
}

// One report written as the rows of sheets: a page is never split, and a page that would run past
// a sheet's last row begins the next sheet, named as the first with a number, with the same
// columns and set-up. A merged range is handed over on its last row, after the formatted blanks
// it covers on the rows before, and before that row's cells, as the workbook model writes it
// (merges first, then cells, a later one winning).
class SheetWriter {
public:
    SheetWriter(XlsxRowWriter& w, const QString& name, SheetPages& pages)
        : w_(w), name_(name), pages_(pages), setup_(pages.setup(name))
    {
    }

    bool begin(QString* error) { return w_.beginSheet(name_, error); }

    bool add(const rpt::TLayoutPage& p, QString* error)
    {
        auto addFormat = [this](const XlsxFormat& f) { return w_.addFormat(f); };
        SheetPages::Page page = pages_.page(p, addFormat);
        const int rows = int(page.rowHeights.size());
        if (base_ > 0 && base_ + rows > XlsxRowWriter::MaxRows()) {
            w_.setSetup(setup_);
            setup_.rowBreaks.clear();
            if (!w_.beginSheet(name_, error))
                return false;
            base_ = 0;
        }
        if (base_ + rows > XlsxRowWriter::MaxRows())
            return fail(error, QStringLiteral("报表“%1”一页的行数超过了 Excel 工作表最多 %2 行的限制。")
                                   .arg(name_)
                                   .arg(XlsxRowWriter::MaxRows()));
        if (base_ > 0)
            setup_.rowBreaks << base_;
        const int base = base_;
        XlsxRowWriter& w = w_;
        // The format of the cell a merged range starts on: the last one written there.
        std::unordered_map<quint64, int> formatAt;
        auto key = [](int r, int c) { return (quint64(quint32(r)) << 32) | quint32(c); };
        if (!page.merges.empty())
            for (const XlsxCell& c : page.cells)
                formatAt[key(c.row, c.col)] = c.format;
        size_t next = 0;
        for (int r = 0; r < rows; ++r) {
            if (!w.setRow(base + r, page.rowHeights[size_t(r)], error))
                return false;
            for (const XlsxMerge& m : page.merges) {
                if (m.firstRow > r || m.lastRow < r)
                    continue;
                const auto f = formatAt.find(key(m.firstRow, m.firstCol));
                const int fmt = f == formatAt.end() ? -1 : f->second;
                if (m.lastRow == r) {
                    if (!w.merge({base + m.firstRow, m.firstCol, base + m.lastRow, m.lastCol}, fmt, error))
                        return false;
                    continue;
                }
                for (int c = m.firstCol; c <= m.lastCol; ++c) {
                    XlsxCell blank;
                    blank.row = base + r;
                    blank.col = c;
                    blank.format = fmt;
                    if (!w.write(blank, error))
                        return false;
                }
            }
            for (; next < page.cells.size() && page.cells[next].row == r; ++next) {
                XlsxCell& c = page.cells[next];
                c.row += base;
                if (!w.write(c, error))
                    return false;
            }
        }
        base_ += rows;
        return true;
    }

    void end() { w_.setSetup(setup_); }

private:
    XlsxRowWriter& w_;
    QString name_;
    SheetPages& pages_;
    XlsxSheet setup_;
    int base_ = 0;
};

bool writeSheetRows(XlsxRowWriter& w, const QString& name, SheetPages& pages, const std::function<bool()>& pageDone,
                    QString* error)
{
    SheetWriter sheet(w, name, pages);
    if (!sheet.begin(error))
        return false;
    for (size_t i = 0; i < size_t(pages.pageCount()); ++i) {
        const rpt::TLayoutPage& p = pages.report().pages[i];
        const bool ok = sheet.add(p, error);
        p.releaseBoxes();
        if (!ok)
            return false;
        if (pageDone && !pageDone())
            return fail(error, kCancelled);
    }
    sheet.end();
    return true;
}

// A workbook whose sheets `rows` writes, put at fileName all or nothing (its folder made when
// missing); the progress ends once the file is in place.
bool replaceWorkbook(const QString& fileName, QString* error, const TExportStep& step,
                     const std::function<bool(XlsxRowWriter&, QString*)>& rows)
{
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(error, QStringLiteral("无法创建文件夹：") + folder);
    const bool ok = TAtomicFile::Replace(
        fileName,
        [&](const QString& tmp, QString* why) {
            XlsxRowWriter w;
            if (!w.open(tmp, why))
                return false;
            return rows(w, why) && w.close(why);
        },
        error);
    if (ok && step)
        step(100);  // the file is in place: too late to cancel
    return ok;
}

// A workbook of reports written as their rows come. Every report's columns are found first (the
// first third of the progress), so a report wider than a sheet is refused before the file is
// begun; then the rows are written page by page.
bool writeBook(const std::vector<std::pair<QString, const rpt::TLayoutResult*>>& sheets, const QString& fileName,
               const TExcelOptions& opt, QString* error, const TExportStep& step)
{
    int pages = 0;
    for (const auto& s : sheets)
        pages += s.second->pageCount();
    const qint64 work = 3LL * std::max(1, pages);
    qint64 done = 0;
    std::vector<SheetPages> grids;
    grids.reserve(sheets.size());
    for (const auto& [name, layout] : sheets) {
        grids.emplace_back(*layout, opt);
        const QString limit = sheetLimit(name, grids.back());
        if (!limit.isEmpty())
            return fail(error, limit);
        done += layout->pageCount();
        if (step && !step(int(100 * done / work)))
            return fail(error, kCancelled);
    }
    auto pageDone = [&] {
        done += 2;
        return !step || step(int(std::min<qint64>(99, 100 * done / work)));
    };
    return replaceWorkbook(fileName, error, step, [&](XlsxRowWriter& w, QString* why) {
        for (size_t i = 0; i < sheets.size(); ++i)
            if (!writeSheetRows(w, sheets[i].first, grids[i], pageDone, why))
                return false;
        if (sheets.empty())
            w.beginSheet(QString(), why);
        return true;
    });
}

}  // namespace

bool TReportExport::AddSheet(XlsxBook& book, const QString& sheetName, const rpt::TLayoutResult& report,
                             const TExcelOptions& opt, const std::function<bool()>& pageDone)
{
    SheetPages pages(report, opt);
    XlsxSheet sheet = pages.setup(sheetName);
    auto addFormat = [&book](const XlsxFormat& f) { return book.addFormat(f); };
    int base = 0;
    for (size_t i = 0; i < size_t(pages.pageCount()); ++i) {
        SheetPages::Page page = pages.page(i, addFormat);
        if (i > 0)
            sheet.rowBreaks << base;
        for (size_t r = 0; r < page.rowHeights.size(); ++r)
            sheet.rowHeights[base + int(r)] = page.rowHeights[r];
        for (XlsxCell& c : page.cells) {
            c.row += base;
            sheet.cells.push_back(std::move(c));
        }
        for (const XlsxMerge& m : page.merges)
            sheet.merges.append({base + m.firstRow, m.firstCol, base + m.lastRow, m.lastCol});
        base += int(page.rowHeights.size());
        if (pageDone && !pageDone())
            return false;
    }
    book.sheets.append(std::move(sheet));
    return true;
}

rpt::TPageStep TReportExport::PageSteps(int pages, const TExportStep& step)
{
    if (!step)
        return {};
    auto done = std::make_shared<int>(0);
    return [done, pages, step] { return step(int(100LL * ++*done / std::max(1, pages))); };
}

bool TReportExport::WriteMergedWorkbook(const TOutputJob& job, const QString& fileName, const TExcelOptions& opt,
                                        QString* error, const TExportStep& step)
{
    const QStringList names = ExportNames(job);
    std::vector<std::pair<QString, const rpt::TLayoutResult*>> sheets;
    for (size_t i = 0; i < job.reports.size(); ++i)
        sheets.emplace_back(names[int(i)], job.reports[i].layout.get());
    return writeBook(sheets, fileName, opt, error, step);
}

bool TReportExport::WriteWorkbook(const TJobReport& report, const QString& fileName, const TExcelOptions& opt,
                                  QString* error, const TExportStep& step)
{
    return writeBook({{SheetTitle(ReplaceSheetname(report.entry.name)), report.layout.get()}}, fileName, opt, error,
                     step);
}

bool TReportExport::WriteWorkbookFolder(const TOutputJob& job, const QString& folder, const TExcelOptions& opt,
                                        QString* error, const TExportStep& step)
{
    if (!QDir().mkpath(folder))
        return fail(error, QStringLiteral("无法创建文件夹：") + folder);
    const QStringList names = ExportNames(job);
    const int n = int(job.reports.size());
    for (int i = 0; i < n; ++i) {
        // Each workbook its share of the progress.
        TExportStep part;
        if (step)
            part = [&step, i, n](int percent) { return step((100 * i + percent) / n); };
        if (!writeBook({{SheetTitle(names[i]), job.reports[size_t(i)].layout.get()}},
                       folder + QLatin1Char('/') + names[i] + QStringLiteral(".xlsx"), opt, error, part))
            return false;
    }
    return true;
}

bool TReportExport::WriteWord(const TOutputJob& job, const QString& fileName, QString* error,
                              const TExportStep& step)
{
    return rpt::WriteRtf(job.layouts(), fileName, error, PageSteps(job.AllPage, step));
}

namespace {

// A PDF page is at most 200 inches a side (14,400 units): readers refuse a larger one, so such a
// report is refused before the file is begun.
QString pdfLimit(const TOutputJob& job)
{
    constexpr double kMaxPdfSideMm = 200 * 25.4;
    for (const TJobReport& r : job.reports)
        for (const rpt::TLayoutPage& p : r.layout->pages)
            if (std::max(p.widthMm, p.heightMm) > kMaxPdfSideMm)
                return QStringLiteral("报表“%1”的纸张 %2×%3 毫米超过了 PDF 页面每边最多 %4 毫米（200 英寸）的限制，未导出。")
                    .arg(r.entry.name)
                    .arg(p.widthMm, 0, 'f', 0)
                    .arg(p.heightMm, 0, 'f', 0)
                    .arg(kMaxPdfSideMm, 0, 'f', 0);
    return {};
}

}  // namespace

bool TReportExport::WritePdf(const TOutputJob& job, const QString& fileName, QString* error,
                             const TExportStep& step)
{
    if (const QString limit = pdfLimit(job); !limit.isEmpty())
        return fail(error, limit);
    return rpt::TReportRenderer::WritePdf(job.layouts(), fileName, error, PageSteps(job.AllPage, step));
}

bool TReportExport::WritePdf(TStreamedJob& job, const QString& fileName, QString* error, const TExportStep& step)
{
    if (const QString limit = pdfLimit(job.job()); !limit.isEmpty())
        return fail(error, limit);
    auto pages = [&job](const std::function<bool(const rpt::TLayoutPage&)>& take) {
        for (size_t i = 0; i < job.job().reports.size(); ++i)
            if (!job.layOut(i, take))
                return false;
        return true;
    };
    return rpt::TReportRenderer::WritePdf(pages, fileName, error, PageSteps(job.job().AllPage, step));
}

bool TReportExport::WriteWorkbook(TStreamedJob& job, const QString& fileName, const TExcelOptions& opt,
                                  QString* error, const TExportStep& step)
{
    if (job.empty())
        return fail(error, QStringLiteral("没有可输出的报表"));
    const TJobReport& report = job.job().reports.front();
    const QString name = SheetTitle(ReplaceSheetname(report.entry.name));
    // The columns of every page first (the first third of the progress), as from a laid-out
    // report; then the report is laid out again and its rows written as its pages come.
    const qint64 work = 3LL * std::max(1, report.layout->pageCount());
    qint64 done = 0;
    auto stepOn = [&](qint64 by) {
        done += by;
        return !step || step(int(std::min<qint64>(99, 100 * done / work)));
    };
    std::vector<double> edges;
    if (!job.layOut(0, [&](const rpt::TLayoutPage& p) {
            rpt::AddColumnEdges(p, edges);
            return stepOn(1);
        }))
        return fail(error, kCancelled);
    SheetPages grid(*report.layout, rpt::GridLines(std::move(edges)), opt);
    if (const QString limit = sheetLimit(name, grid); !limit.isEmpty())
        return fail(error, limit);
    return replaceWorkbook(fileName, error, step, [&](XlsxRowWriter& w, QString* why) {
        SheetWriter sheet(w, name, grid);
        if (!sheet.begin(why))
            return false;
        bool written = true;
        const bool all = job.layOut(0, [&](const rpt::TLayoutPage& p) {
            written = sheet.add(p, why);
            return written && stepOn(2);
        });
        if (!written)
            return false;
        if (!all)
            return fail(why, kCancelled);
        sheet.end();
        return true;
    });
}
