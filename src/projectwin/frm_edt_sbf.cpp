#include "frm_edt_sbf.h"

#include "band_header.h"
#include "cell_tree_view.h"
#include "find_bills.h"
#include "item_tree_binding.h"
#include "message_box.h"
#include "modal_runner.h"
#include "picker_list.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

TFrmEdtSBF::TFrmEdtSBF(db::Connection& adocon, QWidget* parent) : TFormDBBase(parent), Fadocon(adocon)
{
    setWindowTitle(QStringLiteral("统一修改设备费"));
    resize(900, 520);
    auto* lay = new QVBoxLayout(this);
    auto* view = new TCellTreeView(this);
    view->setObjectName(QStringLiteral("TreeQDSB"));
    view->setRootIsDecorated(false);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TreeQDSB = new TItemTreeBinding(view, TEquipmentBulk::MakeTreeQDSB());
    TTreeList& t = TreeQDSB->list();
    QStringList edit;
    for (const char* c : {"设备原价", "运杂费率", "保险费率", "安装费率", "非安装费率"}) {
        edit << QString::fromUtf8(c);
        TreeQDSB->model()->setNumberColumn(QString::fromUtf8(c));
    }
    TreeQDSB->model()->setEditableColumns(edit);
    auto col = [&](const char* c) { return t.col(QString::fromUtf8(c)); };
    Bands = new TBandHeader(view,
                            {{QString(), {col("清单名称"), col("名称"), col("规格"), col("单位"), col("设备原价")}},
                             {QStringLiteral("运杂费"), {col("运杂费率")}},
                             {QStringLiteral("运输保险费"), {col("保险费率")}},
                             {QStringLiteral("设备采购保管费"), {col("安装费率"), col("非安装费率")}}},
                            5, this);
    Frozen = new TFrozenColumns(view, 5);
    lay->addWidget(Bands);
    lay->addWidget(view, 1);
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    AddOkCancel(this, lay, ok, cancel);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (OkClick())
            accept();
    });
    TEquipmentBulk::Fill(Fadocon, t);
}

bool TFrmEdtSBF::OkClick()
{
    TreeQDSB->list().postEditor();
    QString why;
    if (TEquipmentBulk::Save(Fadocon, TreeQDSB->list(), &why) < 0) {
        TMessageBox::ShowMessage(why);
        return false;
    }
    return true;
}

void TFrmEdtSBF::ShowForm(db::Connection& adocon)
{
    TFrmEdtSBF f(adocon);
    ModalRunner::exec(&f);
}
