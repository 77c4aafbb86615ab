#include "frm_sel_jx.h"

#include "items_sql.h"
#include "main_rcj.h"
#include "message_box.h"
#include "modal_runner.h"
#include "picker_list.h"
#include "rcj_picks.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

TFrmSelJX::TFrmSelJX(db::Connection& ADoCon, const QString& Project_code, const QString& MDe_name,
                     const QString& findtxt, QWidget* parent)
    : TFormDBBase(parent), m_conn(ADoCon), m_pc(Project_code)
{
    setWindowTitle(QStringLiteral("选择机械"));
    auto* lay = new QVBoxLayout(this);
    auto* mid = new QHBoxLayout;
    auto* leftBox = new QVBoxLayout;
    auto* bar = new QHBoxLayout;
    EdtFind = new QLineEdit(this);
    BtnFind = new QPushButton(QStringLiteral("查找"), this);
    CheckAll = new QCheckBox(QStringLiteral("全选"), this);
    bar->addWidget(EdtFind, 1);
    bar->addWidget(BtnFind);
    bar->addWidget(CheckAll);
    leftBox->addLayout(bar);
    PageJX = new QTabWidget(this);
    Tab定额 = new QWidget(PageJX);
    TreeDEJX = MakePickList(Tab定额, QStringLiteral("TreeDEJX"),
                            {{"DE_NO", nullptr}, {"XIAO_TYPE", nullptr}, {"XIAO_CODE", nullptr}, {"ITEM_NO", "编号"},
                             {"ITEM_NAME", "名称"}, {"型号规格", "型号规格"}, {"UNIT", "单位"}, {"SEL", "选择", -2, true}});
    (new QVBoxLayout(Tab定额))->addWidget(TreeDEJX->view());
    PageJX->addTab(Tab定额, QStringLiteral("定额机械"));
    Tab项目 = new QWidget(PageJX);
    TreeGCJX = MakePickList(Tab项目, QStringLiteral("TreeGCJX"),
                            {{"DE_NO", nullptr}, {"XIAO_TYPE", nullptr}, {"XIAO_CODE", nullptr}, {"编号", "编号"},
                             {"名称", "名称"}, {"型号规格", "型号规格"}, {"单位", "单位"}, {"SEL", "选择", -2, true}});
    (new QVBoxLayout(Tab项目))->addWidget(TreeGCJX->view());
    PageJX->addTab(Tab项目, QStringLiteral("项目机械"));
    leftBox->addWidget(PageJX, 1);
    mid->addLayout(leftBox, 3);
    BtnMove = new QPushButton(QStringLiteral("=》"), this);
    mid->addWidget(BtnMove);
    TreeSELJX = MakePickList(this, QStringLiteral("TreeSELJX"),
                             {{"DE_NO", nullptr}, {"XIAO_TYPE", nullptr}, {"XIAO_CODE", nullptr}, {"LY", nullptr},
                              {"编号", "编号"}, {"名称", "名称"}, {"型号规格", "型号规格"}, {"单位", "单位"}});
    mid->addWidget(TreeSELJX->view(), 1);  // the library list needs the room for its tick column
    lay->addLayout(mid, 1);
    AddOkCancel(this, lay, BtnOK, BtnCancel);
    setMinimumSize(800, 480);

    connect(BtnFind, &QPushButton::clicked, this, &TFrmSelJX::Search);
    connect(EdtFind, &QLineEdit::returnPressed, this, &TFrmSelJX::Search);
    connect(CheckAll, &QCheckBox::clicked, this, &TFrmSelJX::CheckAllClick);
    connect(BtnMove, &QPushButton::clicked, this, &TFrmSelJX::MoveTicked);
    connect(TreeDEJX->view(), &QTreeView::doubleClicked, this,
            [this](const QModelIndex& i) { MoveRow(TreeDEJX->model()->nodeOf(i), true); });
    connect(TreeGCJX->view(), &QTreeView::doubleClicked, this,
            [this](const QModelIndex& i) { MoveRow(TreeGCJX->model()->nodeOf(i), false); });
    connect(TreeSELJX->view(), &QTreeView::doubleClicked, this,
            [this](const QModelIndex& i) { SelectionDoubleClick(TreeSELJX->model()->nodeOf(i)); });
    connect(BtnOK, &QPushButton::clicked, this, &TFrmSelJX::BtnOKClick);

    PageJX->setCurrentIndex(0);
    TRcjPicks::OpenLibraryCopy(AdoDeCon, MDe_name);
    EdtFind->setText(findtxt.trimmed());
    Search();
    items::fillGrid(TreeGCJX->list(), TRcjPicks::ProjectMachines(ADoCon, Project_code));
    for (TTreeNode* n : TreeGCJX->list().rows())
        n->setText(QStringLiteral("SEL"), QStringLiteral("N"));
}

TTreeList& TFrmSelJX::selection() const { return TreeSELJX->list(); }

void TFrmSelJX::Search()
{
    if (!AdoDeCon.isOpen())
        return;
    TTreeList& l = TreeDEJX->list();
    items::fillGrid(l, TRcjPicks::LibraryMachines(AdoDeCon, EdtFind->text()));
    for (TTreeNode* n : l.rows())
        n->setText(QStringLiteral("SEL"), QStringLiteral("N"));
}

void TFrmSelJX::CheckAllClick()
{
    const QString v = CheckAll->isChecked() ? QStringLiteral("Y") : QStringLiteral("N");
    for (TTreeNode* n : TreeDEJX->list().rows())
        n->setText(QStringLiteral("SEL"), v);
}

void TFrmSelJX::MoveRow(TTreeNode* n, bool library)
{
    if (!n)
        return;
    TTreeList& sel = selection();
    const QString de = n->text(QStringLiteral("DE_NO")), type = n->text(QStringLiteral("XIAO_TYPE")),
                  code = n->text(QStringLiteral("XIAO_CODE"));
    for (TTreeNode* s : sel.rows())
        if (s->text(QStringLiteral("DE_NO")) == de && s->text(QStringLiteral("XIAO_TYPE")) == type &&
            s->text(QStringLiteral("XIAO_CODE")) == code)
            return;
    TTreeNode* s = sel.add();
    s->setText(QStringLiteral("DE_NO"), de);
    s->setText(QStringLiteral("XIAO_TYPE"), type);
    s->setText(QStringLiteral("XIAO_CODE"), code);
    s->setText(QStringLiteral("LY"), library ? QStringLiteral("定额") : QStringLiteral("工程"));
    s->setText(QStringLiteral("编号"), n->text(library ? QStringLiteral("ITEM_NO") : QStringLiteral("编号")));
    s->setText(QStringLiteral("名称"), n->text(library ? QStringLiteral("ITEM_NAME") : QStringLiteral("名称")));
    s->setText(QStringLiteral("型号规格"), n->text(QStringLiteral("型号规格")));
    s->setText(QStringLiteral("单位"), n->text(library ? QStringLiteral("UNIT") : QStringLiteral("单位")));
}

void TFrmSelJX::MoveTicked()
{
    const bool library = PageJX->currentIndex() == 0;
    TTreeList& l = library ? TreeDEJX->list() : TreeGCJX->list();
    for (TTreeNode* n : l.rows())
        if (n->text(QStringLiteral("SEL")) == QLatin1String("Y"))
            MoveRow(n, library);
}

void TFrmSelJX::SelectionDoubleClick(TTreeNode* n)
{
    if (n && TMessageBox::ShowYesNo(QStringLiteral("确定去除？")) == MsgResult::Yes)
        selection().remove(n);
}

void TFrmSelJX::BtnOKClick()
{
    if (!selection().isEmpty())
        accept();
}

AryPRCJ TFrmSelJX::TakeSelection()
{
    QStringList codes;
    QString de_no;
    for (TTreeNode* n : selection().rows())
        if (n->text(QStringLiteral("LY")) == QStringLiteral("定额")) {
            codes << n->text(QStringLiteral("XIAO_CODE"));
            de_no = n->text(QStringLiteral("DE_NO"));
        }
    if (!codes.isEmpty())
        ExecDeJxtoPro(AdoDeCon, m_conn, m_pc, de_no, codes.join(QLatin1Char(',')));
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

bool TFrmSelJX::ShowForm(db::Connection& ADoCon, const QString& Project_code, const QString& MDe_name, AryPRCJ& SelJx,
                         const QString& findtxt)
{
    TFrmSelJX f(ADoCon, Project_code, MDe_name, findtxt);
    if (ModalRunner::exec(&f) != QDialog::Accepted || f.selection().isEmpty())
        return false;
    const AryPRCJ picked = f.TakeSelection();
    SelJx.insert(SelJx.end(), picked.begin(), picked.end());
    return true;
}

void TFrmSelJX::ExecDeJxtoPro(db::Connection& DeCon, db::Connection& Procon, const QString& Project_code,
                              const QString& de_no, const QString& Jxxiao_codes)
{
    TMainRCj::ExecDeJxtoPro(DeCon, Procon, Project_code, de_no, Jxxiao_codes);
}
