#pragma once
// The unit-price engine: resource-line prices and the four unit prices of every quota row,
// the other-cost (percentage) lines, the fee formulas of quota rows and bill composition rows,
// and the roll-up of quota, composition and equipment rows into their bills.
//
// Every caller that recalculates prices calls, in this order, CalcitemRCJ, then
// CalcitemFXB_JXgongshi (and CalcAFXB_JXgongshi for composition rows), then calcDeToQd.
// An empty ITEM_CODE / ID means "every bill" / "every quota".

#include "db/database.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// One resource line of a quota during the percentage calculation.
struct TitemPriceRCJ {
    QString ITEM_CODE;
    qint64 ID = 0;
    QString item_name;
    qint64 key_code = 0;
    QString xiao_type;
    qint64 de_no = 0;
    qint64 xiao_code = 0;
    QString jisuanjichu;  // catalogue JISHU: the base of a percentage
    QString guishu;       // catalogue GUISHU: the class the line counts in
    double amount = 0;    // 调整结果 (for a percentage line: the percentage)
    double price = 0;     // 单价
    double total_price = 0;  // 合价
    double Old_amount = 0, Old_price = 0, Old_total_price = 0;
    QString CL_cat;   // catalogue 材料类别
    QString IS增运;   // extra-haul mark: "Y" lines never count in a base
};
using AryPitemPriceRCJ = std::vector<TitemPriceRCJ>;

// One fee item of the fee table during evaluation.
struct TPriceGS {
    QString daihao;     // 代号
    QString 字段名;     // the column the value is written to, empty when none
    QString 计算式org;  // the formula as stored, trimmed
    QString 计算式;     // the working formula, progressively substituted
    double total = 0;
    bool Is_val = false;
};
using AryPriceGS = std::vector<TPriceGS>;

// While one lives on a connection, the full recalculation carries the new quantities (from
// ReDeAmount) and unit prices (from CalcitemRCJ) of quota rows to the fee step
// (CalcitemFXB_JXgongshi), which writes them with the row's fees, so that a quota row is written
// once per recalculation. What the fee step did not take (a quota without fee class or bill) is
// written when the fee step ends, or at the latest when the carrier goes.
class TQuotaCarry {
public:
    explicit TQuotaCarry(db::Connection& conn);
    ~TQuotaCarry();
    TQuotaCarry(const TQuotaCarry&) = delete;
    TQuotaCarry& operator=(const TQuotaCarry&) = delete;
    // The carrier of the connection's running recalculation, or nullptr.
    static TQuotaCarry* active(db::Connection& conn);

    struct Row {
        bool hasQty = false, hasUnit = false;
        double qty = 0;
        double unit[4] = {0, 0, 0, 0};  // 人工单价, 材料单价, 机械单价, 商混单价
    };
    void carryQuantity(qint64 rowid, double qty) { Row& r = m_rows[rowid]; r.hasQty = true; r.qty = qty; }
    void carryUnitPrices(qint64 rowid, const double unit[4]);
    // The row's carried values, taken out of the carrier; false when none.
    bool take(qint64 rowid, Row& out);
    // Writes what is still carried (in the caller's transaction when there is one).
    void flush();

private:
    db::Connection& m_conn;
    QHash<qint64, Row> m_rows;
};

// While one lives on a connection, the fee table and the rates that the fee step reads on each
// call (CalcitemFXB_JXgongshi, CalcAFXB_JXgongshi) are read once and kept: the quotas of a bill
// worked out one by one read them once rather than once per quota. Only around passes that write
// quota rows, lines and bills: nothing may change the fee table or the rates while it lives.
class TFeeTableHold {
public:
    explicit TFeeTableHold(db::Connection& conn);
    ~TFeeTableHold();
    TFeeTableHold(const TFeeTableHold&) = delete;
    TFeeTableHold& operator=(const TFeeTableHold&) = delete;

private:
    db::Connection& m_conn;
};

// While one lives on a connection, the whole-project passes (CalcitemRCJ, CalcitemFXB_JXgongshi
// and calcDeToQd called with an empty ITEM_CODE and ID) go over the quotas given here and their
// bills only: the quotas are listed once in a temporary table, and each pass finds their rows
// through the keys, so that recalculating a few hundred quotas costs what they hold rather than
// what the project holds. The values written are those the whole-project passes give.
class TQuotaScope {
public:
    TQuotaScope(db::Connection& conn, const std::vector<std::pair<qint64, qint64>>& quotas);
    ~TQuotaScope();
    TQuotaScope(const TQuotaScope&) = delete;
    TQuotaScope& operator=(const TQuotaScope&) = delete;
    static bool active(db::Connection& conn);
    // Makes the scope's table ahead of the first scope: making it changes the schema, which has
    // every statement the connection keeps prepared again at its next run.
    static void Prepare(db::Connection& conn);
    // The conditions on a table's rows (with its alias and a dot, or empty) within the scope:
    // its quota rows, its bills.
    static QString quotaCondition(const QString& alias = {});
    static QString billCondition(const QString& alias = {});

private:
    db::Connection& m_conn;
    bool m_on = false;
};

class TcalcZJ {
public:
    // Resource lines and the quota unit prices 人工单价, 材料单价, 机械单价, 商混单价 of one quota
    // (ITEM_CODE and ID given) or of every quota. The places argument is accepted for the caller's
    // convenience; this stage always works with 9 places. The split of combined other-cost lines
    // runs over the whole project, for one quota only when that quota holds such a line.
    static void CalcitemRCJ(db::Connection& conn, const QString& project_code, int LEN_DE_各项费用,
                            const QString& ITEM_CODE, const QString& ID);
    // The room a whole project's lines take in the recalculation of every quota, taken and
    // touched once: kept for the session, it is otherwise first touched by the estimator's first
    // 刷新造价, on a large project a good part of that wait. Called once a project is shown.
    static void PrepareLineRoom(db::Connection& conn, const QString& project_code);
    // A whole-project pass keeps the project's lines for the next one (tens of megabytes on a
    // large project): they are let go here, once the program is idle; not while a pass runs.
    static void ReleaseKeptLines();
    // CalcitemRCJ without the project-wide split of combined other-cost lines, for callers that
    // recalculate several quotas in a row and split once before them.
    static void CalcitemRCJLines(db::Connection& conn, const QString& project_code, const QString& ITEM_CODE,
                                 const QString& ID);
    // Unit, price and amount passes of the resource lines (ITEM_CODE and FID restrict
    // independently); LEN_DE_各项费用 is the number of places of 合价.
    static void CalcitemRcjPrice(db::Connection& conn, const QString& project_code, const QString& ITEM_CODE,
                                 const QString& FID, int LEN_DE_各项费用, int Flen = 0);
    // The catalogue price of a material line expressed in the line's own unit (kg / t, water
    // also per cubic metre). Any other kind keeps the catalogue price.
    static double GetPrice(double 单价, const QString& 名称, const QString& 材料类别, const QString& 编制单位,
                           const QString& 使用单位, double 编制预算价, const QString& xiao_type);

    // Splits every combined other-cost line (class 其他, base [人工]+[材料]+[机械]) into its
    // labour, material and machine parts. All or nothing: a failing insert rolls the split back
    // and shows the failure.
    static void FenjieQtf(db::Connection& conn, const QString& project_code);
    // Prices the entered-value and percentage lines of one quota, one bill or the project.
    static void CalcitemQtf(db::Connection& conn, const QString& project_code, const QString& ITEM_CODE,
                            const QString& FID, int LEN_DE_各项费用, int Flen = 0);
    // The four passes over one quota's lines (entered values, single-class bases, two-class
    // bases, all classes), repeated until no line's total changes; the lines whose amount, price
    // or total changed are listed in `changed`. False when the totals do not settle within
    // kOtherCostRounds rounds (bases that feed each other without end): the lines then keep
    // their values.
    static bool CalcOneRCJ(AryPitemPriceRCJ& RCJ, int places, std::vector<const TitemPriceRCJ*>* changed);
    static constexpr int kOtherCostRounds = 200;

    // Fee formulas of the quota rows (one quota or all); lr and sj are the profit and tax
    // rates in percent.
    static void CalcitemFXB_JXgongshi(db::Connection& conn, int LEN_DE_各项费用, int LEN_DE_建安单价, double lr,
                                      double sj, const QString& project_code, const QString& ITEM_CODE,
                                      const QString& ID);
    // The same for the bills' composition rows (清单明细构成项: 利润, 税金, 金额).
    static void CalcAFXB_JXgongshi(db::Connection& conn, int LEN_DE_各项费用, int LEN_DE_建安单价, double lr,
                                   double sj, const QString& project_code, const QString& ITEM_CODE,
                                   const QString& ID);
    // Resolves and evaluates one list of fee items, at most 20 passes. Items that never resolve
    // keep total 0; an arithmetic fault shows the failing text and leaves the item 0.
    static void CalcOneFXb(AryPriceGS& price, int LEN_DE_各项费用, int LEN_DE_建安单价);
    // The value text of the first known item with code Fdai (case-sensitive), else Fdai.
    static QString GetDaihaoVal(const AryPriceGS& price, const QString& Fdai);
    // Reads the project's fee table (in order_id order) with the column of each code.
    static AryPriceGS LoadFeeItems(db::Connection& conn, const QString& project_code, bool forCompositionRows);

    // Quota, composition and equipment rows into their bills (one bill or all), forward
    // ("正算") or backward ("反算", the unit price is rounded first). rollUpFollows: the
    // bill tree's roll-up (TMainItem::LeveCalcMainitem) runs next and sets the amount and cost
    // columns of every bill without parts (quantity × unit price, or its children's sums), so
    // those bills are left to it rather than written twice.
    static void calcDeToQd(db::Connection& conn, int LEN_QD_综合单价, int LEN_QD_金额, const QString& project_code,
                           const QString& ITEM_CODE, const QString& 清单合价计算方式, bool rollUpFollows = false);

    // Whether the fee table is evaluated through its compiled form (the literal algorithm
    // otherwise; a code made only of digits, for one, needs the literal one).
    static bool CanCompileFormulas(const AryPriceGS& items, int LEN_DE_各项费用, int LEN_DE_建安单价);
    // Test hook: evaluate fee formulas by the literal text algorithm for every row instead of
    // the compiled form (both give the same values).
    static bool& forceTextFormulas();
};
