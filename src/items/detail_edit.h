#pragma once
// What an edit in the bottom grids of the bill page does: the quota lines of a bill (TreeQDDE),
// its composition items (TreeQDA) and its equipment rows (TreeQDSB). Each finished edit saves
// the row and runs the recalculation the grid asks for; the bill tree shows the rows that
// changed.

#include "bill_edit.h"

class TDetailEdit {
public:
    // Columns the user may edit in each grid.
    static bool CanEditQDDE(const QString& column);
    static bool CanEditQDA(const QString& column);
    static bool CanEditQDSB(const QString& column);

    // Quota line: 量计算式 follows the bill's unit and quantity (QDL and Q stand for Qb), 工程量
    // becomes the formula; the row is saved; with real-time calculation on a quantity change
    // recalculates the quota, its bill and the tree. A formula that does not evaluate shows its
    // reason and the row returns to its stored values, unsaved. hasChange is cleared.
    static bool TreeQDDEEdited(TTreeList& TreeMitem, TTreeNode* bill, TTreeList& TreeQDDE, TTreeNode* row,
                               const QString& column, bool& hasChange, const TBillEditArgs& a);
    // A fee class chosen for a quota line: saved, then always recalculated.
    static void QDDEFeeClass(TTreeList& TreeMitem, TTreeList& TreeQDDE, TTreeNode* row, const QString& qf_no,
                             const QString& qf_name, const TBillEditArgs& a);

    // Composition item: saved; a change of 数量 or 单价 recalculates the item, its bill and the
    // tree whatever RealtimeCalc says; 取利润 / 取税金 recalculate only with it on.
    static bool TreeQDAEdited(TTreeList& TreeMitem, TTreeList& TreeQDA, TTreeNode* row, const QString& column,
                              bool& hasChange, const TBillEditArgs& a);
    // A fee class for a composition item: the item's own 利润, 税金 and 金额 only.
    static void QDAFeeClass(TTreeList& TreeQDA, TTreeNode* row, const QString& qf_no, const QString& qf_name,
                            const TBillEditArgs& a);

    // Equipment row: fees and amount computed and saved, then the bill and the tree.
    static bool TreeQDSBEdited(TTreeList& TreeMitem, TTreeList& TreeQDSB, TTreeNode* row, bool& hasChange,
                               const TBillEditArgs& a);

    // The bill's totals from its rows, the roll-up and the refresh of the changed rows (R2-R4).
    static void RecalcBillTotals(TTreeList& TreeMitem, const QString& item_code, const TBillEditArgs& a);
};
