#include "frm_sel_type.h"

#include "modal_runner.h"
#include "picker_list.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFrmSelType::TFrmSelType(QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("选择"));
    auto* lay = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("类型"), this);
    auto* glay = new QVBoxLayout(group);
    Rad材料 = new QRadioButton(QStringLiteral("选择材料"), group);
    Rad混凝土 = new QRadioButton(QStringLiteral("选择混凝土"), group);
    Rad材料->setChecked(true);
    glay->addWidget(Rad材料);
    glay->addWidget(Rad混凝土);
    lay->addWidget(group);
    AddOkCancel(this, lay, BtnOK, BtnCancel);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
}

QString TFrmSelType::chosenType() const
{
    return Rad混凝土->isChecked() ? QStringLiteral("HNT") : QStringLiteral("CL");
}

bool TFrmSelType::ShowForm(QString& Fxiao_type)
{
    TFrmSelType f;
    if (ModalRunner::exec(&f) != QDialog::Accepted)
        return false;
    Fxiao_type = f.chosenType();
    return true;
}
