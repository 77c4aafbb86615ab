#include "project_data.h"
#include "project_window.h"
#include "test_support.h"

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
    };
    for (const auto& [amount, expected] : cases)
        EXPECT_EQ(RMCurrToBIGNum(amount), QString::fromUtf8(expected)) << amount;
}

TEST(CapitalNumerals, StatusText)
{
    EXPECT_EQ(TProjectData::TotalStatusText(0), QStringLiteral("工程总造价:0元 大写：零元整"));
    EXPECT_EQ(TProjectData::TotalStatusText(1234.56),
              QStringLiteral("工程总造价:1234.56元 大写：壹仟贰佰叁拾肆元伍角陆分"));
}
