#pragma once
// Helpers shared by the schema statements of this library.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace schema_sql {

// Puts "schema." before the table name that follows the first "table" keyword.
inline QString qualify(const QString& sql, const QString& schema)
{
    if (schema.isEmpty())
        return sql;
    static const QRegularExpression re(QStringLiteral("(\\btable\\s+)"), QRegularExpression::CaseInsensitiveOption);
    QString out = sql;
    const QRegularExpressionMatch m = re.match(out);
    if (m.hasMatch())
        out.insert(m.capturedEnd(1), schema + QLatin1Char('.'));
    return out;
}

// qualify() for every statement of a list.
inline QStringList qualifyAll(const QStringList& statements, const QString& schema)
{
    QStringList out;
    for (const QString& s : statements)
        out << qualify(s, schema);
    return out;
}

}  // namespace schema_sql
