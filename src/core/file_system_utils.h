#pragma once
// Copying and deleting files, deleting folder trees and listing a folder's files.

#include <QString>
#include <QStringList>

using TFiles = QStringList;

class TFileSystemUtils {
public:
    // With BeFailIfExists an existing NewFileName is left alone (false); otherwise it is
    // replaced whole: the copy is written beside it first, so a failed copy leaves it intact.
    static bool CopyFile(const QString& OrgFileName, const QString& NewFileName, bool BeFailIfExists);
    static bool DeleteFile(const QString& filename);
    // Deletes the folder with everything under it; false when it does not exist or the folder
    // itself could not be removed. Links are removed, never followed.
    static bool DeleteFolder(const QString& OrgPath);
    // InitPath is a folder and a name pattern ("…/sysdata/定额/*.mdb", "…/*.*"); '/' or '\'
    // separate them. Names only, matched and sorted without regard to case.
    static TFiles GetFiles(const QString& InitPath);
    static TFiles GetFolders(const QString& InitPath);
    // The non-empty lines of a text file, trimmed (none when it cannot be read): the unit
    // list sysdata/单位.ini.
    static QStringList ReadLines(const QString& path);
};
