#pragma once
// The one painter of laid-out pages: the preview, QPrinter and QPdfWriter all draw through it, with
// the same font mapping the layout measured with.

#include "report_layout.h"

#include <QFont>
#include <QString>
#include <functional>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QPaintDevice;

namespace rpt {

// 宋体, 仿宋 and 楷体 map to AR PL UMing, 黑体 to WenQuanYi Zen Hei (their text layer in PDF keeps
// 页 and 工 as themselves); other names are used as they are. One mapping for measuring and drawing.
QString ReportFontFamily(const QString& family);
QFont ReportFont(const TFontSpec& spec);
// The device that layout measures text on: 96 dots per inch, like the report pixel.
QPaintDevice* ReportMeasureDevice();

// Called by the writers after each page they output: false stops the output (the user cancelled),
// and the writer then fails as if the device had refused, leaving no partial file.
using TPageStep = std::function<bool()>;

class TReportRenderer {
public:
    // Draws one page with its top-left at the painter's origin; scale is device pixels per report
    // pixel (the preview's zoom, or the device resolution / 96).
    static void PaintPage(QPainter& painter, const TLayoutPage& page, double scale);

    // One job: the reports one after another, every page with its own paper and orientation.
    // Works on QPrinter and QPdfWriter alike. False with the reason when the device refuses.
    // Each page's boxes are let go once it is drawn (TLayoutPage::releaseBoxes).
    static bool Print(QPagedPaintDevice& device, const std::vector<const TLayoutResult*>& reports,
                      QString* error, const TPageStep& step = {});

    // A PDF of the job. All or nothing: written to a temporary file beside the target and renamed
    // over it only when complete; on failure the target stays as it was.
    static bool WritePdf(const std::vector<const TLayoutResult*>& reports, const QString& fileName,
                         QString* error, const TPageStep& step = {});
};

}  // namespace rpt
