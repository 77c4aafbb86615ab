#pragma once
// "选择文件": picks a fee-rate library (kind "GFL") or a road-fee table (kind "CCYLF") from the
// data folder.

#include "form_base.h"

class QTreeWidget;
class QPushButton;

class TFrmSelQfFile : public TFormDBBase {
    Q_OBJECT
public:
    TFrmSelQfFile(const QString& fir, QWidget* parent = nullptr);
    // Fpath: the full path of the chosen file when confirmed.
    static bool ShowForm(QString& Fpath, const QString& fir);

    QTreeWidget* TreeFile;  // column 文件名称, hidden full path
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    void BtnOKClick();
    QString chosenPath() const;
};
