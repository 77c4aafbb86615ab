// The report library and the project report tree: loading, upgrade, and the editing operations
// on the headless tree with the database kept in step.

#include "app_paths.h"
#include "create_pro_database.h"
#include "report_tree.h"
#include "qstring_print.h"
#include "test_support.h"

#include <QDir>
#include <QFile>

namespace {

// The test's program folder gets a data folder of its own (not the shared built one), so the
// library and template files written here stay in the test.
void ownSysdata()
{
    QFile::remove(AppPaths::sysdata());
    QDir().mkpath(AppPaths::sysdata(QStringLiteral("其他")));
    QDir().mkpath(AppPaths::sysdata(QStringLiteral("报表")));
}

class ReportTreeTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        ownSysdata();
        TCreateProDataBase::CreateProDataBase(pro);
        // Project tree:  10 文件夹A ( 11 报表1, 12 报表2, 13 文件夹B ( 14 报表3 ) ), 15 报表4
        node(10, -1, QStringLiteral("文件夹A"), QStringLiteral("文件夹"), 1);
        node(11, 10, QStringLiteral("报表1"), QStringLiteral("报表"), 2);
        node(12, 10, QStringLiteral("报表2"), QStringLiteral("报表"), 3);
        node(13, 10, QStringLiteral("文件夹B"), QStringLiteral("文件夹"), 4);
        node(14, 13, QStringLiteral("报表3"), QStringLiteral("报表"), 5);
        node(15, -1, QStringLiteral("报表4"), QStringLiteral("报表"), 6);
        Treport::AddTreeProReport(pro, *tree, pc);
        writeTextFile(AppPaths::sysdata(QStringLiteral("其他/null.rmf")), QStringLiteral("EMPTY"));
    }
    void node(int id, int parent, const QString& name, const QString& cat, int order)
    {
        pro.exec(QStringLiteral("insert into REPORT_DIR(PROJECT_CODE,ID,报表名称,ORDER_ID,LEVE,PARENT_ID,CAT,CHK) "
                                "values(1,?,?,?,0,?,?,'N')"),
                 {id, name, order, parent, cat});
        if (cat == QStringLiteral("报表"))
            pro.exec(QStringLiteral("insert into REPORT_FILE(PROJECT_CODE,ID,报表) values(1,?,?)"),
                     {id, QByteArray("T") + QByteArray::number(id)});
    }
    TTreeNode* find(const QString& id) { return Treport::FindNodebyID(*tree, id); }
    // "id:level" in depth-first order.
    QString shape()
    {
        QStringList out;
        for (TTreeNode* n : tree->rows())
            out << n->text(QStringLiteral("ID")) + QLatin1Char(':') + QString::number(n->level());
        return out.join(QLatin1Char(' '));
    }
    // The tree as the database holds it: a fresh load.
    QString dbShape()
    {
        auto t = Treport::MakeTreeProReport();
        Treport::AddTreeProReport(pro, *t, pc);
        QStringList out;
        for (TTreeNode* n : t->rows())
            out << n->text(QStringLiteral("ID")) + QLatin1Char(':') + QString::number(n->level());
        return out.join(QLatin1Char(' '));
    }
    QString orders()
    {
        QStringList out;
        db::DataSet ds = pro.query(QStringLiteral("select ORDER_ID from REPORT_DIR order by ORDER_ID"));
        for (int r = 0; r < ds.rowCount(); ++r)
            out << ds.text(r, QStringLiteral("ORDER_ID"));
        return out.join(QLatin1Char(','));
    }
    void select(std::initializer_list<const char*> ids)
    {
        tree->clearSelection();
        for (const char* id : ids)
            find(QString::fromLatin1(id))->setSelected(true);
        tree->setFocused(find(QString::fromLatin1(*ids.begin())));
    }

    db::Connection pro = db::Connection::memory();
    const QString pc = QStringLiteral("1");
    std::unique_ptr<TTreeList> tree = Treport::MakeTreeProReport();
    TReportStore store() { return TReportStore::Pro(pro, pc); }
};

TEST_F(ReportTreeTest, LoadsNestedAndFullyExpanded)
{
    EXPECT_EQ(shape(), QStringLiteral("10:0 11:1 12:1 13:1 14:2 15:0"));
    EXPECT_TRUE(find(QStringLiteral("13"))->expanded());
    EXPECT_EQ(find(QStringLiteral("14"))->text(QStringLiteral("TreeProReportPROJECT_CODE")), pc);
    EXPECT_EQ(find(QStringLiteral("-1")), nullptr);
}

TEST_F(ReportTreeTest, AddFolderPlacesBeforeFocusOrLastAndRenumbers)
{
    tree->setFocused(find(QStringLiteral("15")));
    Treport::AddDir(store(), *tree, true);
    EXPECT_EQ(shape(), QStringLiteral("10:0 11:1 12:1 13:1 14:2 16:0 15:0"));
    EXPECT_EQ(tree->focused()->text(QStringLiteral("报表名称")), QStringLiteral("新建文件夹"));
    EXPECT_EQ(dbShape(), shape());
    EXPECT_EQ(orders(), QStringLiteral("1,2,3,4,5,6,7"));

    tree->setFocused(nullptr);
    Treport::AddDir(store(), *tree, true);
    EXPECT_EQ(shape().right(4), QStringLiteral("17:0"));
    EXPECT_EQ(dbShape(), shape());
}

TEST_F(ReportTreeTest, SubFolderNeedsAFolderAndNewReportsGetTheEmptyTemplate)
{
    tree->setFocused(find(QStringLiteral("11")));
    Treport::AddZiDir(store(), *tree);
    EXPECT_EQ(tree->count(), 6);

    // A report inside a folder: the new report goes to the end of that folder.
    Treport::AddFile(store(), *tree);
    EXPECT_EQ(shape(), QStringLiteral("10:0 11:1 12:1 13:1 14:2 16:1 15:0"));
    EXPECT_EQ(pro.scalar(QStringLiteral("select 报表 from REPORT_FILE where ID=16")).toByteArray(), QByteArray("EMPTY"));
    EXPECT_EQ(pro.scalar(QStringLiteral("select CAT from REPORT_DIR where ID=16")).toString(), QStringLiteral("报表"));
    EXPECT_EQ(dbShape(), shape());
}

TEST_F(ReportTreeTest, DeletingAFolderTakesItsDescendantsAndLeavesOrderGaps)
{
    select({"13"});
    messages().answer(MsgResult::No);
    Treport::DelNode(store(), *tree);
    EXPECT_EQ(tree->count(), 6);

    Treport::DelNode(store(), *tree);
    EXPECT_TRUE(messages().contains(QStringLiteral("确定删除选中项目及子项吗")));
    EXPECT_EQ(shape(), QStringLiteral("10:0 11:1 12:1 15:0"));
    EXPECT_EQ(pro.scalar(QStringLiteral("select count(*) from REPORT_FILE where ID=14")).toInt(), 0);
    EXPECT_EQ(orders(), QStringLiteral("1,2,3,6"));
}

TEST_F(ReportTreeTest, LevelUpKeepsSiblingOrderAfterTheFormerParent)
{
    select({"11", "12"});
    Treport::UpLeveNode(store(), *tree);
    EXPECT_EQ(shape(), QStringLiteral("10:0 13:1 14:2 11:0 12:0 15:0"));
    EXPECT_EQ(dbShape(), shape());
    EXPECT_EQ(pro.scalar(QStringLiteral("select PARENT_ID from REPORT_DIR where ID=12")).toInt(), -1);
    EXPECT_EQ(pro.scalar(QStringLiteral("select LEVE from REPORT_DIR where ID=12")).toInt(), 1);
}

TEST_F(ReportTreeTest, LevelDownNeedsAPreviousFolder)
{
    select({"12"});  // previous sibling 11 is a report
    Treport::DownLeveNode(store(), *tree);
    EXPECT_EQ(shape(), QStringLiteral("10:0 11:1 12:1 13:1 14:2 15:0"));

    select({"15"});  // previous sibling 10 is a folder
    Treport::DownLeveNode(store(), *tree);
    EXPECT_EQ(shape(), QStringLiteral("10:0 11:1 12:1 13:1 14:2 15:1"));
    EXPECT_EQ(dbShape(), shape());
}

TEST_F(ReportTreeTest, MovesStopAtTheEdgeOfTheSiblings)
{
    select({"11"});
    Treport::MoveUpNode(store(), *tree);
    EXPECT_EQ(shape(), QStringLiteral("10:0 11:1 12:1 13:1 14:2 15:0"));

    select({"11", "12"});
    Treport::MoveDownNode(store(), *tree);
    EXPECT_EQ(shape(), QStringLiteral("10:0 13:1 14:2 11:1 12:1 15:0"));
    EXPECT_EQ(dbShape(), shape());
    EXPECT_EQ(orders(), QStringLiteral("1,2,3,4,5,6"));
}

TEST_F(ReportTreeTest, RenameStoresQuotedNamesAndTicksAreWrittenAtOnce)
{
    tree->setFocused(find(QStringLiteral("11")));
    Treport::EditName(store(), *tree, [](QString* n) {
        *n = QStringLiteral("桥'A 表");
        return true;
    });
    EXPECT_EQ(pro.scalar(QStringLiteral("select 报表名称 from REPORT_DIR where ID=11")).toString(), QStringLiteral("桥'A 表"));
    Treport::EditName(store(), *tree, [](QString*) { return false; });
    EXPECT_EQ(find(QStringLiteral("11"))->text(QStringLiteral("报表名称")), QStringLiteral("桥'A 表"));

    Treport::SetProChecked(pro, pc, QStringLiteral("11"), true);
    EXPECT_EQ(pro.scalar(QStringLiteral("select CHK from REPORT_DIR where ID=11")).toString(), QStringLiteral("Y"));
    QByteArray blob;
    ASSERT_TRUE(Treport::ReadTemplate(pro, false, pc, QStringLiteral("11"), &blob));
    EXPECT_EQ(blob, QByteArray("T11"));
}

// ---- the library -----------------------------------------------------------------------------

class ReportLibraryTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        ownSysdata();
    }
    // An old library: REPORT_DIR without 分类ID, no 报表分类.
    void makeLibrary(bool withCategories, bool withColumn)
    {
        QDir().mkpath(AppPaths::sysdata(QStringLiteral("报表")));
        db::Connection c = db::Connection::open(Treport::SysLibraryPath(), db::OpenMode::Create);
        c.exec(QStringLiteral("create table REPORT_DIR(ID integer,报表名称 varchar(400),ORDER_ID integer,LEVE integer,"
                              "PARENT_ID integer,CAT varchar(40),输出页脚 varchar(2),输出页眉 varchar(2),双面打印 varchar(2)%1)")
                   .arg(withColumn ? QStringLiteral(",分类ID integer") : QString()));
        c.exec(QStringLiteral("create table REPORT_FILE(ID integer,报表 blob)"));
        if (withCategories)
            c.exec(QStringLiteral("create table 报表分类(分类ID integer,分类名称 varchar(300),ORDER_ID integer,Primary "
                                  "Key(分类ID)); insert into 报表分类 values(1,'默认报表',1),(2,'招投标报表',2)"));
        c.exec(QStringLiteral("insert into REPORT_DIR(ID,报表名称,ORDER_ID,LEVE,PARENT_ID,CAT) values(1,'甲',1,1,-1,'报表'),"
                              "(2,'乙',2,1,-1,'报表')"));
        if (withColumn)
            c.exec(QStringLiteral("update REPORT_DIR set 分类ID=ID"));
    }
    db::Connection lib;
};

TEST_F(ReportLibraryTest, MissingLibraryNamesThePath)
{
    EXPECT_FALSE(Treport::OPenSysCon(lib));
    EXPECT_FALSE(lib.isOpen());
    ASSERT_EQ(messages().shown.size(), 1u);
    EXPECT_EQ(messages().shown[0].text, Treport::SysLibraryPath() + QStringLiteral(" 不存在"));
}

TEST_F(ReportLibraryTest, OldLibraryIsUpgradedOnceIntoTheDefaultCategory)
{
    makeLibrary(false, false);
    ASSERT_TRUE(Treport::OPenSysCon(lib));
    AryPReportCat cats;
    Treport::AddTreeSysReportCat(lib, cats);
    ASSERT_EQ(cats.size(), 1u);
    EXPECT_EQ(cats[0].Fname, QStringLiteral("默认报表"));
    EXPECT_EQ(lib.scalar(QStringLiteral("select count(*) from REPORT_DIR where 分类ID=1")).toInt(), 2);
    Treport::AddTreeSysReportCat(lib, cats);
    EXPECT_EQ(lib.scalar(QStringLiteral("select count(*) from 报表分类")).toInt(), 1);
    EXPECT_TRUE(messages().shown.empty());
}

TEST_F(ReportLibraryTest, CategoryTableWithoutTheColumnIsRepairedAndFiltersWork)
{
    makeLibrary(true, false);
    ASSERT_TRUE(Treport::OPenSysCon(lib));
    AryPReportCat cats;
    Treport::AddTreeSysReportCat(lib, cats);
    EXPECT_EQ(cats.size(), 2u);
    auto tree = Treport::MakeTreeSysReport();
    Treport::AddTreeSysReport(lib, *tree, QStringLiteral("1"));
    EXPECT_EQ(tree->count(), 2);
    Treport::AddTreeSysReport(lib, *tree, QStringLiteral("2"));
    EXPECT_EQ(tree->count(), 0);
    EXPECT_TRUE(messages().shown.empty());
}

TEST_F(ReportLibraryTest, EmptyCategoryLoadsEverythingAndNewNodesCarryTheCategory)
{
    makeLibrary(true, true);
    ASSERT_TRUE(Treport::OPenSysCon(lib));
    auto tree = Treport::MakeTreeSysReport();
    Treport::AddTreeSysReport(lib, *tree, QString());
    EXPECT_EQ(tree->count(), 2);
    Treport::AddTreeSysReport(lib, *tree, QStringLiteral("2"));
    ASSERT_EQ(tree->count(), 1);
    tree->setFocused(tree->first());
    Treport::AddDir(TReportStore::Sys(lib, QStringLiteral("2")), *tree, false);
    EXPECT_EQ(lib.scalar(QStringLiteral("select 分类ID||'/'||ORDER_ID||'/'||CAT from REPORT_DIR where ID=3")).toString(),
              QStringLiteral("2/2/文件夹"));
    EXPECT_EQ(lib.scalar(QStringLiteral("select ORDER_ID from REPORT_DIR where ID=2")).toInt(), 1);
}

}  // namespace

namespace {

TEST_F(ReportLibraryTest, DamagedLibraryIsRefusedAndLeftAsItWas)
{
    writeTextFile(Treport::SysLibraryPath(), QStringLiteral("SQLite format 3 but not really a database file"));
    const QByteArray before = fileHash(Treport::SysLibraryPath());
    EXPECT_FALSE(Treport::OPenSysCon(lib));
    EXPECT_FALSE(lib.isOpen());
    ASSERT_EQ(messages().shown.size(), 1u);
    EXPECT_TRUE(messages().shown[0].text.contains(Treport::SysLibraryPath()));
    EXPECT_EQ(fileHash(Treport::SysLibraryPath()), before);
}

}  // namespace
