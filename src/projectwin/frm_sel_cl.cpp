#include "frm_sel_cl.h"

#include "frm_bccl.h"
#include "items_sql.h"
#include "main_rcj.h"
#include "message_box.h"
#include "modal_runner.h"
#include "picker_list.h"
#include "uconst.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
const char* const kKeys[] = {"PROJECT_CODE", "DE_NO", "XIAO_CODE", "XIAO_TYPE", "ORDER_ID", "材料类别",
                             "编号",         "名称",  "单位",      "型号规格"};
}

TFrmSelCl::TFrmSelCl(db::Connection& conn, const QString& project_code, QWidget* parent)
    : TFormDBBase(parent), m_conn(conn), m_pc(project_code)
{
    setWindowTitle(QStringLiteral("添加材料"));
    auto* lay = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("名称"), this));
    EdtFindCl = new QLineEdit(this);
    bar->addWidget(EdtFindCl, 1);
    BtnFind = new QPushButton(QStringLiteral("查找"), this);
    bar->addWidget(BtnFind);
    CheckBox2 = new QCheckBox(QStringLiteral("只显示定额用到的"), this);
    CheckBox2->setChecked(true);
    bar->addWidget(CheckBox2);
    lay->addLayout(bar);

    auto* mid = new QHBoxLayout;
    TreeCL = MakePickList(this, QStringLiteral("TreeCL"),
                          {{"project_code", nullptr}, {"de_no", nullptr}, {"xiao_code", nullptr}, {"xiao_type", nullptr},
                           {"ORDER_ID", nullptr}, {"材料类别", nullptr}, {"编号", "编号"}, {"名称", "名称"},
                           {"型号规格", "型号及规格"}, {"单位", "单位"}, {"预算价", "预算价", 4},
                           {"SEL", "选择", -2, true}});
    TreeCL->model()->setTickColours(QStringLiteral("SEL"), UConst::SelectBGColor, UConst::SelectFontColor);
    TreeCL->view()->setMinimumSize(480, 360);
    mid->addWidget(TreeCL->view(), 3);
    auto* midButtons = new QVBoxLayout;
    midButtons->addStretch();
    BtnMove = new QPushButton(QStringLiteral("=》"), this);
    midButtons->addWidget(BtnMove);
    midButtons->addStretch();
    mid->addLayout(midButtons);
    TreeSCl = MakePickList(this, QStringLiteral("TreeSCl"),
                           {{"PROJECT_CODE", nullptr}, {"DE_NO", nullptr}, {"XIAO_CODE", nullptr}, {"XIAO_TYPE", nullptr},
                            {"ORDER_ID", nullptr}, {"材料类别", nullptr}, {"编号", "编号"}, {"名称", "名称"},
                            {"单位", "单位"}, {"型号规格", "型号规格"}});
    TreeSCl->view()->setMinimumSize(320, 360);
    mid->addWidget(TreeSCl->view(), 2);
    lay->addLayout(mid);

    BtnBCCL = new QPushButton(QStringLiteral("补充材料"), this);
    AddOkCancel(this, lay, BtnOK, BtnCancel)->insertWidget(0, BtnBCCL);

    connect(BtnFind, &QPushButton::clicked, this, &TFrmSelCl::Search);
    connect(EdtFindCl, &QLineEdit::returnPressed, this, &TFrmSelCl::Search);
    connect(CheckBox2, &QCheckBox::clicked, this, &TFrmSelCl::Search);
    connect(BtnMove, &QPushButton::clicked, this, &TFrmSelCl::MoveTicked);
    connect(TreeCL->view(), &QTreeView::doubleClicked, this,
            [this](const QModelIndex& i) { LeftDoubleClick(TreeCL->model()->nodeOf(i)); });
    connect(TreeSCl->view(), &QTreeView::doubleClicked, this,
            [this](const QModelIndex& i) { SelectionDoubleClick(TreeSCl->model()->nodeOf(i)); });
    connect(BtnBCCL, &QPushButton::clicked, this, &TFrmSelCl::BtnBCCLClick);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmSelCl::BtnOKClick);
    Search();
}

TTreeList& TFrmSelCl::left() const { return TreeCL->list(); }
TTreeList& TFrmSelCl::selection() const { return TreeSCl->list(); }

void TFrmSelCl::Search()
{
    items::fillGrid(left(), TMainRCj::AddTreeCL(m_conn, m_pc, EdtFindCl->text(), CheckBox2->isChecked()), true);
}

void TFrmSelCl::MoveTicked()
{
    TTreeList& sel = selection();
    for (TTreeNode* n : left().rows()) {
        if (n->text(QStringLiteral("SEL")) != QLatin1String("Y"))
            continue;
        bool held = false;
        for (TTreeNode* s : sel.rows())
            if (s->text(QStringLiteral("DE_NO")) == n->text(QStringLiteral("de_no")) &&
                s->text(QStringLiteral("XIAO_TYPE")) == n->text(QStringLiteral("xiao_type")) &&
                s->text(QStringLiteral("XIAO_CODE")) == n->text(QStringLiteral("xiao_code"))) {
                held = true;
                break;
            }
        if (held)
            continue;
        TTreeNode* s = sel.add();
        for (const char* k : kKeys)
            s->setText(QString::fromUtf8(k), n->text(QString::fromUtf8(k)));
    }
}

void TFrmSelCl::LeftDoubleClick(TTreeNode* n)
{
    if (!n)
        return;
    n->setText(QStringLiteral("SEL"), QStringLiteral("Y"));
    MoveTicked();
}

void TFrmSelCl::SelectionDoubleClick(TTreeNode* n)
{
    if (!n)
        return;
    if (TMessageBox::ShowYesNo(QStringLiteral("确定去除？")) == MsgResult::Yes)
        selection().remove(n);
}

void TFrmSelCl::BtnBCCLClick()
{
    QString de_no, xiao_code, item_no, item_name, funit, xhgg;
    double ysj = 0;
    if (!TFrmBCCL::ShowForm(m_conn, m_pc, de_no, xiao_code, item_no, item_name, funit, xhgg, ysj, true))
        return;
    TTreeList& sel = selection();
    TTreeNode* f = sel.focused();
    TTreeNode* n = f && f->nextSibling() ? sel.insertBefore(f->nextSibling()) : sel.add();
    n->setText(QStringLiteral("PROJECT_CODE"), m_pc);
    n->setText(QStringLiteral("DE_NO"), de_no);
    n->setText(QStringLiteral("XIAO_CODE"), xiao_code);
    n->setText(QStringLiteral("XIAO_TYPE"), QStringLiteral("CL"));
    n->setText(QStringLiteral("编号"), item_no);
    n->setText(QStringLiteral("名称"), item_name);
    n->setText(QStringLiteral("型号规格"), xhgg);
    n->setText(QStringLiteral("单位"), funit);
}

void TFrmSelCl::BtnOKClick()
{
    if (!selection().isEmpty())
        accept();
}

AryPRCJ TFrmSelCl::picked() const
{
    AryPRCJ out;
    for (TTreeNode* n : selection().rows()) {
        TRCJ r;
        r.DE_NO = n->text(QStringLiteral("DE_NO"));
        r.XIAO_CODE = n->text(QStringLiteral("XIAO_CODE"));
        r.xiao_type = n->text(QStringLiteral("XIAO_TYPE"));
        r.编号 = n->text(QStringLiteral("编号"));
        r.名称 = n->text(QStringLiteral("名称"));
        r.型号规格 = n->text(QStringLiteral("型号规格"));
        r.单位 = n->text(QStringLiteral("单位"));
        r.预算价 = 0;
        out.push_back(r);
    }
    return out;
}

bool TFrmSelCl::ShowForm(db::Connection& conn, const QString& project_code, AryPRCJ& SelCL)
{
    TFrmSelCl f(conn, project_code);
    if (ModalRunner::exec(&f) != QDialog::Accepted || f.selection().isEmpty())
        return false;
    const AryPRCJ picked = f.picked();
    SelCL.insert(SelCL.end(), picked.begin(), picked.end());
    return true;
}
