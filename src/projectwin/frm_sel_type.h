#pragma once
// "选择": a material or a mix.

#include "form_base.h"

class QPushButton;
class QRadioButton;

class TFrmSelType : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmSelType(QWidget* parent = nullptr);
    // Fxiao_type: "CL" or "HNT" when confirmed.
    static bool ShowForm(QString& Fxiao_type);

    QRadioButton* Rad材料;  // "选择材料", chosen at start
    QRadioButton* Rad混凝土;  // "选择混凝土"
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    QString chosenType() const;
};
