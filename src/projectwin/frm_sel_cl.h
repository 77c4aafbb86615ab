#pragma once
// "添加材料": the project's materials on the left, the selection list on the right; the
// selection list is what the caller receives.

#include "db/database.h"
#include "form_base.h"
#include "rcj.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class TItemTreeBinding;
class TTreeList;
class TTreeNode;

class TFrmSelCl : public TFormDBBase {
    Q_OBJECT
public:
    TFrmSelCl(db::Connection& conn, const QString& project_code, QWidget* parent = nullptr);
    // Appends one record per row of the selection list, top to bottom, when confirmed.
    static bool ShowForm(db::Connection& conn, const QString& project_code, AryPRCJ& SelCL);

    QLineEdit* EdtFindCl;
    QCheckBox* CheckBox2;  // "只显示定额用到的"
    QPushButton* BtnFind;
    TItemTreeBinding* TreeCL;
    QPushButton* BtnMove;  // "=》"
    TItemTreeBinding* TreeSCl;
    QPushButton* BtnBCCL;  // "补充材料"
    QPushButton* BtnOK;
    QPushButton* BtnCancel;

    TTreeList& left() const;
    TTreeList& selection() const;
    void Search();
    void MoveTicked();                    // "=》"
    void LeftDoubleClick(TTreeNode* n);   // tick the row and move the ticked rows
    void SelectionDoubleClick(TTreeNode* n);  // asks, then removes the row
    void BtnBCCLClick();
    void BtnOKClick();
    AryPRCJ picked() const;  // the selection list as records

private:
    db::Connection& m_conn;
    QString m_pc;
};
