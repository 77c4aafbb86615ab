#include "report_job.h"

#include "report_data_module.h"
#include "report_tree.h"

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
    bool placeholder = false;
};

void layOut(Work& w, TPrepareContext& ctx, int pageOffset)
{
    if (ctx.data)
        ctx.data->ClearCache();
    rpt::TLayoutOptions options;
    options.pageOffset = pageOffset;
    auto result = std::make_shared<rpt::TLayoutResult>(rpt::LayOutReport(w.r.report, ctx.data, options));
    w.r.problems = result->problems;
    w.r.layout = std::move(result);
}

}  // namespace

TOutputJob TReportJob::Build(const std::vector<TJobEntry>& entries, int Sel, const TReadTemplate& read,
                             TPrepareContext& ctx, const TJobSettings& settings, bool perWorkbook)
{
    TOutputJob job;
    std::vector<Work> works;
    const QString plus = QStringLiteral("+");
    const bool continuous = Sel == 1 && settings.continuous;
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
            failed(err.message());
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
            failed(QStringLiteral("准备报表数据失败：") + err.message());
            continue;
        }
        w.r.firstPage = job.AllPage;
        const int offset = perWorkbook ? 0 : job.AllPage;
        layOut(w, ctx, offset);
        const int pages = w.r.layout->pageCount();
        w.placeholder = TReportPrepare::HasPagePlaceholder(w.r.report);
        if (w.placeholder && !continuous) {
            // Every report from 开始页码 with its own total. In a composite job _RM_Page has already
            // counted the pages before this report, so they are taken off again.
            TReportPrepare::replacePage(w.r.report, settings.PageNo, Sel == 1 && !perWorkbook ? -job.AllPage : 0, pages,
                                        settings.sta_page, plus);
            layOut(w, ctx, offset);
        }
        job.AllPage += pages;
        works.push_back(std::move(w));
    }
    if (continuous) {
        for (Work& w : works) {
            if (!w.placeholder)
                continue;
            // In a workbook the pages count from 1 again, so the pages before it are added.
            TReportPrepare::replacePage(w.r.report, settings.PageNo, perWorkbook ? w.r.firstPage : 0, job.AllPage,
                                        settings.sta_page, plus);
            layOut(w, ctx, perWorkbook ? 0 : w.r.firstPage);
        }
    }
    for (Work& w : works)
        job.reports.push_back(std::move(w.r));
    return job;
}
