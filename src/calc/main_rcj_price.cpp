// Prices of the resource catalogue: material build-up, mixes, machine shifts, typed prices and
// the total quantities used.

#include "main_rcj.h"

#include "main_rcj_rows.h"
#include "message_box.h"
#include "money.h"
#include "numfmt.h"
#include "price_sql.h"
#include "public_var.h"

#include <QHash>
#include <cmath>
#include <map>
#include <tuple>

using pricecalc::Batch;
using pricecalc::keyValue;

namespace {


double num(const QVariant& v) { return db::toNumber(v); }
double round3(double v) { return pricecalc::roundFloat(v, 3); }
QString txt(double v) { return numfmt::FloatToText(v); }

// An exact comparison, so callers bring the unit to upper case first; otherwise "kg" would not
// match "KG".
bool inList(const QString& u, std::initializer_list<const char*> list)
{
    for (const char* s : list)
        if (u == QString::fromUtf8(s))
            return true;
    return false;
}

// Composition lines take their component's price; a line measured in the other mass unit gets
// it converted (water also counts cubic metres as tonnes).
void priceCompositionLines(Batch& batch, db::Connection& conn, const QVariant& pc, bool machine)
{
    const QString table = machine ? QStringLiteral("机械组成") : QStringLiteral("混凝土组成");
    // The select yields each component once, however many lines use it, with its price at position
    // 3. The loop reads some columns by position, so the two variants must keep the same column
    // order.
    const QString components =
        machine ? QStringLiteral("select distinct b.de_no,b.xiao_code,b.xiao_type,b.预算价,b.单位,b.名称 from 机械组成 a "
                                 "inner join 人材机代码 b on (a.project_code=b.project_code and a.ZC_DE_NO=b.de_no and "
                                 "a.ZC_XIAO_TYPE=b.xiao_type and a.ZC_XIAO_CODE=b.xiao_code) where a.project_code=?")
                : QStringLiteral("select distinct b.de_no,b.xiao_code,b.xiao_type,b.预算价,b.单位,b.名称 from 混凝土组成 a "
                                 "inner join 人材机代码 b on (a.project_code=b.project_code and a.CL_DE_NO=b.de_no and "
                                 "a.CL_XIAO_CODE=b.xiao_code and b.xiao_type='CL') where a.project_code=?");
    const QString key = machine ? QStringLiteral(" and ZC_DE_NO=? and ZC_XIAO_TYPE=? and ZC_XIAO_CODE=?")
                                : QStringLiteral(" and CL_DE_NO=? and CL_XIAO_CODE=?");
    db::DataSet ds;
    try {
        ds = conn.query(components, {pc});
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(machine ? QStringLiteral("计算机械台班单价") : QStringLiteral("计算混凝土单价"), e, components,
                               {pc});
        return;
    }
    for (int r = 0; r < ds.rowCount(); ++r) {
        // A component without a price counts as 0.
        const double x = pricecalc::r15(num(ds.value(r, 3)));
        const QString U = ds.text(r, QStringLiteral("单位")).trimmed().toUpper();
        const bool water = ds.text(r, QStringLiteral("名称")).trimmed() == QStringLiteral("水");
        // The values follow the order of the key text, which for machines is library number, type,
        // code, while the select returns library number, code, type. Hence position 2 is bound
        // before position 1.
        QVariantList k{pc};
        if (machine)
            k << ds.value(r, 0) << ds.value(r, 2) << ds.value(r, 1);
        else
            k << ds.value(r, 0) << ds.value(r, 1);
        QString units, expr;
        // Prices go the opposite way to quantities: a component at 4.5 per kg costs 4500 on a line
        // in tonnes, and one at 3200 per tonne costs 3.2 on a line in kg. For water, 5 per cubic
        // metre becomes 0.005 per kg. With any other unit the expression stays empty and all lines
        // get the plain price.
        if (!water && inList(U, {"公斤", "KG"})) {
            units = QStringLiteral("('吨','T')");
            expr = QStringLiteral("?*1000");
        } else if (!water && inList(U, {"吨", "T"})) {
            units = QStringLiteral("('公斤','KG')");
            expr = QStringLiteral("?/1000.0");
        } else if (water && inList(U, {"吨", "T", "M3", "立方", "方"})) {
            units = QStringLiteral("('公斤','KG')");
            expr = QStringLiteral("?/1000.0");
        } else if (water && inList(U, {"公斤", "KG"})) {
            units = QStringLiteral("('吨','立方','方','T','M3')");
            expr = QStringLiteral("?*1000");
        }
        // A line measured in the other mass unit gets the converted price, the others the price
        // itself; each is written only when it holds another value, so that a recalculation with
        // nothing changed writes no line.
        QString inOther = QStringLiteral("0");
        if (!units.isEmpty()) {
            // The ifnull is needed for lines without a unit. They count as not being in the other
            // unit and get the plain price below; with a null here neither update would reach
            // them.
            inOther = QStringLiteral("ifnull(trim(UPPER(单位)) in ") + units + QStringLiteral(",0)");
            // The expression stands once in the set clause and once in the comparison, so x is
            // bound before and after the key. The comparison with "is not" also catches a line
            // whose 单价 is still null.
            batch.run(QStringLiteral("update ") + table + QStringLiteral(" set 单价=") + expr +
                          QStringLiteral(" where project_code=?") + key + QStringLiteral(" and ") + inOther +
                          QStringLiteral(" and 单价 is not ") + expr,
                      QVariantList{x} + k + QVariantList{x});
        }
        // Covers the lines the first update left out; with inOther at "0" that is all of them. A
        // null 单价 counts as 0 here, so it stays null when the component's price is 0.
        batch.run(QStringLiteral("update ") + table + QStringLiteral(" set 单价=? where project_code=?") + key +
                      QStringLiteral(" and (ifnull(单价,0.00)<>?) and not ") + inOther,
                  QVariantList{x} + k + QVariantList{x});
    }
}

}  // namespace

// Builds prices from the bottom up: line totals, then unit freight and source price per material,
// then the budget price. Each stage reads from the tables what the stage before has just written,
// so the stages cannot be reordered.
void TMainRCj::calcCl(db::Connection& conn, const QString& project_code)
{
    const QVariant pc = keyValue(project_code);
    Batch batch(conn, QStringLiteral("计算材料预算价"));
    // Every statement of the build-up writes a row only when it holds another value, so that a
    // recalculation with nothing changed writes no row.
    const QString updLine = QStringLiteral(
        "update 材料运杂费计算表 set 合计=?1,计算公式=?2 where project_code=?3 and DE_NO=?4 and XIAO_CODE=?5 and ID=?6 "
        "and (合计 is not ?1 or 计算公式 is not ?2)");
    try {
        // 1. Carrier lines: (rate × distance × (1 + increase) + handling × times + other) × weight.
        db::DataSet ds = conn.query(
            QStringLiteral(" Select DE_NO,XIAO_CODE,ID,单位运价,运距,装卸单价,装卸次数,其他费用,运价增加率,权重  From "
                           "材料运杂费计算表  where project_code=? and ifnull(运输工具,'')<>'自办运输'"),
            {pc});
        // A line without a 运输工具 was selected here as a carrier line, through the ifnull in the
        // query. Together with the query for own transport below, each line of the project is
        // handled exactly once.
        for (int r = 0; r < ds.rowCount(); ++r) {
            const double a = num(ds.value(r, 3)), b = num(ds.value(r, 4)), c = num(ds.value(r, 5)),
                         d = num(ds.value(r, 6)), e = num(ds.value(r, 7)), rr = num(ds.value(r, 8)),
                         w = num(ds.value(r, 9));
            // The increase applies to rate times distance only, and the weight to the whole. With
            // rate 0.5, distance 100, increase 10, handling 3 two times, other 4 and weight 0.6:
            // 55 + 6 + 4 = 65, times 0.6 = 39.
            const double total = (a * b * (rr / 100 + 1) + c * d + e) * w;
            // The formula is only a text to go with the total, which is never worked out from it.
            // Terms that add nothing are left out; the example above reads
            // (0.5*100(1+10%)+3*2+4)*0.6.
            QString f;
            if (a != 0 || b != 0)
                f = txt(a) + QStringLiteral("*") + txt(b);
            if (rr != 0)
                f += QStringLiteral("(1+") + txt(rr) + QStringLiteral("%)");
            if (c * d != 0)
                f += QStringLiteral("+") + txt(c) + QStringLiteral("*") + txt(d);
            if (e != 0)
                f += QStringLiteral("+") + txt(e);
            if (w != 1)
                f = QStringLiteral("(") + f + QStringLiteral(")*") + txt(w);
            // The key includes ID, because one material can have several freight lines, each with
            // its own share.
            batch.run(updLine, {total, f, pc, ds.value(r, 0), ds.value(r, 1), ds.value(r, 2)});
        }
        // 2. Own transport: (cost + other) × weight.
        ds = conn.query(QStringLiteral(" Select DE_NO,XIAO_CODE,ID,单位运价,其他费用,权重  From 材料运杂费计算表  where "
                                       "project_code=? and 运输工具='自办运输'"),
                        {pc});
        for (int r = 0; r < ds.rowCount(); ++r) {
            const double a = num(ds.value(r, 3)), e = num(ds.value(r, 4)), w = num(ds.value(r, 5));
            // With cost 30, other 5 and weight 0.4 the total is 14. Distance, increase and
            // handling play no part for own transport.
            const double total = (a + e) * w;
            QString f = txt(a);
            if (e != 0)
                f += QStringLiteral("+") + txt(e);
            // Brackets are needed only when there is a sum to enclose: (30+5)*0.4, but 30*0.4 when
            // the other cost is 0.
            if (w != 1)
                f = e != 0 ? QStringLiteral("(") + f + QStringLiteral(")*") + txt(w) : f + QStringLiteral("*") + txt(w);
            batch.run(updLine, {total, f, pc, ds.value(r, 0), ds.value(r, 1), ds.value(r, 2)});
        }
        // The sum of each material's lines in table, rounded to 3 places, into its column.
        auto sumLinesInto = [&](const QString& table, const QString& column) {
            // The weights are already in each line's 合计, so a plain sum gives the weighted price.
            // The two freight examples, 39 at weight 0.6 and 14 at 0.4, add up to a unit freight
            // of 53. A material without lines is absent from the result and keeps the value its
            // column holds.
            const db::DataSet sums = conn.query(QStringLiteral("select DE_NO,XIAO_CODE,sum(合计) from ") + table +
                                                    QStringLiteral(" where project_code=?  group by DE_NO,XIAO_CODE"),
                                                {pc});
            const QString upd = QStringLiteral("update 人材机代码 set ") + column +
                                QStringLiteral("=?1 where project_code=?2 and xiao_type='CL' and DE_NO=?3 and XIAO_CODE=?4 "
                                               "and ") +
                                column + QStringLiteral(" is not ?1");
            for (int r = 0; r < sums.rowCount(); ++r)
                batch.run(upd, {round3(num(sums.value(r, 2))), pc, sums.value(r, 0), sums.value(r, 1)});
        };
        // 3. Unit freight of each material with freight lines.
        sumLinesInto(QStringLiteral("材料运杂费计算表"), QStringLiteral("单位运费"));
        // 4, 5. Supply-price lines and the source price.
        batch.exec(QStringLiteral("update 材料原价计算 set 合计=供应价格*权重 where project_code=? and 合计 is not 供应价格*权重"),
                   {pc});
        // Sums the 合计 values that the statement just above has brought up to date, so it must come
        // after it.
        sumLinesInto(QStringLiteral("材料原价计算"), QStringLiteral("原价"));
        // 6. Budget price of every built-up material.
        ds = conn.query(QStringLiteral("SELECT  编号,原价,单位运费,单位毛重,装卸次数,每次装卸损耗率,场外运输损耗率,"
                                       "采购及保管费率,包装品回收价值,de_no,xiao_code  FROM 人材机代码  where "
                                       "project_code=? and xiao_type='CL' and  计算='Y'"),
                        {pc});
        for (int r = 0; r < ds.rowCount(); ++r) {
            const double P = num(ds.value(r, 1)), F = num(ds.value(r, 2));
            double W = num(ds.value(r, 3));
            const double n = num(ds.value(r, 4)), loss = num(ds.value(r, 5)), outRate = num(ds.value(r, 6)),
                         keepRate = num(ds.value(r, 7)), R = num(ds.value(r, 8));
            // A missing gross weight counts as 1, and that 1 is also written back to 单位毛重.
            if (W == 0)
                W = 1;
            const double Y = round3(F * W);
            // The handling loss starts with the second handling and grows by one share for each
            // further one; with n below 2 there is none.
            const double H = n >= 2 ? round3((P + F) * (n - 1) * loss / 100) : 0.0;
            // Each part is rounded before the next one uses it, so the stored parts add up to the
            // price. With P 300, F 53, W 1, n 2, loss 1, outRate 2, keepRate 2.5 and R 0: Y is 53,
            // H 3.53, T 7.06 + 3.53 = 10.59, S 2.5% of 363.59 = 9.09, and the price 372.68.
            const double T = round3((P + Y) * outRate / 100 + H);
            const double S = round3((P + Y + T) * keepRate / 100);
            const double price = round3(P + Y + T + S - R);
            batch.run(QStringLiteral("update 人材机代码 set 单位毛重=?1,场外运输损耗=?2,采购及保管费=?3,预算价=?4 where "
                                     "project_code=?5 and xiao_type='CL'  and de_no=?6 and xiao_code=?7 and (单位毛重 is not ?1 "
                                     "or 场外运输损耗 is not ?2 or 采购及保管费 is not ?3 or 预算价 is not ?4)"),
                      {W, T, S, price, pc, ds.value(r, 9), ds.value(r, 10)});
        }
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("计算材料预算价"), e);
    }
}

void TMainRCj::CalcHNT(db::Connection& conn, const QString& project_code, int LEN_GLJ_预算价)
{
    const QVariant pc = keyValue(project_code);
    Batch batch(conn, QStringLiteral("计算混凝土单价"));
    // Must run first, since the line amounts below are quantity times the 单价 set here.
    priceCompositionLines(batch, conn, pc, false);
    // The second comparison is against the rounded amount. At 2 places a product of 0.4995 is
    // stored as 0.5; the raw product still differs from that, but the rounded one does not, and
    // the line is not written again. The calc_round function must be available on the connection.
    batch.exec(QStringLiteral("update 混凝土组成  set 合价=calc_round(ifnull(数量*单价,0),%1) where project_code=?1 and  "
                              "ifnull(数量*单价,0.00)<>ifnull(合价,0.00) and 合价 is not calc_round(ifnull(数量*单价,0),%1)")
                   .arg(LEN_GLJ_预算价),
               {pc});
    // A mix's own price is 0.00: its materials are priced on the quota's own lines.
    batch.exec(QStringLiteral("update 人材机代码 set  预算价=0.00  where project_code=?1 and de_no=-1  and xiao_type='HNT' "
                              "and xiao_code in (select a.JP_NO from 混凝土组成 a inner join 人材机代码 b on "
                              "(a.project_code=b.project_code and a.CL_DE_NO=b.de_no and a.CL_XIAO_CODE=b.xiao_code and "
                              "b.xiao_type='CL') where a.project_code=?1) and ifnull(预算价,1)<>0"),
               {pc});
}

// Works upward from the components: shift-cost items get a price, the composition lines take it
// over, their amounts follow, and the sums per machine become its price and cost parts. A machine
// without composition lines is in no group and keeps the price it has.
void TMainRCj::CalcJX(db::Connection& conn, const QString& project_code, double FJxBBXs, int LEN_GLJ_预算价)
{
    Q_UNUSED(FJxBBXs);
    const QVariant pc = keyValue(project_code);
    Batch batch(conn, QStringLiteral("计算机械台班单价"));
    // A shift-cost item without a price counts 1 per unit: its quantity is its amount in yuan.
    batch.exec(QStringLiteral("update 人材机代码  set 预算价=1 where project_code=? and xiao_type='JSX' and "
                              "ifnull(预算价,0.00)=0"),
               {pc});
    // Has to follow the update above: an item with quantity 120 and no price of its own must
    // already stand at 1 for its line to come to 120.
    priceCompositionLines(batch, conn, pc, true);
    batch.exec(QStringLiteral("update 机械组成  set 合价=calc_round(ifnull(数量*单价,0),%1) where project_code=?1 and  "
                              "ifnull(数量*单价,0.00)<>ifnull(合价,0.00) and 合价 is not calc_round(ifnull(数量*单价,0),%1)")
                   .arg(LEN_GLJ_预算价),
               {pc});
    // The six sums come in the order of ?1 to ?6 in the update below. They overlap, the fifth
    // containing the fourth again, so the price is not the total of the other five but a sum of
    // its own over all components. The inner join leaves out a component that is not in the
    // catalogue.
    const QString sql = QStringLiteral(
        "select a.JX_DE_NO,a.JX_XIAO_CODE,"
        "sum(case when a.ZC_XIAO_TYPE='JSX' and b.leibie='一类费' then a.合价 else 0 end),"
        "sum(case when a.ZC_XIAO_TYPE='RG' or b.leibie='二类费' then a.合价 else 0 end),"
        "sum(case when a.ZC_XIAO_TYPE='CL' or b.leibie='二类费' then a.合价 else 0 end),"
        "sum(case when a.ZC_XIAO_TYPE='JSX' and b.leibie='三类费' then a.合价 else 0 end),"
        "sum(case when (a.ZC_XIAO_TYPE='JSX' and b.leibie='三类费') or a.ZC_XIAO_TYPE='CL' then a.合价 else 0 end),"
        "sum(a.合价) from 机械组成 a inner join 人材机代码 b on (a.project_code=b.project_code and a.ZC_DE_NO=b.de_no "
        "and a.ZC_XIAO_CODE=b.xiao_code and a.ZC_XIAO_TYPE=b.xiao_type) where a.project_code=? group by "
        "a.JX_DE_NO,a.JX_XIAO_CODE");
    try {
        db::DataSet ds = conn.query(sql, {pc});
        for (int r = 0; r < ds.rowCount(); ++r) {
            QVariantList v;
            // Positions 2 to 7 are the sums; the machine's key at positions 0 and 1 is bound after
            // the project.
            for (int k = 2; k < 8; ++k)
                v << num(ds.value(r, k));
            v << pc << ds.value(r, 0) << ds.value(r, 1);
            // Written only when one of its parts holds another value.
            batch.run(QStringLiteral("update 人材机代码 set  不变费合计=?1 ,机械工合计=?2 ,动力燃料合计=?3 ,养路费=?4 ,"
                                     "可变费合计=?5 ,预算价=?6 where project_code=?7 and de_no=?8 and xiao_type='JX'  and "
                                     "xiao_code=?9 and (不变费合计 is not ?1 or 机械工合计 is not ?2 or 动力燃料合计 is not ?3 or "
                                     "养路费 is not ?4 or 可变费合计 is not ?5 or 预算价 is not ?6)"),
                      v);
        }
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("计算机械台班单价"), e, sql, {pc});
    }
}

// Turns the typed text into a number, checks it, and passes it to the overload below, which does
// the unit conversion and the write. An empty text means a price of 0. A false result means that
// nothing was saved.
bool TMainRCj::SaveYSJXJ(db::Connection& conn, const QString& ysjText, const QString& Wunit,
                         const QString& project_code, const QString& DE_NO, const QString& XIAO_CODE,
                         const QString& xiao_type)
{
    bool ok = true;
    const double v = ysjText.trimmed().isEmpty() ? 0.0 : numfmt::TextToFloat(ysjText, &ok);
    // Only text that is no number is refused here. A number too large to hold goes on to the
    // amount check as HUGE_VAL, so that the size check deals with it.
    if (!ok && !TMoney::TooLarge(ysjText)) {
        TMessageBox::ShowMessage(QStringLiteral("“%1”不是有效的单价，未保存").arg(ysjText.trimmed()));
        return false;
    }
    // The price's amounts: at most its total quantity in the project times it.
    const double used = TPublicVar::StrToFloat(TPublicVar::GetString(
        conn, QStringLiteral("select 消耗量 from 人材机代码 where project_code=? and de_no=? and xiao_code=? and xiao_type=?"),
        {keyValue(project_code), keyValue(DE_NO), keyValue(XIAO_CODE), xiao_type}));
    if (!TMoney::CheckTypedAmount(QStringLiteral("单价"), ok ? v : HUGE_VAL, used, rcjrows::kAmountPlaces))
        return false;
    return SaveYSJXJ(conn, v, Wunit, project_code, DE_NO, XIAO_CODE, xiao_type);
}

// Takes a price per Wunit and stores it per the catalogue's unit. Only the catalogue row is
// written; the 单价 of mix and machine lines follows when CalcHNT or CalcJX is run.
bool TMainRCj::SaveYSJXJ(db::Connection& conn, double ysj, const QString& Wunit, const QString& project_code,
                         const QString& DE_NO, const QString& XIAO_CODE, const QString& xiao_type)
{
    const QVariantList key{keyValue(project_code), keyValue(DE_NO), keyValue(XIAO_CODE), xiao_type};
    db::DataSet ds;
    if (!TPublicVar::GetDataSet(conn,
                                QStringLiteral("select 名称,单位,材料类别,计算 from 人材机代码  where project_code=? and "
                                               "de_no=? and xiao_code=? and xiao_type=?"),
                                &ds, key) ||
        ds.isEmpty())
        return false;
    // The price of such a material comes from calcCl, whose next run would overwrite a typed one.
    if (xiao_type == QStringLiteral("CL") && ds.text(0, QStringLiteral("计算")) == QStringLiteral("Y")) {
        TMessageBox::ShowMessage(QStringLiteral("通过计算来的材料不能直接修改单价"));
        return false;
    }
    const QString O = ds.text(0, QStringLiteral("单位")).toUpper();
    const QString W = Wunit.toUpper();
    // Either the name or the category is enough to make it water, for which a cubic metre counts
    // as a tonne.
    const bool water = ds.text(0, QStringLiteral("名称")) == QStringLiteral("水") ||
                       ds.text(0, QStringLiteral("材料类别")) == QStringLiteral("水");
    double price = ysj;
    if (O != W) {
        const bool tonnes = water ? inList(O, {"吨", "T", "M3", "立方", "方"}) : inList(O, {"吨", "T"});
        const bool kilos = inList(O, {"KG", "公斤"});
        // O is the unit the price is stored in, W the one it was typed in. A price of 3.2 typed
        // per kg for a resource kept in tonnes is stored as 3200. Water typed per cubic metre and
        // kept in tonnes needs no factor.
        if (tonnes) {
            if (inList(W, {"KG", "公斤"}))
                price = ysj * 1000;
        } else if (kilos) {
            if (water ? inList(W, {"吨", "T", "M3", "立方", "方"}) : inList(W, {"吨", "T"}))
                price = ysj / 1000;
        } else {
            // The catalogue unit is neither a tonne nor a kilogram unit here and differs from the
            // typed one, so there is no known factor and the price is refused instead of being
            // stored in the wrong unit.
            TMessageBox::ShowMessage(QStringLiteral("单位“%1”不能换算为“%2”，单价未保存")
                                         .arg(Wunit.trimmed(), ds.text(0, QStringLiteral("单位")).trimmed()));
            return false;
        }
    }
    return TPublicVar::ExeCuteSQL(conn,
                                  QStringLiteral("update 人材机代码 set 预算价=? where project_code=? and de_no=? and "
                                                 "xiao_code=? and xiao_type=?"),
                                  QVariantList{price} + key);
}

// Gives, as text, the factor that turns a quantity in syunit into one in OrgUnit: 250 KG against T
// is 250 * 0.001 = 0.25. This is the inverse of the factor used for prices. Units it has no rule
// for give 1, so the quantity passes through unchanged.
QString TMainRCj::Getdwxs(const QString& syunit, const QString& OrgUnit)
{
    const QString s = syunit.toUpper(), o = OrgUnit.toUpper();
    if (s == o)
        return QStringLiteral("1");
    if (inList(s, {"KG", "公斤", "千克"}) && inList(o, {"M3", "吨", "T"}))
        return QStringLiteral("0.001");
    if (inList(o, {"KG", "公斤", "千克"}) && inList(s, {"M3", "吨", "T"}))
        return QStringLiteral("1000");
    return QStringLiteral("1");
}

// Reads the catalogue, the quota quantities and the compositions into memory, then runs through
// the quota lines once, adding up per resource and unit. The catalogue has to be loaded first,
// because the later reads use it to drop resources it does not contain. Writing starts only after
// all reads have succeeded.
void TMainRCj::SetTotalAmount(db::Connection& conn, const QString& project_code, const QString& LEN_GLJ_消耗量)
{
    Q_UNUSED(LEN_GLJ_消耗量);
    const QVariant pc = keyValue(project_code);
    // One pass over the quota lines: per resource and line unit the quantity used (consumption ×
    // quota quantity), and for the components of the machines used, the machine shifts ×
    // the composition quantity in the composition's unit. Each group is then converted to the
    // resource's own unit (materials in kg against t) and added to the resource's total.
    using ResKey = std::tuple<qint64, qint64, QString>;
    std::map<ResKey, QString> units;  // the catalogue: resource -> its unit
    QHash<QPair<qint64, qint64>, double> quotaQty;
    struct Component {
        ResKey key;
        QString unit;
        double qty;
    };
    std::map<std::pair<qint64, qint64>, std::vector<Component>> machines;
    std::map<std::pair<ResKey, QString>, double> groups;
    // Holds the text of the statement in progress, so the handler at the end can report the one
    // that failed.
    QString sql;
    try {
        sql = QStringLiteral("select de_no,xiao_code,xiao_type,单位 from 人材机代码 where project_code=?");
        db::Statement st = conn.prepare(sql);
        st.bindAll({pc});
        while (st.step())
            units[ResKey(st.int64(0), st.int64(1), st.text(2))] = st.text(3);
        // Every quota line of the project is needed, so the table is read through without an
        // index. Quotas without a quantity are missing from the hash, which later excludes their
        // resource lines.
        sql = QStringLiteral("select item_code,id,工程量 from 清单定额表 not indexed where project_code=? and 工程量 is not null");
        st = conn.prepare(sql);
        st.bindAll({pc});
        while (st.step())
            quotaQty.insert({st.int64(0), st.int64(1)}, st.real(2));
        sql = QStringLiteral("select jx_de_no,jx_xiao_code,zc_de_no,zc_xiao_code,zc_xiao_type,单位,数量 from 机械组成 "
                             "where project_code=? and 数量 is not null");
        st = conn.prepare(sql);
        st.bindAll({pc});
        while (st.step()) {
            ResKey k(st.int64(2), st.int64(3), st.text(4));
            if (units.count(k))
                machines[{st.int64(0), st.int64(1)}].push_back({k, st.text(5), st.real(6)});
        }
        sql = QStringLiteral("select de_no,xiao_code,xiao_type,unit,调整结果,item_code,id from 清单定额人材机 not indexed where "
                             "project_code=? and 调整结果 is not null");
        st = conn.prepare(sql);
        st.bindAll({pc});
        // One key object serves all rows; its three parts must all be set before each lookup.
        ResKey k;
        while (st.step()) {
            auto q = quotaQty.constFind({st.int64(5), st.int64(6)});
            if (q == quotaQty.constEnd())
                continue;
            std::get<0>(k) = st.int64(0);
            std::get<1>(k) = st.int64(1);
            std::get<2>(k) = st.text(2);
            if (!units.count(k))
                continue;
            // With 0.5 shifts per unit and a quota quantity of 200, 100 shifts are used. A
            // component of 8 KG per shift then adds 800 under the key of that component and KG.
            const double used = st.real(4) * q.value();
            groups[{k, st.text(3)}] += used;
            // Only one level is opened up: a component that is itself a machine is counted, but
            // its own components are not.
            if (std::get<2>(k) == QLatin1String("JX")) {
                auto m = machines.find({std::get<0>(k), std::get<1>(k)});
                if (m != machines.end())
                    for (const Component& c : m->second)
                        groups[{c.key, c.unit}] += used * c.qty;
            }
        }
    } catch (const db::Error& e) {
        // Nothing has been written at this point, so the totals from the last successful run
        // remain.
        TPublicVar::ShowFailed(QStringLiteral("计算人材机总数量"), e, sql);
        return;
    }
    std::map<ResKey, double> totals;
    for (const auto& [g, sum] : groups) {
        const ResKey& k = g.first;
        const QString& lineUnit = g.second;
        // The key is known to be present, since each one was checked against units before it
        // entered groups; the lookup therefore adds no entry.
        const QString& unit = units[k];
        double amount = pricecalc::r15(sum);
        // Only materials are converted. The 800 KG from the example become 0.8 for a material kept
        // in T and are added to whatever that material has under other units.
        if (std::get<2>(k) == QLatin1String("CL") && lineUnit.toUpper() != unit.toUpper())
            amount = amount * numfmt::TextToFloat(Getdwxs(lineUnit, unit));
        totals[k] += amount;
    }
    Batch batch(conn, QStringLiteral("计算人材机总数量"));
    // Must come before the loop, which writes only resources that are in use; one that has dropped
    // out of all quotas ends at 0 through this statement. The other three columns are cleared as
    // well and are not filled here.
    batch.exec(QStringLiteral("update 人材机代码 set 消耗量=0,辅助生产消耗=0,场外运输消耗=0,其他消耗=0  where project_code=?"),
               {pc});
    for (const auto& [k, v] : totals)
        batch.run(QStringLiteral("update 人材机代码 set 消耗量=? where project_code=? and de_no=? and xiao_code=? and "
                                 "xiao_type=?"),
                  {v, pc, std::get<0>(k), std::get<1>(k), std::get<2>(k)});
}
