// The tender documents of projects made as an estimator makes them (new project from the
// shipped 2009 or 2003 template, bills from the template page, library quotas, the refresh
// command): the bid summary, the bill of quantities, form 4-2 and the bid-evaluation workbook
// agree with the program's own totals; a tree of an older or edited template still gives every
// table, and the workbook names what it could not find.

#include "create_biangui_report.h"
#include "create_stardand_report.h"
#include "export_toexcel_jiangxi.h"
#include "frm_export_excel_tb.h"
#include "report_data_module.h"
#include "report_run.h"
#include "report_tree.h"
#include "seeded_project.h"
#include "tender_seeded.h"
#include "xlsx_book.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>

namespace {

using B = TcreateStardandReport;
using X = TExportToexceljiangxi;

class TenderYears : public SeededTenderTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        SeededTenderTest::SetUp();
        build(QString::fromUtf8(GetParam()));
        reports = db::Connection::open(testDataFolder() + QStringLiteral("/报表/概预算表格.NGR"),
                                       db::OpenMode::ReadOnly);
        ctx.conn = &pro;
        ctx.data = &data;
        ctx.visit = &visit;
        ctx.xmlx = QString::fromUtf8(GetParam());
    }
    // Every text of a shipped report as laid out, page after page, units as typed (the report
    // prints m3 as m³).
    QStringList printed(const QString& name)
    {
        const QByteArray blob =
            reports.scalar(QStringLiteral("select f.报表 from REPORT_FILE f inner join REPORT_DIR d on d.ID=f.ID where 报表名称=?"),
                           {name})
                .toByteArray();
        const TReportRunResult res = TReportRun::Run(blob, ctx, QStringLiteral("第*页 共&页"), 1);
        EXPECT_TRUE(res.ok()) << name.toStdString() << ": " << res.error.toStdString();
        QStringList out;
        if (res.ok())
            for (const rpt::TLayoutPage& p : res.layout->pages)
                for (const rpt::TLayoutBox& b : p.boxes())
                    out << QString(b.text).replace(QChar(0x00B3), QLatin1Char('3')).replace(QChar(0x00B2), QLatin1Char('2'));
        return out;
    }
    // The chapter rows of the project (children of the top row), in tree order.
    QStringList chapters()
    {
        return column(QStringLiteral("select item_code from 项目清单表 where parent_id=(select item_code from 项目清单表 "
                                     "where order_id='00000001') order by order_id"));
    }
    // The priced bills below a row: leaves with an amount, in tree order.
    QStringList pricedBelow(const QString& item)
    {
        return column(QStringLiteral("with recursive sub(code) as (select item_code from 项目清单表 where parent_id=?1 "
                                     "union select b.item_code from 项目清单表 b, sub where b.parent_id=sub.code) "
                                     "select a.item_code from 项目清单表 a where a.item_code in (select code from sub) and "
                                     "not exists (select 1 from 项目清单表 c where c.parent_id=a.item_code) and "
                                     "ifnull(a.合价,0)<>0 order by a.order_id"),
                      {item.toLongLong()});
    }
    double amountOf(const QString& where)
    {
        return num(QStringLiteral("select 合价 from 项目清单表 where ") + where);
    }

    db::Connection reports;
    TDataBase data;
    TReportVisit visit;
    TPrepareContext ctx;
};

INSTANTIATE_TEST_SUITE_P(Templates, TenderYears, ::testing::Values("2009清单范本", "2003清单范本"));

}  // namespace

TEST_P(TenderYears, TotalsAddUpThroughTheRollUp)
{
    // 投标报价 = 清单合计 (the top row, the sum of its chapters) + 计日工 + 暂列金额.
    const QStringList ch = chapters();
    ASSERT_EQ(ch.size(), 7);
    double sum = 0;
    for (const QString& c : ch) {
        EXPECT_GT(amountOf(QStringLiteral("item_code=") + c), 0) << c.toStdString();
        sum += amountOf(QStringLiteral("item_code=") + c);
    }
    const double qdhj = amountOf(QStringLiteral("order_id='00000001'"));
    EXPECT_NEAR(qdhj, sum, 0.005);
    const double dayWork = amountOf(QStringLiteral("代号='JRG'"));
    EXPECT_NEAR(dayWork, amountOf(QStringLiteral("代号='JRGRG'")) + amountOf(QStringLiteral("代号='JRGCL'")) +
                             amountOf(QStringLiteral("代号='JRGJX'")),
                0.005);
    EXPECT_GT(dayWork, 0);
    const double provisional = amountOf(QStringLiteral("代号='E'"));
    EXPECT_GT(provisional, 0);
    EXPECT_GT(amountOf(QStringLiteral("计算公式='ZD'")), 0);
    EXPECT_NEAR(total(), qdhj + dayWork + provisional, 0.005);
}

TEST_P(TenderYears, BidSummaryListsTheSevenChaptersInOrderAndTheTotal)
{
    B::Create标表1投标报价汇总表(pro);
    // In the order the report reads it.
    db::DataSet ds = pro.query(TDataBase::FindAlias(QStringLiteral("标表1投标报价汇总表"))->sql);
    ASSERT_EQ(ds.rowCount(), 13);
    const QStringList ch = chapters();
    for (int r = 0; r < ds.rowCount(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(ds.text(r, QStringLiteral("序号")), QString::number(r + 1));
        if (r < 7) {
            EXPECT_EQ(ds.text(r, QStringLiteral("章次")), QString::number(100 * (r + 1)));
            EXPECT_EQ(ds.text(r, QStringLiteral("ITEM_CODE")), ch[r]);
            EXPECT_FALSE(ds.text(r, QStringLiteral("科目名称")).contains(QStringLiteral("章")));
            EXPECT_DOUBLE_EQ(db::toNumber(ds.value(r, QStringLiteral("金额"))), amountOf(QStringLiteral("item_code=") + ch[r]));
        } else {
            EXPECT_EQ(ds.text(r, QStringLiteral("章次")), QString());
        }
    }
    EXPECT_TRUE(ds.text(7, QStringLiteral("科目名称")).endsWith(QStringLiteral("清单合计")));
    EXPECT_EQ(ds.text(10, QStringLiteral("科目名称")), QStringLiteral("计日工合计"));
    EXPECT_DOUBLE_EQ(db::toNumber(ds.value(12, QStringLiteral("金额"))), total());

    // As printed: the chapter numbers in order, the summary rows after them.
    const QStringList p = printed(QStringLiteral("投标报价汇总表"));
    int last = -1;
    for (int c = 100; c <= 700; c += 100) {
        const int at = int(p.indexOf(QString::number(c)));
        EXPECT_GT(at, last) << c;
        last = at;
    }
    EXPECT_GT(p.indexOf(QStringLiteral("计日工合计")), last);
}

// Forms a bidder hands in: an empty chapter prints its table and a total of 0.00, and a fixed
// row of the summary worth 0 prints 0.00, not a blank.
TEST_P(TenderYears, EmptyChapterAndZeroRowsPrintTheirZeros)
{
    const QString ch700 = chapters().back();
    pro.exec(QStringLiteral("delete from 项目清单表 where item_code in (with recursive sub(code) as (select item_code from "
                            "项目清单表 where parent_id=?1 union select b.item_code from 项目清单表 b, sub where "
                            "b.parent_id=sub.code) select code from sub)"),
             {ch700.toLongLong()});
    pro.exec(QStringLiteral("update 项目清单表 set 合价=0 where item_code=? or 计算公式='ZD'"), {ch700.toLongLong()});
    const QStringList boq = printed(QStringLiteral("工程量清单"));
    const int total = int(boq.indexOf(QStringLiteral("第700章 合计  人民币")));
    ASSERT_GE(total, 0);
    EXPECT_EQ(boq.value(total + 1), QStringLiteral("0.00"));
    EXPECT_TRUE(boq.mid(0, total).contains(QStringLiteral("子目名称")));
    const QStringList summary = printed(QStringLiteral("投标报价汇总表"));
    const int zd = int(summary.indexOf(one(QStringLiteral("select 名称 from 项目清单表 where 计算公式='ZD'"))));
    ASSERT_GE(zd, 0);
    EXPECT_EQ(summary.value(zd + 1), QStringLiteral("0.00"));
}

TEST_P(TenderYears, BillOfQuantitiesListsEveryPricedBillUnderItsChapter)
{
    B::Create公共_分组与清单(pro);
    B::Create标表2_工程量清单表M(pro);
    const QStringList ch = chapters();
    EXPECT_EQ(column(QStringLiteral("select ITEM_CODE from 标表2_工程量清单表M order by ORDER_ID")), ch);
    EXPECT_EQ(column(QStringLiteral("select 名称1 from 标表2_工程量清单表M order by ORDER_ID")),
              (QStringList{"第100章", "第200章", "第300章", "第400章", "第500章", "第600章", "第700章"}));
    for (const QString& c : ch) {
        SCOPED_TRACE(c.toStdString());
        const QStringList priced = pricedBelow(c);
        EXPECT_GE(priced.size(), 2);
        QStringList listed;
        double sum = 0;
        for (const QString& item : priced) {
            const double amount =
                num(QStringLiteral("select 合价 from 标表2_工程量清单表D where MITEM_CODE=? and ITEM_CODE=?"),
                    {c.toLongLong(), item.toLongLong()});
            EXPECT_DOUBLE_EQ(amount, amountOf(QStringLiteral("item_code=") + item)) << item.toStdString();
            sum += amount;
        }
        EXPECT_NEAR(sum, num(QStringLiteral("select 合价 from 标表2_工程量清单表M where ITEM_CODE=?"), {c.toLongLong()}), 0.005);
        EXPECT_DOUBLE_EQ(num(QStringLiteral("select 合价 from 标表2_工程量清单表M where ITEM_CODE=?"), {c.toLongLong()}),
                         amountOf(QStringLiteral("item_code=") + c));
    }

    // Printed: every priced bill of the chapters, in both forms; the second with its quotas.
    const QStringList plain = printed(QStringLiteral("工程量清单"));
    const QStringList withQuotas = printed(QStringLiteral("工程量清单（含定额）"));
    for (const QString& c : ch)
        for (const QString& item : pricedBelow(c)) {
            const QString name = one(QStringLiteral("select 名称 from 项目清单表 where item_code=?"), {item.toLongLong()});
            EXPECT_TRUE(plain.contains(name)) << name.toStdString();
            EXPECT_TRUE(withQuotas.contains(name)) << name.toStdString();
        }
    const QStringList quotas = column(QStringLiteral("select distinct 定额名称 from 清单定额表"));
    EXPECT_GE(quotas.size(), 3);
    for (const QString& q : quotas)
        EXPECT_TRUE(withQuotas.contains(q)) << q.toStdString();
}

TEST_P(TenderYears, Form42ItemNumberIsTheItemFollowedByItsSubItem)
{
    B::Create标表4_2单价分析表(pro);
    // Every bill with quotas: its 编号 after its parent's, unless the parent is the chapter.
    db::DataSet ds = pro.query(QStringLiteral(
        "select m.编号,a.编号,p.编号,p.leve from 标表4_2单价分析表M m inner join 项目清单表 a on a.item_code=m.item_code "
        "inner join 项目清单表 p on p.item_code=a.parent_id"));
    ASSERT_GE(ds.rowCount(), 5);
    for (int r = 0; r < ds.rowCount(); ++r) {
        const QString expected = (db::toNumber(ds.value(r, 3)) == 2 ? QString() : db::toText(ds.value(r, 2))) + db::toText(ds.value(r, 1));
        EXPECT_EQ(db::toText(ds.value(r, 0)), expected);
    }
    const QStringList numbers = column(QStringLiteral("select 编号 from 标表4_2单价分析表M"));
    EXPECT_TRUE(numbers.contains(QStringLiteral("203-1-a"))) << numbers.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(numbers.contains(QStringLiteral("302-1"))) << numbers.join(QLatin1Char(' ')).toStdString();
}

TEST_P(TenderYears, BidWorkbookTotalIsTheProgramsTotalAndEveryChapterSheetHoldsItsBills)
{
    const QString path = programDir() + QStringLiteral("/接口文件.xlsx");
    QString error;
    X::Missing missing;
    ASSERT_TRUE(X::ExportToexcel(pro, pc, path, 2, 1.5, 1.5, 1.5, &error, &missing)) << error.toStdString();
    EXPECT_EQ(missing.chaptersFound, 7);
    EXPECT_TRUE(missing.rows.isEmpty()) << missing.rows.join(QLatin1Char(' ')).toStdString();
    XlsxBook book;
    ASSERT_TRUE(TXlsx::ReadBook(path, book, &error)) << error.toStdString();

    // Summary: seven chapter rows from row 4, then "8" to "13".
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(cellOf(book, "汇总表", 4 + k, 2)->displayText(), QString::number(100 * (k + 1)));
    EXPECT_EQ(cellOf(book, "汇总表", 16, 1)->displayText(), QStringLiteral("13"));
    EXPECT_NEAR(cellOf(book, "汇总表", 16, 4)->number, total(), 0.005);
    EXPECT_NEAR(cellOf(book, "汇总表", 11, 4)->number, amountOf(QStringLiteral("order_id='00000001'")), 0.005);
    EXPECT_NEAR(cellOf(book, "汇总表", 14, 4)->number, amountOf(QStringLiteral("代号='JRG'")), 0.005);
    EXPECT_NEAR(cellOf(book, "汇总表", 15, 4)->number, amountOf(QStringLiteral("代号='E'")), 0.005);

    // Each chapter sheet: every priced bill with its amount, and the chapter's total.
    const QStringList ch = chapters();
    for (int k = 0; k < 7; ++k) {
        const QString sheet = QString::number(100 * (k + 1));
        SCOPED_TRACE(sheet.toStdString());
        QMultiHash<QString, double> shown;  // name -> amounts (names repeat across items)
        int totalRow = 0;
        for (int r = 5; r < 200; ++r) {
            const XlsxCell* a = cellOf(book, sheet, r, 1);
            if (a && a->displayText().startsWith(QStringLiteral("清单 第"))) {
                totalRow = r;
                break;
            }
            const XlsxCell* b = cellOf(book, sheet, r, 2);
            const XlsxCell* f = cellOf(book, sheet, r, 6);
            if (b && f && f->kind == XlsxCell::Number)
                shown.insert(b->displayText(), f->number);
        }
        ASSERT_GT(totalRow, 0);
        for (const QString& item : pricedBelow(ch[k])) {
            const QString name = one(QStringLiteral("select 名称 from 项目清单表 where item_code=?"), {item.toLongLong()});
            EXPECT_TRUE(shown.values(name).contains(amountOf(QStringLiteral("item_code=") + item))) << name.toStdString();
        }
        EXPECT_NEAR(cellOf(book, sheet, totalRow, 4)->number, amountOf(QStringLiteral("item_code=") + ch[k]), 0.005);
    }
}

// A bill tree of an older or edited template: every table still comes, and the workbook says
// which rows it could not find; where what it found would not give the program's bid total, it
// is not written and the dialog names the total.
TEST_F(SeededTenderTest, TreesWithoutTopRowOrDayWorkCodesGiveEveryTableAndTheWorkbookNamesWhatIsMissing)
{
    struct Case {
        const char* what;
        const char* reshape;  // statements separated by ';'
        int chaptersFound;
        QStringList missing;
        bool refused = false;
    } cases[] = {
        {"chapters as roots with the number in 编号, as the former template had them",
         "update 项目清单表 set leve=leve-1 where order_id<>'00000001' and item_code in (with recursive sub(code) as "
         "(select item_code from 项目清单表 where order_id='00000001' union select b.item_code from 项目清单表 b, sub "
         "where b.parent_id=sub.code) select code from sub);"
         "update 项目清单表 set 编号=substr(名称,1,instr(名称,' ')-1),名称=substr(名称,instr(名称,' ')+1),parent_id=-1 "
         "where parent_id=(select item_code from 项目清单表 where order_id='00000001');"
         "delete from 项目清单表 where order_id='00000001'",
         7,
         {}},
        {"chapters without their number: no chapter at all",
         "update 项目清单表 set 名称=substr(名称,7) where 名称 glob '第[1-7]00章 *'",
         0,
         {"第100章", "第200章", "第300章", "第400章", "第500章", "第600章", "第700章"}},
        {"day work under one row of its own code, the provisional sum coded ZLJE",
         "delete from 项目清单表 where parent_id in (select item_code from 项目清单表 where 代号 in ('JRGCL','JRGJX'));"
         "delete from 项目清单表 where 代号 in ('JRGCL','JRGJX');"
         "update 项目清单表 set 代号='ZLJE' where 代号='E'",
         7,
         {}},
        {"no day-work rows: the total row without its code and the three rows gone",
         "delete from 项目清单表 where parent_id in (select item_code from 项目清单表 where 代号 in ('JRGRG','JRGCL','JRGJX'));"
         "delete from 项目清单表 where 代号 in ('JRGRG','JRGCL','JRGJX');"
         "update 项目清单表 set 代号='' where 代号='JRG'",
         7,
         {"计日工劳务（代号 JRGRG）", "计日工材料（代号 JRGCL）", "计日工机械（代号 JRGJX）"},
         true},
    };
    db::Connection reports = db::Connection::open(testDataFolder() + QStringLiteral("/报表/概预算表格.NGR"),
                                                  db::OpenMode::ReadOnly);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rebuild(QStringLiteral("2009清单范本"));
        for (const QString& sql : QString::fromUtf8(c.reshape).split(QLatin1Char(';')))
            pro.exec(sql);
        TDataBase data;
        TReportVisit visit;
        TPrepareContext ctx;
        ctx.conn = &pro;
        ctx.data = &data;
        ctx.visit = &visit;
        ctx.xmlx = QStringLiteral("2009清单范本");
        db::DataSet ds = reports.query(QStringLiteral("select d.报表名称,f.报表 from REPORT_DIR d inner join REPORT_FILE f on f.ID=d.ID"));
        ASSERT_GE(ds.rowCount(), 30);
        for (int r = 0; r < ds.rowCount(); ++r) {
            const TReportRunResult res = TReportRun::Run(ds.value(r, 1).toByteArray(), ctx, QStringLiteral("第*页 共&页"), 1);
            EXPECT_TRUE(res.ok()) << db::toText(ds.value(r, 0)).toStdString() << ": " << res.error.toStdString();
            if (!res.ok() || (db::toText(ds.value(r, 0)) != QStringLiteral("投标报价汇总表") &&
                              db::toText(ds.value(r, 0)) != QStringLiteral("工程量清单")))
                continue;
            // The chapter forms list the seven chapters in order, or say first that they found none.
            QStringList texts;
            for (const rpt::TLayoutBox& b : res.layout->pages.front().boxes())
                texts << b.text;
            const QString first = texts.join(QLatin1Char('\n'));
            if (c.chaptersFound == 0) {
                EXPECT_TRUE(first.contains(B::NoChapterText())) << first.toStdString();
            } else {
                EXPECT_FALSE(first.contains(B::NoChapterText()));
                if (db::toText(ds.value(r, 0)) == QStringLiteral("投标报价汇总表")) {
                    int last = -1;
                    for (int k = 100; k <= 700; k += 100) {
                        const int at = int(texts.indexOf(QString::number(k)));
                        EXPECT_GT(at, last) << k;
                        last = at;
                    }
                }
            }
        }
        EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();

        // The dialog writes the workbook and names the rows it could not find.
        const QString path = programDir() + QStringLiteral("/接口文件.xlsx");
        QFile::remove(path);
        const auto saved = TFrmExportExcelTB::chooseSaveFile;
        TFrmExportExcelTB::chooseSaveFile = [&](QWidget*, const QString&) { return path; };
        TFrmExportExcelTB f(pro, pc, QStringLiteral("接口文件"));
        f.BitBtn3->click();
        TFrmExportExcelTB::chooseSaveFile = saved;
        EXPECT_EQ(QFileInfo::exists(path), !c.refused);
        if (c.refused) {
            // The day work the program's total holds (its row no longer coded) is not found.
            EXPECT_EQ(f.EdtExp->text(), QStringLiteral("导出失败"));
            ASSERT_EQ(messages().shown.size(), 1u);
            EXPECT_TRUE(messages().shown[0].text.contains(QStringLiteral("投标总价"))) << messages().shown[0].text.toStdString();
        } else if (c.missing.isEmpty()) {
            EXPECT_EQ(f.EdtExp->text(), QStringLiteral("完成导出"));
            EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
        } else {
            EXPECT_NE(f.EdtExp->text(), QStringLiteral("完成导出"));
            ASSERT_EQ(messages().shown.size(), 1u);
            for (const QString& row : c.missing)
                EXPECT_TRUE(messages().shown[0].text.contains(row)) << row.toStdString();
        }
        X::Missing missing;
        QString error;
        EXPECT_EQ(X::ExportToexcel(pro, pc, path, 2, 1.5, 1.5, 1.5, &error, &missing), !c.refused) << error.toStdString();
        EXPECT_EQ(missing.chaptersFound, c.chaptersFound);
        EXPECT_EQ(missing.rows, c.missing);
        messages().clear();
    }
}

TEST_F(SeededTenderTest, BidDialogIsWideEnoughForItsCaption)
{
    build(QStringLiteral("2009清单范本"));
    TFrmExportExcelTB f(pro, pc, QStringLiteral("接口文件"));
    f.show();
    QFont title = QApplication::font();
    title.setBold(true);
    // The caption and the title bar's icon and three buttons.
    EXPECT_GE(f.width(), QFontMetrics(title).horizontalAdvance(f.windowTitle()) + 4 * 24);
}

// The estimate: the shares of 表01 are percent of the row coded TOTAL, as the template writes it.
TEST_F(SeededTenderTest, EstimateTable01SharesArePercentOfTheTemplatesTotalRow)
{
    QString why;
    ASSERT_TRUE(seeded::Build(pro, QStringLiteral("概算"), &why)) << why.toStdString();
    EXPECT_EQ(one(QStringLiteral("select count(*) from 项目清单表 where 代号='TOTAL'")), QStringLiteral("1"));
    TCreateBianguiReport::Create表01总预算表(pro);
    EXPECT_DOUBLE_EQ(num(QStringLiteral("select 各项费用比例 from 表01总预算表 where 类别='清单' and item_code=(select "
                                        "item_code from 项目清单表 where 代号='TOTAL')")),
                     100);
    const double jz = num(QStringLiteral("select 合价 from 项目清单表 where 代号='JZ'"));
    EXPECT_GT(jz, 0);
    EXPECT_DOUBLE_EQ(num(QStringLiteral("select 各项费用比例 from 表01总预算表 where 类别='清单' and item_code=(select "
                                        "item_code from 项目清单表 where 代号='JZ')")),
                     TPublicVar::RoundFloat(jz / total() * 100, 2));
}

// The bid workbook equals the program at every places setting, with day work typed directly
// under the day-work total: every leaf, every chapter, the day work and the bid total (as the
// status bar shows it). With TARVO_BID_BOOKS set to a folder, each workbook is kept there with
// the program's figures beside it, for recalculating it in a spreadsheet program.
TEST_P(TenderYears, BidWorkbookEqualsTheProgramAtEveryPlacesSetting)
{
    TTreeNode* jrg = byCode(*tree, QStringLiteral("JRG"));
    ASSERT_TRUE(jrg);
    tree->setFocused(jrg);
    TTreeNode* typed = TMainItem::AddChildNode(pro, *tree, pc, true);
    ASSERT_TRUE(typed);
    typed->setText(QStringLiteral("编号"), QStringLiteral("990"));
    typed->setText(QStringLiteral("名称"), QStringLiteral("零星用工"));
    typed->setText(QStringLiteral("单位"), QStringLiteral("工日"));
    typed->setText(QStringLiteral("工程量"), QStringLiteral("8"));
    typed->setText(QStringLiteral("量计算式"), QStringLiteral("8"));
    typed->setText(QStringLiteral("综合单价"), QStringLiteral("125.375"));
    TMainItem::SaveMainitemNode(pro, *tree, typed);
    const QString keep = qEnvironmentVariable("TARVO_BID_BOOKS");
    const std::pair<int, int> places[] = {{0, 0}, {0, 2}, {2, 0}, {2, 2}, {3, 0}, {3, 2}};
    for (const auto& [p1, p2] : places) {
        SCOPED_TRACE(QStringLiteral("金额 %1 位, 总价 %2 位").arg(p1).arg(p2).toStdString());
        pro.exec(QStringLiteral("update 费率参数设定值 set LEN_QD_金额=?,总造价_LEN=?"), {p1, p2});
        refresh();
        const double dayWork = amountOf(QStringLiteral("代号='JRG'"));
        EXPECT_GT(dayWork, amountOf(QStringLiteral("代号='JRGRG'")) + amountOf(QStringLiteral("代号='JRGCL'")) +
                               amountOf(QStringLiteral("代号='JRGJX'")));
        const QString path = programDir() + QStringLiteral("/接口文件.xlsx");
        QString error;
        ASSERT_TRUE(X::ExportToexcel(pro, pc, path, 2, 1.5, 1.5, 1.5, &error)) << error.toStdString();
        XlsxBook book;
        ASSERT_TRUE(TXlsx::ReadBook(path, book, &error)) << error.toStdString();
        const double shown = TPublicVar::RoundFloat(total(), p2);  // the status bar
        EXPECT_DOUBLE_EQ(cellOf(book, "汇总表", 16, 4)->number, shown);
        EXPECT_DOUBLE_EQ(cellOf(book, "汇总表", 14, 4)->number, dayWork);
        const QStringList ch = chapters();
        QStringList figures{QStringLiteral("汇总表!D16=%1").arg(shown, 0, 'f', p2),
                            QStringLiteral("汇总表!D14=%1").arg(dayWork, 0, 'f', 6)};
        for (int k = 0; k < 7; ++k) {
            const QString sheet = QString::number(100 * (k + 1));
            // The leaves of the chapter in tree order, as the sheet lists them.
            const QStringList leaves = column(
                QStringLiteral("with recursive sub(code) as (select item_code from 项目清单表 where parent_id=?1 union select "
                               "b.item_code from 项目清单表 b, sub where b.parent_id=sub.code) select a.合价 from 项目清单表 a "
                               "where a.item_code in (select code from sub) and not exists (select 1 from 项目清单表 c where "
                               "c.parent_id=a.item_code) order by a.order_id"),
                {ch[k].toLongLong()});
            int row = 5, leaf = 0;
            for (; row < 500; ++row) {
                const XlsxCell* a = cellOf(book, sheet, row, 1);
                if (a && a->displayText().startsWith(QStringLiteral("清单 第")))
                    break;
                const XlsxCell* f = cellOf(book, sheet, row, 6);
                if (f && f->kind == XlsxCell::Number && leaf < leaves.size()) {
                    EXPECT_NEAR(f->number, leaves[leaf].toDouble(), 1e-9) << sheet.toStdString() << " row " << row;
                    figures << QStringLiteral("'%1'!F%2=%3").arg(sheet).arg(row).arg(leaves[leaf].toDouble(), 0, 'f', 6);
                    ++leaf;
                }
            }
            EXPECT_EQ(leaf, leaves.size()) << sheet.toStdString();
            const double chapter = amountOf(QStringLiteral("item_code=") + ch[k]);
            EXPECT_NEAR(cellOf(book, sheet, row, 4)->number, chapter, 1e-6) << sheet.toStdString();
            figures << QStringLiteral("'%1'!D%2=%3").arg(sheet).arg(row).arg(chapter, 0, 'f', 6);
        }
        // The notes say what the bid holds: day work, and the provisional rate of its formula.
        EXPECT_TRUE(cellOf(book, "工程量清单说明", 20, 1)->displayText().startsWith(QStringLiteral("本项目设有计日工")));
        EXPECT_TRUE(cellOf(book, "汇总表", 15, 2)->displayText().endsWith(
            ctx.xmlx == QStringLiteral("2003清单范本") ? QStringLiteral("(即10×3%)") : QStringLiteral("(即10×5%)")));
        if (!keep.isEmpty()) {
            const QString base = QStringLiteral("%1/%2-%3-%4").arg(keep, ctx.xmlx).arg(p1).arg(p2);
            QFile::remove(base + QStringLiteral(".xlsx"));
            ASSERT_TRUE(QFile::copy(path, base + QStringLiteral(".xlsx")));
            writeTextFile(base + QStringLiteral(".txt"), figures.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        }
    }
}

// One item-number rule for every form that prints one, on every shape of tree a user has: the
// shipped templates, section rows between a chapter and its items, the earlier shape (chapters
// at the top level), five levels, and bills imported with full numbers.
TEST_F(SeededTenderTest, EveryFormPrintsTheSameItemNumberOnEveryShapeOfTree)
{
    // A section row ("203") above the items 203-1 and 302-1.
    const char* sections =
        "insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称) select 1,1000000+item_code,"
        "parent_id,leve,order_id,substr(编号,1,3),'节' from 项目清单表 where 编号 in ('203-1','302-1');"
        "update 项目清单表 set order_id=order_id||'z',parent_id=1000000+item_code,leve=leve+1 where 编号 in ('203-1','302-1')";
    const QString earlier = QStringLiteral(
        "update 项目清单表 set 编号=substr(名称,1,instr(名称,' ')-1),名称=substr(名称,instr(名称,' ')+1),parent_id=-1 "
        "where parent_id=(select item_code from 项目清单表 where order_id='00000001');"
        "delete from 项目清单表 where order_id='00000001';");
    const struct Case {
        const char* what;
        const char* xmlx;
        QString reshape;  // statements separated by ';'
    } cases[] = {
        {"the shipped 2009 template", "2009清单范本", {}},
        {"the shipped 2003 template", "2003清单范本", {}},
        {"section rows", "2009清单范本", QString::fromUtf8(sections)},
        {"the earlier shape: chapters at the top level, with section rows", "2009清单范本",
         earlier + QString::fromUtf8(sections)},
        {"five levels: chapter > 203 > -1 > -a", "2009清单范本",
         QStringLiteral("update 项目清单表 set 编号='203' where 编号='203-1';"
                        "insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称) select 1,2000001,"
                        "item_code,leve+1,order_id||'z','-1','一般' from 项目清单表 where 名称='路基挖方';"
                        "update 项目清单表 set parent_id=2000001,leve=leve+1 where item_code<>2000001 and parent_id=(select "
                        "item_code from 项目清单表 where 名称='路基挖方')")},
        {"imported with full numbers and section rows", "2009清单范本",
         QStringLiteral("update 项目清单表 set 编号=(select p.编号 from 项目清单表 p where p.item_code=项目清单表.parent_id)||编号 "
                        "where 编号 like '-%';") +
             QString::fromUtf8(sections)},
    };
    const struct {
        const char* table;
        const char* column;
    } forms[] = {{"标表4_1单价分析表", "细目号"},         {"标表4_2单价分析表M", "编号"},
                 {"标表4_4单价分析表M", "细目号"},        {"标表5主要工料机用量分析表D", "项目编号"},
                 {"标表1_1专项暂定表", "细目号"},          {"水利单价分析表M", "细目号"}};
    const struct {
        const char* name;
        const char* number;
        const char* chapter;
    } bills[] = {{"挖土方", "203-1-a", "200"}, {"碎石垫层", "302-1", "300"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rebuild(QString::fromUtf8(c.xmlx));
        for (const QString& sql : c.reshape.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            ASSERT_NO_THROW(pro.exec(sql)) << sql.toStdString();
        pro.exec(QStringLiteral("update 项目清单表 set 暂定类别='材料' where 名称 in ('挖土方','碎石垫层')"));
        B::Create标表4_1单价分析表(pro);
        B::Create标表4_2单价分析表(pro);
        B::Create标表4_4单价分析表(pro);
        B::Create标表5主要工料机用量分析表(pro);
        B::Create标表1_1专项暂定表(pro);
        B::Create单价分析表水利(pro);
        const QString path = programDir() + QStringLiteral("/接口文件.xlsx");
        QString error;
        ASSERT_TRUE(X::ExportToexcel(pro, pc, path, 2, 1.5, 1.5, 1.5, &error)) << error.toStdString();
        XlsxBook book;
        ASSERT_TRUE(TXlsx::ReadBook(path, book, &error)) << error.toStdString();
        for (const auto& b : bills) {
            SCOPED_TRACE(b.name);
            const QVariant code = pro.scalar(QStringLiteral("select item_code from 项目清单表 where 名称=?"), {QString::fromUtf8(b.name)});
            for (const auto& f : forms)
                EXPECT_EQ(column(QStringLiteral("select distinct %1 from %2 where ITEM_CODE=?").arg(QString::fromUtf8(f.column), QString::fromUtf8(f.table)), {code}),
                          QStringList{QString::fromUtf8(b.number)})
                    << f.table;
            EXPECT_EQ(one(QStringLiteral("select 章节 from 标表1_1专项暂定表 where ITEM_CODE=?"), {code}), QString::fromUtf8(b.chapter));
            // The workbook's chapter sheet: the number beside the name.
            QString printed = QStringLiteral("<none>");
            for (int r = 5; r < 200; ++r)
                if (const XlsxCell* n = cellOf(book, QString::fromUtf8(b.chapter), r, 2); n && n->displayText() == QString::fromUtf8(b.name)) {
                    printed = cellOf(book, QString::fromUtf8(b.chapter), r, 1)->displayText();
                    break;
                }
            EXPECT_EQ(printed, QString::fromUtf8(b.number));
        }
        EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
    }
}
