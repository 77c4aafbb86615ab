#pragma once
#include <QString>

// The program folder: the executable's folder, resolved once at start-up. Tests point it at a
// temporary folder. Relative paths such as "sysdata/定额" are resolved against it.
//
// What the program writes for the user (工程文件, 备份, tarvo.ini, the recent list, the settings
// the settings window and the report page save) lives beside the executable as well, unless
// the program folder cannot be written (a system-wide install): then it lives in the user's
// data folder (QStandardPaths::AppDataLocation) under the same relative paths, and a file the
// program folder ships is copied there the first time it is asked for.
class AppPaths {
public:
    static QString programDir();
    static void setProgramDir(const QString& dir);
    static QString path(const QString& relative);     // programDir + "/" + relative
    static QString sysdata(const QString& relative = {});  // programDir/sysdata/relative

    // The folder holding the user's files: programDir() when it can be written, else the
    // user's data folder. Decided once per program folder.
    static QString userDir();
    // Tests choose the user's data folder; an empty text decides again from the program folder.
    static void setUserDir(const QString& dir);
    // userDir + "/" + relative; when that is not the program folder and the file is missing
    // there, the program folder's copy (if any) is copied in first.
    static QString userFile(const QString& relative);
};
