#pragma once
// Quota libraries (sysdata/定额/*.mdb): the upgrade that brings a library file to the layout
// this program expects.

#include <QString>

class TQuotaLibrary {
public:
    // Upgrades the library file in place (columns and tables newer versions expect).
    static void UpdateDe(const QString& path);
};
