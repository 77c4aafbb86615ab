// Quota rows of a bill: quantity formulas, the quota grid, empty rows, deleting and fee classes.

#include "items_fixture.h"

#include <limits>

namespace {

class Quotas : public ItemsTest {};

TEST_F(Quotas, BillQuantitySubstitution)
{
    EXPECT_EQ(TMainItem::BillQuantityFormula(QStringLiteral(" q/0.01 "), 100), "(100)/0.01");
    EXPECT_EQ(TMainItem::BillQuantityFormula(QStringLiteral("QDL*2"), 3), "(3)*2");
    EXPECT_EQ(TMainItem::BillQuantityFormula(QStringLiteral("qdl+Q"), -1.5), "(-1.5)+(-1.5)");
    EXPECT_EQ(TMainItem::BillQuantityFormula(QStringLiteral("Q"), 0.1 + 0.2), "(0.3)");
    // The evaluator's functions SQRT and SQR keep their names.
    EXPECT_EQ(TMainItem::BillQuantityFormula(QStringLiteral("sqrt(q)+sqr(QDL)"), 4), "SQRT((4))+SQR((4))");
    EXPECT_FALSE(TMainItem::FollowsBillQuantity(QStringLiteral("sqrt(16)")));
    EXPECT_TRUE(TMainItem::FollowsBillQuantity(QStringLiteral("sqrt(q)")));
    double v = 0;
    EXPECT_TRUE(TMainItem::EvalQuantityFormula(QStringLiteral("QDL*2"), 3, 3, &v));
    EXPECT_EQ(v, 6);
    EXPECT_TRUE(TMainItem::EvalQuantityFormula(QStringLiteral("-q"), -2, 0, &v));  // minus a negative quantity
    EXPECT_EQ(v, 2);
    EXPECT_TRUE(TMainItem::EvalQuantityFormula(QStringLiteral("sqrt(Q)*2"), 9, 3, &v));
    EXPECT_EQ(v, 6);
    QString why;
    EXPECT_FALSE(TMainItem::EvalQuantityFormula(QStringLiteral("Q/0"), 3, 3, &v, &why));
    EXPECT_FALSE(why.isEmpty());
    // A bill quantity that is no finite number is an error, never read as (0).
    for (const double q : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()}) {
        why.clear();
        v = 5;
        EXPECT_FALSE(TMainItem::EvalQuantityFormula(QStringLiteral("Q*2"), q, 3, &v, &why)) << q;
        EXPECT_FALSE(why.isEmpty()) << q;
        EXPECT_EQ(v, 5) << q;
    }
    // A formula without Q does not depend on the bill quantity.
    EXPECT_TRUE(TMainItem::EvalQuantityFormula(QStringLiteral("5"), std::numeric_limits<double>::quiet_NaN(), 3, &v));
    EXPECT_EQ(v, 5);
}

TEST_F(Quotas, QuantitiesFollowTheBill)
{
    bill(1, -1, 1, 1, {}, 100);
    bill(2, -1, 1, 2, {}, 3);
    quota(1, 1, 1, {}, QStringLiteral("q/0.01"), 0);
    quota(2, 1, 1, {}, QStringLiteral("2*Q+1"), 0);
    quota(2, 2, 2, {}, QStringLiteral("5"), 9);        // no Q: never touched
    quota(2, 3, 3, {}, QStringLiteral("QDL*2"), 0);    // twice the bill quantity
    quota(2, 4, 4, {}, QStringLiteral("Q/0"), 8);      // does not evaluate: skipped, reported
    quota(2, 5, 5, {}, QStringLiteral("q"), 3);        // unchanged: not written
    countUpdates(QStringLiteral("清单定额表"));
    TMainItem::ReDeAmount(conn, QString(), 2);
    EXPECT_EQ(num("select 工程量 from 清单定额表 where item_code=1 and id=1"), 10000);
    EXPECT_EQ(num("select 工程量 from 清单定额表 where item_code=2 and id=1"), 7);
    EXPECT_EQ(num("select 工程量 from 清单定额表 where item_code=2 and id=2"), 9);
    EXPECT_EQ(num("select 工程量 from 清单定额表 where item_code=2 and id=3"), 6);
    EXPECT_EQ(num("select 工程量 from 清单定额表 where item_code=2 and id=4"), 8);
    EXPECT_EQ(updates(QStringLiteral("清单定额表")), 3);
    ASSERT_EQ(messages().shown.size(), 1u);
    EXPECT_TRUE(messages().contains(QStringLiteral("Q/0")));

    // One bill only.
    conn.exec(QStringLiteral("update 项目清单表 set 工程量=4"));
    TMainItem::ReDeAmount(conn, QStringLiteral("1"), 2);
    EXPECT_EQ(num("select 工程量 from 清单定额表 where item_code=1 and id=1"), 400);
    EXPECT_EQ(num("select 工程量 from 清单定额表 where item_code=2 and id=1"), 7);
}

// A quantity formula nested deeper than the evaluator takes (a crafted file) is reported and
// skipped like any formula that does not evaluate; the recalculation goes on.
TEST_F(Quotas, DeeplyNestedQuantityFormulaIsSkippedAndReported)
{
    bill(1, -1, 1, 1, {}, 2);
    quota(1, 1, 1, {}, QStringLiteral("(").repeated(100000) + QStringLiteral("Q") + QStringLiteral(")").repeated(100000), 9);
    quota(1, 2, 2, {}, QStringLiteral("Q*3"), 0);
    TMainItem::ReDeAmount(conn, QString(), 2);
    EXPECT_EQ(num("select 工程量 from 清单定额表 where item_code=1 and id=1"), 9);
    EXPECT_EQ(num("select 工程量 from 清单定额表 where item_code=1 and id=2"), 6);
    ASSERT_EQ(messages().shown.size(), 1u);
    EXPECT_TRUE(messages().contains(QStringLiteral("无法计算")));
}

TEST_F(Quotas, PastedQuotasAreRescaledOneByOne)
{
    // Source bill 1 (quantity 100) copied into bill 2 (quantity 40) of the same project.
    bill(1, -1, 1, 1, {}, 100);
    bill(2, -1, 1, 2, {}, 40);
    quota(1, 1, 1, QStringLiteral("A"), QStringLiteral("50"), 50);
    quota(1, 2, 2, QStringLiteral("B"), QStringLiteral("100"), 100);
    quota(1, 3, 3, QStringLiteral("C"), QStringLiteral("0"), 0);
    quota(1, 4, 4, QStringLiteral("D"), QStringLiteral("Q*2"), 200);
    quota(1, 5, 5, QStringLiteral("E"), QStringLiteral("Q/0"), 1);
    // Bill 2 already held a quota with the same code, name and unit as A: it stays alone.
    quota(2, 1, 1, QStringLiteral("A"), QStringLiteral("7"), 7);
    for (int i = 1; i <= 5; ++i)
        conn.exec(QStringLiteral("insert into 清单定额表(project_code,ITEM_CODE,ID,定额编号,定额名称,定额单位,量计算式,工程量) "
                                 "select 1,2,%1+10,定额编号,定额名称,定额单位,量计算式,工程量 from 清单定额表 "
                                 "where item_code=1 and id=%1")
                      .arg(i));
    db::Connection& same = conn;
    TMainItem::SetPasteDeAmount(conn, same, QStringLiteral("1"), QStringLiteral("2"), 3,
                                {{1, 11}, {2, 12}, {3, 13}, {4, 14}, {5, 15}});
    auto row = [&](int id) {
        return one(QStringLiteral("select ifnull(量计算式,'')||'|'||工程量 from 清单定额表 where item_code=2 and id=%1").arg(id));
    };
    EXPECT_EQ(row(11), "Q/2|20.0");
    EXPECT_EQ(row(12), "Q|40.0");
    EXPECT_EQ(row(13), "|0.0");
    EXPECT_EQ(row(14), "Q*2|80.0");
    EXPECT_EQ(row(15), "Q/0|1.0");  // skipped and reported
    EXPECT_EQ(row(1), "7|7.0");
    EXPECT_TRUE(messages().contains(QStringLiteral("Q/0")));

    // A source bill of quantity 0 leaves what the paste wrote.
    conn.exec(QStringLiteral("update 项目清单表 set 工程量=0 where item_code=1"));
    conn.exec(QStringLiteral("update 清单定额表 set 工程量=5 where item_code=2 and id=11"));
    TMainItem::SetPasteDeAmount(conn, same, QStringLiteral("1"), QStringLiteral("2"), 3, {{1, 11}});
    EXPECT_EQ(row(11), "Q/2|5.0");
}

TEST_F(Quotas, GridFillSaveAndOrder)
{
    bill(1, -1, 1, 1);
    quota(1, 2, 2);
    quota(1, 1, 1);
    quota(1, 3, 3, {}, QStringLiteral("1"), 1, 77);  // fee class missing: not listed
    auto grid = ItemTrees::MakeTreeQDDE();
    TMainItem::AddItem_de(conn, QStringLiteral("1"), *grid);
    ASSERT_EQ(grid->count(), 2);
    EXPECT_EQ(grid->first()->text(QStringLiteral("ID")), "1");
    EXPECT_EQ(grid->focused(), grid->first());
    EXPECT_EQ(grid->first()->text(QStringLiteral("取费类别")), "费率为0");

    TTreeNode* n = grid->nodeAt(1);
    n->setText(QStringLiteral("定额名称"), QStringLiteral("桥'A"));
    n->setText(QStringLiteral("工程量"), QString());
    TMainItem::SaveItem_de(conn, *grid, n);
    EXPECT_EQ(one("select 定额名称||'/'||工程量 from 清单定额表 where item_code=1 and id=2"), "桥'A/0.0");
    conn.exec(QStringLiteral("update 清单定额表 set 建安费=99 where item_code=1 and id=2"));
    TMainItem::ReloadItem_de(conn, *grid, n);
    EXPECT_EQ(n->text(QStringLiteral("建安费")), "99");

    grid->moveBefore(n, grid->first());
    countUpdates(QStringLiteral("清单定额表"));
    TMainItem::SaveqddeorderID(conn, *grid, pc);
    EXPECT_EQ(one("select group_concat(id) from (select id from 清单定额表 where item_code=1 and id<3 order by order_id)"),
              "2,1");
    EXPECT_EQ(one("select ORDER_ID from 清单定额表 where item_code=1 and id=2"), "0000");
    EXPECT_EQ(updates(QStringLiteral("清单定额表")), 1);  // row 1 keeps "0001"
}

TEST_F(Quotas, EmptyQuotaRowsInTreeAndGrid)
{
    bill(1, -1, 1, 1);
    bill(2, 1, 2, 2);
    quota(2, 1, 1);
    TMainItem::AddMainItem(conn, pc, *tree, true);

    // Tree mode: after a focused quota, or as the last child of a focused bill.
    tree->setFocused(find(*tree, "2", "1"));
    TTreeNode* q = TMainItem::AddDeNode(conn, *tree, pc, true);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->text(QStringLiteral("ID")), "2");
    EXPECT_EQ(one("select 取费编号||'/'||工程量||'/'||量计算式||'/'||ORDER_ID from 清单定额表 where item_code=2 and id=2"),
              "16/1.0/1/0002");
    tree->setFocused(find(*tree, "1"));
    TTreeNode* q2 = TMainItem::AddDeNode(conn, *tree, pc, true);  // a bill with child bills gets it last
    ASSERT_TRUE(q2);
    EXPECT_EQ(shape(*tree), "1:0 2:1 2.1:2 2.2:2 1.1:1");
    EXPECT_EQ(TMainItem::AddDeNode(conn, *tree, pc, false), nullptr);
    expectInStep(*tree, true);

    // Grid mode: only for a bill without child bills.
    TMainItem::AddMainItem(conn, pc, *tree, false);
    auto grid = ItemTrees::MakeTreeQDDE();
    tree->setFocused(find(*tree, "1"));
    EXPECT_EQ(TMainItem::AddDeNodeDown(conn, *tree, *grid, false, pc, true), nullptr);
    tree->setFocused(find(*tree, "2"));
    TMainItem::AddItem_de(conn, QStringLiteral("2"), *grid);
    TTreeNode* g = TMainItem::AddDeNodeDown(conn, *tree, *grid, false, pc, true);
    ASSERT_TRUE(g);
    EXPECT_EQ(grid->focused(), g);
    EXPECT_EQ(g->text(QStringLiteral("ID")), "3");
    EXPECT_EQ(one("select 取费名称||'/'||ORDER_ID from 清单定额表 where item_code=2 and id=3"), "费率为0/0003");
    EXPECT_EQ(TMainItem::AddDeNodeDown(conn, *tree, *grid, true, pc, true), nullptr);
}

TEST_F(Quotas, DeleteWithSideRowsAndFeeClasses)
{
    bill(1, -1, 1, 1);
    bill(2, 1, 2, 2);
    quota(1, 1, 1);
    quota(2, 1, 1);
    quota(2, 2, 2);
    const char* side[] = {"清单AM人材机", "清单内插AM人材机", "清单增运内插人材机", "清单定额人材机", "清单定额多选一人材机",
                          "清单换算"};
    for (const char* t : side) {
        const QString table = QString::fromUtf8(t);
        conn.exec(table == QStringLiteral("清单换算")
                      ? QStringLiteral("insert into 清单换算(PROJECT_CODE,ITEM_CODE,ID,HS_NO) values(1,2,1,'1')")
                      : QStringLiteral("insert into %1(project_code,ITEM_CODE,ID) values(1,2,1)").arg(table));
    }
    auto grid = ItemTrees::MakeTreeQDDE();
    TMainItem::AddItem_de(conn, QStringLiteral("2"), *grid);
    grid->first()->setSelected(true);
    messages().answer(MsgResult::No);
    TMainItem::deleteqddeNode(conn, *grid, pc);
    EXPECT_EQ(grid->count(), 2);
    TMainItem::deleteqddeNode(conn, *grid, pc);
    EXPECT_EQ(grid->count(), 1);
    EXPECT_EQ(messages().texts().last(), "确定删除选中定额吗");
    for (const char* t : side)
        EXPECT_EQ(count(QStringLiteral("select count(*) from %1").arg(QString::fromUtf8(t))), 0) << t;
    EXPECT_EQ(count("select count(*) from 清单定额表"), 2);

    // Selecting a bill re-classes every quota below it.
    TMainItem::AddMainItem(conn, pc, *tree, true);
    find(*tree, "1")->setSelected(true);
    bool asked = false;
    const bool changed = TMainItem::SelQufei(conn, *tree, [&](QString& no, QString& name) {
        asked = true;
        no = QStringLiteral("1");
        name = QStringLiteral("人工土方");
        return true;
    });
    EXPECT_TRUE(asked);
    EXPECT_TRUE(changed);
    EXPECT_EQ(one("select group_concat(取费编号) from 清单定额表"), "1,1");
    EXPECT_EQ(find(*tree, "2", "2")->text(QStringLiteral("取费类别")), "人工土方");
    tree->clearSelection();
    EXPECT_FALSE(TMainItem::SelQufei(conn, *tree, [](QString&, QString&) { return true; }));
}

}  // namespace
