#include "frm_sel_zc.h"

#include "bill_template.h"
#include "modal_runner.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TFrmSelZC::TFrmSelZC(QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("选择清单范本"));
    auto* lay = new QVBoxLayout(this);
    TreeQFflie = new QTreeWidget(this);
    TreeQFflie->setObjectName(QStringLiteral("TreeQFflie"));
    TreeQFflie->setColumnCount(2);
    TreeQFflie->setHeaderLabels({QStringLiteral("文件名称"), QStringLiteral("路径")});
    TreeQFflie->setColumnHidden(1, true);
    TreeQFflie->setRootIsDecorated(false);
    TreeQFflie->setMinimumSize(360, 300);
    for (const auto& f : TBillTemplate::Files())
        new QTreeWidgetItem(TreeQFflie, {f.first, f.second});
    lay->addWidget(TreeQFflie);
    AddOkCancel(this, lay, BtnOK, BtnCancel);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmSelZC::BtnOKClick);
    connect(TreeQFflie, &QTreeWidget::itemDoubleClicked, this, [this] { BtnOKClick(); });
}

QString TFrmSelZC::chosenPath() const
{
    const QTreeWidgetItem* i = TreeQFflie->currentItem();
    return i ? i->text(1) : QString();
}

void TFrmSelZC::BtnOKClick()
{
    if (!TreeQFflie->currentItem())
        return;
    accept();
}

bool TFrmSelZC::ShowForm(QString& Fpath)
{
    TFrmSelZC f;
    if (ModalRunner::exec(&f) != QDialog::Accepted || f.chosenPath().isEmpty())
        return false;
    Fpath = f.chosenPath();
    return true;
}
