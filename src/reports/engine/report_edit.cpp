#include "report_edit.h"

#include <algorithm>

namespace rpt {

namespace {

// Moves a span [first, first+len) for an insertion of count at `at`.
void insertInto(int& first, int& len, int at, int count)
{
    if (first >= at)
        first += count;
    else if (first + len > at)
        len += count;
}

// The span [first, first+len) after deleting [at, at+count); false when nothing is left.
bool deleteFrom(int& first, int& len, int at, int count)
{
    const int end = first + len, dEnd = at + count;
    const int keepBefore = std::max(0, std::min(end, at) - first);
    const int keepAfter = std::max(0, end - std::max(first, dEnd));
    if (keepBefore + keepAfter == 0)
        return false;
    if (first >= dEnd)
        first -= count;
    else if (first >= at)
        first = at;
    len = keepBefore + keepAfter;
    return true;
}

}  // namespace

void InsertRows(TReportPage& page, int at, int count, double height)
{
    at = std::clamp(at, 0, int(page.rows.size()));
    page.rows.insert(page.rows.begin() + at, size_t(count), TRowSpec{height, false});
    for (TCell& c : page.cells)
        insertInto(c.row, c.rowSpan, at, count);
    for (TBand& b : page.bands) {
        int len = b.lastRow - b.firstRow + 1;
        // A row inserted directly behind a band's last row does not join it.
        insertInto(b.firstRow, len, at, count);
        b.lastRow = b.firstRow + len - 1;
    }
}

void DeleteRows(TReportPage& page, int at, int count)
{
    if (at < 0 || count <= 0 || at >= int(page.rows.size()))
        return;
    count = std::min(count, int(page.rows.size()) - at);
    page.rows.erase(page.rows.begin() + at, page.rows.begin() + at + count);
    std::vector<TCell> cells;
    for (TCell c : page.cells)
        if (deleteFrom(c.row, c.rowSpan, at, count))
            cells.push_back(c);
    page.cells = std::move(cells);
    std::vector<TBand> bands;
    for (TBand b : page.bands) {
        int len = b.lastRow - b.firstRow + 1;
        if (!deleteFrom(b.firstRow, len, at, count))
            continue;
        b.lastRow = b.firstRow + len - 1;
        bands.push_back(b);
    }
    page.bands = std::move(bands);
}

void InsertColumns(TReportPage& page, int at, int count, double width)
{
    at = std::clamp(at, 0, int(page.columnWidths.size()));
    page.columnWidths.insert(page.columnWidths.begin() + at, size_t(count), width);
    for (TCell& c : page.cells)
        insertInto(c.col, c.colSpan, at, count);
}

void DeleteColumns(TReportPage& page, int at, int count)
{
    if (at < 0 || count <= 0 || at >= int(page.columnWidths.size()))
        return;
    count = std::min(count, int(page.columnWidths.size()) - at);
    page.columnWidths.erase(page.columnWidths.begin() + at, page.columnWidths.begin() + at + count);
    std::vector<TCell> cells;
    for (TCell c : page.cells)
        if (deleteFrom(c.col, c.colSpan, at, count))
            cells.push_back(c);
    page.cells = std::move(cells);
}

TCell* CoveringCell(TReportPage& page, int row, int col)
{
    for (TCell& c : page.cells)
        if (row >= c.row && row < c.row + c.rowSpan && col >= c.col && col < c.col + c.colSpan)
            return &c;
    return nullptr;
}

TCell& CellFor(TReportPage& page, int row, int col)
{
    if (TCell* c = CoveringCell(page, row, col))
        return *c;
    TCell c;
    c.row = row;
    c.col = col;
    page.cells.push_back(c);
    return page.cells.back();
}

bool MergeCells(TReportPage& page, int r0, int c0, int r1, int c1, QString* error)
{
    if (r0 > r1) std::swap(r0, r1);
    if (c0 > c1) std::swap(c0, c1);
    if (r0 < 0 || c0 < 0 || r1 >= int(page.rows.size()) || c1 >= int(page.columnWidths.size())) {
        if (error) *error = QStringLiteral("合并的范围超出表格");
        return false;
    }
    std::vector<size_t> inside;
    for (size_t i = 0; i < page.cells.size(); ++i) {
        const TCell& c = page.cells[i];
        const bool overlaps = c.row <= r1 && c.row + c.rowSpan - 1 >= r0 && c.col <= c1 && c.col + c.colSpan - 1 >= c0;
        if (!overlaps) continue;
        const bool within = c.row >= r0 && c.row + c.rowSpan - 1 <= r1 && c.col >= c0 && c.col + c.colSpan - 1 <= c1;
        if (!within) {
            if (error) *error = QStringLiteral("合并的范围与已合并的单元格(%1,%2)交叉").arg(c.row + 1).arg(c.col + 1);
            return false;
        }
        inside.push_back(i);
    }
    std::sort(inside.begin(), inside.end(), [&](size_t a, size_t b) {
        const TCell &x = page.cells[a], &y = page.cells[b];
        return x.row != y.row ? x.row < y.row : x.col < y.col;
    });
    TCell keep;
    bool found = false;
    for (size_t i : inside)
        if (!page.cells[i].text.isEmpty()) {
            keep = page.cells[i];
            found = true;
            break;
        }
    if (!found && !inside.empty()) keep = page.cells[inside.front()];
    keep.row = r0;
    keep.col = c0;
    keep.rowSpan = r1 - r0 + 1;
    keep.colSpan = c1 - c0 + 1;
    std::vector<TCell> cells;
    for (size_t i = 0; i < page.cells.size(); ++i)
        if (std::find(inside.begin(), inside.end(), i) == inside.end()) cells.push_back(page.cells[i]);
    cells.push_back(keep);
    page.cells = std::move(cells);
    return true;
}

void SplitCell(TReportPage& page, int row, int col)
{
    if (TCell* c = CoveringCell(page, row, col)) {
        c->rowSpan = 1;
        c->colSpan = 1;
    }
}

TReportPage NewPage(const QString& name, int rows, int cols)
{
    TReportPage p;
    p.name = name;
    p.columnWidths.assign(size_t(cols), 150);
    p.rows.assign(size_t(rows), TRowSpec{});
    return p;
}

QString UniquePageName(const TReportTemplate& report, const QString& base)
{
    if (!report.page(base)) return base;
    for (int k = 2;; ++k) {
        const QString n = base + QString::number(k);
        if (!report.page(n)) return n;
    }
}

void SetOrientation(TReportPage& page, TOrientation o)
{
    page.orientation = o;
    const double a = std::min(page.paperWidthMm, page.paperHeightMm), b = std::max(page.paperWidthMm, page.paperHeightMm);
    page.paperWidthMm = o == TOrientation::Landscape ? b : a;
    page.paperHeightMm = o == TOrientation::Landscape ? a : b;
}

}  // namespace rpt
