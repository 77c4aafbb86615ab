#pragma once
// "选择取费": a fee class of the project's fee table.

#include "db/database.h"
#include "form_base.h"

class QPushButton;
class TItemTreeBinding;

class TFrmSelQf : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmSelQf(db::Connection& adocon, QWidget* parent = nullptr);
    // The chosen 费率编号 and 取费类别; false (variables unchanged) when cancelled.
    static bool Showform(db::Connection& adocon, QString& qf_no, QString& qf_name);

    TItemTreeBinding* TreeQF;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    // "确定" and the double click: closes with success only when a row is focused.
    void BtnOKClick();
};
