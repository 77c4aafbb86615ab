#pragma once
// The report template designer: a modal window on a copy of a template. Pages (add, delete,
// rename, orientation, paper), the grid of the current page (rows and columns inserted and deleted,
// sizes in report pixels), the selected cells (text with a field picker, merge and split, font,
// alignment, wrap, borders per side, numeric display formats, sub-report cells) and the bands over
// row ranges. "保存" validates: an invalid template is refused with the reasons and the window
// stays open; "取消" discards every change. ShowForm returns the saved template or nothing, so
// callers store only what the user saved.
//
// Every command is a public function acting on the current page and selection, so tests drive the
// window offscreen as the toolbar does.

#include "db/database.h"
#include "report_template.h"

#include <QDialog>
#include <functional>
#include <optional>

class QTabBar;
class QTableWidget;
class QTreeWidget;

// What the field picker lists: the data set aliases and the columns of each.
struct TDesignerFields {
    QStringList aliases;
    std::function<QStringList(const QString& alias)> columns;
    // The aliases of the report data module with the columns of their queries on the project.
    static TDesignerFields FromDataModule(db::Connection& conn);
};

class TFrmReportDesigner : public QDialog {
    Q_OBJECT
public:
    TFrmReportDesigner(const rpt::TReportTemplate& report, const TDesignerFields& fields, QWidget* parent = nullptr);

    static std::optional<rpt::TReportTemplate> ShowForm(QWidget* parent, const rpt::TReportTemplate& report,
                                                        const TDesignerFields& fields);

    const rpt::TReportTemplate& report() const { return m_report; }
    int currentPage() const { return m_page; }
    void setCurrentPage(int index);
    // The selected rectangle of the current page's grid (inclusive).
    void select(int r0, int c0, int r1, int c1);

    // Pages.
    void addPage();
    void deletePage();                    // the last page stays
    bool renamePage(const QString& name); // refused when empty or taken
    void setOrientation(rpt::TOrientation o);
    void setPaper(double shortMm, double longMm);  // turned to the page's orientation

    // Grid: at the selection's first row / column.
    void insertRow();
    void deleteRow();
    void insertColumn();
    void deleteColumn();
    void setRowHeight(double px);    // every selected row
    void setColumnWidth(double px);  // every selected column

    // Cells of the selection.
    void setCellText(const QString& text);  // the cell at the selection's top-left
    void insertField(const QString& alias, const QString& field);  // appended to that cell's text
    bool merge();
    void split();
    void setCellFont(const rpt::TFontSpec& font);
    void setAlignment(rpt::THAlign h, rpt::TVAlign v);
    void setWrap(bool on);
    void setBorders(bool left, bool top, bool right, bool bottom, double width = 1.0);
    void setNumeric(bool numeric, const QString& displayFormat, bool hideZero);
    void setSubReport(const QString& pageName);  // empty: back to a memo

    // Bands of the current page.
    bool addBand(const rpt::TBand& band);  // refused when the rows overlap another band
    void removeBand(const QString& name);
    void setBandPageBreak(const QString& name, bool on);
    // A detail whose query has no link to its master: only rows whose field equals the master's.
    void setBandFilter(const QString& name, const QString& field, const QString& masterField);

    // Validates and closes with the template; false (message shown) when it is invalid.
    bool save();

    QTableWidget* grid() const { return m_grid; }
    QTableWidget* bands() const { return m_bands; }
    QTreeWidget* fieldPicker() const { return m_fields; }
    QTabBar* pageTabs() const { return m_tabs; }

private:
    rpt::TReportPage& page() { return m_report.pages[size_t(m_page)]; }
    void refresh();
    template <typename F>
    void eachSelected(F f);
    void buildToolBar(class QToolBar* bar);
    void fillFields();

    rpt::TReportTemplate m_report;
    TDesignerFields m_fieldsSource;
    int m_page = 0;
    int m_r0 = 0, m_c0 = 0, m_r1 = 0, m_c1 = 0;
    bool m_refreshing = false;
    QTabBar* m_tabs = nullptr;
    QTableWidget* m_grid = nullptr;
    QTableWidget* m_bands = nullptr;
    QTreeWidget* m_fields = nullptr;
};
