#include "frm_exp_sel.h"

#include "modal_runner.h"
#include "report_commands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

TFrmExpSel::TFrmExpSel(QWidget* parent) : TFormDBBase(parent)
{
    setObjectName(QStringLiteral("FrmExpSel"));
    setWindowTitle(QStringLiteral("选择"));
    auto* lay = new QVBoxLayout(this);
    auto* RadioGroup1 = new QGroupBox(QStringLiteral("输出选择"));
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto* radios = new QHBoxLayout(RadioGroup1);
    Rad当前报表 = new QRadioButton(QStringLiteral("当前报表"));
    Rad勾选报表 = new QRadioButton(QStringLiteral("勾选报表"));
    Rad勾选报表->setChecked(true);
    radios->addWidget(Rad当前报表);
    radios->addWidget(Rad勾选报表);
    lay->addWidget(RadioGroup1);

    // The page numbers are shown here: they decide how the job is numbered.
    auto* numbers = new QGridLayout;
    ComYema = new QComboBox;
    ComYema->setObjectName(QStringLiteral("ComYema"));
    ComYema->setEditable(true);
    ComYema->addItems({QStringLiteral("无"), QStringLiteral("当前页"), QStringLiteral("-当前页-"),
                       QStringLiteral("第*页/共&页"), QStringLiteral("第*页 共&页")});
    Chk连续页码 = new QCheckBox(QStringLiteral("连续页码"));
    Edt开始页码 = new QSpinBox;
    Edt开始页码->setRange(1, 9999);
    Edt开始页码->setValue(1);
    Edt开始页码->setAlignment(Qt::AlignRight);
    numbers->addWidget(new QLabel(QStringLiteral("页码设置")), 0, 0);
    numbers->addWidget(ComYema, 0, 1);
    numbers->addWidget(new QLabel(QStringLiteral("开始页码")), 1, 0);
    numbers->addWidget(Edt开始页码, 1, 1);
    numbers->addWidget(Chk连续页码, 2, 1);
    lay->addLayout(numbers);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn1 = new QPushButton(QStringLiteral("确定"));
    BitBtn2 = new QPushButton(QStringLiteral("取消"));
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    lay->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

bool TFrmExpSel::ShowForm(db::Connection& Adocon, const QString& project_code, int& Sel)
{
    TFrmExpSel f;
    const TExpSelSettings s = TExpSelData::Load(Adocon, project_code);
    f.Edt开始页码->setValue(s.开始页码);
    f.ComYema->setCurrentText(s.页码设置);
    f.Chk连续页码->setChecked(s.连续页码);
    if (ModalRunner::exec(&f) != QDialog::Accepted)
        return false;
    TExpSelSettings out;
    out.开始页码 = f.Edt开始页码->value();
    out.页码设置 = f.ComYema->currentText();
    out.连续页码 = f.Chk连续页码->isChecked();
    if (!TExpSelData::Save(Adocon, project_code, out))
        return false;
    Sel = f.Rad当前报表->isChecked() ? 0 : 1;
    return true;
}
