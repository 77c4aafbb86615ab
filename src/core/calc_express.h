#pragma once
// Arithmetic text to number: every formula of the program is evaluated here once its codes have
// been replaced by numbers. Bad syntax never fails (the value read so far is the result);
// arithmetic faults throw ECalcError.

#include <QString>
#include <stdexcept>

class ECalcError : public std::runtime_error {
public:
    ECalcError(const QString& formula, const QString& reason);
    const QString& formula() const { return m_formula; }
    const QString& reason() const { return m_reason; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    QString m_formula;
    QString m_reason;
};

class TCalcExpress {
public:
    // + - * / ^ (left to right), unary minus on operands, brackets (the closing one may be
    // missing), numbers with an optional exponent, and the functions ABS SQRT SQR SIN COS
    // ARCTAN LN LOG EXP FACT. Throws ECalcError on division by zero, a root or logarithm
    // out of its domain, a negative base with a fractional exponent, an overflow, or brackets
    // and function calls nested more than 256 deep.
    static double Eval(const QString& Formula);
};
