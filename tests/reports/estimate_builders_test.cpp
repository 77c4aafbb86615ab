// The estimate, price and analysis table builders and the tender unit-price analyses, on the
// small tender project with resources, lines and fee classes added per test.

#include "create_biangui_report.h"
#include "create_stardand_report.h"
#include "create_table8_2.h"
#include "report_data_module.h"
#include "report_prepare.h"
#include "report_run.h"
#include "tender_fixture.h"

#include <QFileInfo>

using B = TCreateBianguiReport;
using S = TcreateStardandReport;

namespace {

// Keeps the bill tree and equipment of the tender project, but lets each test supply its own
// quotas and resource lines. Many expected values rest on that tree, for instance bill 8 with
// quantity 100 and amount 400. The builders write into the same connection that the checks then
// query.
class EstimateTest : public TenderTest {
protected:
    // The quotas and lines of the tender project are replaced by each test's own.
    void SetUp() override
    {
        // The base set-up has to come first: it provides the open connection and the filled
        // project that the deletes work on.
        TenderTest::SetUp();
        conn.exec(QStringLiteral("delete from 清单定额表"));
        conn.exec(QStringLiteral("delete from 清单定额人材机"));
    }
    // A resource of the project.
    void res(int de, int xc, const QString& type, const QString& no, const QString& name, double price, double used,
             const QString& extra = {})
    {
        // Replacing lets a test define a resource again without deleting it first.
        conn.exec(QStringLiteral("insert or replace into 人材机代码(project_code,de_no,xiao_code,xiao_type,编号,名称,单位,预算价,"
                                 "消耗量) values(1,?,?,?,?,?,'t',?,?)"),
                  {de, xc, type, no, name, price, used});
        // The extra text is pasted into the statement as a set list, so it must be valid SQL with
        // its own quotes; the key values are still bound.
        if (!extra.isEmpty())
            conn.exec(QStringLiteral("update 人材机代码 set %1 where de_no=? and xiao_code=? and xiao_type=?").arg(extra),
                      {de, xc, type});
    }
    // A quota with a fee class and its money columns.
    void q(int item, int id, const QString& no, double qty, int fee, double jaf, const QString& extra = {})
    {
        // The order is the id padded to four digits, so id 1 becomes "0001", which several tests
        // expect at the end of a row's sort key. One amount serves as both cost columns, and the
        // unit price is that amount over the quantity, or 0 when the quantity is 0.
        conn.exec(QStringLiteral("insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,定额编号,定额名称,定额单位,工程量,"
                                 "取费编号,建安费,建安单价,工料机合计) values(1,?,?,?,?,?,'m3',?,?,?,?,?)"),
                  {item, id, QStringLiteral("%1").arg(id, 4, 10, QLatin1Char('0')), no, QStringLiteral("定额") + no, qty, fee,
                   jaf, qty == 0 ? 0.0 : jaf / qty, jaf});
        // Runs after the insert, so it can overwrite the values derived there as well as set
        // further columns.
        if (!extra.isEmpty())
            conn.exec(QStringLiteral("update 清单定额表 set %1 where item_code=? and id=?").arg(extra), {item, id});
    }
    // A resource line of a quota (`adj` per quota unit at `price`).
    void ln(int item, int id, int key, int de, int xc, const QString& type, double adj, double price)
    {
        // The stored amount is per quota unit, adj times price; the quota's quantity is not in it,
        // and the builders have to multiply it in.
        conn.exec(QStringLiteral("insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,调整结果,"
                                 "单价,合价,UNIT,ORDER_ID) values(1,?,?,?,?,?,?,?,?,?,'t',?)"),
                  {item, id, key, de, xc, type, adj, price, adj * price, key});
    }
    void fee(int no, double other1, double gui = 0, double anquan = 0)
    {
        // The rates not passed in are fixed: 0.5 for the second surcharge, 1.25 for management and
        // 10 for pension. Tests count on them, such as the "0.500" of table 08-2 and the pension
        // base of table 04.
        conn.exec(QStringLiteral("insert into 费率主表(project_code,费率编号,取费类别,其他工程费1,其他工程费2,规费,企业管理费,安全施工,"
                                 "养老保险) values(1,?,'类',?,0.5,?,1.25,?,10)"),
                  {no, other1, gui, anquan});
    }
    // An empty bill tree.
    void clearTree()
    {
        // Fee classes and rate settings stay, so a cleared project is empty of bills, quotas and
        // resources but not of its parameters.
        for (const char* t : {"项目清单表", "清单定额表", "清单定额人材机", "清单设备表", "人材机代码"})
            conn.exec(QStringLiteral("delete from ") + QString::fromUtf8(t));
    }
    // One string holds the rows and their order, so a missing, doubled or misplaced row shows up
    // in a single comparison.
    QString joined(const QString& sql) { return rows(sql).join(QLatin1Char(',')); }
};

}  // namespace

TEST_F(EstimateTest, RawDataListsBillsAndQuotasInTreeOrder)
{
    // The quote in the code checks that the builder does not paste values into SQL; the checks
    // below double it inside their own literals.
    q(8, 1, QStringLiteral("1-1-1'A"), 10, 1, 100, QStringLiteral("调整状态='×1.2'"));
    B::Create原始数据表(conn);
    const QStringList r = rows(QStringLiteral("select 编号,order_id from 原始数据表 order by ID"));
    // The twelve bills of the tender project and the one quota added here.
    EXPECT_EQ(r.size(), 12 + 1);
    // The quota's key is its bill's eight digits, a D and its own four digits. As text it sorts
    // after "00000008" and before "00000009", right behind the bill.
    EXPECT_EQ(one(QStringLiteral("select order_id from 原始数据表 where 编号='1-1-1''A'")), QStringLiteral("00000008D0001"));
    EXPECT_EQ(one(QStringLiteral("select 备注 from 原始数据表 where 编号='1-1-1''A'")), QStringLiteral("×1.2"));
}

TEST_F(EstimateTest, Table01QuantityAndIndicatorTextsAndShares)
{
    struct Case {
        double q1, q2, amount;
        const char* qty;
        const char* index;
    };
    // Quantities show three places, the second after a slash if it is set. The indicators are
    // amount over quantity: 10/4 gives 2.50 and 10/2 gives 5.00. Without a first quantity or an
    // amount the indicator stays blank, even when the second quantity is 12.5.
    const Case cases[] = {
        {0, 12.5, 100, "0.000/12.500", ""},
        {0, 0, 100, "", ""},
        {4, 0, 10, "4.000", "2.50"},
        {4, 2, 10, "4.000/2.000", "2.50/5.00"},
        {3, 0, 0, "3.000", ""},
    };
    int code = 300;
    for (const Case& c : cases) {
        // Each case becomes a bill of its own under bill 7, numbered from 300, so one build covers
        // the whole table of cases.
        bill(code, 7, 3, code, QStringLiteral("X"), QStringLiteral("表01"), c.q1, c.amount);
        conn.exec(QStringLiteral("update 项目清单表 set 工程量2=? where item_code=?"), {c.q2, code});
        ++code;
    }
    B::Create表01总预算表(conn);
    code = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(one(QStringLiteral("select ifnull(数量,'') from 表01总预算表 where item_code=? and 类别='清单'"), {code}),
                  QString::fromUtf8(c.qty));
        EXPECT_EQ(one(QStringLiteral("select 技术经济指标 from 表01总预算表 where item_code=? and 类别='清单'"), {code}),
                  QString::fromUtf8(c.index));
        ++code;
    }
    // Without a 'total' row the shares stay 0; with one they are percent of it, 2 places.
    EXPECT_EQ(num(QStringLiteral("select sum(各项费用比例) from 表01总预算表")), 0);
    // Turns bill 12 into the row that the shares are measured against. The quota of 30 then comes
    // out as 3 percent, which makes the base 1000, and bill 8 with 400 as 40 percent.
    conn.exec(QStringLiteral("update 项目清单表 set 代号='total' where item_code=12"));
    q(8, 1, QStringLiteral("1-1"), 10, 1, 30);
    // The first build's rows must be replaced, not added to, or the shares below would be read
    // from old rows.
    B::Create表01总预算表(conn);
    EXPECT_EQ(num(QStringLiteral("select 各项费用比例 from 表01总预算表 where item_code=8 and 类别='清单'")), 40);
    EXPECT_EQ(num(QStringLiteral("select 各项费用比例 from 表01总预算表 where item_code=8 and 类别='定额'")), 3);
    // Here the quota's key is the bill's digits and its own four digits without a letter between
    // them, unlike in the raw data table.
    EXPECT_EQ(one(QStringLiteral("select order_ID from 表01总预算表 where 类别='定额'")), QStringLiteral("000000080001"));
    // Level columns: 项 only on level 2, 细目 on level 5 and deeper.
    EXPECT_EQ(one(QStringLiteral("select 项||'|'||目 from 表01总预算表 where item_code=8 and 类别='清单'")), QStringLiteral("|203-1"));
}

TEST_F(EstimateTest, Table02SheetsOfEightChaptersAndNoEmptySheet)
{
    // Eight chapters fill one sheet exactly and must not start an empty second one; the ninth
    // needs a second sheet.
    for (const int chapters : {8, 9}) {
        SCOPED_TRACE(chapters);
        // The tree is rebuilt for each count, otherwise the chapters of the first round would
        // still be there in the second.
        clearTree();
        res(1, 1, QStringLiteral("RG"), QStringLiteral("1"), QStringLiteral("人工"), 100, 50);
        res(2, 2, QStringLiteral("CL"), QStringLiteral("2"), QStringLiteral("水泥"), 300, 10);
        // Marked as not to be printed, so each sheet lists two resources, not three.
        res(3, 3, QStringLiteral("CL"), QStringLiteral("3"), QStringLiteral("不印"), 1, 1, QStringLiteral("不打印='Y'"));
        bill(1, -1, 1, 1, {}, QStringLiteral("总"), 0, 0);
        for (int c = 0; c < chapters; ++c) {
            bill(10 + c, 1, 2, 10 + c * 2, {}, QStringLiteral("第%1部分").arg(c + 1), 0, 0);
            bill(100 + c, 10 + c, 3, 11 + c * 2, QStringLiteral("x"), QStringLiteral("子"), 2, 0);
            q(100 + c, 1, QStringLiteral("1-1"), 2, 1, 0);
            // Two units of the quota at 1.23456 make 2.46912 in the first chapter, which the table
            // shows rounded to 2.469.
            ln(100 + c, 1, 1, 1, 1, QStringLiteral("RG"), 1.23456 + c, 100);
        }
        // A chapter without resource lines takes no column.
        bill(50, 1, 2, 5, {}, QStringLiteral("空章"), 0, 0);
        // The empty chapter has order 5, ahead of the others that start at 10. If it took a
        // column, the first heading below would not be the first numbered chapter.
        B::Create表2工料机数量汇总表(conn);
        EXPECT_EQ(num(QStringLiteral("select max(SEQ_NO) from 表02工料机数量汇总表")), chapters == 8 ? 1 : 2);
        EXPECT_EQ(num(QStringLiteral("select count(*) from 表02工料机数量汇总表 where SEQ_NO=1")), 2);
        EXPECT_EQ(one(QStringLiteral("select 章名字1 from 表02工料机数量汇总表 where SEQ_NO=1 and 代号='1'")), QStringLiteral("第1部分"));
        EXPECT_EQ(num(QStringLiteral("select 章1 from 表02工料机数量汇总表 where SEQ_NO=1 and 代号='1'")), 2.469);
        // A resource that no quota uses is still listed, but its chapter amount is blank, not 0.
        EXPECT_TRUE(one(QStringLiteral("select 章1 from 表02工料机数量汇总表 where SEQ_NO=1 and 代号='2'")).isEmpty());
        EXPECT_EQ(one(QStringLiteral("select 章名字8 from 表02工料机数量汇总表 where SEQ_NO=1 limit 1")), QStringLiteral("第8部分"));
        if (chapters == 9) {
            // The ninth chapter goes to the first column of sheet 2, and the serial numbers start
            // again at 1 on that sheet.
            EXPECT_EQ(one(QStringLiteral("select 章名字1 from 表02工料机数量汇总表 where SEQ_NO=2 limit 1")), QStringLiteral("第9部分"));
            EXPECT_EQ(rows(QStringLiteral("select 序号 from 表02工料机数量汇总表 where SEQ_NO=2")).join(QLatin1Char(',')),
                      QStringLiteral("1,2"));
        }
    }
}

TEST_F(EstimateTest, Table02SecondSheetStartsANewPageOfTheLaidOutForm)
{
    // Nine chapters with resources make two sheets of two resources each: both would fit on one
    // page, but the form's group on the sheet number puts the second sheet on a page of its own.
    clearTree();
    res(1, 1, QStringLiteral("RG"), QStringLiteral("1"), QStringLiteral("人工"), 100, 50);
    res(2, 2, QStringLiteral("CL"), QStringLiteral("2"), QStringLiteral("水泥"), 300, 10);
    bill(1, -1, 1, 1, {}, QStringLiteral("总"), 0, 0);
    for (int c = 0; c < 9; ++c) {
        bill(10 + c, 1, 2, 10 + c * 2, {}, QStringLiteral("第%1部分").arg(c + 1), 0, 0);
        bill(100 + c, 10 + c, 3, 11 + c * 2, QStringLiteral("x"), QStringLiteral("子"), 2, 0);
        q(100 + c, 1, QStringLiteral("1-1"), 2, 1, 0);
        ln(100 + c, 1, 1, 1, 1, QStringLiteral("RG"), 1 + c, 100);
    }
    // Opened read-only, because the form library is shared test data and the test needs just one
    // form from it.
    db::Connection lib = db::Connection::open(testDataFolder() + QStringLiteral("/报表/概预算表格.NGR"),
                                              db::OpenMode::ReadOnly);
    const QByteArray blob =
        lib.scalar(QStringLiteral("select f.报表 from REPORT_FILE f inner join REPORT_DIR d on d.ID=f.ID where 报表名称=?"),
                   {QStringLiteral("表02 人工、材料、机械台班数量汇总表")})
            .toByteArray();
    // Stops here if the form is not in the library, before an empty blob can show up as a
    // confusing layout error.
    ASSERT_FALSE(blob.isEmpty());
    TDataBase data;
    data.OpenDataAllData(conn);
    TReportVisit visit;
    TPrepareContext ctx;
    // The context holds plain pointers to the locals above, so those must live until Run has
    // finished.
    ctx.conn = &conn;
    ctx.data = &data;
    ctx.visit = &visit;
    ctx.xmlx = QStringLiteral("概算");
    // The test calls no table builder itself; the rows get onto the pages through this run. In the
    // page text the '&' becomes the number of pages, which is checked as "共2页" at the end.
    const TReportRunResult r = TReportRun::Run(blob, ctx, QStringLiteral("第*页 共&页"), 1);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    ASSERT_TRUE(r.problems.isEmpty()) << r.problems.join(QLatin1Char('\n')).toStdString();
    // An assertion rather than an expectation, since pages 0 and 1 are indexed right after it.
    ASSERT_EQ(r.layout->pageCount(), 2);
    // Collects the text of every box on a page, so the checks do not depend on where the form
    // places a heading.
    auto texts = [&](int page) {
        QStringList out;
        for (const rpt::TLayoutBox& b : r.layout->pages[size_t(page)].boxes())
            out << b.text;
        return out.join(QLatin1Char('|'));
    };
    const QString first = texts(0), second = texts(1);
    EXPECT_TRUE(first.contains(QStringLiteral("第1部分")) && first.contains(QStringLiteral("第8部分"))) << first.toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("第9部分"))) << first.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("第9部分"))) << second.toStdString();
    EXPECT_FALSE(second.contains(QStringLiteral("第1部分"))) << second.toStdString();
    // Each sheet lists the two resources; the page texts number the pages of the whole form.
    for (const QString& page : {first, second}) {
        EXPECT_TRUE(page.contains(QStringLiteral("人工")) && page.contains(QStringLiteral("水泥"))) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("共2页"))) << page.toStdString();
    }
}

TEST_F(EstimateTest, Table03TenderListsTheTreeOnceEstimateWithoutJzListsInstallation)
{
    // Gives every bill a direct cost of 10 + 2 = 12, the value checked for bill 3.
    conn.exec(QStringLiteral("update 项目清单表 set 工料机合计=10,其他工程费合计=2"));
    q(8, 1, QStringLiteral("1-1"), 10, 1, 30);
    B::Create表03建筑安装工程费计算表(conn, QStringLiteral("2009清单范本"));
    EXPECT_EQ(joined(QStringLiteral("select 类别||ITEM_CODE from 表03建筑安装工程费计算表 where ITEM_CODE>0 order by order_id")),
              QStringLiteral("分部2,清单3,分部4,清单5,清单6,分部7,清单8,定额8,清单10,清单11"));
    EXPECT_EQ(num(QStringLiteral("select 直接费 from 表03建筑安装工程费计算表 where ITEM_CODE=3")), 12);
    // The row with item code -1 is the total. It adds up the amounts of the lowest bills; the
    // quota's 30 is not added, because it belongs to bill 8, which is already counted.
    EXPECT_EQ(num(QStringLiteral("select 合计 from 表03建筑安装工程费计算表 where ITEM_CODE=-1")), 100 + 200 + 300 + 400 + 50 + 80);

    // Only the installation part is marked now. The estimate lists what lies below bill 7 but not
    // bill 7 itself, followed by the total, which sorts last.
    conn.exec(QStringLiteral("update 项目清单表 set 代号='AZ' where item_code=7"));
    B::Create表03建筑安装工程费计算表(conn, QStringLiteral("概算"));
    EXPECT_EQ(joined(QStringLiteral("select 类别||ITEM_CODE from 表03建筑安装工程费计算表 order by order_id")),
              QStringLiteral("清单8,定额8,清单-1"));
}

TEST_F(EstimateTest, Table03EstimateListsAnInstallationPartInsideTheConstructionPartOnce)
{
    // The construction part is listed, then the installation part; when the installation part
    // lies inside the construction part its rows are already there and stay single, so the
    // totals count them once and nothing is reported.
    struct Case {
        int jz, az;
        const char* listed;
        double total;
    };
    // In the first case the parts lie side by side, and neither root is listed. In the second,
    // bill 7 is inside the part rooted at bill 1, so it appears as an ordinary section, once,
    // although both walks reach the bills below it.
    const Case cases[] = {
        {2, 7, "清单3,分部4,清单5,清单6,清单8,定额8,清单-1", 100 + 200 + 300 + 400},
        {1, 7, "分部2,清单3,分部4,清单5,清单6,分部7,清单8,定额8,清单10,清单11,清单-1", 100 + 200 + 300 + 400 + 50 + 80},
    };
    q(8, 1, QStringLiteral("1-1"), 10, 1, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "JZ " << c.jz << ", AZ " << c.az);
        // Sets the code of every bill, so the marks from the previous case are removed in the same
        // statement.
        conn.exec(QStringLiteral("update 项目清单表 set 代号=case item_code when ? then 'JZ' when ? then 'AZ' else '' end"),
                  {c.jz, c.az});
        B::Create表03建筑安装工程费计算表(conn, QStringLiteral("概算"));
        EXPECT_EQ(joined(QStringLiteral("select 类别||ITEM_CODE from 表03建筑安装工程费计算表 order by order_id")),
                  QString::fromUtf8(c.listed));
        EXPECT_EQ(num(QStringLiteral("select 合计 from 表03建筑安装工程费计算表 where ITEM_CODE=-1")), c.total);
        EXPECT_EQ(num(QStringLiteral("select 合计 from 表03建筑安装工程费计算表 where 类别='定额'")), 30);
    }
    // Covers both cases: rows met twice must not lead to an error message for the user.
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(EstimateTest, Table04BasesWithZeroRates)
{
    // Class 1 has a safety rate of 2, class 2 a rate of 0, so the same builder run meets both a
    // normal and a zero divisor.
    fee(1, 2, 0, 2);
    fee(2, 2, 0, 0);
    q(3, 1, QStringLiteral("a"), 1, 1, 10, QStringLiteral("安全施工=4,养老保险=5,税金=3.41"));
    q(8, 1, QStringLiteral("b"), 1, 2, 10, QStringLiteral("安全施工=6,税金=6.82"));
    // Each base is the summed cost over its rate: for class 1 safety 4/2 = 2, pension 5/10 = 0.5
    // and tax 3.41/3.41 = 1. Class 2 has a safety cost of 6 but a rate of 0, and its base is 0
    // instead of a failed division.
    B::Create表04综合费率计算表(conn);
    EXPECT_EQ(joined(QStringLiteral("select 费率编号||':'||安全施工合计||'/'||安全施工单价||'/'||养老保险单价||'/'||税金单价 "
                                    "from 费率主表 order by 费率编号")),
              QStringLiteral("1:4.0/2.0/0.5/1.0,2:6.0/0.0/0.0/2.0"));
    // The tax rate is a project setting rather than a column of the fee class, so the zero case
    // has to be made here.
    conn.exec(QStringLiteral("update 费率参数设定值 set 税金综合税率=0"));
    B::Create表04综合费率计算表(conn);
    EXPECT_EQ(num(QStringLiteral("select sum(税金单价) from 费率主表")), 0);
}

TEST_F(EstimateTest, Table04_1LeavesWithTotals)
{
    // With 1 and 2 on every bill, the total row shows which bills were added: six lowest bills
    // give 6 and 12, and a section counted as well would raise both.
    conn.exec(QStringLiteral("update 项目清单表 set 冬季施工=1,税金=2"));
    B::Create表04_1综合费计算表(conn);
    EXPECT_EQ(num(QStringLiteral("select count(*) from 表04_1综合费计算表 where ITEM_CODE>0")), 6);
    EXPECT_EQ(one(QStringLiteral("select 冬季施工||'/'||税金||'/'||名称 from 表04_1综合费计算表 where ITEM_CODE=-1")),
              QStringLiteral("6.0/12.0/各项费用合计"));
}

TEST_F(EstimateTest, Table05SubtotalsInOrderAtAnyDepth)
{
    // Bill 5 gets equipment too: its parent 4 totals both bills.
    conn.exec(QStringLiteral("insert into 清单设备表(project_code,ITEM_CODE,ID,ORDER_ID,名称,数量,设备原价,运杂费率,合价) "
                             "values(1,5,1,'1','压路机',2,100,5,210)"));
    // Installation is taken from the quota of the same bill; its price of 7 appears in the
    // equipment row below.
    q(5, 1, QStringLiteral("安"), 1, 1, 0, QStringLiteral("综合单价=7"));
    B::Create表05设备工器具购置表含分部(conn);
    // Rows with ID -1 are subtotals and stand before the equipment they sum up, with parents
    // before their children.
    EXPECT_EQ(joined(QStringLiteral("select ITEM_CODE||'.'||ID from 表05设备工器具购置表含分部 order by ORDER_ID")),
              QStringLiteral("2.-1,4.-1,5.-1,5.1,6.-1,6.1,6.2"));
    // Bill 5 brings 210 and bill 6 brings 600. Bill 2 above must show the same 810, not the sum of
    // its subtotals and their parts.
    EXPECT_EQ(num(QStringLiteral("select 总价 from 表05设备工器具购置表含分部 where ITEM_CODE=4")), 810);
    EXPECT_EQ(num(QStringLiteral("select 总价 from 表05设备工器具购置表含分部 where ITEM_CODE=2")), 810);
    // Eight digits for the bill and eight for the equipment, so text order equals number order
    // within and across bills.
    EXPECT_EQ(one(QStringLiteral("select ORDER_ID from 表05设备工器具购置表含分部 where ITEM_CODE=5 and ID=1")),
              QStringLiteral("0000000500000001"));
    // From a price of 100, a freight rate of 5 percent and a quantity of 2: freight 5, delivered
    // price 105, ex-works amount 200, and the installation price 7.
    EXPECT_EQ(one(QStringLiteral("select 运杂费_单价||'/'||工地交货_单价||'/'||出厂价_合价||'/'||安装费_单价 from "
                                 "表05设备工器具购置表含分部 where ITEM_CODE=5 and ID=1")),
              QStringLiteral("5.0/105.0/200.0/7.0"));

    // Equipment 20 levels below chapter 2: every ancestor below the top level gets its subtotal.
    for (int i = 0; i < 20; ++i)
        bill(400 + i, i == 0 ? 3 : 399 + i, 4 + i, 3, QStringLiteral("d%1").arg(i), QStringLiteral("深"), 1, 1);
    // The equipment sits on bill 419, the lowest of the chain 400 to 419 that starts under bill 3.
    conn.exec(QStringLiteral("insert into 清单设备表(project_code,ITEM_CODE,ID,ORDER_ID,名称,数量,合价) values(1,419,1,'1','深设备',1,5)"));
    B::Create表05设备工器具购置表含分部(conn);
    // The 5 travels up all 20 levels and is added once to the earlier 810.
    EXPECT_EQ(num(QStringLiteral("select 总价 from 表05设备工器具购置表含分部 where ITEM_CODE=2")), 815);
    EXPECT_EQ(num(QStringLiteral("select 总价 from 表05设备工器具购置表含分部 where ITEM_CODE=400")), 5);
    // The top bill gets no subtotal row, although all the equipment lies below it.
    EXPECT_EQ(num(QStringLiteral("select count(*) from 表05设备工器具购置表含分部 where ITEM_CODE=1")), 0);
}

TEST_F(EstimateTest, Table06LeavesOutZeroRowsButKeepsTheQtRow)
{
    // Bills 9 and 11 both have an amount of 0 and differ in the code alone: the marked one stays
    // in the table, the other is dropped.
    conn.exec(QStringLiteral("update 项目清单表 set 代号='QT',合价=0 where item_code=9"));
    conn.exec(QStringLiteral("update 项目清单表 set 合价=0 where item_code=11"));
    B::Create表06工程建设其他费用(conn);
    EXPECT_EQ(joined(QStringLiteral("select ITEM_CODE from 表06工程建设其他费用 order by ORDER_ID")), QStringLiteral("9,10"));
}

TEST_F(EstimateTest, SupplementaryQuotasAndThePlaceholder)
{
    // Without supplementary quotas both tables get one row keyed -1.-1, so the master and its
    // detail still find each other. The detail's code is a single blank, not an empty text.
    B::Create附表02补充定额表(conn);
    EXPECT_EQ(joined(QStringLiteral("select ITEM_CODE||'.'||ID from 补充定额表M")), QStringLiteral("-1.-1"));
    EXPECT_EQ(joined(QStringLiteral("select ITEM_CODE||'.'||ID||'['||代号||']' from 补充定额表D")), QStringLiteral("-1.-1[ ]"));

    res(1, 1, QStringLiteral("RG"), QStringLiteral("1"), QStringLiteral("人工"), 100, 1);
    // The same quota code is used in bills 3 and 8; the table lists it once, with the first bill's
    // key.
    q(3, 5, QStringLiteral("补1"), 1, 1, 1, QStringLiteral("补充定额='Y'"));
    q(8, 5, QStringLiteral("补1"), 1, 1, 1, QStringLiteral("补充定额='Y'"));
    ln(3, 5, 1, 1, 1, QStringLiteral("RG"), 2, 100);
    B::Create附表02补充定额表(conn);
    EXPECT_EQ(joined(QStringLiteral("select ITEM_CODE||'.'||ID from 补充定额表M")), QStringLiteral("3.5"));
    // The amount per quota unit and the price are both checked, so the detail row is tied to the
    // line of the quota that was kept.
    EXPECT_EQ(joined(QStringLiteral("select 代号||'/'||Y调整结果||'/'||市场单价 from 补充定额表D")), QStringLiteral("1/2.0/100.0"));
}

TEST_F(EstimateTest, Table08_2RowsOfFourQuotasWithTotals)
{
    // Five decimals, to show that table 08-2 stores its rates as text with three places: "2.346".
    fee(1, 2.34567);
    res(1, 1, QStringLiteral("RG"), QStringLiteral("1"), QStringLiteral("人工"), 100, 1);
    res(2, 2, QStringLiteral("CL"), QStringLiteral("2"), QStringLiteral("水泥"), 300, 1);
    res(3, 3, QStringLiteral("CL"), QStringLiteral("3"), QStringLiteral("砂"), 50, 1);
    // Bill 3: 5 quotas, bill 8: 4 quotas, bill 10: 3 quotas; bill 11: a quota of a missing class.
    auto quotas = [&](int item, int count) {
        // Quota i costs 10 times i for 2 units and has one labour line, so the totals are easy to
        // follow: five quotas cost 150, four cost 100.
        for (int i = 1; i <= count; ++i) {
            q(item, i, QStringLiteral("%1-%2").arg(item).arg(i), 2, 1, 10 * i);
            ln(item, i, 1, 1, 1, QStringLiteral("RG"), 1, 100);
        }
    };
    // Five, four and three quotas cover the ways the totals can fall: in the last slot of a second
    // row, in a row of their own, and in the last slot of the first row.
    quotas(3, 5);
    quotas(8, 4);
    quotas(10, 3);
    // Only quota 1 of bill 3 uses 砂: its totals in row 2 still get a line; quota 2 uses 水泥
    // twice at different prices (one line, each at its own price).
    ln(3, 1, 2, 3, 3, QStringLiteral("CL"), 1, 50);
    // Both lines are one unit of the same material, so they merge into 2 per quota unit. For 2
    // units that gives a quantity of 4 and an amount of 2 x 300 + 2 x 310 = 1220.
    ln(3, 2, 2, 2, 2, QStringLiteral("CL"), 1, 300);
    ln(3, 2, 3, 2, 2, QStringLiteral("CL"), 1, 310);
    // Fee class 99 was never added. A builder that joined quotas to classes strictly would lose
    // this quota and its cost.
    q(11, 1, QStringLiteral("无类"), 1, 99, 5);
    TCreateTable8_2::CreateTable8_2(conn);

    // A -2 in the fourth slot marks the totals. Bill 8 fills all four slots with quotas, so its
    // totals get a row of their own with ID -2 and an order of all nines that sorts last.
    EXPECT_EQ(joined(QStringLiteral("select ITEM_CODE||':'||ID||':'||ORDER_ID||':'||ifnull(OldID_4,'') from 表8_2定额 "
                                    "order by ITEM_CODE,ORDER_ID")),
              QStringLiteral("3:1:0000000300001:4,3:2:0000000300002:-2,8:1:0000000800001:4,8:-2:9999999:-2,"
                             "10:1:0000001000001:-2,11:1:0000001100001:-2"));
    EXPECT_EQ(one(QStringLiteral("select 定额单位_4 from 表8_2定额 where ITEM_CODE=3 and ID=2")), QStringLiteral("合计"));
    EXPECT_EQ(num(QStringLiteral("select 建筑安装工程费_4 from 表8_2定额 where ITEM_CODE=3 and ID=2")), 150);
    EXPECT_EQ(num(QStringLiteral("select 建筑安装工程费_4 from 表8_2定额 where ITEM_CODE=8 and ID=-2")), 100);
    // The first rate comes from the class added above, the second is the fixed 0.5 of the fee
    // helper, padded to three places.
    EXPECT_EQ(one(QStringLiteral("select 其他工程费率1_1||'|'||其他工程费率2_1 from 表8_2定额 where ITEM_CODE=8 and ID=1")),
              QStringLiteral("2.346|0.500"));
    // The quota of a missing fee class is kept, blank rates; its costs are in the totals.
    EXPECT_EQ(one(QStringLiteral("select 定额编号_1||'['||其他工程费率1_1||']'||建筑安装工程费_4 from 表8_2定额 where ITEM_CODE=11")),
              QStringLiteral("无类[]5.0"));
    // Totals in slot 4: labour 5 quotas x 2 units; 砂 (row 1 only) and 水泥 (both prices).
    EXPECT_EQ(one(QStringLiteral("select 数量_4||'/'||金额_4 from 表8_2工料机 where ITEM_CODE=3 and ID=2 and 编号='1'")),
              QStringLiteral("10.0/1000.0"));
    // One unit for each of the 2 units of quota 1, at 50, makes 100. The line stands in row 2,
    // whose only quota does not use this material.
    EXPECT_EQ(one(QStringLiteral("select 数量_4||'/'||金额_4 from 表8_2工料机 where ITEM_CODE=3 and ID=2 and 编号='3'")),
              QStringLiteral("2.0/100.0"));
    EXPECT_EQ(one(QStringLiteral("select 定额_2||'/'||数量_2||'/'||金额_2 from 表8_2工料机 where ITEM_CODE=3 and ID=1 and 编号='2'")),
              QStringLiteral("2.0/4.0/1220.0"));
    // Four quotas of 2 units with one labour unit each give 8, at a price of 100.
    EXPECT_EQ(one(QStringLiteral("select 数量_4||'/'||金额_4 from 表8_2工料机 where ITEM_CODE=8 and ID=-2")),
              QStringLiteral("8.0/800.0"));
    // Labour first, then materials.
    EXPECT_EQ(joined(QStringLiteral("select 编号 from 表8_2工料机 where ITEM_CODE=3 and ID=1 order by ORDER_ID")),
              QStringLiteral("1,3,2"));
    // One row for each bill that has quotas: 3, 8, 10 and 11.
    EXPECT_EQ(num(QStringLiteral("select count(*) from 表8_2项目")), 4);
}

// Table 08-2's rows are as many as the project's resource lines: they are kept out of the working
// copy, in a scratch file that is built again by each run and goes with the connection.
TEST_F(EstimateTest, Table08_2RowsLiveInAScratchFileGoneWithTheConnection)
{
    res(1, 1, QStringLiteral("RG"), QStringLiteral("1"), QStringLiteral("人工"), 100, 1);
    res(2, 2, QStringLiteral("CL"), QStringLiteral("2"), QStringLiteral("水泥"), 300, 1);
    q(3, 1, QStringLiteral("1-1"), 2, 1, 10);
    ln(3, 1, 1, 1, 1, QStringLiteral("RG"), 1, 100);
    // No schema name in front of the table, so the query also shows that the scratch tables are
    // found like ordinary ones.
    const QString lines = QStringLiteral("select count(*) from 表8_2工料机");
    QString file;
    // The second run has to start from empty tables; if it added to them, the count of lines would
    // be 2 instead of 1.
    for (int run = 0; run < 2; ++run) {
        TCreateTable8_2::CreateTable8_2(conn);
        // The working copy's own schema must stay free of these tables, or they would be saved
        // along with the project.
        EXPECT_EQ(num(QStringLiteral("select count(*) from main.sqlite_master where name like '表8_2%'")), 0);
        EXPECT_EQ(num(lines), 1) << "run " << run;
        // The scratch file is an attached database, so it is the one entry in the connection's
        // list that is neither main nor temp.
        const QString store =
            one(QStringLiteral("select file from pragma_database_list where name not in ('main','temp')"));
        EXPECT_TRUE(QFileInfo::exists(store)) << qPrintable(store);
        // The first run has nothing to compare with; the second must use the same file again
        // instead of attaching another one.
        EXPECT_TRUE(file.isEmpty() || file == store);
        file = store;
    }
    // A run inside a caller's transaction writes to the same tables.
    conn.exec(QStringLiteral("begin"));
    ln(3, 1, 2, 2, 2, QStringLiteral("CL"), 1, 300);
    TCreateTable8_2::CreateTable8_2(conn);
    EXPECT_EQ(num(lines), 2);
    // Takes back the added line and the rows built from it together: the scratch tables take part
    // in the caller's transaction and return to the single row of the run before.
    conn.exec(QStringLiteral("rollback"));
    EXPECT_EQ(num(lines), 1);
    conn.close();
    // Closing the connection is enough to remove the file; the test deletes nothing itself.
    EXPECT_FALSE(QFileInfo::exists(file));
}

// Values a hand-edited file may hold in a resource line: a text where the price belongs, no
// price, no unit. They are written as they are; the text counts as 0 in the amounts, and a
// missing price leaves its slot's amount blank.
TEST_F(EstimateTest, Table08_2KeepsOddLineValues)
{
    res(1, 1, QStringLiteral("RG"), QStringLiteral("1"), QStringLiteral("人工"), 100, 1);
    res(2, 2, QStringLiteral("CL"), QStringLiteral("2"), QStringLiteral("水泥"), 300, 1);
    // Quantities 2 and 3 differ on purpose, so that an amount shows which quota it was computed
    // from.
    q(3, 1, QStringLiteral("1-1"), 2, 1, 10);
    q(3, 2, QStringLiteral("1-2"), 3, 1, 10);
    ln(3, 1, 1, 1, 1, QStringLiteral("RG"), 1, 0);
    ln(3, 1, 2, 2, 2, QStringLiteral("CL"), 1, 0);
    ln(3, 2, 1, 1, 1, QStringLiteral("RG"), 1, 100);
    ln(3, 2, 2, 2, 2, QStringLiteral("CL"), 1, 80);
    // The helper binds prices as numbers, so the odd values are written over its lines afterwards.
    // The key code picks the labour line here and the cement line next.
    conn.exec(QStringLiteral("update 清单定额人材机 set 单价='约' where ITEM_CODE=3 and ID=1 and KEY_CODE=1"));
    conn.exec(QStringLiteral("update 清单定额人材机 set 单价=NULL,UNIT=NULL where ITEM_CODE=3 and ID=1 and KEY_CODE=2"));
    // For labour the text counts as 0, so slot 1 is 0.0, slot 2 is 3 x 100 = 300 and the total is
    // 300. Cement without a price leaves slot 1 blank, while its quantity still counts: 2 + 3 = 5,
    // with an amount of 3 x 80 = 240.
    TCreateTable8_2::CreateTable8_2(conn);

    // One row of two quotas, the bill's totals in its slot 4.
    EXPECT_EQ(joined(QStringLiteral("select 编号||':'||ifnull(单位,'-')||':'||ifnull(单价,'-')||':'||ifnull(金额_1,'-')||':'||"
                                    "ifnull(金额_2,'-')||':'||数量_4||':'||金额_4 from 表8_2工料机 where ITEM_CODE=3 "
                                    "order by ORDER_ID")),
              QStringLiteral("1:t:约:0.0:300.0:5.0:300.0,2:-:-:-:240.0:5.0:240.0"));
}

TEST_F(EstimateTest, Form4_1And4_2RatesAndSplitItems)
{
    S::Create标表4_1单价分析表(conn);
    EXPECT_EQ(num(QStringLiteral("select count(*) from 标表4_1单价分析表")), 7);
    // Cost 100 over quantity 10 gives the unit price 10.0. Profit, tax and indirect cost make 10
    // together, and against the 80 of direct cost that is the rate 12.5.
    q(8, 1, QStringLiteral("1-1"), 10, 1, 100, QStringLiteral("人工费=40,工料机合计=80,利润=4,税金=4,间接费=2"));
    conn.exec(QStringLiteral("insert into 清单明细构成项(project_code,ITEM_CODE,ID,ORDER_ID,名称,单位,数量,单价,类型,利润,税金,金额) "
                             "values(1,8,1,'1','分解A','t',0,5,'材料',0,0,3),(1,8,2,'2','分解''B','t',2,5,'人工',1,1,12)"));
    // The first split item has quantity 0, so its unit price is 0.0 and its rate blank. The second
    // gives 12/2 = 6.0, and its profit and tax of 2 on a base of 2 x 5 = 10 give a rate of 20.0.
    S::Create标表4_2单价分析表(conn);
    EXPECT_EQ(one(QStringLiteral("select 编号 from 标表4_2单价分析表M")), QStringLiteral("203-1"));
    EXPECT_EQ(joined(QStringLiteral("select 类别||':'||名称||':'||建安单价||':'||ifnull(综合费率,'') from 标表4_2单价分析表D "
                                    "order by ORDER_ID")),
              QStringLiteral("定额:定额1-1:10.0:12.5,分解项:分解A:0.0:,分解项:分解'B:6.0:20.0"));
    // The split item is of the labour kind, so its base of 2 x 5 goes to the labour column,
    // without profit and tax.
    EXPECT_EQ(num(QStringLiteral("select 人工费 from 标表4_2单价分析表D where 名称='分解''B'")), 10);
}

TEST_F(EstimateTest, Form4_4BaseRowsOtherMaterialsAndMissingFeeClass)
{
    fee(1, 2);
    res(1, 1, QStringLiteral("RG"), QStringLiteral("1"), QStringLiteral("人工"), 100, 1);
    res(2, 2, QStringLiteral("CL"), QStringLiteral("2"), QStringLiteral("铁钉"), 5, 1);
    res(3, 3, QStringLiteral("CL"), QStringLiteral("3"), QStringLiteral("铁丝"), 7, 1);
    // The main-material mark decides where a material goes: this one is left out of the other
    // materials, the two before it are summed there.
    res(4, 4, QStringLiteral("CL"), QStringLiteral("4"), QStringLiteral("钢材"), 9, 1, QStringLiteral("主材='Y'"));
    q(8, 1, QStringLiteral("1-1"), 10, 1, 100);
    ln(8, 1, 1, 1, 1, QStringLiteral("RG"), 1, 100);
    ln(8, 1, 2, 2, 2, QStringLiteral("CL"), 1, 5);
    ln(8, 1, 3, 3, 3, QStringLiteral("CL"), 2, 7);
    ln(8, 1, 4, 4, 4, QStringLiteral("CL"), 2, 9);
    // A quota without a matching fee class must not make its bill vanish from the table.
    q(3, 1, QStringLiteral("1-2"), 1, 42, 10);  // fee class 42 does not exist
    // Gives each bill a direct cost that can be told from its number, 30 for bill 3 and 80 for
    // bill 8, to be found again in the base rows.
    conn.exec(QStringLiteral("update 项目清单表 set 工料机合计=ITEM_CODE*10"));
    // Other materials of bill 8 are 10 x 1 x 5 = 50 and 10 x 2 x 7 = 140, together 190. For bill 3
    // the surcharge rate is blank but the row is there.
    S::Create标表4_4单价分析表(conn);
    EXPECT_EQ(joined(QStringLiteral("select ITEM_CODE||':'||ifnull(其他工程费1率,'')||':'||其他材料费||':'||利润率 from "
                                    "标表4_4单价分析表M order by ORDER_ID")),
              QStringLiteral("3::0.0:7.0,8:2.0:190.0:7.0"));
    EXPECT_EQ(joined(QStringLiteral("select ITEM_CODE||':'||合价 from 标表4_4单价分析表D where 代号='1999' order by ITEM_CODE")),
              QStringLiteral("3:30.0,8:80.0"));
    // The detail table of bill 8 holds the labour line and the base row 1999; the summed-up small
    // materials do not appear one by one.
    EXPECT_EQ(joined(QStringLiteral("select 代号 from 标表4_4单价分析表D where ITEM_CODE=8 order by 代号")),
              QStringLiteral("1,1999"));
}

TEST_F(EstimateTest, Form5PlaceholderAndParts)
{
    // With no resources left, both tables get a placeholder keyed -1, so the form still has a row
    // to print.
    conn.exec(QStringLiteral("delete from 人材机代码"));
    S::Create标表5主要工料机用量分析表(conn);
    EXPECT_EQ(joined(QStringLiteral("select 编号 from 标表5主要工料机用量分析表M")), QStringLiteral("-1"));
    EXPECT_EQ(joined(QStringLiteral("select ITEM_CODE from 标表5主要工料机用量分析表D")), QStringLiteral("-1"));

    res(318, 1, QStringLiteral("JX"), QStringLiteral("1001"), QStringLiteral("推土机"), 500, 3);
    res(5, 5, QStringLiteral("CL"), QStringLiteral("5"), QStringLiteral("柴油"), 7, 3);
    // One unit of the machine contains 4 units of diesel, which is no line of any quota and can
    // reach the table only through this composition.
    conn.exec(QStringLiteral("insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,数量,单价) "
                             "values(1,318,1,5,5,'CL',4,7)"));
    q(8, 1, QStringLiteral("1-1"), 10, 1, 100);
    ln(8, 1, 1, 318, 1, QStringLiteral("JX"), 1.4, 500);
    S::Create标表5主要工料机用量分析表(conn);
    // No resource coded '2': machine parts are not added.
    EXPECT_EQ(num(QStringLiteral("select count(*) from 标表5主要工料机用量分析表D where XIAO_TYPE='CL'")), 0);
    // 10 quota units at 1.4 make 14, and over the bill's quantity of 100 that is 0.14 per unit.
    EXPECT_EQ(one(QStringLiteral("select 用量||'/'||定额 from 标表5主要工料机用量分析表D where ITEM_CODE=8")), QStringLiteral("14.0/0.14"));
    // The mere presence of a resource coded '2' turns the machine parts on; nothing else changes
    // between the two builds. The diesel is then 14 x 4 = 56.
    res(2, 2, QStringLiteral("RG"), QStringLiteral("2"), QStringLiteral("工"), 1, 1);
    S::Create标表5主要工料机用量分析表(conn);
    EXPECT_EQ(num(QStringLiteral("select 用量 from 标表5主要工料机用量分析表D where ITEM_CODE=8 and XIAO_TYPE='CL'")), 56);
}

TEST_F(EstimateTest, WaterWorksPerUnitAndRepeats)
{
    fee(1, 2);
    res(1, 1, QStringLiteral("RG"), QStringLiteral("1"), QStringLiteral("人工"), 100, 1);
    // A bill without a quantity cannot be turned into values per unit; its profit of 8 must come
    // through undivided, while bill 8 shows 8/100 = 0.08.
    conn.exec(QStringLiteral("update 项目清单表 set 工程量=0,利润=8 where item_code=3"));
    q(3, 1, QStringLiteral("W-1"), 3, 1, 31.2);   // 10.4
    q(3, 2, QStringLiteral("W-1"), 3, 1, 30.9);   // 10.3: a repeat
    q(8, 1, QStringLiteral("W-1"), 1, 1, 10.6);   // 10.6: kept
    // The class is absent from the rate table, and the quota still has to appear in both results.
    q(8, 2, QStringLiteral("W-2"), 1, 77, 1);      // missing fee class: kept
    ln(8, 1, 1, 1, 1, QStringLiteral("RG"), 2, 100);
    conn.exec(QStringLiteral("update 清单定额表 set 工作内容='挖' where item_code=8"));
    // The master has one row per bill. It keeps both W-1 quotas of bill 3, because repeats are
    // left out only by the second builder below.
    S::Create单价分析表水利(conn);
    // The quota codes joined by '+' and nothing else: the layout breaks a line after a '+'.
    EXPECT_EQ(joined(QStringLiteral("select ITEM_CODE||':'||利润||':'||定额编号||':'||工作内容 from 水利单价分析表M order by ORDER_ID")),
              QStringLiteral("3:8.0:W-1+W-1:,8:0.08:W-1+W-2:挖"));
    // Two labour units for a quantity of 1, over the bill's quantity of 100.
    EXPECT_EQ(num(QStringLiteral("select 数量 from 水利单价分析表D where ITEM_CODE=8")), 0.02);
    // One row per quota this time. Unit prices 10.4 and 10.3 under the same code count as a
    // repeat, so 3.2 is missing, while 10.6 is different enough to stay.
    S::Create单价定额分析表水利(conn);
    EXPECT_EQ(joined(QStringLiteral("select ITEM_CODE||'.'||ID from 水利定额单价分析表M order by rowid")),
              QStringLiteral("3.1,8.1,8.2"));
}

TEST_F(EstimateTest, Table07TwoAndOneResourcesARow)
{
    conn.exec(QStringLiteral("delete from 人材机代码"));
    res(1, 1, QStringLiteral("RG"), QStringLiteral("1"), QStringLiteral("人工"), 100, 1);
    res(2, 2, QStringLiteral("CL"), QStringLiteral("2"), QStringLiteral("不印材"), 1, 1, QStringLiteral("不打印='Y'"));
    // The not-to-print mark works on the material above but not on this machine, which still
    // appears in the table.
    res(3, 3, QStringLiteral("JX"), QStringLiteral("3"), QStringLiteral("不印机"), 1, 1, QStringLiteral("不打印='Y'"));
    res(4, 4, QStringLiteral("CL"), QStringLiteral("4"), QStringLiteral("砂'A"), 1, 1);
    res(5, 5, QStringLiteral("CL"), QStringLiteral("5"), QStringLiteral("未用"), 1, 0);
    // Nothing of it is consumed, so it is left out without needing a mark.
    B::Create表07工料机单价汇总表(conn);
    // Three resources remain, numbered across the rows: two in row 1, and the machine in row 2
    // with its second half empty.
    EXPECT_EQ(joined(QStringLiteral("select ID||':'||序号1||名称1||':'||ifnull(序号2||名称2,'') from 表07工料机单价汇总表 order by ID")),
              QStringLiteral("1:1人工:2砂'A,2:3不印机:"));
    // The variant with one resource a row lists the same three, so it has three rows.
    B::Create表07工料机单价汇总表1(conn);
    EXPECT_EQ(num(QStringLiteral("select count(*) from 表07工料机单价汇总表1")), 3);
}

TEST_F(EstimateTest, Table09FreightTexts)
{
    struct Case {
        const char* tool;
        double rate, dist, inc, load, times, other, factor, weight;
        const char* formula;
    };
    // In full: rate times distance raised by the percentage, plus loading times count, plus other
    // cost, then the factor, then the weight. Parts that change nothing are not printed, and a
    // factor of 0 is treated like 1. Own transport returns the formula it was given, and a leg
    // without values gives an empty text.
    const Case cases[] = {
        {"自办运输", 1, 1, 0, 0, 0, 0, 1, 1, "0.5*12"},
        {"汽车", 0.6, 10, 5, 2, 3, 1.5, 1.05, 0.6, "((0.6*10(1+5%)+2*3+1.5)*1.05)*0.6"},
        {"汽车", 0, 0, 0, 0, 0, 0, 1, 1, ""},
        {"汽车", 0.6, 10, 0, 0, 0, 0, 0, 1, "0.6*10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(B::FreightFormula(QString::fromUtf8(c.tool), QStringLiteral("0.5*12"), c.rate, c.dist, c.inc, c.load,
                                    c.times, c.other, c.factor, c.weight),
                  QString::fromUtf8(c.formula));

    res(2, 2, QStringLiteral("CL"), QStringLiteral("2"), QStringLiteral("水泥"), 320, 5,
        QStringLiteral("计算='Y',原价=300,单位毛重=1.05,单位运费=10"));
    // No gross weight is given here, unlike for the cement, where the factor 1.05 turns a freight
    // of 10 into 10.5. A missing factor must not reduce the freight to 0.
    res(3, 3, QStringLiteral("CL"), QStringLiteral("3"), QStringLiteral("砂"), 60, 5, QStringLiteral("计算='Y',原价=50,单位运费=8"));
    // Two legs with weights 0.6 and 0.4. The second is own transport with a formula of its own,
    // which is taken over as "3+4" without the weight.
    conn.exec(QStringLiteral("insert into 材料运杂费计算表(project_code,DE_NO,XIAO_CODE,ID,起迄地点,运输工具,单位运价,运距,权重,计算公式) "
                             "values(1,2,2,1,'甲''地','汽车',0.5,10,0.6,''),(1,2,2,2,'乙地','自办运输',0,0,0.4,'3+4')"));
    // The legs of one material are merged into one row, places and transport joined by line breaks
    // and formulas by '+'. The last figure is the original price and freight together, 300 + 10.5.
    B::Create表09材料预算单价计算表(conn);
    EXPECT_EQ(one(QStringLiteral("select 序号||'|'||起讫地点||'|'||运杂费构成说明||'|'||运输方式比重运距||'|'||单位运费||'|'||原价运费合计 "
                                 "from 表09材料预算单价计算表 where 代号='2'")),
              QStringLiteral("1|甲'地\r\n乙地|((0.5*10)*1.05)*0.6+3+4|汽车/0.6/10\r\n自办运输/0.4|10.5|310.5"));
    // An empty gross-weight factor keeps the freight.
    EXPECT_EQ(one(QStringLiteral("select 单位运费 from 表09材料预算单价计算表 where 代号='3'")), QStringLiteral("8"));
}

TEST_F(EstimateTest, Table5_5And5_51PerUnitAndQuantityZero)
{
    res(1, 1, QStringLiteral("RG"), QStringLiteral("1"), QStringLiteral("人工"), 100, 1);
    res(2, 2, QStringLiteral("CL"), QStringLiteral("2"), QStringLiteral("水泥"), 300, 1);
    q(8, 1, QStringLiteral("1-1"), 10, 1, 100);
    ln(8, 1, 1, 1, 1, QStringLiteral("RG"), 2, 100);
    ln(8, 1, 2, 2, 2, QStringLiteral("CL"), 1, 300);
    q(3, 1, QStringLiteral("1-2"), 2, 1, 10);
    ln(3, 1, 1, 1, 1, QStringLiteral("RG"), 1, 100);
    // Quantity 0 with a profit of 4, for the branch of the per-unit table that cannot divide.
    conn.exec(QStringLiteral("update 项目清单表 set 工程量=0,利润=4 where item_code=3"));
    // Amounts for the whole bill: 10 quota units with 2 of labour each are 20, at 100 that is
    // 2000.
    B::Create表5_5工程量清单单价分析表(conn);
    EXPECT_EQ(one(QStringLiteral("select 人工数量||'/'||人工金额||'/'||主材费||'/'||辅材费||'/'||材料费 from 表5_5工程量清单单价分析表 "
                                 "where ITEM_CODE=8 and Ftype='清单'")),
              QStringLiteral("20.0/2000.0/3000.0/3000.0/6000.0"));
    // The same figures per unit of the bill: labour 20/100 = 0.2 and profit 8/100 = 0.08, while
    // the price of 100 is not divided.
    B::Create表5_51工程量清单单价分析表(conn);
    EXPECT_EQ(one(QStringLiteral("select 人工数量||'/'||人工单价||'/'||利润 from 表5_51工程量清单单价分析表 where ITEM_CODE=8 and Ftype='清单'")),
              QStringLiteral("0.2/100.0/0.08"));
    // With quantity 0 the amounts for the whole bill are shown: 2 units x 1 labour, and the profit
    // of 4.
    EXPECT_EQ(one(QStringLiteral("select 人工数量||'/'||利润 from 表5_51工程量清单单价分析表 where ITEM_CODE=3")),
              QStringLiteral("2.0/4.0"));
    // Material rows carry the bill's digits, an A and their own number, so they sort directly
    // behind their bill.
    EXPECT_EQ(one(QStringLiteral("select 主材消耗||'/'||ORDER_ID from 表5_51工程量清单单价分析表 where Ftype='材料'")),
              QStringLiteral("0.1/00000008A0001"));
}

TEST_F(EstimateTest, Table8_1CodeColumnsAndDepth)
{
    q(8, 1, QStringLiteral("1-1"), 10, 1, 100);
    // A chain of 16 bills under bill 8, one level deeper each, so the walk has to go well beyond
    // the levels that have a column of their own.
    for (int i = 0; i < 16; ++i)
        bill(500 + i, i == 0 ? 8 : 499 + i, 4 + i, 8, QStringLiteral("d%1").arg(i), QStringLiteral("深"), 1, 1);
    conn.exec(QStringLiteral("update 项目清单表 set 编号='100' where item_code=2"));
    // A bill's code goes into the column of its level, and each count is the number of direct
    // children: 2 for bill 4, and 1 for bill 8, which has just the chain's first bill below it.
    B::Create表8_1建筑安装工程计算数据表(conn);
    // Rows under the top row: the code in all four columns.
    EXPECT_EQ(one(QStringLiteral("select 项的代号||'|'||目的代号||'|'||节的代号||'|'||细目代号||'|'||本项目数 from "
                                 "表8_1建筑安装工程计算数据表 where ITEM_CODE=2")),
              QStringLiteral("100|100|100|100|2"));
    EXPECT_EQ(one(QStringLiteral("select 项的代号||'|'||目的代号||'|'||细目代号||'|'||本目节数 from 表8_1建筑安装工程计算数据表 "
                                 "where ITEM_CODE=4")),
              QStringLiteral("|102||2"));
    // In the middle of the chain: the code still goes to the last column, and the one child is
    // bill 511.
    EXPECT_EQ(one(QStringLiteral("select 细目代号||'|'||本节细目数 from 表8_1建筑安装工程计算数据表 where ITEM_CODE=510")),
              QStringLiteral("d10|1"));
    EXPECT_EQ(one(QStringLiteral("select 项的代号||'|'||目的代号||'|'||细目代号||'|'||本目节数 from 表8_1建筑安装工程计算数据表 "
                                 "where ITEM_CODE=8")),
              QStringLiteral("|203-1||1"));
    // All 16 levels arrive, none cut off and none listed twice.
    EXPECT_EQ(num(QStringLiteral("select count(*) from 表8_1建筑安装工程计算数据表 where ITEM_CODE>=500")), 16);
    // Quota rows have no item code. They are tied to their bill by the sort key alone, which here
    // uses a small a between the two numbers.
    EXPECT_EQ(one(QStringLiteral("select ifnull(ITEM_CODE,'')||'|'||ORDER_ID||'|'||定额代号 from 表8_1建筑安装工程计算数据表 "
                                 "where 定额代号 is not null")),
              QStringLiteral("|00000008a0001|1-1"));
}

TEST_F(EstimateTest, MachineTableAndQuotaAnalysis)
{
    res(318, 1, QStringLiteral("JX"), QStringLiteral("1001"), QStringLiteral("推土机"), 500, 3);
    res(1, 1, QStringLiteral("RG"), QStringLiteral("1"), QStringLiteral("人工"), 100, 1);
    res(5, 5, QStringLiteral("CL"), QStringLiteral("5"), QStringLiteral("柴油"), 7.5, 3, QStringLiteral("材料类别='柴油',单位='kg'"));
    res(6, 6, QStringLiteral("JSX"), QStringLiteral("6"), QStringLiteral("折旧费"), 1, 0);
    // One part of each kind: diesel 40 x 7.5 = 300, labour 2 x 100 = 200, and depreciation as a
    // plain amount of 120.
    conn.exec(QStringLiteral("insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,数量,合价) "
                             "values(1,318,1,5,5,'CL',40,300),(1,318,1,1,1,'RG',2,200),(1,318,1,6,6,'JSX',120,120)"));
    B::Create表A11机械计算表(conn);
    // Each part ends up in the columns of its own kind on the machine's single row. A fuel that
    // the machine does not use shows 0.0, not a blank.
    EXPECT_EQ(one(QStringLiteral("select 折旧费||'/'||机械工||'/'||机械工单价||'/'||柴油||'/'||柴油单价||'/'||柴油合计||'/'||汽油 "
                                 "from A11机械计算表")),
              QStringLiteral("120.0/2.0/100.0/40.0/7.5/300.0/0.0"));

    // The basic direct cost is the sum of the unit prices, 3 + 4 = 7, while the profit of 20 is an
    // amount and is divided by the quantity of 10.
    q(8, 1, QStringLiteral("1-1"), 10, 1, 100, QStringLiteral("人工单价=3,材料单价=4,利润=20"));
    // Quantity 0 keeps this quota out of the main table, where its values per unit would need a
    // division by 0.
    q(8, 2, QStringLiteral("1-2"), 0, 1, 0);
    ln(8, 1, 1, 1, 1, QStringLiteral("RG"), 2, 100);
    ln(8, 2, 1, 318, 1, QStringLiteral("JX"), 1, 500);
    B::Create单价分析表(conn);
    EXPECT_EQ(joined(QStringLiteral("select ID||':'||基本直接工程费||':'||利润 from 单价分析表主表")), QStringLiteral("1:7.0:2.0"));
    EXPECT_EQ(num(QStringLiteral("select count(*) from 单价分析表人工")), 1);
    // The resource tables are not filtered by quantity: the machine line of the second quota is
    // there although its main row is not.
    EXPECT_EQ(num(QStringLiteral("select count(*) from 单价分析表机械 where ID=2")), 1);
}

TEST_F(EstimateTest, EveryBuilderRunsOnAnEmptyProjectAndEveryDispatchRowHasOne)
{
    clearTree();
    // Goes through the real dispatch table, so a builder added there later is run on an empty
    // project without a change to this test.
    for (const TDispatchRow& r : TReportPrepare::DispatchTable()) {
        SCOPED_TRACE(r.flag.toStdString());
        // Builder and name are either both set or both missing; a row with just one of them is a
        // mistake in the table.
        EXPECT_EQ(r.builder == nullptr, r.builderName.isEmpty());
        if (r.builder) {
            EXPECT_NO_THROW(r.builder(conn, QStringLiteral("概算")));
        }
    }
    // The forms that need a row to print have their placeholder even now, while table 08-2 stays
    // empty.
    EXPECT_EQ(num(QStringLiteral("select count(*) from 补充定额表M")), 1);
    EXPECT_EQ(num(QStringLiteral("select count(*) from 标表5主要工料机用量分析表M")), 1);
    EXPECT_EQ(num(QStringLiteral("select count(*) from 表8_2定额")), 0);
    EXPECT_TRUE(messages().shown.empty());
}

TEST_F(EstimateTest, ParentCyclesEndTheWalks)
{
    // Bills 200 and 201 are each other's parent, so a walk upwards from either never meets a top
    // bill and needs its own way to stop.
    bill(200, 201, 3, 20, QStringLiteral("环'A"), QStringLiteral("环A"), 1, 1);
    bill(201, 200, 3, 21, QStringLiteral("环B"), QStringLiteral("环B"), 1, 1);
    conn.exec(QStringLiteral("insert into 清单设备表(project_code,ITEM_CODE,ID,ORDER_ID,名称,数量,合价) values(1,201,1,'1','环设备',1,5)"));
    B::Create表05设备工器具购置表含分部(conn);
    // The equipment hangs on bill 201. Going up, it reaches 200 once and adds 5 there; a second
    // round would double it.
    EXPECT_EQ(num(QStringLiteral("select 总价 from 表05设备工器具购置表含分部 where ITEM_CODE=200")), 5);
    B::Create表8_1建筑安装工程计算数据表(conn);
    // Nothing is checked on these two tables; it is enough that the builders return.
    B::Create表03建筑安装工程费计算表(conn, QStringLiteral("2009清单范本"));
    B::Create表04_1综合费计算表(conn);
    // Neither bill can be reached from the top of the tree, so both are absent from the table.
    EXPECT_EQ(num(QStringLiteral("select count(*) from 表8_1建筑安装工程计算数据表 where ITEM_CODE in (200,201)")), 0);
}
