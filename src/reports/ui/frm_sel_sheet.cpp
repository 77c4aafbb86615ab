#include "frm_sel_sheet.h"

#include "modal_runner.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TFrmSelSheet::TFrmSelSheet(const QStringList& names, QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("切换Sheet页"));
    auto* lay = new QVBoxLayout(this);
    cxTreeList1 = new QTreeWidget(this);
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->setColumnCount(2);
    cxTreeList1->setHeaderLabels({QStringLiteral("Sheet页"), QString()});
    cxTreeList1->setColumnHidden(1, true);
    cxTreeList1->setRootIsDecorated(false);
    for (int i = 0; i < names.size(); ++i)
        new QTreeWidgetItem(cxTreeList1, {names[i], QString::number(i)});
    lay->addWidget(cxTreeList1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOK = new QPushButton(QStringLiteral("确定"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    lay->addLayout(buttons);
    resize(300, 360);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmSelSheet::confirm);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cxTreeList1, &QTreeWidget::itemDoubleClicked, this, &TFrmSelSheet::confirm);
}

int TFrmSelSheet::chosenIndex() const
{
    const QTreeWidgetItem* it = cxTreeList1->currentItem();
    return it ? it->text(1).toInt() : -1;
}

void TFrmSelSheet::confirm()
{
    if (chosenIndex() >= 0)
        accept();
}

bool TFrmSelSheet::ShowForm(const QStringList& names, int& sheetIndex)
{
    TFrmSelSheet f(names);
    if (ModalRunner::exec(&f) != QDialog::Accepted || f.chosenIndex() < 0)
        return false;
    sheetIndex = f.chosenIndex();
    return true;
}
