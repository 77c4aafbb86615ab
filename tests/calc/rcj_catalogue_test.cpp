// The base-price page's operations without widgets: kind lists and their used-only filter,
// where-used trees, new codes, deletes with their use checks, composition edits, the material
// build-up lines, copied freight lines and the road fee.
#include "copy_freight.h"
#include "price_fixture.h"
#include "rcj_kinds.h"
#include "road_fee.h"
#include "tree_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Runs the catalogue operations on in-memory lists instead of widgets and checks both the list and
// the database behind it. A test seeds rows, fills a TTreeList through an AddTree or similar call,
// changes node texts, focus or selection as a user would, and then calls the save or delete
// operation. Those operations work on the focused or selected rows, so a list has to be filled
// before it is edited or deleted from. Questions and refusals go to the recorded messages, where
// answer() sets the reply to a coming question.
class RcjCatalogueTest : public PriceTest {
protected:
    void SetUp() override
    {
        PriceTest::SetUp();
        TCreateProDataBase::CreateReporttable(pro);  // 材料去向清单, as an opened project has it
    }
    std::unique_ptr<TTreeList> list(const QString& kind) { return TRcjKinds::MakeKindList(kind); }
    // Texts come in row order, so comparing the result with a list also checks the sorting.
    QStringList column(TTreeList& l, const QString& c)
    {
        QStringList out;
        for (TTreeNode* n : l.rows())
            out << n->text(c);
        return out;
    }
    // Gives the first matching row, or nullptr when no row has that text. The node belongs to the
    // list and must not be used after the list is refilled.
    TTreeNode* find(TTreeList& l, const QString& col, const QString& value)
    {
        for (TTreeNode* n : l.rows())
            if (n->text(col) == value)
                return n;
        return nullptr;
    }
    int count(const QString& sql, const QVariantList& p = {}) { return pro.scalar(sql, p).toInt(); }
};

// ---------------------------------------------------------------------------------------------
// Lists

TEST_F(RcjCatalogueTest, UsedOnlyListsCountCompositionsOfUnusedMachinesButNotUnusedMachines)
{
    res("CL", 1, 10, "柴油", "kg", 5);
    res("CL", 1, 11, "闲置材料", "t", 1);
    res("CL", 1, 12, "砂", "m3", 50);
    res("CL", 1, 13, "水泥", "t", 400);
    res("JX", 1, 20, "未用机械", "台班", 0);
    res("JX", 1, 21, "用到的机械", "台班", 0);
    res("HNT", -1, 30, "未用混凝土", "m3", 0);
    // Diesel is used by machine 20 alone, and no quota uses that machine. The used-only material
    // list still has to show it, and likewise cement through mix 30, while 闲置材料 drops out because
    // neither a quota line nor a composition names it.
    pro.exec("insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,数量) "
             "values(1,1,20,1,10,'CL',3)");
    pro.exec("insert into 混凝土组成(project_code,JP_NO,CL_DE_NO,CL_XIAO_CODE,数量) values(1,30,1,13,0.3)");
    bill(1, 1);
    quota(1, 1, 1);
    line(1, 1, 1, "CL", 1, 12, 1);
    line(1, 1, 2, "JX", 1, 21, 1);

    auto cl = list("CL");
    TMainRCj::AddTreeCL(pro, "1", "", *cl, true);
    EXPECT_EQ(column(*cl, "编号"), QStringList({"10", "12", "13"}));
    ASSERT_TRUE(cl->focused());
    // A fill replaces the earlier rows: four materials are expected here, not seven.
    TMainRCj::AddTreeCL(pro, "1", "", *cl, false);
    EXPECT_EQ(cl->count(), 4);

    auto jx = list("JX");
    TMainRCj::AddTreeJX(pro, "1", *jx, true);
    // Machines need a quota line of their own to count as used, so machine 20 is left out although
    // it has a composition.
    EXPECT_EQ(column(*jx, "编号"), QStringList({"21"}));
    TMainRCj::AddTreeJX(pro, "1", *jx, false);
    EXPECT_EQ(jx->count(), 2);

    auto hnt = list("HNT");
    TMainRCj::AddTreeHNT(pro, "1", *hnt, true);
    EXPECT_EQ(hnt->count(), 0);
    // With no rows there is nothing to focus, so callers have to expect a null focused row.
    EXPECT_FALSE(hnt->focused());
}

TEST_F(RcjCatalogueTest, SearchTextIsBoundIntoThePattern)
{
    res("CL", 1, 1, "桥'A钢筋", "t", 1);
    res("CL", 1, 2, "100%纯砂", "m3", 1);
    res("CL", 1, 3, "1000纯砂", "m3", 1);
    auto cl = list("CL");
    // The quote would end a string literal if the text were pasted into the statement. The match
    // is on part of the name: 桥'A finds 桥'A钢筋.
    TMainRCj::AddTreeCL(pro, "1", "桥'A", *cl, false);
    EXPECT_EQ(column(*cl, "名称"), QStringList({"桥'A钢筋"}));
    // % in the text is a wildcard of LIKE, as the search always was; the text never breaks the query
    TMainRCj::AddTreeCL(pro, "1", "' or 1=1 --", *cl, false);
    EXPECT_EQ(cl->count(), 0);
    EXPECT_TRUE(messages().shown.empty());
}

TEST_F(RcjCatalogueTest, CompositionListsOmitLinesWhoseComponentIsMissing)
{
    res("JX", 1, 5, "拌和机", "台班", 0);
    res("RG", 1, 1, "人工", "工日", 100);
    // The second line names material 99, which has no catalogue row. It stays in the table but is
    // not listed, so the list can be shorter than the stored composition.
    pro.exec("insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,数量,单位) "
             "values(1,1,5,1,1,'RG',2,'工日'),(1,1,5,1,99,'CL',3,'kg')");
    auto items = TRcjKinds::MakeList("TreeJxitem", TRcjKinds::JxitemColumns());
    TMainRCj::AddTreeJxitem(pro, "1", "1", "5", *items);
    ASSERT_EQ(items->count(), 1);
    EXPECT_EQ(items->first()->text("名称"), "人工");
    EXPECT_EQ(items->first()->text("数量"), "2");
    // Unlike the kind lists, a filled composition list has no focused row; a test has to set one
    // before saving a line.
    EXPECT_FALSE(items->focused());
}

// ---------------------------------------------------------------------------------------------
// Where-used

TEST_F(RcjCatalogueTest, WhereUsedShowsAncestorsQuotasUnderBillsAndGroups)
{
    res("CL", 1, 2, "水泥", "t", 400);
    res("RG", 1, 1, "人工", "工日", 100);
    res("JX", 1, 5, "拌和机", "台班", 0);
    res("HNT", -1, 7, "C30", "m3", 0);
    pro.exec("insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,数量) "
             "values(1,1,5,1,2,'CL',1),(1,1,5,1,1,'RG',1)");
    pro.exec("insert into 混凝土组成(project_code,JP_NO,CL_DE_NO,CL_XIAO_CODE,数量) values(1,7,1,2,0.3)");
    // 1 > 2 > 3 (three levels); 4 unrelated; the quota of 9 has no bill row
    bill(1, 1);
    bill(2, 1, {}, 1);
    bill(3, 1, {}, 2);
    bill(4, 1);
    pro.exec("update 项目清单表 set LEVE=2 where item_code=2");
    pro.exec("update 项目清单表 set LEVE=3 where item_code=3");
    quota(3, 1, 1);
    // This quota has no bill to hang under, so it must show up at the top level rather than be
    // lost.
    quota(9, 1, 1);
    pro.exec("update 清单定额表 set 定额编号='1-1-1',定额名称='挖土' where item_code=3");
    line(3, 1, 1, "CL", 1, 2, 1);
    line(9, 1, 1, "CL", 1, 2, 1);

    auto qx = TRcjKinds::MakeList("TreeQX", TRcjKinds::QXColumns());
    TMainRCj::AddRcjQx(pro, *qx, "1", "1", "2", "CL");
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join("\n").toStdString();
    // top level: bill 1, the orphan quota, the 机械 group, the 混凝土 group
    ASSERT_EQ(qx->topCount(), 4);
    TTreeNode* b1 = qx->top(0);
    EXPECT_EQ(b1->text("类别"), "清单");
    EXPECT_EQ(b1->text("ITEM_CODE"), "1");
    ASSERT_EQ(b1->childCount(), 1);
    // Bill 2 has no quota with the material and is shown just to lead from bill 1 to bill 3. Bill
    // 4 leads to no use and does not appear.
    TTreeNode* b3 = b1->child(0)->child(0);
    EXPECT_EQ(b3->text("ITEM_CODE"), "3");
    ASSERT_EQ(b3->childCount(), 1);
    EXPECT_EQ(b3->child(0)->text("类别"), "定额");
    EXPECT_EQ(b3->child(0)->text("编号"), "1-1-1");
    EXPECT_EQ(b3->child(0)->text("ID"), "1");
    EXPECT_EQ(qx->top(1)->text("类别"), "定额");
    // Group rows carry a 类别 ending in 1, which tells 机械1 and 混凝土1 apart from the machines and
    // mixes listed below them.
    EXPECT_EQ(qx->top(2)->text("类别"), "机械1");
    EXPECT_EQ(qx->top(2)->text("名称"), "机械");
    EXPECT_EQ(qx->top(2)->child(0)->text("XIAO_CODE"), "5");
    EXPECT_EQ(qx->top(3)->text("类别"), "混凝土1");
    EXPECT_EQ(qx->top(3)->child(0)->text("类别"), "混凝土");
    EXPECT_EQ(qx->top(3)->child(0)->text("XIAO_CODE"), "7");
    EXPECT_TRUE(b1->expanded());
    EXPECT_EQ(qx->focused(), b1);
    // Three rows match the three bills in the tree; bill 4 and the missing bill 9 add none.
    EXPECT_EQ(count("select count(*) from 材料去向清单"), 3);

    // labour in a machine: the machine group only
    TMainRCj::AddRcjQx(pro, *qx, "1", "1", "1", "RG");
    ASSERT_EQ(qx->topCount(), 1);
    EXPECT_EQ(qx->top(0)->text("类别"), "机械1");

    // unused: empty tree
    res("CL", 1, 3, "未用", "t", 1);
    TMainRCj::AddRcjQx(pro, *qx, "1", "1", "3", "CL");
    EXPECT_EQ(qx->count(), 0);
    EXPECT_FALSE(qx->focused());
}

// ---------------------------------------------------------------------------------------------
// New rows and edits

TEST_F(RcjCatalogueTest, BlankRowsTakeTheLargestCodeOfAllKindsLabourOnlyItsOwn)
{
    res("RG", 1, 3, "人工", "工日", 100);
    res("CL", 1, 40, "砂", "m3", 50);
    res("JX", 1, 25, "机械", "台班", 0);
    // The largest code in the catalogue is the material's 40, so the new material gets 41. That
    // row is stored at once, which is why the mix in the next call gets 42 and not 41.
    EXPECT_EQ(TMainRCj::AddBlankRcj(pro, "1", "CL"), "41");
    EXPECT_EQ(TMainRCj::AddBlankRcj(pro, "1", "HNT"), "42");
    auto rg = list("RG");
    TMainRCj::AddTreeRGNode(pro, *rg, "1");
    ASSERT_TRUE(rg->focused());
    // Labour counts within its own kind: 3 + 1 = 4, although codes up to 42 exist by now. Codes
    // are therefore not unique across kinds, and a lookup needs the type as well.
    EXPECT_EQ(rg->focused()->text("XIAO_CODE"), "4");
    EXPECT_EQ(rg->focused()->text("DE_NO"), "-1");
    EXPECT_EQ(count("select count(*) from 人材机代码 where xiao_type='RG' and de_no=-1 and xiao_code=4"), 1);
    EXPECT_EQ(count("select count(*) from 人材机代码 where xiao_type='HNT' and de_no=-1 and xiao_code=42"), 1);
}

TEST_F(RcjCatalogueTest, EditedRowsAreBoundAndATypedPriceMustBeANumber)
{
    res("CL", 1, 2, "水泥", "t", 400);
    auto cl = list("CL");
    TMainRCj::AddTreeCL(pro, "1", "", *cl, false);
    TTreeNode* n = cl->first();
    n->setText("名称", "桥'A水泥");
    // An empty price is accepted and stored as 0; text that is not a number, as further down, is
    // refused.
    n->setText("预算价", "");
    EXPECT_TRUE(TMainRCj::SaveTreeCLNode(pro, *cl, n));
    EXPECT_EQ(val("select 名称 from 人材机代码 where xiao_code=2").toString(), "桥'A水泥");
    EXPECT_EQ(num("select 预算价 from 人材机代码 where xiao_code=2"), 0);

    n->setText("预算价", "12x");
    // The name is changed together with the bad price to show that a refused save writes no part
    // of the row. Both cells then go back to the stored values.
    n->setText("名称", "别的");
    EXPECT_FALSE(TMainRCj::SaveTreeCLNode(pro, *cl, n));
    ASSERT_EQ(messages().shown.size(), 1u);
    EXPECT_TRUE(messages().contains("预算价"));
    EXPECT_EQ(val("select 名称 from 人材机代码 where xiao_code=2").toString(), "桥'A水泥");
    EXPECT_EQ(n->text("预算价"), "0");  // the stored values shown again
    EXPECT_EQ(n->text("名称"), "桥'A水泥");

    // a machine's price is never written from its row
    res("JX", 1, 5, "机械", "台班", 77);
    auto jx = list("JX");
    TMainRCj::AddTreeJX(pro, "1", *jx, false);
    // The typed 1 is dropped without a refusal: the save returns true, the new name is stored and
    // the price stays 77.
    jx->first()->setText("预算价", "1");
    jx->first()->setText("名称", "拌和机");
    EXPECT_TRUE(TMainRCj::SaveTreeJXNode(pro, *jx, jx->first()));
    EXPECT_EQ(num("select 预算价 from 人材机代码 where xiao_code=5"), 77);
    EXPECT_EQ(val("select 名称 from 人材机代码 where xiao_code=5").toString(), "拌和机");
}

// ---------------------------------------------------------------------------------------------
// Deletes

TEST_F(RcjCatalogueTest, UseChecksRunInOrderAndNameTheTable)
{
    // The setup statement puts one reference to resource 1/2 into one table, and the refusal must
    // name that table.
    struct Case {
        const char* kind;
        const char* setup;
        const char* table;
    };
    // For the conversion tables the code 2 stands in the old column in some cases and in the new
    // column in others. Being replaced and being the replacement both count as use.
    const Case cases[] = {
        {"CL", "insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE) "
               "values(1,1,9,1,2,'CL')",
         "机械组成"},
        {"CL", "insert into 混凝土组成(project_code,JP_NO,CL_DE_NO,CL_XIAO_CODE) values(1,9,1,2)", "混凝土组成"},
        {"CL", "insert into 清单AM人材机(PROJECT_CODE,ITEM_CODE,ID,HS_NO,DE_NO,OLD_XIAO_CODE,XIAO_TYPE,NEW_XIAO_CODE) "
               "values(1,1,1,'a',1,8,'CL',2)",
         "清单AM人材机"},
        {"CL", "insert into 清单内插AM人材机(PROJECT_CODE,ITEM_CODE,ID,HS_NO,DE_NO,OLD_XIAO_CODE,XIAO_TYPE,NEW_XIAO_CODE) "
               "values(1,1,1,'a',1,2,'CL',8)",
         "清单内插AM人材机"},
        {"CL", "insert into 清单内插AM人材机(PROJECT_CODE,ITEM_CODE,ID,HS_NO,DE_NO,OLD_XIAO_CODE,XIAO_TYPE,NEW_XIAO_CODE) "
               "values(1,1,1,'a',1,8,'CL',2)",
         "清单内插AM人材机"},
        {"CL", "insert into 清单增运内插人材机(PROJECT_CODE,ITEM_CODE,ID,HS_NO,KEY_ID,DE_NO,XIAO_CODE,XIAO_TYPE,OLD_DE_NO,"
               "OLD_XIAO_CODE) values(1,1,1,'a',1,1,8,'CL',1,2)",
         "清单增运内插人材机"},
        {"CL", "insert into 清单定额多选一人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE) "
               "values(1,1,1,1,1,2,'CL')",
         "清单定额多选一人材机"},
        // a mix is never looked for in machines; its quota lines are
        {"HNT", "insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE) "
                "values(1,1,1,1,1,2,'HNT')",
         "清单定额人材机"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        pro.exec("delete from 人材机代码");
        // Emptying the tables on each pass leaves a single reference. A leftover from an earlier
        // case could be found first, and the message would then name the wrong table.
        for (const char* t : {"机械组成", "混凝土组成", "清单AM人材机", "清单内插AM人材机", "清单增运内插人材机",
                              "清单定额人材机", "清单定额多选一人材机"})
            pro.exec(QStringLiteral("delete from ") + QString::fromUtf8(t));
        res(c.kind, 1, 2, "资源", "t", 1);
        pro.exec(QString::fromUtf8(c.setup));
        messages().clear();
        auto l = list(c.kind);
        TMainRCj::AddTreeCL(pro, "1", "", *l, false);
        // The catalogue holds just the mix in this case, so the list has to be filled by the mix's
        // own call to get a row to delete.
        if (QString(c.kind) == "HNT")
            TMainRCj::AddTreeHNT(pro, "1", *l, false);
        ASSERT_TRUE(l->focused());
        const bool deleted = QString(c.kind) == "HNT" ? TMainRCj::DelTreehntNode(pro, *l) : TMainRCj::DelTreeCLNode(pro, *l);
        EXPECT_FALSE(deleted);
        // Comparing the whole list of messages also proves that the refusal comes before any
        // question whether to delete.
        EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("已经被 %1 表使用，不能删除").arg(QString::fromUtf8(c.table))});
        EXPECT_EQ(l->count(), 1);
        EXPECT_EQ(count("select count(*) from 人材机代码"), 1);
    }

    // a machine composition is checked before a mix composition
    pro.exec("insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE) "
             "values(1,1,9,1,2,'HNT')");
    // The quota line from the last case is still there. It is named although a 机械组成 row of type
    // HNT now exists too, because mixes are not searched for in machines.
    EXPECT_EQ(TMainRCj::RcjInUse(pro, "1", "1", "2", "HNT"), "已经被 清单定额人材机 表使用，不能删除");
    // The type is part of the match: JSX 1/2 has the same codes as the mix but is free, and an
    // empty string means not in use.
    EXPECT_EQ(TMainRCj::RcjInUse(pro, "1", "1", "2", "JSX"), QString());
}

TEST_F(RcjCatalogueTest, LabourOfTheMainLibraryIsNeverDeletedOwnLabourIs)
{
    res("RG", 318, 1, "人工", "工日", 100);
    res("RG", -1, 2, "自补人工", "工日", 90);
    auto rg = list("RG");
    TMainRCj::AddTreeRG(pro, "1", *rg, false);
    // The fill has focused the first row, which is labour of library 318. The caller passes the
    // main library's number, and a row from that library is refused without a question.
    EXPECT_FALSE(TMainRCj::DelTreeRGNode(pro, *rg, "318"));
    EXPECT_EQ(messages().texts(), QStringList{"不能删除主定额上的人工"});
    messages().clear();
    rg->setFocused(find(*rg, "XIAO_CODE", "2"));
    // The No is spent on the next question. The second delete gets the default reply, which lets
    // it go through.
    messages().answer(MsgResult::No);
    EXPECT_FALSE(TMainRCj::DelTreeRGNode(pro, *rg, "318"));
    EXPECT_EQ(rg->count(), 2);
    EXPECT_TRUE(TMainRCj::DelTreeRGNode(pro, *rg, "318"));
    EXPECT_EQ(rg->count(), 1);
    EXPECT_EQ(count("select count(*) from 人材机代码 where xiao_type='RG'"), 1);
}

TEST_F(RcjCatalogueTest, DeletingAMachineOrMixTakesItsOwnLinesSoTheNextOfTheCodeStartsEmpty)
{
    res("CL", 1, 2, "水泥", "t", 400, "计算='Y'");
    res("JX", -1, 5, "补充机械", "台班", 0);
    res("HNT", -1, 6, "补充配合比", "m3", 0);
    pro.exec("insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE) "
             "values(1,-1,5,1,2,'CL')");
    pro.exec("insert into 混凝土组成(project_code,JP_NO,CL_DE_NO,CL_XIAO_CODE) values(1,6,1,2)");
    pro.exec("insert into 材料原价计算(project_code,DE_NO,XIAO_CODE,ID) values(1,1,2,1)");
    pro.exec("insert into 材料运杂费计算表(project_code,DE_NO,XIAO_CODE,ID) values(1,1,2,1)");
    auto jx = list("JX");
    // The order of the three deletes matters. Cement is used by both compositions, so it could not
    // be deleted before the machine and the mix have taken their lines with them.
    TMainRCj::AddTreeJX(pro, "1", *jx, false);
    EXPECT_TRUE(TMainRCj::DelTreeJXNode(pro, *jx));
    auto hnt = list("HNT");
    TMainRCj::AddTreeHNT(pro, "1", *hnt, false);
    EXPECT_TRUE(TMainRCj::DelTreehntNode(pro, *hnt));
    EXPECT_EQ(count("select count(*) from 机械组成"), 0);
    EXPECT_EQ(count("select count(*) from 混凝土组成"), 0);
    // the material those lines used is free now, and goes with its build-up lines
    auto cl = list("CL");
    TMainRCj::AddTreeCL(pro, "1", "", *cl, false);
    EXPECT_TRUE(TMainRCj::DelTreeCLNode(pro, *cl));
    EXPECT_EQ(count("select count(*) from 材料原价计算") + count("select count(*) from 材料运杂费计算表"), 0);
    // Three questions and nothing else: the use checks stay silent when they find no use.
    EXPECT_TRUE(messages().texts() == QStringList({"确定删除", "确定删除", "确定删除"}));
}

TEST_F(RcjCatalogueTest, AFailedDeleteChangesNothingAndKeepsTheRow)
{
    res("CL", 1, 2, "水泥", "t", 400);
    pro.exec("insert into 材料原价计算(project_code,DE_NO,XIAO_CODE,ID) values(1,1,2,1)");
    // the last statement of the delete fails: the build-up lines must stay too
    pro.exec("create trigger no_del before delete on 人材机代码 begin select raise(abort,'locked'); end");
    auto cl = list("CL");
    TMainRCj::AddTreeCL(pro, "1", "", *cl, false);
    EXPECT_FALSE(TMainRCj::DelTreeCLNode(pro, *cl));
    EXPECT_EQ(cl->count(), 1);
    // The build-up line is deleted before the catalogue row, so finding it here shows that the
    // failed delete was rolled back as a whole.
    EXPECT_EQ(count("select count(*) from 材料原价计算"), 1);
    EXPECT_TRUE(messages().contains(QStringLiteral("删除失败，未做任何更改："))) << messages().texts().join('|').toStdString();
}

// ---------------------------------------------------------------------------------------------
// Compositions

TEST_F(RcjCatalogueTest, CompositionLinesAddSaveAndDelete)
{
    res("RG", 1, 1, "人工", "工日", 100);
    res("CL", 1, 2, "水泥", "t", 400);
    res("CL", 1, 3, "碎石", "m3", 0, "计算='Y'");
    res("JX", 1, 5, "拌和机", "台班", 0);
    res("HNT", -1, 6, "C30", "m3", 0);
    AryPRCJ picks(2);
    picks[0].DE_NO = "1", picks[0].XIAO_CODE = "2", picks[0].xiao_type = "CL", picks[0].单位 = "kg";
    picks[1] = picks[0];  // picked twice: one line
    // The return value counts the lines really added, here 1 for two equal picks.
    EXPECT_EQ(TMainRCj::AddHNTitemLines(pro, "1", "6", picks), 1);
    picks[1].XIAO_CODE = "3", picks[1].单位 = "m3";
    // The first pick is already in the mix from the call before, so again just one line is added.
    EXPECT_EQ(TMainRCj::AddHNTitemLines(pro, "1", "6", picks), 1);
    AryPRCJ lab(1);
    lab[0].DE_NO = "1", lab[0].XIAO_CODE = "1", lab[0].xiao_type = "RG", lab[0].单位 = "工日";
    EXPECT_EQ(TMainRCj::AddJxitemLines(pro, "1", "1", "5", lab), 1);

    auto hnt = list("HNT");
    TMainRCj::AddTreeHNT(pro, "1", *hnt, false);
    auto items = TRcjKinds::MakeList("TreeHNTitem", TRcjKinds::HNTitemColumns());
    TMainRCj::AddTreeHNTitem(pro, "1", "6", *items);
    ASSERT_EQ(items->count(), 2);
    // a price typed per kg for cement priced per t: stored per t; the line follows
    items->setFocused(find(*items, "CL_XIAO_CODE", "2"));
    // 0.5 per kg is 500 per t in the catalogue, while the line keeps its own unit: 300 × 0.5 =
    // 150.
    items->focused()->setText("单价", "0.5");
    items->focused()->setText("数量", "300");
    EXPECT_TRUE(TMainRCj::TreeHNTitemSaveNode(pro, hnt.get(), *items, "2", "单价"));
    EXPECT_EQ(num("select 预算价 from 人材机代码 where xiao_code=2"), 500);
    EXPECT_EQ(items->focused()->text("单价"), "0.5");
    EXPECT_EQ(items->focused()->text("合价"), "150");
    // a computed material refuses its price; the quantity is still saved
    items->setFocused(find(*items, "CL_XIAO_CODE", "3"));
    items->focused()->setText("单价", "9");
    items->focused()->setText("数量", "0.8");
    // The result is false because of the price, yet the quantity of 0.8 has been stored. A false
    // result from this call therefore does not mean that nothing was written, unlike the save of a
    // catalogue row.
    EXPECT_FALSE(TMainRCj::TreeHNTitemSaveNode(pro, hnt.get(), *items, "2", "单价"));
    EXPECT_TRUE(messages().contains("通过计算来的材料不能直接修改单价"));
    EXPECT_EQ(num("select 数量 from 混凝土组成 where CL_XIAO_CODE=3"), 0.8);
    // a quantity that is not a number is refused and the stored one comes back
    messages().clear();
    items->focused()->setText("数量", "abc");
    EXPECT_FALSE(TMainRCj::TreeHNTitemSaveNode(pro, hnt.get(), *items, "2", "数量"));
    EXPECT_TRUE(messages().contains("数量"));
    EXPECT_EQ(items->focused()->text("数量"), "0.8");

    // machine line: a typed price for labour is stored, the machine row follows
    auto jx = list("JX");
    // The save below also refreshes the focused machine row, so the machine list has to be filled
    // first. With 2 units of labour at 120 the shift price becomes 240.
    TMainRCj::AddTreeJX(pro, "1", *jx, false);
    auto jxi = TRcjKinds::MakeList("TreeJxitem", TRcjKinds::JxitemColumns());
    TMainRCj::AddTreeJxitem(pro, "1", "1", "5", *jxi);
    jxi->setFocused(jxi->first());
    jxi->first()->setText("数量", "2");
    jxi->first()->setText("单价", "120");
    EXPECT_TRUE(TMainRCj::TreeJxitemSaveNode(pro, jx.get(), *jxi, "2", "单价"));
    EXPECT_EQ(jx->focused()->text("预算价"), "240");
    EXPECT_EQ(jxi->first()->text("合价"), "240");

    // deleting selected lines; none selected deletes nothing
    EXPECT_FALSE(TMainRCj::DelTreeHNTitemNode(pro, *items, "1"));
    for (TTreeNode* n : items->rows())
        n->setSelected(true);
    EXPECT_TRUE(TMainRCj::DelTreeHNTitemNode(pro, *items, "1"));
    EXPECT_EQ(items->count(), 0);
    EXPECT_EQ(count("select count(*) from 混凝土组成"), 0);
}

// ---------------------------------------------------------------------------------------------
// Material build-up

TEST_F(RcjCatalogueTest, BuildUpFromItsLinesGivesThePrice)
{
    res("CL", 1, 2, "水泥", "t", 0, "计算='Y',单位毛重=0");
    auto yzf = TRcjKinds::MakeList("TreeCLYZF", TRcjKinds::CLYZFColumns());
    auto yj = TRcjKinds::MakeList("TreeCLYJ", TRcjKinds::CLYJColumns());
    QStringList ed;
    // Fills ed with the twelve build-up values in the order of ClItemColumns and loads the freight
    // and supply lists. The values are a copy, so they have to be reloaded after a calculation.
    TMainRCj::AddClItem(pro, "1", "1", "2", ed, *yzf, *yj);
    ASSERT_EQ(ed.size(), 12);
    for (const auto& [col, v] : std::vector<std::pair<QString, QString>>{
             {"装卸次数", "2"}, {"每次装卸损耗率", "1"}, {"场外运输损耗率", "1"}, {"采购及保管费率", "2.5"}})
        EXPECT_TRUE(TMainRCj::SaveClField(pro, "1", "1", "2", col, v));
    // A comma is not taken as a decimal point: the text is refused and the message names the
    // column.
    EXPECT_FALSE(TMainRCj::SaveClField(pro, "1", "1", "2", "原价", "1,5"));
    EXPECT_TRUE(messages().contains("原价"));

    TMainRCj::AddClYJ(pro, "1", "1", "2", *yj);
    TMainRCj::AddClYJ(pro, "1", "1", "2", *yj);
    ASSERT_EQ(yj->count(), 2);
    EXPECT_EQ(yj->top(0)->text("ID"), "1");
    EXPECT_EQ(yj->top(0)->text("ORDER_ID"), "0");
    EXPECT_EQ(yj->focused(), yj->top(1));
    yj->top(0)->setText("供应价格", "100");
    yj->top(0)->setText("权重", "0.6");
    yj->top(1)->setText("供应价格", "110");
    // The weights add up to 1, so the source price is 100 × 0.6 + 110 × 0.4 = 104.
    yj->top(1)->setText("权重", "0.4");
    yj->top(1)->setText("供应地点", "桥'A");
    EXPECT_TRUE(TMainRCj::SaveCLYJ(pro, *yj, yj->top(0), "1"));
    EXPECT_TRUE(TMainRCj::SaveCLYJ(pro, *yj, yj->top(1), "1"));

    TMainRCj::AddClYZF(pro, "1", "1", "2", *yzf);
    TTreeNode* f = yzf->focused();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->text("运输工具"), "汽车");
    // 0.5 × 10 × 1.2 = 6, plus 1 × 2 for handling and 1 for other costs, gives 9. No weight is
    // entered, and the expected 9 shows that a new line counts in full.
    for (const auto& [col, v] : std::vector<std::pair<QString, QString>>{
             {"单位运价", "0.5"}, {"运距", "10"}, {"运价增加率", "20"}, {"装卸单价", "1"}, {"装卸次数", "2"},
             {"其他费用", "1"}})
        f->setText(col, v);
    EXPECT_TRUE(TMainRCj::SaveYZF(pro, *yzf, f));

    // The saves above store the input; the derived columns are filled here, so the reload has to
    // come after.
    TMainRCj::calcCl(pro, "1");
    TMainRCj::ReloadClItem(pro, "1", "1", "2", ed);
    const QStringList& cols = TMainRCj::ClItemColumns();
    auto at = [&](const char* c) { return ed[cols.indexOf(QString::fromUtf8(c))]; };
    EXPECT_EQ(at("原价"), "104");
    EXPECT_EQ(at("单位运费"), "9");
    // Source price and freight make 104 + 9 = 113. One handling beyond the first and the off-site
    // loss take 1 % each: 1.13 + 1.13 = 2.26.
    EXPECT_EQ(at("场外运输损耗"), "2.26");
    // (113 + 2.26) × 2.5 % = 2.8815, rounded to three places as 2.882. The price adds the rounded
    // figure: 115.26 + 2.882 = 118.142.
    EXPECT_EQ(at("采购及保管费"), "2.882");
    EXPECT_EQ(at("预算价"), "118.142");
    EXPECT_EQ(at("单位毛重"), "1");

    // a freight number that is not a number: refused, the stored line comes back
    messages().clear();
    f->setText("运距", "十");
    EXPECT_FALSE(TMainRCj::SaveYZF(pro, *yzf, f));
    // The message uses the caption 运距km, not the column name 运距.
    EXPECT_TRUE(messages().contains("运距km"));
    EXPECT_EQ(f->text("运距"), "10");
}

TEST_F(RcjCatalogueTest, NewLinesFollowTheLargestOrderAndDeletesAsk)
{
    res("CL", 1, 2, "水泥", "t", 0);
    auto yj = TRcjKinds::MakeList("TreeCLYJ", TRcjKinds::CLYJColumns());
    for (int i = 0; i < 3; ++i)
        TMainRCj::AddClYJ(pro, "1", "1", "2", *yj);
    messages().answer(MsgResult::No);
    EXPECT_FALSE(TMainRCj::DeleteCLYJ(pro, *yj, yj->top(0), "1"));
    EXPECT_TRUE(TMainRCj::DeleteCLYJ(pro, *yj, yj->top(0), "1"));
    EXPECT_EQ(yj->count(), 2);
    TMainRCj::AddClYJ(pro, "1", "1", "2", *yj);
    // after deleting the first line a new one still orders after all others
    EXPECT_EQ(count("select count(distinct ORDER_ID) from 材料原价计算"), 3);
    // The order follows the largest one left, 2 + 1 = 3. Counting the two remaining lines would
    // give 2, which the last of them already has. The ID likewise goes on to 4 and does not reuse
    // the deleted 1.
    EXPECT_EQ(yj->focused()->text("ORDER_ID"), "3");
    EXPECT_EQ(yj->focused()->text("ID"), "4");
    // no material: nothing
    TMainRCj::AddClYJ(pro, "1", "", "", *yj);
    EXPECT_EQ(yj->count(), 3);
}

TEST_F(RcjCatalogueTest, TwoFreightLinesPastedTwiceGiveFourConsecutiveIds)
{
    res("CL", 1, 2, "水泥", "t", 0);
    res("CL", 1, 3, "砂", "m3", 0);
    pro.exec("insert into 材料运杂费计算表(project_code,DE_NO,XIAO_CODE,ID,起迄地点,运输工具,单位运价,运距,权重,合计) "
             "values(1,1,2,1,'桥''A','汽车',0.5,10,1,5),(1,1,2,2,'B','自办运输',8,null,0.5,4)");
    pro.exec("insert into 材料运杂费计算表(project_code,DE_NO,XIAO_CODE,ID) values(1,1,3,7)");
    // The copy buffer belongs to Tcopytype, not to this test, so it may still hold lines copied
    // elsewhere.
    Tcopytype::FcopyPCLyz().clear();
    EXPECT_FALSE(Tcopytype::Paste材料运杂费(pro, "1", "1", "3"));  // empty buffer: nothing asked
    EXPECT_TRUE(messages().shown.empty());
    Tcopytype::Copy材料运杂费(pro, "1", "1", "2", "1");
    // Copying adds to the buffer, and pasting does not empty it. Two copies pasted twice therefore
    // give four new lines.
    Tcopytype::Copy材料运杂费(pro, "1", "1", "2", "2");
    EXPECT_TRUE(Tcopytype::Paste材料运杂费(pro, "1", "1", "3"));
    EXPECT_TRUE(Tcopytype::Paste材料运杂费(pro, "1", "1", "3"));
    const db::DataSet ds = pro.query("select ID,ORDER_ID,起迄地点,运距 from 材料运杂费计算表 where XIAO_CODE=3 and ID>7 "
                                     "order by ID");
    ASSERT_EQ(ds.rowCount(), 4);
    for (int r = 0; r < 4; ++r) {
        // New ids go on from the largest one of the target material, 7, and give 8 to 11.
        EXPECT_EQ(ds.text(r, "ID"), QString::number(8 + r));
        EXPECT_EQ(ds.text(r, "ORDER_ID"), QString::number(8 + r));
    }
    EXPECT_EQ(ds.text(0, "起迄地点"), "桥'A");
    // The source line has no distance; the pasted one holds 0 instead of null.
    EXPECT_EQ(ds.text(1, "运距"), "0");
    messages().answer(MsgResult::No);
    EXPECT_FALSE(Tcopytype::Paste材料运杂费(pro, "1", "1", "3"));
    // The seeded line and four pasted ones: answering No has added nothing.
    EXPECT_EQ(count("select count(*) from 材料运杂费计算表 where XIAO_CODE=3"), 5);
}

// ---------------------------------------------------------------------------------------------
// Road fee

TEST_F(RcjCatalogueTest, RoadFeeApplyAndClear)
{
    // Files of the test's own folder: the data folder is shared with the build.
    const QString path = programDir() + "/测试.CCYLF";
    {
        // The inner block closes this connection before SetYLFCCS opens the same file.
        db::Connection f = db::Connection::open(path, db::OpenMode::Create);
        f.exec("create table 养路费车船税(编号 varchar(20),名称 varchar(200),合计 float)");
        f.exec("insert into 养路费车船税 values('1001','推土机',25.6)");
    }
    res("JX", 1, 5, "推土机", "台班", 0);
    res("JX", 1, 6, "其他机械", "台班", 0);
    // The file is matched to machines by 编号. 1001 is found and gets the fee; 2002 is not in the
    // file and must get no line.
    pro.exec("update 人材机代码 set 编号='1001' where xiao_code=5");
    pro.exec("update 人材机代码 set 编号='2002' where xiao_code=6");
    ASSERT_TRUE(TRoadFee::SetYLFCCS(pro, "1", path));
    TRoadFee::StoreProjectFile(pro, "1", "测试.CCYLF");
    TMainRCj::CalcJX(pro, "1", 1, 2);
    // The fee is kept as the quantity of a JSX component. CalcJX then carries it into the
    // machine's 养路费, so a change of fee needs a new calculation.
    EXPECT_EQ(num("select 数量 from 机械组成 where JX_XIAO_CODE=5 and ZC_XIAO_TYPE='JSX'"), 25.6);
    EXPECT_EQ(num("select 养路费 from 人材机代码 where xiao_code=5 and xiao_type='JX'"), 25.6);
    EXPECT_EQ(count("select count(*) from 机械组成 where JX_XIAO_CODE=6"), 0);

    TMainRCj::ClearYLFCCS(pro, "1");
    TMainRCj::CalcJX(pro, "1", 1, 2);
    // A new calculation must not bring the fee back. Clearing removes the composition lines and
    // the stored file name but leaves the 养路费 entry in the catalogue.
    EXPECT_EQ(count("select count(*) from 机械组成"), 0);
    EXPECT_EQ(val("select 养路费文件 from 费率参数设定值").toString(), "");
    EXPECT_EQ(count("select count(*) from 人材机代码 where 名称='养路费' and xiao_type='JSX'"), 1);

    // a file that is not a road-fee table changes nothing
    writeTextFile(programDir() + "/坏.CCYLF", "not a database");
    EXPECT_FALSE(TRoadFee::SetYLFCCS(pro, "1", programDir() + "/坏.CCYLF"));
    EXPECT_TRUE(messages().contains("养路费"));
    EXPECT_EQ(count("select count(*) from 机械组成"), 0);
}

}  // namespace
