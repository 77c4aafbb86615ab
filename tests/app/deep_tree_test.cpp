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
#include "create_pro_database.h"
#include "load_de_and_qd.h"
#include "report_package.h"
#include "report_tree.h"
#include "tree_depth.h"
#include "uconst.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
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

namespace {

// Adds a chain of `levels` rows to a tree table after its rows: each row the parent of the next,
// in the order the loaders read them. cols names the key, parent, order and level columns;
// extra holds further columns and their values, the same for every row.
void addTableChain(db::Connection& c, const QString& table, const QStringList& cols, int levels,
                   const QStringList& extraCols = {}, const QVariantList& extra = {})
{
    db::Transaction t(c);
    const QString key = cols[0];
    qint64 id = c.scalar(QStringLiteral("select ifnull(max(%1),0)+1000 from %2").arg(key, table)).toLongLong();
    const qint64 order = c.scalar(QStringLiteral("select ifnull(max(%1),0)+1 from %2").arg(cols[2], table)).toLongLong();
    QStringList marks(cols.size() + extraCols.size(), QStringLiteral("?"));
    db::Statement ins = c.prepare(QStringLiteral("insert into %1(%2) values(%3)")
                                      .arg(table, (cols + extraCols).join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    qint64 parent = -1;
    for (int i = 1; i <= levels; ++i) {
        QVariantList row{id, parent, order + i, i};
        ins.bindAll(row + extra);
        ins.exec();
        parent = id++;
    }
    t.commit();
}

}  // namespace

// A bill tree whose parent links run in a circle, or whose rows are each their own parent, is
// damaged: opening refuses it like a tree too deep, and leaves the file as it was.
TEST_F(DeepTreeTest, BillsWhoseParentsRunInACircleAreRefusedAsDamaged)
{
    // Three bills of the seeded tree made a circle, or every bill its own parent.
    const std::function<void(db::Connection&)> cases[] = {
        [](db::Connection& c) {
            const db::DataSet ds =
                c.query(QStringLiteral("select ITEM_CODE from 项目清单表 where PARENT_ID<>-1 order by ORDER_ID limit 3"));
            ASSERT_EQ(ds.rowCount(), 3);
            for (int i = 0; i < 3; ++i)
                c.exec(QStringLiteral("update 项目清单表 set PARENT_ID=? where ITEM_CODE=?"),
                       {ds.value((i + 2) % 3, 0), ds.value(i, 0)});
        },
        [](db::Connection& c) { c.exec(QStringLiteral("update 项目清单表 set PARENT_ID=ITEM_CODE")); },
    };
    for (const auto& makeCircle : cases) {
        SCOPED_TRACE(&makeCircle == &cases[0] ? "A -> B -> C -> A" : "every row its own parent");
        ASSERT_TRUE(TProjectFiles::CreateProject(path, QStringLiteral("G-01"), QStringLiteral("深'层"),
                                                 QStringLiteral("2009清单范本"), QStringLiteral("318"),
                                                 QStringLiteral("部颁公路工程预算定额(2007).mdb")));
        {
            db::Connection c = db::Connection::open(path);
            makeCircle(c);
        }
        const QByteArray before = fileHash(path);
        messages().clear();
        EXPECT_EQ(TFrmMainProject::OpenProject(path), nullptr);
        ASSERT_EQ(messages().shown.size(), 1u);
        const QString said = messages().texts().first();
        EXPECT_TRUE(said.contains(QStringLiteral("成环")) && said.contains(path)) << said.toStdString();
        EXPECT_EQ(fileHash(path), before);
    }
}

// The other trees that come in from files (report folders of a project and of a package, fee
// formulas, quota-library chapters, the fixed rows of a bill template at 新建) have the limit too,
// checked where they come in, with a message naming the file; the file stays as it was.
TEST_F(DeepTreeTest, EveryTreeFromAFileIsMeasuredWhereItComesIn)
{
    const int deep = TreeDepth::kMaxLevels + 1;
    auto refusedNaming = [](const QString& said, const QString& file, const QString& what) {
        EXPECT_TRUE(said.contains(file) && said.contains(what)) << said.toStdString();
    };

    // A project's report folders and its fee formulas.
    struct ProjectCase {
        const char* table;
        QStringList cols, extraCols;
        QVariantList extra;
        const char* says;
    } projectCases[] = {
        {"REPORT_DIR", {"ID", "PARENT_ID", "ORDER_ID", "LEVE"}, {"PROJECT_CODE", "CAT"}, {1, QStringLiteral("目录")}, "报表目录"},
        {"取费公式表", {"ID", "PARENT_ID", "ORDER_ID", "LEVE"}, {"project_code"}, {1}, "取费公式"},
    };
    for (const ProjectCase& k : projectCases) {
        SCOPED_TRACE(k.table);
        ASSERT_TRUE(TProjectFiles::CreateProject(path, QStringLiteral("G-01"), QStringLiteral("深'层"),
                                                 QStringLiteral("2009清单范本"), QStringLiteral("318"),
                                                 QStringLiteral("部颁公路工程预算定额(2007).mdb")));
        {
            db::Connection c = db::Connection::open(path);
            addTableChain(c, QString::fromUtf8(k.table), k.cols, deep, k.extraCols, k.extra);
        }
        const QByteArray before = fileHash(path);
        messages().clear();
        EXPECT_EQ(TFrmMainProject::OpenProject(path), nullptr);
        ASSERT_EQ(messages().shown.size(), 1u);
        refusedNaming(messages().texts().first(), path, QString::fromUtf8(k.says));
        EXPECT_EQ(fileHash(path), before);
    }

    // A report package: the shipped library taken as one, with a chain of folders.
    const QString package = programDir() + QStringLiteral("/深.NGR");
    ASSERT_TRUE(QFile::copy(Treport::SysLibraryPath(), package));
    {
        db::Connection c = db::Connection::open(package);
        addTableChain(c, QStringLiteral("REPORT_DIR"), {"ID", "PARENT_ID", "ORDER_ID", "LEVE"}, deep, {"CAT"},
                      {QStringLiteral("目录")});
    }
    db::Connection mem = db::Connection::memory();
    QString error;
    EXPECT_FALSE(TReportPackage::Load(mem, package, false, &error));
    refusedNaming(error, package, QStringLiteral("报表目录"));

    // A quota library's chapters.
    const QString library = programDir() + QStringLiteral("/深.mdb");
    ASSERT_TRUE(QFile::copy(TloadDeAndQD::LibraryPath(QStringLiteral("部颁公路工程预算定额(2007).mdb")), library));
    QFile(library).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        db::Connection c = db::Connection::open(library, db::OpenMode::ReadWrite, UConst::DePsw1.toUtf8());
        addTableChain(c, QStringLiteral("STA_D_ZJ"), {"ZJ_CODE", "PARENT_ID", "ORDER_ID", "LEVE"}, deep, {"DE_NO"},
                      {318});
    }
    EXPECT_TRUE(TloadDeAndQD::CheckLibrary(library).contains(QStringLiteral("层次")))
        << TloadDeAndQD::CheckLibrary(library).toStdString();

    // A bill template whose fixed rows nest too deep: 新建 refuses it and makes no project.
    const QString templates = programDir() + QStringLiteral("/sysdata/清单范本");
    const QString shipped = QFileInfo(templates).symLinkTarget();
    ASSERT_TRUE(QFile::remove(templates));
    ASSERT_TRUE(QDir().mkpath(templates));
    for (const QFileInfo& f : QDir(shipped).entryInfoList(QDir::Files))
        ASSERT_TRUE(QFile::copy(f.filePath(), templates + QLatin1Char('/') + f.fileName()));
    const QString qd = TCreateProDataBase::TemplatePathOf(QStringLiteral("2009清单范本"));
    QFile(qd).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        db::Connection c = db::Connection::open(qd);
        addTableChain(c, QStringLiteral("清单表"), {"ID", "PARENT_ID", "ORDER_ID", "LEVE"}, deep, {"固定ID"},
                      {QStringLiteral("Y")});
    }
    const QString fresh = TProjectFiles::NewProjectPath(QStringLiteral("2009清单范本"), QStringLiteral("新"));
    EXPECT_FALSE(TProjectFiles::CreateProject(fresh, QStringLiteral("G-02"), QStringLiteral("新"),
                                              QStringLiteral("2009清单范本"), QStringLiteral("318"),
                                              QStringLiteral("部颁公路工程预算定额(2007).mdb"), &error));
    refusedNaming(error, qd, QStringLiteral("清单"));
    EXPECT_FALSE(QFileInfo::exists(fresh));
}
