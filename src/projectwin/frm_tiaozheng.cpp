#include "frm_tiaozheng.h"

#include "message_box.h"
#include "modal_runner.h"
#include "numfmt.h"
#include "picker_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFrmTiaozheng::TFrmTiaozheng(QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("调整"));
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    Com符号 = new QComboBox(this);
    Com符号->addItems({QStringLiteral("*"), QStringLiteral("/"), QStringLiteral("+"), QStringLiteral("-")});
    Edt数值 = new QLineEdit(QStringLiteral("1"), this);
    Edt数值->setAlignment(Qt::AlignRight);
    form->addRow(QStringLiteral("操作符号"), Com符号);
    form->addRow(QStringLiteral("数    值"), Edt数值);
    lay->addLayout(form);
    auto* box = new QGroupBox(QStringLiteral("调整范围"), this);
    auto* bl = new QVBoxLayout(box);
    Rb选中行 = new QRadioButton(QStringLiteral("选中行"), box);
    Rb当前行 = new QRadioButton(QStringLiteral("当前行"), box);
    Rb所有行 = new QRadioButton(QStringLiteral("所有行"), box);
    Rb选中行->setChecked(true);
    for (QRadioButton* r : {Rb选中行, Rb当前行, Rb所有行})
        bl->addWidget(r);
    lay->addWidget(box);
    Chk清除公式 = new QCheckBox(QStringLiteral("清除公式后调整"), this);
    Chk清除公式->setVisible(false);
    lay->addWidget(Chk清除公式);
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    AddOkCancel(this, lay, ok, cancel);
    connect(ok, &QPushButton::clicked, this, &TFrmTiaozheng::OkClick);
}

bool TFrmTiaozheng::value(double* v) const
{
    const QString t = Edt数值->text().trimmed();
    bool ok = true;
    *v = t.isEmpty() ? 1 : numfmt::TextToFloat(t, &ok);
    return ok;
}

void TFrmTiaozheng::OkClick()
{
    double v = 0;
    if (!value(&v)) {
        TMessageBox::ShowMessage(QStringLiteral("数值不是有效的数字"));
        return;
    }
    if (Com符号->currentText() == QLatin1String("/") && v == 0) {
        TMessageBox::ShowMessage(QStringLiteral("被除数不能是0 "));
        return;
    }
    accept();
}

bool TFrmTiaozheng::ShowForm(double& Val, QString& fuhao, QString& fangshi, bool& clear)
{
    TFrmTiaozheng f;
    f.Chk清除公式->setVisible(clear);
    if (ModalRunner::exec(&f) != QDialog::Accepted)
        return false;
    f.value(&Val);
    fuhao = f.Com符号->currentText();
    fangshi = f.Rb当前行->isChecked() ? QStringLiteral("当前行")
                                      : f.Rb所有行->isChecked() ? QStringLiteral("所有行") : QStringLiteral("选中行");
    clear = f.Chk清除公式->isChecked();
    return true;
}
