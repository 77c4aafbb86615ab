#pragma once
// The quota-library key pass: every quota library in sysdata/定额 that is still a plain SQLite
// file is given the quota-library key (UConst::DePsw1), so that the program can open all
// libraries the same way.

#include <QString>
#include <QStringList>

class Tmodifydepsw {
public:
    // The pass over sysdata/定额/*.mdb (extension matched without regard to case), under the
    // progress window. Returns one line per library that could not be keyed (it stays as it
    // was and is tried again at the next start); nothing is shown.
    static QStringList modifyPswAll();

    // True when the file starts with the plain SQLite header ("SQLi"). A file shorter than
    // 8 bytes is not a database of either kind and gives false.
    static bool IsnotPsw(const QString& fileName);

    // Keys one plain library. The keyed copy is built in a temporary file beside the library,
    // checked (it opens with the key and holds the same tables with the same row counts) and
    // only then renamed over the library; on any failure the library stays byte for byte as it
    // was and the reason is returned in *error.
    static bool EditPsw(const QString& filePath, QString* error = nullptr);
};
