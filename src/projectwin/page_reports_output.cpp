// The output commands of the report page: print, and export to workbooks, Word and PDF.

#include "calc_zj.h"
#include "frm_exp_sel.h"
#include "message_box.h"
#include "progress.h"
#include "page_reports.h"
#include "project_window.h"
#include "public_var.h"
#include "report_export.h"
#include "report_preview.h"
#include "report_render.h"
#include "report_settings.h"
#include "report_tree_panel.h"
#include "file_dialog_folder.h"

#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolBar>
#include <QToolButton>

// "选择": the current or the ticked reports, and the page numbering of the job.
std::function<bool(QWidget*, int*)> TPageReports::FChooseOutput = [](QWidget* parent, int* Sel) {
    auto* page = qobject_cast<TPageReports*>(parent);
    TFrmMainProject* w = page ? page->win() : nullptr;
    return w && TFrmExpSel::ShowForm(w->AdoCOn, w->curproject_code, *Sel);
};

std::function<QString(QWidget*, const QString&, const QString&)> TPageReports::FSaveFileName =
    [](QWidget* parent, const QString& proposed, const QString& filter) {
        // The questions about an existing file are the command's own.
        return TFileDialogFolder::Remember(QFileDialog::getSaveFileName(
            parent, QStringLiteral("另存为"), TFileDialogFolder::StartIn(proposed), filter, nullptr,
            QFileDialog::DontConfirmOverwrite));
    };

std::function<bool(QWidget*, QPrinter&)> TPageReports::FChoosePrinter = [](QWidget* parent, QPrinter& printer) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
};

namespace {

// The chosen name with the extension the filter asks for.
QString withSuffix(QString file, const QString& s)
{
    if (!file.isEmpty() && QFileInfo(file).suffix().compare(s, Qt::CaseInsensitive) != 0)
        file += QLatin1Char('.') + s;
    return file;
}

// The proposed file name of a report: its cleaned name, "sheet" when nothing is left of it.
QString proposedName(const QString& name, const QString& s)
{
    QString base = TReportExport::ReplaceSheetname(name);
    if (base.trimmed().isEmpty())
        base = QStringLiteral("sheet");
    return base + QLatin1Char('.') + s;
}

// The progress window of one print or export, with its "取消": the writers stop at the next page
// (or the next few thousand cells) and leave no partial file.
class OutputProgress {
public:
    explicit OutputProgress(const QString& op) : m_scope(op, 100, true) {}
    TExportStep step(const std::function<void()>& onCancel = {})
    {
        return [this, onCancel](int percent) {
            Progress::set(percent);
            if (!m_cancelled && Progress::cancelled()) {
                m_cancelled = true;
                if (onCancel)
                    onCancel();
            }
            return !m_cancelled;
        };
    }
    bool cancelled() const { return m_cancelled; }

private:
    ProgressScope m_scope;
    bool m_cancelled = false;
};

void showSummary(const TOutputJob& job)
{
    const QString text = job.summary();
    if (!text.isEmpty())
        TMessageBox::ShowMessage(text);
}

}  // namespace

void TPageReports::buildOutputCommands(QToolBar* bar, bool system)
{
    auto* menu = new QMenu(bar);
    menu->setObjectName(system ? QStringLiteral("PopExpSys") : QStringLiteral("popExppro"));
    connect(menu->addAction(QStringLiteral("excel")), &QAction::triggered, this, [this, system] { ExportExcel(system); });
    connect(menu->addAction(QStringLiteral("word")), &QAction::triggered, this,
            [this, system] { ExportDocument(system, QStringLiteral("doc")); });
    connect(menu->addAction(QStringLiteral("pdf")), &QAction::triggered, this,
            [this, system] { ExportDocument(system, QStringLiteral("pdf")); });
    // The button itself exports to Excel; its arrow opens the menu.
    auto* button = new QToolButton(bar);
    button->setObjectName(system ? QStringLiteral("ToolButton220") : QStringLiteral("ToolButton225"));
    button->setText(QStringLiteral("导出"));
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    connect(button, &QToolButton::clicked, this, [this, system] { ExportExcel(system); });
    bar->addWidget(button);
    QAction* print = bar->addAction(QStringLiteral("打印"));
    print->setObjectName(system ? QStringLiteral("ToolButton222") : QStringLiteral("ToolButton226"));
    connect(print, &QAction::triggered, this, [this, system] { PrintReports(system); });
    if (system) {
        PopExpSys = menu;
        ToolButton222 = print;
    } else {
        popExppro = menu;
        ToolButton226 = print;
    }
}

void TPageReports::withJobInputs(bool system, int Sel, const TJobInputs& make)
{
    TFrmMainProject* w = win();
    w->LoadGCJBXX();
    TReportTreePanel* panel = system ? GroupBox5 : GroupBox4;
    const std::vector<TJobEntry> entries = TReportJob::Collect(panel->list(), Sel);
    if (entries.empty()) {
        // A command with nothing to output says so instead of ending in silence.
        TMessageBox::ShowMessage(Sel == 0 ? QStringLiteral("请选择要输出的报表")
                                          : QStringLiteral("请对需要输出的报表进行打勾"));
        return;
    }
    TWaitScope wait(this);
    // A job prepares and lays out its reports, the largest working set of a session: the lines a
    // recalculation keeps for the next are let go first rather than held beside it.
    TcalcZJ::ReleaseKeptLines();
    m_visit.hasxiahua = false;
    TPrepareContext ctx = prepareContext();
    db::Connection& source = system ? w->Adoreport : w->AdoCOn;
    const QString code = w->curproject_code;
    auto read = [&source, system, code](const QString& id, QByteArray* blob) {
        return Treport::ReadTemplate(source, system, code, id, blob);
    };
    const TJobSettings settings{w->页码设置, TReportSettingsData::ParseStartPage(w->开始页码), w->连续页码};
    make(entries, read, ctx, settings);
    w->hasxiahua = m_visit.hasxiahua;
}

TOutputJob TPageReports::buildJob(bool system, int Sel, bool perWorkbook)
{
    TOutputJob job;
    withJobInputs(system, Sel, [&](const std::vector<TJobEntry>& entries, const TReportJob::TReadTemplate& read,
                                   TPrepareContext& ctx, const TJobSettings& settings) {
        job = TReportJob::Build(entries, Sel, read, ctx, settings, perWorkbook);
    });
    return job;
}

TStreamedJob TPageReports::planJob(bool system, int Sel, bool perWorkbook)
{
    TStreamedJob job;
    withJobInputs(system, Sel, [&](const std::vector<TJobEntry>& entries, const TReportJob::TReadTemplate& read,
                                   TPrepareContext& ctx, const TJobSettings& settings) {
        job = TStreamedJob::Plan(entries, Sel, read, ctx, settings, perWorkbook);
    });
    return job;
}

void TPageReports::PrintReports(bool system)
{
    TFrmMainProject* w = win();
    int Sel = 1;
    if (!w || !FChooseOutput(this, &Sel))
        return;
    const TOutputJob job = buildJob(system, Sel, false);
    if (job.empty()) {
        showSummary(job);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (FChoosePrinter(this, printer)) {
        QString error;
        TWaitScope wait(this);
        OutputProgress progress(QStringLiteral("正在打印..."));
        const bool ok = rpt::TReportRenderer::Print(
            printer, job.layouts(), &error,
            TReportExport::PageSteps(job.AllPage, progress.step([&printer] { printer.abort(); })));
        if (!ok && !progress.cancelled())
            TMessageBox::ShowMessage(QStringLiteral("打印失败：") + error);
    }
    showSummary(job);
}

void TPageReports::ExportDocument(bool system, const QString& s)
{
    TFrmMainProject* w = win();
    int Sel = 1;
    if (!w || !FChooseOutput(this, &Sel))
        return;
    // A PDF is written as its pages are laid out, so a long job never holds all of its pages;
    // Word takes the job laid out at once.
    const bool pdf = s == QLatin1String("pdf");
    TStreamedJob streamed;
    TOutputJob laidOut;
    if (pdf)
        streamed = planJob(system, Sel, false);
    else
        laidOut = buildJob(system, Sel, false);
    const TOutputJob& job = pdf ? streamed.job() : laidOut;
    if (job.empty()) {
        showSummary(job);
        return;
    }
    const QString proposed = proposedName(job.reports.front().entry.name, s);
    const QString file = withSuffix(FSaveFileName(this, proposed, s + QStringLiteral(" (*.") + s + QLatin1Char(')')), s);
    if (!file.isEmpty()) {
        QString error;
        bool ok = false, cancelled = false;
        {
            TWaitScope wait(this);
            OutputProgress progress(QStringLiteral("正在导出..."));
            ok = pdf ? TReportExport::WritePdf(streamed, file, &error, progress.step())
                     : TReportExport::WriteWord(laidOut, file, &error, progress.step());
            cancelled = progress.cancelled();
        }
        if (ok)
            TReportExport::openUrl(QUrl::fromLocalFile(file));
        else if (!cancelled)
            TMessageBox::ShowMessage(QStringLiteral("导出失败：") + error);
    }
    showSummary(job);
}

void TPageReports::ExportExcel(bool system)
{
    TFrmMainProject* w = win();
    int Sel = 1;
    if (!w || !FChooseOutput(this, &Sel))
        return;
    const TExcelOptions opt = TExcelOptions::FromIni();
    if (Sel == 0) {
        ExportCurrentToExcel(system, opt);
        return;
    }
    const TOutputJob job = buildJob(system, Sel, true);
    if (job.empty()) {
        showSummary(job);
        return;
    }
    // Several reports in one workbook (or a folder of them): named after the project, beside it
    // unless the user has chosen another folder in this run.
    const QFileInfo project(win()->Fdbname);
    const QString proposed =
        QDir(project.absolutePath()).filePath(proposedName(project.completeBaseName(), QStringLiteral("xlsx")));
    const QString file = withSuffix(FSaveFileName(this, proposed, QStringLiteral("xlsx (*.xlsx)")), QStringLiteral("xlsx"));
    if (file.isEmpty() || !TReportExport::CheckExcelTarget(file))
        return;
    QString merge = TPublicVar::ReadNuvexIniFile(QStringLiteral("sysset"), QStringLiteral("导出excel合并")).trimmed();
    if (merge.isEmpty())
        merge = QStringLiteral("是");
    QString error;
    bool ok = false, cancelled = false;
    {
        TWaitScope wait(this);
        OutputProgress progress(QStringLiteral("正在导出..."));
        ok = merge == QStringLiteral("是")
                 ? TReportExport::WriteMergedWorkbook(job, file, opt, &error, progress.step())
                 : TReportExport::WriteWorkbookFolder(job, TReportExport::FolderOf(file), opt, &error, progress.step());
        cancelled = progress.cancelled();
    }
    if (!ok && !cancelled)
        TMessageBox::ShowMessage(QStringLiteral("导出失败：") + error);
    showSummary(job);
}

void TPageReports::ExportCurrentToExcel(bool system, const TExcelOptions& opt)
{
    // The workbook is written as the report is laid out, so a long report never holds all of
    // its pages; the job is let go before the preview shows the report.
    QString file, error, summary;
    bool ok = true, cancelled = false;
    {
        TStreamedJob job = planJob(system, 0, true);
        if (job.empty()) {
            showSummary(job.job());
            return;
        }
        summary = job.job().summary();
        const QString name = job.job().reports.front().entry.name;
        file = withSuffix(FSaveFileName(this, proposedName(name, QStringLiteral("xlsx")), QStringLiteral("xlsx (*.xlsx)")),
                          QStringLiteral("xlsx"));
        if (!file.isEmpty() && TReportExport::CheckExcelTarget(file)) {
            TWaitScope wait(this);
            OutputProgress progress(QStringLiteral("正在导出..."));
            ok = TReportExport::WriteWorkbook(job, file, opt, &error, progress.step());
            cancelled = progress.cancelled();
        } else {
            file.clear();
        }
    }
    // The exported report is shown as a click on it shows it, its faults in the summary; a long
    // one by its first pages, the rest laid out when the user pages on: its whole layout would
    // hold as much again as the export did, for pages the user may never look at.
    showReport(system ? GroupBox5 : GroupBox4, system, false, false);
    if (file.isEmpty())
        return;
    if (!ok && !cancelled)
        TMessageBox::ShowMessage(QStringLiteral("导出失败：") + error);
    if (!summary.isEmpty())
        TMessageBox::ShowMessage(summary);
}
