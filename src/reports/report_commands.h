#pragma once
// Small rules of the report page's commands, kept apart from the window so they can be tested:
// the administrator password that guards library templates and categories, and the page-number
// settings the output choice dialog shows and writes.

#include "db/database.h"

#include <QString>
#include <functional>

class TReportAdmin {
public:
    // The administrator password, compared whole and case-sensitively.
    static bool IsPassword(const QString& typed) { return typed == QLatin1String("KV"); }
    // Asks for the password unless Psw (the window's) already holds it. hint: the advice to edit
    // a copy in the project first is shown before asking. askPsw returns false when cancelled.
    // A correct password stays in Psw; a wrong one empties it. True when the command may go on.
    static bool Ask(QString& Psw, bool hint, const std::function<bool(QString*)>& askPsw);
};

// The page-number settings of a project's output (table 报表设置).
struct TExpSelSettings {
    QString 页码设置;
    bool 连续页码 = false;
    int 开始页码 = 1;  // 1 to 9999
};

class TExpSelData {
public:
    // The project's row (created with its defaults when missing). A stored start page that is no
    // whole number reads as its whole part ("1.5" is 1), and it is kept within 1 to 9999.
    static TExpSelSettings Load(db::Connection& conn, const QString& project_code);
    // Writes the three settings into the project's row; false (shown) on a failure.
    static bool Save(db::Connection& conn, const QString& project_code, const TExpSelSettings& s);
    // Inserts the project's row with the table's defaults when it is missing (throws db::Error).
    static void EnsureRow(db::Connection& conn, const QString& project_code);
};
