// Fee formulas of quota rows and bill composition rows.
//
// The fee table is the same for every row; only the numbers put in place of the variables
// differ. The literal algorithm (substitute, scan codes, evaluate the text, up to 20 passes) is
// kept in CalcOneFXb and used for every row when the table has a shape that the compiled form
// does not cover. Otherwise the table is resolved once symbolically (which item becomes known in
// which pass and what its final text is), each final text is compiled to a small stack program,
// and every row only runs those programs. The compiled form is checked against the evaluator on
// sample values before it is used.
//
// Why the two give the same numbers: a code is matched as a whole token with the same
// case-sensitive test and in the same pass order; each item is rounded before others use it, and
// a code stands for the value of its 15-digit text, as in the text; variables and constants are
// the values of their texts; every step is computed as the evaluator computes it (extended
// precision, stored as a double). Where the text reads differently from the arithmetic (a
// negative number after a minus sign, a division by zero, an overflow) the row's item is
// evaluated from its text. Tables the programs cannot express (codes of digits, variables glued
// to other characters, tabs, operators the parser does not take) use the text algorithm.

#include "calc_zj.h"

#include "calc_express.h"
#include "message_box.h"
#include "numfmt.h"
#include "price_sql.h"
#include "public_var.h"

#include <QHash>

#include <cmath>
#include <optional>

using pricecalc::Batch;
using pricecalc::given;
using pricecalc::keyValue;

namespace {


// Variables of a formula. The rates are divided by 100; the profit and tax rates enter as a
// bracketed quotient so that a formula dividing by them divides by the rate.
const QStringList& varNames()
{
    static const QStringList v = {
        "bp_gcl",     "bp_bz_rgf_dj", "bp_de_rg_dj", "bp_bz_clf_dj", "bp_de_cl_dj", "bp_bz_jx_dj", "bp_de_jx_dj",
        "bp_bz_sw_dj", "sp_fl_dj",    "sp_fl_yj",    "sp_fl_ye",     "sp_fl_wm",    "sp_fl_ls",    "sp_fl_sf",
        "sp_fl_zy",   "sp_fl_yh",     "sp_fl_gy",    "sp_fl_fs",     "sp_fl_xc",    "sp_fl_yl",    "sp_fl_sy",
        "sp_fl_yb",   "sp_fl_zf",     "sp_fl_gs",    "sp_fl_gffl",   "sp_fl_jb",    "sp_fl_yf",    "sp_fl_tq",
        "sp_fl_qn",   "sp_fl_cw",     "sp_fl_qgfl",  "sp_fl_lr",     "sp_fl_sj"};
    return v;
}
constexpr int kVarCount = 33;
constexpr int kRateFirst = 8;
constexpr int kVarLr = 31;
constexpr int kVarSj = 32;

// The fee-class columns behind sp_fl_dj ... sp_fl_qgfl, in variable order.
const QStringList& rateColumns()
{
    static const QStringList c = {"冬季施工", "雨季施工", "夜间施工", "安全施工", "临时设施", "施工辅助",
                                  "工地转移", "沿海施工", "高原施工", "风沙施工", "行车干扰", "养老保险",
                                  "失业保险", "医疗保险", "住房公积", "工伤保险", "规费",     "基本费用",
                                  "食品运输", "职工探亲", "职工取暖", "财务费用", "企业管理费"};
    return c;
}

// The value of a variable: a number, or a rate in percent written as "(rate/100)".
struct VarValue {
    double num = 0;
    bool pct = false;
    double val = 0;  // the value of the text, computed once
    QString text() const
    {
        return pct ? QStringLiteral("(") + numfmt::FloatToText(num) + QStringLiteral("/100)") : numfmt::FloatToText(num);
    }
    double value() const { return val; }
};
VarValue mk(double num, bool pct)
{
    const double r = num == 0 ? 0.0 : pricecalc::r15(num);
    // The evaluator divides the bracketed rate in extended precision and stores a double.
    return {num, pct, pct ? double((long double)r / 100) : r};
}
using VarValues = std::array<VarValue, kVarCount>;

QString asciiUpper(const QString& s)
{
    QString u = s;
    for (QChar& c : u)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return u;
}

QString columnOf(const QString& code, bool composition)
{
    static const QHash<QString, QString> quota = {
        {"JAGCF", "建安费"},   {"ZJF", "直接费"},       {"ZJGC", "工料机合计"},  {"RGF", "人工费"},
        {"CLF", "材料费"},     {"SW", "商混费"},        {"JXF", "机械费"},       {"QTGC", "其他工程费合计"},
        {"QTGCⅠ", "其他工程费1"}, {"QTGCⅡ", "其他工程费2"}, {"（四）", "定额直接工程费"}, {"JJF", "间接费"},
        {"SJ", "税金"},        {"DJF", "冬季施工"},     {"YJF", "雨季施工"},     {"YEF", "夜间施工"},
        {"GYF", "高原施工"},   {"FSF", "风沙施工"},     {"YHF", "沿海施工"},     {"XCF", "行车干扰"},
        {"WMF", "安全施工"},   {"LSF", "临时设施"},     {"SFF", "施工辅助"},     {"ZYF", "工地转移"},
        {"GFF", "规费"},       {"ZHDJ", "建安单价"},    {"YLF", "养老保险"},     {"SYF", "失业保险"},
        {"YBF", "医疗保险"},   {"ZFF", "住房公积"},     {"GSF", "工伤保险"},     {"QGF", "企业管理费"},
        {"JBF", "基本费用"},   {"YFF", "食品运输"},     {"TQF", "职工探亲"},     {"QNF", "职工取暖"},
        {"CWF", "财务费用"},   {"LR", "利润"}};
    static const QHash<QString, QString> comp = {{"JAGCF", "金额"}, {"LR", "利润"}, {"SJ", "税金"}};
    // The code column compares without regard to the case of Latin letters.
    return (composition ? comp : quota).value(asciiUpper(code));
}

bool isSeparator(QChar c)
{
    switch (c.unicode()) {
    case ' ': case '(': case ')': case '*': case '+': case '-': case '.': case '/': return true;
    default: return false;
    }
}

bool isDigits(const QString& s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

int placesFor(const TPriceGS& item, int len1, int len2)
{
    return item.字段名 == QStringLiteral("建安单价") ? len2 : len1;
}

void substituteVars(AryPriceGS& items, const VarValues& vals)
{
    const QStringList& names = varNames();
    for (TPriceGS& it : items) {
        it.计算式 = it.计算式org;
        it.Is_val = false;
        it.total = 0;
        if (!it.计算式.contains(QLatin1Char('_')))
            continue;
        for (int k = 0; k < kVarCount; ++k)
            if (it.计算式.contains(names[k]))
                it.计算式.replace(names[k], vals[size_t(k)].text());
    }
}

// While the fee formulas of many rows are evaluated, a formula that is no whole expression fails
// the same way on every row: it is shown for the first row only.
struct MalformedOnce {
    static inline int depth = 0;
    static inline bool shown = false;
    MalformedOnce()
    {
        if (depth++ == 0)
            shown = false;
    }
    ~MalformedOnce() { --depth; }
};

// Evaluates a resolved text: the value rounded, or 0 after the failing text was shown.
double evalText(const QString& text, int places)
{
    try {
        return pricecalc::roundFloat(TCalcExpress::Eval(text.trimmed()), places);
    } catch (const ECalcError& e) {
        if (e.syntax() && MalformedOnce::depth > 0) {
            if (MalformedOnce::shown)
                return 0;
            MalformedOnce::shown = true;
        }
        TMessageBox::ShowMessage(text);
        return 0;
    } catch (...) {
        TMessageBox::ShowMessage(text);
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Compiled form

struct Tok {
    enum Kind { Sep, Word, Var, Ref } kind;
    QChar sep;
    QString word;
    int index = -1;
};

struct Op {
    // NegSub: a minus sign directly before a variable or a code. Its number text may begin with
    // a minus of its own, and the evaluator reads such a double sign differently ("--5" is
    // -0 - 5), so a negative value there leaves the row to the literal text.
    enum Code { Const, Var, Ref, Neg, NegSub, Add, Sub, Mul, Div } code;
    double c = 0;
    int index = -1;
};

class Parser {
public:
    explicit Parser(const std::vector<Tok>& toks) : t(toks) {}
    // False when the text holds anything the stack program does not reproduce exactly.
    bool compile(std::vector<Op>& out)
    {
        skipBlanks();
        if (pos >= t.size()) {  // an empty text evaluates to 0
            out.push_back({Op::Const, 0, -1});
            return true;
        }
        if (t[pos].kind == Tok::Sep && (t[pos].sep == QLatin1Char('+') || t[pos].sep == QLatin1Char('.')))
            return false;
        if (!expr(out))
            return false;
        skipBlanks();
        return pos >= t.size();
    }

private:
    static constexpr int kMaxDepth = 64;
    const std::vector<Tok>& t;
    size_t pos = 0;
    int depth = 0;  // brackets open around the cursor
    void skipBlanks()
    {
        while (pos < t.size() && t[pos].kind == Tok::Sep && t[pos].sep == QLatin1Char(' '))
            ++pos;
    }
    bool isSep(char c)
    {
        return pos < t.size() && t[pos].kind == Tok::Sep && t[pos].sep == QLatin1Char(c);
    }
    bool expr(std::vector<Op>& out) { return chain(out, '+', Op::Add, '-', Op::Sub, &Parser::term); }
    bool term(std::vector<Op>& out) { return chain(out, '*', Op::Mul, '/', Op::Div, &Parser::signedOp); }
    // One level of left-associative operators: operands read by `next`, joined by `first` or
    // `second`.
    bool chain(std::vector<Op>& out, char first, Op::Code firstCode, char second, Op::Code secondCode,
               bool (Parser::*next)(std::vector<Op>&))
    {
        if (!(this->*next)(out))
            return false;
        for (;;) {
            skipBlanks();
            if (isSep(first) || isSep(second)) {
                const bool isFirst = isSep(first);
                ++pos;
                if (!(this->*next)(out))
                    return false;
                out.push_back({isFirst ? firstCode : secondCode, 0, -1});
            } else {
                return true;
            }
        }
    }
    bool signedOp(std::vector<Op>& out)
    {
        skipBlanks();
        if (isSep('-')) {
            ++pos;
            skipBlanks();
            // "--x" reads an empty operand in the evaluator; leave such texts to it.
            if (isSep('-') || isSep('+'))
                return false;
            const bool substituted = pos < t.size() && (t[pos].kind == Tok::Var || t[pos].kind == Tok::Ref);
            if (!operand(out))
                return false;
            out.push_back({substituted ? Op::NegSub : Op::Neg, 0, -1});
            return true;
        }
        return operand(out);
    }
    bool operand(std::vector<Op>& out)
    {
        skipBlanks();
        if (pos >= t.size())
            return false;
        const Tok& k = t[pos];
        if (k.kind == Tok::Var || k.kind == Tok::Ref) {
            out.push_back({k.kind == Tok::Var ? Op::Var : Op::Ref, 0, k.index});
            ++pos;
            return true;
        }
        if (k.kind == Tok::Word) {
            if (!isDigits(k.word))
                return false;
            QString num = k.word;
            ++pos;
            if (isSep('.')) {
                ++pos;
                num += QLatin1Char('.');
                if (pos < t.size() && t[pos].kind == Tok::Word) {
                    if (!isDigits(t[pos].word))
                        return false;
                    num += t[pos].word;
                    ++pos;
                }
            }
            bool ok = false;
            const double v = numfmt::TextToFloat(num, &ok);
            if (!ok)
                return false;
            out.push_back({Op::Const, v, -1});
            return true;
        }
        if (isSep('(')) {
            // Brackets nest by recursion: a text nested deeper than any real formula is left to
            // the evaluator, which refuses it with its own error.
            if (++depth > kMaxDepth)
                return false;
            ++pos;
            if (!expr(out))
                return false;
            --depth;
            skipBlanks();
            if (!isSep(')'))
                return false;
            ++pos;
            return true;
        }
        return false;
    }
};

// Runs a program; false where the literal text must decide: a division by zero or a result no
// double holds (the evaluator raises there) and a negative value after a minus sign. Each step
// is computed as the evaluator computes it, in extended precision stored back to a double, so
// that the two never differ in the last bit.
bool runProgram(const std::vector<Op>& prog, const double* vars, const double* refs, double& result)
{
    double stack[64];
    int sp = 0;
    auto store = [&](long double v) {
        stack[sp - 1] = double(v);
        return std::isfinite(stack[sp - 1]);
    };
    for (const Op& op : prog) {
        switch (op.code) {
        case Op::Const: stack[sp++] = op.c; break;
        case Op::Var: stack[sp++] = vars[op.index]; break;
        case Op::Ref: stack[sp++] = refs[op.index]; break;
        case Op::NegSub:
            if (stack[sp - 1] < 0)
                return false;
            stack[sp - 1] = -stack[sp - 1];
            break;
        case Op::Neg: stack[sp - 1] = -stack[sp - 1]; break;
        case Op::Add: --sp; if (!store((long double)stack[sp - 1] + stack[sp])) return false; break;
        case Op::Sub: --sp; if (!store((long double)stack[sp - 1] - stack[sp])) return false; break;
        case Op::Mul: --sp; if (!store((long double)stack[sp - 1] * stack[sp])) return false; break;
        case Op::Div:
            --sp;
            if (stack[sp] == 0)
                return false;
            if (!store((long double)stack[sp - 1] / stack[sp]))
                return false;
            break;
        }
    }
    result = stack[0];
    return std::isfinite(result);
}

int stackDepth(const std::vector<Op>& prog)
{
    int sp = 0, max = 0;
    for (const Op& op : prog) {
        if (op.code == Op::Const || op.code == Op::Var || op.code == Op::Ref)
            ++sp;
        else if (op.code != Op::Neg && op.code != Op::NegSub)
            --sp;
        max = std::max(max, sp);
    }
    return max;
}

// A value as the text that replaces a code reads back (15 significant digits). A value rounded
// to `places` with fewer than 15 digits in all reads back as itself; any other goes through the
// text's digits.
double refValue(double total, int places)
{
    static const double pow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double a = std::fabs(total);
    if (a == 0)
        return 0;
    if (places >= 0 && places <= 15 && a >= 1e-4 && a * pow10[places] < 1e14)
        return total;
    return pricecalc::r15(total);
}

// The values of the variables as the programs read them.
void numbersOf(const VarValues& vals, double* vars)
{
    for (int k = 0; k < kVarCount; ++k)
        vars[k] = vals[size_t(k)].value();
}

class CompiledFees {
public:
    // Returns nullopt when the table must be evaluated by the literal algorithm.
    static std::optional<CompiledFees> build(const AryPriceGS& items, int len1, int len2)
    {
        CompiledFees cf;
        const int n = int(items.size());
        cf.m_places.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            cf.m_places[size_t(i)] = placesFor(items[size_t(i)], len1, len2);
            // A code made of digits could meet the digits of a substituted number.
            if (!items[size_t(i)].daihao.isEmpty() && isDigits(items[size_t(i)].daihao))
                return std::nullopt;
        }
        // Tokens after the variables are replaced.
        std::vector<std::vector<Tok>> toks(static_cast<size_t>(n));
        const QStringList& names = varNames();
        for (int i = 0; i < n; ++i) {
            const QString& f = items[size_t(i)].计算式org;
            // Tabs and line breaks are left to the literal algorithm and its character test.
            for (QChar c : f)
                if (c.isSpace() && c != QLatin1Char(' '))
                    return std::nullopt;
            QString word;
            auto flush = [&]() {
                if (!word.isEmpty())
                    toks[size_t(i)].push_back({Tok::Word, QChar(), word, -1});
                word.clear();
            };
            for (int p = 0; p < f.size();) {
                int var = -1;
                if (f[p] == QLatin1Char('b') || f[p] == QLatin1Char('s')) {
                    for (int k = 0; k < kVarCount; ++k)
                        if (f.mid(p, names[k].size()) == names[k]) {
                            var = k;
                            break;
                        }
                }
                if (var >= 0) {
                    // The number must stand on its own: a variable glued to other letters or
                    // digits would merge with them.
                    const int after = p + int(names[var].size());
                    if (!word.isEmpty() || (after < f.size() && !isSeparator(f[after])))
                        return std::nullopt;
                    toks[size_t(i)].push_back({Tok::Var, QChar(), QString(), var});
                    p = after;
                    continue;
                }
                if (isSeparator(f[p])) {
                    flush();
                    toks[size_t(i)].push_back({Tok::Sep, f[p], QString(), -1});
                } else {
                    word += f[p];
                }
                ++p;
            }
            flush();
        }
        // Resolve the references pass by pass, as the literal algorithm does.
        std::vector<bool> known(size_t(n), false);
        for (int pass = 0; pass < 20; ++pass) {
            if (std::all_of(known.begin(), known.end(), [](bool b) { return b; }))
                break;
            for (int i = 0; i < n; ++i) {
                if (known[size_t(i)])
                    continue;
                bool allNumbers = true;
                for (Tok& k : toks[size_t(i)]) {
                    if (k.kind != Tok::Word)
                        continue;
                    for (int j = 0; j < n; ++j)
                        if (known[size_t(j)] && items[size_t(j)].daihao == k.word) {
                            k.kind = Tok::Ref;
                            k.index = j;
                            break;
                        }
                    if (k.kind == Tok::Word && !isDigits(k.word))
                        allNumbers = false;
                }
                if (allNumbers) {
                    known[size_t(i)] = true;
                    cf.m_order.push_back(i);
                }
            }
        }
        cf.m_programs.resize(size_t(n));
        cf.m_tokens = toks;
        for (int i : cf.m_order) {
            Parser parser(toks[size_t(i)]);
            if (!parser.compile(cf.m_programs[size_t(i)]) || stackDepth(cf.m_programs[size_t(i)]) > 60)
                return std::nullopt;
        }
        if (!cf.selfCheck())
            return std::nullopt;
        return cf;
    }

    // Totals of all items for one row; unknown items stay 0.
    void evaluate(const VarValues& vals, std::vector<double>& totals) const
    {
        double vars[kVarCount];
        numbersOf(vals, vars);
        totals.assign(m_places.size(), 0.0);
        std::vector<double>& refs = m_refs;
        refs.assign(m_places.size(), 0.0);
        for (int i : m_order) {
            double v = 0;
            if (runProgram(m_programs[size_t(i)], vars, refs.data(), v)) {
                totals[size_t(i)] = pricecalc::roundFloat(v, m_places[size_t(i)]);
            } else {
                // Division by zero or overflow: the evaluator shows the text and the item stays 0.
                totals[size_t(i)] = evalText(textOf(i, vals, totals), m_places[size_t(i)]);
            }
            refs[size_t(i)] = refValue(totals[size_t(i)], m_places[size_t(i)]);
        }
    }

private:
    std::vector<int> m_places;
    std::vector<int> m_order;
    std::vector<std::vector<Op>> m_programs;
    std::vector<std::vector<Tok>> m_tokens;
    mutable std::vector<double> m_refs;  // scratch of evaluate()

    QString textOf(int i, const VarValues& vals, const std::vector<double>& totals) const
    {
        QString s;
        for (const Tok& k : m_tokens[size_t(i)]) {
            switch (k.kind) {
            case Tok::Sep: s += k.sep; break;
            case Tok::Word: s += k.word; break;
            case Tok::Var: s += vals[size_t(k.index)].text(); break;
            case Tok::Ref: s += numfmt::FloatToText(totals[size_t(k.index)]); break;
            }
        }
        return s;
    }

    // The programs must give what the evaluator gives on the same texts.
    bool selfCheck() const
    {
        VarValues vals;
        for (int k = 0; k < kVarCount; ++k) {
            vals[size_t(k)] = mk(1.375 + 0.25 * k, k == kVarLr || k == kVarSj);
        }
        double vars[kVarCount];
        numbersOf(vals, vars);
        std::vector<double> totals(m_places.size(), 0.0);
        for (size_t i = 0; i < totals.size(); ++i)
            totals[i] = 2.625 + 0.5 * double(i);
        std::vector<double> refs = totals;
        for (int i : m_order) {
            double v = 0;
            const bool ok = runProgram(m_programs[size_t(i)], vars, refs.data(), v);
            double e = 0;
            try {
                e = TCalcExpress::Eval(textOf(i, vals, totals).trimmed());
            } catch (...) {
                return false;
            }
            if (!ok || v != e)
                return false;
        }
        return true;
    }
};

// Per fee class: its rate values (/100) by variable index; missing classes are absent.
using RateMap = QHash<qlonglong, std::array<VarValue, 23>>;

RateMap loadRates(db::Connection& conn, const QVariant& pc)
{
    RateMap m;
    QString cols;
    for (const QString& c : rateColumns())
        cols += QStringLiteral(",ifnull(") + c + QStringLiteral(",0)/100");
    db::Statement st = conn.prepare(QStringLiteral("select 费率编号") + cols +
                                    QStringLiteral(" from 费率主表 where project_code=?"));
    st.bindAll({pc});
    while (st.step()) {
        std::array<VarValue, 23> r{};
        for (int k = 0; k < 23; ++k)
            r[size_t(k)] = mk(st.value(1 + k).toDouble(), false);
        m.insert(st.value(0).toLongLong(), r);
    }
    return m;
}

double num(const QVariant& v) { return db::toNumber(v); }

// The columns written for a row, each from the last item that names it.
struct ColumnPlan {
    QStringList columns;
    std::vector<int> itemOf;
};

ColumnPlan planColumns(const AryPriceGS& items)
{
    ColumnPlan p;
    for (int i = 0; i < int(items.size()); ++i) {
        const QString& c = items[size_t(i)].字段名;
        if (c.isEmpty())
            continue;
        const int at = int(p.columns.indexOf(c));
        if (at >= 0) {
            p.itemOf[size_t(at)] = i;
        } else {
            p.columns << c;
            p.itemOf.push_back(i);
        }
    }
    return p;
}

// Evaluates the fee table for one row, through the compiled form or the literal algorithm.
void evaluateRow(AryPriceGS& items, const std::optional<CompiledFees>& cf, const VarValues& vals, int len1,
                 int len2, std::vector<double>& totals)
{
    if (cf) {
        cf->evaluate(vals, totals);
        return;
    }
    substituteVars(items, vals);
    TcalcZJ::CalcOneFXb(items, len1, len2);
    totals.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        totals[i] = items[i].Is_val ? items[i].total : 0.0;
}

void fillRates(VarValues& vals, const std::array<VarValue, 23>& rates)
{
    std::copy(rates.begin(), rates.end(), vals.begin() + kRateFirst);
}

// The condition that limits a run to one row when both keys are given (their values appended to
// params), or an empty text for all rows of the project.
QString rowFilter(const QString& itemCode, const QString& id, QVariantList& params)
{
    if (!given(itemCode) || !given(id))
        return {};
    params << keyValue(itemCode) << keyValue(id);
    return QStringLiteral(" and item_code=? and ID=?");
}

// rowFilter's condition on the table read under alias.
QString aliasedFilter(const QString& filter, const QString& alias)
{
    return QString(filter)
        .replace(QStringLiteral(" and item_code"), QStringLiteral(" and ") + alias + QStringLiteral(".item_code"))
        .replace(QStringLiteral(" and ID"), QStringLiteral(" and ") + alias + QStringLiteral(".ID"));
}

// ",alias.column" for every column, to read the old values along.
QString aliasedColumns(const QStringList& columns, const QString& alias)
{
    QString s;
    for (const QString& c : columns)
        s += QStringLiteral(",") + alias + QStringLiteral(".") + c;
    return s;
}

// What a TFeeTableHold keeps for its connection: the fee table and the rates as read, by project
// and by kind of row.
struct HeldFeeTable {
    AryPriceGS items;
    RateMap rates;
};
struct FeeTableHolding {
    int holds = 0;
    QHash<QString, HeldFeeTable> kept;
};

QHash<sqlite3*, FeeTableHolding>& feeTableHoldings()
{
    static QHash<sqlite3*, FeeTableHolding> h;
    return h;
}

// The fee table and the rates of the project; false after the failure was told.
bool loadFeeTable(db::Connection& conn, const QString& projectCode, bool forCompositionRows, AryPriceGS& items,
                  RateMap& rates)
{
    auto holding = feeTableHoldings().find(conn.handle());
    const QString key = projectCode + (forCompositionRows ? QStringLiteral("|1") : QStringLiteral("|0"));
    if (holding != feeTableHoldings().end()) {
        const auto kept = holding->kept.constFind(key);
        if (kept != holding->kept.constEnd()) {
            items = kept->items;
            rates = kept->rates;
            return true;
        }
    }
    try {
        items = TcalcZJ::LoadFeeItems(conn, projectCode, forCompositionRows);
        rates = loadRates(conn, keyValue(projectCode));
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("读取取费程序"), e);
        return false;
    }
    if (holding != feeTableHoldings().end())
        holding->kept.insert(key, {items, rates});
    return true;
}

// The compiled form of the table, unless the text algorithm is forced or must be used.
std::optional<CompiledFees> compiledFees(const AryPriceGS& items, int len1, int len2)
{
    if (TcalcZJ::forceTextFormulas())
        return std::nullopt;
    // The compiled form of the last table is kept: a recalculation of one quota would otherwise
    // compile the whole table again.
    static QStringList lastKey;
    static std::optional<CompiledFees> last;
    QStringList key{QString::number(len1), QString::number(len2)};
    for (const TPriceGS& it : items)
        key << it.daihao << it.计算式org << it.字段名;
    if (key != lastKey) {
        last = CompiledFees::build(items, len1, len2);
        lastKey = key;
    }
    return last;
}

}  // namespace

bool TcalcZJ::CanCompileFormulas(const AryPriceGS& items, int LEN_DE_各项费用, int LEN_DE_建安单价)
{
    return CompiledFees::build(items, LEN_DE_各项费用, LEN_DE_建安单价).has_value();
}

bool& TcalcZJ::forceTextFormulas()
{
    static bool force = false;
    return force;
}

QString TcalcZJ::GetDaihaoVal(const AryPriceGS& price, const QString& Fdai)
{
    for (const TPriceGS& it : price)
        if (it.Is_val && it.daihao == Fdai)
            return numfmt::FloatToText(it.total);
    return Fdai;
}

void TcalcZJ::CalcOneFXb(AryPriceGS& price, int LEN_DE_各项费用, int LEN_DE_建安单价)
{
    for (int pass = 0; pass < 20; ++pass) {
        if (std::all_of(price.begin(), price.end(), [](const TPriceGS& p) { return p.Is_val; }))
            break;
        for (TPriceGS& it : price) {
            if (it.Is_val)
                continue;
            QString out, token;
            for (QChar c : it.计算式) {
                if (isSeparator(c)) {
                    if (!token.isEmpty())
                        out += GetDaihaoVal(price, token);
                    out += c;
                    token.clear();
                } else {
                    token += c;
                }
            }
            if (!token.isEmpty())
                out += GetDaihaoVal(price, token);
            it.计算式 = out;
            if (TPublicVar::IsExp(out)) {
                it.Is_val = true;
                it.total = evalText(out, placesFor(it, LEN_DE_各项费用, LEN_DE_建安单价));
            }
        }
    }
}

AryPriceGS TcalcZJ::LoadFeeItems(db::Connection& conn, const QString& project_code, bool forCompositionRows)
{
    AryPriceGS items;
    db::DataSet ds = conn.query(
        QStringLiteral("select 代号,计算表达式 from 取费公式表 where project_code=? order  by order_id"),
        {keyValue(project_code)});
    for (int r = 0; r < ds.rowCount(); ++r) {
        TPriceGS g;
        g.daihao = ds.text(r, QStringLiteral("代号"));
        g.计算式org = ds.text(r, QStringLiteral("计算表达式")).trimmed();
        g.计算式 = g.计算式org;
        g.字段名 = columnOf(g.daihao, forCompositionRows);
        items.push_back(g);
    }
    return items;
}

namespace {

QHash<sqlite3*, TQuotaCarry*>& carriers()
{
    static QHash<sqlite3*, TQuotaCarry*> c;
    return c;
}

}  // namespace

TFeeTableHold::TFeeTableHold(db::Connection& conn) : m_conn(conn) { ++feeTableHoldings()[conn.handle()].holds; }

TFeeTableHold::~TFeeTableHold()
{
    auto holding = feeTableHoldings().find(m_conn.handle());
    if (holding != feeTableHoldings().end() && --holding->holds <= 0)
        feeTableHoldings().erase(holding);
}

TQuotaCarry::TQuotaCarry(db::Connection& conn) : m_conn(conn)
{
    carriers().insert(conn.handle(), this);
}

TQuotaCarry::~TQuotaCarry()
{
    carriers().remove(m_conn.handle());
    try {
        flush();
    } catch (...) {
    }
}

TQuotaCarry* TQuotaCarry::active(db::Connection& conn) { return carriers().value(conn.handle(), nullptr); }

void TQuotaCarry::carryUnitPrices(qint64 rowid, const double unit[4])
{
    Row& r = m_rows[rowid];
    r.hasUnit = true;
    std::copy(unit, unit + 4, r.unit);
}

bool TQuotaCarry::take(qint64 rowid, Row& out)
{
    auto it = m_rows.find(rowid);
    if (it == m_rows.end())
        return false;
    out = it.value();
    m_rows.erase(it);
    return true;
}

void TQuotaCarry::flush()
{
    if (m_rows.isEmpty())
        return;
    Batch batch(m_conn, QStringLiteral("计算定额取费"));
    const QString qtySql = QStringLiteral("update 清单定额表 set 工程量=? where rowid=?");
    const QString unitSql = QStringLiteral("update 清单定额表 set 人工单价=?,材料单价=?,机械单价=?,商混单价=? where rowid=?");
    const QString bothSql =
        QStringLiteral("update 清单定额表 set 工程量=?,人工单价=?,材料单价=?,机械单价=?,商混单价=? where rowid=?");
    db::Statement* const qtySt = batch.prepared(qtySql);
    db::Statement* const unitSt = batch.prepared(unitSql);
    db::Statement* const bothSt = batch.prepared(bothSql);
    QVariantList key{QVariant()};
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        const Row& r = it.value();
        double v[5];
        int n = 0;
        if (r.hasQty)
            v[n++] = r.qty;
        if (r.hasUnit)
            for (double u : r.unit)
                v[n++] = u;
        key[0] = it.key();
        batch.run(r.hasQty && r.hasUnit ? bothSt : r.hasQty ? qtySt : unitSt, v, n, key);
    }
    m_rows.clear();
}

void TcalcZJ::CalcitemFXB_JXgongshi(db::Connection& conn, int LEN_DE_各项费用, int LEN_DE_建安单价, double lr,
                                    double sj, const QString& project_code, const QString& ITEM_CODE,
                                    const QString& ID)
{
    const int len1 = LEN_DE_各项费用, len2 = LEN_DE_建安单价;
    const QVariant pc = keyValue(project_code);
    QVariantList sp{pc};
    const QString w = rowFilter(ITEM_CODE, ID, sp);
    // A scope of quotas (TQuotaScope) in place of the whole project.
    const bool scoped = w.isEmpty() && TQuotaScope::active(conn);
    const MalformedOnce once;
    TFailureScope failures;
    Batch batch(conn, QStringLiteral("计算定额取费"));
    // Quota rows without quantity have no fees. A whole project's rows are found in table order:
    // through the key's index each row would be fetched apart only to find its quantity is not 0.
    // A scope's rows are read below anyway: those without quantity are told there.
    const QString zeroFees = QStringLiteral(
        "update 清单定额表%1 set 人工费=0,材料费=0,机械费=0,商混费=0,综合单价=0,建安单价=0,建安费=0,冬季施工=0,"
        "雨季施工=0,夜间施工=0,安全施工=0,临时设施=0,施工辅助=0,工地转移=0,沿海施工=0,其他工程费1=0,高原施工=0,"
        "风沙施工=0,行车干扰=0,其他工程费2=0,养老保险=0,失业保险=0,医疗保险=0,住房公积=0,工伤保险=0,规费=0,"
        "基本费用=0,食品运输=0,职工探亲=0,职工取暖=0,财务费用=0,企业管理费=0,利润=0,税金=0 where ");
    if (!scoped)
        batch.exec(zeroFees.arg(w.isEmpty() ? QStringLiteral(" not indexed") : QString()) +
                       QStringLiteral("project_code=? and 工程量=0") + w,
                   sp);
    std::vector<qint64> scopedZero;

    AryPriceGS items;
    RateMap rates;
    if (!loadFeeTable(conn, project_code, false, items, rates)) {
        if (scoped)
            batch.exec(zeroFees.arg(QString()) + QStringLiteral("project_code=? and 工程量=0") +
                           TQuotaScope::quotaCondition(),
                       sp);
        return;
    }
    const ColumnPlan plan = planColumns(items);
    const std::optional<CompiledFees> cf = compiledFees(items, len1, len2);

    // Old values are read along so that an unchanged quota is not written again.
    const QString old = aliasedColumns(plan.columns, QStringLiteral("c"));
    const int jagcf = int(plan.columns.indexOf(QStringLiteral("建安费")));
    // The bills' quantities are read apart (a quota row without its bill is left out, as a join
    // would leave it): looking each bill up from the quota rows costs more than the rest.
    QHash<qint64, double> billQty;
    {
        QVariantList bp{pc};
        QString bsql = QStringLiteral("select item_code,工程量 from 项目清单表 where project_code=?");
        if (!w.isEmpty()) {
            bsql += QStringLiteral(" and item_code=?");
            bp << keyValue(ITEM_CODE);
        } else if (scoped) {
            bsql += TQuotaScope::billCondition();
        }
        try {
            db::Statement st = conn.prepare(bsql);
            st.bindAll(bp);
            while (st.step())
                billQty.insert(st.int64(0), st.isNull(1) ? 0.0 : st.real(1));
        } catch (const db::Error& e) {
            TPublicVar::ShowFailed(QStringLiteral("计算定额取费"), e, bsql, bp);
            return;
        }
    }
    // Columns 8 and 11 are placeholders, so that the stored fee columns start at 12 as the loop
    // below reads them.
    // A scope's rows are read with and without quantity, also those without their fee class
    // (the last column tells which have it).
    const QString sql =
        QStringLiteral("select c.item_code,c.id,c.工程量,c.人工单价,c.材料单价,c.机械单价,c.商混单价,c.取费编号,"
                       "0,c.建安费,c.综合单价,0") +
        old + QStringLiteral(",c.rowid") +
        (scoped ? QStringLiteral(",f.费率编号 is not null from 清单定额表 c left join")
         : w.isEmpty() ? QStringLiteral(" from 清单定额表 c not indexed inner join")
                       : QStringLiteral(" from 清单定额表 c inner join")) +
        QStringLiteral(" 费率主表 f on (c.project_code=f.project_code and c.取费编号=f.费率编号) where c.project_code=?") +
        (scoped ? TQuotaScope::quotaCondition(QStringLiteral("c.")) : QStringLiteral(" and c.工程量<>0") + aliasedFilter(w, QStringLiteral("c")));
    // Whether a stored 综合单价 is what the update below stores for 建安费 and the bill quantity
    // q: the statement rounds with calc_round, the program's own rounding.
    auto sameUnitPrice = [len1](double stored, double ja, double q) {
        if (q == 0)
            return stored == ja;
        return stored == pricecalc::roundFloat(ja / q, len1);
    };

    // One statement per quota: the fee columns, then the composite unit price from the 建安费
    // just written.
    QString upd = QStringLiteral("update 清单定额表 set ");
    for (const QString& c : plan.columns)
        upd += c + QStringLiteral("=?,");
    if (jagcf >= 0)
        upd += QStringLiteral("综合单价=case when ?<>0 then calc_round(?/?,%1) else ? end").arg(len1);
    else
        upd += QStringLiteral("综合单价=case when ?<>0 then calc_round(建安费/?,%1) else 建安费 end").arg(len1);
    // The row as the read below found it: by its row number, without a search of the key.
    upd += QStringLiteral(" where rowid=?");
    db::Statement* updSt = nullptr;
    // A quota row whose quantity or unit prices the recalculation carries here gets them in the
    // same statement.
    TQuotaCarry* carry = w.isEmpty() ? TQuotaCarry::active(conn) : nullptr;
    const QString updCarried = QString(upd).replace(
        QStringLiteral("update 清单定额表 set "),
        QStringLiteral("update 清单定额表 set 工程量=?,人工单价=?,材料单价=?,机械单价=?,商混单价=?,"));
    db::Statement* updCarriedSt = nullptr;
    TQuotaCarry::Row carried;

    VarValues vals;
    std::vector<double> totals, numbers;
    QVariantList rowKey{QVariant()};
    try {
        db::Statement st = conn.prepare(sql);
        st.bindAll(sp);
        const int firstOld = 12;
        const VarValue lrValue = mk(lr, true), sjValue = mk(sj, true), zeroRate = mk(0.0, true);
        // NULL reads as 0.
        auto numAt = [&](int i) { return st.real(i); };
        const int rowidAt = firstOld + int(plan.columns.size());
        while (st.step()) {
            if (scoped) {
                // As the conditions 工程量=0 and 工程量<>0 take the stored value.
                const db::Statement::Type qt = st.type(2);
                const bool number = qt == db::Statement::Type::Integer || qt == db::Statement::Type::Real;
                if (number && st.real(2) == 0) {
                    scopedZero.push_back(st.int64(rowidAt));
                    continue;
                }
                if (qt == db::Statement::Type::Null || st.int64(rowidAt + 1) == 0)
                    continue;
            }
            const qlonglong cls = st.int64(7);
            auto rit = rates.constFind(cls);
            if (rit == rates.constEnd())
                continue;
            const auto bill = billQty.constFind(st.int64(0));
            if (bill == billQty.constEnd())
                continue;
            const bool hasCarried = carry && carry->take(st.int64(rowidAt), carried);
            double quantity = numAt(2), unit[4] = {numAt(3), numAt(4), numAt(5), numAt(6)};
            if (hasCarried) {
                if (carried.hasQty)
                    quantity = carried.qty;
                if (carried.hasUnit)
                    std::copy(carried.unit, carried.unit + 4, unit);
                else
                    carried.hasUnit = true;  // written back as they stand
                if (!carried.hasQty)
                    carried.qty = quantity;
                std::copy(unit, unit + 4, carried.unit);
            }
            vals[0] = mk(quantity, false);
            vals[1] = vals[2] = mk(unit[0], false);
            vals[3] = vals[4] = mk(unit[1], false);
            vals[5] = vals[6] = mk(unit[2], false);
            vals[7] = mk(unit[3], false);
            fillRates(vals, rit.value());
            const bool zeroClass = cls == 16;
            vals[kVarLr] = zeroClass ? zeroRate : lrValue;
            vals[kVarSj] = zeroClass ? zeroRate : sjValue;
            evaluateRow(items, cf, vals, len1, len2, totals);

            const double q = bill.value();
            bool changed = false;
            for (int k = 0; k < plan.columns.size() && !changed; ++k) {
                // A stored NULL reads as 0: only a 0 needs the second look.
                const double v = totals[size_t(plan.itemOf[size_t(k)])];
                if (st.real(firstOld + k) != v || (v == 0 && st.isNull(firstOld + k)))
                    changed = true;
            }
            if (!changed && (st.isNull(10) || st.isNull(9) || !sameUnitPrice(st.real(10), st.real(9), q)))
                changed = true;
            if (!changed && !hasCarried)
                continue;
            numbers.clear();
            if (hasCarried) {
                numbers.push_back(carried.qty);
                numbers.insert(numbers.end(), carried.unit, carried.unit + 4);
            }
            for (int k = 0; k < plan.columns.size(); ++k)
                numbers.push_back(totals[size_t(plan.itemOf[size_t(k)])]);
            if (jagcf >= 0) {
                const double ja = totals[size_t(plan.itemOf[size_t(jagcf)])];
                numbers.insert(numbers.end(), {q, ja, q, ja});
            } else {
                numbers.insert(numbers.end(), {q, q});
            }
            rowKey[0] = st.int64(rowidAt);
            if (hasCarried) {
                if (!updCarriedSt)
                    updCarriedSt = batch.prepared(updCarried);
                batch.run(updCarriedSt, numbers.data(), int(numbers.size()), rowKey);
                continue;
            }
            if (!updSt)
                updSt = batch.prepared(upd);
            batch.run(updSt, numbers.data(), int(numbers.size()), rowKey);
        }
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("计算定额取费"), e, sql, sp);
    }
    // Quota rows without fee class, bill or quantity keep their fees; what was carried for them
    // is written now.
    // A row of the scope read twice (two fee classes of its number) is cleared once.
    std::sort(scopedZero.begin(), scopedZero.end());
    scopedZero.erase(std::unique(scopedZero.begin(), scopedZero.end()), scopedZero.end());
    const QString zeroRow = zeroFees.arg(QString()) + QStringLiteral("rowid=?");
    for (qint64 rowid : scopedZero)
        batch.exec(zeroRow, {rowid});
    if (carry)
        carry->flush();
}

void TcalcZJ::CalcAFXB_JXgongshi(db::Connection& conn, int LEN_DE_各项费用, int LEN_DE_建安单价, double lr,
                                 double sj, const QString& project_code, const QString& ITEM_CODE,
                                 const QString& ID)
{
    const int len1 = LEN_DE_各项费用, len2 = LEN_DE_建安单价;
    const QVariant pc = keyValue(project_code);
    QVariantList sp{pc};
    const QString w = rowFilter(ITEM_CODE, ID, sp);
    const MalformedOnce once;
    TFailureScope failures;
    Batch batch(conn, QStringLiteral("计算明细构成取费"));
    batch.exec(QStringLiteral("update 清单明细构成项 set 利润=0,税金=0,金额=0 where project_code=? and "
                              "ifnull(数量,0.00)=0") +
                   w,
               sp);
    AryPriceGS items;
    RateMap rates;
    if (!loadFeeTable(conn, project_code, true, items, rates))
        return;
    const ColumnPlan plan = planColumns(items);
    if (plan.columns.isEmpty())
        return;
    const std::optional<CompiledFees> cf = compiledFees(items, len1, len2);

    const QString old = aliasedColumns(plan.columns, QStringLiteral("a"));
    const QString sql =
        QStringLiteral("select a.item_code,a.ID,a.数量,a.单价,a.类型,a.取费编号,a.取利润,a.取税金") + old +
        QStringLiteral(" from 清单明细构成项 a inner join 费率主表 f on (a.project_code=f.project_code and "
                       "a.取费编号=f.费率编号) where a.project_code=? and ifnull(a.数量,0.00)<>0") +
        aliasedFilter(w, QStringLiteral("a")) +
        QStringLiteral(" group by a.item_code,a.ID");
    QString upd = QStringLiteral("update 清单明细构成项 set ");
    for (int k = 0; k < plan.columns.size(); ++k)
        upd += (k ? QStringLiteral(",") : QString()) + plan.columns[k] + QStringLiteral("=?");
    upd += QStringLiteral(" where  project_code=? and item_code=? and ID=?");
    db::Statement* updSt = nullptr;

    VarValues vals;
    std::vector<double> totals;
    try {
        db::Statement st = conn.prepare(sql);
        st.bindAll(sp);
        while (st.step()) {
            auto rit = rates.constFind(st.value(5).toLongLong());
            if (rit == rates.constEnd())
                continue;
            const double price = num(st.value(3));
            const QString kind = st.value(4).toString();
            vals[0] = mk(num(st.value(2)), false);
            vals[1] = mk(kind == QStringLiteral("人工") ? price : 0.0, false);
            vals[3] = mk(kind == QStringLiteral("材料") ? price : 0.0, false);
            vals[5] = mk(kind == QStringLiteral("机械") ? price : 0.0, false);
            vals[2] = vals[4] = vals[6] = vals[7] = mk(0.0, false);
            fillRates(vals, rit.value());
            vals[kVarLr] = st.value(6).toString() == QStringLiteral("N") ? mk(0.0, false) : mk(lr, true);
            vals[kVarSj] = st.value(7).toString() == QStringLiteral("N") ? mk(0.0, false) : mk(sj, true);
            evaluateRow(items, cf, vals, len1, len2, totals);
            QVariantList values;
            bool changed = false;
            for (int k = 0; k < plan.columns.size(); ++k) {
                const double v = totals[size_t(plan.itemOf[size_t(k)])];
                const QVariant o = st.value(8 + k);
                if (o.isNull() || num(o) != v)
                    changed = true;
                values << v;
            }
            if (!changed)
                continue;
            values << pc << st.value(0) << st.value(1);
            if (!updSt)
                updSt = batch.prepared(upd);
            batch.run(updSt, values);
        }
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("计算明细构成取费"), e, sql, sp);
    }
}
