#include "frm_taoyong_type.h"

#include "modal_runner.h"
#include "picker_list.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFrmTaoyongType::TFrmTaoyongType(QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("选择"));
    auto* lay = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("已经套定额清单处理方式"), this);
    auto* bl = new QVBoxLayout(box);
    Skip = new QRadioButton(QStringLiteral("跳   过"), box);
    Replace = new QRadioButton(QStringLiteral("删除定额重新套用"), box);
    Skip->setChecked(true);
    bl->addWidget(Skip);
    bl->addWidget(Replace);
    lay->addWidget(box);
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    AddOkCancel(this, lay, ok, cancel);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

bool TFrmTaoyongType::ShowForm(int& Ftype1)
{
    TFrmTaoyongType f;
    if (ModalRunner::exec(&f) != QDialog::Accepted)
        return false;
    Ftype1 = f.Replace->isChecked() ? 1 : 0;
    return true;
}
