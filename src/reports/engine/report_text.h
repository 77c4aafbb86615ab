#pragma once
// Text rules of every report output, QtCore only: unit superscripts, display formats, and the parts
// of a memo text (literals, bracketed variables, underline tags).

#include <QString>
#include <QVariant>
#include <vector>

namespace rpt {

// "m2" -> "m²", "m3" -> "m³" when the digit follows a lower-case m and no decimal digit follows
// it (m25, m30, M2 stay; m2x becomes m²x).
QString ApplyUnitSuperscripts(const QString& text);

// Whether the rule applies now: tarvo.ini [sys] m2m3上标 is anything but exactly "N". Read anew at
// every call, so a change counts at the next preparation.
bool UnitSuperscriptsEnabled();

// A value as a numeric cell shows it: format "0", "0.00", "#,##0.00", "0.###" (digits after the
// point: '0' always shown, '#' shown when not zero; ',' groups thousands); empty format: the
// shortest decimal text. hideZero: a value that is zero at the format's precision gives "".
// Text that does not read as a number is returned as it is.
QString FormatValue(const QVariant& value, const QString& format, bool hideZero);
// At least as many characters as FormatValue gives a number stored as a number with a format of
// '0', '#', ',' and '.' alone, worked out without formatting it; -1 when that is not known (another
// kind of value or format, or a value that may show as nothing).
int NumberLengthBound(const QVariant& value, const QString& format);

// One piece of a memo text.
struct TMemoPart {
    enum Kind { Literal, Field, PageNumber, Unknown } kind = Literal;
    QString text;       // Literal: the text (tags kept); Unknown: the bracket's inside
    QString alias;      // Field
    QString field;      // Field
    int pageOffset = 0; // PageNumber: [_RM_Page] is 0, [[_RM_Page]+n] is n, [[_RM_Page]-n] is -n
};

// Splits a memo text into parts. A '[' that opens no bracketed variable stays literal text.
std::vector<TMemoPart> ParseMemo(const QString& text);

// Underline runs: the text with <u>, </u> (any case) removed, and the underlined ranges of the
// result as (start, length).
struct TRichText {
    QString text;
    std::vector<std::pair<int, int>> underlines;
};
TRichText StripUnderlineTags(const QString& tagged);

}  // namespace rpt
