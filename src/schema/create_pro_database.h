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
};
