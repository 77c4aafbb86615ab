#pragma once
// "代号选择": a row code (代号) from the list of the project type.

#include "form_base.h"

class QPushButton;
class TItemTreeBinding;

class TFrmDaihaoSel : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmDaihaoSel(const QString& Xmlx, QWidget* parent = nullptr);
    static bool ShowForm(const QString& Xmlx, QString& Fdaihao);

    TItemTreeBinding* Tree;
    QPushButton* BtnOK;  // "选择"
    QPushButton* BtnCancel;
    void BtnOKClick();
};
