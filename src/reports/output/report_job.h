#pragma once
// One output job of the report page (print, Word, PDF, Excel): the current report or the ticked
// reports of a tree in tree order, each loaded, prepared and laid out by the engine, with the
// page numbers of the job. Templates are copied in memory; nothing goes through work files.
//
// Numbering. _RM_Page runs on through a composite job (print, Word, PDF: the layout of report i
// starts at the pages of the reports before it); an Excel job numbers every workbook from 1.
// Without 连续页码 each report's numbers begin at 开始页码 with its own total; with it they run on
// through the job with the job's total. The "{页码}" placeholder of a template is replaced by
// TReportPrepare::replacePage. Every report is laid out once, as the preview does it: the total
// number of pages goes into the page texts as a mark that is resolved when a page's boxes are
// built (boxes on demand), so a continuous job's total, known after its last report, reaches
// every report's pages. Only a page text on a row that grows with its text is measured with its
// numbers, and such a report's pages are counted first.
//
// A report whose template is missing, empty, of another format or damaged, or whose preparation
// fails, is left out of the job (it takes no pages) and named in `failures`.

#include "report_layout.h"
#include "report_prepare.h"
#include "tree_list.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// A report of the job as the tree gives it.
struct TJobEntry {
    QString id;
    QString name;           // 报表名称
    int absoluteIndex = 0;  // position in the tree, depth first
};

struct TJobReport {
    TJobEntry entry;
    rpt::TReportTemplate report;                       // prepared, numbers in place
    std::shared_ptr<const rpt::TLayoutResult> layout;  // the pages as output
    int firstPage = 0;                                 // pages of the job before this report
    QStringList problems;                              // laid out, but with these faults
};

struct TOutputJob {
    TOutputJob() = default;
    TOutputJob(const TOutputJob&) = default;
    TOutputJob(TOutputJob&&) noexcept = default;
    TOutputJob& operator=(const TOutputJob&) = default;
    TOutputJob& operator=(TOutputJob&&) noexcept = default;
    // Every print and export ends here: what its layouts held (the data read, the boxes of a
    // page) is handed back to the system, which the allocator would otherwise keep for the
    // process, so the window's resident size falls back after a long report. Layouts a preview
    // still shows stay.
    ~TOutputJob();

    std::vector<TJobReport> reports;
    QStringList failures;  // "name:reason" of every report left out
    int AllPage = 0;       // pages of the whole job
    std::vector<const rpt::TLayoutResult*> layouts() const;
    bool empty() const { return reports.empty(); }
    // The failures and problems as one message for the user; empty when there are none.
    QString summary() const;
};

struct TJobSettings {
    QString PageNo;          // 页码设置
    int sta_page = 1;        // 开始页码
    bool continuous = false; // 连续页码
};

class TReportJob {
public:
    // Sel 0 ("当前报表"): the focused node when it is a report. Sel 1 ("勾选报表"): every report
    // (CAT "报表") whose CHK is "Y", in tree order; folders are skipped whatever their tick.
    static std::vector<TJobEntry> Collect(const TTreeList& tree, int Sel);

    // The template blob of a report: false when the row is missing (a failing query throws
    // db::Error, which is listed as that report's failure).
    using TReadTemplate = std::function<bool(const QString& id, QByteArray* blob)>;

    // perWorkbook: the Excel job, every report numbered on its own pages from 1.
    static TOutputJob Build(const std::vector<TJobEntry>& entries, int Sel, const TReadTemplate& read,
                            TPrepareContext& ctx, const TJobSettings& settings, bool perWorkbook = false);
};

// A job written as it is laid out (PDF and workbook exports): every report is prepared and its
// pages counted first, as the job above lays them out, so that page texts know their totals; a
// writer then lays each report out again and takes its pages one at a time as they are finished.
// Whatever its length, the job then holds one page's boxes and the data rows of the bands being
// run, not every page's. The pages written equal those of TReportJob::Build.
class TStreamedJob {
public:
    // The context's connection and data module must stay open while the job is written.
    static TStreamedJob Plan(const std::vector<TJobEntry>& entries, int Sel, const TReportJob::TReadTemplate& read,
                             TPrepareContext& ctx, const TJobSettings& settings, bool perWorkbook = false);

    // The reports with their pages counted (pages without boxes), the failures and the pages of
    // the job, as TReportJob::Build gives them.
    const TOutputJob& job() const { return job_; }
    bool empty() const { return job_.empty(); }

    // Lays out report i again, handing each page to `page` once it is complete; its boxes are let
    // go when the call returns. False when `page` stopped it.
    bool layOut(size_t i, const std::function<bool(const rpt::TLayoutPage&)>& page);

private:
    TOutputJob job_;
    std::vector<rpt::TLayoutOptions> options_;
    TPrepareContext ctx_;
};
