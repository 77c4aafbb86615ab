#pragma once
// Arithmetic text to number: every formula of the program is evaluated here once its codes have
// been replaced by numbers. A text that is not one whole expression (text left over, an operand
// missing, a malformed number) and arithmetic faults throw ECalcError naming the text; only a
// missing closing bracket at the end is accepted.

#include <QString>
#include <stdexcept>

class ECalcError : public std::runtime_error {
public:
    // syntax: the text is no whole expression (rather than an arithmetic fault on its values).
    ECalcError(const QString& formula, const QString& reason, bool syntax = false);
    const QString& formula() const { return m_formula; }
    const QString& reason() const { return m_reason; }
    QString message() const { return QString::fromUtf8(what()); }
    bool syntax() const { return m_syntax; }

private:
    QString m_formula;
    QString m_reason;
    bool m_syntax = false;
};

class TCalcExpress {
public:
    // + - * / ^ (left to right), unary minus on operands, brackets (the closing one may be
    // missing), numbers with an optional exponent, and the functions ABS SQRT SQR SIN COS
    // ARCTAN LN LOG EXP FACT. Throws ECalcError on text that is not one whole expression,
    // division by zero, a root or logarithm out of its domain, a negative base with a
    // fractional exponent, an overflow, or brackets and function calls nested more than 256
    // deep. A number too small for a double reads as 0.
    static double Eval(const QString& Formula);
};
