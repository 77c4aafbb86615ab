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

// What hands the pages of a job to a writer one at a time, in order: calls take with each page
// (its boxes held for the call) and stops with false as soon as take returns false. Laid-out
// reports give their pages; a streamed job lays its reports out as it hands the pages over.
using TPageProducer = std::function<bool(const std::function<bool(const TLayoutPage&)>& take)>;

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

    // The same from pages handed over one at a time.
    static TPageProducer PagesOf(const std::vector<const TLayoutResult*>& reports);
    static bool Print(QPagedPaintDevice& device, const TPageProducer& pages, QString* error,
                      const TPageStep& step = {});
    static bool WritePdf(const TPageProducer& pages, const QString& fileName, QString* error,
                         const TPageStep& step = {});
};

}  // namespace rpt
