#pragma once
// One-line text input "请输入": returns the typed text trimmed; an empty text is refused.

#include "form_base.h"

class QLineEdit;
class QPushButton;

class TFrminputtext : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrminputtext(QWidget* parent = nullptr);
    // text: in the proposed text, out the typed text (trimmed) when confirmed.
    static bool showform(QString& text);

    QLineEdit* Edit1;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;

    void BtnOKClick();
};
