// The bill tree in a QTreeView: the item model follows every operation (checked by Qt's model
// tester), and focus, selection and expansion pass between the view and the list.

#include "items_fixture.h"

#include "item_tree_binding.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QScrollBar>
#include <QTreeView>

#include <random>

namespace {

QStringList g_modelFailures;

void recordModelTest(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    if (type >= QtWarningMsg && ctx.category && QByteArray(ctx.category) == "qt.modeltest")
        g_modelFailures << msg;
}

class TreeView : public ItemsTest {
protected:
    void SetUp() override
    {
        ItemsTest::SetUp();
        standard();
        view = std::make_unique<QTreeView>();
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        binding = new TItemTreeBinding(view.get(), ItemTrees::MakeTreeMitem());
        g_modelFailures.clear();
        m_prevHandler = qInstallMessageHandler(recordModelTest);
        tester = std::make_unique<QAbstractItemModelTester>(binding->model(),
                                                           QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    void TearDown() override
    {
        tester.reset();
        qInstallMessageHandler(m_prevHandler);
        EXPECT_TRUE(g_modelFailures.isEmpty()) << g_modelFailures.join(QLatin1Char('\n')).toStdString();
        ItemsTest::TearDown();
    }
    QtMessageHandler m_prevHandler = nullptr;
    TTreeList& list() { return binding->list(); }
    QModelIndex idx(const char* code, const char* id = "")
    {
        return binding->model()->indexOf(find(list(), QString::fromUtf8(code), QString::fromUtf8(id)));
    }
    std::unique_ptr<QTreeView> view;
    TItemTreeBinding* binding = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(TreeView, ShowsTheTreeAndFollowsEdits)
{
    TMainItem::AddMainItem(conn, pc, list(), true);
    auto* m = binding->model();
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->rowCount(idx("2")), 2);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::UserRole).toString(), "TreeMitem编号");
    EXPECT_TRUE(view->isExpanded(idx("1")));
    EXPECT_TRUE(view->isColumnHidden(list().col(QStringLiteral("ITEM_CODE"))));
    TMainItem::SetMainItemColumnVis(list(), false);
    EXPECT_TRUE(view->isColumnHidden(list().col(QStringLiteral("类别"))));

    // Selection made in the view drives the operations on the list.
    view->selectionModel()->setCurrentIndex(idx("3"), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->selectionModel()->select(idx("4"), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(list().focused(), find(list(), "3"));
    EXPECT_EQ(list().selectionCount(), 2);
    TMainItem::DownLeveNode(conn, list(), pc, true);
    EXPECT_EQ(m->rowCount(idx("2")), 4);
    EXPECT_EQ(idx("4").parent(), idx("2"));
    EXPECT_TRUE(view->isExpanded(idx("2")));
    TMainItem::UpLeveNode(conn, list(), pc, true);
    EXPECT_EQ(idx("3").parent(), idx("1"));

    tree->setFocused(nullptr);
    list().setFocused(find(list(), "5"));
    EXPECT_EQ(view->currentIndex(), idx("5"));
    TMainItem::AddChildNode(conn, list(), pc, true);
    EXPECT_EQ(m->rowCount(idx("5")), 1);
    EXPECT_EQ(view->currentIndex().parent(), idx("5"));

    list().clearSelection();
    find(list(), "1")->setSelected(true);
    EXPECT_TRUE(view->selectionModel()->isRowSelected(idx("1").row(), QModelIndex()));
    TMainItem::deleteNode(conn, list(), pc);
    EXPECT_EQ(m->rowCount(), 1);
    expectInStep(list(), true);
}

TEST_F(TreeView, RefreshKeepsTheViewState)
{
    TMainItem::AddMainItem(conn, pc, list(), true);
    view->collapse(idx("2"));
    EXPECT_FALSE(find(list(), "2")->expanded());
    view->selectionModel()->setCurrentIndex(idx("2", "2"), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    conn.exec(QStringLiteral("update 清单定额表 set 建安费=42 where item_code=2 and id=2"));
    TMainItem::Reloadmainitem(conn, list(), pc, true);
    const QModelIndex amount = idx("2", "2").siblingAtColumn(list().col(QStringLiteral("合价")));
    EXPECT_EQ(amount.data().toString(), "42");
    EXPECT_FALSE(view->isExpanded(idx("2")));
    EXPECT_EQ(view->currentIndex().row(), idx("2", "2").row());
    EXPECT_TRUE(view->selectionModel()->isRowSelected(1, idx("2")));

    // Expansion changed inside an update reaches a shown view at the update's end.
    view->show();
    list().fullCollapse();
    EXPECT_FALSE(view->isExpanded(idx("1")));
    list().fullExpand();
    EXPECT_TRUE(view->isExpanded(idx("1")));
    EXPECT_TRUE(view->isExpanded(idx("2")));
    find(list(), "2")->collapse();
    EXPECT_FALSE(view->isExpanded(idx("2")));

    // A rebuild keeps the list's own expansion of the new rows.
    TMainItem::AddMainItem(conn, pc, list(), true);
    EXPECT_TRUE(view->isExpanded(idx("2")));
    EXPECT_EQ(binding->model()->rowCount(idx("1")), 3);
}

// A reload's changed cells reach the view for the rows it shows; the rows of a collapsed
// branch are read afresh when it opens (telling the view of each cost it a search of every
// shown row).
TEST_F(TreeView, ChangedCellsOfCollapsedBranchesShowWhenOpened)
{
    TMainItem::AddMainItem(conn, pc, list(), true);
    view->show();
    view->collapse(idx("2"));
    QSignalSpy changed(binding->model(), &QAbstractItemModel::dataChanged);
    conn.exec(QStringLiteral("update 清单定额表 set 建安费=42 where item_code=2 and id=2"));
    conn.exec(QStringLiteral("update 项目清单表 set 合价=77 where item_code=2"));
    TMainItem::Reloadmainitem(conn, list(), pc, true);
    QSet<const TTreeNode*> parents;
    for (const QList<QVariant>& args : changed)
        parents << binding->model()->nodeOf(args.at(0).toModelIndex().parent());
    EXPECT_TRUE(parents.contains(find(list(), "1"))) << "the shown bill 2 changed under bill 1";
    EXPECT_FALSE(parents.contains(find(list(), "2")));
    const int amount = list().col(QStringLiteral("合价"));
    EXPECT_EQ(idx("2").siblingAtColumn(amount).data().toString(), "77");
    view->expand(idx("2"));
    EXPECT_EQ(idx("2", "2").siblingAtColumn(amount).data().toString(), "42");
}

// A large batch of changed cells (a recalculation's) is told to the view for the rows it shows;
// the others it reads afresh when they come into view. A small batch, and a changed first
// column, are told whole.
TEST_F(TreeView, LargeBatchesAreToldForTheShownRows)
{
    binding->tellShownRowsOnly();
    const int amount = list().col(QStringLiteral("合价"));
    const int code = 0;
    {
        TTreeUpdate update(list());
        for (int i = 0; i < 300; ++i)
            list().add()->setText(QStringLiteral("编号"), QString::number(i));
    }
    view->resize(500, 300);
    view->show();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    const int firstShown = view->indexAt(QPoint(1, 0)).row();
    const int lastShown = view->indexAt(QPoint(1, view->viewport()->height() - 1)).row();
    ASSERT_GT(firstShown, 0);
    ASSERT_LT(lastShown, 299);
    ASSERT_GE(lastShown, firstShown);

    auto told = [&](int rows, int column, const QString& value) {
        QSignalSpy changed(binding->model(), &QAbstractItemModel::dataChanged);
        {
            TTreeUpdate update(list());
            for (int r = 0; r < rows; ++r)
                list().top(r)->setText(column, value);
        }
        QList<int> result;
        for (const QList<QVariant>& args : changed)
            for (int r = args.at(0).toModelIndex().row(); r <= args.at(1).toModelIndex().row(); ++r)
                result << r;
        return result;
    };
    QList<int> shown;
    for (int r = firstShown; r <= lastShown; ++r)
        shown << r;
    QList<int> all;
    for (int r = 0; r < 300; ++r)
        all << r;
    EXPECT_EQ(told(300, amount, QStringLiteral("42")), shown);
    EXPECT_EQ(told(300, code, QStringLiteral("x")), all);
    EXPECT_EQ(told(40, amount, QStringLiteral("43")), all.mid(0, 40));
    view->scrollToBottom();
    EXPECT_EQ(binding->model()->index(299, amount).data().toString(), "42");
}

// A row added under an open branch comes into the laid-out view in its place, the branch stays
// open in the view and in the list, and the view stays where it stood, at the end of the tree
// too (the view holds the branch closed while the row comes).
TEST_F(TreeView, ARowAddedUnderAnOpenBranchShowsInPlace)
{
    {
        TTreeUpdate update(list());
        for (int i = 0; i < 100; ++i) {
            TTreeNode* p = list().add();
            p->setText(QStringLiteral("编号"), QString::number(i));
            for (int k = 0; k < 3; ++k)
                list().add(p)->setText(QStringLiteral("编号"), QStringLiteral("%1-%2").arg(i).arg(k));
            p->expand();
        }
    }
    view->resize(500, 300);
    view->show();
    QScrollBar* bar = view->verticalScrollBar();
    for (const int at : {0, 50, 99}) {
        SCOPED_TRACE(at);
        QCoreApplication::processEvents();  // each its own command
        TTreeNode* parent = list().top(at);
        const QModelIndex p = binding->model()->indexOf(parent);
        view->scrollTo(binding->model()->index(1, 0, p), QAbstractItemView::PositionAtCenter);
        if (at == 99)
            view->scrollToBottom();
        const int stood = bar->value();
        // The row the estimator stands on, under the same branch after the new one.
        TTreeNode* current = parent->child(2);
        view->selectionModel()->setCurrentIndex(binding->model()->indexOf(current),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        TTreeNode* added = list().insertBefore(parent->child(1));
        added->setText(QStringLiteral("编号"), QStringLiteral("new"));
        EXPECT_TRUE(parent->expanded());
        EXPECT_TRUE(view->isExpanded(p));
        EXPECT_EQ(bar->value(), stood);
        const QModelIndex a = binding->model()->indexOf(added);
        const QRect before = view->visualRect(binding->model()->index(0, 0, p));
        const QRect shown = view->visualRect(a);
        const QRect after = view->visualRect(binding->model()->index(2, 0, p));
        ASSERT_TRUE(shown.isValid());
        EXPECT_EQ(shown.top(), before.bottom() + 1);
        EXPECT_EQ(after.top(), shown.bottom() + 1);
        EXPECT_EQ(view->indexAt(shown.center()), a);
        EXPECT_EQ(binding->model()->nodeOf(view->currentIndex()), current);
        EXPECT_TRUE(view->selectionModel()->isRowSelected(current->index(), p));
        EXPECT_EQ(list().focused(), current);
    }
    EXPECT_EQ(binding->model()->rowCount(binding->model()->indexOf(list().top(99))), 4);

    // Several rows in one command (a paste): each in its place, the branch open.
    QCoreApplication::processEvents();
    TTreeNode* parent = list().top(50);
    std::vector<TTreeNode*> pasted;
    for (int i = 0; i < 3; ++i)
        pasted.push_back(list().insertBefore(parent->child(2 + i)));
    EXPECT_TRUE(view->isExpanded(binding->model()->indexOf(parent)));
    for (int i = 0; i + 1 < int(parent->childCount()); ++i) {
        const QRect a = view->visualRect(binding->model()->indexOf(parent->child(i)));
        const QRect b = view->visualRect(binding->model()->indexOf(parent->child(i + 1)));
        EXPECT_EQ(b.top(), a.bottom() + 1) << i;
    }
    EXPECT_EQ(parent->child(2), pasted[0]);
    EXPECT_EQ(parent->child(4), pasted[2]);
}

// Rows expanded, collapsed, added, moved and removed in updates of every size (a few rows, or more
// than the view takes one by one): once each update ends, the view shows every branch open or
// closed as the list holds it. Random sequences; the seed is printed.
TEST_F(TreeView, ExpansionAfterEveryUpdateIsTheListsOwn)
{
    const auto [from, to] = seedRange("TARVO_TREE_SEEDS", 1, 20);
    for (int seed = from; seed <= to; ++seed) {
        SCOPED_TRACE(QStringLiteral("seed %1 (TARVO_TREE_SEEDS=%1)").arg(seed).toStdString());
        std::mt19937 rng{unsigned(seed)};
        auto below = [&](int n) { return int(rng() % unsigned(std::max(n, 1))); };
        list().clear();
        for (int i = 0; i < 40; ++i) {
            TTreeNode* p = list().add();
            for (int c = 0; c < 3; ++c) {
                TTreeNode* q = list().add(p);
                if (c == 0)
                    list().add(q);
            }
        }
        auto randomRow = [&]() -> TTreeNode* {
            return list().count() ? list().nodeAt(below(list().count())) : nullptr;
        };
        for (int step = 0; step < 30; ++step) {
            {
                TTreeUpdate update(list());
                // Mostly a few rows; sometimes more than a few, sometimes none.
                const int ops = below(4) == 0 ? 40 + below(40) : below(6);
                for (int k = 0; k < ops; ++k) {
                    TTreeNode* n = randomRow();
                    if (!n)
                        break;
                    switch (below(7)) {
                    case 0: n->expand(); break;
                    case 1: n->collapse(); break;
                    case 2: below(2) ? n->expand(true) : n->collapse(true); break;
                    case 3: list().remove(n); break;  // a row whose expansion changed may go too
                    case 4: list().add(n)->expand(); n->expand(); break;
                    case 5: {
                        TTreeNode* to = randomRow();
                        if (to != n && !n->isAncestorOf(to))
                            list().moveAsLastChild(n, to);
                        break;
                    }
                    default: list().fullExpand(); break;
                    }
                }
            }
            QCoreApplication::processEvents();
            for (TTreeNode* n : list().rows())
                if (n->hasChildren())
                    ASSERT_EQ(view->isExpanded(binding->model()->indexOf(n)), n->expanded())
                        << "step " << step << " row " << n->absoluteIndex();
        }
    }
}

}  // namespace
