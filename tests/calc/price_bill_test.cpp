// Quota, composition and equipment rows into their bills.

#include "price_fixture.h"

// Each test writes finished fee amounts straight into the part tables, skipping the pricing steps,
// and lets toBills add them up, so a wrong bill value can only come from that last step. toBills
// with no item takes every bill; with an item it takes that one alone.
class PriceBillTest : public PriceTest {
protected:
    void toBills(const QString& mode, const QString& item = {})
    {
        TcalcZJ::calcDeToQd(pro, 2, 2, "1", item, mode);
    }
};

TEST_F(PriceBillTest, ForwardAndBackwardTotalsWithRounding)
{
    struct Case {
        const char* mode;
        double q;
        double total, unit;
    } cases[] = {
        {"正算", 3, 100, 33.33},
        {"反算", 3, 99.99, 33.33},
        {"正算", 0, 100, 0},
        {"反算", 0, 100, 0},
    };
    for (const Case& c : cases) {
        // The cases reuse the same bill and quota keys, so the rows of the previous case must go
        // first.
        pro.exec("delete from 项目清单表");
        pro.exec("delete from 清单定额表");
        bill(1, c.q, 5);
        quota(1, 1, 2);
        quota(1, 2, 0);  // a quota of quantity 0 contributes nothing
        pro.exec("update 清单定额表 set 建安费=60,人工费=10,利润=1.5 where id=1");
        pro.exec("update 清单定额表 set 建安费=40,人工费=7 where id=1");
        pro.exec("update 清单定额表 set 建安费=40.004,人工费=7 where id=2");
        // The last update of a column wins: quota 1 ends with 99.995, labour 7 and the profit 1.5
        // of the first update. 99.995 rounds to 100 and 100 / 3 to 33.33; backward, 33.33 × 3
        // gives 99.99.
        pro.exec("update 清单定额表 set 建安费=99.995 where id=1");
        toBills(QString::fromUtf8(c.mode));
        EXPECT_DOUBLE_EQ(billCol(1, "合价"), c.total) << c.mode << " q=" << c.q;
        EXPECT_DOUBLE_EQ(billCol(1, "综合单价"), c.unit) << c.mode << " q=" << c.q;
        // Quota 2 holds labour 7 as well; 14 here would mean its zero quantity was ignored.
        EXPECT_DOUBLE_EQ(billCol(1, "人工费"), 7);
        EXPECT_DOUBLE_EQ(billCol(1, "利润"), 1.5);
    }
}

TEST_F(PriceBillTest, BillsWithoutPartsAndWithOnlyZeroQuotas)
{
    // Without parts the given unit price stands, 10 × 12.345 = 123.45, and the old labour of 9 is
    // cleared.
    bill(1, 10, 12.345);
    pro.exec("update 项目清单表 set 人工费=9 where item_code=1");
    bill(2, 4, 3);
    quota(2, 1, 0);
    pro.exec("update 清单定额表 set 建安费=50");
    bill(3, 0, 7);
    pro.exec("update 项目清单表 set 合价=8 where item_code=3");
    toBills("正算");
    EXPECT_DOUBLE_EQ(billCol(1, "合价"), 123.45);
    EXPECT_DOUBLE_EQ(billCol(1, "人工费"), 0);
    EXPECT_DOUBLE_EQ(billCol(2, "合价"), 0);
    EXPECT_DOUBLE_EQ(billCol(2, "综合单价"), 0);
    EXPECT_DOUBLE_EQ(billCol(3, "合价"), 8);  // left to the tree roll-up
}

TEST_F(PriceBillTest, CompositionAndEquipmentRows)
{
    bill(1, 2, 1);
    bill(2, 1, 1);
    pro.exec("insert into 清单明细构成项(project_code,ITEM_CODE,ID,数量,单价,类型,利润,税金,金额) values"
             "(1,1,1,2,50,'人工',10,5.5,115.5),(1,1,2,3,10,'材料',0,1.5,31.5)");
    pro.exec("insert into 清单设备表(project_code,ITEM_CODE,ID,合价) values(1,1,1,100),(1,2,1,500)");
    quota(1, 1, 1);
    pro.exec("update 清单定额表 set 建安费=20,工料机合计=15,材料费=15,冬季施工=2");
    toBills("正算");
    EXPECT_DOUBLE_EQ(billCol(1, "合价"), 267);  // 20 + 147 + 100
    EXPECT_DOUBLE_EQ(billCol(1, "综合单价"), 133.5);
    EXPECT_DOUBLE_EQ(billCol(1, "人工费"), 100);
    EXPECT_DOUBLE_EQ(billCol(1, "材料费"), 45);
    EXPECT_DOUBLE_EQ(billCol(1, "工料机合计"), 245);
    EXPECT_DOUBLE_EQ(billCol(1, "冬季施工"), 2);
    EXPECT_DOUBLE_EQ(billCol(1, "利润"), 10);
    EXPECT_DOUBLE_EQ(billCol(1, "税金"), 7);
    EXPECT_DOUBLE_EQ(billCol(1, "其中设备合价"), 100);
    EXPECT_DOUBLE_EQ(billCol(2, "合价"), 500);
    EXPECT_DOUBLE_EQ(billCol(2, "工料机合计"), 500);
    EXPECT_DOUBLE_EQ(billCol(2, "其中设备合价"), 500);
    // One bill only: the other keeps what it has.
    pro.exec("update 清单设备表 set 合价=600 where item_code=2");
    // Recalculated, bill 1 would drop to 167, so the 267 below shows that it was left alone.
    pro.exec("update 清单设备表 set 合价=0 where item_code=1");
    toBills("正算", "2");
    EXPECT_DOUBLE_EQ(billCol(2, "合价"), 600);
    EXPECT_DOUBLE_EQ(billCol(1, "合价"), 267);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join("\n").toStdString();
}
