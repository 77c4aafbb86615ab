#include "calc_express.h"

#include <gtest/gtest.h>

namespace {

struct EvalCase {
    const char* text;
    double expected;
};

void expectValues(std::initializer_list<EvalCase> cases)
{
    for (const EvalCase& c : cases) {
        double v = -12345;
        EXPECT_NO_THROW(v = TCalcExpress::Eval(QString::fromUtf8(c.text))) << c.text;
        EXPECT_DOUBLE_EQ(v, c.expected) << "\"" << c.text << "\"";
    }
}

}  // namespace

TEST(CalcExpress, PrecedenceBracketsAndNormalisation)
{
    expectValues({
        {"", 0},
        {"   ", 0},
        {"\t 1+2 \r\n", 3},
        {"1+2*3", 7},
        {"1 + 2 * 3", 7},
        {"(1+2)*3", 9},
        {"10/4", 2.5},
        {"10-4-3", 3},        // left to right
        {"24/4/3", 2},
        {"2*3^2", 18},        // power binds tighter than product
        {"+3", 3},
        {".5*2", 1},
        {"-3+5", 2},
        {"--5", 5},           // a number put in for a code brings its own sign
        {"2*-3", -6},
        {"1--2", 3},
        {"(1+2", 3},          // a missing closing bracket is accepted
        {"((2+3)*(4-1))/5", 3},
        {"12", 12},
        {"0.25", 0.25},
        {"1E3+1", 1001},
        {"1e3", 1000},
        {"2E-3", 0.002},
        {"2.5E+2", 250},
        {"0.5E-3", 0.0005},
        {"1E-400", 0},        // too small for a double: 0
        {"(2+3", 5},
    });
    // An underflowing literal written out in full is 0 as well.
    EXPECT_EQ(TCalcExpress::Eval(QStringLiteral("0.") + QString(330, QLatin1Char('0')) + QStringLiteral("1")), 0);
}

// Text that is not one whole expression is refused, naming the text, instead of meaning the
// part that could be read: "1,5" is not 1, "100*(2+" is not 200.
TEST(CalcExpress, TextThatIsNoWholeExpressionIsAnError)
{
    const char* texts[] = {
        "1,5", "1+abc", "inf", "nan", "100*(2+", "2+", "*3", "1.2.3", "3)", "(1+2))", "3A", "1 2", "2*X+3", "X+2",
        "2+X", "2+甲", "2E", "2E+", "2EX", "1+*2", "SQRT", "-", "()",
        "+.5",  // the plus goes after the leading-point test: a point cannot start a number
    };
    for (const char* t : texts) {
        try {
            const double v = TCalcExpress::Eval(QString::fromUtf8(t));
            ADD_FAILURE() << t << " gave " << v;
        } catch (const ECalcError& e) {
            EXPECT_TRUE(e.syntax()) << t;
            EXPECT_EQ(e.formula(), QString::fromUtf8(t));
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(t))) << t;
        }
    }
    // Arithmetic faults are no syntax errors.
    try {
        TCalcExpress::Eval("1/0");
        FAIL();
    } catch (const ECalcError& e) {
        EXPECT_FALSE(e.syntax());
    }
}

TEST(CalcExpress, Functions)
{
    expectValues({
        {"sqrt(16)+abs(0-3)", 7},
        {"sqrt(9)", 3},
        {"ABS(-3)", 3},
        {"SQR(3)", 9},
        {"SQRT(2)*SQRT(2)", 2},
        {"LOG(100)", 2},
        {"LN(EXP(2))", 2},
        {"EXP(0)", 1},
        {"SIN(0)+COS(0)", 1},
        {"ARCTAN(1)*4", 3.14159265358979323846},
        {"FACT(3.9)", 6},
        {"FACT(5)", 120},
        {"FACT(0)", 1},
        {"FACT(0-3)", 1},
        {"Fact(3)+1", 7},
        {"SQRT 16", 4},
        {"-SQR(2)", -4},
    });
}

TEST(CalcExpress, PowersKeepTheSignOfANegativeBaseUnderIntegerExponents)
{
    expectValues({
        {"2^3", 8},
        {"(-2)^3", -8},
        {"-2^3", -8},         // the sign belongs to the base
        {"(-2)^2", 4},
        {"-2^2", 4},
        {"(-2)^-1", -0.5},
        {"(-1.5)^2", 2.25},
        {"2^-1", 0.5},
        {"2^3^2", 64},        // left to right
        {"4^0.5", 2},
        {"0^2+5", 5},
        {"0^0", 0},
        {"3^0", 1},
    });
}

TEST(CalcExpress, ArithmeticFaultsThrow)
{
    const char* faults[] = {
        "1/0", "5/(2-2)", "0/0", "1/(0*3)",
        "SQRT(0-4)", "SQRT(-1)", "LN(0)", "LN(0-1)", "LOG(0)", "LOG(-10)",
        "(-8)^(1/3)", "(-2)^0.5", "-2^1.5",   // negative base, fractional exponent
        "0^(0-1)",                            // 0 to a negative power divides by zero
        "10^400", "EXP(1000)", "FACT(200)", "1E308*10", "SQR(1E200)", "1E999",
    };
    for (const char* f : faults)
        EXPECT_THROW(TCalcExpress::Eval(QString::fromUtf8(f)), ECalcError) << f;

    try {
        TCalcExpress::Eval("2+3/(1-1)");
        FAIL();
    } catch (const ECalcError& e) {
        EXPECT_EQ(e.formula(), "2+3/(1-1)");
        EXPECT_EQ(e.reason(), "除数为零");
        EXPECT_TRUE(e.message().contains("2+3/(1-1)"));
    }
    // Tiny results are not faults.
    EXPECT_DOUBLE_EQ(TCalcExpress::Eval("1E-999"), 0);
    EXPECT_DOUBLE_EQ(TCalcExpress::Eval("0/5"), 0);
}

// Brackets and function calls nest by recursion: a formula from a file may nest deeper than the
// stack holds, so the depth is limited and too deep a formula is the evaluator's own error.
TEST(CalcExpress, NestingDepthIsLimited)
{
    auto nested = [](const QString& open, int depth, const QString& inner, const QString& close) {
        return open.repeated(depth) + inner + close.repeated(depth);
    };
    // Ordinary depths still evaluate.
    EXPECT_DOUBLE_EQ(TCalcExpress::Eval(nested("(", 200, "2", ")")), 2);
    EXPECT_DOUBLE_EQ(TCalcExpress::Eval(nested("SQR(", 100, "1", ")")), 1);  // a call and a bracket each
    EXPECT_DOUBLE_EQ(TCalcExpress::Eval(nested("-(", 200, "3", ")")), 3);
    EXPECT_DOUBLE_EQ(TCalcExpress::Eval(nested("ABS", 200, "4", "")), 4);

    const QString deep[] = {
        nested("(", 100000, "1", ")"),
        nested("SQR(", 100000, "1", ")"),
        nested("sqrt(", 100000, "1", ")"),
        nested("ABS", 100000, "1", ""),
        nested("(SQR(", 50000, "1", "))"),
        nested("-(", 100000, "1", ")"),
        nested("1+(", 100000, "1", ")"),
        QStringLiteral("(").repeated(100000),  // unclosed brackets are accepted, but not this deep
    };
    for (const QString& f : deep) {
        try {
            TCalcExpress::Eval(f);
            ADD_FAILURE() << f.left(12).toStdString();
        } catch (const ECalcError& e) {
            EXPECT_EQ(e.reason(), QStringLiteral("计算式嵌套层数过多")) << f.left(12).toStdString();
        }
    }
}
