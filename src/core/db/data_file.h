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
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace db {

// The engine in use, as the program reports it: "SQLite 3.51.3, SQLCipher 4.14.0 community".
QString engineVersion();
// SQLite's version number (3051003 for 3.51.3) and SQLCipher's version text ("4.14.0 community").
int sqliteVersionNumber();
QString cipherVersion();

// The format of the keyed file open on conn: 3 (which the program writes) or 4; 0 for a plain
// file or memory. Connection::open finds the format of a keyed file by itself.
int cipherCompatibility(Connection& conn);

// Attaches a file to conn as alias, keyed as given (an empty key attaches a plain file; a bare
// ATTACH would take the main database's key). A keyed file is read in the format given.
void attach(Connection& conn, const QString& fileOrUri, const QString& alias, const QByteArray& key = {},
            int cipherCompatibility = 3);

// Works out the key of a keyed file from its passphrase ahead of its first open, in the format
// the program writes: the open then finds it done (the key is worked out once per run). A
// missing or plain file is left alone. Safe on any thread: an open that needs the key meanwhile
// waits for it.
void prepareKey(const QString& file, const QByteArray& pass);

// The code of the db::Error thrown for a damaged or forged file (SQLITE_CORRUPT).
int damagedCode();
// The message of a damaged file.
QString damagedText(const QString& path);
// The message of a file that another program (or another connection) holds locked.
QString inUseText(const QString& path);
// True for the error of a file held locked by someone else.
bool isInUse(const Error& e);
// A write-ahead log (-wal, -shm) beside a database is merged into whatever file bears the name
// when it is next opened. Before a file is put in place of path, the log that belongs to the old
// file goes into the old file and is removed. False when another connection holds the file open
// (its log must stay with it): the file may not be replaced then. True when there is no log.
bool releaseLog(const QString& path);
// True when nothing beside the file, nor its header, has an opening of it or releaseLog write
// into it: no write-ahead log, none asked for, no journal of a cut-off save to put back.
bool nothingToPutBack(const QString& path);
// The one message a user sees for a failure of the engine: what happened and what to do, in
// Chinese, with path once when given (and not already named). The engine's codes are mapped
// (disk full, damaged, locked, read-only, out of memory, a missing table or column); neither the
// statement nor the engine's own English text is ever part of it. A message of the program's
// own is kept as it is.
QString plainText(const Error& e, const QString& path = {});
// The same for a failure outside the engine (std::bad_alloc and the like).
QString plainText(const std::exception& e, const QString& path = {});
// Whether the refusal of the file at path, as it is now, is told for the first time. A file read
// again and again by one command (every step of a recalculation, every entry of a page) is told
// of once; once it changes, it is told of again. The program's own thread only.
bool firstRefusal(const QString& path);
// The message of a refused file: the error's own when it names the file, else with the file.
QString refusalText(const Error& e, const QString& path);

// Throws db::Error(damagedCode()) when the file open on conn (schema "main") is damaged: its size
// differs from page_count x page_size, PRAGMA quick_check finds a fault, or its statistics hold
// a row the engine never writes (the query planner divides by what they say).
void checkIntact(Connection& conn, const QString& path);

// The checks of checkIntact that read little (the size and the statistics), for a caller that
// leaves the reading of every page to the load that follows (copyFileInto).
void checkShape(Connection& conn, const QString& path);

struct FileImage;

// The page check (PRAGMA quick_check) of the file open on conn, run in a thread of its own
// while the caller reads the file on other connections. The connection is the check's until
// wait(), which waits for the end of the check and throws what checkIntact would have thrown for
// the pages (again on every later call); a file that passed and did not change meanwhile is
// then known intact (knownIntact). The destructor waits as well, throwing nothing.
class PageCheck {
public:
    PageCheck(Connection&& conn, const QString& path);
    // The check of a plain file's bytes read into memory once (copyFileInto), on a connection of
    // its own over that image: the check covers exactly the bytes the copy reads.
    PageCheck(std::shared_ptr<const FileImage> image, const QString& path);
    ~PageCheck();
    PageCheck(const PageCheck&) = delete;
    PageCheck& operator=(const PageCheck&) = delete;
    void wait();

private:
    struct Stamp;
    void start();
    // Declared before the connection: the image outlives the connection that reads it.
    std::shared_ptr<const FileImage> m_image;
    Connection m_conn;
    QString m_path;
    std::unique_ptr<Stamp> m_stamp;
    std::exception_ptr m_error;
    bool m_sameBytes = false;  // an image: the file held its bytes once the pages had passed
    std::thread m_thread;
};

// Whether the file at path is, to the nanosecond of its last change, the one whose pages last
// passed a PageCheck (or that noteIntact was told of): such a file need not be read again
// before it is written over. noteIntact records the file as it is now: for a writer that made
// it from a file known to be intact. The program's own thread only.
bool knownIntact(const QString& path);
void noteIntact(const QString& path);

// Tests: hook is called with the file's path each time the pages of a file are checked
// (checkIntact, PageCheck), on the thread that asked for the check; an empty hook removes it.
void setPageCheckHook(std::function<void(const QString& path)> hook);

// A table a reader queries in a file, with the columns it reads (none: any).
struct TableShape {
    QString table;
    QStringList columns;
};

// Throws db::Error(damagedCode()) unless each of the shapes is a table of schema (not a view,
// whose query could recurse without end) with at least the columns named.
void requireTables(Connection& conn, const QString& path, const std::vector<TableShape>& shapes,
                   const QString& schema = QStringLiteral("main"));

// Throws db::Error(damagedCode()) when the file holds a view: none of the program's data files
// has one, and a reader that queries many of a file's tables in place relies on this.
void requireNoViews(Connection& conn, const QString& path);

// Opens a data file to be queried in place: Connection::open, checkIntact, requireTables. Every
// refusal is one db::Error whose message names the file (damagedCode() for a damaged or forged
// file).
Connection openChecked(const QString& path, const std::vector<TableShape>& shapes,
                       OpenMode mode = OpenMode::ReadOnly, const QByteArray& key = {});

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
    int cipherCompatibility = 0;  // the format of a keyed file (Connection::cipherCompatibility)
};

// Opens the file read-only (with key when given), checks it (checkIntact) and reads its table and
// index definitions, leaving out the tables in skipTables and their indexes. Throws db::Error:
// damagedCode() for a damaged file or a definition that is not a plain one; the engine's code
// for a file that cannot be opened or is no database.
// With refuseViews a file that holds a view is refused as well (requireNoViews).
// With checkPages false only the checks of checkShape are made: for a caller whose load of the
// file checks its pages (copyFileInto).
FileLayout readLayout(const QString& path, const QByteArray& key = {}, const QStringList& skipTables = {},
                      bool refuseViews = false, bool checkPages = true);

// Attaches a plain data file read-only to conn as alias, after the checks of openChecked, and
// checks the shapes once more on the attached file. Throws db::Error as openChecked does.
void attachChecked(Connection& conn, const QString& path, const QString& alias, const std::vector<TableShape>& shapes);

struct CopyOptions {
    QByteArray key;          // empty for a plain file
    QStringList skipTables;  // neither created nor filled
    bool refuseViews = false;  // a file with a view is refused (requireNoViews)
    // A failing row copy: without a handler the copy stops and is rolled back; with one, the
    // handler is told and the copy goes on with the next table.
    std::function<void(const QString& table, const QString& sql, const Error& e)> onRowError;
    // Run on the target inside the copy's transaction, once the rows are in and while the pages
    // of the file may still be being read: work that belongs with the copy (kept with it, or
    // rolled back with it).
    std::function<void(Connection& target)> beforeCommit;
};

// The one routine that copies a data file into a connection (normally an empty in-memory one
// without an open transaction): the checks and layout of readLayout, the page check beside the
// copy (PageCheck, waited for before the commit), then, with the file attached read-only as
// "fromdata", its tables and indexes are created from their definitions, each run as one
// prepared statement, and filled with the file's rows, in one transaction. A plain file is read
// from disk once, whole, into a transient buffer that the check and the copy both read (a file
// with a write-ahead log, or of more than 512 MB, is read in place like a keyed one). On failure
// nothing of the file is left in the target and db::Error is thrown.
void copyFileInto(Connection& target, const QString& path, const CopyOptions& opt = {});

// What a copy reads of the file before it writes anything: its checks and layout, and a plain
// file's bytes. It touches no connection of the caller's and can be read on another thread
// while the caller does other work; copyFileInto then goes on from it. Throws db::Error as
// copyFileInto does.
class ImageReader;
class CopySource {
public:
    static CopySource read(const QString& path, const CopyOptions& opt = {});
    // The bytes read, open read-only on a connection of their own, which another thread may
    // read while the copy goes on: what it reads is exactly what is copied. None (a closed
    // connection) where the file is read in place rather than from its bytes.
    ImageReader imageReader() const;
    CopySource(CopySource&&) noexcept;
    CopySource& operator=(CopySource&&) noexcept;
    ~CopySource();

private:
    CopySource();
    friend void copyFileInto(Connection& target, CopySource&& source, const CopyOptions& opt);
    struct Data;
    std::unique_ptr<Data> d;
};

// A connection on the bytes a CopySource read; they stay while it lives.
class ImageReader {
public:
    bool isOpen() const { return m_conn.isOpen(); }
    Connection& connection() { return m_conn; }
    // Another connection on the same bytes, for another thread to read them beside this one;
    // closed where this one is.
    ImageReader another() const;

private:
    friend class CopySource;
    // A reader on the bytes; none (closed) where there are none.
    static ImageReader on(std::shared_ptr<const FileImage> image);
    std::shared_ptr<const FileImage> m_image;
    Connection m_conn;  // closed before the bytes are let go
};

// copyFileInto from what was read of the file already; opt as given to CopySource::read.
void copyFileInto(Connection& target, CopySource&& source, const CopyOptions& opt = {});

}  // namespace db
