#pragma once
// "补充材料": a supplementary material typed by the user, stored in the project's catalogue.

#include "db/database.h"
#include "form_base.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class TFrmBCCL : public TFormDBBase {
    Q_OBJECT
public:
    TFrmBCCL(db::Connection& conn, const QString& project_code, bool tishi, QWidget* parent = nullptr);
    // With tishi a material of the same name, unit and 型号规格 is refused; without it
    // that material is returned (nothing inserted). Otherwise the new material is inserted and
    // returned; false when it could not be stored.
    static bool ShowForm(db::Connection& conn, const QString& project_code, QString& de_no, QString& xiao_code,
                         QString& item_no, QString& item_name, QString& funit, QString& XHGG, double& YSJ,
                         bool tishi);

    QLineEdit* EdtBH;
    QLineEdit* EdtMC;
    QLineEdit* EdtXHGG;
    QComboBox* ComDanwei;
    QLineEdit* EdtYSJ;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    void BtnOKClick();

private:
    db::Connection& m_conn;
    QString m_pc;
    bool m_tishi;
};
