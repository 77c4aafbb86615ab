#pragma once
// "选择清单范本": picks a bill template ("*.qd") of the data folder.

#include "form_base.h"

class QPushButton;
class QTreeWidget;

class TFrmSelZC : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmSelZC(QWidget* parent = nullptr);
    // Fpath: the full path of the focused template when confirmed.
    static bool ShowForm(QString& Fpath);

    QTreeWidget* TreeQFflie;  // 文件名称, hidden full path
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    void BtnOKClick();
    QString chosenPath() const;
};
