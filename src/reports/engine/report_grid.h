#pragma once
// Laid-out pages back on a grid, for the writers whose documents are tables (workbooks, rich
// text): every distinct left or right edge of a box is a column line, every distinct top or bottom
// edge of a box on a page a row line; each box becomes one cell spanning the lines it covers.
//
// Boxes of a grid report meet on shared edges, so the grid is the template's own grid with its
// data rows repeated. Edges closer than half a report pixel are one line. Overlapping boxes
// (a sub-report's frame around its signature grid) cannot both be cells: boxes with text are
// placed first, a later box that would overlap a placed one is left out when it has no text and
// otherwise keeps only its top-left cell. Cost: sorting the edges, then one pass over the boxes
// and the cells they cover.

#include "report_layout.h"

#include <vector>

namespace rpt {

struct TGridCell {
    int row = 0, col = 0;
    int rowSpan = 1, colSpan = 1;
    const TLayoutBox* box = nullptr;
};

struct TGridPage {
    std::vector<double> rowLines;  // report pixels from the paper's top, ascending
    std::vector<TGridCell> cells;  // in the order of their top-left (row, then column)
    int rowCount() const { return rowLines.empty() ? 0 : int(rowLines.size()) - 1; }
};

struct TGrid {
    std::vector<double> colLines;  // report pixels from the paper's left, shared by all pages
    std::vector<TGridPage> pages;
    int colCount() const { return colLines.empty() ? 0 : int(colLines.size()) - 1; }
};

// One grid over the given pages (all pages share the column lines). The boxes are referenced,
// not copied: the pages must outlive the grid.
TGrid MakeGrid(const std::vector<const TLayoutPage*>& pages);

// The same grid made a page at a time, for a writer that lets each page's boxes go once written:
// the column lines are GridLines of the edges AddColumnEdges gathered from every page, and each
// page's grid is MakeGridPage with them (its cells reference the page's boxes while it holds them).
void AddColumnEdges(const TLayoutPage& page, std::vector<double>& edges);
std::vector<double> GridLines(std::vector<double> edges);
TGridPage MakeGridPage(const TLayoutPage& page, const std::vector<double>& colLines);

}  // namespace rpt
