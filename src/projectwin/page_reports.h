#pragma once
// Page "报表输出": the system report library and the project's reports side by side with the
// embedded preview. The page owns the report data module of its window (its queries read this
// project only) and the state of the current visit (which report tables were rebuilt).

#include "report_data_module.h"
#include "report_prepare.h"
#include "report_run.h"
#include "report_tree.h"

#include <QWidget>
#include <functional>

class QAction;
class QCheckBox;
class QMenu;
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
    rpt::TReportPreview* RMPreview1 = nullptr;

private:
    TFrmMainProject* win() const;
    TReportStore sysStore() const;
    TReportStore proStore() const;
    void showReport(TReportTreePanel* panel, bool system);
    // The tree menus with their shortcuts and the template commands (page_reports_menus.cpp).
    void buildMenus();
    void editTemplate(bool system);
    void manageCategories();
    void fillCategories();

    TDataBase m_data;
    TReportVisit m_visit;
    TReportRunResult m_last;
};
