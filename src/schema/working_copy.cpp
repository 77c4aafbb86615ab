// Copies of data files in in-memory databases, and the write-back of a project copy to its file.
//
// Loading is all or nothing: a copy that lacked a table or some of its rows would be written back
// over the file by the next save, so any failing statement stops the copy, rolls back what it had
// created, and the caller is told why. Saving is all or nothing as well: the new content is
// written beside the file and takes its place in one rename, only once all of it was written.

#include "working_copy.h"

#include "atomic_file.h"
#include "db/batched_writes.h"
#include "create_pro_database.h"
#include "db/data_file.h"
#include "error_out.h"
#include "message_box.h"
#include "pro_tables.h"
#include "progress.h"
#include "project_lock.h"
#include "public_var.h"
#include "tree_depth.h"
#include "update_databse_new.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <functional>
#include <future>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace {

QString attachSql(const QString& file, const QString& alias, const QString& key)
{
    // A plain file is attached with an empty key: a bare ATTACH would take the main database's key.
    return QStringLiteral("attach %1 as %2 KEY %3").arg(db::quoted(file), alias, db::quoted(key));
}

void detachQuietly(db::Connection& conn, const QString& alias)
{
    try {
        conn.exec(QStringLiteral("detach ") + alias);
    } catch (const db::Error&) {
    }
}

// afterRead, if given, is handed what was read of the file before the copy starts.
bool loadCopy(db::Connection& target, const QString& file, const db::CopyOptions& opt, QString* error,
              const std::function<void(const db::CopySource&)>& afterRead = {})
{
    try {
        if (afterRead) {
            db::CopySource source = db::CopySource::read(file, opt);
            afterRead(source);
            db::copyFileInto(target, std::move(source), opt);
        } else {
            db::copyFileInto(target, file, opt);
        }
    } catch (const db::Error& e) {
        // Messages of a refused file (missing, damaged, no database) name the file themselves.
        return fail(error, QStringLiteral("无法载入文件：") + db::plainText(e, file));
    }
    return true;
}

// The project's tables have only their primary keys, which begin with project_code: the
// statements that find a bill's or a quota's rows by item_code alone would go over the whole
// table. The working copy gets indexes for them; they live in memory only (the save writes rows
// into the file's own tables, never this schema). A table the copy lacks gets none.
void addLookupIndexes(db::Connection& mem)
{
    static const char* const indexes[] = {
        "create index if not exists main.tarvo_item_of_bills on 项目清单表(ITEM_CODE)",
        "create index if not exists main.tarvo_item_of_quotas on 清单定额表(ITEM_CODE,ID)",
        "create index if not exists main.tarvo_item_of_parts on 清单明细构成项(ITEM_CODE,ID)",
        "create index if not exists main.tarvo_item_of_devices on 清单设备表(ITEM_CODE,ID)",
    };
    for (const char* sql : indexes) {
        try {
            mem.exec(QString::fromUtf8(sql));
        } catch (const db::Error&) {
        }
    }
}

// The key and link columns of the project's tree tables (names folded).
const QHash<QString, QStringList>& TreeColumns()
{
    static const QHash<QString, QStringList> cols = {
        {QStringLiteral("项目清单表"), {QStringLiteral("ITEM_CODE"), QStringLiteral("PARENT_ID"), QStringLiteral("LEVE"),
                                   QStringLiteral("ORDER_ID")}},
        {QStringLiteral("清单定额表"), {QStringLiteral("ITEM_CODE"), QStringLiteral("ID"), QStringLiteral("ORDER_ID")}},
        {QStringLiteral("取费公式表"), {QStringLiteral("ID"), QStringLiteral("PARENT_ID"), QStringLiteral("LEVE"),
                                   QStringLiteral("ORDER_ID")}},
    };
    return cols;
}

// Whether a tree of the file would be deeper than a tree may be, or whose parent links run in a
// circle, built from the file's rows (read through c: the file, or a copy of its tables) the way
// the project window builds it; empty when none is,
// else the refusal. The bill tree is measured keeping only the path to the current row, so a
// file of any depth is measured in bounded memory. A table that cannot be read this way is left
// to the checks and messages of the loading itself.
QString damagedTreeIn(db::Connection& c, const QString& path)
{
    try {
        db::Statement st =
            c.prepare(QStringLiteral("select ITEM_CODE,PARENT_ID from 项目清单表 where project_code=? order by ORDER_ID"));
        st.bind(1, qint64(1));
        TreeDepth::Path tree;
        std::vector<QString> ids, parents;
        while (st.step()) {
            ids.push_back(st.shownText(0));
            parents.push_back(st.shownText(1));
            if (tree.add(ids.back(), parents.back()) + 2 > TreeDepth::kMaxLevels)
                return TreeDepth::damagedTreeText(QStringLiteral("清单"), path);
        }
        if (TreeDepth::linkShape(ids, parents).circle)
            return TreeDepth::damagedTreeText(QStringLiteral("清单"), path);
    } catch (const db::Error&) {
    }
    try {
        // The project's report folders, placed under an earlier row of their project.
        db::Statement st = c.prepare(QStringLiteral("select PROJECT_CODE,ID,PARENT_ID from REPORT_DIR order by ORDER_ID"));
        TreeDepth::InOrder tree;
        while (st.step()) {
            const QString pc = st.shownText(0) + QLatin1Char('/');
            tree.add(pc + st.shownText(1), pc + st.shownText(2));
            if (tree.tooDeep())
                return TreeDepth::damagedTreeText(QStringLiteral("报表目录"), path);
        }
    } catch (const db::Error&) {
    }
    try {
        // The fee formulas, placed under their parent wherever it stands (TreeLinks).
        db::Statement st = c.prepare(QStringLiteral("select project_code,ID,PARENT_ID from 取费公式表"));
        std::vector<QString> ids, parents;
        while (st.step()) {
            const QString pc = st.shownText(0) + QLatin1Char('/');
            const QString parent = st.shownText(2).trimmed();
            ids.push_back(pc + st.shownText(1).trimmed());
            parents.push_back(parent == QLatin1String("-1") ? parent : pc + parent);
        }
        if (TreeDepth::linkShape(ids, parents).deepest > TreeDepth::kMaxLevels)
            return TreeDepth::damagedTreeText(QStringLiteral("取费公式"), path);
    } catch (const db::Error&) {
    }
    return {};
}

QString damagedTree(const QString& path)
{
    db::Connection c;
    try {
        c = db::Connection::open(path, db::OpenMode::ReadOnly);
    } catch (const db::Error&) {
        return {};
    }
    return damagedTreeIn(c, path);
}

// How a save makes the new file from the old one without taking the old rows of the project
// tables, which it writes anew: the old file's page settings, its tables and indexes from their
// definitions, and the rows of its other tables. Only for a file that holds nothing else (a
// view, a trigger, statistics, a definition that is no plain CREATE): such a file is taken
// byte for byte instead.
struct FileMake {
    bool plain = false;
    QStringList definitions;  // in the file's order
    QStringList otherTables;  // their rows come from the old file
    bool hasSequence = false;
    qint64 pageSize = 0, autoVacuum = 0, userVersion = 0, applicationId = 0;
};

FileMake planOf(db::Connection& c)
{
    FileMake m;
    const db::DataSet ds = c.query(QStringLiteral("select type, name, tbl_name, sql from main.sqlite_master order by rowid"));
    for (int r = 0; r < ds.rowCount(); ++r) {
        const QString type = ds.text(r, QStringLiteral("type"));
        const QString name = ds.text(r, QStringLiteral("name"));
        const QString sql = ds.text(r, QStringLiteral("sql"));
        if (name.compare(QLatin1String("sqlite_sequence"), Qt::CaseInsensitive) == 0) {
            m.hasSequence = true;
            continue;
        }
        // Key indexes come with their tables.
        if (type == QLatin1String("index") && sql.isEmpty() && name.startsWith(QLatin1String("sqlite_autoindex_")))
            continue;
        if (!db::isPlainCreate(sql, type, name, ds.text(r, QStringLiteral("tbl_name"))))
            return {};
        m.definitions << sql;
        if (type == QLatin1String("table") && !AryTable.contains(name, Qt::CaseInsensitive))
            m.otherTables << name;
    }
    m.pageSize = c.scalar(QStringLiteral("PRAGMA main.page_size")).toLongLong();
    m.autoVacuum = c.scalar(QStringLiteral("PRAGMA main.auto_vacuum")).toLongLong();
    m.userVersion = c.scalar(QStringLiteral("PRAGMA main.user_version")).toLongLong();
    m.applicationId = c.scalar(QStringLiteral("PRAGMA main.application_id")).toLongLong();
    m.plain = true;
    return m;
}

// Makes the empty file at path the old file from without the rows of the project tables, by
// plan. Nobody else sees the file: it is written without syncs. Throws db::Error.
void makeLike(const QString& from, const QString& path, const FileMake& plan)
{
    db::Connection f = db::Connection::open(path, db::OpenMode::ReadWrite);
    f.exec(QStringLiteral("PRAGMA synchronous = OFF"));
    f.exec(QStringLiteral("PRAGMA page_size = %1").arg(plan.pageSize));
    f.exec(QStringLiteral("PRAGMA auto_vacuum = %1").arg(plan.autoVacuum));
    db::attach(f, db::readOnlyUri(from), QStringLiteral("fromfile"));
    db::Transaction t(f);
    for (const QString& sql : plan.definitions) {
        // One prepared statement each, as the load runs them.
        db::Statement st(f, sql);
        st.exec();
    }
    f.exec(QStringLiteral("PRAGMA user_version = %1").arg(plan.userVersion));
    f.exec(QStringLiteral("PRAGMA application_id = %1").arg(plan.applicationId));
    for (const QString& tbl : plan.otherTables)
        f.exec(QStringLiteral("insert into main.%1 select * from fromfile.%1").arg(db::ident(tbl)));
    // The counters as the file kept them (the rows copied above may have set some already).
    if (plan.hasSequence && f.tableExists(QStringLiteral("sqlite_sequence"))) {
        f.exec(QStringLiteral("delete from main.sqlite_sequence"));
        f.exec(QStringLiteral("insert into main.sqlite_sequence(name, seq) select name, seq from fromfile.sqlite_sequence"));
    }
    t.commit();
}

// Work run on a thread of its own from construction until join() or the end of the scope; run
// at once, on the caller's thread, when no thread can be started. An empty function runs nothing.
class BesideThread {
public:
    explicit BesideThread(std::function<void()> work)
    {
        if (!work)
            return;
        // Copied, not moved: a thread that cannot be started may have taken a moved function.
        try {
            m_thread = std::thread(work);
        } catch (const std::system_error&) {
            work();
        }
    }
    BesideThread(const BesideThread&) = delete;
    BesideThread& operator=(const BesideThread&) = delete;
    ~BesideThread() { join(); }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

// The bytes of the file from into the (empty) file to. The kernel copies them where it can,
// without bringing them through the program (on some file systems it shares the blocks); read
// and written here where it cannot.
// The file is not opened with O_TRUNC, which on ext4 (even for an empty file) makes the close
// hand all the copied pages to the disk at once: the caller syncs them when it wants. With keep,
// a copy that succeeded hands its descriptor of `to` over instead of closing it.
bool copyBytes(const QString& from, const QString& to, QString* why, int* keep = nullptr)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(why, TAtomicFile::ReadProblem(from, errno));
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CLOEXEC);
    struct stat st;
    if (out < 0 || ::fstat(out, &st) != 0 || (st.st_size != 0 && ::ftruncate(out, 0) != 0)) {
        const int err = errno;
        ::close(in);
        if (out >= 0)
            ::close(out);
        return fail(why, TAtomicFile::WriteProblem(to, err));
    }
    const auto done = [&](bool ok, const QString& problem) {
        ::close(in);
        if (ok && keep) {
            *keep = out;
            return true;
        }
        if (::close(out) != 0 && ok)
            return fail(why, TAtomicFile::WriteProblem(to, errno ? errno : EIO));
        return ok || fail(why, problem);
    };
    bool kernel = true;
    std::vector<char> buf;
    for (;;) {
        if (kernel) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
            if (n > 0)
                continue;
            if (n == 0)
                return done(true, {});
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF)
                return done(false, TAtomicFile::WriteProblem(to, errno));
            kernel = false;  // carried on by hand from where the kernel stopped
            buf.resize(size_t(1) << 20);
        }
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return done(false, TAtomicFile::ReadProblem(from, errno));
        if (n == 0)
            return done(true, {});
        for (ssize_t put = 0; put < n;) {
            const ssize_t w = ::write(out, buf.data() + put, size_t(n - put));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return done(false, TAtomicFile::WriteProblem(to, w < 0 ? errno : ENOSPC));
            put += w;
        }
    }
}

// The columns of the project tables of a schema, in their order, by table name (folded): one
// statement for all of them rather than one for each table. Only those tables are asked about:
// another table of a file may be one the engine cannot describe (a virtual table of a module
// it lacks), which the save leaves as it is.
QHash<QString, QStringList> columnsOf(db::Connection& c, const QString& schema)
{
    QStringList names;
    for (const QString& t : AryTable)
        names << db::quoted(t);
    QHash<QString, QStringList> out;
    db::Statement st(c, QStringLiteral("select m.name,p.name from %1.sqlite_master m join pragma_table_info(m.name,%2) p "
                                       "where m.type='table' and m.name collate nocase in (%3) order by m.name,p.cid")
                            .arg(db::ident(schema), db::quoted(schema), names.join(QLatin1Char(','))));
    while (st.step())
        out[st.text(0).toCaseFolded()] << st.text(1);
    return out;
}

// The file normally has the layout of the copy (the copy was made from the upgraded file).
// Should it lack a table or a column of the current layout, it gets them here.
void upgradeFile(db::Connection& source)
{
    TCreateProDataBase::CreateMissingProTables(source, QStringLiteral("todata"));
    for (const QString& sql : TUpdateDatabseNew::UpdateStatements(QStringLiteral("todata"))) {
        try {
            source.exec(sql);
        } catch (const db::Error&) {
            // already present
        }
    }
}

// Whether every row of the project tables has one number in main and in the attached schema,
// just after all of them were copied from one into the other. Such a copy into empty tables
// keeps each row's number, or (a table without an index or an integer key) numbers the rows
// 1 to n in their order: the least and the greatest number on both sides tell which.
// cols: the columns of main's project tables (columnsOf).
bool rowsAgree(db::Connection& c, const QString& schema, const QHash<QString, QStringList>& cols,
               const QStringList& tables = AryTable)
{
    try {
        QStringList checks{QStringLiteral("1")};
        for (const QString& tbl : tables) {
            // A column under the name would be read in place of the number.
            for (const QString& col : cols.value(tbl.toCaseFolded())) {
                const QString f = col.toCaseFolded();
                if (f == QLatin1String("rowid") || f == QLatin1String("oid") || f == QLatin1String("_rowid_"))
                    return false;
            }
            checks << QStringLiteral("(select min(rowid) from main.%1) is (select min(rowid) from %2.%1) and "
                                     "(select max(rowid) from main.%1) is (select max(rowid) from %2.%1)")
                          .arg(db::ident(tbl), db::ident(schema));
        }
        return c.scalar(QStringLiteral("select ") + checks.join(QStringLiteral(" and "))).toLongLong() == 1;
    } catch (const db::Error&) {
        return false;  // a table without numbers, or one missing
    }
}

// One writing into the file attached as "todata", in one transaction: the triggers the file may
// carry never run (the file is written, not executed), only the file's rows are written, and the
// file has the copy's layout first. The columns of the project tables on both sides are at hand.
struct FileWriting {
    explicit FileWriting(db::Connection& source) : noTriggers(source), quiet(source, true), t(source)
    {
        upgradeFile(source);
        memTables = columnsOf(source, QStringLiteral("main"));
        fileTables = columnsOf(source, QStringLiteral("todata"));
    }
    db::TriggersOff noTriggers;
    const db::PreUpdatesOff quiet;
    db::Transaction t;
    QHash<QString, QStringList> memTables, fileTables;
};

// Writes the project tables of source into the file at path, which nobody else uses (empty for a
// new file). Throws db::Error on the first failing statement; the file is then of no use. A file
// in the engine's usual journal mode, as made by makeLike or anew, has its pages written out in
// large batches: in the file's small pages, one call each would cost more than their bytes. Such
// a file also holds no rows of the project tables yet; a copy of the old file's bytes holds its
// old rows, which are deleted first.
bool writeBack(db::Connection& source, const QString& path, bool batched,
               const std::function<void(db::Connection&)>& alsoWrite)
{
    bool agree = false;
    source.exec(attachSql(batched ? db::batchedWriteUri(path) : path, QStringLiteral("todata"), QString()));
    try {
        // A failure throws the file away: it needs no syncs of its own. (The journal stays: it
        // holds next to nothing for a file that starts without the rows written here, and the
        // engine writes such a file faster with it than without.)
        source.exec(QStringLiteral("PRAGMA todata.synchronous = OFF"));
        // The file keeps the engine's small default page cache: pages go to the file as they
        // fill, through the same few buffers. A cache large enough to hold the whole project
        // until the commit allocates and fills every page once more, which costs more than the
        // writing it saves, and the more so the larger the project.
        FileWriting w(source);
        const QHash<QString, QStringList>& memTables = w.memTables;
        const QHash<QString, QStringList>& fileTables = w.fileTables;
        for (const QString& tbl : AryTable) {
            const QStringList memCols = memTables.value(tbl.toCaseFolded());
            if (memCols.isEmpty())
                throw db::Error(QStringLiteral("工作数据中没有表 %1").arg(tbl));
            const QStringList fileColList = fileTables.value(tbl.toCaseFolded());
            QSet<QString> fileCols;
            for (const QString& c : fileColList)
                fileCols.insert(c.toCaseFolded());
            QStringList cols;
            bool sameOrder = memCols.size() == fileColList.size();
            for (int i = 0; i < memCols.size(); ++i) {
                const QString& c = memCols[i];
                if (!fileCols.contains(c.toCaseFolded()))
                    throw db::Error(QStringLiteral("文件中的表 %1 没有列 %2").arg(tbl, c));
                if (sameOrder && c.compare(fileColList[i], Qt::CaseInsensitive) != 0)
                    sameOrder = false;
                cols << db::ident(c);
            }
            const QString t1 = db::ident(tbl);
            // Columns go by name. When both tables have the same columns in the same order
            // (checked above, the normal case) the statement names none, which lets the engine
            // copy whole records instead of rebuilding them one by one.
            const QString insert = sameOrder
                ? QStringLiteral("insert into todata.%1 select * from main.%1").arg(t1)
                : QStringLiteral("insert into todata.%1(%2) select %2 from main.%1").arg(t1, cols.join(QLatin1Char(',')));
            try {
                if (!batched)
                    source.exec(QStringLiteral("delete from todata.%1").arg(t1));
                source.exec(insert);
            } catch (const db::Error& e) {
                throw db::Error(QStringLiteral("写入表 %1 时出错：%2").arg(tbl, db::plainText(e)), e.code());
            }
            Progress::step();
        }
        if (alsoWrite)
            alsoWrite(source);
        agree = rowsAgree(source, QStringLiteral("todata"), memTables);
        w.t.commit();
    } catch (...) {
        detachQuietly(source, QStringLiteral("todata"));
        throw;
    }
    detachQuietly(source, QStringLiteral("todata"));
    return agree;
}

// Brings a copy of the file's bytes up to date with the rows of the project tables written since
// the copy was loaded from it or last saved into it: each such row is deleted from the file and
// written again, under its number, as the copy holds it now (a row the copy no longer holds
// stays deleted). Writes nothing and returns nothing where the file's tables, once upgraded, have
// other columns than the copy's: those are written whole. Else returns whether each row has one
// number in the file and in the copy. Throws db::Error as writeBack.
std::optional<bool> writeRows(db::Connection& source, const QString& path,
                             const QHash<QString, std::vector<qint64>>& written,
                             const std::function<void(db::Connection&)>& alsoWrite)
{
    source.exec(attachSql(path, QStringLiteral("todata"), QString()));
    std::optional<bool> done;
    try {
        source.exec(QStringLiteral("PRAGMA todata.synchronous = OFF"));
        // A failure throws the file away: the journal is kept in memory, where the writing needs
        // no file of its own. A file that logs ahead keeps its mode, which its header records.
        if (source.scalar(QStringLiteral("PRAGMA todata.journal_mode")).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            source.exec(QStringLiteral("PRAGMA todata.journal_mode = MEMORY"));
        FileWriting w(source);
        const QHash<QString, QStringList>& memTables = w.memTables;
        const QHash<QString, QStringList>& fileTables = w.fileTables;
        bool same = true;
        for (const QString& tbl : AryTable) {
            const QStringList a = memTables.value(tbl.toCaseFolded());
            const QStringList b = fileTables.value(tbl.toCaseFolded());
            same = same && !a.isEmpty() && a.size() == b.size();
            for (int i = 0; same && i < a.size(); ++i)
                same = a[i].compare(b[i], Qt::CaseInsensitive) == 0;
        }
        if (same) {
            QStringList whole;
            // The numbers are the engine's own integers: written into the text, nothing else is.
            constexpr size_t kChunk = 500;
            for (auto it = written.cbegin(); it != written.cend(); ++it) {
                const QString t1 = db::ident(it.key());
                QStringList cols{QStringLiteral("rowid")};
                for (const QString& c : memTables.value(it.key().toCaseFolded()))
                    cols << db::ident(c);
                const QString names = cols.join(QLatin1Char(','));
                const std::vector<qint64>& rows = it.value();
                // Most of a table written (every bill numbered anew): the table is written whole,
                // record by record as the copy holds them, which costs less than finding each of
                // its rows in the file. The rows keep their numbers, or are numbered 1 to n,
                // which is told afterwards.
                if (rows.size() >= kChunk &&
                    rows.size() * 4 >= size_t(source.scalar(QStringLiteral("select count(*) from main.%1").arg(t1)).toLongLong())) {
                    try {
                        source.exec(QStringLiteral("delete from todata.%1").arg(t1));
                        source.exec(QStringLiteral("insert into todata.%1 select * from main.%1").arg(t1));
                        whole << it.key();
                    } catch (const db::Error& e) {
                        throw db::Error(QStringLiteral("写入表 %1 时出错：%2").arg(it.key(), db::plainText(e)), e.code());
                    }
                    continue;
                }
                for (size_t from = 0; from < rows.size(); from += kChunk) {
                    QStringList numbers;
                    for (size_t i = from; i < std::min(rows.size(), from + kChunk); ++i)
                        numbers << QString::number(rows[i]);
                    const QString list = numbers.join(QLatin1Char(','));
                    try {
                        source.exec(QStringLiteral("delete from todata.%1 where rowid in (%2)").arg(t1, list));
                        source.exec(QStringLiteral("insert into todata.%1(%3) select %3 from main.%1 where rowid in (%2)")
                                        .arg(t1, list, names));
                    } catch (const db::Error& e) {
                        throw db::Error(QStringLiteral("写入表 %1 时出错：%2").arg(it.key(), db::plainText(e)), e.code());
                    }
                }
            }
            if (alsoWrite)
                alsoWrite(source);
            const bool agree = rowsAgree(source, QStringLiteral("todata"), memTables, whole);
            w.t.commit();
            done = agree;
        }
    } catch (...) {
        detachQuietly(source, QStringLiteral("todata"));
        throw;
    }
    detachQuietly(source, QStringLiteral("todata"));
    return done;
}

// A file as the copy left it: its stamp, and its header, whose count of changes moves with every
// change committed to it, where a coarse clock of a shared folder may leave the stamp alone.
struct FileState {
    TFileStamp stamp;
    QByteArray header;
    static FileState of(const QString& path)
    {
        FileState s{TFileStamp::of(path), {}};
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            s.header = f.read(100);
        return s;
    }
    bool operator==(const FileState&) const = default;
};

// What the rows a copy writes are written against: the file they came from or last went to, as
// it was then, and whether each row has the same number there as in the copy. Kept with the
// copy's connection.
struct WritesBase {
    QString path;
    FileState file;
    bool rowsAgree = false;

    QByteArray text() const
    {
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        const TFileStamp& t = file.stamp;
        s << path << t.device << t.inode << t.size << t.mtimeNs << t.logInode << t.logSize << t.logMtimeNs
          << t.folderDevice << t.folderInode << file.header << rowsAgree;
        return out;
    }
    static std::optional<WritesBase> of(const QByteArray& text)
    {
        if (text.isEmpty())
            return std::nullopt;
        WritesBase b;
        QDataStream s(text);
        TFileStamp& t = b.file.stamp;
        s >> b.path >> t.device >> t.inode >> t.size >> t.mtimeNs >> t.logInode >> t.logSize >> t.logMtimeNs >>
            t.folderDevice >> t.folderInode >> b.file.header >> b.rowsAgree;
        if (s.status() != QDataStream::Ok)
            return std::nullopt;
        return b;
    }
};

QString ownPath(const QString& file) { return QFileInfo(file).absoluteFilePath(); }

// From now on the copy notes the rows it writes, against the file at path as it is.
void trackWritesAgainst(db::Connection& copy, const QString& path, const FileState& file, bool rowsAgree)
{
    copy.changeLog().trackWrites(AryTable, WritesBase{ownPath(path), file, rowsAgree}.text());
}

}  // namespace

void WorkingCopy::preparePragmas(db::Connection& mem)
{
    for (const char* sql : {"PRAGMA synchronous=off ", "PRAGMA auto_VACUUM =0 ", "PRAGMA synchronous = OFF",
                            "PRAGMA page_size =3000 ", "PRAGMA cache_size =60000", "PRAGMA temp_store = MEMORY "})
        TPublicVar::ExeCuteSQL(mem, QString::fromUtf8(sql));
}

namespace {

bool loadProjectFrom(db::Connection& mem, const QString& fileName, QString* error,
                     const std::function<void(const db::CopySource&)>& afterRead = {})
{
    WorkingCopy::preparePragmas(mem);
    const FileState before = FileState::of(fileName);
    bool agree = false;
    // The report working tables and the lookup indexes are made while the file's pages are
    // still being read.
    db::CopyOptions opt;
    opt.beforeCommit = [&agree](db::Connection& c) {
        TCreateProDataBase::CreateReporttable(c);
        addLookupIndexes(c);
        try {
            agree = rowsAgree(c, QStringLiteral("fromdata"), columnsOf(c, QStringLiteral("main")));
        } catch (const db::Error&) {
            // no base for a save of rows alone; the load itself goes on
        }
    };
    if (!loadCopy(mem, fileName, opt, error, afterRead))
        return false;
    // A file that changed while it was read is no base for a save of changed rows alone.
    trackWritesAgainst(mem, fileName, before, agree && FileState::of(fileName) == before);
    return true;
}

}  // namespace

bool WorkingCopy::loadProject(db::Connection& mem, const QString& fileName, QString* error)
{
    return loadProjectFrom(mem, fileName, error);
}

WorkingCopy::StartedLoad WorkingCopy::startLoad(const QString& fileName,
                                                std::function<void(db::Connection&)> afterLoad)
{
    auto bytes = std::make_shared<std::promise<std::shared_ptr<db::ImageReader>>>();
    StartedLoad s{fileName, bytes->get_future().share(), {}};
    try {
        s.loading = std::async(std::launch::async, [fileName, bytes, afterLoad = std::move(afterLoad)] {
            LoadedCopy out;
            // Nothing may be shown from this thread: what the load tells waits for loadProject.
            TFailuresKept kept;
            // The caller waits for the bytes, read or not, before it waits for the copy.
            bool handed = false;
            const auto hand = [&](std::shared_ptr<db::ImageReader> reader) {
                bytes->set_value(std::move(reader));
                handed = true;
            };
            try {
                out.copy = db::Connection::memory();
                out.ok = loadProjectFrom(out.copy, fileName, &out.error, [&](const db::CopySource& source) {
                    std::shared_ptr<db::ImageReader> reader;
                    try {
                        reader = std::make_shared<db::ImageReader>(source.imageReader());
                        if (!reader->isOpen())
                            reader.reset();
                    } catch (const std::exception&) {
                        reader.reset();  // the caller reads nothing beside the copy
                    }
                    hand(std::move(reader));
                });
                if (out.ok && afterLoad) {
                    try {
                        afterLoad(out.copy);
                    } catch (const std::exception&) {
                        // the copy is loaded as it is; the caller does the work itself
                    }
                }
            } catch (const db::Error& e) {
                out.ok = false;
                out.error = db::plainText(e, fileName);
            } catch (const std::exception& e) {
                out.ok = false;
                out.error = QString::fromLocal8Bit(e.what());
            }
            if (!handed)
                hand(nullptr);
            out.failures = kept.failures();
            return out;
        });
    } catch (const std::system_error&) {
        // No thread: loadProject does the whole load, and there are no bytes to read beside it.
        bytes->set_value(nullptr);
    }
    return s;
}

bool WorkingCopy::loadProject(db::Connection& mem, StartedLoad&& started, QString* error)
{
    StartedLoad s = std::move(started);
    if (!s.loading.valid())
        return loadProjectFrom(mem, s.fileName, error);
    LoadedCopy loaded = s.loading.get();
    TFailuresKept::tell(loaded.failures);
    if (!loaded.ok) {
        if (error)
            *error = loaded.error;
        return false;
    }
    mem = std::move(loaded.copy);
    return true;
}

QString WorkingCopy::checkProjectFile(const QString& path)
{
    const QString problem = checkProjectLayout(path);
    return problem.isEmpty() ? damagedTree(path) : problem;
}

QString WorkingCopy::damagedProjectTree(db::Connection& copy, const QString& path) { return damagedTreeIn(copy, path); }

QString WorkingCopy::checkProjectLayout(const QString& path)
{
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists() || !fi.isFile())
        return QStringLiteral("文件不存在：") + path;
    if (!fi.isReadable())
        return QStringLiteral("无法读取文件：") + path;
    db::FileLayout layout;
    try {
        // Every page is read once, by the load that follows the check (copyFileInto): here only
        // what reads little.
        layout = db::readLayout(path, {}, {}, false, false);
    } catch (const db::Error& e) {
        if (e.code() == db::damagedCode())
            return e.message();
        if (db::isInUse(e))
            return QStringLiteral("工程文件正被其他程序使用，请关闭该程序后再打开：") + path;
        return QStringLiteral("不是工程文件：") + path;
    }
    QSet<QString> have;
    for (const QString& t : layout.tables)
        have.insert(t.toCaseFolded());
    if (!have.contains(QStringLiteral("工程基本信息")) || !have.contains(QStringLiteral("项目清单表")))
        return QStringLiteral("不是工程文件：") + path;
    QStringList missing;
    for (const QString& t : AryTable)
        if (!have.contains(t.toCaseFolded()))
            missing << t;
    if (!missing.isEmpty())
        return QStringLiteral("工程文件缺少数据表：") + missing.join(QStringLiteral("、")) + QStringLiteral("\n") + path;
    // The trees are walked by their key and link columns: a table without them is refused here,
    // with one message, rather than failing in every query that walks it. The definitions are
    // tried on an empty database, so the file is not read again.
    try {
        db::Connection shape = db::Connection::memory();
        for (const db::SchemaItem& it : layout.items)
            if (it.type == QLatin1String("table") && TreeColumns().contains(it.name.toCaseFolded()))
                shape.exec(it.sql, {});
        std::vector<db::TableShape> shapes;
        for (auto i = TreeColumns().cbegin(); i != TreeColumns().cend(); ++i)
            shapes.push_back({i.key(), i.value()});
        db::requireTables(shape, path, shapes);
    } catch (const db::Error& e) {
        return e.code() == db::damagedCode() ? e.message() : QStringLiteral("不是工程文件：") + path;
    }
    return {};
}

bool TPublicVar::loadtomem(db::Connection& target, const QString& fileName, QString* error)
{
    if (!loadCopy(target, fileName, db::CopyOptions{}, error))
        return false;
    addLookupIndexes(target);
    return true;
}

bool TPublicVar::loadDetomem(db::Connection& target, const QString& fileName, const QString& key, QString* error)
{
    db::CopyOptions opt;
    opt.key = key.toUtf8();
    opt.skipTables = {QStringLiteral("项目管理")};
    // A library is queried table by table, in place as well: one with a view is no library.
    opt.refuseViews = true;
    // A table whose rows cannot be copied is named in the one error; the others are still copied.
    QString rowError;
    opt.onRowError = [&](const QString& table, const QString&, const db::Error& e) {
        if (rowError.isEmpty())
            rowError = QStringLiteral("复制表 %1 失败：%2").arg(table, db::plainText(e));
    };
    if (!loadCopy(target, fileName, opt, error))
        return false;
    if (!rowError.isEmpty())
        return fail(error, QStringLiteral("无法载入文件 %1：").arg(fileName) + rowError);
    return true;
}

bool TPublicVar::ProDatamemtofile(db::Connection& source, const QString& fileName, const QString& caption,
                                  QString* error, const std::function<void(db::Connection&)>& alsoWrite,
                                  const std::function<void()>& prepare)
{
    // The file is named once: by the reason, which names it, not again by a caption that is its path.
    const QString what = caption.isEmpty() || caption == fileName ? QStringLiteral("保存失败：")
                                                                  : QStringLiteral("保存【%1】失败：").arg(caption);
    if (!source.isOpen())
        return fail(error, what + QStringLiteral("数据库未打开"));
    if (source.inTransaction())
        return fail(error, what + QStringLiteral("数据库有未完成的事务"));
    const QString progressText = QStringLiteral("正在保存【") + caption + QStringLiteral("】");
    std::optional<ProgressScope> progress;

    // A damaged file stays damaged whatever is written into it: the save is refused rather than
    // reported done. Opening the file also puts back the last saved state of a save that was cut
    // off, before its bytes are taken below. Its pages are read beside the writing, unless the
    // file is still the one whose pages passed when it was opened or last saved.
    std::optional<db::PageCheck> pages;
    FileMake plan;
    const bool existed = QFileInfo::exists(fileName);
    const auto checkOld = [&](QString* problem) {
        // Another program's log beside the file belongs to the old file; while that program holds
        // the file it would be merged into the new one, so the save waits until it is closed.
        if (existed && !db::releaseLog(fileName)) {
            *problem = db::inUseText(fileName);
            return false;
        }
        if (existed) {
            try {
                db::Connection c = db::Connection::open(fileName, db::OpenMode::ReadOnly);
                db::checkShape(c, fileName);
                plan = planOf(c);
                if (!db::knownIntact(fileName))
                    pages.emplace(std::move(c), fileName);
            } catch (const db::Error& e) {
                *problem = db::plainText(e, fileName);
                return false;
            }
        }
        return true;
    };

    // The new content is made in a file beside the old one and put in its place in one rename,
    // so the file is at every moment either the old one or the complete new one. That file
    // starts as the old one without the rows about to be written (makeLike), or as a copy of
    // its bytes, and so keeps whatever the save does not write (tables only the upgrade made,
    // the file's own settings); a missing file is made anew, with the project tables and the
    // upgrade. Nobody else sees the file before the rename, so it is written without syncs of
    // its own: the rename follows one sync.
    //
    // Saved into the file it was loaded from or last saved into, while that file is still as the
    // copy left it, the copy's rows written since are all the file lacks: the new file is a copy
    // of the old one's bytes with those rows written again.
    const std::optional<WritesBase> base = WritesBase::of(source.changeLog().writesBase());
    const bool ownFile = base && base->path == ownPath(fileName);
    const auto asLeft = [&] { return ownFile && existed && base->rowsAgree && FileState::of(fileName) == base->file; };
    // Such a file that the checks (checkOld) only read has its bytes copied at once, while the
    // progress window comes up and the checks run (4 ms of a 50 ms save of the generated project).
    const bool copyAtOnce = asLeft() && db::nothingToPutBack(fileName);
    if (!copyAtOnce) {
        progress.emplace(progressText, int(AryTable.size()));
        QString problem;
        if (!checkOld(&problem))
            return fail(error, what + problem);
    }
    // Otherwise the file is looked at again after the checks, which may have written into it.
    const bool fromBase = copyAtOnce || asLeft();
    // The old file's bytes are copied when the save may go by rows or the file must keep what
    // the save does not write. The copy runs beside what the caller does to the copy first
    // (prepare): neither needs the other.
    const bool copyFirst = existed && (fromBase || !plan.plain);
    bool agree = false;
    bool refused = false;
    QString why;
    const bool ok = TAtomicFile::Replace(
        fileName,
        [&](const QString& tmp, QString* reason) {
            QString copyProblem;
            bool copied = !copyFirst;
            // Once the bytes are copied, the thread that copied them makes them durable while the
            // rows are written over them: the disk's flush of the whole copy, most of the time a
            // save waits for, then runs beside the writing, and the sync before the rename has
            // only the pages written since left. (Only starting the pages' writing was no gain:
            // the flush is what costs.) A builder that leaves early wants no sync.
            // The copy's descriptor stays open until the engine has let go of the file: closing
            // one of a process's descriptors of a file drops every lock the process holds on it,
            // the engine's too.
            std::promise<void> copyDone;
            std::future<void> copyWait = copyDone.get_future();
            std::atomic<bool> syncWanted{true};
            int syncError = 0;
            int copyFd = -1;
            BesideThread copy(copyFirst ? std::function<void()>([&] {
                copied = copyBytes(fileName, tmp, &copyProblem, &copyFd);
                copyDone.set_value();
                if (copied && syncWanted.load())
                    syncError = TAtomicFile::SyncData(copyFd);
            })
                                        : std::function<void()>());
            const auto closeCopy = [&](bool syncStill) {
                syncWanted = syncWanted.load() && syncStill;
                copy.join();
                const int fd = std::exchange(copyFd, -1);
                return fd < 0 || ::close(fd) == 0 ? 0 : errno ? errno : EIO;
            };
            const auto leaving = qScopeGuard([&closeCopy] { closeCopy(false); });
            if (copyAtOnce) {
                progress.emplace(progressText, int(AryTable.size()));
                if (!checkOld(reason)) {
                    refused = true;
                    return false;
                }
            }
            if (prepare) {
                try {
                    prepare();
                } catch (const db::Error& e) {
                    *reason = db::plainText(e, fileName);
                    return false;
                } catch (const std::exception& e) {
                    *reason = QString::fromLocal8Bit(e.what());
                    return false;
                }
            }
            if (copyFirst)
                copyWait.wait();
            if (!copied) {
                *reason = copyProblem;
                return false;
            }
            QHash<QString, std::vector<qint64>> written;
            bool byRows = fromBase && source.changeLog().writtenRows(&written);
            // Rows by the hundred thousand (a first recalculation of everything) are written
            // faster as whole tables into a new file.
            size_t count = 0;
            for (const std::vector<qint64>& rows : std::as_const(written))
                count += rows.size();
            byRows = byRows && count <= 65536;
            // A file of the usual layout not written by rows is made anew: the bytes copied for a
            // save by rows that turned out too many are thrown away.
            const bool anew = !existed || (plan.plain && !byRows);
            if (copyFirst && anew) {
                closeCopy(false);
                if (!QFile::resize(tmp, 0)) {
                    *reason = TAtomicFile::WriteProblem(tmp, errno ? errno : EIO);
                    return false;
                }
            }
            bool built = true;
            try {
                const std::optional<bool> byRowsDone =
                    byRows ? writeRows(source, tmp, written, alsoWrite) : std::nullopt;
                agree = byRowsDone.value_or(false);
                if (!byRowsDone) {
                    if (existed && anew)
                        makeLike(fileName, tmp, plan);
                    // A copy of the old file's bytes keeps its journal mode, whatever that is.
                    agree = writeBack(source, tmp, anew, alsoWrite);
                }
            } catch (const db::Error& e) {
                *reason = db::plainText(e, fileName);
                built = false;
            }
            // A damaged file is refused as such, also where its damage broke the writing.
            if (pages) {
                try {
                    pages->wait();
                } catch (const db::Error& e) {
                    refused = true;
                    *reason = db::plainText(e, fileName);
                    return false;
                }
            }
            // The engine has let go of the file (the writing detached it). A failure the early
            // sync saw is not told again to the sync before the rename.
            const int closeError = closeCopy(true);
            if (built && (syncError || closeError)) {
                *reason = TAtomicFile::WriteProblem(fileName, syncError ? syncError : closeError);
                return false;
            }
            return built;
        },
        &why);
    // The rows written so far are in the project's own file now: the next save starts from it.
    const auto placed = [&] {
        if (ownFile)
            trackWritesAgainst(source, fileName, FileState::of(fileName), agree);
    };
    if (ok) {
        // Made from a file known to be intact (or from nothing) by the engine itself.
        db::noteIntact(fileName);
        placed();
        return true;
    }
    // The new file is in place, only not known to be on the disk: told as it is.
    if (TAtomicFile::PlacedDespiteError(fileName)) {
        placed();
        return fail(error, why);
    }
    // A save that failed while writing is told so; a refusal of the file names it already.
    if (!refused && !why.contains(fileName))
        why += (why.endsWith(QStringLiteral("。")) ? QString() : QStringLiteral("。")) + QStringLiteral("文件未被修改。");
    return fail(error, what + why);
}
