// Executing the conversions of a quota row, on quotas of book 318 applied with their default
// answers and then given stored inputs.

#include "quota_apply_fixture.h"

namespace {

struct ExecCase {
    const char* name;
    const char* quota;
    bool merge;
    const char* conv;   // assignments on the row's 清单换算 rows
    const char* am;     // assignments on the row's 清单AM人材机 rows (empty: none)
    std::vector<std::pair<int, double>> amounts;  // xiao_code -> 调整结果 of the quota's own line
    const char* code;   // the row's code afterwards
    int separate;       // separate increment lines
    double separateAmount;
};

}  // namespace

class DehsExecTest : public QuotaApplyTest {
protected:
    QString snapshot(TTreeNode* q)
    {
        QStringList out;
        const db::DataSet ds = pro.query(QStringLiteral("select KEY_CODE,XIAO_CODE,调整结果,ifnull(IS增运,'N') from 清单定额人材机 "
                                                        "where item_code=? and ID=? order by KEY_CODE"),
                                         {billCode.toLongLong(), id(q).toLongLong()});
        for (int r = 0; r < ds.rowCount(); ++r)
            out << QStringLiteral("%1/%2/%3/%4").arg(db::toText(ds.value(r, 0)), db::toText(ds.value(r, 1)),
                                                     db::toText(ds.value(r, 2)), db::toText(ds.value(r, 3)));
        return out.join(' ') + '|' + row(q, "定额编号") + '|' + row(q, "定额名称");
    }
};

TEST_F(DehsExecTest, TableOfConversions)
{
    const ExecCase cases[] = {
        // C: base 1, step 0.5, increment 1-1-11-2 (machine 1384: 10.94, increment 1.25).
        {"C merged, 3 steps", "1-1-11-1", true, "c_Lr=2.5", "", {{1384, 14.69}}, "1-1-11-1+1-1-11-2*3", 0, 0},
        {"C separate, 3 steps", "1-1-11-1", false, "c_Lr=2.5", "", {{1384, 10.94}}, "1-1-11-1+1-1-11-2*3", 1, 3.75},
        {"C one step has no *1", "1-1-11-1", true, "c_Lr=1.5", "", {{1384, 12.19}}, "1-1-11-1+1-1-11-2", 0, 0},
        {"C fractional n", "1-1-11-1", true, "c_Lr=2.75", "", {{1384, 15.315}}, "1-1-11-1+1-1-11-2*3.5", 0, 0},
        {"C at its base", "1-1-11-1", false, "c_Lr=1", "", {{1384, 10.94}}, "1-1-11-1", 0, 0},
        // M: base 1, step 0.5, machine 1375 (2.64) + 0.31 per step.
        {"M +", "4-8-3-1", false, "c_Lr=2", "", {{1375, 3.26}, {1452, 2.11}}, "4-8-3-1", 0, 0},
        {"M * 2 three times", "4-8-3-1", false, "c_Lr=2.5", "CZF='*',HS_ANMONI=2", {{1375, 21.12}}, "4-8-3-1", 0, 0},
        {"M - 2 three times stops at 0", "4-8-3-1", false, "c_Lr=2.5", "CZF='-',HS_ANMONI=2", {{1375, 0}}, "4-8-3-1", 0, 0},
        {"M - within the amount", "4-8-3-1", false, "c_Lr=1.5", "CZF='-',HS_ANMONI=1", {{1375, 1.64}}, "4-8-3-1", 0, 0},
        // D linear on labour only: base 3, step 1, 0.1 per step, at most 6 (labour 382.1).
        {"D linear", "4-1-1-1", false, "d_lr=5", "", {{1, 458.52}, {996, 45}}, "4-1-1-1", 0, 0},
        {"D linear capped", "4-1-1-1", false, "d_lr=10", "", {{1, 496.73}}, "4-1-1-1", 0, 0},
        {"D linear without maximum", "4-1-1-1", false, "d_lr=10,DD_XS_ZDZ=0", "", {{1, 649.57}}, "4-1-1-1", 0, 0},
        // D power on every line: base 10, step 10, 1.05 per step.
        {"D power", "4-6-2-2", false, "d_lr=30", "", {{1, 32.524}, {996, 27.122}}, "4-6-2-2", 0, 0},
        {"D power of 0 to a negative power", "4-6-2-2", false, "d_lr=0,DD_XS_JBZ=0", "", {{1, 29.5}}, "4-6-2-2", 0, 0},
        // E between 20 (labour 189, cement 75.888) and 24 (226.8, 91.066).
        {"E at the lower point", "2-2-17-1", false, "e_lr=20", "", {{1, 189}, {833, 75.888}}, "2-2-17-1", 0, 0},
        {"E between", "2-2-17-1", false, "e_lr=22", "", {{1, 207.9}, {833, 83.477}}, "2-2-17-1", 0, 0},
        {"E at the upper point", "2-2-17-1", false, "e_lr=24", "", {{1, 226.8}, {833, 91.066}}, "2-2-17-1", 0, 0},
        {"E beyond", "2-2-17-1", false, "e_lr=28", "", {{1, 264.6}}, "2-2-17-1", 0, 0},
        // A with a replacement: cement 832 (0.931) becomes 833 x 0.88.
        {"A replacement", "1-2-1-1", false, "A_chk='Y'", "", {{833, 0.819}}, "1-2-1-1", 0, 0},
        {"A floor at 0", "1-2-1-1", false, "A_chk='Y'", "CZF='-',HS_ANMONI=5", {{833, 0}}, "1-2-1-1", 0, 0},
        {"A divided by 0", "1-2-1-1", false, "A_chk='Y'", "CZF='/',HS_ANMONI=0", {{833, 0.931}}, "1-2-1-1", 0, 0},
        {"A not ticked", "1-2-1-1", false, "A_chk='N'", "", {{832, 0.931}}, "1-2-1-1", 0, 0},
        // A group member: machines x 1.15.
        {"A factor", "1-1-9-8", false, "A_chk=case when HS_NO='2' then 'Y' else 'N' end", "",
         {{1003, 0.38}, {1037, 1.484}, {1, 4.5}}, "1-1-9-8", 0, 0},
    };
    for (const ExecCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTreeNode* q = apply(QString::fromUtf8(c.quota), {}, c.merge);
        ASSERT_TRUE(q);
        setConv(q, QString::fromUtf8(c.conv));
        if (*c.am)
            pro.exec(QStringLiteral("update 清单AM人材机 set %1 where item_code=? and ID=?").arg(QString::fromUtf8(c.am)),
                     {billCode.toLongLong(), id(q).toLongLong()});
        exec(q);
        for (const auto& [code, expected] : c.amounts)
            EXPECT_NEAR(amount(q, code), expected, 1e-9) << code;
        EXPECT_EQ(row(q, "定额编号"), QString::fromUtf8(c.code));
        EXPECT_EQ(countOf("清单定额人材机", q, "and IS增运='Y'"), c.separate);
        if (c.separate)
            EXPECT_NEAR(db::toNumber(pro.scalar("select sum(调整结果) from 清单定额人材机 where item_code=? and ID=? and IS增运='Y'",
                                                {billCode.toLongLong(), id(q).toLongLong()})),
                        c.separateAmount, 1e-9);
        // A second run gives the same lines, code and name.
        const QString first = snapshot(q);
        exec(q);
        EXPECT_EQ(snapshot(q), first);
    }
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('|').toStdString();
}

// The mix line of a quota is interpolated with its other lines: 2-2-17-1 holds 204 m3 of
// concrete at 20 cm and 2-2-17-3 244.8 m3 at 24 cm, so 22 cm takes 224.4 m3.
TEST_F(DehsExecTest, EInterpolatesTheMixLineToo)
{
    auto mix = [&](TTreeNode* q) {
        return db::toNumber(pro.scalar(QStringLiteral("select 调整结果 from 清单定额人材机 where item_code=? and ID=? and "
                                                      "xiao_type='HNT'"),
                                       {billCode.toLongLong(), id(q).toLongLong()}));
    };
    TTreeNode* q = apply("2-2-17-1");
    ASSERT_TRUE(q);
    const struct {
        const char* input;
        double concrete;
    } cases[] = {{"e_lr=20", 204}, {"e_lr=22", 224.4}, {"e_lr=24", 244.8}, {"e_lr=28", 285.6}};
    for (const auto& c : cases) {
        setConv(q, QString::fromUtf8(c.input));
        exec(q);
        EXPECT_NEAR(mix(q), c.concrete, 1e-9) << c.input;
        EXPECT_NEAR(amount(q, 1), 189 + (226.8 - 189) * (mix(q) - 204) / 40.8, 1e-9) << c.input;  // with the labour
    }
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('|').toStdString();
}

TEST_F(DehsExecTest, NameFollowsTicksChoicesAndLock)
{
    // An A conversion that renames appends its caption; its replacement swaps the machine.
    TTreeNode* q = apply("1-1-9-8");
    const QString base = row(q, "定额名称");
    setConv(q, "A_chk=case when HS_NO='5' then 'Y' else 'N' end");
    exec(q);
    EXPECT_EQ(row(q, "定额名称"), base + QStringLiteral(" 采用1.0m3以内挖掘机"));
    EXPECT_NEAR(amount(q, 1035), 2.219, 1e-9);  // 1.29 x 1.72
    EXPECT_EQ(countOf("清单定额人材机", q, "and xiao_code=1037"), 0);
    // Unticked again, the machine comes back.
    setConv(q, "A_chk='N'");
    exec(q);
    EXPECT_EQ(row(q, "定额名称"), base);
    EXPECT_NEAR(amount(q, 1037), 1.29, 1e-9);

    // A locked name keeps code and name.
    TTreeNode* l = apply("1-1-11-1");
    pro.exec("update 清单定额表 set 锁定定额名称='Y',定额名称='自编名称' where item_code=? and ID=?",
             {billCode.toLongLong(), id(l).toLongLong()});
    setConv(l, "c_Lr=2.5");
    exec(l);
    EXPECT_EQ(row(l, "定额编号"), "1-1-11-1");
    EXPECT_EQ(row(l, "定额名称"), QStringLiteral("自编名称"));

    // Name templates: the input fills the placeholder (the difference when the name says 增).
    TTreeNode* t = apply("1-1-11-1");
    pro.exec("update 清单定额表 set setde_name='运输%skm' where item_code=? and ID=?",
             {billCode.toLongLong(), id(t).toLongLong()});
    setConv(t, "c_Lr=2.5");
    exec(t);
    EXPECT_EQ(row(t, "定额名称"), QStringLiteral("运输2.5km"));
    pro.exec("update 清单定额表 set setde_name='增运%skm,%s' where item_code=? and ID=?",
             {billCode.toLongLong(), id(t).toLongLong()});
    exec(t);
    EXPECT_EQ(row(t, "定额名称"), QStringLiteral("增运1.5km,"));  // one placeholder per C conversion
}

TEST_F(DehsExecTest, SeparateIncrementLinesAreRebuiltEachRunWithOneKeyCounter)
{
    // Two C conversions on one row, each with its increment line (the second a copy).
    TTreeNode* q = apply("1-1-11-1");
    const QVariantList k{billCode.toLongLong(), id(q).toLongLong()};
    pro.exec("insert into 清单换算(PROJECT_CODE,ITEM_CODE,ID,HS_NO,HS_NAME,HS_TYPE,ORDER_ID,CC_JISHU,CC_BC,CC_DE_CODE,A_chk,"
             "c_Lr) select PROJECT_CODE,ITEM_CODE,ID,'2',HS_NAME,HS_TYPE,2,CC_JISHU,CC_BC,'1-1-11-2X',A_chk,c_Lr from 清单换算 "
             "where item_code=? and ID=?",
             k);
    pro.exec("insert into 清单增运内插人材机(PROJECT_CODE,ITEM_CODE,ID,HS_NO,KEY_ID,DE_NO,XIAO_CODE,XIAO_TYPE,定额消耗,调整结果,"
             "OLD_DE_NO,OLD_XIAO_CODE) select PROJECT_CODE,ITEM_CODE,ID,'2',KEY_ID+100,DE_NO,XIAO_CODE,XIAO_TYPE,定额消耗*2,"
             "调整结果*2,OLD_DE_NO,OLD_XIAO_CODE from 清单增运内插人材机 where item_code=? and ID=?",
             k);
    setConv(q, "c_Lr=2.5");
    exec(q);
    const QString keys = "select group_concat(KEY_CODE,',') from (select KEY_CODE from 清单定额人材机 where item_code=? and "
                         "ID=? and IS增运='Y' order by KEY_CODE)";
    EXPECT_EQ(countOf("清单定额人材机", q, "and IS增运='Y'"), 2);
    EXPECT_EQ(db::toText(pro.scalar(keys, k)), "2,3");  // after the quota's own line 1
    EXPECT_EQ(row(q, "定额编号"), "1-1-11-1+1-1-11-2*3+1-1-11-2X*3");
    EXPECT_NEAR(amount(q, 1384), 10.94, 1e-9);  // separate lines leave the quota's line alone
    exec(q);
    EXPECT_EQ(countOf("清单定额人材机", q, "and IS增运='Y'"), 2);
    EXPECT_EQ(db::toText(pro.scalar(keys, k)), "2,3");

    // Back at the base: nothing separate is left.
    setConv(q, "c_Lr=1");
    exec(q);
    EXPECT_EQ(countOf("清单定额人材机", q, "and IS增运='Y'"), 0);
    EXPECT_EQ(row(q, "定额编号"), "1-1-11-1");
    EXPECT_NEAR(amount(q, 1384), 10.94, 1e-9);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('|').toStdString();
}

TEST_F(DehsExecTest, RowFactorsRatiosAndCustomAmounts)
{
    TTreeNode* q = apply("2-1-7-5");  // stabilised soil: cement 5 %, soil 95 %
    const QVariantList k{billCode.toLongLong(), id(q).toLongLong()};
    pro.exec("update 清单定额表 set 人工系数=1.1,材料系数=1,机械系数=2 where item_code=? and ID=?", k);
    pro.exec("update 清单定额人材机 set 稳定土配合比=6 where xiao_code=832 and item_code=? and ID=?", k);
    pro.exec("update 清单定额人材机 set 稳定土配合比=94 where xiao_code=958 and item_code=? and ID=?", k);
    pro.exec("update 清单定额表 set setde_name='水泥稳定土%P' where item_code=? and ID=?", k);
    // A line with a custom amount keeps it.
    pro.exec("update 清单定额人材机 set 自定消耗='7',调整结果=7 where xiao_code=866 and item_code=? and ID=?", k);
    exec(q);
    EXPECT_NEAR(amount(q, 1), 9.24, 1e-9);       // 8.4 x 1.1
    EXPECT_NEAR(amount(q, 1050), 0.94, 1e-9);    // 0.47 x 2
    EXPECT_NEAR(amount(q, 832), 27.18, 1e-9);    // 22.65 x 6 / 5
    EXPECT_NEAR(amount(q, 958), 210.659, 1e-9);  // 212.9 x 94 / 95
    EXPECT_NEAR(amount(q, 866), 7, 1e-9);
    EXPECT_EQ(row(q, "定额名称"), QStringLiteral("水泥稳定土6:94"));

    // Empty factors count as 1.
    pro.exec("update 清单定额表 set 人工系数=NULL,材料系数='',机械系数=NULL where item_code=? and ID=?", k);
    exec(q);
    EXPECT_NEAR(amount(q, 1), 8.4, 1e-9);
    EXPECT_NEAR(amount(q, 1050), 0.47, 1e-9);
}

// The conversions of many quotas executed in one pass give the rows that one execution per
// quota gives, for every quota of the project and for some of them.
TEST_F(DehsExecTest, OnePassGivesTheRowsOfOneExecutionPerQuota)
{
    struct Setup {
        const char* quota;
        bool merge;
        const char* conv;
        const char* row;  // assignments on the quota row (empty: none)
    };
    const Setup setups[] = {
        {"1-1-11-1", true, "c_Lr=2.5", ""},
        {"1-1-11-1", false, "c_Lr=2.75", "setde_name='增运%skm'"},
        {"4-8-3-1", false, "c_Lr=2.5", ""},
        {"4-1-1-1", false, "d_lr=5", "人工系数=1.1"},
        {"4-6-2-2", false, "d_lr=30", ""},
        {"2-2-17-1", false, "e_lr=22", ""},
        {"1-2-1-1", false, "A_chk='Y'", "材料系数=0.9,机械系数=2"},
        {"1-1-9-8", false, "A_chk=case when HS_NO='5' then 'Y' else 'N' end", ""},
        {"2-1-7-5", false, "", "setde_name='水泥稳定土%P',人工系数=NULL"},
        {"1-1-11-1", false, "c_Lr=1", "锁定定额名称='Y',定额名称='自编'"},
    };
    std::vector<std::pair<QString, QString>> keys;
    for (const Setup& s : setups) {
        TTreeNode* q = apply(QString::fromUtf8(s.quota), {}, s.merge);
        ASSERT_TRUE(q);
        if (*s.conv)
            setConv(q, QString::fromUtf8(s.conv));
        if (*s.row)
            pro.exec(QStringLiteral("update 清单定额表 set %1 where item_code=? and ID=?").arg(QString::fromUtf8(s.row)),
                     {billCode.toLongLong(), id(q).toLongLong()});
        keys.emplace_back(billCode, id(q));
    }
    pro.exec("update 清单定额人材机 set 稳定土配合比=6 where xiao_code=832 and ID=?", {keys[8].second.toLongLong()});
    // A line with its own amount, a line whose amount is stored as text.
    pro.exec("update 清单定额人材机 set 自定消耗='7',调整结果=7 where xiao_code=1 and ID=?", {keys[3].second.toLongLong()});
    pro.exec("update 清单定额人材机 set 调整结果='1.5' where xiao_code=1 and ID=?", {keys[4].second.toLongLong()});

    const char* tables[][2] = {{"清单定额人材机", "ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE"}, {"清单定额表", "ITEM_CODE,ID"}};
    for (const auto& t : tables)
        pro.exec(QStringLiteral("create temp table \"b%1\" as select * from %1").arg(QString::fromUtf8(t[0])));
    auto restore = [&] {
        for (const auto& t : tables)
            pro.exec(QStringLiteral("delete from %1; insert into %1 select * from temp.\"b%1\"").arg(QString::fromUtf8(t[0])));
    };
    auto snapshot = [&] {
        QStringList out;
        for (const auto& t : tables) {
            const db::DataSet ds = pro.query(
                QStringLiteral("select * from %1 order by %2").arg(QString::fromUtf8(t[0]), QString::fromUtf8(t[1])));
            for (int r = 0; r < ds.rowCount(); ++r) {
                QStringList cells;
                for (const QVariant& v : ds.row(r))
                    cells << QString::fromLatin1(v.typeName()) + QLatin1Char(':') + db::toText(v);
                out << cells.join(QLatin1Char('|'));
            }
        }
        return out.join(QLatin1Char('\n')).toStdString();
    };
    auto perQuota = [&](size_t n) {
        for (size_t i = 0; i < n; ++i)
            TMainItem::ExecDehs(pro, pc, keys[i].first, keys[i].second, 3, QStringLiteral("是"));
    };

    perQuota(keys.size());
    const std::string expected = snapshot();
    restore();
    int steps = 0;
    TMainItem::ExecDehsMany(pro, pc, {}, 3, QStringLiteral("是"), [&] { ++steps; });
    EXPECT_EQ(snapshot(), expected);
    // The project's quotas are the ten and those of the template's rows, if any.
    EXPECT_EQ(steps, count("select count(*) from 清单定额表"));
    // Run again on its own result: nothing moves.
    TMainItem::ExecDehsMany(pro, pc, {}, 3, QStringLiteral("是"));
    EXPECT_EQ(snapshot(), expected);

    // Some of them, one given twice, one that does not exist.
    restore();
    perQuota(4);
    const std::string some = snapshot();
    restore();
    std::vector<std::pair<QString, QString>> part(keys.begin(), keys.begin() + 4);
    part.push_back(keys[1]);
    part.emplace_back(billCode, QStringLiteral("999"));
    TMainItem::ExecDehsMany(pro, pc, part, 3, QStringLiteral("是"));
    EXPECT_EQ(snapshot(), some);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('|').toStdString();
}
