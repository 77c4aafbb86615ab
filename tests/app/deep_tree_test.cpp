// Bill trees deeper than a tree may be (TreeDepth::kMaxLevels), on projects made by the
// new-project path: opening refuses them and leaves the file alone, a tree at the limit opens and
// shows, and a paste that would go past the limit inserts nothing.

#include "app_fixture.h"

#include "time_scale.h"

#include "bill_commands.h"
#include "bill_page_ui.h"
#include "page_bills.h"
#include "project_files.h"
#include "project_window.h"
#include "projectwin_fixture.h"
#include "tree_depth.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeView>
#include <memory>

namespace {

class DeepTreeTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        SetFrmMainLink(&frame);
        path = TProjectFiles::NewProjectPath(QStringLiteral("2009清单范本"), QStringLiteral("深'层"));
        QString error;
        ASSERT_TRUE(TProjectFiles::CreateProject(path, QStringLiteral("G-01"), QStringLiteral("深'层"),
                                                 QStringLiteral("2009清单范本"), QStringLiteral("318"),
                                                 QStringLiteral("部颁公路工程预算定额(2007).mdb"), &error))
            << error.toStdString();
    }
    void TearDown() override
    {
        messages().defaultAnswer = MsgResult::No;  // windows close without their save question
        SetFrmMainLink(nullptr);
        AppTest::TearDown();
    }

    // Appends a chain of bills `levels` deep after every row of the file: a new top-level bill,
    // its child, that one's child and so on, in the order a save writes them.
    void addChain(int levels)
    {
        db::Connection c = db::Connection::open(path);
        db::Transaction t(c);
        qint64 code = c.scalar(QStringLiteral("select max(ITEM_CODE)+1 from 项目清单表")).toLongLong();
        db::Statement ins = c.prepare(QStringLiteral(
            "insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称) values(1,?,?,?,?,?,?)"));
        qint64 parent = -1;
        for (int i = 1; i <= levels; ++i) {
            ins.bindAll({code, parent, i, QStringLiteral("9%1").arg(i, 8, 10, QLatin1Char('0')), QString::number(i),
                         QStringLiteral("第%1层").arg(i)});
            ins.exec();
            parent = code++;
        }
        t.commit();
    }

    static int depth(TTreeList& tree)
    {
        int deepest = 0;
        for (TTreeNode* n : tree.rows())
            deepest = std::max(deepest, n->level() + 1);
        return deepest;
    }

    StatusFrame frame;
    QString path;
};

}  // namespace

TEST_F(DeepTreeTest, DeeperThanTheLimitIsRefusedBeforeAnythingChanges)
{
    // 50 000 levels once exhausted the stack in the tree view; 65 is the first depth refused.
    for (const int levels : {TreeDepth::kMaxLevels + 1, 50000}) {
        SCOPED_TRACE(levels);
        ASSERT_TRUE(TProjectFiles::CreateProject(path, QStringLiteral("G-01"), QStringLiteral("深'层"),
                                                 QStringLiteral("2009清单范本"), QStringLiteral("318"),
                                                 QStringLiteral("部颁公路工程预算定额(2007).mdb")));
        addChain(levels);
        const QByteArray before = fileHash(path);
        messages().clear();
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(TFrmMainProject::OpenProject(path), nullptr);
        EXPECT_LT(clock.elapsed(), 20000 * kTimeScale);
        EXPECT_TRUE(messages().contains(QStringLiteral("清单层次超过64级")))
            << messages().texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(messages().shown.size(), 1u);
        EXPECT_EQ(fileHash(path), before);
        EXPECT_EQ(TFrmMainProject::FindOpen(path), nullptr);
    }
}

TEST_F(DeepTreeTest, ATreeAtTheLimitOpensAndShowsAndAPastePastItInsertsNothing)
{
    addChain(TreeDepth::kMaxLevels);
    std::unique_ptr<TFrmMainProject> w(TFrmMainProject::OpenProject(path));
    ASSERT_TRUE(w) << messages().texts().join(QLatin1Char('|')).toStdString();
    TTreeList& tree = w->pageBills()->mitem();
    EXPECT_EQ(depth(tree), TreeDepth::kMaxLevels);
    w->show();
    w->pageBills()->TreeMitem->expandAll();
    QApplication::processEvents();

    TBillPageUi* ui = TBillPageUi::of(w.get());
    ASSERT_TRUE(ui);
    auto rowNamed = [&](const QString& name) -> TTreeNode* {
        for (TTreeNode* n : tree.rows())
            if (n->text(QStringLiteral("名称")) == name)
                return n;
        return nullptr;
    };
    const auto bills = [&] { return w->AdoCOn.scalar(QStringLiteral("select count(*) from 项目清单表")).toLongLong(); };

    // Two levels copied (the 63rd bill with its child) and pasted beside the deepest bill would
    // make 65 levels: nothing goes in, and the message says why.
    TTreeNode* second = rowNamed(QStringLiteral("第63层"));
    ASSERT_TRUE(second);
    tree.clearSelection();
    second->setSelected(true);
    second->focus();
    ui->N18Click();
    rowNamed(QStringLiteral("第64层"))->focus();
    const qint64 before = bills();
    const int rowsBefore = int(tree.rows().size());
    messages().clear();
    ui->N14Click();
    EXPECT_TRUE(messages().contains(QStringLiteral("清单层次超过64级")))
        << messages().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(bills(), before);
    EXPECT_EQ(int(tree.rows().size()), rowsBefore);
    EXPECT_EQ(depth(tree), TreeDepth::kMaxLevels);

    // Beside a bill one level higher the same rows fit exactly.
    rowNamed(QStringLiteral("第63层"))->focus();
    messages().clear();
    ui->N14Click();
    EXPECT_FALSE(messages().contains(QStringLiteral("清单层次"))) << messages().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(bills(), before + 2);
    EXPECT_EQ(depth(tree), TreeDepth::kMaxLevels);

    // No child below the deepest bill, and the chain does not go one level down.
    const qint64 pasted = bills();
    rowNamed(QStringLiteral("第64层"))->focus();
    messages().clear();
    ui->ToolButton6Click();
    EXPECT_TRUE(messages().contains(QStringLiteral("清单层次超过64级")));
    TTreeNode* top = rowNamed(QStringLiteral("第1层"));
    ASSERT_TRUE(top->prevSibling());
    tree.clearSelection();
    top->setSelected(true);
    top->focus();
    messages().clear();
    ui->ToolButton9Click();
    EXPECT_TRUE(messages().contains(QStringLiteral("清单层次超过64级")));
    EXPECT_EQ(top->level(), 0);
    EXPECT_EQ(bills(), pasted);
    EXPECT_EQ(depth(tree), TreeDepth::kMaxLevels);
    // One level higher both still work.
    rowNamed(QStringLiteral("第63层"))->focus();
    ui->ToolButton6Click();
    EXPECT_EQ(bills(), pasted + 1);
    EXPECT_EQ(depth(tree), TreeDepth::kMaxLevels);
    QApplication::processEvents();
}
