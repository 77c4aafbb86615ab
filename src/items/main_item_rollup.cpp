// Roll-up of the bill tree: leaf bills get quantity × unit price, parents the sums of their
// children, formula rows are evaluated against the amounts of the rows their codes name, the
// construction-management fee is worked out by brackets and the price-difference reserve by
// compound growth. Everything is computed on an in-memory array and written back in one batch.

#include "items_sql.h"
#include "main_item.h"

#include "app_paths.h"
#include "calc_express.h"
#include "message_box.h"
#include "numfmt.h"
#include "public_var.h"

#include <QFileInfo>
#include <QHash>
#include <array>
#include <cmath>
#include <climits>
#include <cstdlib>

namespace {

// The 35 cost columns, in the order of every statement of the roll-up.
const char* const kCostCols[35] = {
    "人工费",   "材料费",   "机械费",   "商混费",   "工料机合计", "冬季施工", "雨季施工", "夜间施工", "安全施工",
    "临时设施", "施工辅助", "工地转移", "沿海施工", "其他工程费1", "高原施工", "风沙施工", "行车干扰", "其他工程费2",
    "其他工程费合计", "定额直接工程费", "间接费", "养老保险", "失业保险", "医疗保险", "住房公积", "工伤保险", "规费",
    "基本费用", "食品运输", "职工探亲", "职工取暖", "财务费用", "企业管理费", "利润", "税金"};

constexpr int kSum = 37;  // 合价, 其中设备合价, then the 35 cost columns

// One bill row during the roll-up.
struct ToneItem {
    QString item_code, parent_id;
    int leve = 0;
    QString 代号, 计算公式, 计算公式1;
    std::array<double, kSum> v{};  // [0] 合价, [1] 其中设备合价, [2..36] cost columns
    std::array<double, kSum> stored{};
    double stored综合单价 = 0;
    bool isval = false;
    int parentIndex = -1;
    std::vector<int> childlist;
    double 清单工程量 = 0;
    double 综合单价 = 0;
    QString 暂定类别;
};

using AryoneItem = std::vector<ToneItem>;

QString costList(const QString& sep)
{
    QStringList l;
    for (const char* c : kCostCols)
        l << QString::fromUtf8(c) + sep;
    return l.join(QLatin1Char(','));
}

// The sums of one row with rows below it, from its children in their order.
void sumChildren(AryoneItem& items, int i)
{
    ToneItem& it = items[size_t(i)];
    if (it.childlist.empty())
        return;
    it.v.fill(0);
    for (int c : it.childlist) {
        const auto& cv = items[size_t(c)].v;
        for (int k = 0; k < kSum; ++k)
            it.v[size_t(k)] += cv[size_t(k)];
    }
}

// Parent sums: one backward pass completes every level, because children follow their parent.
void Levedata(AryoneItem& items)
{
    for (int i = int(items.size()) - 1; i >= 0; --i)
        sumChildren(items, i);
}

bool AllVal(const AryoneItem& items)
{
    for (const ToneItem& it : items)
        if (!it.isval)
            return false;
    return true;
}

bool isDelimiter(QChar ch)
{
    switch (ch.unicode()) {
    case ' ': case '(': case ')': case '*': case '+': case '-': case '.': case '/':
        return true;
    default:
        return false;
    }
}

struct Roller {
    AryoneItem& items;
    QHash<QString, int> firstByCode;  // 代号 → first row with it (case-sensitive, as the formulas)
    int LEN_QD_金额;
    int 总造价_LEN;

    // The value of one code: the amount of the first row with it, when that row is valued.
    QString GetDaihaoVal(const QString& token) const
    {
        const auto it = firstByCode.constFind(token);
        if (it == firstByCode.constEnd())
            return token;
        const ToneItem& row = items[size_t(it.value())];
        return row.isval ? numfmt::FloatToText(row.v[0]) : token;
    }

    void CalcOneFXb()
    {
        double ZD = 0;
        for (const ToneItem& it : items)
            if (!it.暂定类别.isEmpty())
                ZD += it.v[0];
        const QString zdText = numfmt::FloatToText(ZD);
        bool summed = false;
        for (int pass = 0; pass < 20; ++pass) {
            if (AllVal(items))
                break;
            for (ToneItem& it : items) {
                if (it.isval)
                    continue;
                QString out;
                QString token;
                for (QChar ch : it.计算公式) {
                    if (isDelimiter(ch)) {
                        if (!token.isEmpty())
                            out += GetDaihaoVal(token);
                        token.clear();
                        out += ch;
                    } else {
                        token += ch;
                    }
                }
                if (!token.isEmpty())
                    out += GetDaihaoVal(token);
                out.replace(QLatin1Char('%'), QStringLiteral("*0.01"));
                out.replace(QStringLiteral("ZD"), zdText);
                it.计算公式 = out;
                if (!TPublicVar::IsExp(out))
                    continue;
                it.isval = true;
                try {
                    const double raw = TCalcExpress::Eval(out.trimmed());
                    const int places = it.代号.toUpper() == QLatin1String("TOTAL") ? 总造价_LEN : LEN_QD_金额;
                    it.v[0] = TPublicVar::RoundFloat(raw, places);
                } catch (const ECalcError&) {
                    TMessageBox::ShowMessage(out);
                }
                // The first value sets every parent sum; after it only this row changed, so
                // its own sum (when it has rows below) and its ancestors' are worked out again,
                // each from its children as the full pass does.
                if (!summed) {
                    Levedata(items);
                    summed = true;
                } else {
                    for (int i = int(&it - items.data()); i >= 0; i = items[size_t(i)].parentIndex)
                        sumChildren(items, i);
                }
            }
        }
    }
};

// Whether the management-fee file is attached to the project connection; attaches it when it
// exists and is not (a project window attaches it on opening, other callers may not have).
bool attachJianguan(db::Connection& conn, const QString& path)
{
    try {
        const db::DataSet ds = conn.query(QStringLiteral("pragma database_list"));
        for (int r = 0; r < ds.rowCount(); ++r)
            if (ds.text(r, QStringLiteral("name")).compare(QLatin1String("jianguanbiaozhun"), Qt::CaseInsensitive) == 0)
                return true;
        if (conn.inTransaction())
            return false;
        conn.exec(QStringLiteral("attach %1 as jianguanbiaozhun KEY ''").arg(db::quotedPath(path)));
        return true;
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(QStringLiteral("无法读取建设单位管理费费率文件：") + e.message());
        return false;
    }
}

}  // namespace

void TMainItem::LeveCalcMainitem(db::Connection& Adocon, const QString& project_code, int LEN_QD_综合单价,
                                 int LEN_QD_金额, int 总造价_LEN)
{
    const QVariant code = items::key(project_code);

    // 1. Whether parent unit prices are computed back from their amounts.
    QString 反算分部单价;
    try {
        反算分部单价 = TPublicVar::GetString(Adocon, QStringLiteral("select 反算分部单价 from 费率参数设定值 ")).trimmed();
    } catch (const db::Error&) {
    }

    // 2. Bills priced by nothing below them: amount = quantity × unit price.
    {
        QStringList zero;
        for (const char* c : kCostCols)
            zero << QString::fromUtf8(c) + QStringLiteral("=0");
        TPublicVar::ExeCuteSQL(
            Adocon,
            // NOT EXISTS rather than NOT IN: one row with a NULL item code would make every
            // NOT IN unknown and no bill would be updated.
            QStringLiteral("update 项目清单表 set %1,其中设备合价=0,合价=round(工程量*综合单价,?) where project_code=? "
                           "and not exists (select 1 from 清单定额表 d where d.project_code=项目清单表.project_code "
                           "and d.item_code=项目清单表.item_code) "
                           "and not exists (select 1 from 清单明细构成项 d where d.project_code=项目清单表.project_code "
                           "and d.item_code=项目清单表.item_code) "
                           "and not exists (select 1 from 清单设备表 d where d.project_code=项目清单表.project_code "
                           "and d.item_code=项目清单表.item_code)")
                .arg(zero.join(QLatin1Char(','))),
            {LEN_QD_金额, code});
    }

    // 3. Load, parents by code among the rows before each row (a row never parents itself or a
    //    row above it, so the tree read here has no cycles). The order is taken on the row
    //    numbers alone, and the wide rows are read in table order: sorting the wide rows costs
    //    the database more than the whole rest of the roll-up.
    AryoneItem items;
    QHash<QString, int> indexOf;
    Roller roller{items, {}, LEN_QD_金额, 总造价_LEN};
    QString sql = QStringLiteral("select rowid from 项目清单表 where project_code=? order by order_id");
    try {
        QHash<qint64, int> at;
        db::Statement st = Adocon.prepare(sql);
        st.bindAll({code});
        while (st.step())
            at.insert(st.int64(0), int(at.size()));
        items.resize(size_t(at.size()));
        indexOf.reserve(int(at.size()));
        sql = QStringLiteral("select rowid,ITEM_CODE,PARENT_ID,代号,计算公式,合价,ifnull(其中设备合价,0),%1,ifnull(工程量,0.00),"
                             "综合单价,trim(暂定类别),leve from 项目清单表 where project_code=?")
                  .arg(costList(QString()));
        st = Adocon.prepare(sql);
        st.bindAll({code});
        auto num = [&](int i) { return st.isNull(i) ? 0.0 : st.real(i); };
        while (st.step()) {
            const auto pos = at.constFind(st.int64(0));
            if (pos == at.constEnd())
                continue;
            ToneItem& it = items[size_t(pos.value())];
            it.item_code = items::txt(st.value(1));
            it.parent_id = items::txt(st.value(2)).trimmed();
            it.代号 = items::txt(st.value(3)).trimmed();
            it.计算公式 = items::txt(st.value(4)).trimmed();
            it.计算公式1 = it.计算公式;
            it.stored[0] = num(5);
            it.stored[1] = num(6);
            for (int k = 0; k < 35; ++k)
                it.stored[size_t(k + 2)] = num(7 + k);
            it.v = it.stored;
            it.清单工程量 = num(42);
            it.综合单价 = num(43);
            it.stored综合单价 = it.综合单价;
            it.暂定类别 = items::txt(st.value(44)).trimmed();
            it.leve = int(numfmt::ToIntClamped(num(45), INT_MIN, INT_MAX));
        }
    } catch (const db::Error&) {
        TMessageBox::ShowMessage(sql);
        return;
    }
    for (int r = 0; r < int(items.size()); ++r) {
        ToneItem& it = items[size_t(r)];
        if (!it.计算公式.isEmpty()) {
            it.v[0] = 0;
            it.isval = false;
        } else {
            it.isval = true;
        }
        if (it.parent_id != QLatin1String("-1")) {
            const auto p = indexOf.constFind(it.parent_id);
            if (p != indexOf.constEnd()) {
                it.parentIndex = p.value();
                items[size_t(p.value())].childlist.push_back(r);
            }
        }
        if (!indexOf.contains(it.item_code))
            indexOf.insert(it.item_code, r);
        if (!it.代号.isEmpty() && !roller.firstByCode.contains(it.代号))
            roller.firstByCode.insert(it.代号, r);
    }

    // 4. Parent sums.
    Levedata(items);

    // 5. JZ: the construction and installation total.
    double JZ = 0;
    for (const ToneItem& it : items)
        if (it.代号.toUpper() == QLatin1String("JZ"))
            JZ += it.v[0];

    // 6. Construction-management fee by brackets.
    double F = 0;
    const QString jgPath = AppPaths::sysdata(QStringLiteral("建设单管理费费率"));
    if (QFileInfo::exists(jgPath) && attachJianguan(Adocon, jgPath)) {
        db::DataSet br;
        if (TPublicVar::GetDataSet(
                Adocon,
                QStringLiteral("select  ifnull(a.建管费累进系数,1),c.ransta*10000,c.ranend*10000,c.rate  from 费率参数设定值 a "
                               "inner join jianguanbiaozhun.费率文件 b   on (a.建管费累进办法=b.文件名)   inner join  "
                               "jianguanbiaozhun.费率值 c   on (b.ID=c.mID)  where a.project_code=? order by c.order_id"),
                &br, {code})) {
            for (int r = 0; r < br.rowCount(); ++r) {
                const auto& row = br.row(r);
                const double k = db::toNumber(row[0]);
                const double s = db::toNumber(row[1]);
                const double e = db::toNumber(row[2]);
                const double rate = db::toNumber(row[3]);
                if (s > JZ)
                    continue;
                double span;
                if (e != -10000)
                    span = e > JZ ? JZ - s : e - s;
                else
                    span = JZ - s;
                F += TPublicVar::RoundFloat(k * (span * rate) / 100, 总造价_LEN);
            }
        }
    }

    // 7. Rows "累进法建管费".
    for (ToneItem& it : items) {
        if (it.计算公式 == QStringLiteral("累进法建管费")) {
            it.计算公式 = it.计算公式1 = numfmt::FloatToText(TPublicVar::RoundFloat(F, LEN_QD_金额));
            it.v[0] = F;
            it.isval = true;
        }
    }

    // 8. Price-difference reserve.
    {
        db::DataSet pr;
        double rate = 0, years = 0;
        try {
            pr = Adocon.query(QStringLiteral("select 年造价上涨率,上涨计费年限 from 费率参数设定值 "));
            if (!pr.isEmpty()) {
                rate = db::toNumber(pr.value(0, 0));
                years = db::toNumber(pr.value(0, 1));
            }
        } catch (const db::Error&) {
        }
        if (rate > 0 && years > 0) {
            const double P = (std::pow(1 + rate / 100, years - 1) - 1) * JZ;
            for (ToneItem& it : items) {
                if (it.计算公式 == QStringLiteral("价差预备费")) {
                    it.计算公式 = it.计算公式1 = numfmt::FloatToText(TPublicVar::RoundFloat(P, LEN_QD_金额));
                    it.v[0] = P;
                    it.isval = true;
                }
            }
        }
    }

    // 9. Formula passes, 10. sums.
    roller.CalcOneFXb();
    Levedata(items);

    // 11. The level-1 formulas once more, now that everything below is final.
    for (ToneItem& it : items) {
        if (it.leve == 1) {
            it.计算公式 = it.计算公式1;
            it.isval = it.计算公式.trimmed().isEmpty();
        } else {
            it.isval = true;
        }
    }
    roller.CalcOneFXb();
    Levedata(items);

    // 12. Write-back of the rows that changed.
    const QString setCols = QStringLiteral("%1,其中设备合价=?").arg(costList(QStringLiteral("=?")));
    const QString sqlParent =
        QStringLiteral("update 项目清单表 set 合价=?,综合单价=?,%1 where project_code=? and item_code=?").arg(setCols);
    const QString sqlFormula =
        QStringLiteral("update 项目清单表 set 合价=?,%1 where project_code=? and item_code=?").arg(setCols);
    TSqlBatch batch(Adocon);
    // Values are written as their decimal text of 15 significant digits: a sum such as
    // 0.1+0.2 is stored as 0.3, not with the binary remainder of the addition.
    const auto shortest = [](double x) { return std::strtod(numfmt::FloatToAscii(x).c_str(), nullptr); };
    for (int i = int(items.size()) - 1; i >= 0; --i) {
        ToneItem& it = items[size_t(i)];
        const bool parent = !it.childlist.empty();
        if (parent) {
            double sum = 0;
            for (int c : it.childlist)
                sum += items[size_t(c)].v[0];
            it.v[0] = sum;
            if (it.清单工程量 != 0)
                it.综合单价 = 反算分部单价 == QStringLiteral("是")
                                 ? TPublicVar::RoundFloat(it.v[0] / it.清单工程量, LEN_QD_综合单价)
                                 : 0;
        } else if (it.计算公式.isEmpty()) {
            continue;
        }
        std::array<double, kSum> out;
        for (int k = 0; k < kSum; ++k)
            out[size_t(k)] = shortest(it.v[size_t(k)]);
        if (out == it.stored && (!parent || it.综合单价 == it.stored综合单价))
            continue;
        QVariantList v{out[0]};
        if (parent)
            v << it.综合单价;
        for (int k = 2; k < kSum; ++k)
            v << out[size_t(k)];
        v << out[1] << code << items::key(it.item_code);
        batch.add(parent ? sqlParent : sqlFormula, v);
    }
    batch.run();
}
