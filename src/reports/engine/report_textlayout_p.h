#pragma once
// One way of setting a box's text, shared by the layout (measuring growing rows) and the painter
// (drawing), so that what was measured is what is drawn.

#include "report_template.h"

#include <QTextLayout>
#include <utility>
#include <vector>

namespace rpt {

// Inner space between a box's edge and its text, report pixels.
constexpr double kTextPadX = 2.0;
constexpr double kTextPadY = 1.0;

// The text as the layout breaks it: a break allowed after each '+' of quota codes joined by '+'
// ("2-1-1-3+2-1-1-4*5" may end a line after "+", never inside a code). The text kept in boxes,
// exports and copies stays as given. *map (when given) takes each index of text (and its end) to
// its index in the result.
QString CodeBreaks(const QString& text, std::vector<int>* map = nullptr);

// Lays text (line breaks as '\n') out into lines no wider than width (when wrap, with the
// breaks of CodeBreaks) on the 96-dpi measuring device; returns the height of all lines.
double SetUpTextLayout(QTextLayout& layout, const QString& text, const TFontSpec& font, double width, bool wrap,
                       THAlign align = THAlign::Left, const std::vector<std::pair<int, int>>& underlines = {});

}  // namespace rpt
