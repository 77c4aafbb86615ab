#include "report_export.h"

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

bool TReportExport::AddSheet(XlsxBook& book, const QString& sheetName, const rpt::TLayoutResult& report,
                             const TExcelOptions& opt, const std::function<bool()>& pageDone)
{
    XlsxSheet sheet;
    sheet.name = sheetName;
    sheet.hideGridlines = true;
    // The grid of the pages, made a page at a time so that only one page's boxes are held: the
    // column lines shared by every page first, then each page on them, its boxes let go once its
    // cells are in the sheet.
    std::vector<double> edges;
    for (const rpt::TLayoutPage& p : report.pages) {
        rpt::AddColumnEdges(p, edges);
        p.releaseBoxes();
    }
    const std::vector<double> colLines = rpt::GridLines(std::move(edges));
    const int colCount = colLines.empty() ? 0 : int(colLines.size()) - 1;
    for (int c = 0; c < colCount; ++c) {
        const double px = colLines[size_t(c) + 1] - colLines[size_t(c)];
        // A column of w characters is 7w + 5 pixels wide in the default font.
        sheet.columnWidths[c] = px >= 12 ? (px - 5) / 7.0 : px / 12.0;
    }
    // The format of a cell follows from its box's style and how its value is written: found once
    // per style, not by comparing with every format of the book for each of millions of cells.
    std::map<std::tuple<const rpt::TBoxStyle*, bool, bool>, int> formatOf;
    int base = 0;
    for (size_t i = 0; i < report.pages.size(); ++i) {
        const rpt::TGridPage gp = rpt::MakeGridPage(report.pages[i], colLines);
        if (i > 0)
            sheet.rowBreaks << base;
        for (int r = 0; r < gp.rowCount(); ++r)
            sheet.rowHeights[base + r] = (gp.rowLines[size_t(r) + 1] - gp.rowLines[size_t(r)]) * 0.75;
        for (const rpt::TGridCell& gc : gp.cells) {
            const rpt::TLayoutBox& b = *gc.box;
            const TCellValue v = CellValue(b, opt);
            const auto key = std::make_tuple(b.style.get(), v.wrap, v.number);
            auto known = formatOf.find(key);
            if (known == formatOf.end()) {
                XlsxFormat f;
                f.fontName = b.style->font.family;
                f.fontSize = b.style->font.pointSize;
                f.bold = b.style->font.bold;
                f.italic = b.style->font.italic;
                f.underline = b.style->font.underline;
                f.hAlign = b.style->hAlign == rpt::THAlign::Center ? QStringLiteral("center")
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
                known = formatOf.emplace(key, book.addFormat(f)).first;
            }
            const int fmt = known->second;
            const int row = base + gc.row;
            if (v.number) {
                sheet.setNumber(row, gc.col, v.value, fmt);
            } else {
                XlsxCell& cell = sheet.setText(row, gc.col, v.text, fmt);
                if (!v.blank)
                    cell.runs = underlineRuns(b, opt, v.text);
            }
            if (gc.rowSpan > 1 || gc.colSpan > 1)
                sheet.merges.append({row, gc.col, row + gc.rowSpan - 1, gc.col + gc.colSpan - 1});
        }
        base += gp.rowCount();
        report.pages[i].releaseBoxes();
        if (pageDone && !pageDone())
            return false;
    }
    if (!report.pages.empty()) {
        const rpt::TLayoutPage& p = report.pages.front();
        sheet.landscape = p.widthMm > p.heightMm;
        sheet.paper = paperCode(p.widthMm, p.heightMm);
        sheet.marginLeft = p.marginLeftMm / 25.4;
        sheet.marginRight = p.marginRightMm / 25.4;
        sheet.marginTop = p.marginTopMm / 25.4;
        sheet.marginBottom = p.marginBottomMm / 25.4;
        // The preview's pages across: the grid is as wide as one page, so it prints one page wide
        // whatever the spreadsheet program makes of the column widths.
        sheet.fitToWidth = 1;
    }
    book.sheets.append(std::move(sheet));
    return true;
}

namespace {

const QString kCancelled = QStringLiteral("输出已取消");

// A workbook of reports: the sheets are made page by page (the first half of the progress), then
// the file is written cell by cell (the second half).
bool writeBook(const std::vector<std::pair<QString, const rpt::TLayoutResult*>>& sheets, const QString& fileName,
               const TExcelOptions& opt, QString* error, const TExportStep& step)
{
    int pages = 0;
    for (const auto& s : sheets)
        pages += s.second->pageCount();
    XlsxBook book;
    int done = 0;
    auto pageDone = [&] { return !step || step(int(50LL * ++done / std::max(1, pages))); };
    for (const auto& [name, layout] : sheets)
        if (!TReportExport::AddSheet(book, name, *layout, opt, pageDone))
            return fail(error, kCancelled);
    XlsxWriteOptions w;
    if (step)
        w.step = [&step](qint64 cells, qint64 all) { return step(50 + int(50 * cells / std::max<qint64>(1, all))); };
    if (!TXlsx::WriteBook(book, fileName, w, error))
        return false;
    if (step)
        step(100);  // the file is in place: too late to cancel
    return true;
}

}  // namespace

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

bool TReportExport::WritePdf(const TOutputJob& job, const QString& fileName, QString* error,
                             const TExportStep& step)
{
    return rpt::TReportRenderer::WritePdf(job.layouts(), fileName, error, PageSteps(job.AllPage, step));
}
