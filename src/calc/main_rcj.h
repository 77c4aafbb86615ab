#pragma once
// The project's resource catalogue (人材机代码) and its prices: material price build-up, mix and
// machine-shift prices from their compositions, typed prices and the total quantities used.
//
// TMainRCj has no state; every operation receives the project connection and the project code.
// Price operations live in main_rcj_price.cpp; the catalogue trees and editors add their own
// operations to this class in files of their own.

#include "db/database.h"
#include "rcj.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

// One statement with its bound values, as the fold routines of the merges collect them.
struct TSqlStep {
    QString sql;
    QVariantList params;
};
using TSqlSteps = std::vector<TSqlStep>;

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

    // ---- merging like resources (main_rcj_merge.cpp) ----

    // Each folds every set of resources of its kind that share name, unit, 型号规格,
    // JISHU and GUISHU into one survivor (the main library's member, else the last one), sets
    // the survivor's price and re-points the references. Mde_no: the main library's number.
    static void hebingRg(db::Connection& Adocon, const QString& project_code, const QString& Mde_no);
    static void hebingCL(db::Connection& Adocon, const QString& project_code, const QString& Mde_no);
    static void hebingJX(db::Connection& Adocon, const QString& project_code, const QString& Mde_no);
    static void hebingjx13(db::Connection& Adocon, const QString& project_code, const QString& Mde_no);
    // The statements that fold the code From into the code To; they only append to steps.
    static void hebingOneRg(const QString& project_code, const QString& Fromde_no, const QString& Fromxiao_code,
                            const QString& Tode_no, const QString& Toxiao_code, TSqlSteps& steps);
    static void hebingOneCL(const QString& project_code, const QString& Fromde_no, const QString& Fromxiao_code,
                            const QString& Tode_no, const QString& Toxiao_code, TSqlSteps& steps);
    static void hebingOneJX(const QString& project_code, const QString& Fromde_no, const QString& Fromxiao_code,
                            const QString& Tode_no, const QString& Toxiao_code, TSqlSteps& steps);
    static void hebingOnejx13(const QString& project_code, const QString& Fromde_no, const QString& Fromxiao_code,
                              const QString& Tode_no, const QString& Toxiao_code, TSqlSteps& steps);

    // ---- taking library resources into the project (main_rcj_library.cpp) ----

    // Copies the library resources with the listed codes (comma-separated integers) of the
    // kinds xiao_types (default: RG, CL, QT, JSX, TBY) that the project does not hold yet.
    // Resources the project has keep every value.
    static void ExecDeCLtoPro(db::Connection& DeCon, db::Connection& Procon, const QString& project_code,
                              const QString& DE_NO, const QString& CLxiao_codes, const QStringList& xiao_types = {});
    // The project material with this name, 型号规格 and unit (t, kg and 公斤 as one
    // family), or a new project-own material. False, with DE_NO and XIAO_CODE untouched, when
    // the new material could not be stored.
    static bool GetClxiao_code(db::Connection& Adocon, const QString& project_code, const QString& item_name,
                               const QString& Funit, const QString& 型号规格, QString& DE_NO, QString& XIAO_CODE,
                               const QString& iTEM_NO, const QString& cl_cat);
    // Copies one library mix as a new project mix (every call makes a new one) with its
    // composition; its materials are copied once. Result: the new mix's code. False when the
    // library has no such mix (nothing is written then).
    static bool DeHNTTopro(db::Connection& AdoDeCon, db::Connection& Fadocon, const QString& Fproject_code,
                           const QString& Jp_no, QString& Result);
    // Copies library machines (comma-separated codes) with their composition lines and
    // components; what the project holds already stays as it is. In VAT-reform mode the
    // first-class depreciation, overhaul and routine-repair quantities are scaled.
    static void ExecDeJxtoPro(db::Connection& DeCon, db::Connection& Procon, const QString& Project_code,
                              const QString& de_no, const QString& Jxxiao_codes);

    // ---- the kind lists (main_rcj_lists.cpp) ----
    // Rows of 人材机代码 (all columns) in the list's order; a failing query is shown and gives
    // no rows. The window fills its list from them (column by column name).
    static db::DataSet AddTreeRG(db::Connection& conn, const QString& project_code, bool FonlyUse);
    static db::DataSet AddTreeCL(db::Connection& conn, const QString& project_code, const QString& FindTxt,
                                 bool FonlyUse);
    static db::DataSet AddTreeHNT(db::Connection& conn, const QString& project_code, bool FonlyUse);
    static db::DataSet AddTreeJSX(db::Connection& conn, const QString& project_code);
};
