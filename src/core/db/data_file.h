#pragma once
// Data files (projects, fee-rate libraries, road-fee tables, templates, libraries) taken into the
// program. A file is data, never code:
// - it is checked before use: its size must be page_count x page_size and PRAGMA quick_check
//   must say "ok", or it is refused as damaged;
// - of its schema only table and index definitions are taken, each only when its text is one
//   plain CREATE TABLE / CREATE INDEX of the object the schema row names; triggers and views
//   are never taken;
// - it is read through a read-only attachment, so no statement can change it.
// Any refusal throws db::Error before the target is changed.

#include "db/database.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace db {

// The code of the db::Error thrown for a damaged or forged file (SQLITE_CORRUPT).
int damagedCode();
// The message of a damaged file.
QString damagedText(const QString& path);

// Throws db::Error(damagedCode()) when the file open on conn (schema "main") is damaged: its size
// differs from page_count x page_size, or PRAGMA quick_check finds a fault.
void checkIntact(Connection& conn, const QString& path);

// True when sql is a single plain CREATE TABLE of table (type "table") or CREATE [UNIQUE] INDEX
// named name ON table (type "index"): no TEMP, no schema prefix but "main", no AS SELECT,
// nothing after it.
bool isPlainCreate(const QString& sql, const QString& type, const QString& name, const QString& table);

struct SchemaItem {
    QString type;   // "table" or "index"
    QString name;
    QString table;  // the table an index belongs to; the table itself for a table
    QString sql;
};

// What a checked file holds: its tables and indexes with their definitions (tables first, in
// the file's order), and whether it keeps autoincrement counters.
struct FileLayout {
    std::vector<SchemaItem> items;
    QStringList tables;
    bool hasSequence = false;
};

// Opens the file read-only (with key when given), checks it (checkIntact) and reads its table and
// index definitions, leaving out the tables in skipTables and their indexes. Throws db::Error:
// damagedCode() for a damaged file or a definition that is not a plain one; the engine's code
// for a file that cannot be opened or is no database.
FileLayout readLayout(const QString& path, const QByteArray& key = {}, const QStringList& skipTables = {});

struct CopyOptions {
    QByteArray key;          // empty for a plain file
    QStringList skipTables;  // neither created nor filled
    // A failing row copy: without a handler the copy stops and is rolled back; with one, the
    // handler is told and the copy goes on with the next table.
    std::function<void(const QString& table, const QString& sql, const Error& e)> onRowError;
};

// The one routine that copies a data file into a connection (normally an empty in-memory one
// without an open transaction): readLayout, then, with the file attached read-only as
// "fromdata", its tables and indexes are created from their definitions, each run as one
// prepared statement, and filled with the file's rows, in one transaction. On failure nothing
// of the file is left in the target and db::Error is thrown.
void copyFileInto(Connection& target, const QString& path, const CopyOptions& opt = {});

}  // namespace db
