// Text rules of report output: unit superscripts, display formats, memo parts.

#include "report_text.h"

#include <gtest/gtest.h>

using namespace rpt;

TEST(ReportText, UnitSuperscripts)
{
    // A 2 or 3 directly after a small m is raised unless another digit follows: "m2x" changes,
    // while "m25" and "m22" stay. A digit before the m does not matter, a capital M does, and text
    // already raised is left alone.
    const std::pair<const char*, const char*> cases[] = {
        {"m2", "m²"},         {"cm3", "cm³"},     {"m25", "m25"},   {"m30", "m30"},  {"M2", "M2"},
        {"m2x", "m²x"},       {"10m3", "10m³"},   {"m2/m3", "m²/m³"}, {"m", "m"},    {"2m", "2m"},
        {"m22", "m22"},       {"mm2", "mm²"},     {"m2 m3", "m² m³"}, {"", ""},      {"m²", "m²"},
        {"立方米m3。", "立方米m³。"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ApplyUnitSuperscripts(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(ReportText, DisplayFormats)
{
    struct Case {
        QVariant value;
        const char* format;
        bool hideZero;
        const char* expected;
    };
    // As a double 2.005 lies slightly below its decimal value, so rounding the binary number would
    // give 2.00; working on the decimal text gives 2.01. Zero is hidden after rounding: 0.001 in
    // "0.00" counts as zero.
    const Case cases[] = {
        {3.14159, "0.00", false, "3.14"},
        {2.005, "0.00", false, "2.01"},  // half-up on the decimal text
        {-2.005, "0.00", false, "-2.01"},
        {-0.001, "0.00", false, "0.00"},  // no sign on a zero
        {-7.0, "0", false, "-7"},
        {-1234567.891, "#,##0.00", false, "-1,234,567.89"},
        {1000, "#,##0", false, "1,000"},
        {1.5, "0.###", false, "1.5"},
        {2.0, "0.###", false, "2"},
        {0.0, "0.00", true, ""},
        {0.001, "0.00", true, ""},  // zero at the format's precision
        {0.0, "0.00", false, "0.00"},
        {0.0, "", true, ""},
        {1.0, "", false, "1"},
        {QString("12.50"), "", false, "12.50"},  // text keeps its own look without a format
        {QString("12.5"), "0.00", false, "12.50"},
        {QString("桥'A"), "0.00", false, "桥'A"},
        {QString("inf"), "0.00", false, "inf"},  // not a number: left as text
        {QVariant(), "0.00", false, ""},
        {qlonglong(123456789012), "0", false, "123456789012"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatValue(c.value, c.format, c.hideZero), QString::fromUtf8(c.expected))
            << c.value.toString().toStdString() << " " << c.format;
}

// The length bound that lets the page count skip formatting numbers: never shorter than the
// text shown, and unknown where the text could be empty or is not a plain number.
TEST(ReportText, NumberLengthBoundCoversTheShownText)
{
    const char* formats[] = {"0", "0.00", "0.000", "#,##0.00", "0.###", "#0.0#", "000"};
    // Values just under a power of ten gain a digit when rounded: 9.996 in "0.00" shows as 10.00,
    // five characters instead of four, and the bound has to allow for it.
    const double values[] = {1, 1.5, 9.4, 9.996, 99.5, 999.5, 1000, 12345.678, 999999.995, -1, -9.996, -1234567.891,
                             1e12 + 0.5, 2153304470.28};
    for (const char* fmt : formats)
        for (double v : values) {
            // Zero hiding is on, yet each value is at least 1 in size, so none of these formats
            // can round it to a hidden zero.
            const QString shown = FormatValue(v, QString::fromLatin1(fmt), true);
            const int bound = NumberLengthBound(v, QString::fromLatin1(fmt));
            ASSERT_GT(bound, 0) << fmt << " " << v;
            EXPECT_FALSE(shown.isEmpty()) << fmt << " " << v;
            EXPECT_GE(bound, shown.size()) << fmt << " " << v << " " << shown.toStdString();
        }
    // -1 stands for no bound and must not be taken as a length. It is returned for a number below
    // 1, a number held as text, an empty format, a percent format and a null value.
    EXPECT_EQ(NumberLengthBound(0.5, QStringLiteral("0.00")), -1);
    EXPECT_EQ(NumberLengthBound(QStringLiteral("12"), QStringLiteral("0.00")), -1);
    EXPECT_EQ(NumberLengthBound(12.0, QString()), -1);
    EXPECT_EQ(NumberLengthBound(12.0, QStringLiteral("0.00%")), -1);
    EXPECT_EQ(NumberLengthBound(QVariant(), QStringLiteral("0.00")), -1);
}

TEST(ReportText, MemoParts)
{
    // Splits into eight parts: literal, page +2, literal, page -1, page, field, unknown, literal.
    // Neighbouring brackets yield no empty literals between them.
    const auto parts = ParseMemo(QStringLiteral("第[[_RM_Page]+2]页[[_RM_Page]-1][_RM_Page][表.\"名 称\"][注]<u>x</u>[不闭合"));
    ASSERT_EQ(parts.size(), 8u);
    EXPECT_EQ(parts[0].kind, TMemoPart::Literal);
    EXPECT_EQ(parts[1].kind, TMemoPart::PageNumber);
    EXPECT_EQ(parts[1].pageOffset, 2);
    EXPECT_EQ(parts[3].pageOffset, -1);
    EXPECT_EQ(parts[4].kind, TMemoPart::PageNumber);
    EXPECT_EQ(parts[4].pageOffset, 0);
    EXPECT_EQ(parts[5].kind, TMemoPart::Field);
    EXPECT_EQ(parts[5].alias, "表");
    EXPECT_EQ(parts[5].field, "名 称");
    // A bracket that is neither a page number nor a field is kept as its own part, with its text
    // stored without the brackets.
    EXPECT_EQ(parts[6].kind, TMemoPart::Unknown);
    EXPECT_EQ(parts[6].text, "注");
    EXPECT_EQ(parts[7].kind, TMemoPart::Literal);
    // An unclosed bracket is plain text to the end. Underline tags pass through the memo parser
    // untouched; StripUnderlineTags handles them separately.
    EXPECT_EQ(parts[7].text, "<u>x</u>[不闭合");

    const TRichText rich = StripUnderlineTags(QStringLiteral("a<U>bc</u>d<u>e"));
    EXPECT_EQ(rich.text, "abcde");
    ASSERT_EQ(rich.underlines.size(), 2u);
    // Each pair is start and length in the text without tags: "bc" starts at 1 and is 2 long. Tags
    // match in either case, and one that is never closed runs to the end.
    EXPECT_EQ(rich.underlines[0], std::make_pair(1, 2));
    EXPECT_EQ(rich.underlines[1], std::make_pair(4, 1));
}
