#pragma once
// "项目属性": the project's places, bill total mode, rates, other-fee indicators, price-limit
// ratios and management-fee method.

#include "db/database.h"
#include "form_base.h"
#include "project_properties.h"

class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QTabWidget;
class TPropertyGrid;

class TFrmProjectproperties : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmProjectproperties(db::Connection& adoocn, QWidget* parent = nullptr);
    // True when confirmed with "确定" and saved; a failed save is shown and gives false.
    static bool showform(db::Connection& adoocn, const QString& Ffile);

    void LoadValues();
    TProjectPropertyValues values() const;
    void BtnDefaultClick();   // 恢复默认值
    void WinterButtonClick(); // "…" of 冬季施工增工率
    void RainButtonClick();   // "…" of 雨季施工增工率
    // 确定: saves and closes; a value that cannot be saved is shown and the dialog stays open
    // with what the estimator entered.
    void BtnOKClick();

    QTabWidget* Pages;
    QComboBox *comqd1, *comqd2, *comqd3, *comde1, *comde2, *comde3, *comglj1, *comglj2, *comfl, *Com总造价;
    QDoubleSpinBox *Edt限价提示比例1, *Edt限价提示比例2;
    QComboBox* comhjcalsfs;
    QDoubleSpinBox *Edtlr, *Edtsj, *Edtscjj;
    QComboBox* Com建管费累进办法;
    QDoubleSpinBox *Edt建管费累进系数, *Edt年造价上涨率, *Edt上涨计费年限;
    QComboBox* Com反算分部单价;
    TPropertyGrid* GridOther;  // 其他取费 rows, named by their columns
    QPushButton *BtnDefault, *BtnOK, *BtnCancel;

private:
    db::Connection& m_con;
    double m_机械不变费用系数 = 0;
    bool m_saved = false;
};
