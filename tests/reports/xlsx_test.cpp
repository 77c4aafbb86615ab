/*
 * Checks the workbook code from the text helpers up to whole files: cell text is split into rich
 * runs, and books are written, read back, converted in place, merged and streamed row by row. The
 * text tests call plain functions, while the file tests work in the program folder that the
 * fixture supplies. Most file tests write a book, run one operation on it and read the result into
 * a fresh or reused book, so a fault in either direction shows up. Rows, columns and format
 * indices count from zero throughout, whereas the text positions count from one.
 */
#include "test_support.h"
#include "xlsx_book.h"
#include "xlsx_zip.h"

#include <QDir>

namespace {

// The parentheses of this call keep the commas between the braces from splitting the arguments of
// the EXPECT macros.
QList<XlsxRun> runs(std::initializer_list<XlsxRun> l) { return QList<XlsxRun>(l); }

// The three flags after the text are underline, superscript and white, in that order; these
// helpers rely on it.
XlsxRun plain(const char* t) { return XlsxRun{QString::fromUtf8(t), false, false, false}; }
XlsxRun under(const char* t) { return XlsxRun{QString::fromUtf8(t), true, false, false}; }
XlsxRun sup(const char* t) { return XlsxRun{QString::fromUtf8(t), false, true, false}; }
// The dot is underlined as well as white, so the line under the blanks before it carries on while
// the dot itself does not show on white paper.
XlsxRun whiteDot() { return XlsxRun{QStringLiteral("."), true, false, true}; }

// A one-sheet book with a single text cell in A1.
QString writeOneCell(const QString& path, const QString& sheet, const QString& text)
{
    XlsxBook b;
    XlsxSheet s;
    s.name = sheet;
    s.setText(0, 0, text);
    b.sheets.append(s);
    QString error;
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void. A
    // failed write is reported here and the caller goes on.
    EXPECT_TRUE(TXlsx::WriteBook(b, path, {}, &error)) << error.toStdString();
    return path;
}

class XlsxTest : public TarvoTest {
protected:
    // The name may hold a subfolder; the path is only put together, nothing is created.
    QString file(const QString& name) const { return programDir() + QLatin1Char('/') + name; }
};

}  // namespace

TEST(XlsxText, CountsPositionsAndSuperscripts)
{
    // Matches do not overlap: "aaaa" holds "aa" twice, not three times.
    EXPECT_EQ(SubStringCount(QStringLiteral("aa"), QStringLiteral("aaaa")), 2);
    // Letter case is ignored, so the upper-case marker counts along with the lower-case one.
    EXPECT_EQ(SubStringCount(QStringLiteral("&lt;u&gt;"), QStringLiteral("&LT;U&gt;x&lt;u&gt;")), 2);
    // An empty search text counts as not found, although it could be said to match everywhere.
    EXPECT_EQ(SubStringCount(QString(), QStringLiteral("abc")), 0);
    // The result is the one-based start of the last match: the second "ab" begins at index 3,
    // hence 4. That leaves 0 free to mean not found, as the next line checks.
    EXPECT_EQ(ReversePos(QStringLiteral("ab"), QStringLiteral("abcab")), 4);
    EXPECT_EQ(ReversePos(QStringLiteral("x"), QStringLiteral("abc")), 0);
    int s = 0, e = 0;
    // Returns what lies between the two marks. The opening mark has no closing bracket, so the
    // rest of the tag, " a>", stays in the result. The positions are one-based starts of the
    // marks: "<Data" at 2 and "</Data>" at 11.
    EXPECT_EQ(GetStr(QStringLiteral("x<Data a>t</Data>"), QStringLiteral("<Data"), QStringLiteral("</Data>"), s, e),
              QStringLiteral(" a>t"));
    EXPECT_EQ(s, 2);
    EXPECT_EQ(e, 11);

    // A 2 or 3 is raised only straight after a small m and with no digit behind it: "m23" and
    // "m25" stay, as do "M2" and "m4". Letters or digits before the m do no harm, and each match
    // in a text is treated.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"100m2", "100m<Sup>2</Sup>"}, {"m3", "m<Sup>3</Sup>"},  {"km2", "km<Sup>2</Sup>"},
        {"m23", "m23"},                {"m25", "m25"},             {"M2", "M2"},
        {"m4", "m4"},                  {"m2/m3", "m<Sup>2</Sup>/m<Sup>3</Sup>"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Txtm2m3(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(XlsxText, RichRunsOfACell)
{
    // Both switches on: underline markers become runs and the digits of m2 and m3 are raised.
    XlsxWriteOptions both{true, true};
    EXPECT_EQ(TXlsx::RichRuns(QStringLiteral("<u>abc</u>def"), both), runs({under("abc"), plain("def")}));
    EXPECT_EQ(TXlsx::RichRuns(QStringLiteral("<U>x</U>"), both), runs({under("x")}));
    // Unbalanced markers stay as they are.
    EXPECT_EQ(TXlsx::RichRuns(QStringLiteral("<u>a<u>b</u>"), both), runs({plain("<u>a<u>b</u>")}));
    // Underlined blanks at the end of the cell keep a white dot after them.
    EXPECT_EQ(TXlsx::RichRuns(QStringLiteral("签字：<u>张三  </u>"), both),
              runs({plain("签字："), under("张三  "), whiteDot()}));
    // Text follows the underlined blanks, so they are not at the end of the cell and get no dot.
    EXPECT_EQ(TXlsx::RichRuns(QStringLiteral("<u>  </u>x"), both), runs({under("  "), plain("x")}));
    // The raised digit needs a run of its own, so one plain text becomes three runs.
    EXPECT_EQ(TXlsx::RichRuns(QStringLiteral("面积(m2)"), both), runs({plain("面积(m"), sup("2"), plain(")")}));
    // The two treatments combine: the raised 3 keeps the underline of the text around it.
    EXPECT_EQ(TXlsx::RichRuns(QStringLiteral("<u>m3</u>"), both),
              runs({under("m"), XlsxRun{QStringLiteral("3"), true, true, false}}));
    // Options off: the text as it is.
    EXPECT_EQ(TXlsx::RichRuns(QStringLiteral("<u>m2</u>"), {}), runs({plain("<u>m2</u>")}));
}

TEST(XlsxText, SheetNames)
{
    EXPECT_EQ(TXlsx::SheetName(QStringLiteral("表01总预算表"), {}), QStringLiteral("表01总预算表"));
    // Excel does not allow these characters in sheet names; each one becomes an underscore, so the
    // length stays the same.
    EXPECT_EQ(TXlsx::SheetName(QStringLiteral("a/b:c"), {}), QStringLiteral("a_b_c"));
    EXPECT_EQ(TXlsx::SheetName(QString(), {}), QStringLiteral("sheet"));
    // The second argument holds the names already taken. Excel ignores case in sheet names, so "A"
    // clashes with "a" and gets a number, keeping its own capital.
    EXPECT_EQ(TXlsx::SheetName(QStringLiteral("A"), {QStringLiteral("a")}), QStringLiteral("A(2)"));
    // Excel allows at most 31 characters, so the 40 are cut.
    EXPECT_EQ(TXlsx::SheetName(QString(40, QLatin1Char('x')), {}).size(), 31);
}

// Sets values unlike each other wherever it can, so that a mix-up of two margins, widths or
// formats would show when the book is read back.
TEST_F(XlsxTest, WritesAndReadsBackValuesFormatsAndPageSetUp)
{
    XlsxBook b;
    XlsxFormat title;
    title.fontName = QStringLiteral("宋体");
    title.fontSize = 16;
    title.bold = true;
    title.hAlign = QStringLiteral("center");
    title.vAlign = QStringLiteral("center");
    XlsxFormat money;
    money.numFormat = QStringLiteral("0.00");
    money.borderLeft = money.borderRight = money.borderTop = money.borderBottom = 1;
    money.hAlign = QStringLiteral("right");
    money.wrap = true;
    money.fillColor = QStringLiteral("FFFF00");
    money.fontColor = QStringLiteral("FF0000");
    const int fTitle = b.addFormat(title);
    const int fMoney = b.addFormat(money);
    // An equal format gives back the existing index instead of a second entry, so callers may add
    // the same format repeatedly.
    EXPECT_EQ(b.addFormat(title), fTitle);

    XlsxSheet s;
    s.name = QStringLiteral("表01总预算表1");
    s.setText(0, 0, QStringLiteral("总预算表 桥'A"), fTitle);
    // The order is first row, first column, last row, last column: this is A1:D1.
    s.merges.append({0, 0, 0, 3});
    s.setNumber(2, 1, 1234.5, fMoney);
    s.setNumber(2, 2, -0.125);
    s.setText(3, 0, QStringLiteral("第二行\n换行"));
    s.columnWidths.insert(0, 12.5);
    // Widths are keyed by column, so 1 and 2 are simply left without one.
    s.columnWidths.insert(3, 30);
    s.rowHeights.insert(0, 28);
    s.landscape = true;
    s.paper = 9;
    s.marginLeft = 0.8;
    s.marginRight = 0.6;
    s.marginTop = 0.5;
    s.marginBottom = 0.4;
    s.centerHorizontally = true;
    s.rowBreaks = {30, 60};
    // Both ends are included: rows 0 and 1, the first two of the sheet, repeat on each printed
    // page.
    s.repeatFirstRow = 0;
    s.repeatLastRow = 1;
    b.sheets.append(s);
    XlsxSheet s2;
    s2.name = QStringLiteral("第二页");
    s2.hideGridlines = true;
    // Column 27 is the second with a two-letter name, since 26 is AA, and row 5 is the sixth: AB6.
    // This exercises the step past Z in both directions.
    s2.setText(5, 27, QStringLiteral("AB6"));
    b.sheets.append(s2);

    // The test does not make this folder itself, so the write has to create it.
    const QString path = file(QStringLiteral("导出/总预算.xlsx"));
    QString error;
    ASSERT_TRUE(TXlsx::WriteBook(b, path, {}, &error)) << error.toStdString();
    // Hidden files are listed too, or a leftover whose name starts with a dot would go unseen.
    EXPECT_EQ(QDir(file(QStringLiteral("导出"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("总预算.xlsx")});  // no temporary left

    XlsxBook r;
    ASSERT_TRUE(TXlsx::ReadBook(path, r, &error)) << error.toStdString();
    ASSERT_EQ(r.sheets.size(), 2);
    const XlsxSheet& a = r.sheets[0];
    EXPECT_EQ(a.name, QStringLiteral("表01总预算表1"));
    ASSERT_TRUE(a.cell(0, 0));
    EXPECT_EQ(a.cell(0, 0)->text, QStringLiteral("总预算表 桥'A"));
    // The index belongs to the book that was read and may differ from fTitle, so the format is
    // looked up in r, not in b.
    const XlsxFormat& rt = r.formats.at(a.cell(0, 0)->format);
    EXPECT_EQ(rt.fontName, QStringLiteral("宋体"));
    EXPECT_EQ(rt.fontSize, 16);
    EXPECT_TRUE(rt.bold);
    EXPECT_EQ(rt.hAlign, QStringLiteral("center"));
    EXPECT_EQ(rt.vAlign, QStringLiteral("center"));
    ASSERT_TRUE(a.cell(2, 1));
    EXPECT_EQ(a.cell(2, 1)->kind, XlsxCell::Number);
    EXPECT_DOUBLE_EQ(a.cell(2, 1)->number, 1234.5);
    const XlsxFormat& rm = r.formats.at(a.cell(2, 1)->format);
    EXPECT_EQ(rm.numFormat, QStringLiteral("0.00"));
    EXPECT_EQ(rm.borderLeft, 1);
    EXPECT_EQ(rm.borderBottom, 1);
    EXPECT_TRUE(rm.wrap);
    EXPECT_EQ(rm.fillColor, QStringLiteral("FFFF00"));
    EXPECT_EQ(rm.fontColor, QStringLiteral("FF0000"));
    EXPECT_DOUBLE_EQ(a.cell(2, 2)->number, -0.125);
    EXPECT_EQ(a.cell(3, 0)->text, QStringLiteral("第二行\n换行"));
    ASSERT_EQ(a.merges.size(), 1);
    EXPECT_EQ(a.merges[0].lastCol, 3);
    // Column widths need only come back within 0.15, whereas the row height has to return
    // unchanged.
    EXPECT_NEAR(a.columnWidths.value(0), 12.5, 0.15);
    EXPECT_NEAR(a.columnWidths.value(3), 30, 0.15);
    EXPECT_DOUBLE_EQ(a.rowHeights.value(0), 28);
    EXPECT_TRUE(a.landscape);
    EXPECT_EQ(a.paper, 9);
    EXPECT_DOUBLE_EQ(a.marginLeft, 0.8);
    EXPECT_DOUBLE_EQ(a.marginBottom, 0.4);
    EXPECT_TRUE(a.centerHorizontally);
    EXPECT_EQ(a.rowBreaks, (QList<int>{30, 60}));
    EXPECT_EQ(a.repeatFirstRow, 0);
    EXPECT_EQ(a.repeatLastRow, 1);
    EXPECT_FALSE(a.hideGridlines);
    EXPECT_TRUE(r.sheets[1].hideGridlines);
    ASSERT_TRUE(r.sheets[1].cell(5, 27));
    EXPECT_EQ(r.sheets[1].cell(5, 27)->text, QStringLiteral("AB6"));

    // Written again from what was read, the book reads back the same.
    const QString again = file(QStringLiteral("again.xlsx"));
    ASSERT_TRUE(TXlsx::WriteBook(r, again, {}, &error)) << error.toStdString();
    XlsxBook r2;
    ASSERT_TRUE(TXlsx::ReadBook(again, r2, &error));
    // Still measured against the first width, not the one read in between, so a shift that each
    // write adds would build up and show.
    EXPECT_NEAR(r2.sheets[0].columnWidths.value(0), 12.5, 0.15);
    EXPECT_TRUE(r2.formats.at(r2.sheets[0].cell(0, 0)->format).bold);
    EXPECT_EQ(r2.sheets[0].rowBreaks, (QList<int>{30, 60}));
}

// The cells cover the different outcomes: part of the text marked, a superscript, an unclosed
// marker, the whole text marked, and a number. Conversion rewrites the file in place, so it has to
// be read again to see the result.
TEST_F(XlsxTest, ConvertTurnsMarkersIntoRichText)
{
    XlsxBook b;
    XlsxFormat f;
    f.fontName = QStringLiteral("宋体");
    f.fontSize = 10;
    f.bold = true;
    const int fi = b.addFormat(f);
    XlsxSheet s;
    s.name = QStringLiteral("签字1");
    s.setText(0, 0, QStringLiteral("编制：<u>张三  </u>"), fi);
    s.setText(1, 0, QStringLiteral("面积(m2)"));
    s.setText(2, 0, QStringLiteral("<u>未闭合"));
    s.setText(3, 0, QStringLiteral("<u>全部</u>"));
    s.setNumber(4, 0, 3.5);
    b.sheets.append(s);
    const QString path = file(QStringLiteral("签字.xlsx"));
    QString error;
    ASSERT_TRUE(TXlsx::WriteBook(b, path, {}, &error));

    ASSERT_TRUE(TXlsx::ConvertExcel(path, &error)) << error.toStdString();
    XlsxBook r;
    ASSERT_TRUE(TXlsx::ReadBook(path, r, &error));
    const XlsxSheet& a = r.sheets[0];
    EXPECT_EQ(a.cell(0, 0)->runs, runs({plain("编制："), under("张三  "), whiteDot()}));
    // The plain text is the runs joined together, so the added dot is part of it and the markers
    // are gone.
    EXPECT_EQ(a.cell(0, 0)->text, QStringLiteral("编制：张三  ."));
    EXPECT_TRUE(r.formats.at(a.cell(0, 0)->format).bold);  // the cell keeps its format
    EXPECT_EQ(a.cell(1, 0)->runs, runs({plain("面积(m"), sup("2"), plain(")")}));
    // A marker that is never closed leaves the cell as ordinary text, with the marker still
    // visible.
    EXPECT_TRUE(a.cell(2, 0)->runs.isEmpty());
    EXPECT_EQ(a.cell(2, 0)->text, QStringLiteral("<u>未闭合"));
    EXPECT_EQ(a.cell(3, 0)->text, QStringLiteral("全部"));
    // When the whole text is underlined, the underline goes into the cell format instead of a run.
    EXPECT_TRUE(r.formats.at(a.cell(3, 0)->format).underline);
    EXPECT_DOUBLE_EQ(a.cell(4, 0)->number, 3.5);

    // Converting again changes nothing further.
    ASSERT_TRUE(TXlsx::ConvertExcel(path, &error));
    XlsxBook r2;
    ASSERT_TRUE(TXlsx::ReadBook(path, r2, &error));
    // The markers are gone after the first pass, so nothing is left to turn into runs and no
    // second dot is added. A separate book is used because a still refers into r.
    EXPECT_EQ(r2.sheets[0].cell(0, 0)->runs, a.cell(0, 0)->runs);

    // With m2m3上标 = N the superscripts stay plain.
    writeTextFile(programDir() + QStringLiteral("/tarvo.ini"), QStringLiteral("[sys]\nm2m3上标=N\n"));
    // Two conversions have already run when the setting is written, so ConvertExcel has to look it
    // up again on each call for this to work.
    const QString p2 = writeOneCell(file(QStringLiteral("m2.xlsx")), QStringLiteral("s1"), QStringLiteral("m2<u>x</u>y"));
    ASSERT_TRUE(TXlsx::ConvertExcel(p2, &error));
    // This refills r, so the reference a taken from its old sheets must not be used from here on.
    ASSERT_TRUE(TXlsx::ReadBook(p2, r, &error));
    // The setting affects superscripts only; the underline is still turned into a run.
    EXPECT_EQ(r.sheets[0].cell(0, 0)->runs, runs({plain("m2"), under("x"), plain("y")}));
}

// Three files with four sheets become one book in list order. Each sheet name loses its last
// character, which can make two names equal: 乙表1 and 乙表2 both become 乙表, and the second is then
// numbered.
TEST_F(XlsxTest, MergeKeepsOrderDropsLastCharacterHidesGrid)
{
    QString error;
    writeOneCell(file(QStringLiteral("tmpexp/A.xlsx")), QStringLiteral("表01总预算表1"), QStringLiteral("甲"));
    {
        XlsxBook b;
        XlsxFormat f;
        // Only this book uses an italic format, which makes it traceable after the merge.
        f.italic = true;
        const int fi = b.addFormat(f);
        XlsxSheet s1;
        s1.name = QStringLiteral("乙表1");
        s1.setText(0, 0, QStringLiteral("乙<u>线</u>"), fi);
        XlsxSheet s2;
        s2.name = QStringLiteral("乙表2");
        s2.setNumber(1, 1, 7);
        b.sheets = {s1, s2};
        ASSERT_TRUE(TXlsx::WriteBook(b, file(QStringLiteral("tmpexp/B.xlsx")), {}, &error));
    }
    writeOneCell(file(QStringLiteral("tmpexp/C.xlsx")), QStringLiteral("丙1"), QStringLiteral("丙"));

    const QString target = file(QStringLiteral("工程名称.xlsx"));
    const QStringList list = {file(QStringLiteral("tmpexp/A.xlsx")), file(QStringLiteral("tmpexp/B.xlsx")),
                              file(QStringLiteral("tmpexp/C.xlsx"))};
    ASSERT_TRUE(TXlsx::MergerExcel(list, target, false, &error)) << error.toStdString();
    XlsxBook r;
    ASSERT_TRUE(TXlsx::ReadBook(target, r, &error));
    QStringList names;
    for (const XlsxSheet& s : r.sheets) {
        names << s.name;
        // None of the source sheets asked for this, so the merge itself must have hidden the grid.
        EXPECT_TRUE(s.hideGridlines) << s.name.toStdString();
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("表01总预算表"), QStringLiteral("乙表"), QStringLiteral("乙表(2)"),
                                  QStringLiteral("丙")}));
    EXPECT_EQ(r.sheets[0].cell(0, 0)->text, QStringLiteral("甲"));
    EXPECT_EQ(r.sheets[1].cell(0, 0)->text, QStringLiteral("乙<u>线</u>"));  // no finishing asked
    // The format index from the second file has to be translated into the merged book's own list;
    // copied as it stands, it could point at a format from another file.
    EXPECT_TRUE(r.formats.at(r.sheets[1].cell(0, 0)->format).italic);
    EXPECT_DOUBLE_EQ(r.sheets[2].cell(1, 1)->number, 7);
    EXPECT_EQ(r.sheets[3].cell(0, 0)->text, QStringLiteral("丙"));

    // With underlines the merged book is finished as well.
    ASSERT_TRUE(TXlsx::MergerExcel(list, target, true, &error));
    // The target exists already and r is full, so both the merge and the read must replace what is
    // there rather than add to it.
    ASSERT_TRUE(TXlsx::ReadBook(target, r, &error));
    EXPECT_EQ(r.sheets[1].cell(0, 0)->runs, runs({plain("乙"), under("线")}));
}

TEST_F(XlsxTest, FailuresLeaveFilesAsTheyWere)
{
    QString error;
    const QString target = writeOneCell(file(QStringLiteral("目标.xlsx")), QStringLiteral("旧1"), QStringLiteral("旧"));
    // The whole content is kept for comparison, so even a rewrite with equal cells but other bytes
    // would count as a change.
    const QByteArray before = fileBytes(target);

    // A missing workbook in the list: no merge, the target stays.
    writeOneCell(file(QStringLiteral("A.xlsx")), QStringLiteral("A1"), QStringLiteral("a"));
    // The sound workbook comes first, so the failure appears only after one source could be read;
    // even then nothing may reach the target.
    EXPECT_FALSE(TXlsx::MergerExcel({file(QStringLiteral("A.xlsx")), file(QStringLiteral("无.xlsx"))}, target, true,
                                    &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(fileBytes(target), before);
    // An empty list is refused as well. The message is not checked here, since error still holds
    // the one from the call before.
    EXPECT_FALSE(TXlsx::MergerExcel({}, target, false, &error));
    EXPECT_EQ(fileBytes(target), before);

    // Not a workbook: not converted, not touched.
    const QString text = file(QStringLiteral("文本.xlsx"));
    writeTextFile(text, QStringLiteral("不是工作簿"));
    const QByteArray textBefore = fileBytes(text);
    // Conversion normally rewrites its file, so a refusal must come before anything is written
    // over it.
    EXPECT_FALSE(TXlsx::ConvertExcel(text, &error));
    EXPECT_EQ(fileBytes(text), textBefore);

    // A target that cannot be replaced (a folder of that name): false, nothing left behind.
    QDir().mkpath(file(QStringLiteral("out/占用.xlsx")));
    XlsxBook b;
    // One blank sheet is enough, as the failure under test comes from the target and not from the
    // content.
    b.sheets.append(XlsxSheet{});
    EXPECT_FALSE(TXlsx::WriteBook(b, file(QStringLiteral("out/占用.xlsx")), {}, &error));
    // Only files are listed, so the folder that blocks the name does not count, while a temporary
    // file would, hidden or not.
    EXPECT_EQ(QDir(file(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A sheet written as its rows come keeps its merged ranges out of memory and puts them into the
// sheet when the workbook is written: every range reads back, on the sheet it belongs to, and the
// count the sheet gives is theirs, past the 65,535 a 16-bit count would wrap at.
TEST_F(XlsxTest, RowWriterPutsEveryMergedRangeIntoItsSheet)
{
    // Above 65,535 on purpose: a 16-bit count would wrap to 70,000 - 65,536 = 4,464.
    constexpr int kRows = 70000;
    const QString path = file(QStringLiteral("ranges.xlsx"));
    {
        // The writer lives in this block only and is closed and destroyed before the file is read.
        XlsxRowWriter w;
        QString error;
        ASSERT_TRUE(w.open(path, &error)) << error.toStdString();
        XlsxFormat framed;
        framed.borderTop = 1;
        // The index serves for the whole workbook: it is used in the second and in the third
        // sheet.
        const int f = w.addFormat(framed);
        // A sheet without ranges before the one with them, and one after with a range down two rows.
        ASSERT_TRUE(w.beginSheet(QStringLiteral("前"), &error));
        ASSERT_TRUE(w.setRow(0, 15, &error));
        XlsxCell one;
        one.kind = XlsxCell::Number;
        one.number = 1;
        ASSERT_TRUE(w.write(one, &error));
        // There is no call to end a sheet; starting the next one does that, and closing the writer
        // ends the last.
        ASSERT_TRUE(w.beginSheet(QStringLiteral("多"), &error));
        for (int r = 0; r < kRows; ++r) {
            ASSERT_TRUE(w.setRow(r, 15, &error)) << error.toStdString();
            // The range covers columns B and C of this row. It is declared after the row is set
            // and before its first cell is written, and f is the format for the cells it covers.
            ASSERT_TRUE(w.merge({r, 1, r, 2}, f, &error)) << error.toStdString();
            XlsxCell c;
            c.row = r;
            c.col = 1;
            c.kind = XlsxCell::String;
            // The row number is part of the text, so a cell that ended up in the wrong row would
            // be noticed.
            c.text = QStringLiteral("行%1").arg(r);
            ASSERT_TRUE(w.write(c, &error)) << error.toStdString();
        }
        ASSERT_TRUE(w.beginSheet(QStringLiteral("后"), &error));
        ASSERT_TRUE(w.setRow(0, 15, &error));
        // The range below reaches over both rows, so it is declared once the second has been set.
        ASSERT_TRUE(w.setRow(1, 15, &error));
        ASSERT_TRUE(w.merge({0, 0, 1, 0}, f, &error));
        // A range past the sheet's columns is refused, saying so.
        EXPECT_FALSE(w.merge({1, 0, 1, XlsxRowWriter::kMaxColumns}, f, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("out of range"))) << error.toStdString();
        ASSERT_TRUE(w.close(&error)) << error.toStdString();
    }
    XlsxBook b;
    QString error;
    ASSERT_TRUE(TXlsx::ReadBook(path, b, &error)) << error.toStdString();
    ASSERT_EQ(b.sheets.size(), 3);
    // Ranges gathered for a later sheet must not leak into this one.
    EXPECT_TRUE(b.sheets[0].merges.isEmpty());
    const XlsxSheet& many = b.sheets[1];
    // ASSERT, because the calls to back() below need a list that is not empty.
    ASSERT_EQ(many.merges.size(), kRows);
    EXPECT_EQ(many.merges.back().firstRow, kRows - 1);
    EXPECT_EQ(many.merges.back().lastCol, 2);
    ASSERT_NE(many.cell(kRows - 1, 1), nullptr);
    EXPECT_EQ(many.cell(kRows - 1, 1)->text, QStringLiteral("行%1").arg(kRows - 1));
    ASSERT_NE(many.cell(kRows - 1, 2), nullptr);  // the formatted blank the range covers
    ASSERT_EQ(b.sheets[2].merges.size(), 1);
    EXPECT_EQ(b.sheets[2].merges[0].lastRow, 1);
    // ReadBook hands over the ranges but not the count written beside them, so the sheet part is
    // unpacked and searched for the number itself. The second sheet begun is sheet2.xml.
    XlsxZip zip;
    QByteArray part;
    ASSERT_TRUE(zip.open(path));
    ASSERT_TRUE(zip.read(QStringLiteral("xl/worksheets/sheet2.xml"), part));
    EXPECT_TRUE(part.contains("<mergeCells count=\"70000\">"));
}
