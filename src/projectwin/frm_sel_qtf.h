#pragma once
// "选择" (other costs): the project's other costs, then those of the main quota library that
// the project lacks. A library row picked is copied into the project.

#include "db/database.h"
#include "form_base.h"

class QPushButton;
class TItemTreeBinding;
class TTreeList;

class TFrmSelQtf : public TFormDBBase {
    Q_OBJECT
public:
    TFrmSelQtf(db::Connection& conn, const QString& project_code, const QString& Mde_name, QWidget* parent = nullptr);
    static bool ShowForm(db::Connection& conn, const QString& project_code, const QString& Mde_name, QString& de_no,
                         QString& xiao_code, QString& Funit);

    TItemTreeBinding* TreeSELQT;  // LY: "工程" for the project's rows, "定额" for the library's
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    db::Connection AdoDeCon;      // the library copy (closed without the file)
    TTreeList& list() const;
    void BtnOKClick();  // confirms with a focused row
};
