// The tender report builders and the project attributes sheet, on the small tender project.

#include "create_biangui_report.h"
#include "create_stardand_report.h"
#include "tender_fixture.h"

using B = TcreateStardandReport;

TEST_F(TenderTest, TempTableHoldsEveryDescendantAtAnyDepthButNotTheRowItself)
{
    // The row passed in is the root of the walk: starting at 1 gives rows 2 to 11, and 1 itself
    // stays out.
    B::SetTEMP工程量清单表D(conn, QStringLiteral("1"));
    EXPECT_EQ(rows(QStringLiteral("select ITEM_CODE from TEMP工程量清单表D order by ORDER_ID")).join(QLatin1Char(',')),
              QStringLiteral("2,3,4,5,6,7,8,9,10,11"));
    // The apostrophe in this name would end an SQL string literal if it were spliced into a
    // statement raw, so it has to come through as stored.
    EXPECT_EQ(one(QStringLiteral("select 子目名称 from TEMP工程量清单表D where ITEM_CODE=4")), QStringLiteral("桥'A 临时工程"));

    // A chain 20 levels deep below row 6 is taken whole (no cut-off after 13 levels).
    for (int i = 0; i < 20; ++i)
        bill(100 + i, i == 0 ? 6 : 99 + i, 5 + i, 6, QStringLiteral("d%1").arg(i), QStringLiteral("深%1").arg(i), 1, 1);
    // Row 100 hangs below 6 and each later row below the one before it, up to 119. A count of
    // exactly 20 also shows that the ten rows of the first call were replaced, not added to.
    B::SetTEMP工程量清单表D(conn, QStringLiteral("6"));
    EXPECT_EQ(num(QStringLiteral("select count(*) from TEMP工程量清单表D")), 20);

    // A parent cycle ends the walk.
    bill(200, 201, 3, 20, {}, QStringLiteral("环A"), 1, 1);
    bill(201, 200, 3, 21, {}, QStringLiteral("环B"), 1, 1);
    // 200 and 201 are each other's parent. The walk from 200 finds 201, whose child is 200 again;
    // it must stop there, list 201 once and still leave out its starting row.
    B::SetTEMP工程量清单表D(conn, QStringLiteral("200"));
    EXPECT_EQ(rows(QStringLiteral("select ITEM_CODE from TEMP工程量清单表D")), QStringList{QStringLiteral("201")});

    // A null code means no root: the table ends up empty, including the one row left by the
    // previous call, and nothing is thrown.
    B::SetTEMP工程量清单表D(conn, QString());
    EXPECT_EQ(num(QStringLiteral("select count(*) from TEMP工程量清单表D")), 0);
}

TEST_F(TenderTest, GroupedTableRollsMachineCostsUpFromChildrenAndListsQuotasAfterTheirBill)
{
    // A quota of bill 4 (which has children): its own sums are replaced by its children's.
    quota(4, 1, 1, 100, 1);
    B::Create公共_分组与清单(conn);
    // Bills and quotas share one table. 清单类别 tells them apart, and a bill's own line has ID -1
    // while a quota line has the quota's ID, so the queries below need both ITEM_CODE and ID to
    // hit a single row.
    EXPECT_EQ(num(QStringLiteral("select count(*) from 公共_分组与清单 where 清单类别='清'")), 12);
    EXPECT_EQ(num(QStringLiteral("select count(*) from 公共_分组与清单 where 清单类别='定'")), 4);
    // Bill 3: 2 units x 0.5 shifts x 2 = 2; bill 8: 10x1x2 + 1x2x2 = 24.
    EXPECT_EQ(num(QStringLiteral("select 机上_不变费 from 公共_分组与清单 where ITEM_CODE=3 and ID=-1")), 2);
    EXPECT_EQ(num(QStringLiteral("select 机上_不变费 from 公共_分组与清单 where ITEM_CODE=8 and ID=-1")), 24);
    EXPECT_EQ(num(QStringLiteral("select 机上_养路费 from 公共_分组与清单 where ITEM_CODE=8 and ID=-1")), 60);
    // The quota put on bill 4 above must not show here: the children have no such cost, so the
    // rolled-up sum is 0.
    EXPECT_EQ(num(QStringLiteral("select 机上_不变费 from 公共_分组与清单 where ITEM_CODE=4 and ID=-1")), 0);
    EXPECT_EQ(num(QStringLiteral("select 机上_不变费 from 公共_分组与清单 where ITEM_CODE=2 and ID=-1")), 2);
    // Costs climb through every level: 2 from chapter row 2 plus 24 from bill 8 in the other
    // chapter make 26.
    EXPECT_EQ(num(QStringLiteral("select 机上_不变费 from 公共_分组与清单 where ITEM_CODE=1 and ID=-1")), 26);
    // Quota rows: their own sums, sorted right after the bill.
    EXPECT_EQ(num(QStringLiteral("select 机上_机械工 from 公共_分组与清单 where ITEM_CODE=8 and ID=2")), 6);
    // A quota's key starts with its bill's key, so the prefix search returns the bill together
    // with its quotas.
    EXPECT_EQ(rows(QStringLiteral("select ITEM_CODE||'.'||ID from 公共_分组与清单 where ORDER_ID like '00000008%' "
                                  "order by ORDER_ID")),
              (QStringList{QStringLiteral("8.-1"), QStringLiteral("8.1"), QStringLiteral("8.2")}));
    // The key is the bill's 00000008, the letter b and a four-digit number. The bare bill key is a
    // prefix of it and therefore sorts first.
    EXPECT_EQ(one(QStringLiteral("select ORDER_ID from 公共_分组与清单 where ITEM_CODE=8 and ID=2")),
              QStringLiteral("00000008b0002"));
    EXPECT_EQ(num(QStringLiteral("select 人工费 from 公共_分组与清单 where ITEM_CODE=8 and ID=-1")), 80);
}

TEST_F(TenderTest, BidSummaryListsChaptersThenSummaryRowsNumberedOn)
{
    B::Create标表1投标报价汇总表(conn);
    // Numbering runs on from the chapters into the summary rows, which have an empty 章次. The two
    // chapters, 600 and 400, give the 1000 of the totals.
    EXPECT_EQ(rows(QStringLiteral("select 序号,章次,科目名称,金额 from 标表1投标报价汇总表 order by ID")),
              (QStringList{QStringLiteral("1|100|总则|600"), QStringLiteral("2|200|路基|400"),
                           QStringLiteral("3||计日工合计|0"), QStringLiteral("4||投标报价|1000"),
                           QStringLiteral("5||第100章至第700章清单合计|1000")}));
    // The chapters are found by their names wherever the top row stands; a bill without any
    // says so in the first line, then lists its top-level rows.
    conn.exec(QStringLiteral("update 项目清单表 set order_id='00000099' where item_code=1"));
    B::Create标表1投标报价汇总表(conn);
    EXPECT_EQ(one(QStringLiteral("select group_concat(章次) from 标表1投标报价汇总表 where 章次<>''")), QStringLiteral("100,200"));
    // The pattern needs a space after 章, so 第100章 总则 loses its first five characters while
    // 第100章至第700章清单合计 keeps its name and still does not count as a chapter.
    conn.exec(QStringLiteral("update 项目清单表 set 名称=substr(名称,6) where 名称 like '第%章 %'"));
    B::Create标表1投标报价汇总表(conn);
    // The notice line has neither number nor amount; ifnull turns the null into an empty string so
    // that the row can be compared. Numbering starts at 1 on the line after it.
    EXPECT_EQ(rows(QStringLiteral("select 序号,科目名称,ifnull(金额,'') from 标表1投标报价汇总表 order by ID")),
              (QStringList{QStringLiteral("|") + B::NoChapterText() + QStringLiteral("|"),
                           QStringLiteral("1|第100章至第700章清单合计|1000"), QStringLiteral("2|投标报价|1000")}));
}

TEST_F(TenderTest, ProvisionalSumsTakeLeavesOnlyWithChapterAndItemPrefix)
{
    // Bill 5 already has its category from the fixture. Marking 4 adds a row with children and
    // marking 8 adds a leaf in the other chapter.
    conn.exec(QStringLiteral("update 项目清单表 set 暂定类别='材料' where item_code in (4,8)"));
    B::Create标表1_1专项暂定表(conn);
    // Row 4 has children and is left out; 5's prefix climbs 4 (102) and 2 (chapter 100).
    EXPECT_EQ(rows(QStringLiteral("select ITEM_CODE,暂定类别,章节,细目号 from 标表1_1专项暂定表 order by ID")),
              (QStringList{QStringLiteral("5|专业工程|100|102-1"), QStringLiteral("8|材料|200|203-1")}));
}

TEST_F(TenderTest, ChapterClimbStopsOnAParentCycle)
{
    bill(30, 31, 3, 30, QStringLiteral("a"), QStringLiteral("环A"), 1, 1);
    bill(31, 30, 3, 31, QStringLiteral("b"), QStringLiteral("环B"), 1, 1);
    // The pair is the chapter number and the full item number. No ancestor of 30 names a chapter,
    // so the first part stays empty once the climb comes back round to 30.
    const auto r = B::GetzjAndXmbh(conn, QStringLiteral("30"));
    EXPECT_EQ(r.first, QString());
    EXPECT_EQ(r.second, QStringLiteral("a"));
    bill(32, 31, 4, 32, QStringLiteral("-x"), QStringLiteral("环C"), 1, 1);
    // Only a number with a leading dash takes its parent's number in front: -x below b becomes
    // b-x, while a above stayed as it was.
    EXPECT_EQ(B::GetzjAndXmbh(conn, QStringLiteral("32")).second, QStringLiteral("b-x"));
    EXPECT_EQ(B::GetzjAndXmbh(conn, QStringLiteral("5")), std::make_pair(QStringLiteral("100"), QStringLiteral("102-1")));
    EXPECT_EQ(B::GetZJ_code(QStringLiteral("第200章 路基")), QStringLiteral("200"));
    // The first run of digits counts and later ones are ignored, so A12b34 gives 12; a name
    // without digits gives an empty string.
    EXPECT_EQ(B::GetZJ_code(QStringLiteral("A12b34")), QStringLiteral("12"));
    EXPECT_EQ(B::GetZJ_code(QStringLiteral("路基")), QString());
}

TEST_F(TenderTest, BillOfQuantitiesByChapterWithEquipmentPriceAndCosts)
{
    conn.exec(QStringLiteral("insert into 清单设备表(project_code,ITEM_CODE,ID,ORDER_ID,名称,数量,合价) values(1,4,1,'0001','箱',1,90)"));
    // The grouped table holds the labour cost per bill that the next table also shows, so it is
    // filled first.
    B::Create公共_分组与清单(conn);
    B::Create标表2_工程量清单表M(conn);
    EXPECT_EQ(rows(QStringLiteral("select ITEM_CODE,名称1,合价,人工费 from 标表2_工程量清单表M order by ORDER_ID")),
              (QStringList{QStringLiteral("2|第100章|600|20"), QStringLiteral("7|第200章|400|70"),
                           QStringLiteral("9|计日工合计|0|90")}));
    // The detail rows of a chapter include deeper levels: 5 is a child of 4, yet it is listed
    // under chapter row 2.
    EXPECT_EQ(rows(QStringLiteral("select ITEM_CODE from 标表2_工程量清单表D where MITEM_CODE=2 order by ORDER_ID"))
                  .join(QLatin1Char(',')),
              QStringLiteral("3,4,5,6"));
    // 600 of equipment over 4 units; a bill of quantity 0 gets 0.
    EXPECT_EQ(num(QStringLiteral("select 其中设备单价 from 标表2_工程量清单表D where ITEM_CODE=6")), 150);
    // Bill 4 has 90 of equipment from the insert above but a quantity of 0, so the unit price must
    // come out as 0 instead of a division by zero.
    EXPECT_EQ(num(QStringLiteral("select 其中设备单价 from 标表2_工程量清单表D where ITEM_CODE=4")), 0);
    EXPECT_EQ(num(QStringLiteral("select 利润 from 标表2_工程量清单表D where ITEM_CODE=5")), 5);

    // Several road sections: the children of the rows two levels down, named with their section.
    conn.exec(QStringLiteral("update 报表设置 set 多路段='Y'"));
    // The setting is read when the table is built, so it takes a second build to switch the master
    // rows from chapters to road sections.
    B::Create标表2_工程量清单表M(conn);
    EXPECT_EQ(rows(QStringLiteral("select ITEM_CODE,名称,名称1 from 标表2_工程量清单表M order by ORDER_ID")),
              (QStringList{QStringLiteral("5|便道第100章 总则|便道第100章"),
                           QStringLiteral("6|便桥第100章 总则|便桥第100章")}));
}

TEST_F(TenderTest, DayWorkScheduleMarksTheDirectChildrenToTotal)
{
    B::Create标表3_计日工表(conn);
    // Master and detail rows carry the same 代号.
    EXPECT_EQ(rows(QStringLiteral("select ITEM_CODE,代号 from 标表3_计日工表M")), QStringList{QStringLiteral("9|JRGRG")});
    EXPECT_EQ(rows(QStringLiteral("select ITEM_CODE,编号,工程量,代号,TOSUM from 标表3_计日工表D order by ORDER_ID")),
              (QStringList{QStringLiteral("10|901|10|JRGRG|Y"), QStringLiteral("11|902|5|JRGRG|Y")}));
}

TEST_F(TenderTest, ProjectAttributesComeFromParametersAndHeader)
{
    TCreateBianguiReport::Create附表03文件属性表(conn);
    // The second call must replace the row of the first. A builder that appended would give two
    // rows and fail the comparison with a one-row list.
    TCreateBianguiReport::Create附表03文件属性表(conn);
    EXPECT_EQ(rows(QStringLiteral("select ID,项目名称,标段名称,X编制范围,X编制,X编制人证号,X复核,X复核人证号,工程所在地,"
                                  "计划利润率,编制单位 from 项目属性表")),
              QStringList{QStringLiteral("1|桥'A 公路|A1合同段|K0+000~K9+000|张三|Z001|李四|L002|江西|7|某设计院")});
}

TEST_F(TenderTest, AFailingBuilderLeavesItsTableAsItWasAndReportsTheError)
{
    B::Create标表1投标报价汇总表(conn);
    // Renaming the source table makes the next build fail on a missing table, while the five rows
    // of the first build are already in place.
    conn.exec(QStringLiteral("alter table 项目清单表 rename to 项目清单表_x"));
    EXPECT_THROW(B::Create标表1投标报价汇总表(conn), db::Error);
    // Five rows are left, so whatever the failed build had cleared or written was undone.
    EXPECT_EQ(num(QStringLiteral("select count(*) from 标表1投标报价汇总表")), 5);
    // A transaction left open would swallow the caller's later statements and keep them
    // uncommitted.
    EXPECT_FALSE(conn.inTransaction());
}
