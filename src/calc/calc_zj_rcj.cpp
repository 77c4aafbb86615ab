// Resource-line prices of quotas, the other-cost (percentage) lines and the quota unit prices.

#include "calc_zj.h"

#include "message_box.h"
#include "price_sql.h"
#include "public_var.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

using pricecalc::Batch;
using pricecalc::given;

namespace {

// A bound value for an integer key column given as text.
QVariant keyValue(const QString& s)
{
    bool ok = false;
    const qlonglong n = s.trimmed().toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(s.trimmed());
}

// " and <alias>ITEM_CODE=? and <alias>ID=?" for the given restrictions, values appended.
QString scope(const QString& alias, const QString& itemCode, const QString& id, QVariantList& params)
{
    QString w;
    if (given(itemCode)) {
        w += QStringLiteral(" and %1ITEM_CODE=?").arg(alias);
        params << keyValue(itemCode);
    }
    if (given(id)) {
        w += QStringLiteral(" and %1ID=?").arg(alias);
        params << keyValue(id);
    }
    return w;
}

const QString kLineJoin = QStringLiteral(
    "b.project_code=清单定额人材机.project_code and b.de_no=清单定额人材机.de_no and "
    "b.xiao_code=清单定额人材机.xiao_code and b.xiao_type=清单定额人材机.xiao_type");

QString upper(const QString& s) { return s.toUpper(); }

bool isWater(const QString& name, const QString& cat)
{
    return name == QStringLiteral("水") || cat == QStringLiteral("水");
}

void sqlGetPrice(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto text = [&](int i) {
        const unsigned char* t = sqlite3_value_text(argv[i]);
        return t ? QString::fromUtf8(reinterpret_cast<const char*>(t)) : QString();
    };
    const double price = sqlite3_value_type(argv[0]) == SQLITE_NULL ? 0.0 : sqlite3_value_double(argv[0]);
    const double r = TcalcZJ::GetPrice(price, text(1), text(2), text(3), text(4), price, text(5));
    sqlite3_result_double(ctx, r);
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

void TcalcZJ::CalcitemRCJ(db::Connection& conn, const QString& project_code, int LEN_DE_各项费用,
                          const QString& ITEM_CODE, const QString& ID)
{
    Q_UNUSED(LEN_DE_各项费用);
    const int places = 9;
    FenjieQtf(conn, project_code);
    CalcitemRcjPrice(conn, project_code, ITEM_CODE, ID, places, places);
    CalcitemQtf(conn, project_code, ITEM_CODE, ID, places, places);

    // Quota unit prices. A percentage line holds its base in 单价 and its percentage in
    // 调整结果, so it counts with its amount 合价; the other lines count 调整结果*单价.
    QVariantList params{keyValue(project_code)};
    QString where;
    if (given(ITEM_CODE) && given(ID))
        where = scope(QStringLiteral("a."), ITEM_CODE, ID, params);
    auto part = [](const QString& cond) {
        return QStringLiteral("round(ifnull(sum(case when %1 then (case when a.xiao_type='QT' then "
                              "ifnull(a.合价,0) else a.调整结果*a.单价 end) else 0 end),0),9)")
            .arg(cond);
    };
    const QString sql =
        QStringLiteral("select a.item_code,a.id,") +
        part(QStringLiteral("a.xiao_type='RG' or (a.xiao_type='QT' and b.GUISHU='人工')")) + "," +
        part(QStringLiteral("a.xiao_type='CL' or (a.xiao_type='QT' and b.GUISHU='材料')")) + "," +
        part(QStringLiteral("a.xiao_type='JX' or (a.xiao_type='QT' and b.GUISHU='机械')")) + "," +
        part(QStringLiteral("a.xiao_type='CL' and a.装置='Y'")) +
        QStringLiteral(",c.人工单价,c.材料单价,c.机械单价,c.商混单价 from 清单定额人材机 a inner join 人材机代码 b "
                       "on (a.project_code=b.project_code and a.de_no=b.de_no and a.xiao_code=b.xiao_code and "
                       "a.xiao_type=b.xiao_type) inner join 清单定额表 c on (a.project_code=c.project_code and "
                       "a.item_code=c.item_code and a.id=c.id) where a.project_code=?") +
        where + QStringLiteral(" group by a.item_code,a.id");
    Batch batch(conn);
    try {
        db::Statement st = conn.prepare(sql);
        st.bindAll(params);
        const QString upd = QStringLiteral(
            "update 清单定额表 set 人工单价=?,材料单价=?,机械单价=?,商混单价=? where project_code=? and "
            "item_code=? and ID=?");
        while (st.step()) {
            bool changed = false;
            QVariantList values;
            for (int k = 0; k < 4; ++k) {
                const double nv = st.value(2 + k).toDouble();
                const QVariant old = st.value(6 + k);
                if (old.isNull() || db::toNumber(old) != nv)
                    changed = true;
                values << nv;
            }
            if (!changed)
                continue;
            values << keyValue(project_code) << st.value(0) << st.value(1);
            batch.run(upd, values);
        }
    } catch (const db::Error&) {
        TMessageBox::ShowMessage(pricecalc::describe(sql, params));
    }
}

void TcalcZJ::CalcitemRcjPrice(db::Connection& conn, const QString& project_code, const QString& ITEM_CODE,
                               const QString& FID, int LEN_DE_各项费用, int Flen)
{
    Q_UNUSED(Flen);
    Batch batch(conn);
    sqlite3_create_function_v2(conn.handle(), "calc_getprice", 6, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               &sqlGetPrice, nullptr, nullptr, nullptr);
    QVariantList p{keyValue(project_code)};
    const QString w = scope(QString(), ITEM_CODE, FID, p);
    const QString sub = QStringLiteral("(select %2 from 人材机代码 b where %1)").arg(kLineJoin);

    // Units: lines of labour, machines, mixes and other costs follow the catalogue unit; a
    // material line keeps a unit of its own and takes the catalogue's only when it has none.
    batch.exec(QStringLiteral("update 清单定额人材机 set UNIT=") + sub.arg(QStringLiteral("b.单位")) +
                   QStringLiteral(" where project_code=?") + w +
                   QStringLiteral(" and xiao_type in ('RG','JX','HNT','QT') and exists(select 1 from 人材机代码 b "
                                  "where ") +
                   kLineJoin + QStringLiteral(" AND ifnull(清单定额人材机.UNIT,'')<>b.单位)"),
               p);
    batch.exec(QStringLiteral("update 清单定额人材机 set UNIT=") + sub.arg(QStringLiteral("b.单位")) +
                   QStringLiteral(" where project_code=?") + w +
                   QStringLiteral(" and xiao_type='CL' and exists(select 1 from 人材机代码 b where ") + kLineJoin +
                   QStringLiteral(" AND ifnull(清单定额人材机.UNIT,'')='' and b.单位 is not null)"),
               p);

    // Prices. A material line in another unit than its catalogue entry gets the converted price;
    // every other line the catalogue price (an entered-value other cost priced 0 counts as 1).
    batch.exec(
        QStringLiteral("update 清单定额人材机 set 单价=") +
            sub.arg(QStringLiteral("calc_getprice(b.预算价,b.名称,b.材料类别,b.单位,清单定额人材机.UNIT,'CL')")) +
            QStringLiteral(" where project_code=?") + w +
            QStringLiteral(" and xiao_type='CL' and exists(select 1 from 人材机代码 b where ") + kLineJoin +
            QStringLiteral(" and ifnull(清单定额人材机.UNIT,'')<>ifnull(b.单位,''))"),
        p);
    const QString newPrice = QStringLiteral(
        "(case when 清单定额人材机.xiao_type='QT' and ifnull(b.预算价,0)=0 then 1 else ifnull(b.预算价,0) end)");
    batch.exec(QStringLiteral("update 清单定额人材机 set 单价=") + sub.arg(newPrice) +
                   QStringLiteral(" where project_code=?") + w +
                   QStringLiteral(" and exists(select 1 from 人材机代码 b where ") + kLineJoin +
                   QStringLiteral(" and (清单定额人材机.xiao_type in ('RG','JX','HNT') or (清单定额人材机.xiao_type='CL' "
                                  "and ifnull(清单定额人材机.UNIT,'')=ifnull(b.单位,'')) or (清单定额人材机.xiao_type='QT' "
                                  "and b.JISHU='[输入值]')) and 清单定额人材机.单价 is not ") +
                   newPrice + QStringLiteral(")"),
               p);

    // Amounts of labour, material, mix and machine lines, rounded by the program's rounding.
    const QString amount = QStringLiteral("calc_round(调整结果*单价,%1)").arg(LEN_DE_各项费用);
    batch.exec(QStringLiteral("update 清单定额人材机 set 合价=") + amount + QStringLiteral(" where project_code=?") +
                   w + QStringLiteral(" and xiao_type in ('RG','CL','HNT','JX') and 合价 is not ") + amount +
                   QStringLiteral(" and exists(select 1 from 人材机代码 b where ") + kLineJoin + QStringLiteral(")"),
               p);
}

void TcalcZJ::FenjieQtf(db::Connection& conn, const QString& project_code)
{
    const QVariant pc = keyValue(project_code);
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
    const QString 输入值 = QStringLiteral("[输入值]");
    auto sumOf = [&](const TitemPriceRCJ& self, bool excludeSelf, auto&& counts) {
        double s = 0;
        for (const TitemPriceRCJ& l : RCJ) {
            if (l.IS增运 == QStringLiteral("Y"))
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
    auto qtOf = [](const TitemPriceRCJ& l, std::initializer_list<const char*> classes) {
        if (l.xiao_type != QLatin1String("QT"))
            return false;
        for (const char* c : classes)
            if (l.guishu == QString::fromUtf8(c))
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
                        return isType(x, {"RG", "JX"}) || qtOf(x, {"人工", "机械"});
                    }));
        if (j == QStringLiteral("[材料]+[机械]"))
            percent(l, sumOf(l, true, [&](const TitemPriceRCJ& x) {
                        return isType(x, {"CL", "HNT", "JX"}) || qtOf(x, {"材料", "机械"});
                    }));
    }
    // 4. All classes.
    for (TitemPriceRCJ& l : RCJ) {
        if (l.jisuanjichu == QStringLiteral("[人工]+[材料]+[机械]"))
            percent(l, sumOf(l, true, [&](const TitemPriceRCJ& x) {
                        return isType(x, {"RG", "CL", "HNT", "JX"}) || qtOf(x, {"人工", "材料", "机械"});
                    }));
    }
}

void TcalcZJ::CalcitemQtf(db::Connection& conn, const QString& project_code, const QString& ITEM_CODE,
                          const QString& FID, int LEN_DE_各项费用, int Flen)
{
    Q_UNUSED(Flen);
    // Only quotas holding an entered-value or other-cost line can change here; their lines are
    // read in one query and priced in memory.
    QVariantList p{keyValue(project_code)};
    const QString w = scope(QStringLiteral("x."), ITEM_CODE, FID, p);
    p << keyValue(project_code);
    const QString sql = QStringLiteral(
        "select a.ITEM_CODE,a.ID,a.KEY_CODE,a.XIAO_TYPE,a.DE_NO,a.XIAO_CODE,b.JISHU,b.GUISHU,a.调整结果,a.单价,a.合价,"
        "a.IS增运 from (select distinct x.item_code,x.id from 清单定额人材机 x inner join 人材机代码 y on "
        "(x.project_code=y.project_code and x.de_no=y.de_no and x.xiao_code=y.xiao_code and x.xiao_type=y.xiao_type) "
        "where x.project_code=?") +
        w +
        QStringLiteral(" and (y.JISHU='[输入值]' or x.xiao_type='QT') and (ifnull(x.HS_NAME,'')='' or x.dxy='Y')) q "
                       "inner join 清单定额人材机 a on (a.project_code=? and a.item_code=q.item_code and a.id=q.id) "
                       "inner join 人材机代码 b on (a.project_code=b.project_code and a.de_no=b.de_no and "
                       "a.xiao_code=b.xiao_code and a.xiao_type=b.xiao_type) inner join 清单定额表 c on "
                       "(a.project_code=c.project_code and a.item_code=c.item_code and a.id=c.id) where "
                       "(ifnull(a.HS_NAME,'')='' or a.dxy='Y') order by a.ITEM_CODE,a.ID,a.KEY_CODE,a.DE_NO,"
                       "a.XIAO_CODE,a.XIAO_TYPE");
    AryPitemPriceRCJ all;
    try {
        db::Statement st = conn.prepare(sql);
        st.bindAll(p);
        while (st.step()) {
            TitemPriceRCJ r;
            r.ITEM_CODE = st.value(0).toString();
            r.ID = st.value(1).toLongLong();
            r.key_code = st.value(2).toLongLong();
            r.xiao_type = st.value(3).toString();
            r.de_no = st.value(4).toLongLong();
            r.xiao_code = st.value(5).toLongLong();
            r.jisuanjichu = st.value(6).toString();
            r.guishu = st.value(7).toString();
            r.amount = r.Old_amount = db::toNumber(st.value(8));
            r.price = r.Old_price = db::toNumber(st.value(9));
            r.total_price = r.Old_total_price = db::toNumber(st.value(10));
            r.IS增运 = st.value(11).toString();
            all.push_back(std::move(r));
        }
    } catch (const db::Error&) {
        TMessageBox::ShowMessage(pricecalc::describe(sql, p));
        return;
    }

    Batch batch(conn);
    const QString upd = QStringLiteral(
        "update 清单定额人材机 set 单价=?,合价=? where project_code=? and ITEM_CODE=? and ID=? and key_code=? and "
        "xiao_code=?");
    const QVariant pc = keyValue(project_code);
    size_t begin = 0;
    while (begin < all.size()) {
        size_t end = begin + 1;
        while (end < all.size() && all[end].ITEM_CODE == all[begin].ITEM_CODE && all[end].ID == all[begin].ID)
            ++end;
        AryPitemPriceRCJ quota(std::make_move_iterator(all.begin() + begin), std::make_move_iterator(all.begin() + end));
        std::vector<const TitemPriceRCJ*> changed;
        CalcOneRCJ(quota, LEN_DE_各项费用, &changed);
        std::unordered_set<const TitemPriceRCJ*> done;
        for (const TitemPriceRCJ* l : changed) {
            if (!done.insert(l).second)
                continue;
            batch.run(upd, {l->price, l->total_price, pc, keyValue(l->ITEM_CODE), l->ID, l->key_code, l->xiao_code});
        }
        begin = end;
    }
}
