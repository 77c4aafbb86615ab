#include "db/database.h"
#include "db/harden.h"

#include "db/data_file.h"

#include "numfmt.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QUrl>
#include <openssl/evp.h>
// The engine is built with the hook that sees a row's values before and after a change.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <charconv>
#include <cmath>
#include <future>
#include <thread>
#include <utility>

namespace db {

Error::Error(const QString& message, int code, const QString& sql)
    : std::runtime_error(message.toStdString()), m_message(message), m_sql(sql), m_code(code)
{
}

namespace {

QString errorText(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("database not open");
}

QString fold(const QString& s) { return s.toCaseFolded(); }

}  // namespace

// ---------------------------------------------------------------- StatementCache

namespace {

// What a text may do to the schema: words that create, drop or alter may change it (a word
// inside a name or a string counts too, which costs one look at the schema more than needed);
// attaching, detaching, vacuuming and reindexing change what statements were prepared against.
enum class SchemaWords { None, Maybe, Always };

SchemaWords schemaWords(const QByteArray& utf8)
{
    static const char* const maybe[] = {"create", "drop", "alter"};
    static const char* const always[] = {"attach", "detach", "vacuum", "reindex"};
    SchemaWords found = SchemaWords::None;
    const qsizetype n = utf8.size();
    const char* p = utf8.constData();
    auto at = [&](qsizetype i, const char* w) {
        const qsizetype len = qsizetype(qstrlen(w));
        return i + len <= n && qstrnicmp(p + i, w, len) == 0;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char c = char(p[i] | 0x20);
        if (c != 'c' && c != 'd' && c != 'a' && c != 'v' && c != 'r')
            continue;
        for (const char* w : always)
            if (c == w[0] && at(i, w))
                return SchemaWords::Always;
        for (const char* w : maybe)
            if (c == w[0] && at(i, w))
                found = SchemaWords::Maybe;
    }
    return found;
}

// The schema versions of every database of the connection, folded into one number.
quint64 schemaStamp(sqlite3* db)
{
    quint64 stamp = 0;
    sqlite3_stmt* list = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA database_list", -1, &list, nullptr) != SQLITE_OK) {
        sqlite3_finalize(list);
        return ~quint64(0);
    }
    while (sqlite3_step(list) == SQLITE_ROW) {
        const char* name = reinterpret_cast<const char*>(sqlite3_column_text(list, 1));
        QByteArray sql = "PRAGMA \"";
        sql += QByteArray(name ? name : "").replace('"', "\"\"");
        sql += "\".schema_version";
        sqlite3_stmt* v = nullptr;
        qint64 version = -1;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &v, nullptr) == SQLITE_OK && sqlite3_step(v) == SQLITE_ROW)
            version = sqlite3_column_int64(v, 0);
        sqlite3_finalize(v);
        stamp = stamp * 1000003u + quint64(version) + 1;
    }
    sqlite3_finalize(list);
    return stamp;
}

}  // namespace

// The statements of the working copy, kept prepared once a caller lets them go: the same few
// texts are prepared on every command (a typed price, a new quota row), and preparing costs
// more than running many of them. A kept statement is only handed out while it is what a fresh
// preparation would give: a change of the schema (run through the connection) or a rollback
// (which can take one back) lets every kept statement go, and a statement prepared before such
// a change is not kept when its caller lets it go.
class StatementCache {
public:
    StatementCache(sqlite3* db, const ChangeLog* log)
        : m_db(db), m_log(log), m_rollbacks(log->rollbacks()), m_stamp(schemaStamp(db))
    {
    }
    ~StatementCache() { clear(); }

    // The statement's generation; a kept statement of the text, or null.
    sqlite3_stmt* take(const QByteArray& sql, quint64* generation)
    {
        sync();
        *generation = m_generation;
        auto it = m_idle.find(sql);
        if (it == m_idle.end() || it->empty())
            return nullptr;
        sqlite3_stmt* st = it->back();
        it->pop_back();
        --m_count;
        return st;
    }
    // Keeps a statement let go by its caller, or finalizes it.
    void give(const QByteArray& sql, sqlite3_stmt* st, quint64 generation)
    {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        sync();
        if (!m_db || generation != m_generation) {
            sqlite3_finalize(st);
            return;
        }
        std::vector<sqlite3_stmt*>& same = m_idle[sql];
        if (same.size() >= kSameText) {
            sqlite3_finalize(st);
            return;
        }
        // Past the limit the cache starts over: the texts of the commands in use come back first.
        if (m_count >= kLimit) {
            clear();
            m_idle[sql].push_back(st);
        } else {
            same.push_back(st);
        }
        ++m_count;
    }
    void schemaChanged()
    {
        ++m_generation;
        clear();
        if (m_db)
            m_stamp = schemaStamp(m_db);
    }
    // After a text with words that may change the schema ran: a text that changed nothing (a
    // table or index made "if not exists" on every command) keeps the statements.
    void ran(SchemaWords words)
    {
        if (words == SchemaWords::Always || (words == SchemaWords::Maybe && m_db && schemaStamp(m_db) != m_stamp))
            schemaChanged();
    }
    void close()
    {
        clear();
        m_db = nullptr;
    }

private:
    static constexpr size_t kLimit = 256, kSameText = 4;

    void sync()
    {
        if (m_log && m_log->rollbacks() != m_rollbacks) {
            m_rollbacks = m_log->rollbacks();
            schemaChanged();
        }
    }
    void clear()
    {
        for (auto& list : m_idle)
            for (sqlite3_stmt* st : list)
                sqlite3_finalize(st);
        m_idle.clear();
        m_count = 0;
    }

    sqlite3* m_db;
    const ChangeLog* m_log;
    quint64 m_rollbacks;
    quint64 m_generation = 1;
    quint64 m_stamp;
    QHash<QByteArray, std::vector<sqlite3_stmt*>> m_idle;
    size_t m_count = 0;
};


// ---------------------------------------------------------------- Work lent a connection

thread_local int t_lentOut = 0;

namespace {
thread_local std::vector<std::shared_future<void>> t_lent;
}  // namespace

void waitForLentWork()
{
    std::vector<std::shared_future<void>> lent = std::move(t_lent);
    t_lent.clear();
    t_lentOut = 0;
    for (const std::shared_future<void>& done : lent)
        done.wait();
}

void Connection::lend(std::function<void(Connection&)> work)
{
    waitIfLent();
    if (!m_db || !work)
        return;
    const auto run = [this, work] {
        try {
            work(*this);
        } catch (...) {
        }
    };
    auto done = std::make_shared<std::promise<void>>();
    std::shared_future<void> ended = done->get_future().share();
    try {
        std::thread([run, done] {
            run();
            done->set_value();
        }).detach();
    } catch (const std::system_error&) {
        run();
        return;
    }
    t_lent.push_back(std::move(ended));
    ++t_lentOut;
}

// ---------------------------------------------------------------- Connection

Connection::~Connection() { close(); }

Connection::Connection(Connection&& other) noexcept
    : m_db((waitIfLent(), other.m_db)), m_path(std::move(other.m_path)), m_userName(std::move(other.m_userName)),
      m_log(std::move(other.m_log)), m_serial(other.m_serial), m_cache(std::move(other.m_cache))
{
    other.m_db = nullptr;
    other.m_log = std::make_unique<ChangeLog>();
    other.m_serial = 0;
}

Connection& Connection::operator=(Connection&& other) noexcept
{
    waitIfLent();
    if (this != &other) {
        close();
        m_db = other.m_db;
        m_path = std::move(other.m_path);
        m_userName = std::move(other.m_userName);
        m_log = std::move(other.m_log);
        m_serial = other.m_serial;
        m_cache = std::move(other.m_cache);
        other.m_db = nullptr;
        other.m_log = std::make_unique<ChangeLog>();
        other.m_serial = 0;
    }
    return *this;
}

namespace {
// Never destroyed: a connection may close while the program ends.
std::vector<std::function<void(quint64)>>& closeListeners()
{
    static auto* l = new std::vector<std::function<void(quint64)>>;
    return *l;
}
}  // namespace

namespace {
bool onProgramThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}
}  // namespace

void Connection::whenClosed(std::function<void(quint64 serial)> f) { closeListeners().push_back(std::move(f)); }

void Connection::close()
{
    waitIfLent();
    m_userName.clear();
    // The listeners keep what the program's own thread worked out for a connection. One closed
    // on another thread (a file read or checked beside the window) was never used there, and
    // its serial is never given again.
    if (m_db && m_serial != 0 && onProgramThread())
        for (const auto& f : closeListeners())
            f(m_serial);
    if (m_cache) {
        m_cache->close();
        m_cache.reset();
    }
    if (m_db) {
        sqlite3_update_hook(m_db, nullptr, nullptr);
        sqlite3_preupdate_hook(m_db, nullptr, nullptr);
        sqlite3_rollback_hook(m_db, nullptr, nullptr);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_log = std::make_unique<ChangeLog>();
    m_serial = 0;
}

// ---------------------------------------------------------------- ChangeLog

namespace {
constexpr size_t kKeptRows = 4096;  // beyond this a consumer starts over
}

ChangeLog::Table& ChangeLog::table(const char* name)
{
    // The engine hands the same name pointer for every row of one table: most rows take the
    // shortcut. The name is compared too: after a change of the schema the engine reads its
    // tables again, and another table's name can then sit where this one's was.
    if (name == m_lastName && m_last && qstrcmp(name, m_lastKey) == 0)
        return *m_last;
    auto it = m_tables.find(QByteArray(name));
    if (it == m_tables.end())
        it = m_tables.insert(QByteArray(name), Table{});
    m_lastName = name;
    m_lastKey = it.key().constData();
    m_last = &it.value();
    return it.value();
}

void ChangeLog::onUpdate(void* self, int op, const char* dbName, const char* table, qint64 rowid)
{
    auto* log = static_cast<ChangeLog*>(self);
    ++log->m_hooked;
    if (qstrcmp(dbName, "main") != 0)
        return;
    Table& t = log->table(table);
    if (op != SQLITE_UPDATE) {
        ++t.counts.structural;
        if (op == SQLITE_DELETE)
            ++t.counts.deletes;
        return;
    }
    ++t.counts.updates;
    if (t.keep && !t.overflow) {
        if (t.rows.size() >= kKeptRows && t.holds == 0) {
            t.overflow = true;
            t.rows.clear();
            t.rows.shrink_to_fit();
        } else {
            t.rows.push_back(rowid);
        }
    }
}

namespace {

constexpr qsizetype kKeptKeys = 50000;  // beyond this a consumer works out everything again

bool sameValue(sqlite3_value* a, sqlite3_value* b)
{
    if (!a || !b)
        return a == b;
    const int ta = sqlite3_value_type(a), tb = sqlite3_value_type(b);
    if (ta == SQLITE_NULL || tb == SQLITE_NULL)
        return ta == tb;
    const bool na = ta == SQLITE_INTEGER || ta == SQLITE_FLOAT, nb = tb == SQLITE_INTEGER || tb == SQLITE_FLOAT;
    if (na && nb) {
        if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER)
            return sqlite3_value_int64(a) == sqlite3_value_int64(b);
        return sqlite3_value_double(a) == sqlite3_value_double(b);
    }
    if (na != nb)
        return false;
    // Texts are compared as the bytes they are stored in (the same encoding on both sides of a
    // row): asking for them as text would copy each one to end it with a zero.
    const void* pa = sqlite3_value_blob(a);
    const void* pb = sqlite3_value_blob(b);
    const int n = sqlite3_value_bytes(a);
    if (n != sqlite3_value_bytes(b))
        return false;
    return n == 0 || (pa && pb && memcmp(pa, pb, size_t(n)) == 0);
}

bool flagged(const std::vector<char>& v, int i) { return i < int(v.size()) && v[size_t(i)]; }

}  // namespace

void ChangeLog::onPreUpdate(void* self, sqlite3* db, int op, const char* dbName, const char* table, qint64 key1,
                            qint64 key2)
{
    auto* log = static_cast<ChangeLog*>(self);
    if (qstrcmp(dbName, "main") != 0)
        return;
    if (log->m_writes.on && !log->m_writes.lost)
        log->noteWrite(table, op, key1, key2);
    if (log->m_paused > 0)
        return;
    Table& t = log->table(table);
    if (!t.watched)
        return;
    const Watch& w = t.watch;
    if (op == SQLITE_UPDATE) {
        const int n = sqlite3_preupdate_count(db);
        bool input = false, late = false, derivedMoved = false;
        for (int i = 0; i < n && !input; ++i) {
            const bool derived = flagged(w.derived, i);
            const bool isLate = flagged(w.lateInput, i);
            if (derived && derivedMoved)
                continue;
            sqlite3_value* was = nullptr;
            sqlite3_value* now = nullptr;
            if (sqlite3_preupdate_old(db, i, &was) != SQLITE_OK || sqlite3_preupdate_new(db, i, &now) != SQLITE_OK) {
                input = !derived;
                continue;
            }
            if (sameValue(was, now))
                continue;
            if (derived)
                derivedMoved = true;
            else if (isLate)
                late = true;
            else
                input = true;
        }
        if (!input && !(late && !derivedMoved))
            return;
    }
    ++t.inputs;
    if (w.keyColumn >= 0 && !t.keysOverflow) {
        const auto note = [&](sqlite3_value* v) {
            if (v && sqlite3_value_type(v) != SQLITE_NULL)
                t.keys.insert(sqlite3_value_int64(v));
        };
        sqlite3_value* v = nullptr;
        if (op != SQLITE_INSERT && sqlite3_preupdate_old(db, w.keyColumn, &v) == SQLITE_OK)
            note(v);
        v = nullptr;
        if (op != SQLITE_DELETE && sqlite3_preupdate_new(db, w.keyColumn, &v) == SQLITE_OK)
            note(v);
        if (t.keys.size() > kKeptKeys) {
            t.keysOverflow = true;
            t.keys.clear();
            t.keys.squeeze();
        }
    }
    if (log->m_armed && log->m_onInput) {
        log->m_armed = false;
        log->m_onInput();
    }
}

void ChangeLog::watch(const char* table, Watch w)
{
    Table& t = m_tables[QByteArray(table)];
    m_last = nullptr;
    if (!t.watched) {
        t.keys.clear();
        t.keysOverflow = false;
    }
    t.watched = true;
    t.watch = std::move(w);
}

bool ChangeLog::watched(const char* table) const
{
    const auto it = m_tables.constFind(QByteArray(table));
    return it != m_tables.constEnd() && it.value().watched;
}

bool ChangeLog::watchesAny() const
{
    for (const Table& t : m_tables)
        if (t.watched)
            return true;
    return false;
}

PreUpdatesOff::PreUpdatesOff(Connection& conn, bool attachedOnly)
{
    if (!conn.isOpen() || (!attachedOnly && (conn.changeLog().watchesAny() || conn.changeLog().tracksWrites())))
        return;
    m_db = conn.handle();
    m_log = &conn.changeLog();
    sqlite3_preupdate_hook(m_db, nullptr, nullptr);
}

PreUpdatesOff::~PreUpdatesOff()
{
    if (m_db)
        sqlite3_preupdate_hook(m_db, &ChangeLog::onPreUpdate, m_log);
}

quint64 ChangeLog::inputs(const char* table) const
{
    const auto it = m_tables.constFind(QByteArray(table));
    return it == m_tables.constEnd() ? 0 : it.value().inputs;
}

bool ChangeLog::changedKeys(const char* table, QSet<qint64>* keys) const
{
    const auto it = m_tables.constFind(QByteArray(table));
    if (it == m_tables.constEnd() || !it.value().watched || it.value().watch.keyColumn < 0 || it.value().keysOverflow)
        return false;
    if (keys)
        keys->unite(it.value().keys);
    return true;
}

void ChangeLog::clearKeys(const char* table)
{
    const auto it = m_tables.find(QByteArray(table));
    if (it == m_tables.end())
        return;
    it.value().keys.clear();
    it.value().keysOverflow = false;
}

void ChangeLog::onRollback(void* self)
{
    ++static_cast<ChangeLog*>(self)->m_epoch;
    ++static_cast<ChangeLog*>(self)->m_rollbacks;
}

constexpr size_t kWrittenRows = size_t(1) << 18;  // beyond this the whole file is written anyway

void ChangeLog::trackWrites(const QStringList& tables, const QByteArray& base)
{
    m_writes.on = true;
    m_writes.lost = false;
    ++m_writes.mark;
    m_writes.base = base;
    m_writes.tables = tables;
    m_writes.slotOf.clear();
    for (int i = 0; i < tables.size(); ++i)
        m_writes.slotOf.insert(tables[i].toCaseFolded(), i);
    m_writes.rows.assign(size_t(tables.size()), {});
    m_writes.count = 0;
}

void ChangeLog::loseWrites()
{
    m_writes.lost = true;
    m_writes.rows.assign(m_writes.rows.size(), {});
    m_writes.count = 0;
}

void ChangeLog::noteWrite(const char* name, int op, qint64 key1, qint64 key2)
{
    Table& t = table(name);
    if (t.writesMark != m_writes.mark) {
        t.writesMark = m_writes.mark;
        t.writesSlot = m_writes.slotOf.value(QString::fromUtf8(name).toCaseFolded(), -1);
    }
    if (t.writesSlot < 0)
        return;
    if (m_writes.count + 2 > kWrittenRows) {
        loseWrites();
        return;
    }
    std::vector<qint64>& rows = m_writes.rows[size_t(t.writesSlot)];
    // An update can move a row to another number: both are written.
    if (op != SQLITE_INSERT)
        rows.push_back(key1);
    if (op != SQLITE_DELETE && (op != SQLITE_UPDATE || key2 != key1))
        rows.push_back(key2);
    m_writes.count = m_writes.count + (op == SQLITE_UPDATE && key2 != key1 ? 2 : 1);
}

bool ChangeLog::writtenRows(QHash<QString, std::vector<qint64>>* out) const
{
    if (!m_writes.on || m_writes.lost)
        return false;
    out->clear();
    for (size_t i = 0; i < m_writes.rows.size(); ++i) {
        if (m_writes.rows[i].empty())
            continue;
        std::vector<qint64> rows = m_writes.rows[i];
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        out->insert(m_writes.tables[int(i)], std::move(rows));
    }
    return true;
}

bool ChangeLog::writesTable(const char* dbName, const char* table) const
{
    if (!table)
        return true;  // not named: taken as one of them
    if (dbName && qstrcmp(dbName, "main") != 0)
        return false;
    return m_writes.slotOf.contains(QString::fromUtf8(table).toCaseFolded());
}

// Asked while each statement is prepared: a table whose rows are kept, dropped or altered, has
// rows that went unseen (a drop deletes them without a look at each).
int ChangeLog::onAuthorize(void* self, int action, const char* a1, const char* a2, const char* dbName, const char*)
{
    auto* log = static_cast<ChangeLog*>(self);
    if (!log->m_writes.on || log->m_writes.lost)
        return SQLITE_OK;
    if ((action == SQLITE_DROP_TABLE && log->writesTable(dbName, a1)) ||
        (action == SQLITE_ALTER_TABLE && log->writesTable(a1, a2)))
        log->loseWrites();
    return SQLITE_OK;
}

void ChangeLog::noteSql(const QByteArray& utf8)
{
    const qsizetype n = utf8.size();
    const char* p = utf8.constData();
    // A vacuum may give rows other numbers; the engine asks nobody about it.
    if (m_writes.on && !m_writes.lost) {
        for (qsizetype i = 0; i + 6 <= n; ++i) {
            if ((p[i] == 'v' || p[i] == 'V') && qstrnicmp(p + i, "vacuum", 6) == 0) {
                loseWrites();
                break;
            }
        }
    }
    for (qsizetype i = 0; i + 8 <= n; ++i) {
        if ((p[i] == 'r' || p[i] == 'R') && qstrnicmp(p + i, "rollback", 8) == 0) {
            ++m_epoch;
            ++m_rollbacks;
            return;
        }
    }
}

quint64 ChangeLog::epoch()
{
    if (m_db) {
        const qint64 total = sqlite3_total_changes(m_db);
        if (total - m_totalBase != qint64(m_hooked)) {
            ++m_epoch;
            m_totalBase = total - qint64(m_hooked);
        }
    }
    return m_epoch;
}

ChangeLog::Counts ChangeLog::counts(const char* table) const
{
    const auto it = m_tables.constFind(QByteArray(table));
    return it == m_tables.constEnd() ? Counts{} : it.value().counts;
}

void ChangeLog::keepRows(const char* table)
{
    Table& t = m_tables[QByteArray(table)];
    m_last = nullptr;
    // A holder reads from an earlier count: the rows stay, and the caller's count, later than the
    // first kept, finds its own among them.
    if (t.holds > 0 && t.keep && !t.overflow)
        return;
    t.keep = true;
    t.overflow = false;
    t.rows.clear();
    t.keptFrom = t.counts.updates;
}

quint64 ChangeLog::holdRows(const char* table)
{
    Table& t = m_tables[QByteArray(table)];
    m_last = nullptr;
    if (!t.keep || t.overflow) {
        t.keep = true;
        t.overflow = false;
        t.rows.clear();
        t.keptFrom = t.counts.updates;
    }
    ++t.holds;
    return t.counts.updates;
}

void ChangeLog::releaseRows(const char* table)
{
    Table& t = m_tables[QByteArray(table)];
    m_last = nullptr;
    if (t.holds > 0)
        --t.holds;
    // Beyond the limit the rows are let go as they would have been without the hold.
    if (t.holds == 0 && t.rows.size() > kKeptRows) {
        t.overflow = true;
        t.rows.clear();
        t.rows.shrink_to_fit();
    }
}

bool ChangeLog::updatedRows(const char* table, quint64 since, std::vector<qint64>* rows) const
{
    const auto it = m_tables.constFind(QByteArray(table));
    if (it == m_tables.constEnd())
        return since == 0;
    const Table& t = it.value();
    if (!t.keep || t.overflow || since < t.keptFrom)
        return false;
    const size_t from = size_t(since - t.keptFrom);
    if (from > t.rows.size())
        return false;
    if (rows)
        rows->assign(t.rows.begin() + qsizetype(from), t.rows.end());
    return true;
}

void Connection::attachLog()
{
    // Connections are opened on several threads at once (a project's load and its quota
    // library's): each still gets a serial of its own.
    static std::atomic<quint64> serials = 0;
    m_serial = ++serials;
    m_log->m_db = m_db;
    m_log->m_totalBase = sqlite3_total_changes(m_db);
    sqlite3_update_hook(m_db, &ChangeLog::onUpdate, m_log.get());
    sqlite3_preupdate_hook(m_db, &ChangeLog::onPreUpdate, m_log.get());
    sqlite3_rollback_hook(m_db, &ChangeLog::onRollback, m_log.get());
    sqlite3_set_authorizer(m_db, &ChangeLog::onAuthorize, m_log.get());
}

int Connection::schemaVersion()
{
    Statement st(*this, QStringLiteral("PRAGMA schema_version"));
    return st.step() ? int(st.int64(0)) : 0;
}

// Every connection reads files from outside: their schema may not be written through SQL
// (a forged schema entry), and functions with side effects never run from a file's schema.
void harden(sqlite3* db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

namespace {

// Every transaction on an in-memory database copies each page it changes into a journal held in
// memory, in blocks of 64 KB (the engine is built so; see CMakeLists.txt): an edit that reaches a
// few hundred rows allocates and frees some hundreds of them, each new one from the system's
// allocator faulting in fresh pages. Freed blocks of that size are kept on a list of their own
// and handed out again, up to a bound; the window gives them back with the rest of its spare
// memory once it is idle.
namespace blocks {

constexpr int kSize = 65536;   // a journal block, as the engine allocates it
constexpr int kMaxKept = 256;  // 16 MB
sqlite3_mem_methods g_system{};

// Each thread keeps the blocks it frees: no lock is taken (a lock per block cost as much as
// the system's allocator), and a block freed by another thread than the one that took it only
// moves to that thread's list.
struct Kept {
    struct Free {
        Free* next;
    };
    Free* list = nullptr;
    int count = 0;
    // Takes a block of kSize into the list (the caller checked there is room).
    void keep(void* p)
    {
        auto* f = static_cast<Free*>(p);
        f->next = list;
        list = f;
        ++count;
    }
    void release()
    {
        while (list)
            g_system.xFree(std::exchange(list, list->next));
        count = 0;
    }
    ~Kept() { release(); }
};
thread_local Kept t_kept;

void* alloc(int n)
{
    if (n == kSize) {
        Kept& k = t_kept;
        if (Kept::Free* f = k.list) {
            k.list = f->next;
            --k.count;
            return f;
        }
    }
    return g_system.xMalloc(n);
}

void release(void* p)
{
    if (p && g_system.xSize(p) == kSize) {
        Kept& k = t_kept;
        if (k.count < kMaxKept) {
            k.keep(p);
            return;
        }
    }
    g_system.xFree(p);
}

void* grow(void* p, int n) { return g_system.xRealloc(p, n); }
int size(void* p) { return g_system.xSize(p); }
int roundUp(int n) { return g_system.xRoundup(n); }
int init(void* app) { return g_system.xInit(app); }
void shutdown(void* app) { g_system.xShutdown(app); }

const sqlite3_mem_methods kMethods = {alloc, release, grow, size, roundUp, init, shutdown, nullptr};

}  // namespace blocks

// Every connection is used by one thread at a time (the program has one): connections open
// without a mutex of their own, and the library keeps no memory statistics, so that reading a
// value or allocating a page takes no lock. Set once, before the library is first used.
// Keyed files are written in the engine's format 3, which older tools of the same engine family
// open with the key: it is the default of every keyed open and attach of the process.
void configureLibrary()
{
    static const bool done = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        // Before the engine's first use only; where it was used already, it keeps its own.
        sqlite3_mem_methods system{};
        if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &system) == SQLITE_OK && system.xMalloc) {
            blocks::g_system = system;
            if (sqlite3_config(SQLITE_CONFIG_MALLOC, &blocks::kMethods) != SQLITE_OK)
                blocks::g_system = {};
        }
        sqlite3* h = nullptr;
        if (sqlite3_open_v2(":memory:", &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK)
            sqlite3_exec(h, "PRAGMA cipher_default_compatibility = 3", nullptr, nullptr, nullptr);
        sqlite3_close(h);
        return true;
    }();
    Q_UNUSED(done);
}

}  // namespace

void releaseSpareBlocks()
{
    if (blocks::g_system.xFree)
        blocks::t_kept.release();
}

void reserveSpareBlocks()
{
    keepSpareBlocks(makeSpareBlocks(spareBlocksWanted()));
}

size_t spareBlocksWanted()
{
    return blocks::g_system.xMalloc ? size_t(blocks::kMaxKept - blocks::t_kept.count) : 0;
}

SpareBlocks& SpareBlocks::operator=(SpareBlocks&& other) noexcept
{
    // The blocks held before go with `other`.
    std::swap(m_blocks, other.m_blocks);
    return *this;
}

SpareBlocks::~SpareBlocks()
{
    for (void* p : m_blocks)
        blocks::g_system.xFree(p);
}

SpareBlocks makeSpareBlocks(size_t count)
{
    SpareBlocks made;
    if (!blocks::g_system.xMalloc)
        return made;
    count = std::min(count, size_t(blocks::kMaxKept));
    made.m_blocks.reserve(count);
    while (made.m_blocks.size() < count) {
        void* p = blocks::g_system.xMalloc(blocks::kSize);
        if (!p)
            break;
        std::memset(p, 0, blocks::kSize);
        made.m_blocks.push_back(p);
    }
    return made;
}

void keepSpareBlocks(SpareBlocks&& given)
{
    SpareBlocks taken = std::move(given);
    blocks::Kept& k = blocks::t_kept;
    while (k.count < blocks::kMaxKept && !taken.m_blocks.empty()) {
        k.keep(taken.m_blocks.back());
        taken.m_blocks.pop_back();
    }
}

namespace {

// Reading the schema is the first real access: it fails for a file that is not a database, a
// truncated file, a forged schema, or a wrong key.
int readSchema(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "select count(*) from sqlite_master", -1, &st, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(st);
    sqlite3_finalize(st);
    return rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// Turning a passphrase into a file's key takes 64,000 hash rounds (256,000 in format 4), and
// the engine does it again on every keyed open and attach: the quota library is opened and
// attached half a dozen times on each opening of a project. The key depends only on the
// passphrase, the format and the salt at the head of the file, so it is worked out once per run
// and handed to the engine as a raw key, which it uses as it stands. A file without a salt yet
// (new, empty) or a plain one keeps the passphrase.
QByteArray rawKeyFor(const QString& file, const QByteArray& pass, int compatibility)
{
    if (pass.isEmpty() || pass.startsWith("x'") || (compatibility != 3 && compatibility != 4))
        return pass;
    constexpr int kSalt = 16;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return pass;
    const QByteArray salt = f.read(kSalt);
    if (salt.size() != kSalt || salt.startsWith("SQLite format 3"))
        return pass;
    static QMutex mutex;
    static QHash<QByteArray, QByteArray> keys;
    const QByteArray id = QByteArray::number(compatibility) + '|' + salt.toHex() + '|' + pass;
    const QMutexLocker lock(&mutex);
    if (const auto it = keys.constFind(id); it != keys.constEnd())
        return it.value();
    unsigned char key[32];
    const bool v3 = compatibility == 3;
    if (PKCS5_PBKDF2_HMAC(pass.constData(), int(pass.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          kSalt, v3 ? 64000 : 256000, v3 ? EVP_sha1() : EVP_sha512(), int(sizeof key), key) != 1)
        return pass;
    const QByteArray raw = "x'" + QByteArray(reinterpret_cast<const char*>(key), int(sizeof key)).toHex() + "'";
    keys.insert(id, raw);
    return raw;
}

// The file behind a name given to the engine: a path, or a file: URI (readOnlyUri).
QString fileOfName(const QString& name)
{
    if (!name.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return name;
    const QString path = name.mid(5).section(QLatin1Char('?'), 0, 0);
    return QUrl::fromPercentEncoding(path.toUtf8());
}

// Opens a handle as Connection::open does, keyed in the given format; *opened tells whether the
// handle itself opened. The result is that of reading the schema.
int openHandle(const QByteArray& name, int flags, const QByteArray& key, int compatibility, sqlite3** h, bool* opened)
{
    *opened = false;
    int rc = sqlite3_open_v2(name.constData(), h, flags, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    *opened = true;
    harden(*h);
    // Another connection may be writing the file at this moment (a save of the same project in a
    // second window); wait for it rather than report a readable file as unreadable.
    sqlite3_busy_timeout(*h, 2000);
    if (!key.isEmpty()) {
        const QByteArray raw = rawKeyFor(QString::fromUtf8(name), key, compatibility);
        rc = sqlite3_key(*h, raw.constData(), int(raw.size()));
        if (rc != SQLITE_OK)
            return rc;
        // The format is settled before the first read.
        const QByteArray pragma = "PRAGMA cipher_compatibility = " + QByteArray::number(compatibility);
        rc = sqlite3_exec(*h, pragma.constData(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    return readSchema(*h);
}

}  // namespace

Connection Connection::open(const QString& path, OpenMode mode, const QByteArray& key)
{
    if (mode != OpenMode::Create && !QFileInfo(path).isFile())
        throw Error(QStringLiteral("文件不存在：%1").arg(path), SQLITE_CANTOPEN);
    // URI names are allowed so that files can be attached read-only to this connection; a plain
    // path that happens to start like a URI is kept a path.
    configureLibrary();
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    switch (mode) {
    case OpenMode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case OpenMode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case OpenMode::Create: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    }
    QString name = path;
    if (name.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        name = QStringLiteral("./") + name;
    const QByteArray utf8 = name.toUtf8();
    // Keyed files are tried in the format the program writes (3) first, then in the engine's
    // current one (4).
    sqlite3* h = nullptr;
    bool opened = false;
    int rc = openHandle(utf8, flags, key, 3, &h, &opened);
    if (rc == SQLITE_NOTADB && !key.isEmpty()) {
        sqlite3* h4 = nullptr;
        bool opened4 = false;
        if (openHandle(utf8, flags, key, 4, &h4, &opened4) == SQLITE_OK) {
            sqlite3_close_v2(h);
            h = h4;
            rc = SQLITE_OK;
        } else {
            sqlite3_close_v2(h4);
        }
    }
    Connection c;
    c.m_db = h;
    c.m_path = path;
    if (!opened) {
        c.close();
        if ((rc & 0xff) == SQLITE_NOMEM)
            throw Error(QStringLiteral("内存不足，无法打开文件：%1").arg(path), rc);
        throw Error(QStringLiteral("无法打开文件（文件不存在，或没有读取权限）：%1").arg(path), rc);
    }
    c.attachLog();
    if (rc != SQLITE_OK) {
        // A save that was cut off (a crash, a power failure) leaves its journal beside the file.
        // The engine puts the file back in its last saved state before anyone reads it, which a
        // read-only connection cannot do: a connection that may write does it once, and the file
        // is then opened read-only as asked.
        static thread_local bool recovering = false;
        if (mode == OpenMode::ReadOnly && !recovering && (rc & 0xff) == SQLITE_READONLY &&
            QFileInfo::exists(path + QStringLiteral("-journal"))) {
            c.close();
            struct Once {
                Once() { recovering = true; }
                ~Once() { recovering = false; }
            } once;
            open(path, OpenMode::ReadWrite, key);
            return open(path, OpenMode::ReadOnly, key);
        }
        if ((rc & 0xff) == SQLITE_CORRUPT)
            throw Error(damagedText(path), damagedCode());
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
            throw Error(inUseText(path), rc);
        if ((rc & 0xff) == SQLITE_NOMEM)
            throw Error(QStringLiteral("内存不足，无法打开文件：%1").arg(path), rc);
        if ((rc & 0xff) == SQLITE_IOERR)
            throw Error(QStringLiteral("读取文件出错，请检查磁盘后再试：%1").arg(path), rc);
        throw Error(QStringLiteral("不是本程序的数据文件，或已损坏，或密钥不正确：%1").arg(path), rc);
    }
    return c;
}

Connection Connection::memory()
{
    configureLibrary();
    Connection c;
    int rc = sqlite3_open_v2(":memory:", &c.m_db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        throw Error(QStringLiteral("无法创建内存数据库"), rc);
    harden(c.m_db);
    // Files attached to the working copy are read and written through this connection.
    sqlite3_busy_timeout(c.m_db, 2000);
    // Large pages: every commit on an in-memory database goes over all of its pages, so that a
    // small edit of a large project costs in proportion to their number.
    sqlite3_exec(c.m_db, "PRAGMA page_size=32768", nullptr, nullptr, nullptr);
    c.m_path = QStringLiteral(":memory:");
    c.attachLog();
    // The working copy's schema changes only through this connection, so that a kept statement
    // is known to be current.
    c.m_cache = std::make_shared<StatementCache>(c.m_db, c.m_log.get());
    return c;
}

void Connection::exec(const QString& sql)
{
    waitIfLent();
    if (!m_db)
        throw Error(QStringLiteral("database not open"), SQLITE_MISUSE, sql);
    char* err = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    m_log->noteSql(utf8);
    int rc = sqlite3_exec(m_db, utf8.constData(), nullptr, nullptr, &err);
    if (m_cache)
        m_cache->ran(schemaWords(utf8));
    if (rc != SQLITE_OK) {
        QString msg = err ? QString::fromUtf8(err) : errorText(m_db);
        sqlite3_free(err);
        throw Error(msg, rc, sql);
    }
}

void Connection::exec(const QString& sql, const QVariantList& params)
{
    Statement st(*this, sql);
    st.bindAll(params);
    st.exec();
}

Statement Connection::prepare(const QString& sql) { return Statement(*this, sql); }

DataSet Connection::query(const QString& sql, const QVariantList& params)
{
    Statement st(*this, sql);
    st.bindAll(params);
    return DataSet::fetch(st);
}

QVariant Connection::scalar(const QString& sql, const QVariantList& params)
{
    Statement st(*this, sql);
    st.bindAll(params);
    if (st.step() && st.columnCount() > 0)
        return st.value(0);
    return {};
}

bool Connection::inTransaction() const { return handle() && sqlite3_get_autocommit(m_db) == 0; }
qint64 Connection::lastInsertRowId() const { return handle() ? sqlite3_last_insert_rowid(m_db) : 0; }
int Connection::changes() const { return handle() ? sqlite3_changes(m_db) : 0; }

qint64 Connection::totalChanges() const { return handle() ? sqlite3_total_changes64(m_db) : 0; }

// Whether the schema holds an object of the type ('table', 'index') under the name, in any case
// of its Latin letters.
bool Connection::schemaHolds(const QString& type, const QString& name, const QString& schema)
{
    const QString sql = QStringLiteral("select count(*) from %1.sqlite_master where type=?2 and name=?1 collate nocase")
                            .arg(ident(schema));
    return scalar(sql, {name, type}).toLongLong() > 0;
}

bool Connection::tableExists(const QString& table, const QString& schema)
{
    return schemaHolds(QStringLiteral("table"), table, schema);
}

bool Connection::indexExists(const QString& index, const QString& schema)
{
    return schemaHolds(QStringLiteral("index"), index, schema);
}

QStringList Connection::columns(const QString& table, const QString& schema)
{
    QStringList out;
    const QString sql = QStringLiteral("pragma %1.table_info(%2)").arg(ident(schema), quoted(table));
    DataSet ds = query(sql);
    for (int r = 0; r < ds.rowCount(); ++r)
        out << ds.text(r, QStringLiteral("name"));
    return out;
}

void Connection::setTriggersEnabled(bool on)
{
    if (!handle())
        return;
    int now = -1;
    const int rc = sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, on ? 1 : 0, &now);
    if (rc != SQLITE_OK || now != (on ? 1 : 0))
        throw Error(QStringLiteral("无法设置触发器开关"), rc);
}


// ---------------------------------------------------------------- Statement

Statement::Statement(Connection& conn, const QString& sql) : m_db(conn.handle()), m_sql(sql)
{
    if (!m_db)
        throw Error(QStringLiteral("database not open"), SQLITE_MISUSE, sql);
    const QByteArray utf8 = sql.toUtf8();
    conn.changeLog().noteSql(utf8);
    if (conn.m_cache) {
        // A statement that may change the schema is not kept: once it ran, it lets every kept
        // statement go (see step).
        m_cache = conn.m_cache;
        m_schemaWords = int(schemaWords(utf8));
        m_changesSchema = m_schemaWords != int(SchemaWords::None);
        if (!m_changesSchema) {
            m_key = utf8;
            m_stmt = conn.m_cache->take(utf8, &m_generation);
            if (m_stmt)
                return;
        }
    }
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK) {
        QString msg = errorText(m_db);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw Error(msg, rc, sql);
    }
    if (!m_stmt)  // empty text or only a comment
        throw Error(QStringLiteral("empty statement"), SQLITE_MISUSE, sql);
    // Only the first statement of a text is prepared; a second one would be dropped without a
    // word, and the caller would take its change for done.
    const char* end = utf8.constData() + utf8.size();
    while (tail && tail < end) {
        sqlite3_stmt* next = nullptr;
        const char* after = nullptr;
        const int rc2 = sqlite3_prepare_v2(m_db, tail, int(end - tail), &next, &after);
        sqlite3_finalize(next);
        if (rc2 != SQLITE_OK || next) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            throw Error(QStringLiteral("一次只能执行一条语句"), SQLITE_MISUSE, sql);
        }
        if (after == tail)
            break;
        tail = after;
    }
}

void Statement::release()
{
    if (!m_stmt)
        return;
    waitIfLent();
    const std::shared_ptr<StatementCache> cache = m_changesSchema ? nullptr : m_cache.lock();
    if (cache)
        cache->give(m_key, m_stmt, m_generation);
    else
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

Statement::~Statement() { release(); }

Statement::Statement(Statement&& o) noexcept
    : m_stmt(o.m_stmt), m_db(o.m_db), m_sql(std::move(o.m_sql)), m_cache(std::move(o.m_cache)),
      m_key(std::move(o.m_key)), m_generation(o.m_generation), m_changesSchema(o.m_changesSchema),
      m_schemaWords(o.m_schemaWords)
{
    o.m_stmt = nullptr;
}

Statement& Statement::operator=(Statement&& o) noexcept
{
    if (this != &o) {
        release();
        m_stmt = o.m_stmt;
        m_db = o.m_db;
        m_sql = std::move(o.m_sql);
        m_cache = std::move(o.m_cache);
        m_key = std::move(o.m_key);
        m_generation = o.m_generation;
        m_changesSchema = o.m_changesSchema;
        m_schemaWords = o.m_schemaWords;
        o.m_stmt = nullptr;
    }
    return *this;
}

void Statement::check(int rc) const
{
    if (rc != SQLITE_OK)
        throw Error(errorText(m_db), rc, m_sql);
}

Statement& Statement::bind(int index, const QVariant& v)
{
    waitIfLent();
    int rc;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(m_stmt, index, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(m_stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    check(rc);
    return *this;
}

Statement& Statement::bindNull(int index)
{
    waitIfLent();
    check(sqlite3_bind_null(m_stmt, index));
    return *this;
}

Statement& Statement::bindInt64(int index, qint64 value)
{
    waitIfLent();
    check(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

Statement& Statement::bindReal(int index, double value)
{
    waitIfLent();
    check(sqlite3_bind_double(m_stmt, index, value));
    return *this;
}

Statement& Statement::bindUtf8(int index, const QByteArray& utf8)
{
    waitIfLent();
    check(sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind(const QString& name, const QVariant& value)
{
    const QByteArray n = name.toUtf8();
    int idx = sqlite3_bind_parameter_index(m_stmt, n.constData());
    if (idx == 0)
        throw Error(QStringLiteral("no parameter %1").arg(name), SQLITE_RANGE, m_sql);
    return bind(idx, value);
}

Statement& Statement::bindAll(const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
    return *this;
}

bool Statement::step()
{
    waitIfLent();
    int rc = sqlite3_step(m_stmt);
    if (m_changesSchema && rc != SQLITE_ROW) {
        if (const std::shared_ptr<StatementCache> cache = m_cache.lock())
            cache->ran(SchemaWords(m_schemaWords));
    }
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    QString msg = errorText(m_db);
    sqlite3_reset(m_stmt);
    throw Error(msg, rc, m_sql);
}

void Statement::exec()
{
    while (step()) {
    }
    reset();
}

void Statement::reset()
{
    waitIfLent();
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const { return sqlite3_column_count(m_stmt); }

QString Statement::columnName(int i) const { return QString::fromUtf8(sqlite3_column_name(m_stmt, i)); }

QVariant Statement::value(int i) const
{
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(m_stmt, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(m_stmt, i));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i)),
                                          sqlite3_column_bytes(m_stmt, i)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, i)),
                                   sqlite3_column_bytes(m_stmt, i)));
    default: return QVariant();
    }
}

bool Statement::isNull(int i) const { return sqlite3_column_type(m_stmt, i) == SQLITE_NULL; }
qint64 Statement::int64(int i) const { return sqlite3_column_int64(m_stmt, i); }
double Statement::real(int i) const { return sqlite3_column_double(m_stmt, i); }
QString Statement::text(int i) const
{
    const unsigned char* t = sqlite3_column_text(m_stmt, i);
    return t ? QString::fromUtf8(reinterpret_cast<const char*>(t), sqlite3_column_bytes(m_stmt, i)) : QString();
}

QByteArrayView Statement::utf8(int i) const
{
    const unsigned char* t = sqlite3_column_text(m_stmt, i);
    return t ? QByteArrayView(reinterpret_cast<const char*>(t), sqlite3_column_bytes(m_stmt, i)) : QByteArrayView();
}

const char* Statement::cText(int i) const { return reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i)); }

bool Statement::isReal(int i) const { return sqlite3_column_type(m_stmt, i) == SQLITE_FLOAT; }

Statement::Type Statement::type(int i) const
{
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER: return Type::Integer;
    case SQLITE_FLOAT: return Type::Real;
    case SQLITE_TEXT: return Type::Text;
    case SQLITE_BLOB: return Type::Blob;
    default: return Type::Null;
    }
}

QString Statement::shownText(int i) const
{
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: return QString::number(sqlite3_column_int64(m_stmt, i));
    case SQLITE_FLOAT: return numfmt::FloatToText(sqlite3_column_double(m_stmt, i));
    default: return text(i);
    }
}

void Statement::appendShownText(int i, QString& out) const
{
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_NULL: return;
    case SQLITE_INTEGER: {
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, sqlite3_column_int64(m_stmt, i));
        out.append(QLatin1StringView(digits, qsizetype(r.ptr - digits)));
        return;
    }
    default: out.append(shownText(i));
    }
}

double Statement::shownNumber(int i) const
{
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_NULL: return 0;
    case SQLITE_INTEGER: return double(sqlite3_column_int64(m_stmt, i));
    case SQLITE_FLOAT: {
        // The double rounded to 15 significant digits, as its text parses back.
        const double v = sqlite3_column_double(m_stmt, i);
        if (!std::isfinite(v) || v == 0)
            return 0;
        char buf[40];
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
        double out = 0;
        std::from_chars(buf, r.ptr, out);
        return out;
    }
    default: return numfmt::TextToFloat(text(i));
    }
}

// ---------------------------------------------------------------- DataSet

DataSet DataSet::fetch(Statement& st)
{
    DataSet ds;
    const int n = st.columnCount();
    for (int i = 0; i < n; ++i) {
        const QString name = st.columnName(i);
        ds.m_columns << name;
        const QString f = fold(name);
        if (!ds.m_index.contains(f))
            ds.m_index.insert(f, i);
    }
    while (st.step()) {
        std::vector<QVariant> row;
        row.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            row.push_back(st.value(i));
        ds.m_rows.push_back(std::move(row));
    }
    st.reset();
    ds.m_active = true;
    return ds;
}

int DataSet::fieldIndex(const QString& name) const { return m_index.value(fold(name), -1); }

QVariant DataSet::value(int row, int col) const
{
    if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount())
        return {};
    return m_rows[size_t(row)][size_t(col)];
}

QVariant DataSet::value(int row, const QString& name) const
{
    const int c = fieldIndex(name);
    if (c < 0)
        throw Error(QStringLiteral("字段 %1 不存在").arg(name));
    return value(row, c);
}

QString DataSet::text(int row, const QString& name) const { return toText(value(row, name)); }
double DataSet::number(int row, const QString& name) const { return toNumber(value(row, name)); }

// ---------------------------------------------------------------- Transaction

bool keepIfNothingWritten(Connection& conn, const std::function<bool()>& work)
{
    if (!conn.isOpen() || conn.inTransaction())
        return false;
    // Rows written and undone count too: a work that wrote anything is undone whole.
    const qint64 before = conn.totalChanges();
    try {
        Transaction t(conn);
        if (!work() || conn.totalChanges() != before)
            return false;  // rolled back as t goes
        t.commit();
        return true;
    } catch (const Error&) {
        return false;
    }
}

Transaction::Transaction(Connection& conn) : m_conn(conn)
{
    // Inside a transaction the caller holds, this one is a savepoint: its work still commits
    // or rolls back on its own, and a batch of many such units costs one commit.
    m_nested = m_conn.inTransaction();
    m_conn.exec(m_nested ? QStringLiteral("savepoint tr") : QStringLiteral("begin"));
    m_open = true;
}

Transaction::~Transaction()
{
    if (m_open) {
        try {
            rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    if (m_open) {
        m_conn.exec(m_nested ? QStringLiteral("release tr") : QStringLiteral("commit"));
        m_open = false;
    }
}

void Transaction::rollback()
{
    if (m_open) {
        m_open = false;
        m_conn.exec(m_nested ? QStringLiteral("rollback to tr; release tr") : QStringLiteral("rollback"));
    }
}

// ---------------------------------------------------------------- helpers

QString toText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return numfmt::FloatToText(v.toDouble());
    case QMetaType::QByteArray: return QString::fromUtf8(v.toByteArray());
    default: return v.toString();
    }
}

double toNumber(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::LongLong:
    case QMetaType::Int: return v.toDouble();
    default: return numfmt::TextToFloat(v.toString());
    }
}

QString quoted(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

QString quotedPath(const QString& path) { return quoted(path); }

QString ident(const QString& name)
{
    QString s = name;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString engineVersion()
{
    return QStringLiteral("SQLite %1, SQLCipher %2").arg(QString::fromLatin1(sqlite3_libversion()), cipherVersion());
}

int sqliteVersionNumber() { return sqlite3_libversion_number(); }

QString cipherVersion()
{
    try {
        Connection c = Connection::memory();
        return c.scalar(QStringLiteral("PRAGMA cipher_version")).toString();
    } catch (const Error&) {
        return {};
    }
}

void prepareKey(const QString& file, const QByteArray& pass) { rawKeyFor(file, pass, 3); }

void attach(Connection& conn, const QString& fileOrUri, const QString& alias, const QByteArray& key,
            int cipherCompatibility)
{
    const QString sql = QStringLiteral("attach ?1 as %1 KEY ?2").arg(ident(alias));
    const QString raw = QString::fromUtf8(rawKeyFor(fileOfName(fileOrUri), key, cipherCompatibility ? cipherCompatibility : 3));
    if (key.isEmpty() || cipherCompatibility == 3) {
        conn.exec(sql, {fileOrUri, raw});
        return;
    }
    // The format of an attached keyed file is the process default at the moment of the attach.
    conn.exec(QStringLiteral("PRAGMA cipher_default_compatibility = %1").arg(cipherCompatibility));
    try {
        conn.exec(sql, {fileOrUri, raw});
    } catch (...) {
        conn.exec(QStringLiteral("PRAGMA cipher_default_compatibility = 3"));
        throw;
    }
    conn.exec(QStringLiteral("PRAGMA cipher_default_compatibility = 3"));
}

QString fileUri(const QString& path, const QString& query)
{
    // '%', '?' and '#' would end or change the path part of a URI.
    QString p = QFileInfo(path).absoluteFilePath();
    p.replace(QLatin1Char('%'), QStringLiteral("%25")).replace(QLatin1Char('?'), QStringLiteral("%3F"))
        .replace(QLatin1Char('#'), QStringLiteral("%23"));
    return QStringLiteral("file:") + p + QLatin1Char('?') + query;
}

QString readOnlyUri(const QString& path) { return fileUri(path, QStringLiteral("mode=ro")); }

}  // namespace db
