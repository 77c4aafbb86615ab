// The bid-evaluation workbook of a tender priced by the program's full recalculation with bills
// totalled backward (反算): every amount, chapter total and the bill total the workbook shows
// (as cached formula results, read back through the program's reader) are the program's.

#include "calc/price_fixture.h"
#include "export_toexcel_jiangxi.h"
#include "project_data.h"
#include "project_window.h"
#include "public_var.h"
#include "xlsx_book.h"

namespace {

class BidWorkbookTest : public PriceTest {
protected:
    // The priced chain project, reshaped as a tender:
    //   1  '00000001' 第100章至700章清单合计 (TOTAL)
    //   ├ 10 第100章 总则
    //   │ ├ 2  101-1 (a quota with its resource lines)
    //   │ └ 12 102-1 (no quota: quantity × unit price)
    //   └ 11 第200章 路基
    //     └ 13 203 (a parent)
    //       ├ 3  203-1 (a composition row and equipment)
    //       └ 14 203-2 (no quota)
    void tenderProject()
    {
        chainProject();
        TCreateProDataBase::CreateReporttable(pro);
        pro.exec("update 费率参数设定值 set 清单合价计算方式='反算',LEN_QD_综合单价=2,LEN_QD_金额=1,总造价_LEN=2");
        bill(10, {}, {}, 1);
        bill(11, {}, {}, 1);
        bill(12, 3, 33.337, 10);
        bill(13, {}, {}, 11);
        bill(14, 7, 12.345, 13);
        const struct {
            int item;
            int parent;
            int leve;
            const char* no;
            const char* name;
        } shape[] = {{1, -1, 1, "", "第100章至700章清单合计"}, {10, 1, 2, "", "第100章 总则"}, {2, 10, 3, "101-1", "保险费"},
                     {12, 10, 3, "102-1", "临时道路"}, {11, 1, 2, "", "第200章 路基"}, {13, 11, 3, "203", "挖方"},
                     {3, 13, 4, "203-1", "挖土方"}, {14, 13, 4, "203-2", "挖石方"}};
        int order = 0;
        for (const auto& s : shape)
            pro.exec("update 项目清单表 set PARENT_ID=?,LEVE=?,ORDER_ID=?,编号=?,名称=? where ITEM_CODE=?",
                     {s.parent, s.leve, QStringLiteral("%1").arg(++order, 8, 10, QLatin1Char('0')),
                      QString::fromUtf8(s.no), QString::fromUtf8(s.name), s.item});
        recalc();
    }
    // The project window's full recalculation with the project's places.
    void recalc()
    {
        const TLenSettings l = TProjectData::ReadLen(pro, QStringLiteral("1"));
        TFrmMainProject::CalcAll(pro, l.F辅助生产间接费率, l.FJxBBXs, l.LEN_GLJ_预算价, l.LEN_DE_各项费用, l.LEN_DE_建安单价,
                                 QStringLiteral("7"), QStringLiteral("3.41"), l.LEN_DE_工程量, l.LEN_QD_综合单价,
                                 l.LEN_QD_金额, l.清单合价计算方式, nullptr, true, l.总造价_LEN);
        ASSERT_TRUE(messages().shown.empty()) << messages().texts().join('\n').toStdString();
    }
    double amount(int item) { return num("select 合价 from 项目清单表 where item_code=?", {item}); }
};

const XlsxCell* cellOf(const XlsxBook& book, const QString& sheet, int row, int col)
{
    for (const XlsxSheet& s : book.sheets)
        if (s.name == sheet)
            return s.cell(row - 1, col - 1);
    return nullptr;
}

}  // namespace

TEST_F(BidWorkbookTest, AmountsChapterTotalsAndBillTotalAreTheProgramsAmounts)
{
    tenderProject();
    // Backward totals: unit prices rounded first, then quantity × unit price.
    for (int item : {2, 3, 12, 14})
        EXPECT_DOUBLE_EQ(amount(item), TPublicVar::RoundFloat(num("select 工程量*综合单价 from 项目清单表 where item_code=?",
                                                                  {item}),
                                                              1))
            << item;
    EXPECT_GT(amount(2), 0);
    EXPECT_GT(amount(3), 0);

    const QString path = programDir() + QStringLiteral("/接口文件.xlsx");
    QString error;
    ASSERT_TRUE(TExportToexceljiangxi::ExportToexcel(pro, "1", path, 2, 1.5, 1.5, 1.5, &error)) << error.toStdString();
    XlsxBook book;
    ASSERT_TRUE(TXlsx::ReadBook(path, book, &error)) << error.toStdString();

    // Chapter 100: rows 5 and 6; chapter 200: the parent in row 5, its leaves in 6 and 7.
    const struct {
        const char* sheet;
        int row;
        int item;
    } leaves[] = {{"100", 5, 2}, {"100", 6, 12}, {"200", 6, 3}, {"200", 7, 14}};
    for (const auto& l : leaves) {
        const XlsxCell* f = cellOf(book, QString::fromUtf8(l.sheet), l.row, 6);
        ASSERT_NE(f, nullptr) << l.item;
        EXPECT_EQ(f->formula, QStringLiteral("ROUND(D%1*E%1,1)").arg(l.row));
        EXPECT_DOUBLE_EQ(f->number, amount(l.item)) << l.item;
    }
    EXPECT_EQ(cellOf(book, "200", 5, 6)->formula, QString());
    for (const auto& [sheet, item] : {std::pair<const char*, int>{"100", 10}, {"200", 11}}) {
        const XlsxCell* t = cellOf(book, QString::fromUtf8(sheet), 31, 4);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->formula, QStringLiteral("ROUND(SUM(F5:F30),2)"));
        EXPECT_DOUBLE_EQ(t->number, amount(item)) << sheet;
    }
    // The summary: two chapters linked, the row "8" the program's total of the bill.
    EXPECT_DOUBLE_EQ(cellOf(book, "汇总表", 4, 4)->number, amount(10));
    EXPECT_DOUBLE_EQ(cellOf(book, "汇总表", 5, 4)->number, amount(11));
    const XlsxCell* r8 = cellOf(book, "汇总表", 6, 4);
    EXPECT_EQ(cellOf(book, "汇总表", 6, 1)->displayText(), QStringLiteral("8"));
    EXPECT_EQ(r8->formula, QStringLiteral("SUM(D4:D5)"));
    EXPECT_DOUBLE_EQ(r8->number, amount(1));
    EXPECT_DOUBLE_EQ(cellOf(book, "汇总表", 11, 4)->number, amount(1));  // "13": no day work, no provisional sum
}

// A bill priced by its unit price gets quantity × unit price rounded half-up on its decimal
// digits, which is what the workbook's ROUND(D*E,2) gives for the same cells, to the fen: the
// products below are doubles at or just below a half fen.
TEST_F(BidWorkbookTest, HalfCentProductsAgreeWithTheWorkbooksRound)
{
    tenderProject();
    pro.exec("update 费率参数设定值 set LEN_QD_金额=2");
    const struct {
        double q, p, amount;
    } cases[] = {{12.5, 298.99, 3737.38}, {3, 0.835, 2.51}, {3245.39, 299.5, 971994.31}};
    const QString path = programDir() + QStringLiteral("/接口文件.xlsx");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        pro.exec("update 项目清单表 set 工程量=?,综合单价=? where item_code=12", {c.q, c.p});
        recalc();
        EXPECT_DOUBLE_EQ(amount(12), c.amount);
        QString error;
        ASSERT_TRUE(TExportToexceljiangxi::ExportToexcel(pro, "1", path, 2, 1.5, 1.5, 1.5, &error)) << error.toStdString();
        XlsxBook book;
        ASSERT_TRUE(TXlsx::ReadBook(path, book, &error)) << error.toStdString();
        const XlsxCell* d = cellOf(book, "100", 6, 4);
        const XlsxCell* e = cellOf(book, "100", 6, 5);
        const XlsxCell* f = cellOf(book, "100", 6, 6);
        ASSERT_TRUE(d && e && f);
        EXPECT_DOUBLE_EQ(d->number, c.q);
        EXPECT_DOUBLE_EQ(e->number, c.p);
        EXPECT_EQ(f->formula, QStringLiteral("ROUND(D6*E6,2)"));
        // ROUND works on the decimal digits of the product, as the program's rounding does.
        EXPECT_DOUBLE_EQ(TPublicVar::RoundFloat(d->number * e->number, 2), amount(12));
        EXPECT_DOUBLE_EQ(f->number, amount(12));
    }
}
