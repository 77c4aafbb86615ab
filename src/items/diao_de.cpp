#include "diao_de.h"

#include "dehs_hooks.h"
#include "numfmt.h"
#include "public_var.h"
#include "uconst.h"

#include <climits>

namespace {

QString text(const db::DataSet& ds, int r, const char* name)
{
    const int i = ds.fieldIndex(QString::fromUtf8(name));
    return i < 0 ? QString() : db::toText(ds.value(r, i));
}

double number(const db::DataSet& ds, int r, const char* name)
{
    return TPublicVar::StrToFloat(text(ds, r, name));
}

int integer(const db::DataSet& ds, int r, const char* name)
{
    return int(numfmt::ToIntClamped(number(ds, r, name), INT_MIN, INT_MAX));
}

// A chapter or book number as a bound value: the integer it denotes, or the text as it is.
QVariant key(const QString& s)
{
    bool ok = false;
    const qlonglong v = s.trimmed().toLongLong(&ok);
    return ok ? QVariant(v) : QVariant(s);
}

bool readMachine(db::Connection& c, const QString& de_no, const QString& zj_code, const QString& code,
                 const QString& 定额册, TDelist& out)
{
    db::DataSet ds;
    if (!TPublicVar::GetDataSet(c,
                                QStringLiteral(" Select ITEM_NO,ITEM_NAME,UNIT,型号规格  From 人材机表  where de_no=? and "
                                               "xiao_type='JX' and XIAO_CODE=?"),
                                &ds, {key(de_no), key(code)}) ||
        ds.isEmpty())
        return false;
    out = TDelist();
    out.de_no = de_no;
    out.zj_code = zj_code;
    out.DE_CODE = text(ds, 0, "ITEM_NO");
    out.DE_NAME = out.setde_name = text(ds, 0, "ITEM_NAME");
    out.DE_UNIT = text(ds, 0, "UNIT");
    out.定额册 = 定额册;
    TDe_GLJ l;
    l.de_no = de_no;
    l.xiao_code = code;
    l.xiao_type = QStringLiteral("JX");
    l.Funit = out.DE_UNIT;
    l.amount = 1;
    l.ITEM_NAME = out.DE_NAME;
    l.order_id = 1;
    out.RCJlist.push_back(l);
    return true;
}

bool readMix(db::Connection& c, const QString& de_no, const QString& code, const QString& 定额册, TDelist& out)
{
    db::DataSet ds;
    if (!TPublicVar::GetDataSet(c,
                                QStringLiteral(" Select DE_NO,JP_NO,ITEM_NO,ITEM_NAME,UNIT  From HNT_KLASS  where de_no=?  "
                                               "and JP_NO=?"),
                                &ds, {key(de_no), key(code)}) ||
        ds.isEmpty())
        return false;
    out = TDelist();
    out.de_no = de_no;
    out.zj_code = code;
    out.DE_CODE = text(ds, 0, "ITEM_NO");
    out.DE_NAME = out.setde_name = text(ds, 0, "ITEM_NAME");
    out.DE_UNIT = text(ds, 0, "UNIT");
    out.定额册 = 定额册;
    db::DataSet items;
    TPublicVar::GetDataSet(c,
                           QStringLiteral(" Select a.DE_NO,a.JP_NO,a.CL_XIAO_NO,a.AMOUNT*1.00 AS AMOUNT,a.ORDER_ID,a.UNIT   "
                                          ",b.ITEM_NO,B.ITEM_NAME,B.型号规格  From HNT_KLASS_ITEM A inner join 人材机表 b  on "
                                          "(a.de_no=b.de_no and a.cl_xiao_no=b.xiao_code and b.xiao_type='CL')  where "
                                          "a.de_no=? and a.jp_no=? order by a.order_id "),
                           &items, {key(de_no), key(code)});
    for (int r = 0; r < items.rowCount(); ++r) {
        TDe_GLJ l;
        l.de_no = de_no;
        l.xiao_code = text(items, r, "CL_XIAO_NO");
        l.xiao_type = QStringLiteral("CL");
        l.Funit = text(items, r, "UNIT");
        l.amount = number(items, r, "AMOUNT");
        l.ITEM_NAME = text(items, r, "ITEM_NAME");
        l.order_id = integer(items, r, "ORDER_ID");
        out.RCJlist.push_back(l);
    }
    return true;
}

}  // namespace

bool TdiaoDE::FindDe(db::Connection& adoDecon, const QString& code, QString& de_no, QString& zj_code, QString& de_code)
{
    if (!adoDecon.isOpen())
        return false;
    db::DataSet ds;
    if (!TPublicVar::GetDataSet(adoDecon, QStringLiteral("select DE_NO,ZJ_CODE,DE_CODE from STA_D_ITEM where de_code=?"), &ds,
                                {code}) ||
        ds.isEmpty())
        return false;
    de_no = text(ds, 0, "DE_NO");
    zj_code = text(ds, 0, "ZJ_CODE");
    de_code = text(ds, 0, "DE_CODE");
    return true;
}

double TdiaoDE::VatAmount(const QString& item_no, const QString& item_name, double amount)
{
    const QString no = item_no.trimmed();
    double f = 0;
    if (no == QStringLiteral("996") && item_name.contains(QStringLiteral("材料")))
        f = 0.971;
    else if (no == QStringLiteral("997") && item_name.contains(QStringLiteral("摊销")))
        f = 0.855;
    else if (no == QStringLiteral("1998") && item_name.contains(QStringLiteral("小型")))
        f = 0.89;
    return f == 0 ? amount : TPublicVar::RoundFloat(amount * f, 1);
}

bool TdiaoDE::Diaode(db::Connection& adoDecon, const QString& de_no, const QString& zj_code, const QString& DE_CODE,
                     const QString& 定额册, TDelist& delist, bool ShowHs, const QString& ISJXHNT)
{
    if (!adoDecon.isOpen())
        return false;
    if (ISJXHNT == QStringLiteral("JX"))
        return readMachine(adoDecon, de_no, zj_code, DE_CODE, 定额册, delist);
    if (ISJXHNT == QStringLiteral("HNT"))
        return readMix(adoDecon, de_no, DE_CODE, 定额册, delist);
    if (!ISJXHNT.isEmpty())
        return false;

    const QVariantList where{key(de_no), key(zj_code), DE_CODE};
    db::DataSet q;
    if (!TPublicVar::GetDataSet(
            adoDecon,
            QStringLiteral(" Select DE_NAME,DE_UNIT,DE_FANWEI,DE_NEIRONG,取费编号,(select ITEM_NAME FROM DE_FE_MAIN WHERE "
                           "DE_NO=A.DE_NO AND FE_NO=A.取费编号) AS 取费名称,setde_name,PRICE,定额页码,B.ITEM_NAME  From "
                           "STA_D_ITEM A inner join STA_D_ZJ B  ON (A.DE_NO=B.DE_NO AND A.ZJ_CODE=B.ZJ_CODE)   where "
                           "a.DE_NO=? AND a.ZJ_CODE=? AND a.DE_CODE=?"),
            &q, where) ||
        q.isEmpty())
        return false;

    TDelist out;
    out.de_no = de_no;
    out.zj_code = zj_code;
    out.DE_CODE = DE_CODE;
    out.定额册 = 定额册;
    out.DE_NAME = text(q, 0, "DE_NAME");
    out.DE_UNIT = text(q, 0, "DE_UNIT");
    out.DE_FANWEI = text(q, 0, "DE_FANWEI");
    out.DE_NEIRONG = text(q, 0, "DE_NEIRONG");
    out.取费编号 = text(q, 0, "取费编号");
    out.取费名称 = text(q, 0, "取费名称");
    const QString setde = text(q, 0, "setde_name");
    out.setde_name = setde.isEmpty() ? out.DE_NAME : setde;
    out.定额页码 = text(q, 0, "定额页码");
    out.章节名称 = text(q, 0, "ITEM_NAME");

    // Resource lines, then the mix lines.
    db::DataSet lines;
    TPublicVar::GetDataSet(
        adoDecon,
        QStringLiteral("Select A.XIAO_CODE,A.XIAO_TYPE,A.AMOUNT,A.ORDER_ID,A.UNIT,A.装置    ,b.材料类别,b.GUISHU,b.JISHU,"
                       "b.高原不调整,B.机械性质,b.管长,b.ITEM_NAME   ,ifnull(a.稳定土配合比,0.00) 稳定土配合比,b.item_no  From "
                       "STA_D_XIAO a inner join 人材机表  b  on (a.de_no=b.de_no and a.xiao_type=b.xiao_type and "
                       "a.xiao_code=b.xiao_code)  WHERE A.DE_NO=? AND A.DJ_CODE=? AND A.DE_CODE=? ORDER BY A.ORDER_ID "),
        &lines, where);
    for (int r = 0; r < lines.rowCount(); ++r) {
        TDe_GLJ l;
        l.de_no = de_no;
        l.xiao_code = text(lines, r, "XIAO_CODE");
        l.xiao_type = text(lines, r, "XIAO_TYPE");
        l.Funit = text(lines, r, "UNIT");
        l.amount = number(lines, r, "AMOUNT");
        l.装置 = text(lines, r, "装置");
        l.材料类别 = text(lines, r, "材料类别");
        l.GUISHU = text(lines, r, "GUISHU");
        l.JISHU = text(lines, r, "JISHU");
        l.高原不调整 = text(lines, r, "高原不调整");
        l.机械性质 = text(lines, r, "机械性质");
        l.管长 = text(lines, r, "管长");
        l.ITEM_NAME = text(lines, r, "ITEM_NAME");
        l.order_id = integer(lines, r, "ORDER_ID");
        l.稳定土配合比 = number(lines, r, "稳定土配合比");
        if (isyinggaizeng)
            l.amount = VatAmount(text(lines, r, "item_no"), l.ITEM_NAME, l.amount);
        out.RCJlist.push_back(l);
    }
    db::DataSet mixes;
    TPublicVar::GetDataSet(adoDecon,
                           QStringLiteral("Select A.XIAO_CODE,A.XIAO_TYPE,A.AMOUNT,A.ORDER_ID,A.UNIT,A.装置,b.ITEM_NAME  From "
                                          "STA_D_XIAO a inner join HNT_KLASS  b  on (a.de_no=b.de_no and a.xiao_type='HNT' "
                                          "and a.xiao_code=b.JP_NO)  WHERE A.DE_NO=? AND A.DJ_CODE=? AND A.DE_CODE=? ORDER "
                                          "BY A.ORDER_ID "),
                           &mixes, where);
    for (int r = 0; r < mixes.rowCount(); ++r) {
        TDe_GLJ l;
        l.de_no = de_no;
        l.xiao_code = text(mixes, r, "XIAO_CODE");
        l.xiao_type = text(mixes, r, "XIAO_TYPE");
        l.Funit = text(mixes, r, "UNIT");
        l.amount = number(mixes, r, "AMOUNT");
        l.装置 = text(mixes, r, "装置");
        l.ITEM_NAME = text(mixes, r, "ITEM_NAME");
        l.order_id = integer(mixes, r, "ORDER_ID");
        out.RCJlist.push_back(l);
    }

    // Conversions, in the order type, group, position: it keeps the members of an A group
    // together for the dialog.
    db::DataSet hs;
    TPublicVar::GetDataSet(adoDecon,
                           QStringLiteral("select * from  STA_DH_A   where de_no=? and zj_code=? and de_code=? and hs_type "
                                          "in ('A','B', 'C', 'D', 'E', 'G','K','M') order by hs_type,HS_GROUPNAME,order_id"),
                           &hs, where);
    for (int r = 0; r < hs.rowCount(); ++r) {
        TSTA_DH_A h;
        h.Seq_no = QStringLiteral("-1");
        h.HS_NO = text(hs, r, "HS_NO");
        h.HS_NAME = text(hs, r, "HS_NAME");
        h.HS_GROUPNAME = text(hs, r, "HS_GROUPNAME");
        h.HS_TYPE = text(hs, r, "HS_TYPE");
        h.order_id = text(hs, r, "ORDER_ID");
        h.HS_MEMO = text(hs, r, "HS_MEMO");
        h.A_R_XS = number(hs, r, "A_R_XS");
        h.A_C_XS = number(hs, r, "A_C_XS");
        h.A_J_XS = number(hs, r, "A_J_XS");
        h.A_Q_XS = number(hs, r, "A_Q_XS");
        h.CC_JISHU = number(hs, r, "CC_JISHU");
        h.CC_BC = number(hs, r, "CC_BC");
        h.CC_DE_CODE = text(hs, r, "CC_DE_CODE");
        h.CC_2_JISHU = number(hs, r, "CC_2_JISHU");
        h.CC_2_BC = number(hs, r, "CC_2_BC");
        h.CC_2_XS = number(hs, r, "CC_2_XS");
        h.DD_JISHU = number(hs, r, "DD_JISHU");
        h.DD_BC = number(hs, r, "DD_BC");
        h.DD_XS_JBZ = number(hs, r, "DD_XS_JBZ");
        h.DD_XS_ZDZ = number(hs, r, "DD_XS_ZDZ");
        h.DD_XS_DJLX = integer(hs, r, "DD_XS_DJLX");
        h.DD_调人工 = text(hs, r, "DD_调人工");
        h.EE_X_S = number(hs, r, "EE_X_S");
        h.EE_X_CODE = text(hs, r, "EE_X_CODE");
        h.EE_D_S = number(hs, r, "EE_D_S");
        h.EE_D_CODE = text(hs, r, "EE_D_CODE");
        h.GG_ZT_JX = integer(hs, r, "GG_ZT_JX");
        h.GG_PNG_CODE = number(hs, r, "GG_PNG_CODE");
        h.GG_PNG_GC = number(hs, r, "GG_PNG_GC");
        h.K_运输单位 = text(hs, r, "K_运输单位");
        h.K_步长 = number(hs, r, "K_步长");
        h.K_定额编号 = text(hs, r, "K_定额编号");
        h.K_基数 = number(hs, r, "K_基数");
        h.K_提示 = text(hs, r, "K_提示");
        h.a类系数更改名称 = text(hs, r, "a类系数更改名称");
        h.A_chk = false;
        h.c_Lr = h.CC_JISHU;
        h.d_lr = h.DD_JISHU;
        h.e_lr = h.EE_X_S;
        h.G_lr = 0;
        h.K_Lr = 0;
        out.Hslist.push_back(h);
    }
    for (TSTA_DH_A& h : out.Hslist) {
        if (h.HS_TYPE.compare(QStringLiteral("B"), Qt::CaseInsensitive) != 0)
            continue;
        db::DataSet alt;
        TPublicVar::GetDataSet(
            adoDecon,
            QStringLiteral(" Select a.XIAO_NO,a.DH_BAMOUNT,a.XIAO_TYPE,a.ORDER_ID,a.UNIT     ,B.ITEM_NO,b.ITEM_NAME,B.型号规格  "
                           "From STA_DH_B_1 A INNER JOIN 人材机表 b  on (a.de_no=b.de_no and a.xiao_no=b.xiao_code and "
                           "a.xiao_type=b.xiao_type)  where a.de_no=? and a.zj_code=? and a.de_code=? and HS_no=? order by "
                           "a.order_id"),
            &alt, {key(de_no), key(zj_code), DE_CODE, h.HS_NO});
        for (int r = 0; r < alt.rowCount(); ++r) {
            TDe_GLJ l;
            l.de_no = de_no;
            l.xiao_code = text(alt, r, "XIAO_NO");
            l.xiao_type = text(alt, r, "XIAO_TYPE");
            l.Funit = text(alt, r, "UNIT");
            l.amount = number(alt, r, "DH_BAMOUNT");
            l.ITEM_NO = text(alt, r, "ITEM_NO");
            l.ITEM_NAME = text(alt, r, "ITEM_NAME");
            l.型号规格 = text(alt, r, "型号规格");
            l.order_id = integer(alt, r, "ORDER_ID");
            h.RCJlist.push_back(l);
        }
        if (!h.RCJlist.empty()) {
            h.b_xiao_type = h.RCJlist.front().xiao_type;
            h.b_xiao_no = h.RCJlist.front().xiao_code.toInt();
        }
    }

    // The estimator answers the conversions; a cancelled dialog keeps what was answered so far
    // and the quota is applied all the same, without merging.
    out.hebingzengyun = false;
    if (ShowHs && !out.Hslist.empty()) {
        bool merge = false;
        const dehs::ApplyDialog& dialog = dehs::Hooks().applyDialog;
        if (dialog && dialog(out.Hslist, merge))
            out.hebingzengyun = merge;
    }
    delist = std::move(out);
    return true;
}

void TPublicVar::Freedelist(TDelist& delist)
{
    delist.RCJlist.clear();
    for (TSTA_DH_A& h : delist.Hslist)
        h.RCJlist.clear();
    delist.Hslist.clear();
}
