#pragma once
// Shared database, text and settings functions. The connection is always an argument; these
// functions keep no state. Three failure policies:
//  - shown and continued: ExeCuteSQL, ExCuteSQLList (its first failure), GetDataSet show what
//    failed in plain words (db::plainText), never the statement
//  - swallowed: ExCuteSQLListNoError, StrToFloat
//  - passed to the caller (db::Error / std::invalid_argument): GetString, GetInteger, getMaxID, StrToInt
// A step of a command that fails in the engine is told with ShowFailed; within one command
// (TFailureScope) a cause is told once.

#include "db/database.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <vector>

class QWidget;

struct TDelist;

class TPublicVar {
public:
    // Statements
    static void ExeCuteSQL(db::Connection& conn, const QString& sql);
    static bool ExeCuteSQL(db::Connection& conn, const QString& sql, const QVariantList& params);
    static void ExCuteSQLList(db::Connection& conn, QStringList& list);
    static void ExCuteSQLListNoError(db::Connection& conn, QStringList& list);

    // Queries
    static bool GetDataSet(db::Connection& conn, const QString& sql, db::DataSet* query,
                           const QVariantList& params = {});
    // Opens a database file; false after the failure was shown with the file's path.
    static bool OpenDataBase(db::Connection& conn, const QString& path, db::OpenMode mode);
    // Commits the open transaction; where the commit fails, rolls back and, with showError,
    // shows the reason. False when the commit failed.
    static bool CommitOrRollback(db::Connection& conn, bool showError = true);
    // A step of a command failed: one plain message "<step>失败：" with what happened and what to
    // do (db::plainText). The statement and its values go to the log only, never to the user.
    static void ShowFailed(const QString& step, const std::exception& e, const QString& sql = {},
                           const QVariantList& values = {});
    // Shows a failure already put in plain words, unless the command already told its cause
    // (the text itself when no cause is given).
    static void TellFailure(const QString& text, const QString& cause = {});
    // How many failures went through TellFailure, told or not: a watch of a recalculation sees
    // its failures also when an earlier one of the same command was the one told.
    static quint64 FailuresSeen();
    static QString GetString(db::Connection& conn, const QString& sql, const QVariantList& params = {});
    static qint64 GetInteger(db::Connection& conn, const QString& sql, const QVariantList& params = {});
    static qint64 getMaxID(db::Connection& conn, const QString& table, const QString& keyColumn,
                           const QString& whereText = {}, const QVariantList& params = {});

    // Text
    static QString NUllto0(const QString& s);
    static QString NUllto1(const QString& s);
    static QString NUlltofu1(const QString& s);
    static QString NUlltokong(const QString& s) { return s; }
    static double StrToFloat(const QString& s);
    static int StrToInt(const QString& s);  // throws std::invalid_argument on bad text
    static QString QuotedStr(const QString& s) { return db::quoted(s); }

    // Numbers and number-like text (pure functions)
    // Decimal half-up rounding on the 15-significant-digit text of the value; pp < 0 keeps it.
    static double RoundFloat(double yuan, int pp);
    // Factor from a bill unit to a quota unit (m3 against 10m3 gives 0.1).
    static double GetUnitXs(const QString& ItemUnit, const QString& DeUnit);
    // Straight line through (Small指标, SmallVal) and (Big指标, BigVal), read at Input.
    static double 插入法(double BigVal, double SmallVal, double Big指标, double Small指标, double Input);
    // value as text, with Sap put in front once per character missing to Len.
    static QString FormatInteger(int value, int Len, const QString& Sap);
    // Only blanks, digits and ( ) * + - . / : the text may go to the expression evaluator.
    static bool IsExp(const QString& expstr);
    // Only digits and at most one '.', once CR LF pairs are removed.
    static bool IsNumberic(const QString& expstr);

    // Moving a tree node among its siblings. Node is a pointer-like handle (null = none); the
    // tree supplies sibling navigation and an insert-before move that keeps the subtree.
    template <class Node>
    struct SiblingOps {
        std::function<Node(Node)> prevSibling;
        std::function<Node(Node)> nextSibling;
        std::function<void(Node node, Node before)> moveBefore;  // node becomes before's sibling
    };
    template <class Node>
    static bool NodeUP(Node node, const SiblingOps<Node>& ops)
    {
        if (!node)
            return false;
        const Node prev = ops.prevSibling(node);
        if (!prev)
            return false;
        ops.moveBefore(node, prev);
        return true;
    }
    // The next sibling is moved above node, so node itself is never detached.
    template <class Node>
    static bool NodeDown(Node node, const SiblingOps<Node>& ops)
    {
        if (!node)
            return false;
        const Node next = ops.nextSibling(node);
        if (!next)
            return false;
        ops.moveBefore(next, node);
        return true;
    }

    // Tidies spreadsheet text from the clipboard: empty trailing cells before a row that starts
    // empty are dropped, line breaks inside cells joined, other row ends become CR. Rows may end
    // in LF, CR LF or CR (see UnifyRowEnds).
    static void ZhenglistrFromClipboard(QString& str);
    // Makes every row end of clipboard text CR LF. Where the text already ends rows with CR LF,
    // a bare LF is a line break inside a cell and stays; otherwise each LF or CR ends a row.
    static void UnifyRowEnds(QString& str);

    // The wait cursor over the whole program while a long command runs. Calls nest: the cursor
    // goes back when the outermost EndWait runs; an EndWait without BeginWait does nothing.
    // Commands hold a TWaitScope, so the cursor goes back also when they fail.
    static void BeginWait(QWidget* w = nullptr);
    static void EndWait();
    static int WaitDepth();

    // Settings files beside the executable (tarvo.ini in the user's data folder when the program
    // folder cannot be written, AppPaths::userFile).
    static QString ReadNuvexIniFile(const QString& section, const QString& key);
    // The file is written whole or not at all; false with the reason in *error.
    static bool WriteNuvexIniFile(const QString& section, const QString& key, const QString& value,
                                  QString* error = nullptr);
    // Several keys of one section in one write, so that the file never holds some of them only.
    static bool WriteNuvexIniFile(const QString& section, const QList<QPair<QString, QString>>& values,
                                  QString* error = nullptr);
    static QString ReadygzIniFile(const QString& section, const QString& key);
    static QString TarvoIniPath();

    // User settings that become program-wide switches (sys_settings.h).
    static void SetMainItemColor();  // RealtimeCalc from sysset/实时计算
    static void LoadSyscolor();      // bill-tree row colours from sysdata/其他/清单配色.db
    static QString YgzIniPath();

    // In-memory working copies (defined in the schema library, which callers link).
    // Each returns false with the reason in *error when the copy or the write-back failed;
    // nothing is half done: a failed load leaves target without the file's tables, a failed
    // save leaves the file as it was.
    static bool loadtomem(db::Connection& target, const QString& fileName, QString* error = nullptr);
    static bool loadDetomem(db::Connection& target, const QString& fileName, const QString& key,
                            QString* error = nullptr);
    // alsoWrite runs within the save's transaction with the new file attached as "todata", after
    // the project tables were written: what the file says beside them. prepare runs on source
    // before anything of it is read for the file, while the old file's bytes are copied; when it
    // throws, the save fails with its reason and the file is left as it was.
    static bool ProDatamemtofile(db::Connection& source, const QString& fileName, const QString& caption,
                                 QString* error = nullptr,
                                 const std::function<void(db::Connection&)>& alsoWrite = {},
                                 const std::function<void()>& prepare = {});

    // Releases the lines and conversions of a quota application list (defined in the items
    // library, which callers link); the list itself stays, so a second call does nothing.
    static void Freedelist(TDelist& delist);

    // Hook used by the GUI layer for the wait cursor (core does not link widgets).
    static void (*beginWaitHook)(QWidget*);
    static void (*endWaitHook)();
};

// One command: while a scope is open (they nest), a cause of failure told through TellFailure /
// ShowFailed and the statement runners reaches the user once; repeats go to the log. A
// recalculation whose steps all fail on one missing column says so once. A Fresh scope starts
// a command of its own inside another (an event delivered while a modal dialog runs under the
// command that opened it): what it tells does not depend on what the outer one told, and the
// outer one's causes are back once it ends.
class TFailureScope {
public:
    enum Kind { Join, Fresh };
    explicit TFailureScope(Kind kind = Join);
    ~TFailureScope();
    TFailureScope(const TFailureScope&) = delete;
    TFailureScope& operator=(const TFailureScope&) = delete;

private:
    Kind m_kind;
    QSet<QString> m_outer;  // a Fresh scope's outer causes, while it runs
};

// While one lives on a thread that is not the window's (a load done beside the window being
// built), the failures TellFailure would show from that thread are kept instead, in order,
// for the window's thread to tell once the work is done.
class TFailuresKept {
public:
    struct Failure {
        QString text, cause;
    };
    TFailuresKept();
    ~TFailuresKept();
    TFailuresKept(const TFailuresKept&) = delete;
    TFailuresKept& operator=(const TFailuresKept&) = delete;
    const std::vector<Failure>& failures() const { return m_failures; }
    // Tells them, on the window's thread, as TellFailure would have.
    static void tell(const std::vector<Failure>& failures);

private:
    friend class TPublicVar;
    std::vector<Failure> m_failures;
    TFailuresKept* m_outer;
};

// Holds the wait cursor for its lifetime (BeginWait ... EndWait, also on an exception).
class TWaitScope {
public:
    explicit TWaitScope(QWidget* w = nullptr) { TPublicVar::BeginWait(w); }
    ~TWaitScope() { TPublicVar::EndWait(); }
    TWaitScope(const TWaitScope&) = delete;
    TWaitScope& operator=(const TWaitScope&) = delete;
};
