#include "frm_sel_loat.h"

#include "modal_runner.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QPushButton>

TFrmSelLoat::TFrmSelLoat(QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("选择"));
    auto* lay = new QHBoxLayout(this);
    Btn重套 = new QPushButton(QStringLiteral("重套定额"), this);
    Btn定位 = new QPushButton(QStringLiteral("定位定额"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    for (QPushButton* b : {Btn重套, Btn定位, BtnCancel})
        lay->addWidget(b);
    connect(Btn重套, &QPushButton::clicked, this, [this] {
        FCat = QStringLiteral("重套");
        accept();
    });
    connect(Btn定位, &QPushButton::clicked, this, [this] {
        FCat = QStringLiteral("定位");
        accept();
    });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TFrmSelLoat::Showform(QString& Cat)
{
    TFrmSelLoat f;
    f.move(QCursor::pos());
    if (ModalRunner::exec(&f) != QDialog::Accepted || f.FCat.isEmpty())
        return false;
    Cat = f.FCat;
    return true;
}
