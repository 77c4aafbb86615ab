#pragma once
// The new-project dialog "新建项目": number, name, type and main quota library of a new project.
// It stays open until the choices can make a project: a name that can name its file, a type,
// a fee-rate file and library that can be read, and no file in the way that the user does not
// want replaced or that a window has open.

#include "ui/form_base.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

class TFrmNewProject : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmNewProject(QWidget* parent = nullptr);
    // True on "确定": the number, the name (as typed), the type caption, the quota book number
    // and the library file name.
    static bool ShowForm(QString& Bh, QString& Mc, QString& XMlx, QString& Mde_no, QString& Mde_name);

    // The type captions, in the order of the radio group.
    static const QStringList& Types();
    // The chosen type caption, empty when none.
    QString TypeText() const;
    void SetType(int index);  // as a click on the radio button
    QString LibraryFile() const;  // "主定额" + ".mdb"
    QString BookNo() const;       // "316" for the estimate library, otherwise "318"
    QString ProjectPath() const;

    void BtnOKClick();

    QLineEdit* EdtXMBH;
    QLineEdit* EdtXMMC;
    QGroupBox* cxRadioGroup1;
    QButtonGroup* TypeButtons;
    QComboBox* comde;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;

private:
    void TypeChanged(int index);
};
