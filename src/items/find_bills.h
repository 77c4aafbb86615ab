#pragma once
// The find page of the bill page and the batch quantity adjustment: the queries that list bills
// (by name, still to be priced, colour-marked, outside the price-limit band), the bulk commands
// on the ticked bills (remove quotas, rename, delete) and the one arithmetic step that scales
// quantities of the bill tree or of the ticked bills.

#include "bill_edit.h"
#include "db/database.h"
#include "tree_list.h"

#include <QString>
#include <QStringList>
#include <memory>

// The dialog's result: quantity := quantity fuhao Val.
struct TAdjustStep {
    double Val = 1;
    QString fuhao = QStringLiteral("*");  // "*", "/", "+", "-"
};

class TFindBills {
public:
    static std::unique_ptr<TTreeList> MakeTreeFindItem();
    static std::unique_ptr<TTreeList> MakeTreeGCZJ();
    static std::unique_ptr<TTreeList> MakeTreeGCZJMX();

    // "查询": leaf bills whose name contains the text (exact: equals it); the text is bound and
    // taken literally. An empty text lists nothing (returns false).
    static bool FindByName(db::Connection& c, const QString& project_code, const QString& text, bool exact,
                           TTreeList& TreeFindItem);
    // "需要套定额的": leaf bills with an empty formula and no quota rows.
    static void FindUnpriced(db::Connection& c, const QString& project_code, TTreeList& TreeFindItem);
    // "标记颜色的": bills whose colour is set.
    static void FindMarked(db::Connection& c, const QString& project_code, TTreeList& TreeFindItem);
    // "不在限价范围": leaf bills with a limit price whose unit price lies outside the band
    // [limit × p1 / 100, limit × p2 / 100] (both ends inside).
    static void FindOutsideLimit(db::Connection& c, const QString& project_code, double p1, double p2,
                                 TTreeList& TreeFindItem);

    static void TickAll(TTreeList& TreeFindItem, bool on);
    static void InvertTicks(TTreeList& TreeFindItem);
    static QStringList Ticked(TTreeList& TreeFindItem);

    // "删除已套定额": with nothing ticked the focused row is ticked; asks "删除套的定额"; removes
    // the quotas of the ticked bills. True when it ran (the caller recalculates and rebuilds).
    static bool DeleteQuotas(db::Connection& c, const QString& project_code, TTreeList& TreeFindItem);
    // "修改名称和单位": the ticked bills take the name and unit (bound). True when any was ticked.
    static bool Rename(db::Connection& c, const QString& project_code, TTreeList& TreeFindItem, const QString& name,
                       const QString& unit);
    // "统一删除选择清单": asks "确定删除？"; deletes the ticked bills without child bills with all
    // their rows and removes them from the list. Returns the number deleted (-1 when declined).
    static int DeleteBills(db::Connection& c, const QString& project_code, TTreeList& TreeFindItem);

    // --- batch quantity adjustment -----------------------------------------------------------
    // The formula recording a step: a plain number stays bare (12*1.5), anything else is
    // bracketed ((2*L)*1.5).
    static QString StepFormula(const QString& formula, const TAdjustStep& s);
    // The quantity after a step, unrounded; false when it does not evaluate (division by 0).
    static bool StepValue(double q, const TAdjustStep& s, double* v);
    // A child's formula with Q, QDL and P standing for its parent's quantity (the functions'
    // letters, as in SQRT, SQR and EXP, stay).
    static QString ParentFormula(const QString& formula, double parentQuantity);

    enum class Scope { Selected, Current, All };
    // "工程量乘系以数": the rows of the scope (All: quota rows only when withQuotas) get the step,
    // each rounded once to its own places; a quota row that follows its bill's quantity is not
    // stepped when its bill is, it follows through ReDeAmount. The adjusted bills are
    // recalculated and rolled up, the changed rows refreshed. Returns the rows adjusted.
    static int AdjustTree(TTreeList& TreeMitem, const TAdjustStep& s, Scope scope, bool withQuotas,
                          const TBillEditArgs& a);
    // "工程量乘以系数": the ticked bills get the step; their children and grandchildren follow
    // through their formulas (Q and P the parent's new quantity). A formula that does not
    // evaluate is skipped and reported. No recalculation. Returns the bills adjusted.
    static int AdjustTicked(TTreeList& TreeMitem, TTreeList& TreeFindItem, const TAdjustStep& s,
                            const TBillEditArgs& a);
};

// The equipment cost bulk edit: one line per distinct equipment line (名称, 规格, 单位, 设备原价,
// the four rates, bill 名称); a changed line writes its price, rates and fees into the rows it
// stands for.
class TEquipmentBulk {
public:
    static std::unique_ptr<TTreeList> MakeTreeQDSB();
    // Fills the list; each line remembers its old values (columns OLD_...).
    static void Fill(db::Connection& c, TTreeList& TreeQDSB);
    // Checks the five cells of every line as numbers (empty 0); a line with a cell that is not a
    // number is refused with its line named in *error and nothing is written. Otherwise every
    // changed line updates the rows it stands for (matched on name, 规格, unit, old
    // price, the four old rates and bill name, NULL-safe), with fees as the equipment grid
    // computes them. Returns the number of equipment rows written, -1 when refused.
    static int Save(db::Connection& c, TTreeList& TreeQDSB, QString* error);
    // Fees of one row: base = price × quantity; fee = base × rate / 100; 合价 = base + fees;
    // 设备单价 = price + Σ price × rate / 100.
    struct Fees {
        double 运杂费 = 0, 保险费 = 0, 安装费 = 0, 非安装费 = 0, 合价 = 0, 设备单价 = 0;
    };
    static Fees Compute(double price, double qty, const double rates[4]);
};
