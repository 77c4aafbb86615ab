#pragma once
// "选择取费": one fee class (费率编号 with its 取费类别) of the project's fee table.

#include "db/database.h"
#include "form_base.h"

class QPushButton;
class TItemTreeBinding;
class TTreeList;

class TFrmSelQf : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmSelQf(db::Connection& adocon, QWidget* parent = nullptr);
    // The focused row's number and class when confirmed; the variables stay as they are otherwise.
    static bool Showform(db::Connection& adocon, QString& qf_no, QString& qf_name);

    TItemTreeBinding* TreeQF;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    TTreeList& list() const;
    void BtnOKClick();  // confirms with a focused row
};
