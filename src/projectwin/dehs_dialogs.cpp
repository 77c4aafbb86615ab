#include "dehs_dialogs.h"

#include "dehs_hooks.h"
#include "frm_de_hs_cs.h"
#include "frm_sel_qf.h"

void InstallDeHsDialogs()
{
    dehs::THooks& h = dehs::Hooks();
    h.applyDialog = [](AryPSTA_DH_A& list, bool& hebingzengyun) { return TFrmDeHsCs::ShowForm(list, hebingzengyun); };
    h.editDialog = [](AryPSTA_DH_A& list, double& RGxs, double& ClXs, double& JXxs, double& DWXS, QString& 合并增运,
                      db::Connection& adocon, const QString& item_code, const QString& id) {
        return TFrmDeHsCs1::ShowForm(list, RGxs, ClXs, JXxs, DWXS, 合并增运, adocon, item_code, id);
    };
    h.feeClassDialog = [](db::Connection& adocon, QString& qf_no, QString& qf_name) {
        return TFrmSelQf::Showform(adocon, qf_no, qf_name);
    };
}
