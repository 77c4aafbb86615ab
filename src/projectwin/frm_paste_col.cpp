#include "frm_paste_col.h"

#include "modal_runner.h"
#include "picker_list.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

int& TFrmPasteCol::lastPastecol()
{
    static int col = 0;
    return col;
}

TFrmPasteCol::TFrmPasteCol(QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("选择"));
    auto* lay = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("选择"), this);
    auto* grid = new QGridLayout(group);
    RadioGroup = new QButtonGroup(this);
    const char* const items[] = {"编号", "名称", "综合单价", "量计算式", "工程量", "限单价", "单位", "备注"};
    for (int i = 0; i < 8; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(items[i]), group);
        RadioGroup->addButton(r, i);
        grid->addWidget(r, i / 4, i % 4);
    }
    if (QAbstractButton* b = RadioGroup->button(lastPastecol()))
        b->setChecked(true);
    lay->addWidget(group);
    Chk忽略定额行 = new QCheckBox(QStringLiteral("忽略定额行"), this);
    Chk忽略定额行->setChecked(true);
    lay->addWidget(Chk忽略定额行);
    AddOkCancel(this, lay, BtnOK, BtnCancel);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
}

bool TFrmPasteCol::ShowForm(int& col, bool& hulueDe)
{
    TFrmPasteCol f;
    if (ModalRunner::exec(&f) != QDialog::Accepted || f.RadioGroup->checkedId() < 0)
        return false;
    col = f.RadioGroup->checkedId();
    hulueDe = f.Chk忽略定额行->isChecked();
    lastPastecol() = col;
    return true;
}
