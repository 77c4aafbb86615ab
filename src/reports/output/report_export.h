#pragma once
// Writing an output job to files: Excel workbooks (.xlsx, through the workbook model XlsxBook),
// Word (rich text in the ".doc" file) and PDF (the engine's painter on QPdfWriter). Every file is
// written beside its place and renamed over it only when complete, so a failed export keeps an
// existing file and leaves no partial one.
//
// Workbooks: one sheet per report, its pages stacked with a page break before every page after
// the first; the columns and rows are the grid of the laid-out pages (report_grid.h) with their
// widths and heights, each box one cell (merged over what it spans) with its font, borders,
// alignment and wrap; numeric cells whose text reads as a decimal number are numbers with the
// cell's display format; underlined parts are underlined runs; the paper, orientation and margins
// of the report's first page are the sheet's page set-up.

#include "report_job.h"
#include "report_render.h"
#include "xlsx_book.h"

#include <QString>
#include <QUrl>
#include <functional>

// The progress of one export or print: called now and then with the share done (0 to 100); false
// stops it, and the writer then fails with "输出已取消", leaving no partial file and the old target
// as it was.
using TExportStep = std::function<bool(int percent)>;

struct TExcelOptions {
    bool TxtHanhuiche = true;  // lines of a cell joined by a line break (else joined directly)
    bool m2shangbiao = true;   // m2 / m3 as m² / m³
    // tarvo.ini [sys] 文本含回车 and m2m3上标 ("Y" or missing: on).
    static TExcelOptions FromIni();
};

class TReportExport {
public:
    // The report name without ] [ \ / : * ? " < > |.
    static QString ReplaceSheetname(const QString& instr);
    // The names of a ticked export in job order: cleaned; a name already used (compared without
    // regard to case) gets the node's absolute index; then cut to 31 characters and kept unique
    // (TXlsx::SheetName). An empty name is "sheet". Files are named the same.
    static QStringList ExportNames(const TOutputJob& job);
    // The sheet title of a workbook holding one report: the name (or "sheet") followed by 1.
    static QString SheetTitle(const QString& name);

    // The text of an exported cell and how it is written (3.2 of the text rules).
    struct TCellValue {
        bool blank = false;   // written as an empty cell with its format, wrapping off
        bool number = false;
        double value = 0;
        QString text;
        bool wrap = false;
    };
    static TCellValue CellValue(const rpt::TLayoutBox& box, const TExcelOptions& opt);

    // Adds one report as a sheet of book. pageDone is called after each page; false stops (the
    // sheet is then left out and the result is false). Each page's boxes are let go once its
    // cells are in the sheet.
    static bool AddSheet(XlsxBook& book, const QString& sheetName, const rpt::TLayoutResult& report,
                         const TExcelOptions& opt, const std::function<bool()>& pageDone = {});

    // One workbook holding every report of the job, sheets named by ExportNames.
    static bool WriteMergedWorkbook(const TOutputJob& job, const QString& fileName, const TExcelOptions& opt,
                                    QString* error, const TExportStep& step = {});
    // One workbook per report in folder (created when missing), each named by ExportNames with
    // ".xlsx", its sheet titled by SheetTitle. Stops at the first failure (files already written
    // stay, each complete).
    static bool WriteWorkbookFolder(const TOutputJob& job, const QString& folder, const TExcelOptions& opt,
                                    QString* error, const TExportStep& step = {});
    // One report alone (当前报表): its sheet titled by SheetTitle.
    static bool WriteWorkbook(const TJobReport& report, const QString& fileName, const TExcelOptions& opt,
                              QString* error, const TExportStep& step = {});

    // The checks of a chosen workbook name, each answered through the message sink: an existing
    // file must be confirmed ("文件 ... 已经存在,是否覆盖?"), a name longer than 245 characters or
    // holding "[" or "]" is refused. True when the export may go on.
    static bool CheckExcelTarget(const QString& fileName);

    // The folder of an unmerged export: the chosen name without its extension.
    static QString FolderOf(const QString& chosen);

    static bool WriteWord(const TOutputJob& job, const QString& fileName, QString* error,
                          const TExportStep& step = {});
    static bool WritePdf(const TOutputJob& job, const QString& fileName, QString* error,
                         const TExportStep& step = {});

    // The same files from a streamed job, written as its pages are laid out: the PDF of every
    // report, and the workbook of its first (当前报表).
    static bool WritePdf(TStreamedJob& job, const QString& fileName, QString* error, const TExportStep& step = {});
    static bool WriteWorkbook(TStreamedJob& job, const QString& fileName, const TExcelOptions& opt, QString* error,
                              const TExportStep& step = {});
    // The step of a writer that goes page by page through the job's pages.
    static rpt::TPageStep PageSteps(int pages, const TExportStep& step);

    // Opens a written document with the program the desktop chooses; tests replace it.
    static std::function<bool(const QUrl&)> openUrl;
};
