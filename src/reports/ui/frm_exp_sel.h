#pragma once
// Dialog "选择": which reports an output job takes (the current one or the ticked ones) and the
// project's page-number settings, which it shows and writes back on "确定".

#include "db/database.h"
#include "form_base.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TFrmExpSel : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmExpSel(QWidget* parent = nullptr);
    // Loads the settings, shows the dialog; on "确定" writes them, Sel := 0 (当前报表) or
    // 1 (勾选报表) and true. Cancel writes nothing.
    static bool ShowForm(db::Connection& Adocon, const QString& project_code, int& Sel);

    QRadioButton* Rad当前报表;
    QRadioButton* Rad勾选报表;
    QComboBox* ComYema;
    QCheckBox* Chk连续页码;
    QSpinBox* Edt开始页码;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
};
