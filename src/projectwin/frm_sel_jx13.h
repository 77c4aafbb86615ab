#pragma once
// "选择": one machine-shift cost item of the project.

#include "db/database.h"
#include "form_base.h"

class QPushButton;
class TItemTreeBinding;
class TTreeList;

class TFrmSelJX13 : public TFormDBBase {
    Q_OBJECT
public:
    TFrmSelJX13(db::Connection& conn, const QString& project_code, QWidget* parent = nullptr);
    static bool ShowForm(db::Connection& conn, const QString& project_code, QString& de_no, QString& xiao_code,
                         QString& item_no, QString& item_name, QString& funit);

    TItemTreeBinding* TreeJSX;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    TTreeList& list() const;
    void BtnOKClick();  // confirms with a focused row
};
