#pragma once
// Writing a new database file that nobody else reads until it is complete (the file a save
// builds beside the one it replaces), with its pages gathered into large writes.
//
// The engine hands its pages to the file one by one, in the file's own page size; each is one
// system call, and for a file of small pages those calls cost more than the copying of the
// bytes. A file attached by batchedWriteUri() keeps its consecutive page writes in memory and
// writes them out together, before any read, size query, truncation or sync of the file, and
// at the end of every commit. A write that fails fails that commit (the file is then of no
// use, as after any failed write) and every later use of the file. Journals are written as
// they come.
#include <QString>

namespace db {

// The path as an engine URI that attaches the file through the batched writer (the connection
// must allow URI names, as Connection::memory and Connection::open do).
QString batchedWriteUri(const QString& path);

}  // namespace db
