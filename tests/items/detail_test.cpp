// Detail (composition) rows and equipment rows of a bill.

#include "items_fixture.h"

namespace {

class Details : public ItemsTest {};

TEST_F(Details, EquipmentCharges)
{
    bill(1, -1, 1, 1);
    auto grid = ItemTrees::MakeTreeQDSB();
    TTreeNode* n = TMainItem::Newitemqdsb(conn, pc, QStringLiteral("1"), *grid);
    ASSERT_TRUE(n);
    EXPECT_EQ(one("select 设备类型||'/'||运杂费率||'/'||保险费率||'/'||ORDER_ID from 清单设备表"), "国产设备/0.8/1.0/0000");

    struct Case {
        const char *qty, *price, *freight, *insurance;
        const char *expFreight, *expInsurance, *expTotal;
        double unit;
    } cases[] = {
        {"2", "1000", "0.8", "1", "16", "20", "2036", 1018},
        {"2", "1000", "0", "0", "0", "0", "2000", 1000},
        {"", "1000", "", "", "0", "0", "0", 1000},
    };
    for (const Case& c : cases) {
        n->setText(QStringLiteral("数量"), QString::fromUtf8(c.qty));
        n->setText(QStringLiteral("设备原价"), QString::fromUtf8(c.price));
        n->setText(QStringLiteral("运杂费率"), QString::fromUtf8(c.freight));
        n->setText(QStringLiteral("保险费率"), QString::fromUtf8(c.insurance));
        n->setText(QStringLiteral("名称"), QStringLiteral("桥'A"));
        TMainItem::saveitemqdsbNode(conn, *grid, n);
        EXPECT_EQ(n->text(QStringLiteral("运杂费")), QString::fromUtf8(c.expFreight));
        EXPECT_EQ(n->text(QStringLiteral("保险费")), QString::fromUtf8(c.expInsurance));
        EXPECT_EQ(n->text(QStringLiteral("安装费")), "0");
        EXPECT_EQ(n->text(QStringLiteral("合价")), QString::fromUtf8(c.expTotal));
        EXPECT_EQ(num("select 合价 from 清单设备表"), QString::fromUtf8(c.expTotal).toDouble());
        EXPECT_EQ(num("select 设备单价 from 清单设备表"), c.unit);
        EXPECT_EQ(one("select 名称 from 清单设备表"), "桥'A");
    }
}

TEST_F(Details, NewRowsFollowTheRowsThere)
{
    bill(1, -1, 1, 1);
    bill(2, 1, 2, 2);
    TMainItem::AddMainItem(conn, pc, *tree, false);
    auto qda = ItemTrees::MakeTreeQDA();
    auto qdsb = ItemTrees::MakeTreeQDSB();

    // A bill with child bills gets no detail row.
    tree->setFocused(find(*tree, "1"));
    EXPECT_EQ(TMainItem::AddItem_A_insert(conn, *tree, *qda, pc), nullptr);

    // Rows stored by an earlier reorder (0001, 0002): the new ones come after them.
    conn.exec(QStringLiteral("insert into 清单明细构成项(project_code,ITEM_CODE,ID,ORDER_ID,取费编号) values(1,2,5,'0001',16)"));
    conn.exec(QStringLiteral("insert into 清单明细构成项(project_code,ITEM_CODE,ID,ORDER_ID,取费编号) values(1,2,6,'0002',16)"));
    conn.exec(QStringLiteral("insert into 清单设备表(project_code,ITEM_CODE,ID,ORDER_ID) values(1,2,1,'0001')"));
    conn.exec(QStringLiteral("insert into 清单设备表(project_code,ITEM_CODE,ID,ORDER_ID) values(1,2,2,'0002')"));
    tree->setFocused(find(*tree, "2"));
    TMainItem::AddItem_A(conn, QStringLiteral("2"), *qda);
    TMainItem::AddITEMsb(conn, QStringLiteral("2"), *qdsb);
    TTreeNode* a = TMainItem::AddItem_A_insert(conn, *tree, *qda, pc);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->text(QStringLiteral("ORDER_ID")), "0003");
    EXPECT_EQ(one("select 名称||'/'||类型||'/'||取利润||'/'||取税金||'/'||取费编号||'/'||分摊ID||'/'||ORDER_ID "
                  "from 清单明细构成项 where ID=7"),
              "请输入名称/材料/N/N/16/-1/0003");
    TTreeNode* e = TMainItem::Newitemqdsb(conn, pc, QStringLiteral("2"), *qdsb);
    EXPECT_EQ(e->text(QStringLiteral("ORDER_ID")), "0003");
    EXPECT_EQ(one("select group_concat(ID) from (select ID from 清单明细构成项 where item_code=2 order by order_id)"),
              "5,6,7");
    EXPECT_EQ(one("select group_concat(ID) from (select ID from 清单设备表 where item_code=2 order by order_id)"), "1,2,3");
}

TEST_F(Details, SaveDeleteAndOrder)
{
    bill(1, -1, 1, 1);
    conn.exec(QStringLiteral("insert into 清单明细构成项(project_code,ITEM_CODE,ID,ORDER_ID,取费编号,利润) values(1,1,1,'0000',16,0)"));
    conn.exec(QStringLiteral("insert into 清单明细构成项(project_code,ITEM_CODE,ID,ORDER_ID,取费编号) values(1,1,2,'0001',16)"));
    conn.exec(QStringLiteral("insert into 清单明细构成项(project_code,ITEM_CODE,ID,ORDER_ID,取费编号) values(1,1,3,'0002',99)"));
    auto qda = ItemTrees::MakeTreeQDA();
    TMainItem::AddItem_A(conn, QStringLiteral("1"), *qda);
    ASSERT_EQ(qda->count(), 2);  // the row of a missing fee class is not listed

    TTreeNode* n = qda->first();
    n->setText(QStringLiteral("名称"), QStringLiteral("桥'A"));
    n->setText(QStringLiteral("数量"), QStringLiteral("2"));
    n->setText(QStringLiteral("单价"), QString());
    TMainItem::SaveItem_A(conn, *qda, n);
    EXPECT_EQ(one("select 名称||'/'||数量||'/'||单价 from 清单明细构成项 where ID=1"), "桥'A/2.0/0.0");

    conn.exec(QStringLiteral("update 清单明细构成项 set 利润=1.5,税金=2,金额=30 where ID=1"));
    TMainItem::reloadItem_ANode(conn, *qda, n);
    EXPECT_EQ(n->text(QStringLiteral("金额")), "30");

    countUpdates(QStringLiteral("清单明细构成项"));
    TMainItem::SaveItem_A_order(conn, *qda);  // every row, changed or not
    EXPECT_EQ(updates(QStringLiteral("清单明细构成项")), 2);

    qda->setFocused(n);
    messages().answer(MsgResult::No);
    TMainItem::AddItem_A_delete(conn, *qda);
    EXPECT_EQ(count("select count(*) from 清单明细构成项 where ID=1"), 1);
    TMainItem::AddItem_A_delete(conn, *qda);
    EXPECT_EQ(count("select count(*) from 清单明细构成项 where ID=1"), 0);
    EXPECT_EQ(qda->count(), 1);
    EXPECT_EQ(messages().texts().last(), "确定删除");

    // The equipment order writes only rows whose place changed.
    conn.exec(QStringLiteral("insert into 清单设备表(project_code,ITEM_CODE,ID,ORDER_ID) values(1,1,1,'0001')"));
    conn.exec(QStringLiteral("insert into 清单设备表(project_code,ITEM_CODE,ID,ORDER_ID) values(1,1,2,'0002')"));
    conn.exec(QStringLiteral("insert into 清单设备表(project_code,ITEM_CODE,ID,ORDER_ID) values(1,1,3,'0003')"));
    auto qdsb = ItemTrees::MakeTreeQDSB();
    TMainItem::AddITEMsb(conn, QStringLiteral("1"), *qdsb);
    qdsb->moveBefore(qdsb->nodeAt(2), qdsb->nodeAt(1));
    countUpdates(QStringLiteral("清单设备表"));
    TMainItem::saveitemqdsborder(conn, *qdsb);
    EXPECT_EQ(updates(QStringLiteral("清单设备表")), 2);
    EXPECT_EQ(one("select group_concat(ID) from (select ID from 清单设备表 order by order_id)"), "1,3,2");
}

}  // namespace
