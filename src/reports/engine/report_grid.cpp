#include "report_grid.h"

#include <algorithm>
#include <cmath>

namespace rpt {

namespace {

constexpr double kTolerance = 0.5;

std::vector<double> lines(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::vector<double> out;
    for (double x : v)
        if (out.empty() || x - out.back() > kTolerance) out.push_back(x);
    return out;
}

// Index of the line nearest to x.
int lineAt(const std::vector<double>& l, double x)
{
    auto it = std::lower_bound(l.begin(), l.end(), x);
    if (it == l.end()) return int(l.size()) - 1;
    int i = int(it - l.begin());
    if (i > 0 && std::abs(l[size_t(i) - 1] - x) < std::abs(*it - x)) --i;
    return i;
}

bool hasText(const TLayoutBox& b) { return !b.text.trimmed().isEmpty(); }

}  // namespace

void AddColumnEdges(const TLayoutPage& page, std::vector<double>& edges)
{
    const size_t known = edges.size();
    for (const TLayoutBox& b : page.boxes()) {
        if (b.rect.width() <= 0 || b.rect.height() <= 0) continue;
        edges.push_back(b.rect.left());
        edges.push_back(b.rect.right());
    }
    // Equal edges make the same lines as one of them: a report's thousands of pages repeat the
    // few edges of its template's columns.
    std::sort(edges.begin() + std::ptrdiff_t(known), edges.end());
    std::inplace_merge(edges.begin(), edges.begin() + std::ptrdiff_t(known), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
}

std::vector<double> GridLines(std::vector<double> edges) { return lines(std::move(edges)); }

TGridPage MakeGridPage(const TLayoutPage& page, const std::vector<double>& colLines)
{
    const int cols = colLines.empty() ? 0 : int(colLines.size()) - 1;
    TGridPage gp;
    std::vector<double> ys;
    for (const TLayoutBox& b : page.boxes()) {
        if (b.rect.width() <= 0 || b.rect.height() <= 0) continue;
        ys.push_back(b.rect.top());
        ys.push_back(b.rect.bottom());
    }
    gp.rowLines = lines(std::move(ys));
    const int rows = gp.rowCount();
    std::vector<char> taken(size_t(std::max(0, rows)) * size_t(std::max(0, cols)), 0);
    auto at = [&](int r, int c) -> char& { return taken[size_t(r) * size_t(cols) + size_t(c)]; };

    std::vector<const TLayoutBox*> order;
    for (const TLayoutBox& b : page.boxes())
        if (hasText(b)) order.push_back(&b);
    for (const TLayoutBox& b : page.boxes())
        if (!hasText(b)) order.push_back(&b);
    for (const TLayoutBox* b : order) {
        if (b->rect.width() <= 0 || b->rect.height() <= 0 || rows <= 0 || cols <= 0) continue;
        const int r0 = lineAt(gp.rowLines, b->rect.top()), r1 = lineAt(gp.rowLines, b->rect.bottom());
        const int c0 = lineAt(colLines, b->rect.left()), c1 = lineAt(colLines, b->rect.right());
        if (r1 <= r0 || c1 <= c0) continue;
        bool free = true;
        for (int r = r0; r < r1 && free; ++r)
            for (int c = c0; c < c1 && free; ++c)
                if (at(r, c)) free = false;
        TGridCell cell{r0, c0, r1 - r0, c1 - c0, b};
        if (!free) {
            if (!hasText(*b) || at(r0, c0)) continue;
            cell.rowSpan = cell.colSpan = 1;
        }
        for (int r = cell.row; r < cell.row + cell.rowSpan; ++r)
            for (int c = cell.col; c < cell.col + cell.colSpan; ++c) at(r, c) = 1;
        gp.cells.push_back(cell);
    }
    std::sort(gp.cells.begin(), gp.cells.end(), [](const TGridCell& a, const TGridCell& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    return gp;
}

TGrid MakeGrid(const std::vector<const TLayoutPage*>& pages)
{
    TGrid g;
    std::vector<double> edges;
    for (const TLayoutPage* p : pages) AddColumnEdges(*p, edges);
    g.colLines = GridLines(std::move(edges));
    for (const TLayoutPage* p : pages) g.pages.push_back(MakeGridPage(*p, g.colLines));
    return g;
}

}  // namespace rpt
