// Quota rows, composition rows and equipment rows into their bills.

#include "calc_zj.h"

#include "public_var.h"
#include "price_sql.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>

using pricecalc::Batch;
using pricecalc::given;
using pricecalc::keyValue;

namespace {


// The 36 cost columns of a bill, in their order.
const QStringList& costColumns()
{
    static const QStringList c = {
        "人工费",   "材料费",   "机械费",   "商混费",   "工料机合计", "冬季施工",       "雨季施工",   "夜间施工",
        "安全施工", "临时设施", "施工辅助", "工地转移", "沿海施工",   "其他工程费1",    "高原施工",   "风沙施工",
        "行车干扰", "其他工程费2", "其他工程费合计", "定额直接工程费", "间接费", "养老保险", "失业保险", "医疗保险",
        "住房公积", "工伤保险", "规费",     "基本费用", "食品运输",   "职工探亲",       "职工取暖",   "财务费用",
        "企业管理费", "利润",   "税金",     "其中设备合价"};
    return c;
}

}  // namespace

void TcalcZJ::calcDeToQd(db::Connection& conn, int LEN_QD_综合单价, int LEN_QD_金额, const QString& project_code,
                         const QString& ITEM_CODE, const QString& 清单合价计算方式, bool rollUpFollows)
{
    const QVariant pc = keyValue(project_code);
    const bool backward = 清单合价计算方式 == QStringLiteral("反算");
    const QStringList& cols = costColumns();
    const bool one = given(ITEM_CODE);
    // The bills of a scope of quotas (TQuotaScope) in place of the whole project.
    const bool scoped = !one && TQuotaScope::active(conn);
    const QString scope = scoped ? TQuotaScope::billCondition() : QString();

    // A bill that has parts (quota rows with a quantity, composition rows, equipment rows) gets
    // every column from them. A bill without parts keeps quantity × unit price as its amount
    // (1), starts from 0 when it holds quota rows all without quantity (2), and has its cost
    // columns cleared (3). The parts are read first, so that each bill is written once, and only
    // when one of its values changes.
    QVariantList p{pc};
    if (one)
        p << keyValue(ITEM_CODE);
    TFailureScope once;  // every bill may fail alike: the first failure is told
    Batch batch(conn, QStringLiteral("计算清单单价"));
    // 4. The parts summed per bill: quota rows (quantity not 0), composition rows, equipment
    // rows, each summed per bill and then added in that order.
    const int n = int(cols.size());
    const int iLabour = int(cols.indexOf(QStringLiteral("人工费"))), iMat = int(cols.indexOf(QStringLiteral("材料费"))),
              iMach = int(cols.indexOf(QStringLiteral("机械费"))), iGlj = int(cols.indexOf(QStringLiteral("工料机合计"))),
              iProfit = int(cols.indexOf(QStringLiteral("利润"))), iTax = int(cols.indexOf(QStringLiteral("税金"))),
              iEquip = int(cols.indexOf(QStringLiteral("其中设备合价")));
    struct Sums {
        double jagcf = 0;
        std::vector<double> c;
    };
    struct Bill {
        double q = 0;
        std::vector<double> old;  // 合价, 综合单价, the cost columns
        std::vector<bool> oldNull;
        bool hasDirect = false;   // quantity and unit price both not 0
        double direct = 0;        // quantity × unit price, rounded
        Sums part[3];
        bool has = false;          // has parts
        bool holdsQuotas = false;  // holds quota rows, with or without quantity
        bool exists = false;
    };
    std::map<qint64, Bill> bills;
    // Composition and equipment rows: those of the bill, or of the project.
    const QString partScope =
        one ? QStringLiteral(" where project_code=?1 and item_code=?2") : QStringLiteral(" where project_code=?1") + scope;
    const QString billScope = one      ? QStringLiteral(" where project_code=?1 and item_code=?2")
                              : scoped ? QStringLiteral(" where project_code=?1") + scope
                                       : QStringLiteral(" not indexed where project_code=?1");
    QString sql;
    // The rows of one bill mostly come together: the bill of the last row is kept at hand
    // rather than looked up in the map again for each row (the map's nodes stay where they are).
    Bill* lastBill = nullptr;
    qint64 lastItem = 0;
    auto billOf = [&](qint64 item) -> Bill& {
        if (!lastBill || lastItem != item) {
            lastBill = &bills[item];
            lastItem = item;
        }
        return *lastBill;
    };
    try {
        auto part = [&](int which, qint64 item) -> Sums* {
            Bill& b = billOf(item);
            b.has = true;
            Sums& s = b.part[which];
            if (s.c.empty())
                s.c.assign(size_t(n), 0.0);
            return &s;
        };
        db::Statement st;
        auto at = [&](db::Statement& st, int i) { return st.real(i); };  // NULL reads as 0
        // Quota rows: every cost column of the same name (none for the equipment share).
        QString quotaCols;
        for (int k = 0; k < n; ++k)
            if (k != iEquip)
                quotaCols += QStringLiteral(",") + cols[k];
        quotaCols += QStringLiteral(",ifnull(工程量,0)<>0");
        sql = QStringLiteral("select item_code,建安费") + quotaCols +
              (one      ? QStringLiteral(" from 清单定额表 where project_code=?1 and item_code=?2")
               : scoped ? QStringLiteral(" from 清单定额表 where project_code=?1") + scope
                        : QStringLiteral(" from 清单定额表 not indexed where project_code=?1")) +
              QStringLiteral("");
        st = conn.prepare(sql);
        st.bindAll(p);
        while (st.step()) {
            // A quota row without quantity only marks its bill as one holding quota rows.
            billOf(st.int64(0)).holdsQuotas = true;
            if (st.int64(n + 1) == 0)
                continue;
            Sums* s = part(0, st.int64(0));
            if (!s)
                continue;
            s->jagcf += at(st, 1);
            for (int k = 0, col = 2; k < n; ++k)
                if (k != iEquip)
                    s->c[size_t(k)] += at(st, col++);
        }
        // Composition rows: labour, material and machine amounts entered directly.
        sql = QStringLiteral("select item_code,金额,数量*单价,类型,利润,税金 from 清单明细构成项") +
              partScope;
        st = conn.prepare(sql);
        st.bindAll(p);
        while (st.step()) {
            Sums* s = part(1, st.int64(0));
            if (!s)
                continue;
            const double amount = at(st, 2);
            const QString kind = st.text(3);
            s->jagcf += at(st, 1);
            if (kind == QStringLiteral("人工"))
                s->c[size_t(iLabour)] += amount;
            else if (kind == QStringLiteral("材料"))
                s->c[size_t(iMat)] += amount;
            else if (kind == QStringLiteral("机械"))
                s->c[size_t(iMach)] += amount;
            s->c[size_t(iGlj)] += amount;
            s->c[size_t(iProfit)] += at(st, 4);
            s->c[size_t(iTax)] += at(st, 5);
        }
        // Equipment rows.
        sql = QStringLiteral("select item_code,合价 from 清单设备表") +
              partScope;
        st = conn.prepare(sql);
        st.bindAll(p);
        while (st.step()) {
            Sums* s = part(2, st.int64(0));
            if (!s)
                continue;
            const double v = at(st, 1);
            s->jagcf += v;
            s->c[size_t(iGlj)] += v;
            s->c[size_t(iEquip)] += v;
        }
        // The bills, with the amount a bill priced directly gets (rounded by the program's
        // decimal rounding, as every other amount).
        QString oldCols;
        for (const QString& c : cols)
            oldCols += QStringLiteral(",") + c;
        sql = QStringLiteral("select item_code,工程量,case when ifnull(工程量,0.00)<>0 and ifnull(综合单价,0.00)<>0 then "
                             "calc_round(工程量*综合单价,%1) end,合价,综合单价")
                  .arg(LEN_QD_金额) +
              oldCols + QStringLiteral(" from 项目清单表") + billScope;
        st = conn.prepare(sql);
        st.bindAll(p);
        while (st.step()) {
            Bill& b = billOf(st.int64(0));
            b.exists = true;
            b.q = st.isNull(1) ? 0.0 : st.real(1);
            b.hasDirect = !st.isNull(2);
            b.direct = b.hasDirect ? st.real(2) : 0.0;
            b.old.resize(size_t(n + 2));
            b.oldNull.resize(size_t(n + 2));
            for (int k = 0; k < n + 2; ++k) {
                b.oldNull[size_t(k)] = st.isNull(3 + k);
                b.old[size_t(k)] = b.oldNull[size_t(k)] ? 0.0 : st.real(3 + k);
            }
        }
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("计算清单单价"), e, sql, p);
        return;
    }

    QString upd = QStringLiteral("update 项目清单表 set 合价=?,综合单价=?");
    for (const QString& c : cols)
        upd += QStringLiteral(",") + c + QStringLiteral("=?");
    upd += QStringLiteral(" where project_code=? and  item_code=?");
    std::optional<db::Statement> updSt;
    std::vector<double> values(size_t(n + 2));
    std::vector<bool> valueNull(size_t(n + 2));
    for (auto& [item, b] : bills) {
        if (!b.exists)
            continue;
        if (b.has) {
            double S = 0;
            std::vector<double> sums(size_t(n), 0.0);
            for (const Sums& s : b.part) {
                if (s.c.empty())
                    continue;
                S += s.jagcf;
                for (int k = 0; k < n; ++k)
                    sums[size_t(k)] += s.c[size_t(k)];
            }
            // 5. Forward: the total is the sum and the unit price follows; backward: the unit
            // price is rounded first and the total is quantity × unit price.
            const double q = b.q;
            double 合价 = pricecalc::roundFloat(S, LEN_QD_金额);
            const double 综合单价 = q == 0 ? 0.0 : pricecalc::roundFloat(合价 / q, LEN_QD_综合单价);
            if (backward && q != 0)
                合价 = pricecalc::roundFloat(q * 综合单价, LEN_QD_金额);
            values[0] = 合价;
            values[1] = 综合单价;
            for (int k = 0; k < n; ++k)
                values[size_t(k + 2)] = sums[size_t(k)];
            std::fill(valueNull.begin(), valueNull.end(), false);
        } else if (rollUpFollows && !b.holdsQuotas) {
            // The roll-up's own first step gives such a bill its amount and clears its cost
            // columns (a parent gets its children's sums after that); its unit price stays.
            continue;
        } else {
            // 1. quantity × unit price; 2. a bill of quota rows without quantity starts from 0;
            // 3. no cost columns.
            values[0] = b.old[0];
            valueNull[0] = b.oldNull[0];
            values[1] = b.old[1];
            valueNull[1] = b.oldNull[1];
            if (b.hasDirect) {
                values[0] = b.direct;
                valueNull[0] = false;
            }
            if (b.holdsQuotas) {
                values[0] = values[1] = 0;
                valueNull[0] = valueNull[1] = false;
            }
            for (int k = 2; k < n + 2; ++k) {
                values[size_t(k)] = 0;
                valueNull[size_t(k)] = false;
            }
        }
        bool changed = false;
        for (int k = 0; k < n + 2 && !changed; ++k)
            changed = valueNull[size_t(k)] != b.oldNull[size_t(k)] ||
                      (!valueNull[size_t(k)] && values[size_t(k)] != b.old[size_t(k)]);
        if (!changed)
            continue;
        try {
            if (!updSt)
                updSt.emplace(conn.prepare(upd));
            for (int k = 0; k < n + 2; ++k) {
                if (valueNull[size_t(k)])
                    updSt->bindNull(k + 1);
                else
                    updSt->bindReal(k + 1, values[size_t(k)]);
            }
            updSt->bind(n + 3, pc);
            updSt->bindInt64(n + 4, item);
            updSt->exec();
        } catch (const db::Error& e) {
            if (updSt)
                updSt->reset();
            QVariantList shown;
            for (int k = 0; k < n + 2; ++k)
                shown << (valueNull[size_t(k)] ? QVariant() : QVariant(values[size_t(k)]));
            TPublicVar::ShowFailed(QStringLiteral("计算清单单价"), e, upd, shown << pc << item);
        }
    }
}
