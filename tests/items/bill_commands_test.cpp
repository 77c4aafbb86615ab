// Commands of the bill tree: buffers, levels, colour marks, removal of applied quotas and the
// paste of a column.

#include "bill_commands.h"
#include "copy_type.h"
#include "items_fixture.h"

class BillCommandsTest : public ItemsTest {
protected:
    void SetUp() override
    {
        ItemsTest::SetUp();
        Tcopytype::FreeFAryPde_item();
        standard();
        conn.exec(QStringLiteral("update 清单定额表 set 量计算式='Q*2' where item_code=2 and id=1"));
        TMainItem::AddMainItem(conn, pc, *tree, true);
        args.conn = &conn;
    }
    void TearDown() override
    {
        Tcopytype::FreeFAryPde_item();
        ItemsTest::TearDown();
    }
    TBillEditArgs args;
    const QString path = QStringLiteral("/p/a.NGL");
};

// F3 with only quota rows selected fills only the quota buffer; F4 on a bill pastes them; a
// copy of composition items (which empties every buffer first) leaves F4 nothing to paste.
TEST_F(BillCommandsTest, QuotaBufferAndPasteTarget)
{
    Tcopytype::InstallPasteSteps();
    CopyBuffers().FcopyTreeMitem.push_back(Titem{});
    find(*tree, QStringLiteral("2"), QStringLiteral("1"))->setSelected(true);
    ASSERT_TRUE(TBillCommands::CopyRows(conn, *tree, pc, path));
    EXPECT_TRUE(CopyBuffers().FcopyTreeMitem.empty());
    EXPECT_EQ(CopyBuffers().FAryPde_item.size(), 1u);

    // A bill with child bills takes nothing; a leaf bill does, and shows the pasted row.
    tree->setFocused(find(*tree, QStringLiteral("1")));
    EXPECT_EQ(TBillCommands::PasteRows(conn, *tree, pc, path, true, 2, 2), TBillCommands::PasteResult::Nothing);
    tree->setFocused(find(*tree, QStringLiteral("3")));
    EXPECT_EQ(TBillCommands::PasteRows(conn, *tree, pc, path, false, 2, 2), TBillCommands::PasteResult::Nothing);
    EXPECT_EQ(TBillCommands::PasteRows(conn, *tree, pc, path, true, 2, 2), TBillCommands::PasteResult::Quotas);
    EXPECT_EQ(shape(*tree), dbShape(true));
    EXPECT_EQ(one(QStringLiteral("select 量计算式 from 清单定额表 where item_code=3")), QStringLiteral("Q*2"));

    conn.exec(QStringLiteral("insert into 清单明细构成项(project_code,ITEM_CODE,ID,ORDER_ID,名称) values(1,2,1,'0001','a')"));
    Tcopytype::FreeFAryPde_item();
    Tcopytype::Copy清单明细构成项(conn, pc, QStringLiteral("2"), QStringLiteral("1"));
    tree->setFocused(find(*tree, QStringLiteral("4")));
    EXPECT_EQ(TBillCommands::PasteRows(conn, *tree, pc, path, true, 2, 2), TBillCommands::PasteResult::Nothing);
    TMainItem::PasteSteps() = {};
}

// With bills in the buffer F4 always pastes bills, whatever row is focused, and the buffer stays.
TEST_F(BillCommandsTest, BillBufferWinsAndStays)
{
    Tcopytype::InstallPasteSteps();
    find(*tree, QStringLiteral("2"))->setSelected(true);
    TBillCommands::SpreadSelection(*tree);
    EXPECT_EQ(tree->selectionCount(), 3);
    ASSERT_TRUE(TBillCommands::CopyRows(conn, *tree, pc, path));
    EXPECT_EQ(CopyBuffers().FAryPde_item.size(), 2u);
    tree->setFocused(find(*tree, QStringLiteral("2"), QStringLiteral("2")));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(TBillCommands::PasteRows(conn, *tree, pc, path, true, 2, 2), TBillCommands::PasteResult::Bills);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 项目清单表")), 7);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 清单定额表")), 6);
    EXPECT_EQ(shape(*tree), dbShape(true));
    TMainItem::PasteSteps() = {};
}

TEST_F(BillCommandsTest, LevelMenuSelectionAndColours)
{
    EXPECT_EQ(TBillCommands::LevelOfMenuItem(0), 0);
    EXPECT_EQ(TBillCommands::LevelOfMenuItem(1), 1);
    EXPECT_EQ(TBillCommands::LevelOfMenuItem(2), 3);  // "三级" opens down to level 3
    TBillCommands::ExpandToLevel(*tree, 0);
    EXPECT_TRUE(find(*tree, QStringLiteral("1"))->expanded());
    EXPECT_FALSE(find(*tree, QStringLiteral("2"))->expanded());
    TBillCommands::ExpandToLevel(*tree, 1);
    EXPECT_TRUE(find(*tree, QStringLiteral("2"))->expanded());
    TBillCommands::ShowBillLayer(*tree);
    EXPECT_TRUE(find(*tree, QStringLiteral("1"))->expanded());
    EXPECT_FALSE(find(*tree, QStringLiteral("2"))->expanded());

    TBillCommands::SelectAllBills(*tree);
    EXPECT_EQ(tree->selectionCount(), 5);
    TBillCommands::SelectAll(*tree);
    EXPECT_EQ(tree->selectionCount(), 7);

    EXPECT_EQ(TBillCommands::StoredColour(0x0000FF), 0xFF0000);
    EXPECT_EQ(TBillCommands::ShownColour(0xFF0000), 0x0000FFu);
    for (const char* t : {"", "0", "16777215", "16777215.0", "x"})
        EXPECT_FALSE(TBillCommands::IsMarked(QString::fromUtf8(t))) << t;
    EXPECT_TRUE(TBillCommands::IsMarked(QStringLiteral("255.0")));

    tree->clearSelection();
    EXPECT_FALSE(TBillCommands::MarkColour(conn, *tree, pc, 255));
    find(*tree, QStringLiteral("3"))->setSelected(true);
    find(*tree, QStringLiteral("2"), QStringLiteral("2"))->setSelected(true);
    ASSERT_TRUE(TBillCommands::MarkColour(conn, *tree, pc, 255));
    EXPECT_EQ(num(QStringLiteral("select 颜色 from 项目清单表 where item_code=3")), 255);
    EXPECT_EQ(num(QStringLiteral("select 颜色 from 清单定额表 where item_code=2 and id=2")), 255);
    EXPECT_EQ(num(QStringLiteral("select 颜色 from 清单定额表 where item_code=2 and id=1")), 16777215);
    EXPECT_EQ(find(*tree, QStringLiteral("3"))->text(QStringLiteral("颜色")), QStringLiteral("255"));
}

// On a selected section every bill below it loses its quotas, in the project and in the tree.
TEST_F(BillCommandsTest, DeleteAppliedQuotasLeavesNoRowBehind)
{
    find(*tree, QStringLiteral("1"))->setSelected(true);
    messages().answer(MsgResult::No);
    EXPECT_FALSE(TBillCommands::DeleteAppliedQuotas(*tree, args));
    EXPECT_EQ(count(QStringLiteral("select count(*) from 清单定额表")), 2);
    ASSERT_TRUE(TBillCommands::DeleteAppliedQuotas(*tree, args));
    EXPECT_EQ(count(QStringLiteral("select count(*) from 清单定额表")), 0);
    EXPECT_EQ(find(*tree, QStringLiteral("2"), QStringLiteral("1")), nullptr);
    EXPECT_EQ(shape(*tree), dbShape(true));
}

struct PasteCase {
    int col;
    bool hulueDe;
    const char* lines;
    const char* expected;  // the column of bills 1..5 and quotas 2.1, 2.2 after the paste
};

// From bill 2 down: 2, 2.1, 2.2, 3, 4, 5.
TEST_F(BillCommandsTest, PasteColumnCases)
{
    const PasteCase cases[] = {
        {1, false, "桥'A\n50%", "清单1|桥'A|定额1|定额2|50%|清单4|清单5"},          // 名称: quota rows passed over
        {2, true, "3\nx\n\n7\n8\n9", "0|3|||0|0|7"},                                  // not a number: asked, then 0; extra lines ignored
        {4, false, "10\n1\n2", "0|10|1|2|0|0|0"},                                      // quota rows take lines when asked
        {4, true, "6", "0|6|12|1|0|0|0"},                                              // quotas with Q follow their bill
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.lines);
        conn.exec(QStringLiteral("update 项目清单表 set 名称='清单'||item_code, 综合单价=0, 工程量=0"));
        conn.exec(QStringLiteral("update 清单定额表 set 工程量=1, 量计算式=case id when 1 then 'Q*2' else '1' end"));
        TMainItem::AddMainItem(conn, pc, *tree, true);
        tree->setFocused(find(*tree, QStringLiteral("2")));
        TBillCommands::PasteColumn(*tree, QString::fromUtf8(c.lines).split(QLatin1Char('\n')), c.col, c.hulueDe, args);
        const QString column = TBillCommands::PasteColumnName(c.col);
        QStringList got, shown;
        for (const char* sql : {"select %1 from 项目清单表 where item_code=1", "select %1 from 项目清单表 where item_code=2",
                                "select %2 from 清单定额表 where item_code=2 and id=1",
                                "select %2 from 清单定额表 where item_code=2 and id=2",
                                "select %1 from 项目清单表 where item_code=3", "select %1 from 项目清单表 where item_code=4",
                                "select %1 from 项目清单表 where item_code=5"})
            got << one(QString::fromUtf8(sql)
                           .replace(QStringLiteral("%1"), column)
                           .replace(QStringLiteral("%2"), column == QStringLiteral("名称") ? QStringLiteral("定额名称") : column));
        EXPECT_EQ(got.join(QLatin1Char('|')), QString::fromUtf8(c.expected));
        EXPECT_EQ(shape(*tree), dbShape(true));
        for (TTreeNode* n : tree->rows())
            if (TMainItem::IsQuota(n))
                shown << n->text(QStringLiteral("工程量"));
        EXPECT_EQ(shown.join(QLatin1Char('|')),
                  one(QStringLiteral("select 工程量 from 清单定额表 where id=1")) + QLatin1Char('|') +
                      one(QStringLiteral("select 工程量 from 清单定额表 where id=2")))
            << "tree shows the quotas' stored quantities";
    }
    // The one line that is no number was asked about, by its row, before it was pasted as 0.
    ASSERT_EQ(messages().shown.size(), 1u);
    EXPECT_TRUE(messages().shown[0].text.contains(QStringLiteral("清单3：“x”"))) << messages().texts().join('|').toStdString();
}

// Numbers that cannot be read (no number, too large for a double, amounts beyond 15 significant
// digits) are asked about before anything is written: No leaves every row as it was, Yes pastes
// them as 0. A pasted formula whose quantity leaves the range is refused like one that does not
// evaluate.
TEST_F(BillCommandsTest, PastedNumbersThatCannotBeReadAreAskedAbout)
{
    const QString before = one(QStringLiteral("select group_concat(ifnull(综合单价,0),'|') from 项目清单表"));
    tree->setFocused(find(*tree, QStringLiteral("3")));
    messages().answer(MsgResult::No);
    EXPECT_EQ(TBillCommands::PasteColumn(*tree, {QStringLiteral("6e400"), QStringLiteral("abc"), QStringLiteral("9e307")}, 2,
                                         true, args),
              0);
    ASSERT_EQ(messages().shown.size(), 1u);
    EXPECT_TRUE(messages().shown[0].text.contains(QStringLiteral("有 3 个单元格无法读取")));
    EXPECT_EQ(one(QStringLiteral("select group_concat(ifnull(综合单价,0),'|') from 项目清单表")), before);

    messages().clear();
    EXPECT_EQ(TBillCommands::PasteColumn(*tree, {QStringLiteral("6e400"), QStringLiteral("2.5")}, 2, true, args), 2);
    EXPECT_EQ(messages().shown.size(), 1u);
    EXPECT_EQ(one(QStringLiteral("select 综合单价 from 项目清单表 where item_code=3")), QStringLiteral("0"));
    EXPECT_EQ(one(QStringLiteral("select 综合单价 from 项目清单表 where item_code=4")), QStringLiteral("2.5"));

    messages().clear();
    EXPECT_EQ(TBillCommands::PasteColumn(*tree, {QStringLiteral("9e307*10")}, 3, true, args), 0);
    EXPECT_TRUE(messages().contains(QStringLiteral("无法计算，未粘贴"))) << messages().texts().join('|').toStdString();
}

// A pasted quantity formula is evaluated as a typed one; a line that does not evaluate is
// reported and leaves its row unchanged.
TEST_F(BillCommandsTest, PastedFormulaEvaluatedOrRefused)
{
    tree->setFocused(find(*tree, QStringLiteral("3")));
    EXPECT_EQ(TBillCommands::PasteColumn(*tree, {QStringLiteral("2*3"), QStringLiteral("1/0")}, 3, true, args), 1);
    EXPECT_EQ(one(QStringLiteral("select 量计算式||'|'||工程量 from 项目清单表 where item_code=3")), QStringLiteral("2*3|6.0"));
    EXPECT_EQ(one(QStringLiteral("select ifnull(量计算式,'')||'|'||ifnull(工程量,0) from 项目清单表 where item_code=4")),
              QStringLiteral("|0.0"));
    EXPECT_EQ(messages().shown.size(), 1u);
    EXPECT_TRUE(messages().contains(QStringLiteral("1/0")));
}
