#pragma once
// A library quota (or a library machine or mix) prepared for application to a quota row of a bill:
// read by TdiaoDE::Diaode, answered in the conversion dialog, written into the project by
// TMainItem::DiaoPRICEDe and emptied by TPublicVar::Freedelist.
//
// Every record is held by value: the list owns its lines and its conversions, a conversion owns
// its alternatives. Emptying the list releases all of them, so releasing a list twice does nothing.
// Vectors may reallocate when a record is appended (the dialog appends the shore-pipe record), so
// code that keeps hold of a record between calls keeps its index, never its address.

#include <QString>
#include <vector>

// One resource line of a quota, or one alternative of a one-of-many conversion.
struct TDe_GLJ {
    QString de_no;        // quota book number
    QString xiao_code;    // resource code in the library
    QString xiao_type;    // RG, CL, JX, HNT, QT
    QString Funit;
    double amount = 0;    // consumption per quota unit
    QString ITEM_NO;
    QString ITEM_NAME;
    QString NewITEM_NO;
    QString NewITEM_NAME;
    QString 型号规格;
    QString 装置;
    QString 材料类别;
    QString GUISHU;
    QString JISHU;
    QString 高原不调整;
    QString 机械性质;
    QString 管长;
    int order_id = 0;
    QString zj_code;
    QString newde_no;     // the project codes the line is stored under (filled on application)
    QString newxiao_code;
    QString newxiao_type;
    double 稳定土配合比 = 0;
};
using AryPDe_GLJ = std::vector<TDe_GLJ>;

// One conversion definition of a quota with the estimator's answer.
struct TSTA_DH_A {
    QString Seq_no;
    QString HS_NO;          // conversion number within the quota (an integer as text)
    QString HS_NAME;
    QString HS_GROUPNAME;   // group of mutually exclusive A conversions
    QString HS_TYPE;        // A, B, C, D, E, G, K, M
    QString order_id;       // position within the group
    QString HS_MEMO;        // help text
    double A_R_XS = 0;      // A: factors for labour, material, machinery, other lines
    double A_C_XS = 0;
    double A_J_XS = 0;
    double A_Q_XS = 0;
    double CC_JISHU = 0;    // C, M: base value (the default answer)
    double CC_BC = 0;       // C, M: step
    QString CC_DE_CODE;     // C: increment quota
    double CC_2_JISHU = 0;
    double CC_2_BC = 0;
    double CC_2_XS = 0;
    double DD_JISHU = 0;    // D: base value (the default answer)
    double DD_BC = 0;       // D: step
    double DD_XS_JBZ = 0;   // D: factor per step
    double DD_XS_ZDZ = 0;   // D: largest value of a linear D; 0 means no limit
    int DD_XS_DJLX = 0;     // D: 0 linear, other compounding
    double EE_X_S = 0;      // E: lower point (the default answer)
    QString EE_X_CODE;
    double EE_D_S = 0;      // E: upper point
    QString EE_D_CODE;
    double GG_ZT_JX = 0;
    double GG_PNG_CODE = 0;
    double GG_PNG_GC = 0;
    QString K_运输单位;
    double K_步长 = 0;
    QString K_定额编号;     // when set, C and E conversions ask a transport value
    double K_基数 = 0;
    QString K_提示;
    QString DD_调人工;      // D: "Y" = the factor applies to labour lines only
    QString JSLX;           // G: "浮筒管" or "岸管", set by the dialog
    bool A_chk = false;     // answer of A
    int b_xiao_no = 0;      // answer of B: code and kind of the chosen alternative
    QString b_xiao_type;
    double c_Lr = 0;        // answer of C and M
    double d_lr = 0;        // answer of D
    double e_lr = 0;        // answer of E
    double G_lr = 0;        // answer of G: pipe length in metres
    double K_Lr = 0;        // answer to the transport input
    QString a类系数更改名称;
    AryPDe_GLJ RCJlist;     // B: the alternatives in library order
};
using AryPSTA_DH_A = std::vector<TSTA_DH_A>;

// One library quota prepared for application.
struct TDelist {
    QString de_no;
    QString zj_code;      // chapter code; for a mix: the mix code
    QString DE_CODE;      // quota code; for a machine or a mix: its ITEM_NO
    QString DE_NAME;
    QString setde_name;   // name given to the quota row
    QString DE_UNIT;
    QString DE_FANWEI;
    QString DE_NEIRONG;
    QString 章节名称;
    QString 定额页码;
    QString 取费编号;
    QString 取费名称;
    AryPDe_GLJ RCJlist;   // resource lines, mix lines last
    AryPSTA_DH_A Hslist;  // conversions in the order type, group, position
    QString 定额册;       // file name of the quota library
    bool hebingzengyun = false;  // merge the lines of increment quotas into the quota's own
};
