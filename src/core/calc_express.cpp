#include "calc_express.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

ECalcError::ECalcError(const QString& formula, const QString& reason, bool syntax)
    : std::runtime_error(QStringLiteral("计算式“%1”计算出错：%2").arg(formula, reason).toStdString()),
      m_formula(formula),
      m_reason(reason),
      m_syntax(syntax)
{
}

namespace {

constexpr char16_t EndMark = 13;  // current character once the cursor is past the end

// Searched in this order, so SQRT is found before SQR.
const char* const StdFuncName[] = {"ABS", "SQRT", "SQR", "SIN", "COS", "ARCTAN", "LN", "LOG", "EXP", "FACT"};
enum Func { fABS, fSQRT, fSQR, fSIN, fCOS, fARCTAN, fLN, fLOG, fEXP, fFACT };

// Brackets and function calls nest by recursion; deeper than this a formula (perhaps read from a
// file) is refused before it can exhaust the stack. No formula the program writes comes near it.
constexpr int MaxNesting = 256;

bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }
bool isBlank(char16_t c) { return c == ' ' || c == '\t'; }

// One evaluation: the normalised text and its cursor. Each level keeps its value as a double;
// the arithmetic of one step is done in long double.
class Evaluator {
public:
    explicit Evaluator(const QString& original) : m_original(original)
    {
        // Trim blanks and control characters at both ends.
        int b = 0, e = original.size();
        while (b < e && original[b].unicode() <= ' ')
            ++b;
        while (e > b && original[e - 1].unicode() <= ' ')
            --e;
        QString f = original.mid(b, e - b);
        if (f.isEmpty())
            f = QStringLiteral("0");
        if (f.startsWith(QLatin1Char('.')))
            f.prepend(QLatin1Char('0'));
        if (f.startsWith(QLatin1Char('+')))
            f.remove(0, 1);
        for (QChar& c : f) {
            if (c.unicode() >= 'a' && c.unicode() <= 'z')
                c = QChar(c.unicode() - 'a' + 'A');
        }
        Formula = f;
    }

    double Eval()
    {
        ParseNext();
        const double r = add_subt();
        // Text left over (1,5 or 3A) would make the formula mean less than it says.
        if (CurrChar != EndMark)
            malformed(QStringLiteral("计算式不完整或含有无法识别的内容"));
        return r;
    }

private:
    [[noreturn]] void fail(const QString& reason) const { throw ECalcError(m_original, reason); }
    [[noreturn]] void malformed(const QString& reason) const { throw ECalcError(m_original, reason, true); }

    // A result that no double can hold is an overflow, never an infinity passed on.
    double store(long double v) const
    {
        const double d = double(v);
        if (std::isnan(d))
            fail(QStringLiteral("无效的运算"));
        if (std::isinf(d))
            fail(QStringLiteral("计算结果溢出"));
        return d;
    }

    void Advance()
    {
        ++Posn;
        CurrChar = Posn < Formula.size() ? Formula[Posn].unicode() : EndMark;
    }

    void ParseNext()
    {
        Advance();
        while (isBlank(CurrChar))
            Advance();
    }

    double add_subt()
    {
        double r = mult_DIV();
        while (CurrChar == '+' || CurrChar == '-') {
            const char16_t op = CurrChar;
            ParseNext();
            const double b = mult_DIV();
            r = store(op == '+' ? (long double)r + b : (long double)r - b);
        }
        return r;
    }

    double mult_DIV()
    {
        double r = Power();
        while (CurrChar == '*' || CurrChar == '/') {
            const char16_t op = CurrChar;
            ParseNext();
            const double b = Power();
            if (op == '*') {
                r = store((long double)r * b);
            } else {
                if (b == 0)
                    fail(QStringLiteral("除数为零"));
                r = store((long double)r / b);
            }
        }
        return r;
    }

    double Power()
    {
        double r = SignedOp();
        while (CurrChar == '^') {
            ParseNext();
            const double b = SignedOp();
            r = power(r, b);
        }
        return r;
    }

    double power(double a, double b) const
    {
        if (a == 0) {
            if (b < 0)
                fail(QStringLiteral("除数为零"));  // 0^-n is 1/0^n
            return 0;
        }
        // A negative base keeps its sign under an integer exponent ((-2)^3 = -8); a fractional
        // exponent has no real value there.
        if (a < 0 && std::trunc(b) != b)
            fail(QStringLiteral("负数不能开非整数次方"));
        return store(std::pow((long double)a, (long double)b));
    }

    // Minus signs before an operand: a number put in for a code may bring its own (-A with A
    // at -5 reads --5, which is 5).
    double SignedOp()
    {
        bool negative = false;
        while (CurrChar == '-') {
            negative = !negative;
            ParseNext();
        }
        const double r = UnsignedOp();
        return negative ? -r : r;
    }

    // Counts the operands open on the stack while one is being read.
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    };

    double UnsignedOp()
    {
        if (isDigit(CurrChar))
            return Number();
        const DepthGuard guard(m_depth);
        if (m_depth > MaxNesting)
            fail(QStringLiteral("计算式嵌套层数过多"));
        if (CurrChar == '(') {
            ParseNext();
            const double r = add_subt();
            if (CurrChar == ')')
                ParseNext();
            return r;
        }
        for (int f = 0; f < int(std::size(StdFuncName)); ++f) {
            const QLatin1String name(StdFuncName[f]);
            if (Formula.mid(Posn, name.size()) == name) {
                for (int i = 0; i < name.size(); ++i)
                    Advance();
                while (isBlank(CurrChar))
                    Advance();
                return Function(Func(f), UnsignedOp());
            }
        }
        // No operand where one must stand (1+abc, inf, 100*(2+): the formula is not whole.
        malformed(QStringLiteral("计算式不完整或含有无法识别的内容"));
    }

    double Function(Func f, double x) const
    {
        switch (f) {
        case fABS: return std::fabs(x);
        case fSQRT:
            if (x < 0)
                fail(QStringLiteral("负数不能开平方"));
            return store(std::sqrt((long double)x));
        case fSQR: return store((long double)x * x);
        case fSIN: return store(std::sin((long double)x));
        case fCOS: return store(std::cos((long double)x));
        case fARCTAN: return store(std::atan((long double)x));
        case fLN:
        case fLOG:
            if (x <= 0)
                fail(QStringLiteral("对数的真数必须大于零"));
            return store(f == fLN ? std::log((long double)x) : std::log((long double)x) / std::log(10.0L));
        case fEXP: return store(std::exp((long double)x));
        case fFACT: {
            const long double n = std::trunc((long double)x);
            long double r = 1;
            for (long double i = 2; i <= n; ++i) {
                r *= i;
                if (r > std::numeric_limits<double>::max())
                    fail(QStringLiteral("计算结果溢出"));
            }
            return double(r);
        }
        }
        return 0;
    }

    // Digits [. digits] [E any-one-character digits]; no blank is passed over inside it.
    double Number()
    {
        std::string text;
        auto take = [&] {
            text.push_back(CurrChar < 0x80 ? char(CurrChar) : '?');
            Advance();
        };
        while (isDigit(CurrChar))
            take();
        if (CurrChar == '.') {
            take();
            while (isDigit(CurrChar))
                take();
        }
        if (CurrChar == 'E') {
            take();
            if (CurrChar == '+' || CurrChar == '-')
                take();
            // A malformed exponent (2E, 2E+, 2EX) makes no number.
            if (!isDigit(CurrChar))
                malformed(QStringLiteral("数字格式不正确"));
            while (isDigit(CurrChar))
                take();
        }
        while (isBlank(CurrChar))
            ParseNext();
        double v = 0;
        const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
        if (res.ec == std::errc::invalid_argument || res.ptr != text.data() + text.size())
            malformed(QStringLiteral("数字格式不正确"));
        if (res.ec == std::errc::result_out_of_range) {
            // from_chars leaves v alone then: a number too small for a double reads as 0, one
            // too large is an overflow.
            if (decimalExponent(text) < 0)
                return 0;
            fail(QStringLiteral("计算结果溢出"));
        }
        return v;
    }

    // The power of ten of the first significant digit of a number text (digits, point, E and
    // exponent), near enough to tell an underflow from an overflow; 0 for a zero.
    static long long decimalExponent(const std::string& text)
    {
        const size_t e = text.find('E');
        const std::string mant = text.substr(0, e);
        long long exp = 0;
        if (e != std::string::npos) {
            // A huge exponent is clamped: only its sign and size matter here.
            const std::string digits = text.substr(e + 1);
            const bool neg = !digits.empty() && digits[0] == '-';
            for (char c : digits)
                if (c >= '0' && c <= '9' && exp < 1000000000LL)
                    exp = exp * 10 + (c - '0');
            if (neg)
                exp = -exp;
        }
        const size_t dot = mant.find('.');
        const std::string whole = mant.substr(0, dot);
        const size_t firstWhole = whole.find_first_not_of('0');
        if (firstWhole != std::string::npos)
            return exp + (long long)(whole.size() - firstWhole) - 1;
        if (dot == std::string::npos)
            return 0;
        const std::string frac = mant.substr(dot + 1);
        const size_t firstFrac = frac.find_first_not_of('0');
        if (firstFrac == std::string::npos)
            return 0;
        return exp - (long long)firstFrac - 1;
    }

    QString m_original;
    QString Formula;
    int Posn = -1;  // 0-based; -1 before the first character is read
    int m_depth = 0;  // operands being read, one per open bracket or function call
    char16_t CurrChar = EndMark;
};

}  // namespace

double TCalcExpress::Eval(const QString& Formula)
{
    const double r = Evaluator(Formula).Eval();
    return r == 0 ? 0.0 : r;  // no -0 for the callers' texts
}
