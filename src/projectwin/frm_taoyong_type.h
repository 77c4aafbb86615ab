#pragma once
// "选择": what a batch reuse does with bills that already have quotas.

#include "form_base.h"

class QRadioButton;

class TFrmTaoyongType : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmTaoyongType(QWidget* parent = nullptr);
    // Ftype1: 0 "跳   过", 1 "删除定额重新套用".
    static bool ShowForm(int& Ftype1);
    QRadioButton* Skip = nullptr;
    QRadioButton* Replace = nullptr;
};
