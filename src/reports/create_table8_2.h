#pragma once
// Builder of table 08-2: every bill with its quotas four to a row, the fees and rates of each
// quota, the resources of each row, and the bill's totals in slot 4 (of its last row when that
// slot is free, else of a totals row with ID -2 after the bill's rows).
//
// The quotas and their resource lines are read once; rows, resource lines and the totals in a free
// slot 4 are worked out in memory (sums taken in the order the database would take them) and each
// row is written once. One transaction; a failure leaves the three tables as they were and goes
// to the caller as a db::Error.

#include "db/database.h"

class TCreateTable8_2 {
public:
    // firstBills > 0: only the rows of the bills that come first in the table's order (order_id,
    // all the bills of the last order_id taken), as the whole table has them: what a preview
    // needs for its first pages while the rest is built.
    static void CreateTable8_2(db::Connection& conn, int firstBills = 0);
};
