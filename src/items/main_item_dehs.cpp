// Executing the conversions of a quota row (ExecDehs) and the conversion dialog of a stored
// row (ShowDeHs).
//
// ExecDehs works on one quota's lines in memory: it loads them at their standard amounts,
// applies the conversions, the row's factors and the mix ratios in a fixed order, and writes
// the amounts, the codes and the row's code and name back in one batch. Separate increment
// lines (IS增运 'Y') are results of the execution, not inputs: every execution removes them
// first and stores afresh what the current inputs call for, under one key counter.
//
// ExecDehsMany does the same for many quotas in one pass: each input table is read once for
// all of them (one prepared statement each, typed reads), the quotas are computed one after
// the other in memory, and only the lines and rows that changed are written, in one
// transaction. A quota's execution reads and writes only its own rows, so the pass gives the
// rows one execution per quota gives.

#include "dehs_hooks.h"
#include "items_sql.h"
#include "main_item.h"

#include "calc_zj.h"
#include "numfmt.h"
#include "public_var.h"

#include <QHash>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <span>

namespace {

QVariant key(const QString& s) { return items::key(s); }

QString text(const db::DataSet& ds, int r, const char* name)
{
    const int i = ds.fieldIndex(QString::fromUtf8(name));
    return i < 0 ? QString() : db::toText(ds.value(r, i));
}

double number(const db::DataSet& ds, int r, const char* name)
{
    return TPublicVar::StrToFloat(text(ds, r, name));
}

int placesSafe(const QString& s)
{
    try {
        return TPublicVar::StrToInt(TPublicVar::NUllto0(s.trimmed()));
    } catch (...) {
        return 0;
    }
}

QString num(double v) { return numfmt::FloatToText(v); }

// One working line: a quota line, or an increment / interpolation line. Only what the
// execution uses is kept: a pass holds the lines of every quota of the project at once.
struct TLine {
    QString XIAO_CODE, xiao_type, OLD_DE_NO, OLD_XIAO_CODE;
    QString DE_NO, HS_NO;  // increment / interpolation lines
    QString 名称;          // quota lines whose name joins the row's (DXY)
    QString GUISHU;        // other-cost lines (QT): the kind they count as
    bool DXY = false;
    bool readyMix = false;  // the resource's name says 商品砼
    double 定额消耗 = 0, DE配合比 = 0, TZH配合比 = 0;
    double amount = 0;  // the working amount
    // Quota lines: the row and what it held when read.
    QString loadedCode;
    qint64 rowid = 0;
    bool storedReal = false;  // 调整结果 held a number
    double stored = 0;
};

struct TConv {
    QString HS_NO, HS_NAME, HS_TYPE, CC_DE_CODE, DD_调人工, a类系数更改名称;
    QString A_R_XS, A_C_XS, A_J_XS, DD_XS_DJLX;  // as stored, for the tests on their text
    double CC_JISHU = 0, CC_BC = 0, DD_JISHU = 0, DD_BC = 0, DD_XS_JBZ = 0, DD_XS_ZDZ = 0, EE_X_S = 0, EE_D_S = 0;
    bool A_chk = false;
    double c_Lr = 0, d_lr = 0, e_lr = 0;
    QString e_lrText;
};

struct TAm {
    QString HS_NO, HS_NAME, DE_NO, OLD_XIAO_CODE, XIAO_TYPE, NEW_XIAO_CODE, CZF;
    double H = 0;
};

// The first line that stands for this library resource (its codes before any replacement):
// same kind by its first three letters, or a mix line, or a ready-mixed concrete line.
int GetRcjIndex(const QString& DE_NO, const QString& xiao_code, const QString& xiao_type, std::span<const TLine> lines)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        const TLine& l = lines[i];
        if (l.OLD_DE_NO != DE_NO || l.OLD_XIAO_CODE != xiao_code)
            continue;
        if (xiao_type.left(3) == l.xiao_type.left(3) || l.xiao_type == QStringLiteral("HNT") || l.readyMix)
            return int(i);
    }
    return -1;
}

// A factor text that is empty, "0" or "1" applies nothing.
bool skipFactor(const QString& t)
{
    const QString s = t.trimmed();
    if (s.isEmpty())
        return true;
    const double v = TPublicVar::StrToFloat(s);
    return v == 0 || v == 1;
}

bool replaceFirst(QString& tpl, const QString& value)
{
    const int i = int(tpl.indexOf(QStringLiteral("%s"), 0, Qt::CaseInsensitive));
    if (i < 0)
        return false;
    tpl.replace(i, 2, value);
    return true;
}

// The replacement operations of one matched line (A conversions; interpolation mode skips
// everything but the code when H is 0).
void applyAm(TLine& line, const TAm& am, int Flen, bool interpolation)
{
    const double H = am.H;
    const QString C = am.CZF.trimmed();
    if (!(interpolation && H == 0)) {
        double a = line.amount;
        if ((C.isEmpty() || C == QStringLiteral("*")) && H != 0)
            a = TPublicVar::RoundFloat(H * a, Flen);
        if (C == QStringLiteral("+"))
            a = TPublicVar::RoundFloat(H + a, Flen);
        if (C == QStringLiteral("-")) {
            if (am.XIAO_TYPE == QStringLiteral("TBY") && H > a)
                a = TPublicVar::RoundFloat(a - H / 100, Flen);
            else
                a = TPublicVar::RoundFloat(a - H, Flen);
        }
        // Dividing by 0 has no value: the amount stays as it was.
        if (C == QStringLiteral("/") && H != 0)
            a = TPublicVar::RoundFloat(a / H, Flen);
        if (C == QStringLiteral("="))
            a = am.XIAO_TYPE == QStringLiteral("TBY") ? TPublicVar::RoundFloat(H / 100, Flen) : TPublicVar::RoundFloat(H, Flen);
        if (a < 0)
            a = 0;
        line.amount = a;
    }
    if (!am.NEW_XIAO_CODE.isEmpty() && am.NEW_XIAO_CODE != QStringLiteral("-1"))
        line.XIAO_CODE = am.NEW_XIAO_CODE;
}

void ExecA(const std::vector<TConv>& convs, std::span<TLine> lines, const std::vector<TAm>& ams, int Flen,
           bool interpolation, QString& tpl)
{
    for (const TConv& c : convs) {
        if (c.HS_TYPE != QStringLiteral("A") || !c.A_chk)
            continue;
        if (!interpolation && c.a类系数更改名称 == QStringLiteral("Y"))
            tpl += QStringLiteral(" ") + c.HS_NAME;
        const std::pair<const QString*, const char*> factors[] = {
            {&c.A_R_XS, "RG"}, {&c.A_C_XS, "CL"}, {&c.A_J_XS, "JX"}};
        for (const auto& [f, kind] : factors) {
            if (skipFactor(*f))
                continue;
            const double x = TPublicVar::StrToFloat(*f);
            for (TLine& l : lines)
                if (l.xiao_type == QLatin1String(kind))
                    l.amount = TPublicVar::RoundFloat(x * l.amount, Flen);
        }
        for (const TAm& am : ams) {
            if (interpolation ? am.HS_NAME != c.HS_NAME : am.HS_NO != c.HS_NO)
                continue;
            const int i = GetRcjIndex(am.DE_NO, am.OLD_XIAO_CODE, am.XIAO_TYPE, lines);
            if (i >= 0)
                applyAm(lines[size_t(i)], am, Flen, interpolation);
        }
    }
}

}  // namespace

namespace {

// Everything one execution reads of a quota row.
struct TQuotaData {
    QVariant item, id;  // the row's keys as stored
    QString code, tpl;  // orgde_code, setde_name
    double rgxs = 1, clxs = 1, jxxs = 1;
    bool merge = false, locked = false;
    QString storedCode, storedName;  // 定额编号, 定额名称 as they stand
    // The lines: `count` lines from `first` in the pool of the pass.
    size_t first = 0, count = 0;
    std::vector<TConv> convs;
    std::vector<TLine> extra;  // increment and interpolation lines
    std::vector<TAm> am, nram;
};

// A separate increment line to insert.
struct TNewLine {
    qint64 key = 0;
    QString DE_NO, XIAO_CODE, xiao_type;
    double amount = 0, 定额消耗 = 0;
};

struct TQuotaResult {
    std::vector<TNewLine> inserts;
    QString code, name;
    bool rename = false;
};

// The readers. Each query selects ITEM_CODE and ID first and is either restricted to one quota
// (`one`) or reads the whole project in one pass; rows reach their quota through `of`, in the
// order one quota's query gives them.
using TQuotaOf = std::function<TQuotaData*(const db::Statement&)>;

// Runs one reader query; a failing query is told and reads nothing, as GetDataSet does.
template <class Fill>
void readQuery(db::Connection& c, const QString& sql, const QVariantList& k, const TQuotaOf& of, Fill fill)
{
    try {
        db::Statement st = c.prepare(sql);
        st.bindAll(k);
        while (st.step())
            if (TQuotaData* d = of(st))
                fill(*d, st);
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("定额换算"), e, sql, k);
    }
}

QString oneQuota(bool one, const char* alias)
{
    return one ? QStringLiteral(" and %1ITEM_CODE=? and %1Id=? ").arg(QString::fromUtf8(alias)) : QString();
}

void readRows(db::Connection& c, const QVariantList& k, bool one, const TQuotaOf& of)
{
    readQuery(c, QStringLiteral("select ITEM_CODE,ID,orgde_code,setde_name,人工系数,材料系数,机械系数,合并增运,"
                                                "锁定定额名称,定额编号,定额名称 from 清单定额表 where project_code=?") +
                                 oneQuota(one, ""), k, of, [&](TQuotaData& row, const db::Statement& st) {
        TQuotaData* d = &row;
        d->item = st.value(0);
        d->id = st.value(1);
        d->code = st.shownText(2);
        d->tpl = st.shownText(3);
        // An empty factor is the schema's default 1, not 0.
        auto factor = [&](int i) { return TPublicVar::StrToFloat(TPublicVar::NUllto1(st.shownText(i).trimmed())); };
        d->rgxs = factor(4);
        d->clxs = factor(5);
        d->jxxs = factor(6);
        d->merge = st.shownText(7) == QStringLiteral("Y");
        d->locked = st.shownText(8) == QStringLiteral("Y");
        d->storedCode = st.shownText(9);
        d->storedName = st.shownText(10);
    });
}

// The quota's lines at their standard amounts; lines with a custom amount keep theirs.
void readLines(db::Connection& c, const QVariantList& k, bool one, const TQuotaOf& of, std::vector<TLine>& pool)
{
    readQuery(c,
              QStringLiteral(" Select a.ITEM_CODE,a.ID,a.XIAO_CODE,a.XIAO_TYPE,a.定额消耗,a.OLD_DE_NO,a.OLD_XIAO_CODE,a.DXY='Y',"
                             "case when a.DXY='Y' then b.名称 end,instr(b.名称,'商品砼')>0,case when a.XIAO_TYPE='QT' then "
                             "b.GUISHU end,a.定额稳定土配合比,a.稳定土配合比,a.rowid,a.调整结果  From 清单定额人材机 a "
                             "inner join 人材机代码 b  on (a.project_code=b.project_code and a.de_no=b.de_no and "
                             "a.xiao_code=b.xiao_code and a.xiao_type=b.xiao_type)  where a.project_code=? ") +
                  oneQuota(one, "a.") +
                  QStringLiteral(" and (a.OLD_DE_NO<>-1 or a.OLD_XIAO_CODE<>-1)  and ifnull(a.自定消耗,'')='' order by "
                                 "a.ITEM_CODE,a.ID,a.ORDER_ID,a.KEY_CODE"),
              k, of, [&](TQuotaData& row, const db::Statement& st) {
                  TQuotaData* d = &row;
                  TLine l;
                  l.XIAO_CODE = l.loadedCode = st.shownText(2);
                  l.xiao_type = st.shownText(3);
                  l.定额消耗 = st.shownNumber(4);
                  l.OLD_DE_NO = st.shownText(5);
                  l.OLD_XIAO_CODE = st.shownText(6);
                  l.DXY = st.int64(7) != 0;
                  if (l.DXY)
                      l.名称 = st.shownText(8);
                  l.readyMix = st.int64(9) != 0;
                  l.GUISHU = st.shownText(10);
                  l.DE配合比 = st.shownNumber(11);
                  l.TZH配合比 = st.shownNumber(12);
                  l.rowid = st.int64(13);
                  l.storedReal = st.isReal(14);
                  l.stored = st.real(14);
                  l.amount = l.定额消耗;
                  // A quota's lines arrive together (the query orders by its keys); should two
                  // key values stand for one quota, its lines move to the end to stay together.
                  if (d->count && d->first + d->count != pool.size()) {
                      std::vector<TLine> moved(pool.begin() + std::ptrdiff_t(d->first),
                                               pool.begin() + std::ptrdiff_t(d->first + d->count));
                      d->first = pool.size();
                      for (TLine& m : moved)
                          pool.push_back(std::move(m));
                  }
                  if (!d->count)
                      d->first = pool.size();
                  pool.push_back(std::move(l));
                  ++d->count;
              });
}

void readConvs(db::Connection& c, const QVariantList& k, bool one, const TQuotaOf& of)
{
    readQuery(c, QStringLiteral(" Select ITEM_CODE,ID,HS_NO,HS_NAME,HS_TYPE,CC_JISHU,CC_BC,CC_DE_CODE,DD_JISHU,"
                                                "DD_BC,DD_XS_JBZ,DD_XS_ZDZ,DD_XS_DJLX,DD_调人工,EE_X_S,EE_D_S,A_R_XS,A_C_XS,"
                                                "A_J_XS,A_chk,c_Lr,d_lr,e_lr,a类系数更改名称  From 清单换算  where "
                                                "project_code=? ") +
                                 oneQuota(one, "") + QStringLiteral(" order by ITEM_CODE,ID,ORDER_ID "), k, of, [&](TQuotaData& row, const db::Statement& st) {
        TQuotaData* d = &row;
        TConv cv;
        cv.HS_NO = st.shownText(2);
        cv.HS_NAME = st.shownText(3);
        cv.HS_TYPE = st.shownText(4);
        cv.CC_JISHU = st.shownNumber(5);
        cv.CC_BC = st.shownNumber(6);
        cv.CC_DE_CODE = st.shownText(7);
        cv.DD_JISHU = st.shownNumber(8);
        cv.DD_BC = st.shownNumber(9);
        cv.DD_XS_JBZ = st.shownNumber(10);
        cv.DD_XS_ZDZ = st.shownNumber(11);
        cv.DD_XS_DJLX = st.shownText(12);
        cv.DD_调人工 = st.shownText(13);
        cv.EE_X_S = st.shownNumber(14);
        cv.EE_D_S = st.shownNumber(15);
        cv.A_R_XS = st.shownText(16);
        cv.A_C_XS = st.shownText(17);
        cv.A_J_XS = st.shownText(18);
        cv.A_chk = st.shownText(19) == QStringLiteral("Y");
        cv.c_Lr = st.shownNumber(20);
        cv.d_lr = st.shownNumber(21);
        cv.e_lr = st.shownNumber(22);
        cv.e_lrText = num(cv.e_lr);
        cv.a类系数更改名称 = st.shownText(23);
        d->convs.push_back(std::move(cv));
    });
}

void readExtra(db::Connection& c, const QVariantList& k, bool one, const TQuotaOf& of)
{
    readQuery(c, QStringLiteral(" Select ITEM_CODE,ID,HS_NO,KEY_ID,DE_NO,XIAO_CODE,XIAO_TYPE,定额消耗,OLD_DE_NO,"
                                                "OLD_XIAO_CODE  From 清单增运内插人材机  where project_code=? ") +
                                 oneQuota(one, "") + QStringLiteral(" order by ITEM_CODE,ID,KEY_ID"), k, of, [&](TQuotaData& row, const db::Statement& st) {
        TQuotaData* d = &row;
        TLine l;
        l.HS_NO = st.shownText(2);
        l.DE_NO = st.shownText(4);
        l.XIAO_CODE = st.shownText(5);
        l.xiao_type = st.shownText(6);
        l.定额消耗 = st.shownNumber(7);
        l.OLD_DE_NO = st.shownText(8);
        l.OLD_XIAO_CODE = st.shownText(9);
        l.amount = l.定额消耗;
        d->extra.push_back(std::move(l));
    });
}

// The replacement rows, in their key's order (the order one quota's keyed lookup gives).
void readAm(db::Connection& c, const QString& table, bool withName, const QVariantList& k, bool one, const TQuotaOf& of)
{
    readQuery(c, QStringLiteral(" Select ITEM_CODE,ID,HS_NO,%1,DE_NO,OLD_XIAO_CODE,XIAO_TYPE,NEW_XIAO_CODE,CZF,"
                                                "HS_ANMONI  From %2  where project_code=? ")
                                         .arg(withName ? QStringLiteral("HS_NAME") : QStringLiteral("''"), table) +
                                 oneQuota(one, "") + QStringLiteral(" order by ITEM_CODE,ID,HS_NO,OLD_XIAO_CODE,XIAO_TYPE"), k, of, [&](TQuotaData& row, const db::Statement& st) {
        TQuotaData* d = &row;
        TAm a;
        a.HS_NO = st.shownText(2);
        a.HS_NAME = st.shownText(3);
        a.DE_NO = st.shownText(4);
        a.OLD_XIAO_CODE = st.shownText(5);
        a.XIAO_TYPE = st.shownText(6);
        a.NEW_XIAO_CODE = st.shownText(7);
        a.CZF = st.shownText(8);
        a.H = st.shownNumber(9);
        (withName ? d->nram : d->am).push_back(std::move(a));
    });
}

// Everything but the row, read after the earlier executions are undone.
void readLinesAndInputs(db::Connection& c, const QVariantList& k, bool one, const TQuotaOf& of, std::vector<TLine>& pool)
{
    readLines(c, k, one, of, pool);
    readConvs(c, k, one, of);
    readExtra(c, k, one, of);
    readAm(c, QStringLiteral("清单AM人材机"), false, k, one, of);
    readAm(c, QStringLiteral("清单内插AM人材机"), true, k, one, of);
}

// The conversions, the row's factors and the mix ratios on the lines read; the lines' amounts
// and codes change in place. firstKey gives the key of the first separate increment line.
TQuotaResult computeQuota(TQuotaData& d, std::vector<TLine>& pool, int Flen, const QString& 调砼量, const std::function<qint64()>& firstKey)
{
    TQuotaResult out;
    QString code = d.code;
    QString tpl = d.tpl;
    const std::span<TLine> lines(pool.data() + d.first, d.count);
    std::vector<TLine>& extra = d.extra;
    const std::vector<TConv>& convs = d.convs;
    const std::vector<TAm>& am = d.am;
    auto R = [Flen](double v) { return TPublicVar::RoundFloat(v, Flen); };

    // 5. A on the quota's lines.
    ExecA(convs, lines, am, Flen, false, tpl);

    // 6. E: A on the interpolation lines, then each line interpolated.
    ExecA(convs, extra, d.nram, Flen, true, tpl);
    for (const TConv& c : convs) {
        if (c.HS_TYPE != QStringLiteral("E"))
            continue;
        replaceFirst(tpl, c.e_lrText);
        for (const TLine& x : extra) {
            if (x.HS_NO != c.HS_NO || x.xiao_type == QStringLiteral("TBY") || x.xiao_type == QStringLiteral("TBYX") ||
                x.xiao_type == QStringLiteral("TBYY"))
                continue;
            const int i = GetRcjIndex(x.OLD_DE_NO, x.OLD_XIAO_CODE, x.xiao_type, lines);
            if (i >= 0)
                lines[size_t(i)].amount =
                    R(TPublicVar::插入法(x.amount, lines[size_t(i)].amount, c.EE_D_S, c.EE_X_S, c.e_lr));
        }
    }

    // 7. C and M in their order. The keys of separate increment lines come from one counter,
    // started after the quota's highest key once the old increment lines are gone.
    qint64 nextKey = -1;
    for (const TConv& c : convs) {
        const bool isC = c.HS_TYPE == QStringLiteral("C"), isM = c.HS_TYPE == QStringLiteral("M");
        if (!isC && !isM)
            continue;
        replaceFirst(tpl, num(tpl.contains(QStringLiteral("增")) ? c.c_Lr - c.CC_JISHU : c.c_Lr));
        const double n = c.CC_BC == 0 ? 0 : (c.c_Lr - c.CC_JISHU) / c.CC_BC;
        if (isM) {
            if (n == 0)
                continue;
            for (const TAm& a : am) {
                if (a.HS_NO != c.HS_NO)
                    continue;
                const int i = GetRcjIndex(a.DE_NO, a.OLD_XIAO_CODE, a.XIAO_TYPE, lines);
                if (i < 0)
                    continue;
                TLine& l = lines[size_t(i)];
                const QString op = a.CZF.trimmed();
                if (op == QStringLiteral("*")) {
                    const double f = std::pow(a.H, n);
                    if (std::isfinite(f))  // 0 to a negative power has no value
                        l.amount = R(f * l.amount);
                } else if (op == QStringLiteral("+")) {
                    l.amount = R(a.H * n + l.amount);
                } else if (op == QStringLiteral("-")) {
                    // A negative consumption would lower the price: it stops at 0, as type A's.
                    l.amount = std::max(0.0, R(l.amount - a.H * n));
                }
            }
            continue;
        }
        if (c.c_Lr == c.CC_JISHU || n == 0)
            continue;
        code += QStringLiteral("+") + c.CC_DE_CODE;
        if (n != 1)
            code += QStringLiteral("*") + num(n);
        if (!d.merge && nextKey < 0)
            nextKey = firstKey();
        for (const TLine& x : extra) {
            if (x.HS_NO != c.HS_NO)
                continue;
            const int i = GetRcjIndex(x.OLD_DE_NO, x.OLD_XIAO_CODE, x.xiao_type, lines);
            if (i < 0)
                continue;
            TLine& l = lines[size_t(i)];
            if (d.merge) {
                l.amount = l.xiao_type == QStringLiteral("TBYX") ? R(x.amount * n / 100 + l.amount)
                                                                   : R(x.amount * n + l.amount);
            } else {
                out.inserts.push_back({nextKey, x.DE_NO, x.XIAO_CODE, x.xiao_type, x.amount * n, x.定额消耗});
                ++nextKey;
            }
        }
    }

    // 8. D.
    for (const TConv& c : convs) {
        if (c.HS_TYPE != QStringLiteral("D"))
            continue;
        const double J = c.DD_JISHU, S = c.DD_BC == 0 ? 1 : c.DD_BC, B = c.DD_XS_JBZ, Z = c.DD_XS_ZDZ;
        double x = c.d_lr;
        double f = 1;
        if (TPublicVar::StrToFloat(c.DD_XS_DJLX) == 0) {
            // A maximum of 0 (or none) sets no limit.
            if (Z != 0 && x > Z)
                x = Z;
            f = (x - J) / S * B + 1;
        } else {
            f = std::pow(B, (x - J) / S);
        }
        if (!std::isfinite(f) || f == 1)
            continue;
        const bool onlyRG = c.DD_调人工 == QStringLiteral("Y");
        for (TLine& l : lines)
            if (!onlyRG || l.xiao_type == QStringLiteral("RG"))
                l.amount = R(l.amount * f);
    }

    // 9. The row's factors.
    for (TLine& l : lines) {
        const QString& t = l.xiao_type;
        const bool qt = t == QStringLiteral("QT");
        if (d.rgxs != 1 && (t == QStringLiteral("RG") || (qt && l.GUISHU == QStringLiteral("人工"))))
            l.amount = R(l.amount * d.rgxs);
        if (d.clxs != 1 && (t == QStringLiteral("CL") || (qt && l.GUISHU == QStringLiteral("材料"))))
            l.amount = R(l.amount * d.clxs);
        if (d.jxxs != 1 && (t == QStringLiteral("JX") || (qt && l.GUISHU == QStringLiteral("机械"))))
            l.amount = R(l.amount * d.jxxs);
        if (调砼量 == QStringLiteral("是") && d.clxs != 1 && t == QStringLiteral("HNT"))
            l.amount = R(l.amount * d.clxs);
    }

    // 10. Stabilised soil.
    QStringList ratios;
    for (TLine& l : lines) {
        if (l.DE配合比 != 0)
            l.amount = R(l.amount * l.TZH配合比 / l.DE配合比);
        if (l.TZH配合比 != 0)
            ratios << num(l.TZH配合比);
    }
    if (!ratios.isEmpty())
        tpl.replace(QStringLiteral("%P"), ratios.join(QLatin1Char(':')), Qt::CaseInsensitive);

    // 12. Code and name.
    tpl.remove(QStringLiteral("%s"), Qt::CaseInsensitive);
    QString name = tpl.trimmed();
    for (const TLine& l : lines)
        if (l.DXY)
            name += QStringLiteral(" ") + l.名称;
    out.rename = !d.locked && !code.isEmpty() && !name.isEmpty();
    out.code = code;
    out.name = name;
    return out;
}

// Writes what an execution changed: the lines whose amount or code moved, the new increment
// lines, the row's code and name when they differ. Each statement is prepared once; a failing
// row is told (once per command) and the others go on.
class TDehsWriter {
public:
    TDehsWriter(db::Connection& c, const QVariant& pc) : m_c(c), m_pc(pc) {}

    void write(const TQuotaData& d, std::span<const TLine> lines, const TQuotaResult& res)
    {
        for (const TLine& l : lines) {
            // 调整结果 is a float column: a stored double equal to the amount is what a write
            // would store again.
            const bool same = l.storedReal && l.stored == l.amount && l.XIAO_CODE == l.loadedCode;
            if (!same)
                run(m_line, kLine, {l.amount, key(l.XIAO_CODE), l.rowid});
        }
        for (const TNewLine& x : res.inserts)
            run(m_insert, kInsert,
                {m_pc, d.item, d.id, x.key, key(x.DE_NO), key(x.XIAO_CODE), x.xiao_type, x.amount, x.定额消耗, x.key,
                 key(x.DE_NO), key(x.XIAO_CODE)});
        if (res.rename && (res.code != d.storedCode || res.name != d.storedName))
            run(m_row, kRow, {res.code, res.name, m_pc, d.item, d.id});
    }

private:
    static inline const QString kLine = QStringLiteral("update 清单定额人材机 set 调整结果=?,xiao_code=? where rowid=?");
    static inline const QString kInsert = QStringLiteral(
        "Insert Into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE ,UNIT,自定消耗,调整结果,定额消耗,"
        "ORDER_ID,old_de_no,old_xiao_code,IS增运)  values(?,?,?,?,?,?,?,'','',?,?,?,?,?,'Y')");
    static inline const QString kRow =
        QStringLiteral("update 清单定额表 set 定额编号=?,定额名称=? where project_code=? and ITEM_CODE=? and Id=?");

    void run(std::unique_ptr<db::Statement>& st, const QString& sql, const QVariantList& values)
    {
        try {
            if (!st)
                st = std::make_unique<db::Statement>(m_c.prepare(sql));
            st->reset();
            st->bindAll(values);
            st->exec();
        } catch (const db::Error& e) {
            TPublicVar::ShowFailed(QStringLiteral("定额换算"), e, sql, values);
        }
    }

    db::Connection& m_c;
    QVariant m_pc;
    std::unique_ptr<db::Statement> m_line, m_insert, m_row;
};

// Removes the separate increment lines of earlier executions and undoes earlier replacements,
// before the lines are read: for one quota, or (empty key) for every quota of the project.
void undoEarlier(TSqlBatch& pre, const QVariantList& k)
{
    const QString one = k.size() > 1 ? QStringLiteral(" and ITEM_CODE=? and Id=? ") : QString();
    pre.add(QStringLiteral("delete from 清单定额人材机 where project_code=? ") + one + QStringLiteral(" and IS增运='Y' "), k);
    pre.add(QStringLiteral(" update  清单定额人材机 set DE_NO=OLD_DE_NO ,XIAO_CODE=OLD_XIAO_CODE where project_code=? ") + one +
                QStringLiteral(" and  OLD_XIAO_CODE<>-1   and de_no<>-1  and ifnull(自定消耗,'')='' and "
                               "xiao_type in ('RG','CL','JX','QT') and (DE_NO is not OLD_DE_NO or XIAO_CODE is not "
                               "OLD_XIAO_CODE) "),
            k);
}

}  // namespace

void TMainItem::ExecDehs(db::Connection& Adocon, const QString& project_code, const QString& item_code,
                         const QString& FID, int Flen, const QString& 调砼量)
{
    TFailureScope once;
    const QVariant pc = key(project_code);
    const QVariantList rowKey{pc, key(item_code), key(FID)};
    TQuotaData d;
    const TQuotaOf of = [&d](const db::Statement&) { return &d; };
    readRows(Adocon, rowKey, true, of);
    if (!d.item.isValid())
        return;
    {
        TSqlBatch pre(Adocon, QStringLiteral("定额换算"));
        undoEarlier(pre, rowKey);
        pre.run();
    }
    std::vector<TLine> pool;
    readLinesAndInputs(Adocon, rowKey, true, of, pool);
    const TQuotaResult res = computeQuota(d, pool, Flen, 调砼量, [&] {
        return TPublicVar::getMaxID(Adocon, QStringLiteral("清单定额人材机"), QStringLiteral("KEY_CODE"),
                                    QStringLiteral(" where project_code=? and ITEM_CODE=? and ID=?"), rowKey);
    });
    const bool own = !Adocon.inTransaction();
    if (own)
        Adocon.exec(QStringLiteral("begin"));
    TDehsWriter(Adocon, pc).write(d, pool, res);
    if (own)
        TPublicVar::CommitOrRollback(Adocon);
}

void TMainItem::ExecDehsMany(db::Connection& Adocon, const QString& project_code,
                             const std::vector<std::pair<QString, QString>>& keys, int Flen, const QString& 调砼量,
                             const std::function<void()>& step)
{
    TFailureScope once;
    const QVariant pc = key(project_code);
    const QVariantList k{pc};
    // A few quotas of a large project are read by their keys; reading the whole tables pays
    // from about one quota in fifty.
    if (!keys.empty() &&
        qint64(keys.size()) * 50 < TPublicVar::GetInteger(Adocon, QStringLiteral("select count(*) from 清单定额表 where "
                                                                                "project_code=?"),
                                                          k)) {
        const bool own = !Adocon.inTransaction();
        if (own)
            Adocon.exec(QStringLiteral("begin"));
        for (const auto& [item, id] : keys) {
            ExecDehs(Adocon, project_code, item, id, Flen, 调砼量);
            if (step)
                step();
        }
        if (own)
            TPublicVar::CommitOrRollback(Adocon);
        return;
    }
    auto keyText = [](const QString& item, const QString& id) { return item.trimmed() + QChar(0x1f) + id.trimmed(); };
    // The quotas by their keys' text: those given, or (none given) every quota of the project.
    QHash<QString, int> index;
    std::vector<TQuotaData> quotas;
    const bool all = keys.empty();
    for (const auto& [item, id] : keys)
        if (!index.contains(keyText(item, id))) {
            index.insert(keyText(item, id), int(quotas.size()));
            quotas.emplace_back();
        }
    readRows(Adocon, k, false, [&](const db::Statement& st) -> TQuotaData* {
        const QString t = keyText(st.shownText(0), st.shownText(1));
        auto it = index.constFind(t);
        if (it != index.constEnd())
            return &quotas[size_t(it.value())];
        if (!all)
            return nullptr;
        index.insert(t, int(quotas.size()));
        quotas.emplace_back();
        return &quotas.back();
    });
    // Only quotas that have their row are executed; the other tables' rows of the rest are
    // left alone, as a single execution leaves them.
    const TQuotaOf known = [&](const db::Statement& st) -> TQuotaData* {
        auto it = index.constFind(keyText(st.shownText(0), st.shownText(1)));
        if (it == index.constEnd())
            return nullptr;
        TQuotaData* d = &quotas[size_t(it.value())];
        return d->item.isValid() ? d : nullptr;
    };

    const bool own = !Adocon.inTransaction();
    if (own)
        Adocon.exec(QStringLiteral("begin"));
    {
        TSqlBatch pre(Adocon, QStringLiteral("定额换算"));
        if (all)
            undoEarlier(pre, k);
        else
            for (const TQuotaData& d : quotas)
                if (d.item.isValid())
                    undoEarlier(pre, {pc, d.item, d.id});
        pre.run();
    }
    // One pool holds every quota's lines (one allocation instead of one per quota).
    std::vector<TLine> pool;
    pool.reserve(size_t(std::max<qint64>(
        0, Adocon.scalar(QStringLiteral("select count(*) from 清单定额人材机 where project_code=?"), k).toLongLong())));
    readLinesAndInputs(Adocon, k, false, known, pool);

    // The first free key of each quota, read once, when a separate increment line needs one.
    QHash<QString, qint64> firstKeys;
    bool keysRead = false;
    TDehsWriter writer(Adocon, pc);
    for (TQuotaData& d : quotas) {
        if (!d.item.isValid())
            continue;
        const TQuotaResult res = computeQuota(d, pool, Flen, 调砼量, [&]() -> qint64 {
            if (!keysRead) {
                const QString sql = QStringLiteral("select ITEM_CODE,ID,ifnull(max(KEY_CODE),0)+1 from 清单定额人材机 where "
                                                   "project_code=? group by ITEM_CODE,ID");
                try {
                    db::Statement st = Adocon.prepare(sql);
                    st.bindAll(k);
                    while (st.step())
                        firstKeys.insert(keyText(st.shownText(0), st.shownText(1)), st.int64(2));
                } catch (const db::Error& e) {
                    TPublicVar::ShowFailed(QStringLiteral("定额换算"), e, sql, k);
                }
                keysRead = true;
            }
            return firstKeys.value(keyText(db::toText(d.item), db::toText(d.id)), 1);
        });
        writer.write(d, std::span<const TLine>(pool.data() + d.first, d.count), res);
        if (step)
            step();
    }
    if (own)
        TPublicVar::CommitOrRollback(Adocon);
}

void TMainItem::ShowDeHs(db::Connection& Adocon, const QString& project_code, const QString& item_code, const QString& Id,
                         TTreeList& TreeMitem, TTreeList& TreeQDDE, TTreeList& TreeQDDErcj, bool F定额UP,
                         const QString& 调砼量, const QString& LEN_GLJ_消耗量, const QString& LEN_DE_各项费用,
                         const QString& LEN_DE_建安单价, const QString& LEN_QD_综合单价, const QString& LEN_QD_金额,
                         const QString& 清单合价计算方式, const QString& 总造价_LEN, double 计划利润率, double 税金综合税率)
{
    const QVariantList rowKey{key(project_code), key(item_code), key(Id)};
    // 1. The stored conversions, in the order the application list has (type, group,
    // position), so that the members of an A group stay together in the dialog.
    AryPSTA_DH_A list;
    {
        db::DataSet ds;
        TPublicVar::GetDataSet(
            Adocon,
            QStringLiteral(" Select HS_NO,HS_NAME,HS_GROUPNAME,HS_TYPE     ,ORDER_ID,HS_MEMO,A_R_XS,A_C_XS,A_J_XS,A_Q_XS,CC_JISHU,"
                           "CC_BC,CC_DE_CODE     ,CC_2_JISHU,CC_2_BC,CC_2_XS,DD_JISHU,DD_BC,DD_XS_JBZ,DD_XS_ZDZ,DD_XS_DJLX     ,"
                           "DD_调人工,EE_X_S,EE_X_CODE,EE_D_S,EE_D_CODE,GG_ZT_JX,GG_PNG_CODE,GG_PNG_GC     ,K_运输单位,K_步长,"
                           "K_定额编号,K_基数,K_提示,A_chk    ,ifnull(c_Lr,0.00) as c_Lr,ifnull(d_lr,0.00) as d_lr    ,"
                           "ifnull(e_lr,0.00) as e_lr,ifnull(G_lr,0.00) as G_lr    ,ifnull(K_Lr,0.00) as K_Lr,浮筒管岸管类型,"
                           "a类系数更改名称  From 清单换算  where project_code=? and ITEM_CODE=? and Id=? order by "
                           "HS_TYPE,HS_GROUPNAME,ORDER_ID "),
            &ds, rowKey);
        for (int r = 0; r < ds.rowCount(); ++r) {
            TSTA_DH_A h;
            h.Seq_no = QStringLiteral("-1");
            h.HS_NO = text(ds, r, "HS_NO");
            h.HS_NAME = text(ds, r, "HS_NAME");
            h.HS_GROUPNAME = text(ds, r, "HS_GROUPNAME");
            h.HS_TYPE = text(ds, r, "HS_TYPE");
            h.order_id = text(ds, r, "ORDER_ID");
            h.HS_MEMO = text(ds, r, "HS_MEMO");
            h.A_R_XS = number(ds, r, "A_R_XS");
            h.A_C_XS = number(ds, r, "A_C_XS");
            h.A_J_XS = number(ds, r, "A_J_XS");
            h.A_Q_XS = number(ds, r, "A_Q_XS");
            h.CC_JISHU = number(ds, r, "CC_JISHU");
            h.CC_BC = number(ds, r, "CC_BC");
            h.CC_DE_CODE = text(ds, r, "CC_DE_CODE");
            h.CC_2_JISHU = number(ds, r, "CC_2_JISHU");
            h.CC_2_BC = number(ds, r, "CC_2_BC");
            h.CC_2_XS = number(ds, r, "CC_2_XS");
            h.DD_JISHU = number(ds, r, "DD_JISHU");
            h.DD_BC = number(ds, r, "DD_BC");
            h.DD_XS_JBZ = number(ds, r, "DD_XS_JBZ");
            h.DD_XS_ZDZ = number(ds, r, "DD_XS_ZDZ");
            h.DD_XS_DJLX = int(numfmt::ToIntClamped(number(ds, r, "DD_XS_DJLX"), INT_MIN, INT_MAX));
            h.DD_调人工 = text(ds, r, "DD_调人工");
            h.EE_X_S = number(ds, r, "EE_X_S");
            h.EE_X_CODE = text(ds, r, "EE_X_CODE");
            h.EE_D_S = number(ds, r, "EE_D_S");
            h.EE_D_CODE = text(ds, r, "EE_D_CODE");
            h.GG_ZT_JX = double(numfmt::ToIntClamped(number(ds, r, "GG_ZT_JX"), INT_MIN, INT_MAX));
            h.GG_PNG_CODE = number(ds, r, "GG_PNG_CODE");
            h.GG_PNG_GC = number(ds, r, "GG_PNG_GC");
            h.K_运输单位 = text(ds, r, "K_运输单位");
            h.K_步长 = number(ds, r, "K_步长");
            h.K_定额编号 = text(ds, r, "K_定额编号");
            h.K_基数 = number(ds, r, "K_基数");
            h.K_提示 = text(ds, r, "K_提示");
            h.A_chk = text(ds, r, "A_chk") == QStringLiteral("Y");
            h.c_Lr = number(ds, r, "c_Lr");
            h.d_lr = number(ds, r, "d_lr");
            h.e_lr = number(ds, r, "e_lr");
            h.G_lr = number(ds, r, "G_lr");
            h.K_Lr = number(ds, r, "K_Lr");
            h.JSLX = text(ds, r, "浮筒管岸管类型");
            h.a类系数更改名称 = text(ds, r, "a类系数更改名称");
            list.push_back(std::move(h));
        }
    }
    // 2. The row's factors, unit multiple and merge flag.
    db::DataSet row;
    TPublicVar::GetDataSet(Adocon,
                           QStringLiteral("select 人工系数,材料系数,机械系数,单位倍数,合并增运 from 清单定额表  where project_code=? "
                                          "and ITEM_CODE=? and Id=?"),
                           &row, rowKey);
    if (row.isEmpty())
        return;
    auto factor = [&](const char* col) {
        return TPublicVar::RoundFloat(TPublicVar::StrToFloat(TPublicVar::NUllto1(text(row, 0, col).trimmed())), 10);
    };
    double rg = factor("人工系数"), cl = factor("材料系数"), jx = factor("机械系数"), dw = factor("单位倍数");
    QString hb = text(row, 0, "合并增运");
    const double rg0 = rg, cl0 = cl, jx0 = jx, dw0 = dw;
    const QString hb0 = hb;

    // 3., 4. The answers go back only on confirmation; the row's values always.
    bool ok = false;
    const dehs::EditDialog& dialog = dehs::Hooks().editDialog;
    if (dialog)
        ok = dialog(list, rg, cl, jx, dw, hb, Adocon, item_code, Id);
    if (!ok) {
        rg = rg0, cl = cl0, jx = jx0, dw = dw0;
        hb = hb0;
    }
    TSqlBatch batch(Adocon);
    if (ok)
        for (const TSTA_DH_A& h : list)
            batch.add(QStringLiteral("update 清单换算 set A_chk=? ,c_Lr=? ,d_Lr=? ,e_Lr=? ,g_Lr=? ,k_Lr=? where project_code=? "
                                     "and ITEM_CODE=? and Id=? and HS_no=?"),
                      {h.A_chk ? QStringLiteral("Y") : QStringLiteral("N"), h.c_Lr, h.d_lr, h.e_lr, h.G_lr, h.K_Lr,
                       rowKey[0], rowKey[1], rowKey[2], h.HS_NO});
    batch.add(QStringLiteral("update 清单定额表 set 人工系数=?,材料系数=?,机械系数=?,合并增运=?,单位倍数=? where project_code=? "
                             "and ITEM_CODE=? and Id=?"),
              {rg, cl, jx, hb, dw, rowKey[0], rowKey[1], rowKey[2]});
    batch.run();

    // 5., 6. Always re-executed and recalculated.
    ExecDehs(Adocon, project_code, item_code, Id, placesSafe(LEN_GLJ_消耗量), 调砼量);
    TRcjCalcArgs a;
    a.LEN_GLJ_消耗量 = LEN_GLJ_消耗量;
    a.LEN_DE_各项费用 = LEN_DE_各项费用;
    a.LEN_DE_建安单价 = LEN_DE_建安单价;
    a.LEN_QD_综合单价 = LEN_QD_综合单价;
    a.LEN_QD_金额 = LEN_QD_金额;
    a.总造价_LEN = 总造价_LEN;
    a.清单合价计算方式 = 清单合价计算方式;
    a.计划利润率 = 计划利润率;
    a.税金综合税率 = 税金综合税率;
    a.F定额UP = F定额UP;
    (void)TreeQDDE;
    RecalcQuota(Adocon, TreeMitem, TreeQDDErcj, project_code, item_code, Id, a);
}
