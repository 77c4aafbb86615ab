#include "frm_input_name_unit.h"

#include "modal_runner.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmInputNameUnit::TFrmInputNameUnit(QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("请输入"));
    auto* group = new QGroupBox(QStringLiteral("输入"), this);
    Edt名称 = new QLineEdit(group);
    Edt单位 = new QLineEdit(group);
    Edt名称->setMinimumWidth(260);
    auto* fl = new QFormLayout(group);
    fl->addRow(QStringLiteral("名称"), Edt名称);
    fl->addRow(QStringLiteral("单位"), Edt单位);
    BtnOK = new QPushButton(QStringLiteral("确定"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    auto* bl = new QHBoxLayout;
    bl->addStretch();
    bl->addWidget(BtnOK);
    bl->addWidget(BtnCancel);
    auto* l = new QVBoxLayout(this);
    l->addWidget(group);
    l->addLayout(bl);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmInputNameUnit::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmInputNameUnit::BtnOKClick()
{
    if (Edt名称->text().trimmed().isEmpty())
        return;
    accept();
}

bool TFrmInputNameUnit::ShowForm(QString& name, QString& unit)
{
    TFrmInputNameUnit f;
    if (ModalRunner::exec(&f) != QDialog::Accepted)
        return false;
    name = f.Edt名称->text().trimmed();
    unit = f.Edt单位->text().trimmed();
    return true;
}
