// The bid-evaluation workbook, read back through the program's own workbook reader: sheets,
// formula texts and their cached results, the layout cases, sizes and print settings, bad
// input and targets that cannot be written; and its dialog.

#include "export_toexcel_jiangxi.h"
#include "frm_export_excel_tb.h"
#include "public_var.h"
#include "tender_fixture.h"
#include "xlsx_book.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <functional>

namespace {

using X = TExportToexceljiangxi;

// "D31" -> (30, 3)
std::pair<int, int> at(const QString& ref)
{
    int col = 0, i = 0;
    while (i < ref.size() && ref[i].isLetter())
        col = col * 26 + (ref[i++].unicode() - 'A' + 1);
    return {ref.mid(i).toInt() - 1, col - 1};
}

class ExportTest : public TenderTest {
protected:
    void SetUp() override
    {
        TenderTest::SetUp();
        path = programDir() + QStringLiteral("/评标/接口文件.xlsx");
    }
    // Exports with the dialog's default margins and reads the workbook back.
    XlsxBook exportBook(double left = 2, double right = 1.5, double top = 1.5, double bottom = 1.5)
    {
        if (built)
            rollUp();
        QString error;
        EXPECT_TRUE(X::ExportToexcel(conn, QStringLiteral("1"), path, left, right, top, bottom, &error))
            << error.toStdString();
        XlsxBook book;
        EXPECT_TRUE(TXlsx::ReadBook(path, book, &error)) << error.toStdString();
        EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
        return book;
    }
    static const XlsxSheet& sheet(const XlsxBook& book, const QString& name)
    {
        for (const XlsxSheet& s : book.sheets)
            if (s.name == name)
                return s;
        static const XlsxSheet none;
        ADD_FAILURE() << "no sheet " << name.toStdString();
        return none;
    }
    static const XlsxCell* cell(const XlsxSheet& s, const QString& ref)
    {
        const auto [r, c] = at(ref);
        return s.cell(r, c);
    }
    static QString text(const XlsxSheet& s, const QString& ref)
    {
        const XlsxCell* c = cell(s, ref);
        return c ? c->displayText() : QStringLiteral("<none>");
    }
    static QString formula(const XlsxSheet& s, const QString& ref)
    {
        const XlsxCell* c = cell(s, ref);
        return c ? c->formula : QStringLiteral("<none>");
    }
    static double value(const XlsxSheet& s, const QString& ref)
    {
        const XlsxCell* c = cell(s, ref);
        EXPECT_TRUE(c && c->kind == XlsxCell::Number) << ref.toStdString();
        return c ? c->number : -1;
    }
    static bool framed(const XlsxBook& book, const XlsxSheet& s, const QString& ref)
    {
        const XlsxCell* c = cell(s, ref);
        if (!c || c->format < 0 || c->format >= book.formats.size())
            return false;
        const XlsxFormat& f = book.formats[c->format];
        return f.borderLeft == 1 && f.borderRight == 1 && f.borderTop == 1 && f.borderBottom == 1;
    }
    static bool merged(const XlsxSheet& s, const QString& from, const QString& to)
    {
        const auto [r1, c1] = at(from);
        const auto [r2, c2] = at(to);
        for (const XlsxMerge& m : s.merges)
            if (m.firstRow == r1 && m.firstCol == c1 && m.lastRow == r2 && m.lastCol == c2)
                return true;
        return false;
    }

    // The amounts as the program's roll-up leaves them in a tree built here: a leaf priced by
    // quantity x unit price gets its product at the amount places, a parent the sum of its
    // children (the export compares the workbook with these figures).
    void rollUp()
    {
        const int p1 = X::Places(one(QStringLiteral("select LEN_QD_金额 from 费率参数设定值")));
        db::DataSet ds = conn.query(QStringLiteral("select ITEM_CODE,PARENT_ID,工程量,综合单价,合价 from 项目清单表 order by order_id desc"));
        QHash<int, double> sums;
        QHash<int, bool> parents;
        for (int r = 0; r < ds.rowCount(); ++r)
            parents.insert(db::toText(ds.value(r, 1)).toInt(), true);
        for (int r = 0; r < ds.rowCount(); ++r) {
            const int code = db::toText(ds.value(r, 0)).toInt();
            const double product = db::toNumber(ds.value(r, 2)) * db::toNumber(ds.value(r, 3));
            const double amount = parents.contains(code) ? TPublicVar::RoundFloat(sums.value(code), 9)
                                  : product != 0      ? TPublicVar::RoundFloat(product, p1)
                                                      : db::toNumber(ds.value(r, 4));
            conn.exec(QStringLiteral("update 项目清单表 set 合价=? where item_code=?"), {amount, code});
            sums[db::toText(ds.value(r, 1)).toInt()] += amount;
        }
    }

    // A bill tree of the tender shape from scratch: the top row '00000001' and rows added in
    // tree order under it.
    void newTree()
    {
        built = true;
        conn.exec(QStringLiteral("delete from 项目清单表"));
        next = 0;
        top = add(-1, 1, QString(), QStringLiteral("第100章至700章清单合计"), 0, 0);
    }
    int add(int parent, int leve, const QString& no, const QString& name, double qty, double price,
            const QString& daihao = {}, double total = -1)
    {
        ++next;
        conn.exec(QStringLiteral("insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称,单位,工程量,"
                                 "综合单价,合价,代号) values(1,?,?,?,?,?,?,'m3',?,?,?,?)"),
                  {next, parent, leve, QStringLiteral("%1").arg(next, 8, 10, QLatin1Char('0')), no, name, qty, price,
                   total >= 0 ? total : qty * price, daihao});
        return next;
    }

    QString path;
    int next = 0;
    int top = 0;
    bool built = false;  // the tree was built by newTree: its amounts are rolled up before export
};

}  // namespace

TEST_F(ExportTest, SheetsFormulasAndCachedResults)
{
    // Places left empty in the settings count as 2.
    conn.exec(QStringLiteral("update 费率参数设定值 set LEN_QD_金额=NULL,总造价_LEN=NULL"));
    const XlsxBook book = exportBook();
    QStringList names;
    for (const XlsxSheet& s : book.sheets)
        names << s.name;
    EXPECT_EQ(names, (QStringList{"工程量清单说明", "100", "200", "300", "400", "500", "600", "700", "汇总表"}));
    QStringList listed;
    ASSERT_TRUE(TXlsx::SheetNames(path, listed));
    EXPECT_EQ(listed, names);

    const XlsxSheet& s100 = sheet(book, "100");
    EXPECT_EQ(text(s100, "A1"), QStringLiteral("工程量清单"));
    EXPECT_EQ(formula(s100, "A2"), QStringLiteral("'汇总表'!A2"));
    EXPECT_EQ(text(s100, "A2"), QStringLiteral(" 标段号：桥'A 公路"));
    EXPECT_EQ(text(s100, "E2"), QStringLiteral("货币单位:人民币元"));
    EXPECT_EQ(text(s100, "A3"), QStringLiteral("第100章 总则"));
    EXPECT_EQ(text(s100, "F4"), QStringLiteral("合价"));
    // Leaf 101-1: 1 × 100; parent 102 without numbers; its leaves 2 × 100 and 4 × 75.
    EXPECT_EQ(text(s100, "A5"), QStringLiteral("101-1"));
    EXPECT_EQ(value(s100, "D5"), 1);
    EXPECT_EQ(value(s100, "E5"), 100);
    EXPECT_EQ(formula(s100, "F5"), QStringLiteral("ROUND(D5*E5,2)"));
    EXPECT_EQ(value(s100, "F5"), 100);
    EXPECT_EQ(text(s100, "B6"), QStringLiteral("桥'A 临时工程"));
    for (const char* ref : {"D6", "E6", "F6"}) {
        EXPECT_EQ(text(s100, ref), QString()) << ref;
        EXPECT_EQ(formula(s100, ref), QString()) << ref;
        EXPECT_TRUE(framed(book, s100, ref)) << ref;
    }
    EXPECT_EQ(formula(s100, "F8"), QStringLiteral("ROUND(D8*E8,2)"));
    EXPECT_EQ(value(s100, "F8"), 300);
    // 4 records, 22 framed empty rows, the total in row 31.
    EXPECT_EQ(text(s100, "A9"), QString());
    EXPECT_TRUE(framed(book, s100, "F30"));
    EXPECT_EQ(text(s100, "A31"), QStringLiteral("清单 第 100 章合计             人民币"));
    EXPECT_EQ(formula(s100, "D31"), QStringLiteral("ROUND(SUM(F5:F30),2)"));
    EXPECT_EQ(value(s100, "D31"), 600);
    EXPECT_EQ(text(s100, "F31"), QStringLiteral("元"));
    EXPECT_TRUE(merged(s100, "A31", "C31"));
    EXPECT_TRUE(merged(s100, "D31", "E31"));
    EXPECT_TRUE(merged(s100, "A1", "F1"));
    EXPECT_TRUE(merged(s100, "A2", "D2"));
    EXPECT_EQ(s100.rowCount(), 31);

    const XlsxSheet& s200 = sheet(book, "200");
    EXPECT_EQ(value(s200, "F5"), 400);
    EXPECT_EQ(value(s200, "D31"), 400);

    const XlsxSheet& sum = sheet(book, "汇总表");
    EXPECT_EQ(text(sum, "A1"), QStringLiteral("合同价汇总表"));
    EXPECT_EQ(text(sum, "A2"), QStringLiteral(" 标段号：桥'A 公路"));
    EXPECT_EQ(text(sum, "D3"), QStringLiteral("金额(元)"));
    // Chapters 100 and 200 link to their totals; the day-work chapter keeps its amount.
    EXPECT_EQ(text(sum, "B4"), QStringLiteral("100"));
    EXPECT_EQ(text(sum, "C4"), QStringLiteral("总则"));
    EXPECT_EQ(formula(sum, "D4"), QStringLiteral("'100'!D31"));
    EXPECT_EQ(value(sum, "D4"), 600);
    EXPECT_EQ(formula(sum, "D5"), QStringLiteral("'200'!D31"));
    EXPECT_EQ(value(sum, "D5"), 400);
    EXPECT_EQ(text(sum, "C6"), QStringLiteral("计日工合计"));
    EXPECT_EQ(formula(sum, "D6"), QString());
    // The rows "8" to "13" from row 7.
    const QStringList nos = {"8", "9", "10", "11", "12", "13"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(text(sum, QStringLiteral("A%1").arg(7 + i)), nos[i]);
    EXPECT_EQ(text(sum, "B7"), QStringLiteral("第100章～700章清单合计"));
    EXPECT_EQ(formula(sum, "D7"), QStringLiteral("SUM(D4:D6)"));
    EXPECT_EQ(value(sum, "D7"), 1000);
    EXPECT_EQ(formula(sum, "D8"), QString());
    EXPECT_EQ(formula(sum, "D9"), QStringLiteral("D7-D8"));
    EXPECT_EQ(value(sum, "D9"), 1000);
    EXPECT_EQ(formula(sum, "D12"), QStringLiteral("ROUND(D7+D11+D10,2)"));
    EXPECT_EQ(value(sum, "D12"), 1000);
    EXPECT_TRUE(merged(sum, "B12", "C12"));
    // 3 records + 6 sum rows, then 25 framed rows: 34 rows from row 4.
    EXPECT_TRUE(merged(sum, "A37", "C37"));
    EXPECT_TRUE(framed(book, sum, "D37"));
    EXPECT_FALSE(framed(book, sum, "D38"));

    // No formula is left without its places.
    for (const XlsxSheet& s : book.sheets)
        for (const XlsxCell& c : s.cells)
            EXPECT_FALSE(c.formula.contains(QStringLiteral(",)"))) << c.formula.toStdString();
}

TEST_F(ExportTest, PlacesThatAreEmptyOrNoNumberCountAsTwo)
{
    const struct {
        const char* text;
        int places;
    } cases[] = {{"", 2}, {"  ", 2}, {"abc", 2}, {"0", 0}, {"3", 3}, {"2.0", 2}, {"-1", 0}, {"99", 15}};
    for (const auto& c : cases)
        EXPECT_EQ(X::Places(QString::fromUtf8(c.text)), c.places) << c.text;

    conn.exec(QStringLiteral("update 费率参数设定值 set LEN_QD_金额='x',总造价_LEN='1'"));
    // As the program prices it: 1 x 33.333 at 2 places, and the chapter over it.
    conn.exec(QStringLiteral("update 项目清单表 set 综合单价=33.333,合价=33.33 where item_code=3"));
    conn.exec(QStringLiteral("update 项目清单表 set 合价=533.33 where item_code=2"));
    conn.exec(QStringLiteral("update 项目清单表 set 合价=933.33 where item_code=1"));
    const XlsxBook book = exportBook();
    const XlsxSheet& s100 = sheet(book, "100");
    EXPECT_EQ(formula(s100, "F5"), QStringLiteral("ROUND(D5*E5,2)"));
    EXPECT_DOUBLE_EQ(value(s100, "F5"), 33.33);
    // A chapter adds its amounts at the amount places, as the program does; the bid total takes
    // the total places.
    EXPECT_EQ(formula(s100, "D31"), QStringLiteral("ROUND(SUM(F5:F30),2)"));
    EXPECT_DOUBLE_EQ(value(s100, "D31"), 533.33);  // 33.33 + 200 + 300
    EXPECT_EQ(formula(sheet(book, "汇总表"), "D12"), QStringLiteral("ROUND(D7+D11+D10,1)"));
    EXPECT_DOUBLE_EQ(value(sheet(book, "汇总表"), "D12"), 933.3);  // 533.33 + 400
}

TEST_F(ExportTest, LayoutCases)
{
    struct Case {
        const char* name;
        std::function<void()> build;
        std::function<void(const XlsxBook&)> check;
    };
    const std::vector<Case> cases = {
        {"3 bills",
         [&] {
             const int ch = add(top, 2, QString(), QStringLiteral("第100章 总则"), 0, 0);
             add(ch, 3, "101-1", "保险费", 1, 1000);
             add(ch, 3, "102-1", "临时道路", 2, 250.5);
             add(ch, 3, "103-1", "临时用地", 3, 10);
         },
         [&](const XlsxBook& b) {
             const XlsxSheet& s = sheet(b, "100");
             EXPECT_EQ(text(s, "A7"), QStringLiteral("103-1"));
             EXPECT_EQ(text(s, "A8"), QString());
             EXPECT_TRUE(framed(b, s, "A8"));
             EXPECT_TRUE(framed(b, s, "F30"));
             // The chapter total at the amount places (0 in this project).
             EXPECT_EQ(formula(s, "D31"), QStringLiteral("ROUND(SUM(F5:F30),0)"));
             EXPECT_EQ(value(s, "D31"), 1531);
             EXPECT_EQ(formula(sheet(b, "汇总表"), "D4"), QStringLiteral("'100'!D31"));
             EXPECT_EQ(value(sheet(b, "汇总表"), "D4"), 1531);
         }},
        {"40 bills",
         [&] {
             const int ch = add(top, 2, QString(), QStringLiteral("第200章 路基"), 0, 0);
             for (int k = 1; k <= 40; ++k)
                 add(ch, 3, QStringLiteral("203-%1").arg(k), QStringLiteral("挖方%1").arg(k), 1, k);
         },
         [&](const XlsxBook& b) {
             const XlsxSheet& s = sheet(b, "200");
             EXPECT_EQ(text(s, "A44"), QStringLiteral("203-40"));
             EXPECT_EQ(formula(s, "F44"), QStringLiteral("ROUND(D44*E44,0)"));
             EXPECT_EQ(formula(s, "D45"), QStringLiteral("ROUND(SUM(F5:F44),0)"));
             EXPECT_EQ(value(s, "D45"), 820);
             EXPECT_EQ(s.rowCount(), 45);
             EXPECT_EQ(formula(sheet(b, "汇总表"), "D4"), QStringLiteral("'200'!D45"));
         }},
        {"5 chapters",
         [&] {
             const char* names[] = {"第100章 总则", "第200章 路基", "第300章 路面", "第400章 桥梁、涵洞", "第500章 隧道"};
             for (int k = 0; k < 5; ++k) {
                 const int ch = add(top, 2, QString(), QString::fromUtf8(names[k]), 0, 0);
                 add(ch, 3, QStringLiteral("%1-1").arg((k + 1) * 100 + 1), QStringLiteral("子目"), 1, (k + 1) * 100);
             }
         },
         [&](const XlsxBook& b) {
             const XlsxSheet& s = sheet(b, "汇总表");
             EXPECT_EQ(text(s, "B8"), QStringLiteral("500"));
             EXPECT_EQ(formula(s, "D8"), QStringLiteral("'500'!D31"));
             EXPECT_EQ(text(s, "A9"), QStringLiteral("8"));
             EXPECT_EQ(text(s, "A14"), QStringLiteral("13"));
             EXPECT_EQ(formula(s, "D9"), QStringLiteral("SUM(D4:D8)"));
             EXPECT_EQ(value(s, "D9"), 1500);
             EXPECT_EQ(formula(s, "D11"), QStringLiteral("D9-D10"));
             EXPECT_EQ(formula(s, "D14"), QStringLiteral("ROUND(D9+D13+D12,2)"));
             // 23 framed rows: 15 to 37.
             EXPECT_TRUE(merged(s, "A15", "C15"));
             EXPECT_TRUE(merged(s, "A37", "C37"));
             EXPECT_FALSE(merged(s, "A38", "C38"));
             EXPECT_TRUE(framed(b, s, "D37"));
             EXPECT_FALSE(framed(b, s, "D38"));
             // The formatted rows below the body reach 101 rows from the sum rows' first.
             EXPECT_NE(cell(s, "D109"), nullptr);
             EXPECT_EQ(cell(s, "D110"), nullptr);
         }},
        {"第100章 总则 and a name without 章",
         [&] {
             add(top, 2, QString(), QStringLiteral("第100章 总则"), 0, 0);
             add(top, 2, QString(), QStringLiteral("其他费用"), 0, 0);
         },
         [&](const XlsxBook& b) {
             const XlsxSheet& s = sheet(b, "汇总表");
             EXPECT_EQ(text(s, "C4"), QStringLiteral("总则"));
             EXPECT_EQ(text(s, "C5"), QStringLiteral("其他费用"));
             EXPECT_EQ(text(s, "B5"), QString());
             EXPECT_EQ(text(sheet(b, "100"), "A3"), QStringLiteral("第100章 总则"));
         }},
        {"day work 6000",
         [&] {
             const int ch = add(top, 2, QString(), QStringLiteral("第100章 总则"), 0, 0);
             add(ch, 3, "101-1", "保险费", 1, 10000);
             const int day = add(-1, 1, QString(), QStringLiteral("计日工合计"), 0, 0, QStringLiteral("JRG"), 6000);
             add(day, 2, "1", "劳务", 1, 1000, QStringLiteral("JRGRG"));
             add(day, 2, "2", "材料", 1, 2000, QStringLiteral("JRGCL"));
             add(day, 2, "3", "机械", 1, 3000, QStringLiteral("JRGJX"));
             add(-1, 1, QString(), QStringLiteral("暂估价合计"), 0, 0, QStringLiteral("ZGJ"), 500);
             conn.exec(QStringLiteral("update 项目清单表 set 计算公式='ZD' where 代号='ZGJ'"));
             add(-1, 1, QString(), QStringLiteral("暂列金额"), 0, 0, QStringLiteral("E"), 700);
         },
         [&](const XlsxBook& b) {
             const XlsxSheet& s = sheet(b, "汇总表");
             // One chapter row: the sum rows from row 5.
             EXPECT_EQ(value(s, "D5"), 10000);
             EXPECT_EQ(value(s, "D6"), 500);
             EXPECT_EQ(value(s, "D7"), 9500);
             EXPECT_EQ(text(s, "A8"), QStringLiteral("11"));
             EXPECT_EQ(value(s, "D8"), 6000);
             EXPECT_EQ(value(s, "D9"), 700);
             EXPECT_EQ(value(s, "D10"), 16700);
             // A provisional sum without a rate in its formula is named without one; the notes
             // say the bid holds day work.
             EXPECT_EQ(text(s, "B9"), QStringLiteral("暂列金额（不含计日工总额）"));
             EXPECT_TRUE(text(sheet(b, "工程量清单说明"), "A20").startsWith(QStringLiteral("本项目设有计日工")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newTree();
        c.build();
        c.check(exportBook());
    }
}

TEST_F(ExportTest, NotesSizesAndPrintSettings)
{
    const XlsxBook book = exportBook(2.54, 1.27, 0.5, 5.08);
    const XlsxSheet& notes = sheet(book, "工程量清单说明");
    EXPECT_EQ(text(notes, "A1"), QStringLiteral("工程量清单说明"));
    const XlsxFormat& title = book.formats[cell(notes, "A1")->format];
    EXPECT_EQ(title.fontName, QStringLiteral("宋体"));
    EXPECT_EQ(title.fontSize, 16);
    EXPECT_TRUE(title.bold);
    EXPECT_EQ(text(notes, "A2"), QStringLiteral("1.工程量清单说明"));
    EXPECT_EQ(text(notes, "A20"), QStringLiteral("本项目不设计日工。"));
    // The long clauses, about as long as the layout gives them room for.
    const struct {
        const char* ref;
        const char* start;
        int length;
    } clauses[] = {{"A3", "1.1", 128}, {"A4", "1.2", 53}, {"A5", "1.3", 170}, {"A6", "1.4", 87}, {"A7", "1.5", 63},
                   {"A8", "1.6", 62},  {"A9", "1.7", 75}, {"A12", "2.2", 109}, {"A13", "2.3", 97}, {"A14", "2.4", 83},
                   {"A15", "2.5", 60}, {"A18", "", 81},   {"A22", "", 188}};
    for (const auto& c : clauses) {
        const QString t = text(notes, QString::fromUtf8(c.ref));
        EXPECT_TRUE(t.startsWith(QString::fromUtf8(c.start))) << c.ref;
        EXPECT_NEAR(t.size(), c.length, c.length / 10 + 2) << c.ref;
    }
    const XlsxFormat& body = book.formats[cell(notes, "A103")->format];
    EXPECT_EQ(body.fontSize, 10);
    EXPECT_EQ(body.hAlign, QStringLiteral("left"));
    EXPECT_EQ(body.vAlign, QStringLiteral("top"));
    EXPECT_TRUE(body.wrap);
    // Heights in twentieths of a point, widths in 1/256 of a character as the file stores them
    // (the file holds whole pixels, 7 to a character: to within half a pixel).
    EXPECT_DOUBLE_EQ(notes.rowHeights.value(0), 35);
    EXPECT_DOUBLE_EQ(notes.rowHeights.value(4), 60);
    EXPECT_DOUBLE_EQ(notes.rowHeights.value(21), 89.25);
    EXPECT_NEAR(notes.columnWidths.value(0), 25575 / 256.0 - 5 / 7.0, 0.5 / 7);
    const XlsxSheet& s100 = sheet(book, "100");
    EXPECT_NEAR(s100.columnWidths.value(1), 11000 / 256.0 - 5 / 7.0, 0.5 / 7);
    EXPECT_DOUBLE_EQ(s100.rowHeights.value(4), 24);
    EXPECT_NEAR(sheet(book, "汇总表").columnWidths.value(2), 14025 / 256.0 - 5 / 7.0, 0.5 / 7);
    EXPECT_DOUBLE_EQ(sheet(book, "汇总表").rowHeights.value(2), 28);
    EXPECT_EQ(book.formats[cell(sheet(book, "汇总表"), "D4")->format].fontName, QStringLiteral("Arial"));
    for (const XlsxSheet& s : book.sheets) {
        SCOPED_TRACE(s.name.toStdString());
        EXPECT_TRUE(s.hideZeros);
        EXPECT_TRUE(s.hideGridlines);
        EXPECT_TRUE(s.centerHorizontally);
        EXPECT_NEAR(s.marginLeft, 1, 1e-9);
        EXPECT_NEAR(s.marginRight, 0.5, 1e-9);
        EXPECT_NEAR(s.marginTop, 0.5 / 2.54, 1e-9);
        EXPECT_NEAR(s.marginBottom, 2, 1e-9);
    }
}

TEST_F(ExportTest, ProjectWithoutChaptersOrSumRowsGivesFramedEmptySheetsAndZeros)
{
    conn.exec(QStringLiteral("delete from 项目清单表"));
    const XlsxBook book = exportBook();
    for (const char* name : {"100", "200", "300", "400", "500", "600", "700"}) {
        SCOPED_TRACE(name);
        const XlsxSheet& s = sheet(book, name);
        EXPECT_EQ(text(s, "A3"), QString());
        EXPECT_TRUE(framed(book, s, "A5"));
        EXPECT_TRUE(framed(book, s, "F30"));
        EXPECT_EQ(formula(s, "D31"), QStringLiteral("ROUND(SUM(F5:F30),0)"));
        EXPECT_EQ(value(s, "D31"), 0);
    }
    const XlsxSheet& sum = sheet(book, "汇总表");
    EXPECT_EQ(text(sum, "A4"), QStringLiteral("8"));
    // No SUM(D4:D3), which would take in its own cell.
    EXPECT_EQ(formula(sum, "D4"), QString());
    EXPECT_EQ(formula(sum, "D6"), QStringLiteral("D4-D5"));
    for (int r = 4; r <= 9; ++r)
        EXPECT_EQ(value(sum, QStringLiteral("D%1").arg(r)), 0) << r;
    // 28 framed rows after the six sum rows.
    EXPECT_TRUE(merged(sum, "A37", "C37"));
    EXPECT_FALSE(merged(sum, "A38", "C38"));
}

TEST_F(ExportTest, ExistingFileIsReplacedAndFailuresLeaveNoPartialFile)
{
    // An existing workbook is replaced without a question.
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeTextFile(path, QStringLiteral("old"));
    exportBook();
    EXPECT_NE(fileBytes(path), QByteArray("old"));

    auto leftovers = [&](const QString& dir) {
        return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).filter(QStringLiteral(".接口文件"));
    };
    QString error;
    // A project table that cannot be read: nothing written, the file as it was.
    const QByteArray before = fileBytes(path);
    conn.exec(QStringLiteral("drop table 项目属性表"));
    EXPECT_FALSE(X::ExportToexcel(conn, "1", path, 2, 1.5, 1.5, 1.5, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_TRUE(leftovers(QFileInfo(path).absolutePath()).isEmpty());
    TCreateProDataBase::CreateReporttable(conn);
    messages().clear();

    // A target inside a "folder" that is a file.
    const QString blocker = programDir() + QStringLiteral("/不是文件夹");
    writeTextFile(blocker, QStringLiteral("x"));
    error.clear();
    EXPECT_FALSE(X::ExportToexcel(conn, "1", blocker + QStringLiteral("/接口文件.xlsx"), 2, 1.5, 1.5, 1.5, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(fileBytes(blocker), QByteArray("x"));

    // A target that is a folder: it stays, and no temporary file is left beside it.
    const QString folder = programDir() + QStringLiteral("/评标/接口文件2.xlsx");
    QDir().mkpath(folder);
    error.clear();
    EXPECT_FALSE(X::ExportToexcel(conn, "1", folder, 2, 1.5, 1.5, 1.5, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QDir(programDir() + QStringLiteral("/评标")).entryList(QDir::Files | QDir::Hidden).filter(
                    QStringLiteral("-")).isEmpty());
}

TEST_F(ExportTest, DialogWritesTheWorkbookAndShowsFailures)
{
    QString proposal;
    QString target = path;
    const auto saved = TFrmExportExcelTB::chooseSaveFile;
    TFrmExportExcelTB::chooseSaveFile = [&](QWidget*, const QString& p) {
        proposal = p;
        return target;
    };
    TFrmExportExcelTB f(conn, QStringLiteral("1"), QStringLiteral("接口文件"));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("导出到excel含公式链接"));
    EXPECT_EQ(f.BitBtn3->text(), QStringLiteral("评标接口(江西)"));
    EXPECT_DOUBLE_EQ(f.edt纵_左->value(), 2);
    EXPECT_DOUBLE_EQ(f.edt纵_右->value(), 1.5);
    EXPECT_DOUBLE_EQ(f.edt纵_上->value(), 1.5);
    EXPECT_DOUBLE_EQ(f.edt纵_下->value(), 1.5);
    EXPECT_DOUBLE_EQ(f.edt纵_左->minimum(), 0.1);
    EXPECT_DOUBLE_EQ(f.edt纵_左->maximum(), 100);
    EXPECT_DOUBLE_EQ(f.edt纵_左->singleStep(), 0.1);
    EXPECT_TRUE(f.EdtExp->isReadOnly());

    // Cancel: nothing.
    target.clear();
    f.BitBtn3->click();
    EXPECT_EQ(f.EdtExp->text(), QString());
    EXPECT_FALSE(QFileInfo::exists(path));

    // A bill with every row the workbook reads: the seven chapters, day work, the provisional
    // sum and the provisional-price total.
    newTree();
    for (int c = 100; c <= 700; c += 100)
        add(add(top, 2, QString(), QStringLiteral("第%1章 章名").arg(c), 0, 0), 3, QStringLiteral("%1-1").arg(c + 1),
            QStringLiteral("子目"), 1, 10);
    for (const char* code : {"JRGRG", "JRGCL", "JRGJX", "E"})
        add(-1, 1, QString(), QString::fromUtf8(code), 1, 10, QString::fromUtf8(code));
    conn.exec(QStringLiteral("update 项目清单表 set 计算公式='ZD' where item_code=?"),
              {add(-1, 1, QString(), QStringLiteral("暂估价合计"), 0, 0)});
    rollUp();
    target = path;
    f.edt纵_左->setValue(3.1);
    f.BitBtn3->click();
    EXPECT_EQ(proposal, QStringLiteral("接口文件.xlsx"));
    EXPECT_EQ(f.EdtExp->text(), QStringLiteral("完成导出"));
    EXPECT_TRUE(f.BitBtn3->isEnabled());
    EXPECT_TRUE(messages().shown.empty());
    XlsxBook book;
    ASSERT_TRUE(TXlsx::ReadBook(path, book));
    EXPECT_NEAR(book.sheets[0].marginLeft, 3.1 / 2.54, 1e-9);

    // A target that cannot be written: the failure is shown, not "完成导出".
    target = programDir() + QStringLiteral("/评标");
    f.BitBtn3->click();
    ASSERT_EQ(messages().shown.size(), 1u);
    EXPECT_TRUE(messages().shown[0].text.startsWith(QStringLiteral("导出失败")));
    EXPECT_NE(f.EdtExp->text(), QStringLiteral("完成导出"));
    EXPECT_TRUE(f.BitBtn3->isEnabled());
    TFrmExportExcelTB::chooseSaveFile = saved;
}

TEST_F(ExportTest, CachedAmountsRoundAsTheSpreadsheetDoes)
{
    // Halves away from zero, on the 15-digit decimal value of the product (1.005 is stored as
    // 1.00499999999999989..., ROUND still gives 1.01).
    conn.exec(QStringLiteral("update 费率参数设定值 set LEN_QD_金额=2,总造价_LEN=1"));
    const struct {
        double qty;
        double price;
        double amount;
    } cases[] = {{1, 1.005, 1.01}, {-1, 1.005, -1.01}, {3, 0.1, 0.3}, {1, 2.675, 2.68}, {-2, 0.0125, -0.03},
                 {7, 12.345, 86.42}};
    newTree();
    const int ch = add(top, 2, QString(), QStringLiteral("第100章 总则"), 0, 0);
    for (const auto& c : cases)
        add(ch, 3, QStringLiteral("101"), QStringLiteral("子目"), c.qty, c.price);
    const XlsxBook book = exportBook();
    const XlsxSheet& s = sheet(book, "100");
    double sum = 0;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        EXPECT_DOUBLE_EQ(value(s, QStringLiteral("F%1").arg(5 + i)), cases[i].amount) << i;
        sum += cases[i].amount;
    }
    EXPECT_DOUBLE_EQ(value(s, "D31"), TPublicVar::RoundFloat(sum, 2));
    EXPECT_DOUBLE_EQ(value(s, "D31"), 89.37);
    EXPECT_DOUBLE_EQ(value(sheet(book, "汇总表"), "D10"), 89.4);  // the bid total at 1 place
}

// A spreadsheet's recalculation, worked out from the written values (never the cached results):
// what the workbook writes is understood, anything else is an error, not a number.
TEST_F(ExportTest, RecalculationWorksFormulasOutFromTheWrittenValues)
{
    XlsxBook book;
    XlsxSheet ch;
    ch.name = QStringLiteral("100");
    ch.setText(4, 1, QStringLiteral("子目"));                                 // B5
    ch.setNumber(4, 3, 3);                                                   // D5
    ch.setNumber(4, 4, 1.005);                                               // E5
    ch.setFormula(4, 5, QStringLiteral("ROUND(D5*E5,2)"), 999);              // F5: the cache is wrong on purpose
    ch.setNumber(5, 5, 1.5);                                                 // F6
    ch.setFormula(30, 3, QStringLiteral("ROUND(SUM(B5:F6),1)"), 0);          // D31: the text counts 0
    XlsxSheet sum;
    sum.name = QStringLiteral("汇总表");
    const struct {
        const char* ref;
        const char* formula;
        double value;       // NaN: no value
        const char* error;  // part of the reason
    } cases[] = {
        {"D4", "'100'!D31", 8.5, ""},
        {"D5", "汇总表!D4-0.5", 8, ""},
        {"D6", "(D4+D5)/2", 8.25, ""},
        {"D7", "-D6*2", -16.5, ""},
        {"D8", "ROUND(D4+D5+D6,0)", 25, ""},
        {"D9", "'100'!B5+1", NAN, "是文本"},
        {"D10", "D11", NAN, "循环引用"},
        {"D11", "D10", NAN, "循环引用"},
        {"D12", "VLOOKUP(D4)", NAN, "无法计算"},
        {"D13", "D4/0", NAN, "除以0"},
        {"D14", "'300'!D31", NAN, "无工作表"},
    };
    for (const auto& c : cases) {
        const auto [r, col] = at(QString::fromUtf8(c.ref));
        sum.setFormula(r, col, QString::fromUtf8(c.formula), 0);
    }
    book.sheets << ch << sum;
    EXPECT_DOUBLE_EQ(X::Evaluate(book, QStringLiteral("100"), 5, 6), 3.02);  // 3.015 half up
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        const auto [r, col] = at(QString::fromUtf8(c.ref));
        QString why;
        const double v = X::Evaluate(book, QStringLiteral("汇总表"), r + 1, col + 1, &why);
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(v));
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.error))) << why.toStdString();
        } else {
            EXPECT_DOUBLE_EQ(v, c.value);
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        }
    }
    // A difference names the cell, what it is, the program's figure and the workbook's.
    const QStringList diff = X::Differences(
        book, {{QStringLiteral("汇总表"), 4, 4, 8.5, QStringLiteral("第100章")},
               {QStringLiteral("汇总表"), 8, 4, 25.01, QStringLiteral("投标总价")},
               {QStringLiteral("汇总表"), 13, 4, 1, QStringLiteral("暂列金额")}});
    EXPECT_EQ(diff, (QStringList{QStringLiteral("'汇总表'!D8 投标总价：程序为 25.01，工作簿为 25"),
                                 QStringLiteral("'汇总表'!D13 暂列金额：程序为 1，工作簿为 除以0")}));
}

// Every leaf shows the program's amount, whatever priced it: quantity x unit price where that
// gives it, else the unit price that gives it (a bill without one), else the amount as a value;
// the chapter and the summary add up to the program's figures.
TEST_F(ExportTest, EveryLeafGivesTheProgramsAmountWhateverPricedIt)
{
    conn.exec(QStringLiteral("update 费率参数设定值 set LEN_QD_金额=2,LEN_QD_综合单价=2"));
    const struct {
        const char* what;
        double qty, price, amount;
        double writtenPrice;  // E5
        bool formula;         // F5 is ROUND(D5*E5,2)
    } cases[] = {
        {"quantity x unit price", 1, 100, 100, 100, true},
        {"a formula bill, quantity 1, no unit price", 1, 0, 1234.56, 1234.56, true},
        {"a formula bill whose unit price would not give its amount", 3, 0, 100, 0, false},
        {"a fixed amount without quantity", 0, 0, 500, 0, false},
        {"an amount other than quantity x unit price", 2, 75, 151, 75, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        conn.exec(QStringLiteral("update 项目清单表 set 工程量=?,综合单价=?,合价=? where item_code=3"), {c.qty, c.price, c.amount});
        conn.exec(QStringLiteral("update 项目清单表 set 合价=? where item_code=2"), {500 + c.amount});
        conn.exec(QStringLiteral("update 项目清单表 set 合价=? where item_code=1"), {900 + c.amount});
        const XlsxBook book = exportBook();
        const XlsxSheet& s100 = sheet(book, "100");
        EXPECT_DOUBLE_EQ(value(s100, "E5"), c.writtenPrice);
        EXPECT_EQ(formula(s100, "F5"), c.formula ? QStringLiteral("ROUND(D5*E5,2)") : QString());
        EXPECT_DOUBLE_EQ(X::Evaluate(book, QStringLiteral("100"), 5, 6), c.amount);
        EXPECT_DOUBLE_EQ(X::Evaluate(book, QStringLiteral("100"), 31, 4), 500 + c.amount);
        EXPECT_DOUBLE_EQ(X::Evaluate(book, QStringLiteral("汇总表"), 7, 4), 900 + c.amount);
    }
}

// A workbook whose formulas would not give the program's figures is refused: the difference is
// named, nothing is written, and an existing file stays as it was; the dialog does not say
// "完成导出".
TEST_F(ExportTest, WorkbookThatWouldDifferFromTheProgramIsRefusedAndNamed)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeTextFile(path, QStringLiteral("old"));
    // The chapter holds 650 in the program, its bills give 600.
    conn.exec(QStringLiteral("update 项目清单表 set 合价=650 where item_code=2"));
    QString error;
    EXPECT_FALSE(X::ExportToexcel(conn, QStringLiteral("1"), path, 2, 1.5, 1.5, 1.5, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("'100'!D31 第100章合计：程序为 650，工作簿为 600"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("'汇总表'!D4 第100章 总则：程序为 650，工作簿为 600"))) << error.toStdString();
    EXPECT_EQ(fileBytes(path), QByteArray("old"));

    const auto saved = TFrmExportExcelTB::chooseSaveFile;
    TFrmExportExcelTB::chooseSaveFile = [&](QWidget*, const QString&) { return path; };
    TFrmExportExcelTB f(conn, QStringLiteral("1"), QStringLiteral("接口文件"));
    f.BitBtn3->click();
    TFrmExportExcelTB::chooseSaveFile = saved;
    EXPECT_EQ(f.EdtExp->text(), QStringLiteral("导出失败"));
    ASSERT_EQ(messages().shown.size(), 1u);
    EXPECT_TRUE(messages().shown[0].text.contains(QStringLiteral("第100章合计"))) << messages().shown[0].text.toStdString();
    EXPECT_EQ(fileBytes(path), QByteArray("old"));
    messages().clear();
}
