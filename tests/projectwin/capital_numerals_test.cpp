#include "project_data.h"
#include "project_window.h"
#include "test_support.h"

#include <limits>
#include <utility>
#include <vector>

TEST(CapitalNumerals, TableOfAmounts)
{
    const std::vector<std::pair<double, const char*>> cases = {
        {0, "零元整"},
        {0.5, "伍角"},
        {0.05, "伍分"},
        {0.55, "伍角伍分"},
        {1.05, "壹元零伍分"},
        {1.5, "壹元伍角整"},
        {10, "壹拾元整"},
        {100, "壹佰元整"},
        {1000, "壹仟元整"},
        {1000.5, "壹仟元零伍角整"},
        {1000.05, "壹仟元零伍分"},
        {1234.56, "壹仟贰佰叁拾肆元伍角陆分"},
        {10203.45, "壹万零贰佰零叁元肆角伍分"},
        {100000, "壹拾万元整"},
        {1000000, "壹佰万元整"},
        {100000000, "壹亿元整"},
        {1000000000000.0, "壹万亿元整"},
        {120000305.07, "壹亿贰仟万零叁佰零伍元零柒分"},
        // Rounded half away from zero to fen first.
        {2.675, "贰元陆角捌分"},
        // Amounts whose two-decimal form is whole yuan or nothing: written, never empty.
        {0.995, "壹元整"},
        {0.001, "零元整"},
        // Negative amounts carry 负.
        {-12.5, "负壹拾贰元伍角整"},
        {-0.05, "负伍分"},
        // Zeros across the groups, as the tidy rules of the amount write them.
        {101000, "壹拾万零壹仟元整"},
        {100100000.1, "壹亿零壹拾万元零壹角整"},
        {1000010000.01, "壹拾亿零壹万元零壹分"},
        {10001000100.1, "壹佰亿零壹佰万零壹佰元零壹角整"},
        {900000000009.9, "玖仟亿零玖元玖角整"},
        {1010101010.1, "壹拾亿零壹仟零壹拾万零壹仟零壹拾元零壹角整"},
        {3000000000000.5, "叁万亿元零伍角整"},
        {1020304050607.08, "壹万零贰佰零叁亿零肆佰零伍万零陆佰零柒元零捌分"},
        {99.999, "壹佰元整"},
    };
    for (const auto& [amount, expected] : cases)
        EXPECT_EQ(RMCurrToBIGNum(amount), QString::fromUtf8(expected)) << amount;
}

// To 10^13 a double holds every fen; beyond, amounts are written in whole yuan up to 10^16.
// Amounts no double holds to the yuan, infinities and NaN give no text at all.
TEST(CapitalNumerals, LargeAndNonFiniteAmounts)
{
    const std::vector<std::pair<double, const char*>> cases = {
        {9999999999999.99, "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
        {1e13, "壹拾万亿元整"},
        {1e13 + 0.5, "壹拾万亿零壹元整"},  // whole yuan, half away from zero
        {1e13 + 0.25, "壹拾万亿元整"},
        {10000100000000.0, "壹拾万零壹亿元整"},
        {10100000000000.0, "壹拾万零壹仟亿元整"},
        {1e15, "壹仟万亿元整"},
        {1234567890123456.0, "壹仟贰佰叁拾肆万伍仟陆佰柒拾捌亿玖仟零壹拾贰万叁仟肆佰伍拾陆元整"},
        {9999999999999998.0, "玖仟玖佰玖拾玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾捌元整"},
        {-1e15, "负壹仟万亿元整"},
        {1e16, ""},
        {1e17, ""},
        {-1e17, ""},
        {9.3e16, ""},
        {1e300, ""},
        {std::numeric_limits<double>::infinity(), ""},
        {-std::numeric_limits<double>::infinity(), ""},
        {std::numeric_limits<double>::quiet_NaN(), ""},
    };
    for (const auto& [amount, expected] : cases)
        EXPECT_EQ(RMCurrToBIGNum(amount), QString::fromUtf8(expected)) << amount;
}

TEST(CapitalNumerals, StatusText)
{
    EXPECT_EQ(TProjectData::TotalStatusText(0), QStringLiteral("工程总造价:0元 大写：零元整"));
    EXPECT_EQ(TProjectData::TotalStatusText(1234.56),
              QStringLiteral("工程总造价:1234.56元 大写：壹仟贰佰叁拾肆元伍角陆分"));
    // A total no capital numerals can write still gives the status line (the window opens).
    EXPECT_EQ(TProjectData::TotalStatusText(1e17), QStringLiteral("工程总造价:100000000000000000元 大写："));
    // From 1e13 the capitals are in whole yuan, and so is the number beside them.
    const struct {
        double total;
        const char* text;
    } whole[] = {
        {12345678901234.56, "工程总造价:12345678901235元 大写：壹拾贰万叁仟肆佰伍拾陆亿柒仟捌佰玖拾万零壹仟贰佰叁拾伍元整"},
        {1e13 + 0.5, "工程总造价:10000000000001元 大写：壹拾万亿零壹元整"},
        {9999999999999.99, "工程总造价:9999999999999.99元 大写：玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
    };
    for (const auto& w : whole)
        EXPECT_EQ(TProjectData::TotalStatusText(w.total).toStdString(), std::string(w.text)) << w.total;
    // In the places of the total: the amount and its capitals as shown.
    EXPECT_EQ(TProjectData::TotalStatusText(42142.7, 2), QStringLiteral("工程总造价:42142.70元 大写：肆万贰仟壹佰肆拾贰元柒角整"));
    EXPECT_EQ(TProjectData::TotalStatusText(1234.56, 0), QStringLiteral("工程总造价:1235元 大写：壹仟贰佰叁拾伍元整"));
    EXPECT_EQ(TProjectData::TotalStatusText(0, 2), QStringLiteral("工程总造价:0.00元 大写：零元整"));
}
