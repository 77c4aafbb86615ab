#include "frm_sel_imreport_o.h"

bool TFrmSelImreportO::ShowForm(const QString& Path)
{
    TFrmSelImreportO f(Path);
    bool q = false, s = false;
    return run(f, q, s, nullptr);
}
