// The full recalculation on a small project priced by hand: labour, a built-up material,
// materials in other units, water, a mix, a machine with its composition, percentage lines (one
// combined), composition rows and equipment rows; forward and backward bill totals and the
// project total.

#include "main_item.h"
#include "price_fixture.h"

#include <sqlite3.h>

class PriceChainTest : public PriceTest {
protected:
    void SetUp() override
    {
        PriceTest::SetUp();
        chainProject();
    }

    // rollUpFollows as the project window's full recalculation passes it.
    void recalc(const QString& mode, bool rollUpFollows = false)
    {
        TMainItem::ReDeAmount(pro, QString(), 3);
        TMainRCj::calcCl(pro, "1");
        TMainRCj::CalcHNT(pro, "1", 2);
        TMainRCj::CalcJX(pro, "1", 1, 2);
        TcalcZJ::CalcitemRCJ(pro, "1", 2, "", "");
        TcalcZJ::CalcitemFXB_JXgongshi(pro, 2, 2, 7, 3.41, "1", "", "");
        TcalcZJ::CalcAFXB_JXgongshi(pro, 2, 2, 7, 3.41, "1", "", "");
        TcalcZJ::calcDeToQd(pro, 2, 2, "1", "", mode, rollUpFollows);
        TMainItem::LeveCalcMainitem(pro, "1", 2, 2, 2);
    }
};

TEST_F(PriceChainTest, FullRecalculationByHand)
{
    recalc("正算");
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join("\n").toStdString();
    EXPECT_DOUBLE_EQ(resCol(1, 2, "CL", "预算价"), 321.422);
    EXPECT_DOUBLE_EQ(resCol(-1, 1, "HNT", "预算价"), 0);
    EXPECT_DOUBLE_EQ(resCol(1, 5, "JX", "预算价"), 230);
    EXPECT_DOUBLE_EQ(lineCol(2, 1, 2, "单价"), 0.321422);
    EXPECT_DOUBLE_EQ(lineCol(2, 1, 6, "合价"), 23);
    EXPECT_DOUBLE_EQ(lineCol(2, 1, 7, "合价"), 2.436532);

    // Unit prices: labour 50 + 0.5; materials 121.8266 + 2.436532 + 1.218266; machines 23 + 0.23.
    EXPECT_DOUBLE_EQ(quotaCol(2, 1, "人工单价"), 50.5);
    EXPECT_DOUBLE_EQ(quotaCol(2, 1, "材料单价"), 125.481398);
    EXPECT_DOUBLE_EQ(quotaCol(2, 1, "机械单价"), 23.23);
    // Fees of the quota (quantity 10): 505 + 1254.81 + 232.3 = 1992.11; winter 14.75;
    // direct 2006.86; profit 140.48; tax 73.22; 2220.56 in all, 222.06 per unit.
    EXPECT_DOUBLE_EQ(quotaCol(2, 1, "材料费"), 1254.81);
    EXPECT_DOUBLE_EQ(quotaCol(2, 1, "工料机合计"), 1992.11);
    EXPECT_DOUBLE_EQ(quotaCol(2, 1, "冬季施工"), 14.75);
    EXPECT_DOUBLE_EQ(quotaCol(2, 1, "利润"), 140.48);
    EXPECT_DOUBLE_EQ(quotaCol(2, 1, "税金"), 73.22);
    EXPECT_DOUBLE_EQ(quotaCol(2, 1, "建安费"), 2220.56);
    EXPECT_DOUBLE_EQ(quotaCol(2, 1, "建安单价"), 222.06);
    EXPECT_DOUBLE_EQ(quotaCol(2, 1, "综合单价"), 111.03);
    // Composition row: labour 100, winter 2, profit 7.14, tax 3.72, amount 112.86.
    EXPECT_DOUBLE_EQ(num("select 金额 from 清单明细构成项 where item_code=3"), 112.86);

    EXPECT_DOUBLE_EQ(billCol(2, "合价"), 2220.56);
    EXPECT_DOUBLE_EQ(billCol(2, "综合单价"), 111.03);
    EXPECT_DOUBLE_EQ(billCol(3, "合价"), 612.86);
    EXPECT_DOUBLE_EQ(billCol(3, "综合单价"), 153.22);
    EXPECT_DOUBLE_EQ(billCol(3, "其中设备合价"), 500);
    EXPECT_DOUBLE_EQ(num("select 合价 from 项目清单表 where upper(代号)='TOTAL'"), 2833.42);

    // Backward: unit prices first, totals = quantity × unit price.
    recalc("反算");
    EXPECT_DOUBLE_EQ(billCol(2, "合价"), 2220.6);
    EXPECT_DOUBLE_EQ(billCol(3, "合价"), 612.88);
    EXPECT_DOUBLE_EQ(num("select 合价 from 项目清单表 where upper(代号)='TOTAL'"), 2833.48);

    // A second recalculation changes nothing.
    const QString once = dump("清单定额人材机") + dump("清单定额表") + dump("项目清单表") + dump("人材机代码");
    recalc("反算");
    EXPECT_EQ(once, dump("清单定额人材机") + dump("清单定额表") + dump("项目清单表") + dump("人材机代码"));

    // Totals used: cement 3000 kg = 3 t; fuel through the machine 1 shift × 10 kg; labour
    // 5 direct + 1 through the machine.
    TMainRCj::SetTotalAmount(pro, "1", "3");
    EXPECT_DOUBLE_EQ(resCol(1, 2, "CL", "消耗量"), 3);
    EXPECT_DOUBLE_EQ(resCol(1, 6, "CL", "消耗量"), 10);
    EXPECT_DOUBLE_EQ(resCol(1, 1, "RG", "消耗量"), 6);
}

TEST_F(PriceChainTest, RecalculatingOneQuotaWritesOnlyItsRows)
{
    quota(3, 1, 2, 1);  // a second quota, in the other bill
    line(3, 1, 1, "RG", 1, 1, 1);
    recalc("正算");
    pro.exec("create temp table touched(t text, item integer, id integer)");
    pro.exec("create temp trigger t1 after update on 清单定额人材机 begin insert into touched "
             "values('line',new.item_code,new.id); end");
    pro.exec("create temp trigger t2 after update on 清单定额表 begin insert into touched "
             "values('quota',new.item_code,new.id); end");
    pro.exec("create temp trigger t3 after update on 项目清单表 begin insert into touched "
             "values('bill',new.item_code,null); end");
    pro.exec("create temp trigger t4 after update on 人材机代码 begin insert into touched values('res',null,null); end");
    pro.exec("update 清单定额人材机 set 调整结果=0.6 where item_code=3 and id=1");
    pro.exec("delete from touched");
    TcalcZJ::CalcitemRCJ(pro, "1", 2, "3", "1");
    TcalcZJ::CalcitemFXB_JXgongshi(pro, 2, 2, 7, 3.41, "1", "3", "1");
    TcalcZJ::calcDeToQd(pro, 2, 2, "1", "3", "正算");
    EXPECT_EQ(num("select count(*) from touched where not ((t in ('line','quota') and item=3 and id=1) or "
                  "(t='bill' and item=3))"),
              0);
    EXPECT_GT(num("select count(*) from touched where t='line'"), 0);
    EXPECT_DOUBLE_EQ(quotaCol(3, 1, "人工单价"), 60);
    EXPECT_DOUBLE_EQ(quotaCol(3, 1, "人工费"), 120);
    EXPECT_DOUBLE_EQ(quotaCol(2, 1, "建安费"), 2220.56);
}

// Built-up materials, mixes and machines whose lines are in the other mass unit, bills without
// parts and the parents above them: a recalculation with nothing changed since the last one
// writes no row, and leaving the bills without parts to the roll-up gives the values of writing
// them first.
TEST_F(PriceChainTest, RecalculatingAnUnchangedProjectWritesNoRow)
{
    const auto bills = [&] {
        QStringList rows;
        const db::DataSet ds = pro.query(QStringLiteral("select * from 项目清单表 order by item_code"));
        for (int r = 0; r < ds.rowCount(); ++r) {
            QStringList cells;
            for (const QVariant& v : ds.row(r))
                cells << (v.isNull() ? QStringLiteral("~") : v.toString());
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    };
    for (const char* mode : {"正算", "反算"}) {
        recalc(QString::fromUtf8(mode));
        const QStringList written = bills();
        const int before = sqlite3_total_changes(pro.handle());
        recalc(QString::fromUtf8(mode), true);
        EXPECT_EQ(sqlite3_total_changes(pro.handle()) - before, 0) << mode;
        EXPECT_EQ(bills(), written) << mode;
        recalc(QString::fromUtf8(mode), true);
        EXPECT_EQ(sqlite3_total_changes(pro.handle()) - before, 0) << mode;
    }
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join("\n").toStdString();
}
