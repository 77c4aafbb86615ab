#pragma once
// Working copies of data files in in-memory databases. The copy and the write-back functions
// themselves are members of TPublicVar (public_var.h) and are defined in this library.

#include "db/data_file.h"
#include "db/database.h"

#include <QString>
#include <QStringList>
#include <future>

namespace WorkingCopy {

// The settings of an in-memory working database: no synchronisation, a large page cache,
// temporary data in memory.
void preparePragmas(db::Connection& mem);

// The whole opening of a project copy: pragmas, the copy of TPublicVar::loadtomem, and
// TCreateProDataBase::CreateReporttable inside the copy's transaction. False with the reason in
// *error when the file could not be copied; the connection then holds none of the file's tables.
bool loadProject(db::Connection& mem, const QString& fileName, QString* error = nullptr);

// The same load in two halves, for an opening that has other work to do meanwhile: startLoad
// reads the file (its checks, layout and bytes) on a thread of its own; loadProject with the
// load started goes on from there, as the call above.
struct StartedLoad {
    QString fileName;
    std::future<db::CopySource> read;
};
StartedLoad startLoad(const QString& fileName);
bool loadProject(db::Connection& mem, StartedLoad&& started, QString* error = nullptr);

// Whether the file may be opened as a project, checked without changing it (read-only, before
// any upgrade): it exists, is a database of the right size whose definitions are plain tables
// and indexes, and holds every project table. Its pages are read by the load that follows
// (TPublicVar::loadtomem), which refuses a file damaged inside. Empty when it may; otherwise
// the message to show.
QString checkProjectFile(const QString& path);

// The same check in two halves, for an opening that loads the file anyway: the layout before the
// load, without reading the tables' rows, and the trees afterwards, on the loaded copy (the trees
// of a file deeper than a tree may be, or whose links run in a circle). Each is empty when the
// file passes; otherwise the message to show.
QString checkProjectLayout(const QString& path);
QString damagedProjectTree(db::Connection& copy, const QString& path);

}  // namespace WorkingCopy
