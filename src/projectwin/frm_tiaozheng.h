#pragma once
// "调整": one arithmetic step for the quantities of many rows (operator, value, scope).

#include "form_base.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

class TFrmTiaozheng : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmTiaozheng(QWidget* parent = nullptr);
    // fangshi: "选中行", "当前行" or "所有行". The check box "清除公式后调整" shows only when
    // clear comes in true.
    static bool ShowForm(double& Val, QString& fuhao, QString& fangshi, bool& clear);
    QComboBox* Com符号 = nullptr;   // "操作符号"
    QLineEdit* Edt数值 = nullptr;   // "数    值"
    QRadioButton* Rb选中行 = nullptr;
    QRadioButton* Rb当前行 = nullptr;
    QRadioButton* Rb所有行 = nullptr;
    QCheckBox* Chk清除公式 = nullptr;
    // The value typed (empty 1); false when it is no number.
    bool value(double* v) const;
    void OkClick();
};
