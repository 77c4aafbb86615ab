#pragma once
// Thin RAII layer over the SQLCipher C API. Every database access of the program goes
// through these classes (directly or through TPublicVar).

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class Error : public std::runtime_error {
public:
    Error(const QString& message, int code = 0, const QString& sql = {});
    QString message() const { return m_message; }
    QString sql() const { return m_sql; }
    int code() const { return m_code; }

private:
    QString m_message;
    QString m_sql;
    int m_code;
};

enum class OpenMode {
    ReadWrite,   // the file must exist
    ReadOnly,    // the file must exist
    Create,      // create the file when missing
};

class Statement;
class DataSet;
class StatementCache;

// What was changed through one connection, for in-memory results that stay valid while the rows
// they were made from did not change. Every inserted, updated and deleted row of a table with
// row numbers is counted per table; the numbers of updated rows are kept for the tables asked
// for (up to a limit). The epoch moves whenever changes happened that the counts cannot tell
// apart: a rollback (of a transaction or to a savepoint), rows deleted without being counted
// (a whole table emptied), changes to tables without row numbers. Changes to the schema are
// seen through its version (schemaVersion()).
class ChangeLog {
public:
    struct Counts {
        quint64 structural = 0;  // rows inserted or deleted
        quint64 deletes = 0;     // rows deleted (counted in structural too)
        quint64 updates = 0;     // rows updated
    };
    quint64 epoch();
    Counts counts(const char* table) const;
    // Keeps the numbers of the rows of `table` updated from now on (those kept so far are let go,
    // unless a hold still needs them).
    void keepRows(const char* table);
    // Holds the rows of `table` updated from now on, however many, for a reader that asks for
    // them before it lets go; keepRows of other readers lets none of them go meanwhile. Returns
    // the count of updates so far (the `since` of updatedRows).
    quint64 holdRows(const char* table);
    void releaseRows(const char* table);
    // The rows of `table` updated after the first `since` updates counted (in counts().updates),
    // duplicates included; false when they were not kept (not asked for, or too many).
    bool updatedRows(const char* table, quint64 since, std::vector<qint64>* rows) const;
    // Every statement text run on the connection passes here: a rollback to a savepoint reaches
    // no hook, the statement itself is the sign.
    void noteSql(const QByteArray& utf8);
    // Rollbacks seen so far (of a transaction or to a savepoint).
    quint64 rollbacks() const { return m_rollbacks; }

    // The inputs of results worked out from a table: inserted and deleted rows, and updated rows
    // where a column other than the derived ones took another value (a derived column is one the
    // results themselves are written into). `lateInput` columns count too, unless a derived column
    // changed in the same update (a unit price typed into a bill, or worked out with its amount).
    // With keyColumn >= 0 the values of that column, before and after, are kept as the keys
    // changed (the bill a row belongs to). Columns are given by position; a column beyond the
    // list is an input.
    struct Watch {
        int keyColumn = -1;
        std::vector<char> derived;    // 1 at the position of a derived column
        std::vector<char> lateInput;  // 1 at the position of such a column
    };
    void watch(const char* table, Watch w);
    bool watched(const char* table) const;
    bool watchesAny() const;
    // Input changes counted on a watched table.
    quint64 inputs(const char* table) const;
    // The keys changed since clearKeys; false when not watched with a key, or when more changed
    // than are kept.
    bool changedKeys(const char* table, QSet<qint64>* keys) const;
    void clearKeys(const char* table);
    // Called from within the engine at the first input change after arm(), once: it may note
    // the change (post a call), nothing more.
    void setOnInput(std::function<void()> f) { m_onInput = std::move(f); }
    void arm() { m_armed = true; }
    // While paused, rows written are no input of anything (values derived from current ones).
    void pauseInputs() { ++m_paused; }
    void resumeInputs() { if (m_paused > 0) --m_paused; }

    // The rows written since a mark, for a file that is brought up to date with them alone:
    // from trackWrites on, the numbers of the rows of the given tables (of main) that are
    // inserted, updated or deleted, also while inputs are paused or rolled back later (a row
    // written again as it is costs nothing). What cannot be told by row is a loss, after
    // which no rows are given until the next mark: a table of them dropped or altered, a
    // vacuum, the look before a change taken off, more rows than are kept. `base` is the
    // caller's own note of what the rows are written against.
    void trackWrites(const QStringList& tables, const QByteArray& base);
    // The rows written since the mark by table (as named to trackWrites), each once, in order;
    // false when they are not known.
    bool writtenRows(QHash<QString, std::vector<qint64>>* rows) const;
    QByteArray writesBase() const { return m_writes.on ? m_writes.base : QByteArray(); }
    bool tracksWrites() const { return m_writes.on; }

private:
    friend class Connection;
    friend class PreUpdatesOff;
    struct Table {
        Counts counts;
        bool keep = false;
        bool overflow = false;
        quint64 keptFrom = 0;  // updates counted before the first kept row
        int holds = 0;         // readers holding the rows (no limit while there is one)
        std::vector<qint64> rows;
        bool watched = false;
        Watch watch;
        quint64 inputs = 0;
        bool keysOverflow = false;
        QSet<qint64> keys;
        int writesSlot = -2;  // its place among the tables whose writes are kept; -1 none, -2 not looked up
        quint64 writesMark = 0;
    };
    struct Writes {
        bool on = false;
        bool lost = false;
        quint64 mark = 0;  // of trackWrites: a table's slot is looked up again after each
        QByteArray base;
        QStringList tables;
        QHash<QString, int> slotOf;  // folded name
        std::vector<std::vector<qint64>> rows;
        size_t count = 0;
    };
    void noteWrite(const char* table, int op, qint64 key1, qint64 key2);
    void loseWrites();
    bool writesTable(const char* dbName, const char* table) const;
    static int onAuthorize(void* self, int action, const char* a1, const char* a2, const char* dbName, const char*);
    Table& table(const char* name);
    static void onUpdate(void* self, int op, const char* dbName, const char* table, qint64 rowid);
    static void onPreUpdate(void* self, sqlite3* db, int op, const char* dbName, const char* table, qint64 key1,
                            qint64 key2);
    static void onRollback(void* self);

    sqlite3* m_db = nullptr;
    quint64 m_epoch = 1;
    quint64 m_rollbacks = 0;  // a rollback can take back a change of the schema too
    quint64 m_hooked = 0;      // rows the hook saw
    qint64 m_totalBase = 0;    // the library's change count when m_hooked was 0
    QHash<QByteArray, Table> m_tables;
    const char* m_lastName = nullptr;
    const char* m_lastKey = nullptr;  // the kept key of m_last
    Table* m_last = nullptr;
    std::function<void()> m_onInput;
    bool m_armed = false;
    int m_paused = 0;
    Writes m_writes;
};

// Work lent a connection on a thread of its own (Connection::lend). Until it ends, the thread
// that lent it waits at its next use of any connection: the work may also fill what is kept for
// the program as a whole beside the connection (a roll-up, the room of the lines), which that
// thread reaches only through a database. Other threads never wait for it.
extern thread_local int t_lentOut;
void waitForLentWork();
inline void waitIfLent()
{
    if (t_lentOut != 0)
        waitForLentWork();
}

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;

    // Opens a file. With a key the database is keyed before anything is read. Throws db::Error
    // when the file is missing (without Create), is not a database, or the key is wrong.
    static Connection open(const QString& path, OpenMode mode = OpenMode::ReadWrite,
                           const QByteArray& key = {});
    static Connection memory();

    bool isOpen() const { return m_db != nullptr; }
    void close();
    QString path() const { return m_path; }
    sqlite3* handle() const
    {
        waitIfLent();
        return m_db;
    }
    // A label the owner keeps with the connection: for an in-memory copy, the file it was made
    // from. Moves carry it; close() clears it.
    QString userName() const { return m_userName; }
    void setUserName(const QString& name) { m_userName = name; }

    void exec(const QString& sql);                              // one or more statements
    void exec(const QString& sql, const QVariantList& params);  // one statement, bound
    Statement prepare(const QString& sql);
    DataSet query(const QString& sql, const QVariantList& params = {});
    QVariant scalar(const QString& sql, const QVariantList& params = {});

    bool inTransaction() const;
    qint64 lastInsertRowId() const;
    int changes() const;
    // Rows inserted, updated or deleted since the connection was opened.
    qint64 totalChanges() const;

    // What was changed through this connection (see ChangeLog); a number that no other open of
    // a connection in this process shares.
    ChangeLog& changeLog()
    {
        waitIfLent();
        return *m_log;
    }
    quint64 serial() const { return m_serial; }
    // Called with the serial of every connection that closes, so that results kept for a
    // connection can be let go with it.
    static void whenClosed(std::function<void(quint64 serial)> f);
    int schemaVersion();

    bool tableExists(const QString& table, const QString& schema = QStringLiteral("main"));
    bool indexExists(const QString& index, const QString& schema = QStringLiteral("main"));
    QStringList columns(const QString& table, const QString& schema = QStringLiteral("main"));

    // Whether triggers fire on this connection. A file written through an attachment may carry
    // triggers of its own; writes of the program's data never need them.
    void setTriggersEnabled(bool on);

    // Runs work with this connection on a thread of its own and returns at once; the calling
    // thread then waits for it at its next use of a connection (this one or any other), so that
    // the two never use one at the same time. Work that throws is given up quietly: what it
    // was to make ready is then made by whatever needs it. Without a thread it runs here.
    void lend(std::function<void(Connection&)> work);

private:
    bool schemaHolds(const QString& type, const QString& name, const QString& schema);
    friend class Statement;
    void attachLog();

    sqlite3* m_db = nullptr;
    QString m_path;
    QString m_userName;
    std::unique_ptr<ChangeLog> m_log = std::make_unique<ChangeLog>();
    quint64 m_serial = 0;
    // Statements of the working copy kept prepared between uses (see StatementCache).
    std::shared_ptr<StatementCache> m_cache;
};

class Statement {
public:
    Statement() = default;
    Statement(Connection& conn, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;

    Statement& bind(int index, const QVariant& value);   // 1-based
    Statement& bind(const QString& name, const QVariant& value);  // ":name"
    Statement& bindAll(const QVariantList& values);
    // Typed binds for loops over many rows (no QVariant per value). bindUtf8 copies the bytes.
    Statement& bindNull(int index);
    Statement& bindInt64(int index, qint64 value);
    Statement& bindReal(int index, double value);
    Statement& bindUtf8(int index, const QByteArray& utf8);
    // Steps once: true when a row is available.
    bool step();
    // Runs to completion (for statements without rows), then resets for the next binding.
    void exec();
    void reset();
    int columnCount() const;
    QString columnName(int i) const;
    QVariant value(int i) const;
    // Typed access for loops over many rows (no QVariant): NULL reads as 0 / empty text.
    bool isNull(int i) const;
    qint64 int64(int i) const;
    double real(int i) const;
    QString text(int i) const;
    // The column's text as stored, valid until the next step or reset (no conversion, no copy).
    QByteArrayView utf8(int i) const;
    // The column's text as stored, ended by a NUL (nullptr for NULL), valid as utf8(): one call
    // of the engine where utf8() makes two, for loops that look at the first bytes of short
    // texts of many rows.
    const char* cText(int i) const;
    // The same values as toText(value(i)) and toNumber-after-toText, without a QVariant: a
    // double reads back as the 15-digit text shows it, so loops over many rows compute with
    // exactly what code reading a DataSet computes with.
    QString shownText(int i) const;
    // The same text appended to out: a whole number is written straight into it, without a
    // string of its own (rows read by the thousand into one reused buffer).
    void appendShownText(int i, QString& out) const;
    bool isReal(int i) const;  // the value is a double (SQLite's REAL)
    double shownNumber(int i) const;
    // The storage class of the column's value in the current row.
    enum class Type { Null, Integer, Real, Text, Blob };
    Type type(int i) const;
    QString sql() const { return m_sql; }

private:
    void check(int rc) const;
    void release();
    sqlite3_stmt* m_stmt = nullptr;
    sqlite3* m_db = nullptr;
    QString m_sql;
    // Set when the statement came from or may go back to its connection's cache.
    std::weak_ptr<StatementCache> m_cache;
    QByteArray m_key;
    quint64 m_generation = 0;
    bool m_changesSchema = false;
    int m_schemaWords = 0;
};

// A fully fetched result: rows kept in memory, fields found by name without regard to case,
// and a cursor for code that walks rows one by one.
class DataSet {
public:
    DataSet() = default;
    static DataSet fetch(Statement& st);

    int rowCount() const { return int(m_rows.size()); }
    int columnCount() const { return m_columns.size(); }
    const QStringList& columns() const { return m_columns; }
    int fieldIndex(const QString& name) const;  // -1 when missing
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }

    QVariant value(int row, int col) const;
    QVariant value(int row, const QString& name) const;  // throws db::Error when no such field
    QString text(int row, const QString& name) const;
    double number(int row, const QString& name) const;

    // Cursor
    bool isEmpty() const { return m_rows.empty(); }
    bool isActive() const { return m_active; }
    void first() { m_pos = 0; }
    void next() { ++m_pos; }
    bool eof() const { return m_pos >= rowCount(); }
    int pos() const { return m_pos; }
    QVariant field(const QString& name) const { return value(m_pos, name); }
    QString fieldText(const QString& name) const { return text(m_pos, name); }
    double fieldNumber(const QString& name) const { return number(m_pos, name); }
    void close() { *this = DataSet(); }

    const std::vector<QVariant>& row(int r) const { return m_rows[size_t(r)]; }

private:
    QStringList m_columns;
    QHash<QString, int> m_index;  // folded names
    std::vector<std::vector<QVariant>> m_rows;
    int m_pos = 0;
    bool m_active = false;
};

// Rolls back unless committed. Opened while the connection is in a transaction already, it is a
// savepoint of that transaction (commit releases it, rollback undoes its work only).
class Transaction {
public:
    explicit Transaction(Connection& conn);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();
    void rollback();

private:
    Connection& m_conn;
    bool m_open = false;
    bool m_nested = false;
};

// Runs work in a transaction of its own and keeps what it did only when it returned true and
// wrote no row; else undoes it. False when undone, when the connection is closed or in a
// transaction already (work does not run then), or when work threw db::Error.
bool keepIfNothingWritten(Connection& conn, const std::function<bool()>& work);

// Text of a value as the program shows it: doubles with at most 15 significant digits and no
// exponent, NULL as empty text.
QString toText(const QVariant& v);
double toNumber(const QVariant& v);

// Quotes a text for SQL, doubling single quotes: 桥'A -> '桥''A'.
QString quoted(const QString& text);
// Quotes a file name for ATTACH.
QString quotedPath(const QString& path);
// Quotes an identifier (table, column, schema name), doubling double quotes: a"b -> "a""b".
// Every identifier that comes from a file or the user goes through this function.
QString ident(const QString& name);
// A file name as an SQLite URI that opens (or attaches) the file read-only. The connection
// that attaches it must have been opened with URI names allowed (Connection::memory and
// Connection::open are).
QString readOnlyUri(const QString& path);
// The same with another query ("name=value", its value plain ASCII).
QString fileUri(const QString& path, const QString& query);

// Gives the spare journal blocks that the calling thread keeps back to the system allocator (the
// window does it once it is idle, before returning its spare memory).
void releaseSpareBlocks();
// Fills the calling thread's spare journal blocks up to as many as it keeps (16 MB), each block
// written once: the first edit of a large project after an opening journals megabytes, and memory
// the system hands out for the first time costs a fault per page as it is first written, which
// took half of the first typed price at the generated project's size.
void reserveSpareBlocks();
// Spare journal blocks made on one thread for another: written where nobody waits for them, and
// kept by the thread that takes them (keepSpareBlocks). Blocks nobody took are given back.
class SpareBlocks {
public:
    SpareBlocks() = default;
    SpareBlocks(SpareBlocks&& other) noexcept : m_blocks(std::exchange(other.m_blocks, {})) {}
    SpareBlocks& operator=(SpareBlocks&& other) noexcept;
    SpareBlocks(const SpareBlocks&) = delete;
    SpareBlocks& operator=(const SpareBlocks&) = delete;
    ~SpareBlocks();
    size_t size() const { return m_blocks.size(); }

private:
    friend SpareBlocks makeSpareBlocks(size_t count);
    friend void keepSpareBlocks(SpareBlocks&& blocks);
    std::vector<void*> m_blocks;
};
// How many blocks the calling thread lacks of those it keeps.
size_t spareBlocksWanted();
// Up to `count` blocks (at most as many as a thread keeps), each written once, for another thread.
SpareBlocks makeSpareBlocks(size_t count = SIZE_MAX);
// The calling thread keeps the blocks, up to as many as it keeps; the rest are given back.
void keepSpareBlocks(SpareBlocks&& blocks);

// Spares the engine, for a scope, preparing each row written for the change log's look at rows
// before they change, where that look would find nothing to note: the scope writes only rows of
// files attached to the connection (attachedOnly), or the connection watches no table and keeps
// no written rows yet. The
// engine prepares every row for the look before the log sees which database it belongs to: a
// save prepared each row of the project for it, a tenth of the save's time, and the load of a
// project each row of its copy. Otherwise the look stays on.
class PreUpdatesOff {
public:
    PreUpdatesOff(Connection& conn, bool attachedOnly);
    ~PreUpdatesOff();
    PreUpdatesOff(const PreUpdatesOff&) = delete;
    PreUpdatesOff& operator=(const PreUpdatesOff&) = delete;

private:
    sqlite3* m_db = nullptr;  // while the look is off
    ChangeLog* m_log = nullptr;
};

// Turns a connection's triggers off for a scope (on again at its end).
class TriggersOff {
public:
    explicit TriggersOff(Connection& conn) : m_conn(conn) { m_conn.setTriggersEnabled(false); }
    ~TriggersOff()
    {
        try {
            m_conn.setTriggersEnabled(true);
        } catch (...) {
        }
    }
    TriggersOff(const TriggersOff&) = delete;
    TriggersOff& operator=(const TriggersOff&) = delete;

private:
    Connection& m_conn;
};

}  // namespace db
