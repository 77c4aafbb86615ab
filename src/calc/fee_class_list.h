#pragma once
// The fee classes a quota row can take: the rows of the project's fee table that name a class.

#include "db/database.h"

namespace calc {

// 费率编号 and 取费类别 of every fee row with a non-empty class, in 费率编号 order.
db::DataSet FeeClassList(db::Connection& conn);

}  // namespace calc
