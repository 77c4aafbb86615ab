#pragma once
// Working copies of data files in in-memory databases. The copy and the write-back functions
// themselves are members of TPublicVar (public_var.h) and are defined in this library.

#include "db/data_file.h"
#include "db/database.h"
#include "public_var.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <future>
#include <memory>

namespace WorkingCopy {

// The settings of an in-memory working database: no synchronisation, a large page cache,
// temporary data in memory.
void preparePragmas(db::Connection& mem);

// The whole opening of a project copy: pragmas, the copy of TPublicVar::loadtomem, and
// TCreateProDataBase::CreateReporttable inside the copy's transaction. False with the reason in
// *error when the file could not be copied; the connection then holds none of the file's tables.
bool loadProject(db::Connection& mem, const QString& fileName, QString* error = nullptr);

// The same load in two halves, for an opening that has other work to do meanwhile: startLoad
// reads the file (its checks, layout and bytes) and copies it into a working database of its
// own, on a thread of its own; loadProject with the load started waits for that copy and puts
// it into mem, as the call above would have loaded it. Failures the load tells are shown by
// loadProject, on the caller's thread. Where no thread can be started, loadProject does the
// whole load. afterLoad, when given, runs on the loading thread on the loaded copy, once it
// loaded and before it is handed over: work on the copy that would otherwise wait until the
// caller has it (it tells nothing; what it throws is dropped).
struct LoadedCopy {
    db::Connection copy;
    bool ok = false;
    QString error;
    std::vector<TFailuresKept::Failure> failures;  // told on the loading thread, in order
};
struct StartedLoad {
    QString fileName;
    // The file's bytes as read, open read-only, for the caller to read while the copy goes on:
    // what they hold is exactly what is copied, before the copy's upgrade, which only adds
    // tables and columns. Null where the file is read in place, or could not be read. The
    // file's checks have not finished when it is ready: what is read from it counts only once
    // loadProject succeeded.
    std::shared_future<std::shared_ptr<db::ImageReader>> bytes;
    std::future<LoadedCopy> loading;  // invalid where no thread could be started
};
StartedLoad startLoad(const QString& fileName, std::function<void(db::Connection&)> afterLoad = {});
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
