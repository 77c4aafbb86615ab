#include "frm_edit_gf.h"

#include "fee_library.h"
#include "modal_runner.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TFrmEditGF::TFrmEditGF(QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("编辑规费"));
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const char* captions[5] = {"养老保险", "失业保险", "医疗保险", "住房公积金", "工伤保险"};
    for (int i = 0; i < 5; ++i) {
        auto* e = new QDoubleSpinBox(this);
        e->setObjectName(QString::fromUtf8(captions[i]));
        e->setDecimals(4);
        e->setRange(-1e6, 1e6);
        e->setButtonSymbols(QAbstractSpinBox::NoButtons);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setMinimumWidth(120);
        form->addRow(QString::fromUtf8(captions[i]), e);
        Edits[size_t(i)] = e;
    }
    lay->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOK = new QPushButton(QStringLiteral("确定"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    lay->addLayout(buttons);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::array<double, 5> TFrmEditGF::values() const
{
    std::array<double, 5> v{};
    for (int i = 0; i < 5; ++i)
        v[size_t(i)] = Edits[size_t(i)]->value();
    return v;
}

void TFrmEditGF::setValues(const std::array<double, 5>& v)
{
    for (int i = 0; i < 5; ++i)
        Edits[size_t(i)]->setValue(v[size_t(i)]);
}

bool TFrmEditGF::ShowForm(const QString& diqu, const QString& feilv, db::Connection& ADocon)
{
    if (!ADocon.isOpen())
        return false;
    TFrmEditGF f;
    f.setValues(TFeeLibrary::Guifei(ADocon, diqu, feilv));
    if (ModalRunner::exec(&f) != QDialog::Accepted)
        return false;
    return TFeeLibrary::SaveGuifei(ADocon, diqu, feilv, f.values());
}
