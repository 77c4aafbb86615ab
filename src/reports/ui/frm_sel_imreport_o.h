#pragma once
// Picker of the older packages (".glreport"): the same picker without option boxes, whose ticks
// do not pass to the descendants.

#include "frm_sel_imreport.h"

class TFrmSelImreportO : public TFrmSelImreport {
    Q_OBJECT
public:
    explicit TFrmSelImreportO(const QString& Path, QWidget* parent = nullptr) : TFrmSelImreport(Path, true, parent) {}
    static bool ShowForm(const QString& Path);
};
