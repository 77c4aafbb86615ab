#pragma once
// In-memory working copies of the small data files the fee side edits or reads (fee-rate
// libraries, road-fee tables): every table of the file, with its declared layout and rows.

#include "db/database.h"

#include <QString>

class TLibraryCopy {
public:
    // A new in-memory connection holding a copy of the file's tables. Throws db::Error when the
    // file cannot be opened or copied.
    static db::Connection load(const QString& path);
    // Writes the listed tables of the in-memory copy back to the file, all or nothing: each table
    // is emptied and refilled by column name inside one transaction. Throws db::Error on failure,
    // leaving the file as it was.
    static void save(db::Connection& mem, const QString& path, const QStringList& tables);
};
