// The edit-finished pipeline of the bill tree, driven without widgets.

#include "bill_edit.h"
#include "generated_fixture.h"
#include "items_fixture.h"
#include "large_project.h"
#include "project_window.h"
#include "working_copy.h"

namespace {

struct UnitCase {
    const char* formula;
    double xs;
    const char* expected;
};

}  // namespace

TEST(UnitFormula, AppendsOnceWrapsSumsAndKeepsLongerDivisors)
{
    const UnitCase cases[] = {
        {"Q", 0.001, "Q/1000"},
        {"Q/1000", 0.001, "Q/1000"},            // editing again adds no second /1000
        {"Q+2", 0.001, "(Q+2)/1000"},
        {"(Q+2)/1000", 0.001, "(Q+2)/1000"},
        {"Q-1", 0.1, "(Q-1)/10"},
        {"Q/10000", 0.001, "Q/10000/1000"},     // /1000 followed by a digit is another number
        {"Q/1000.5", 0.001, "Q/1000.5/1000"},
        {"Q*2", 1, "Q*2"},
        {"", 0.001, ""},
        {"0", 0.001, "0"},
    };
    for (const UnitCase& c : cases)
        EXPECT_EQ(TBillEdit::UnitFormula(QString::fromUtf8(c.formula), c.xs), QString::fromUtf8(c.expected))
            << c.formula;
}

class BillEditTest : public ItemsTest {
protected:
    void SetUp() override
    {
        ItemsTest::SetUp();
        standard();
        conn.exec(QStringLiteral("update 项目清单表 set 单位='m3',综合单价=3 where item_code=2"));
        conn.exec(QStringLiteral("update 清单定额表 set 定额单位='1000m3',量计算式='Q/1000',工程量=0.01 where item_code=2 and id=1"));
        conn.exec(QStringLiteral("update 清单定额表 set 定额单位='1000m3',量计算式='5' where item_code=2 and id=2"));
        TMainItem::AddMainItem(conn, pc, *tree, true);
        args.conn = &conn;
        args.LEN_QD_金额 = 2;
        args.LEN_DE_工程量 = 3;
    }
    bool edit(TTreeNode* row, const QString& column, const QString& text)
    {
        row->setText(column, text);
        bool gate = true;
        const bool ok = TBillEdit::TreeMitemEdited(*tree, row, column, gate, args);
        EXPECT_FALSE(gate);
        return ok;
    }
    TBillEditArgs args;
};

TEST_F(BillEditTest, QuantityTypedIntoABill)
{
    args.RealtimeCalc = false;
    TTreeNode* b = find(*tree, QStringLiteral("2"));
    ASSERT_TRUE(edit(b, QStringLiteral("工程量"), QStringLiteral("12.5")));
    EXPECT_EQ(b->text(QStringLiteral("量计算式")), QStringLiteral("12.5"));
    EXPECT_EQ(b->text(QStringLiteral("合价")), QStringLiteral("37.5"));
    EXPECT_EQ(one(QStringLiteral("select 工程量||'|'||量计算式||'|'||合价 from 项目清单表 where item_code=2")),
              QStringLiteral("12.5|12.5|37.5"));
    // The quota following Q takes the new quantity, in the tree as well; the fixed one stays.
    EXPECT_EQ(num(QStringLiteral("select 工程量 from 清单定额表 where item_code=2 and id=1")), 0.013);
    EXPECT_EQ(find(*tree, QStringLiteral("2"), QStringLiteral("1"))->text(QStringLiteral("工程量")), QStringLiteral("0.013"));
    // Real-time calculation off: the parent is not rolled up.
    EXPECT_EQ(num(QStringLiteral("select ifnull(合价,0) from 项目清单表 where item_code=1")), 0);
}

TEST_F(BillEditTest, QuotaFormulaFollowsUnitsAndEmptyGivesZero)
{
    args.RealtimeCalc = false;
    TTreeNode* q = find(*tree, QStringLiteral("2"), QStringLiteral("2"));
    ASSERT_TRUE(edit(q, QStringLiteral("量计算式"), QStringLiteral("q*2")));
    EXPECT_EQ(q->text(QStringLiteral("量计算式")), QStringLiteral("q*2/1000"));
    EXPECT_EQ(q->text(QStringLiteral("工程量")), QStringLiteral("0.02"));
    ASSERT_TRUE(edit(q, QStringLiteral("量计算式"), QStringLiteral("q*2/1000")));
    EXPECT_EQ(one(QStringLiteral("select 量计算式 from 清单定额表 where item_code=2 and id=2")), QStringLiteral("q*2/1000"));
    ASSERT_TRUE(edit(q, QStringLiteral("量计算式"), QStringLiteral("QDL+2")));
    EXPECT_EQ(q->text(QStringLiteral("量计算式")), QStringLiteral("(QDL+2)/1000"));
    EXPECT_EQ(q->text(QStringLiteral("工程量")), QStringLiteral("0.012"));
    ASSERT_TRUE(edit(q, QStringLiteral("量计算式"), QString()));
    EXPECT_EQ(num(QStringLiteral("select 工程量 from 清单定额表 where item_code=2 and id=2")), 0);
}

// A formula that does not evaluate is reported; the row shows its stored values again, nothing
// is saved, and the gate is cleared.
TEST_F(BillEditTest, FormulaThatDoesNotEvaluateChangesNothing)
{
    TTreeNode* q = find(*tree, QStringLiteral("2"), QStringLiteral("1"));
    countUpdates(QStringLiteral("清单定额表"));
    EXPECT_FALSE(edit(q, QStringLiteral("量计算式"), QStringLiteral("Q/(1-1)")));
    EXPECT_EQ(messages().shown.size(), 1u);
    EXPECT_EQ(q->text(QStringLiteral("量计算式")), QStringLiteral("Q/1000"));
    EXPECT_EQ(updates(QStringLiteral("清单定额表")), 0);

    TTreeNode* b = find(*tree, QStringLiteral("3"));
    EXPECT_FALSE(edit(b, QStringLiteral("量计算式"), QStringLiteral("SQRT(-1)")));
    EXPECT_EQ(b->text(QStringLiteral("量计算式")), QString());

    // Text that is no whole expression is refused as well, naming the text: it is not stored
    // as the part of it that could be read (100*(2+ is not 200), for a bill or a quota.
    const QString billBefore = one(QStringLiteral("select ifnull(工程量,'')||'|'||ifnull(量计算式,'')||'|'||ifnull(合价,'') "
                                                  "from 项目清单表 where item_code=3"));
    for (const char* text : {"100*(2+", "1,5", "1+abc", "inf"}) {
        messages().clear();
        countUpdates(QStringLiteral("项目清单表"));
        EXPECT_FALSE(edit(b, QStringLiteral("量计算式"), QString::fromUtf8(text))) << text;
        ASSERT_EQ(messages().shown.size(), 1u) << text;
        EXPECT_TRUE(messages().shown[0].text.contains(QString::fromUtf8(text))) << text;
        EXPECT_EQ(updates(QStringLiteral("项目清单表")), 0) << text;
        EXPECT_EQ(b->text(QStringLiteral("量计算式")), QString()) << text;
    }
    EXPECT_EQ(one(QStringLiteral("select ifnull(工程量,'')||'|'||ifnull(量计算式,'')||'|'||ifnull(合价,'') from 项目清单表 "
                                 "where item_code=3")),
              billBefore);
    messages().clear();
    EXPECT_FALSE(edit(q, QStringLiteral("量计算式"), QStringLiteral("Q*(2+")));
    EXPECT_EQ(messages().shown.size(), 1u);
    EXPECT_EQ(q->text(QStringLiteral("量计算式")), QStringLiteral("Q/1000"));
}

TEST_F(BillEditTest, GateAndUntypedNumbers)
{
    TTreeNode* q = find(*tree, QStringLiteral("2"), QStringLiteral("1"));
    EXPECT_FALSE(TBillEdit::CanEdit(q, QStringLiteral("综合单价")));
    EXPECT_TRUE(TBillEdit::CanEdit(q, QStringLiteral("量计算式")));
    EXPECT_TRUE(TBillEdit::CanEdit(find(*tree, QStringLiteral("2")), QStringLiteral("综合单价")));

    // Without a change nothing is written.
    countUpdates(QStringLiteral("项目清单表"));
    bool gate = false;
    EXPECT_FALSE(TBillEdit::TreeMitemEdited(*tree, find(*tree, QStringLiteral("3")), QStringLiteral("名称"), gate, args));
    EXPECT_EQ(updates(QStringLiteral("项目清单表")), 0);

    // A name with a quote is saved as typed; a price that is no number counts as 0.
    args.RealtimeCalc = false;
    TTreeNode* b = find(*tree, QStringLiteral("3"));
    ASSERT_TRUE(edit(b, QStringLiteral("名称"), QStringLiteral("桥'A 100%")));
    EXPECT_EQ(one(QStringLiteral("select 名称 from 项目清单表 where item_code=3")), QStringLiteral("桥'A 100%"));
    ASSERT_TRUE(edit(b, QStringLiteral("综合单价"), QStringLiteral("x1")));
    EXPECT_EQ(num(QStringLiteral("select 综合单价 from 项目清单表 where item_code=3")), 0);
}

// A quantity or price whose amount 15 significant digits cannot hold is refused where it is
// typed, in words (no 308-digit number), and nothing is saved: bill quantity, formula and price,
// and a quota's quantity.
TEST_F(BillEditTest, QuantitiesAndPricesOutOfRangeAreRefused)
{
    TTreeNode* b = find(*tree, QStringLiteral("2"));
    TTreeNode* q = find(*tree, QStringLiteral("2"), QStringLiteral("1"));
    const QString bill = QStringLiteral("select 工程量||'|'||综合单价||'|'||ifnull(合价,'') from 项目清单表 where item_code=2");
    const QString billBefore = one(bill);
    const QString quotaBefore = one(QStringLiteral("select 工程量 from 清单定额表 where item_code=2 and id=1"));
    const std::vector<std::pair<TTreeNode*, std::pair<const char*, const char*>>> cases = {
        {b, {"工程量", "9e307"}}, {b, {"工程量", "6e400"}},       {b, {"量计算式", "9e307*1"}},
        {b, {"综合单价", "1e13"}}, {b, {"工程量", "4e12"}},         // 4e12 x 3 leaves 10^13
        {q, {"量计算式", "9e307"}},
    };
    for (const auto& [row, edit_] : cases) {
        const auto& [column, text] = edit_;
        SCOPED_TRACE(text);
        messages().clear();
        EXPECT_FALSE(edit(row, QString::fromUtf8(column), QString::fromUtf8(text)));
        ASSERT_EQ(messages().shown.size(), 1u);
        const QString& m = messages().shown[0].text;
        EXPECT_TRUE(m.contains(QStringLiteral("过大"))) << m.toStdString();
        EXPECT_FALSE(m.contains(QStringLiteral("0000000"))) << m.toStdString();
        EXPECT_EQ(one(bill), billBefore);
        EXPECT_EQ(one(QStringLiteral("select 工程量 from 清单定额表 where item_code=2 and id=1")), quotaBefore);
    }
    // Up to the limit the number is taken.
    messages().clear();
    EXPECT_TRUE(edit(b, QStringLiteral("工程量"), QStringLiteral("3e12")));
    EXPECT_TRUE(messages().shown.empty());
}

// A quantity edit of one bill of a generated project with real-time calculation on gives what a
// full recalculation gives, in the database and in the tree.
class BillEditLarge : public SmallGeneratedProject {};

TEST_F(BillEditLarge, RealtimeEditEqualsFullRecalculation)
{
    auto tree = ItemTrees::MakeTreeMitem();
    TMainItem::AddMainItem(m, QStringLiteral("1"), *tree, true);

    const QString item = db::toText(m.scalar(QStringLiteral(
        "select item_code from 清单定额表 where upper(量计算式) like 'Q%' group by item_code order by count(*) desc limit 1")));
    ASSERT_FALSE(item.isEmpty());
    TTreeNode* bill = nullptr;
    for (TTreeNode* n : tree->rows())
        if (TMainItem::IsBill(n) && n->text(QStringLiteral("ITEM_CODE")) == item)
            bill = n;
    ASSERT_TRUE(bill);
    TBillEditArgs a;
    a.conn = &m;
    a.利润率 = 7;
    a.税金率 = 9;
    a.清单合价计算方式 = QStringLiteral("正算");
    bill->setText(QStringLiteral("工程量"), QStringLiteral("1234.5"));
    bool gate = true;
    ASSERT_TRUE(TBillEdit::TreeMitemEdited(*tree, bill, QStringLiteral("工程量"), gate, a));

    auto snapshot = [&] {
        QStringList out;
        for (const char* sql : {"select item_code,合价,综合单价,工程量 from 项目清单表 order by item_code",
                                "select item_code,id,工程量,建安单价,建安费 from 清单定额表 order by item_code,id"}) {
            const db::DataSet ds = m.query(QString::fromUtf8(sql));
            for (int r = 0; r < ds.rowCount(); ++r) {
                QStringList cells;
                for (const QVariant& v : ds.row(r))
                    cells << db::toText(v);
                out << cells.join(QLatin1Char('|'));
            }
        }
        return out;
    };
    const QStringList afterEdit = snapshot();
    auto shown = [&](TTreeList& t) {
        QStringList out;
        for (TTreeNode* n : t.rows())
            out << n->text(QStringLiteral("ITEM_CODE")) + QLatin1Char('|') + n->text(QStringLiteral("ID")) + QLatin1Char('|') +
                       n->text(QStringLiteral("工程量")) + QLatin1Char('|') + n->text(QStringLiteral("合价")) + QLatin1Char('|') +
                       n->text(QStringLiteral("综合单价"));
        return out;
    };
    const QStringList treeAfterEdit = shown(*tree);
    full();
    EXPECT_EQ(afterEdit.join(QLatin1Char('\n')).toStdString(), snapshot().join(QLatin1Char('\n')).toStdString());
    auto fresh = ItemTrees::MakeTreeMitem();
    TMainItem::AddMainItem(m, QStringLiteral("1"), *fresh, true);
    EXPECT_EQ(treeAfterEdit.join(QLatin1Char('\n')).toStdString(), shown(*fresh).join(QLatin1Char('\n')).toStdString());
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
}

// A quota number typed on a quota row: without a library the text is saved as it is; when a
// quota is applied, the row is read again first, so the save keeps what the application wrote.
TEST_F(BillEditTest, QuotaNumberSavedAsTextOrRereadAfterApplication)
{
    args.RealtimeCalc = false;
    TTreeNode* q = find(*tree, QStringLiteral("2"), QStringLiteral("2"));
    ASSERT_TRUE(edit(q, QStringLiteral("编号"), QStringLiteral("9-9'9")));
    EXPECT_EQ(one(QStringLiteral("select 定额编号 from 清单定额表 where item_code=2 and id=2")), QStringLiteral("9-9'9"));

    args.applyQuota = [this](TTreeNode* row) {
        conn.exec(QStringLiteral("update 清单定额表 set 定额编号='1-1-5',定额名称='挖土',定额单位='100m3' where item_code=? and id=?"),
                  {row->text(QStringLiteral("ITEM_CODE")).toInt(), row->text(QStringLiteral("ID")).toInt()});
        return true;
    };
    ASSERT_TRUE(edit(q, QStringLiteral("编号"), QStringLiteral("1-1-5")));
    EXPECT_EQ(one(QStringLiteral("select 定额单位||'|'||定额名称 from 清单定额表 where item_code=2 and id=2")),
              QStringLiteral("100m3|挖土"));
    EXPECT_EQ(q->text(QStringLiteral("单位")), QStringLiteral("100m3"));
}
