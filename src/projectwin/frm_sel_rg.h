#pragma once
// "选择人工": one labour resource of the project.

#include "db/database.h"
#include "form_base.h"

class QPushButton;
class TItemTreeBinding;
class TTreeList;

class TFrmSelRG : public TFormDBBase {
    Q_OBJECT
public:
    TFrmSelRG(db::Connection& conn, const QString& project_code, QWidget* parent = nullptr);
    // The focused labour's keys, number, name, unit and price as text when confirmed.
    static bool ShowForm(db::Connection& conn, const QString& project_code, QString& de_no, QString& xiao_code,
                         QString& item_no, QString& item_name, QString& funit, QString& YSJ);

    TItemTreeBinding* TreeRG;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    TTreeList& list() const;
    void BtnOKClick();  // confirms with a focused row
};
