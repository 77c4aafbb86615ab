#include "items_sql.h"
#include "message_box.h"
#include "money.h"
#include "numfmt.h"
#include "public_var.h"

#include <cmath>
#include <iomanip>
#include <limits>
#include <random>
#include <string>
#include <gtest/gtest.h>

namespace {

struct RoundCase {
    int places;
    double value;
    double expected;
};

}  // namespace

// Exact comparison: the result is read back from decimal text, so it is the double nearest to
// the decimal result, the same double the literal denotes.
TEST(RoundFloat, DecimalHalfAwayFromZeroOnTheFifteenDigitText)
{
    const RoundCase cases[] = {
        {2, 2.675, 2.68},          // binary value just below 2.675
        {2, 1.005, 1.01},          // kept digits "00" + 1 keep their leading zero
        {0, 2.5, 3},
        {0, 0.5, 1},
        {0, 123.456, 123},
        {1, 3.96, 4.0},            // all kept digits 9: carry into the integer part
        {2, 0.995, 1.00},
        {3, 9.9996, 10.000},
        {1, -3.45, -3.5},
        {1, -3.96, -4.0},
        {0, -3.7, -4},
        {0, -0.5, -1},
        {1, -0.96, -1.0},
        {2, -2.675, -2.68},
        {4, 0.00015, 0.0002},
        {3, 1.2, 1.2},             // fewer fraction digits than places
        {2, 0.1 + 0.2, 0.3},
        {3, 0.1 + 0.2, 0.3},
        {10, 2.0 / 3.0, 0.6666666667},
        {20, 1.0 / 3.0, 0.333333333333333},     // nothing to cut: 15 significant digits
        {10, 0.98765432105, 0.9876543211},      // kept digits beyond the 32-bit range
        {2, 12345678901.235, 12345678901.24},   // integer part beyond the 32-bit range
        {2, 99999999999.995, 100000000000.00},
        {0, 4294967295.5, 4294967296},
        {-1, 3.14159, 3.14159},
        {2, 0, 0},
        {0, 7, 7},                 // no decimal point: unchanged
    };
    for (const RoundCase& c : cases)
        EXPECT_EQ(TPublicVar::RoundFloat(c.value, c.places), c.expected) << c.value << " at " << c.places;
}

TEST(RoundFloat, TinyMagnitudesAreRoundedAsValuePlusOne)
{
    const RoundCase cases[] = {
        {4, 0.00005, 0.0001},    // 1.00005 -> 1.0001, minus 1
        {4, -0.00005, 0},        // 0.99995 -> 1.0000, minus 1
        {4, -0.00006, -0.0001},  // 0.99994 -> 0.9999, minus 1 (exactly -0.0001, no binary residue)
        {2, 0.00004, 0},
        {6, 0.0000123, 0.000012},
        {8, 0.0000123, 0.0000123},
        {2, 1e-30, 0},
    };
    for (const RoundCase& c : cases)
        EXPECT_EQ(TPublicVar::RoundFloat(c.value, c.places), c.expected) << c.value << " at " << c.places;
    EXPECT_FALSE(std::signbit(TPublicVar::RoundFloat(-0.00005, 4)));  // 0, not -0
}

// Values next to a whole number, whose 15-significant-digit text has no decimal point (or
// rounds up to one): the result is the number that text denotes after decimal half-up rounding,
// as the database's round gives it. Expected values were worked out with decimal arithmetic on
// the 15-digit text; the values are written exactly (hexadecimal) with their decimal form after.
TEST(RoundFloat, ValuesNextToWholeNumbersAgainstDecimalRounding)
{
    struct Case {
        double value;
        double at0, at2, at4;
    } const cases[] = {
        {0x1.ffffffffffff0p-1, 1.0, 1.0, 1.0},  // 1 -16 ulp: 0.9999999999999982
        {0x1.ffffffffffffdp-1, 1.0, 1.0, 1.0},  // 1 -3 ulp: 0.9999999999999997
        {0x1.fffffffffffffp-1, 1.0, 1.0, 1.0},  // 1 -1 ulp: 0.9999999999999999
        {0x1.0000000000001p+0, 1.0, 1.0, 1.0},  // 1 +1 ulp: 1.0000000000000002
        {0x1.0000000000003p+0, 1.0, 1.0, 1.0},  // 1 +3 ulp: 1.0000000000000007
        {0x1.0000000000010p+0, 1.0, 1.0, 1.0},  // 1 +16 ulp: 1.0000000000000036
        {0x1.ffffffffffff0p+0, 2.0, 2.0, 2.0},  // 2 -16 ulp: 1.9999999999999964
        {0x1.ffffffffffffdp+0, 2.0, 2.0, 2.0},  // 2 -3 ulp: 1.9999999999999993
        {0x1.fffffffffffffp+0, 2.0, 2.0, 2.0},  // 2 -1 ulp: 1.9999999999999998
        {0x1.0000000000001p+1, 2.0, 2.0, 2.0},  // 2 +1 ulp: 2.0000000000000004
        {0x1.0000000000003p+1, 2.0, 2.0, 2.0},  // 2 +3 ulp: 2.0000000000000013
        {0x1.0000000000010p+1, 2.0, 2.0, 2.0},  // 2 +16 ulp: 2.000000000000007
        {0x1.7fffffffffff0p+1, 3.0, 3.0, 3.0},  // 3 -16 ulp: 2.999999999999993
        {0x1.7fffffffffffdp+1, 3.0, 3.0, 3.0},  // 3 -3 ulp: 2.9999999999999987
        {0x1.7ffffffffffffp+1, 3.0, 3.0, 3.0},  // 3 -1 ulp: 2.9999999999999996
        {0x1.8000000000001p+1, 3.0, 3.0, 3.0},  // 3 +1 ulp: 3.0000000000000004
        {0x1.8000000000003p+1, 3.0, 3.0, 3.0},  // 3 +3 ulp: 3.0000000000000013
        {0x1.8000000000010p+1, 3.0, 3.0, 3.0},  // 3 +16 ulp: 3.000000000000007
        {0x1.3fffffffffff0p+3, 10.0, 10.0, 10.0},  // 10 -16 ulp: 9.999999999999972
        {0x1.3fffffffffffdp+3, 10.0, 10.0, 10.0},  // 10 -3 ulp: 9.999999999999995
        {0x1.3ffffffffffffp+3, 10.0, 10.0, 10.0},  // 10 -1 ulp: 9.999999999999998
        {0x1.4000000000001p+3, 10.0, 10.0, 10.0},  // 10 +1 ulp: 10.000000000000002
        {0x1.4000000000003p+3, 10.0, 10.0, 10.0},  // 10 +3 ulp: 10.000000000000005
        {0x1.4000000000010p+3, 10.0, 10.0, 10.0},  // 10 +16 ulp: 10.000000000000028
        {0x1.8fffffffffff0p+6, 100.0, 100.0, 100.0},  // 100 -16 ulp: 99.99999999999977
        {0x1.8fffffffffffdp+6, 100.0, 100.0, 100.0},  // 100 -3 ulp: 99.99999999999996
        {0x1.8ffffffffffffp+6, 100.0, 100.0, 100.0},  // 100 -1 ulp: 99.99999999999999
        {0x1.9000000000001p+6, 100.0, 100.0, 100.0},  // 100 +1 ulp: 100.00000000000001
        {0x1.9000000000003p+6, 100.0, 100.0, 100.0},  // 100 +3 ulp: 100.00000000000004
        {0x1.9000000000010p+6, 100.0, 100.0, 100.0},  // 100 +16 ulp: 100.00000000000023
        {0x1.f3ffffffffff0p+9, 1000.0, 1000.0, 1000.0},  // 1000 -16 ulp: 999.9999999999982
        {0x1.f3ffffffffffdp+9, 1000.0, 1000.0, 1000.0},  // 1000 -3 ulp: 999.9999999999997
        {0x1.f3fffffffffffp+9, 1000.0, 1000.0, 1000.0},  // 1000 -1 ulp: 999.9999999999999
        {0x1.f400000000001p+9, 1000.0, 1000.0, 1000.0},  // 1000 +1 ulp: 1000.0000000000001
        {0x1.f400000000003p+9, 1000.0, 1000.0, 1000.0},  // 1000 +3 ulp: 1000.0000000000003
        {0x1.f400000000010p+9, 1000.0, 1000.0, 1000.0},  // 1000 +16 ulp: 1000.0000000000018
        {0x1.81c7ffffffff0p+13, 12345.0, 12345.0, 12345.0},  // 12345 -16 ulp: 12344.99999999997
        {0x1.81c7ffffffffdp+13, 12345.0, 12345.0, 12345.0},  // 12345 -3 ulp: 12344.999999999995
        {0x1.81c7fffffffffp+13, 12345.0, 12345.0, 12345.0},  // 12345 -1 ulp: 12344.999999999998
        {0x1.81c8000000001p+13, 12345.0, 12345.0, 12345.0},  // 12345 +1 ulp: 12345.000000000002
        {0x1.81c8000000003p+13, 12345.0, 12345.0, 12345.0},  // 12345 +3 ulp: 12345.000000000005
        {0x1.81c8000000010p+13, 12345.0, 12345.0, 12345.0},  // 12345 +16 ulp: 12345.00000000003
        {0x1.e847ffffffff0p+19, 1000000.0, 1000000.0, 1000000.0},  // 1e+06 -16 ulp: 999999.9999999981
        {0x1.e847ffffffffdp+19, 1000000.0, 1000000.0, 1000000.0},  // 1e+06 -3 ulp: 999999.9999999997
        {0x1.e847fffffffffp+19, 1000000.0, 1000000.0, 1000000.0},  // 1e+06 -1 ulp: 999999.9999999999
        {0x1.e848000000001p+19, 1000000.0, 1000000.0, 1000000.0},  // 1e+06 +1 ulp: 1000000.0000000001
        {0x1.e848000000003p+19, 1000000.0, 1000000.0, 1000000.0},  // 1e+06 +3 ulp: 1000000.0000000003
        {0x1.e848000000010p+19, 1000000.0, 1000000.0, 1000000.0},  // 1e+06 +16 ulp: 1000000.0000000019
        {0x1.d6f3453fffff0p+26, 123456789.0, 123456789.0, 123456789.0},  // 1.23457e+08 -16 ulp: 123456788.99999976
        {0x1.d6f3453fffffdp+26, 123456789.0, 123456789.0, 123456789.0},  // 1.23457e+08 -3 ulp: 123456788.99999996
        {0x1.d6f3453ffffffp+26, 123456789.0, 123456789.0, 123456789.0},  // 1.23457e+08 -1 ulp: 123456788.99999999
        {0x1.d6f3454000001p+26, 123456789.0, 123456789.0, 123456789.0},  // 1.23457e+08 +1 ulp: 123456789.00000001
        {0x1.d6f3454000003p+26, 123456789.0, 123456789.0, 123456789.0},  // 1.23457e+08 +3 ulp: 123456789.00000004
        {0x1.d6f3454000010p+26, 123456789.0, 123456789.0, 123456789.0},  // 1.23457e+08 +16 ulp: 123456789.00000024
        {0x1.0624dd2f1a7f0p+43, 9007199254740.0, 9007199254739.97, 9007199254739.97},  // 9.0072e+12 -16 ulp: 9007199254739.969
        {0x1.0624dd2f1a7fdp+43, 9007199254740.0, 9007199254739.99, 9007199254739.99},  // 9.0072e+12 -3 ulp: 9007199254739.994
        {0x1.0624dd2f1a7ffp+43, 9007199254740.0, 9007199254740.0, 9007199254740.0},  // 9.0072e+12 -1 ulp: 9007199254739.998
        {0x1.0624dd2f1a801p+43, 9007199254740.0, 9007199254740.0, 9007199254740.0},  // 9.0072e+12 +1 ulp: 9007199254740.002
        {0x1.0624dd2f1a803p+43, 9007199254740.0, 9007199254740.01, 9007199254740.01},  // 9.0072e+12 +3 ulp: 9007199254740.006
        {0x1.0624dd2f1a810p+43, 9007199254740.0, 9007199254740.03, 9007199254740.03},  // 9.0072e+12 +16 ulp: 9007199254740.031
        {-0x1.0000000000010p+0, -1.0, -1.0, -1.0},  // -1 -16 ulp: -1.0000000000000036
        {-0x1.0000000000003p+0, -1.0, -1.0, -1.0},  // -1 -3 ulp: -1.0000000000000007
        {-0x1.0000000000001p+0, -1.0, -1.0, -1.0},  // -1 -1 ulp: -1.0000000000000002
        {-0x1.fffffffffffffp-1, -1.0, -1.0, -1.0},  // -1 +1 ulp: -0.9999999999999999
        {-0x1.ffffffffffffdp-1, -1.0, -1.0, -1.0},  // -1 +3 ulp: -0.9999999999999997
        {-0x1.ffffffffffff0p-1, -1.0, -1.0, -1.0},  // -1 +16 ulp: -0.9999999999999982
        {-0x1.9000000000010p+6, -100.0, -100.0, -100.0},  // -100 -16 ulp: -100.00000000000023
        {-0x1.9000000000003p+6, -100.0, -100.0, -100.0},  // -100 -3 ulp: -100.00000000000004
        {-0x1.9000000000001p+6, -100.0, -100.0, -100.0},  // -100 -1 ulp: -100.00000000000001
        {-0x1.8ffffffffffffp+6, -100.0, -100.0, -100.0},  // -100 +1 ulp: -99.99999999999999
        {-0x1.8fffffffffffdp+6, -100.0, -100.0, -100.0},  // -100 +3 ulp: -99.99999999999996
        {-0x1.8fffffffffff0p+6, -100.0, -100.0, -100.0},  // -100 +16 ulp: -99.99999999999977
        {0x1.ffffffffffffep-2, 1.0, 0.5, 0.5},  // 0.5 -2 ulp: 0.4999999999999999
        {0x1.fffffffffffffp-2, 1.0, 0.5, 0.5},  // 0.5 -1 ulp: 0.49999999999999994
        {0x1.0000000000001p-1, 1.0, 0.5, 0.5},  // 0.5 +1 ulp: 0.5000000000000001
        {0x1.0000000000002p-1, 1.0, 0.5, 0.5},  // 0.5 +2 ulp: 0.5000000000000002
        {0x1.3fffffffffffep+1, 3.0, 2.5, 2.5},  // 2.5 -2 ulp: 2.499999999999999
        {0x1.3ffffffffffffp+1, 3.0, 2.5, 2.5},  // 2.5 -1 ulp: 2.4999999999999996
        {0x1.4000000000001p+1, 3.0, 2.5, 2.5},  // 2.5 +1 ulp: 2.5000000000000004
        {0x1.4000000000002p+1, 3.0, 2.5, 2.5},  // 2.5 +2 ulp: 2.500000000000001
        {-0x1.4000000000002p+1, -3.0, -2.5, -2.5},  // -2.5 -2 ulp: -2.500000000000001
        {-0x1.4000000000001p+1, -3.0, -2.5, -2.5},  // -2.5 -1 ulp: -2.5000000000000004
        {-0x1.3ffffffffffffp+1, -3.0, -2.5, -2.5},  // -2.5 +1 ulp: -2.4999999999999996
        {-0x1.3fffffffffffep+1, -3.0, -2.5, -2.5},  // -2.5 +2 ulp: -2.499999999999999
        {0x1.feb851eb851eap+0, 2.0, 2.0, 1.995},  // 1.995 -2 ulp: 1.9949999999999997
        {0x1.feb851eb851ebp+0, 2.0, 2.0, 1.995},  // 1.995 -1 ulp: 1.9949999999999999
        {0x1.feb851eb851edp+0, 2.0, 2.0, 1.995},  // 1.995 +1 ulp: 1.9950000000000003
        {0x1.feb851eb851eep+0, 2.0, 2.0, 1.995},  // 1.995 +2 ulp: 1.9950000000000006
        {0x1.5666666666664p+1, 3.0, 2.68, 2.675},  // 2.675 -2 ulp: 2.674999999999999
        {0x1.5666666666665p+1, 3.0, 2.68, 2.675},  // 2.675 -1 ulp: 2.6749999999999994
        {0x1.5666666666667p+1, 3.0, 2.68, 2.675},  // 2.675 +1 ulp: 2.6750000000000003
        {0x1.5666666666668p+1, 3.0, 2.68, 2.675},  // 2.675 +2 ulp: 2.6750000000000007
        {0x1.fd70a3d70a3d5p-1, 1.0, 1.0, 0.995},  // 0.995 -2 ulp: 0.9949999999999998
        {0x1.fd70a3d70a3d6p-1, 1.0, 1.0, 0.995},  // 0.995 -1 ulp: 0.9949999999999999
        {0x1.fd70a3d70a3d8p-1, 1.0, 1.0, 0.995},  // 0.995 +1 ulp: 0.9950000000000001
        {0x1.fd70a3d70a3d9p-1, 1.0, 1.0, 0.995},  // 0.995 +2 ulp: 0.9950000000000002
        {0x1.fffffffffffffp-1, 1.0, 1.0, 1.0},  // 0.7+0.1+0.1+0.1: 0.9999999999999999
        {0x1.cffffffffffffp+4, 29.0, 29.0, 29.0},  // 0.29*100: 28.999999999999996
        {0x1.cbfffffffffffp+6, 115.0, 115.0, 115.0},  // 1.15*100: 114.99999999999999
        {0x1.b2fffffffffffp+8, 435.0, 435.0, 435.0},  // 4.35*100: 434.99999999999994
        {0x1.3333333333334p-2, 0.0, 0.3, 0.3},  // 0.1*3: 0.30000000000000004
        {-0x1.fffffffffffffp-1, -1.0, -1.0, -1.0},  // -(0.7+0.1+0.1+0.1): -0.9999999999999999
        {0x1.ffffffffffff7p-1, 1.0, 1.0, 1.0},  // 1-1e-15: 0.999999999999999
        {0x1.c7fffffffffffp+5, 57.0, 57.0, 57.0},  // 0.57*100: 56.99999999999999
        {0x1.a666666666667p+1, 3.0, 3.3, 3.3},  // 3*1.1: 3.3000000000000003
        {0x1.b800000000001p+6, 110.0, 110.0, 110.0},  // 100*1.1: 110.00000000000001
        {0x1.c6bf52633ffffp+49, 1000000000000000.0, 1000000000000000.0, 1000000000000000.0},  // 1e15-0.125: 999999999999999.9
        {0x1.c12218377de7fp+46, 123456789012346.0, 123456789012346.0, 123456789012346.0},  // 123456789012345.99: 123456789012345.98
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TPublicVar::RoundFloat(c.value, 0), c.at0) << std::hexfloat << c.value << " at 0";
        EXPECT_EQ(TPublicVar::RoundFloat(c.value, 2), c.at2) << std::hexfloat << c.value << " at 2";
        EXPECT_EQ(TPublicVar::RoundFloat(c.value, 4), c.at4) << std::hexfloat << c.value << " at 4";
    }
    EXPECT_EQ(TPublicVar::RoundFloat(0.7 + 0.1 + 0.1 + 0.1, 2), 1.0);
}

TEST(TextToFloat, RefusesWhatIsNotAFiniteNumber)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    } const cases[] = {
        {"12.5", true, 12.5},     {" -3 ", true, -3},     {"+.5", true, 0.5},     {"5.", true, 5},
        {"1e3", true, 1000},      {"-.25", true, -0.25},  {"", false, 0},         {"abc", false, 0},
        {"inf", false, 0},        {"-inf", false, 0},     {"+inf", false, 0},     {"INF", false, 0},
        {"infinity", false, 0},   {"nan", false, 0},      {"-nan", false, 0},     {"NaN", false, 0},
        {"1e999", false, 0},      {"-1e999", false, 0},   {"1,5", false, 0},
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        const double v = numfmt::TextToFloat(QString::fromUtf8(c.text), &ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(TPublicVar::StrToFloat(QString::fromUtf8(c.text)), c.value) << c.text;
    }
}

TEST(ToIntClamped, CutTowardZeroWithinTheBounds)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr qint64 big = std::numeric_limits<qint64>::max();
    constexpr qint64 small = std::numeric_limits<qint64>::min();
    struct Case {
        double v;
        qint64 lo, hi, expected;
    } const cases[] = {
        {2.9, small, big, 2},      {-2.9, small, big, -2},     {1e300, small, big, big},
        {-1e300, small, big, small}, {inf, small, big, big},     {-inf, small, big, small},
        {std::nan(""), small, big, 0}, {9.3e18, small, big, big}, {-9.3e18, small, big, small},
        {1e300, -1, 30, 30},       {-1e300, -1, 30, -1},       {std::nan(""), 5, 30, 5},
        {12, -1, 30, 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numfmt::ToIntClamped(c.v, c.lo, c.hi), c.expected) << c.v;
}

TEST(GetUnitXs, LeadingCountsAndFixedPairs)
{
    struct Case {
        const char* item;
        const char* de;
        double expected;
    } const cases[] = {
        {"m3", "10M3", 0.1},
        {"100m2", "m2", 100},
        {"10m3", "1000m3", 0.01},
        {"m", "km", 0.001},
        {"km", "m", 1000},
        {"kg", "t", 0.001},
        {"kg", "1t", 0.001},
        {"t", "kg", 1000},
        {"1t", "kg", 1000},
        {"m", "1km", 0.001},
        {"1km", "m", 1000},
        {"km", "1km", 1},       // no pair: counts 1 and 1
        {" km", "m", 1},        // the pairs compare untrimmed text
        {"t", "T", 1},
        {" m3 ", "M3", 1},      // equal once trimmed
        {"m3", "m2", 1},        // different kinds without a pair: ratio of counts
        {"5m", "10m", 0.1},     // a run stops at a digit other than 0 or 1
        {"立方米", "10立方米", 0.1},
        {"m3", "0.5t", 1},      // a count that reads as zero is no count
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(TPublicVar::GetUnitXs(QString::fromUtf8(c.item), QString::fromUtf8(c.de)), c.expected)
            << c.item << " / " << c.de;
}

TEST(插入法, StraightLineThroughTwoPointsAndEqualIndexes)
{
    EXPECT_DOUBLE_EQ(TPublicVar::插入法(20, 10, 200, 100, 150), 15);
    EXPECT_DOUBLE_EQ(TPublicVar::插入法(20, 10, 200, 100, 300), 30);  // extrapolates
    EXPECT_DOUBLE_EQ(TPublicVar::插入法(20, 10, 200, 100, 50), 5);
    EXPECT_DOUBLE_EQ(TPublicVar::插入法(20, 10, 100, 100, 999), 10);  // equal indexes: SmallVal
    EXPECT_DOUBLE_EQ(TPublicVar::插入法(1, 0, 3, 0, 1), 1.0 / 3.0);  // not rounded
}

TEST(FormatInteger, FillsInFrontToTheWidth)
{
    EXPECT_EQ(TPublicVar::FormatInteger(7, 4, "0"), "0007");
    EXPECT_EQ(TPublicVar::FormatInteger(123, 8, "0"), "00000123");
    EXPECT_EQ(TPublicVar::FormatInteger(12345, 4, "0"), "12345");
    EXPECT_EQ(TPublicVar::FormatInteger(1234, 4, "0"), "1234");
    EXPECT_EQ(TPublicVar::FormatInteger(-5, 4, "0"), "00-5");
    EXPECT_EQ(TPublicVar::FormatInteger(5, 3, "ab"), "abab5");  // once per missing character
    EXPECT_EQ(TPublicVar::FormatInteger(5, 3, ""), "5");
}

// The order numbers of rows: as FormatInteger fills them with zeros, and recognised in a cell
// without making the text.
TEST(OrderText, PadIsFormatIntegerWithZerosAndHoldsNumberRecognisesIt)
{
    struct Case {
        qint64 value;
        int width;
    } cases[] = {{0, 4}, {7, 4}, {123, 8}, {99999999, 8}, {12345, 4}, {1234, 4}, {-5, 4}, {2147483647, 8}, {3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + "/" + std::to_string(c.width));
        const QString text = items::pad(c.value, c.width);
        EXPECT_EQ(text, TPublicVar::FormatInteger(int(c.value), c.width, QStringLiteral("0")));
        if (c.value >= 0) {
            EXPECT_TRUE(items::holdsNumber(text, c.value, c.width));
            EXPECT_FALSE(items::holdsNumber(text, c.value + 1, c.width));
            EXPECT_FALSE(items::holdsNumber(QLatin1Char(' ') + text, c.value, c.width));
        }
    }
    EXPECT_FALSE(items::holdsNumber(QStringLiteral("+007"), 7, 4));
    EXPECT_FALSE(items::holdsNumber(QStringLiteral("7"), 7, 4));
}

TEST(IsExpAndIsNumberic, CharacterTests)
{
    struct Case {
        const char* text;
        bool isExp;
        bool isNumberic;
    } const cases[] = {
        {"", true, true},
        {"12.5", true, true},
        {"(1+2)*3/4-5", true, false},
        {" 1 ", true, false},
        {"2^3", false, false},
        {"-1", true, false},
        {"1.2.3", true, false},
        {"12\r\n", false, true},   // CR LF pairs are removed before the number test
        {"12\n", false, false},    // a lone line feed is not
        {"1e3", false, false},
        {"10%", false, false},
        {"1,000", false, false},
        {"{1}", false, false},
        {"Q*2", false, false},
        {"１２", false, false},      // full-width digits are not digits here
        {"甲+1", false, false},
    };
    for (const Case& c : cases) {
        const QString t = QString::fromUtf8(c.text);
        EXPECT_EQ(TPublicVar::IsExp(t), c.isExp) << c.text;
        EXPECT_EQ(TPublicVar::IsNumberic(t), c.isNumberic) << c.text;
    }
}

TEST(FloatToText, FifteenSignificantDigitsNoExponent)
{
    struct Case {
        double v;
        const char* text;
    } const cases[] = {
        {0.1 + 0.2, "0.3"},
        {2.0 / 3.0, "0.666666666666667"},
        {-1234.5, "-1234.5"},
        {1e-5, "0.00001"},
        {-0.000123, "-0.000123"},
        {1e15, "1000000000000000"},
        {123456789012345678.0, "123456789012346000"},
        {100, "100"},
        {-0.0, "0"},
        {std::nan(""), "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numfmt::FloatToText(c.v), c.text) << c.text;
    EXPECT_EQ(numfmt::FloatToText(2.0 / 3.0, 4), "0.6667");
    EXPECT_FALSE(numfmt::FloatToText(1e300).contains('e'));
}

// Values of few places (most amounts and prices) have a shorter way to their text: it must give
// what the rounding to the significant digits gives, at the edges of that way and past them.
TEST(FloatToText, DecimalsOfFewPlacesAndTheirNeighbours)
{
    struct Case {
        double v;
        int significant;
        const char* text;
    } const cases[] = {
        {123.456789, 15, "123.456789"},
        {0.000001, 15, "0.000001"},
        {0.0000001, 15, "0.0000001"},
        {-0.05, 15, "-0.05"},
        {999999999.999999, 15, "999999999.999999"},
        {999999999.9999999, 15, "1000000000"},
        {1000000000.25, 15, "1000000000.25"},
        {std::nextafter(0.1, 1.0), 15, "0.1"},
        {std::nextafter(1234.56, 0.0), 17, "1234.5599999999997"},
        {1234.5, 3, "1230"},
        {1234.56, 4, "1235"},
        {1234.5, 5, "1234.5"},
        {0.126, 2, "0.13"},
        {-700, 1, "-700"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numfmt::FloatToText(c.v, c.significant), c.text) << c.text;
    // Every decimal of up to 15 digits reads back as itself: a sweep of whole numbers, cents
    // and six places, written out here digit by digit.
    std::mt19937_64 random(37);
    for (int i = 0; i < 20000; ++i) {
        const int places = int(random() % 7);
        const int digits = 1 + int(random() % 15);
        std::string whole;
        for (int d = 0; d < digits; ++d)
            whole.push_back(char('0' + random() % 10));
        whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
        std::string text = whole;
        if (places > 0 && whole.size() > size_t(places)) {
            text = whole.substr(0, whole.size() - size_t(places)) + '.' + whole.substr(whole.size() - size_t(places));
        } else if (places > 0) {
            text = "0." + std::string(size_t(places) - whole.size(), '0') + whole;
        }
        if (text.find('.') != std::string::npos) {
            while (text.back() == '0')
                text.pop_back();
            if (text.back() == '.')
                text.pop_back();
        }
        if (text == "0")
            continue;
        if (random() % 2)
            text.insert(0, "-");
        EXPECT_EQ(numfmt::FloatToAscii(std::strtod(text.c_str(), nullptr)), text);
    }
}

// A price shows the places it is computed with, from those of the setting up to six, without
// binary noise; a printed price times a printed quantity then gives the printed amount.
TEST(Money, PriceTextShowsThePlacesThePriceIsComputedWith)
{
    const struct {
        double price;
        int min, max;
        const char* text;
    } cases[] = {
        {344.738, 2, 6, "344.738"}, {320, 2, 6, "320.00"},       {49.2, 2, 6, "49.20"},
        {1.23456789, 2, 6, "1.234568"}, {0.1 + 0.2, 2, 6, "0.30"}, {-0.0, 2, 6, "0.00"},
        {5, 0, 6, "5"},             {344.738, 3, 3, "344.738"}, {2.5e-7, 2, 6, "0.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMoney::PriceText(c.price, c.min, c.max), QString::fromUtf8(c.text)) << c.price;
    // 表08-2: 344.738 x 158.650 = 54,692.68, which the shown price now gives.
    EXPECT_EQ(TPublicVar::RoundFloat(TMoney::PriceText(344.738, 2, 6).toDouble() * 158.65, 2), 54692.68);
    EXPECT_EQ(TMoney::PriceMaxPlaces(2), 6);
    EXPECT_EQ(TMoney::PriceMaxPlaces(8), 8);
}

// What 15 significant digits hold at a number of places, and the cells from outside that cannot
// be taken as they are.
TEST(Money, RangeOfAmountsAndCellsThatCannotBeRead)
{
    EXPECT_TRUE(TMoney::AmountFits(9999999999999.99, 2));
    EXPECT_FALSE(TMoney::AmountFits(1e13, 2));
    EXPECT_TRUE(TMoney::AmountFits(1e13, 1));
    EXPECT_FALSE(TMoney::AmountFits(std::numeric_limits<double>::infinity(), 0));
    const struct {
        const char* text;
        bool tooLarge, unreadable;
    } cells[] = {
        {"6e400", true, true}, {"-6E+400", true, true}, {"abc", false, true}, {"9e307", false, true},
        {"1e13", false, true}, {"12.5", false, false}, {"", false, false},    {" 3 ", false, false},
        {"inf", false, true},  {"1e5x", false, true},
    };
    for (const auto& c : cells) {
        EXPECT_EQ(TMoney::TooLarge(QString::fromUtf8(c.text)), c.tooLarge) << c.text;
        EXPECT_EQ(TMoney::UnreadableAmount(QString::fromUtf8(c.text)), c.unreadable) << c.text;
    }
    EXPECT_TRUE(std::isinf(TMoney::TypedNumber(QStringLiteral("6e400"))));
    EXPECT_EQ(TMoney::TypedNumber(QStringLiteral("abc")), 0);

    ScriptedMessages m;
    ScopedMessageSink sink(&m);
    EXPECT_TRUE(TMoney::CheckTypedAmount(QStringLiteral("工程量"), 1e6, 1e6, 2));
    EXPECT_FALSE(TMoney::CheckTypedAmount(QStringLiteral("工程量"), 9e307, 0, 2));
    EXPECT_FALSE(TMoney::CheckTypedAmount(QStringLiteral("单价"), 1e7, 1e6, 2));
    ASSERT_EQ(m.shown.size(), 2u);
    EXPECT_TRUE(m.shown[0].text.startsWith(QStringLiteral("工程量过大")));
    EXPECT_TRUE(m.shown[0].text.contains(QStringLiteral("10万亿"))) << m.shown[0].text.toStdString();
}
