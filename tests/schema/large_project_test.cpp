#include "db/database.h"
#include "large_project.h"
#include "test_support.h"

// The generator that benchmarks rely on gives a consistent project of the asked size.
TEST(LargeProjectTest, GivesAConsistentProjectOfTheAskedSize)
{
    QTemporaryDir dir;
    LargeProjectSize size;
    size.bills = 300;
    size.quotas = 500;
    size.resourceLines = 4003;
    size.resources = 80;
    QString err;
    const QString path = makeLargeProject(dir.path() + "/p.NGL", size, &err);
    ASSERT_FALSE(path.isEmpty()) << err.toStdString();
    db::Connection c = db::Connection::open(path, db::OpenMode::ReadOnly);
    struct Check {
        const char* sql;
        qint64 expected;
    };
    const Check checks[] = {
        {"select count(*) from 项目清单表", 300},
        {"select max(LEVE) from 项目清单表", 5},
        {"select count(*) from 清单定额表", 500},
        {"select count(*) from 清单定额人材机", 4003},
        // ORDER_ID: 8 digits, the depth-first positions 1..n
        {"select count(*) from 项目清单表 where length(ORDER_ID)<>8", 0},
        {"select count(distinct ORDER_ID) from 项目清单表", 300},
        {"select max(cast(ORDER_ID as integer)) from 项目清单表", 300},
        // every parent exists and is one level up
        {"select count(*) from 项目清单表 a left join 项目清单表 p on p.ITEM_CODE=a.PARENT_ID "
         "where a.PARENT_ID<>-1 and (p.ITEM_CODE is null or p.LEVE<>a.LEVE-1)", 0},
        {"select count(*) from 项目清单表 where PARENT_ID=-1 and LEVE<>1", 0},
        // a parent comes before its children in the order
        {"select count(*) from 项目清单表 a join 项目清单表 p on p.ITEM_CODE=a.PARENT_ID where p.ORDER_ID>=a.ORDER_ID", 0},
        // quotas hang under leaf bills only
        {"select count(*) from 清单定额表 d where exists(select 1 from 项目清单表 b where b.PARENT_ID=d.ITEM_CODE)", 0},
        // every resource line names a quota and a resource of the project, and every resource is used
        {"select count(*) from 清单定额人材机 l where not exists(select 1 from 清单定额表 d where d.ITEM_CODE=l.ITEM_CODE and d.ID=l.ID)", 0},
        {"select count(*) from 清单定额人材机 l where not exists(select 1 from 人材机代码 r where r.de_no=l.DE_NO "
         "and r.xiao_code=l.XIAO_CODE and r.xiao_type=l.XIAO_TYPE)", 0},
        {"select count(*) from 人材机代码 r where not exists(select 1 from 清单定额人材机 l where r.de_no=l.DE_NO "
         "and r.xiao_code=l.XIAO_CODE)", 0},
        {"select count(*) from 工程基本信息", 1},
        {"select count(*) from 费率参数设定值", 1},
    };
    for (const Check& ch : checks)
        EXPECT_EQ(c.scalar(QString::fromUtf8(ch.sql)).toLongLong(), ch.expected) << ch.sql;
}
