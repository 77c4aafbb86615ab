#include "quota_key_hook.h"

#include "modifydepsw.h"
#include "quota_library.h"

#include <cstdio>

// Quota libraries are shipped keyed with the quota-library key, as the program opens them, and
// upgraded, so that the program's own upgrade finds nothing left to do and never writes to the
// shipped files.
bool finishDatabase(const QString& tmpPath, const QString& relative)
{
    if (!relative.startsWith(QStringLiteral("定额/")))
        return true;
    QString err;
    if (!Tmodifydepsw::EditPsw(tmpPath, &err)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(relative), qPrintable(err));
        return false;
    }
    try {
        TQuotaLibrary::UpdateDe(tmpPath);
    } catch (const db::Error& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(relative), qPrintable(e.message()));
        return false;
    }
    return true;
}
