#pragma once
// Quota libraries (定额库): the files sysdata/定额/*.mdb, each an SQLite database keyed with the
// quota-library key (UConst::DePsw1) that holds one quota book: chapters, quotas with their
// resource lines, the resource catalogue with machine and mix compositions, fee classes and
// the conversions of each quota. The program reads them and never changes them: the upgrade
// below, which adds the columns and tables newer versions expect, runs on the shipped files when
// they are made and, for an older library, on the program's in-memory copy of it.
//
// A library is opened only with the key, never created: a missing name, a plain SQLite file,
// a file keyed otherwise, anything that is not a database, a damaged file (its size is not
// page_count x page_size, or PRAGMA quick_check finds faults) or a database without the book
// record de_ce is refused with db::Error, and the refused file is left exactly as it was. A
// library that another program holds locked is reported as in use, not as a wrong key.

#include "db/database.h"

#include <QString>
#include <QStringList>

class TQuotaLibrary {
public:
    // Full path of the library file fileName in sysdata/定额 beside the program.
    static QString LibraryPath(const QString& fileName);

    // Opens the library at path with the key, after the checks above. ReadOnly or ReadWrite;
    // Create is refused. Throws db::Error naming the file.
    static db::Connection Open(const QString& path, db::OpenMode mode = db::OpenMode::ReadOnly);

    // The book number of a library: de_no of the first row of de_ce, as text; empty when de_ce
    // holds no row. Throws db::Error when de_ce cannot be read (not a quota library).
    static QString LibraryNumber(db::Connection& lib);

    // The name template of a quota: its SETDE_NAME, or its DE_NAME when that is empty.
    static QString NameTemplate(const QString& setdeName, const QString& deName);

    // One statement of the upgrade; withNumber: it takes the book number as ?1.
    struct UpgradeStatement {
        QString sql;
        bool withNumber = false;
    };
    // The upgrade, in its order: columns and tables of newer versions and the seeded freight
    // rates of main equipment. Each statement stands alone; one that finds its column, table
    // or seed row already there fails and is skipped.
    static QList<UpgradeStatement> UpgradeStatements();

    // Runs the upgrade on the open database c (a library, or the in-memory copy of one) in one
    // transaction, each failing statement skipped silently; the seed rows take number as the
    // book number and are skipped when it is empty. Running it again changes nothing.
    static void Upgrade(db::Connection& c, const QString& number);

    // Upgrades the library file at path in place: only the data folder's generator does this,
    // when the shipped files are made. The program itself never writes a library (several
    // users and programs read one folder at once): it opens the file read-only and upgrades
    // its own in-memory copy (TloadDeAndQD::LoadLibrary). The file is opened and checked as
    // Open does and its book number read; any failure there throws db::Error before anything
    // is written.
    static void UpdateDe(const QString& path);
};
