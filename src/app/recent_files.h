#pragma once
// The recent-files list: sysdata/其他/最近文件New.db, one row per opened path, newest last
// by ID. Re-opening a path moves it to the top; rows are never pruned otherwise.

#include <QDateTime>
#include <QString>
#include <QStringList>

class TRecentFiles {
public:
    static QString DbPath();
    // Records a path (creating the database when missing).
    static void SetRecentFile(const QString& Fpath, const QDateTime& when = QDateTime::currentDateTime());
    // Paths newest first; with existingOnly the files that are gone are left out (their rows
    // stay in the database).
    static QStringList RecentPaths(bool existingOnly = true);
    // The time as stored in 打开时间: short date and long time of the local settings.
    static QString TimeText(const QDateTime& when);
};
