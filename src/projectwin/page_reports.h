#pragma once
// Page "报表输出": the system report library and the project's reports side by side with the
// embedded preview. The page owns the report data module of its window (its queries read this
// project only) and the state of the current visit (which report tables were rebuilt).

#include "report_data_module.h"
#include "report_job.h"
#include "report_prepare.h"
#include "report_run.h"
#include "report_tree.h"

#include <QWidget>
#include <functional>

struct TExcelOptions;
class QAction;
class QCheckBox;
class QMenu;
class QPrinter;
class QToolBar;
class TFrmMainProject;
class TReportTreePanel;
class TTreeNode;
namespace rpt {
class TReportPreview;
}

class TPageReports : public QWidget {
    Q_OBJECT
public:
    explicit TPageReports(QWidget* parent = nullptr);

    // A new visit: the data module is bound again and every report table is rebuilt when a
    // template next names it.
    void SetReportFalse();
    // The steps of entering the page after SetReportFalse and the window's recalculation:
    // library, categories, both trees, the data module, the resource totals.
    void Enter();
    // Previews the focused report of a tree.
    void TreeProReportShowReport();
    void TreeSysReportShowReport();
    // "设置": the settings dialog; whatever the answer the window reloads its settings and the
    // road-section bill of quantities is rebuilt on its next use.
    void ToolButton36Click();
    // The category combo changed.
    void TreereportChange(int index);
    // "编辑" of the library tree (behind the administrator password) and of the project tree:
    // the focused report's template in the designer; the preview shows what was saved.
    void ToolButton221Click() { editTemplate(true); }
    void ToolButton224Click() { editTemplate(false); }
    // "管理分类": the category editor behind the administrator password, then the category box
    // and the library tree again.
    void N124Click() { manageCategories(); }
    // Asks the administrator password (tests replace the dialog).
    static std::function<bool(QString*)> askPassword;

    // Output of the reports of a tree (system: the library tree): "打印" prints the current or
    // the ticked reports as one job; "导出" writes them to .xlsx (one file, or a folder of files
    // when 导出excel合并 is not "是"), to ".doc" (rich text) or to ".pdf", and opens the document.
    // Reports that could not be output are listed when the command ends.
    void PrintReports(bool system);
    void ExportExcel(bool system);
    void ExportDocument(bool system, const QString& s);  // s: "doc" or "pdf"

    // Replaceable steps (tests): the choice 当前报表 (0) / 勾选报表 (1), the file to write
    // (empty: cancelled) and the printer.
    static std::function<bool(QWidget* parent, int* Sel)> FChooseOutput;
    static std::function<QString(QWidget* parent, const QString& proposed, const QString& filter)> FSaveFileName;
    static std::function<bool(QWidget* parent, QPrinter& printer)> FChoosePrinter;

    // What the last preview laid out (null when it failed; the preview then says why).
    const TReportRunResult& lastRun() const { return m_last; }
    TDataBase& dataModule() { return m_data; }
    TReportVisit& visit() { return m_visit; }
    AryPReportCat FAryPReportCat;

    TReportTreePanel* GroupBox5 = nullptr;  // "系统报表"
    TReportTreePanel* GroupBox4 = nullptr;  // "工程报表"
    QCheckBox* ChkA3 = nullptr;
    QAction* ToolButton36 = nullptr;  // "设置"
    QMenu* popsysre = nullptr;
    QMenu* popprore = nullptr;
    QMenu* PopExpSys = nullptr;   // "导出" of the library tree: excel, word, pdf
    QMenu* popExppro = nullptr;   // "导出" of the project tree
    QAction* ToolButton222 = nullptr;  // "打印" (library)
    QAction* ToolButton226 = nullptr;  // "打印" (project)
    rpt::TReportPreview* RMPreview1 = nullptr;

    // What the page prepares its reports with: the project's connection, data module and
    // settings (margins, A3).
    TPrepareContext prepareContext();

private:
    TFrmMainProject* win() const;
    TReportStore sysStore() const;
    TReportStore proStore() const;
    // tellProblems: a report laid out with faults says so in a message (an export lists them in
    // its own summary instead).
    // whole false: a long report shows its first pages, and is laid out whole once the user
    // pages beyond them.
    void showReport(TReportTreePanel* panel, bool system, bool tellProblems = true, bool whole = true);
    void showReportOf(bool system, const QString& id, bool tellProblems, bool whole);
    // The tree menus with their shortcuts and the template commands (page_reports_menus.cpp).
    void buildMenus();
    void editTemplate(bool system);
    void manageCategories();
    void fillCategories();
    void buildOutputCommands(QToolBar* bar, bool system);
    // The reports of an output command (the current or the ticked ones) handed to `make` with what
    // preparing them takes; when there are none the user is told so and `make` is not called.
    using TJobInputs = std::function<void(const std::vector<TJobEntry>&, const TReportJob::TReadTemplate&,
                                          TPrepareContext&, const TJobSettings&)>;
    void withJobInputs(bool system, int Sel, const TJobInputs& make);
    TOutputJob buildJob(bool system, int Sel, bool perWorkbook);
    TStreamedJob planJob(bool system, int Sel, bool perWorkbook);
    void ExportCurrentToExcel(bool system, const TExcelOptions& opt);

    TDataBase m_data;
    TReportVisit m_visit;
    TReportRunResult m_last;
};
