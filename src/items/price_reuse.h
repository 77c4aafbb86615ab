#pragma once
// Unit-price reuse: a bill is priced like an already priced bill by copying the source bill's
// quota rows into it (as a paste does) and scaling their quantities to the target's quantity.
// The source is a bill of this project or of another project opened read only beside it.
//
// Cost: a batch copies the source once, pastes it into each target (one transaction per
// target), and recalculates the targets alone (TBillEdit::RecalcBills) with one roll-up at the
// end, so 1,000 targets cost about 1,000 small pastes, not 1,000 project recalculations.

#include "bill_edit.h"
#include "db/database.h"
#include "tree_list.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// Saved expansion state of the bill tree, one record per project code.
struct Titempos {
    QString PROJECT_CODE;
    int topindex = 0;
    std::vector<bool> FExp;
};
using AryTitempos = std::vector<Titempos>;

class TPriceReuse {
public:
    // The price trees (TreeDTYPRICE, TreeDTYPRICEO): CAP is the only column shown.
    static std::unique_ptr<TTreeList> MakePriceTree(const QString& name);

    // The source path the copies from another project carry: never a file path, so that the
    // paste always brings the rows' resources into this project.
    static QString OtherMarker();

    // Whether the bill has child bills (a section).
    static bool HasChildBills(db::Connection& c, const QString& project_code, const QString& item_code);
    static qint64 QuotaCount(db::Connection& c, const QString& project_code, const QString& item_code);

    // Single reuse (double-click on a price row): the source bill `source` on `src` (this project
    // when other is false) into the bill `target` of this project. Asks first; refuses a target
    // with quotas ("已经套定额不能套用单价"); does nothing for a section. With quota rows in the
    // tree, the target's node (when given) shows the new quota rows. Recalculates the target.
    static bool Single(TTreeList& TreeMitem, TTreeNode* targetNode, db::Connection& src, bool other,
                       const QString& source, const QString& target, const QString& Fdbname,
                       const TBillEditArgs& a);

    // Batch reuse into the targets in order. Ftype1 1 replaces the quotas of targets that have
    // some, anything else skips them. "确定粘贴" (equipment rows of a source of this project) is
    // asked once before the first target; a target's equipment rows are deleted only when
    // equipment rows are pasted in their place. Returns the bills priced, or -1 when the source
    // lost its quotas ("单价已经不存在请右键刷新一下"). The bills are recalculated and rolled up.
    static int Batch(db::Connection& src, bool other, const QString& source, const QStringList& targets, int Ftype1,
                     const QString& Fdbname, const TBillEditArgs& a);

    // Automatic reuse from another project: every price row of TreePrices (in display order)
    // goes to every bill of TreeMitem with the same trimmed name and unit that has no child
    // bills and no quotas. Asks first. Returns the bills priced (-1 when declined). The bills
    // are recalculated and rolled up.
    static int Auto(db::Connection& other, TTreeList& TreePrices, TTreeList& TreeMitem, const QString& Fdbname,
                    const TBillEditArgs& a);

    // Opens another project file read only into the in-memory connection `mem`: checked as a
    // project is on opening, refused when it is this project's own file, copied through
    // TPublicVar::loadtomem and upgraded in memory; the file itself is never written. False with
    // the message in *error.
    static bool OpenOther(db::Connection& mem, const QString& path, const QString& ownFile, QString* error);

    // Save and restore the bill tree's expansion state (SetFAryPitempos, GetFAryPitempos).
    static void SetFAryPitempos(AryTitempos& a, TTreeList& TreeMitem, const QString& project_code, int topIndex);
    // Returns the saved top index (-1 when none).
    static int GetFAryPitempos(const AryTitempos& a, TTreeList& TreeMitem, const QString& project_code);

    // TFrmSelItem: the leaf bills whose name contains (or, exact, equals) the text, with HASDE
    // ("Y" when the bill has quotas) and SEL ("N" for those, "Y" for the others).
    static std::unique_ptr<TTreeList> MakeSelItemTree();
    static void FillSelItem(db::Connection& c, const QString& project_code, TTreeList& tree, const QString& text,
                            bool exact);
    // SEL of every row; "选择未套定额清单" ticks the rows without quotas only.
    static void TickAll(TTreeList& tree, bool on);
    static void TickUnpriced(TTreeList& tree);
    // ITEM_CODE of every ticked row, top to bottom.
    static QStringList Ticked(TTreeList& tree);
};
