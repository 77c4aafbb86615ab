#pragma once
// Money as the program can hold it: prices shown with the places they are computed with, and
// quantities and prices whose amounts would leave what 15 significant digits hold exactly,
// refused where they are typed and asked about where they come from outside.

#include <QString>

class TMoney {
public:
    // A price as the calculation uses it: at least minPlaces places, more when the value carries
    // them, up to maxPlaces (rounded half-up there); a price built up to 344.738 shows 344.738,
    // so that a printed price times a printed quantity gives the printed amount.
    static QString PriceText(double price, int minPlaces, int maxPlaces);
    // The most places a price is shown with: those of the places setting, more up to 6 when the
    // price carries them (built-up materials are computed to 3, typed prices keep what was typed).
    static int PriceMaxPlaces(int places) { return places > 6 ? places : 6; }

    // Amounts are held to 15 significant digits: at `places` places an amount stays below
    // 10^(15 - places) (10^13 yuan at 2 places).
    static bool AmountFits(double amount, int places);
    // A number written with an exponent too large for a double ("6e400"): the parser refuses it
    // like any other text, but it is a number far out of range, not a word.
    static bool TooLarge(const QString& text);
    // A typed number as TPublicVar::StrToFloat reads it, except that text too large for a double
    // counts as infinite: CheckTypedAmount refuses it rather than it being read as 0.
    static double TypedNumber(const QString& text);
    // A typed quantity or price (caption) whose amounts, value x partner at `places` places, can
    // be held: true; otherwise the refusal is shown in words, without the number, and false.
    static bool CheckTypedAmount(const QString& caption, double value, double partner, int places);

    // A cell of a quantity or price column from outside (a pasted column, an imported sheet) that
    // cannot be taken as it is: text that is no number, a number too large for a double, or one
    // whose amounts could not be held (AmountFits at 2 places). Empty is 0.
    static bool UnreadableAmount(const QString& text);
    // The one question before such cells are taken as 0: how many, where they are shown
    // (`marked`, e.g. "已在表中标红"), and whether to go on with `action` ("导入", "粘贴").
    static bool ConfirmUnreadable(int count, const QString& marked, const QString& action);
};
