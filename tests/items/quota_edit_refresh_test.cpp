// The small edits of the quota page on a recalculated generated project with its whole bill tree
// shown: the edit of a resource line and the application of a library quota refresh only the
// rows they change, yet leave the database and every cell of every row of the tree as a full
// recalculation and a tree read from scratch give them. Combined other-cost lines (综合费用,
// class 其他 on [人工]+[材料]+[机械]) are split where the quota holds one.

#include "generated_fixture.h"

#include "dehs_hooks.h"
#include "diao_de.h"
#include "item_trees.h"
#include "main_item.h"
#include "quota_library.h"
#include "uconst.h"

namespace {

const QString kBook = QStringLiteral("部颁公路工程预算定额(2007).mdb");

}  // namespace

class QuotaEditRefresh : public SmallGeneratedProject {
protected:
    void SetUp() override
    {
        SmallGeneratedProject::SetUp();
        if (HasFatalFailure())
            return;
        QString err;
        ASSERT_TRUE(TPublicVar::loadDetomem(lib, TQuotaLibrary::LibraryPath(kBook), UConst::DePsw1, &err))
            << err.toStdString();
        // The places and rates of the fixture's full recalculation.
        a.LEN_GLJ_消耗量 = QStringLiteral("3");
        a.LEN_DE_各项费用 = a.LEN_DE_建安单价 = a.LEN_QD_综合单价 = a.LEN_QD_金额 = a.总造价_LEN = QStringLiteral("2");
        a.清单合价计算方式 = QStringLiteral("正算");
        a.计划利润率 = 7;
        a.税金综合税率 = 9;
        TMainItem::AddMainItem(m, pc, *tree, true);
        hooks = std::make_unique<dehs::TScopedHooks>(dehs::THooks{});
        messages().shown.clear();
    }
    void TearDown() override
    {
        hooks.reset();
        TMainItem::RcjPickers() = {};
        SmallGeneratedProject::TearDown();
    }

    TTreeNode* row(const QString& kind, const QString& item, const QString& id = {})
    {
        for (TTreeNode* n : tree->rows())
            if (n->text(QStringLiteral("类别")) == kind && n->text(QStringLiteral("ITEM_CODE")) == item &&
                (id.isEmpty() || n->text(QStringLiteral("ID")) == id))
                return n;
        return nullptr;
    }
    qint64 combinedLines()
    {
        return m.scalar(QStringLiteral("select count(*) from 清单定额人材机 a inner join 人材机代码 b on (a.project_code="
                                       "b.project_code and a.de_no=b.de_no and a.xiao_code=b.xiao_code and a.xiao_type="
                                       "b.xiao_type) where b.GUISHU='其他' and b.JISHU='[人工]+[材料]+[机械]'"))
            .toLongLong();
    }
    // The project's bills, quotas and lines, every column.
    QString stored()
    {
        QStringList out;
        for (const char* sql : {"select * from 项目清单表 order by item_code", "select * from 清单定额表 order by item_code,id",
                                "select * from 清单定额人材机 order by item_code,id,key_code,de_no,xiao_code,xiao_type",
                                "select * from 人材机代码 order by de_no,xiao_code,xiao_type"}) {
            const db::DataSet ds = m.query(QString::fromUtf8(sql));
            for (int r = 0; r < ds.rowCount(); ++r) {
                QStringList cells;
                for (const QVariant& v : ds.row(r))
                    cells << db::toText(v);
                out << cells.join(QLatin1Char('|'));
            }
        }
        return out.join(QLatin1Char('\n'));
    }
    // The lines that differ (a few), or nothing.
    static std::string differences(const QString& got, const QString& want)
    {
        const QStringList g = got.split(QLatin1Char('\n')), w = want.split(QLatin1Char('\n'));
        QStringList out;
        if (g.size() != w.size())
            out << QStringLiteral("%1 lines, not %2").arg(g.size()).arg(w.size());
        for (qsizetype i = 0; i < std::min(g.size(), w.size()) && out.size() < 6; ++i)
            if (g[i] != w[i])
                out << QStringLiteral("got  ") + g[i] << QStringLiteral("want ") + w[i];
        return out.join(QLatin1Char('\n')).toStdString();
    }
    // Every cell of every row, with the row's depth. 定额册 and 取费编号 are hidden working cells
    // the application leaves on the row it wrote; a tree read from the file has them empty.
    static QString shown(TTreeList& t)
    {
        const int book = t.columnIndex(QStringLiteral("定额册")), fee = t.columnIndex(QStringLiteral("取费编号"));
        QStringList out;
        for (TTreeNode* n : t.rows()) {
            int depth = 0;
            for (TTreeNode* p = n->parent(); p; p = p->parent())
                ++depth;
            QStringList cells{QString::number(depth)};
            for (int c = 0; c < t.columnCount(); ++c)
                cells << (c == book || c == fee ? QString() : n->text(c));
            out << cells.join(QLatin1Char('|'));
        }
        return out.join(QLatin1Char('\n'));
    }
    // After the edit, a full recalculation changes nothing, and a tree read from scratch shows
    // what the edited tree shows.
    void expectAsFullRecalculation()
    {
        const QString afterEdit = stored(), treeAfterEdit = shown(*tree);
        full();
        EXPECT_EQ(differences(afterEdit, stored()), "");
        auto fresh = ItemTrees::MakeTreeMitem();
        TMainItem::AddMainItem(m, pc, *fresh, true);
        EXPECT_EQ(differences(treeAfterEdit, shown(*fresh)), "");
        EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
    }

    const QString pc = QStringLiteral("1");
    db::Connection lib = db::Connection::memory();
    std::unique_ptr<TTreeList> tree = ItemTrees::MakeTreeMitem();
    std::unique_ptr<TTreeList> qdde = ItemTrees::MakeTreeQDDE();
    std::unique_ptr<TTreeList> rcj = ItemTrees::MakeTreeQDDErcj();
    std::unique_ptr<dehs::TScopedHooks> hooks;
    TMainItem::TRcjCalcArgs a;
};

// A line's own consumption typed into the grid: a plain line, and a combined other-cost line
// just added to the quota, which the recalculation splits into its three parts.
TEST_F(QuotaEditRefresh, ResourceLineEditEqualsFullRecalculation)
{
    ASSERT_EQ(combinedLines(), 0);
    const db::DataSet combined = m.query(QStringLiteral("select de_no,xiao_code from 人材机代码 where xiao_type='QT' and "
                                                       "GUISHU='其他' and JISHU='[人工]+[材料]+[机械]' order by xiao_code "
                                                       "limit 1"));
    ASSERT_FALSE(combined.isEmpty());
    struct Case {
        int offset;     // of the quota among the project's quotas
        bool combined;  // a combined line is added to the quota and edited
        const char* consumption;
    } cases[] = {{17, false, "Q*1.5"}, {131, true, "4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const db::DataSet q = m.query(QStringLiteral("select item_code,id from 清单定额表 order by item_code,id limit 1 offset ?"),
                                      {c.offset});
        const QString item = q.text(0, QStringLiteral("item_code")), id = q.text(0, QStringLiteral("id"));
        TTreeNode* quota = row(ItemTrees::K定, item, id);
        ASSERT_TRUE(quota);
        tree->setFocused(quota);
        QString key;
        if (c.combined) {
            TMainItem::RcjPickers().SelQT = [&](db::Connection&, const QString&, const QString&, QString& de, QString& code,
                                               QString& unit) {
                de = combined.text(0, QStringLiteral("de_no"));
                code = combined.text(0, QStringLiteral("xiao_code"));
                unit = QStringLiteral("%");
                return true;
            };
            ASSERT_TRUE(TMainItem::TreeMitemdERCJAddQT(m, *tree, *qdde, *rcj, kBook, true, pc));
            key = db::toText(m.scalar(QStringLiteral("select max(key_code) from 清单定额人材机 where item_code=? and id=?"),
                                      {item.toLongLong(), id.toLongLong()}));
        } else {
            TMainItem::AddDe_CRJ_amount(m, *rcj, pc, item, id);
            key = db::toText(m.scalar(QStringLiteral("select min(key_code) from 清单定额人材机 where item_code=? and id=? and "
                                                     "xiao_type<>'QT'"),
                                      {item.toLongLong(), id.toLongLong()}));
        }
        TTreeNode* line = nullptr;
        for (TTreeNode* n : rcj->rows())
            if (n->text(QStringLiteral("KEY_CODE")) == key)
                line = n;
        ASSERT_TRUE(line);
        const QString before = m.scalar(QStringLiteral("select 合价 from 项目清单表 where item_code=?"), {item.toLongLong()})
                                   .toString();
        line->setText(QStringLiteral("自定消耗"), QString::fromUtf8(c.consumption));
        ASSERT_TRUE(TMainItem::TreeMitemdERCJSaveNode(m, *tree, *qdde, *rcj, line, QStringLiteral("自定消耗"), a));
        EXPECT_NE(before, m.scalar(QStringLiteral("select 合价 from 项目清单表 where item_code=?"), {item.toLongLong()})
                              .toString());
        EXPECT_EQ(combinedLines(), 0);
        if (c.combined) {
            EXPECT_EQ(m.scalar(QStringLiteral("select count(*) from 清单定额人材机 where item_code=? and id=? and "
                                              "xiao_type='QT' and key_code>?"),
                               {item.toLongLong(), id.toLongLong(), key.toLongLong()})
                          .toLongLong(),
                      3);
        }
        expectAsFullRecalculation();
    }
}

// The library browser's double-click: a new quota row, after the focused quota or last under the
// focused bill, and a library quota applied into it; one quota without a combined line and one
// with (2-2-1-1 holds 综合费用, split on application). A row added above later bills moves their
// order numbers one on: they are stored as a renumbering from scratch writes them.
TEST_F(QuotaEditRefresh, QuotaApplicationEqualsFullRecalculation)
{
    struct Case {
        const char* deCode;
        qint64 parts;    // lines the split of a combined line gives the quota
        int bill;        // offset of the bill among the bills with quotas
        bool afterQuota;  // the bill's first quota is focused, not the bill
    } cases[] = {{"1-2-1-1", 0, 7, false}, {"2-2-1-1", 3, 7, true}, {"1-2-1-1", 0, 30, true}, {"2-2-1-1", 3, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.deCode) + " bill " + std::to_string(c.bill));
        const QString code = QString::fromUtf8(c.deCode);
        const QString item = db::toText(m.scalar(QStringLiteral(
            "select item_code from 项目清单表 a where exists(select 1 from 清单定额表 d where d.item_code=a.item_code) "
            "order by ORDER_ID limit 1 offset ?"), {c.bill}));
        TTreeNode* bill = row(ItemTrees::K清, item);
        ASSERT_TRUE(bill);
        ASSERT_TRUE(bill->firstChild());
        tree->setFocused(c.afterQuota ? bill->firstChild() : bill);
        // The entry the browser's double-click and Enter take.
        TTreeNode* quota = TMainItem::AddDeNode(m, *tree, pc, true);
        ASSERT_TRUE(quota);
        EXPECT_EQ(quota->parent(), bill);
        EXPECT_EQ(quota->index(), c.afterQuota ? 1 : bill->childCount() - 1);
        dehs::Hooks().applyDialog = [](AryPSTA_DH_A&, bool& hb) {
            hb = false;
            return true;
        };
        TDelist d;
        const QString zj =
            db::toText(lib.scalar(QStringLiteral("select zj_code from STA_D_ITEM where de_code=?"), {code}));
        ASSERT_TRUE(TdiaoDE::Diaode(lib, QStringLiteral("318"), zj, code, kBook, d, true, QString()));
        const QString before = bill->text(QStringLiteral("合价"));
        TMainItem::DiaoPRICEDe(lib, m, *tree, *qdde, d, pc, item, QStringLiteral("318"), kBook, a.LEN_GLJ_消耗量,
                               a.LEN_DE_各项费用, a.LEN_DE_建安单价, a.LEN_QD_综合单价, a.LEN_QD_金额, a.总造价_LEN,
                               a.清单合价计算方式, a.计划利润率, a.税金综合税率, quota, bill, true,
                               quota->text(QStringLiteral("ID")));
        EXPECT_NE(before, bill->text(QStringLiteral("合价")));
        EXPECT_EQ(combinedLines(), 0);
        EXPECT_EQ(m.scalar(QStringLiteral("select count(*) from 清单定额人材机 a inner join 人材机代码 b on (a.project_code="
                                          "b.project_code and a.de_no=b.de_no and a.xiao_code=b.xiao_code and a.xiao_type="
                                          "b.xiao_type) where a.item_code=? and a.id=? and b.xiao_type='QT' and b.JISHU in "
                                          "('[人工]','[主要材料含模板]','[主要机械]')"),
                           {item.toLongLong(), quota->text(QStringLiteral("ID")).toLongLong()})
                      .toLongLong(),
                  c.parts);
        // The order numbers: a tree read from scratch shows the rows in the same order with the
        // numbers the tree shows, and its renumbering writes what the window's does before a
        // write-out.
        auto fresh = ItemTrees::MakeTreeMitem();
        TMainItem::AddMainItem(m, pc, *fresh, true);
        auto orders = [](TTreeList& t) {
            QStringList out;
            for (TTreeNode* n : t.rows())
                out << n->text(QStringLiteral("ITEM_CODE")) + QLatin1Char('.') + n->text(QStringLiteral("ID")) +
                           QLatin1Char(' ') + n->text(QStringLiteral("ORDER_ID"));
            return out.join(QLatin1Char('\n')).toStdString();
        };
        EXPECT_EQ(orders(*tree), orders(*fresh));
        TMainItem::SaveMainitemNodeOrder(m, *tree, pc, true);
        const QString renumbered = stored();
        TMainItem::SaveMainitemNodeOrder(m, *fresh, pc, true);
        EXPECT_EQ(differences(stored(), renumbered), "");
        EXPECT_EQ(orders(*tree), orders(*fresh));
        expectAsFullRecalculation();
    }
}

// New quota rows one after another in the same tree, also after the tree was changed behind the
// renumbering's back: each time every row, in the tree and as stored, holds numbers in the order
// of its place (bills: depth and increasing numbers in depth-first order; other rows: place among
// their siblings), and a tree read from scratch shows the rows in the same order with the same
// numbers; the renumbering before a write-out then gives every bill its depth-first place.
TEST_F(QuotaEditRefresh, SuccessiveNewQuotaRowsLeaveEveryRowNumberedByItsPlace)
{
    // The rows whose numbers are not those of their place (exact: bills at their depth-first
    // place; else in order: each bill's number above the one before).
    auto misnumberedBy = [](TTreeList& t, bool exact) {
        const int kind = t.col(QStringLiteral("类别")), leve = t.col(QStringLiteral("LEVE")),
                  order = t.col(QStringLiteral("ORDER_ID"));
        QStringList out;
        int place = 0;
        qint64 lastBill = 0;
        for (TTreeNode* n : t.rows()) {
            ++place;
            int depth = 1;
            for (TTreeNode* p = n->parent(); p; p = p->parent())
                ++depth;
            const bool bill = n->text(kind) == ItemTrees::K清;
            QString number = n->text(order);
            if (bill && !exact) {
                // In order, and of the program's width: taken as the place it stands for.
                const qint64 v = number.toLongLong();
                if (v > lastBill && number.size() == 8)
                    number = QStringLiteral("%1").arg(place, 8, 10, QLatin1Char('0'));
                lastBill = v;
            }
            const QString want = bill ? QStringLiteral("%1/%2").arg(depth).arg(place, 8, 10, QLatin1Char('0'))
                                      : QStringLiteral("/%1").arg(n->index() + 1, 4, 10, QLatin1Char('0'));
            const QString got = (bill ? n->text(leve) : QString()) + QLatin1Char('/') + number;
            if (got != want)
                out << n->text(QStringLiteral("ITEM_CODE")) + QLatin1Char('.') + n->text(QStringLiteral("ID")) +
                           QStringLiteral(": ") + got + QStringLiteral(" not ") + want;
        }
        return out.mid(0, 5).join(QLatin1Char('\n')).toStdString();
    };
    auto misnumbered = [&](TTreeList& t) { return misnumberedBy(t, false); };
    auto keys = [](TTreeList& t) {
        QStringList out;
        for (TTreeNode* n : t.rows())
            out << QStringList{n->text(QStringLiteral("类别")), n->text(QStringLiteral("ITEM_CODE")),
                               n->text(QStringLiteral("ID")), n->text(QStringLiteral("LEVE")),
                               n->text(QStringLiteral("ORDER_ID"))}
                       .join(QLatin1Char('|'));
        return out.join(QLatin1Char('\n'));
    };
    auto billAt = [&](int offset, bool withQuotas) {
        const QString item = db::toText(m.scalar(
            withQuotas ? QStringLiteral("select item_code from 项目清单表 a where exists(select 1 from 清单定额表 d where "
                                        "d.item_code=a.item_code) order by ORDER_ID limit 1 offset ?")
                       : QStringLiteral("select item_code from 项目清单表 a where exists(select 1 from 项目清单表 b where "
                                        "b.parent_id=a.item_code) order by ORDER_ID limit 1 offset ?"),
            {offset}));
        return row(ItemTrees::K清, item);
    };
    enum Before { Nothing, CellOutOfStep, RowsSwapped };
    struct Step {
        int bill;
        bool withQuotas;  // a leaf bill with quotas; else a bill with bills below it
        bool afterQuota;  // its first quota is focused, not the bill
        Before before;    // done to the tree alone before the row is added
    } steps[] = {
        {5, true, true, Nothing},        {30, true, false, Nothing},      {3, true, true, Nothing},
        {2, false, false, Nothing},      {0, false, false, Nothing},      {25, true, true, CellOutOfStep},
        {20, true, false, Nothing},      {10, true, true, RowsSwapped},   {35, true, false, Nothing},
    };
    int k = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("step " + std::to_string(k++));
        TTreeNode* bill = billAt(s.bill, s.withQuotas);
        ASSERT_TRUE(bill);
        ASSERT_TRUE(bill->firstChild());
        if (s.before == CellOutOfStep) {
            row(ItemTrees::K定, billAt(1, true)->text(QStringLiteral("ITEM_CODE")))
                ->setText(QStringLiteral("ORDER_ID"), QStringLiteral("0077"));
        } else if (s.before == RowsSwapped) {
            TTreeNode* other = billAt(s.bill + 1, true);
            tree->moveBefore(other->lastChild(), other->firstChild());
        }
        tree->setFocused(s.afterQuota ? bill->firstChild() : bill);
        TTreeNode* quota = TMainItem::AddDeNode(m, *tree, pc, true);
        ASSERT_TRUE(quota);
        EXPECT_EQ(quota->parent(), bill);
        EXPECT_EQ(misnumbered(*tree), "");
        auto fresh = ItemTrees::MakeTreeMitem();
        TMainItem::AddMainItem(m, pc, *fresh, true);
        EXPECT_EQ(misnumbered(*fresh), "");
        EXPECT_EQ(differences(keys(*fresh), keys(*tree)), "");
    }
    // What a write-out does first: every row at its place, in the tree and as stored.
    TMainItem::SaveMainitemNodeOrder(m, *tree, pc, true);
    EXPECT_EQ(misnumberedBy(*tree, true), "");
    auto fresh = ItemTrees::MakeTreeMitem();
    TMainItem::AddMainItem(m, pc, *fresh, true);
    EXPECT_EQ(misnumberedBy(*fresh, true), "");
    EXPECT_EQ(differences(keys(*fresh), keys(*tree)), "");
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
}
