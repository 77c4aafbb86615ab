// A value as its 15-digit text reads back: the shortcut for values that already have 15
// significant digits or fewer must give the very double the text gives, for every value.

#include "generated_recalc.h"
#include "large_project.h"
#include "price_sql.h"
#include "test_support.h"
#include "working_copy.h"

#include <QTemporaryDir>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

namespace {

double throughText(double v)
{
    if (v == 0 || !std::isfinite(v))
        return v;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", v);
    return std::strtod(buf, nullptr);
}

// Every value, its neighbours one unit of the last place away and its negative.
void expectReadBack(const std::vector<double>& values)
{
    for (double base : values)
        for (double v : {base, std::nextafter(base, 0.0), std::nextafter(base, HUGE_VAL)})
            for (double s : {v, -v})
                ASSERT_EQ(std::bit_cast<std::uint64_t>(pricecalc::r15(s)), std::bit_cast<std::uint64_t>(throughText(s)))
                    << std::hexfloat << s << std::defaultfloat << " (" << s << ")";
}

TEST(ReadBack, EdgesGiveTheDoubleOfTheirText)
{
    const double inf = std::numeric_limits<double>::infinity();
    expectReadBack({0.5, 2.5, 1234.5, 0.125, 0.05, 0.005, 1e-5, 0.00001234, 1e-7, 1.5e-7, 1e-8, 1e15, 1e15 - 1,
                    999999999999999.0, 99999999999999.9, 9999999999999995.0, 1e16, 123456789012345.6, 1e14 + 0.5,
                    0.1, 0.2, 0.3, 0.1 + 0.2, 1.0 / 3, 2.0 / 3, 3.141592653589793, 100, 1, 7, 3.41, 0.0341, 1.07,
                    9.99999999999999e-3, 0.01, 0.999999999999999, 0.9999999999999999, 1e22, 1e23, 1e300, DBL_MAX,
                    DBL_MIN, 1e-310, std::numeric_limits<double>::denorm_min(), 1e-320, 0, inf});
    EXPECT_TRUE(std::isnan(pricecalc::r15(std::nan(""))));
}

TEST(ReadBack, DecimalsOfEveryLengthAndRandomBitPatterns)
{
    std::mt19937_64 gen(30);
    std::uniform_int_distribution<int> digits(1, 17), exponent(-12, 17);
    std::vector<double> values;
    // Decimals of 1 to 17 significant digits, as prices and quantities are entered and rounded.
    for (int i = 0; i < 300000; ++i) {
        const int n = digits(gen);
        std::uint64_t m = gen() % 100000000000000000ull;
        while (m >= 10 && std::to_string(m).size() > size_t(n))
            m /= 10;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%llue%d", static_cast<unsigned long long>(m), exponent(gen) - n);
        values.push_back(std::strtod(buf, nullptr));
    }
    // Any double at all, subnormals included, and quotients that fill all the digits.
    for (int i = 0; i < 100000; ++i) {
        const double any = std::bit_cast<double>(gen() & 0x7fffffffffffffffull);
        if (std::isfinite(any))
            values.push_back(any);
        values.push_back(double(gen() % 1000000) / double(1 + gen() % 997) * std::pow(10.0, exponent(gen) - 8));
    }
    expectReadBack(values);
}

class ReadBackProject : public TarvoTest {};

TEST_F(ReadBackProject, EveryNumberOfThePricedGeneratedProject)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LargeProjectSize size;
    size.bills = 400;
    size.quotas = 1600;
    size.resourceLines = 16000;
    QString why;
    const QString path = makeLargeProject(dir.filePath(QStringLiteral("p.db")), size, &why);
    ASSERT_FALSE(path.isEmpty()) << why.toStdString();
    db::Connection mem = db::Connection::memory();
    ASSERT_TRUE(WorkingCopy::loadProject(mem, path, &why)) << why.toStdString();
    recalcGeneratedProject(mem);
    // Every number the priced project holds, and the unrounded products and sums the
    // calculation forms from them.
    std::vector<double> values;
    for (const char* table : {"项目清单表", "清单定额表", "清单定额人材机", "人材机代码", "清单明细构成项"}) {
        db::Statement st = mem.prepare(QStringLiteral("select * from %1").arg(QString::fromUtf8(table)));
        while (st.step())
            for (int c = 0; c < st.columnCount(); ++c)
                if (st.value(c).typeId() == QMetaType::Double)
                    values.push_back(st.value(c).toDouble());
    }
    ASSERT_GT(values.size(), size_t(50000));
    const size_t n = values.size();
    for (size_t i = 1; i < n; i += 3) {
        values.push_back(values[i] * values[i - 1]);
        values.push_back(values[i] + values[i - 1]);
        values.push_back(values[i] * 1.07);
    }
    expectReadBack(values);
}

}  // namespace
