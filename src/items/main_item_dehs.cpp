// Executing the conversions of a quota row (ExecDehs) and the conversion dialog of a stored
// row (ShowDeHs).
//
// ExecDehs works on one quota's lines in memory: it loads them at their standard amounts,
// applies the conversions, the row's factors and the mix ratios in a fixed order, and writes
// the amounts, the codes and the row's code and name back in one batch. Separate increment
// lines (IS增运 'Y') are results of the execution, not inputs: every execution removes them
// first and stores afresh what the current inputs call for, under one key counter.

#include "dehs_hooks.h"
#include "items_sql.h"
#include "main_item.h"

#include "calc_zj.h"
#include "numfmt.h"
#include "public_var.h"

#include <climits>
#include <cmath>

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

// One working line: a quota line, or an increment / interpolation line.
struct TLine {
    TRCJ r;
    double amount = 0;  // the working amount
    QString loadedDeNo, loadedCode, loadedType;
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
int GetRcjIndex(const QString& DE_NO, const QString& xiao_code, const QString& xiao_type, const std::vector<TLine>& lines)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        const TRCJ& l = lines[i].r;
        if (l.OLD_DE_NO != DE_NO || l.OLD_XIAO_CODE != xiao_code)
            continue;
        if (xiao_type.left(3) == l.xiao_type.left(3) || l.xiao_type == QStringLiteral("HNT") ||
            l.名称.contains(QStringLiteral("商品砼")))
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
        line.r.XIAO_CODE = am.NEW_XIAO_CODE;
}

void ExecA(const std::vector<TConv>& convs, std::vector<TLine>& lines, const std::vector<TAm>& ams, int Flen,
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
                if (l.r.xiao_type == QLatin1String(kind))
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

void TMainItem::ExecDehs(db::Connection& Adocon, const QString& project_code, const QString& item_code,
                         const QString& FID, int Flen, const QString& 调砼量)
{
    const QVariant pc = key(project_code), ic = key(item_code), id = key(FID);
    const QVariantList rowKey{pc, ic, id};

    // 1. The row.
    db::DataSet row;
    if (!TPublicVar::GetDataSet(Adocon,
                                QStringLiteral("select orgde_code,setde_name,人工系数,材料系数,机械系数,合并增运,锁定定额名称 from "
                                               "清单定额表  where project_code=? and ITEM_CODE=? and Id=?"),
                                &row, rowKey) ||
        row.isEmpty())
        return;
    QString code = text(row, 0, "orgde_code");
    QString tpl = text(row, 0, "setde_name");
    // An empty factor is the schema's default 1, not 0.
    const double rgxs = TPublicVar::StrToFloat(TPublicVar::NUllto1(text(row, 0, "人工系数").trimmed()));
    const double clxs = TPublicVar::StrToFloat(TPublicVar::NUllto1(text(row, 0, "材料系数").trimmed()));
    const double jxxs = TPublicVar::StrToFloat(TPublicVar::NUllto1(text(row, 0, "机械系数").trimmed()));
    const bool merge = text(row, 0, "合并增运") == QStringLiteral("Y");
    const bool locked = text(row, 0, "锁定定额名称") == QStringLiteral("Y");

    // 2. The separate increment lines of earlier executions go, and earlier replacements are
    // undone, before the lines are read.
    {
        TSqlBatch pre(Adocon);
        pre.add(QStringLiteral("delete from 清单定额人材机 where project_code=? and ITEM_CODE=? and ID=? and IS增运='Y' "), rowKey);
        pre.add(QStringLiteral(" update  清单定额人材机 set DE_NO=OLD_DE_NO ,XIAO_CODE=OLD_XIAO_CODE where project_code=? and "
                               "ITEM_CODE=? and Id=? and  OLD_XIAO_CODE<>-1   and de_no<>-1  and ifnull(自定消耗,'')='' and "
                               "xiao_type in ('RG','CL','JX','QT')   "),
                rowKey);
        pre.run();
    }

    // 3. The quota's lines at their standard amounts; lines with a custom amount keep theirs.
    std::vector<TLine> lines;
    {
        db::DataSet ds;
        TPublicVar::GetDataSet(
            Adocon,
            QStringLiteral(" Select a.KEY_CODE,a.DE_NO,a.XIAO_CODE,a.XIAO_TYPE,a.自定消耗,a.调整结果,a.定额消耗,a.ORDER_ID,"
                           "a.OLD_DE_NO,a.OLD_XIAO_CODE,DXY,b.名称,b.GUISHU,a.定额稳定土配合比,a.稳定土配合比  From 清单定额人材机 a "
                           "inner join 人材机代码 b  on (a.project_code=b.project_code and a.de_no=b.de_no and "
                           "a.xiao_code=b.xiao_code and a.xiao_type=b.xiao_type)  where a.project_code=? and a.ITEM_CODE=? "
                           "and a.Id=? and (a.OLD_DE_NO<>-1 or a.OLD_XIAO_CODE<>-1)  and ifnull(a.自定消耗,'')='' order by "
                           "a.ORDER_ID,a.KEY_CODE"),
            &ds, rowKey);
        lines.reserve(size_t(ds.rowCount()));
        for (int r = 0; r < ds.rowCount(); ++r) {
            TLine l;
            l.r.key_code = text(ds, r, "KEY_CODE");
            l.r.DE_NO = l.loadedDeNo = text(ds, r, "DE_NO");
            l.r.XIAO_CODE = l.loadedCode = text(ds, r, "XIAO_CODE");
            l.r.xiao_type = l.loadedType = text(ds, r, "XIAO_TYPE");
            l.r.名称 = text(ds, r, "名称");
            l.r.GUISHU = text(ds, r, "GUISHU");
            l.r.定额消耗 = number(ds, r, "定额消耗");
            l.r.OLD_DE_NO = text(ds, r, "OLD_DE_NO");
            l.r.OLD_XIAO_CODE = text(ds, r, "OLD_XIAO_CODE");
            l.r.DXY = text(ds, r, "DXY");
            l.r.DE配合比 = number(ds, r, "定额稳定土配合比");
            l.r.TZH配合比 = number(ds, r, "稳定土配合比");
            l.amount = l.r.定额消耗;
            lines.push_back(std::move(l));
        }
    }

    // 4. Conversions, increment / interpolation lines and the replacement rows.
    std::vector<TConv> convs;
    {
        db::DataSet ds;
        TPublicVar::GetDataSet(Adocon,
                               QStringLiteral(" Select HS_NO,HS_NAME,HS_TYPE,CC_JISHU,CC_BC,CC_DE_CODE,DD_JISHU,DD_BC,DD_XS_JBZ,"
                                              "DD_XS_ZDZ,DD_XS_DJLX,DD_调人工,EE_X_S,EE_D_S,A_R_XS,A_C_XS,A_J_XS,A_chk,c_Lr,d_lr,"
                                              "e_lr,a类系数更改名称  From 清单换算  where project_code=? and ITEM_CODE=? and "
                                              "Id=? order by ORDER_ID "),
                               &ds, rowKey);
        for (int r = 0; r < ds.rowCount(); ++r) {
            TConv c;
            c.HS_NO = text(ds, r, "HS_NO");
            c.HS_NAME = text(ds, r, "HS_NAME");
            c.HS_TYPE = text(ds, r, "HS_TYPE");
            c.CC_JISHU = number(ds, r, "CC_JISHU");
            c.CC_BC = number(ds, r, "CC_BC");
            c.CC_DE_CODE = text(ds, r, "CC_DE_CODE");
            c.DD_JISHU = number(ds, r, "DD_JISHU");
            c.DD_BC = number(ds, r, "DD_BC");
            c.DD_XS_JBZ = number(ds, r, "DD_XS_JBZ");
            c.DD_XS_ZDZ = number(ds, r, "DD_XS_ZDZ");
            c.DD_XS_DJLX = text(ds, r, "DD_XS_DJLX");
            c.DD_调人工 = text(ds, r, "DD_调人工");
            c.EE_X_S = number(ds, r, "EE_X_S");
            c.EE_D_S = number(ds, r, "EE_D_S");
            c.A_R_XS = text(ds, r, "A_R_XS");
            c.A_C_XS = text(ds, r, "A_C_XS");
            c.A_J_XS = text(ds, r, "A_J_XS");
            c.A_chk = text(ds, r, "A_chk") == QStringLiteral("Y");
            c.c_Lr = number(ds, r, "c_Lr");
            c.d_lr = number(ds, r, "d_lr");
            c.e_lr = number(ds, r, "e_lr");
            c.e_lrText = num(c.e_lr);
            c.a类系数更改名称 = text(ds, r, "a类系数更改名称");
            convs.push_back(std::move(c));
        }
    }
    std::vector<TLine> extra;  // increment and interpolation lines
    {
        db::DataSet ds;
        TPublicVar::GetDataSet(Adocon,
                               QStringLiteral(" Select HS_NO,KEY_ID,DE_NO,XIAO_CODE,XIAO_TYPE,UNIT    ,定额消耗,DXY,HS_NAME,"
                                              "OLD_DE_NO,OLD_XIAO_CODE  From 清单增运内插人材机  where project_code=? and "
                                              "ITEM_CODE=? and Id=? order by KEY_ID"),
                               &ds, rowKey);
        for (int r = 0; r < ds.rowCount(); ++r) {
            TLine l;
            l.r.key_code = text(ds, r, "KEY_ID");
            l.r.HS_NO = text(ds, r, "HS_NO");
            l.r.DE_NO = text(ds, r, "DE_NO");
            l.r.XIAO_CODE = text(ds, r, "XIAO_CODE");
            l.r.xiao_type = text(ds, r, "XIAO_TYPE");
            l.r.定额消耗 = number(ds, r, "定额消耗");
            l.r.OLD_DE_NO = text(ds, r, "OLD_DE_NO");
            l.r.OLD_XIAO_CODE = text(ds, r, "OLD_XIAO_CODE");
            l.amount = l.r.定额消耗;
            extra.push_back(std::move(l));
        }
    }
    auto loadAm = [&](const QString& table, bool withName) {
        std::vector<TAm> out;
        db::DataSet ds;
        TPublicVar::GetDataSet(Adocon,
                               QStringLiteral(" Select HS_NO,%1DE_NO,OLD_XIAO_CODE,XIAO_TYPE,NEW_XIAO_CODE,CZF,HS_ANMONI  From "
                                              "%2  where project_code=? and ITEM_CODE=? and Id=?")
                                   .arg(withName ? QStringLiteral("HS_NAME,") : QString(), table),
                               &ds, rowKey);
        for (int r = 0; r < ds.rowCount(); ++r) {
            TAm a;
            a.HS_NO = text(ds, r, "HS_NO");
            if (withName)
                a.HS_NAME = text(ds, r, "HS_NAME");
            a.DE_NO = text(ds, r, "DE_NO");
            a.OLD_XIAO_CODE = text(ds, r, "OLD_XIAO_CODE");
            a.XIAO_TYPE = text(ds, r, "XIAO_TYPE");
            a.NEW_XIAO_CODE = text(ds, r, "NEW_XIAO_CODE");
            a.CZF = text(ds, r, "CZF");
            a.H = number(ds, r, "HS_ANMONI");
            out.push_back(std::move(a));
        }
        return out;
    };
    const std::vector<TAm> am = loadAm(QStringLiteral("清单AM人材机"), false);
    const std::vector<TAm> nram = loadAm(QStringLiteral("清单内插AM人材机"), true);

    auto R = [Flen](double v) { return TPublicVar::RoundFloat(v, Flen); };
    TSqlBatch batch(Adocon);

    // 5. A on the quota's lines.
    ExecA(convs, lines, am, Flen, false, tpl);

    // 6. E: A on the interpolation lines, then each line interpolated.
    ExecA(convs, extra, nram, Flen, true, tpl);
    for (const TConv& c : convs) {
        if (c.HS_TYPE != QStringLiteral("E"))
            continue;
        replaceFirst(tpl, c.e_lrText);
        for (const TLine& x : extra) {
            if (x.r.HS_NO != c.HS_NO || x.r.xiao_type == QStringLiteral("TBY") || x.r.xiao_type == QStringLiteral("TBYX") ||
                x.r.xiao_type == QStringLiteral("TBYY"))
                continue;
            const int i = GetRcjIndex(x.r.OLD_DE_NO, x.r.OLD_XIAO_CODE, x.r.xiao_type, lines);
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
                    l.amount = R(l.amount - a.H * n);
                }
            }
            continue;
        }
        if (c.c_Lr == c.CC_JISHU || n == 0)
            continue;
        code += QStringLiteral("+") + c.CC_DE_CODE;
        if (n != 1)
            code += QStringLiteral("*") + num(n);
        if (!merge && nextKey < 0)
            nextKey = TPublicVar::getMaxID(Adocon, QStringLiteral("清单定额人材机"), QStringLiteral("KEY_CODE"),
                                           QStringLiteral(" where project_code=? and ITEM_CODE=? and ID=?"), rowKey);
        for (const TLine& x : extra) {
            if (x.r.HS_NO != c.HS_NO)
                continue;
            const int i = GetRcjIndex(x.r.OLD_DE_NO, x.r.OLD_XIAO_CODE, x.r.xiao_type, lines);
            if (i < 0)
                continue;
            TLine& l = lines[size_t(i)];
            if (merge) {
                l.amount = l.r.xiao_type == QStringLiteral("TBYX") ? R(x.amount * n / 100 + l.amount)
                                                                   : R(x.amount * n + l.amount);
            } else {
                batch.add(QStringLiteral("Insert Into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE ,"
                                         "UNIT,自定消耗,调整结果,定额消耗,ORDER_ID,old_de_no,old_xiao_code,IS增运)  "
                                         "values(?,?,?,?,?,?,?,'','',?,?,?,?,?,'Y')"),
                          {pc, ic, id, nextKey, key(x.r.DE_NO), key(x.r.XIAO_CODE), x.r.xiao_type, x.amount * n,
                           x.r.定额消耗, nextKey, key(x.r.DE_NO), key(x.r.XIAO_CODE)});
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
            if (!onlyRG || l.r.xiao_type == QStringLiteral("RG"))
                l.amount = R(l.amount * f);
    }

    // 9. The row's factors.
    for (TLine& l : lines) {
        const QString& t = l.r.xiao_type;
        const bool qt = t == QStringLiteral("QT");
        if (rgxs != 1 && (t == QStringLiteral("RG") || (qt && l.r.GUISHU == QStringLiteral("人工"))))
            l.amount = R(l.amount * rgxs);
        if (clxs != 1 && (t == QStringLiteral("CL") || (qt && l.r.GUISHU == QStringLiteral("材料"))))
            l.amount = R(l.amount * clxs);
        if (jxxs != 1 && (t == QStringLiteral("JX") || (qt && l.r.GUISHU == QStringLiteral("机械"))))
            l.amount = R(l.amount * jxxs);
        if (调砼量 == QStringLiteral("是") && clxs != 1 && t == QStringLiteral("HNT"))
            l.amount = R(l.amount * clxs);
    }

    // 10. Stabilised soil.
    QStringList ratios;
    for (TLine& l : lines) {
        if (l.r.DE配合比 != 0)
            l.amount = R(l.amount * l.r.TZH配合比 / l.r.DE配合比);
        if (l.r.TZH配合比 != 0)
            ratios << num(l.r.TZH配合比);
    }
    if (!ratios.isEmpty())
        tpl.replace(QStringLiteral("%P"), ratios.join(QLatin1Char(':')), Qt::CaseInsensitive);

    // 11. The lines back, keyed as they were read.
    for (const TLine& l : lines)
        batch.add(QStringLiteral("update 清单定额人材机 set 调整结果=?,xiao_code=? where project_code=? and ITEM_CODE=? and Id=? "
                                 "and key_code=? and de_no=? and xiao_code=? and xiao_type=?"),
                  {l.amount, key(l.r.XIAO_CODE), pc, ic, id, key(l.r.key_code), key(l.loadedDeNo), key(l.loadedCode),
                   l.loadedType});

    // 12. Code and name.
    tpl.remove(QStringLiteral("%s"), Qt::CaseInsensitive);
    QString name = tpl.trimmed();
    for (const TLine& l : lines)
        if (l.r.DXY == QStringLiteral("Y"))
            name += QStringLiteral(" ") + l.r.名称;
    if (!locked && !code.isEmpty() && !name.isEmpty())
        batch.add(QStringLiteral("update 清单定额表 set 定额编号=?,定额名称=? where project_code=? and ITEM_CODE=? and Id=?"),
                  {code, name, pc, ic, id});

    // 13.
    batch.run();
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
