#pragma once
// Search text typed by the estimator is bound, never pasted into SQL, and taken literally in
// LIKE patterns: % and _ (and the escape character itself) are escaped with '\', so every
// pattern built here goes with " escape '\'".

#include <QString>

namespace SearchText {

inline QString EscapeLike(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    s.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return s;
}

// The pattern of "contains text".
inline QString Contains(const QString& text) { return QStringLiteral("%") + EscapeLike(text) + QStringLiteral("%"); }

}  // namespace SearchText
