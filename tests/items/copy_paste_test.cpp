// Copy and paste of bills and quotas between projects, with the re-mapping of resource codes.

#include "copy_type.h"
#include "items_fixture.h"

namespace {

// Builds a second project held in memory, apart from the fixture's conn, so a test can paste
// across projects or copy from one that is then closed. The tables are created before the update
// runs on them. Fee class 1 is needed because a tree load joins quota rows to their fee class, and
// a quota without one does not show.
db::Connection newProject()
{
    db::Connection c = db::Connection::memory();
    TCreateProDataBase::CreateProDataBase(c);
    TUpdateDatabseNew::ExecUpdateDataBase(c);
    c.exec(QStringLiteral("insert into 工程基本信息(project_code) values(1)"));
    c.exec(QStringLiteral("insert into 费率主表(project_code,费率编号,取费类别) values(1,1,'人工土方')"));
    return c;
}

// A de of -1 makes an own resource of the project, another number such as 318 one of a library. 规格
// stays unset and the unit is fixed at 't', so two resources made here can differ by kind, 编号,
// name and price but not by unit.
void resource(db::Connection& c, int de, int code, const QString& type, const QString& no, const QString& name,
              double price = 1)
{
    // The name goes in as a bound value, so the quote in 自购砂'A and the % in 碎石 50% need no
    // escaping.
    c.exec(QStringLiteral("insert into 人材机代码(project_code,de_no,xiao_code,xiao_type,编号,名称,单位,预算价) "
                          "values(1,?,?,?,?,?,'t',?)"),
           {de, code, type, no, name, price});
}

// Adds one resource line to quota id of bill item. The key also serves as ORDER_ID, and both
// quantities are 1. An oldDe or oldCode of 0 means that the line replaced nothing and is stored as
// null, so the number 0 itself cannot be stored there.
void line(db::Connection& c, int item, int id, int key, int de, int code, const QString& type, int oldDe = 0,
          int oldCode = 0)
{
    c.exec(QStringLiteral("insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,定额消耗,"
                          "调整结果,OLD_DE_NO,OLD_XIAO_CODE,ORDER_ID) values(1,?,?,?,?,?,?,1,1,?,?,?)"),
           {item, id, key, de, code, type, oldDe ? QVariant(oldDe) : QVariant(), oldCode ? QVariant(oldCode) : QVariant(), key});
}

// Flattens a result into one string to compare: cells joined by '|', rows by a space. A null cell
// comes out empty, so a line that replaced nothing reads "1|121|". The text follows the row order
// of the query, so a query giving several rows needs an "order by" to be compared reliably.
QString rows(db::Connection& c, const QString& sql)
{
    QStringList out;
    const db::DataSet ds = c.query(sql);
    for (int r = 0; r < ds.rowCount(); ++r) {
        QStringList cells;
        // Cells are fetched by column name, so the columns of a query should have distinct names.
        for (int i = 0; i < ds.columnCount(); ++i)
            cells << ds.text(r, ds.columns()[i]);
        out << cells.join(QLatin1Char('|'));
    }
    return out.join(QLatin1Char(' '));
}

}  // namespace

// The copy buffers live outside the fixture and outlast a test, so the quota buffer is emptied on
// both sides of each test. Without that, quotas copied by one test would be pasted by the next,
// since a copy adds to what the buffer already holds.
class CopyPasteTest : public ItemsTest {
protected:
    void SetUp() override
    {
        ItemsTest::SetUp();
        Tcopytype::FreeFAryPde_item();
        // The fixture's database needs the same project row that newProject gives its own.
        conn.exec(QStringLiteral("insert into 工程基本信息(project_code) values(1)"));
    }
    void TearDown() override
    {
        Tcopytype::FreeFAryPde_item();
        ItemsTest::TearDown();
    }
    // These stand for project files, though the databases are in memory. A paste is given src when
    // the target is the very project copied from, and dst when it is another: with src the
    // resource codes stay as they are, with dst they are mapped to the target's.
    const QString src = QStringLiteral("/p/源.NGL");
    const QString dst = QStringLiteral("/p/目标.NGL");
};

// Own materials 5 and 7 become 121 and 122 in a project whose largest code is 120, and every
// record that names them is written with the new codes.
TEST_F(CopyPasteTest, OwnResourcesGetNewCodesEverywhere)
{
    bill(1, -1, 1, 1, {}, 10);
    quota(1, 1, 1);
    resource(conn, -1, 5, QStringLiteral("CL"), QStringLiteral("M5"), QStringLiteral("自购砂'A"));
    resource(conn, -1, 7, QStringLiteral("CL"), QStringLiteral("M7"), QStringLiteral("碎石 50%"));
    resource(conn, -1, 9, QStringLiteral("HNT"), QStringLiteral("H9"), QStringLiteral("自配混凝土"));
    // Mix 9 consists of materials 5 and 7, so its composition names own codes on both sides: JP_NO
    // has to follow the mix and CL_XIAO_CODE the materials.
    conn.exec(QStringLiteral("insert into 混凝土组成(project_code,JP_NO,CL_DE_NO,CL_XIAO_CODE,数量,单位) values(1,9,-1,5,0.5,'m3'),"
                             "(1,9,-1,7,0.8,'m3')"));
    line(conn, 1, 1, 1, -1, 5, QStringLiteral("CL"));
    line(conn, 1, 1, 2, -1, 9, QStringLiteral("HNT"));
    line(conn, 1, 1, 3, -1, 7, QStringLiteral("CL"), -1, 5);  // 7 replaced 5
    // The alternative row names 7 without being a resource line, so it shows whether the mapping
    // reaches this table too.
    conn.exec(QStringLiteral("insert into 清单定额多选一人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,定额消耗) "
                             "values(1,1,1,1,-1,7,'CL',2)"));
    // This row holds two own codes, 5 as the old one and 7 as the new one, and each must be mapped
    // by itself.
    conn.exec(QStringLiteral("insert into 清单AM人材机(PROJECT_CODE,ITEM_CODE,ID,HS_NO,DE_NO,OLD_XIAO_CODE,XIAO_TYPE,NEW_XIAO_CODE,"
                             "CZF,HS_ANMONI) values(1,1,1,'H1',-1,5,'CL',7,'+',1)"));
    // A conversion names no resource, so it should arrive with its name and factor unchanged.
    conn.exec(QStringLiteral("insert into 清单换算(PROJECT_CODE,ITEM_CODE,ID,HS_NO,HS_NAME,A_R_XS) values(1,1,1,'H1','人工×1.2',1.2)"));

    Tcopytype::Copy清单定额(conn, pc, QStringLiteral("1"), QStringLiteral("1"), src);

    db::Connection t = newProject();
    // Code 120 sets the starting point: numbering goes on from the target's largest own code, not
    // from the source's 5, 7 and 9.
    resource(t, -1, 120, QStringLiteral("CL"), QStringLiteral("X"), QStringLiteral("他"));
    t.exec(QStringLiteral("insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID) values(1,1,-1,1,'00000001')"));
    ASSERT_TRUE(Tcopytype::Paste清单定额(t, pc, {}, QStringLiteral("1"), dst, false));

    // Mix 9 gets 123, after both of its materials, although its line comes before the line of
    // material 7.
    EXPECT_EQ(rows(t, QStringLiteral("select xiao_code,名称 from 人材机代码 where de_no=-1 order by xiao_code")),
              QStringLiteral("120|他 121|自购砂'A 122|碎石 50% 123|自配混凝土"));
    EXPECT_EQ(rows(t, QStringLiteral("select KEY_CODE,XIAO_CODE,OLD_XIAO_CODE from 清单定额人材机 order by KEY_CODE")),
              QStringLiteral("1|121| 2|123| 3|122|121"));
    EXPECT_EQ(rows(t, QStringLiteral("select XIAO_CODE from 清单定额多选一人材机")), QStringLiteral("122"));
    EXPECT_EQ(rows(t, QStringLiteral("select DE_NO,OLD_XIAO_CODE,NEW_XIAO_CODE from 清单AM人材机")), QStringLiteral("-1|121|122"));
    EXPECT_EQ(rows(t, QStringLiteral("select JP_NO,CL_XIAO_CODE,数量 from 混凝土组成 order by CL_XIAO_CODE")),
              QStringLiteral("123|121|0.5 123|122|0.8"));
    EXPECT_EQ(rows(t, QStringLiteral("select HS_NAME,A_R_XS from 清单换算")), QStringLiteral("人工×1.2|1.2"));

    // Back into the source: the source's own codes, no new resources.
    const int before = int(db::toNumber(conn.scalar(QStringLiteral("select count(*) from 人材机代码"))));
    // The same buffer is used a second time, so a paste into one project must leave the source's
    // codes in it and not 121 to 123.
    ASSERT_TRUE(Tcopytype::Paste清单定额(conn, pc, {}, QStringLiteral("1"), src, false));
    EXPECT_EQ(count(QStringLiteral("select count(*) from 人材机代码")), before);
    // The bill already has quota 1, so the pasted one becomes ID 2 and its lines are read by that
    // key.
    EXPECT_EQ(rows(conn, QStringLiteral("select KEY_CODE,XIAO_CODE,OLD_XIAO_CODE from 清单定额人材机 where ID=2 order by KEY_CODE")),
              QStringLiteral("1|5| 2|9| 3|7|5"));
}

// An own mix equal (编号, 名称) to one of the target is reused without a second composition; a
// library machine is inserted once with its composition, and one the target has keeps its own.
TEST_F(CopyPasteTest, EqualMixReusedLibraryMachineInsertedOnce)
{
    bill(1, -1, 1, 1, {}, 10);
    quota(1, 1, 1);
    quota(1, 2, 2);
    resource(conn, -1, 9, QStringLiteral("HNT"), QStringLiteral("H9"), QStringLiteral("C30"));
    resource(conn, 318, 1001, QStringLiteral("CL"), QStringLiteral("102"), QStringLiteral("柴油"));
    resource(conn, 318, 2001, QStringLiteral("JX"), QStringLiteral("1001"), QStringLiteral("推土机"));
    resource(conn, 318, 2002, QStringLiteral("JX"), QStringLiteral("1002"), QStringLiteral("压路机"));
    conn.exec(QStringLiteral("insert into 混凝土组成(project_code,JP_NO,CL_DE_NO,CL_XIAO_CODE,数量,单位) values(1,9,318,1001,1,'t')"));
    conn.exec(QStringLiteral("insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,数量,单位) "
                             "values(1,318,2001,318,1001,'CL',30,'kg'),(1,318,2002,318,1001,'CL',20,'kg')"));
    // Both quotas name the same mix and machines, so the paste meets each resource twice and must
    // add or match it once.
    for (int id : {1, 2}) {
        line(conn, 1, id, 1, -1, 9, QStringLiteral("HNT"));
        line(conn, 1, id, 2, 318, 2001, QStringLiteral("JX"));
        line(conn, 1, id, 3, 318, 2002, QStringLiteral("JX"));
    }
    Tcopytype::Copy清单定额(conn, pc, QStringLiteral("1"), QStringLiteral("1"), src);
    Tcopytype::Copy清单定额(conn, pc, QStringLiteral("1"), QStringLiteral("2"), src);

    db::Connection t = newProject();
    // The target's mix has another code, 40, but the same 编号 and name as mix 9. Its composition
    // holds quantity 9 where the source has 1, so the quantity tells which composition is in the
    // table afterwards.
    resource(t, -1, 40, QStringLiteral("HNT"), QStringLiteral("H9"), QStringLiteral("C30"));
    t.exec(QStringLiteral("insert into 混凝土组成(project_code,JP_NO,CL_DE_NO,CL_XIAO_CODE,数量,单位) values(1,40,318,1001,9,'t')"));
    // Machine 2002 is already known to the target with quantity 99 against the source's 20, while
    // 2001 is new to it.
    resource(t, 318, 2002, QStringLiteral("JX"), QStringLiteral("1002"), QStringLiteral("压路机"));
    t.exec(QStringLiteral("insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,数量,单位) "
                          "values(1,318,2002,318,1001,'CL',99,'kg')"));
    ASSERT_TRUE(Tcopytype::Paste清单定额(t, pc, {}, QStringLiteral("7"), dst, true));

    // A single row with 9 shows that the source's composition was neither added beside the
    // target's nor written over it.
    EXPECT_EQ(rows(t, QStringLiteral("select JP_NO,数量 from 混凝土组成")), QStringLiteral("40|9"));
    // 2001 brings its 30 from the source; 2002 keeps the target's 99.
    EXPECT_EQ(rows(t, QStringLiteral("select JX_XIAO_CODE,数量 from 机械组成 order by JX_XIAO_CODE")),
              QStringLiteral("2001|30 2002|99"));
    EXPECT_EQ(rows(t, QStringLiteral("select count(*) from 人材机代码 where xiao_code=2001")), QStringLiteral("1"));
    // The lines of both pasted quotas now point to the target's mix 40 instead of 9.
    EXPECT_EQ(rows(t, QStringLiteral("select ID,XIAO_CODE from 清单定额人材机 where KEY_CODE=1 order by ID")),
              QStringLiteral("1|40 2|40"));
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
}

// Pasting the same quotas again, or into a project that already has an own resource of the
// same name, 规格, unit and price, uses that resource instead of adding a twin; one that
// differs in its price is a resource of its own.
TEST_F(CopyPasteTest, IdenticalOwnResourcesOfTheTargetAreReused)
{
    bill(1, -1, 1, 1, {}, 10);
    quota(1, 1, 1);
    resource(conn, -1, 5, QStringLiteral("CL"), QStringLiteral("M5"), QStringLiteral("自购砂'A"), 60);
    resource(conn, -1, 6, QStringLiteral("CL"), QStringLiteral("M6"), QStringLiteral("片石"), 45.5);
    resource(conn, -1, 7, QStringLiteral("JX"), QStringLiteral("J7"), QStringLiteral("自备拌和机"), 300);
    // The mixer's composition names rubble 6, so its row has to follow whatever code the rubble
    // gets in the target.
    conn.exec(QStringLiteral("insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,数量,单位) "
                             "values(1,-1,7,-1,6,'CL',2,'t')"));
    line(conn, 1, 1, 1, -1, 5, QStringLiteral("CL"));
    line(conn, 1, 1, 2, -1, 6, QStringLiteral("CL"));
    line(conn, 1, 1, 3, -1, 7, QStringLiteral("JX"));
    Tcopytype::Copy清单定额(conn, pc, QStringLiteral("1"), QStringLiteral("1"), src);

    // The sand matches in name, unit and price though its 编号 is S and not M5, so 编号 does not count
    // here. The rubble has the same name but costs 50 and not 45.5, which makes it another
    // resource.
    db::Connection t = newProject();
    // The target's own sand is the same; its rubble costs more.
    resource(t, -1, 30, QStringLiteral("CL"), QStringLiteral("S"), QStringLiteral("自购砂'A"), 60);
    resource(t, -1, 31, QStringLiteral("CL"), QStringLiteral("P"), QStringLiteral("片石"), 50);
    t.exec(QStringLiteral("insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID) values(1,1,-1,1,'00000001'),"
                          "(1,2,-1,1,'00000002')"));
    // The first paste adds rubble 32 and mixer 33. The second, into the same bill, and the third,
    // into another, must find these two again as well as sand 30.
    for (const char* item : {"1", "1", "2"})
        ASSERT_TRUE(Tcopytype::Paste清单定额(t, pc, {}, QString::fromLatin1(item), dst, true));

    EXPECT_EQ(rows(t, QStringLiteral("select xiao_code,名称,预算价 from 人材机代码 where de_no=-1 order by xiao_code")),
              QStringLiteral("30|自购砂'A|60 31|片石|50 32|片石|45.5 33|自备拌和机|300"));
    // One row after three pastes: a reused mixer does not get its composition again. Its rubble is
    // 32, the one added at 45.5, not the target's 31.
    EXPECT_EQ(rows(t, QStringLiteral("select JX_XIAO_CODE,ZC_XIAO_CODE,数量 from 机械组成")), QStringLiteral("33|32|2"));
    // Three pastes of three lines give the same three codes each time. The inner query fixes the
    // order in which they are joined.
    EXPECT_EQ(rows(t, QStringLiteral("select group_concat(XIAO_CODE) from (select XIAO_CODE from 清单定额人材机 "
                                     "order by ITEM_CODE,ID,KEY_CODE)")),
              QStringLiteral("30,32,33,30,32,33,30,32,33"));
}

// Pasted quotas follow the bill's existing ones in buffer order with new keys and 4-digit
// orders; No to "确定粘贴" writes nothing; a buffer of another kind pastes nothing unasked.
TEST_F(CopyPasteTest, QuotaPasteOrderQuestionAndKind)
{
    bill(1, -1, 1, 1, {}, 10);
    bill(2, -1, 1, 2, {}, 10);
    quota(1, 1, 1, QStringLiteral("A"));
    quota(1, 2, 2, QStringLiteral("B"));
    // Bill 2's quota has ID 5 but order 7, so the next key and the next order differ and cannot be
    // mistaken for each other.
    quota(2, 5, 7, QStringLiteral("C"));
    // Quota 2 is copied before quota 1, so buffer order is the reverse of their order in the bill.
    Tcopytype::Copy清单定额(conn, pc, QStringLiteral("1"), QStringLiteral("2"), src);
    Tcopytype::Copy清单定额(conn, pc, QStringLiteral("1"), QStringLiteral("1"), src);

    // The answer set here serves one question; the paste after it is asked again and goes through.
    messages().answer(MsgResult::No);
    EXPECT_FALSE(Tcopytype::Paste清单定额(conn, pc, {}, QStringLiteral("2"), src, false));
    EXPECT_EQ(count(QStringLiteral("select count(*) from 清单定额表")), 3);
    EXPECT_TRUE(messages().contains(QStringLiteral("确定粘贴")));

    // A refused paste leaves the buffer filled, so the same two quotas can be pasted now without
    // another copy.
    EXPECT_TRUE(Tcopytype::Paste清单定额(conn, pc, {}, QStringLiteral("2"), src, false));
    // Keys go on from 5 to 6 and 7, orders from 0007 to 0008 and 0009, with B ahead of A because
    // it was copied first.
    EXPECT_EQ(rows(conn, QStringLiteral("select ID,ORDER_ID,定额编号 from 清单定额表 where item_code=2 order by ORDER_ID")),
              QStringLiteral("5|0007|C 6|0008|B 7|0009|A"));

    // Earlier questions are cleared first, so that an empty list below proves that the refused
    // paste asked nothing.
    messages().clear();
    // The buffer still holds its entries after a successful paste, which front() relies on.
    // Changing the kind of the first entry is enough to have the paste refused.
    CopyBuffers().FAryPde_item.front().类型 = QStringLiteral("其他");
    EXPECT_FALSE(Tcopytype::Paste清单定额(conn, pc, {}, QStringLiteral("2"), src, false));
    EXPECT_TRUE(messages().shown.empty());
    Tcopytype::FreeFAryPde_item();
    // An empty buffer is refused as well, with false as the result.
    EXPECT_FALSE(Tcopytype::Paste清单定额(conn, pc, {}, QStringLiteral("2"), src, false));
}

// Bills copied in one project, whose window then closed, pasted into another: each new bill has
// the quotas, composition items and equipment of its source, names with ' and % intact.
TEST_F(CopyPasteTest, BillsBringTheirRowsAfterTheSourceClosed)
{
    // ImportExcelTree brings the rows that belong to the bills through these steps, so they must
    // be in place before it runs.
    Tcopytype::InstallPasteSteps();
    {
        // The source lives in this block alone. When it ends, the connection and its tree are
        // gone, and the paste can draw on nothing but the buffers.
        db::Connection s = newProject();
        s.exec(QStringLiteral("insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称,工程量) values"
                              "(1,1,-1,1,'00000001','100','桥''A 50%',0),(1,2,1,2,'00000002','101','墩',3)"));
        s.exec(QStringLiteral("insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,定额编号,量计算式,工程量,取费编号) "
                              "values(1,2,1,'0001','1-1-1','Q',3,1),(1,2,2,'0002','1-1-2','Q*2',6,1)"));
        s.exec(QStringLiteral("insert into 清单明细构成项(project_code,ITEM_CODE,ID,ORDER_ID,名称,数量,单价) values(1,2,1,'0001','钢''筋',2,3)"));
        s.exec(QStringLiteral("insert into 清单设备表(project_code,ITEM_CODE,ID,ORDER_ID,名称,数量) values(1,2,1,'0001','泵',1)"));
        auto st = ItemTrees::MakeTreeMitem();
        TMainItem::AddMainItem(s, pc, *st, true);
        // The quota rows are selected along with their bill, yet the buffer must hold each quota
        // once: two bills and two quotas, as checked below.
        for (TTreeNode* n : st->rows())
            n->setSelected(true);
        Tcopytype::CopyItem(s, *st, pc, src);
    }
    ASSERT_EQ(CopyBuffers().FcopyTreeMitem.size(), 2u);
    ASSERT_EQ(CopyBuffers().FAryPde_item.size(), 2u);

    bill(1, -1, 1, 1, {}, 10);
    TMainItem::AddMainItem(conn, pc, *tree, true);
    // The focused row tells where the bills go: the copied root becomes a root beside bill 1.
    tree->setFocused(tree->first());
    TMainItem::ImportExcelTree(conn, *tree, CopyBuffers().FcopyTreeMitem, true, pc, dst, 2, 2, false);

    // Source bills 1 and 2 become 2 and 3, since code 1 is taken, and the child's parent is mapped
    // along with them from 1 to 2.
    EXPECT_EQ(rows(conn, QStringLiteral("select ITEM_CODE,PARENT_ID,名称 from 项目清单表 order by ITEM_CODE")),
              QStringLiteral("1|-1|清单1 2|-1|桥'A 50% 3|2|墩"));
    // Both quotas follow their bill from code 2 to 3; the composition item and the equipment below
    // do the same.
    EXPECT_EQ(rows(conn, QStringLiteral("select ITEM_CODE,ID,定额编号,量计算式 from 清单定额表 order by ID")),
              QStringLiteral("3|1|1-1-1|Q 3|2|1-1-2|Q*2"));
    EXPECT_EQ(rows(conn, QStringLiteral("select ITEM_CODE,名称 from 清单明细构成项")), QStringLiteral("3|钢'筋"));
    EXPECT_EQ(rows(conn, QStringLiteral("select ITEM_CODE,名称 from 清单设备表")), QStringLiteral("3|泵"));
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
    // The installed steps are shared beyond this test, so they are emptied again for the tests
    // that run after it.
    TMainItem::PasteSteps() = {};
}

// Side rows: with OLD_ITEM_CODE only that bill's rows, unasked; appended after the target's
// rows with new keys and orders.
TEST_F(CopyPasteTest, SideRowsAppendAfterExistingOnes)
{
    bill(1, -1, 1, 1);
    bill(2, -1, 1, 2);
    // Bill 2's row has ID 4 and order 0003, so key and order must each go on from their own
    // largest value.
    conn.exec(QStringLiteral("insert into 清单明细构成项(project_code,ITEM_CODE,ID,ORDER_ID,名称) values(1,1,1,'0001','a'),"
                             "(1,2,4,'0003','b')"));
    conn.exec(QStringLiteral("insert into 清单设备表(project_code,ITEM_CODE,ID,ORDER_ID,名称) values(1,1,1,'0001','x'),"
                             "(1,1,2,'0002','y')"));
    Tcopytype::Copy清单明细构成项(conn, pc, QStringLiteral("1"), QStringLiteral("1"));
    // No row is named here, so both equipment rows of bill 1 are copied, while the call above
    // names row 1.
    Tcopytype::Copy清单设备表(conn, pc, QStringLiteral("1"), QString());
    EXPECT_EQ(CopyBuffers().FcopyPQDSB_item.size(), 2u);

    // The buffer holds nothing from bill 9, so the paste gives false and leaves bill 2 as it was.
    EXPECT_FALSE(Tcopytype::Paste清单明细构成项(conn, pc, QStringLiteral("9"), QStringLiteral("2")));
    EXPECT_TRUE(Tcopytype::Paste清单明细构成项(conn, pc, QStringLiteral("1"), QStringLiteral("2")));
    EXPECT_TRUE(messages().shown.empty());
    // The pasted row gets 分摊ID -1 and 取费编号 1, which its source row did not have; the row already
    // there keeps its empty cells.
    EXPECT_EQ(rows(conn, QStringLiteral("select ID,ORDER_ID,名称,分摊ID,取费编号 from 清单明细构成项 where item_code=2 order by ORDER_ID")),
              QStringLiteral("4|0003|b|| 5|0004|a|-1|1"));
    // Without an old bill code the paste asks first and takes both buffered rows. Bill 2 has no
    // equipment yet, so keys and orders start at 1 and 0001.
    EXPECT_TRUE(Tcopytype::Paste清单设备表(conn, pc, {}, QStringLiteral("2")));
    EXPECT_TRUE(messages().contains(QStringLiteral("确定粘贴")));
    EXPECT_EQ(rows(conn, QStringLiteral("select ID,ORDER_ID,名称 from 清单设备表 where item_code=2 order by ORDER_ID")),
              QStringLiteral("1|0001|x 2|0002|y"));
}
