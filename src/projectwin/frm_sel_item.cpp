#include "frm_sel_item.h"

#include "modal_runner.h"
#include "picker_list.h"
#include "price_reuse.h"

#include <QBrush>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

TFrmSelItem::TFrmSelItem(db::Connection& Adocon, const QString& project_code, QWidget* parent)
    : TFormDBBase(parent), m_conn(Adocon), m_pc(project_code)
{
    setWindowTitle(QStringLiteral("选择"));
    resize(760, 480);
    auto* lay = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    EdtFinditem = new QLineEdit(this);
    EdtFinditem->setObjectName(QStringLiteral("EdtFinditem"));
    BtnFind = new QPushButton(QStringLiteral("查询"), this);
    ChkExact = new QCheckBox(QStringLiteral("完全匹配"), this);
    ChkAll = new QCheckBox(QStringLiteral("全选"), this);
    BtnUnpriced = new QPushButton(QStringLiteral("选择未套定额清单"), this);
    top->addWidget(EdtFinditem, 1);
    top->addWidget(ChkExact);
    top->addWidget(BtnFind);
    top->addWidget(ChkAll);
    top->addWidget(BtnUnpriced);
    lay->addLayout(top);
    TreeFindItem = MakePickList(this, QStringLiteral("TreeFindItem"),
                                {{"ITEM_CODE", nullptr}, {"编号", "序号"}, {"名称", "名称"}, {"单位", "单位"},
                                 {"工程量", "工程量", -1}, {"综合单价", "综合单价", -1}, {"SEL", "选择", -2, true},
                                 {"限单价", "限单价", -1}, {"备注", "备注"}, {"HASDE", nullptr}});
    TreeFindItem->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Bills that already have quotas in red.
    TreeFindItem->model()->rowForeground = [](const TTreeNode* n) -> QVariant {
        return n->text(QStringLiteral("HASDE")) == QLatin1String("Y") ? QVariant(QBrush(Qt::red)) : QVariant();
    };
    lay->addWidget(TreeFindItem->view(), 1);
    AddOkCancel(this, lay, BtnOK, BtnCancel);
    connect(BtnFind, &QPushButton::clicked, this, &TFrmSelItem::Find);
    connect(EdtFinditem, &QLineEdit::returnPressed, this, &TFrmSelItem::Find);
    connect(ChkAll, &QCheckBox::clicked, this, [this](bool on) { TPriceReuse::TickAll(TreeFindItem->list(), on); });
    connect(BtnUnpriced, &QPushButton::clicked, this, [this] { TPriceReuse::TickUnpriced(TreeFindItem->list()); });
    connect(BtnOK, &QPushButton::clicked, this, &TFrmSelItem::OkClick);
}

void TFrmSelItem::Find()
{
    TPriceReuse::FillSelItem(m_conn, m_pc, TreeFindItem->list(), EdtFinditem->text(), ChkExact->isChecked());
}

void TFrmSelItem::OkClick()
{
    if (!TPriceReuse::Ticked(TreeFindItem->list()).isEmpty())
        accept();
}

bool TFrmSelItem::ShowForm(db::Connection& Adocon, const QString& project_code, QStringList& Items,
                           const QString& item_name)
{
    TFrmSelItem f(Adocon, project_code);
    f.EdtFinditem->setText(item_name);
    if (!item_name.trimmed().isEmpty())
        f.Find();
    if (ModalRunner::exec(&f) != QDialog::Accepted)
        return false;
    Items << TPriceReuse::Ticked(f.TreeFindItem->list());
    return true;
}
