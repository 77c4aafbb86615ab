#pragma once
// What the small dialogs of the bill page list: the fee classes of the project's fee table and
// the row codes (代号) a bill row may carry, by project type.

#include "db/database.h"

#include <QString>
#include <utility>
#include <vector>

namespace BillDialogData {

// (费率编号, 取费类别) of every fee row with a class, in 费率编号 order.
std::vector<std::pair<QString, QString>> FeeClasses(db::Connection& conn);

// (代号, 描述): the tender codes for "2003清单范本" and "2009清单范本", both lists (tender codes
// first) for an empty type, the estimate codes for any other type.
std::vector<std::pair<QString, QString>> Daihaos(const QString& Xmlx);

}  // namespace BillDialogData
