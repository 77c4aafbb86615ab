#include "frm_dxy.h"

#include "item_tree_model.h"
#include "modal_runner.h"
#include "numfmt.h"
#include "picker_list.h"
#include "public_var.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

TFrmDXY::TFrmDXY(const AryPRCJ& alternatives, QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("多选一"));
    auto* lay = new QVBoxLayout(this);
    TreeDXY = MakePickList(this, QStringLiteral("TreeDXY"),
                           {{"DE_NO", nullptr}, {"XIAO_CODE", nullptr}, {"XIAO_TYPE", nullptr}, {"编号", "编号"},
                            {"名称", "名称"}, {"型号规格", "型号规格"}, {"单位", "单位"}, {"定额消耗", "定额消耗", -1},
                            {"CHK", "选择", -2, true}});
    TreeDXY->view()->setMinimumSize(480, 240);
    lay->addWidget(TreeDXY->view());
    AddOkCancel(this, lay, BtnOK, BtnCancel);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmDXY::BtnOKClick);
    const int chk = list().columnIndex(QStringLiteral("CHK"));
    connect(TreeDXY->model(), &TItemTreeModel::cellEdited, this, [this, chk](TTreeNode* n, int column) {
        if (column == chk && n->text(chk) == QLatin1String("Y"))
            Tick(n);
    });
    for (const TRCJ& r : alternatives) {
        TTreeNode* n = list().add();
        n->setText(QStringLiteral("DE_NO"), r.DE_NO);
        n->setText(QStringLiteral("XIAO_CODE"), r.XIAO_CODE);
        n->setText(QStringLiteral("XIAO_TYPE"), r.xiao_type);
        n->setText(QStringLiteral("编号"), r.编号);
        n->setText(QStringLiteral("名称"), r.名称);
        n->setText(QStringLiteral("型号规格"), r.型号规格);
        n->setText(QStringLiteral("单位"), r.单位);
        n->setText(QStringLiteral("定额消耗"), numfmt::FloatToText(r.定额消耗));
    }
}

TTreeList& TFrmDXY::list() const { return TreeDXY->list(); }

void TFrmDXY::Tick(TTreeNode* n)
{
    for (TTreeNode* o : list().rows())
        o->setText(QStringLiteral("CHK"), o == n ? QStringLiteral("Y") : QStringLiteral("N"));
}

void TFrmDXY::BtnOKClick()
{
    if (FirstTicked(list(), QStringLiteral("CHK")))
        accept();
}

bool TFrmDXY::ShowForm(QString& de_no, QString& xiao_code, double& Amount, AryPRCJ& SelCL)
{
    // The alternatives are released however the dialog ends.
    struct Release {
        AryPRCJ& list;
        ~Release() { list.clear(); }
    } release{SelCL};
    bool confirmed = false;
    {
        TFrmDXY f(SelCL);
        if (ModalRunner::exec(&f) == QDialog::Accepted) {
            if (const TTreeNode* n = FirstTicked(f.list(), QStringLiteral("CHK"))) {
                de_no = n->text(QStringLiteral("DE_NO"));
                xiao_code = n->text(QStringLiteral("XIAO_CODE"));
                Amount = TPublicVar::RoundFloat(TPublicVar::StrToFloat(n->text(QStringLiteral("定额消耗"))), 8);
                confirmed = true;
            }
        }
    }
    return confirmed;
}
