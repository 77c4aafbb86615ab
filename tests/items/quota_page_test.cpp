// The bill page's navigation pages "定" and "清" in an opened project window (offscreen), and
// the quota-library chooser.

#include "items_fixture.h"

#include "frm_sel_de.h"
#include "item_tree_binding.h"
#include "load_de_and_qd.h"
#include "modal_runner.h"
#include "nav_de_page.h"
#include "nav_qd_page.h"
#include "page_bills.h"
#include "project_window.h"
#include "projectwin_fixture.h"
#include "quota_library_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>

namespace {

class QuotaPages : public ItemsTest {
protected:
    void SetUp() override
    {
        ItemsTest::SetUp();
        SetFrmMainLink(&frame);
        dir = ownQuotaLibraryFolder(programDir(), testDataFolder());
        makeSmallQuotaLibrary(dir + QStringLiteral("/预算'库.mdb"));
        makeSmallQuotaLibrary(dir + QStringLiteral("/A概算.mdb"), UConst::DePsw1.toUtf8(), QStringLiteral("概"));
        makeSmallQuotaLibrary(dir + QStringLiteral("/未加密.mdb"), {});
        writeTextFile(dir + QStringLiteral("/说明.txt"), QStringLiteral("not a library"));
        path = programDir() + QStringLiteral("/工程文件/清单.NGL");
        db::Connection c = createEmptyProject(path);
        c.exec(QStringLiteral("insert into 工程基本信息(project_code,项目名称,项目类型,费率文件,定额编号,定额名称) "
                              "values(1,'桥''A','概算','部颁费率文件(2007)',318,'预算''库.mdb')"));
        c.exec(QStringLiteral("insert into 编制说明(project_code) values(1)"));
        c.exec(QStringLiteral("insert into 报表设置(PROJECT_CODE) values(1)"));
        c.exec(QStringLiteral("insert into 费率参数设定值(project_code,ID,LEN_QD_数量,LEN_QD_综合单价,LEN_QD_金额,LEN_DE_工程量,"
                              "总造价_LEN) values(1,1,3,2,2,3,2)"));
        c.exec(QStringLiteral("insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称,代号,计算公式) "
                              "values (1,1,-1,1,'00000001','一','第一部分','',''),(1,2,1,2,'00000002','1','路基','','')"));
    }
    void TearDown() override
    {
        w.reset();
        SetFrmMainLink(nullptr);
        ItemsTest::TearDown();
    }
    void open()
    {
        w.reset(TFrmMainProject::OpenProject(path, QStringLiteral("清单")));
        ASSERT_TRUE(w) << messages().texts().join(QLatin1Char('|')).toStdString();
        de = w->pageBills()->Tab定;
        qd = w->pageBills()->Tab清;
    }
    void choose(const QString& name)
    {
        de->ComDe->setCurrentIndex(de->ComDe->findText(name));
        emit de->ComDe->activated(de->ComDe->currentIndex());
    }
    QStringList roots()
    {
        QStringList out;
        for (int i = 0; i < de->treeDe().topCount(); ++i)
            out << de->treeDe().top(i)->text(QStringLiteral("CAPTION"));
        return out;
    }
    TTreeNode* byCaption(TTreeList& t, const QString& caption)
    {
        for (TTreeNode* n : t.rows())
            if (n->text(QStringLiteral("CAPTION")) == caption || n->text(QStringLiteral("名称")) == caption)
                return n;
        return nullptr;
    }
    QStringList folder() const { return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

    StatusFrame frame;
    QString dir, path;
    std::unique_ptr<TFrmMainProject> w;
    TNavDePage* de = nullptr;
    TNavQdPage* qd = nullptr;
};

const QStringList kRoots{"路基工程", "路面工程", "孤立章", "土石方工程机械", "路面工程机械", "混凝土"};

TEST_F(QuotaPages, OpeningListsTheLibrariesAndShowsTheMainOneInBold)
{
    open();
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('|')).toStdString();
    QStringList items;
    for (int i = 0; i < de->ComDe->count(); ++i) {
        items << de->ComDe->itemText(i);
        EXPECT_EQ(de->ComDe->itemData(i, Qt::FontRole).value<QFont>().bold(), items.last() == "预算'库.mdb")
            << items.last().toStdString();
    }
    EXPECT_EQ(items, (QStringList{"A概算.mdb", "未加密.mdb", "预算'库.mdb"}));
    EXPECT_EQ(de->ComDe->currentText(), "预算'库.mdb");
    EXPECT_EQ(w->AdoDecon.userName(), TloadDeAndQD::LibraryPath(QStringLiteral("预算'库.mdb")));
    EXPECT_EQ(roots(), kRoots);
    EXPECT_EQ(de->TreeDe->model()->rowCount(), kRoots.size());
    // Only the caption shows.
    for (int c = 0; c < de->treeDe().columnCount(); ++c)
        EXPECT_EQ(de->TreeDe->isColumnHidden(c), de->treeDe().columnAt(c).name != "CAPTION");

    // A main library that is not in the folder: nothing selected, nothing shown, no message.
    w.reset();
    {
        db::Connection c = db::Connection::open(path);
        c.exec(QStringLiteral("update 工程基本信息 set 定额名称='没有.mdb'"));
    }
    open();
    EXPECT_EQ(de->ComDe->currentIndex(), -1);
    EXPECT_TRUE(de->treeDe().isEmpty());
    EXPECT_TRUE(messages().shown.empty());
}

TEST_F(QuotaPages, ChoosingLibrariesGoodAndBad)
{
    open();
    // Search, then another library: its tree, and the search list cleared.
    de->EdtFindDE->setText(QStringLiteral("土方"));
    de->BtnFindDe->click();
    EXPECT_EQ(de->treeFindDe().count(), 3);
    choose(QStringLiteral("A概算.mdb"));
    EXPECT_EQ(roots().first(), "概路基工程");
    EXPECT_TRUE(de->treeFindDe().isEmpty());

    // A library that is not keyed: one message naming it; the tree, the search list and ComDe
    // stay as they were, and nothing is written into the folder.
    de->EdtFindDE->setText(QStringLiteral("桥'A"));
    de->FindDeClick();
    ASSERT_EQ(de->treeFindDe().count(), 1);
    const QStringList files = folder();
    const QByteArray hash = fileHash(dir + QStringLiteral("/未加密.mdb"));
    choose(QStringLiteral("未加密.mdb"));
    ASSERT_EQ(messages().shown.size(), 1u);
    EXPECT_TRUE(messages().shown[0].text.contains(QStringLiteral("未加密.mdb"))) << messages().shown[0].text.toStdString();
    EXPECT_EQ(roots().first(), "概路基工程");
    EXPECT_EQ(de->treeFindDe().count(), 1);
    EXPECT_EQ(de->ComDe->currentText(), "A概算.mdb");
    EXPECT_EQ(folder(), files);
    EXPECT_EQ(fileHash(dir + QStringLiteral("/未加密.mdb")), hash);

    // The library already loaded, chosen again: rebuilt, the search list cleared.
    choose(QStringLiteral("A概算.mdb"));
    EXPECT_EQ(roots().first(), "概路基工程");
    EXPECT_TRUE(de->treeFindDe().isEmpty());
    EXPECT_EQ(messages().shown.size(), 1u);
}

TEST_F(QuotaPages, TheCursorFillsTheResourcePanelAndTheMemos)
{
    open();
    // Expanding a chapter in the view fills it.
    TTreeNode* earth = byCaption(de->treeDe(), QStringLiteral("土方"));
    auto* model = TItemTreeBinding::of(de->TreeDe)->model();
    EXPECT_TRUE(model->hasChildren(model->indexOf(earth)));
    de->TreeDe->expand(model->indexOf(earth));
    ASSERT_EQ(model->rowCount(model->indexOf(earth)), 3);
    EXPECT_TRUE(earth->expanded());

    de->TreeDe->setCurrentIndex(model->indexOf(earth->child(1)));
    EXPECT_EQ(de->treeDe().focused(), earth->child(1));
    EXPECT_EQ(de->treeDeRCJ().count(), 5);  // two lines, the header, two alternatives
    EXPECT_EQ(de->treeDeRCJ().nodeAt(2)->text(QStringLiteral("名称")), "以下为多选一");
    EXPECT_EQ(de->MemDeGZNR->toPlainText(), "挖、抛");
    EXPECT_EQ(de->MemDeSYFW->toPlainText(), "适用于人工");
    de->TreeDe->setCurrentIndex(model->indexOf(earth->child(0)));
    EXPECT_EQ(de->treeDeRCJ().count(), 1);
    EXPECT_EQ(de->MemDeFZ->toPlainText(), "运距20m");
    // To a chapter: the panel keeps the quota's lines, the memos empty.
    de->TreeDe->setCurrentIndex(model->indexOf(earth));
    EXPECT_EQ(de->treeDeRCJ().count(), 1);
    EXPECT_EQ(de->MemDeGZNR->toPlainText(), "");
    EXPECT_EQ(de->MemDeFZ->toPlainText(), "");
    // The consumption is right-aligned.
    auto* rcj = TItemTreeBinding::of(de->TreeDeRCJ)->model();
    EXPECT_EQ(rcj->index(0, de->treeDeRCJ().col(QStringLiteral("数量"))).data(Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    // A search hit under the cursor does the same.
    de->EdtFindDE->setText(QStringLiteral("混凝土"));
    de->FindDeClick();
    EXPECT_EQ(de->MemDeGZNR->toPlainText(), "拌和、摊铺");
    EXPECT_EQ(de->treeDeRCJ().count(), 3);

    // A double-click hands the node to the quota application, once installed.
    TTreeNode* applied = nullptr;
    de->onApplyDeNode = [&](TTreeList&, TTreeNode* n) { applied = n; };
    emit de->TreeDe->doubleClicked(model->indexOf(earth->child(2)));
    EXPECT_EQ(applied, earth->child(2));
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(QuotaPages, LocatingSwitchesTheLibraryWhenNeeded)
{
    open();
    w->LocatDe(QStringLiteral("A概算.mdb"), QStringLiteral("1-2-1"));
    EXPECT_EQ(de->ComDe->currentText(), "A概算.mdb");
    ASSERT_TRUE(de->treeDe().focused());
    EXPECT_EQ(de->treeDe().focused()->text(QStringLiteral("DE_CODE")), "1-2-1");
    EXPECT_EQ(de->treeDe().focused()->parent()->text(QStringLiteral("CAPTION")), "概桥'A 石方");
    // The library shown when none is named.
    w->LocatDe({}, QStringLiteral("2-9-1"));
    EXPECT_EQ(de->treeDe().focused()->text(QStringLiteral("DE_CODE")), "2-9-1");
    EXPECT_TRUE(messages().shown.empty());
    w->LocatDe(QStringLiteral("没有.mdb"), QStringLiteral("1-1-1"));
    EXPECT_EQ(messages().texts(), QStringList{"定额文件 没有.mdb  不存在，定位失败"});
    EXPECT_EQ(de->ComDe->currentText(), "A概算.mdb");
    EXPECT_EQ(de->treeDe().focused()->text(QStringLiteral("DE_CODE")), "2-9-1");
}

TEST_F(QuotaPages, TemplateTicksGoDownAndAddAddsTheTickedRows)
{
    open();
    w->pageBills()->Pagedaohang->setCurrentWidget(qd);
    ASSERT_EQ(qd->ComQdFB->currentText(), "路线概预算项目表");
    TTreeList& t = qd->qdfb();
    ASSERT_GT(t.count(), 10);
    EXPECT_TRUE(qd->AutoGou->isChecked());
    auto* model = TItemTreeBinding::of(qd->TreeQdFB)->model();
    const int chk = t.col(QStringLiteral("CHK"));
    const auto tick = [&](TTreeNode* n, bool on) {
        model->setData(model->indexOf(n, chk), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    };
    // A section with children, ticked: its descendants are ticked with it.
    TTreeNode* section = nullptr;
    for (TTreeNode* n : t.rows())
        if (n->childCount() >= 2 && n->parent()) {
            section = n;
            break;
        }
    ASSERT_TRUE(section);
    const int sub = [&] {
        int k = 0;
        for (TTreeNode* n = section->getNext(); n && section->isAncestorOf(n); n = n->getNext())
            ++k;
        return k;
    }();
    tick(section, true);
    for (TTreeNode* n = section->getNext(); n && section->isAncestorOf(n); n = n->getNext())
        EXPECT_EQ(n->text(chk), "Y");
    EXPECT_EQ(model->index(section->index(), chk, model->indexOf(section->parent())).data(Qt::CheckStateRole).toInt(),
              int(Qt::Checked));

    // "添加" with the bill 2 focused: the section with its rows beside it, every tick cleared.
    TTreeList& bills = w->pageBills()->mitem();
    bills.setFocused(find(bills, QStringLiteral("2")));
    const int before = bills.count();
    qd->cxButton13->click();
    EXPECT_EQ(bills.count(), before + 1 + sub);
    TTreeNode* added = find(bills, QStringLiteral("2"))->nextSibling();
    ASSERT_TRUE(added);
    EXPECT_EQ(added->text(QStringLiteral("名称")), section->text(QStringLiteral("名称")).trimmed());
    EXPECT_EQ(added->lastDescendant()->level() - added->level(), section->lastDescendant()->level() - section->level());
    for (TTreeNode* n : t.rows())
        EXPECT_NE(n->text(chk), "Y");
    EXPECT_EQ(db::toNumber(w->AdoCOn.scalar(QStringLiteral("select count(*) from 项目清单表"))), bills.count());

    // Without 自动勾下级 a tick stays on its row; unticking a ticked row's parent leaves it.
    qd->AutoGou->setChecked(false);
    tick(section, true);
    EXPECT_EQ(section->firstChild()->text(chk), "N");

    // A double-click adds the focused row only (none focused: nothing).
    const int now = bills.count();
    t.setFocused(nullptr);
    emit qd->TreeQdFB->doubleClicked(QModelIndex());
    EXPECT_EQ(bills.count(), now);
    t.setFocused(section->firstChild());
    emit qd->TreeQdFB->doubleClicked(model->indexOf(section->firstChild()));
    EXPECT_EQ(bills.count(), now + 1);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(QuotaPages, ChooserListsEveryLibraryAndRefusesOneThatIsNot)
{
    QString chosen = QStringLiteral("keep");
    int shown = 0;
    {
        ScopedModalHook hook([&](QDialog* d) {
            auto* f = qobject_cast<TFrmSelDE*>(d);
            EXPECT_EQ(f->windowTitle(), "选择定额");
            EXPECT_EQ(f->Tree->headerItem()->text(0), "定额名称");
            EXPECT_EQ(f->Tree->topLevelItemCount(), 3);
            // The unkeyed one is named and the dialog stays; then the good one.
            f->Tree->setCurrentItem(f->Tree->topLevelItem(1));
            f->BtnOKClick();
            shown = int(messages().shown.size());
            EXPECT_EQ(f->result(), int(QDialog::Rejected));
            f->Tree->setCurrentItem(f->Tree->topLevelItem(2));
            f->BtnOKClick();
            return f->result();
        });
        ASSERT_TRUE(TFrmSelDE::ShowForm(QStringLiteral("水利水电公路"), chosen, false));
    }
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(messages().shown[0].text.contains(QStringLiteral("未加密.mdb")));
    EXPECT_EQ(chosen, TloadDeAndQD::LibraryPath(QStringLiteral("预算'库.mdb")));
    ScopedModalHook cancel([](QDialog*) { return int(QDialog::Rejected); });
    QString none = QStringLiteral("keep");
    EXPECT_FALSE(TFrmSelDE::ShowForm({}, none, true));
    EXPECT_EQ(none, "keep");
}

}  // namespace
