#pragma once
// What happens when the estimator finishes editing a cell of the bill tree: the quantity and
// formula rules, the save of the row, the quotas that follow their bill's quantity and, with
// real-time calculation on, the recalculation of the edited bill and the roll-up.
//
// Cost: the real-time recalculation of a bill covers that bill's quotas only, and the tree is
// refreshed in the rows whose shown values the recalculation changed (logged by temporary
// triggers while it runs), so an edit costs the same in a tree of 25 000 rows as in one of 25.

#include "db/database.h"
#include "tree_list.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

// The window's state an edit needs. Places are integers.
struct TBillEditArgs {
    db::Connection* conn = nullptr;
    QString project_code = QStringLiteral("1");
    int LEN_QD_数量 = 2, LEN_QD_综合单价 = 2, LEN_QD_金额 = 2, 总造价_LEN = 2;
    int LEN_DE_工程量 = 3, LEN_DE_建安单价 = 2, LEN_DE_各项费用 = 2;
    QString 清单合价计算方式;
    double 利润率 = 0, 税金率 = 0;  // percent
    bool RealtimeCalc = true;
    bool F定额UP = true;
    // Applies a typed quota number to a quota row (the quota application installs it); true when
    // a quota was applied. Unset: the number is saved as text.
    std::function<bool(TTreeNode* row)> applyQuota;
};

// Logs, while it lives, the bill rows and quota rows updated in the project. It reads the
// connection's own count of changed rows: nothing is made in the database for it, so the
// statements a command prepared before stay valid and each row written costs nothing more.
class TChangedRows {
public:
    explicit TChangedRows(db::Connection& conn);
    ~TChangedRows();
    TChangedRows(const TChangedRows&) = delete;
    TChangedRows& operator=(const TChangedRows&) = delete;
    // Refreshes the logged rows in the tree and empties the log.
    void refresh(TTreeList& tree, const QString& project_code);
    // After a recalculation that changed many rows: refreshes in the logged rows the values a
    // recalculation changes, as a reload of the whole tree does (quota rows too when withQuotas),
    // in one read of each table; then empties the log.
    void refreshValues(TTreeList& tree, const QString& project_code, bool withQuotas);
    // Whether the log runs (false when another log of the connection was running already): only
    // then do bills(), quotas() and refresh() cover every change.
    bool active() const { return m_on; }
    // Whether bill or quota rows were added or removed while the log ran, or changes happened
    // that the log cannot follow row by row (a rollback, a table emptied at once).
    bool rowsAddedOrRemoved() const;
    // How many rows were logged.
    qint64 logged() const;
    QStringList bills() const;
    QList<QPair<QString, QString>> quotas() const;

private:
    // The distinct numbers of the table's rows updated since the log began or was last emptied.
    std::vector<qint64> updated(const char* table, quint64 since) const;
    void restart();

    db::Connection& m_conn;
    bool m_on = false;
    quint64 m_epoch = 0;
    db::ChangeLog::Counts m_bills, m_quotas;
};

class TBillEdit {
public:
    // The unit conversion of a quota's quantity formula: with the factor xs (bill unit to quota
    // unit) other than 1 and f = 1/xs, a trailing "/f" already there is not repeated, and the
    // formula becomes formula/f, or (formula)/f when it holds "+" or "-". "/f" is removed only
    // where no digit or "." follows it: with f = 1000, "Q/10000" stays as it is.
    static QString UnitFormula(const QString& formula, double xs);

    // The edit gate of a cell: 综合单价 of a quota row is never edited; 类别 neither.
    static bool CanEdit(const TTreeNode* row, const QString& column);

    // The edit-finished pipeline for the row's column. Does nothing unless hasChange is set,
    // and clears it. A formula that does not evaluate shows its reason; the row then shows its
    // stored values again and nothing is saved. Returns false then.
    static bool TreeMitemEdited(TTreeList& tree, TTreeNode* row, const QString& column, bool& hasChange,
                                const TBillEditArgs& a);

    // The real-time recalculation of a bill (id empty) or of one of its quotas, the roll-up, and
    // the refresh of the rows that changed.
    static void RecalcBill(TTreeList& tree, const QString& item_code, const QString& id, const TBillEditArgs& a);
    // The same recalculation for several bills at once, without the roll-up and the tree: the
    // lines and fees of their quotas and their totals; combined other-cost lines are split once
    // for all of them, and only when one of them has such a line. The caller rolls up once.
    static void RecalcBills(const QStringList& item_codes, const TBillEditArgs& a);
    // After rows are deleted: the bills that lost quotas (RecalcBills), the roll-up of the whole
    // tree, and the refresh of the rows that changed, as after an edit.
    // After rows below these bills were deleted: a bill left with no quota, composition or
    // equipment row loses the unit price they gave it.
    static void ClearEmptiedBills(db::Connection& c, const QString& project_code, const QStringList& bills);
    static void RecalcAfterDelete(TTreeList& tree, const QStringList& bills, const TBillEditArgs& a);

    // A fee class chosen for a quota row: written, the quota's fees and its bill recalculated
    // (whatever RealtimeCalc says), and the tree refreshed.
    static void SetQuotaFeeClass(TTreeList& tree, TTreeNode* row, const QString& qf_no, const QString& qf_name,
                                 const TBillEditArgs& a);

private:
    // The recalculation, then the roll-up, in one transaction; then the changed rows refreshed.
    static void recalcAndRollUp(TTreeList& tree, const TBillEditArgs& a, const std::function<void()>& recalc);
};
