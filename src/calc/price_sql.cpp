#include "price_sql.h"

#include "public_var.h"

#include <sqlite3.h>

#include <QSet>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pricecalc {

namespace {

void sqlRound(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // NULL stays NULL, as with the database's round().
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const double v = sqlite3_value_double(argv[0]);
    const int places = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
    sqlite3_result_double(ctx, roundFloat(v, places));
}

}  // namespace

void registerFunctions(db::Connection& conn)
{
    // Registering a function again would expire every statement the connection has prepared:
    // each connection is registered once.
    static QSet<quint64>& done = *new QSet<quint64>;  // never destroyed, as the connections
    static const bool hooked = [] {
        db::Connection::whenClosed([](quint64 serial) { done.remove(serial); });
        return true;
    }();
    Q_UNUSED(hooked);
    if (!conn.isOpen() || done.contains(conn.serial()))
        return;
    if (sqlite3_create_function_v2(conn.handle(), "calc_round", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   &sqlRound, nullptr, nullptr, nullptr) == SQLITE_OK)
        done.insert(conn.serial());
}

double roundFloat(double v, int places)
{
    if (v == 0)
        return 0;
    if (places < 0)
        return v;
    static const double pow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double a = std::fabs(v);
    if (a >= 1e-4 && places <= 15) {
        const double y = a * pow10[places];
        if (y < 4.0e15) {
            // The decimal text of the value (15 significant digits) differs from y by less than
            // 6e-15 * y in units of the last kept place, and y itself carries a binary error far
            // below that. Unless the value lies that close to a half, rounding y gives the same
            // digits as rounding the text, and n / 10^p is exactly the double that the rounded
            // text denotes (both operands are exact, the division is correctly rounded).
            const double fl = std::floor(y);
            const double frac = y - fl;
            if (std::fabs(frac - 0.5) > y * 1e-14 + 1e-9) {
                const double n = frac > 0.5 ? fl + 1 : fl;
                const double r = n / pow10[places];
                return v < 0 ? -r : r;
            }
        }
    }
    return TPublicVar::RoundFloat(v, places);
}

double r15(double v)
{
    if (v == 0 || !std::isfinite(v))
        return v;
    // Most values are already some decimal of at most 15 significant digits read back (prices,
    // quantities, values rounded to places): such a value reads back as itself. The test: take
    // the integer n nearest to |v| * 10^k, with k chosen so that n has 15 digits; when n / 10^k
    // (both exact, so the division rounds the decimal n * 10^-k correctly, as reading its text
    // does) is |v| again, the decimal n * 10^-k of at most 15 digits denotes v. Its 15-digit text
    // is then v's own 15-digit text: the decimals of 15 digits near v lie 10^-14 * |v| apart, so
    // only one lies within v's half unit of the last place. Any other value, and every value out
    // of the range where 10^k is exact, goes through the text.
    static const double pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double a = std::fabs(v);
    if (a >= 1e-7 && a < 1e15) {
        int e2 = 0;
        std::frexp(a, &e2);  // a in [2^(e2-1), 2^e2): its decimal exponent is this or one more
        int k = 14 - int(std::floor((e2 - 1) * 0.30102999566398120));
        double y = a * pow10[k];
        if (y >= 1e15 && k > 0)
            y = a * pow10[--k];
        if (k >= 0 && k <= 22) {
            const double n = std::nearbyint(y);
            if (n < 1e15 && n / pow10[k] == a)
                return v;
        }
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", v);
    return std::strtod(buf, nullptr);
}

Batch::Batch(db::Connection& conn, bool showErrors, const QString& step)
    : m_conn(conn), m_show(showErrors), m_step(step.isEmpty() ? QStringLiteral("计算造价") : step)
{
    registerFunctions(conn);
    if (!conn.inTransaction()) {
        conn.exec(QStringLiteral("begin"));
        m_began = true;
    }
}

Batch::~Batch()
{
    try {
        commit();
    } catch (...) {
    }
}

bool Batch::exec(const QString& sql, const QVariantList& params)
{
    try {
        if (params.isEmpty())
            m_conn.exec(sql);
        else
            m_conn.exec(sql, params);
        return true;
    } catch (const db::Error& e) {
        tell(e, sql, params);
        return false;
    }
}

void Batch::tell(const db::Error& e, const QString& sql, const QVariantList& params)
{
    if (!m_show)
        return;
    // One message per batch: the rows after the first failure as a rule fail alike.
    if (m_told)
        return;
    m_told = true;
    TPublicVar::ShowFailed(m_step, e, sql, params);
}

bool Batch::run(const QString& sql, const QVariantList& params)
{
    try {
        auto& st = m_prepared[sql];
        if (!st)
            st = std::make_shared<db::Statement>(m_conn.prepare(sql));
        st->bindAll(params);
        st->exec();
        return true;
    } catch (const db::Error& e) {
        auto it = m_prepared.find(sql);
        if (it != m_prepared.end() && it.value()) {
            try {
                it.value()->reset();
            } catch (...) {
            }
        }
        tell(e, sql, params);
        return false;
    }
}

db::Statement* Batch::prepared(const QString& sql)
{
    try {
        auto& st = m_prepared[sql];
        if (!st)
            st = std::make_shared<db::Statement>(m_conn.prepare(sql));
        return st.get();
    } catch (const db::Error& e) {
        m_prepared.remove(sql);
        tell(e, sql, {});
        return nullptr;
    }
}

bool Batch::run(db::Statement* st, const QVariantList& params)
{
    if (!st)
        return false;
    try {
        st->bindAll(params);
        st->exec();
        return true;
    } catch (const db::Error& e) {
        return failed(st, e, params);
    }
}

bool Batch::failed(db::Statement* st, const db::Error& e, const QVariantList& params)
{
    try {
        st->reset();
    } catch (...) {
    }
    tell(e, st->sql(), params);
    return false;
}

bool Batch::run(db::Statement* st, const double* numbers, int count, const QVariantList& keys)
{
    if (!st)
        return false;
    try {
        for (int i = 0; i < count; ++i)
            st->bindReal(i + 1, numbers[i]);
        for (int i = 0; i < keys.size(); ++i)
            st->bind(count + i + 1, keys[i]);
        st->exec();
        return true;
    } catch (const db::Error& e) {
        QVariantList params;
        for (int i = 0; i < count; ++i)
            params << numbers[i];
        return failed(st, e, params + keys);
    }
}

void Batch::commit()
{
    m_prepared.clear();
    if (m_began) {
        m_began = false;
        TPublicVar::CommitOrRollback(m_conn, m_show);
    }
}

}  // namespace pricecalc
