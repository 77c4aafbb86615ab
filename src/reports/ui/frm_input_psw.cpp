#include "frm_input_psw.h"

#include "modal_runner.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmInputPsw::TFrmInputPsw(QWidget* parent) : TFormDBBase(parent)
{
    setObjectName(QStringLiteral("FrmInputPsw"));
    setWindowTitle(QStringLiteral("请输入"));
    auto* lay = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("管理员密码"));
    auto* g = new QVBoxLayout(group);
    Edit1 = new QLineEdit;
    Edit1->setEchoMode(QLineEdit::Password);
    g->addWidget(Edit1);
    lay->addWidget(group);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOK = new QPushButton(QStringLiteral("确定"));
    BtnCancel = new QPushButton(QStringLiteral("取消"));
    BtnOK->setDefault(true);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    lay->addLayout(buttons);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TFrmInputPsw::showform(const QString& cap, QString& instr)
{
    Q_UNUSED(cap);
    TFrmInputPsw f;
    if (ModalRunner::exec(&f) != QDialog::Accepted)
        return false;
    instr = f.Edit1->text();
    return true;
}
