#pragma once
// "选择定额": picks a quota library of the data folder. The file is only checked, never
// changed: whoever loads it upgrades the loaded copy.

#include "form_base.h"

class QTreeWidget;
class QPushButton;

class TFrmSelDE : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmSelDE(QWidget* parent = nullptr);
    // de_type (the kind of library the caller wants) and All do not narrow the list. Fpath: the
    // full path of the chosen library when confirmed.
    static bool ShowForm(const QString& de_type, QString& Fpath, bool All);

    QTreeWidget* Tree;  // column 定额名称 (TreeDe_name), hidden full path (TreeDe_path)
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    // "确定" and a double-click: closes with OK when a row is focused and the file is a usable
    // library; a file that is not is named in a message and the dialog stays open.
    void BtnOKClick();
    QString chosenPath() const;
};
