// The full recalculation on a small project priced by hand: labour, a built-up material,
// materials in other units, water, a mix, a machine with its composition, percentage lines (one
// combined), composition rows and equipment rows; forward and backward bill totals and the
// project total.

#include "main_item.h"
#include "price_fixture.h"

class PriceChainTest : public PriceTest {
protected:
    void SetUp() override
    {
        PriceTest::SetUp();
        res("RG", 1, 1, "人工", "工日", 100);
        // Cement built up: source 300, freight 0.5 × 20 + 2 × 1 = 12, outside loss 1 %,
        // purchase and storage 2 %: 300 + 12 + 3.12 + 6.302 = 321.422 per t.
        res("CL", 1, 2, "水泥", "t", 0,
            "计算='Y',单位毛重=1,装卸次数=1,每次装卸损耗率=0,场外运输损耗率=1,采购及保管费率=2,包装品回收价值=0");
        pro.exec("insert into 材料原价计算(project_code,DE_NO,XIAO_CODE,ID,供应价格,权重) values(1,1,2,1,300,1)");
        pro.exec("insert into 材料运杂费计算表(project_code,DE_NO,XIAO_CODE,ID,运输工具,单位运价,运距,装卸单价,装卸次数,"
                 "其他费用,运价增加率,权重) values(1,1,2,1,'汽车',0.5,20,2,1,0,0,1)");
        res("CL", 1, 3, "砂", "m3", 50);
        res("CL", 1, 4, "水", "m3", 2);
        res("CL", 1, 6, "柴油", "kg", 5);
        res("HNT", -1, 1, "C30混凝土", "m3", 999);
        pro.exec("insert into 混凝土组成(project_code,JP_NO,CL_DE_NO,CL_XIAO_CODE,数量,单位) values(1,1,1,2,0.3,'t'),"
                 "(1,1,1,3,0.5,'m3'),(1,1,1,4,180,'kg')");
        // Machine: depreciation 80 (item priced 1 per yuan), one labour shift 100, 10 kg fuel 50.
        res("JX", 1, 5, "拌和机", "台班", 0);
        res("JSX", 1, 9101, "折旧费", "元", 0, "LEIBIE='一类费'");
        pro.exec("insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,数量,单位) "
                 "values(1,1,5,1,9101,'JSX',80,'元'),(1,1,5,1,1,'RG',1,'工日'),(1,1,5,1,6,'CL',10,'kg')");
        res("QT", 1, 7, "其他材料费", "%", 0, "GUISHU='材料',JISHU='[主要材料]'");
        res("QT", 1, 8, "其他费用", "%", 0, "GUISHU='其他',JISHU='[人工]+[材料]+[机械]'");

        setRate(1, "冬季施工", 2);
        feeTable({"RGF=bp_gcl*bp_bz_rgf_dj", "CLF=bp_gcl*bp_bz_clf_dj", "JXF=bp_gcl*bp_bz_jx_dj", "ZJGC=RGF+CLF+JXF",
                  "DJF=(RGF+JXF)*sp_fl_dj", "ZJF=ZJGC+DJF", "LR=ZJF*sp_fl_lr", "SJ=(ZJF+LR)*sp_fl_sj",
                  "JAGCF=ZJF+LR+SJ", "ZHDJ=JAGCF/bp_gcl"});

        bill(1, 1, {}, -1, "TOTAL");
        bill(2, 20, {}, 1);
        bill(3, 4, {}, 1);
        pro.exec("update 项目清单表 set LEVE=2 where item_code in (2,3)");
        quota(2, 1, 10, 1);
        line(2, 1, 1, "RG", 1, 1, 0.5);             // 50
        line(2, 1, 2, "CL", 1, 2, 300, "kg");       // 300 × 0.321422 = 96.4266
        line(2, 1, 3, "HNT", -1, 1, 1.02);          // a mix counts nothing itself
        line(2, 1, 4, "CL", 1, 3, 0.5);             // 25
        line(2, 1, 5, "CL", 1, 4, 0.2);             // 0.4
        line(2, 1, 6, "JX", 1, 5, 0.1);             // 23
        line(2, 1, 7, "QT", 1, 7, 2);               // 2 % of 121.8266
        line(2, 1, 8, "QT", 1, 8, 1);               // 1 % on each class after the split
        pro.exec("insert into 清单明细构成项(project_code,ITEM_CODE,ID,数量,单价,取费编号,类型,取利润,取税金) values"
                 "(1,3,1,2,50,1,'人工','Y','Y')");
        pro.exec("insert into 清单设备表(project_code,ITEM_CODE,ID,合价) values(1,3,1,500)");
    }

    void recalc(const QString& mode)
    {
        TMainItem::ReDeAmount(pro, QString(), 3);
        TMainRCj::calcCl(pro, "1");
        TMainRCj::CalcHNT(pro, "1", 2);
        TMainRCj::CalcJX(pro, "1", 1, 2);
        TcalcZJ::CalcitemRCJ(pro, "1", 2, "", "");
        TcalcZJ::CalcitemFXB_JXgongshi(pro, 2, 2, 7, 3.41, "1", "", "");
        TcalcZJ::CalcAFXB_JXgongshi(pro, 2, 2, 7, 3.41, "1", "", "");
        TcalcZJ::calcDeToQd(pro, 2, 2, "1", "", mode);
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
