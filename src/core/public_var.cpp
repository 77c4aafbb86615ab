#include "public_var.h"

#include "db/data_file.h"

#include "app_paths.h"
#include "ini_file.h"
#include "message_box.h"
#include "numfmt.h"

#include <QFile>
#include <QtDebug>

#include <stdexcept>
#include <utility>

void (*TPublicVar::beginWaitHook)(QWidget*) = nullptr;
void (*TPublicVar::endWaitHook)() = nullptr;

namespace {

// The open TFailureScopes (the program's own thread only) and the causes told within them.
int g_failureScopes = 0;
QSet<QString> g_toldCauses;
quint64 g_failuresSeen = 0;
thread_local TFailuresKept* t_kept = nullptr;

}  // namespace

TFailuresKept::TFailuresKept() : m_outer(std::exchange(t_kept, this)) {}
TFailuresKept::~TFailuresKept() { t_kept = m_outer; }

void TFailuresKept::tell(const std::vector<Failure>& failures)
{
    for (const Failure& f : failures)
        TPublicVar::TellFailure(f.text, f.cause);
}

TFailureScope::TFailureScope(Kind kind) : m_kind(kind)
{
    if (m_kind == Fresh)
        m_outer = std::exchange(g_toldCauses, {});
    else if (g_failureScopes == 0)
        g_toldCauses.clear();
    ++g_failureScopes;
}

TFailureScope::~TFailureScope()
{
    --g_failureScopes;
    if (m_kind == Fresh)
        g_toldCauses = std::move(m_outer);
    else if (g_failureScopes == 0)
        g_toldCauses.clear();
}

quint64 TPublicVar::FailuresSeen() { return g_failuresSeen; }

void TPublicVar::TellFailure(const QString& text, const QString& cause)
{
    if (t_kept) {
        t_kept->m_failures.push_back({text, cause});
        return;
    }
    ++g_failuresSeen;
    if (g_failureScopes > 0) {
        const QString key = cause.isEmpty() ? text : cause;
        if (g_toldCauses.contains(key)) {
            qWarning().noquote() << "not shown again in this command:" << text;
            return;
        }
        g_toldCauses.insert(key);
    }
    TMessageBox::ShowMessage(text);
}

void TPublicVar::ShowFailed(const QString& step, const std::exception& e, const QString& sql,
                            const QVariantList& values)
{
    // The statement is for whoever reads the log; the user is told what failed and what to do.
    QString statement = sql;
    if (const auto* dbe = dynamic_cast<const db::Error*>(&e); dbe && statement.isEmpty())
        statement = dbe->sql();
    QStringList shown;
    for (const QVariant& v : values)
        shown << (v.isNull() ? QStringLiteral("NULL") : db::toText(v));
    qWarning().noquote() << step << "failed:" << QString::fromUtf8(e.what()) << "|" << statement
                         << (shown.isEmpty() ? QString() : QLatin1Char('[') + shown.join(QStringLiteral(", ")) + QLatin1Char(']'));
    const QString cause = db::plainText(e);
    TellFailure(step + QStringLiteral("失败：") + cause, cause);
}

void TPublicVar::ExeCuteSQL(db::Connection& conn, const QString& sql)
{
    try {
        conn.exec(sql);
    } catch (const db::Error& e) {
        TPublicVar::TellFailure(db::plainText(e));
    }
}

bool TPublicVar::ExeCuteSQL(db::Connection& conn, const QString& sql, const QVariantList& params)
{
    try {
        conn.exec(sql, params);
        return true;
    } catch (const db::Error& e) {
        // What failed and what to do, never the statement itself.
        TPublicVar::TellFailure(db::plainText(e));
        return false;
    }
}

namespace {

void runList(db::Connection& conn, QStringList& list, bool showErrors)
{
    // The batch keeps what succeeded: one transaction, always committed. A caller that already
    // holds a transaction keeps it: the statements join it, and the caller alone decides whether
    // they are committed or rolled back with the rest of its work.
    const bool own = conn.isOpen() && !conn.inTransaction();
    bool began = false;
    if (own) {
        try {
            conn.exec(QStringLiteral("begin"));
            began = true;
        } catch (const db::Error&) {
        }
    }
    // The batch goes on past a failing statement; the first failure is told, once.
    bool told = false;
    for (const QString& sql : list) {
        if (sql.trimmed().isEmpty())
            continue;
        try {
            conn.exec(sql);
        } catch (const db::Error& e) {
            if (showErrors && !told)
                TPublicVar::TellFailure(db::plainText(e));
            told = true;
        }
    }
    list.clear();
    // A statement may have ended the transaction itself (a failure that rolls back the whole
    // transaction); the commit is then not ours to run.
    if (began && conn.inTransaction())
        TPublicVar::CommitOrRollback(conn, showErrors);
}

}  // namespace

bool TPublicVar::OpenDataBase(db::Connection& conn, const QString& path, db::OpenMode mode)
{
    try {
        conn = db::Connection::open(path, mode);
        return true;
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(db::refusalText(e, path));
        return false;
    }
}

bool TPublicVar::CommitOrRollback(db::Connection& conn, bool showError)
{
    try {
        conn.exec(QStringLiteral("commit"));
        return true;
    } catch (const db::Error& e) {
        try {
            conn.exec(QStringLiteral("rollback"));
        } catch (...) {
        }
        if (showError)
            TPublicVar::TellFailure(db::plainText(e));
        return false;
    }
}

void TPublicVar::ExCuteSQLList(db::Connection& conn, QStringList& list) { runList(conn, list, true); }
void TPublicVar::ExCuteSQLListNoError(db::Connection& conn, QStringList& list) { runList(conn, list, false); }

bool TPublicVar::GetDataSet(db::Connection& conn, const QString& sql, db::DataSet* query, const QVariantList& params)
{
    if (!query)
        return false;
    query->close();
    try {
        *query = conn.query(sql, params);
        query->first();
        return true;
    } catch (const db::Error& e) {
        TPublicVar::TellFailure(db::plainText(e));
        return false;
    }
}

QString TPublicVar::GetString(db::Connection& conn, const QString& sql, const QVariantList& params)
{
    return db::toText(conn.scalar(sql, params));
}

qint64 TPublicVar::GetInteger(db::Connection& conn, const QString& sql, const QVariantList& params)
{
    const QVariant v = conn.scalar(sql, params);
    if (!v.isValid() || v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::LongLong: return v.toLongLong();
    case QMetaType::Double: return numfmt::ToIntClamped(v.toDouble());
    default: {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            throw db::Error(QStringLiteral("'%1' 不是有效的整数").arg(v.toString()), 0, sql);
        return n;
    }
    }
}

qint64 TPublicVar::getMaxID(db::Connection& conn, const QString& table, const QString& keyColumn,
                            const QString& whereText, const QVariantList& params)
{
    const QString sql = QStringLiteral("select  ifnull(max(%1),0)+1 from  %2  %3").arg(keyColumn, table, whereText);
    return GetInteger(conn, sql, params);
}

QString TPublicVar::NUllto0(const QString& s)
{
    const QString t = s.trimmed();
    return t.isEmpty() ? QStringLiteral("0") : t;
}

QString TPublicVar::NUllto1(const QString& s)
{
    const QString t = s.trimmed();
    return t.isEmpty() ? QStringLiteral("1") : t;
}

QString TPublicVar::NUlltofu1(const QString& s)
{
    const QString t = s.trimmed();
    return t.isEmpty() ? QStringLiteral("-1") : t;
}

double TPublicVar::StrToFloat(const QString& s)
{
    return numfmt::TextToFloat(s);
}

int TPublicVar::StrToInt(const QString& s)
{
    const QString t = s.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok)
        throw std::invalid_argument(QStringLiteral("'%1' 不是有效的整数").arg(t).toStdString());
    return v;
}

namespace {
int g_waitDepth = 0;
}

void TPublicVar::BeginWait(QWidget* w)
{
    if (g_waitDepth++ == 0 && beginWaitHook)
        beginWaitHook(w);
}

void TPublicVar::EndWait()
{
    if (g_waitDepth == 0)
        return;
    if (--g_waitDepth == 0 && endWaitHook)
        endWaitHook();
}

int TPublicVar::WaitDepth() { return g_waitDepth; }

QString TPublicVar::TarvoIniPath() { return AppPaths::userFile(QStringLiteral("tarvo.ini")); }
QString TPublicVar::YgzIniPath() { return AppPaths::path(QStringLiteral("ygz.ini")); }

QString TPublicVar::ReadNuvexIniFile(const QString& section, const QString& key)
{
    if (section.trimmed().isEmpty() || key.trimmed().isEmpty())
        return {};
    return IniFile::read(TarvoIniPath(), section, key);
}

bool TPublicVar::WriteNuvexIniFile(const QString& section, const QString& key, const QString& value,
                                   QString* error)
{
    return WriteNuvexIniFile(section, {{key, value}}, error);
}

bool TPublicVar::WriteNuvexIniFile(const QString& section, const QList<QPair<QString, QString>>& values,
                                   QString* error)
{
    // A key without a section would land in whatever section the file ends with.
    bool blank = section.trimmed().isEmpty();
    for (const auto& kv : values)
        blank = blank || kv.first.trimmed().isEmpty();
    if (blank) {
        if (error)
            *error = QStringLiteral("设置项的节或键为空");
        return false;
    }
    const QString path = TarvoIniPath();
    // A file that exists but cannot be read is not rewritten: it would lose every other key.
    IniFile f(path);
    if (!f.load() && QFile::exists(path)) {
        if (error)
            *error = QStringLiteral("无法读取文件：") + path;
        return false;
    }
    for (const auto& kv : values)
        f.setValue(section, kv.first, kv.second);
    return f.save(error);
}

QString TPublicVar::ReadygzIniFile(const QString& section, const QString& key)
{
    if (section.trimmed().isEmpty() || key.trimmed().isEmpty())
        return {};
    return IniFile::read(YgzIniPath(), section, key);
}
