#include "frm_sel_qf.h"

#include "bill_dialog_data.h"
#include "modal_runner.h"
#include "picker_list.h"

#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

TFrmSelQf::TFrmSelQf(db::Connection& adocon, QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("选择取费"));
    resize(360, 420);
    auto* lay = new QVBoxLayout(this);
    TreeQF = MakePickList(this, QStringLiteral("TreeQF"), {{"费率编号", "费率编号"}, {"取费类别", "取费类别"}});
    lay->addWidget(TreeQF->view());
    AddOkCancel(this, lay, BtnOK, BtnCancel);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmSelQf::BtnOKClick);
    connect(TreeQF->view(), &QTreeView::doubleClicked, this, [this] { BtnOKClick(); });

    TTreeList& l = TreeQF->list();
    TTreeUpdate update(l);
    for (const auto& [no, name] : BillDialogData::FeeClasses(adocon)) {
        TTreeNode* n = l.add();
        n->setText(QStringLiteral("费率编号"), no);
        n->setText(QStringLiteral("取费类别"), name);
    }
}

void TFrmSelQf::BtnOKClick()
{
    if (TreeQF->list().focused())
        accept();
}

bool TFrmSelQf::Showform(db::Connection& adocon, QString& qf_no, QString& qf_name)
{
    TFrmSelQf f(adocon);
    if (ModalRunner::exec(&f) != QDialog::Accepted)
        return false;
    TTreeNode* n = f.TreeQF->list().focused();
    if (!n)
        return false;
    qf_no = n->text(QStringLiteral("费率编号"));
    qf_name = n->text(QStringLiteral("取费类别"));
    return true;
}
