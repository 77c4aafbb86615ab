#include "price_recalc.h"

#include "calc_zj.h"
#include "main_item.h"
#include "main_rcj.h"
#include "public_var.h"
#include "totals_state.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace {

int g_lastQuotas = 0;

// Past this share of the project's quotas the full recalculation costs less than the passes
// restricted to the quotas concerned.
constexpr double kWholeProjectShare = 0.25;

// Whether the price chain (built-up materials, mixes, machine shifts) reads or writes nothing
// that these resources' prices feed: none is a mix, a machine or a shift-cost item (the chain
// works their prices out again), a component of a mix or a machine, or a material with a
// build-up or freight and source-price lines. The chain's other inputs are the compositions and
// build-ups, whose changes are left to the full recalculation; so after such prices alone the
// chain would write nothing, and is not run. Past a few resources (a paste or an import) the
// question costs more than the chain.
bool outsideThePriceChain(db::Connection& conn, const QString& pc, const std::vector<TTotalsState::Resource>& resources)
{
    if (resources.size() > 16)
        return false;
    try {
        db::Statement st = conn.prepare(QStringLiteral(
            "select ifnull(计算,'')='Y' or exists (select 1 from 机械组成 where project_code=?1 and ZC_DE_NO=?2 and "
            "ZC_XIAO_CODE=?3 and ZC_XIAO_TYPE=?4) or (?4='CL' and (exists (select 1 from 混凝土组成 where "
            "project_code=?1 and CL_DE_NO=?2 and CL_XIAO_CODE=?3) or exists (select 1 from 材料运杂费计算表 where "
            "project_code=?1 and DE_NO=?2 and XIAO_CODE=?3) or exists (select 1 from 材料原价计算 where "
            "project_code=?1 and DE_NO=?2 and XIAO_CODE=?3))) from 人材机代码 where project_code=?1 and de_no=?2 and "
            "xiao_code=?3 and xiao_type=?4"));
        for (const TTotalsState::Resource& r : resources) {
            if (r.xiao_type != QLatin1String("CL") && r.xiao_type != QLatin1String("RG") &&
                r.xiao_type != QLatin1String("QT"))
                return false;
            st.reset();
            st.bindAll({pc.toLongLong(), r.de_no, r.xiao_code, r.xiao_type});
            // A resource no longer in the catalogue is the full recalculation's anyway.
            if (!st.step() || st.int64(0) != 0)
                return false;
        }
    } catch (const db::Error&) {
        return false;
    }
    return true;
}

}  // namespace

void TPriceRecalc::PrepareLookup(db::Connection& conn)
{
    // In the working copy only: the save writes rows into the file's own tables. The index holds
    // the resource's key alone: one carrying the quota's key as well, so that no line would be
    // read, took three times as long to build, and it is built while the opened project waits;
    // a typed price reads only the lines of its own resource anyway.
    try {
        // Looked up first, as every typed price comes here: a statement that may change the
        // schema has the connection look over the schema of every database it holds.
        if (!conn.indexExists(QStringLiteral("tarvo_resource_of_lines")))
            conn.exec(QStringLiteral("create index if not exists main.tarvo_resource_of_lines on "
                                     "清单定额人材机(XIAO_CODE,DE_NO,XIAO_TYPE)"));
    } catch (const db::Error&) {
    }
}

void TPriceRecalc::Prepare(db::Connection& conn)
{
    PrepareLookup(conn);
    TQuotaScope::Prepare(conn);
}

void TPriceRecalc::PrepareRun(db::Connection& conn, const TPriceRecalcArgs& a)
{
    Prepare(conn);
    TFailuresKept quiet;
    // Over no quota nothing is written; should anything have been, it is undone.
    db::keepIfNothingWritten(conn, [&] {
        const TQuotaScope scope(conn, {});
        {
            TQuotaCarry carry(conn);
            TcalcZJ::CalcitemRCJ(conn, a.project_code, a.LEN_DE_各项费用, QString(), QString());
            TcalcZJ::CalcitemFXB_JXgongshi(conn, a.LEN_DE_各项费用, a.LEN_DE_建安单价, a.计划利润率, a.税金综合税率,
                                           a.project_code, QString(), QString());
        }
        TcalcZJ::calcDeToQd(conn, a.LEN_QD_综合单价, a.LEN_QD_金额, a.project_code, QString(), a.清单合价计算方式);
        return true;
    });
}

int TPriceRecalc::lastQuotas() { return g_lastQuotas; }

TPriceRecalc::Result TPriceRecalc::Run(db::Connection& conn, const TPriceRecalcArgs& a)
{
    g_lastQuotas = 0;
    const QString& pc = a.project_code;
    Prepare(conn);
    Result result = Done;
    TMainItem::RecalcInOneTransaction(conn, [&] {
        std::vector<TTotalsState::Resource> touched;
        if (!TTotalsState::touchedResources(conn, &touched)) {
            result = NeedFull;
            return;
        }
        // Past a share of the project (its largest quota row number stands for its size, without
        // counting the rows) the whole-project passes cost less: the search stops there.
        const qint64 size = conn.scalar(QStringLiteral("select max(rowid) from 清单定额表")).toLongLong();
        const size_t limit = size_t(std::max<qint64>(200, qint64(kWholeProjectShare * double(size))));
        std::set<std::pair<qint64, qint64>> quotas;
        // Through the index by resource: the key begins with the project code, which every line
        // shares (the + keeps the planner off it).
        db::Statement st = conn.prepare(QStringLiteral(
            "select distinct ITEM_CODE,ID from 清单定额人材机 where DE_NO=? and XIAO_CODE=? and XIAO_TYPE=? and "
            "+project_code=?"));
        // A typed price is mostly among the changed prices as well: the chain changes no line, so
        // the quotas of a resource read once stand.
        std::set<std::tuple<qint64, qint64, QString>> read;
        auto collect = [&](const std::vector<TTotalsState::Resource>& resources) {
            for (const TTotalsState::Resource& r : resources) {
                if (!read.insert({r.de_no, r.xiao_code, r.xiao_type}).second)
                    continue;
                st.reset();
                st.bindAll({r.de_no, r.xiao_code, r.xiao_type, pc.toLongLong()});
                while (st.step() && quotas.size() <= limit)
                    quotas.insert({st.int64(0), st.int64(1)});
                if (quotas.size() > limit)
                    break;
            }
            st.reset();  // no read stays open while the chain writes
            return quotas.size() <= limit;
        };
        // A typed price that reaches too much of the project is known before the price chain
        // runs, which the full recalculation runs again.
        if (!collect(touched)) {
            result = NeedFull;
            return;
        }
        // The prices changed since the catalogue was last current: the typed ones, and resources
        // added (which no update names). They are read before the chain only when the typed ones
        // leave it out, and only those not asked about already are asked.
        std::vector<TTotalsState::Resource> changed;
        bool chain = !outsideThePriceChain(conn, pc, touched);
        if (!chain) {
            if (!TTotalsState::changedPrices(conn, &changed)) {
                result = NeedFull;
                return;
            }
            std::vector<TTotalsState::Resource> more;
            for (const TTotalsState::Resource& r : changed)
                if (!read.count({r.de_no, r.xiao_code, r.xiao_type}))
                    more.push_back(r);
            chain = !outsideThePriceChain(conn, pc, more);
        }
        if (chain) {
            {
                // The chain writes the worked-out parts of build-ups and compositions too: values
                // derived from the prices, which change no input of a total.
                TTotalsState::Derived derived(conn);
                TMainRCj::calcCl(conn, pc);
                TMainRCj::CalcHNT(conn, pc, a.LEN_GLJ_预算价);
                TMainRCj::CalcJX(conn, pc, a.FJxBBXs, a.LEN_GLJ_预算价);
            }
            // The prices it worked out count among the changed ones.
            if (!TTotalsState::changedPrices(conn, &changed)) {
                result = NeedFull;
                return;
            }
        }
        if (!collect(changed)) {
            result = NeedFull;
            return;
        }
        g_lastQuotas = int(quotas.size());
        if (quotas.empty()) {
            TTotalsState::settlePrices(conn);
            return;
        }
        {
            // What the passes write follows from the inputs as they stand, as in the full
            // recalculation: the log need not compare the columns of each row they write.
            TTotalsState::Derived derived(conn);
            {
                // The passes of the full recalculation over the quotas concerned and their bills only.
                const TQuotaScope scope(conn, std::vector<std::pair<qint64, qint64>>(quotas.begin(), quotas.end()));
                {
                    // Each quota row is written once, with its new unit prices and its fees.
                    TQuotaCarry carry(conn);
                    TcalcZJ::CalcitemRCJ(conn, pc, a.LEN_DE_各项费用, QString(), QString());
                    TcalcZJ::CalcitemFXB_JXgongshi(conn, a.LEN_DE_各项费用, a.LEN_DE_建安单价, a.计划利润率,
                                                   a.税金综合税率, pc, QString(), QString());
                }
                TcalcZJ::calcDeToQd(conn, a.LEN_QD_综合单价, a.LEN_QD_金额, pc, QString(), a.清单合价计算方式);
            }
            TMainItem::LeveCalcMainitem(conn, pc, a.LEN_QD_综合单价, a.LEN_QD_金额, a.总造价_LEN);
        }
        TTotalsState::settlePrices(conn);
    });
    return result;
}
