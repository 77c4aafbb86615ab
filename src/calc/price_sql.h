#pragma once
// Small helpers of the price calculation: a statement batch that prepares each repeating
// statement once, runs inside one transaction and keeps the program's batch policy (the first
// failing statement is told in plain words, the rest still runs, what succeeded is committed), and the
// program's rounding as an SQL function so that set-based statements round exactly as the
// program does.

#include "db/database.h"

#include <QHash>
#include <QString>
#include <QVariantList>
#include <memory>

namespace pricecalc {

// Registers the SQL function calc_round(value, places): TPublicVar::RoundFloat on a number, so
// that statements round as the program does (decimal half-up) where the database's round()
// would round the binary value; NULL gives NULL, as with round(). Cheap to call again.
void registerFunctions(db::Connection& conn);

// RoundFloat with a fast exact path for values far from a rounding boundary; borderline values
// go to TPublicVar::RoundFloat itself.
double roundFloat(double v, int places);

// A value as its text would be read back: 15 significant digits.
double r15(double v);

class Batch {
public:
    // showErrors false: a failing statement is skipped without a message (the silent runner).
    // step names what the batch does in the message of its first failure ("计算定额人材机").
    explicit Batch(db::Connection& conn, bool showErrors = true, const QString& step = {});
    Batch(db::Connection& conn, const QString& step) : Batch(conn, true, step) {}
    ~Batch();  // commits what succeeded
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Runs one statement now; the batch's first failure is told (the statement goes to the log).
    bool exec(const QString& sql, const QVariantList& params = {});
    // Runs a statement prepared once per batch (keyed by its text) with the given values.
    bool run(const QString& sql, const QVariantList& params);
    // The same for loops over many rows: the statement is looked up once by the caller.
    db::Statement* prepared(const QString& sql);
    bool run(db::Statement* st, const QVariantList& params);
    // The same with the numbers bound as they are, then the values of `keys`: no QVariant per
    // number on loops over many rows.
    bool run(db::Statement* st, const double* numbers, int count, const QVariantList& keys);
    void commit();

private:
    // Resets a statement that failed and tells the failure; false.
    bool failed(db::Statement* st, const db::Error& e, const QVariantList& params);
    // Tells the batch's first failure; the others go to the log only.
    void tell(const db::Error& e, const QString& sql, const QVariantList& params);

    db::Connection& m_conn;
    bool m_began = false;
    bool m_show = true;
    bool m_told = false;
    QString m_step;
    QHash<QString, std::shared_ptr<db::Statement>> m_prepared;
};

// "" or "0" -> false etc.: the restriction of a recalculation to one bill / quota.
inline bool given(const QString& s) { return !s.trimmed().isEmpty(); }

// A bound value for an integer key column given as text (a text that is no integer stays text).
inline QVariant keyValue(const QString& s)
{
    bool ok = false;
    const qlonglong n = s.trimmed().toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(s.trimmed());
}

}  // namespace pricecalc
