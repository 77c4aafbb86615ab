// Unit-price lists and reuse, the find queries, the self-check, the batch quantity steps and the
// equipment bulk edit, driven without widgets.

#include "batch_conversion.h"
#include "calc_express.h"
#include "copy_type.h"
#include "find_bills.h"
#include "generated_fixture.h"
#include "items_fixture.h"
#include "large_project.h"
#include "price_reuse.h"
#include "progress.h"
#include "project_window.h"

#include <QTemporaryDir>

#include <functional>

namespace {

// Renders each row as one dash per level, then its CAP text, then a star when ISPRICE is Y. A
// single list comparison thus checks nesting, wording, order and which rows carry a price: a
// priced row on level 1 reads "-挖方 m3 单价:12.5*".
QStringList captions(TTreeList& t)
{
    QStringList out;
    for (TTreeNode* n : t.rows())
        out << QString(n->level(), QLatin1Char('-')) + n->text(QStringLiteral("CAP")) +
                   (n->text(QStringLiteral("ISPRICE")) == QLatin1String("Y") ? QStringLiteral("*") : QString());
    return out;
}

// Returns one column in row order, so a comparison with a literal list checks the order of the
// rows as well as their contents.
QStringList column(TTreeList& t, const QString& c)
{
    QStringList out;
    for (TTreeNode* n : t.rows())
        out << n->text(c);
    return out;
}

}  // namespace

// Fixture for the tests that edit bills: adds to ItemsTest a project row with project_code 1 and
// the arguments that the quantity and reuse commands take.
class BillToolsTest : public ItemsTest {
protected:
    // The base set-up has to run first, because the insert and args both use its connection.
    // FreeFAryPde_item is called on the class, not on an object of this fixture, so it runs before
    // and after each test to keep what it holds from passing to the next one.
    void SetUp() override
    {
        ItemsTest::SetUp();
        Tcopytype::FreeFAryPde_item();
        conn.exec(QStringLiteral("insert into 工程基本信息(project_code) values(1)"));
        args.conn = &conn;
        // Bill quantities are rounded to 2 places and quota quantities to 3. The expected 0.33 for
        // a third of 1 depends on this setting.
        args.LEN_QD_数量 = 2;
        args.LEN_DE_工程量 = 3;
    }
    void TearDown() override
    {
        Tcopytype::FreeFAryPde_item();
        ItemsTest::TearDown();
    }
    // Sets name and unit together, so a call without a unit also resets the unit to m3. The
    // automatic reuse test compares units and relies on that default.
    void name(int code, const QString& n, const QString& unit = QStringLiteral("m3"))
    {
        conn.exec(QStringLiteral("update 项目清单表 set 名称=?,单位=? where item_code=?"), {n, unit, code});
    }
    TBillEditArgs args;
};

// ---------------------------------------------------------------------------------------------
// Price lists

TEST_F(BillToolsTest, PriceListsBothArrangements)
{
    standard();
    // Bill 6 turns bill 5 into a section. Its unit price stays 0, and its caption below
    // accordingly shows neither unit nor price.
    bill(6, 5, 2, 6, {}, 4, 0);
    name(2, QStringLiteral("挖方"));
    name(6, QStringLiteral("填方100%"));
    // The quota is what makes bill 6 eligible for the list: a bill without quotas is not offered,
    // whatever its unit price.
    quota(6, 1, 1, {}, QStringLiteral("1"), 1, 1);
    conn.exec(QStringLiteral("update 项目清单表 set 综合单价=12.5 where item_code=2"));
    conn.exec(QStringLiteral("update 清单定额表 set 取费编号=1 where item_code=2 and id=2"));  // two classes in bill 2
    auto t = TPriceReuse::MakePriceTree(QStringLiteral("TreeDTYPRICE"));

    // The last argument picks the arrangement: false groups the bills by fee class, true keeps the
    // sections of the bill tree. Four rows here are two class groups plus bills 2 and 6.
    TMainItem::AddTreePriceList(conn, *t, pc, {}, false);
    // Bill 2 once, under the class of one of its quotas; both used classes are groups.
    EXPECT_EQ(t->rows().size(), 4u) << captions(*t).join(' ').toStdString();
    EXPECT_EQ(column(*t, QStringLiteral("ITEM_CODE")).filter(QStringLiteral("2")).size(), 1);
    EXPECT_TRUE(captions(*t).contains(QStringLiteral("-挖方 m3 单价:12.5*")));

    TMainItem::AddTreePriceList(conn, *t, pc, {}, true);
    EXPECT_EQ(captions(*t), (QStringList{QStringLiteral("1 清单1"), QStringLiteral("-挖方 m3 单价:12.5*"),
                                         QStringLiteral("5 清单5"), QStringLiteral("-填方100%*")}));

    // A filter keeps the ancestors and is taken literally: % is no wildcard.
    TMainItem::AddTreePriceList(conn, *t, pc, QStringLiteral("100%"), true);
    EXPECT_EQ(captions(*t), (QStringList{QStringLiteral("5 清单5"), QStringLiteral("-填方100%*")}));
    // The filter matches any part of the name, so "0%" finds "填方100%".
    TMainItem::AddTreePriceList(conn, *t, pc, QStringLiteral("0%"), false);
    EXPECT_EQ(column(*t, QStringLiteral("ITEM_CODE")).filter(QStringLiteral("6")).size(), 1);
    // As a wildcard % would match bill 2 as well and give two priced rows. Taken literally it
    // finds just the name that contains the character.
    TMainItem::AddTreePriceList(conn, *t, pc, QStringLiteral("%"), false);
    EXPECT_EQ(column(*t, QStringLiteral("ISPRICE")).count(QStringLiteral("Y")), 1);
    // In a LIKE pattern _ stands for any one character and would match both 挖方 and 填方. Taken
    // literally it occurs in no name, and no section is left standing without a match.
    TMainItem::AddTreePriceList(conn, *t, pc, QStringLiteral("_方"), true);
    EXPECT_TRUE(t->isEmpty());

    // Bill 2 still has its unit price of 12.5, but without quotas there is nothing to reuse. Both
    // arrangements must come out empty, without leftover groups or sections.
    conn.exec(QStringLiteral("delete from 清单定额表"));
    TMainItem::AddTreePriceList(conn, *t, pc, {}, true);
    EXPECT_TRUE(t->isEmpty());
    TMainItem::AddTreePriceList(conn, *t, pc, {}, false);
    EXPECT_TRUE(t->isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Find page

TEST_F(BillToolsTest, FindQueriesBindTheirTextAndListBillsStillToBePriced)
{
    standard();
    // The quote would end the string early if the search text were pasted into the statement.
    // Finding the bill shows that the text is bound as a value.
    name(3, QStringLiteral("桥'A_1"));
    name(4, QStringLiteral("桥xA11"));
    conn.exec(QStringLiteral("update 项目清单表 set 计算公式='1+1' where item_code=5"));
    auto f = TFindBills::MakeTreeFindItem();
    // Text of blanks alone is refused with false instead of matching every name.
    EXPECT_FALSE(TFindBills::FindByName(conn, pc, QStringLiteral("  "), false, *f));
    ASSERT_TRUE(TFindBills::FindByName(conn, pc, QStringLiteral("'A_"), false, *f));
    EXPECT_EQ(column(*f, QStringLiteral("ITEM_CODE")), QStringList{QStringLiteral("3")});
    // Hits arrive already ticked, so a following bulk command applies to all of them unless the
    // user unticks some.
    EXPECT_EQ(column(*f, QStringLiteral("SEL")), QStringList{QStringLiteral("Y")});
    TFindBills::FindByName(conn, pc, QStringLiteral("桥"), true, *f);
    EXPECT_TRUE(f->isEmpty());
    TFindBills::FindByName(conn, pc, QStringLiteral("清单"), false, *f);  // sections are never listed
    EXPECT_EQ(column(*f, QStringLiteral("ITEM_CODE")), (QStringList{QStringLiteral("2"), QStringLiteral("5")}));

    // Bill 2 is priced, 5 has a formula: only 3 and 4 are still to be priced.
    TFindBills::FindUnpriced(conn, pc, *f);
    EXPECT_EQ(column(*f, QStringLiteral("ITEM_CODE")), (QStringList{QStringLiteral("3"), QStringLiteral("4")}));

    // With a limit of 100 the unit price reads directly as a percentage of the limit. The band 92
    // to 99 includes its ends: 92 is inside, while 91.99 and 99.01 each miss it by a hundredth.
    conn.exec(QStringLiteral("update 项目清单表 set 限价单价=100 where item_code in (2,3,4)"));
    conn.exec(QStringLiteral("update 项目清单表 set 综合单价=92 where item_code=2"));
    conn.exec(QStringLiteral("update 项目清单表 set 综合单价=99.01 where item_code=3"));
    conn.exec(QStringLiteral("update 项目清单表 set 综合单价=91.99 where item_code=4"));
    TFindBills::FindOutsideLimit(conn, pc, 92, 99, *f);
    EXPECT_EQ(column(*f, QStringLiteral("ITEM_CODE")), (QStringList{QStringLiteral("3"), QStringLiteral("4")}));

    // Rename binds; delete keeps a section that still has child bills.
    TFindBills::TickAll(*f, true);
    ASSERT_TRUE(TFindBills::Rename(conn, pc, *f, QStringLiteral("桥'B"), QStringLiteral("m")));
    EXPECT_EQ(one(QStringLiteral("select 名称 from 项目清单表 where item_code=4")), QStringLiteral("桥'B"));
    // Section 1 is added to the list by hand, since the searches do not return sections. Bill 2 is
    // not ticked and still hangs below it, so deletion must refuse the section.
    f->add()->setText(QStringLiteral("ITEM_CODE"), QStringLiteral("1"));
    f->last()->setText(QStringLiteral("SEL"), QStringLiteral("Y"));
    // The result counts the bills really deleted, 3 and 4. Their rows leave the list, while the
    // refused section stays visible.
    EXPECT_EQ(TFindBills::DeleteBills(conn, pc, *f), 2);
    EXPECT_EQ(column(*f, QStringLiteral("ITEM_CODE")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(count(QStringLiteral("select count(*) from 项目清单表 where item_code in (1,3,4)")), 1);
}

// ---------------------------------------------------------------------------------------------
// Self-check

TEST_F(BillToolsTest, SelfCheck)
{
    TCreateProDataBase::CreateReporttable(conn);
    standard();
    // Units, quantities and formulas are filled in so that none of the six checks has anything to
    // report, which gives a clean starting point.
    conn.exec(QStringLiteral("update 项目清单表 set 单位='m3',工程量=1"));
    conn.exec(QStringLiteral("update 项目清单表 set 计算公式='1' where item_code in (3,4,5)"));
    // Each flag switches on one check. The later calls show the fourth to be equal bills with
    // different prices and the sixth to be the price limit.
    TMainItem::GCZJ(conn, pc, true, true, true, true, true, true);
    auto g = TFindBills::MakeTreeGCZJ();
    TMainItem::AddTreeGCZJ(conn, *g, pc);
    EXPECT_EQ(column(*g, QStringLiteral("检查情况")), QStringList(6, QStringLiteral("未发现错误")));

    // Band: empty ratios give 92 and 98, the schema's defaults: 95 against a limit of 100 is
    // inside, 99 outside.
    conn.exec(QStringLiteral("update 费率参数设定值 set 控制价比例1=NULL,控制价比例2='x'"));
    conn.exec(QStringLiteral("update 项目清单表 set 限价单价=100,综合单价=95 where item_code=3"));  // inside
    conn.exec(QStringLiteral("update 项目清单表 set 限价单价=100,综合单价=99 where item_code=4"));  // outside
    // The amount of 1050 is 105% of the limit of 1000. That lies outside a band ending at 98 and
    // also outside one ending at 99, so bill 1 is expected in both limit runs below.
    conn.exec(QStringLiteral("update 项目清单表 set 限价单价=1000,综合单价=0,合价=1050 where item_code=1"));  // rule 3
    // Bills 2 and 5 now agree in name, unit and price. Equal bills at one price are no fault, so
    // the price comparison stays silent until bill 5 is changed to 11 further down.
    conn.exec(QStringLiteral("update 项目清单表 set 名称='同名',综合单价=10 where item_code in (2,5)"));
    conn.exec(QStringLiteral("update 项目清单表 set 名称='' where item_code=4"));
    conn.exec(QStringLiteral("update 项目清单表 set 单位='' where item_code=3"));
    // Each ticked check writes one row to 工程自检, with or without findings, so five flags give five
    // rows. The findings go to 工程自检详细表, numbered by KEY_CODE across the checks.
    TMainItem::GCZJ(conn, pc, true, true, true, true, true, false);
    EXPECT_EQ(one(QStringLiteral("select group_concat(自检类型||':'||ITEM_CODE||':'||KEY_CODE,' ') from 工程自检详细表")),
              QStringLiteral("清单名称为空:4:1 清单单位为空:3:2"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from 工程自检")), 5);
    // Each run replaces the results of the one before, so the empty name and unit found above are
    // gone. Bill 4 at 99% is over the default 98, bill 3 at 95% is not.
    TMainItem::GCZJ(conn, pc, false, false, false, true, false, true);
    EXPECT_EQ(one(QStringLiteral("select group_concat(自检类型||':'||ITEM_CODE,' ') from 工程自检详细表 order by KEY_CODE")),
              QStringLiteral("超过限价清单:4 超过限价清单:1"));
    // A stored ratio is used as it stands: 99 is inside a band up to 99.
    conn.exec(QStringLiteral("update 费率参数设定值 set 控制价比例2=99"));
    TMainItem::GCZJ(conn, pc, false, false, false, false, false, true);
    EXPECT_EQ(one(QStringLiteral("select group_concat(自检类型||':'||ITEM_CODE,' ') from 工程自检详细表 order by KEY_CODE")),
              QStringLiteral("超过限价清单:1"));
    conn.exec(QStringLiteral("update 费率参数设定值 set 控制价比例2=NULL"));
    // The prices 10 and 11 now differ for the same name and unit, so the detail list must show
    // both bills of the pair, not just the second.
    conn.exec(QStringLiteral("update 项目清单表 set 综合单价=11 where item_code=5"));
    TMainItem::GCZJ(conn, pc, false, false, false, true, false, false);
    auto mx = TFindBills::MakeTreeGCZJMX();
    TMainItem::AddTreeGCZJMX(conn, *mx, pc, QStringLiteral("相同清单不同单价"));
    EXPECT_EQ(column(*mx, QStringLiteral("ITEM_CODE")), (QStringList{QStringLiteral("2"), QStringLiteral("5")}));

    // No keeps the last results; all unticked clears them.
    messages().answer(MsgResult::No);
    TMainItem::GCZJ(conn, pc, false, false, false, false, false, false);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 工程自检")), 1);
    TMainItem::GCZJ(conn, pc, false, false, false, false, false, false);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 工程自检")), 0);
}

// ---------------------------------------------------------------------------------------------
// Quantity steps

TEST_F(BillToolsTest, StepFormulasAndValues)
{
    // The first three fields are the formula, the sign and the value of the step. q is the current
    // quantity, f the formula expected afterwards and v the quantity expected.
    struct Case {
        const char* formula;
        const char* fuhao;
        double val, q;
        const char* f;
        double v;
    } cases[] = {
        {"5", "+", 10, 5, "5+10", 15},
        {"12", "*", 1.5, 12, "12*1.5", 18},
        {"2*L", "*", 1.5, 4, "(2*L)*1.5", 6},
        {"3", "-", -2, 3, "3--2", 5},  // a negative value is bracketed in the evaluation
    };
    for (const Case& c : cases) {
        // The formula text and the quantity are computed by separate calls and must describe the
        // same step, so both are checked against the same case.
        const TAdjustStep s{c.val, QString::fromUtf8(c.fuhao)};
        EXPECT_EQ(TFindBills::StepFormula(QString::fromUtf8(c.formula), s), QString::fromUtf8(c.f)) << c.formula;
        double v = 0;
        ASSERT_TRUE(TFindBills::StepValue(c.q, s, &v));
        EXPECT_DOUBLE_EQ(v, c.v) << c.formula;
    }
    double v = 0;
    // Division by 0 is reported through the return value, so a caller has to test it before using
    // the result.
    EXPECT_FALSE(TFindBills::StepValue(3, {0, QStringLiteral("/")}, &v));
    // P and Q stand for the parent's quantity; the letters of SQRT, SQR and EXP stay.
    EXPECT_EQ(TCalcExpress::Eval(TFindBills::ParentFormula(QStringLiteral("sqrt(q)+p*0"), 16)), 4);
    EXPECT_NEAR(TCalcExpress::Eval(TFindBills::ParentFormula(QStringLiteral("exp(0)*P"), 3)), 3, 1e-12);
}

// A quota whose formula refers to Q already follows its bill. The step must reach it through the
// bill's new quantity and not be applied to it a second time.
TEST_F(BillToolsTest, TreeStepDoesNotScaleAFollowingQuotaTwice)
{
    standard();  // bill 2 qty 10 with quotas 2.1, 2.2
    // Quota 1 follows the bill through Q, quota 2 has a formula of its own. A step of 1.5 takes
    // the bill from 10 to 15, so quota 1 is re-evaluated to 15 and quota 2 is stepped from 2 to 3.
    conn.exec(QStringLiteral("update 清单定额表 set 量计算式='Q',工程量=10 where item_code=2 and id=1"));
    conn.exec(QStringLiteral("update 清单定额表 set 量计算式='2',工程量=2 where item_code=2 and id=2"));
    conn.exec(QStringLiteral("update 项目清单表 set 量计算式='10' where item_code=2"));
    TMainItem::AddMainItem(conn, pc, *tree, true);
    EXPECT_EQ(TFindBills::AdjustTree(*tree, {1.5, QStringLiteral("*")}, TFindBills::Scope::All, true, args), 2);
    EXPECT_EQ(num(QStringLiteral("select 工程量 from 项目清单表 where item_code=2")), 15);
    EXPECT_EQ(one(QStringLiteral("select 量计算式 from 项目清单表 where item_code=2")), QStringLiteral("10*1.5"));
    EXPECT_EQ(num(QStringLiteral("select 工程量 from 清单定额表 where item_code=2 and id=1")), 15);  // not 22.5
    EXPECT_EQ(one(QStringLiteral("select 量计算式 from 清单定额表 where item_code=2 and id=1")), QStringLiteral("Q"));
    EXPECT_EQ(num(QStringLiteral("select 工程量 from 清单定额表 where item_code=2 and id=2")), 3);
    // The row in the tree has to change together with the table, because later steps and the
    // display use the tree.
    TTreeNode* q1 = find(*tree, QStringLiteral("2"), QStringLiteral("1"));
    EXPECT_EQ(q1->text(QStringLiteral("工程量")), QStringLiteral("15"));
    // Each row is rounded once to its own places: 1/3 of 15 at 2 places for the bill.
    tree->setFocused(find(*tree, QStringLiteral("2")));
    TFindBills::AdjustTree(*tree, {3, QStringLiteral("/")}, TFindBills::Scope::Current, false, args);
    EXPECT_EQ(find(*tree, QStringLiteral("2"))->text(QStringLiteral("工程量")), QStringLiteral("5"));
    // Table and tree are both set to 1 so that they agree before the next step, whichever of the
    // two it starts from. 1/3 then becomes 0.33 at two places in both.
    conn.exec(QStringLiteral("update 项目清单表 set 工程量=1 where item_code=2"));
    find(*tree, QStringLiteral("2"))->setText(QStringLiteral("工程量"), QStringLiteral("1"));
    TFindBills::AdjustTree(*tree, {3, QStringLiteral("/")}, TFindBills::Scope::Current, false, args);
    EXPECT_EQ(find(*tree, QStringLiteral("2"))->text(QStringLiteral("工程量")), QStringLiteral("0.33"));
    EXPECT_EQ(num(QStringLiteral("select 工程量 from 项目清单表 where item_code=2")), 0.33);
}

// Bills 1 to 4 form a chain in which each formula refers to the quantity of its parent. Stepping
// the top bill must recalculate two levels below it and stop there.
TEST_F(BillToolsTest, FindStepCarriesTheQuantityDownTwoLevels)
{
    bill(1, -1, 1, 1, {}, 10);
    bill(2, 1, 2, 2, {}, 5);
    bill(3, 2, 3, 3, {}, 1);
    bill(4, 3, 4, 4, {}, 7);
    conn.exec(QStringLiteral("update 项目清单表 set 量计算式='p*0.5' where item_code=2"));
    conn.exec(QStringLiteral("update 项目清单表 set 量计算式='SQRT(Q)' where item_code=3"));
    conn.exec(QStringLiteral("update 项目清单表 set 量计算式='Q' where item_code=4"));
    TMainItem::AddMainItem(conn, pc, *tree, true);
    auto f = TFindBills::MakeTreeFindItem();
    TTreeNode* r = f->add();
    r->setText(QStringLiteral("ITEM_CODE"), QStringLiteral("1"));
    r->setText(QStringLiteral("SEL"), QStringLiteral("Y"));
    // Bill 1 goes from 10 to 32, bill 2 to 32*0.5 = 16 and bill 3 to sqrt(16) = 4. The result
    // counts the ticked bill and not the ones that follow it.
    EXPECT_EQ(TFindBills::AdjustTicked(*tree, *f, {3.2, QStringLiteral("*")}, args), 1);
    EXPECT_EQ(num(QStringLiteral("select 工程量 from 项目清单表 where item_code=1")), 32);
    EXPECT_EQ(num(QStringLiteral("select 工程量 from 项目清单表 where item_code=2")), 16);
    EXPECT_EQ(num(QStringLiteral("select 工程量 from 项目清单表 where item_code=3")), 4);
    // The formula of bill 4 is Q, so a third level of recalculation would have made it 4 instead
    // of 7.
    EXPECT_EQ(num(QStringLiteral("select 工程量 from 项目清单表 where item_code=4")), 7);  // third level stays
    // A formula that does not evaluate is reported and leaves its row alone.
    conn.exec(QStringLiteral("update 项目清单表 set 量计算式='1/(Q-32)' where item_code=2"));
    find(*tree, QStringLiteral("2"))->setText(QStringLiteral("量计算式"), QStringLiteral("1/(Q-32)"));
    TFindBills::AdjustTicked(*tree, *f, {1, QStringLiteral("*")}, args);
    EXPECT_EQ(num(QStringLiteral("select 工程量 from 项目清单表 where item_code=2")), 16);
    EXPECT_TRUE(messages().contains(QStringLiteral("无法计算")));
}

// ---------------------------------------------------------------------------------------------
// Equipment bulk edit

TEST_F(BillToolsTest, EquipmentLinesChangeOnlyTheRowsTheyStandFor)
{
    bill(1, -1, 1, 1);
    bill(2, -1, 1, 2);
    name(1, QStringLiteral("泵站"));
    name(2, QStringLiteral("泵站"));
    // Inserts one equipment row of quantity 2 with all rates 0, so the amount is twice the price
    // and the unit price equals it. The quote in the name must survive when an edited line is
    // matched back to its rows.
    auto sb = [&](int item, int id, double price) {
        conn.exec(QStringLiteral("insert into 清单设备表(project_code,ITEM_CODE,ID,名称,规格,单位,数量,设备原价,运杂费率,保险费率,"
                                 "安装费率,非安装费率,合价,设备单价,运杂费,保险费) values(1,?,?,'P1''','10kW','台',2,?,0,0,0,0,?,?,0,0)"),
                  {item, id, price, price * 2, price});
    };
    // Two rows alike in every listed value but belonging to different bills share one line of the
    // bulk list. Saving that line has to write both.
    sb(1, 1, 1000);
    sb(2, 1, 1000);
    sb(2, 2, 900);  // differs only in price: its own line
    auto t = TEquipmentBulk::MakeTreeQDSB();
    TEquipmentBulk::Fill(conn, *t);
    ASSERT_EQ(t->count(), 2);
    // The line is looked up by its price, so the test does not depend on the order in which the
    // lines are listed.
    TTreeNode* l = nullptr;
    for (TTreeNode* n : t->rows())
        if (n->text(QStringLiteral("设备原价")) == QLatin1String("1000"))
            l = n;
    ASSERT_TRUE(l);
    // For each unit 1% of 1000 is 10 and 0.5% is 5, giving a unit price of 1015. With quantity 2
    // the transport is 20, the insurance 10 and the amount 2030.
    l->setText(QStringLiteral("运杂费率"), QStringLiteral("1"));
    l->setText(QStringLiteral("保险费率"), QStringLiteral("0.5"));
    // An emptied rate is accepted and counts as 0, unlike a text that is no number, which is
    // refused below.
    l->setText(QStringLiteral("安装费率"), QString());
    QString why;
    // The result counts table rows, not edited lines: the one edited line stands for two rows.
    EXPECT_EQ(TEquipmentBulk::Save(conn, *t, &why), 2);
    EXPECT_EQ(one(QStringLiteral("select group_concat(ITEM_CODE||'.'||ID||':'||合价||':'||设备单价||':'||运杂费||':'||保险费,' ') "
                                 "from 清单设备表")),
              QStringLiteral("1.1:2030.0:1015.0:20.0:10.0 2.1:2030.0:1015.0:20.0:10.0 2.2:1800.0:900.0:0.0:0.0"));
    // A cell that is no number is refused, naming its line; nothing is written.
    TEquipmentBulk::Fill(conn, *t);
    // The change to the first line is valid by itself. That no row has the price 5 afterwards
    // shows that a bad cell in another line stops the whole save.
    t->first()->setText(QStringLiteral("设备原价"), QStringLiteral("5"));
    t->last()->setText(QStringLiteral("非安装费率"), QStringLiteral("1;drop"));
    EXPECT_EQ(TEquipmentBulk::Save(conn, *t, &why), -1);
    EXPECT_TRUE(why.contains(QStringLiteral("1;drop")));
    EXPECT_EQ(count(QStringLiteral("select count(*) from 清单设备表 where 设备原价=5")), 0);
}

// Which bulk commands show the progress window, and that each closes it.
TEST_F(BillToolsTest, BulkCommandsShowTheProgressWindow)
{
    // Progress sink that records instead of drawing. show adds an empty entry and setOperation
    // fills in the last one, so the text has to be set after the window is shown, and ops counts
    // the windows as well as naming them.
    struct Recording : ProgressSink {
        void show() override { ops << QString(); }
        void setOperation(const QString& t) override { ops.last() = t; }
        void setMaximum(int) override {}
        void setProgress(int v) override { pos = v; }
        int progress() const override { return pos; }
        void close() override { ++closes; }
        QStringList ops;
        int pos = 0, closes = 0;
    } rec;
    Progress::setSink(&rec);
    // The sink points to a local object. Declared after rec, this guard is destroyed before it and
    // so resets the sink in time, also when the test returns early.
    struct Restore {
        ~Restore() { Progress::setSink(nullptr); }
    } restore;
    standard();
    conn.exec(QStringLiteral("insert into 清单设备表(project_code,ITEM_CODE,ID,名称,数量,设备原价) values(1,2,1,'泵',2,1000)"));
    TMainItem::AddMainItem(conn, pc, *tree, true);
    // Builds a find list with the given bills ticked, as a search and the user would leave it. The
    // list lives until the end of the calling expression, long enough for the command that
    // receives it.
    auto ticked = [&](std::initializer_list<const char*> codes) {
        auto f = TFindBills::MakeTreeFindItem();
        for (const char* c : codes) {
            TTreeNode* n = f->add();
            n->setText(QStringLiteral("ITEM_CODE"), QString::fromUtf8(c));
            n->setText(QStringLiteral("SEL"), QStringLiteral("Y"));
        }
        return f;
    };
    TPlhsArgs plhs;
    plhs.conn = &conn;
    // Pairs each expected window text with its command; an empty text means that no window may
    // appear. The commands share one database and run in this order: bill 3 receives quotas from
    // the batch reuse before they are deleted, and the bill deletion comes last.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"正在调整工程量", [&] { TFindBills::AdjustTree(*tree, {2, QStringLiteral("*")}, TFindBills::Scope::All, true, args); }},
        {"", [&] { TFindBills::AdjustTree(*tree, {2, QStringLiteral("*")}, TFindBills::Scope::Current, false, args); }},
        {"正在调整工程量", [&] { TFindBills::AdjustTicked(*tree, *ticked({"2"}), {2, QStringLiteral("*")}, args); }},
        {"正在修改名称和单位", [&] { TFindBills::Rename(conn, pc, *ticked({"3"}), QStringLiteral("挖方"), QStringLiteral("m3")); }},
        {"正在保存设备费", [&] {
             auto t = TEquipmentBulk::MakeTreeQDSB();
             TEquipmentBulk::Fill(conn, *t);
             t->first()->setText(QStringLiteral("设备原价"), QStringLiteral("1200"));
             QString why;
             TEquipmentBulk::Save(conn, *t, &why);
         }},
        {"正在批量套用单价", [&] { TPriceReuse::Batch(conn, false, QStringLiteral("2"), {QStringLiteral("3")}, 0, {}, args); }},
        {"正在执行换算", [&] {
             auto t = TBatchConversion::MakeTree();
             TBatchConversion::AddTree(conn, pc, *t);
             for (TTreeNode* n : t->rows())
                 n->setText(QStringLiteral("选择"), QStringLiteral("Y"));
             TBatchConversion::ExecPLHS1(*t, 1.1, 1, 1, true, false, plhs);
         }},
        {"正在删除已套定额", [&] { TFindBills::DeleteQuotas(conn, pc, *ticked({"3"})); }},
        {"正在删除清单", [&] { TFindBills::DeleteBills(conn, pc, *ticked({"4"})); }},
    };
    // The counters are reset for every command, so a window left open is blamed on the command
    // that opened it. SCOPED_TRACE adds the expected text to a failure message.
    for (const auto& [op, run] : cases) {
        SCOPED_TRACE(op);
        rec.ops.clear();
        rec.closes = 0;
        run();
        EXPECT_EQ(rec.ops, *op ? QStringList{QString::fromUtf8(op)} : QStringList());
        // One entry in ops is one window shown, so equal numbers mean that each window was closed
        // once. For a command without a window both are 0.
        EXPECT_EQ(rec.closes, rec.ops.size());
    }
}

// ---------------------------------------------------------------------------------------------
// Reuse

TEST_F(BillToolsTest, ReuseScalesSkipsReplacesAndKeepsEquipment)
{
    bill(1, -1, 1, 1, {}, 100);
    bill(2, -1, 1, 2, {}, 40);
    bill(3, -1, 1, 3, {}, 10);
    bill(4, -1, 1, 4, {}, 0);
    bill(5, -1, 1, 5, {}, 8);
    bill(6, 5, 2, 6, {}, 8);
    // The four quotas cover the cases of scaling against the source quantity of 100: a ratio of
    // one half, a ratio of 1, a quantity of 0, and a formula that already refers to the parent.
    quota(1, 1, 1, {}, QStringLiteral("5"), 50);
    quota(1, 2, 2, {}, QStringLiteral("7"), 100);
    quota(1, 3, 3, {}, QStringLiteral("0"), 0);
    quota(1, 4, 4, {}, QStringLiteral("q/2"), 50);
    quota(3, 1, 1, {QStringLiteral("9-9-9")}, QStringLiteral("1"), 1);
    // Equipment that belongs to the target itself, to be compared after its quotas have been
    // replaced.
    conn.exec(QStringLiteral("insert into 清单设备表(project_code,ITEM_CODE,ID,名称,数量) values(1,3,1,'own',1)"));
    TMainItem::AddMainItem(conn, pc, *tree, true);

    // Skip: bill 3 has quotas; bill 5 is a section.
    EXPECT_EQ(TPriceReuse::Batch(conn, false, QStringLiteral("1"),
                                 {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")}, 0,
                                 QStringLiteral("f.NGL"), args),
              2);
    // For the target quantity 40, 50/100 becomes Q/2 = 20 and 100/100 becomes Q = 40. The quota of
    // quantity 0 gets an empty formula, and q/2 is kept as written and evaluated to 20.
    EXPECT_EQ(one(QStringLiteral("select group_concat(量计算式||'='||工程量,' ') from (select * from 清单定额表 where item_code=2 "
                                 "order by id)")),
              QStringLiteral("Q/2=20.0 Q=40.0 =0.0 q/2=20.0"));
    // A target of quantity 0 still receives all four quotas.
    EXPECT_EQ(count(QStringLiteral("select count(*) from 清单定额表 where item_code=4")), 4);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 清单定额表 where item_code=3")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 清单定额表 where item_code=5")), 0);

    // Replace: the quotas go, the equipment stays when none is pasted in its place.
    EXPECT_EQ(TPriceReuse::Batch(conn, false, QStringLiteral("1"), {QStringLiteral("3")}, 1, QStringLiteral("f.NGL"), args), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 清单定额表 where item_code=3 and 定额编号='9-9-9'")), 0);
    // Bill 3 has quantity 10, so the first pasted quota, Q/2, comes to 5.
    EXPECT_EQ(num(QStringLiteral("select 工程量 from 清单定额表 where item_code=3 and id=1")), 5);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 清单设备表 where item_code=3")), 1);

    // Single reuse refuses a bill with quotas; a lost price is reported.
    EXPECT_FALSE(TPriceReuse::Single(*tree, nullptr, conn, false, QStringLiteral("1"), QStringLiteral("3"),
                                     QStringLiteral("f.NGL"), args));
    EXPECT_TRUE(messages().contains(QStringLiteral("已经套定额不能套用单价")));
    // Bill 6 has no quotas and so is no longer a price to copy from. This gives -1, to be told
    // apart from a count of 0 bills.
    EXPECT_EQ(TPriceReuse::Batch(conn, false, QStringLiteral("6"), {QStringLiteral("2")}, 1, QStringLiteral("f.NGL"), args),
              -1);
    EXPECT_TRUE(messages().contains(QStringLiteral("单价已经不存在请右键刷新一下")));

    // A source of quantity 0 has no ratio to scale by: its quotas keep their own quantities and
    // formulas, whether one bill or a batch receives them.
    bill(7, -1, 1, 7, {}, 0);
    bill(8, -1, 1, 8, {}, 30);
    bill(9, -1, 1, 9, {}, 60);
    // Dividing by the source quantity of 0 is impossible, so "4" stays 4 for targets of 30 and 60
    // alike. The formula q*2 is carried over with its stored quantity of 0 and is not evaluated
    // against the target.
    quota(7, 1, 1, {}, QStringLiteral("4"), 4);
    quota(7, 2, 2, {}, QStringLiteral("q*2"), 0);
    // The inner select puts the rows in order before group_concat joins them; %1 takes the code of
    // the target bill.
    const char* kept = "select group_concat(量计算式||'='||工程量,' ') from (select * from 清单定额表 where item_code=%1 order by id)";
    EXPECT_TRUE(TPriceReuse::Single(*tree, nullptr, conn, false, QStringLiteral("7"), QStringLiteral("8"),
                                    QStringLiteral("f.NGL"), args));
    EXPECT_EQ(TPriceReuse::Batch(conn, false, QStringLiteral("7"), {QStringLiteral("9")}, 0, QStringLiteral("f.NGL"), args), 1);
    for (int target : {8, 9})
        EXPECT_EQ(one(QString::fromUtf8(kept).arg(target)), QStringLiteral("4=4.0 q*2=0.0")) << target;
}

// Matches bills of this project against the prices of another one by name and unit. Blanks around
// the name are ignored, but the letter case of the unit counts.
TEST_F(BillToolsTest, AutomaticReuseMatchesTrimmedNameAndUnitFirstPriceWins)
{
    bill(1, -1, 1, 1, {}, 10);
    bill(2, -1, 1, 2, {}, 20);
    bill(3, -1, 1, 3, {}, 30);
    name(1, QStringLiteral(" 挖方 "));
    name(2, QStringLiteral("挖方"));
    name(3, QStringLiteral("挖方"), QStringLiteral("M3"));  // letter case differs
    TMainItem::AddMainItem(conn, pc, *tree, true);

    db::Connection other = db::Connection::memory();
    TCreateProDataBase::CreateProDataBase(other);
    TUpdateDatabseNew::ExecUpdateDataBase(other);
    // Two sources with the same name and unit but different quotas, D7 and D8. The first in the
    // price list has to win, so D8 must not appear in the result.
    for (int code : {7, 8}) {
        other.exec(QStringLiteral("insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称,单位,工程量) "
                                  "values(1,?,-1,1,?,'x','挖方','m3',10)"),
                   {code, QString::number(code)});
        other.exec(QStringLiteral("insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,定额编号,量计算式,工程量,取费编号) "
                                  "values(1,?,1,'0001',?,'1',5,16)"),
                   {code, QStringLiteral("D%1").arg(code)});
    }
    // The quotas above carry 取费编号 16, and this row supplies the fee class under that number, by
    // which the list is grouped.
    other.exec(QStringLiteral("insert into 费率主表(project_code,费率编号,取费类别) values(1,16,'费率为0')"));
    auto prices = TPriceReuse::MakePriceTree(QStringLiteral("TreeDTYPRICEO"));
    TMainItem::AddTreePriceList(other, *prices, pc, {}, false);
    // The source quota is 5 for a bill quantity of 10, a ratio of one half, so bill 1 with 10 gets
    // 5 and bill 2 with 20 gets 10. Bill 3 is left out because M3 is not m3.
    EXPECT_EQ(TPriceReuse::Auto(other, *prices, *tree, QStringLiteral("f.NGL"), args), 2);
    EXPECT_EQ(one(QStringLiteral("select group_concat(item_code||':'||定额编号||':'||工程量,' ') from 清单定额表")),
              QStringLiteral("1:D7:5.0 2:D7:10.0"));
}

// The bill tree's expansion state survives a rebuild, one record per project code.
TEST_F(BillToolsTest, ExpansionMemoryIsRestoredPerProjectCode)
{
    standard();
    bill(6, 5, 2, 6);
    TMainItem::AddMainItem(conn, pc, *tree, true);
    // Condenses the tree to one character for each row, + for expanded and - for collapsed, so
    // that whole states can be compared as strings.
    auto state = [&] {
        QString out;
        for (TTreeNode* n : tree->rows())
            out += n->expanded() ? QLatin1Char('+') : QLatin1Char('-');
        return out;
    };
    AryTitempos mem;
    // Nothing focused: nothing is saved.
    TPriceReuse::SetFAryPitempos(mem, *tree, QStringLiteral("1"), 0);
    EXPECT_TRUE(mem.empty());

    // Saving needs a focused row. Row 1 is focused on purpose although 2 is passed as the top row,
    // so the restore can show which of the two it uses.
    tree->setFocused(tree->rows()[1]);
    tree->fullCollapse();
    find(*tree, QStringLiteral("1"))->expand();
    const QString one = state();
    TPriceReuse::SetFAryPitempos(mem, *tree, QStringLiteral("1"), 2);
    tree->fullExpand();
    const QString two = state();
    TPriceReuse::SetFAryPitempos(mem, *tree, QStringLiteral("2"), 0);
    // If both saved states were equal, the checks below could not tell one record from the other.
    ASSERT_NE(one, two);

    // Rebuilt, each code gets its own state back, its top row focused; an unknown code
    // leaves the tree as it is.
    TMainItem::AddMainItem(conn, pc, *tree, true);
    // Collapsing after the rebuild makes sure that the expansion seen next comes from the saved
    // record and not from the state in which the tree was built.
    tree->fullCollapse();
    // The return value is the top row passed when the record was saved. An unknown code gives -1,
    // which cannot be confused with the valid row 0.
    EXPECT_EQ(TPriceReuse::GetFAryPitempos(mem, *tree, QStringLiteral("1")), 2);
    EXPECT_EQ(state(), one);
    EXPECT_EQ(tree->focused(), tree->rows()[2]);
    EXPECT_EQ(TPriceReuse::GetFAryPitempos(mem, *tree, QStringLiteral("2")), 0);
    EXPECT_EQ(state(), two);
    EXPECT_EQ(TPriceReuse::GetFAryPitempos(mem, *tree, QStringLiteral("3")), -1);
    EXPECT_EQ(state(), two);

    // Saving again replaces the code's record; rows added since keep their rebuilt state.
    TPriceReuse::SetFAryPitempos(mem, *tree, QStringLiteral("1"), 1);
    EXPECT_EQ(mem.size(), 2u);
    // Bill 8 gives bill 7 a child and thus something to expand. Expanding bill 7 before the
    // restore leaves + and - at the end, which the record, saved without these rows, must not
    // overwrite.
    bill(7, 6, 3, 7);
    bill(8, 7, 4, 8);
    TMainItem::AddMainItem(conn, pc, *tree, true);
    tree->fullCollapse();
    find(*tree, QStringLiteral("7"))->expand();
    EXPECT_EQ(TPriceReuse::GetFAryPitempos(mem, *tree, QStringLiteral("1")), 1);
    EXPECT_EQ(state(), two + QStringLiteral("+-"));
}

TEST_F(BillToolsTest, OpeningAnotherProjectRefusesOwnAndDamagedFiles)
{
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.NGL"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a project");
    // Closing the file flushes the text to disk before OpenOther reads the same path.
    f.close();
    db::Connection other = db::Connection::memory();
    QString why;
    EXPECT_FALSE(TPriceReuse::OpenOther(other, bad, {}, &why));
    EXPECT_FALSE(why.isEmpty());
    // The same damaged path is now also passed as the project's own file. The message must speak
    // of the own project, so that check takes precedence over the contents of the file.
    EXPECT_FALSE(TPriceReuse::OpenOther(other, bad, bad, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("本工程")));
    // A path that does not exist has to be refused and not silently opened as a new, empty
    // database.
    EXPECT_FALSE(TPriceReuse::OpenOther(other, dir.filePath(QStringLiteral("none.NGL")), {}, &why));
}

// A batch reuse into bills of a generated project gives what a full recalculation gives.
class BillToolsLarge : public SmallGeneratedProject {};

// Compares the figures a batch reuse leaves behind with those of a full recalculation over the
// same data. A difference means that the batch missed a bill or quota that depends on the changed
// ones.
TEST_F(BillToolsLarge, BatchReuseEqualsFullRecalculation)
{
    // The source: the bill with most quotas; the targets: five leaf bills stripped of theirs.
    const QString source = db::toText(m.scalar(QStringLiteral(
        "select item_code from 清单定额表 group by item_code order by count(*) desc limit 1")));
    // Bills are taken from the quota table, so each target has quotas of its own and the replace
    // mode is exercised. The source is excluded, because it cannot be replaced by itself.
    const db::DataSet ds = m.query(QStringLiteral("select item_code from 清单定额表 where item_code<>? group by item_code "
                                                  "order by item_code limit 5"),
                                   {source.toLongLong()});
    QStringList targets;
    for (int r = 0; r < ds.rowCount(); ++r)
        targets << db::toText(ds.value(r, 0));
    // The rates and the calculation method feed the batch's own recalculation. They have to agree
    // with what full() works with, or the two snapshots would differ for that reason alone.
    TBillEditArgs a;
    a.conn = &m;
    a.利润率 = 7;
    a.税金率 = 9;
    a.清单合价计算方式 = QStringLiteral("正算");
    // This fixture does not derive from BillToolsTest, so the clearing done there in SetUp and
    // TearDown has to be done here by hand.
    Tcopytype::FreeFAryPde_item();
    ASSERT_EQ(TPriceReuse::Batch(m, false, source, targets, 1, file, a), 5);
    Tcopytype::FreeFAryPde_item();
    // Joins the figures of bills and quotas into one text, in a fixed row order so that two
    // snapshots can be compared directly. Each table row becomes a line, so a failure shows where
    // they part.
    auto snapshot = [&] {
        QStringList out;
        for (const char* sql : {"select item_code,合价,综合单价,工程量 from 项目清单表 order by item_code",
                                "select item_code,id,工程量,建安单价,建安费 from 清单定额表 order by item_code,id"}) {
            const db::DataSet s = m.query(QString::fromUtf8(sql));
            for (int r = 0; r < s.rowCount(); ++r) {
                QStringList cells;
                for (const QVariant& v : s.row(r))
                    cells << db::toText(v);
                out << cells.join(QLatin1Char('|'));
            }
        }
        return out.join(QLatin1Char('\n')).toStdString();
    };
    // Has to be taken before full(), which recalculates the same tables in place.
    const std::string after = snapshot();
    full();
    EXPECT_EQ(after, snapshot());
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
}

// ---------------------------------------------------------------------------------------------
// Batch conversion

#include "batch_conversion.h"
#include "progress.h"

// Fixture for the factor and target-total commands. Consumption is kept to 3 places, which the
// expected value of the small material line below depends on.
class BatchConversionTest : public ItemsTest {
protected:
    void SetUp() override
    {
        ItemsTest::SetUp();
        a.conn = &conn;
        a.LEN_GLJ_消耗量 = 3;
        a.清单合价计算方式 = QStringLiteral("正算");
    }
    // Adds a resource line to quota 1 of bill 2. The own consumption and the result are each
    // stored twice, as current and as remembered value, since replacing factors starts again from
    // the remembered ones.
    void line(int key, const QString& type, const QString& own, double result)
    {
        conn.exec(QStringLiteral("insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,自定消耗,"
                                 "记忆自定消耗,调整结果,记忆调整结果) values(1,2,1,?,-1,?,?,?,?,?,?)"),
                  {key, key, type, own, own, result, result});
    }
    TPlhsArgs a;
};

TEST_F(BatchConversionTest, FactorsCompoundReplaceAndUserLines)
{
    standard();
    line(1, QStringLiteral("RG"), QStringLiteral("2*a"), 2);
    line(2, QStringLiteral("CL"), QStringLiteral("3"), 0.004);
    auto t = TBatchConversion::MakeTree();
    TBatchConversion::AddTree(conn, pc, *t);
    ASSERT_EQ(t->count(), 7);
    // Ticks the quota rows with ID 1 and leaves quota 2 of the same bill unticked as a control.
    for (TTreeNode* n : t->rows())
        if (n->text(QStringLiteral("类别")) == QStringLiteral("定") && n->text(QStringLiteral("ID")) == QLatin1String("1"))
            n->setText(QStringLiteral("选择"), QStringLiteral("Y"));
    // The first flag decides between compounding and replacing. With true the second run builds on
    // the first: the factor becomes 1.1*1.1 = 1.21 and the formula is wrapped in brackets once
    // more.
    EXPECT_EQ(TBatchConversion::ExecPLHS1(*t, 1.1, 1.1, 1, true, true, a), 1);
    EXPECT_EQ(TBatchConversion::ExecPLHS1(*t, 1.1, 1.1, 1, true, true, a), 1);
    EXPECT_NEAR(num(QStringLiteral("select 人工系数 from 清单定额表 where item_code=2 and id=1")), 1.21, 1e-12);
    EXPECT_EQ(one(QStringLiteral("select 自定消耗 from 清单定额人材机 where key_code=1")), QStringLiteral("((2*a)*1.1)*1.1"));
    EXPECT_EQ(num(QStringLiteral("select 人工系数 from 清单定额表 where item_code=2 and id=2")), 1);  // not ticked
    // Replacing restarts from the remembered values.
    TBatchConversion::ExecPLHS1(*t, 1.1, 1.1, 1, false, true, a);
    EXPECT_NEAR(num(QStringLiteral("select 人工系数 from 清单定额表 where item_code=2 and id=1")), 1.1, 1e-12);
    EXPECT_EQ(one(QStringLiteral("select 自定消耗 from 清单定额人材机 where key_code=1")), QStringLiteral("(2*a)*1.1"));
    EXPECT_NEAR(num(QStringLiteral("select 调整结果 from 清单定额人材机 where key_code=2")), 0.004, 1e-12);

    // The second page: empty or 0 factors count as 1.
    auto qf = TBatchConversion::MakeTreeQf();
    TBatchConversion::AddQf(conn, pc, *qf);
    for (TTreeNode* n : qf->rows()) {
        n->setText(QStringLiteral("选择"), QStringLiteral("Y"));
        n->setText(QStringLiteral("人工"), QString());
        n->setText(QStringLiteral("材料"), QStringLiteral("0"));
        n->setText(QStringLiteral("机械"), QStringLiteral("2"));
    }
    TBatchConversion::ExecPLHS2(*qf, true, false, a);
    // The empty labour factor leaves the 1.1 from the first page in place, while the machine
    // factor is compounded from 1 to 2.
    EXPECT_NEAR(num(QStringLiteral("select 人工系数 from 清单定额表 where item_code=2 and id=1")), 1.1, 1e-12);
    EXPECT_EQ(num(QStringLiteral("select 机械系数 from 清单定额表 where item_code=2 and id=1")), 2);
}

// When every price scales, one factor is enough: 1100000/1000000 = 1.1 turns 7000 into 7700 and
// 3000 into 3300, which gives exactly the target.
TEST_F(BatchConversionTest, TargetPassesScaleByWhatIsMissing)
{
    bill(1, -1, 1, 1, {}, 0, 0, QStringLiteral("TOTAL"));
    bill(2, 1, 2, 2, {}, 100, 7000);
    bill(3, 1, 2, 3, {}, 100, 3000);
    // Rolls the amounts of the bills up into the row marked TOTAL: 100*7000 + 100*3000 = 1000000.
    // Gettotal is called after it, so that it sees the new sum.
    TMainItem::LeveCalcMainitem(conn, pc, 2, 2, 2);
    ASSERT_EQ(TBatchConversion::Gettotal(conn), 1000000);
    const bool plan[4] = {true, true, true, true};
    ProgressScope progress(QStringLiteral("x"), 6);
    EXPECT_NEAR(TBatchConversion::RunTarget(1100000, plan, a), 1100000, 1);
    EXPECT_EQ(num(QStringLiteral("select 综合单价 from 项目清单表 where item_code=2")), 7700);
    // A target of 0 does nothing.
    EXPECT_EQ(TBatchConversion::ExecTotaltz(2, 0, plan, a), TBatchConversion::Gettotal(conn));
    // A text that is no number counts as factor 1, so a bad entry leaves prices unchanged instead
    // of setting them to 0.
    EXPECT_EQ(PlhsFactor(QStringLiteral("x")), 1);
}

// Part of the total does not scale (a bill whose amount is a fixed formula): the passes close
// in on the target by what is still missing each time, and stop just short of it.
TEST_F(BatchConversionTest, TargetPassesWithAFixedPart)
{
    bill(1, -1, 1, 1, {}, 0, 0, QStringLiteral("TOTAL"));
    bill(2, 1, 2, 2, {}, 100, 7000);
    // The amount of this bill comes from the formula 300000 and not from quantity and price, so no
    // factor reaches it. The 700000 of bill 2 has to carry the whole increase.
    bill(3, 1, 2, 3, {}, 0, 0, {}, QStringLiteral("300000"));
    TMainItem::LeveCalcMainitem(conn, pc, 2, 2, 2);
    ASSERT_EQ(TBatchConversion::Gettotal(conn), 1000000);
    const bool plan[4] = {true, true, true, true};
    ProgressScope progress(QStringLiteral("x"), 6);
    // Prices 7000, 7700, 7915.91, 7976.86, 7993.69, 7998.25 (d = 1.1, 1.02804, 1.0077, 1.00211, 1.00057).
    EXPECT_EQ(TBatchConversion::RunTarget(1100000, plan, a), 1099825);
    EXPECT_EQ(num(QStringLiteral("select 综合单价 from 项目清单表 where item_code=2")), 7998.25);
    EXPECT_EQ(num(QStringLiteral("select 合价 from 项目清单表 where item_code=3")), 300000);
}
