#pragma once
// The rich-text writer of the Word export: every report of the job is a section with its paper,
// orientation and margins; every laid-out page is one table with fixed row heights and the cell
// widths of the page's grid (report_grid.h), followed by a page break (a section break where the
// paper changes or the next report begins). Merged cells are widened cells across columns and
// \clvmgf/\clvmrg down rows; borders per side, alignment, fonts (Chinese charset), underline runs
// as \ul. Every character outside ASCII is written as \uN with '?' for readers without Unicode,
// so the file is plain 7-bit text whatever the code page.

#include "report_layout.h"
#include "report_render.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace rpt {

// step: called after each page; false stops (MakeRtf then gives an empty text).
QByteArray MakeRtf(const std::vector<const TLayoutResult*>& reports, const TPageStep& step = {});

// Written to a temporary file and renamed over fileName only when complete; on failure the
// target stays as it was and *error says why. Written a page at a time, each page's boxes let go
// once written, so a long job is never held whole in memory.
bool WriteRtf(const std::vector<const TLayoutResult*>& reports, const QString& fileName, QString* error,
              const TPageStep& step = {});

}  // namespace rpt
