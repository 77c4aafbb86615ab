#pragma once
// The support-contact list sysdata/其他/客服QQ.db: regions (省份) and their contacts (联系QQ).
// Every change is written at once; the windows only show what these functions return.

#include "db/database.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <vector>

struct TQQRegion {
    qint64 SID = 0;
    QString name;
    qint64 order = 0;
};

struct TQQContact {
    qint64 ID = 0;
    qint64 SID = 0;
    QString QQ;
    QString name;
    qint64 order = 0;
};

class TQQData {
public:
    static QString DbPath();
    // Opens the database, creating it with the nine default regions when it is missing.
    static db::Connection Open();
    static void CreateTables(db::Connection& conn);

    static std::vector<TQQRegion> Regions(db::Connection& conn);
    static std::vector<TQQContact> Contacts(db::Connection& conn);               // all, by order
    static std::vector<TQQContact> Contacts(db::Connection& conn, qint64 sid);   // one region

    // A new region "新增省" at the given position (0-based) of the list: its SID.
    static qint64 AddRegion(db::Connection& conn, int position);
    static void DeleteRegion(db::Connection& conn, qint64 sid);  // with its contacts
    static void RenameRegion(db::Connection& conn, qint64 sid, const QString& name);
    // Writes order = position + 1 for the regions in the given order.
    static void RenumberRegions(db::Connection& conn, const QList<qint64>& sids);

    static qint64 AddContact(db::Connection& conn, qint64 sid, int position);
    static void DeleteContact(db::Connection& conn, qint64 sid, qint64 id);
    static void RenumberContacts(db::Connection& conn, qint64 sid, const QList<qint64>& ids);
    // Stores account (trimmed) and name. An account that is not empty and not all digits is
    // refused with a message; false then and nothing is written.
    static bool UpdateContact(db::Connection& conn, qint64 sid, qint64 id, const QString& qq, const QString& name);

    // True when the trimmed account is a non-empty string of digits.
    static bool ValidAccount(const QString& qq);
    // The chat address for an account (trimmed, percent-encoded as the value of uin); an
    // empty URL when the account is not valid.
    static QUrl ChatUrl(const QString& qq);
};
