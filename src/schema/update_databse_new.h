#pragma once
// Brings a project file written by an earlier version to the current layout. Runs on every
// opening; a change that is already present fails and is skipped, so a second run changes
// nothing.

#include "db/database.h"

#include <QString>
#include <QStringList>

class TUpdateDatabseNew {
public:
    // Runs the upgrade statements in one committed transaction, skipping failures silently.
    static void ExecUpdateDataBase(db::Connection& conn);

    // The upgrade statements, in order; with a schema name they act on that attached database.
    static QStringList UpdateStatements(const QString& schema = {});
};
