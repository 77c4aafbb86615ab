// Reading a library quota into an application list and writing it into a quota row, on the
// shipped book 318.

#include "calc_zj.h"
#include "quota_apply_fixture.h"

#include "sys_settings.h"

namespace {

QStringList lineCodes(const TDelist& d)
{
    QStringList out;
    for (const TDe_GLJ& l : d.RCJlist)
        out << l.xiao_type + QLatin1Char(':') + l.xiao_code;
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The application list

TEST_F(QuotaApplyTest, QuotaWithoutConversionsOpensNoDialog)
{
    int asked = 0;
    dehs::Hooks().applyDialog = [&](AryPSTA_DH_A&, bool& hb) { ++asked, hb = true; return true; };
    TDelist d;
    ASSERT_TRUE(TdiaoDE::Diaode(lib, "318", zj("1-1-1-1"), "1-1-1-1", kBook, d, true, {}));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(d.Hslist.empty());
    EXPECT_FALSE(d.hebingzengyun);
    EXPECT_EQ(d.DE_NAME, QStringLiteral("伐树(胸径10cm以上)"));
    EXPECT_EQ(d.setde_name, d.DE_NAME);  // the library has no template of its own
    EXPECT_EQ(d.DE_UNIT, QStringLiteral("10棵"));
    EXPECT_FALSE(d.章节名称.isEmpty());
    EXPECT_EQ(lineCodes(d), QStringList({"RG:1", "CL:996"}));

    // A quota, machine or mix the library lacks: false, the list untouched.
    TDelist keep;
    keep.DE_CODE = "x";
    EXPECT_FALSE(TdiaoDE::Diaode(lib, "318", zj("1-1-1-1"), "9-9-9-9", kBook, keep, true, {}));
    EXPECT_FALSE(TdiaoDE::Diaode(lib, "318", "0", "77777", kBook, keep, true, "JX"));
    EXPECT_FALSE(TdiaoDE::Diaode(lib, "318", "0", "77777", kBook, keep, true, "HNT"));
    EXPECT_FALSE(TdiaoDE::Diaode(lib, "318", "0", "1003", kBook, keep, true, "XX"));
    EXPECT_EQ(keep.DE_CODE, "x");
}

TEST_F(QuotaApplyTest, VatRuleScalesOtherMaterialAmortisationAndSmallTools)
{
    struct Case {
        const char* no;
        const char* name;
        double amount, expected;
    } cases[] = {
        {"996", "其他材料费", 10, 9.7},   // 9.71 to one place
        {"996", "其他费", 10, 10},        // the name lacks 材料
        {"997", "设备摊销费", 91, 77.8},  // 77.805
        {"1998", "小型机具使用费", 58, 51.6},
        {"1998", "机具费", 58, 58},
        {"832", "其他材料费", 10, 10},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(TdiaoDE::VatAmount(c.no, QString::fromUtf8(c.name), c.amount), c.expected) << c.no << c.name;

    // In VAT-reform mode the lines of a quota are read scaled; the mix line is not.
    isyinggaizeng = true;
    const TDelist d = read("4-6-2-2");
    std::map<QString, double> by;
    for (const TDe_GLJ& l : d.RCJlist)
        by[l.xiao_code] = l.amount;
    EXPECT_DOUBLE_EQ(by["996"], 23.9);   // 24.6 x 0.971
    EXPECT_DOUBLE_EQ(by["997"], 77.8);   // 91 x 0.855
    EXPECT_DOUBLE_EQ(by["1998"], 12.6);  // 14.2 x 0.89
    EXPECT_DOUBLE_EQ(by["112"], 10.2);   // mix
    EXPECT_DOUBLE_EQ(by["1"], 29.5);
}

TEST_F(QuotaApplyTest, LinesInOrderThenTheMixAndTheDefaultsOfTheConversions)
{
    // The mix line (order 2 in the library) comes after the resource lines.
    const TDelist mix = read("1-2-1-1");
    EXPECT_EQ(lineCodes(mix), QStringList({"RG:1", "CL:832", "CL:899", "CL:866", "CL:931", "CL:996", "JX:1998", "HNT:201"}));

    // One-of-many: alternatives in library order, the first is the answer.
    const TDelist b = read("4-6-13-1");
    ASSERT_EQ(b.Hslist.size(), 1u);
    EXPECT_EQ(b.Hslist[0].RCJlist.size(), 2u);
    EXPECT_EQ(b.Hslist[0].b_xiao_no, 111);
    EXPECT_EQ(b.Hslist[0].b_xiao_type, "CL");

    // A group members adjacent, in type, group, position order; defaults are the base values.
    const TDelist a = read("1-1-9-8");
    QStringList order;
    for (const TSTA_DH_A& h : a.Hslist)
        order << h.HS_NO;
    EXPECT_EQ(order, QStringList({"4", "5", "1", "2", "3"}));  // no group first, then 土壤类别
    for (const TSTA_DH_A& h : a.Hslist)
        EXPECT_FALSE(h.A_chk);
    const TDelist c = read("1-1-11-3");
    ASSERT_EQ(c.Hslist.size(), 1u);
    EXPECT_EQ(c.Hslist[0].c_Lr, 1);
    EXPECT_EQ(c.Hslist[0].K_定额编号, "1-1-11-4");
    EXPECT_EQ(read("4-1-1-1").Hslist[0].d_lr, 3);
    EXPECT_EQ(read("2-2-17-1").Hslist[0].e_lr, 20);
}

TEST_F(QuotaApplyTest, MachineAndMixAppliedAsQuotas)
{
    TDelist m;
    ASSERT_TRUE(TdiaoDE::Diaode(lib, "318", "0", "1003", kBook, m, true, "JX"));
    EXPECT_EQ(lineCodes(m), QStringList({"JX:1003"}));
    EXPECT_EQ(m.RCJlist[0].amount, 1);
    EXPECT_FALSE(m.hebingzengyun);
    EXPECT_EQ(m.DE_NAME, m.setde_name);

    TDelist h;
    ASSERT_TRUE(TdiaoDE::Diaode(lib, "318", "0", "201", kBook, h, true, "HNT"));
    EXPECT_EQ(h.zj_code, "201");
    ASSERT_FALSE(h.RCJlist.empty());
    for (const TDe_GLJ& l : h.RCJlist)
        EXPECT_EQ(l.xiao_type, "CL");
}

TEST_F(QuotaApplyTest, DialogAnswersStayAndOnlyConfirmationMerges)
{
    // Cancelled after answering: the answer stays, the merge option is off.
    dehs::Hooks().applyDialog = [](AryPSTA_DH_A& list, bool& hb) {
        list[0].c_Lr = 5;
        hb = true;
        return false;
    };
    TDelist d;
    ASSERT_TRUE(TdiaoDE::Diaode(lib, "318", zj("1-1-11-1"), "1-1-11-1", kBook, d, true, {}));
    EXPECT_EQ(d.Hslist[0].c_Lr, 5);
    EXPECT_FALSE(d.hebingzengyun);
    // Confirmed.
    EXPECT_TRUE(read("1-1-11-1", {}, true).hebingzengyun);

    // Released twice: the second release does nothing.
    TDelist b = read("4-6-13-1");
    TPublicVar::Freedelist(b);
    TPublicVar::Freedelist(b);
    EXPECT_TRUE(b.RCJlist.empty());
    EXPECT_TRUE(b.Hslist.empty());
    EXPECT_EQ(b.DE_CODE, "4-6-13-1");
}

// ---------------------------------------------------------------------------------------------
// Writing the list into a quota row

TEST_F(QuotaApplyTest, AppliedQuotaRowLinesAndTotals)
{
    TTreeNode* q = apply("1-1-1-1");
    ASSERT_TRUE(q);
    EXPECT_EQ(row(q, "定额编号"), "1-1-1-1");
    EXPECT_EQ(row(q, "定额名称"), QStringLiteral("伐树(胸径10cm以上)"));
    EXPECT_EQ(row(q, "orgde_code"), "1-1-1-1");
    EXPECT_EQ(row(q, "定额册"), kBook);
    EXPECT_EQ(row(q, "合并增运"), "N");
    EXPECT_EQ(row(q, "取费编号"), "1");
    EXPECT_EQ(q->text("编号"), "1-1-1-1");
    EXPECT_EQ(q->text("单位"), QStringLiteral("10棵"));
    EXPECT_EQ(countOf("清单定额人材机", q), 2);
    EXPECT_EQ(count("select count(*) from 清单定额人材机 where KEY_CODE in (1,2) and old_de_no=318"), 2);
    // Priced, rolled up to the bill and to the top.
    EXPECT_GT(TPublicVar::StrToFloat(row(q, "建安单价")), 0);
    EXPECT_GT(db::toNumber(pro.scalar("select 合价 from 项目清单表 where item_code=?", {billCode.toLongLong()})), 0);
    EXPECT_GT(db::toNumber(pro.scalar("select 合价 from 项目清单表 where item_code=?",
                                      {tree->top(0)->text("ITEM_CODE").toLongLong()})),
              0);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('|').toStdString();
}

TEST_F(QuotaApplyTest, QuantityFormulaFollowsTheBillUnlessTheRowHasItsOwn)
{
    // Bill in m3, quota in 1000m3.
    TTreeNode* q = apply("1-1-9-5");
    EXPECT_EQ(row(q, "量计算式"), "q/1000");
    EXPECT_DOUBLE_EQ(TPublicVar::StrToFloat(row(q, "工程量")), 0.1);
    EXPECT_EQ(q->text("量计算式"), "q/1000");

    // A row with its own formula keeps it.
    pro.exec("update 清单定额表 set 量计算式='2*Q',工程量=200 where item_code=? and ID=?",
             {billCode.toLongLong(), id(q).toLongLong()});
    q->setText("量计算式", "2*Q");
    TDelist d = read("1-1-9-6");
    applyList(d, q);
    EXPECT_EQ(row(q, "量计算式"), "2*Q");
    EXPECT_EQ(TPublicVar::StrToFloat(row(q, "工程量")), 200);
    EXPECT_EQ(row(q, "定额编号"), "1-1-9-6");
}

// The quota is priced from the quantity it shows: 3500.5 m3 under a quota of 1000m3 is 3.501
// (3 places), as the full recalculation works it out, so that the next full recalculation moves
// nothing.
TEST_F(QuotaApplyTest, AppliedQuotaIsPricedFromItsRoundedQuantity)
{
    bill->setText(QStringLiteral("工程量"), QStringLiteral("3500.5"));
    bill->setText(QStringLiteral("量计算式"), QStringLiteral("3500.5"));
    TMainItem::SaveMainitemNode(pro, *tree, bill);
    TTreeNode* q = apply("1-1-9-5");
    ASSERT_TRUE(q);
    EXPECT_EQ(row(q, "量计算式"), "q/1000");
    EXPECT_EQ(row(q, "工程量"), "3.501");
    EXPECT_EQ(q->text("工程量"), "3.501");
    auto amounts = [&] {
        return row(q, "工程量") + '|' + row(q, "建安费") + '|' + row(q, "综合单价") + '|' +
               db::toText(pro.scalar("select 合价 from 项目清单表 where item_code=?", {billCode.toLongLong()}));
    };
    const QString applied = amounts();
    // The full recalculation's steps for the quantity and the prices.
    TMainItem::ReDeAmount(pro, QString(), 3);
    TcalcZJ::CalcitemRCJ(pro, pc, 2, QString(), QString());
    TcalcZJ::CalcitemFXB_JXgongshi(pro, 2, 2, a.计划利润率, a.税金综合税率, pc, QString(), QString());
    TcalcZJ::calcDeToQd(pro, 2, 2, pc, QString(), a.清单合价计算方式);
    EXPECT_EQ(amounts().toStdString(), applied.toStdString());
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('|').toStdString();
}

TEST_F(QuotaApplyTest, GridLayoutWritesTheBillQuantityIntoTheFormula)
{
    tree->setFocused(bill);
    TTreeNode* q = TMainItem::AddDeNodeDown(pro, *tree, *qdde, false, pc, true);
    ASSERT_TRUE(q);
    TDelist d = read("1-1-9-5");
    TMainItem::DiaoPRICEDe(lib, pro, *tree, *qdde, d, pc, billCode, "318", kBook, a.LEN_GLJ_消耗量, a.LEN_DE_各项费用,
                           a.LEN_DE_建安单价, a.LEN_QD_综合单价, a.LEN_QD_金额, a.总造价_LEN, a.清单合价计算方式, a.计划利润率,
                           a.税金综合税率, q, bill, false, q->text("ID"));
    EXPECT_EQ(row(q, "量计算式"), "100/1000");
    EXPECT_DOUBLE_EQ(TPublicVar::StrToFloat(row(q, "工程量")), 0.1);
    EXPECT_EQ(q->text("定额编号"), "1-1-9-5");
    EXPECT_EQ(q->text("定额名称"), row(q, "定额名称"));
    EXPECT_EQ(countOf("清单定额人材机", q), 3);
}

TEST_F(QuotaApplyTest, FeeClassPickerAndItsCancel)
{
    int asked = 0;
    QString answer;  // empty: cancel
    dehs::Hooks().feeClassDialog = [&](db::Connection&, QString& no, QString& name) {
        ++asked;
        if (answer.isEmpty())
            return false;
        no = answer;
        name = QStringLiteral("选定类别");
        return true;
    };
    // A quota of the main book with a class: no question.
    TTreeNode* q = apply("1-1-1-1");
    EXPECT_EQ(asked, 0);

    // A quota of another book asks; confirmed, the row takes the answer.
    answer = "3";
    TDelist d = read("1-1-1-2");
    applyList(d, q, "316");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(row(q, "取费编号"), "3");

    // Cancelled: the new row keeps its class (16, 费率为0), so it stays in the tree.
    answer.clear();
    tree->setFocused(bill);
    TTreeNode* q2 = TMainItem::AddDeNode(pro, *tree, pc, true);
    d = read("1-1-1-2");
    applyList(d, q2, "316");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(row(q2, "取费编号"), "16");
    EXPECT_EQ(q2->text("取费类别"), QStringLiteral("费率为0"));
    auto fresh = ItemTrees::MakeTreeMitem();
    TMainItem::AddMainItem(pro, pc, *fresh, true);
    bool found = false;
    for (TTreeNode* n : fresh->rows())
        found |= TMainItem::IsQuota(n) && n->text("ID") == id(q2) && n->text("ITEM_CODE") == billCode;
    EXPECT_TRUE(found);

    // A machine applied as a quota has no class of its own: asked too.
    TDelist m;
    ASSERT_TRUE(TdiaoDE::Diaode(lib, "318", "0", "1003", kBook, m, true, "JX"));
    applyList(m, q2);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(row(q2, "取费编号"), "16");
}

TEST_F(QuotaApplyTest, MixReusedOrCopiedOnce)
{
    const QString mixes = "select count(*) from 人材机代码 where xiao_type='HNT' and ORG_DE_NO=318 and ORG_XIAO_CODE=113";
    const int before = count(mixes);
    TTreeNode* q1 = apply("2-2-17-1");
    EXPECT_EQ(count(mixes), before == 0 ? 1 : before);
    TTreeNode* q2 = apply("2-2-17-3");  // the same library mix
    EXPECT_EQ(count(mixes), before == 0 ? 1 : before);
    const QString code = db::toText(pro.scalar("select xiao_code from 人材机代码 where xiao_type='HNT' and ORG_XIAO_CODE=113"));
    for (TTreeNode* q : {q1, q2}) {
        EXPECT_EQ(count("select count(*) from 清单定额人材机 where item_code=? and ID=? and xiao_type='HNT' and de_no=-1 and "
                        "xiao_code=?",
                        {billCode.toLongLong(), id(q).toLongLong(), code.toLongLong()}),
                  1);
    }
    // The mix's materials are in the project.
    EXPECT_GT(count("select count(*) from 混凝土组成 where JP_NO=?", {code.toLongLong()}), 0);
}

TEST_F(QuotaApplyTest, OneOfManyStoresAlternativesAndTheChosenLine)
{
    // A third alternative for the test.
    lib.exec("insert into STA_DH_B_1(DE_NO,ZJ_CODE,DE_CODE,HS_NO,XIAO_NO,DH_BAMOUNT,XIAO_TYPE,ORDER_ID,UNIT) "
             "values(318,4613,'4-6-13-1','1',182,1.02,'CL',3,'t')");
    TTreeNode* q = apply("4-6-13-1");
    EXPECT_EQ(countOf("清单定额多选一人材机", q), 3);
    EXPECT_EQ(countOf("清单定额人材机", q, "and DXY='Y' and xiao_code=111 and HS_NAME='钢筋种类'"), 1);
    EXPECT_EQ(countOf("清单换算", q), 0);
    // The chosen alternative's name ends the quota name.
    EXPECT_TRUE(row(q, "定额名称").endsWith(" " + db::toText(pro.scalar("select 名称 from 人材机代码 where xiao_code=111 and "
                                                                        "xiao_type='CL'"))));
}

TEST_F(QuotaApplyTest, KRowsAndUnmatchedInterpolationRowsAreStoredNowhere)
{
    // 2-1-7-5: C, M and K; the K row gets no 清单换算 row.
    TTreeNode* q = apply("2-1-7-5");
    EXPECT_EQ(count("select count(*) from 清单换算 where item_code=? and ID=? and HS_TYPE='K'",
                    {billCode.toLongLong(), id(q).toLongLong()}),
              0);
    EXPECT_EQ(countOf("清单换算", q), 2);
    EXPECT_EQ(countOf("清单AM人材机", q), 1);  // the M operation

    // E: the target quota's lines the quota lacks are not stored.
    lib.exec("insert into STA_D_XIAO(DE_NO,DJ_CODE,DE_CODE,XIAO_CODE,XIAO_TYPE,AMOUNT,ORDER_ID,UNIT) "
             "values(318,2217,'2-2-17-3',931,'CL',5,13,'m3')");
    TTreeNode* e = apply("2-2-17-1");
    EXPECT_EQ(countOf("清单增运内插人材机", e, "and xiao_code=931"), 0);
    EXPECT_EQ(countOf("清单增运内插人材机", e, "and xiao_code=1 and xiao_type='RG'"), 1);
    EXPECT_EQ(countOf("清单增运内插人材机", e, "and xiao_type='HNT'"), 1);  // the mix line is interpolated too
}

TEST_F(QuotaApplyTest, ApplyingTwiceLeavesOneSetOfSideRows)
{
    auto answer = [](AryPSTA_DH_A& l) {
        for (TSTA_DH_A& h : l)
            if (h.HS_TYPE == "C")
                h.c_Lr = 3;
    };
    TTreeNode* q = apply("2-1-7-5", answer);
    auto snapshot = [&] {
        QStringList out;
        for (const char* t : {"清单定额人材机", "清单换算", "清单AM人材机", "清单增运内插人材机", "清单定额多选一人材机",
                              "清单内插AM人材机"})
            out << QString::number(countOf(QString::fromUtf8(t), q));
        return out.join(',');
    };
    const QString first = snapshot();
    TDelist d = read("2-1-7-5", answer);
    applyList(d, q);
    EXPECT_EQ(snapshot(), first);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('|').toStdString();
}

TEST_F(QuotaApplyTest, IncrementMixLineWithoutAQuotaMixIsSkipped)
{
    // The increment quota of 1-1-11-1 gets a mix line; 1-1-11-1 itself has none.
    lib.exec("insert into STA_D_XIAO(DE_NO,DJ_CODE,DE_CODE,XIAO_CODE,XIAO_TYPE,AMOUNT,ORDER_ID,UNIT) "
             "values(318,1111,'1-1-11-2',201,'HNT',0.5,2,'m3')");
    TTreeNode* q = apply("1-1-11-1", [](AryPSTA_DH_A& l) { l[0].c_Lr = 2.5; });
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('|').toStdString();
    EXPECT_EQ(countOf("清单增运内插人材机", q), 1);  // the machine line only
    EXPECT_EQ(countOf("清单增运内插人材机", q, "and xiao_type='HNT'"), 0);
    EXPECT_EQ(row(q, "定额编号"), "1-1-11-1+1-1-11-2*3");
}
