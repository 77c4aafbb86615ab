#include "report_run.h"

#include "report_data_module.h"

TReportRunResult TReportRun::Run(const QByteArray& blob, TPrepareContext& ctx, const QString& PageNo, int sta_page,
                                 int pageOffset, const TFirstPages& firstPages)
{
    TReportRunResult out;
    rpt::TLoadResult loaded = rpt::LoadTemplate(blob);
    if (!loaded.ok()) {
        out.error = loaded.message.isEmpty() ? QStringLiteral("报表模板为空") : loaded.message;
        return out;
    }
    rpt::TReportTemplate& t = loaded.report;
    if (ctx.data)
        ctx.data->ClearCache();
    try {
        TReportPrepare::OPenReportData(t, ctx);
    } catch (const db::Error& e) {
        out.error = QStringLiteral("准备报表数据失败：") + e.message();
        return out;
    }
    rpt::TLayoutOptions options;
    options.pageOffset = pageOffset;
    // A preview shows a few of what may be thousands of pages: they are built as they are shown.
    options.boxesOnDemand = true;
    if (TReportPrepare::HasPagePlaceholder(t) && PageNo.contains(QLatin1Char('&')) && !TReportPrepare::PageTextGrows(t)) {
        // The total goes in once the one layout knows the pages: a mark stands for it in the
        // page texts (both of its spellings), so no first layout is needed to count them. A page
        // text that can make its row grow is measured with the number itself, as below.
        static const QString mark = QStringLiteral("\uE000\uE001\uE002");
        QString marked = PageNo;
        marked.replace(QStringLiteral("总页码"), mark);
        marked.replace(QLatin1Char('&'), mark);
        TReportPrepare::replacePage(t, marked, 0, 0, sta_page, QStringLiteral("+"));
        options.totalPagesMark = mark;
        options.totalPagesOffset = sta_page - 1;
    } else if (TReportPrepare::HasPagePlaceholder(t)) {
        int total = 0;
        if (PageNo.contains(QLatin1Char('&'))) {
            // The total number of pages is known only after a first layout.
            rpt::TReportTemplate probe = t;
            TReportPrepare::replacePage(probe, PageNo, 0, 0, sta_page, QStringLiteral("+"));
            rpt::TLayoutOptions count = options;
            count.pagesOnly = true;
            total = rpt::LayOutReport(probe, ctx.data, count).pageCount();
        }
        TReportPrepare::replacePage(t, PageNo, 0, total, sta_page, QStringLiteral("+"));
    }
    std::shared_ptr<rpt::TLayoutResult> result;
    if (firstPages) {
        // The first pages cost little to lay out, a long report's pagination much: they are
        // handed over first, with the total not known yet. A report that ends within them is
        // complete, total and all, and is not laid out again.
        auto total = std::make_shared<int>(-1);
        rpt::TLayoutOptions first = options;
        first.pageLimit = kFirstPages;
        first.totalPagesLater = total;
        auto head = std::make_shared<rpt::TLayoutResult>(rpt::LayOutReport(t, ctx.data, first));
        if (head->truncated) {
            firstPages(head);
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
