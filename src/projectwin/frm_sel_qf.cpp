#include "frm_sel_qf.h"

#include "fee_class_list.h"
#include "items_sql.h"
#include "modal_runner.h"
#include "picker_list.h"

#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

TFrmSelQf::TFrmSelQf(db::Connection& adocon, QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("选择取费"));
    auto* lay = new QVBoxLayout(this);
    TreeQF = MakePickList(this, QStringLiteral("TreeQF"), {{"费率编号", "费率编号", -1}, {"取费类别", "取费类别"}});
    TreeQF->view()->setSortingEnabled(false);
    TreeQF->view()->setMinimumSize(320, 300);
    lay->addWidget(TreeQF->view());
    AddOkCancel(this, lay, BtnOK, BtnCancel);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmSelQf::BtnOKClick);
    connect(TreeQF->view(), &QTreeView::doubleClicked, this, [this] { BtnOKClick(); });
    items::fillGrid(list(), calc::FeeClassList(adocon), true);
}

TTreeList& TFrmSelQf::list() const { return TreeQF->list(); }

void TFrmSelQf::BtnOKClick()
{
    if (list().focused())
        accept();
}

bool TFrmSelQf::Showform(db::Connection& adocon, QString& qf_no, QString& qf_name)
{
    TFrmSelQf f(adocon);
    if (ModalRunner::exec(&f) != QDialog::Accepted)
        return false;
    const TTreeNode* n = f.list().focused();
    if (!n)
        return false;
    qf_no = n->text(QStringLiteral("费率编号"));
    qf_name = n->text(QStringLiteral("取费类别"));
    return true;
}
