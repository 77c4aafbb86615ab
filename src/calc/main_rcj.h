#pragma once
// The project's resource catalogue (人材机代码) and its prices: material price build-up, mix and
// machine-shift prices from their compositions, typed prices and the total quantities used.
//
// TMainRCj has no state; every operation receives the project connection and the project code.
// Price operations live in main_rcj_price.cpp; the catalogue trees and editors add their own
// operations to this class in files of their own.

#include "db/database.h"

#include <QString>

class TMainRCj {
public:
    // ---- prices (main_rcj_price.cpp) ----

    // Freight lines, unit freight, source price and the budget price of every built-up
    // material (计算 = 'Y') of the project.
    static void calcCl(db::Connection& conn, const QString& project_code);
    // Mix composition lines take their material's price (kg / t converted) and round their
    // amounts; a mix's own price is 0.00 (its materials are priced on the quota lines).
    static void CalcHNT(db::Connection& conn, const QString& project_code, int LEN_GLJ_预算价);
    // Machine composition lines take their component's price; each machine gets its price and
    // its five cost-group totals. FJxBBXs is accepted and not used.
    static void CalcJX(db::Connection& conn, const QString& project_code, double FJxBBXs, int LEN_GLJ_预算价);
    // Stores a budget price typed for one resource in unit Wunit, converted to the resource's
    // unit. Returns false (with a message) when the price is refused: a built-up material, or a
    // unit that cannot be converted.
    static bool SaveYSJXJ(db::Connection& conn, double ysj, const QString& Wunit, const QString& project_code,
                          const QString& DE_NO, const QString& XIAO_CODE, const QString& xiao_type);
    // Same, for a price typed as text: a text that is not a number is refused with a message.
    static bool SaveYSJXJ(db::Connection& conn, const QString& ysjText, const QString& Wunit,
                          const QString& project_code, const QString& DE_NO, const QString& XIAO_CODE,
                          const QString& xiao_type);
    // The total quantity used (消耗量) of every resource: quota lines × quota quantities, plus
    // for the components of machines the machine shifts × the composition quantity.
    static void SetTotalAmount(db::Connection& conn, const QString& project_code, const QString& LEN_GLJ_消耗量);
    // Factor from a line unit to a resource unit for totals: "1", "0.001" or "1000".
    static QString Getdwxs(const QString& syunit, const QString& OrgUnit);
};
