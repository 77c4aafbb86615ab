#pragma once
// Name and unit input "请输入": the name is required, the unit may be empty; both trimmed.

#include "form_base.h"

class QLineEdit;
class QPushButton;

class TFrmInputNameUnit : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmInputNameUnit(QWidget* parent = nullptr);
    static bool ShowForm(QString& name, QString& unit);

    QLineEdit* Edt名称;
    QLineEdit* Edt单位;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;

    void BtnOKClick();
};
