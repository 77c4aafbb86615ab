#pragma once
// Dialog "报表设置": the project's margins for portrait and landscape reports, the road-section
// option, the page-number settings, and the Excel export options of this computer.

#include "db/database.h"
#include "form_base.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;

class TFrmReportSet_SLSD : public TFormDBBase {
    Q_OBJECT
public:
    TFrmReportSet_SLSD(db::Connection& conn, const QString& project_code, QWidget* parent = nullptr);
    // Loads the project's settings, shows the dialog; "确定" saves and returns true.
    static bool Showform(db::Connection& conn, const QString& project_code);

    QDoubleSpinBox *edt纵_左, *edt纵_右, *edt纵_上, *edt纵_下;
    QDoubleSpinBox *Edt横_左, *edt横_右, *Edt横_上, *Edt横_下;
    QComboBox* Com水平居中;
    QComboBox* ComYema;
    QCheckBox* Chk连续页码;
    QSpinBox* Edt开始页码;
    QCheckBox* Chk多路段;
    QCheckBox* ChkTxthanhuiche;
    QCheckBox* Chkm2shangbiao;
    QPushButton* BtnOK;
    QPushButton* BtnClose;
    QPushButton* BtnDefault;

    void Load();
    // Saves; false (shown) when the values were refused.
    bool Save();
    void BtnDefaultClick();

private:
    db::Connection& m_conn;
    QString m_code;
};
