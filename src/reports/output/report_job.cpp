#include "report_job.h"

#include "db/data_file.h"
#include "report_data_module.h"
#include "report_tree.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

TOutputJob::~TOutputJob()
{
    if (reports.empty())
        return;
    reports.clear();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

std::vector<const rpt::TLayoutResult*> TOutputJob::layouts() const
{
    std::vector<const rpt::TLayoutResult*> out;
    for (const TJobReport& r : reports)
        out.push_back(r.layout.get());
    return out;
}

QString TOutputJob::summary() const
{
    QStringList lines;
    if (!failures.isEmpty())
        lines << QStringLiteral("以下报表未能输出：") << failures;
    QStringList faults;
    for (const TJobReport& r : reports)
        for (const QString& p : r.problems)
            faults << r.entry.name + QStringLiteral("：") + p;
    if (!faults.isEmpty())
        lines << QStringLiteral("报表中有无法显示的内容：") << faults;
    return lines.join(QLatin1Char('\n'));
}

std::vector<TJobEntry> TReportJob::Collect(const TTreeList& tree, int Sel)
{
    std::vector<TJobEntry> out;
    auto entry = [](const TTreeNode* n) {
        return TJobEntry{n->text(QStringLiteral("ID")), n->text(QStringLiteral("报表名称")), n->absoluteIndex()};
    };
    if (Sel == 0) {
        if (const TTreeNode* n = tree.focused(); n && Treport::IsReport(n))
            out.push_back(entry(n));
        return out;
    }
    for (const TTreeNode* n : tree.rows())
        if (Treport::IsReport(n) && n->text(QStringLiteral("CHK")) == QLatin1String("Y"))
            out.push_back(entry(n));
    return out;
}

namespace {

struct Work {
    TJobReport r;
    bool counted = false;  // laid out to count its pages only: numbered and laid out at the end
    // A streamed job: how the report is laid out again, and the total its page texts show.
    rpt::TLayoutOptions options;
    std::shared_ptr<int> total;
};

bool wantsTotal(const QString& PageNo)
{
    return PageNo.contains(QLatin1Char('&')) || PageNo.contains(QStringLiteral("总页码"));
}

// The report laid out: with boxes on demand for a job written from its layouts; counted only for
// a streamed job, which keeps the options to lay it out again as it is written.
void layOut(Work& w, TPrepareContext& ctx, rpt::TLayoutOptions options, bool streamed)
{
    if (ctx.data)
        ctx.data->ClearCache();
    if (streamed) {
        w.options = options;
        options.pagesOnly = true;
        w.total = std::make_shared<int>(0);
    } else {
        // The pages' boxes are built as a writer asks for them, from what the layout kept.
        options.boxesOnDemand = true;
    }
    auto result = std::make_shared<rpt::TLayoutResult>(rpt::LayOutReport(w.r.report, ctx.data, options));
    w.r.problems = result->problems;
    if (w.total)
        *w.total = result->pageCount();
    w.r.layout = std::move(result);
}

TOutputJob assemble(const std::vector<TJobEntry>& entries, int Sel, const TReportJob::TReadTemplate& read,
                    TPrepareContext& ctx, const TJobSettings& settings, bool perWorkbook, bool streamed,
                    std::vector<Work>* kept)
{
    TOutputJob job;
    std::vector<Work> works;
    const QString plus = QStringLiteral("+");
    const bool continuous = Sel == 1 && settings.continuous;
    // The number of pages of the whole job, known once the last report is laid out: the page
    // texts of a continuous job hold a mark for it that is resolved when the pages are drawn.
    auto jobTotal = std::make_shared<int>(0);
    static const QString mark = QStringLiteral("\uE000\uE001\uE002");
    for (const TJobEntry& e : entries) {
        auto failed = [&](const QString& why) {
            job.failures << (e.name.isEmpty() ? e.id : e.name) + QStringLiteral("：") + why;
        };
        QByteArray blob;
        try {
            if (!read(e.id, &blob)) {
                failed(QStringLiteral("报表模板不存在"));
                continue;
            }
        } catch (const db::Error& err) {
            failed(db::plainText(err));
            continue;
        }
        rpt::TLoadResult loaded = rpt::LoadTemplate(blob);
        if (!loaded.ok()) {
            failed(loaded.message.isEmpty() ? QStringLiteral("报表模板为空") : loaded.message);
            continue;
        }
        Work w;
        w.r.entry = e;
        w.r.report = std::move(loaded.report);
        try {
            if (ctx.data)
                ctx.data->ClearCache();
            TReportPrepare::OPenReportData(w.r.report, ctx);
        } catch (const db::Error& err) {
            failed(QStringLiteral("准备报表数据失败：") + db::plainText(err));
            continue;
        }
        w.r.firstPage = job.AllPage;
        rpt::TLayoutOptions options;
        options.pageOffset = perWorkbook ? 0 : job.AllPage;
        if (!TReportPrepare::HasPagePlaceholder(w.r.report)) {
            layOut(w, ctx, options, streamed);
        } else {
            // Without 连续页码 every report runs from 开始页码 with its own total. In a composite job
            // _RM_Page has already counted the pages before this report, so they are taken off
            // again. With it the numbers run on through the job: a workbook counts its pages from
            // 1, so the pages before it are added.
            const int page = continuous ? (perWorkbook ? w.r.firstPage : 0)
                                        : (Sel == 1 && !perWorkbook ? -job.AllPage : 0);
            if (TReportPrepare::PageTextGrows(w.r.report) && wantsTotal(settings.PageNo)) {
                // Measured with the numbers themselves: the pages are counted first.
                rpt::TReportTemplate probe = w.r.report;
                TReportPrepare::replacePage(probe, settings.PageNo, page, 0, settings.sta_page, plus);
                rpt::TLayoutOptions count = options;
                count.pagesOnly = true;
                if (ctx.data)
                    ctx.data->ClearCache();
                const int pages = rpt::LayOutReport(probe, ctx.data, count).pageCount();
                if (continuous) {
                    w.counted = true;  // numbered once the job's total is known
                    w.r.layout = std::make_shared<rpt::TLayoutResult>();
                    job.AllPage += pages;
                    works.push_back(std::move(w));
                    continue;
                }
                TReportPrepare::replacePage(w.r.report, settings.PageNo, page, pages, settings.sta_page, plus);
                layOut(w, ctx, options, streamed);
            } else {
                QString marked = settings.PageNo;
                marked.replace(QStringLiteral("总页码"), mark);
                marked.replace(QLatin1Char('&'), mark);
                TReportPrepare::replacePage(w.r.report, marked, page, 0, settings.sta_page, plus);
                options.totalPagesMark = mark;
                options.totalPagesOffset = settings.sta_page - 1;
                if (continuous)
                    options.totalPagesLater = jobTotal;
                layOut(w, ctx, options, streamed);
                // A streamed report shows its own total, known from its count, unless the job's.
                if (streamed && !continuous)
                    w.options.totalPagesLater = w.total;
            }
        }
        job.AllPage += w.r.layout->pageCount();
        works.push_back(std::move(w));
    }
    *jobTotal = job.AllPage;
    for (Work& w : works) {
        if (w.counted) {
            TReportPrepare::replacePage(w.r.report, settings.PageNo, perWorkbook ? w.r.firstPage : 0, job.AllPage,
                                        settings.sta_page, plus);
            rpt::TLayoutOptions options;
            options.pageOffset = perWorkbook ? 0 : w.r.firstPage;
            layOut(w, ctx, options, streamed);
        }
        job.reports.push_back(std::move(w.r));
    }
    if (kept)
        *kept = std::move(works);
    return job;
}

}  // namespace

TOutputJob TReportJob::Build(const std::vector<TJobEntry>& entries, int Sel, const TReadTemplate& read,
                             TPrepareContext& ctx, const TJobSettings& settings, bool perWorkbook)
{
    return assemble(entries, Sel, read, ctx, settings, perWorkbook, false, nullptr);
}

TStreamedJob TStreamedJob::Plan(const std::vector<TJobEntry>& entries, int Sel, const TReportJob::TReadTemplate& read,
                                TPrepareContext& ctx, const TJobSettings& settings, bool perWorkbook)
{
    TStreamedJob out;
    out.ctx_ = ctx;
    std::vector<Work> works;
    out.job_ = assemble(entries, Sel, read, ctx, settings, perWorkbook, true, &works);
    for (Work& w : works)
        out.options_.push_back(std::move(w.options));
    return out;
}

bool TStreamedJob::layOut(size_t i, const std::function<bool(const rpt::TLayoutPage&)>& page)
{
    if (ctx_.data)
        ctx_.data->ClearCache();
    rpt::TLayoutOptions options = options_[i];
    options.pageDone = page;
    return !rpt::LayOutReport(job_.reports[i].report, ctx_.data, options).truncated;
}
