/*
 * Declares a modal information dialog: ShowForm creates and runs it, and eventFilter closes it on
 * a double click on Image1.
 */
#pragma once
// The about box "关于".

#include "ui/form_base.h"

class QLabel;

class TFrmguanyu : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmguanyu(QWidget* parent = nullptr);
    static void ShowForm();

    QLabel* Image1;
    QLabel* LblTitle;
    QLabel* LblVer;
    QLabel* LblCompany;
    QLabel* LblWarning;
    QLabel* LblPhone;
    QLabel* LblHomepage;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
};
