#include "frm_inputtext.h"

#include "modal_runner.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrminputtext::TFrminputtext(QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("请输入"));
    auto* group = new QGroupBox(QStringLiteral("Please input"), this);
    Edit1 = new QLineEdit(group);
    Edit1->setMinimumWidth(300);
    auto* gl = new QVBoxLayout(group);
    gl->addWidget(Edit1);
    BtnOK = new QPushButton(QStringLiteral("确定"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    BtnOK->setAutoDefault(false);
    BtnCancel->setAutoDefault(false);
    auto* bl = new QHBoxLayout;
    bl->addStretch();
    bl->addWidget(BtnOK);
    bl->addWidget(BtnCancel);
    auto* l = new QVBoxLayout(this);
    l->addWidget(group);
    l->addLayout(bl);
    connect(BtnOK, &QPushButton::clicked, this, &TFrminputtext::BtnOKClick);
    connect(Edit1, &QLineEdit::returnPressed, this, &TFrminputtext::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrminputtext::BtnOKClick()
{
    if (Edit1->text().trimmed().isEmpty())
        return;
    accept();
}

bool TFrminputtext::showform(QString& text)
{
    TFrminputtext f;
    f.Edit1->setText(text);
    if (ModalRunner::exec(&f) != QDialog::Accepted)
        return false;
    text = f.Edit1->text().trimmed();
    return true;
}
