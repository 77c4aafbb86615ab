#pragma once
// Helpers shared by the schema statements of this library.

#include <QRegularExpression>
#include <QString>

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

}  // namespace schema_sql
