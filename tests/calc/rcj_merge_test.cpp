// Merging like resources: the survivor and its price, which rows form a group, and the
// re-pointing of quota lines, conversion lines and compositions.

#include "price_fixture.h"

namespace {

class MergeTest : public PriceTest {
protected:
    int count(const QString& sql, const QVariantList& p = {}) { return val(sql, p).toInt(); }
    bool hasRes(int de, int code, const QString& type)
    {
        return count("select count(*) from 人材机代码 where de_no=? and xiao_code=? and xiao_type=?", {de, code, type}) == 1;
    }
};

}  // namespace

TEST_F(MergeTest, SurvivorAndPriceFollowTheMainLibrary)
{
    struct Member {
        int de;
        int code;
        double price;
    };
    struct Case {
        const char* what;
        std::vector<Member> members;  // in list order (library number, then code)
        int survivorDe, survivorCode;
        double price;
    } cases[] = {
        {"main priced 0 takes the highest", {{318, 1, 0}, {400, 2, 5}, {400, 3, 3}}, 318, 1, 5},
        {"main overrides an earlier dearer one", {{100, 1, 5}, {318, 2, 3}, {400, 3, 4}}, 318, 2, 4},
        {"main alone after a dearer one", {{100, 1, 5}, {318, 2, 3}}, 318, 2, 3},
        {"no main: the last, at the highest", {{100, 1, 2}, {200, 2, 7}, {300, 3, 3}}, 300, 3, 7},
        {"two main members: the later", {{318, 1, 2}, {318, 2, 1}}, 318, 2, 1},
    };
    for (const Case& c : cases) {
        pro.exec("delete from 人材机代码");
        for (const Member& m : c.members)
            res("CL", m.de, m.code, "水泥", "t", m.price);
        TMainRCj::hebingCL(pro, "1", "318");
        EXPECT_EQ(count("select count(*) from 人材机代码"), 1) << c.what;
        EXPECT_TRUE(hasRes(c.survivorDe, c.survivorCode, "CL")) << c.what;
        EXPECT_DOUBLE_EQ(resCol(c.survivorDe, c.survivorCode, "CL", "预算价"), c.price) << c.what;
    }
    EXPECT_TRUE(messages().shown.empty());
}

TEST_F(MergeTest, WhichRowsFormAGroup)
{
    res("CL", 1, 1, "钢板", "t", 1, "JISHU='a'");
    res("CL", 2, 2, "钢板", "t", 2, "JISHU='b'");      // other JISHU: apart
    res("CL", 1, 3, "钢管", "t", 1, "GUISHU='材料'");
    res("CL", 2, 4, "钢管", "t", 2);                    // other GUISHU: apart
    res("CL", 1, 5, "砂", "m3", 1, "型号规格=null");
    res("CL", 2, 6, "砂", "m3", 2, "型号规格=''");       // NULL and empty are one key
    res("CL", 1, 7, "石", "m3", 1);
    res("CL", 2, 8, "石 ", "m3", 2);                    // trailing blank: apart
    res("CL", 1, 9, "电", "kw·h", 1);
    res("CL", 2, 10, "电", "kw·h", 2);                  // electricity never merged
    res("RG", 1, 11, "桥'A", "工日", 1);
    res("CL", 1, 11, "桥'A", "工日", 2);                // other kind: apart
    res("CL", 1, 12, "无单位", "", 1, "单位=null");
    res("CL", 2, 13, "无单位", "", 2, "单位=null");      // no unit: no group
    TMainRCj::hebingCL(pro, "1", "318");
    TMainRCj::hebingRg(pro, "1", "318");
    EXPECT_EQ(count("select count(*) from 人材机代码"), 13);
    EXPECT_FALSE(hasRes(1, 5, "CL"));
    EXPECT_DOUBLE_EQ(resCol(2, 6, "CL", "预算价"), 2);
    EXPECT_DOUBLE_EQ(resCol(1, 9, "CL", "预算价"), 1);

    // Machines without a name or unit: the reporting runner has nothing to report.
    res("JX", 1, 20, "机", "", 1, "单位=null");
    res("JX", 2, 21, "机", "", 2, "单位=null");
    TMainRCj::hebingJX(pro, "1", "318");
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('\n').toStdString();
    EXPECT_TRUE(hasRes(1, 20, "JX") && hasRes(2, 21, "JX"));
}

TEST_F(MergeTest, QuotaLinesAreRePointedRowByRow)
{
    res("CL", 318, 1, "水泥", "t", 300);
    res("CL", 400, 2, "水泥", "t", 320);
    res("CL", 500, 3, "水泥", "t", 310);
    bill(1, 1);
    quota(1, 1, 1);
    quota(1, 2, 1);
    // Quota 1 lists both the survivor and code 2 under the same line key: that line stays at 2.
    line(1, 1, 1, "CL", 318, 1, 0.5);
    line(1, 1, 1, "CL", 400, 2, 0.7);
    line(1, 2, 1, "CL", 400, 2, 0.9);   // quota 2: re-pointed
    line(1, 2, 2, "CL", 500, 3, 0.1, {}, "OLD_DE_NO=400,OLD_XIAO_CODE=2");
    pro.exec("insert into 清单AM人材机(PROJECT_CODE,ITEM_CODE,ID,HS_NO,DE_NO,OLD_XIAO_CODE,XIAO_TYPE,NEW_XIAO_CODE) "
             "values(1,1,2,'A1',500,3,'CL',3)");
    // Quota 1's conversion replaces both codes under one key: the row at code 2 stays.
    pro.exec("insert into 清单AM人材机(PROJECT_CODE,ITEM_CODE,ID,HS_NO,DE_NO,OLD_XIAO_CODE,XIAO_TYPE,NEW_XIAO_CODE) "
             "values(1,1,1,'A1',318,1,'CL',7),(1,1,1,'A1',400,2,'CL',8),(1,1,2,'A2',400,2,'CL',2)");
    pro.exec("insert into 清单内插AM人材机(PROJECT_CODE,ITEM_CODE,ID,HS_NO,DE_NO,OLD_XIAO_CODE,XIAO_TYPE,NEW_XIAO_CODE) "
             "values(1,1,2,'D1',500,3,'CL',3)");
    pro.exec("insert into 清单增运内插人材机(PROJECT_CODE,ITEM_CODE,ID,HS_NO,KEY_ID,DE_NO,XIAO_CODE,XIAO_TYPE,OLD_DE_NO,"
             "OLD_XIAO_CODE) values(1,1,2,'C1',1,500,3,'CL',500,3)");
    pro.exec("insert into 清单定额多选一人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE) "
             "values(1,1,2,3,500,3,'CL')");

    TMainRCj::hebingCL(pro, "1", "318");

    // A dearer member after the main one still raises the price.
    EXPECT_DOUBLE_EQ(resCol(318, 1, "CL", "预算价"), 320);
    // The colliding line keeps its code, and so the code stays in the catalogue.
    EXPECT_EQ(count("select count(*) from 清单定额人材机 where id=1 and de_no=400 and xiao_code=2"), 1);
    EXPECT_EQ(count("select count(*) from 清单定额人材机 where id=1 and de_no=318 and xiao_code=1"), 1);
    EXPECT_TRUE(hasRes(400, 2, "CL"));
    // Quota 2 follows the survivor on every table; code 3 is gone.
    EXPECT_EQ(count("select count(*) from 清单定额人材机 where id=2 and de_no=318 and xiao_code=1"), 2);
    EXPECT_EQ(count("select count(*) from 清单定额人材机 where id=2 and OLD_DE_NO=318 and OLD_XIAO_CODE=1"), 1);
    for (const char* t : {"清单AM人材机", "清单内插AM人材机"})
        EXPECT_EQ(count(QString("select count(*) from %1 where de_no=318 and OLD_XIAO_CODE=1 and NEW_XIAO_CODE=1 and HS_NO<>'A2'")
                            .arg(QString::fromUtf8(t))),
                  1)
            << t;
    EXPECT_EQ(count("select count(*) from 清单增运内插人材机 where de_no=318 and xiao_code=1 and OLD_DE_NO=318 "
                    "and OLD_XIAO_CODE=1"),
              1);
    EXPECT_EQ(count("select count(*) from 清单定额多选一人材机 where de_no=318 and xiao_code=1"), 1);
    EXPECT_FALSE(hasRes(500, 3, "CL"));
    EXPECT_EQ(count("select count(*) from 清单AM人材机 where id=1 and de_no=400 and OLD_XIAO_CODE=2"), 1);
    EXPECT_EQ(count("select count(*) from 清单AM人材机 where id=2 and HS_NO='A2' and de_no=318 and OLD_XIAO_CODE=1 "
                    "and NEW_XIAO_CODE=1"),
              1);

    // Once the quota that listed both is gone, the next merge folds code 2 as well.
    pro.exec("delete from 清单定额人材机 where id=1");
    pro.exec("delete from 清单AM人材机 where id=1");
    TMainRCj::hebingCL(pro, "1", "318");
    EXPECT_FALSE(hasRes(400, 2, "CL"));
    EXPECT_EQ(count("select count(*) from 人材机代码"), 1);
}

TEST_F(MergeTest, LabourOneOfManyAndConversionLinesFollow)
{
    res("RG", 318, 1, "人工", "工日", 106.28);
    res("RG", 316, 1, "人工", "工日", 100);
    bill(1, 1);
    quota(1, 1, 1);
    line(1, 1, 1, "RG", 316, 1, 2);
    pro.exec("insert into 清单定额多选一人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE) "
             "values(1,1,1,1,316,1,'RG')");
    pro.exec("insert into 清单内插AM人材机(PROJECT_CODE,ITEM_CODE,ID,HS_NO,DE_NO,OLD_XIAO_CODE,XIAO_TYPE,NEW_XIAO_CODE) "
             "values(1,1,1,'D1',316,1,'RG',1)");
    TMainRCj::hebingRg(pro, "1", "318");
    EXPECT_FALSE(hasRes(316, 1, "RG"));
    EXPECT_DOUBLE_EQ(resCol(318, 1, "RG", "预算价"), 106.28);
    EXPECT_EQ(count("select count(*) from 清单定额人材机 where de_no=318"), 1);
    EXPECT_EQ(count("select count(*) from 清单定额多选一人材机 where de_no=318"), 1);
    EXPECT_EQ(count("select count(*) from 清单内插AM人材机 where de_no=318"), 1);
}

TEST_F(MergeTest, CompositionsKeepOneRowPerComponent)
{
    res("CL", 318, 1, "柴油", "kg", 7);
    res("CL", 400, 2, "柴油", "kg", 8);
    res("JX", 318, 10, "搅拌机", "台班", 0);
    res("HNT", -1, 20, "C30", "m3", 0);
    // The machine and the mix list both codes; another mix lists only the merged one.
    pro.exec("insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,数量) values"
             "(1,318,10,318,1,'CL',3),(1,318,10,400,2,'CL',5)");
    pro.exec("insert into 混凝土组成(project_code,JP_NO,CL_DE_NO,CL_XIAO_CODE,数量) values"
             "(1,20,318,1,0.2),(1,20,400,2,0.4),(1,21,400,2,0.6)");
    TMainRCj::hebingCL(pro, "1", "318");
    EXPECT_FALSE(hasRes(400, 2, "CL"));
    EXPECT_EQ(dump("机械组成"), "1|318|10|318|1|CL|3||||\n");
    EXPECT_EQ(count("select count(*) from 混凝土组成"), 2);
    EXPECT_DOUBLE_EQ(num("select 数量 from 混凝土组成 where JP_NO=20 and CL_XIAO_CODE=1"), 0.2);
    EXPECT_DOUBLE_EQ(num("select 数量 from 混凝土组成 where JP_NO=21 and CL_XIAO_CODE=1"), 0.6);
}

TEST_F(MergeTest, MergedMachinesLoseTheirCompositionOnlyWhenGone)
{
    res("JX", 318, 10, "搅拌机", "台班", 0);
    res("JX", 400, 11, "搅拌机", "台班", 0);
    res("JX", 500, 12, "搅拌机", "台班", 0);
    res("JSX", 318, 9001, "折旧费", "元", 1);
    res("JSX", 400, 9001, "折旧费", "元", 1);
    pro.exec("insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,数量) values"
             "(1,318,10,318,9001,'JSX',80),(1,400,11,400,9001,'JSX',90),(1,500,12,400,9001,'JSX',70)");
    bill(1, 1);
    quota(1, 1, 1);
    line(1, 1, 1, "JX", 318, 10, 0.1);
    line(1, 1, 1, "JX", 400, 11, 0.2);  // same line key: machine 11 stays, with its composition
    TMainRCj::hebingJX(pro, "1", "318");
    TMainRCj::hebingjx13(pro, "1", "318");
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('\n').toStdString();
    EXPECT_TRUE(hasRes(400, 11, "JX"));
    EXPECT_FALSE(hasRes(500, 12, "JX"));
    EXPECT_FALSE(hasRes(400, 9001, "JSX"));
    EXPECT_EQ(dump("机械组成"), "1|318|10|318|9001|JSX|80||||\n1|400|11|318|9001|JSX|90||||\n");
}

TEST_F(MergeTest, NothingToMergeChangesNothing)
{
    res("CL", 1, 1, "水泥", "t", 300);
    res("CL", 1, 2, "砂", "m3", 50);
    const QString before = dump("人材机代码");
    TMainRCj::hebingRg(pro, "1", "318");
    TMainRCj::hebingCL(pro, "1", "318");
    TMainRCj::hebingJX(pro, "1", "318");
    TMainRCj::hebingjx13(pro, "1", "318");
    EXPECT_EQ(dump("人材机代码"), before);
}
