#pragma once
// Reading a library quota, machine or mix into an application list (TDelist) from the project
// window's in-memory copy of the quota library. A quota with conversions opens the conversion
// dialog (through dehs::Hooks), which answers into the list's records.

#include "db/database.h"
#include "delist.h"

#include <QString>

class TdiaoDE {
public:
    // ISJXHNT: empty for a library quota, "JX" for a library machine, "HNT" for a library mix.
    // True with delist replaced by the new list; false (nothing read) leaves delist alone.
    static bool Diaode(db::Connection& adoDecon, const QString& de_no, const QString& zj_code,
                       const QString& DE_CODE, const QString& 定额册, TDelist& delist, bool ShowHs,
                       const QString& ISJXHNT);

    // The quota with this code in the library (book number, chapter, code): false when none.
    static bool FindDe(db::Connection& adoDecon, const QString& code, QString& de_no, QString& zj_code,
                       QString& de_code);

    // The amount of a library line under the VAT-reform rule: other material (996, "材料")
    // x 0.971, amortisation (997, "摊销") x 0.855, small tools (1998, "小型") x 0.89, rounded to
    // one place; every other line keeps its amount.
    static double VatAmount(const QString& item_no, const QString& item_name, double amount);
};
