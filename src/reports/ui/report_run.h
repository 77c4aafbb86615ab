#pragma once
// From a stored template to laid-out pages: load the blob, prepare it (signature rows, paper,
// report tables), put in the page numbers, lay it out. Any failure gives no pages and says why,
// so a preview never shows the previous report in place of this one.

#include "report_layout.h"
#include "report_prepare.h"

#include <QByteArray>
#include <QString>
#include <memory>

struct TReportRunResult {
    std::shared_ptr<const rpt::TLayoutResult> layout;  // null on failure
    QString error;                                     // why there are no pages
    QStringList problems;                              // laid out, but with these faults
    bool ok() const { return layout != nullptr; }
};

class TReportRun {
public:
    // PageNo / sta_page: the project's 页码设置 and 开始页码; pageOffset: pages of the job before
    // this report.
    static TReportRunResult Run(const QByteArray& blob, TPrepareContext& ctx, const QString& PageNo, int sta_page,
                                int pageOffset = 0);
};
