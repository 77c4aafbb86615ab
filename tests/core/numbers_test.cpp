#include "numfmt.h"
#include "public_var.h"

#include <cmath>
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
