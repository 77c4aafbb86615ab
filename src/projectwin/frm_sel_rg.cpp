#include "frm_sel_rg.h"

#include "items_sql.h"
#include "main_rcj.h"
#include "modal_runner.h"
#include "picker_list.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

TFrmSelRG::TFrmSelRG(db::Connection& conn, const QString& project_code, QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("选择人工"));
    auto* lay = new QVBoxLayout(this);
    TreeRG = MakePickList(this, QStringLiteral("TreeRG"),
                          {{"PROJECT_CODE", nullptr}, {"DE_NO", nullptr}, {"XIAO_CODE", nullptr}, {"XIAO_TYPE", nullptr},
                           {"ORDER_ID", nullptr}, {"编号", "编号"}, {"名称", "名称"}, {"单位", "单位"},
                           {"预算价", "预算价", 2}, {"消耗量", nullptr}, {"备注", nullptr}});
    TreeRG->view()->setMinimumSize(420, 320);
    lay->addWidget(TreeRG->view());
    AddOkCancel(this, lay, BtnOK, BtnCancel);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmSelRG::BtnOKClick);
    connect(TreeRG->view(), &QTreeView::doubleClicked, this, [this] { BtnOKClick(); });
    items::fillGrid(list(), TMainRCj::AddTreeRG(conn, project_code, false), true);
}

TTreeList& TFrmSelRG::list() const { return TreeRG->list(); }

void TFrmSelRG::BtnOKClick()
{
    if (list().focused())
        accept();
}

bool TFrmSelRG::ShowForm(db::Connection& conn, const QString& project_code, QString& de_no, QString& xiao_code,
                         QString& item_no, QString& item_name, QString& funit, QString& YSJ)
{
    TFrmSelRG f(conn, project_code);
    if (ModalRunner::exec(&f) != QDialog::Accepted)
        return false;
    const TTreeNode* n = f.list().focused();
    if (!n)
        return false;
    de_no = n->text(QStringLiteral("DE_NO"));
    xiao_code = n->text(QStringLiteral("XIAO_CODE"));
    item_no = n->text(QStringLiteral("编号"));
    item_name = n->text(QStringLiteral("名称"));
    funit = n->text(QStringLiteral("单位"));
    YSJ = n->text(QStringLiteral("预算价"));
    return true;
}
