#include "frm_sel_hnt.h"

#include "frm_sel_de.h"

#include "items_sql.h"
#include "main_rcj.h"
#include "modal_runner.h"
#include "picker_list.h"
#include "rcj_picks.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QFileInfo>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

std::function<bool(QString&)> TFrmSelHNT::ChooseLibrary = [](QString& fileName) {
    QString path;
    if (!TFrmSelDE::ShowForm(QStringLiteral("水利水电公路"), path, false))
        return false;
    fileName = QFileInfo(path).fileName();
    return true;
};

TFrmSelHNT::TFrmSelHNT(db::Connection& adocon, const QString& FMDe_name, const QString& project_code, bool GcVis,
                       bool DeVis, bool SpVis, QWidget* parent)
    : TFormDBBase(parent), m_conn(adocon), m_pc(project_code)
{
    setWindowTitle(QStringLiteral("选择混凝土"));
    auto* lay = new QVBoxLayout(this);
    PageHNT = new QTabWidget(this);
    PageHNT->setObjectName(QStringLiteral("PageHNT"));
    lay->addWidget(PageHNT);

    Tab项目 = new QWidget(PageHNT);
    TreeHNT = MakePickList(Tab项目, QStringLiteral("TreeHNT"),
                           {{"project_code", nullptr}, {"de_no", nullptr}, {"xiao_code", nullptr}, {"xiao_type", nullptr},
                            {"ORDER_ID", nullptr}, {"编号", "编号"}, {"名称", "名称"}, {"单位", "单位"},
                            {"预算价", "预算价", 2}});
    (new QVBoxLayout(Tab项目))->addWidget(TreeHNT->view());
    PageHNT->addTab(Tab项目, QStringLiteral("项目混凝土"));

    Tab定额 = new QWidget(PageHNT);
    auto* dlay = new QVBoxLayout(Tab定额);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("定额库"), Tab定额));
    EdtDe_name = new QLineEdit(Tab定额);
    EdtDe_name->setReadOnly(true);
    bar->addWidget(EdtDe_name, 1);
    BtnOpen = new QPushButton(QStringLiteral("打开"), Tab定额);
    BtnOpen->setVisible(bool(ChooseLibrary));
    bar->addWidget(BtnOpen);
    dlay->addLayout(bar);
    auto* split = new QSplitter(Qt::Horizontal, Tab定额);
    TreeHntCat = MakePickList(split, QStringLiteral("TreeHntCat"),
                              {{"DE_NO", nullptr}, {"HNT_CAT_ID", nullptr}, {"CAT_NAME", "混凝土分类"},
                               {"PARENT_ID", nullptr}, {"LEVE", nullptr}, {"ORDER_ID", nullptr}});
    TreeHntCat->view()->setRootIsDecorated(true);
    // The indentation and the branches go with the shown name: the hidden columns before it
    // would carry them out of sight and show the classes as a flat list.
    TreeHntCat->view()->setTreePosition(TreeHntCat->list().columnIndex(QStringLiteral("CAT_NAME")));
    TreeHntCat->view()->setStyleSheet(
        QStringLiteral("QTreeView::item:selected { background: #FFFF00; color: black; }"));
    split->addWidget(TreeHntCat->view());
    auto* right = new QSplitter(Qt::Vertical, split);
    TreeDEHNT = MakePickList(right, QStringLiteral("TreeDEHNT"),
                             {{"DE_NO", nullptr}, {"JP_NO", nullptr}, {"ITEM_NO", "编号"}, {"ITEM_NAME", "名称"},
                              {"UNIT", "单位"}});
    TreeDeHntItem = MakePickList(right, QStringLiteral("TreeDeHntItem"),
                                 {{"de_no", nullptr}, {"Jp_no", nullptr}, {"CL_XIAO_NO", nullptr},
                                  {"AMOUNT", "工程量", 6, false, true}, {"UNIT", "单位"}, {"item_no", "编号"},
                                  {"item_name", "名称"}, {"型号规格", "型号规格"}});
    right->addWidget(TreeDEHNT->view());
    right->addWidget(TreeDeHntItem->view());
    split->addWidget(right);
    dlay->addWidget(split, 1);
    PageHNT->addTab(Tab定额, QStringLiteral("定额混凝土"));

    Tab商品 = new QWidget(PageHNT);
    TreeSp = MakePickList(Tab商品, QStringLiteral("TreeSp"),
                          {{"编号", "编号"}, {"名称", "混凝土名称"}, {"单位", "单位"}, {"预算价", "预算价", 2},
                           {"De_no", nullptr}, {"xiao_code", nullptr}});
    (new QVBoxLayout(Tab商品))->addWidget(TreeSp->view());
    PageHNT->addTab(Tab商品, QStringLiteral("商品混凝土"));

    AddOkCancel(this, lay, BtnOK, BtnCancel);
    setMinimumSize(720, 480);

    connect(BtnOK, &QPushButton::clicked, this, &TFrmSelHNT::BtnOKClick);
    for (TItemTreeBinding* b : {TreeHNT, TreeDEHNT, TreeSp})
        connect(b->view(), &QTreeView::doubleClicked, this, [this] { BtnOKClick(); });
    connect(BtnOpen, &QPushButton::clicked, this, [this] {
        QString name;
        if (!ChooseLibrary || !ChooseLibrary(name))
            return;
        OpenLibrary(name);
    });
    TreeHntCat->list().onFocusedNodeChanged = [this](TTreeNode*, TTreeNode* n) { ClassFocused(n); };
    TreeDEHNT->list().onFocusedNodeChanged = [this](TTreeNode*, TTreeNode* n) { MixFocused(n); };

    PageHNT->setTabVisible(0, GcVis);
    PageHNT->setTabVisible(1, DeVis);
    PageHNT->setTabVisible(2, SpVis);
    for (int i = 0; i < 3; ++i)
        if (PageHNT->isTabVisible(i)) {
            PageHNT->setCurrentIndex(i);
            break;
        }
    if (GcVis)
        items::fillGrid(TreeHNT->list(), TMainRCj::AddTreeHNT(adocon, project_code, false), true);
    OpenLibrary(FMDe_name);
    if (SpVis) {
        TTreeList& sp = TreeSp->list();
        for (const TRcjPicks::TReadyMix& m : TRcjPicks::ReadyMixes(adocon, project_code)) {
            TTreeNode* n = sp.add();
            n->setText(QStringLiteral("编号"), m.编号);
            n->setText(QStringLiteral("名称"), m.名称);
            n->setText(QStringLiteral("单位"), m.单位);
            n->setText(QStringLiteral("预算价"), m.预算价);
            n->setText(QStringLiteral("De_no"), m.De_no);
            n->setText(QStringLiteral("xiao_code"), m.xiao_code);
        }
    }
}

void TFrmSelHNT::OpenLibrary(const QString& fileName)
{
    EdtDe_name->setText(fileName);
    TRcjPicks::OpenLibraryCopy(AdoDeCon, fileName);
    BuildClassTree();
}

void TFrmSelHNT::BuildClassTree()
{
    TTreeList& cat = TreeHntCat->list();
    cat.setFocused(nullptr);
    cat.clear();
    const db::DataSet ds = TRcjPicks::MixClasses(AdoDeCon);
    {
        TTreeUpdate update(cat);
        QHash<QString, TTreeNode*> byId;  // the first row of each class id
        for (int r = 0; r < ds.rowCount(); ++r) {
            const QString id = ds.text(r, QStringLiteral("HNT_CAT_ID"));
            const QString parent = ds.text(r, QStringLiteral("PARENT_ID"));
            TTreeNode* p = parent == QLatin1String("-1") ? nullptr : byId.value(parent);
            TTreeNode* n = cat.add(p);
            for (const QString& c : ds.columns())
                if (cat.columnIndex(c) >= 0)
                    n->setText(c, ds.text(r, c));
            if (!byId.contains(id))
                byId.insert(id, n);
        }
        for (TTreeNode* n : cat.rows())
            if (n->hasChildren())
                n->expand();
    }
    for (TTreeNode* n : cat.rows())
        if (!n->hasChildren()) {
            cat.setFocused(n);
            break;
        }
    if (!cat.focused())
        ClassFocused(nullptr);
}

void TFrmSelHNT::ClassFocused(TTreeNode* n)
{
    TTreeList& mixes = TreeDEHNT->list();
    mixes.setFocused(nullptr);
    if (!n)
        mixes.clear();
    else
        items::fillGrid(mixes, TRcjPicks::LibraryMixes(AdoDeCon, n->text(QStringLiteral("HNT_CAT_ID"))));
    MixFocused(nullptr);
}

void TFrmSelHNT::MixFocused(TTreeNode* n)
{
    if (!n)
        TreeDeHntItem->list().clear();
    else
        items::fillGrid(TreeDeHntItem->list(), TRcjPicks::LibraryMixItems(AdoDeCon, n->text(QStringLiteral("JP_NO"))));
}

void TFrmSelHNT::BtnOKClick()
{
    switch (PageHNT->currentIndex()) {
    case 0: {
        const TTreeNode* n = TreeHNT->list().focused();
        if (!n)
            return;
        resultDeNo = n->text(QStringLiteral("de_no"));
        resultXiaoCode = n->text(QStringLiteral("xiao_code"));
        resultType = n->text(QStringLiteral("xiao_type"));
        break;
    }
    case 1: {
        const TTreeNode* n = TreeDEHNT->list().focused();
        QString code;
        if (!n || !DeHNTTopro(AdoDeCon, m_conn, m_pc, n->text(QStringLiteral("JP_NO")), code))
            return;
        resultDeNo = QStringLiteral("-1");
        resultXiaoCode = code;
        resultType = QStringLiteral("HNT");
        break;
    }
    case 2: {
        TTreeNode* n = TreeSp->list().focused();
        if (!n)
            return;
        QString de = n->text(QStringLiteral("De_no")), code = n->text(QStringLiteral("xiao_code"));
        if (de.isEmpty()) {
            TRcjPicks::TReadyMix m;
            m.编号 = n->text(QStringLiteral("编号"));
            m.名称 = n->text(QStringLiteral("名称"));
            m.单位 = n->text(QStringLiteral("单位"));
            if (!TRcjPicks::AddReadyMix(m_conn, m_pc, m, de, code))
                return;
            n->setText(QStringLiteral("De_no"), de);
            n->setText(QStringLiteral("xiao_code"), code);
        }
        resultDeNo = de;
        resultXiaoCode = code;
        resultType = QStringLiteral("CL");
        break;
    }
    default:
        return;
    }
    accept();
}

bool TFrmSelHNT::Showform(db::Connection& adocon, const QString& FMDe_name, const QString& project_code,
                          QString& de_no, QString& xiao_code, QString& xiao_type, bool GcVis, bool DeVis, bool SpVis)
{
    TFrmSelHNT f(adocon, FMDe_name, project_code, GcVis, DeVis, SpVis);
    if (ModalRunner::exec(&f) != QDialog::Accepted || f.resultType.isEmpty())
        return false;
    de_no = f.resultDeNo;
    xiao_code = f.resultXiaoCode;
    xiao_type = f.resultType;
    return true;
}

bool TFrmSelHNT::DeHNTTopro(db::Connection& AdoDeCon, db::Connection& Fadocon, const QString& Fproject_code,
                            const QString& Jp_no, QString& Result)
{
    return TMainRCj::DeHNTTopro(AdoDeCon, Fadocon, Fproject_code, Jp_no, Result);
}
