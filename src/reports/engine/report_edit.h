#pragma once
// Editing operations on the template model for the designer, QtCore only so that they are tested
// without windows. Row and column edits keep the cells and bands consistent: what lies behind an
// inserted row or column moves, a span or band across it grows; deleting removes the cells that
// start in the deleted range and lie wholly inside it, shortens the spans and bands that cross it,
// and drops bands left without rows. Every operation is linear in the cells and bands of a page.

#include "report_template.h"

namespace rpt {

void InsertRows(TReportPage& page, int at, int count = 1, double height = 20);
void DeleteRows(TReportPage& page, int at, int count = 1);
void InsertColumns(TReportPage& page, int at, int count = 1, double width = 80);
void DeleteColumns(TReportPage& page, int at, int count = 1);

// The cell covering (row, col) (its top-left or inside its span), or nullptr.
TCell* CoveringCell(TReportPage& page, int row, int col);
// The cell covering (row, col); a new 1x1 cell there when none does.
TCell& CellFor(TReportPage& page, int row, int col);

// One cell over the rectangle: the first cell with text in reading order keeps its text and
// settings, the others inside are removed. Refused (false, reason) when a span reaches outside.
bool MergeCells(TReportPage& page, int r0, int c0, int r1, int c1, QString* error);
// Back to 1x1 cells: the cell keeps its text at its top-left.
void SplitCell(TReportPage& page, int row, int col);

// A new A4 portrait page with a small grid and no bands.
TReportPage NewPage(const QString& name, int rows = 5, int cols = 4);
// base, or base followed by 2, 3 ... when a page (any case) already has that name.
QString UniquePageName(const TReportTemplate& report, const QString& base);
// Orientation with the paper turned to match (width and height swapped when needed).
void SetOrientation(TReportPage& page, TOrientation o);

}  // namespace rpt
