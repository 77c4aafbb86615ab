// Edits in the bottom grids of the bill page, driven without widgets.

#include "detail_edit.h"
#include "items_fixture.h"

class DetailEditTest : public ItemsTest {
protected:
    void SetUp() override
    {
        ItemsTest::SetUp();
        standard();
        conn.exec(QStringLiteral("update 项目清单表 set 单位='m3',工程量=5 where item_code=2"));
        conn.exec(QStringLiteral("update 清单定额表 set 定额单位='m3' where item_code=2"));
        TMainItem::AddMainItem(conn, pc, *tree, true);
        TMainItem::AddItem_de(conn, QStringLiteral("2"), *qdde);
        args.conn = &conn;
        args.RealtimeCalc = false;
    }
    TTreeNode* line(int id)
    {
        for (TTreeNode* n : qdde->rows())
            if (n->text(QStringLiteral("ID")) == QString::number(id))
                return n;
        return nullptr;
    }
    std::unique_ptr<TTreeList> qdde = ItemTrees::MakeTreeQDDE();
    std::unique_ptr<TTreeList> qda = ItemTrees::MakeTreeQDA();
    TBillEditArgs args;
};

TEST_F(DetailEditTest, QuotaLineFormulaNamesTheBillQuantity)
{
    TTreeNode* bill = find(*tree, QStringLiteral("2"));
    for (const char* f : {"QDL*2", "q*2"}) {
        TTreeNode* r = line(1);
        r->setText(QStringLiteral("量计算式"), QString::fromUtf8(f));
        bool gate = true;
        ASSERT_TRUE(TDetailEdit::TreeQDDEEdited(*tree, bill, *qdde, r, QStringLiteral("量计算式"), gate, args)) << f;
        EXPECT_FALSE(gate);
        EXPECT_EQ(r->text(QStringLiteral("工程量")), QStringLiteral("10")) << f;
        EXPECT_EQ(num(QStringLiteral("select 工程量 from 清单定额表 where item_code=2 and id=1")), 10) << f;
    }
    // Real-time calculation off: the quota's amount is not recalculated.
    EXPECT_EQ(num(QStringLiteral("select ifnull(建安费,0) from 清单定额表 where item_code=2 and id=1")), 0);
    // A formula that does not evaluate leaves the row as stored.
    TTreeNode* r = line(1);
    r->setText(QStringLiteral("量计算式"), QStringLiteral("Q/0"));
    bool gate = true;
    EXPECT_FALSE(TDetailEdit::TreeQDDEEdited(*tree, bill, *qdde, r, QStringLiteral("量计算式"), gate, args));
    EXPECT_FALSE(gate);
    EXPECT_EQ(r->text(QStringLiteral("量计算式")), QStringLiteral("q*2"));
    EXPECT_EQ(messages().shown.size(), 1u);
}

TEST_F(DetailEditTest, EditableColumnsByGrid)
{
    EXPECT_TRUE(TDetailEdit::CanEditQDDE(QStringLiteral("量计算式")));
    EXPECT_FALSE(TDetailEdit::CanEditQDDE(QStringLiteral("建安单价")));
    EXPECT_FALSE(TDetailEdit::CanEditQDDE(QStringLiteral("建安费")));
    EXPECT_TRUE(TDetailEdit::CanEditQDA(QStringLiteral("数量")));
    EXPECT_FALSE(TDetailEdit::CanEditQDA(QStringLiteral("金额")));
    EXPECT_FALSE(TDetailEdit::CanEditQDSB(QStringLiteral("合价")));
    EXPECT_TRUE(TDetailEdit::CanEditQDSB(QStringLiteral("运杂费率")));
}

// A composition item's 数量 recalculates its bill and the parents even with real-time
// calculation off.
TEST_F(DetailEditTest, CompositionQuantityRecalculatesAlways)
{
    conn.exec(QStringLiteral("delete from 清单定额表"));
    conn.exec(QStringLiteral("insert into 清单明细构成项(project_code,ITEM_CODE,ID,ORDER_ID,名称,数量,单价,取费编号,类型) "
                             "values(1,3,1,'0001','钢''筋',1,4,16,'材料')"));
    conn.exec(QStringLiteral("update 项目清单表 set 合价=999 where item_code in (1,3)"));
    TMainItem::AddMainItem(conn, pc, *tree, true);
    TMainItem::AddItem_A(conn, QStringLiteral("3"), *qda);
    TTreeNode* r = qda->first();
    ASSERT_TRUE(r);
    r->setText(QStringLiteral("数量"), QStringLiteral("2.5"));
    bool gate = true;
    ASSERT_TRUE(TDetailEdit::TreeQDAEdited(*tree, *qda, r, QStringLiteral("数量"), gate, args));
    EXPECT_EQ(num(QStringLiteral("select 数量 from 清单明细构成项 where item_code=3")), 2.5);
    // The bill was recalculated from its item and the tree rolled up (the sentinels are gone).
    const double amount = num(QStringLiteral("select ifnull(金额,0) from 清单明细构成项 where item_code=3"));
    EXPECT_EQ(num(QStringLiteral("select 合价 from 项目清单表 where item_code=3")), amount);
    EXPECT_EQ(num(QStringLiteral("select 合价 from 项目清单表 where item_code=1")), amount);
    EXPECT_EQ(TPublicVar::StrToFloat(find(*tree, QStringLiteral("1"))->text(QStringLiteral("合价"))), amount);
}
