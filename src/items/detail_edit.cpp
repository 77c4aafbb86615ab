#include "detail_edit.h"

#include "items_sql.h"
#include "main_item.h"

#include "calc_zj.h"
#include "message_box.h"
#include "money.h"
#include "numfmt.h"
#include "public_var.h"

using items::key;

namespace {

struct GateClear {
    bool& gate;
    ~GateClear() { gate = false; }
};

bool oneOf(const QString& c, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (c == QString::fromUtf8(n))
            return true;
    return false;
}

}  // namespace

bool TDetailEdit::CanEditQDDE(const QString& c)
{
    return oneOf(c, {"定额编号", "定额名称", "定额单位", "量计算式", "工程量", "锁定定额名称"});
}

bool TDetailEdit::CanEditQDA(const QString& c)
{
    return oneOf(c, {"名称", "单位", "数量", "单价", "类型", "取利润", "取税金", "备注"});
}

bool TDetailEdit::CanEditQDSB(const QString& c)
{
    return oneOf(c, {"编号", "名称", "单位", "规格", "设备类型", "设备原价", "数量", "运杂费率", "保险费率", "安装费率",
                     "非安装费率", "品牌", "制造厂", "备注"});
}

void TDetailEdit::RecalcBillTotals(TTreeList& TreeMitem, const QString& item_code, const TBillEditArgs& a)
{
    db::Connection& c = *a.conn;
    TChangedRows changed(c);
    TcalcZJ::calcDeToQd(c, a.LEN_QD_综合单价, a.LEN_QD_金额, a.project_code, item_code, a.清单合价计算方式);
    TMainItem::LeveCalcMainitem(c, a.project_code, a.LEN_QD_综合单价, a.LEN_QD_金额, a.总造价_LEN);
    changed.refresh(TreeMitem, a.project_code);
}

bool TDetailEdit::TreeQDDEEdited(TTreeList& TreeMitem, TTreeNode* bill, TTreeList& TreeQDDE, TTreeNode* row,
                                 const QString& column, bool& hasChange, const TBillEditArgs& a)
{
    if (!hasChange || !row || !a.conn)
        return false;
    GateClear clear{hasChange};
    db::Connection& c = *a.conn;
    const QString billUnit = bill ? bill->text(QStringLiteral("单位")) : QString();
    const double qb = bill ? TPublicVar::StrToFloat(bill->text(QStringLiteral("工程量"))) : 0;
    // The quota's fees are its quantity times its unit price, at the places of fees.
    auto quantityFits = [&](double v) {
        return TMoney::CheckTypedAmount(QStringLiteral("工程量"), v,
                                            TPublicVar::StrToFloat(row->text(QStringLiteral("建安单价"))), a.LEN_DE_各项费用);
    };
    if (column == QStringLiteral("量计算式")) {
        QString f = row->text(column).trimmed();
        if (!f.isEmpty() && f != QLatin1String("0"))
            f = TBillEdit::UnitFormula(f, TPublicVar::GetUnitXs(billUnit, row->text(QStringLiteral("定额单位"))));
        double v = 0;
        QString why;
        if (!TMainItem::EvalQuantityFormula(f.isEmpty() ? QStringLiteral("0") : f, qb, a.LEN_DE_工程量, &v, &why)) {
            TMessageBox::ShowMessage(QStringLiteral("工程量计算式无法计算：") + f + QLatin1Char('\n') + why);
            TMainItem::ReloadItem_de(c, TreeQDDE, row);
            return false;
        }
        if (!quantityFits(v)) {
            TMainItem::ReloadItem_de(c, TreeQDDE, row);
            return false;
        }
        row->setText(column, f);
        row->setText(QStringLiteral("工程量"), numfmt::FloatToText(v));
    } else if (column == QStringLiteral("工程量")) {
        if (!quantityFits(TMoney::TypedNumber(row->text(column)))) {
            TMainItem::ReloadItem_de(c, TreeQDDE, row);
            return false;
        }
        const QString t = numfmt::FloatToText(TPublicVar::StrToFloat(row->text(column)));
        row->setText(column, t);
        row->setText(QStringLiteral("量计算式"), t);
    }
    TMainItem::SaveItem_de(c, TreeQDDE, row);
    const QString item = row->text(QStringLiteral("ITEM_CODE"));
    const QString id = row->text(QStringLiteral("ID"));
    TChangedRows changed(c);
    if (a.RealtimeCalc && (column == QStringLiteral("工程量") || column == QStringLiteral("量计算式"))) {
        TcalcZJ::CalcitemFXB_JXgongshi(c, a.LEN_DE_各项费用, a.LEN_DE_建安单价, a.利润率, a.税金率, a.project_code, item, id);
        TMainItem::ReloadItem_de(c, TreeQDDE, row);
        RecalcBillTotals(TreeMitem, item, a);
    }
    changed.refresh(TreeMitem, a.project_code);
    return true;
}

void TDetailEdit::QDDEFeeClass(TTreeList& TreeMitem, TTreeList& TreeQDDE, TTreeNode* row, const QString& qf_no,
                               const QString& qf_name, const TBillEditArgs& a)
{
    if (!row || !a.conn)
        return;
    db::Connection& c = *a.conn;
    row->setText(QStringLiteral("取费编号"), qf_no);
    row->setText(QStringLiteral("取费类别"), qf_name);
    TreeQDDE.postEditor();
    TMainItem::SaveItem_de(c, TreeQDDE, row);
    const QString item = row->text(QStringLiteral("ITEM_CODE"));
    TcalcZJ::CalcitemFXB_JXgongshi(c, a.LEN_DE_各项费用, a.LEN_DE_建安单价, a.利润率, a.税金率, a.project_code, item,
                                   row->text(QStringLiteral("ID")));
    TMainItem::ReloadItem_de(c, TreeQDDE, row);
    RecalcBillTotals(TreeMitem, item, a);
}

bool TDetailEdit::TreeQDAEdited(TTreeList& TreeMitem, TTreeList& TreeQDA, TTreeNode* row, const QString& column,
                                bool& hasChange, const TBillEditArgs& a)
{
    const bool tick = column == QStringLiteral("取利润") || column == QStringLiteral("取税金");
    if ((!hasChange && !tick) || !row || !a.conn)
        return false;
    GateClear clear{hasChange};
    db::Connection& c = *a.conn;
    if (column == QStringLiteral("数量") || column == QStringLiteral("单价"))
        row->setText(column, numfmt::FloatToText(TPublicVar::StrToFloat(row->text(column))));
    TMainItem::SaveItem_A(c, TreeQDA, row);
    const bool amounts = column == QStringLiteral("数量") || column == QStringLiteral("单价");
    if (amounts || (tick && a.RealtimeCalc)) {
        const QString item = row->text(QStringLiteral("ITEM_CODE"));
        TcalcZJ::CalcAFXB_JXgongshi(c, a.LEN_DE_各项费用, a.LEN_DE_建安单价, a.利润率, a.税金率, a.project_code, item,
                                    row->text(QStringLiteral("ID")));
        TMainItem::reloadItem_ANode(c, TreeQDA, row);
        RecalcBillTotals(TreeMitem, item, a);
    }
    return true;
}

void TDetailEdit::QDAFeeClass(TTreeList& TreeQDA, TTreeNode* row, const QString& qf_no, const QString& qf_name,
                              const TBillEditArgs& a)
{
    if (!row || !a.conn)
        return;
    db::Connection& c = *a.conn;
    row->setText(QStringLiteral("取费编号"), qf_no);
    row->setText(QStringLiteral("取费类别"), qf_name);
    TreeQDA.postEditor();
    TMainItem::SaveItem_A(c, TreeQDA, row);
    TcalcZJ::CalcAFXB_JXgongshi(c, a.LEN_DE_各项费用, a.LEN_DE_建安单价, a.利润率, a.税金率, a.project_code,
                                row->text(QStringLiteral("ITEM_CODE")), row->text(QStringLiteral("ID")));
    TMainItem::reloadItem_ANode(c, TreeQDA, row);
}

bool TDetailEdit::TreeQDSBEdited(TTreeList& TreeMitem, TTreeList& TreeQDSB, TTreeNode* row, bool& hasChange,
                                 const TBillEditArgs& a)
{
    if (!hasChange || !row || !a.conn)
        return false;
    GateClear clear{hasChange};
    TMainItem::saveitemqdsbNode(*a.conn, TreeQDSB, row);
    RecalcBillTotals(TreeMitem, row->text(QStringLiteral("ITEM_CODE")), a);
    return true;
}
