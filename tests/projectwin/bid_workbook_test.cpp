// The bid-evaluation workbook of a tender made by the new-project path from the shipped 2009
// template and priced by the program's full recalculation with bills totalled backward (反算),
// at amount places 1 and total places 2: every amount, chapter total and the bid total the
// workbook shows (as cached formula results, read back through the program's reader) are the
// program's, and its formulas carry the project's places.

#include "create_stardand_report.h"
#include "export_toexcel_jiangxi.h"
#include "reports/tender_seeded.h"
#include "xlsx_book.h"

namespace {

class BidWorkbookTest : public SeededTenderTest {
protected:
    // The seeded tender, recalculated at bill unit prices 2, amounts 1 and totals 2 places.
    void tenderProject()
    {
        build(QStringLiteral("2009清单范本"));
        pro.exec(QStringLiteral("update 费率参数设定值 set LEN_QD_综合单价=2,LEN_QD_金额=1,总造价_LEN=2"));
        const TLenSettings l = TProjectData::ReadLen(pro, pc);
        ASSERT_EQ(l.清单合价计算方式, QStringLiteral("反算"));
        recalc();
    }
    // The project window's full recalculation with the project's places.
    void recalc()
    {
        const TLenSettings l = TProjectData::ReadLen(pro, pc);
        TFrmMainProject::CalcAll(pro, l.F辅助生产间接费率, l.FJxBBXs, l.LEN_GLJ_预算价, l.LEN_DE_各项费用, l.LEN_DE_建安单价,
                                 QString::number(a.计划利润率), QString::number(a.税金综合税率), l.LEN_DE_工程量,
                                 l.LEN_QD_综合单价, l.LEN_QD_金额, l.清单合价计算方式, nullptr, true, l.总造价_LEN);
        ASSERT_TRUE(messages().shown.empty()) << messages().texts().join('\n').toStdString();
    }
    double amount(const QString& item) { return num("select 合价 from 项目清单表 where item_code=?", {item.toLongLong()}); }
};

}  // namespace

TEST_F(BidWorkbookTest, AmountsChapterTotalsAndBidTotalAreTheProgramsAmounts)
{
    tenderProject();
    // Backward totals: unit prices rounded first, then quantity × unit price, to one place.
    const QStringList leaves = column("select item_code from 项目清单表 a where ifnull(合价,0)<>0 and ifnull(计算公式,'')='' "
                                      "and not exists (select 1 from 项目清单表 c where c.parent_id=a.item_code)");
    ASSERT_GE(leaves.size(), 40);
    for (const QString& item : leaves)
        EXPECT_DOUBLE_EQ(amount(item), TPublicVar::RoundFloat(num("select 工程量*综合单价 from 项目清单表 where item_code=?",
                                                                  {item.toLongLong()}),
                                                              1))
            << item.toStdString();

    const QString path = programDir() + QStringLiteral("/接口文件.xlsx");
    QString error;
    ASSERT_TRUE(TExportToexceljiangxi::ExportToexcel(pro, "1", path, 2, 1.5, 1.5, 1.5, &error)) << error.toStdString();
    XlsxBook book;
    ASSERT_TRUE(TXlsx::ReadBook(path, book, &error)) << error.toStdString();

    // Each chapter sheet: its bills in tree order from row 5 with their item numbers, leaves with
    // ROUND(D*E,1) and the program's amount, parents without; the total ROUND(SUM(...),1), at the
    // amount places as the program adds a chapter, is the chapter's amount.
    const QHash<QString, QString> numbers = TcreateStardandReport::ItemNumbers(pro);
    const QStringList chapters = column("select item_code from 项目清单表 where parent_id=(select item_code from 项目清单表 "
                                        "where order_id='00000001') order by order_id");
    ASSERT_EQ(chapters.size(), 7);
    for (int k = 0; k < 7; ++k) {
        const QString sheet = QString::number(100 * (k + 1));
        SCOPED_TRACE(sheet.toStdString());
        db::DataSet rows = pro.query(QStringLiteral(
                                         "with recursive sub(code) as (select item_code from 项目清单表 where parent_id=?1 "
                                         "union select b.item_code from 项目清单表 b, sub where b.parent_id=sub.code) "
                                         "select a.item_code,a.编号,a.合价,exists(select 1 from 项目清单表 c where "
                                         "c.parent_id=a.item_code) from 项目清单表 a where a.item_code in (select code from sub) "
                                         "order by a.order_id"),
                                     {chapters[k].toLongLong()});
        ASSERT_GE(rows.rowCount(), 2);
        int r = 5;
        for (int i = 0; i < rows.rowCount(); ++i, ++r) {
            EXPECT_EQ(cellOf(book, sheet, r, 1)->displayText(), numbers.value(db::toText(rows.value(i, 0))));
            const XlsxCell* f = cellOf(book, sheet, r, 6);
            ASSERT_NE(f, nullptr);
            if (db::toNumber(rows.value(i, 3)) == 0) {
                EXPECT_EQ(f->formula, QStringLiteral("ROUND(D%1*E%1,1)").arg(r));
                EXPECT_DOUBLE_EQ(f->number, db::toNumber(rows.value(i, 2))) << db::toText(rows.value(i, 0)).toStdString();
            } else {
                EXPECT_EQ(f->formula, QString());
            }
        }
        const int t = std::max(r, 31);
        EXPECT_EQ(cellOf(book, sheet, t, 4)->formula, QStringLiteral("ROUND(SUM(F5:F%1),1)").arg(t - 1));
        EXPECT_DOUBLE_EQ(cellOf(book, sheet, t, 4)->number, amount(chapters[k]));
        // The summary's row for the chapter links to that total.
        EXPECT_EQ(cellOf(book, "汇总表", 4 + k, 4)->formula, QStringLiteral("'%1'!D%2").arg(sheet).arg(t));
        EXPECT_DOUBLE_EQ(cellOf(book, "汇总表", 4 + k, 4)->number, amount(chapters[k]));
    }
    // "8" the bill total (the top row), "13" the bid total (TOTAL).
    EXPECT_EQ(cellOf(book, "汇总表", 11, 1)->displayText(), QStringLiteral("8"));
    EXPECT_EQ(cellOf(book, "汇总表", 11, 4)->formula, QStringLiteral("SUM(D4:D10)"));
    EXPECT_DOUBLE_EQ(cellOf(book, "汇总表", 11, 4)->number, num("select 合价 from 项目清单表 where order_id='00000001'"));
    EXPECT_EQ(cellOf(book, "汇总表", 16, 1)->displayText(), QStringLiteral("13"));
    EXPECT_NEAR(cellOf(book, "汇总表", 16, 4)->number, total(), 0.005);
}

// A bill priced by its unit price gets quantity × unit price rounded half-up on its decimal
// digits, which is what the workbook's ROUND(D*E,2) gives for the same cells, to the fen: the
// products below are doubles at or just below a half fen.
TEST_F(BidWorkbookTest, HalfCentProductsAgreeWithTheWorkbooksRound)
{
    tenderProject();
    pro.exec("update 费率参数设定值 set LEN_QD_金额=2");
    // A leaf of chapter 100 priced by its unit price alone (no quota, no formula).
    const QString item = column("select a.item_code from 项目清单表 a, 项目清单表 c where a.parent_id=c.item_code "
                                "and c.parent_id=(select item_code from 项目清单表 where order_id='00000001') "
                                "and c.order_id=(select min(order_id) from 项目清单表 where parent_id=c.parent_id) "
                                "and ifnull(a.计算公式,'')='' "
                                "and not exists (select 1 from 项目清单表 x where x.parent_id=a.item_code) "
                                "and not exists (select 1 from 清单定额表 d where d.item_code=a.item_code) "
                                "order by a.order_id limit 1")
                             .value(0);
    ASSERT_FALSE(item.isEmpty());
    const QString no = column("select 编号 from 项目清单表 where item_code=?", {item.toLongLong()}).value(0);
    const struct {
        double q, p, amount;
    } cases[] = {{12.5, 298.99, 3737.38}, {3, 0.835, 2.51}, {3245.39, 299.5, 971994.31}};
    const QString path = programDir() + QStringLiteral("/接口文件.xlsx");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        pro.exec("update 项目清单表 set 工程量=?,综合单价=? where item_code=?", {c.q, c.p, item.toLongLong()});
        recalc();
        EXPECT_DOUBLE_EQ(amount(item), c.amount);
        QString error;
        ASSERT_TRUE(TExportToexceljiangxi::ExportToexcel(pro, "1", path, 2, 1.5, 1.5, 1.5, &error)) << error.toStdString();
        XlsxBook book;
        ASSERT_TRUE(TXlsx::ReadBook(path, book, &error)) << error.toStdString();
        int r = 5;
        while (r < 2000 && cellOf(book, "100", r, 1) && cellOf(book, "100", r, 1)->displayText() != no)
            ++r;
        const XlsxCell* d = cellOf(book, "100", r, 4);
        const XlsxCell* e = cellOf(book, "100", r, 5);
        const XlsxCell* f = cellOf(book, "100", r, 6);
        ASSERT_TRUE(d && e && f) << no.toStdString();
        EXPECT_DOUBLE_EQ(d->number, c.q);
        EXPECT_DOUBLE_EQ(e->number, c.p);
        EXPECT_EQ(f->formula, QStringLiteral("ROUND(D%1*E%1,2)").arg(r));
        // ROUND works on the decimal digits of the product, as the program's rounding does.
        EXPECT_DOUBLE_EQ(TPublicVar::RoundFloat(d->number * e->number, 2), amount(item));
        EXPECT_DOUBLE_EQ(f->number, amount(item));
    }
}
