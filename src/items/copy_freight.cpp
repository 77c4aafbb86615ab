#include "copy_freight.h"

#include "db/data_file.h"
#include "items_sql.h"
#include "message_box.h"
#include "public_var.h"

std::vector<TCLyz>& Tcopytype::FcopyPCLyz()
{
    static std::vector<TCLyz> buffer;
    return buffer;
}

void Tcopytype::Copy材料运杂费(db::Connection& Adocon, const QString& PROJECT_CODE, const QString& DE_NO,
                              const QString& XIAO_CODE, const QString& ID)
{
    db::DataSet ds;
    if (!TPublicVar::GetDataSet(Adocon,
                                QStringLiteral(" Select ID,起迄地点,运输工具,单位运价,运距,装卸单价,装卸次数,其他费用,"
                                               "运价增加率,权重,ORDER_ID,计算公式,合计  From 材料运杂费计算表 where "
                                               "PROJECT_CODE=? AND DE_NO=? AND XIAO_CODE=? and ID=?"),
                                &ds, {items::key(PROJECT_CODE), items::key(DE_NO), items::key(XIAO_CODE), items::key(ID)}))
        return;
    for (int r = 0; r < ds.rowCount(); ++r) {
        auto t = [&](const char* c) { return ds.text(r, QString::fromUtf8(c)); };
        FcopyPCLyz().push_back({t("ID"), t("起迄地点"), t("运输工具"), t("单位运价"), t("运距"), t("装卸单价"),
                                t("装卸次数"), t("其他费用"), t("运价增加率"), t("权重"), t("ORDER_ID"), t("计算公式"),
                                t("合计")});
    }
}

bool Tcopytype::Paste材料运杂费(db::Connection& Adocon, const QString& PROJECT_CODE, const QString& DE_NO,
                               const QString& XIAO_CODE)
{
    const std::vector<TCLyz>& buf = FcopyPCLyz();
    if (buf.empty() || DE_NO.trimmed().isEmpty())
        return false;
    if (TMessageBox::ShowYesNo(QStringLiteral("确定粘贴")) != MsgResult::Yes)
        return false;
    const QVariant pc = items::key(PROJECT_CODE), de = items::key(DE_NO), xc = items::key(XIAO_CODE);
    // Copied amounts are numbers read back from a project; anything else counts as 0.
    auto num = [](const QString& s) { return TPublicVar::StrToFloat(s); };
    try {
        db::Transaction t(Adocon);
        qint64 id = TPublicVar::getMaxID(Adocon, QStringLiteral("材料运杂费计算表"), QStringLiteral("ID"),
                                         QStringLiteral(" where project_code=? AND DE_NO=? AND XIAO_CODE=?"), {pc, de, xc});
        db::Statement ins = Adocon.prepare(QStringLiteral(
            "Insert Into 材料运杂费计算表(project_code,DE_NO,XIAO_CODE,ID,起迄地点,运输工具,单位运价,运距,装卸单价,装卸次数,"
            "其他费用,运价增加率,权重,ORDER_ID,计算公式,合计)  values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        for (const TCLyz& r : buf) {
            ins.bindAll({pc, de, xc, id, r.起迄地点, r.运输工具, num(r.单位运价), num(r.运距), num(r.装卸单价),
                         num(r.装卸次数), num(r.其他费用), num(r.运价增加率), num(r.权重), id, r.计算公式, num(r.合计)});
            ins.exec();
            ++id;
        }
        t.commit();
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(QStringLiteral("粘贴失败，未做任何更改：") + db::plainText(e));
        return false;
    }
    return true;
}
