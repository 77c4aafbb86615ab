#include "quota_key_hook.h"

#include "modifydepsw.h"

#include <cstdio>

// Quota libraries are shipped keyed with the quota-library key, as the program opens them.
bool finishDatabase(const QString& tmpPath, const QString& relative)
{
    if (!relative.startsWith(QStringLiteral("定额/")))
        return true;
    QString err;
    if (!Tmodifydepsw::EditPsw(tmpPath, &err)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(relative), qPrintable(err));
        return false;
    }
    return true;
}
