#pragma once
// Dialog "请输入": the administrator password, typed hidden.

#include "form_base.h"

class QLineEdit;
class QPushButton;

class TFrmInputPsw : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmInputPsw(QWidget* parent = nullptr);
    // On "确定" instr := the typed text as typed, and true; otherwise instr stays.
    static bool showform(const QString& cap, QString& instr);

    QLineEdit* Edit1;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
};
