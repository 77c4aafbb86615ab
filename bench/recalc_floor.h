#pragma once
// The least work a whole-project recalculation has to do, as a yardstick for the program's own
// recalculation in the benchmarks: every catalogue row, composition line, bill, quota and
// resource line of project 1 read once through prepared statements with typed reads (only the
// columns the recalculation reads), the values the recalculation computes worked out in a
// plain form in memory, and every row whose values change written once (one UPDATE by rowid
// per row, the columns the recalculation writes, all in one transaction). A combined other-cost
// line (class 其他 on [人工]+[材料]+[机械]) is split as the first recalculation splits it: its
// stored values read once by rowid, three part lines inserted in its place, and it is deleted.
//
// The numbers are close to the program's but need not be the same (other-cost bases, unit
// conversions and formula rows are simplified); the reads and writes are the same rows and
// columns, which is what the time depends on.

namespace db {
class Connection;
}

struct RecalcFloorCounts {
    long long rowsRead = 0;
    long long rowsWritten = 0;
};

// write false: read and compute only (the floor of a recalculation when nothing changed).
// lean: no text made per resource line or quota (a line's unit and a quota's quantity formula
// that equal the catalogue's unit or the quota before's formula are compared as the engine's
// bytes and share that text), the least a read-and-compare pass needs.
// Throws db::Error when a statement fails.
RecalcFloorCounts recalcFloor(db::Connection& mem, bool write, bool lean = false);
