// Tender projects made as an estimator makes them (new project from the shipped 2009 or 2003
// template, or reshaped to the earlier shape), each priced another way: a bill by a formula over
// chapter totals, a fixed amount, a percentage, day work anywhere under the day-work total, the
// provisional sum under each code projects use, a chapter known by its number only, sub-items
// typed with full-width marks. The bid-evaluation workbook, exported through its dialog and
// recalculated from what it wrote, gives the program's figure for every leaf, chapter, the day
// work, the provisional sum and the bid total; the printed day-work and summary forms agree.
// And combined quota codes print whole and export as the program shows them.

#include "create_stardand_report.h"
#include "export_toexcel_jiangxi.h"
#include "frm_export_excel_tb.h"
#include "numfmt.h"
#include "qstring_print.h"
#include "report_data_module.h"
#include "report_export.h"
#include "report_rtf.h"
#include "report_run.h"
#include "report_textlayout_p.h"
#include "report_tree.h"
#include "seeded_project.h"
#include "tender_seeded.h"
#include "xlsx_book.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTextLayout>

#include <functional>

namespace {

using B = TcreateStardandReport;
using X = TExportToexceljiangxi;

class BidPricingTest : public SeededTenderTest {
protected:
    // A row typed under `parent` on the bill page.
    TTreeNode* addRow(TTreeNode* parent, const QString& no, const QString& name, const QString& unit, const QString& qty,
                      const QString& price)
    {
        tree->setFocused(parent);
        TTreeNode* n = TMainItem::AddChildNode(pro, *tree, pc, true);
        EXPECT_TRUE(n);
        if (!n)
            return nullptr;
        n->setText(QStringLiteral("编号"), no);
        n->setText(QStringLiteral("名称"), name);
        n->setText(QStringLiteral("单位"), unit);
        n->setText(QStringLiteral("工程量"), qty);
        n->setText(QStringLiteral("量计算式"), qty);
        n->setText(QStringLiteral("综合单价"), price);
        TMainItem::SaveMainitemNode(pro, *tree, n);
        return n;
    }
    TTreeNode* byNumber(const QString& no)
    {
        for (TTreeNode* n : tree->rows())
            if (n->text(QStringLiteral("编号")) == no)
                return n;
        return nullptr;
    }
    // A bill priced by a formula typed in its 计算公式, its unit price cleared.
    void formulaOn(const QString& no, const QString& formula)
    {
        TTreeNode* n = byNumber(no);
        ASSERT_TRUE(n) << no.toStdString();
        n->setText(QStringLiteral("计算公式"), formula);
        n->setText(QStringLiteral("综合单价"), QString());
        TMainItem::SaveMainitemNode(pro, *tree, n);
    }
    void sql(const QString& statements)
    {
        for (const QString& s : statements.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            ASSERT_NO_THROW(pro.exec(s)) << s.toStdString();
    }

    // Every text of a shipped report as laid out, and the layout.
    TReportRunResult run(const QString& name, const QString& xmlx)
    {
        db::Connection reports = db::Connection::open(QStringLiteral(TARVO_SYSDATA_DIR) + QStringLiteral("/报表/概预算表格.NGR"),
                                                      db::OpenMode::ReadOnly);
        const QByteArray blob =
            reports.scalar(QStringLiteral("select f.报表 from REPORT_FILE f inner join REPORT_DIR d on d.ID=f.ID where 报表名称=?"),
                           {name})
                .toByteArray();
        EXPECT_FALSE(blob.isEmpty()) << name.toStdString();
        // A fresh run: the working tables are built again for the project of this case.
        TDataBase data;
        TReportVisit visit;
        TPrepareContext ctx;
        ctx.conn = &pro;
        ctx.data = &data;
        ctx.visit = &visit;
        ctx.xmlx = xmlx;
        TReportRunResult res = TReportRun::Run(blob, ctx, QStringLiteral("第*页 共&页"), 1);
        EXPECT_TRUE(res.ok()) << name.toStdString() << ": " << res.error.toStdString();
        return res;
    }
    QStringList printed(const QString& name, const QString& xmlx)
    {
        const TReportRunResult res = run(name, xmlx);
        QStringList out;
        if (res.ok())
            for (const rpt::TLayoutPage& p : res.layout->pages)
                for (const rpt::TLayoutBox& b : p.boxes())
                    out << b.text;
        return out;
    }

    // The leaves below a row in tree order: (item code, amount).
    std::vector<std::pair<QString, double>> leavesBelow(const QString& item)
    {
        std::vector<std::pair<QString, double>> out;
        db::DataSet ds = pro.query(
            QStringLiteral("with recursive sub(code) as (select item_code from 项目清单表 where parent_id=?1 union select "
                           "b.item_code from 项目清单表 b, sub where b.parent_id=sub.code) select a.item_code,a.合价 from "
                           "项目清单表 a where a.item_code in (select code from sub) and not exists (select 1 from 项目清单表 c "
                           "where c.parent_id=a.item_code) order by a.order_id"),
            {item.toLongLong()});
        for (int r = 0; r < ds.rowCount(); ++r)
            out.emplace_back(db::toText(ds.value(r, 0)), db::toNumber(ds.value(r, 1)));
        return out;
    }
    double amountOf(const QString& item) { return num(QStringLiteral("select 合价 from 项目清单表 where item_code=?"), {item.toLongLong()}); }

    // The workbook recalculated from what it wrote equals the program: every leaf of every
    // chapter in tree order, every chapter total, the chapter sum, day work, the provisional sum
    // and the bid total as the status bar shows it.
    void expectBookEqualsProgram(const XlsxBook& book)
    {
        const int p2 = X::Places(one(QStringLiteral("select 总造价_LEN from 费率参数设定值")));
        int chaptersSeen = 0;
        for (const B::ChapterRow& ch : B::ChapterRows(pro)) {
            if (ch.chapter.isEmpty())
                continue;
            ++chaptersSeen;
            const QString sheet = ch.chapter;
            SCOPED_TRACE(sheet.toStdString());
            const auto leaves = leavesBelow(ch.item_code);
            size_t leaf = 0;
            int row = 5;
            for (; row < 2000; ++row) {
                const XlsxCell* a = cellOf(book, sheet, row, 1);
                if (a && a->displayText().startsWith(QStringLiteral("清单 第")))
                    break;
                const XlsxCell* f = cellOf(book, sheet, row, 6);
                if (!f || (f->kind == XlsxCell::Blank && f->formula.isEmpty()))
                    continue;
                ASSERT_LT(leaf, leaves.size()) << "row " << row;
                QString why;
                EXPECT_NEAR(X::Evaluate(book, sheet, row, 6, &why), leaves[leaf].second, 1e-6)
                    << "row " << row << " item " << leaves[leaf].first.toStdString() << " " << why.toStdString();
                ++leaf;
            }
            EXPECT_EQ(leaf, leaves.size());
            EXPECT_NEAR(X::Evaluate(book, sheet, row, 4), amountOf(ch.item_code), 1e-6);
        }
        EXPECT_EQ(chaptersSeen, 7);
        int r8 = 0;
        for (int r = 4; r < 200 && !r8; ++r)
            if (const XlsxCell* a = cellOf(book, "汇总表", r, 1); a && a->displayText() == QStringLiteral("8"))
                r8 = r;
        ASSERT_GT(r8, 0);
        const QString jrg = one(QStringLiteral("select item_code from 项目清单表 where 代号='JRG'"));
        ASSERT_FALSE(jrg.isEmpty());
        EXPECT_NEAR(X::Evaluate(book, "汇总表", r8 + 3, 4), amountOf(jrg), 1e-6);
        const QString provisional = B::ProvisionalSumRow(pro);
        ASSERT_FALSE(provisional.isEmpty());
        EXPECT_GT(amountOf(provisional), 0);
        EXPECT_NEAR(X::Evaluate(book, "汇总表", r8 + 4, 4), amountOf(provisional), 1e-6);
        EXPECT_NEAR(X::Evaluate(book, "汇总表", r8 + 5, 4), TPublicVar::RoundFloat(total(), p2), 1e-6);
    }
};

// The earlier shape: the chapters stand at the top with "第100章" in 编号 and the title in 名称;
// the total over them is gone, so the formulas that read it add the chapters instead.
const char* const kEarlierShape =
    "update 项目清单表 set leve=leve-1 where order_id<>'00000001' and item_code in (with recursive sub(code) as "
    "(select item_code from 项目清单表 where order_id='00000001' union select b.item_code from 项目清单表 b, sub "
    "where b.parent_id=sub.code) select code from sub);"
    "update 项目清单表 set 编号=substr(名称,1,instr(名称,' ')-1),名称=substr(名称,instr(名称,' ')+1),parent_id=-1 "
    "where parent_id=(select item_code from 项目清单表 where order_id='00000001');"
    "delete from 项目清单表 where order_id='00000001';"
    "update 项目清单表 set 计算公式='Z100+Z200+Z300+Z400+Z500+Z600+Z700-ZGJ' where 代号='QDJE';"
    "update 项目清单表 set 代号='BKYJ' where 代号='E';"
    "update 项目清单表 set 计算公式='Z100+Z200+Z300+Z400+Z500+Z600+Z700+JRG+BKYJ' where 代号='TOTAL'";

}  // namespace

TEST_F(BidPricingTest, WorkbookGivesTheProgramsFiguresForEveryWayOfPricing)
{
    struct Case {
        const char* what;
        const char* xmlx;
        std::function<void()> price;
        std::function<void(const XlsxBook&)> check;  // beyond the figures
    };
    const QString path = programDir() + QStringLiteral("/接口文件.xlsx");
    // Day work typed directly under 计日工合计, and under a row of the estimator's own there.
    auto dayWork = [&] {
        TTreeNode* jrg = byCode(*tree, QStringLiteral("JRG"));
        ASSERT_TRUE(jrg);
        addRow(jrg, QStringLiteral("990"), QStringLiteral("零星用工"), QStringLiteral("工日"), QStringLiteral("8"),
               QStringLiteral("125.375"));
        TTreeNode* group = addRow(jrg, QString(), QStringLiteral("其他零星"), QString(), QString(), QString());
        ASSERT_TRUE(group);
        addRow(group, QStringLiteral("991"), QStringLiteral("发电机"), QStringLiteral("台班"), QStringLiteral("3"),
               QStringLiteral("410.5"));
    };
    auto recode = [&](const QString& code) {
        sql(QStringLiteral("update 项目清单表 set 代号='%1' where 代号='E';"
                           "update 项目清单表 set 计算公式='QDHJ+JRG+%1' where 代号='TOTAL'")
                .arg(code));
    };
    const Case cases[] = {
        {"2009: 102-3 安全生产费 by a formula over chapter totals, without a unit price", "2009清单范本",
         [&] { formulaOn(QStringLiteral("102-3"), QStringLiteral("(Z200+Z300+Z400)*1.5%")); },
         [&](const XlsxBook&) {
             EXPECT_GT(num(QStringLiteral("select 合价 from 项目清单表 where 编号='102-3'")), 1000);
             EXPECT_EQ(num(QStringLiteral("select ifnull(综合单价,0) from 项目清单表 where 编号='102-3'")), 0);
         }},
        {"2003: 102-1 by a formula over chapter totals", "2003清单范本",
         [&] { formulaOn(QStringLiteral("102-1"), QStringLiteral("(Z200+Z300+Z400)*1.5%")); }, {}},
        {"2009: a fixed amount", "2009清单范本", [&] { formulaOn(QStringLiteral("102-2"), QStringLiteral("125000.55")); }, {}},
        {"2003: a percentage of a chapter's total", "2003清单范本",
         [&] { formulaOn(QStringLiteral("103-1"), QStringLiteral("Z200*2%")); }, {}},
        {"2009: day work directly under 计日工合计 and under a row of its own", "2009清单范本", dayWork, {}},
        {"2003: day work directly under 计日工合计 and under a row of its own", "2003清单范本", dayWork, {}},
        {"2009: the provisional sum coded ZLJE", "2009清单范本", [&] { recode(QStringLiteral("ZLJE")); }, {}},
        {"2003: the provisional sum coded BKYJ", "2003清单范本", [&] { recode(QStringLiteral("BKYJ")); }, {}},
        {"2009, the earlier shape: chapters at the top, the provisional sum coded BKYJ, 102-3 by formula", "2009清单范本",
         [&] {
             formulaOn(QStringLiteral("102-3"), QStringLiteral("(Z200+Z300+Z400)*1.5%"));
             sql(QString::fromUtf8(kEarlierShape));
         },
         [&](const XlsxBook& book) { EXPECT_EQ(cellOf(book, "100", 3, 1)->displayText(), QStringLiteral("第100章 总则")); }},
        {"2009: chapter 200 named 路基 with 200 in 编号", "2009清单范本",
         [&] { sql(QStringLiteral("update 项目清单表 set 编号='200',名称='路基' where 名称='第200章 路基'")); },
         [&](const XlsxBook& book) {
             EXPECT_EQ(cellOf(book, "200", 3, 1)->displayText(), QStringLiteral("第200章 路基"));
             EXPECT_EQ(cellOf(book, "汇总表", 5, 2)->displayText(), QStringLiteral("200"));
             EXPECT_EQ(cellOf(book, "汇总表", 5, 3)->displayText(), QStringLiteral("路基"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rebuild(QString::fromUtf8(c.xmlx));
        c.price();
        refresh();
        QFile::remove(path);

        // Exported as the user exports it: the dialog says "完成导出" and nothing else.
        const auto saved = TFrmExportExcelTB::chooseSaveFile;
        TFrmExportExcelTB::chooseSaveFile = [&](QWidget*, const QString&) { return path; };
        TFrmExportExcelTB f(pro, pc, QStringLiteral("接口文件"));
        f.BitBtn3->click();
        TFrmExportExcelTB::chooseSaveFile = saved;
        EXPECT_EQ(f.EdtExp->text(), QStringLiteral("完成导出"));
        EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
        messages().clear();
        XlsxBook book;
        QString error;
        ASSERT_TRUE(TXlsx::ReadBook(path, book, &error)) << error.toStdString();
        expectBookEqualsProgram(book);
        if (c.check)
            c.check(book);

        // The printed summary reads the same provisional sum and bid total.
        B::Create标表1投标报价汇总表(pro);
        const QString provisional = B::ProvisionalSumRow(pro);
        EXPECT_EQ(num(QStringLiteral("select 金额 from 标表1投标报价汇总表 where ITEM_CODE=?"), {provisional.toLongLong()}),
                  amountOf(provisional));
        EXPECT_EQ(num(QStringLiteral("select 金额 from 标表1投标报价汇总表 where ITEM_CODE=(select item_code from 项目清单表 "
                                     "where 代号='TOTAL')")),
                  total());
        // The printed day-work form: every day-work leaf the total counts, and its groups add up
        // to that total.
        const QStringList dayForm = printed(QStringLiteral("计日工表"), QString::fromUtf8(c.xmlx));
        const QString jrg = one(QStringLiteral("select item_code from 项目清单表 where 代号='JRG'"));
        for (const auto& [leaf, amount] : leavesBelow(jrg)) {
            const QString name = one(QStringLiteral("select 名称 from 项目清单表 where item_code=?"), {leaf.toLongLong()});
            EXPECT_TRUE(dayForm.contains(name)) << name.toStdString();
        }
        EXPECT_NEAR(num(QStringLiteral("select sum(合价) from 标表3_计日工表M")), amountOf(jrg), 1e-6);
    }
}

// A bid whose total adds more than the workbook can hold is refused by name, in the dialog too,
// and an earlier workbook stays.
TEST_F(BidPricingTest, ExportThatWouldDifferFromTheProgramIsRefusedByName)
{
    build(QStringLiteral("2009清单范本"));
    pro.exec(QStringLiteral("update 项目清单表 set 计算公式='QDHJ+JRG+E+1000' where 代号='TOTAL'"));
    refresh();
    const QString path = programDir() + QStringLiteral("/接口文件.xlsx");
    writeTextFile(path, QStringLiteral("old"));
    const auto saved = TFrmExportExcelTB::chooseSaveFile;
    TFrmExportExcelTB::chooseSaveFile = [&](QWidget*, const QString&) { return path; };
    TFrmExportExcelTB f(pro, pc, QStringLiteral("接口文件"));
    f.BitBtn3->click();
    TFrmExportExcelTB::chooseSaveFile = saved;
    EXPECT_NE(f.EdtExp->text(), QStringLiteral("完成导出"));
    ASSERT_EQ(messages().shown.size(), 1u);
    const QString shown = messages().shown[0].text;
    const int p2 = X::Places(one(QStringLiteral("select 总造价_LEN from 费率参数设定值")));
    EXPECT_TRUE(shown.contains(QStringLiteral("'汇总表'!D16 投标总价：程序为 %1").arg(numfmt::FloatToText(TPublicVar::RoundFloat(total(), p2)))))
        << shown.toStdString();
    EXPECT_EQ(fileBytes(path), QByteArray("old"));
    messages().clear();
}

// Sub-items typed with a full-width or long dash print as "-a" after their item; a heading whose
// "章" begins a word is no chapter.
TEST_F(BidPricingTest, FullWidthSubItemMarksAndChapterLikeHeadings)
{
    const struct {
        const char* text;
        const char* chapter;  // ChapterNumberOf
        const char* code;     // ChapterCodeOf
    } texts[] = {{"第200章 路基", "200", "200"}, {"第200章路基", "200", "200"}, {"第200章", "200", "200"},
                 {"第1章 总则", "1", "1"},        {"第1章节说明", "", ""},     {"第100章至700章清单合计", "", ""},
                 {"200", "", "200"},               {" 700 ", "", "700"},       {"800", "", ""},
                 {"203", "", ""},                  {"第3章：说明", "3", "3"}};
    for (const auto& t : texts) {
        EXPECT_EQ(B::ChapterNumberOf(QString::fromUtf8(t.text)), QString::fromUtf8(t.chapter)) << t.text;
        EXPECT_EQ(B::ChapterCodeOf(QString::fromUtf8(t.text)), QString::fromUtf8(t.code)) << t.text;
    }

    build(QStringLiteral("2009清单范本"));
    // 203-1 -a typed full-width, 202-1 -b with a long dash; a heading 第1章节说明 under chapter
    // 100 with a row of its own below it.
    sql(QStringLiteral("update 项目清单表 set 编号='－ａ' where 编号='-a' and parent_id=(select item_code from 项目清单表 where "
                       "编号='203-1');"
                       "update 项目清单表 set 编号='—b' where 编号='-b' and parent_id=(select item_code from 项目清单表 where "
                       "编号='202-1')"));
    TTreeNode* ch100 = byName(*tree, QStringLiteral("第100章 总则"));
    ASSERT_TRUE(ch100);
    TTreeNode* heading = addRow(ch100, QString(), QStringLiteral("第1章节说明"), QString(), QString(), QString());
    ASSERT_TRUE(heading);
    TTreeNode* below = addRow(heading, QStringLiteral("105-1"), QStringLiteral("说明费"), QStringLiteral("总额"),
                              QStringLiteral("1"), QStringLiteral("1000"));
    ASSERT_TRUE(below);
    refresh();
    const QHash<QString, QString> numbers = B::ItemNumbers(pro);
    auto numberOf = [&](const QString& no, const QString& parent) {
        return numbers.value(one(QStringLiteral("select item_code from 项目清单表 where 编号=? and parent_id=(select item_code "
                                                "from 项目清单表 where 编号=?)"),
                                 {no, parent}));
    };
    EXPECT_EQ(numberOf(QStringLiteral("－ａ"), QStringLiteral("203-1")), QStringLiteral("203-1-a"));
    EXPECT_EQ(numberOf(QStringLiteral("—b"), QStringLiteral("202-1")), QStringLiteral("202-1-b"));
    EXPECT_EQ(B::GetzjAndXmbh(pro, below->text(QStringLiteral("ITEM_CODE"))),
              std::make_pair(QStringLiteral("100"), QStringLiteral("105-1")));
    EXPECT_EQ(B::GetzjAndXmbh(pro, heading->text(QStringLiteral("ITEM_CODE"))).first, QStringLiteral("100"));

    // The workbook prints the numbers, and its figures agree.
    const QString path = programDir() + QStringLiteral("/接口文件.xlsx");
    QString error;
    ASSERT_TRUE(X::ExportToexcel(pro, pc, path, 2, 1.5, 1.5, 1.5, &error)) << error.toStdString();
    XlsxBook book;
    ASSERT_TRUE(TXlsx::ReadBook(path, book, &error)) << error.toStdString();
    QStringList printed200;
    for (int r = 5; r < 200; ++r)
        if (const XlsxCell* a = cellOf(book, "200", r, 1))
            printed200 << a->displayText();
    EXPECT_TRUE(printed200.contains(QStringLiteral("203-1-a"))) << printed200.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(printed200.contains(QStringLiteral("202-1-b"))) << printed200.join(QLatin1Char(' ')).toStdString();
    expectBookEqualsProgram(book);
}

// A combined quota code: a line of a narrow cell breaks after its '+', never inside a code, on
// every form that prints quota codes; the boxes, the .xlsx and the .doc hold the code as the
// program shows it.
TEST_F(BidPricingTest, CombinedQuotaCodesBreakOnlyAfterPlusAndExportAsShown)
{
    const QString code = QStringLiteral("2-1-1-3+2-1-1-4*5");
    // The layout's rule itself: breaks after '+' of code chains only.
    const struct {
        const char* text;
        const char* broken;  // '|' where a break is allowed
    } rules[] = {{"2-1-1-3+2-1-1-4*5", "2-1-1-3+|2-1-1-4*5"},
                 {"1-1-1+2-3-4+W-1", "1-1-1+|2-3-4+|W-1"},
                 {"挖土 2-1-1-3+2-1-1-4", "挖土 2-1-1-3+|2-1-1-4"},
                 {"(Z200+Z300)*1.5%", "(Z200+Z300)*1.5%"},
                 {"Z200+Z300", "Z200+Z300"},
                 {"2-1-1-3+", "2-1-1-3+"}};
    for (const auto& r : rules)
        EXPECT_EQ(rpt::CodeBreaks(QString::fromUtf8(r.text)).replace(QChar(0x200B), QLatin1Char('|')), QString::fromUtf8(r.broken))
            << r.text;
    {
        // Laid out narrower than the code: the first line ends after the '+'.
        QTextLayout tl;
        rpt::TFontSpec font;
        font.family = QStringLiteral("宋体");
        font.pointSize = 9;
        rpt::SetUpTextLayout(tl, code, font, 60, true);
        ASSERT_GE(tl.lineCount(), 2);
        EXPECT_EQ(tl.text().mid(tl.lineAt(0).textStart(), tl.lineAt(0).textLength()), QStringLiteral("2-1-1-3+\u200B"));
    }

    auto combine = [&] {
        pro.exec(QStringLiteral("update 清单定额表 set 定额编号=? where rowid=(select min(rowid) from 清单定额表)"), {code});
        ASSERT_EQ(num(QStringLiteral("select count(*) from 清单定额表 where 定额编号=?"), {code}), 1);
    };
    int widest = 0;  // the most lines a code took: the forms' cells are narrower than the code
    auto checkForm = [&](const char* form, const QString& xmlx) {
        SCOPED_TRACE(form);
        const TReportRunResult res = run(QString::fromUtf8(form), xmlx);
        ASSERT_TRUE(res.ok());
        int found = 0, lines = 0;
        for (const rpt::TLayoutPage& p : res.layout->pages)
            for (const rpt::TLayoutBox& b : p.boxes()) {
                if (!b.text.contains(QStringLiteral("2-1-1-3+")))
                    continue;
                ++found;
                EXPECT_TRUE(b.text.endsWith(code)) << b.text.toStdString();  // "定额：" before it on one form
                EXPECT_FALSE(b.text.contains(QChar(0x200B)));
                // No line of the box ends inside a code: a line that ends on a code character
                // is followed by one that does not begin with one.
                QTextLayout tl;
                rpt::SetUpTextLayout(tl, b.text, b.style->font, b.rect.width() - 2 * rpt::kTextPadX, b.style->wordWrap);
                auto codeChar = [](QChar c) { return c.isLetterOrNumber() || c == u'-' || c == u'*' || c == u'.'; };
                for (int i = 0; i + 1 < tl.lineCount(); ++i) {
                    const QString line = tl.text().mid(tl.lineAt(i).textStart(), tl.lineAt(i).textLength());
                    const QChar next = tl.text().at(tl.lineAt(i + 1).textStart());
                    EXPECT_FALSE(!line.isEmpty() && codeChar(line.back()) && codeChar(next))
                        << line.toStdString() << " | " << tl.text().mid(tl.lineAt(i + 1).textStart()).toStdString();
                }
                lines = std::max(lines, tl.lineCount());
            }
        EXPECT_GE(found, 1);
        widest = std::max(widest, lines);

        // Exported: a search of the sheet finds the code; the .doc holds it as typed.
        XlsxBook book;
        ASSERT_TRUE(TReportExport::AddSheet(book, QStringLiteral("sheet"), *res.layout, TExcelOptions{}));
        int cells = 0;
        for (const XlsxCell& c : book.sheets.front().cells)
            cells += c.text.contains(code);
        EXPECT_GE(cells, 1);
        const QByteArray rtf = rpt::MakeRtf({res.layout.get()});
        EXPECT_TRUE(rtf.contains(code.toLatin1()));
        EXPECT_FALSE(rtf.contains("\\u8203"));
    };

    build(QStringLiteral("2009清单范本"));
    combine();
    for (const char* form : {"清单与定额", "工程量清单（含定额）", "单价分析表（含定额及分解项）", "单价分析表（水利）", "原始数据表"})
        checkForm(form, QStringLiteral("2009清单范本"));
    // 表08-1 prints the quotas of an estimate.
    pro = db::Connection::memory();
    QString why;
    ASSERT_TRUE(seeded::Build(pro, QStringLiteral("概算"), &why)) << why.toStdString();
    combine();
    checkForm("表08-1 建筑安装工程费计算数据表", QStringLiteral("概算"));
    EXPECT_GE(widest, 2);
}
