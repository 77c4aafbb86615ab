#include "frm_sel_jx13.h"

#include "items_sql.h"
#include "main_rcj.h"
#include "modal_runner.h"
#include "picker_list.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

TFrmSelJX13::TFrmSelJX13(db::Connection& conn, const QString& project_code, QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("选择"));
    auto* lay = new QVBoxLayout(this);
    TreeJSX = MakePickList(this, QStringLiteral("TreeJSX"),
                           {{"project_code", nullptr}, {"de_no", nullptr}, {"xiao_code", nullptr}, {"xiao_type", nullptr},
                            {"ORDER_ID", nullptr}, {"编号", "编号"}, {"名称", "名称"}, {"单位", "单位"},
                            {"预算价", "系数", 6}, {"LEIBIE", "类别"}});
    TreeJSX->view()->setMinimumSize(420, 320);
    lay->addWidget(TreeJSX->view());
    AddOkCancel(this, lay, BtnOK, BtnCancel);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmSelJX13::BtnOKClick);
    connect(TreeJSX->view(), &QTreeView::doubleClicked, this, [this] { BtnOKClick(); });
    items::fillGrid(list(), TMainRCj::AddTreeJSX(conn, project_code), true);
}

TTreeList& TFrmSelJX13::list() const { return TreeJSX->list(); }

void TFrmSelJX13::BtnOKClick()
{
    if (list().focused())
        accept();
}

bool TFrmSelJX13::ShowForm(db::Connection& conn, const QString& project_code, QString& de_no, QString& xiao_code,
                           QString& item_no, QString& item_name, QString& funit)
{
    TFrmSelJX13 f(conn, project_code);
    if (ModalRunner::exec(&f) != QDialog::Accepted)
        return false;
    const TTreeNode* n = f.list().focused();
    if (!n)
        return false;
    de_no = n->text(QStringLiteral("de_no"));
    xiao_code = n->text(QStringLiteral("xiao_code"));
    item_no = n->text(QStringLiteral("编号"));
    item_name = n->text(QStringLiteral("名称"));
    funit = n->text(QStringLiteral("单位"));
    return true;
}
