#pragma once
// The commands of the bill tree that act on its rows and on the copy buffers: copy, copy with
// children, paste, select, show by level, colour marks, removal of applied quotas and the paste
// of one column from the clipboard. The window calls these and runs the follow-ups they name.

#include "bill_edit.h"
#include "db/database.h"
#include "tree_list.h"

#include <QString>
#include <QStringList>

class TBillCommands {
public:
    // "复    制": with a selected bill the bills (and selected quota rows) go to the buffers;
    // with only quota rows selected the quota buffer alone holds them. False when nothing was
    // selected.
    static bool CopyRows(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code,
                         const QString& Fdbname);
    // "复制含子级": the selection spreads to every row below a selected one.
    static void SpreadSelection(TTreeList& TreeMitem);

    enum class PasteResult { Nothing, Bills, Quotas };
    // "粘    贴": bills in the buffer go in at the focused row (with their quotas, composition
    // items and equipment); otherwise, with quota rows shown in the tree, the buffered quotas
    // go into the focused bill (the bill of a focused quota row) unless it has child bills.
    // The tree shows the pasted quota rows of that bill. The caller runs the merges and the
    // full recalculation the result asks for.
    static PasteResult PasteRows(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code,
                                 const QString& Fdbname, bool F定额UP, int LEN_QD_综合单价, int LEN_QD_金额);

    static void SelectAll(TTreeList& TreeMitem);
    static void SelectAllBills(TTreeList& TreeMitem);
    // The level menu: collapse, then expand every row of level <= leve (from 0 at the roots).
    static void ExpandToLevel(TTreeList& TreeMitem, int leve);
    // The level of each item of the level menu "一级" to "五级" (index 0 to 4): 0, 1, 3, 4, 5.
    static int LevelOfMenuItem(int index);
    // "清单层": sections expanded, bills shown with their quota rows hidden.
    static void ShowBillLayer(TTreeList& TreeMitem);

    // A colour as the program stores it (blue, green, red bytes from high to low).
    static qint64 StoredColour(unsigned rgb);
    static unsigned ShownColour(qint64 stored);  // back to 0xRRGGBB
    // Whether a stored colour text marks a row: not empty, not 0 and not white.
    static bool IsMarked(const QString& stored);
    // "标记颜色": every selected row takes the colour, in one batch. False when none is selected.
    static bool MarkColour(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code, qint64 colour);

    // "删除已套定额": asks "确定删除", then removes the applied quotas of the selected bills and
    // of every bill below them, from the project and from the tree, recalculates the items and
    // refreshes the rows that changed. False when nothing was removed.
    static bool DeleteAppliedQuotas(TTreeList& TreeMitem, const TBillEditArgs& a);

    // The columns of the paste-column dialog, by index: 编号, 名称, 综合单价, 量计算式, 工程量,
    // 限价单价, 单位, 备注.
    static QString PasteColumnName(int index);
    static bool PasteColumnNumeric(int index);
    // "从粘贴板粘贴列": the lines go, one per row, into the column from the focused row down in
    // display order. Numbers that cannot be read (TMoney::UnreadableAmount) are named and
    // asked about first: pasted as 0 when confirmed, nothing written otherwise. A pasted 量计算式
    // is evaluated as a typed one (its row's 工程量 follows), and a line that does not evaluate
    // (or gives a quantity out of range) is reported and leaves its row as it was. Quota rows take a line only for 量计算式 and 工程量 when
    // hulueDe is off. Then the quotas that follow their bill quantity are re-derived and the
    // changed rows refreshed. Returns the number of rows written.
    static int PasteColumn(TTreeList& TreeMitem, const QStringList& lines, int col, bool hulueDe,
                           const TBillEditArgs& a);
};
