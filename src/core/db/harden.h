#pragma once
// The engine's defensive settings that every connection runs with (no schema writes through SQL,
// no functions with side effects from a file's schema), for a handle opened directly with the
// engine's own calls (the key pass).

struct sqlite3;

namespace db {

void harden(sqlite3* db);

}  // namespace db
