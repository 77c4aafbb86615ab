// Taking library resources, mixes and machines into the project, finding or creating a
// material for a changed 型号规格, and the kind lists.

#include "price_fixture.h"
#include "public_var.h"
#include "quota_library_fixture.h"
#include "uconst.h"

namespace {

class LibraryCopyTest : public PriceTest {
protected:
    void SetUp() override
    {
        PriceTest::SetUp();
        const QString file = programDir() + "/库/小库.mdb";
        makePickerQuotaLibrary(file);
        lib = db::Connection::memory();
        QString err;
        ASSERT_TRUE(TPublicVar::loadDetomem(lib, file, UConst::DePsw1, &err)) << err.toStdString();
    }
    void TearDown() override
    {
        isyinggaizeng = false;
        PriceTest::TearDown();
    }
    int count(const QString& sql, const QVariantList& p = {}) { return val(sql, p).toInt(); }
    db::Connection lib;
};

}  // namespace

TEST_F(LibraryCopyTest, ResourcesAreCopiedOnceWithBoundValues)
{
    // The project header is not needed as a row source.
    pro.exec("delete from 工程基本信息");
    res("CL", 318, 101, "水泥(改)", "t", 999);
    res("RG", 316, 1, "人工", "工日", 90);  // the same labour from another book
    // 105 is priced NULL with no order; 106 is named 桥'A钢; 1001 is a machine, 11 a mix, 77 missing.
    const QString codes = "1,5,101,105,106,996,9001,1001,11,77";
    TMainRCj::ExecDeCLtoPro(lib, pro, "1", "318", codes);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('\n').toStdString();
    // RG 1 (beside book 316's), CL 5 101 105 106, QT 5 996, JSX 9001; the merge folds the labour later.
    EXPECT_EQ(count("select count(*) from 人材机代码"), 9);
    EXPECT_EQ(count("select count(*) from 人材机代码 where xiao_type in ('JX','HNT')"), 0);
    EXPECT_EQ(resCol(318, 101, "CL", "预算价"), 999);  // what the project has stays
    EXPECT_EQ(val("select 名称 from 人材机代码 where xiao_code=101").toString(), "水泥(改)");
    EXPECT_EQ(val("select 预算价 from 人材机代码 where xiao_code=105").toDouble(), 0.0);
    EXPECT_FALSE(val("select 预算价 from 人材机代码 where xiao_code=105").isNull());
    EXPECT_EQ(val("select ORDER_ID from 人材机代码 where xiao_code=105").toInt(), 0);
    EXPECT_EQ(val("select 名称 from 人材机代码 where xiao_code=106").toString(), "桥'A钢");
    EXPECT_EQ(val("select JISHU from 人材机代码 where xiao_code=996").toString(), "[输入值]");
    EXPECT_EQ(val("select LEIBIE from 人材机代码 where xiao_code=9001").toString(), "一类费");

    const QString before = dump("人材机代码");
    TMainRCj::ExecDeCLtoPro(lib, pro, "1", "318", codes);
    EXPECT_EQ(dump("人材机代码"), before);
    TMainRCj::ExecDeCLtoPro(lib, pro, "1", "316", "1");  // the library holds no book 316
    TMainRCj::ExecDeCLtoPro(lib, pro, "1", "318", "");
    TMainRCj::ExecDeCLtoPro(lib, pro, "1", "318", "1);drop table 人材机代码;--");
    EXPECT_EQ(dump("人材机代码"), before);
}

TEST_F(LibraryCopyTest, CopyLimitedToOneKind)
{
    // Library codes 5 exist as a material and as an other cost: only the kind asked for comes.
    TMainRCj::ExecDeCLtoPro(lib, pro, "1", "318", "5", {"QT"});
    EXPECT_EQ(dump("人材机代码").count('\n'), 1);
    EXPECT_EQ(count("select count(*) from 人材机代码 where xiao_code=5 and xiao_type='QT'"), 1);
}

TEST_F(LibraryCopyTest, MaterialForAChangedModelAndSize)
{
    res("CL", 318, 1, "钢筋", "T", 4000, "型号规格='HRB335'");
    res("CL", 318, 2, "钢板", "t", 4000);
    res("CL", 318, 3, "桥'A", "吨", 10);
    res("JX", 318, 50, "吊车", "台班", 0);
    struct Case {
        const char* name;
        const char* unit;
        const char* spec;
        const char* de;    // expected keys; "-1"/"new" for a new material
        const char* code;
    } cases[] = {
        {"钢筋", "kg", "HRB335", "318", "1"},  // kg finds a material stored in T
        {"钢筋", "公斤", "HRB335", "318", "1"},
        {"钢板", "kg", "", "-1", "new"},       // stored in lower-case t: not found
        {"桥'A", "吨", "", "318", "3"},        // a NULL 型号规格 is the empty one
        {"桥'A", "kg", "", "-1", "new"},       // 吨 is only 吨
    };
    for (const Case& c : cases) {
        const int next = val("select max(xiao_code)+1 from 人材机代码").toInt();
        QString de = "x", code = "y";
        ASSERT_TRUE(TMainRCj::GetClxiao_code(pro, "1", c.name, c.unit, c.spec, de, code, "N1", "钢材")) << c.name;
        EXPECT_EQ(de, c.de) << c.name << " " << c.unit;
        if (QString(c.code) == "new") {
            EXPECT_EQ(code.toInt(), next) << c.name;  // one above the largest code of any kind
            EXPECT_EQ(val("select 单位||'/'||材料类别||'/'||编号 from 人材机代码 where de_no=-1 and xiao_code=?", {next})
                          .toString(),
                      QString(c.unit) + "/钢材/N1");
        } else {
            EXPECT_EQ(code, c.code) << c.name;
        }
    }
    EXPECT_TRUE(messages().shown.empty());
}

TEST_F(LibraryCopyTest, MaterialThatCannotBeStoredIsAFailure)
{
    pro.exec("create temp trigger refuse before insert on 人材机代码 begin select raise(abort,'refused'); end");
    QString de = "318", code = "7";
    EXPECT_FALSE(TMainRCj::GetClxiao_code(pro, "1", "新材料", "m3", "", de, code, "", ""));
    EXPECT_EQ(de, "318");
    EXPECT_EQ(code, "7");
    EXPECT_EQ(messages().shown.size(), 1u);
}

TEST_F(LibraryCopyTest, AMixPickedTwiceMakesTwoMixesWithSharedMaterials)
{
    pro.exec("delete from 工程基本信息");
    res("HNT", -1, 4, "旧砼", "m3", 0);
    QString first, second;
    ASSERT_TRUE(TMainRCj::DeHNTTopro(lib, pro, "1", "11", first));
    ASSERT_TRUE(TMainRCj::DeHNTTopro(lib, pro, "1", "11", second));
    EXPECT_EQ(first, "5");
    EXPECT_EQ(second, "6");
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('\n').toStdString();
    EXPECT_EQ(val("select 名称||'/'||单位||'/'||ORG_DE_NO||'/'||ORG_XIAO_CODE from 人材机代码 where xiao_type='HNT' "
                  "and xiao_code=6")
                  .toString(),
              "C30混凝土/m3/318/11");
    EXPECT_EQ(count("select count(*) from 人材机代码 where xiao_type='CL' and de_no=318"), 4);
    for (const QString& jp : {first, second})
        EXPECT_EQ(val("select group_concat(CL_XIAO_CODE||':'||数量||':'||单位) from (select * from 混凝土组成 "
                      "where JP_NO=? order by CL_XIAO_CODE)",
                      {jp.toInt()})
                      .toString(),
                  "101:0.4:t,102:0.46:m3,103:0.8:m3,104:0.18:m3");
    QString none = "keep";
    EXPECT_FALSE(TMainRCj::DeHNTTopro(lib, pro, "1", "99", none));
    EXPECT_EQ(none, "keep");
}

TEST_F(LibraryCopyTest, MachinesInAndOutOfVatMode)
{
    struct Case {
        bool vat;
        double dep, overhaul, repair, other;
    } cases[] = {{false, 100, 100, 100, 100}, {true, 85.5, 88.4, 89.8, 100}};
    for (const Case& c : cases) {
        pro.exec("delete from 人材机代码");
        pro.exec("delete from 机械组成");
        pro.exec("delete from 工程基本信息");
        isyinggaizeng = c.vat;
        TMainRCj::ExecDeJxtoPro(lib, pro, "1", "318", "1001");
        EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('\n').toStdString();
        const auto qty = [&](int code) {
            return num("select 数量 from 机械组成 where JX_XIAO_CODE=1001 and ZC_XIAO_CODE=?", {code});
        };
        EXPECT_DOUBLE_EQ(qty(9001), c.dep) << c.vat;
        EXPECT_DOUBLE_EQ(qty(9002), c.overhaul) << c.vat;
        EXPECT_DOUBLE_EQ(qty(9003), c.repair) << c.vat;
        EXPECT_DOUBLE_EQ(qty(9004), c.other) << c.vat;  // a second-class item keeps its quantity
        EXPECT_EQ(count("select count(*) from 机械组成"), 6);
        EXPECT_EQ(count("select count(*) from 人材机代码 where de_no=318"), 7);  // machine + 6 components
        EXPECT_EQ(val("select 备注 from 人材机代码 where xiao_type='JX'").toString(), "强制式");
    }
}

TEST_F(LibraryCopyTest, AMachineTheProjectHoldsGetsOnlyMissingLines)
{
    res("JX", 318, 1001, "我的搅拌机", "台班", 250);
    res("RG", 318, 2, "机械工", "工日", 120);
    pro.exec("insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,数量) values"
             "(1,318,1001,318,2,'RG',2)");
    TMainRCj::ExecDeJxtoPro(lib, pro, "1", "318", "1001,1002");
    EXPECT_EQ(val("select 名称 from 人材机代码 where xiao_type='JX' and xiao_code=1001").toString(), "我的搅拌机");
    EXPECT_DOUBLE_EQ(resCol(318, 2, "RG", "预算价"), 120);
    EXPECT_DOUBLE_EQ(num("select 数量 from 机械组成 where JX_XIAO_CODE=1001 and ZC_XIAO_TYPE='RG'"), 2);
    EXPECT_EQ(count("select count(*) from 机械组成 where JX_XIAO_CODE=1001"), 6);
    EXPECT_EQ(count("select count(*) from 机械组成 where JX_XIAO_CODE=1002"), 3);
    EXPECT_EQ(count("select count(*) from 人材机代码 where xiao_type='JX'"), 2);
    // A component priced NULL in the library enters at 0.
    EXPECT_FALSE(val("select 预算价 from 人材机代码 where xiao_type='CL' and xiao_code=105").isNull());
    EXPECT_EQ(val("select 预算价 from 人材机代码 where xiao_type='CL' and xiao_code=105").toDouble(), 0.0);
    const QString before = dump("机械组成");
    TMainRCj::ExecDeJxtoPro(lib, pro, "1", "318", "");
    EXPECT_EQ(dump("机械组成"), before);
}

// ---- the kind lists ----

namespace {

QStringList names(const db::DataSet& ds)
{
    QStringList out;
    for (int r = 0; r < ds.rowCount(); ++r)
        out << ds.text(r, "名称");
    return out;
}

}  // namespace

TEST_F(PriceTest, KindListsAllOrInUse)
{
    res("RG", 1, 1, "人工", "工日", 100);
    res("RG", 1, 2, "机械工", "工日", 100);
    res("RG", 1, 3, "闲工", "工日", 100);
    res("CL", 1, 10, "水泥", "t", 1);
    res("CL", 1, 11, "柴油", "kg", 1);   // only in an unused machine
    res("CL", 1, 12, "砂", "m3", 1);     // only in an unused mix
    res("CL", 1, 13, "桥'A钢", "t", 1);
    res("CL", 1, 14, "无名", "t", 1, "名称=null");
    res("CL", 1, 15, "铁件", "kg", 1);   // unused
    res("JX", 1, 20, "搅拌机", "台班", 0);
    res("HNT", -1, 30, "C30", "m3", 0);
    res("HNT", -1, 31, "C25", "m3", 0);
    res("JSX", 1, 9002, "大修理费", "元", 1);
    res("JSX", 1, 9001, "折旧费", "元", 1);
    pro.exec("update 人材机代码 set 编号=名称 where 名称 is not null");
    pro.exec("insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE) values"
             "(1,1,20,1,11,'CL'),(1,1,20,1,2,'RG')");
    pro.exec("insert into 混凝土组成(project_code,JP_NO,CL_DE_NO,CL_XIAO_CODE) values(1,31,1,12)");
    bill(1, 1);
    quota(1, 1, 1);
    line(1, 1, 1, "RG", 1, 1, 1);
    line(1, 1, 2, "CL", 1, 10, 1);
    line(1, 1, 3, "CL", 1, 13, 1);
    line(1, 1, 4, "HNT", -1, 30, 1);
    line(1, 1, 5, "CL", 1, 10, 2);  // a second line of the same material lists it once

    EXPECT_EQ(names(TMainRCj::AddTreeRG(pro, "1", false)), QStringList({"人工", "机械工", "闲工"}));
    EXPECT_EQ(names(TMainRCj::AddTreeRG(pro, "1", true)), QStringList({"人工", "机械工"}));
    EXPECT_EQ(names(TMainRCj::AddTreeCL(pro, "1", "", true)), QStringList({"柴油", "桥'A钢", "水泥", "砂"}));
    EXPECT_EQ(TMainRCj::AddTreeCL(pro, "1", "", false).rowCount(), 6);
    EXPECT_EQ(names(TMainRCj::AddTreeCL(pro, "1", "  ", false)).size(), 5);  // blanks: the NULL name drops out
    EXPECT_EQ(names(TMainRCj::AddTreeCL(pro, "1", " 桥'A ", true)), QStringList({"桥'A钢"}));
    EXPECT_EQ(names(TMainRCj::AddTreeHNT(pro, "1", true)), QStringList({"C30"}));
    EXPECT_EQ(names(TMainRCj::AddTreeHNT(pro, "1", false)), QStringList({"C25", "C30"}));
    EXPECT_EQ(names(TMainRCj::AddTreeJSX(pro, "1")), QStringList({"大修理费", "折旧费"}));
    pro.exec("delete from 人材机代码 where xiao_type='JSX'");
    EXPECT_TRUE(TMainRCj::AddTreeJSX(pro, "1").isEmpty());
    EXPECT_TRUE(messages().shown.empty());
}
