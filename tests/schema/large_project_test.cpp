#include "db/database.h"
#include "large_project.h"
#include "test_support.h"
#include "uconst.h"

#include <QFileInfo>

// The generator that benchmarks rely on gives a project of the asked size, seeded as the
// program seeds a 2009 bill and filled with library quotas as applying them fills a project.
class LargeProjectTest : public TarvoTest {};

TEST_F(LargeProjectTest, GivesASeededProjectOfLibraryQuotasOfTheAskedSize)
{
    ASSERT_TRUE(QFileInfo::exists(largeProjectLibraryPath())) << largeProjectLibraryPath().toStdString();
    QTemporaryDir dir;
    LargeProjectSize size;
    size.bills = 300;
    size.quotas = 500;
    size.resourceLines = 4003;
    QString err;
    const QString path = makeLargeProject(dir.path() + "/p.NGL", size, &err);
    ASSERT_FALSE(path.isEmpty()) << err.toStdString();
    db::Connection c = db::Connection::open(path);
    c.exec(QStringLiteral("attach ") + db::quotedPath(largeProjectLibraryPath()) + QStringLiteral(" as lib KEY ") +
           db::quoted(UConst::DePsw1));
    struct Check {
        const char* sql;
        qint64 expected;
    };
    const Check checks[] = {
        {"select count(*) from 项目清单表", 300},
        {"select max(LEVE) from 项目清单表", 5},
        {"select count(*) from 清单定额表", 500},
        // ORDER_ID: 8 digits, the depth-first positions 1..n
        {"select count(*) from 项目清单表 where length(ORDER_ID)<>8", 0},
        {"select count(distinct ORDER_ID) from 项目清单表", 300},
        {"select max(cast(ORDER_ID as integer)) from 项目清单表", 300},
        // every parent exists and is one level up; a parent comes before its children
        {"select count(*) from 项目清单表 a left join 项目清单表 p on p.ITEM_CODE=a.PARENT_ID "
         "where a.PARENT_ID<>-1 and (p.ITEM_CODE is null or p.LEVE<>a.LEVE-1)", 0},
        {"select count(*) from 项目清单表 where PARENT_ID=-1 and LEVE<>1", 0},
        {"select count(*) from 项目清单表 a join 项目清单表 p on p.ITEM_CODE=a.PARENT_ID where p.ORDER_ID>=a.ORDER_ID", 0},
        // the tender shape of the template: the top row '00000001' over the seven chapters, the
        // summary rows beside it, TOTAL among them; items hang under 200, 300 and 400
        {"select count(*) from 项目清单表 where PARENT_ID=-1", 6},
        {"select count(*) from 项目清单表 a join 项目清单表 p on p.ITEM_CODE=a.PARENT_ID where p.ORDER_ID='00000001' "
         "and a.名称 like '第%章 %' and a.LEVE=2", 7},
        {"select count(*) from 项目清单表 where 代号='TOTAL' and 计算公式='QDHJ+JRG+E'", 1},
        {"select count(distinct p.名称) from 项目清单表 a join 项目清单表 p on p.ITEM_CODE=a.PARENT_ID where a.LEVE=3 "
         "and substr(p.名称,1,6) in ('第200章 ','第300章 ','第400章 ')", 3},
        {"select count(*) from 项目清单表 a join 项目清单表 p on p.ITEM_CODE=a.PARENT_ID where a.LEVE=3 "
         "and substr(p.名称,1,6) not in ('第200章 ','第300章 ','第400章 ')", 0},
        // seeded: fee table, formulas, labour and materials of the library
        {"select count(*) from 费率主表", 16},
        {"select count(*) from 取费公式表 where 代号='ZJF'", 1},
        {"select count(*) from 人材机代码 where xiao_type='RG' and de_no=318", 2},
        // quotas hang under leaf bills only, every leaf has one, and every one is a library quota
        {"select count(*) from 清单定额表 d where exists(select 1 from 项目清单表 b where b.PARENT_ID=d.ITEM_CODE)", 0},
        {"select count(*) from 项目清单表 b where LEVE>2 and not exists(select 1 from 项目清单表 c where "
         "c.PARENT_ID=b.ITEM_CODE) and not exists(select 1 from 清单定额表 d where d.ITEM_CODE=b.ITEM_CODE)", 0},
        {"select count(*) from 清单定额表 d where not exists(select 1 from lib.STA_D_ITEM i where i.DE_CODE=d.定额编号 "
         "and i.DE_NAME=d.定额名称 and i.DE_UNIT=d.定额单位 and i.取费编号=d.取费编号)", 0},
        // with their lines: as many as the library quota has
        {"select count(*) from 清单定额表 d join lib.STA_D_ITEM i on i.DE_CODE=d.定额编号 where (select count(*) from "
         "清单定额人材机 l where l.ITEM_CODE=d.ITEM_CODE and l.ID=d.ID)<>(select count(*) from lib.STA_D_XIAO x where "
         "x.DJ_CODE=i.ZJ_CODE and x.DE_CODE=i.DE_CODE)", 0},
        // the unit factor is in the formula, and the quantity follows the bill's
        {"select count(*) from 清单定额表 where 定额单位 like '1000%' and 量计算式<>'q/1000'", 0},
        {"select count(*) from 清单定额表 where 定额单位 like '10m3%' and 量计算式<>'q/10'", 0},
        {"select count(*) from 清单定额表 where 定额单位 like '1000%'", -1},
        {"select count(*) from 清单定额表 d join 项目清单表 b on b.ITEM_CODE=d.ITEM_CODE where "
         "abs(d.工程量*cast(substr(d.量计算式,3) as real)-b.工程量)>0.000001", 0},
        // every line names a resource of the project; machines and mixes come with their composition
        {"select count(*) from 清单定额人材机 l where not exists(select 1 from 清单定额表 d where d.ITEM_CODE=l.ITEM_CODE and d.ID=l.ID)", 0},
        {"select count(*) from 清单定额人材机 l where not exists(select 1 from 人材机代码 r where r.de_no=l.DE_NO "
         "and r.xiao_code=l.XIAO_CODE and r.xiao_type=l.XIAO_TYPE)", 0},
        {"select count(*) from 清单定额人材机 where XIAO_TYPE='HNT' and DE_NO<>-1", 0},
        {"select count(*) from 人材机代码 r where xiao_type='JX' and not exists(select 1 from 机械组成 m where "
         "m.JX_XIAO_CODE=r.xiao_code) and exists(select 1 from lib.STA_JX_ITEM j where j.JX_CODE=r.xiao_code)", 0},
        {"select count(*) from 机械组成", -1},
        {"select count(*) from 人材机代码 r where xiao_type='HNT' and not exists(select 1 from 混凝土组成 m where m.JP_NO=r.xiao_code)", 0},
        {"select count(*) from 混凝土组成 m where not exists(select 1 from 人材机代码 r where r.de_no=m.CL_DE_NO and "
         "r.xiao_code=m.CL_XIAO_CODE and r.xiao_type='CL')", 0},
        {"select count(*) from 机械组成 m where not exists(select 1 from 人材机代码 r where r.de_no=m.ZC_DE_NO and "
         "r.xiao_code=m.ZC_XIAO_CODE and r.xiao_type=m.ZC_XIAO_TYPE)", 0},
        {"select count(*) from 工程基本信息 where 定额编号=318 and 项目类型='2009清单范本'", 1},
        // the template's numbering: items "201-1" under the chapters, sub-items "-a" and "-1"
        {"select count(*) from 项目清单表 where LEVE=3 and 编号 not glob '[2-4][0-9][0-9]-[0-9]*'", 0},
        {"select count(*) from 项目清单表 where LEVE=4 and 编号 not glob '-[a-z]*'", 0},
        {"select count(*) from 项目清单表 where LEVE=5 and 编号 not glob '-[0-9]*'", 0},
        {"select count(*) - count(distinct 编号) from 项目清单表 where LEVE=3", 0},
    };
    for (const Check& ch : checks) {
        const qint64 got = c.scalar(QString::fromUtf8(ch.sql)).toLongLong();
        if (ch.expected < 0)
            EXPECT_GT(got, 0) << ch.sql;
        else
            EXPECT_EQ(got, ch.expected) << ch.sql;
    }
    // The lines come close to the number asked for.
    const qint64 lines = c.scalar(QStringLiteral("select count(*) from 清单定额人材机")).toLongLong();
    EXPECT_NEAR(double(lines), 4003.0, 4003.0 * 0.03);
}

// The earlier shape, for the trees users still have: a section row ("201") between the chapter
// and its items, the sub-items numbered in full ("201-1-a").
TEST_F(LargeProjectTest, SectionRowsGiveTheEarlierShape)
{
    if (!QFileInfo::exists(largeProjectLibraryPath()))
        GTEST_SKIP() << "no book 318 in the data folder: " << largeProjectLibraryPath().toStdString();
    QTemporaryDir dir;
    LargeProjectSize size;
    size.bills = 200;
    size.quotas = 200;
    size.resourceLines = 1000;
    size.sectionRows = true;
    QString err;
    const QString path = makeLargeProject(dir.path() + "/p.NGL", size, &err);
    ASSERT_FALSE(path.isEmpty()) << err.toStdString();
    db::Connection c = db::Connection::open(path);
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from 项目清单表 where LEVE=3 and 编号 not glob '[2-4][0-9][0-9]'")).toLongLong(), 0);
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from 项目清单表 a join 项目清单表 p on p.ITEM_CODE=a.PARENT_ID where "
                                      "a.LEVE=5 and a.编号 not glob p.编号||'-[a-z]*'")).toLongLong(),
              0);
    EXPECT_GT(c.scalar(QStringLiteral("select count(*) from 项目清单表 where LEVE=5")).toLongLong(), 0);
}
