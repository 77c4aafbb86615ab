// Resource-line prices of quotas, the other-cost (percentage) lines and the quota unit prices.

#include "calc_zj.h"

#include "message_box.h"
#include "price_sql.h"
#include "public_var.h"

#include <algorithm>
#include <cmath>

using pricecalc::Batch;
using pricecalc::given;
using pricecalc::keyValue;

namespace {


const QString kLineJoin = QStringLiteral(
    "b.project_code=清单定额人材机.project_code and b.de_no=清单定额人材机.de_no and "
    "b.xiao_code=清单定额人材机.xiao_code and b.xiao_type=清单定额人材机.xiao_type");

QString upper(const QString& s) { return s.toUpper(); }

bool isWater(const QString& name, const QString& cat)
{
    return name == QStringLiteral("水") || cat == QStringLiteral("水");
}


}  // namespace

double TcalcZJ::GetPrice(double 单价, const QString& 名称, const QString& 材料类别, const QString& 编制单位,
                         const QString& 使用单位, double 编制预算价, const QString& xiao_type)
{
    double price = 编制预算价;
    Q_UNUSED(单价);
    if (xiao_type != QStringLiteral("CL"))
        return price;
    const QString org = upper(编制单位);
    const QString use = upper(使用单位);
    auto in = [](const QString& u, std::initializer_list<const char*> list) {
        for (const char* s : list)
            if (u == QString::fromUtf8(s))
                return true;
        return false;
    };
    if (isWater(名称, 材料类别)) {
        if (in(org, {"吨", "T", "M3", "立方", "方"}) && in(use, {"KG", "公斤"}))
            price = price / 1000;
        if (in(org, {"KG", "公斤"}) && in(use, {"吨", "T", "M3", "立方", "方"}))
            price = price * 1000;
    } else {
        if (in(org, {"吨", "T"}) && in(use, {"KG", "公斤"}))
            price = price / 1000;
        if (in(org, {"KG", "公斤"}) && in(use, {"吨", "T"}))
            price = price * 1000;
    }
    return price;
}

void TcalcZJ::FenjieQtf(db::Connection& conn, const QString& project_code)
{
    const QVariant pc = keyValue(project_code);
    // Most projects have no combined catalogue entry: then there is nothing to look for.
    try {
        if (conn.scalar(QStringLiteral("select count(*) from 人材机代码 where project_code=? and xiao_type='QT' and "
                                       "GUISHU='其他' and JISHU='[人工]+[材料]+[机械]'"),
                        {pc})
                .toLongLong() == 0)
            return;
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(e.sql());
        return;
    }
    const QString combined = QStringLiteral(
        " from 清单定额人材机 a inner join 人材机代码 b on (a.project_code=b.project_code and a.de_no=b.de_no and "
        "a.xiao_code=b.xiao_code and a.xiao_type=b.xiao_type) where a.project_code=? and b.xiao_type='QT' and "
        "b.GUISHU='其他' and b.JISHU='[人工]+[材料]+[机械]'");
    db::DataSet lines;
    try {
        lines = conn.query(QStringLiteral("select a.ITEM_CODE,a.ID,a.KEY_CODE,a.DE_NO,a.XIAO_CODE,a.XIAO_TYPE,a.UNIT,"
                                          "a.自定消耗,a.调整结果,a.定额消耗,a.ORDER_ID") +
                               combined + QStringLiteral(" order by a.ITEM_CODE,a.ID,a.KEY_CODE"),
                           {pc});
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(e.sql());
        return;
    }
    if (lines.isEmpty())
        return;

    // The split and the removal of the combined lines stand or fall together: a combined line
    // is deleted only when all its parts exist.
    const bool outer = !conn.inTransaction();
    QString failed;
    QVariantList failedParams;
    auto run = [&](const QString& sql, const QVariantList& params) {
        if (!failed.isEmpty())
            return;
        try {
            conn.exec(sql, params);
        } catch (const db::Error&) {
            failed = sql;
            failedParams = params;
        }
    };
    conn.exec(outer ? QStringLiteral("begin") : QStringLiteral("savepoint fenjieqtf"));
    struct Part {
        const char* name;
        const char* guishu;
        const char* jishu;
        QVariant de_no, xiao_code;
    } parts[3] = {{"其他人工费", "人工", "[人工]", {}, {}},
                  {"其他材料费", "材料", "[主要材料含模板]", {}, {}},
                  {"其他机械费", "机械", "[主要机械]", {}, {}}};
    try {
        qint64 newCode = TPublicVar::getMaxID(conn, QStringLiteral("人材机代码"), QStringLiteral("xiao_code"),
                                              QStringLiteral("where project_code=?"), {pc});
        const qint64 newKey = TPublicVar::getMaxID(conn, QStringLiteral("清单定额人材机"), QStringLiteral("key_code"),
                                                   QStringLiteral("where project_code=?"), {pc});
        for (Part& part : parts) {
            db::DataSet found = conn.query(
                QStringLiteral("select de_no,xiao_code from 人材机代码 where project_code=? and xiao_type='QT' and "
                               "GUISHU=? and JISHU=? order by de_no,xiao_code limit 1"),
                {pc, QString::fromUtf8(part.guishu), QString::fromUtf8(part.jishu)});
            if (!found.isEmpty()) {
                part.de_no = found.value(0, 0);
                part.xiao_code = found.value(0, 1);
                continue;
            }
            part.de_no = -1;
            part.xiao_code = newCode++;
            run(QStringLiteral("insert into 人材机代码(project_code,de_no,xiao_code,xiao_type,名称,单位,GUISHU,JISHU) "
                               "values(?,?,?,'QT',?,'%',?,?)"),
                {pc, part.de_no, part.xiao_code, QString::fromUtf8(part.name), QString::fromUtf8(part.guishu),
                 QString::fromUtf8(part.jishu)});
        }
        // Each copy gets a key of its own, so that two combined lines of one quota never clash.
        const QString ins = QStringLiteral(
            "insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,UNIT,自定消耗,"
            "调整结果,定额消耗,OLD_DE_NO,OLD_XIAO_CODE,ORDER_ID) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        for (int r = 0; r < lines.rowCount(); ++r) {
            for (int k = 0; k < 3; ++k) {
                const qint64 key = newKey + 2 + qint64(r) * 3 + k;
                run(ins, {pc, lines.value(r, "ITEM_CODE"), lines.value(r, "ID"), key, parts[k].de_no,
                          parts[k].xiao_code, lines.value(r, "XIAO_TYPE"), lines.value(r, "UNIT"),
                          lines.value(r, "自定消耗"), lines.value(r, "调整结果"), lines.value(r, "定额消耗"),
                          parts[k].de_no, parts[k].xiao_code, lines.value(r, "ORDER_ID")});
            }
        }
        run(QStringLiteral("delete  From 清单定额人材机  where project_code=? and exists(select 1 from 人材机代码 b "
                           "where ") +
                kLineJoin + QStringLiteral(" and b.xiao_type='QT' and b.GUISHU='其他' and b.JISHU='[人工]+[材料]+[机械]')"),
            {pc});
    } catch (const db::Error& e) {
        if (failed.isEmpty())
            failed = e.sql().isEmpty() ? e.message() : e.sql();
    }
    if (failed.isEmpty()) {
        conn.exec(outer ? QStringLiteral("commit") : QStringLiteral("release fenjieqtf"));
    } else {
        if (outer) {
            conn.exec(QStringLiteral("rollback"));
        } else {
            conn.exec(QStringLiteral("rollback to fenjieqtf"));
            conn.exec(QStringLiteral("release fenjieqtf"));
        }
        TMessageBox::ShowMessage(pricecalc::describe(failed, failedParams));
    }
}

void TcalcZJ::CalcOneRCJ(AryPitemPriceRCJ& RCJ, int places, std::vector<const TitemPriceRCJ*>* changed)
{
    static const QString 输入值 = QStringLiteral("[输入值]"), Y = QStringLiteral("Y");
    auto sumOf = [&](const TitemPriceRCJ& self, bool excludeSelf, auto&& counts) {
        double s = 0;
        for (const TitemPriceRCJ& l : RCJ) {
            if (l.IS增运 == Y)
                continue;
            if (excludeSelf && l.key_code == self.key_code)
                continue;
            if (counts(l))
                s += l.total_price;
        }
        return s;
    };
    auto isType = [](const TitemPriceRCJ& l, std::initializer_list<const char*> types) {
        for (const char* t : types)
            if (l.xiao_type == QLatin1String(t))
                return true;
        return false;
    };
    static const QString 人工 = QStringLiteral("人工"), 材料 = QStringLiteral("材料"), 机械 = QStringLiteral("机械");
    auto qtOf = [](const TitemPriceRCJ& l, std::initializer_list<const QString*> classes) {
        if (l.xiao_type != QLatin1String("QT"))
            return false;
        for (const QString* c : classes)
            if (l.guishu == *c)
                return true;
        return false;
    };
    auto note = [&](const TitemPriceRCJ& l) {
        if (changed && (l.amount != l.Old_amount || l.price != l.Old_price || l.total_price != l.Old_total_price))
            changed->push_back(&l);
    };
    auto percent = [&](TitemPriceRCJ& l, double base) {
        l.price = base;
        l.total_price = pricecalc::roundFloat(l.amount * base / 100, places);
        note(l);
    };

    // 1. Entered values.
    for (TitemPriceRCJ& l : RCJ) {
        if (l.jisuanjichu == 输入值 || (l.xiao_type == QLatin1String("QT") && l.jisuanjichu.isEmpty())) {
            if (l.price == 0)
                l.price = 1;
            l.total_price = pricecalc::roundFloat(l.amount * l.price, places);
            note(l);
        }
    }
    // 2. Single-class bases, other-cost lines only.
    for (TitemPriceRCJ& l : RCJ) {
        if (l.xiao_type != QLatin1String("QT"))
            continue;
        const QString& j = l.jisuanjichu;
        if (j == QStringLiteral("[主要材料]") || j == QStringLiteral("[主要材料含模板]") ||
            j == QStringLiteral("[主要材料]+[装置材料]"))
            percent(l, sumOf(l, false, [&](const TitemPriceRCJ& x) { return isType(x, {"CL", "HNT"}); }));
        if (j == QStringLiteral("[主要机械]"))
            percent(l, sumOf(l, false, [&](const TitemPriceRCJ& x) { return isType(x, {"JX"}); }));
        if (j == QStringLiteral("[人工]"))
            percent(l, sumOf(l, false, [&](const TitemPriceRCJ& x) { return isType(x, {"RG"}); }));
    }
    // 3. Two-class bases, lines of any kind.
    for (TitemPriceRCJ& l : RCJ) {
        const QString& j = l.jisuanjichu;
        if (j == QStringLiteral("[人工]+[机械]"))
            percent(l, sumOf(l, true, [&](const TitemPriceRCJ& x) {
                        return isType(x, {"RG", "JX"}) || qtOf(x, {&人工, &机械});
                    }));
        if (j == QStringLiteral("[材料]+[机械]"))
            percent(l, sumOf(l, true, [&](const TitemPriceRCJ& x) {
                        return isType(x, {"CL", "HNT", "JX"}) || qtOf(x, {&材料, &机械});
                    }));
    }
    // 4. All classes.
    for (TitemPriceRCJ& l : RCJ) {
        if (l.jisuanjichu == QStringLiteral("[人工]+[材料]+[机械]"))
            percent(l, sumOf(l, true, [&](const TitemPriceRCJ& x) {
                        return isType(x, {"RG", "CL", "HNT", "JX"}) || qtOf(x, {&人工, &材料, &机械});
                    }));
    }
}

// ---------------------------------------------------------------------------------------------
// The line passes. All lines of the scope are read once, in key order, and worked in memory with
// the catalogue; only the lines and quotas whose values change are written.

namespace {

struct CatKey {
    qint64 de_no, xiao_code;
    QString type;
    bool operator==(const CatKey& o) const { return de_no == o.de_no && xiao_code == o.xiao_code && type == o.type; }
};
size_t qHash(const CatKey& k, size_t seed = 0) { return ::qHash(k.de_no * 1000003 + k.xiao_code, seed) ^ ::qHash(k.type); }

struct CatRow {
    QString unit;
    bool unitNull = true;
    double price = 0;  // NULL as 0
    QString name, cat, jishu, guishu;
};

struct Line {
    qint64 rowid = 0, item = 0, id = 0, key = 0, de_no = 0, xiao_code = 0;
    QString type, unit, zy;
    bool unitNull = true, amountNull = true, priceNull = true, totalNull = true;
    double amount = 0, price = 0, total = 0;
    bool zz = false;       // 装置 = 'Y'
    bool hsScope = false;  // no conversion mark, or a one-of-many line
    bool inScope = false;  // within the ITEM_CODE / ID restriction of the price passes
    const CatRow* cat = nullptr;
    bool dirty = false;
};

struct QuotaRow {
    qint64 rowid = 0;
    double old[4] = {0, 0, 0, 0};
    bool oldNull[4] = {true, true, true, true};
};

QVariant nullable(bool isNull, const QVariant& v) { return isNull ? QVariant() : v; }

bool typeIs(const QString& t, const char* s) { return t == QLatin1String(s); }

enum Stage { Prices = 1, OtherCosts = 2, UnitPrices = 4 };

const QString kTypes[5] = {QStringLiteral("RG"), QStringLiteral("CL"), QStringLiteral("JX"), QStringLiteral("HNT"),
                           QStringLiteral("QT")};
const QString kYes = QStringLiteral("Y"), kNo = QStringLiteral("N");

void runLinePasses(db::Connection& conn, const QString& project_code, const QString& ITEM_CODE, const QString& ID,
                   int places, int stages)
{
    const QVariant pc = keyValue(project_code);
    const bool oneQuota = given(ITEM_CODE) && given(ID);
    const QVariant itemKey = keyValue(ITEM_CODE), idKey = keyValue(ID);
    const qint64 itemNo = itemKey.toLongLong(), idNo = idKey.toLongLong();

    // The catalogue.
    QHash<CatKey, CatRow> catalogue;
    QString sql = QStringLiteral("select de_no,xiao_code,xiao_type,单位,预算价,名称,材料类别,JISHU,GUISHU from 人材机代码 "
                                 "where project_code=?");
    try {
        db::Statement st = conn.prepare(sql);
        st.bindAll({pc});
        while (st.step()) {
            CatRow c;
            const QVariant u = st.value(3);
            c.unitNull = u.isNull();
            c.unit = u.toString();
            c.price = db::toNumber(st.value(4));
            c.name = st.value(5).toString();
            c.cat = st.value(6).toString();
            c.jishu = st.value(7).toString();
            c.guishu = st.value(8).toString();
            QString type = st.value(2).toString();
            for (const QString& t : kTypes)
                if (t == type)
                    type = t;
            catalogue.insert({st.value(0).toLongLong(), st.value(1).toLongLong(), type}, c);
        }
        // The quota rows.
    } catch (const db::Error&) {
        TMessageBox::ShowMessage(pricecalc::describe(sql, {pc}));
        return;
    }
    QHash<QPair<qint64, qint64>, QuotaRow> quotas;
    QVariantList qp{pc};
    sql = QStringLiteral("select ITEM_CODE,ID,rowid,人工单价,材料单价,机械单价,商混单价 from 清单定额表 where project_code=?");
    if (oneQuota) {
        sql += QStringLiteral(" and ITEM_CODE=? and ID=?");
        qp << itemKey << idKey;
    }
    try {
        db::Statement st = conn.prepare(sql);
        st.bindAll(qp);
        while (st.step()) {
            QuotaRow q;
            q.rowid = st.value(2).toLongLong();
            for (int k = 0; k < 4; ++k) {
                const QVariant v = st.value(3 + k);
                q.oldNull[k] = v.isNull();
                q.old[k] = db::toNumber(v);
            }
            quotas.insert({st.value(0).toLongLong(), st.value(1).toLongLong()}, q);
        }
    } catch (const db::Error&) {
        TMessageBox::ShowMessage(pricecalc::describe(sql, qp));
        return;
    }

    // The lines, in key order so that the lines of one quota follow each other.
    std::vector<Line> lines;
    // The kind, the three marks and which values are NULL come as one number, so that a row is
    // read with few calls.
    sql = QStringLiteral("select rowid,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,(case XIAO_TYPE when 'RG' then 0 when 'CL' "
                         "then 1 when 'JX' then 2 when 'HNT' then 3 when 'QT' then 4 else 9 end)+(ifnull(装置,'')='Y')*16+"
                         "(ifnull(IS增运,'')='Y')*32+(ifnull(HS_NAME,'')='' or ifnull(DXY,'')='Y')*64+(UNIT is null)*128+"
                         "(调整结果 is null)*256+(单价 is null)*512+(合价 is null)*1024,UNIT,调整结果,单价,"
                         "合价,case when XIAO_TYPE in ('RG','CL','JX','HNT','QT') then null else XIAO_TYPE end from "
                         "清单定额人材机");
    // A whole project is read in table order (far faster than through the key) and put in key
    // order below; one quota is found through the key.
    sql += oneQuota ? QStringLiteral(" where project_code=? and ITEM_CODE=? and ID=?")
                    : QStringLiteral(" not indexed where project_code=?");
    try {
        db::Statement st = conn.prepare(sql);
        st.bindAll(qp);
        if (!oneQuota)
            lines.reserve(size_t(conn.scalar(QStringLiteral("select count(*) from 清单定额人材机")).toLongLong()));
        while (st.step()) {
            Line l;
            l.rowid = st.int64(0);
            l.item = st.int64(1);
            l.id = st.int64(2);
            l.key = st.int64(3);
            l.de_no = st.int64(4);
            l.xiao_code = st.int64(5);
            const qint64 flags = st.int64(6);
            const int code = int(flags & 15);
            l.type = code < 5 ? kTypes[code] : st.text(11);
            l.zz = flags & 16;
            l.zy = (flags & 32) ? kYes : kNo;
            l.hsScope = flags & 64;
            l.unitNull = flags & 128;
            if (!l.unitNull)
                l.unit = st.text(7);
            l.amountNull = flags & 256;
            l.amount = l.amountNull ? 0.0 : st.real(8);
            l.priceNull = flags & 512;
            l.price = l.priceNull ? 0.0 : st.real(9);
            l.totalNull = flags & 1024;
            l.total = l.totalNull ? 0.0 : st.real(10);
            l.inScope = (!given(ITEM_CODE) || l.item == itemNo) && (!given(ID) || l.id == idNo);
            auto it = catalogue.constFind({l.de_no, l.xiao_code, l.type});
            l.cat = it == catalogue.constEnd() ? nullptr : &it.value();
            lines.push_back(std::move(l));
        }
    } catch (const db::Error&) {
        TMessageBox::ShowMessage(pricecalc::describe(sql, qp));
        return;
    }

    const QString 输入值 = QStringLiteral("[输入值]");
    // Units, prices and amounts. A line whose resource is missing from the catalogue keeps its
    // values.
    if (stages & Prices) {
        for (Line& l : lines) {
            if (!l.cat || !l.inScope)
                continue;
            const CatRow& c = *l.cat;
            const bool rg = typeIs(l.type, "RG"), cl = typeIs(l.type, "CL"), jx = typeIs(l.type, "JX"),
                       hnt = typeIs(l.type, "HNT"), qt = typeIs(l.type, "QT");
            // Labour, machines, mixes and other costs follow the catalogue unit; a material line
            // keeps a unit of its own and takes the catalogue's only when it has none.
            if (!c.unitNull) {
                if (((rg || jx || hnt || qt) && l.unit != c.unit) || (cl && l.unit.isEmpty() && !c.unit.isEmpty())) {
                    if (l.unitNull || l.unit != c.unit) {
                        l.unit = c.unit;
                        l.unitNull = false;
                        l.dirty = true;
                    }
                }
            }
            // A material line in another unit gets the converted price; the others the catalogue
            // price, an entered-value other cost priced 0 counting 1.
            if (cl && l.unit != c.unit) {
                const double np = TcalcZJ::GetPrice(0, c.name, c.cat, c.unit, l.unit, c.price, l.type);
                if (l.priceNull || l.price != np) {
                    l.price = np;
                    l.priceNull = false;
                    l.dirty = true;
                }
            } else if (rg || jx || hnt || cl || (qt && c.jishu == 输入值)) {
                const double np = (qt && c.price == 0) ? 1.0 : c.price;
                if (l.priceNull || l.price != np) {
                    l.price = np;
                    l.priceNull = false;
                    l.dirty = true;
                }
            }
            if (rg || cl || hnt || jx) {
                const double product = (l.amountNull || l.priceNull) ? 0.0 : l.amount * l.price;
                const double nt = pricecalc::roundFloat(product, places);
                if (l.totalNull || l.total != nt) {
                    l.total = nt;
                    l.totalNull = false;
                    l.dirty = true;
                }
            }
        }
    }

    // Key order, so that the lines of one quota follow each other in the order of their keys.
    std::vector<uint32_t> order(lines.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = uint32_t(i);
    auto before = [&](uint32_t x, uint32_t y) {
        const Line& a = lines[x];
        const Line& b = lines[y];
        if (a.item != b.item)
            return a.item < b.item;
        if (a.id != b.id)
            return a.id < b.id;
        if (a.key != b.key)
            return a.key < b.key;
        if (a.de_no != b.de_no)
            return a.de_no < b.de_no;
        if (a.xiao_code != b.xiao_code)
            return a.xiao_code < b.xiao_code;
        return a.type < b.type;
    };
    if (!std::is_sorted(order.begin(), order.end(), before))
        std::sort(order.begin(), order.end(), before);

    Batch batch(conn);
    const QString updQuota = QStringLiteral(
        "update 清单定额表 set 人工单价=?,材料单价=?,机械单价=?,商混单价=? where rowid=?");
    size_t begin = 0;
    while (begin < order.size()) {
        size_t end = begin + 1;
        const Line& first = lines[order[begin]];
        while (end < order.size() && lines[order[end]].item == first.item && lines[order[end]].id == first.id)
            ++end;
        auto qit = quotas.find({first.item, first.id});
        const bool hasQuota = qit != quotas.end();
        // Percentage and entered-value lines.
        if ((stages & OtherCosts) && hasQuota) {
            bool needed = false;
            for (size_t i = begin; i < end && !needed; ++i) {
                const Line& l = lines[order[i]];
                // A base on any line (not only an other-cost line) is priced by the passes.
                needed = l.cat && l.inScope && l.hsScope && (typeIs(l.type, "QT") || !l.cat->jishu.isEmpty());
            }
            if (needed) {
                AryPitemPriceRCJ rcj;
                std::vector<size_t> at;
                for (size_t i = begin; i < end; ++i) {
                    const Line& l = lines[order[i]];
                    if (!l.cat || !l.inScope || !l.hsScope)
                        continue;
                    TitemPriceRCJ r;
                    r.ID = l.id;
                    r.key_code = l.key;
                    r.xiao_type = l.type;
                    r.de_no = l.de_no;
                    r.xiao_code = l.xiao_code;
                    r.jisuanjichu = l.cat->jishu;
                    r.guishu = l.cat->guishu;
                    r.amount = r.Old_amount = l.amount;
                    r.price = r.Old_price = l.price;
                    r.total_price = r.Old_total_price = l.total;
                    r.IS增运 = l.zy;
                    rcj.push_back(std::move(r));
                    at.push_back(order[i]);
                }
                std::vector<const TitemPriceRCJ*> changed;
                TcalcZJ::CalcOneRCJ(rcj, places, &changed);
                for (const TitemPriceRCJ* r : changed) {
                    Line& l = lines[at[size_t(r - rcj.data())]];
                    l.price = r->price;
                    l.total = r->total_price;
                    l.priceNull = l.totalNull = false;
                    l.dirty = true;
                }
            }
        }
        // The quota's unit prices. A percentage line holds its base in 单价 and its percentage
        // in 调整结果, so it counts with its amount 合价; the other lines count 调整结果 × 单价.
        if ((stages & UnitPrices) && hasQuota) {
            double sum[4] = {0, 0, 0, 0};
            bool any = false;
            for (size_t i = begin; i < end; ++i) {
                const Line& l = lines[order[i]];
                if (!l.cat)
                    continue;
                any = true;
                const bool qt = typeIs(l.type, "QT");
                const double v = qt ? (l.totalNull ? 0.0 : l.total)
                                    : ((l.amountNull || l.priceNull) ? 0.0 : l.amount * l.price);
                const QString& g = l.cat->guishu;
                if (typeIs(l.type, "RG") || (qt && g == QStringLiteral("人工")))
                    sum[0] += v;
                if (typeIs(l.type, "CL") || (qt && g == QStringLiteral("材料")))
                    sum[1] += v;
                if (typeIs(l.type, "JX") || (qt && g == QStringLiteral("机械")))
                    sum[2] += v;
                if (typeIs(l.type, "CL") && l.zz)
                    sum[3] += v;
            }
            if (any) {
                QuotaRow& q = qit.value();
                bool changedQuota = false;
                QVariantList values;
                for (int k = 0; k < 4; ++k) {
                    const double nv = pricecalc::roundFloat(sum[k], 9);
                    if (q.oldNull[k] || q.old[k] != nv)
                        changedQuota = true;
                    values << nv;
                }
                if (changedQuota) {
                    values << q.rowid;
                    batch.run(updQuota, values);
                }
            }
        }
        begin = end;
    }
    db::Statement* updLine = nullptr;
    QVariantList values;
    for (const Line& l : lines) {
        if (!l.dirty)
            continue;
        if (!updLine)
            updLine = batch.prepared(QStringLiteral("update 清单定额人材机 set UNIT=?,单价=?,合价=? where rowid=?"));
        values.clear();
        values << nullable(l.unitNull, l.unit) << nullable(l.priceNull, l.price) << nullable(l.totalNull, l.total)
               << l.rowid;
        batch.run(updLine, values);
    }
}

}  // namespace

void TcalcZJ::CalcitemRCJ(db::Connection& conn, const QString& project_code, int LEN_DE_各项费用,
                          const QString& ITEM_CODE, const QString& ID)
{
    Q_UNUSED(LEN_DE_各项费用);
    FenjieQtf(conn, project_code);
    runLinePasses(conn, project_code, ITEM_CODE, ID, 9, Prices | OtherCosts | UnitPrices);
}

void TcalcZJ::CalcitemRCJLines(db::Connection& conn, const QString& project_code, const QString& ITEM_CODE,
                               const QString& ID)
{
    runLinePasses(conn, project_code, ITEM_CODE, ID, 9, Prices | OtherCosts | UnitPrices);
}

void TcalcZJ::CalcitemRcjPrice(db::Connection& conn, const QString& project_code, const QString& ITEM_CODE,
                               const QString& FID, int LEN_DE_各项费用, int Flen)
{
    Q_UNUSED(Flen);
    runLinePasses(conn, project_code, ITEM_CODE, FID, LEN_DE_各项费用, Prices);
}

void TcalcZJ::CalcitemQtf(db::Connection& conn, const QString& project_code, const QString& ITEM_CODE,
                          const QString& FID, int LEN_DE_各项费用, int Flen)
{
    Q_UNUSED(Flen);
    runLinePasses(conn, project_code, ITEM_CODE, FID, LEN_DE_各项费用, OtherCosts);
}
