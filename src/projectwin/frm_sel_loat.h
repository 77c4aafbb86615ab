#pragma once
// "选择": apply a quota again or locate it in the quota library.

#include "form_base.h"

class QPushButton;

class TFrmSelLoat : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmSelLoat(QWidget* parent = nullptr);
    // Cat: "重套" or "定位" when confirmed. The dialog opens at the mouse position.
    static bool Showform(QString& Cat);

    QString FCat;
    QPushButton* Btn重套;  // "重套定额"
    QPushButton* Btn定位;  // "定位定额"
    QPushButton* BtnCancel;
};
