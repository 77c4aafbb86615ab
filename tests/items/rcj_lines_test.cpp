// The resource lines of one quota: the grid, adding through the pickers, editing a line's
// consumption, deleting, replacing a resource, the one-of-many choice and the conversion
// display of a stored row.

#include "quota_apply_fixture.h"

#include "sys_settings.h"

class RcjLinesTest : public QuotaApplyTest {
protected:
    void SetUp() override
    {
        QuotaApplyTest::SetUp();
        RealtimeCalc = true;
    }
    void TearDown() override
    {
        RealtimeCalc = true;
        QuotaApplyTest::TearDown();
    }
    void fill(TTreeNode* q) { TMainItem::AddDe_CRJ_amount(pro, *rcj, pc, billCode, id(q)); }
    TTreeNode* line(int xiaoCode)
    {
        for (TTreeNode* n : rcj->rows())
            if (n->text("XIAO_CODE") == QString::number(xiaoCode))
                return n;
        return nullptr;
    }
    double billTotal()
    {
        return db::toNumber(pro.scalar("select 合价 from 项目清单表 where item_code=?", {billCode.toLongLong()}));
    }
    bool edit(int xiaoCode, const QString& column, const QString& value)
    {
        TTreeNode* n = line(xiaoCode);
        EXPECT_TRUE(n);
        if (!n)
            return false;
        n->setText(column, value);
        return TMainItem::TreeMitemdERCJSaveNode(pro, *tree, *qdde, *rcj, n, column, a);
    }
};

TEST_F(RcjLinesTest, GridListsLinesByClassAndTheRowSelectsTheQuota)
{
    TTreeNode* q = apply("1-2-1-1");
    fill(q);
    QStringList kinds;
    for (TTreeNode* n : rcj->rows())
        kinds << n->text("XIAO_TYPE") + ':' + n->text("编号");
    // Labour, materials, mix, machines; each class in ORDER_ID order.
    EXPECT_EQ(kinds.first(), "RG:1");
    EXPECT_EQ(kinds.mid(1, 5).join(','), "CL:832,CL:899,CL:866,CL:931,CL:996");
    EXPECT_TRUE(kinds.at(6).startsWith("HNT:"));
    EXPECT_EQ(kinds.last(), "JX:1998");
    EXPECT_EQ(line(832)->text("名称"), QStringLiteral("32.5级水泥"));

    QString ic, qid;
    tree->setFocused(q);
    EXPECT_TRUE(TMainItem::CurrentQuota(*tree, *qdde, true, ic, qid));
    EXPECT_EQ(qid, id(q));
    tree->setFocused(bill);
    EXPECT_FALSE(TMainItem::CurrentQuota(*tree, *qdde, true, ic, qid));
}

TEST_F(RcjLinesTest, AddedLinesStartAtZeroWithConsecutiveKeys)
{
    TTreeNode* q = apply("1-1-1-1");  // keys 1, 2
    tree->setFocused(q);
    TMainItem::RcjPickers().SelCL = [](db::Connection&, const QString&, AryPRCJ& picks) {
        for (const char* c : {"832", "833", "866"}) {
            TRCJ r;
            r.DE_NO = "318";
            r.XIAO_CODE = c;
            r.单位 = "t";
            picks.push_back(r);
        }
        return true;
    };
    TMainItem::RcjPickers().SelHNT = [](db::Connection&, const QString&, const QString&, QString& de, QString& code,
                                        QString& type) {
        de = "-1", code = "5", type = "HNT";
        return true;
    };
    EXPECT_TRUE(TMainItem::TreeMitemdERCJAddCL(pro, *tree, *qdde, *rcj, true, pc));
    EXPECT_EQ(db::toText(pro.scalar("select group_concat(KEY_CODE||'/'||ORDER_ID||'/'||调整结果||'/'||定额消耗||'/'||old_de_no,' ') "
                                    "from (select * from 清单定额人材机 where item_code=? and ID=? and xiao_type='CL' and "
                                    "xiao_code<>996 order by KEY_CODE)",
                                    {billCode.toLongLong(), id(q).toLongLong()})),
              "3/3/0.0/0.0/-1 4/4/0.0/0.0/-1 5/5/0.0/0.0/-1");
    EXPECT_EQ(rcj->count(), 5);  // refilled
    EXPECT_TRUE(TMainItem::TreeMitemdERCJAddHNT(pro, *tree, *qdde, *rcj, kBook, true, pc));
    EXPECT_EQ(countOf("清单定额人材机", q, "and xiao_type='HNT' and UNIT='m3' and KEY_CODE=6"), 1);
    // A cancelled picker adds nothing; without a quota nothing is asked.
    TMainItem::RcjPickers().SelRG = [](db::Connection&, const QString&, QString&, QString&, QString&) { return false; };
    EXPECT_FALSE(TMainItem::TreeMitemdERCJAddRG(pro, *tree, *qdde, *rcj, true, pc));
    tree->setFocused(bill);
    EXPECT_FALSE(TMainItem::TreeMitemdERCJAddCL(pro, *tree, *qdde, *rcj, true, pc));
    EXPECT_EQ(countOf("清单定额人材机", q), 6);
}

TEST_F(RcjLinesTest, CustomConsumptionIsAnExpressionInQ)
{
    TTreeNode* q = apply("4-1-1-1");  // labour 382.1, other material 45
    fill(q);
    const double before = billTotal();
    EXPECT_TRUE(edit(996, "自定消耗", "*1.05"));
    EXPECT_EQ(db::toText(pro.scalar("select 自定消耗||'|'||调整结果||'|'||记忆自定消耗 from 清单定额人材机 where xiao_code=996 and "
                                    "item_code=? and ID=?",
                                    {billCode.toLongLong(), id(q).toLongLong()})),
              "45*1.05|47.25|45*1.05");
    EXPECT_GT(billTotal(), before);  // real-time calculation repriced the bill
    // The conversions run again and leave the custom line alone.
    setConv(q, "d_lr=5");
    exec(q);
    EXPECT_NEAR(amount(q, 996), 47.25, 1e-9);
    EXPECT_NEAR(amount(q, 1), 458.52, 1e-9);

    // The plain library consumption, or nothing, clears it.
    fill(q);
    EXPECT_TRUE(edit(996, "自定消耗", ""));
    EXPECT_EQ(db::toText(pro.scalar("select ifnull(自定消耗,'')||'|'||调整结果 from 清单定额人材机 where xiao_code=996 and "
                                    "item_code=? and ID=?",
                                    {billCode.toLongLong(), id(q).toLongLong()})),
              "|45.0");

    // An expression that does not evaluate is shown and not written.
    fill(q);
    EXPECT_FALSE(edit(996, "自定消耗", "/0"));
    EXPECT_EQ(messages().shown.size(), 1u);
    EXPECT_NEAR(amount(q, 996), 45, 1e-9);
    fill(q);
    EXPECT_FALSE(edit(996, "自定消耗", "abc'"));
    EXPECT_NEAR(amount(q, 996), 45, 1e-9);

    // Real-time calculation off: saved without repricing; deleting still reprices.
    RealtimeCalc = false;
    fill(q);
    const double held = billTotal();
    EXPECT_TRUE(edit(996, "自定消耗", "*2"));
    EXPECT_NEAR(amount(q, 996), 90, 1e-9);
    EXPECT_DOUBLE_EQ(billTotal(), held);
    fill(q);
    line(996)->setSelected(true);
    messages().answers.push_back(MsgResult::Yes);
    TMainItem::TreePriceListDERCJDelNode(pro, *tree, *qdde, *rcj, a);
    EXPECT_EQ(countOf("清单定额人材机", q, "and xiao_code=996"), 0);
    EXPECT_LT(billTotal(), held);
    EXPECT_EQ(rcj->count(), 1);
}

TEST_F(RcjLinesTest, DeleteAsksFirst)
{
    TTreeNode* q = apply("1-1-1-1");
    fill(q);
    line(996)->setSelected(true);
    messages().answers.push_back(MsgResult::No);
    TMainItem::TreePriceListDERCJDelNode(pro, *tree, *qdde, *rcj, a);
    EXPECT_EQ(messages().texts().join('|'), QStringLiteral("确定删除"));
    EXPECT_EQ(countOf("清单定额人材机", q), 2);
}

TEST_F(RcjLinesTest, ChoosingAnAlternativeRewritesOnlyThatLine)
{
    TTreeNode* q = apply("4-6-13-1");
    // A second line of the same resource (as a paste could leave it).
    pro.exec("insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,UNIT,自定消耗,调整结果,"
             "定额消耗,ORDER_ID,DXY,HS_NAME,old_de_no,old_xiao_code) select project_code,ITEM_CODE,ID,99,DE_NO,XIAO_CODE,"
             "XIAO_TYPE,UNIT,'',调整结果,定额消耗,99,DXY,HS_NAME,old_de_no,old_xiao_code from 清单定额人材机 where DXY='Y' and "
             "item_code=? and ID=?",
             {billCode.toLongLong(), id(q).toLongLong()});
    fill(q);
    TTreeNode* chosen = nullptr;
    for (TTreeNode* n : rcj->rows())
        if (n->text("DXY") == "Y" && n->text("KEY_CODE") != "99")
            chosen = n;
    ASSERT_TRUE(chosen);
    int offered = 0;
    TMainItem::RcjPickers().DXY = [&](QString& de, QString& code, double& amt, AryPRCJ& list) {
        offered = int(list.size());
        de = list.at(1).DE_NO, code = list.at(1).XIAO_CODE, amt = 1.1;
        return true;
    };
    const QString chosenKey = chosen->text("KEY_CODE");  // the grid is refilled afterwards
    rcj->setFocused(chosen);
    TMainItem::TreeMitemdERCJITEM_NAMEClick(lib, pro, *tree, *qdde, *rcj, kBook, 1, a, "是");
    EXPECT_EQ(offered, 2);
    EXPECT_EQ(db::toText(pro.scalar("select group_concat(KEY_CODE||'/'||XIAO_CODE||'/'||调整结果,' ') from (select * from "
                                    "清单定额人材机 where DXY='Y' and item_code=? and ID=? order by KEY_CODE)",
                                    {billCode.toLongLong(), id(q).toLongLong()})),
              QString("%1/112/1.1 99/111/1.025").arg(chosenKey));
    // The name follows the choice.
    EXPECT_TRUE(row(q, "定额名称").contains(db::toText(pro.scalar("select 名称 from 人材机代码 where xiao_code=112 and xiao_type='CL'"))));
}

TEST_F(RcjLinesTest, ReplacingAResourceThroughItsPicker)
{
    TTreeNode* q = apply("1-1-1-1");
    fill(q);
    // Materials: the type question first; cancelled, nothing happens at all.
    TMainItem::RcjPickers().SelType = [](QString&) { return false; };
    rcj->setFocused(line(996));
    TMainItem::TreeMitemdERCJITEM_NAMEClick(lib, pro, *tree, *qdde, *rcj, kBook, 0, a, "是");
    EXPECT_EQ(countOf("清单定额人材机", q, "and xiao_code=996"), 1);
    // Labour replaced: the line loses its library origin.
    TMainItem::RcjPickers().SelRG = [](db::Connection&, const QString&, QString& de, QString& code, QString& unit) {
        de = "318", code = "2", unit = "工日";
        return true;
    };
    fill(q);
    rcj->setFocused(line(1));
    TMainItem::TreeMitemdERCJITEM_NAMEClick(lib, pro, *tree, *qdde, *rcj, kBook, 0, a, "是");
    EXPECT_EQ(countOf("清单定额人材机", q, "and xiao_code=2 and old_de_no=-1 and old_xiao_code=-1"), 1);
}

TEST_F(RcjLinesTest, StandardConversionStoresConfirmedAnswersAndAlwaysRecalculates)
{
    TTreeNode* q = apply("1-1-9-8");
    const QVariantList k{billCode.toLongLong(), id(q).toLongLong()};
    // Confirmed: the group member ticked, the factors written; the dialog got the group
    // members together.
    QStringList order;
    dehs::Hooks().editDialog = [&](AryPSTA_DH_A& list, double& rg, double& cl, double& jx, double& dw, QString& hb,
                                   db::Connection&, const QString&, const QString&) {
        order.clear();
        for (TSTA_DH_A& h : list) {
            order << h.HS_NO;
            h.A_chk = h.HS_NO == "2";
        }
        EXPECT_EQ(rg, 1);
        rg = 2;
        jx = 1;
        (void)cl;
        (void)dw;
        hb = "Y";
        return true;
    };
    TMainItem::ShowDeHs(pro, pc, billCode, id(q), *tree, *qdde, *rcj, true, "是", a.LEN_GLJ_消耗量, a.LEN_DE_各项费用,
                        a.LEN_DE_建安单价, a.LEN_QD_综合单价, a.LEN_QD_金额, a.清单合价计算方式, a.总造价_LEN, a.计划利润率,
                        a.税金综合税率);
    EXPECT_EQ(order, QStringList({"4", "5", "1", "2", "3"}));
    EXPECT_EQ(db::toText(pro.scalar("select group_concat(A_chk,'') from (select A_chk from 清单换算 where item_code=? and ID=? "
                                    "order by HS_NO)",
                                    k)),
              "NYNNN");
    EXPECT_EQ(row(q, "合并增运"), "Y");
    EXPECT_NEAR(amount(q, 1), 9, 1e-9);        // 4.5 x 2
    EXPECT_NEAR(amount(q, 1003), 0.38, 1e-9);  // 0.33 x 1.15
    EXPECT_GT(rcj->count(), 0);                // the grid was refilled
    const double total = db::toNumber(pro.scalar("select 合价 from 项目清单表 where item_code=?", {billCode.toLongLong()}));

    // Cancelled: answers changed in the dialog are not stored, the row keeps its values, and
    // everything is executed and recalculated all the same.
    dehs::Hooks().editDialog = [&](AryPSTA_DH_A& list, double& rg, double&, double&, double&, QString& hb,
                                   db::Connection&, const QString&, const QString&) {
        for (TSTA_DH_A& h : list)
            h.A_chk = false;
        rg = 5;
        hb = "N";
        return false;
    };
    pro.exec("update 清单定额人材机 set 调整结果=0 where item_code=? and ID=?", k);  // stale amounts
    TMainItem::ShowDeHs(pro, pc, billCode, id(q), *tree, *qdde, *rcj, true, "是", a.LEN_GLJ_消耗量, a.LEN_DE_各项费用,
                        a.LEN_DE_建安单价, a.LEN_QD_综合单价, a.LEN_QD_金额, a.清单合价计算方式, a.总造价_LEN, a.计划利润率,
                        a.税金综合税率);
    EXPECT_EQ(TPublicVar::StrToFloat(row(q, "人工系数")), 2);
    EXPECT_EQ(row(q, "合并增运"), "Y");
    EXPECT_NEAR(amount(q, 1003), 0.38, 1e-9);
    EXPECT_DOUBLE_EQ(db::toNumber(pro.scalar("select 合价 from 项目清单表 where item_code=?", {billCode.toLongLong()})), total);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('|').toStdString();
}

TEST_F(RcjLinesTest, ReplacingTheMixRebuildsItsMaterialLines)
{
    TTreeNode* other = apply("2-2-17-1");  // brings the library mix 113 into the project
    ASSERT_TRUE(other);
    const QString mix113 =
        db::toText(pro.scalar("select xiao_code from 人材机代码 where xiao_type='HNT' and ORG_DE_NO=318 and ORG_XIAO_CODE=113"));
    TTreeNode* q = apply("1-2-1-1");  // mortar 201 with its materials as lines
    fill(q);
    TTreeNode* mixLine = nullptr;
    for (TTreeNode* n : rcj->rows())
        if (n->text("XIAO_TYPE") == "HNT")
            mixLine = n;
    ASSERT_TRUE(mixLine);
    TMainItem::RcjPickers().SelHNT = [&](db::Connection&, const QString&, const QString&, QString& de, QString& code,
                                         QString& type) {
        de = "-1", code = mix113, type = "HNT";
        return true;
    };
    rcj->setFocused(mixLine);
    TMainItem::TreeMitemdERCJITEM_NAMEClick(lib, pro, *tree, *qdde, *rcj, kBook, 0, a, "是");
    const QVariantList k{billCode.toLongLong(), id(q).toLongLong()};
    EXPECT_EQ(count("select count(*) from 清单定额人材机 where item_code=? and ID=? and xiao_type='HNT' and xiao_code=? and "
                    "old_xiao_code=?",
                    {k[0], k[1], mix113.toLongLong(), mix113.toLongLong()}),
              1);
    // Every material of the new mix is a line of the quota; the other material line stays.
    EXPECT_EQ(count("select count(*) from 混凝土组成 b where b.JP_NO=? and not exists(select 1 from 清单定额人材机 a where "
                    "a.item_code=? and a.ID=? and a.xiao_type='CL' and a.de_no=b.CL_DE_NO and a.xiao_code=b.CL_XIAO_CODE)",
                    {mix113.toLongLong(), k[0], k[1]}),
              0);
    EXPECT_EQ(countOf("清单定额人材机", q, "and xiao_code=996"), 1);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('|').toStdString();
}

TEST_F(RcjLinesTest, PriceAndModelEditsOfAMaterialLine)
{
    TTreeNode* q = apply("1-2-1-1");
    fill(q);
    // A typed price becomes the catalogue price of the resource.
    EXPECT_TRUE(edit(832, "单价", "400"));
    EXPECT_DOUBLE_EQ(db::toNumber(pro.scalar("select 预算价 from 人材机代码 where xiao_type='CL' and xiao_code=832")), 400);
    // A new model makes (or finds) the material of that name, unit and model; the line loses
    // its library origin.
    fill(q);
    EXPECT_TRUE(edit(832, "型号规格", QStringLiteral("P.O 32.5R'")));
    const QString code = db::toText(pro.scalar("select xiao_code from 人材机代码 where xiao_type='CL' and 型号规格=?",
                                               {QStringLiteral("P.O 32.5R'")}));
    ASSERT_FALSE(code.isEmpty());
    EXPECT_EQ(count("select count(*) from 清单定额人材机 where item_code=? and ID=? and xiao_code=? and old_de_no=-1 and "
                    "old_xiao_code=-1",
                    {billCode.toLongLong(), id(q).toLongLong(), code.toLongLong()}),
              1);
}

namespace {

// What a view of the lines is told.
struct LinesSeen : TTreeObserver {
    int resets = 0, cells = 0, focus = 0, selection = 0;
    void beginReset() override {}
    void endReset() override { ++resets; }
    void beginInsert(TTreeNode*, int) override {}
    void endInsert() override {}
    void beginRemove(TTreeNode*) override {}
    void endRemove() override {}
    void beginMove(TTreeNode*, TTreeNode*, int) override {}
    void endMove() override {}
    void cellChanged(TTreeNode*, int) override { ++cells; }
    void expandedChanged(TTreeNode*) override {}
    void selectionChanged() override { ++selection; }
    void focusChanged() override { ++focus; }
    void columnsChanged() override {}
};

}  // namespace

// The lines read again after a stored edit keep their rows, focus and selection and only the
// changed cells are told; other lines (another quota, a line gone) make the list anew. Either
// way the list holds what a list filled from nothing holds.
TEST_F(RcjLinesTest, ReadingTheSameLinesAgainUpdatesTheirCellsInPlace)
{
    TTreeNode* q = apply("1-2-1-1");
    TTreeNode* other = apply("1-1-1-1");
    QStringList columns;
    for (int i = 0; i < rcj->columnCount(); ++i)
        columns << rcj->columnAt(i).name;
    auto cellsOf = [&](const TTreeList& list) {
        QStringList out;
        for (TTreeNode* n : list.rows()) {
            QStringList row;
            for (int c = 0; c < list.columnCount(); ++c)
                row << n->text(c);
            out << row.join('|');
        }
        return out;
    };
    auto asFresh = [&](TTreeNode* quota) {
        TTreeList fresh(rcj->name(), columns);
        TMainItem::AddDe_CRJ_amount(pro, fresh, pc, billCode, id(quota));
        return cellsOf(fresh);
    };
    LinesSeen seen;
    rcj->setObserver(&seen);
    fill(q);
    const std::vector<TTreeNode*> rows = rcj->rows();
    rcj->setFocused(line(866));
    line(899)->setSelected(true);
    const QString price = line(832)->text("单价");

    EXPECT_TRUE(edit(832, "单价", "400"));
    // Another command's change to one cell of a line.
    pro.exec("update 清单定额人材机 set 合价=ifnull(合价,0)+1 where item_code=? and ID=? and xiao_type='CL' and xiao_code=931",
             {billCode.toLongLong(), id(q).toLongLong()});
    seen = {};
    fill(q);
    EXPECT_EQ(rcj->rows(), rows);
    EXPECT_EQ(seen.resets, 0);
    EXPECT_EQ(seen.cells, 1);
    EXPECT_EQ(seen.focus + seen.selection, 0);
    EXPECT_EQ(rcj->focused(), line(866));
    EXPECT_TRUE(line(899)->selected());
    EXPECT_NE(line(832)->text("单价"), price);
    EXPECT_EQ(cellsOf(*rcj), asFresh(q));
    // Read again with nothing changed: nothing is told.
    seen = {};
    fill(q);
    EXPECT_EQ(seen.resets + seen.cells, 0);

    // A cell typed over and not stored is put back.
    line(931)->setText("单价", "12345");
    fill(q);
    EXPECT_EQ(cellsOf(*rcj), asFresh(q));

    // A line gone, then another quota's lines: the list is made anew.
    pro.exec("delete from 清单定额人材机 where item_code=? and ID=? and xiao_type='CL' and xiao_code=996",
             {billCode.toLongLong(), id(q).toLongLong()});
    for (TTreeNode* quota : {q, other}) {
        seen = {};
        fill(quota);
        EXPECT_EQ(seen.resets, 1);
        EXPECT_EQ(cellsOf(*rcj), asFresh(quota));
        if (quota == q) {
            EXPECT_FALSE(line(996));
        }
    }
    rcj->setObserver(nullptr);
}
