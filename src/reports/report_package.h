#pragma once
// Report template packages: "*.Nreport" files (SQLite: REPORT_DIR, REPORT_FILE and optionally one
// row of page settings 报表设置) written from a tree's ticked nodes, and read back, like the older
// read-only "*.glreport" layout (R_DIR, R_FILE), through a checked in-memory copy.
//
// A package comes from outside: it is data, never code. It is copied with the program's checked
// copy routine (size and quick_check, plain table definitions only, read-only attachment) and must
// hold the expected tables and columns; anything else is refused with one message.
// Writing goes to a temporary file beside the target that is renamed over it only when complete,
// so a failed export leaves no half file and keeps an existing package.

#include "db/database.h"
#include "report_clipboard.h"
#include "report_tree.h"
#include "tree_list.h"

#include <QString>
#include <QStringList>

// The twelve page settings a package can carry.
struct TPackageSettings {
    double 纵_左 = 0, 纵_右 = 0, 纵_上 = 0, 纵_下 = 0;
    double 横_左 = 0, 横_右 = 0, 横_上 = 0, 横_下 = 0;
    QString 水平居中, 页码设置, 连续页码;
    int 开始页码 = 1;
};

class TReportPackage {
public:
    // "用户文件/报表模版" beside the executable, created when missing.
    static QString DefaultFolder();

    // Writes the ticked nodes of tree (depth-first, folders included) with the templates of its
    // reports read from src into a new package at path; with settingsConn the first row of its
    // page settings goes along. False with the reason; the file at path is then as it was.
    static bool Write(const QString& path, const TReportStore& src, TTreeList& tree, db::Connection* settingsConn,
                      QString* error);

    // Copies a package into mem (an empty in-memory connection). old: the ".glreport" layout.
    // False with one reason (damaged, not a package, wrong tables); mem then holds nothing of it.
    static bool Load(db::Connection& mem, const QString& path, bool old, QString* error);
    // The package's tree, whole (new layout: the loader of the library with no category).
    static void LoadTree(db::Connection& mem, TTreeList& tree, bool old);
    static bool HasSettings(db::Connection& mem);  // 报表设置 with the twelve columns
    static bool HasFooter(db::Connection& mem);    // 报表页脚
    // The package's page settings (its first row). False with the reason when a value is no number.
    static bool ReadSettings(db::Connection& mem, TPackageSettings* out, QString* error);

    // Fills the clipboard with the ticked nodes (depth-first, folders included) and their
    // templates, byte for byte.
    static bool SelReportToFAryPRepoert(db::Connection& mem, TTreeList& tree, bool old,
                                        AryPRepoert& clip = FAryPRepoert);

    // Pastes the clipboard into the target store and, with settings, puts the twelve page
    // settings into the project's row (inserted when missing; its other columns stay). The
    // clipboard is emptied. Names of reports whose template is in another format are given back
    // in *unsupported (stored as they are, never rendered).
    static bool Import(const TReportStore& target, TTreeList& tree, db::Connection* proConn,
                       const TPackageSettings* settings, QStringList* unsupported);
    static bool ImportSettings(db::Connection& proConn, const QString& project_code, const TPackageSettings& s);
};
