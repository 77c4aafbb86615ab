// Row operations: inserting lists of bill rows, quotas under their bill, moves, the mix
// materials of a quota, removing a bill's quotas, a tick copied down a subtree.

#include "items_fixture.h"

namespace {

class Rows : public ItemsTest {
protected:
    static Titem item(const QString& code, const QString& parent, const QString& name = {})
    {
        Titem t;
        t.ITEM_CODE = code;
        t.PARENT_ID = parent;
        t.名称 = name.isEmpty() ? QStringLiteral("行") + code : name;
        t.工程量 = QStringLiteral("2.50");
        return t;
    }
};

TEST_F(Rows, ImportGivesNewCodesAndKeepsParents)
{
    bill(40, -1, 1, 1);
    bill(41 - 30, 40, 2, 2);  // code 11, child of 40
    bill(5, -1, 1, 3);
    TMainItem::AddMainItem(conn, pc, *tree, false);
    tree->setFocused(find(*tree, "11"));
    AryPitem rows{item("10", "-1", QStringLiteral("桥'A")), item("11", "10"), item("12", "11")};
    TMainItem::ImportExcelTree(conn, *tree, rows, false, pc, QStringLiteral("x.NGL"), 2, 2, true);
    EXPECT_EQ(rows[0].NewItem_code, "41");
    EXPECT_EQ(rows[2].new_parent_id, "42");
    EXPECT_EQ(shape(*tree), "40:0 11:1 41:1 42:2 43:3 5:0");
    EXPECT_EQ(one("select 名称||'/'||工程量||'/'||PARENT_ID from 项目清单表 where item_code=41"), "桥'A/2.5/40");
    EXPECT_EQ(rows[0].工程量, "2.5");
    expectInStep(*tree, false);

    // Nothing focused: top rows become roots at the end; a row naming itself as parent, or
    // a parent that does not exist, becomes a root and is stored as one.
    tree->setFocused(nullptr);
    // A child listed before its parent is not re-parented; an old code listed twice parents
    // the rows after its latest listing.
    AryPitem more{item("7", "7"), item("8", "999"), item("20", "21"), item("21", "-1"),
                  item("30", "-1"), item("31", "30"), item("30", "-1"), item("32", "30")};
    TMainItem::ImportExcelTree(conn, *tree, more, false, pc, QStringLiteral("x.NGL"), 2, 2, true);
    EXPECT_EQ(shape(*tree), "40:0 11:1 41:1 42:2 43:3 5:0 44:0 45:0 46:0 47:0 48:0 49:1 50:0 51:1");
    EXPECT_EQ(one("select group_concat(PARENT_ID) from 项目清单表 where item_code in (44,45,46)"), "-1,-1,-1");
    EXPECT_EQ(one("select group_concat(PARENT_ID) from 项目清单表 where item_code in (49,51)"), "48,50");
    expectInStep(*tree, false);
}

TEST_F(Rows, LargeImportUnderOneBill)
{
    bill(1, -1, 1, 1);
    quota(1, 1, 1);
    TMainItem::AddMainItem(conn, pc, *tree, true);
    AryPitem rows;
    rows.push_back(item("1000", "-1"));
    for (int i = 1; i < 2500; ++i)
        rows.push_back(item(QString::number(1000 + i), QStringLiteral("1000")));
    tree->setFocused(find(*tree, "1"));
    TMainItem::ImportExcelTree(conn, *tree, rows, true, pc, {}, 2, 2, true);
    EXPECT_EQ(count("select count(*) from 项目清单表"), 2501);
    EXPECT_EQ(find(*tree, "2")->childCount(), 2499);
    EXPECT_EQ(one("select max(ORDER_ID) from 项目清单表"), "00002502");  // the quota row takes a place too
    expectInStep(*tree, true);
}

TEST_F(Rows, PasteOfCopiedBillsRunsTheDetailSteps)
{
    bill(1, -1, 1, 1);
    TMainItem::AddMainItem(conn, pc, *tree, true);
    tree->setFocused(find(*tree, "1"));
    QStringList calls;
    auto& steps = TMainItem::PasteSteps();
    const auto saved = steps;
    steps.SetNewXiao_code = [&](db::Connection&, const QString&, const QString& path) { calls << "map " + path; };
    steps.Paste清单定额 = [&](db::Connection& c, const QString&, const QString& oldCode, const QString& newCode,
                               const QString&) {
        calls << "quotas " + oldCode + ">" + newCode;
        c.exec(QStringLiteral("insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,取费编号) values(1,?,1,'0001',16)"),
               {newCode.toInt()});
        return true;
    };
    steps.Paste清单明细构成项 = [&](db::Connection&, const QString&, const QString& o, const QString& n) {
        calls << "detail " + o + ">" + n;
    };
    steps.Paste清单设备表 = [&](db::Connection&, const QString&, const QString& o, const QString& n) {
        calls << "equipment " + o + ">" + n;
    };
    AryPitem rows{item("10", "-1")};
    rows[0].PROJECT_CODE = QStringLiteral("1");
    rows[0].路径 = QStringLiteral("other.NGL");
    TMainItem::ImportExcelTree(conn, *tree, rows, true, pc, QStringLiteral("this.NGL"), 2, 2, false);
    steps = saved;
    EXPECT_EQ(calls.join(QLatin1Char(';')), "map this.NGL;quotas 10>2;detail 10>2;equipment 10>2");
    EXPECT_EQ(shape(*tree), "1:0 2:0 2.1:1");
    expectInStep(*tree, true);
}

TEST_F(Rows, LoadNodeDeReplacesOnlyQuotas)
{
    bill(1, -1, 1, 1);
    bill(2, 1, 2, 2);
    quota(1, 1, 1);
    TMainItem::AddMainItem(conn, pc, *tree, true);
    quota(1, 2, 2);
    TMainItem::LoadNodeDe(conn, *tree, pc, true, find(*tree, "1"));
    EXPECT_EQ(shape(*tree), "1:0 2:1 1.1:1 1.2:1");
    TMainItem::LoadNodeDe(conn, *tree, pc, false, find(*tree, "1"));  // quotas not in the tree: nothing
    EXPECT_EQ(shape(*tree), "1:0 2:1 1.1:1 1.2:1");
}

TEST_F(Rows, MoveSelectedRows)
{
    for (int i = 1; i <= 4; ++i)
        bill(i, -1, 1, i);
    TMainItem::AddMainItem(conn, pc, *tree, false);
    find(*tree, "3")->setSelected(true);
    find(*tree, "4")->setSelected(true);
    tree->setFocused(find(*tree, "3"));
    TMainItem::MoveUpNode(conn, *tree, pc, false);
    EXPECT_EQ(shape(*tree), "1:0 3:0 4:0 2:0");
    TMainItem::MoveUpNode(conn, *tree, pc, false);
    EXPECT_EQ(shape(*tree), "3:0 4:0 1:0 2:0");
    TMainItem::MoveUpNode(conn, *tree, pc, false);  // the first is already first: nothing moves
    EXPECT_EQ(shape(*tree), "3:0 4:0 1:0 2:0");
    expectInStep(*tree, false);
    TMainItem::MoveDownNode(conn, *tree, pc, false);
    TMainItem::MoveDownNode(conn, *tree, pc, false);
    EXPECT_EQ(shape(*tree), "1:0 2:0 3:0 4:0");
    expectInStep(*tree, false);
}

TEST_F(Rows, MixMaterialsOfAQuota)
{
    bill(1, -1, 1, 1);
    quota(1, 1, 1);
    quota(1, 2, 2);
    conn.exec(QStringLiteral("insert into 人材机代码(project_code,de_no,xiao_code,xiao_type,单位) values(1,316,101,'CL','t')"));
    conn.exec(QStringLiteral("insert into 混凝土组成(project_code,JP_NO,CL_DE_NO,CL_XIAO_CODE,数量,单位) values(1,5,316,101,0.35,'kg')"));
    conn.exec(QStringLiteral("insert into 混凝土组成(project_code,JP_NO,CL_DE_NO,CL_XIAO_CODE,数量,单位) values(1,5,316,102,1.2,'m3')"));
    conn.exec(QStringLiteral("insert into 混凝土组成(project_code,JP_NO,CL_DE_NO,CL_XIAO_CODE,数量,单位) values(1,6,316,101,0.5,'kg')"));
    conn.exec(QStringLiteral("insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,定额消耗,调整结果) "
                             "values(1,1,1,3,-1,5,'HNT',10.2,0)"));
    conn.exec(QStringLiteral("insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,定额消耗,调整结果) "
                             "values(1,1,1,4,-1,6,'HNT',0,2)"));
    TMainItem::InsertHntcl(conn, pc, QStringLiteral("1"), QStringLiteral("1"), 3);
    EXPECT_EQ(one("select group_concat(KEY_CODE||':'||XIAO_CODE||':'||UNIT||':'||定额消耗||':'||调整结果||':'||ORDER_ID, ' ') "
                  "from (select * from 清单定额人材机 where XIAO_TYPE='CL' order by KEY_CODE)"),
              "5:101:t:4.57:4.57:5 6:102:m3:12.24:12.24:6");  // 10.2×0.35 + 2×0.5; 10.2×1.2
    const int before = count("select count(*) from 清单定额人材机");
    TMainItem::InsertHntcl(conn, pc, QStringLiteral("1"), QStringLiteral("2"), 3);  // no mix lines
    EXPECT_EQ(count("select count(*) from 清单定额人材机"), before);
}

TEST_F(Rows, DeleteHasTaoDeStatements)
{
    bill(1, -1, 1, 1, {}, 1, 9);
    QStringList list;
    TMainItem::DeleteHasTaoDe(conn, pc, QStringLiteral("1"), list);
    EXPECT_EQ(list.size(), 8);
    TPublicVar::ExCuteSQLList(conn, list);
    EXPECT_TRUE(messages().shown.empty());
    EXPECT_EQ(num("select 综合单价 from 项目清单表"), 0);
}

TEST_F(Rows, ColCheckCopiesDownTheSubtree)
{
    bill(1, -1, 1, 1);
    bill(2, 1, 2, 2);
    bill(3, 2, 3, 3);
    bill(4, -1, 1, 4);
    TMainItem::AddMainItem(conn, pc, *tree, false);
    const int col = tree->col(QStringLiteral("单价分析"));
    find(*tree, "1")->setText(col, QStringLiteral("Y"));
    tree->setFocused(find(*tree, "1"));
    TMainItem::ColCheck(*tree, col);
    QStringList got;
    for (TTreeNode* n : tree->rows())
        got << n->text(col);
    EXPECT_EQ(got.join(QLatin1Char(',')), "Y,Y,Y,");
    EXPECT_EQ(count("select count(*) from 项目清单表 where 单价分析='Y'"), 0);
}

}  // namespace
