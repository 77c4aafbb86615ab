#pragma once
// Shared database, text and settings functions. The connection is always an argument; these
// functions keep no state. Three failure policies:
//  - shown and continued: ExeCuteSQL, ExCuteSQLList (per statement), GetDataSet show the SQL text
//  - swallowed: ExCuteSQLListNoError, StrToFloat
//  - passed to the caller (db::Error / std::invalid_argument): GetString, GetInteger, getMaxID, StrToInt

#include "db/database.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

class QWidget;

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

    static void BeginWait(QWidget* w = nullptr);
    static void EndWait();

    // Settings files beside the executable
    static QString ReadNuvexIniFile(const QString& section, const QString& key);
    static bool WriteNuvexIniFile(const QString& section, const QString& key, const QString& value);
    static QString ReadygzIniFile(const QString& section, const QString& key);
    static QString TarvoIniPath();
    static QString YgzIniPath();

    // Hook used by the GUI layer for the wait cursor (core does not link widgets).
    static void (*beginWaitHook)(QWidget*);
    static void (*endWaitHook)();
};
