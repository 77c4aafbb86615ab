// Quota rows, composition rows and equipment rows into their bills.

#include "calc_zj.h"

#include "message_box.h"
#include "price_sql.h"

#include <functional>

using pricecalc::Batch;
using pricecalc::given;

namespace {

QVariant keyValue(const QString& s)
{
    bool ok = false;
    const qlonglong n = s.trimmed().toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(s.trimmed());
}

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
    const QString withParts = QStringLiteral(
        " and item_code not in (select item_code from 清单定额表 where project_code=?1 and ifnull(工程量,0)<>0 union "
        "select item_code from 清单明细构成项 where project_code=?1 union select item_code from 清单设备表 where "
        "project_code=?1)");
    const QString w = one ? QStringLiteral(" and item_code=?2") : QString();
    QVariantList p{pc};
    if (one)
        p << keyValue(ITEM_CODE);

    Batch batch(conn);
    // 1. Bills priced directly: quantity × unit price.
    batch.exec(QStringLiteral("update 项目清单表 set 合价=round(工程量*综合单价,%1) where project_code=?1").arg(LEN_QD_金额) +
                   w + QStringLiteral(" and ifnull(工程量,0.00)<>0 and ifnull(综合单价,0.00)<>0") + withParts,
               p);
    // 2. Bills holding quota rows start from 0.
    batch.exec(QStringLiteral("update 项目清单表 set 合价=0,综合单价=0 where project_code=?1") + w +
                   QStringLiteral(" and item_code in (select distinct item_code from 清单定额表 where project_code=?1)") +
                   withParts,
               p);
    // 3. Cost columns of the bills without parts.
    QString zero;
    for (const QString& c : cols)
        zero += (zero.isEmpty() ? QString() : QStringLiteral(",")) + c + QStringLiteral("=0");
    batch.exec(QStringLiteral("update 项目清单表 set ") + zero + QStringLiteral(" where project_code=?1") + w + withParts, p);

    // 4. The parts summed per bill.
    auto list = [&](const std::function<QString(const QString&)>& f) {
        QString s;
        for (const QString& c : cols)
            s += QStringLiteral(",") + f(c) + QStringLiteral(" as ") + c;
        return s;
    };
    const QString quotaPart =
        QStringLiteral("select c.item_code,d.工程量 as q,sum(c.建安费) as jagcf") + list([&](const QString& c) {
            return c == QStringLiteral("其中设备合价") ? QStringLiteral("0") : QStringLiteral("sum(c.") + c + QStringLiteral(")");
        }) +
        (one ? QStringLiteral(" from 清单定额表 c") : QStringLiteral(" from 清单定额表 c not indexed")) +
        QStringLiteral(" inner join 项目清单表 d on (c.project_code=d.project_code and "
                       "c.item_code=d.item_code) where c.project_code=?1 and ifnull(c.工程量,0)<>0") +
        (one ? QStringLiteral(" and c.item_code=?2") : QString()) + QStringLiteral(" group by c.item_code,d.工程量");
    const QString compPart =
        QStringLiteral("select a.item_code,d.工程量 as q,sum(a.金额) as jagcf") + list([&](const QString& c) {
            if (c == QStringLiteral("人工费"))
                return QStringLiteral("sum(case when a.类型='人工' then a.数量*a.单价 else 0 end)");
            if (c == QStringLiteral("材料费"))
                return QStringLiteral("sum(case when a.类型='材料' then a.数量*a.单价 else 0 end)");
            if (c == QStringLiteral("机械费"))
                return QStringLiteral("sum(case when a.类型='机械' then a.数量*a.单价 else 0 end)");
            if (c == QStringLiteral("工料机合计"))
                return QStringLiteral("sum(a.数量*a.单价)");
            if (c == QStringLiteral("利润") || c == QStringLiteral("税金"))
                return QStringLiteral("sum(a.") + c + QStringLiteral(")");
            return QStringLiteral("0");
        }) +
        QStringLiteral(" from 清单明细构成项 a inner join 项目清单表 d on (a.project_code=d.project_code and "
                       "a.item_code=d.item_code) where a.project_code=?1") +
        (one ? QStringLiteral(" and a.item_code=?2") : QString()) + QStringLiteral(" group by a.item_code");
    const QString equipPart =
        QStringLiteral("select e.item_code,d.工程量 as q,sum(e.合价) as jagcf") + list([&](const QString& c) {
            if (c == QStringLiteral("工料机合计") || c == QStringLiteral("其中设备合价"))
                return QStringLiteral("sum(e.合价)");
            return QStringLiteral("0");
        }) +
        QStringLiteral(" from 清单设备表 e inner join 项目清单表 d on (e.project_code=d.project_code and "
                       "e.item_code=d.item_code) where e.project_code=?1") +
        (one ? QStringLiteral(" and e.item_code=?2") : QString()) + QStringLiteral(" group by e.item_code");
    QString sums, olds;
    for (const QString& c : cols) {
        sums += QStringLiteral(",sum(t.") + c + QStringLiteral(")");
        olds += QStringLiteral(",b.") + c;
    }
    const QString sql = QStringLiteral("select s.*,b.合价,b.综合单价") + olds +
                        QStringLiteral(" from (select t.item_code,max(t.q),sum(t.jagcf)") + sums +
                        QStringLiteral(" from (") + quotaPart + QStringLiteral(" union all ") + compPart +
                        QStringLiteral(" union all ") + equipPart +
                        QStringLiteral(") t group by t.item_code) s inner join 项目清单表 b on (b.project_code=?1 and "
                                       "b.item_code=s.item_code)");

    QString upd = QStringLiteral("update 项目清单表 set 合价=?,综合单价=?");
    for (const QString& c : cols)
        upd += QStringLiteral(",") + c + QStringLiteral("=?");
    upd += QStringLiteral(" where project_code=? and  item_code=?");

    const int n = int(cols.size());
    try {
        db::Statement st = conn.prepare(sql);
        st.bindAll(p);
        while (st.step()) {
            // 5. Forward: the total is the sum and the unit price follows; backward: the unit
            // price is rounded first and the total is quantity × unit price.
            const double q = db::toNumber(st.value(1));
            const double S = db::toNumber(st.value(2));
            double 合价 = pricecalc::roundFloat(S, LEN_QD_金额);
            const double 综合单价 = q == 0 ? 0.0 : pricecalc::roundFloat(合价 / q, LEN_QD_综合单价);
            if (backward && q != 0)
                合价 = pricecalc::roundFloat(q * 综合单价, LEN_QD_金额);
            QVariantList values{合价, 综合单价};
            const int oldAt = 3 + n;
            bool changed = st.value(oldAt).isNull() || st.value(oldAt + 1).isNull() ||
                           db::toNumber(st.value(oldAt)) != 合价 || db::toNumber(st.value(oldAt + 1)) != 综合单价;
            for (int k = 0; k < n; ++k) {
                const double v = db::toNumber(st.value(3 + k));
                const QVariant o = st.value(oldAt + 2 + k);
                if (o.isNull() || db::toNumber(o) != v)
                    changed = true;
                values << v;
            }
            if (!changed)
                continue;
            values << pc << st.value(0);
            batch.run(upd, values);
        }
    } catch (const db::Error&) {
        TMessageBox::ShowMessage(pricecalc::describe(sql, p));
    }
}
