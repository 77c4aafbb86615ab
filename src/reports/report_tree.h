#pragma once
// The two report trees: the system report library (one file shared by all projects, filtered by
// report category) and the report tree of a project (its tables REPORT_DIR and REPORT_FILE).
// Both have the same shape, so one set of operations serves both; a TReportStore says which
// store and which category or project an operation works on. Every operation changes the
// headless tree and the database together: the database first, in one transaction, and the
// tree only when that succeeded, so tree and store never drift apart. A failure is shown.

#include "db/database.h"
#include "report_clipboard.h"
#include "report_template.h"
#include "tree_list.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One report category of the library.
struct TReportCat {
    int itemindex = 0;  // position in the category combo box
    QString ID;         // 分类ID
    QString Fname;      // 分类名称
};
using AryPReportCat = std::vector<TReportCat>;

// Which store an operation works on.
struct TReportStore {
    db::Connection* conn = nullptr;
    bool system = false;  // the library (category key) or a project (project key)
    QString key;          // the library's 分类ID or the project code
    static TReportStore Sys(db::Connection& c, const QString& cat_id) { return {&c, true, cat_id}; }
    static TReportStore Pro(db::Connection& c, const QString& project_code) { return {&c, false, project_code}; }
};

class Treport {
public:
    // Column names of the trees (found with or without the tree's name in front).
    static QStringList TreeColumns(bool project);
    static std::unique_ptr<TTreeList> MakeTreeSysReport();
    static std::unique_ptr<TTreeList> MakeTreeProReport();

    // sysdata/报表/概预算表格.NGR beside the executable.
    static QString SysLibraryPath();
    // Opens the library on conn. A missing or damaged file is reported (naming the path) and
    // the connection stays as it was; false then.
    static bool OPenSysCon(db::Connection& conn);
    // The refusal of a report tree table (REPORT_DIR, or R_DIR of an older package) read from
    // the file path that would load deeper than a tree may be; empty when it loads.
    static QString DamagedTree(db::Connection& conn, const QString& table, const QString& path);
    // Upgrades the library once (table 报表分类, column REPORT_DIR.分类ID) and reads its
    // categories in order. Nothing happens on a closed connection.
    static void AddTreeSysReportCat(db::Connection& conn, AryPReportCat& cats);
    // Clears and loads a tree. An empty category loads the whole library.
    static void AddTreeSysReport(db::Connection& conn, TTreeList& tree, const QString& cat_id);
    static void AddTreeProReport(db::Connection& conn, TTreeList& tree, const QString& project_code);
    // The tree of an older package (R_DIR); folders come with the kind "目录" (report_package.cpp).
    static void AddTreeSysReportO(db::Connection& conn, TTreeList& tree);
    // The first node in depth-first order whose ID cell is id; nullptr for "-1" or none.
    static TTreeNode* FindNodebyID(TTreeList& tree, const QString& id);
    // A tick (CHK "Y"/"N") given to a node goes to all its descendants.
    static void TickDescendants(TTreeNode* node, const QString& value);
    static bool IsReport(const TTreeNode* node);

    // Editing (both stores). Ispre: the new folder goes before the focused node.
    static void AddDir(const TReportStore& s, TTreeList& tree, bool Ispre);
    static void AddZiDir(const TReportStore& s, TTreeList& tree);
    static void AddFile(const TReportStore& s, TTreeList& tree);
    // askName gets the current name and returns false when cancelled.
    static void EditName(const TReportStore& s, TTreeList& tree, const std::function<bool(QString*)>& askName);
    static void DelNode(const TReportStore& s, TTreeList& tree);
    static void UpLeveNode(const TReportStore& s, TTreeList& tree);
    static void DownLeveNode(const TReportStore& s, TTreeList& tree);
    static void MoveUpNode(const TReportStore& s, TTreeList& tree);
    static void MoveDownNode(const TReportStore& s, TTreeList& tree);
    // Writes ORDER_ID (1-based depth-first position) and LEVE (depth + 1) of changed nodes.
    static bool SaveOrder(const TReportStore& s, TTreeList& tree);

    // The template of a report node: (found, blob).
    static bool ReadTemplate(db::Connection& conn, bool system, const QString& project_code, const QString& id,
                             QByteArray* blob);
    // Writes the tick of a project report at once.
    static void SetProChecked(db::Connection& conn, const QString& project_code, const QString& id, bool on);

    // ---- copy, paste and template editing (report_tree_clipboard.cpp) ----
    // Copy: empties the clipboard and fills it with the selected nodes in depth-first order (so a
    // child keeps a parent selected with it) and the templates of the reports among them.
    static bool Copy(const TReportStore& s, TTreeList& tree, AryPRepoert& clip = FAryPRepoert);
    // Paste: writes the clipboard into the store under new keys, the copied sub-trees keeping
    // their shape, beside the focused node; templates of entries without one get null.rmf. All
    // or nothing: on a failure nothing is written and the tree is as before (shown, false).
    static bool Paste(const TReportStore& s, TTreeList& tree, AryPRepoert& clip = FAryPRepoert);
    static void FreeFAryPRepoert() { FAryPRepoert.clear(); }
    static bool TreeSysReportCopy(db::Connection& conn, TTreeList& tree) { return Copy(TReportStore::Sys(conn, {}), tree); }
    static bool TreeProReportCopy(db::Connection& conn, TTreeList& tree, const QString& Project_code)
    {
        return Copy(TReportStore::Pro(conn, Project_code), tree);
    }
    static bool TreeSysReportPaste(db::Connection& conn, TTreeList& tree, const QString& 分类ID)
    {
        return Paste(TReportStore::Sys(conn, 分类ID), tree);
    }
    static bool TreeProReportPaste(db::Connection& conn, TTreeList& tree, const QString& Project_code)
    {
        return Paste(TReportStore::Pro(conn, Project_code), tree);
    }
    // "加到工程报表": the selected library nodes with all their descendants go to the project.
    static void AddToPro(db::Connection& AdoReport, db::Connection& Adocon, const QString& Project_code,
                         TTreeList& proTree, TTreeList& sysTree);
    // The same for the ticked library nodes; the ticks are cleared afterwards.
    static void AddGouxuanToPro(db::Connection& AdoReport, db::Connection& Adocon, const QString& Project_code,
                                TTreeList& proTree, TTreeList& sysTree);

    // Opens the designer on a template and returns what the user saved, or nothing.
    using TDesignFn = std::function<std::optional<rpt::TReportTemplate>(const rpt::TReportTemplate&)>;
    enum class TEditResult { Nothing, LoadFailed, Cancelled, Saved, SaveFailed };
    // Edits the focused report's template of a store. A template that cannot be loaded (missing,
    // damaged or another format) is not opened: the reason is shown and nothing is written.
    // Only what the user saved is stored, into this report's own row.
    static TEditResult EditTemplate(const TReportStore& s, TTreeList& tree, const TDesignFn& design);
    static TEditResult TreeProReportEdit(db::Connection& conn, TTreeList& tree, const QString& Project_code,
                                         const TDesignFn& design)
    {
        return EditTemplate(TReportStore::Pro(conn, Project_code), tree, design);
    }
    static TEditResult TreeSysReportEdit(db::Connection& conn, TTreeList& tree, const TDesignFn& design)
    {
        return EditTemplate(TReportStore::Sys(conn, {}), tree, design);
    }

    // ---- tick commands and clearing (report_commands.cpp) ----
    // "全部勾选" / "全部取消勾选": every node of the project tree, in one transaction.
    static bool SetAllProChecked(db::Connection& conn, const QString& project_code, TTreeList& tree, bool on);
    // "取消所有打勾" of the library tree: nothing is stored.
    static void UncheckAll(TTreeList& tree);
    // "清除工程报表": after the question, both tables of the project emptied in one transaction.
    static bool ClearProReports(db::Connection& conn, const QString& project_code, TTreeList& tree);
};
