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

class TTreeList;
class TTreeNode;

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

    // ---- the catalogue page (main_rcj_catalogue.cpp) ----
    // The same fills into a list whose columns carry the table's names (case ignored); the
    // first row is focused. Each is one query.
    static void AddTreeRG(db::Connection& conn, const QString& project_code, TTreeList& list, bool FonlyUse);
    static void AddTreeCL(db::Connection& conn, const QString& project_code, const QString& FindTxt, TTreeList& list,
                          bool FonlyUse);
    static db::DataSet AddTreeJX(db::Connection& conn, const QString& project_code, bool FonlyUse);
    static void AddTreeJX(db::Connection& conn, const QString& project_code, TTreeList& list, bool FonlyUse);
    static void AddTreeHNT(db::Connection& conn, const QString& project_code, TTreeList& list, bool FonlyUse);
    static db::DataSet AddTreeQT(db::Connection& conn, const QString& project_code);
    static void AddTreeQT(db::Connection& conn, const QString& project_code, TTreeList& list);
    static void AddTreeJSX(db::Connection& conn, const QString& project_code, TTreeList& list);
    // Composition lines of one machine / one mix, joined to their component (a line whose
    // component is missing is not shown); no row is focused.
    static void AddTreeJxitem(db::Connection& conn, const QString& project_code, const QString& JX_DE_NO,
                              const QString& JX_XIAO_CODE, TTreeList& list);
    static void AddTreeHNTitem(db::Connection& conn, const QString& project_code, const QString& JP_NO,
                               TTreeList& list);
    // The focused row read again (nothing without a list or a focused row).
    static void RefTreejxNode(db::Connection& conn, TTreeList* list, const QString& project_code);
    static void RefTreeHNTNode(db::Connection& conn, TTreeList* list, const QString& project_code);
    static void RefTreejxitemNode(db::Connection& conn, TTreeList* list, const QString& project_code);
    static void RefTreeHNTitemNode(db::Connection& conn, TTreeList* list, const QString& project_code);
    // Where one resource is used: using bills with their ancestors, their quotas, the machines
    // and (materials only) the mixes holding it. Built through 材料去向清单.
    static void AddRcjQx(db::Connection& conn, TTreeList& TreeQX, const QString& project_code, const QString& DE_NO,
                         const QString& XIAO_CODE, const QString& xiao_type);

    // A blank project resource of kind (CL, JX, HNT, QT, JSX) with the largest code of the
    // project over all kinds + 1. Result: the new code, empty when the insert failed.
    static QString AddBlankRcj(db::Connection& conn, const QString& project_code, const QString& xiao_type);
    // Labour: a blank row coded after the largest labour code, added to the list and focused
    // only once it is stored.
    static void AddTreeRGNode(db::Connection& conn, TTreeList& TreeRG, const QString& project_code);
    // Write-backs of an edited row. A price that is not a number is refused with a message
    // naming the column; the row then shows the stored values again. False when nothing was
    // written.
    static bool SaveTreeRGNode(db::Connection& conn, TTreeList& TreeRG, TTreeNode* Node);
    static bool SaveTreeCLNode(db::Connection& conn, TTreeList& TreeCL, TTreeNode* Node);
    static bool SaveTreeJXNode(db::Connection& conn, TTreeList& TreeJX, TTreeNode* Node);
    static bool SaveTreeHNTNode(db::Connection& conn, TTreeList& TreeHNT, TTreeNode* Node);
    static bool SaveTreeQTNode(db::Connection& conn, TTreeList& TreeQT, TTreeNode* Node);
    static bool SaveTreeJSXNode(db::Connection& conn, TTreeList& TreeJSX, TTreeNode* Node);

    // ---- deletes and composition edits (main_rcj_edit.cpp) ----
    // The message of the first table that still uses the resource, empty when none does.
    static QString RcjInUse(db::Connection& conn, const QString& project_code, const QString& DE_NO,
                            const QString& XIAO_CODE, const QString& xiao_type);
    // Deletes the focused resource after the use checks and "确定删除"; a machine or mix goes
    // with its own composition lines, a material with its build-up lines, all in one
    // transaction; the row leaves the list once that has committed. True when deleted.
    static bool DelTreeRGNode(db::Connection& conn, TTreeList& TreeRG, const QString& Mde_no);
    static bool DelTreeCLNode(db::Connection& conn, TTreeList& TreeCL);
    static bool DelTreeJXNode(db::Connection& conn, TTreeList& TreeJX);
    static bool DelTreehntNode(db::Connection& conn, TTreeList& TreeHNT);
    static bool DelTreeQTNode(db::Connection& conn, TTreeList& TreeQT);
    static bool DelTreeJSXNode(db::Connection& conn, TTreeList& TreeJSX);
    // Selected composition lines, one transaction; no question here. True when any went.
    static bool DelTreeHNTitemNode(db::Connection& conn, TTreeList& TreeHNTitem, const QString& project_code);
    static bool DelTreeJXitemNode(db::Connection& conn, TTreeList& TreeJxitem, const QString& project_code);
    // Saves the focused composition line after an edit of editedColumn (单价 stores the
    // component's own price through SaveYSJXJ), recomputes mix or machine prices and refreshes
    // the rows. Result: whether a component price was stored.
    static bool TreeHNTitemSaveNode(db::Connection& conn, TTreeList* TreeHNT, TTreeList& TreeHNTitem,
                                    const QString& LEN_GLJ_预算价, const QString& editedColumn);
    static bool TreeJxitemSaveNode(db::Connection& conn, TTreeList* TreeJX, TTreeList& TreeJxitem,
                                   const QString& LEN_GLJ_预算价, const QString& editedColumn);
    // New composition lines for the picked resources (those already in the composition are
    // skipped); one transaction. Result: the number of lines added.
    static int AddJxitemLines(db::Connection& conn, const QString& project_code, const QString& JX_DE_NO,
                              const QString& JX_XIAO_CODE, const AryPRCJ& picked);
    static int AddHNTitemLines(db::Connection& conn, const QString& project_code, const QString& JP_NO,
                               const AryPRCJ& picked);
    // "清除车船使用费": the road-fee item's lines leave every machine and the stored file name
    // is emptied (the item itself stays).
    static void ClearYLFCCS(db::Connection& conn, const QString& project_code);

    // ---- material price build-up (main_rcj_buildup.cpp) ----
    // The twelve build-up fields of a material, in the order of the panel's rows.
    static const QStringList& ClItemColumns();
    // Loads the fields into editors (12 texts) and both line lists of one material.
    static void AddClItem(db::Connection& conn, const QString& project_code, const QString& DE_NO,
                          const QString& XIAO_CODE, QStringList& editors, TTreeList& TreeCLYZF, TTreeList& TreeCLYJ);
    static void ReloadClItem(db::Connection& conn, const QString& project_code, const QString& DE_NO,
                             const QString& XIAO_CODE, QStringList& editors);
    // Writes one editable build-up field. Text that is not a number is refused with a message
    // naming the field; an empty text stores 0.
    static bool SaveClField(db::Connection& conn, const QString& project_code, const QString& DE_NO,
                            const QString& XIAO_CODE, const QString& column, const QString& text);
    static void AddClYJ(db::Connection& conn, const QString& project_code, const QString& DE_NO,
                        const QString& XIAO_CODE, TTreeList& TreeCLYJ);
    static void AddClYZF(db::Connection& conn, const QString& project_code, const QString& DE_NO,
                         const QString& XIAO_CODE, TTreeList& TreeCLYZF);
    // Saves one line; a number cell that is not a number is refused (message naming the
    // column) and the line shows its stored values again.
    static bool SaveCLYJ(db::Connection& conn, TTreeList& TreeCLYJ, TTreeNode* Node, const QString& project_code);
    static bool SaveYZF(db::Connection& conn, TTreeList& TreeCLYZF, TTreeNode* Node);
    // After "确定删除"; the row goes once the delete has committed.
    static bool DeleteCLYJ(db::Connection& conn, TTreeList& TreeCLYJ, TTreeNode* Node, const QString& project_code);
    static bool DeleteCLYZF(db::Connection& conn, TTreeList& TreeCLYZF, TTreeNode* Node);
};
