// Material build-up, mix and machine-shift prices, typed prices and resource totals.

#include "price_fixture.h"

// Checks stored prices and totals against figures worked out by hand. A test writes catalogue rows
// and their freight, supply or composition lines, runs a TMainRCj calculation for project 1, and
// reads the columns back through resCol, num or val. The calculations take their input from the
// database, so the rows have to be in place before the call.
class PriceMaterialTest : public PriceTest {
protected:
    // The line is tied to material 1/2 of project 1, so lines in one test need distinct ids. After
    // kind come rate, distance, surcharge in percent, handling price, handling count, other costs
    // and weight.
    void freight(int id, const QString& kind, double a, double b, double r, double c, double d, double e, double w)
    {
        pro.exec("insert into 材料运杂费计算表(project_code,DE_NO,XIAO_CODE,ID,运输工具,单位运价,运距,运价增加率,装卸单价,"
                 "装卸次数,其他费用,权重) values(1,1,2,?,?,?,?,?,?,?,?,?)",
                 {id, kind, a, b, r, c, d, e, w});
    }
    QString formula(int id)
    {
        return val("select 计算公式 from 材料运杂费计算表 where id=?", {id}).toString();
    }
    double total(int id) { return num("select 合计 from 材料运杂费计算表 where id=?", {id}); }
};

// Line totals already carry their weight, and the material's unit freight is their plain sum: 13 +
// 5.2 + 3 + 4 + 5 = 30.2. The formula text leaves out parts worth 0 and a weight of 1.
TEST_F(PriceMaterialTest, FreightLinesAndTheirFormulaText)
{
    res("CL", 1, 2, "碎石", "m3", 0);
    freight(1, "汽车", 0.5, 20, 10, 2, 1, 0, 1);
    freight(2, "汽车", 0.5, 20, 10, 2, 1, 0, 0.4);
    freight(3, "汽车", 0, 0, 0, 0, 0, 3, 1);
    // 自办运输 takes the rate as a whole amount without a distance: 8 × 0.5 = 4, and with other costs
    // of 2 in the next line (8 + 2) × 0.5 = 5.
    freight(4, "自办运输", 8, 0, 0, 0, 0, 0, 0.5);
    freight(5, "自办运输", 8, 0, 0, 0, 0, 2, 0.5);
    TMainRCj::calcCl(pro, "1");
    EXPECT_DOUBLE_EQ(total(1), 13);
    EXPECT_EQ(formula(1), "0.5*20(1+10%)+2*1");
    EXPECT_DOUBLE_EQ(total(2), 5.2);
    EXPECT_EQ(formula(2), "(0.5*20(1+10%)+2*1)*0.4");
    EXPECT_EQ(formula(3), "+3");
    EXPECT_DOUBLE_EQ(total(4), 4);
    EXPECT_EQ(formula(4), "8*0.5");
    EXPECT_DOUBLE_EQ(total(5), 5);
    EXPECT_EQ(formula(5), "(8+2)*0.5");
    EXPECT_DOUBLE_EQ(resCol(1, 2, "CL", "单位运费"), 30.2);
}

TEST_F(PriceMaterialTest, BudgetPriceBuildUp)
{
    // Source price from two supply lines (60 × 0.5 + 140 × 0.5 = 100), freight 10 per t.
    res("CL", 1, 2, "水泥", "t", 0,
        "计算='Y',单位毛重=1.2,装卸次数=3,每次装卸损耗率=1,场外运输损耗率=2,采购及保管费率=2.5,包装品回收价值=0");
    // The 9 % handling loss shows that a first handling is free of it: counting it would add 4.5
    // to the price of 50.
    res("CL", 1, 3, "钢筋", "t", 0, "计算='Y',原价=50,单位运费=0,单位毛重=0,装卸次数=1,每次装卸损耗率=9");
    res("CL", 1, 4, "砂", "m3", 77, "原价=1");
    pro.exec("insert into 材料原价计算(project_code,DE_NO,XIAO_CODE,ID,供应价格,权重) values(1,1,2,1,60,0.5),"
             "(1,1,2,2,140,0.5),(1,1,4,1,5,1)");
    freight(1, "汽车", 0.5, 18, 0, 1, 1, 0, 1);  // 9 + 1 = 10
    TMainRCj::calcCl(pro, "1");
    // Y = 12, H = 2.2, T = 4.44, S = 2.911, price 119.351.
    EXPECT_DOUBLE_EQ(resCol(1, 2, "CL", "原价"), 100);
    EXPECT_DOUBLE_EQ(resCol(1, 2, "CL", "场外运输损耗"), 4.44);
    // 2.5 % of source price, weighted freight and loss together: (100 + 12 + 4.44) × 0.025 =
    // 2.911.
    EXPECT_DOUBLE_EQ(resCol(1, 2, "CL", "采购及保管费"), 2.911);
    EXPECT_DOUBLE_EQ(resCol(1, 2, "CL", "预算价"), 119.351);
    // One handling: no handling loss; a weight of 0 is stored as 1.
    EXPECT_DOUBLE_EQ(resCol(1, 3, "CL", "预算价"), 50);
    EXPECT_DOUBLE_EQ(resCol(1, 3, "CL", "单位毛重"), 1);
    // Not built up: the typed price stays, the source price follows its lines.
    EXPECT_DOUBLE_EQ(resCol(1, 4, "CL", "预算价"), 77);
    EXPECT_DOUBLE_EQ(resCol(1, 4, "CL", "原价"), 5);
}

TEST_F(PriceMaterialTest, MixLines)
{
    res("CL", 1, 2, "水泥", "吨", 400);
    res("CL", 1, 3, "砂", "m3", 400.1);
    res("CL", 1, 4, "外加剂", "kg", QVariant());  // no price: counts 0
    res("CL", 1, 5, "水", "m3", 3);
    res("HNT", -1, 1, "C30", "m3", 55);
    // Conversion has to see past the spaces in ' kg ' and the capitals in 'KG'. Cement at 400 per
    // 吨 becomes 0.4 per kg, so 300 kg cost 120; water at 3 per m3 becomes 0.003, so line prices
    // must keep three decimals.
    pro.exec("insert into 混凝土组成(project_code,JP_NO,CL_DE_NO,CL_XIAO_CODE,数量,单位) values"
             "(1,1,1,2,300,' kg '),(1,1,1,3,0.3,'m3'),(1,1,1,4,2,'kg'),(1,1,1,5,150,'KG')");
    pro.exec("insert into 混凝土组成(project_code,JP_NO,CL_DE_NO,CL_XIAO_CODE,数量,单位,单价) values(1,2,1,2,0.5,'吨',1)");
    res("HNT", -1, 2, "M10", "m3", 9);
    TMainRCj::CalcHNT(pro, "1", 2);
    // Hides the fixture's line helper inside this test. The column name goes in as text because a
    // bound value cannot stand for a column.
    auto line = [&](int jp, int cl, const char* col) {
        return num(QStringLiteral("select %1 from 混凝土组成 where jp_no=? and cl_xiao_code=?").arg(col), {jp, cl});
    };
    EXPECT_DOUBLE_EQ(line(1, 2, "单价"), 0.4);
    EXPECT_DOUBLE_EQ(line(1, 2, "合价"), 120);
    EXPECT_DOUBLE_EQ(line(2, 2, "单价"), 400);
    EXPECT_DOUBLE_EQ(line(1, 3, "合价"), 120.03);
    EXPECT_DOUBLE_EQ(line(1, 4, "单价"), 0);
    EXPECT_DOUBLE_EQ(line(1, 5, "单价"), 0.003);
    EXPECT_DOUBLE_EQ(line(1, 5, "合价"), 0.45);
    // A mix's own price is 0.00.
    EXPECT_EQ(resCol(-1, 1, "HNT", "预算价"), 0);
    EXPECT_EQ(resCol(-1, 2, "HNT", "预算价"), 0);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join("\n").toStdString();
}

TEST_F(PriceMaterialTest, MachineShiftPriceAndGroups)
{
    res("JX", 1, 9, "装载机", "台班", 0);
    res("JSX", 1, 1, "折旧费", "元", 0, "LEIBIE='一类费'");
    res("JSX", 1, 2, "养路费车船税", "元", 2, "LEIBIE='三类费'");
    res("RG", 1, 1, "人工", "工日", 30);
    res("CL", 1, 7, "柴油", "kg", 5);
    res("CL", 1, 8, "水", "M3", 3);
    // Amounts are quantity times component price: depreciation 50 × 1, labour 1 × 30, fuel 4 × 5.
    // The road-fee line has a price but quantity 0, so it adds nothing.
    pro.exec("insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,数量,单位) values"
             "(1,1,9,1,1,'JSX',50,'元'),(1,1,9,1,1,'RG',1,'工日'),(1,1,9,1,7,'CL',4,'kg'),(1,1,9,1,2,'JSX',0,'元')");
    TMainRCj::CalcJX(pro, "1", 1, 2);
    EXPECT_DOUBLE_EQ(resCol(1, 1, "JSX", "预算价"), 1);  // no price: 1 per yuan
    EXPECT_DOUBLE_EQ(resCol(1, 9, "JX", "不变费合计"), 50);
    EXPECT_DOUBLE_EQ(resCol(1, 9, "JX", "机械工合计"), 30);
    EXPECT_DOUBLE_EQ(resCol(1, 9, "JX", "动力燃料合计"), 20);
    EXPECT_DOUBLE_EQ(resCol(1, 9, "JX", "养路费"), 0);
    // Labour is kept out of this total, so the shift price adds three groups: 50 + 30 + 20 = 100.
    EXPECT_DOUBLE_EQ(resCol(1, 9, "JX", "可变费合计"), 20);
    EXPECT_DOUBLE_EQ(resCol(1, 9, "JX", "预算价"), 100);
    // Water per m3 on a line in kg.
    pro.exec("insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,数量,单位) values"
             "(1,1,9,1,8,'CL',1,'公斤')");
    TMainRCj::CalcJX(pro, "1", 1, 3);
    EXPECT_DOUBLE_EQ(num("select 单价 from 机械组成 where zc_xiao_code=8"), 0.003);
}

TEST_F(PriceMaterialTest, TypedPrices)
{
    res("CL", 1, 2, "水泥", "T", 0);
    res("CL", 1, 3, "钢丝", "M", 7);
    res("CL", 1, 4, "碎石", "m3", 0, "计算='Y'");
    res("CL", 1, 5, "水", "m3", 0);
    res("RG", 1, 1, "人工", "工日", 0);
    struct Case {
        int code;
        const char* type;
        const char* typed;
        const char* unit;
        bool stored;
        double price;
    } cases[] = {
        {2, "CL", "0.5", "KG", true, 500},  {2, "CL", "0.5", "t", true, 0.5},
        {5, "CL", "2", "公斤", true, 2000}, {5, "CL", "3", "M3", true, 3},
        {1, "RG", "88", "工日", true, 88},  {3, "CL", "0.5", "KG", false, 7},
        {4, "CL", "9", "m3", false, 0},     {2, "CL", "abc", "T", false, 0.5},
    };
    // The cases share their rows and run in order: the last one expects 0.5 because the second
    // stored it. A typed price is turned into the catalogue's unit, so 0.5 per KG becomes 500 per
    // T, while KG against M is refused.
    for (const Case& c : cases) {
        messages().clear();
        EXPECT_EQ(TMainRCj::SaveYSJXJ(pro, QString::fromUtf8(c.typed), QString::fromUtf8(c.unit), "1", "1",
                                      QString::number(c.code), QString::fromUtf8(c.type)),
                  c.stored)
            << c.code << " " << c.typed;
        EXPECT_DOUBLE_EQ(resCol(1, c.code, QString::fromUtf8(c.type), "预算价"), c.price) << c.code << " " << c.typed;
        EXPECT_EQ(messages().shown.size(), c.stored ? 0u : 1u) << c.code << " " << c.typed;
    }
    messages().clear();
    TMainRCj::SaveYSJXJ(pro, 5.0, "m3", "1", "1", "4", "CL");
    EXPECT_EQ(messages().texts(), QStringList{"通过计算来的材料不能直接修改单价"});
}

TEST_F(PriceMaterialTest, ResourceTotals)
{
    res("CL", 1, 2, "水泥", "t", 400);
    res("RG", 1, 1, "人工", "工日", 30);
    res("JX", 1, 9, "装载机", "台班", 100);
    res("CL", 1, 7, "柴油", "kg", 5);
    bill(1, 1);
    quota(1, 1, 10);
    quota(1, 2, 2);
    line(1, 1, 1, "CL", 1, 2, 0.35, "t");
    // 2 × 500 kg is 1 t in the catalogue's unit; with 10 × 0.35 = 3.5 t from the first quota the
    // total is 4.5.
    line(1, 2, 1, "CL", 1, 2, 500, "kg");
    line(1, 2, 2, "RG", 1, 1, 3, "kg");   // labour: factor 1 whatever the unit
    line(1, 1, 2, "JX", 1, 9, 0.5);       // 5 shifts
    line(1, 2, 3, "CL", 1, 7, 1, "KG");   // direct use of the fuel: 2 kg
    pro.exec("insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,数量,单位) values"
             "(1,1,9,1,7,'CL',40,'kg'),(1,1,9,1,1,'RG',2,'工日')");
    pro.exec("update 人材机代码 set 消耗量=99,其他消耗=5");
    TMainRCj::SetTotalAmount(pro, "1", "3");
    EXPECT_DOUBLE_EQ(resCol(1, 2, "CL", "消耗量"), 4.5);
    EXPECT_DOUBLE_EQ(resCol(1, 9, "JX", "消耗量"), 5);
    // Components add shifts × composition quantity to their direct use.
    EXPECT_DOUBLE_EQ(resCol(1, 7, "CL", "消耗量"), 2 + 5 * 40);
    EXPECT_DOUBLE_EQ(resCol(1, 1, "RG", "消耗量"), 6 + 5 * 2);
    EXPECT_DOUBLE_EQ(resCol(1, 1, "RG", "其他消耗"), 0);
    // The factor comes back as text. No resource name is passed, so a cubic metre counts as 1000
    // kg here; kg against m gives 1.
    EXPECT_EQ(TMainRCj::Getdwxs("kg", "T"), "0.001");
    EXPECT_EQ(TMainRCj::Getdwxs("M3", "公斤"), "1000");
    EXPECT_EQ(TMainRCj::Getdwxs("kg", "KG"), "1");
    EXPECT_EQ(TMainRCj::Getdwxs("kg", "m"), "1");
}
