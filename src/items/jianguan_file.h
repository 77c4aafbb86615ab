#pragma once
// The construction-management fee file (sysdata/建设单管理费费率), read by the roll-up through
// an attachment to the project connection.

#include "db/database.h"

#include <QString>

namespace JianguanFile {

// Attaches the file at path as jianguanbiaozhun (read-only, checked first) unless it is attached
// already; a refused file is shown. True when it is attached.
bool Attach(db::Connection& conn, const QString& path);

}  // namespace JianguanFile
