// Loading, refreshing and editing the bill tree: the tree and the database stay in step.

#include "items_fixture.h"

#include "tree_depth.h"

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <set>

namespace {

class BillTree : public ItemsTest {
protected:
    // Every row of a tree with its depth and all its cells, in the tree's order.
    static QStringList cells(TTreeList& t)
    {
        QStringList out;
        for (TTreeNode* n : t.rows()) {
            int depth = 0;
            for (TTreeNode* p = n->parent(); p; p = p->parent())
                ++depth;
            QStringList row{QString::number(depth)};
            for (int i = 0; i < t.columnCount(); ++i)
                row << n->text(i);
            out << row.join(QChar(0x1f));
        }
        return out;
    }

    void select(std::initializer_list<TTreeNode*> nodes)
    {
        tree->clearSelection();
        for (TTreeNode* n : nodes)
            n->setSelected(true);
        tree->setFocused(*nodes.begin());
    }
};

TEST_F(BillTree, LoadsBillsAndQuotasInBothModes)
{
    standard();
    TMainItem::AddMainItem(conn, pc, *tree, true);
    EXPECT_EQ(shape(*tree), "1:0 2:1 2.1:2 2.2:2 3:1 4:1 5:0");
    TTreeNode* q = find(*tree, "2", "1");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->text(QStringLiteral("类别")), "定");
    EXPECT_EQ(q->text(QStringLiteral("编号")), "1-1-1");
    EXPECT_EQ(q->text(QStringLiteral("取费类别")), "费率为0");
    EXPECT_EQ(find(*tree, "2")->text(QStringLiteral("ORDER_ID")), "00000002");

    TMainItem::AddMainItem(conn, pc, *tree, false);
    EXPECT_EQ(shape(*tree), "1:0 2:1 3:1 4:1 5:0");
    for (TTreeNode* n : tree->rows())
        EXPECT_EQ(n->text(QStringLiteral("类别")), "清");
    TMainItem::SetMainItemColumnVis(*tree, false);
    EXPECT_FALSE(tree->columnVisible(QStringLiteral("TreeMitem类别")));
    EXPECT_FALSE(tree->columnVisible(QStringLiteral("取费类别")));
    TMainItem::SetMainItemColumnVis(*tree, true);
    EXPECT_TRUE(tree->columnVisible(QStringLiteral("类别")));
}

// Rows moved by the user are stored by their order, not by their keys: a load shows them as
// moved, quotas among their bill's quotas and bills among the bills.
TEST_F(BillTree, ALoadShowsMovedRowsWhereTheyWereMoved)
{
    standard();
    TMainItem::AddMainItem(conn, pc, *tree, true);
    for (auto [code, id] : {std::pair{"2", "2"}, std::pair{"3", ""}}) {
        select({find(*tree, QString::fromUtf8(code), QString::fromUtf8(id))});
        TMainItem::MoveUpNode(conn, *tree, pc, true);
    }
    const QString moved = shape(*tree);
    EXPECT_EQ(moved, "1:0 3:1 2:1 2.2:2 2.1:2 4:1 5:0");
    auto fresh = ItemTrees::MakeTreeMitem();
    TMainItem::AddMainItem(conn, pc, *fresh, true);
    EXPECT_EQ(shape(*fresh), moved);
    EXPECT_EQ(dbShape(true), moved);
}

// Quota rows show in the order of their numbers (ORDER_ID, then ID) as the engine orders them,
// however they are stored: in order, reversed, numbered alike, or with a number that is no text;
// one bill so stored among many, or most of them.
TEST_F(BillTree, QuotaRowsShowInTheOrderOfTheirNumbersHoweverStored)
{
    const struct {
        const char* what;
        std::set<int> reversed;
    } cases[] = {
        {"stored in order", {}},
        {"one bill stored reversed", {4}},
        {"most bills stored reversed", {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        conn.exec(QStringLiteral("delete from 项目清单表"));
        conn.exec(QStringLiteral("delete from 清单定额表"));
        for (int b = 1; b <= 20; ++b) {
            bill(b, -1, 1, b);
            std::vector<int> ids{1, 2, 3};
            if (c.reversed.count(b))
                std::reverse(ids.begin(), ids.end());
            for (int id : ids)
                quota(b, id, id);
        }
        // Bill 2's rows are numbered alike and go by ID; bill 3 has a row without a number.
        conn.exec(QStringLiteral("update 清单定额表 set ORDER_ID='0009' where ITEM_CODE=2"));
        conn.exec(QStringLiteral("update 清单定额表 set ORDER_ID=null where ITEM_CODE=3 and ID=3"));
        quota(42, 1, 1);  // of no bill
        auto fresh = ItemTrees::MakeTreeMitem();
        TMainItem::AddMainItem(conn, pc, *fresh, true);
        QStringList shown;
        for (TTreeNode* n : fresh->rows())
            if (TMainItem::IsQuota(n))
                shown << n->text(QStringLiteral("ITEM_CODE")) + QLatin1Char('.') + n->text(QStringLiteral("ID"));
        const db::DataSet ds = conn.query(QStringLiteral(
            "select a.ITEM_CODE||'.'||a.ID from 清单定额表 a join 项目清单表 b on (a.project_code=b.project_code and "
            "a.item_code=b.item_code) join 费率主表 c on (a.project_code=c.project_code and a.取费编号=c.费率编号) "
            "order by b.ORDER_ID,a.ORDER_ID,a.ID"));
        QStringList expected;
        for (int r = 0; r < ds.rowCount(); ++r)
            expected << db::toText(ds.value(r, 0));
        EXPECT_EQ(expected.size(), 60);
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(shown.mid(6, 3), (QStringList{"3.3", "3.1", "3.2"}));

        // The quota rows read beside the bills on a connection of their own make the same tree,
        // every cell; and so does a read where that connection cannot be had.
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("copy.db"));
        db::Statement(conn, QStringLiteral("vacuum into ?")).bindAll({copy}).exec();
        std::atomic<int> aside{0};
        const TMainItem::AnotherConnection another = [&](const std::function<void(db::Connection&)>& work) {
            db::Connection other = db::Connection::open(copy, db::OpenMode::ReadOnly);
            ++aside;
            work(other);
        };
        const TMainItem::AnotherConnection none = [](const std::function<void(db::Connection&)>&) {
            throw db::Error(QStringLiteral("no connection"), 1);
        };
        for (const TMainItem::AnotherConnection* beside : {&another, &none}) {
            auto read = ItemTrees::MakeTreeMitem();
            ASSERT_EQ(TMainItem::FillMainItem(conn, pc, *read, true, false, nullptr, *beside), TMainItem::Filled::Done);
            EXPECT_EQ(cells(*read), cells(*fresh));
        }
        EXPECT_EQ(aside.load(), 1);
    }
}

TEST_F(BillTree, BadRowsBecomeRootsOrStayHidden)
{
    bill(1, -1, 1, 1);
    bill(7, 99, 2, 2);  // parent missing
    bill(8, 9, 2, 3);   // stored before its parent
    bill(9, 1, 2, 4);   // its parent is no ancestor of the row before it
    quota(1, 1, 1, {}, QStringLiteral("1"), 1, 55);  // fee class missing
    quota(42, 1, 1);                                  // bill missing
    TMainItem::AddMainItem(conn, pc, *tree, true);
    EXPECT_EQ(shape(*tree), "1:0 7:0 8:0 9:0");

    conn.exec(QStringLiteral("delete from 项目清单表"));
    TMainItem::AddMainItem(conn, pc, *tree, true);
    EXPECT_TRUE(tree->isEmpty());
}

TEST_F(BillTree, TheDepthMeasuredFromTheRowsIsTheDepthOfTheTreeBuilt)
{
    // Opening a file measures its tree with TreeDepth::Path before the window builds it: both
    // must place every row at the same level. Rows: code, parent, as stored in ORDER_ID order.
    const std::vector<std::vector<std::pair<int, int>>> cases = {
        {{1, -1}, {2, 1}, {3, 2}, {4, 1}, {5, -1}, {6, 5}},
        {{1, -1}, {7, 99}, {8, 9}, {9, 1}, {10, 9}},  // missing parent, parent stored later
        {{1, -1}, {2, 1}, {3, 2}, {4, 3}, {5, 2}, {6, 4}},  // a parent left behind by the path
        {{1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 1}},  // its own parent
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        conn.exec(QStringLiteral("delete from 项目清单表"));
        int order = 0;
        for (const auto& [code, parent] : cases[k])
            bill(code, parent, 1, ++order);
        TMainItem::AddMainItem(conn, pc, *tree, false);
        const db::DataSet rows =
            conn.query(QStringLiteral("select ITEM_CODE,PARENT_ID from 项目清单表 order by ORDER_ID"));
        TreeDepth::Path path;
        QStringList measured;
        for (int r = 0; r < rows.rowCount(); ++r) {
            const QString code = rows.text(r, QStringLiteral("ITEM_CODE"));
            measured << QStringLiteral("%1:%2").arg(code).arg(path.add(code, rows.text(r, QStringLiteral("PARENT_ID"))) + 1);
        }
        EXPECT_EQ(measured.join(' '), shape(*tree)) << k;
    }
}

TEST_F(BillTree, RefreshKeepsViewStateAndFindsMovedRows)
{
    standard();
    TMainItem::AddMainItem(conn, pc, *tree, true);
    TTreeNode* n3 = find(*tree, "3");
    find(*tree, "1")->collapse();
    n3->setSelected(true);
    tree->setFocused(n3);
    conn.exec(QStringLiteral("update 项目清单表 set 合价=12.5,名称='新名' where item_code=3"));
    conn.exec(QStringLiteral("update 清单定额表 set 建安费=7,工程量=3 where item_code=2 and ID=2"));
    // Rows whose stored order no longer matches the tree are still found.
    conn.exec(QStringLiteral("update 项目清单表 set ORDER_ID='00000009' where item_code=2"));
    TMainItem::Reloadmainitem(conn, *tree, pc, true);
    EXPECT_EQ(n3->text(QStringLiteral("合价")), "12.5");
    EXPECT_EQ(n3->text(QStringLiteral("名称")), "新名");
    EXPECT_EQ(find(*tree, "2", "2")->text(QStringLiteral("合价")), "7");
    EXPECT_EQ(find(*tree, "2", "2")->text(QStringLiteral("工程量")), "3");
    EXPECT_EQ(shape(*tree), "1:0 2:1 2.1:2 2.2:2 3:1 4:1 5:0");
    EXPECT_FALSE(find(*tree, "1")->expanded());
    EXPECT_EQ(tree->focused(), n3);
    EXPECT_TRUE(n3->selected());
}

TEST_F(BillTree, RenumberingWritesOnlyChangedRows)
{
    standard();
    TMainItem::AddMainItem(conn, pc, *tree, false);
    countUpdates(QStringLiteral("项目清单表"));
    countUpdates(QStringLiteral("清单定额表"));
    TMainItem::SaveMainitemNodeOrder(conn, *tree, pc, false);
    EXPECT_EQ(updates(QStringLiteral("项目清单表")), 0);

    // With quotas in the tree they take absolute places: bills after them shift, quotas do not.
    TMainItem::AddMainItem(conn, pc, *tree, true);
    TMainItem::SaveMainitemNodeOrder(conn, *tree, pc, true);
    EXPECT_EQ(updates(QStringLiteral("项目清单表")), 3);  // 3, 4 and 5 move by two places
    EXPECT_EQ(updates(QStringLiteral("清单定额表")), 0);
    EXPECT_EQ(one("select ORDER_ID from 项目清单表 where item_code=5"), "00000007");
    expectInStep(*tree, true);
}

// A tree loaded from numbers that already hold their places is kept as a renumbering would
// leave it; numbers that do not hold are left to the renumbering. A quota row added moves only
// its later siblings: the bills after it keep numbers whose order still holds, until the
// renumbering before a write-out gives them their places.
TEST_F(BillTree, ANewQuotaRowLeavesTheLaterBillsInOrderUntilTheRenumbering)
{
    standard();
    TMainItem::AddMainItem(conn, pc, *tree, true);
    TMainItem::KeepOrderIfHeld(*tree);
    // 3, 4 and 5 do not hold the places the quotas take, but stand in order.
    EXPECT_TRUE(TMainItem::OrderKept(*tree));
    find(*tree, "4")->setText(QStringLiteral("ORDER_ID"), QStringLiteral("00000001"));
    EXPECT_FALSE(TMainItem::OrderKept(*tree));
    TMainItem::KeepOrderIfHeld(*tree);
    EXPECT_FALSE(TMainItem::OrderKept(*tree));  // out of order: left to the renumbering

    TMainItem::SaveMainitemNodeOrder(conn, *tree, pc, true);
    TMainItem::AddMainItem(conn, pc, *tree, true);
    EXPECT_FALSE(TMainItem::OrderKept(*tree));
    TMainItem::KeepOrderIfHeld(*tree);
    EXPECT_TRUE(TMainItem::OrderKept(*tree));
    tree->setFocused(find(*tree, "2", "1"));
    ASSERT_TRUE(TMainItem::AddDeNode(conn, *tree, pc, true));
    EXPECT_EQ(shape(*tree), "1:0 2:1 2.1:2 2.3:2 2.2:2 3:1 4:1 5:0");
    EXPECT_EQ(one("select ORDER_ID from 项目清单表 where item_code=5"), "00000007");
    EXPECT_EQ(one("select group_concat(item_code,' ') from (select item_code from 项目清单表 order by ORDER_ID)"),
              "1 2 3 4 5");
    TMainItem::SaveMainitemNodeOrder(conn, *tree, pc, true);
    EXPECT_EQ(one("select ORDER_ID from 项目清单表 where item_code=5"), "00000008");
    expectInStep(*tree, true);
}

// The later bills' numbers move in one statement when the kept roll-up vouches for them. A tail
// that stops agreeing with the kept bills part way changes nothing, neither the table nor the
// kept numbers, and tells of no move: the same move, given right, then goes through.
TEST_F(BillTree, ATailThatDoesNotAgreeLeavesTheKeptNumbersForTheNextMove)
{
    standard();
    TMainItem::AddMainItem(conn, pc, *tree, true);
    TMainItem::SaveMainitemNodeOrder(conn, *tree, pc, true);
    TMainItem::LeveCalcMainitem(conn, pc, 2, 2, 2);
    const QString numbers = "select group_concat(item_code||'='||order_id,' ') from (select item_code,order_id from "
                            "项目清单表 where order_id>='00000005' order by order_id)";
    ASSERT_EQ(one(numbers), "3=00000005 4=00000006 5=00000007");
    const QString codes[] = {"3", "4", "5"}, wrong = "9";
    const std::vector<TBillOrderMove> right{{codes[0], 2, 5}, {codes[1], 2, 6}, {codes[2], 1, 7}};
    struct Case {
        std::vector<TBillOrderMove> tail;
        bool moves;
        QStringList told, stored;
    };
    const Case cases[] = {
        {{right[0], {wrong, 2, 6}, right[2]}, false, {}, {"3=00000005 4=00000006 5=00000007"}},
        {right, true, {"00000006", "00000007", "00000008"}, {"3=00000006 4=00000007 5=00000008"}},
        // The kept numbers moved with the rows: a second shift needs no new reading of the table.
        {{{codes[0], 2, 6}, {codes[1], 2, 7}, {codes[2], 1, 8}}, true, {"00000007", "00000008", "00000009"},
         {"3=00000007 4=00000008 5=00000009"}},
        {right, false, {}, {"3=00000007 4=00000008 5=00000009"}},
        // Rows added above each of them: each moves on by as many places, more further down.
        {{{codes[0], 2, 7, 1}, {codes[1], 2, 8, 2}, {codes[2], 1, 9, 3}}, true, {"00000008", "00000010", "00000012"},
         {"3=00000008 4=00000010 5=00000012"}},
        // Fewer places further down is no move the rows added can make.
        {{{codes[0], 2, 8, 2}, {codes[1], 2, 10, 1}, {codes[2], 1, 12, 1}}, false, {}, {"3=00000008 4=00000010 5=00000012"}},
    };
    for (const Case& c : cases) {
        QStringList told;
        EXPECT_EQ(TMainItem::ShiftBillOrders(conn, pc, c.tail, [&](size_t, const QString& to) { told << to; }), c.moves);
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(QStringList{one(numbers)}, c.stored);
    }
}

TEST_F(BillTree, NewRows)
{
    // Empty table: "同级" without focus gives the first root, "子级" needs a focused bill.
    EXPECT_EQ(TMainItem::AddChildNode(conn, *tree, pc, false), nullptr);
    TTreeNode* first = TMainItem::AddtongjiNode(conn, *tree, pc, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(one("select ITEM_CODE||'/'||ORDER_ID||'/'||LEVE||'/'||PARENT_ID from 项目清单表"), "1/00000001/1/-1");
    TTreeNode* child = TMainItem::AddChildNode(conn, *tree, pc, false);
    ASSERT_TRUE(child);
    EXPECT_EQ(tree->focused(), child);
    EXPECT_EQ(child->text(QStringLiteral("PARENT_ID")), "1");
    tree->setFocused(first);
    TTreeNode* sib = TMainItem::AddtongjiNode(conn, *tree, pc, false);
    EXPECT_EQ(shape(*tree), "1:0 2:1 3:0");
    EXPECT_EQ(sib->text(QStringLiteral("ITEM_CODE")), "3");
    tree->setFocused(child);
    TMainItem::AddtongjiNode(conn, *tree, pc, false);
    EXPECT_EQ(shape(*tree), "1:0 2:1 4:1 3:0");
    expectInStep(*tree, false);
}

TEST_F(BillTree, NewRowsNextToQuotas)
{
    standard();
    TMainItem::AddMainItem(conn, pc, *tree, true);
    tree->setFocused(find(*tree, "2", "1"));
    EXPECT_EQ(TMainItem::AddChildNode(conn, *tree, pc, true), nullptr);  // not under a quota
    TTreeNode* q = TMainItem::AddtongjiNode(conn, *tree, pc, true);
    ASSERT_TRUE(q);
    EXPECT_EQ(shape(*tree), "1:0 2:1 2.1:2 2.3:2 2.2:2 3:1 4:1 5:0");
    EXPECT_EQ(one("select 取费编号||'/'||ORDER_ID from 清单定额表 where item_code=2 and ID=3"), "16/0002");
    EXPECT_EQ(one("select ORDER_ID from 清单定额表 where item_code=2 and ID=2"), "0003");
    expectInStep(*tree, true);
}

TEST_F(BillTree, PromoteKeepsOrderAndLevels)
{
    standard();
    bill(6, 3, 3, 6);  // child of 3, moves along
    conn.exec(QStringLiteral("update 项目清单表 set ORDER_ID='00000007' where item_code=5"));
    conn.exec(QStringLiteral("update 项目清单表 set ORDER_ID='00000004' where item_code=6"));
    conn.exec(QStringLiteral("update 项目清单表 set ORDER_ID='00000005' where item_code=4"));
    TMainItem::AddMainItem(conn, pc, *tree, false);
    ASSERT_EQ(shape(*tree), "1:0 2:1 3:1 6:2 4:1 5:0");
    select({find(*tree, "3"), find(*tree, "4")});
    TMainItem::UpLeveNode(conn, *tree, pc, false);
    EXPECT_EQ(shape(*tree), "1:0 2:1 3:0 6:1 4:0 5:0");
    EXPECT_EQ(one("select LEVE from 项目清单表 where item_code=6"), "2");
    expectInStep(*tree, false);

    // A root cannot go up.
    select({find(*tree, "5")});
    TMainItem::UpLeveNode(conn, *tree, pc, false);
    EXPECT_EQ(shape(*tree), "1:0 2:1 3:0 6:1 4:0 5:0");
}

TEST_F(BillTree, DemoteGoesUnderABillSiblingOnly)
{
    standard();
    TMainItem::AddMainItem(conn, pc, *tree, true);
    select({find(*tree, "3"), find(*tree, "4")});
    TMainItem::DownLeveNode(conn, *tree, pc, true);
    // Child bills come before the bill's quota rows, as a fresh load shows them.
    EXPECT_EQ(shape(*tree), "1:0 2:1 3:2 4:2 2.1:2 2.2:2 5:0");
    expectInStep(*tree, true);

    // The first child of its parent has nothing to go under.
    select({find(*tree, "2")});
    TMainItem::DownLeveNode(conn, *tree, pc, true);
    EXPECT_EQ(shape(*tree), "1:0 2:1 3:2 4:2 2.1:2 2.2:2 5:0");

    // A bill whose previous sibling is a quota row stays where it is.
    conn.exec(QStringLiteral("delete from 项目清单表 where item_code in (3,4)"));
    bill(8, 2, 3, 9);
    TMainItem::AddMainItem(conn, pc, *tree, true);
    TTreeNode* b8 = find(*tree, "8");
    tree->moveAsLastChild(b8, find(*tree, "2"));  // after the quotas, as a paste could leave it
    ASSERT_TRUE(TMainItem::IsQuota(b8->prevSibling()));
    select({b8});
    countUpdates(QStringLiteral("项目清单表"));
    TMainItem::DownLeveNode(conn, *tree, pc, true);
    EXPECT_EQ(b8->parent(), find(*tree, "2"));
    EXPECT_EQ(one("select PARENT_ID from 项目清单表 where item_code=8"), "2");
    EXPECT_EQ(updates(QStringLiteral("项目清单表")), 0);
}

TEST_F(BillTree, DeleteTakesSubtreeAndSideRows)
{
    standard();
    conn.exec(QStringLiteral("insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE) "
                             "values(1,2,1,1,1,1,'RG')"));
    conn.exec(QStringLiteral("insert into 清单设备表(project_code,ITEM_CODE,ID) values(1,3,1)"));
    conn.exec(QStringLiteral("insert into 清单明细构成项(project_code,ITEM_CODE,ID) values(1,4,1)"));
    TMainItem::AddMainItem(conn, pc, *tree, true);

    select({find(*tree, "1")});
    messages().answer(MsgResult::No);
    TMainItem::deleteNode(conn, *tree, pc);
    EXPECT_EQ(count("select count(*) from 项目清单表"), 5);
    EXPECT_EQ(messages().texts().last(), "确定删除选中项目及子项吗");

    select({find(*tree, "2", "2"), find(*tree, "1")});
    TMainItem::deleteNode(conn, *tree, pc);
    EXPECT_EQ(shape(*tree), "5:0");
    EXPECT_EQ(count("select count(*) from 项目清单表"), 1);
    for (const char* t : {"清单定额表", "清单定额人材机", "清单设备表", "清单明细构成项"})
        EXPECT_EQ(count(QStringLiteral("select count(*) from %1").arg(QString::fromUtf8(t))), 0) << t;
    EXPECT_EQ(tree->selectionCount(), 0);
    expectInStep(*tree, true);
}

TEST_F(BillTree, SaveRowAndZeroBill)
{
    standard();
    TMainItem::AddMainItem(conn, pc, *tree, true);
    TTreeNode* b = find(*tree, "3");
    b->setText(QStringLiteral("名称"), QStringLiteral("桥'A"));
    b->setText(QStringLiteral("工程量"), QStringLiteral("12.5"));
    b->setText(QStringLiteral("综合单价"), QString());
    TMainItem::SaveMainitemNode(conn, *tree, b);
    EXPECT_EQ(one("select 名称||'/'||工程量||'/'||综合单价 from 项目清单表 where item_code=3"), "桥'A/12.5/0.0");

    // Text that is not a number is refused with a message and nothing is written.
    b->setText(QStringLiteral("工程量"), QStringLiteral("1;drop table 项目清单表"));
    TMainItem::SaveMainitemNode(conn, *tree, b);
    EXPECT_TRUE(messages().contains(QStringLiteral("数字格式不正确")));
    EXPECT_EQ(num("select 工程量 from 项目清单表 where item_code=3"), 12.5);
    // Nor is a number that is not finite.
    for (const char* text : {"inf", "-inf", "nan", "Infinity", "1e999"}) {
        messages().clear();
        b->setText(QStringLiteral("工程量"), QString::fromUtf8(text));
        TMainItem::SaveMainitemNode(conn, *tree, b);
        EXPECT_TRUE(messages().contains(QStringLiteral("数字格式不正确"))) << text;
        EXPECT_EQ(num("select 工程量 from 项目清单表 where item_code=3"), 12.5) << text;
    }

    TTreeNode* q = find(*tree, "2", "2");
    q->setText(QStringLiteral("编号"), QStringLiteral("2-1-3"));
    q->setText(QStringLiteral("量计算式"), QStringLiteral("Q*2"));
    TMainItem::SaveMainitemNode(conn, *tree, q);
    EXPECT_EQ(one("select 定额编号||'/'||量计算式 from 清单定额表 where item_code=2 and ID=2"), "2-1-3/Q*2");

    conn.exec(QStringLiteral("update 项目清单表 set 人工费=5,合价=9,综合单价=3 where item_code=2"));
    tree->setFocused(q);  // a quota stands for its bill
    TMainItem::SetMainitemNull(conn, *tree, pc);
    EXPECT_EQ(one("select 人工费||'/'||合价||'/'||综合单价 from 项目清单表 where item_code=2"), "0.0/0.0/3.0");
}

}  // namespace
