#include "frm_daihao_sel.h"

#include "bill_dialog_data.h"
#include "modal_runner.h"
#include "picker_list.h"

#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

TFrmDaihaoSel::TFrmDaihaoSel(const QString& Xmlx, QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("代号选择"));
    resize(380, 380);
    auto* lay = new QVBoxLayout(this);
    Tree = MakePickList(this, QStringLiteral("Tree"), {{"代号", "代号"}, {"描述", "描述"}});
    lay->addWidget(Tree->view());
    AddOkCancel(this, lay, BtnOK, BtnCancel);
    BtnOK->setText(QStringLiteral("选择"));
    connect(BtnOK, &QPushButton::clicked, this, &TFrmDaihaoSel::BtnOKClick);
    connect(Tree->view(), &QTreeView::doubleClicked, this, [this] { BtnOKClick(); });
    TTreeList& l = Tree->list();
    TTreeUpdate update(l);
    for (const auto& [code, caption] : BillDialogData::Daihaos(Xmlx)) {
        TTreeNode* n = l.add();
        n->setText(QStringLiteral("代号"), code);
        n->setText(QStringLiteral("描述"), caption);
    }
}

void TFrmDaihaoSel::BtnOKClick()
{
    if (Tree->list().focused())
        accept();
}

bool TFrmDaihaoSel::ShowForm(const QString& Xmlx, QString& Fdaihao)
{
    TFrmDaihaoSel f(Xmlx);
    if (ModalRunner::exec(&f) != QDialog::Accepted || !f.Tree->list().focused())
        return false;
    Fdaihao = f.Tree->list().focused()->text(QStringLiteral("代号"));
    return true;
}
