#pragma once
// Functions that report a failure return false with the reason in an optional QString*.

#include <QString>

// Puts text into *error (when one is given) and returns false: `return fail(error, why);`.
inline bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}
