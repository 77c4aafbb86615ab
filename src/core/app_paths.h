#pragma once
#include <QString>

// The program folder: the executable's folder, resolved once at start-up. Tests point it at a
// temporary folder. Relative paths such as "sysdata/定额" are resolved against it.
class AppPaths {
public:
    static QString programDir();
    static void setProgramDir(const QString& dir);
    static QString path(const QString& relative);     // programDir + "/" + relative
    static QString sysdata(const QString& relative = {});  // programDir/sysdata/relative
};
