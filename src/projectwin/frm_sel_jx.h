#pragma once
// "选择机械": machines of the main quota library (copied into the project with their
// composition) and of the project, gathered in a selection list.

#include "db/database.h"
#include "form_base.h"
#include "rcj.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TItemTreeBinding;
class TTreeList;
class TTreeNode;

class TFrmSelJX : public TFormDBBase {
    Q_OBJECT
public:
    TFrmSelJX(db::Connection& ADoCon, const QString& Project_code, const QString& MDe_name, const QString& findtxt,
              QWidget* parent = nullptr);
    // Copies the library machines of the selection list into the project and appends one
    // record per selection row, top to bottom, when confirmed.
    static bool ShowForm(db::Connection& ADoCon, const QString& Project_code, const QString& MDe_name, AryPRCJ& SelJx,
                         const QString& findtxt);
    // Copies library machines with their composition (TMainRCj::ExecDeJxtoPro).
    static void ExecDeJxtoPro(db::Connection& DeCon, db::Connection& Procon, const QString& Project_code,
                              const QString& de_no, const QString& Jxxiao_codes);

    QTabWidget* PageJX;
    QWidget* Tab定额;  // "定额机械"
    QWidget* Tab项目;  // "项目机械"
    QLineEdit* EdtFind;
    QPushButton* BtnFind;  // "查找"
    QCheckBox* CheckAll;   // "全选"
    TItemTreeBinding* TreeDEJX;
    TItemTreeBinding* TreeGCJX;
    QPushButton* BtnMove;  // "=》"
    TItemTreeBinding* TreeSELJX;  // LY: "定额" or "工程"
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    db::Connection AdoDeCon;

    TTreeList& selection() const;
    void Search();
    void CheckAllClick();
    void MoveTicked();               // the ticked rows of the active tab's list
    void MoveRow(TTreeNode* n, bool library);  // a double-click on a row of either list
    void SelectionDoubleClick(TTreeNode* n);
    void BtnOKClick();
    // Copies the library rows and returns the records (called once the dialog is confirmed).
    AryPRCJ TakeSelection();

private:
    db::Connection& m_conn;
    QString m_pc;
};
