// Quota rows, composition rows and equipment rows into their bills.

#include "calc_zj.h"

#include "message_box.h"
#include "price_sql.h"

#include <functional>
#include <map>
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
                         const QString& ITEM_CODE, const QString& 清单合价计算方式)
{
    const QVariant pc = keyValue(project_code);
    const bool backward = 清单合价计算方式 == QStringLiteral("反算");
    const QStringList& cols = costColumns();
    const bool one = given(ITEM_CODE);

    // Bills that have parts get every column from them below; the statements for bills without
    // parts leave those out, which ends in the same values with fewer writes.
    const QString only = one ? QStringLiteral(" and item_code=?2") : QString();
    const QString withParts = QStringLiteral(" and item_code not in (select item_code from 清单定额表 where project_code=?1") +
                              only + QStringLiteral(" and ifnull(工程量,0)<>0 union select item_code from 清单明细构成项 where "
                                                    "project_code=?1") +
                              only + QStringLiteral(" union select item_code from 清单设备表 where project_code=?1") + only +
                              QStringLiteral(")");
    QVariantList p{pc};
    if (one)
        p << keyValue(ITEM_CODE);

    Batch batch(conn);
    // 1. Bills priced directly: quantity × unit price.
    batch.exec(QStringLiteral("update 项目清单表 set 合价=round(工程量*综合单价,%1) where project_code=?1").arg(LEN_QD_金额) +
                   only + QStringLiteral(" and ifnull(工程量,0.00)<>0 and ifnull(综合单价,0.00)<>0") + withParts,
               p);
    // 2. Bills holding quota rows start from 0.
    batch.exec(QStringLiteral("update 项目清单表 set 合价=0,综合单价=0 where project_code=?1") + only +
                   QStringLiteral(" and item_code in (select distinct item_code from 清单定额表 where project_code=?1") + only +
                   QStringLiteral(")") +
                   withParts,
               p);
    // 3. Cost columns of the bills without parts.
    QString zero;
    for (const QString& c : cols)
        zero += (zero.isEmpty() ? QString() : QStringLiteral(",")) + c + QStringLiteral("=0");
    batch.exec(QStringLiteral("update 项目清单表 set ") + zero + QStringLiteral(" where project_code=?1") + only + withParts, p);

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
        std::vector<QVariant> old;  // 合价, 综合单价, the cost columns
        Sums part[3];
        bool has = false;
    };
    std::map<qint64, Bill> bills;
    // Composition and equipment rows: those of the bill, or of the project.
    const QString partScope =
        one ? QStringLiteral(" where project_code=?1 and item_code=?2") : QStringLiteral(" where project_code=?1");
    const QString billScope = one ? QStringLiteral(" where project_code=?1 and item_code=?2")
                                  : QStringLiteral(" not indexed where project_code=?1");
    QString sql;
    try {
        QString oldCols;
        for (const QString& c : cols)
            oldCols += QStringLiteral(",") + c;
        sql = QStringLiteral("select item_code,工程量,合价,综合单价") + oldCols + QStringLiteral(" from 项目清单表") + billScope;
        db::Statement st = conn.prepare(sql);
        st.bindAll(p);
        while (st.step()) {
            Bill& b = bills[st.int64(0)];
            b.q = st.isNull(1) ? 0.0 : st.real(1);
            b.old.reserve(size_t(n + 2));
            for (int k = 0; k < n + 2; ++k)
                b.old.push_back(st.value(2 + k));
        }
        auto part = [&](int which, qint64 item) -> Sums* {
            auto it = bills.find(item);
            if (it == bills.end())
                return nullptr;
            it->second.has = true;
            Sums& s = it->second.part[which];
            if (s.c.empty())
                s.c.assign(size_t(n), 0.0);
            return &s;
        };
        auto at = [&](db::Statement& st, int i) { return st.isNull(i) ? 0.0 : st.real(i); };
        // Quota rows: every cost column of the same name (none for the equipment share).
        QString quotaCols;
        for (int k = 0; k < n; ++k)
            if (k != iEquip)
                quotaCols += QStringLiteral(",") + cols[k];
        sql = QStringLiteral("select item_code,建安费") + quotaCols +
              (one ? QStringLiteral(" from 清单定额表 where project_code=?1 and item_code=?2")
                   : QStringLiteral(" from 清单定额表 not indexed where project_code=?1")) +
              QStringLiteral(" and ifnull(工程量,0)<>0");
        st = conn.prepare(sql);
        st.bindAll(p);
        while (st.step()) {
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
    } catch (const db::Error&) {
        TMessageBox::ShowMessage(pricecalc::describe(sql, p));
        return;
    }

    QString upd = QStringLiteral("update 项目清单表 set 合价=?,综合单价=?");
    for (const QString& c : cols)
        upd += QStringLiteral(",") + c + QStringLiteral("=?");
    upd += QStringLiteral(" where project_code=? and  item_code=?");
    db::Statement* updSt = nullptr;
    for (auto& [item, b] : bills) {
        if (!b.has)
            continue;
        double S = 0;
        std::vector<double> sums(size_t(n), 0.0);
        for (const Sums& s : b.part) {
            if (s.c.empty())
                continue;
            S += s.jagcf;
            for (int k = 0; k < n; ++k)
                sums[size_t(k)] += s.c[size_t(k)];
        }
        // 5. Forward: the total is the sum and the unit price follows; backward: the unit price
        // is rounded first and the total is quantity × unit price.
        const double q = b.q;
        double 合价 = pricecalc::roundFloat(S, LEN_QD_金额);
        const double 综合单价 = q == 0 ? 0.0 : pricecalc::roundFloat(合价 / q, LEN_QD_综合单价);
        if (backward && q != 0)
            合价 = pricecalc::roundFloat(q * 综合单价, LEN_QD_金额);
        QVariantList values{合价, 综合单价};
        bool changed = b.old[0].isNull() || b.old[1].isNull() || db::toNumber(b.old[0]) != 合价 ||
                       db::toNumber(b.old[1]) != 综合单价;
        for (int k = 0; k < n; ++k) {
            const QVariant& o = b.old[size_t(k + 2)];
            if (o.isNull() || db::toNumber(o) != sums[size_t(k)])
                changed = true;
            values << sums[size_t(k)];
        }
        if (!changed)
            continue;
        values << pc << item;
        if (!updSt)
            updSt = batch.prepared(upd);
        batch.run(updSt, values);
    }
}
