#include "recalc_floor.h"

#include "calc_zj.h"
#include "db/database.h"
#include "main_item.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <sqlite3.h>

namespace {

// Rates as the benchmarks pass them: profit and tax in percent, places of the fee columns,
// the bill amounts and the quota quantities.
constexpr double kProfit = 7, kTax = 3.41;
constexpr int kFeePlaces = 2, kBillPlaces = 2, kQtyPlaces = 3, kLinePlaces = 9;

double roundTo(double v, int places)
{
    static const double pow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    const double f = pow10[places];
    return std::round(v * f) / f;
}

// A prepared UPDATE bound with the engine's own calls: the writes cost what the engine needs,
// nothing more.
class Writer {
public:
    Writer(db::Connection& conn, const QString& sql) : m_db(conn.handle())
    {
        const QByteArray s = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, s.constData(), int(s.size()), &m_st, nullptr) != SQLITE_OK)
            throw db::Error(QString::fromUtf8(sqlite3_errmsg(m_db)), 0, sql);
    }
    ~Writer() { sqlite3_finalize(m_st); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    Writer& real(int i, double v)
    {
        sqlite3_bind_double(m_st, i, v);
        return *this;
    }
    Writer& int64(int i, qint64 v)
    {
        sqlite3_bind_int64(m_st, i, v);
        return *this;
    }
    Writer& null(int i)
    {
        sqlite3_bind_null(m_st, i);
        return *this;
    }
    Writer& text(int i, const QByteArray& v, bool isNull = false)
    {
        if (isNull)
            sqlite3_bind_null(m_st, i);
        else
            sqlite3_bind_text(m_st, i, v.constData(), int(v.size()), SQLITE_STATIC);
        return *this;
    }
    void run()
    {
        const int rc = sqlite3_step(m_st);
        sqlite3_reset(m_st);
        if (rc != SQLITE_DONE)
            throw db::Error(QString::fromUtf8(sqlite3_errmsg(m_db)), rc);
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_st = nullptr;
};

enum Kind { RG = 0, CL = 1, JX = 2, HNT = 3, QT = 4, JSX = 5, Other = 9 };

// The kind of a line as a number computed by the engine, so that no text is read per row.
const char* const kKindCase = "(case %1 when 'RG' then 0 when 'CL' then 1 when 'JX' then 2 when 'HNT' then 3 "
                              "when 'QT' then 4 when 'JSX' then 5 else 9 end)";
QString kindCase(const char* column) { return QString::fromLatin1(kKindCase).arg(QLatin1String(column)); }

uint64_t catKey(qint64 de_no, qint64 code, int kind)
{
    return (uint64_t(de_no + 8) << 40) ^ (uint64_t(code) << 4) ^ uint64_t(kind);
}
uint64_t pairKey(qint64 a, qint64 b) { return (uint64_t(a) << 32) ^ uint64_t(uint32_t(b)); }

// The catalogue's keys: a few hundred at most, looked up once per resource line, so an open
// table with a multiplicative hash rather than a node-based map.
class CatMap {
public:
    void build(const std::vector<uint64_t>& keys)
    {
        size_t size = 64;
        while (size < keys.size() * 4)
            size *= 2;
        m_mask = size - 1;
        m_keys.assign(size, kEmpty);
        m_vals.assign(size, -1);
        for (size_t i = 0; i < keys.size(); ++i) {
            size_t h = slot(keys[i]);
            while (m_keys[h] != kEmpty && m_keys[h] != keys[i])
                h = (h + 1) & m_mask;
            if (m_keys[h] == kEmpty) {
                m_keys[h] = keys[i];
                m_vals[h] = int(i);
            }
        }
    }
    int find(uint64_t key) const
    {
        for (size_t h = slot(key);; h = (h + 1) & m_mask) {
            if (m_keys[h] == key)
                return m_vals[h];
            if (m_keys[h] == kEmpty)
                return -1;
        }
    }

private:
    static constexpr uint64_t kEmpty = ~uint64_t(0);
    size_t slot(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ULL) >> 40) & m_mask; }
    std::vector<uint64_t> m_keys;
    std::vector<int> m_vals;
    size_t m_mask = 0;
};

bool same(bool wasNull, double old, double now) { return !wasNull && old == now; }

// One 人材机代码 row.
struct Cat {
    qint64 rowid = 0;
    int kind = Other;
    QString unit;
    QByteArray unitUtf8;
    bool unitNull = true;
    double price = 0;
    bool priceNull = true;
    bool water = false, entered = false, built = false;  // 水; JISHU [输入值]; 计算 = 'Y'
    int base = 0;     // other-cost base: 1 labour, 2 materials, 4 machines
    int guishu = -1;  // other-cost class: 0 labour, 1 materials, 2 machines
    bool combined = false;  // class 其他 on [人工]+[材料]+[机械]: its lines are split in three
    qint64 de_no = 0, xiao_code = 0;
    // Build-up of a material: source price, unit freight, unit weight, handling times and loss,
    // outside-transport loss rate, purchase rate, package refund; the computed parts.
    double P = 0, F = 0, W = 0, n = 0, loss = 0, outRate = 0, keepRate = 0, R = 0, T = 0, S = 0;
    std::array<double, 4> built4{};      // 单位毛重, 场外运输损耗, 采购及保管费, 预算价
    std::array<bool, 4> built4Null{};
    // Machine shift parts: 不变费合计, 机械工合计, 动力燃料合计, 养路费, 可变费合计, 预算价.
    std::array<double, 6> jx{};
    std::array<bool, 6> jxNull{};
    std::array<double, 6> jxNew{};
    bool hasComposition = false;
    double freight = 0, source = 0;
    bool hasFreight = false, hasSource = false;
    double oldFreight = 0, oldSource = 0;
};

// The quota-side values a fee table can name, computed as plain products.
enum Fee {
    fRGF, fCLF, fJXF, fSW, fZJGC, fQTGC1, fQTGC2, fQTGC, fZJF, fGFF, fQGF, fJJF, fLR, fSJ, fJAGCF, fZHDJ,
    fRate0,  // 23 rate columns follow, in the order of kRateCols
    fCount = fRate0 + 23
};
const char* const kRateCols[23] = {"冬季施工", "雨季施工", "夜间施工", "安全施工", "临时设施", "施工辅助", "工地转移", "沿海施工",
                                   "高原施工", "风沙施工", "行车干扰", "养老保险", "失业保险", "医疗保险", "住房公积", "工伤保险",
                                   "规费",     "基本费用", "食品运输", "职工探亲", "职工取暖", "财务费用", "企业管理费"};

int feeOfColumn(const QString& c)
{
    static const std::pair<const char*, int> named[] = {
        {"人工费", fRGF},        {"材料费", fCLF},   {"机械费", fJXF},   {"商混费", fSW},       {"工料机合计", fZJGC},
        {"其他工程费1", fQTGC1}, {"其他工程费2", fQTGC2}, {"其他工程费合计", fQTGC}, {"直接费", fZJF},
        {"定额直接工程费", fZJF}, {"规费", fGFF},     {"企业管理费", fQGF}, {"间接费", fJJF},      {"利润", fLR},
        {"税金", fSJ},           {"建安费", fJAGCF}, {"建安单价", fZHDJ}};
    for (const auto& [name, f] : named)
        if (c == QString::fromUtf8(name))
            return f;
    for (int k = 0; k < 23; ++k)
        if (c == QString::fromUtf8(kRateCols[k]))
            return fRate0 + k;
    return -1;
}

void computeFees(double q, const double unit[4], const double* rate, double lr, double sj, double* f)
{
    auto r = [](double v) { return roundTo(v, kFeePlaces); };
    f[fRGF] = r(q * unit[0]);
    f[fCLF] = r(q * unit[1]);
    f[fJXF] = r(q * unit[2]);
    f[fSW] = r(q * unit[3]);
    f[fZJGC] = f[fRGF] + f[fCLF] + f[fJXF] + f[fSW];
    const double rj = f[fRGF] + f[fJXF];
    double s1 = 0, s2 = 0, gf = 0, qg = 0;
    for (int k = 0; k < 11; ++k) {
        const bool onTotal = k >= 3 && k <= 6;  // 安全施工 .. 工地转移 on 工料机合计
        f[fRate0 + k] = r((onTotal ? f[fZJGC] : rj) * rate[k]);
        (k < 8 ? s1 : s2) += f[fRate0 + k];
    }
    f[fQTGC1] = s1;
    f[fQTGC2] = s2;
    f[fQTGC] = s1 + s2;
    f[fZJF] = f[fZJGC] + f[fQTGC];
    for (int k = 11; k < 16; ++k)
        gf += (f[fRate0 + k] = r(f[fRGF] * rate[k]));
    f[fRate0 + 16] = f[fGFF] = gf;
    for (int k = 17; k < 22; ++k)
        qg += (f[fRate0 + k] = r(f[fZJF] * rate[k]));
    f[fRate0 + 22] = f[fQGF] = qg;
    f[fJJF] = gf + qg;
    f[fLR] = r((f[fZJF] + f[fJJF] - gf) * lr);
    f[fSJ] = r((f[fZJF] + f[fJJF] + f[fLR]) * sj);
    f[fJAGCF] = f[fZJF] + f[fJJF] + f[fLR] + f[fSJ];
    f[fZHDJ] = q != 0 ? r(f[fJAGCF] / q) : 0.0;
}

// The 36 amount columns of a bill; a quota has the first 35.
const char* const kBillCols[36] = {
    "人工费",   "材料费",   "机械费",   "商混费",   "工料机合计", "冬季施工", "雨季施工",   "夜间施工",       "安全施工",
    "临时设施", "施工辅助", "工地转移", "沿海施工", "其他工程费1", "高原施工", "风沙施工", "行车干扰",       "其他工程费2",
    "其他工程费合计", "定额直接工程费", "间接费", "养老保险", "失业保险", "医疗保险", "住房公积", "工伤保险", "规费",
    "基本费用", "食品运输", "职工探亲", "职工取暖", "财务费用", "企业管理费", "利润", "税金", "其中设备合价"};
constexpr int kBillCost = 36, kEquip = 35, kGlj = 4, kLabour = 0, kMat = 1, kMach = 2, kProfitCol = 33, kTaxCol = 34;

struct Bill {
    qint64 rowid = 0, item = 0, parent = -1;
    int parentIndex = -1;
    double q = 0;
    double oldTotal = 0, oldPrice = 0;
    bool oldTotalNull = true, oldPriceNull = true;
    std::array<double, kBillCost> old{};
    std::array<bool, kBillCost> oldNull{};
    std::array<double, kBillCost> sum{};
    double S = 0;  // 建安费 of its parts
    double total = 0, price = 0;
    bool formula = false, parts = false, children = false;
};

struct Quota {
    qint64 rowid = 0;
    int bill = -1;
    qint64 feeClass = 0;
    double q = 0;
    bool qNull = true;
    QString formula;
    double unitOld[4]{};
    bool unitOldNull[4]{};
    double unit[4]{};  // 人工单价, 材料单价, 机械单价, 商混单价 from the lines
    double zhdjOld = 0;
    bool zhdjOldNull = true;
    bool changed = false;  // 工程量, a unit price or a fee column
    double* vals = nullptr;  // the quotaCols of this quota, old values then new
    char* valsNull = nullptr;
};

// A column's value as stored, copied to another row in its own storage class.
struct Stored {
    int type = SQLITE_NULL;
    qint64 integer = 0;
    double real = 0;
    QByteArray text;
};

// What the parts of a combined other-cost line copy of it (ITEM_CODE, ID, XIAO_TYPE, 自定消耗,
// 调整结果, 定额消耗, ORDER_ID), and their prices.
struct CombinedLine {
    int line = -1;
    std::array<Stored, 7> copied;
    double price[3]{}, total[3]{};
};

struct Line {
    qint64 rowid = 0;
    int quota = -1, cat = -1, kind = Other;
    bool device = false, unitNull, priceNull, totalNull;
    QString unit;
    double amount = 0, price = 0, total = 0;
    bool dirty = false;
    bool split = false;  // a combined line: its parts take its place
};

}  // namespace

RecalcFloorCounts recalcFloor(db::Connection& mem, bool write, bool lean)
{
    RecalcFloorCounts counts;
    const QVariant pc = 1;

    // ---------------------------------------------------------------- the catalogue
    std::vector<Cat> cats;
    std::vector<uint64_t> catKeys;
    CatMap catIndex;
    {
        db::Statement st = mem.prepare(
            QStringLiteral("select rowid,de_no,xiao_code,") + kindCase("xiao_type") +
            QStringLiteral(",单位,预算价,名称,材料类别,JISHU,GUISHU,计算,原价,单位运费,单位毛重,装卸次数,每次装卸损耗率,"
                           "场外运输损耗率,采购及保管费率,包装品回收价值,场外运输损耗,采购及保管费,不变费合计,机械工合计,"
                           "动力燃料合计,养路费,可变费合计 from 人材机代码 where project_code=?"));
        st.bind(1, pc);
        while (st.step()) {
            Cat c;
            c.rowid = st.int64(0);
            c.kind = int(st.int64(3));
            c.unitNull = st.isNull(4);
            c.unit = st.text(4);
            c.unitUtf8 = c.unit.toUtf8();
            c.priceNull = st.isNull(5);
            c.price = st.real(5);
            c.water = st.text(6) == QStringLiteral("水") || st.text(7) == QStringLiteral("水");
            const QString jishu = st.text(8), guishu = st.text(9);
            c.entered = jishu == QStringLiteral("[输入值]");
            c.base = (jishu.contains(QStringLiteral("人工")) ? 1 : 0) | (jishu.contains(QStringLiteral("材料")) ? 2 : 0) |
                     (jishu.contains(QStringLiteral("机械")) ? 4 : 0);
            c.combined = guishu == QStringLiteral("其他") && jishu == QStringLiteral("[人工]+[材料]+[机械]");
            c.guishu = guishu == QStringLiteral("人工") ? 0 : guishu == QStringLiteral("材料") ? 1 : guishu == QStringLiteral("机械") ? 2 : -1;
            c.built = st.text(10) == QStringLiteral("Y");
            c.P = c.oldSource = st.real(11);
            c.F = c.oldFreight = st.real(12);
            c.W = st.real(13);
            c.n = st.real(14);
            c.loss = st.real(15);
            c.outRate = st.real(16);
            c.keepRate = st.real(17);
            c.R = st.real(18);
            const int builtCols[4] = {13, 19, 20, 5};
            for (int k = 0; k < 4; ++k) {
                c.built4[size_t(k)] = st.real(builtCols[k]);
                c.built4Null[size_t(k)] = st.isNull(builtCols[k]);
            }
            for (int k = 0; k < 5; ++k) {
                c.jx[size_t(k)] = st.real(21 + k);
                c.jxNull[size_t(k)] = st.isNull(21 + k);
            }
            c.jx[5] = c.price;
            c.jxNull[5] = c.priceNull;
            c.de_no = st.int64(1);
            c.xiao_code = st.int64(2);
            catKeys.push_back(catKey(st.int64(1), st.int64(2), c.kind));
            cats.push_back(std::move(c));
        }
        counts.rowsRead += qint64(cats.size());
        catIndex.build(catKeys);
    }
    auto findCat = [&](qint64 de_no, qint64 code, int kind) -> Cat* {
        const int i = catIndex.find(catKey(de_no, code, kind));
        return i < 0 ? nullptr : &cats[size_t(i)];
    };

    // Freight and source-price lines of built-up materials.
    struct SubLine {
        qint64 rowid;
        double total, old;
        bool oldNull;
    };
    std::vector<SubLine> freight, source;
    {
        db::Statement st = mem.prepare(QStringLiteral(
            "select rowid,DE_NO,XIAO_CODE,单位运价,运距,装卸单价,装卸次数,其他费用,运价增加率,权重,ifnull(运输工具,'')='自办运输',"
            "合计 from 材料运杂费计算表 where project_code=?"));
        st.bind(1, pc);
        while (st.step()) {
            const double a = st.real(3), b = st.real(4), c = st.real(5), d = st.real(6), e = st.real(7),
                         rr = st.real(8), w = st.real(9);
            const double total = st.int64(10) ? (a + e) * w : (a * b * (rr / 100 + 1) + c * d + e) * w;
            freight.push_back({st.int64(0), total, st.real(11), st.isNull(11)});
            if (Cat* m = findCat(st.int64(1), st.int64(2), CL)) {
                m->freight += total;
                m->hasFreight = true;
            }
        }
        st = mem.prepare(QStringLiteral(
            "select rowid,DE_NO,XIAO_CODE,供应价格,权重,合计 from 材料原价计算 where project_code=?"));
        st.bind(1, pc);
        while (st.step()) {
            const double total = st.real(3) * st.real(4);
            source.push_back({st.int64(0), total, st.real(5), st.isNull(5)});
            if (Cat* m = findCat(st.int64(1), st.int64(2), CL)) {
                m->source += total;
                m->hasSource = true;
            }
        }
        counts.rowsRead += qint64(freight.size() + source.size());
    }
    // Budget prices: built-up materials, shift-cost items without a price.
    for (Cat& c : cats) {
        if (c.kind == CL && c.built) {
            if (c.hasFreight)
                c.F = roundTo(c.freight, 3);
            if (c.hasSource)
                c.P = roundTo(c.source, 3);
            const double W = c.W == 0 ? 1 : c.W;
            const double Y = roundTo(c.F * W, 3);
            const double H = c.n >= 2 ? roundTo((c.P + c.F) * (c.n - 1) * c.loss / 100, 3) : 0.0;
            const double T = roundTo((c.P + Y) * c.outRate / 100 + H, 3);
            const double S = roundTo((c.P + Y + T) * c.keepRate / 100, 3);
            c.W = W;
            c.T = T;
            c.S = S;
            c.price = roundTo(c.P + Y + T + S - c.R, 3);
        } else if (c.kind == JSX && c.price == 0) {
            c.price = 1;
        }
    }

    // Mix and machine compositions: their lines priced from the catalogue, the machines'
    // shift prices summed from them.
    struct CompLine {
        qint64 rowid;
        double price, total;
        bool dirty;
    };
    std::vector<CompLine> mixLines, machineLines;
    {
        db::Statement st = mem.prepare(
            QStringLiteral("select rowid,JP_NO,CL_DE_NO,CL_XIAO_CODE,数量,单价,合价 from 混凝土组成 where project_code=?"));
        st.bind(1, pc);
        while (st.step()) {
            const Cat* m = findCat(st.int64(2), st.int64(3), CL);
            const double price = m ? m->price : 0.0;
            const double total = roundTo(st.real(4) * price, 2);
            mixLines.push_back({st.int64(0), price, total,
                                !same(st.isNull(5), st.real(5), price) || !same(st.isNull(6), st.real(6), total)});
            if (Cat* mix = findCat(-1, st.int64(1), HNT))
                mix->hasComposition = true;
        }
        st = mem.prepare(QStringLiteral("select a.rowid,a.JX_DE_NO,a.JX_XIAO_CODE,a.ZC_DE_NO,a.ZC_XIAO_CODE,") +
                         kindCase("a.ZC_XIAO_TYPE") +
                         QStringLiteral(",a.数量,a.单价,a.合价,b.LEIBIE from 机械组成 a left join 人材机代码 b on "
                                        "(b.project_code=a.project_code and b.de_no=a.ZC_DE_NO and b.xiao_code=a.ZC_XIAO_CODE "
                                        "and b.xiao_type=a.ZC_XIAO_TYPE) where a.project_code=?"));
        st.bind(1, pc);
        while (st.step()) {
            const int kind = int(st.int64(5));
            const Cat* part = findCat(st.int64(3), st.int64(4), kind);
            const double price = part ? part->price : 0.0;
            const double total = roundTo(st.real(6) * price, 2);
            machineLines.push_back({st.int64(0), price, total,
                                    !same(st.isNull(7), st.real(7), price) || !same(st.isNull(8), st.real(8), total)});
            if (Cat* m = findCat(st.int64(1), st.int64(2), JX)) {
                const QString lb = st.text(9);
                const bool one = kind == JSX && lb == QStringLiteral("一类费");
                const bool two = lb == QStringLiteral("二类费"), three = kind == JSX && lb == QStringLiteral("三类费");
                if (!m->hasComposition)
                    m->jxNew.fill(0);
                m->hasComposition = true;
                m->jxNew[0] += one ? total : 0;
                m->jxNew[1] += (kind == RG || two) ? total : 0;
                m->jxNew[2] += (kind == CL || two) ? total : 0;
                m->jxNew[3] += three ? total : 0;
                m->jxNew[4] += (three || kind == CL) ? total : 0;
                m->jxNew[5] += total;
            }
        }
        counts.rowsRead += qint64(mixLines.size() + machineLines.size());
    }
    for (Cat& c : cats) {
        if (c.kind == JX && c.hasComposition)
            c.price = c.jxNew[5];
        else if (c.kind == HNT && c.hasComposition)
            c.price = 0;
    }

    // ---------------------------------------------------------------- bills
    std::vector<Bill> bills;
    std::unordered_map<qint64, int> billIndex;
    {
        QString cols;
        for (const char* c : kBillCols)
            cols += QStringLiteral(",") + QString::fromUtf8(c);
        db::Statement st = mem.prepare(
            QStringLiteral("select rowid,ITEM_CODE,PARENT_ID,工程量,合价,综合单价,ifnull(trim(计算公式),'')<>''") + cols +
            QStringLiteral(" from 项目清单表 where project_code=? order by order_id"));
        st.bind(1, pc);
        while (st.step()) {
            Bill b;
            b.rowid = st.int64(0);
            b.item = st.int64(1);
            b.parent = st.int64(2);
            b.q = st.real(3);
            b.oldTotal = st.real(4);
            b.oldTotalNull = st.isNull(4);
            b.oldPrice = st.real(5);
            b.oldPriceNull = st.isNull(5);
            b.formula = st.int64(6) != 0;
            for (int k = 0; k < kBillCost; ++k) {
                b.old[size_t(k)] = st.real(7 + k);
                b.oldNull[size_t(k)] = st.isNull(7 + k);
            }
            const auto p = billIndex.find(b.parent);
            if (b.parent != -1 && p != billIndex.end()) {
                b.parentIndex = p->second;
                bills[size_t(p->second)].children = true;
            }
            billIndex.emplace(b.item, int(bills.size()));
            bills.push_back(b);
        }
        counts.rowsRead += qint64(bills.size());
    }

    // ---------------------------------------------------------------- quotas
    // The columns of a quota read and written: the fee table's columns, then the bill's cost
    // columns the fee table leaves alone (read for the bills' sums), then 建安费.
    QStringList quotaCols;
    for (const TPriceGS& g : TcalcZJ::LoadFeeItems(mem, QStringLiteral("1"), false))
        if (!g.字段名.isEmpty() && !quotaCols.contains(g.字段名))
            quotaCols << g.字段名;
    const int written = int(quotaCols.size());
    for (int k = 0; k < kEquip; ++k)
        if (!quotaCols.contains(QString::fromUtf8(kBillCols[k])))
            quotaCols << QString::fromUtf8(kBillCols[k]);
    if (!quotaCols.contains(QStringLiteral("建安费")))
        quotaCols << QStringLiteral("建安费");
    std::vector<int> feeOf;
    for (const QString& c : quotaCols)
        feeOf.push_back(feeOfColumn(c));
    std::vector<int> billColOf(size_t(quotaCols.size()), -1);  // into Bill::sum
    int jagcfCol = -1;
    for (int i = 0; i < quotaCols.size(); ++i) {
        for (int k = 0; k < kEquip; ++k)
            if (quotaCols[i] == QString::fromUtf8(kBillCols[k]))
                billColOf[size_t(i)] = k;
        if (quotaCols[i] == QStringLiteral("建安费"))
            jagcfCol = i;
    }

    std::unordered_map<qint64, std::array<double, 23>> rates;
    {
        QString cols;
        for (const char* c : kRateCols)
            cols += QStringLiteral(",ifnull(") + QString::fromUtf8(c) + QStringLiteral(",0)/100");
        db::Statement st = mem.prepare(QStringLiteral("select 费率编号") + cols + QStringLiteral(" from 费率主表 where project_code=?"));
        st.bind(1, pc);
        while (st.step()) {
            std::array<double, 23> r{};
            for (int k = 0; k < 23; ++k)
                r[size_t(k)] = st.real(1 + k);
            rates.emplace(st.int64(0), r);
        }
    }

    std::vector<Quota> quotas;
    std::vector<double> valsStore;  // the quotas' columns, one block per quota
    std::vector<char> nullStore;
    std::unordered_map<uint64_t, int> quotaIndex;
    {
        QString cols;
        for (const QString& c : quotaCols)
            cols += QStringLiteral(",") + c;
        db::Statement st = mem.prepare(
            QStringLiteral("select rowid,ITEM_CODE,ID,量计算式,工程量,取费编号,人工单价,材料单价,机械单价,商混单价,综合单价") + cols +
            QStringLiteral(" from 清单定额表 not indexed where project_code=?"));
        st.bind(1, pc);
        const int n = int(quotaCols.size());
        QByteArray lastFormulaUtf8;
        const size_t expected = size_t(mem.scalar(QStringLiteral("select count(*) from 清单定额表")).toLongLong());
        quotas.reserve(expected);
        quotaIndex.reserve(expected);
        valsStore.resize(expected * size_t(n));
        nullStore.resize(valsStore.size());
        while (st.step()) {
            Quota q;
            q.rowid = st.int64(0);
            const auto b = billIndex.find(st.int64(1));
            q.bill = b == billIndex.end() ? -1 : b->second;
            if (lean && !quotas.empty() && st.utf8(3) == lastFormulaUtf8)
                q.formula = quotas.back().formula;
            else {
                q.formula = st.text(3);
                if (lean)
                    lastFormulaUtf8 = q.formula.toUtf8();
            }
            q.q = st.real(4);
            q.qNull = st.isNull(4);
            q.feeClass = st.int64(5);
            for (int k = 0; k < 4; ++k) {
                q.unitOld[k] = st.real(6 + k);
                q.unitOldNull[k] = st.isNull(6 + k);
            }
            q.zhdjOld = st.real(10);
            q.zhdjOldNull = st.isNull(10);
            const size_t at = quotas.size() * size_t(n);
            if (valsStore.size() < at + size_t(n)) {
                valsStore.resize(std::max(at + size_t(n), valsStore.size() * 2));
                nullStore.resize(valsStore.size());
            }
            for (int k = 0; k < n; ++k) {
                valsStore[at + size_t(k)] = st.real(11 + k);
                nullStore[at + size_t(k)] = st.isNull(11 + k);
            }
            quotaIndex.emplace(pairKey(st.int64(1), st.int64(2)), int(quotas.size()));
            quotas.push_back(std::move(q));
        }
        for (size_t i = 0; i < quotas.size(); ++i) {
            quotas[i].vals = valsStore.data() + i * size_t(n);
            quotas[i].valsNull = nullStore.data() + i * size_t(n);
        }
        counts.rowsRead += qint64(quotas.size());
    }

    // ---------------------------------------------------------------- resource lines
    std::vector<Line> lines;
    std::vector<int> otherCostLines;
    {
        db::Statement st = mem.prepare(
            QStringLiteral("select rowid,ITEM_CODE,ID,DE_NO,XIAO_CODE,") + kindCase("XIAO_TYPE") +
            QStringLiteral("+(ifnull(装置,'')='Y')*16+(UNIT is null)*32+(单价 is null)*64+(合价 is null)*128,UNIT,调整结果,单价,合价 "
                           "from 清单定额人材机 not indexed where project_code=?"));
        st.bind(1, pc);
        lines.reserve(size_t(mem.scalar(QStringLiteral("select count(*) from 清单定额人材机")).toLongLong()));
        // The lines of a quota mostly follow each other: its index is looked up once for them.
        uint64_t lastKey = ~uint64_t(0);
        int lastQuota = -1;
        while (st.step()) {
            Line l;
            l.rowid = st.int64(0);
            const uint64_t key = pairKey(st.int64(1), st.int64(2));
            if (key != lastKey) {
                const auto q = quotaIndex.find(key);
                lastQuota = q == quotaIndex.end() ? -1 : q->second;
                lastKey = key;
            }
            l.quota = lastQuota;
            const qint64 flags = st.int64(5);
            l.kind = int(flags & 15);
            l.device = flags & 16;
            l.unitNull = flags & 32;
            l.priceNull = flags & 64;
            l.totalNull = flags & 128;
            l.cat = catIndex.find(catKey(st.int64(3), st.int64(4), l.kind));
            if (!l.unitNull) {
                if (lean && l.cat >= 0 && st.utf8(6) == cats[size_t(l.cat)].unitUtf8)
                    l.unit = cats[size_t(l.cat)].unit;
                else
                    l.unit = st.text(6);
            }
            l.amount = st.real(7);
            l.price = st.real(8);
            l.total = st.real(9);
            lines.push_back(std::move(l));
        }
        counts.rowsRead += qint64(lines.size());
    }
    // The first recalculation splits each combined other-cost line into a labour, a material and
    // a machine line, which copy its stored values: read once per combined line, by its rowid.
    std::vector<CombinedLine> combined;
    {
        db::Statement st = mem.prepare(QStringLiteral(
            "select ITEM_CODE,ID,XIAO_TYPE,自定消耗,调整结果,定额消耗,ORDER_ID from 清单定额人材机 where rowid=?"));
        for (int i = 0; i < int(lines.size()); ++i) {
            const Line& l = lines[size_t(i)];
            if (l.cat < 0 || l.kind != QT || !cats[size_t(l.cat)].combined)
                continue;
            st.bindInt64(1, l.rowid);
            if (!st.step())
                continue;
            CombinedLine& c = combined.emplace_back();
            c.line = i;
            lines[size_t(i)].split = true;
            for (int k = 0; k < 7; ++k) {
                Stored& v = c.copied[size_t(k)];
                switch (st.type(k)) {
                case db::Statement::Type::Integer: v.type = SQLITE_INTEGER; v.integer = st.int64(k); break;
                case db::Statement::Type::Real: v.type = SQLITE_FLOAT; v.real = st.real(k); break;
                case db::Statement::Type::Null: v.type = SQLITE_NULL; break;
                default: v.type = SQLITE_TEXT; v.text = st.utf8(k).toByteArray(); break;
                }
            }
            st.reset();
        }
        counts.rowsRead += qint64(combined.size());
    }
    // The parts' catalogue entries: the first other-cost entry of each class on its own base.
    int partCat[3] = {-1, -1, -1};
    for (int c = 0; c < int(cats.size()); ++c)
        for (int k = 0; k < 3; ++k)
            if (partCat[k] < 0 && cats[size_t(c)].kind == QT && cats[size_t(c)].guishu == k && cats[size_t(c)].base == (1 << k))
                partCat[k] = c;

    // Line prices and amounts, the quotas' unit prices as sums of their lines by kind.
    auto setPrice = [](Line& l, double p) {
        if (l.priceNull || l.price != p) {
            l.price = p;
            l.priceNull = false;
            l.dirty = true;
        }
    };
    auto setTotal = [](Line& l, double t) {
        if (l.totalNull || l.total != t) {
            l.total = t;
            l.totalNull = false;
            l.dirty = true;
        }
    };
    for (int i = 0; i < int(lines.size()); ++i) {
        Line& l = lines[size_t(i)];
        if (l.cat < 0)
            continue;
        const Cat& c = cats[size_t(l.cat)];
        if (!c.unitNull && ((l.kind != CL && l.unit != c.unit) || (l.kind == CL && l.unit.isEmpty() && !c.unit.isEmpty()))) {
            l.unit = c.unit;
            l.unitNull = false;
            l.dirty = true;
        }
        if (l.kind == QT) {
            if (c.entered)
                setPrice(l, c.price == 0 ? 1.0 : c.price);
            otherCostLines.push_back(i);
            continue;
        }
        double price = c.price;
        if (l.kind == CL && l.unit != c.unit)
            price = TcalcZJ::GetPrice(0, QString(), c.water ? QStringLiteral("水") : QString(), c.unit, l.unit, c.price,
                                      QStringLiteral("CL"));
        setPrice(l, price);
        setTotal(l, roundTo(l.amount * l.price, kLinePlaces));
        if (l.quota >= 0) {
            Quota& q = quotas[size_t(l.quota)];
            const double v = l.amount * l.price;
            if (l.kind == RG)
                q.unit[0] += v;
            else if (l.kind == CL)
                q.unit[1] += v;
            else if (l.kind == JX)
                q.unit[2] += v;
            if (l.kind == CL && l.device)
                q.unit[3] += v;
        }
    }
    // Other-cost lines: a percentage of their quota's labour, material and machine sums.
    for (int i : otherCostLines) {
        Line& l = lines[size_t(i)];
        const Cat& c = cats[size_t(l.cat)];
        if (l.quota < 0)
            continue;
        Quota& q = quotas[size_t(l.quota)];
        if (!c.entered) {
            const double base = ((c.base & 1) ? q.unit[0] : 0) + ((c.base & 2) ? q.unit[1] : 0) + ((c.base & 4) ? q.unit[2] : 0);
            setPrice(l, base);
            setTotal(l, roundTo(l.amount * base / 100, kLinePlaces));
        } else {
            setTotal(l, roundTo(l.amount * l.price, kLinePlaces));
        }
        if (c.guishu >= 0)
            q.unit[c.guishu] += l.total;
    }
    // The parts of a combined line: a percentage of their own class's sum each.
    for (CombinedLine& c : combined) {
        const Line& l = lines[size_t(c.line)];
        if (l.quota < 0)
            continue;
        const Quota& q = quotas[size_t(l.quota)];
        for (int k = 0; k < 3; ++k) {
            c.price[k] = q.unit[k];
            c.total[k] = roundTo(l.amount * q.unit[k] / 100, kLinePlaces);
        }
    }

    // ---------------------------------------------------------------- quota fees
    enum class Form { Same, Divide, Multiply, Evaluate, Own } form = Form::Own;
    QString lastFormula = QStringLiteral("\x01");  // no formula's text
    double factor = 1;
    double f[fCount];
    for (Quota& q : quotas) {
        if (q.bill < 0)
            continue;
        const Bill& b = bills[size_t(q.bill)];
        // The quantity from the bill's: "q", "q/1000", "q*2" directly (the form is worked out
        // once for a run of equal formulas), other formulas through the program's evaluator.
        if (q.formula != lastFormula) {
            lastFormula = q.formula;
            const QString f = q.formula.trimmed().toLower();
            bool ok = false;
            factor = f.size() > 2 ? f.mid(2).toDouble(&ok) : 1.0;
            form = f == QLatin1String("q")                                  ? Form::Same
                   : ok && f.startsWith(QLatin1String("q/")) && factor != 0 ? Form::Divide
                   : ok && f.startsWith(QLatin1String("q*"))                ? Form::Multiply
                   : TMainItem::FollowsBillQuantity(q.formula)              ? Form::Evaluate
                                                                            : Form::Own;
        }
        if (form != Form::Own) {
            double v = q.q;
            bool ok = true;
            if (form == Form::Same)
                v = b.q;
            else if (form == Form::Divide)
                v = b.q / factor;
            else if (form == Form::Multiply)
                v = b.q * factor;
            else
                ok = TMainItem::EvalQuantityFormula(q.formula, b.q, kQtyPlaces, &v);
            if (ok) {
                v = roundTo(v, kQtyPlaces);
                q.changed = !same(q.qNull, q.q, v);
                q.q = v;
            }
        }
        for (int k = 0; k < 4; ++k) {
            q.unit[k] = roundTo(q.unit[k], kLinePlaces);
            q.changed = q.changed || !same(q.unitOldNull[k], q.unitOld[k], q.unit[k]);
        }
        const auto r = rates.find(q.feeClass);
        if (r == rates.end())
            continue;
        const bool noProfit = q.feeClass == 16;
        computeFees(q.q, q.unit, r->second.data(), noProfit ? 0 : kProfit / 100, noProfit ? 0 : kTax / 100, f);
        for (int k = 0; k < written; ++k) {
            if (feeOf[size_t(k)] < 0)
                continue;
            const double v = f[feeOf[size_t(k)]];
            q.changed = q.changed || !same(q.valsNull[size_t(k)], q.vals[size_t(k)], v);
            q.vals[size_t(k)] = v;
        }
    }

    // ---------------------------------------------------------------- bills
    for (const Quota& q : quotas) {
        if (q.bill < 0 || q.q == 0)
            continue;
        Bill& b = bills[size_t(q.bill)];
        b.parts = true;
        for (int k = 0; k < int(quotaCols.size()); ++k)
            if (billColOf[size_t(k)] >= 0)
                b.sum[size_t(billColOf[size_t(k)])] += q.vals[size_t(k)];
        if (jagcfCol >= 0)
            b.S += q.vals[size_t(jagcfCol)];
    }
    {
        // Composition and equipment rows of bills: the same sums.
        db::Statement st = mem.prepare(QStringLiteral(
            "select item_code,金额,数量*单价,类型,利润,税金 from 清单明细构成项 where project_code=?"));
        st.bind(1, pc);
        while (st.step()) {
            const auto it = billIndex.find(st.int64(0));
            if (it == billIndex.end())
                continue;
            Bill& b = bills[size_t(it->second)];
            const QString kind = st.text(3);
            const double amount = st.real(2);
            b.parts = true;
            b.S += st.real(1);
            b.sum[size_t(kind == QStringLiteral("人工") ? kLabour : kind == QStringLiteral("材料") ? kMat : kMach)] += amount;
            b.sum[kGlj] += amount;
            b.sum[kProfitCol] += st.real(4);
            b.sum[kTaxCol] += st.real(5);
            ++counts.rowsRead;
        }
        st = mem.prepare(QStringLiteral("select item_code,合价 from 清单设备表 where project_code=?"));
        st.bind(1, pc);
        while (st.step()) {
            const auto it = billIndex.find(st.int64(0));
            if (it == billIndex.end())
                continue;
            Bill& b = bills[size_t(it->second)];
            b.parts = true;
            b.S += st.real(1);
            b.sum[kGlj] += st.real(1);
            b.sum[kEquip] += st.real(1);
            ++counts.rowsRead;
        }
    }
    for (Bill& b : bills) {
        if (b.parts) {
            b.total = roundTo(b.S, kBillPlaces);
            b.price = b.q != 0 ? roundTo(b.total / b.q, kBillPlaces) : 0.0;
        } else if (!b.children && !b.formula) {
            b.price = b.oldPrice;
            b.total = roundTo(b.q * b.price, kBillPlaces);
        } else {
            b.total = b.formula ? b.oldTotal : 0.0;
        }
    }
    // Parents after their children: the rows come in tree order, parents first.
    for (int i = int(bills.size()) - 1; i >= 0; --i) {
        const Bill& b = bills[size_t(i)];
        if (b.parentIndex < 0)
            continue;
        Bill& p = bills[size_t(b.parentIndex)];
        p.total += b.total;
        for (int k = 0; k < kBillCost; ++k)
            p.sum[size_t(k)] += b.sum[size_t(k)];
    }

    // ---------------------------------------------------------------- writes
    std::unique_ptr<db::Transaction> tx;
    if (write)
        tx = std::make_unique<db::Transaction>(mem);
    auto maybe = [&](bool changed, auto&& doWrite) {
        if (!changed)
            return;
        ++counts.rowsWritten;
        if (write)
            doWrite();
    };

    {
        Writer freightW(mem, QStringLiteral("update 材料运杂费计算表 set 合计=? where rowid=?"));
        for (const SubLine& s : freight)
            maybe(!same(s.oldNull, s.old, s.total), [&] { freightW.real(1, s.total).int64(2, s.rowid).run(); });
        Writer sourceW(mem, QStringLiteral("update 材料原价计算 set 合计=? where rowid=?"));
        for (const SubLine& s : source)
            maybe(!same(s.oldNull, s.old, s.total), [&] { sourceW.real(1, s.total).int64(2, s.rowid).run(); });
        Writer mixW(mem, QStringLiteral("update 混凝土组成 set 单价=?,合价=? where rowid=?"));
        for (const CompLine& m : mixLines)
            maybe(m.dirty, [&] { mixW.real(1, m.price).real(2, m.total).int64(3, m.rowid).run(); });
        Writer machineW(mem, QStringLiteral("update 机械组成 set 单价=?,合价=? where rowid=?"));
        for (const CompLine& m : machineLines)
            maybe(m.dirty, [&] { machineW.real(1, m.price).real(2, m.total).int64(3, m.rowid).run(); });
    }
    {
        Writer builtW(mem, QStringLiteral("update 人材机代码 set 原价=?,单位运费=?,单位毛重=?,场外运输损耗=?,采购及保管费=?,预算价=? "
                                          "where rowid=?"));
        Writer jxW(mem, QStringLiteral("update 人材机代码 set 不变费合计=?,机械工合计=?,动力燃料合计=?,养路费=?,可变费合计=?,"
                                       "预算价=? where rowid=?"));
        Writer priceW(mem, QStringLiteral("update 人材机代码 set 预算价=? where rowid=?"));
        for (const Cat& c : cats) {
            if (c.kind == CL && c.built) {
                const double now[4] = {c.W, c.T, c.S, c.price};
                bool changed = c.P != c.oldSource || c.F != c.oldFreight;
                for (int k = 0; k < 4; ++k)
                    changed = changed || !same(c.built4Null[size_t(k)], c.built4[size_t(k)], now[k]);
                maybe(changed, [&] {
                    builtW.real(1, c.P).real(2, c.F).real(3, c.W).real(4, c.T).real(5, c.S).real(6, c.price);
                    builtW.int64(7, c.rowid).run();
                });
            } else if (c.kind == JX && c.hasComposition) {
                bool changed = false;
                for (int k = 0; k < 6; ++k)
                    changed = changed || !same(c.jxNull[size_t(k)], c.jx[size_t(k)], c.jxNew[size_t(k)]);
                maybe(changed, [&] {
                    for (int k = 0; k < 6; ++k)
                        jxW.real(k + 1, c.jxNew[size_t(k)]);
                    jxW.int64(7, c.rowid).run();
                });
            } else {
                maybe(!same(c.priceNull, c.jx[5], c.price), [&] { priceW.real(1, c.price).int64(2, c.rowid).run(); });
            }
        }
    }
    {
        Writer lineW(mem, QStringLiteral("update 清单定额人材机 set UNIT=?,单价=?,合价=? where rowid=?"));
        for (const Line& l : lines) {
            if (!l.dirty || l.split)
                continue;
            const QByteArray unit = l.cat >= 0 && l.unit == cats[size_t(l.cat)].unit ? cats[size_t(l.cat)].unitUtf8 : l.unit.toUtf8();
            maybe(true, [&] {
                lineW.text(1, unit, l.unitNull).real(2, l.price).real(3, l.total).int64(4, l.rowid).run();
            });
        }
    }
    if (!combined.empty()) {
        // The parts' catalogue entries where the catalogue has none.
        static const char* const partNames[3] = {"其他人工费", "其他材料费", "其他机械费"};
        static const char* const partClasses[3] = {"人工", "材料", "机械"};
        static const char* const partBases[3] = {"[人工]", "[主要材料含模板]", "[主要机械]"};
        qint64 partDeNo[3], partCode[3];
        qint64 newCode = 1;
        for (const Cat& c : cats)
            newCode = std::max(newCode, c.xiao_code + 1);
        Writer catW(mem, QStringLiteral("insert into 人材机代码(project_code,de_no,xiao_code,xiao_type,名称,单位,GUISHU,JISHU) "
                                        "values(1,?,?,'QT',?,'%',?,?)"));
        for (int k = 0; k < 3; ++k) {
            if (partCat[k] >= 0) {
                partDeNo[k] = cats[size_t(partCat[k])].de_no;
                partCode[k] = cats[size_t(partCat[k])].xiao_code;
                continue;
            }
            partDeNo[k] = -1;
            partCode[k] = newCode++;
            maybe(true, [&] {
                catW.int64(1, partDeNo[k]).int64(2, partCode[k]).text(3, QByteArray(partNames[k]));
                catW.text(4, QByteArray(partClasses[k])).text(5, QByteArray(partBases[k])).run();
            });
        }
        // Three parts in the place of each combined line, keyed after every key of the lines.
        Writer insW(mem, QStringLiteral("insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,"
                                        "UNIT,自定消耗,调整结果,定额消耗,OLD_DE_NO,OLD_XIAO_CODE,ORDER_ID,单价,合价) "
                                        "values(1,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        Writer delW(mem, QStringLiteral("delete from 清单定额人材机 where rowid=?"));
        auto bindStored = [&](int i, const Stored& v) {
            if (v.type == SQLITE_INTEGER)
                insW.int64(i, v.integer);
            else if (v.type == SQLITE_FLOAT)
                insW.real(i, v.real);
            else if (v.type == SQLITE_TEXT)
                insW.text(i, v.text);
            else
                insW.null(i);
        };
        qint64 key = qint64(1) << 40;
        for (const CombinedLine& c : combined) {
            const Line& l = lines[size_t(c.line)];
            const QByteArray unit = l.unit.toUtf8();
            for (int k = 0; k < 3; ++k) {
                maybe(true, [&] {
                    bindStored(1, c.copied[0]);
                    bindStored(2, c.copied[1]);
                    insW.int64(3, key++).int64(4, partDeNo[k]).int64(5, partCode[k]);
                    bindStored(6, c.copied[2]);
                    insW.text(7, unit, l.unitNull);
                    bindStored(8, c.copied[3]);
                    bindStored(9, c.copied[4]);
                    bindStored(10, c.copied[5]);
                    insW.int64(11, partDeNo[k]).int64(12, partCode[k]);
                    bindStored(13, c.copied[6]);
                    insW.real(14, c.price[k]).real(15, c.total[k]).run();
                });
            }
            maybe(true, [&] { delW.int64(1, l.rowid).run(); });
        }
    }
    {
        QString sql = QStringLiteral("update 清单定额表 set 工程量=?,人工单价=?,材料单价=?,机械单价=?,商混单价=?");
        for (int k = 0; k < written; ++k)
            sql += QStringLiteral(",") + quotaCols[k] + QStringLiteral("=?");
        sql += QStringLiteral(",综合单价=? where rowid=?");
        Writer quotaW(mem, sql);
        for (const Quota& q : quotas) {
            if (q.bill < 0)
                continue;
            const Bill& b = bills[size_t(q.bill)];
            const double ja = jagcfCol >= 0 ? q.vals[size_t(jagcfCol)] : 0.0;
            const double zhdj = b.q != 0 ? roundTo(ja / b.q, kFeePlaces) : ja;
            maybe(q.changed || !same(q.zhdjOldNull, q.zhdjOld, zhdj), [&] {
                quotaW.real(1, q.q);
                for (int k = 0; k < 4; ++k)
                    quotaW.real(2 + k, q.unit[k]);
                for (int k = 0; k < written; ++k)
                    quotaW.real(6 + k, q.vals[size_t(k)]);
                quotaW.real(6 + written, zhdj).int64(7 + written, q.rowid).run();
            });
        }
    }
    {
        QString sql = QStringLiteral("update 项目清单表 set 合价=?,综合单价=?");
        for (const char* c : kBillCols)
            sql += QStringLiteral(",") + QString::fromUtf8(c) + QStringLiteral("=?");
        sql += QStringLiteral(" where rowid=?");
        Writer billW(mem, sql);
        for (const Bill& b : bills) {
            if (b.formula && !b.children)
                continue;
            bool changed = !same(b.oldTotalNull, b.oldTotal, b.total) || !same(b.oldPriceNull, b.oldPrice, b.price);
            for (int k = 0; k < kBillCost && !changed; ++k)
                changed = !same(b.oldNull[size_t(k)], b.old[size_t(k)], b.sum[size_t(k)]);
            maybe(changed, [&] {
                billW.real(1, b.total).real(2, b.price);
                for (int k = 0; k < kBillCost; ++k)
                    billW.real(3 + k, b.sum[size_t(k)]);
                billW.int64(3 + kBillCost, b.rowid).run();
            });
        }
    }
    if (tx)
        tx->commit();
    return counts;
}
