#pragma once
// Bringing the totals current after prices of the resource catalogue changed (a price typed on a
// quota's line or on the base-price page, pasted, or imported): the built-up material, mix and
// machine prices first, then every quota whose lines use a resource whose price changed, their
// bills and the roll-up, in one transaction.
//
// Cost: the price chain goes over the catalogue, which does not grow with the project; the quotas
// are found through an index of the lines by resource (made in the working copy, see Prepare) and
// recalculated through their keys while they are few (TQuotaScope); past a share of the project
// Run asks for the full recalculation instead, which then costs less.

#include "db/database.h"

#include <QString>

struct TPriceRecalcArgs {
    QString project_code = QStringLiteral("1");
    double FJxBBXs = 0;
    int LEN_GLJ_预算价 = 2;
    int LEN_DE_各项费用 = 2, LEN_DE_建安单价 = 2;
    int LEN_QD_综合单价 = 2, LEN_QD_金额 = 2, 总造价_LEN = 2;
    double 计划利润率 = 0, 税金综合税率 = 0;  // percent
    QString 清单合价计算方式;
};

class TPriceRecalc {
public:
    enum Result {
        Done,      // every total is current
        NeedFull,  // what changed cannot be followed resource by resource, or reaches too much of the
                   // project: a full recalculation must run
    };
    // Makes the index of the lines by resource in the working copy (a moment at the size of the
    // project): an opening on its loading thread, the window once the project is shown, Run
    // when it was not done.
    static void PrepareLookup(db::Connection& conn);
    // PrepareLookup, and the scope table of the passes.
    static void Prepare(db::Connection& conn);
    // Prepare, and the passes of Run over no quota, so that the first typed price finds their
    // statements and workings ready. Kept only when they wrote nothing (else undone). Tells nothing.
    static void PrepareRun(db::Connection& conn, const TPriceRecalcArgs& a);
    // Quotas recalculated by the last Run (for the benchmark and the tests).
    static int lastQuotas();
    static Result Run(db::Connection& conn, const TPriceRecalcArgs& a);
};
