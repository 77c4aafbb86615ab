#include "frm_plhs.h"

#include "item_tree_binding.h"
#include "main_item.h"
#include "message_box.h"
#include "modal_runner.h"
#include "numfmt.h"
#include "public_var.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

TItemTreeBinding* view(QWidget* parent, std::unique_ptr<TTreeList> list)
{
    auto* v = new QTreeView(parent);
    v->setObjectName(list->name());
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return new TItemTreeBinding(v, std::move(list));
}

QLineEdit* number(QWidget* parent, const QString& text)
{
    auto* e = new QLineEdit(text, parent);
    e->setAlignment(Qt::AlignRight);
    return e;
}

}  // namespace

TFrmPLHS::TFrmPLHS(const TPlhsArgs& a, QWidget* parent) : QDialog(parent), m_a(a)
{
    setWindowTitle(QStringLiteral("批量调整定额人材机"));
    resize(960, 620);
    auto* lay = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    Edttotal = number(this, {});
    Edttotal->setReadOnly(true);
    CheckBox3 = new QCheckBox(QStringLiteral("全选"), this);
    CheckBox4 = new QCheckBox(QStringLiteral("连乘系数 注：在原有系数基础上继续乘以系数"), this);
    CheckBox4->setChecked(true);
    BitBtn3 = new QPushButton(QStringLiteral("执行调整"), this);
    BitBtn2 = new QPushButton(QStringLiteral("关闭"), this);
    top->addWidget(new QLabel(QStringLiteral("合计"), this));
    top->addWidget(Edttotal);
    top->addWidget(CheckBox3);
    top->addWidget(CheckBox4);
    top->addStretch();
    top->addWidget(BitBtn3);
    top->addWidget(BitBtn2);
    lay->addLayout(top);

    RzPageControl1 = new QTabWidget(this);
    auto* tab1 = new QWidget(RzPageControl1);
    auto* l1 = new QVBoxLayout(tab1);
    auto* f1 = new QHBoxLayout;
    Edtjijia = number(tab1, QStringLiteral("1"));
    Edtrg = number(tab1, QStringLiteral("1"));
    Edtcl = number(tab1, QStringLiteral("1"));
    EdtJX = number(tab1, QStringLiteral("1"));
    for (auto [cap, e] : {std::pair{"基价", Edtjijia}, {"人工", Edtrg}, {"材料", Edtcl}, {"机械", EdtJX}}) {
        f1->addWidget(new QLabel(QString::fromUtf8(cap), tab1));
        f1->addWidget(e);
    }
    l1->addLayout(f1);
    TreeMitem = view(tab1, TBatchConversion::MakeTree());
    TreeMitem->model()->setCheckColumn(QStringLiteral("选择"));
    for (const char* c : {"工程量", "合价", "综合单价", "材料", "机械", "人工"})
        TreeMitem->model()->setNumberColumn(QString::fromUtf8(c));
    l1->addWidget(TreeMitem->view(), 1);
    RzPageControl1->addTab(tab1, QStringLiteral("按定额调整"));

    auto* tab2 = new QWidget(RzPageControl1);
    auto* l2 = new QVBoxLayout(tab2);
    TreeQf = view(tab2, TBatchConversion::MakeTreeQf());
    TreeQf->model()->setCheckColumn(QStringLiteral("选择"));
    TreeQf->model()->setEditableColumns({QStringLiteral("人工"), QStringLiteral("材料"), QStringLiteral("机械")});
    for (const char* c : {"人工", "材料", "机械"})
        TreeQf->model()->setNumberColumn(QString::fromUtf8(c));
    l2->addWidget(TreeQf->view(), 1);
    RzPageControl1->addTab(tab2, QStringLiteral("按取费类别调整"));

    auto* tab3 = new QWidget(RzPageControl1);
    auto* l3 = new QVBoxLayout(tab3);
    auto* f3 = new QFormLayout;
    EdtMBJ = number(tab3, {});
    Edit3 = number(tab3, {});
    Edit3->setReadOnly(true);
    f3->addRow(QStringLiteral("目标价"), EdtMBJ);
    f3->addRow(QStringLiteral("调整结果"), Edit3);
    l3->addLayout(f3);
    Button1 = new QPushButton(QStringLiteral("执行调整"), tab3);
    ProgressBar1 = new QProgressBar(tab3);
    ProgressBar1->setRange(0, 6);
    ProgressBar1->setVisible(false);
    l3->addWidget(Button1);
    l3->addWidget(ProgressBar1);
    auto tz = std::make_unique<TTreeList>(QStringLiteral("TreeTz"), QStringList{QStringLiteral("序号"), QStringLiteral("选择"),
                                                                                 QStringLiteral("调整项目")});
    TreeTz = view(tab3, std::move(tz));
    TreeTz->model()->setCheckColumn(QStringLiteral("选择"));
    for (auto [no, cap] : {std::pair{"1", "人工用量"}, {"2", "材料用量"}, {"3", "机械用量"}, {"7", "直接填写的单价"}}) {
        TTreeNode* n = TreeTz->list().add();
        n->setText(QStringLiteral("序号"), QString::fromUtf8(no));
        n->setText(QStringLiteral("选择"), QStringLiteral("Y"));
        n->setText(QStringLiteral("调整项目"), QString::fromUtf8(cap));
    }
    l3->addWidget(new QLabel(QStringLiteral("调整方案"), tab3));
    l3->addWidget(TreeTz->view(), 1);
    RzPageControl1->addTab(tab3, QStringLiteral("按目标总价调整"));
    lay->addWidget(RzPageControl1, 1);

    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn3, &QPushButton::clicked, this, &TFrmPLHS::BitBtn3Click);
    connect(Button1, &QPushButton::clicked, this, &TFrmPLHS::Button1Click);
    connect(Edtjijia, &QLineEdit::textChanged, this, [this](const QString& t) {
        for (QLineEdit* e : {Edtrg, Edtcl, EdtJX})
            e->setText(t);
    });
    connect(CheckBox3, &QCheckBox::clicked, this, [this](bool on) {
        TTreeList* l = RzPageControl1->currentIndex() == 0 ? &TreeMitem->list()
                       : RzPageControl1->currentIndex() == 1 ? &TreeQf->list() : nullptr;
        if (!l)
            return;
        TTreeUpdate u(*l);
        for (TTreeNode* n : l->rows())
            n->setText(QStringLiteral("选择"), on ? QStringLiteral("Y") : QStringLiteral("N"));
    });
    connect(TreeMitem->model(), &TItemTreeModel::cellEdited, this, [this](TTreeNode* n, int column) {
        if (column != TreeMitem->list().col(QStringLiteral("选择")))
            return;
        n->focus();
        TMainItem::ColCheck(TreeMitem->list(), column);
    });
    connect(RzPageControl1, &QTabWidget::currentChanged, this,
            [this] { Edit3->setText(numfmt::FloatToText(TBatchConversion::Gettotal(*m_a.conn))); });

    TBatchConversion::AddTree(*m_a.conn, m_a.project_code, TreeMitem->list());
    TBatchConversion::AddQf(*m_a.conn, m_a.project_code, TreeQf->list());
    Edttotal->setText(numfmt::FloatToText(TBatchConversion::Gettotal(*m_a.conn)));
    TBatchConversion::Zhankaiitem(TreeMitem->list());
}

void TFrmPLHS::BitBtn3Click()
{
    BitBtn3->setEnabled(false);
    struct Enable {
        QPushButton* b;
        ~Enable() { b->setEnabled(true); }
    } enable{BitBtn3};
    const int page = RzPageControl1->currentIndex();
    if (page == 2) {
        TBatchConversion::Recalc(m_a);
    } else {
        const bool user = TMessageBox::ShowYesNo(QStringLiteral("自定消耗部分人材机同时调整？")) == MsgResult::Yes;
        if (page == 0) {
            for (QLineEdit* e : {Edtrg, Edtcl, EdtJX})
                if (e->text().trimmed().isEmpty() || PlhsFactor(e->text()) == 1)
                    e->setText(numfmt::FloatToText(PlhsFactor(e->text())));
            TBatchConversion::ExecPLHS1(TreeMitem->list(), PlhsFactor(Edtrg->text()), PlhsFactor(Edtcl->text()),
                                        PlhsFactor(EdtJX->text()), CheckBox4->isChecked(), user, m_a);
        } else {
            TBatchConversion::ExecPLHS2(TreeQf->list(), CheckBox4->isChecked(), user, m_a);
        }
    }
    Edttotal->setText(numfmt::FloatToText(TBatchConversion::Gettotal(*m_a.conn)));
    TBatchConversion::remainitem(*m_a.conn, m_a.project_code, TreeMitem->list());
    hasHs = true;
}

void TFrmPLHS::Button1Click()
{
    if (TMessageBox::ShowYesNo(QStringLiteral("确定调整？")) != MsgResult::Yes)
        return;
    hasHs = true;
    bool ok = true;
    const double T = numfmt::TextToFloat(EdtMBJ->text().trimmed(), &ok);
    bool plan[4] = {false, false, false, false};
    const std::vector<TTreeNode*> rows = TreeTz->list().rows();
    for (size_t i = 0; i < rows.size() && i < 4; ++i)
        plan[i] = rows[i]->text(QStringLiteral("选择")) == QLatin1String("Y");
    ProgressBar1->setVisible(true);
    struct Hide {
        QProgressBar* p;
        ~Hide() { p->setVisible(false); }
    } hide{ProgressBar1};
    double total = TBatchConversion::Gettotal(*m_a.conn);
    if (ok && T != 0) {
        for (int n = 1; n <= 6; ++n) {
            total = TBatchConversion::ExecTotaltz(n, T, plan, m_a);
            ProgressBar1->setValue(n);
        }
        TBatchConversion::Recalc(m_a);
        total = TBatchConversion::Gettotal(*m_a.conn);
    }
    Edit3->setText(numfmt::FloatToText(total));
    Edttotal->setText(numfmt::FloatToText(total));
    TBatchConversion::remainitem(*m_a.conn, m_a.project_code, TreeMitem->list());
}

bool TFrmPLHS::ShowForm(db::Connection& conn, const QString& project_code, const QString& LEN_QD_综合单价,
                        const QString& LEN_QD_金额, const QString& 总造价_LEN, const QString& LEN_DE_工程量,
                        const QString& LEN_DE_建安单价, const QString& LEN_DE_各项费用, const QString& LEN_GLJ_消耗量,
                        const QString& 清单合价计算方式, double 计划利润率, double 税金率)
{
    TPlhsArgs a;
    a.conn = &conn;
    a.project_code = project_code;
    auto P = [](const QString& s, int d) {
        bool ok = false;
        const int v = s.trimmed().toInt(&ok);
        return ok ? v : d;
    };
    a.LEN_QD_综合单价 = P(LEN_QD_综合单价, 2);
    a.LEN_QD_金额 = P(LEN_QD_金额, 2);
    a.总造价_LEN = P(总造价_LEN, 2);
    a.LEN_DE_工程量 = P(LEN_DE_工程量, 3);
    a.LEN_DE_建安单价 = P(LEN_DE_建安单价, 2);
    a.LEN_DE_各项费用 = P(LEN_DE_各项费用, 2);
    a.LEN_GLJ_消耗量 = P(LEN_GLJ_消耗量, 3);
    a.清单合价计算方式 = 清单合价计算方式;
    a.计划利润率 = 计划利润率;
    a.税金率 = 税金率;
    TFrmPLHS f(a);
    ModalRunner::exec(&f);
    return f.hasHs;
}
