#include "report_run.h"

#include "db/data_file.h"
#include "report_data_module.h"

#include <algorithm>

namespace {

int headBills = 50;

// Puts the page numbers into a prepared template, with the options of its layout. A page text
// showing the number of pages that cannot make its row grow gets a mark for it, put in once the
// one layout knows the pages (both spellings of the total), so no first layout is needed to
// count them. One that can is measured with the number itself: the pages are counted first by a
// layout of their own, unless countFirst is false, when the template is left as it is and the
// answer is false.
bool numberPages(rpt::TReportTemplate& t, rpt::TLayoutOptions& options, rpt::TReportDataSource* data,
                 const QString& PageNo, int sta_page, bool countFirst)
{
    if (!TReportPrepare::HasPagePlaceholder(t))
        return true;
    const bool total = PageNo.contains(QLatin1Char('&'));
    if (total && !TReportPrepare::PageTextGrows(t)) {
        static const QString mark = QStringLiteral("\uE000\uE001\uE002");
        QString marked = PageNo;
        marked.replace(QStringLiteral("总页码"), mark);
        marked.replace(QLatin1Char('&'), mark);
        TReportPrepare::replacePage(t, marked, 0, 0, sta_page, QStringLiteral("+"));
        options.totalPagesMark = mark;
        options.totalPagesOffset = sta_page - 1;
        return true;
    }
    int pages = 0;
    if (total) {
        if (!countFirst)
            return false;
        rpt::TReportTemplate probe = t;
        TReportPrepare::replacePage(probe, PageNo, 0, 0, sta_page, QStringLiteral("+"));
        rpt::TLayoutOptions count = options;
        count.pagesOnly = true;
        pages = rpt::LayOutReport(probe, data, count).pageCount();
    }
    TReportPrepare::replacePage(t, PageNo, 0, pages, sta_page, QStringLiteral("+"));
    return true;
}

// The first pages of a long report made from the rows of its first bills, built alone before the
// whole (TPrepareContext::headBills): handed over when those rows make more pages than are shown,
// so that the pages shown are those of the whole report. True when they were.
bool firstPagesFirst(const rpt::TReportTemplate& loaded, TPrepareContext& ctx, const QString& PageNo, int sta_page,
                     int pageOffset, const TReportRun::TFirstPages& firstPages)
{
    if (headBills <= 0)
        return false;
    rpt::TReportTemplate t = loaded;
    ctx.headBills = headBills;
    ctx.headBuilt = false;
    try {
        if (ctx.data)
            ctx.data->ClearCache();
        TReportPrepare::OPenReportData(t, ctx);
    } catch (const db::Error&) {
        // The whole preparation that follows meets the fault again and says why.
        ctx.headBills = 0;
        return false;
    }
    ctx.headBills = 0;
    if (!ctx.headBuilt)
        return false;
    rpt::TLayoutOptions first;
    first.pageOffset = pageOffset;
    first.boxesOnDemand = true;
    if (!numberPages(t, first, ctx.data, PageNo, sta_page, false))
        return false;
    first.pageLimit = TReportRun::kFirstPages;
    first.totalPagesLater = std::make_shared<int>(-1);  // not known yet
    auto head = std::make_shared<rpt::TLayoutResult>(rpt::LayOutReport(t, ctx.data, first));
    if (!head->truncated)
        return false;
    firstPages(std::move(head));
    return true;
}

}  // namespace

int TReportRun::HeadBills() { return headBills; }

void TReportRun::SetHeadBills(int bills) { headBills = std::max(0, bills); }

TReportRunResult TReportRun::Run(const QByteArray& blob, TPrepareContext& ctx, const QString& PageNo, int sta_page,
                                 int pageOffset, const TFirstPages& firstPages, bool firstPagesOnly)
{
    TReportRunResult out;
    rpt::TLoadResult loaded = rpt::LoadTemplate(blob);
    if (!loaded.ok()) {
        out.error = loaded.message.isEmpty() ? QStringLiteral("报表模板为空") : loaded.message;
        return out;
    }
    rpt::TReportTemplate& t = loaded.report;
    // A report whose data is built for thousands of pages shows its first pages from the data of
    // its first bills before the whole is built.
    std::shared_ptr<const rpt::TLayoutResult> handed;
    const TFirstPages hand = [&](std::shared_ptr<const rpt::TLayoutResult> first) {
        handed = first;
        firstPages(std::move(first));
    };
    auto firstOnly = [&] {
        out.problems = handed->problems;
        out.layout = std::move(handed);
        return out;
    };
    const bool shown = firstPages && firstPagesFirst(t, ctx, PageNo, sta_page, pageOffset, hand);
    if (shown && firstPagesOnly)
        return firstOnly();
    if (ctx.data)
        ctx.data->ClearCache();
    try {
        TReportPrepare::OPenReportData(t, ctx);
    } catch (const db::Error& e) {
        out.error = QStringLiteral("准备报表数据失败：") + db::plainText(e);
        return out;
    }
    rpt::TLayoutOptions options;
    options.pageOffset = pageOffset;
    // A preview shows a few of what may be thousands of pages: they are built as they are shown.
    options.boxesOnDemand = true;
    numberPages(t, options, ctx.data, PageNo, sta_page, true);
    std::shared_ptr<rpt::TLayoutResult> result;
    if (firstPages && !shown) {
        // The first pages cost little to lay out, a long report's pagination much: they are
        // handed over first, with the total not known yet. A report that ends within them is
        // complete, total and all, and is not laid out again.
        auto total = std::make_shared<int>(-1);
        rpt::TLayoutOptions first = options;
        first.pageLimit = kFirstPages;
        first.totalPagesLater = total;
        auto head = std::make_shared<rpt::TLayoutResult>(rpt::LayOutReport(t, ctx.data, first));
        if (head->truncated) {
            hand(head);
            if (firstPagesOnly)
                return firstOnly();
        } else {
            *total = head->pageCount();
            result = std::move(head);
        }
    }
    if (!result)
        result = std::make_shared<rpt::TLayoutResult>(rpt::LayOutReport(t, ctx.data, options));
    out.problems = result->problems;
    out.layout = std::move(result);
    return out;
}
