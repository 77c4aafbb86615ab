// Roll-up of the bill tree: leaf amounts, parent sums, formula rows, the management-fee
// brackets and the price-difference reserve.

#include "items_fixture.h"

#include "app_paths.h"

#include <QFileInfo>
#include <cmath>

namespace {

class Rollup : public ItemsTest {
protected:
    void roll(int places = 2, int total = 0) { TMainItem::LeveCalcMainitem(conn, pc, 2, places, total); }
    double amount(int code) { return num(QStringLiteral("select 合价 from 项目清单表 where item_code=%1").arg(code)); }
    void params(const QString& set) { conn.exec(QStringLiteral("update 费率参数设定值 set ") + set); }
    // Brackets of a test method, attached the way the project window attaches the file.
    void brackets(const QString& method, const QList<QList<double>>& rows)
    {
        const QString path = programDir() + QStringLiteral("/jg.db");
        {
            db::Connection f = db::Connection::open(path, db::OpenMode::Create);
            f.exec(QStringLiteral("create table 费率文件(ID integer,文件名 text)"));
            f.exec(QStringLiteral("create table 费率值(mID integer,ransta float,ranend float,rate float,order_id integer)"));
            f.exec(QStringLiteral("insert into 费率文件 values(7,?)"), {method});
            int i = 0;
            for (const auto& r : rows)
                f.exec(QStringLiteral("insert into 费率值 values(7,?,?,?,?)"), {r[0], r[1], r[2], ++i});
        }
        conn.exec(QStringLiteral("attach %1 as jianguanbiaozhun KEY ''").arg(db::quotedPath(path)));
        params(QStringLiteral("建管费累进办法=") + db::quoted(method));
    }
};

TEST_F(Rollup, LeavesAndParentSums)
{
    bill(1, -1, 1, 1, {}, 3);
    bill(2, 1, 2, 2, {}, 1, 10);
    bill(3, 1, 2, 3, {}, 4, 5);
    bill(4, -1, 1, 4, {}, 3, 1.2345);
    bill(5, -1, 1, 5);
    bill(6, 5, 2, 6);  // priced by a quota: keeps its amount from the quota roll-up
    quota(6, 1, 1);
    bill(7, -1, 1, 7);
    bill(8, 7, 2, 8, {}, 1, 0.1);
    bill(9, 7, 2, 9, {}, 1, 0.2);
    bill(10, -1, 1, 10, {}, 1233.75, 1251.1);  // 1543544.625: a half on the decimal value
    conn.exec(QStringLiteral("update 项目清单表 set 合价=8,人工费=2,其中设备合价=1 where item_code=6"));
    conn.exec(QStringLiteral("update 项目清单表 set 人工费=99 where item_code=4"));
    roll();
    EXPECT_EQ(amount(4), 3.7);
    EXPECT_EQ(amount(10), 1543544.63);
    EXPECT_EQ(num("select 人工费 from 项目清单表 where item_code=4"), 0);
    EXPECT_EQ(amount(1), 30);
    EXPECT_EQ(num("select 综合单价 from 项目清单表 where item_code=1"), 10);  // 反算分部单价 defaults to 是
    EXPECT_EQ(amount(5), 8);
    EXPECT_EQ(num("select 人工费 from 项目清单表 where item_code=5"), 2);
    EXPECT_EQ(num("select 其中设备合价 from 项目清单表 where item_code=5"), 1);
    EXPECT_EQ(amount(7), 0.3);  // 0.1 + 0.2 is stored as the decimal sum

    params(QStringLiteral("反算分部单价='否'"));
    roll();
    EXPECT_EQ(num("select 综合单价 from 项目清单表 where item_code=1"), 0);

    // A second run over unchanged data writes no row of the tree.
    countUpdates(QStringLiteral("项目清单表"));
    conn.exec(QStringLiteral("delete from upd_log"));
    roll();
    EXPECT_EQ(updates(QStringLiteral("项目清单表")), 0);
}

// A roll-up that starts from the tree kept from the last one ends where a roll-up from scratch
// ends, to the last digit, whatever changed in between.
TEST_F(Rollup, KeptTreeGivesTheValuesOfAFreshRollup)
{
    bill(1, -1, 1, 1, {}, 1, 0, QStringLiteral("JZ"));
    for (int c = 0; c < 6; ++c) {
        bill(10 + c, 1, 2, 10 + c * 10, {}, 3 + c);
        for (int l = 0; l < 6; ++l) {
            const int code = 100 + c * 10 + l;
            bill(code, 10 + c, 3, 11 + c * 10 + l, {}, 1 + l, 0.1 * (l + 1) + c);
            if (l % 2 == 0)
                quota(code, 1, 1);
        }
    }
    bill(2, -1, 1, 200, {}, 0, 0, QStringLiteral("ZL"), QStringLiteral("JZ*3%"));
    bill(3, -1, 1, 201, {}, 1, 1234.5);
    conn.exec(QStringLiteral("update 项目清单表 set 暂定类别='材料' where item_code=3"));
    bill(4, -1, 1, 202, {}, 0, 0, QStringLiteral("GL"), QStringLiteral("累进法建管费"));
    bill(5, -1, 1, 203, {}, 0, 0, QStringLiteral("TOTAL"), QStringLiteral("JZ+ZL+ZD+GL"));
    brackets(QStringLiteral("测试"), {{0, 1, 2}, {1, -1, 1}});
    params(QStringLiteral("年造价上涨率=5,上涨计费年限=3"));
    bill(6, -1, 1, 204, {}, 0, 0, {}, QStringLiteral("价差预备费"));

    auto table = [&] {
        QStringList rows;
        db::Statement st = conn.prepare(QStringLiteral("select * from 项目清单表 order by item_code"));
        while (st.step()) {
            QString row;
            for (int c = 0; c < st.columnCount(); ++c)
                row += st.isNull(c) ? QStringLiteral("~|") : QString::number(st.real(c), 'g', 17) + st.text(c) + '|';
            rows << row;
        }
        return rows;
    };
    auto fromScratch = [&] {
        // A rollback, even to a savepoint, lets the kept tree go.
        conn.exec(QStringLiteral("savepoint s"));
        conn.exec(QStringLiteral("rollback to s"));
        conn.exec(QStringLiteral("release s"));
        roll();
    };
    roll();
    const QStringList edits = {
        // what the quota step writes into a bill with quotas
        "update 项目清单表 set 合价=17.25,人工费=3.5,其中设备合价=1 where item_code=102",
        "update 项目清单表 set 合价=0.3,税金=0.1 where item_code=124",
        // quantities and prices of bills priced directly, and of a parent
        "update 项目清单表 set 工程量=7 where item_code=135",
        "update 项目清单表 set 综合单价=2.5 where item_code=141",
        "update 项目清单表 set 工程量=4 where item_code=12",
        "update 项目清单表 set 综合单价=99.9 where item_code=3",
        // the tree itself: a formula, a new bill, a new quota
        "update 项目清单表 set 计算公式='JZ*4%' where item_code=2",
        "insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,工程量,综合单价) "
        "values(1,160,15,3,'00000066','160',2,3.25)",
        "insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,量计算式,工程量,取费编号) values(1,151,1,'0001','1',1,16)",
        "update 项目清单表 set 合价=5.5 where item_code in (100,151)",
        // a quota added to a bill priced directly, nothing else written; a bill's only quota
        // deleted, so that its own quantity and price price it again
        "insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,量计算式,工程量,取费编号) values(1,131,1,'0001','1',1,16)",
        "delete from 清单定额表 where item_code=102",
    };
    for (const QString& e : edits) {
        SCOPED_TRACE(e.toStdString());
        conn.exec(e);
        roll();
        const QStringList kept = table();
        fromScratch();
        EXPECT_EQ(table(), kept);
    }
}

TEST_F(Rollup, ParentLinksThatLoopEndAtARoot)
{
    bill(1, 2, 1, 1, {}, 1, 7);  // names its own child as parent
    bill(2, 1, 2, 2, {}, 1, 5);
    bill(3, 3, 1, 3, {}, 2, 4);  // names itself
    roll();
    EXPECT_EQ(amount(1), 5);
    EXPECT_EQ(amount(2), 5);
    EXPECT_EQ(amount(3), 8);
    TMainItem::AddMainItem(conn, pc, *tree, false);
    EXPECT_EQ(shape(*tree), "1:0 2:1 3:0");
}

TEST_F(Rollup, FormulaRows)
{
    bill(1, -1, 1, 1, {}, 1, 100, QStringLiteral("A1"));
    bill(2, -1, 1, 2, {}, 1, 50, QStringLiteral("A2"));
    bill(3, -1, 1, 3, {}, 0, 0, QStringLiteral("B"), QStringLiteral("A1+A2*10%"));
    // A chain of formula rows, each naming the one after it, resolves over the passes.
    for (int i = 0; i < 15; ++i)
        bill(10 + i, -1, 1, 10 + i, {}, 0, 0, QStringLiteral("C%1").arg(i),
             i < 14 ? QStringLiteral("C%1+1").arg(i + 1) : QStringLiteral("B"));
    bill(40, -1, 1, 40, {}, 0, 0, QStringLiteral("total"), QStringLiteral("B/3"));
    bill(41, -1, 1, 41, QStringLiteral("F-41"), 0, 0, QStringLiteral("X"), QStringLiteral("NOPE+1"));  // never resolves
    bill(42, -1, 1, 42, {}, 0, 0, QStringLiteral("Y"), QStringLiteral("A1/(A2-50)"));  // does not evaluate
    bill(43, -1, 1, 43, {}, 0, 0, QStringLiteral("Z"), QStringLiteral("ZD*2"));
    conn.exec(QStringLiteral("update 项目清单表 set 暂定类别='材料' where item_code=2"));
    roll(2, 0);
    EXPECT_EQ(amount(3), 105);
    EXPECT_EQ(amount(10), 119);
    EXPECT_EQ(amount(40), 35);  // 105/3 rounded to the total's 0 places
    EXPECT_EQ(amount(41), 0);
    EXPECT_EQ(amount(42), 0);
    EXPECT_TRUE(messages().contains(QStringLiteral("100/(50-50)")));
    EXPECT_EQ(amount(43), 100);
    // A formula row worth 0 holds 0, not nothing.
    EXPECT_EQ(one(QStringLiteral("select typeof(合价) from 项目清单表 where item_code=41")), QStringLiteral("real"));
    // The code that names no row is reported once, with the row's number; a second roll-up
    // reports it again (once).
    QStringList unknown;
    for (const QString& t : messages().texts())
        if (t.contains(QStringLiteral("NOPE")))
            unknown << t;
    ASSERT_EQ(unknown.size(), 1) << messages().texts().join('\n').toStdString();
    EXPECT_TRUE(unknown[0].contains(QStringLiteral("F-41")));
    EXPECT_FALSE(unknown[0].contains(QStringLiteral("C13")));  // codes that rows bear are no news
    messages().clear();
    roll(2, 0);
    EXPECT_EQ(messages().texts().filter(QStringLiteral("NOPE")).size(), 1);
}

// Rows of the shipped templates that should hold a number: the provisional-sum total of the
// tender template is 0.00 when no bill is provisional (not empty), and the price-difference
// reserve below the first level is an amount rounded to its places like every other.
class RollupShipped : public TarvoTest {};

TEST_F(RollupShipped, FormulaRowsHoldRoundedNumbers)
{
    struct Case {
        const char* type;
        const char* name;
    } cases[] = {{"2009清单范本", "已包含在清单合计中的材料、工程设备、专业工程暂估价合计"}, {"概算", "价差预备费"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        db::Connection p = db::Connection::memory();
        TCreateProDataBase::CreateProDataBase(p);
        QString why;
        ASSERT_TRUE(TCreateProDataBase::InitData(p, QStringLiteral("部颁费率文件(2007)"), QString::fromUtf8(c.type),
                                                 QStringLiteral("部颁公路工程预算定额(2007).mdb"), QStringLiteral("318"),
                                                 QStringLiteral("桥'A 公路"), QStringLiteral("S-01"), &why))
            << why.toStdString();
        TUpdateDatabseNew::ExecUpdateDataBase(p);
        // A first leaf bill under the first part, priced directly, and a reserve of 3.51 % a year
        // over 2.5 years.
        p.exec(QStringLiteral("update 项目清单表 set 工程量=1,综合单价=57282483.36 where item_code=(select item_code from "
                              "项目清单表 a where leve=2 and not exists (select 1 from 项目清单表 b where b.parent_id=a.item_code) "
                              "order by order_id limit 1)"));
        p.exec(QStringLiteral("update 费率参数设定值 set 年造价上涨率=3.51,上涨计费年限=2.5"));
        TMainItem::LeveCalcMainitem(p, QStringLiteral("1"), 2, 2, 2);
        const db::DataSet row = p.query(QStringLiteral("select 合价,typeof(合价),leve,parent_id from 项目清单表 where 名称=?"),
                                        {QString::fromUtf8(c.name)});
        ASSERT_EQ(row.rowCount(), 1);
        EXPECT_EQ(row.text(0, QStringLiteral("typeof(合价)")), QStringLiteral("real"));
        const double v = db::toNumber(row.value(0, 0));
        EXPECT_EQ(v, TPublicVar::RoundFloat(v, 2));
        if (QString::fromUtf8(c.type) == QStringLiteral("概算")) {
            EXPECT_EQ(db::toNumber(row.value(0, 2)), 2);
            const double jz = db::toNumber(p.scalar(QStringLiteral("select 合价 from 项目清单表 where 代号='JZ'")));
            EXPECT_EQ(v, TPublicVar::RoundFloat((std::pow(1.0351, 1.5) - 1) * jz, 2));
            EXPECT_GT(v, 0);
            // Its parent sums rounded amounts.
            const double parent = db::toNumber(p.scalar(QStringLiteral("select 合价 from 项目清单表 where item_code=?"),
                                                        {row.value(0, 3)}));
            EXPECT_EQ(parent, TPublicVar::RoundFloat(parent, 2));
        } else {
            EXPECT_EQ(v, 0);
        }
        EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('\n').toStdString();
    }
}

TEST_F(Rollup, ManagementFeeBrackets)
{
    bill(1, -1, 1, 1, {}, 1, 60000000, QStringLiteral("JZ"));
    bill(2, -1, 1, 2, {}, 0, 0, QStringLiteral("GL"), QStringLiteral("累进法建管费"));
    bill(3, -1, 1, 3);
    bill(4, 3, 2, 4, {}, 0, 0, {}, QStringLiteral("累进法建管费"));
    brackets(QStringLiteral("测试法'A"), {{0, 1000, 2}, {1000, 5000, 1.5}, {5000, -1, 1}});
    roll();
    EXPECT_EQ(amount(2), 900000);
    EXPECT_EQ(amount(4), 900000);
    EXPECT_EQ(amount(3), 900000);

    params(QStringLiteral("建管费累进系数=0.5"));
    conn.exec(QStringLiteral("update 项目清单表 set 综合单价=20000000 where item_code=1"));  // within the second bracket
    roll();
    EXPECT_EQ(amount(2), 0.5 * 200000 + 0.5 * 150000);
}

TEST_F(Rollup, ShippedBracketsOfTheDefaultMethod)
{
    // The shipped file, attached by the roll-up itself; the project's default method.
    ASSERT_TRUE(QFileInfo::exists(AppPaths::sysdata(QStringLiteral("建设单管理费费率"))));
    bill(1, -1, 1, 1, {}, 1, 10000000, QStringLiteral("JZ"));
    bill(2, -1, 1, 2, {}, 0, 0, {}, QStringLiteral("累进法建管费"));
    roll();
    EXPECT_EQ(amount(2), 310500);  // 500 × 3.48% + 500 × 2.73% (10 000 yuan)
}

TEST_F(Rollup, PriceDifferenceReserve)
{
    bill(1, -1, 1, 1, {}, 1, 1000000, QStringLiteral("JZ"));
    bill(2, -1, 1, 2, {}, 0, 0, {}, QStringLiteral("价差预备费"));
    struct Case {
        double rate, years, expected;
    } cases[] = {{5, 3, 102500}, {5, 1, 0}, {5, 0, 0}, {0, 3, 0}};
    for (const Case& c : cases) {
        params(QStringLiteral("年造价上涨率=%1,上涨计费年限=%2").arg(c.rate).arg(c.years));
        roll();
        EXPECT_NEAR(amount(2), c.expected, 1e-6) << c.rate << " " << c.years;
    }
}

}  // namespace

// A row without an item code under a bill (left by an older file or an import) must not stop
// the leaf bills from taking quantity × unit price.
TEST_F(Rollup, LeafBillsUpdateWhateverRowsWithoutItemCodeExist)
{
    for (const char* table : {"清单定额表", "清单明细构成项", "清单设备表"}) {
        SCOPED_TRACE(table);
        conn.exec(QStringLiteral("delete from 项目清单表"));
        conn.exec(QStringLiteral("delete from 清单定额表"));
        bill(1, -1, 1, 1, {}, 3, 2.5);
        bill(2, -1, 1, 2);
        quota(2, 1, 1);
        conn.exec(QStringLiteral("update 项目清单表 set 合价=8 where item_code=2"));
        conn.exec(QStringLiteral("insert into %1(project_code,item_code,ID) values(?,null,99)").arg(QString::fromUtf8(table)),
                  {pc});
        roll();
        EXPECT_EQ(amount(1), 7.5);
        EXPECT_EQ(amount(2), 8);  // priced by its quota: not a leaf of quantity × unit price
        conn.exec(QStringLiteral("delete from %1 where item_code is null").arg(QString::fromUtf8(table)));
    }
}

// The roll-up made ready after opening is kept only when it writes nothing: the project's
// stored sums stand, nothing is told, and the first command then ends where a roll-up from
// scratch ends. Any other project is left as stored, for the first command to roll up and tell.
TEST_F(Rollup, PreparedRollupKeepsOnlyWhatWritesNothing)
{
    struct Case {
        const char* what;
        const char* before;  // written after a roll-up, before the preparation
        bool kept;
        const char* told;  // what the first roll-up after it tells
    };
    const Case cases[] = {
        {"stored sums current", nullptr, true, nullptr},
        {"a parent's stored sum differs", "update 项目清单表 set 合价=1 where item_code=1", false, nullptr},
        {"a leaf's stored amount differs", "update 项目清单表 set 合价=1 where item_code=12", false, nullptr},
        {"a formula names no row", "update 项目清单表 set 计算公式='NOPE+1' where item_code=2", false, "NOPE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        conn.exec(QStringLiteral("delete from 项目清单表"));
        conn.exec(QStringLiteral("delete from 清单定额表"));
        bill(1, -1, 1, 1, {}, 1, 0, QStringLiteral("JZ"));
        for (int b = 0; b < 4; ++b) {
            bill(10 + b, 1, 2, 10 + b, {}, 2 + b, 1.5 * (b + 1));
            if (b % 2)
                quota(10 + b, 1, 1);
        }
        bill(2, -1, 1, 20, {}, 0, 0, QStringLiteral("ZL"), QStringLiteral("JZ*3%"));
        roll();
        if (c.before) {
            // What a file holds, read as the window reads it: the roll-up kept so far goes.
            conn.exec(QString::fromUtf8(c.before));
            if (c.told) {
                roll();
                messages().clear();
            }
        }
        conn.exec(QStringLiteral("savepoint s"));
        conn.exec(QStringLiteral("rollback to s"));
        conn.exec(QStringLiteral("release s"));
        const QString stored = one(QStringLiteral("select group_concat(合价||'/'||综合单价,' ') from "
                                                  "(select 合价,综合单价 from 项目清单表 order by item_code)"));
        const qint64 changes = conn.totalChanges();
        EXPECT_EQ(TMainItem::PrepareRollup(conn, pc, 2, 2, 0), c.kept);
        if (c.kept) {
            EXPECT_EQ(conn.totalChanges(), changes);  // (rows written and undone count too)
        }
        EXPECT_EQ(one(QStringLiteral("select group_concat(合价||'/'||综合单价,' ') from "
                                     "(select 合价,综合单价 from 项目清单表 order by item_code)")),
                  stored);
        EXPECT_TRUE(messages().texts().isEmpty()) << messages().texts().join('\n').toStdString();
        EXPECT_FALSE(conn.inTransaction());

        // The first command: an edit and its roll-up, against the same edit rolled up from scratch.
        conn.exec(QStringLiteral("update 项目清单表 set 工程量=9 where item_code=12"));
        roll();
        if (c.told) {
            EXPECT_EQ(messages().texts().filter(QString::fromUtf8(c.told)).size(), 1);
        }
        messages().clear();
        const QString first = one(QStringLiteral("select group_concat(合价||'/'||综合单价,' ') from "
                                                 "(select 合价,综合单价 from 项目清单表 order by item_code)"));
        conn.exec(QStringLiteral("savepoint s"));
        conn.exec(QStringLiteral("rollback to s"));
        conn.exec(QStringLiteral("release s"));
        roll();
        messages().clear();
        EXPECT_EQ(one(QStringLiteral("select group_concat(合价||'/'||综合单价,' ') from "
                                     "(select 合价,综合单价 from 项目清单表 order by item_code)")),
                  first);
    }
}
