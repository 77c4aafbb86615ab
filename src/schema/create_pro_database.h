#pragma once
// Layout of a project file (the 23 saved tables) and of the report working tables that every
// in-memory project copy holds besides them.

#include "db/database.h"

#include <QString>
#include <QStringList>

class TCreateProDataBase {
public:
    // Creates the 23 project tables, in save order, as one batch (a table that already exists
    // shows its CREATE text; the others are still created).
    static void CreateProDataBase(db::Connection& conn);

    // Adds the 48 report working tables to an in-memory project copy, after running the upgrade
    // on the copy (a file that could not be upgraded in place still gives a current copy). A working table that the copy
    // brought along from its file is emptied when its layout is the current one, and dropped and
    // created anew when it is not; the file itself is never touched.
    static void CreateReporttable(db::Connection& conn);

    // The CREATE statements, in order. With a schema name ("todata") the tables are created in
    // that attached database.
    static QStringList ProTableStatements(const QString& schema = {});
    static QString ProTableStatement(const QString& table, const QString& schema = {});
    static QStringList ReportTableStatements();
    static QStringList ReportTableNames();

    // Creates those of the 23 tables that are missing in the given database, silently.
    // Returns the names created.
    static QStringList CreateMissingProTables(db::Connection& conn, const QString& schema = {});

    // --- seeding a new project -------------------------------------------------------------
    // Defined in the calc library (seed_project.cpp), which links this one: the seeding runs
    // the fee-rate cascade of TMainfeilv, which lives above the schema. Only code that links
    // calc calls them.
    //
    // The first rows of a freshly created project file: header, notes, fee parameters with
    // their precision settings, the fee table and fee formulas of the fee-rate file Feilvfile
    // (name without ".GFL"), the statutory rates (and the VAT-reform scaling in VAT mode), the
    // fixed rows of the bill template of project type XMlx, the labour, material and shift-cost
    // items of the quota library Mde_name (file name with ".mdb") and the report page settings.
    // The fee-rate file and the library are opened read only (the library with its key) and
    // read completely before the first row is written; everything is then written in one
    // transaction. False, with nothing written and the reason in *error, when a source is
    // missing or unreadable or a statement fails.
    static bool InitData(db::Connection& conn, const QString& Feilvfile, const QString& XMlx, const QString& Mde_name,
                         const QString& Mde_no, const QString& Mc, const QString& Bh, QString* error = nullptr);
    // The default report page settings (sysdata/其他/报表默认设置.db) copied into the project's
    // 报表设置 row; nothing happens without the file. A margin that is empty or not a number
    // keeps the value the row has.
    static void morenreportSet(db::Connection& conn, const QString& project_code);
    // Why InitData could not seed with these sources (the fee-rate file or the quota library is
    // missing or cannot be opened), naming the file; empty when both can be read.
    static QString SeedSourcesProblem(const QString& Feilvfile, const QString& Mde_name);
    // The bill template of a project type (sysdata/清单范本/...), empty for an unknown type.
    static QString TemplatePathOf(const QString& XMlx);
    // The default report page settings file.
    static QString ReportDefaultsPath();
};
