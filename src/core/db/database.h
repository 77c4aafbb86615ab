#pragma once
// Thin RAII layer over the SQLCipher C API. Every database access of the program goes
// through these classes (directly or through TPublicVar).

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <stdexcept>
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
    sqlite3* handle() const { return m_db; }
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

    bool tableExists(const QString& table, const QString& schema = QStringLiteral("main"));
    QStringList columns(const QString& table, const QString& schema = QStringLiteral("main"));

    // Whether triggers fire on this connection. A file written through an attachment may carry
    // triggers of its own; writes of the program's data never need them.
    void setTriggersEnabled(bool on);

private:
    sqlite3* m_db = nullptr;
    QString m_path;
    QString m_userName;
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
    // The same values as toText(value(i)) and toNumber-after-toText, without a QVariant: a
    // double reads back as the 15-digit text shows it, so loops over many rows compute with
    // exactly what code reading a DataSet computes with.
    QString shownText(int i) const;
    bool isReal(int i) const;  // the value is a double (SQLite's REAL)
    double shownNumber(int i) const;
    QString sql() const { return m_sql; }

private:
    void check(int rc) const;
    sqlite3_stmt* m_stmt = nullptr;
    sqlite3* m_db = nullptr;
    QString m_sql;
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
