#include "nav_de_page.h"

#include "item_tree_binding.h"
#include "load_de_and_qd.h"
#include "message_box.h"
#include "page_control.h"
#include "page_tabs.h"
#include "uconst.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

using tabs::addTab;

namespace {

// A selected row is painted in the program's selection colours, focused or not.
void selectionColours(QTreeView* view)
{
    QPalette p = view->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Highlight, QColor::fromRgb(UConst::SelectBGColor));
        p.setColor(g, QPalette::HighlightedText, QColor::fromRgb(UConst::SelectFontColor));
    }
    view->setPalette(p);
}

QTreeView* makeView(QWidget* parent, const char* name)
{
    auto* v = new QTreeView(parent);
    v->setObjectName(QString::fromUtf8(name));
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return v;
}

QPlainTextEdit* makeMemo(QWidget* tab, const char* name)
{
    auto* m = new QPlainTextEdit(tab);
    m->setObjectName(QString::fromUtf8(name));
    m->setReadOnly(true);
    auto* lay = new QVBoxLayout(tab);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(m);
    return m;
}

}  // namespace

TNavDePage::TNavDePage(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    ComDe = new QComboBox(this);
    ComDe->setObjectName(QStringLiteral("ComDe"));
    ComDe->setMaxVisibleItems(30);
    lay->addWidget(ComDe);

    auto* split = new QSplitter(Qt::Vertical, this);
    lay->addWidget(split, 1);

    PageDe = new TPageControl(split);
    PageDe->setObjectName(QStringLiteral("PageDe"));
    Tab定额 = addTab(PageDe, "Tab定额", QStringLiteral("定额"));
    Tab查找定额 = addTab(PageDe, "Tab查找定额", QStringLiteral("查找定额"));
    Tab自编定额 = addTab(PageDe, "Tab自编定额", QStringLiteral("自编定额"));
    PageDe->setTabVisible(PageDe->indexOf(Tab自编定额), false);

    TreeDe = makeView(Tab定额, "TreeDe");
    TreeDe->setHeaderHidden(true);
    m_de = new TItemTreeBinding(TreeDe, TloadDeAndQD::MakeTreeDe());
    (new QVBoxLayout(Tab定额))->addWidget(TreeDe);

    EdtFindDE = new QLineEdit(Tab查找定额);
    EdtFindDE->setObjectName(QStringLiteral("EdtFindDE"));
    BtnFindDe = new QPushButton(QStringLiteral("查找"), Tab查找定额);
    BtnFindDe->setObjectName(QStringLiteral("BtnFindDe"));
    TreeFindDe = makeView(Tab查找定额, "TreeFindDe");
    TreeFindDe->setHeaderHidden(true);
    TreeFindDe->setRootIsDecorated(false);
    m_find = new TItemTreeBinding(TreeFindDe, TloadDeAndQD::MakeTreeDe(QStringLiteral("TreeFindDe")));
    {
        auto* flay = new QVBoxLayout(Tab查找定额);
        auto* row = new QHBoxLayout;
        row->addWidget(EdtFindDE, 1);
        row->addWidget(BtnFindDe);
        flay->addLayout(row);
        flay->addWidget(TreeFindDe, 1);
    }
    Treezibian = makeView(Tab自编定额, "Treezibian");
    (new QVBoxLayout(Tab自编定额))->addWidget(Treezibian);

    PageDeBot = new TPageControl(split);
    PageDeBot->setObjectName(QStringLiteral("PageDeBot"));
    QWidget* tabRcj = addTab(PageDeBot, "Tab人材机", QStringLiteral("人材机"));
    TreeDeRCJ = makeView(tabRcj, "TreeDeRCJ");
    TreeDeRCJ->setRootIsDecorated(false);
    m_rcj = new TItemTreeBinding(TreeDeRCJ, TloadDeAndQD::MakeTreeDeRCJ());
    m_rcj->model()->setNumberColumn(QStringLiteral("数量"));
    {
        auto* rlay = new QVBoxLayout(tabRcj);
        rlay->setContentsMargins(0, 0, 0, 0);
        rlay->addWidget(TreeDeRCJ);
    }
    TreeDeRCJ->header()->resizeSection(treeDeRCJ().col(QStringLiteral("数量")), 80);
    TreeDeRCJ->header()->resizeSection(treeDeRCJ().col(QStringLiteral("单位")), 50);
    TreeDeRCJ->header()->resizeSection(treeDeRCJ().col(QStringLiteral("编号")), 60);
    MemDeGZNR = makeMemo(addTab(PageDeBot, "Tab工作内容", QStringLiteral("工作内容")), "MemDeGZNR");
    MemDeSYFW = makeMemo(addTab(PageDeBot, "Tab适用范围", QStringLiteral("适用范围")), "MemDeSYFW");
    MemDeFZ = makeMemo(addTab(PageDeBot, "Tab附注", QStringLiteral("附注")), "MemDeFZ");
    split->setSizes({450, 200});

    selectionColours(TreeDe);
    selectionColours(TreeFindDe);

    connect(ComDe, &QComboBox::activated, this, [this] { ComDeChange(); });
    connect(BtnFindDe, &QPushButton::clicked, this, &TNavDePage::FindDeClick);
    connect(EdtFindDE, &QLineEdit::returnPressed, this, &TNavDePage::FindDeClick);
    treeDe().onFocusedNodeChanged = [this](TTreeNode*, TTreeNode* n) { nodeFocused(n); };
    treeFindDe().onFocusedNodeChanged = [this](TTreeNode*, TTreeNode* n) { nodeFocused(n); };
    for (QTreeView* v : {TreeDe, TreeFindDe}) {
        connect(v, &QTreeView::doubleClicked, this, [this, v](const QModelIndex& index) {
            TItemTreeBinding* b = TItemTreeBinding::of(v);
            TTreeNode* n = b->model()->nodeOf(index);
            if (n && onApplyDeNode)
                onApplyDeNode(b->list(), n);
        });
    }
}

void TNavDePage::setConnection(db::Connection* AdoDecon)
{
    m_conn = AdoDecon;
    if (m_conn)
        TloadDeAndQD::BindExpand(*m_conn, treeDe());
    else
        treeDe().onFetchChildren = nullptr;
}

TTreeList& TNavDePage::treeDe() const { return m_de->list(); }
TTreeList& TNavDePage::treeFindDe() const { return m_find->list(); }
TTreeList& TNavDePage::treeDeRCJ() const { return m_rcj->list(); }

void TNavDePage::selectComDe(const QString& name)
{
    const QSignalBlocker block(ComDe);
    int found = -1;
    for (int i = 0; i < ComDe->count() && !name.isEmpty(); ++i)
        if (ComDe->itemText(i).compare(name, Qt::CaseInsensitive) == 0) {
            found = i;
            break;
        }
    ComDe->setCurrentIndex(found);
}

void TNavDePage::AddDeCom(const QString& mainDename)
{
    MainDename = mainDename;
    {
        const QSignalBlocker block(ComDe);
        ComDe->clear();
        QFont bold = ComDe->font();
        bold.setBold(true);
        for (const QString& name : TloadDeAndQD::LibraryNames()) {
            ComDe->addItem(name);
            if (!MainDename.isEmpty() && name.compare(MainDename, Qt::CaseInsensitive) == 0)
                ComDe->setItemData(ComDe->count() - 1, bold, Qt::FontRole);
        }
    }
    selectComDe(MainDename);
    if (!ComDe->currentText().isEmpty())
        showLibrary(ComDe->currentText());
}

void TNavDePage::showLibrary(const QString& name)
{
    if (m_conn && TloadDeAndQD::AddDeZJAndDe(*m_conn, treeDe(), name, true)) {
        m_shown = name;
        treeFindDe().clear();
        return;
    }
    // Not shown (missing, or its message was given): ComDe goes back to what the browser shows.
    selectComDe(m_shown);
}

void TNavDePage::ComDeChange() { showLibrary(ComDe->currentText()); }

void TNavDePage::FindDeClick()
{
    if (!m_conn)
        return;
    TloadDeAndQD::FindDe(*m_conn, treeFindDe(), EdtFindDE->text());
    // The first hit shows as the selected row.
    if (TTreeNode* f = treeFindDe().focused())
        TreeFindDe->setCurrentIndex(m_find->model()->indexOf(f));
}

void TNavDePage::nodeFocused(TTreeNode* node)
{
    // The resource panel follows items only; the memos follow every node.
    if (node && m_conn && !node->text(QStringLiteral("DE_CODE")).isEmpty())
        TloadDeAndQD::AddDeRCJ(*m_conn, treeDeRCJ(), node->text(QStringLiteral("DE_NO")),
                               node->text(QStringLiteral("ZJ_CODE")), node->text(QStringLiteral("DE_CODE")),
                               node->text(QStringLiteral("cxTreeListIsJX")));
    MemDeGZNR->setPlainText(node ? node->text(QStringLiteral("GZNR")) : QString());
    MemDeSYFW->setPlainText(node ? node->text(QStringLiteral("DYFW")) : QString());
    MemDeFZ->setPlainText(node ? node->text(QStringLiteral("FZ")) : QString());
}

void TNavDePage::LocatDe(const QString& 定额册, const QString& DE_CODE)
{
    if (DE_CODE.isEmpty() || !m_conn)
        return;
    const QString book = 定额册.isEmpty() ? ComDe->currentText() : 定额册;
    if (book != ComDe->currentText()) {
        if (!QFileInfo(TloadDeAndQD::LibraryPath(book)).isFile()) {
            TMessageBox::ShowMessage(QStringLiteral("定额文件 ") + book + QStringLiteral("  不存在，定位失败"));
            return;
        }
        // A library added to the folder since the list was filled joins it.
        selectComDe(book);
        if (ComDe->currentIndex() < 0) {
            const QSignalBlocker block(ComDe);
            ComDe->addItem(book);
            ComDe->setCurrentIndex(ComDe->count() - 1);
        }
        showLibrary(book);
        if (m_shown != book)
            return;
    }
    TTreeNode* chapter = TloadDeAndQD::LocatDe(*m_conn, treeDe(), DE_CODE);
    if (!chapter)
        return;
    if (TTreeNode* f = treeDe().focused(); f && f->parent() == chapter)
        TreeDe->setCurrentIndex(m_de->model()->indexOf(f));
    TreeDe->scrollTo(m_de->model()->indexOf(chapter), QAbstractItemView::PositionAtTop);
}
