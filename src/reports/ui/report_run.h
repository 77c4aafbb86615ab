#pragma once
// From a stored template to laid-out pages: load the blob, prepare it (signature rows, paper,
// report tables), put in the page numbers, lay it out. Any failure gives no pages and says why,
// so a preview never shows the previous report in place of this one.

#include "report_layout.h"
#include "report_prepare.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

struct TReportRunResult {
    std::shared_ptr<const rpt::TLayoutResult> layout;  // null on failure
    QString error;                                     // why there are no pages
    QStringList problems;                              // laid out, but with these faults
    bool ok() const { return layout != nullptr; }
};

class TReportRun {
public:
    // The first pages of a long report, laid out before the rest: exactly those of the whole
    // report, except that a page text showing the number of pages leaves it out where it is not
    // known yet.
    using TFirstPages = std::function<void(std::shared_ptr<const rpt::TLayoutResult>)>;
    // How many pages firstPages gets: enough to fill a preview in any of its zoom modes.
    static constexpr int kFirstPages = 3;
    // How many bills a builder that can build the first bills alone builds for them
    // (TPrepareContext::headBills): 50, many more than three pages take; 0 builds the whole
    // first (tests).
    static int HeadBills();
    static void SetHeadBills(int bills);

    // PageNo / sta_page: the project's 页码设置 and 开始页码; pageOffset: pages of the job before
    // this report. firstPages, when given, is called with the first pages of a report that has
    // more, before the rest is laid out (a preview shows them while it waits); for a report whose
    // data is built, before the rest is built, from the data of its first bills. With
    // firstPagesOnly, a report that has more pages than those stops there: the result holds the
    // first pages (truncated), and neither the rest of its data nor its pages are made.
    static TReportRunResult Run(const QByteArray& blob, TPrepareContext& ctx, const QString& PageNo, int sta_page,
                                int pageOffset = 0, const TFirstPages& firstPages = {}, bool firstPagesOnly = false);
};
