#pragma once
// "选择混凝土": a mix of the project, a mix of the main quota library (copied into the project
// as a new mix) or a ready-mixed concrete (a project material, made when missing).

#include "db/database.h"
#include "form_base.h"

#include <functional>

class QLineEdit;
class QPushButton;
class QTabWidget;
class TItemTreeBinding;
class TTreeList;
class TTreeNode;

class TFrmSelHNT : public TFormDBBase {
    Q_OBJECT
public:
    TFrmSelHNT(db::Connection& adocon, const QString& FMDe_name, const QString& project_code, bool GcVis, bool DeVis,
               bool SpVis, QWidget* parent = nullptr);
    // GcVis, DeVis, SpVis show the tabs "项目混凝土", "定额混凝土", "商品混凝土".
    static bool Showform(db::Connection& adocon, const QString& FMDe_name, const QString& project_code,
                         QString& de_no, QString& xiao_code, QString& xiao_type, bool GcVis, bool DeVis, bool SpVis);
    // Copies one library mix as a new project mix (TMainRCj::DeHNTTopro).
    static bool DeHNTTopro(db::Connection& AdoDeCon, db::Connection& Fadocon, const QString& Fproject_code,
                           const QString& Jp_no, QString& Result);
    // The quota-library chooser behind "打开" (file name of the chosen library): the library
    // picker "选择定额"; tests put their own answer here. Without one the button is hidden.
    static std::function<bool(QString& fileName)> ChooseLibrary;

    QTabWidget* PageHNT;
    QWidget* Tab项目;
    QWidget* Tab定额;
    QWidget* Tab商品;
    TItemTreeBinding* TreeHNT;
    QLineEdit* EdtDe_name;
    QPushButton* BtnOpen;  // "打开"
    TItemTreeBinding* TreeHntCat;
    TItemTreeBinding* TreeDEHNT;
    TItemTreeBinding* TreeDeHntItem;
    TItemTreeBinding* TreeSp;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    db::Connection AdoDeCon;

    // Reloads the library copy from sysdata/定额/fileName and rebuilds the class tree.
    void OpenLibrary(const QString& fileName);
    void BuildClassTree();
    void BtnOKClick();
    QString resultDeNo, resultXiaoCode, resultType;

private:
    void ClassFocused(TTreeNode* n);
    void MixFocused(TTreeNode* n);
    db::Connection& m_conn;
    QString m_pc;
};
