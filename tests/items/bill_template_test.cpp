// The bill-template editor's logic on copies of the shipped templates, and the BillsTree import
// from an SQLite fixture (mdbtools cannot write Jet files) and from the mdbtools reader.

#include "bill_template.h"
#include "bills_tree_source.h"
#include "item_trees.h"
#include "main_item.h"
#include "message_box.h"
#include "test_support.h"
#include "tree_depth.h"
#include "tree_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Runs TBillTemplate on a private copy of a shipped template. Open gives the connection mem and
// AddTree fills the list from it; edits then go through the list and mem, and reach the file at
// path only with Save, which is why the save test reopens that file. Import tests feed small
// BillsTree databases made by billsTreeFile into the same mem and tree. Results are judged by
// shape() for the order shown and by expectDepthFirst() for the numbering stored.
class BillTemplateTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        path = programDir() + "/清单范本(2009).qd";
        ASSERT_TRUE(QFile::copy(sysdataSource("清单范本/清单范本(2009).qd"), path));
        // QFile::copy carries over the permissions of the source, so a read-only template would
        // otherwise give a copy that Save cannot write.
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        mem = TBillTemplate::Open(path);
        TBillTemplate::AddTree(mem, tree);
    }
    // ORDER_ID, LEVE and the parent of every stored row agree with a depth-first walk.
    static void expectDepthFirst(db::Connection& c)
    {
        const db::DataSet q = c.query("select ID,PARENT_ID,LEVE,ORDER_ID from 清单表 order by ORDER_ID");
        QHash<QString, int> level;
        std::vector<QString> path;  // ancestors of the current row
        for (int r = 0; r < q.rowCount(); ++r) {
            // ORDER_ID has to run 1, 2, 3 and so on, without gaps or duplicates.
            EXPECT_EQ(q.value(r, 3).toInt(), r + 1);
            const QString id = q.text(r, "ID"), parent = q.text(r, "PARENT_ID");
            // Drops finished branches until the parent is on top. For rows 10, 11 and 12, both
            // children of 10, the path at 12 is [10, 11] and shrinks to [10], so LEVE must be 2. A
            // parent that is not an ancestor empties the path, which the next check rejects for
            // any row that is not a root.
            while (!path.empty() && path.back() != parent)
                path.pop_back();
            EXPECT_TRUE(parent == "-1" ? path.empty() : !path.empty()) << id.toStdString();
            EXPECT_EQ(q.value(r, 2).toInt(), int(path.size()) + 1) << id.toStdString();
            path.push_back(id);
        }
    }
    QString shape() const
    {
        QStringList l;
        // One dot per level comes before the number, so "R30 .C31" is a root followed by its
        // child.
        for (TTreeNode* n : tree.rows())
            l << QString(n->level(), '.') + n->text("编号");
        return l.join(' ');
    }
    QString path;
    db::Connection mem;
    TTreeList tree{"TreeQ", TBillTemplate::Columns()};
};

// An SQLite BillsTree of the given rows (ID, ParentID, Code, NextID); name, unit and StaticID follow.
QString billsTreeFile(const QString& file, const std::vector<std::array<const char*, 4>>& rows,
                      const QString& columns = "ID text, ParentID text, Code text, Name text, Unit text, StaticID text, "
                                               "NextID text")
{
    // Lets a caller reuse a file name: create table would fail on the table left by the previous
    // call.
    QFile::remove(file);
    db::Connection c = db::Connection::open(file, db::OpenMode::Create);
    c.exec("create table BillsTree(" + columns + ")");
    // The insert names StaticID, so a caller whose column list lacks it must pass no rows, as the
    // nocol.db case does.
    for (const auto& r : rows)
        c.exec("insert into BillsTree(ID,ParentID,Code,Name,Unit,StaticID,NextID) values(?,?,?,?,'m','Y',?)",
               {r[0], r[1], r[2], QStringLiteral("名称") + r[2], r[3]});
    return file;
}

}  // namespace

TEST_F(BillTemplateTest, EditMoveAndSaveRenumbersDepthFirst)
{
    // A bill with a previous sibling, renamed, ticked and moved up.
    TTreeNode* bill = nullptr;
    // Takes the first second-level row that has a sibling above it, since MoveUp refuses a first
    // child.
    for (TTreeNode* n : tree.rows())
        if (n->level() == 1 && n->prevSibling() && !bill)
            bill = n;
    ASSERT_TRUE(bill);
    const QString id = bill->text("ID"), prevId = bill->prevSibling()->text("ID");
    // The quote shows that SaveRow stores the text unchanged.
    bill->setText("名称", "桥'A");
    bill->setText("固定ID", "Y");
    ASSERT_TRUE(TBillTemplate::SaveRow(mem, bill));
    // MoveUp takes no node and works on the focused one, so the focus has to be set first.
    tree.setFocused(bill);
    ASSERT_TRUE(TBillTemplate::MoveUp(tree));
    ASSERT_TRUE(TBillTemplate::Save(mem, tree, path));

    db::Connection f = db::Connection::open(path, db::OpenMode::ReadOnly);
    expectDepthFirst(f);
    // The bill stood after this sibling before the move, so a smaller ORDER_ID proves that the new
    // order reached the file.
    EXPECT_LT(f.scalar("select ORDER_ID from 清单表 where ID=?", {id}).toInt(),
              f.scalar("select ORDER_ID from 清单表 where ID=?", {prevId}).toInt());
    EXPECT_EQ(db::toText(f.scalar("select 名称||固定ID from 清单表 where ID=?", {id})), "桥'AY");
    // The first child moved up stays where it is.
    tree.setFocused(tree.first()->firstChild());
    EXPECT_FALSE(TBillTemplate::MoveUp(tree));
}

TEST_F(BillTemplateTest, ClearAsksAndMissingFileIsNotCreated)
{
    const int rows = tree.count();
    // Guards the checks below, which would prove nothing on an empty template.
    ASSERT_GT(rows, 10);
    // The reply is set before the call because Clear asks while it runs.
    messages().answer(MsgResult::No);
    EXPECT_FALSE(TBillTemplate::Clear(mem, tree));
    EXPECT_TRUE(messages().contains("确定删除"));
    EXPECT_EQ(tree.count(), rows);
    EXPECT_EQ(mem.scalar("select count(*) from 清单表").toInt(), rows);
    messages().answer(MsgResult::Yes);
    EXPECT_TRUE(TBillTemplate::Clear(mem, tree));
    EXPECT_EQ(tree.count(), 0);

    // Save must report the missing file and leave it missing; opening it in a creating mode would
    // leave a new database behind.
    QFile::remove(path);
    messages().clear();
    EXPECT_FALSE(TBillTemplate::Save(mem, tree, path));
    EXPECT_TRUE(messages().contains("不存在"));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(BillTemplateTest, BadTemplateFilesAreRefused)
{
    // Three different failures: a valid database without the bill table, a text file that begins
    // like an SQLite header, and a path with no file.
    const QString noTable = programDir() + "/空.qd";
    db::Connection::open(noTable, db::OpenMode::Create).exec("create table 其他(a)");
    const QString junk = programDir() + "/坏.qd";
    writeTextFile(junk, "SQLite format 3 but not really");
    for (const QString& f : {noTable, junk, programDir() + "/没有.qd"})
        EXPECT_THROW(TBillTemplate::Open(f), db::Error) << f.toStdString();
}

TEST_F(BillTemplateTest, ImportFollowsTheChainsAndPlacesEveryRowOnce)
{
    const QString file = billsTreeFile(programDir() + "/bills.db",
                                       {
                                           {"10", "-1", "R10", "20"},   // roots chained 30 -> 10 -> 20
                                           {"20", "-1", "R20", "-1"},
                                           {"30", "-1", "R30", "10"},
                                           {"11", "10", "A11", "12"},   // a ring: 11 -> 12 -> 11
                                           {"12", "10", "A12", "11"},
                                           {"23", "20", "B23", "-1"},   // 21 -> 22 cut by an empty NextID
                                           {"21", "20", "B21", "22"},
                                           {"22", "20", "B22", ""},
                                           {" ", "10", "EMPTY", "-1"},  // skipped quietly
                                           {"31", "30", "C31", "-1"},
                                           {"40", "x", "BAD", "-1"},    // skipped and reported
                                           {"31", "30", "TWICE", "-1"},
                                           {"50", "77", "ORPHAN", "-1"},
                                       });
    TSqliteBillsTreeSource src(file);
    messages().clear();
    ASSERT_TRUE(TBillTemplate::Import(mem, src, tree));
    tree.fullExpand();
    // Nothing points to 30, so the roots run 30, 10, 20. In the ring 11 and 12 point at each
    // other; the walk starts at 11, the earlier row, and ends when it would return there. Under 20
    // both 23 and 21 start chains and keep file order, with 22 following 21. The orphan comes
    // last, as a root.
    EXPECT_EQ(shape(), "R30 .C31 R10 .A11 .A12 R20 .B23 .B21 .B22 ORPHAN");
    // All problems are gathered in one message, so the bad ID and the duplicate must both appear
    // in it.
    ASSERT_EQ(messages().shown.size(), 1u);
    EXPECT_TRUE(messages().contains("BAD") || messages().contains("ID=40"));
    EXPECT_TRUE(messages().contains("ID 重复"));
    expectDepthFirst(mem);
    // Its parent 77 does not exist, so the stored parent is rewritten to the root marker.
    EXPECT_EQ(db::toText(mem.scalar("select PARENT_ID from 清单表 where ID=50")), "-1");
    // The four columns joined: 名称B21, m, Y and 22. The original NextID is kept.
    EXPECT_EQ(db::toText(mem.scalar("select 名称||单位||固定ID||NextID from 清单表 where ID=21")), "名称B21mY22");
}

TEST_F(BillTemplateTest, UnreadableSourcesChangeNothing)
{
    // IDs and names joined into one string serve as a fingerprint of the whole table.
    const QString before = db::toText(mem.scalar("select group_concat(ID||名称) from 清单表"));
    const QString notJet = programDir() + "/not.dat";
    writeTextFile(notJet, QString(4096, 'x'));
    std::vector<std::unique_ptr<TBillsTreeSource>> sources;
    sources.push_back(std::make_unique<TMdbBillsTreeSource>(notJet));
    sources.push_back(std::make_unique<TMdbBillsTreeSource>(programDir() + "/missing.dat"));
    sources.push_back(std::make_unique<TSqliteBillsTreeSource>(notJet));
    // StaticID is replaced by StaticID2, so a required column is missing although the table
    // exists.
    sources.push_back(std::make_unique<TSqliteBillsTreeSource>(
        billsTreeFile(programDir() + "/nocol.db", {}, "ID text, ParentID text, Code text, Name text, Unit text, NextID text, "
                                                      "StaticID2 text")));
    // Both rows have unusable IDs, one empty and one not numeric. A source that leaves nothing to
    // import counts as a failure and does not empty the template.
    sources.push_back(std::make_unique<TSqliteBillsTreeSource>(
        billsTreeFile(programDir() + "/norows.db", {{"", "-1", "EMPTY", "-1"}, {"x", "-1", "BAD", "-1"}})));
    {
        const QString other = programDir() + "/other.db";
        db::Connection::open(other, db::OpenMode::Create).exec("create table Other(a)");
        sources.push_back(std::make_unique<TSqliteBillsTreeSource>(other));
    }
    // The source itself throws; Import, called below on the same source, turns that into a message
    // and false.
    EXPECT_THROW(sources[0]->readAll(), TBillsTreeError);
    for (auto& s : sources) {
        messages().clear();
        EXPECT_FALSE(TBillTemplate::Import(mem, *s, tree));
        EXPECT_EQ(messages().shown.size(), 1u);
        EXPECT_TRUE(messages().contains("导入失败"));
        EXPECT_EQ(db::toText(mem.scalar("select group_concat(ID||名称) from 清单表")), before);
    }
}

// Access 97 files keep text in the code page of the Chinese system that wrote them: CP936.
TEST(Jet3Text, CodePageBytesBecomeChinese)
{
    // Each Chinese character takes two bytes: C2 B7 is 路 and BB F9 is 基. The digits of 200 are
    // written as \x32\x30\x30 because a hex escape takes in all hex digits after it, so "\xDA200"
    // would be read as one oversized escape.
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {QByteArray("\xC2\xB7\xBB\xF9X"), QStringLiteral("路基X")},  // read as Latin-1 it was "Â·»ùX"
        {QByteArray("\xB5\xDA\x32\x30\x30\xD5\xC2"), QStringLiteral("第200章")},
        {QByteArray("m3 (\xA3\xA8\xBF\xD5\xA3\xA9)"), QStringLiteral("m3 (（空）)")},
        {QByteArray(), QString()},
        // A cut-off or invalid sequence is replaced, and the text after it is kept.
        {QByteArray("\xC2\xB7\xFF\xBB\xF9"), QStringLiteral("路\uFFFD基")},
        {QByteArray("\xC2\xB7\xBB"), QStringLiteral("路\uFFFD")},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(TMdbBillsTreeSource::Jet3Text(bytes), text) << bytes.toHex().toStdString();
    // Long text crosses the converter's chunks whole.
    QByteArray many;
    for (int i = 0; i < 400; ++i)
        many += QByteArray("\xC2\xB7");
    // 800 bytes must give exactly 400 characters. A pair split between C2 and B7 at a chunk border
    // would show up as a replacement character or a wrong length.
    EXPECT_EQ(TMdbBillsTreeSource::Jet3Text(many), QString(400, QChar(0x8DEF)));
}

TEST_F(BillTemplateTest, ATreeDeeperThanABillTreeMayBeIsNeitherShownNorImported)
{
    // A chain of bills `levels` deep after the shipped rows of the template file.
    auto deepCopy = [&](int levels) {
        const QString file = programDir() + QString("/深%1.qd").arg(levels);
        QFile::remove(file);
        EXPECT_TRUE(QFile::copy(path, file));
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        db::Connection c = db::Connection::open(file);
        // One transaction for all inserts; otherwise each of up to 20000 rows would be committed
        // separately.
        db::Transaction t(c);
        // Starting above the largest ID and ORDER_ID keeps the chain clear of the shipped rows and
        // places it after them.
        const qint64 first = c.scalar("select max(ID)+1 from 清单表").toLongLong();
        const qint64 order = c.scalar("select max(ORDER_ID)+1 from 清单表").toLongLong();
        // For i = 0 the row is a root with parent -1 and LEVE 1; for i = 1 its parent is first and
        // LEVE is 2, and so on.
        for (int i = 0; i < levels; ++i)
            c.exec("insert into 清单表(ID,PARENT_ID,LEVE,ORDER_ID,编号,名称) values(?,?,?,?,?,'深')",
                   {first + i, i == 0 ? -1 : first + i - 1, i + 1, order + i, QString::number(i + 1)});
        t.commit();
        return file;
    };
    auto depth = [](TTreeList& t) {
        int d = 0;
        // level() counts from 0 for roots, while the limit counts levels from 1.
        for (TTreeNode* n : t.rows())
            d = std::max(d, n->level() + 1);
        return d;
    };
    // The deepest tree allowed, one level more, and a depth at which code recursing once per level
    // could run out of stack.
    for (const int levels : {TreeDepth::kMaxLevels, TreeDepth::kMaxLevels + 1, 20000}) {
        SCOPED_TRACE(levels);
        const QString file = deepCopy(levels);
        const bool fits = levels <= TreeDepth::kMaxLevels;
        // The template page of the project window and the template editor.
        messages().clear();
        db::Connection qd = db::Connection::open(file, db::OpenMode::ReadOnly);
        auto page = ItemTrees::MakeTreeQdFB();
        TMainItem::Addqdfb(qd, *page);
        db::Connection edited = TBillTemplate::Open(file);
        TTreeList editor{"TreeQ", TBillTemplate::Columns()};
        TBillTemplate::AddTree(edited, editor);
        if (fits) {
            EXPECT_EQ(depth(*page), levels);
            EXPECT_EQ(depth(editor), levels);
            EXPECT_TRUE(messages().shown.empty());
        } else {
            // The tree is refused as a whole: the shipped rows in the same file are not shown
            // either.
            EXPECT_EQ(page->count(), 0);
            EXPECT_EQ(editor.count(), 0);
            // One message from Addqdfb and one from AddTree, each naming the file exactly once.
            // The expected text contains 64, so it has to change together with kMaxLevels.
            EXPECT_EQ(messages().shown.size(), 2u);
            EXPECT_TRUE(messages().contains("清单层次超过64级"));
            for (const auto& m : messages().shown)
                EXPECT_EQ(m.text.count(file), 1) << m.text.toStdString();
        }
    }

    // An imported BillsTree as deep is refused whole: the template keeps its rows.
    for (const int levels : {TreeDepth::kMaxLevels, TreeDepth::kMaxLevels + 1}) {
        SCOPED_TRACE(levels);
        std::vector<std::array<std::string, 4>> text;
        for (int i = 1; i <= levels; ++i)
            text.push_back({std::to_string(i), i == 1 ? "-1" : std::to_string(i - 1), "C" + std::to_string(i), "-1"});
        // These pointers refer into the strings of text, so text is filled completely first:
        // growing it later could move the strings and leave the pointers dangling.
        std::vector<std::array<const char*, 4>> rows;
        for (const auto& r : text)
            rows.push_back({r[0].c_str(), r[1].c_str(), r[2].c_str(), r[3].c_str()});
        TSqliteBillsTreeSource src(billsTreeFile(programDir() + "/deep.db", rows));
        // Taken anew in each pass, because the first pass succeeds and replaces the template; the
        // second has to preserve that imported chain.
        const QString before = db::toText(mem.scalar("select group_concat(ID||名称) from 清单表"));
        messages().clear();
        const bool fits = levels <= TreeDepth::kMaxLevels;
        EXPECT_EQ(TBillTemplate::Import(mem, src, tree), fits);
        if (fits) {
            EXPECT_EQ(mem.scalar("select max(LEVE) from 清单表").toInt(), levels);
        } else {
            EXPECT_TRUE(messages().contains("清单层次超过64级"));
            EXPECT_EQ(db::toText(mem.scalar("select group_concat(ID||名称) from 清单表")), before);
        }
    }
}
