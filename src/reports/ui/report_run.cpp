#include "report_run.h"

#include "report_data_module.h"

TReportRunResult TReportRun::Run(const QByteArray& blob, TPrepareContext& ctx, const QString& PageNo, int sta_page,
                                 int pageOffset)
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
    if (TReportPrepare::HasPagePlaceholder(t)) {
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
    auto result = std::make_shared<rpt::TLayoutResult>(rpt::LayOutReport(t, ctx.data, options));
    out.problems = result->problems;
    out.layout = std::move(result);
    return out;
}
