#pragma once
// The batch conversion ("批量调整定额人材机"): the labour, material and machine factors of many
// quota rows scaled at once, by ticked quota, by fee class or towards a target total, then the
// quotas' conversions re-executed and the project recalculated.
//
// Cost: all factor updates of a run are one batch; the conversions of all adjusted quotas run
// as one pass (one read of each table, one transaction); the recalculation runs once per run
// (once per target pass).

#include "db/database.h"
#include "tree_list.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct TPlhsArgs {
    db::Connection* conn = nullptr;
    QString project_code = QStringLiteral("1");
    int LEN_QD_综合单价 = 2, LEN_QD_金额 = 2, 总造价_LEN = 2, LEN_DE_工程量 = 3, LEN_DE_建安单价 = 2,
        LEN_DE_各项费用 = 2, LEN_GLJ_消耗量 = 3;
    QString 清单合价计算方式;
    double 计划利润率 = 0, 税金率 = 0;
};

// A factor typed by the estimator: empty, "0" or not a number counts as 1.
double PlhsFactor(const QString& text);

class TBatchConversion {
public:
    using QuotaKey = std::pair<QString, QString>;  // ITEM_CODE, ID

    // The first page's tree (bills "清" with their quotas "定") and the second page's classes.
    static std::unique_ptr<TTreeList> MakeTree();
    static std::unique_ptr<TTreeList> MakeTreeQf();
    static void AddTree(db::Connection& c, const QString& project_code, TTreeList& tree);
    static void AddQf(db::Connection& c, const QString& project_code, TTreeList& TreeQf);
    static double Gettotal(db::Connection& c);
    static void Zhankaiitem(TTreeList& tree);
    // The figures of the tree's lines after a run (综合单价, 合价, the three factors).
    static void remainitem(db::Connection& c, const QString& project_code, TTreeList& tree);

    // By quota: every ticked quota line gets the factors (compounding: multiplied; otherwise
    // replaced); with userLines, its user-defined consumption lines too (replacing restarts from
    // the remembered values). The conversions are re-executed and the project recalculated.
    static int ExecPLHS1(TTreeList& tree, double r, double cl, double j, bool compound, bool userLines,
                         const TPlhsArgs& a);
    // By fee class: every ticked class line with its own factors (empty or 0 count as 1).
    static int ExecPLHS2(TTreeList& TreeQf, bool compound, bool userLines, const TPlhsArgs& a);
    // Re-executes the conversions of the quotas (all of the project when keys is empty) in one
    // pass, with the progress window when `progress`.
    static void ExecDehsAll(const std::vector<QuotaKey>& keys, const TPlhsArgs& a, bool progress);
    // The recalculation of the whole project after an adjustment.
    static void Recalc(const TPlhsArgs& a);

    // One pass n (1 to 6) towards the target T: d = round(T / G, 5) (pass 1 only rounds); the
    // ticked plan lines (人工用量, 材料用量, 机械用量, 直接填写的单价) scale by d. A target or
    // current total of 0 does nothing. Returns the total after the pass.
    static double ExecTotaltz(int n, double T, const bool plan[4], const TPlhsArgs& a);
    // The six passes, then the recalculation once more so that the total and the stored prices
    // agree. Returns the total reached.
    static double RunTarget(double T, const bool plan[4], const TPlhsArgs& a);
};
