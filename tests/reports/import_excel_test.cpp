// The Excel bill import without its window: level recognition, the paste rule, roles and the
// records handed to the bill tree, and the workbook files it reads.

#include "import_excel.h"
#include "test_support.h"
#include "tree_depth.h"
#include "xlsx_book.h"

#include <QFile>

#include <tuple>
#include <vector>

namespace {

QString fixture(const char* name) { return QStringLiteral(TARVO_FIXTURES_DIR "/") + QString::fromUtf8(name); }

// Rows with the given numbers in data column 1 (编号) and a name in column 2.
void loadNumbers(TImportExcel& imp, const QStringList& numbers)
{
    std::vector<QStringList> rows;
    for (const QString& n : numbers)
        rows.push_back({n, QStringLiteral("名") + n});
    imp.loadRows(rows);
    imp.setRole(TImportRole::编号, 1);
    imp.setRole(TImportRole::名称, 2);
}

QStringList column(const TImportExcel& imp, int col)
{
    QStringList out;
    for (const TTreeNode* n : imp.grid().rows())
        out << n->text(col);
    return out;
}

// Each row's parent as an index in display order (-1 at the top level).
QList<int> treeParents(const TImportExcel& imp)
{
    QList<int> out;
    const auto& rows = imp.grid().rows();
    for (const TTreeNode* n : rows)
        out << (n->parent() ? int(std::find(rows.begin(), rows.end(), n->parent()) - rows.begin()) : -1);
    return out;
}

class ImportExcelTest : public TarvoTest {};

}  // namespace

TEST_F(ImportExcelTest, LevelRecognition)
{
    struct Case {
        const char* what;
        QStringList numbers;
        QList<int> parents;
    };
    const std::vector<Case> cases = {
        {"nested numbers", {"101", "101-1", "101-1-1", "101-1-2", "101-2"}, {-1, 0, 1, 1, 0}},
        {"suffix rows", {"203-1", "-a", "-B"}, {-1, 0, 0}},
        {"parent not right above", {"1", "2", "1-1"}, {-1, -1, -1}},
        {"rows under an empty number", {"", "第100章", "101"}, {-1, 0, 0}},
        {"nearest match wins", {"1", "11", "11-1"}, {-1, -1, 1}},
        {"dot separator", {"102", "102.1", "102.2"}, {-1, 0, 0}},
        {"full-width numbers", {"１０１", "１０１－１", "１０１．２"}, {-1, 0, 0}},
        {"suffix without a row above", {"-a", "101"}, {-1, -1}},
        // -b finds 303 (-a1 begins like a suffix) but does not stand right after it.
        {"suffix below a suffix-like row", {"303", "-a1", "-b"}, {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        TImportExcel imp;
        loadNumbers(imp, c.numbers);
        ASSERT_TRUE(imp.recognizeLevels()) << c.what;
        EXPECT_EQ(treeParents(imp), c.parents) << c.what;
        QStringList codes, parents;
        for (int i = 0; i < c.numbers.size(); ++i) {
            codes << QString::number(i);
            parents << (c.parents[i] < 0 ? QStringLiteral("-1") : QString::number(c.parents[i]));
        }
        EXPECT_EQ(column(imp, TImportExcel::kItemCode), codes) << c.what;
        EXPECT_EQ(column(imp, TImportExcel::kParentId), parents) << c.what;
        // A second run gives the same tree.
        ASSERT_TRUE(imp.recognizeLevels());
        EXPECT_EQ(treeParents(imp), c.parents) << c.what << " (again)";
    }
}

TEST_F(ImportExcelTest, RecognitionAsksAndDropsUntickedRows)
{
    TImportExcel imp;
    loadNumbers(imp, {"101", "101-1", "101-2"});
    imp.grid().nodeAt(1)->setText(TImportExcel::kTick, QStringLiteral("N"));
    messages().answer(MsgResult::No);
    EXPECT_FALSE(imp.recognizeLevels());
    EXPECT_EQ(imp.grid().count(), 3);
    ASSERT_TRUE(imp.recognizeLevels());
    EXPECT_TRUE(messages().contains(QStringLiteral("自动识别前会删除没有勾选的行")));
    EXPECT_EQ(column(imp, 1), (QStringList{"101", "101-2"}));
    EXPECT_EQ(treeParents(imp), (QList<int>{-1, 0}));

    // A parent unticked after recognition is not returned; its child keeps its code.
    imp.grid().nodeAt(0)->setText(TImportExcel::kTick, QStringLiteral("N"));
    const AryPitem items = imp.result();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].编号, QStringLiteral("101-2"));
    EXPECT_EQ(items[0].ITEM_CODE, QStringLiteral("1"));
    EXPECT_EQ(items[0].PARENT_ID, QStringLiteral("0"));
}

TEST_F(ImportExcelTest, CodesNestingDeeperThanABillTreeMayStayAFlatList)
{
    // "1", "1-1", "1-1-1", ...: each code one level below the one before it.
    auto chain = [](int levels) {
        QStringList numbers{QStringLiteral("1")};
        while (numbers.size() < levels)
            numbers << numbers.back() + QStringLiteral("-1");
        return numbers;
    };
    for (const int levels : {TreeDepth::kMaxLevels, TreeDepth::kMaxLevels + 1, 1000}) {
        TImportExcel imp;
        loadNumbers(imp, chain(levels));
        messages().clear();
        const bool fits = levels <= TreeDepth::kMaxLevels;
        EXPECT_EQ(imp.recognizeLevels(), fits) << levels;
        const QList<int> parents = treeParents(imp);
        if (fits) {
            EXPECT_EQ(parents.back(), levels - 2) << levels;
            EXPECT_FALSE(messages().contains(QStringLiteral("清单层次"))) << levels;
            continue;
        }
        EXPECT_EQ(parents, QList<int>(levels, -1)) << levels;
        EXPECT_EQ(column(imp, TImportExcel::kParentId), QStringList(levels, QStringLiteral("-1"))) << levels;
        EXPECT_EQ(column(imp, 1), chain(levels)) << levels;  // in their order
        EXPECT_TRUE(messages().contains(QStringLiteral("清单层次超过64级"))) << levels;
    }
}

TEST_F(ImportExcelTest, PasteJoinsBrokenCellsAndKeepsToTheDataColumns)
{
    TImportExcel imp;
    // Windows line ends; a line ending in tabs joined with the next one that starts with a tab;
    // blank lines (also of tabs only) skipped.
    imp.pasteText(QStringLiteral("101\t通则\t\r\n\t\r\n101-1\t保险\t\t\r\n\t费\t总额\r\n\t\t\r\n102\t管理"));
    ASSERT_EQ(imp.grid().count(), 3);
    EXPECT_EQ(column(imp, 1), (QStringList{"101", "101-1", "102"}));
    EXPECT_EQ(column(imp, 2), (QStringList{"通则", "保险费", "管理"}));
    EXPECT_EQ(column(imp, 3), (QStringList{"", "总额", ""}));
    EXPECT_EQ(column(imp, TImportExcel::kTick), (QStringList{"Y", "Y", "Y"}));

    // Rows ended by LF, CR LF or CR alone paste the same way; with CR LF row ends a bare LF is
    // a line break inside a cell.
    struct Case {
        const char* name;
        QString text;
        QStringList second;
    } const cases[] = {
        {"LF", "a\tb\nc\td\n", {"b", "d"}},
        {"CR LF", "a\tb\r\nc\td\r\n", {"b", "d"}},
        {"CR", "a\tb\rc\td", {"b", "d"}},
        {"LF, row ending in tabs", "a\tb\t\n\tc\ne\tf", {"bc", "f"}},
        {"CR LF, LF in a cell", "a\tb\nb2\r\nc\td", {"bb2", "d"}},
    };
    for (const Case& c : cases) {
        imp.pasteText(c.text);
        EXPECT_EQ(column(imp, 2), c.second) << c.name;
    }

    // A line of 22 cells: the data columns take 19, the hidden code columns stay empty.
    QStringList cells;
    for (int i = 1; i <= 22; ++i)
        cells << QStringLiteral("c%1").arg(i);
    imp.pasteText(cells.join(QLatin1Char('\t')));
    ASSERT_EQ(imp.grid().count(), 1);
    const TTreeNode* n = imp.grid().first();
    EXPECT_EQ(n->text(TImportExcel::kLastData), QStringLiteral("c19"));
    for (int c : {TImportExcel::kHidden, TImportExcel::kItemCode, TImportExcel::kParentId})
        EXPECT_TRUE(n->text(c).isEmpty()) << c;
    imp.setRole(TImportRole::名称, 1);
    const AryPitem items = imp.result();
    EXPECT_EQ(items[0].ITEM_CODE, QStringLiteral("0"));
    EXPECT_EQ(items[0].PARENT_ID, QStringLiteral("-1"));

    imp.pasteText(QString());
    EXPECT_EQ(imp.grid().count(), 0);
}

TEST_F(ImportExcelTest, RolesFillTheRecords)
{
    TImportExcel imp;
    imp.loadRows({
        {"101-1", " 保险费 ", "总额", "12.5", "2*3", "1,5", "abc", "ZD", "备注"},
        {"101-2", "桥'A", "m3", "7", "见图纸", "100", "", "", ""},
        {"101-3", "除零", "m", "4", "1/0", "", "", "", ""},
        {"101-4", "空式", "m", "9", "", "", "", "", ""},
    });
    EXPECT_FALSE(imp.checkRoles());
    EXPECT_TRUE(messages().contains(QStringLiteral("你还没有对应列")));

    imp.setRole(TImportRole::编号, 1);
    imp.setRole(TImportRole::名称, 2);
    imp.setRole(TImportRole::单位, 3);
    imp.setRole(TImportRole::工程量, 4);
    imp.setRole(TImportRole::量计算式, 5);
    imp.setRole(TImportRole::综合单价, 6);
    imp.setRole(TImportRole::限价单价, 7);
    imp.setRole(TImportRole::代号, 8);
    imp.setRole(TImportRole::备注, 9);
    EXPECT_EQ(imp.caption(5), QStringLiteral("量计算式"));

    AryPitem items = imp.result();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].名称, QStringLiteral("保险费"));
    EXPECT_EQ(items[0].量计算式, QStringLiteral("2*3"));
    EXPECT_EQ(items[0].工程量, QStringLiteral("6"));       // the formula's value
    EXPECT_EQ(items[0].综合单价, QStringLiteral("0"));     // "1,5" is no number
    EXPECT_EQ(items[0].限价单价, QStringLiteral("0"));
    EXPECT_EQ(items[0].代号, QStringLiteral("ZD"));
    EXPECT_EQ(items[1].名称, QStringLiteral("桥'A"));
    EXPECT_EQ(items[1].工程量, QStringLiteral("7"));       // a note is no formula: the number stays
    EXPECT_EQ(items[1].量计算式, QStringLiteral("见图纸"));
    EXPECT_EQ(items[2].工程量, QStringLiteral("4"));       // division by zero
    EXPECT_EQ(items[3].工程量, QStringLiteral("9"));
    EXPECT_TRUE(items[0].路径.isEmpty() && items[0].LEVE.isEmpty());

    // Only 量计算式 mapped: 工程量 is its value.
    imp.clearRole(4);
    EXPECT_EQ(imp.roleIndex(TImportRole::工程量), -1);
    EXPECT_EQ(imp.caption(4), TImportExcel::kFreeCaption);
    items = imp.result();
    EXPECT_EQ(items[0].工程量, QStringLiteral("6"));
    EXPECT_TRUE(items[1].工程量.isEmpty());

    // A role moved to another column leaves the first; a column given a new role drops its old one.
    imp.setRole(TImportRole::名称, 3);
    EXPECT_EQ(imp.caption(2), TImportExcel::kFreeCaption);
    EXPECT_EQ(imp.roleIndex(TImportRole::单位), -1);
    EXPECT_EQ(imp.result()[0].名称, QStringLiteral("总额"));
    EXPECT_TRUE(imp.result()[0].单位.isEmpty());
}

TEST_F(ImportExcelTest, RowRemoval)
{
    TImportExcel imp;
    imp.loadRows({{"1", "甲"}, {"2", ""}, {"3", "  "}, {"4", "丁"}});
    // Without any role, nothing happens.
    EXPECT_FALSE(imp.clearEmptyName());
    EXPECT_EQ(imp.grid().count(), 4);
    // Without the name role, nothing is deleted and the user is told.
    imp.setRole(TImportRole::编号, 1);
    messages().clear();
    EXPECT_FALSE(imp.clearEmptyName());
    EXPECT_EQ(imp.grid().count(), 4);
    EXPECT_EQ(messages().shown.size(), 1u);
    imp.setRole(TImportRole::名称, 2);
    EXPECT_TRUE(imp.clearEmptyName());
    EXPECT_EQ(column(imp, 1), (QStringList{"1", "4"}));

    imp.tickAll(false);
    imp.grid().nodeAt(1)->setSelected(true);
    imp.tickSelected(true);
    imp.clearUnticked();
    EXPECT_EQ(column(imp, 1), (QStringList{"4"}));
    imp.tickAll(true);
    EXPECT_EQ(column(imp, 0), (QStringList{"Y"}));
}

TEST_F(ImportExcelTest, ReadsSheetsOfXlsxAndXlsFiles)
{
    TImportExcel imp;
    // A workbook of another program whose used range starts at C3: read from A1.
    ASSERT_TRUE(imp.openWorkbook(fixture("import_foreign.xlsx")));
    EXPECT_EQ(imp.sheetNames(), (QStringList{"清单", "宽表", "空"}));
    EXPECT_EQ(imp.currentSheet(), 0);
    ASSERT_EQ(imp.grid().count(), 8);
    EXPECT_EQ(column(imp, 3).mid(2), (QStringList{"编号", "101", "101-1", "-a", "102", "102-1"}));
    EXPECT_EQ(column(imp, 1), QStringList(8));
    EXPECT_EQ(imp.grid().nodeAt(7)->text(6), QStringLiteral("2.1"));  // a formula's cached value
    EXPECT_EQ(imp.grid().nodeAt(7)->text(8), QStringLiteral("0"));
    imp.setRole(TImportRole::编号, 3);
    imp.setRole(TImportRole::名称, 4);
    imp.tickAll(true);
    ASSERT_TRUE(imp.clearEmptyName());
    ASSERT_TRUE(imp.recognizeLevels());
    EXPECT_EQ(column(imp, 3), (QStringList{"编号", "101", "101-1", "-a", "102", "102-1"}));
    EXPECT_EQ(treeParents(imp), (QList<int>{-1, -1, 1, 2, -1, 4}));

    // 25 columns wide: 18 read. An empty sheet: no rows.
    ASSERT_TRUE(imp.loadSheet(1));
    EXPECT_EQ(imp.grid().first()->text(18), QStringLiteral("18"));
    EXPECT_TRUE(imp.grid().first()->text(19).isEmpty());
    ASSERT_TRUE(imp.loadSheet(2));
    EXPECT_EQ(imp.grid().count(), 0);

    // Cells that hold only a format do not stretch the used range.
    {
        XlsxBook b;
        XlsxFormat shaded;
        shaded.fillColor = QStringLiteral("FFFF00");
        const int f = b.addFormat(shaded);
        XlsxSheet s;
        s.name = QStringLiteral("表");
        s.setText(1, 1, QStringLiteral("甲"));
        XlsxCell& blank = s.setNumber(60000, 17, 0, f);
        blank.kind = XlsxCell::Blank;
        b.sheets.append(s);
        QString error;
        ASSERT_TRUE(TXlsx::WriteBook(b, programDir() + QStringLiteral("/格式.xlsx"), {}, &error));
        ASSERT_TRUE(imp.openWorkbook(programDir() + QStringLiteral("/格式.xlsx")));
        EXPECT_EQ(imp.grid().count(), 2);
        EXPECT_EQ(imp.grid().nodeAt(1)->text(2), QStringLiteral("甲"));
    }

    // An Excel 97 file, also when its name says .xlsx: the kind comes from the content.
    const QString renamed = programDir() + QStringLiteral("/改名.xlsx");
    ASSERT_TRUE(QFile::copy(fixture("import_small.xls"), renamed));
    for (const QString& path : {fixture("import_small.xls"), renamed}) {
        ASSERT_TRUE(imp.openWorkbook(path)) << messages().texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(imp.sheetNames(), (QStringList{"清单", "第二页"}));
        ASSERT_EQ(imp.grid().count(), 7);
        EXPECT_EQ(column(imp, 2), (QStringList{"", "编号", "第100章", "101", "101-1", "-a", "102-1"}));
        EXPECT_EQ(imp.grid().nodeAt(5)->text(5), QStringLiteral("2.5"));
        EXPECT_TRUE(imp.grid().nodeAt(0)->text(1).isEmpty());
        ASSERT_TRUE(imp.loadSheet(1));
        EXPECT_EQ(column(imp, 2), (QStringList{"", "3.25"}));
    }
}

TEST_F(ImportExcelTest, FilesThatCannotBeReadAreReportedAndChangeNothing)
{
    TImportExcel imp;
    imp.pasteText(QStringLiteral("保留\t行"));
    const QString dir = programDir() + QLatin1Char('/');
    QFile::copy(fixture("import_small.xls"), dir + "whole.xls");
    QFile whole(dir + "whole.xls");
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray xls = whole.readAll();
    auto write = [&dir](const QString& name, const QByteArray& bytes) {
        QFile f(dir + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return dir + name;
    };
    QByteArray scrambled = xls;
    for (qsizetype i = 512; i < scrambled.size(); i += 7)
        scrambled[i] = char(0xFF);
    const std::vector<std::pair<const char*, QString>> cases = {
        {"text", write(QStringLiteral("文本.xlsx"), "不是工作簿")},
        {"missing", dir + QStringLiteral("无.xls")},
        {"truncated xls", write(QStringLiteral("截断.xls"), xls.left(700))},
        {"scrambled xls", write(QStringLiteral("乱码.xls"), scrambled)},
        {"truncated xlsx", write(QStringLiteral("截断.xlsx"), QByteArray("PK\x03\x04", 4) + QByteArray(40, 'x'))},
    };
    for (const auto& [what, path] : cases) {
        messages().clear();
        EXPECT_FALSE(imp.openWorkbook(path)) << what;
        ASSERT_EQ(messages().shown.size(), 1u) << what;
        EXPECT_TRUE(messages().shown[0].text.startsWith(QStringLiteral("无法读取Excel文件"))) << what;
        EXPECT_EQ(column(imp, 1), QStringList{QStringLiteral("保留")}) << what;
        EXPECT_TRUE(imp.FexcelPath().isEmpty()) << what;
    }
}

// FreeXL leaves the formula cells of an .xls empty: their results are read from the file's formula
// records; a formula whose file keeps no result (this writer computes none) is marked, counted and
// asked about before 导入, as is a text that is no number in the quantity column.
TEST_F(ImportExcelTest, CellsThatCannotBeReadAreMarkedAndCountedBeforeImport)
{
    TImportExcel imp;
    ASSERT_TRUE(imp.openWorkbook(fixture("import_small.xls")));
    const TTreeNode* row = imp.grid().nodeAt(6);  // 102-1, with F7 = E6*2
    EXPECT_EQ(row->text(2), QStringLiteral("102-1"));
    EXPECT_TRUE(row->text(6).isEmpty());
    EXPECT_TRUE(imp.isUnreadable(row, 6));
    EXPECT_FALSE(imp.isUnreadable(row, 5));
    imp.setRole(TImportRole::编号, 2);
    imp.setRole(TImportRole::名称, 3);
    EXPECT_EQ(imp.unreadableCount(), 0);  // no role on the formula's column
    imp.setRole(TImportRole::工程量, 6);
    EXPECT_EQ(imp.unreadableCount(), 1);
    ASSERT_TRUE(imp.clearEmptyName());  // the title rows without a name would be asked about first
    EXPECT_EQ(imp.unreadableCount(), 1);
    messages().clear();
    messages().answer(MsgResult::No);
    EXPECT_FALSE(imp.confirmImport());
    EXPECT_TRUE(messages().contains(QStringLiteral("有 1 个单元格无法读取")));
    messages().clear();
    EXPECT_TRUE(imp.confirmImport());  // Yes: imported as 0

    // The same workbook as a spreadsheet program saves it, with the formula's result (5) kept.
    QFile f(fixture("import_small.xls"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    const qsizetype at = bytes.indexOf(QByteArray("\x06\x00\x1f\x00\x06\x00\x05\x00", 8));
    ASSERT_GT(at, 0);
    const double five = 5;
    bytes.replace(at + 10, 8, QByteArray(reinterpret_cast<const char*>(&five), 8));
    const QString kept = programDir() + QStringLiteral("/有结果.xls");
    QFile out(kept);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    ASSERT_TRUE(imp.openWorkbook(kept));
    EXPECT_EQ(imp.grid().nodeAt(6)->text(6), QStringLiteral("5"));
    EXPECT_FALSE(imp.isUnreadable(imp.grid().nodeAt(6), 6));
    // The other cells are as FreeXL reads them.
    EXPECT_EQ(imp.grid().nodeAt(5)->text(5), QStringLiteral("2.5"));

    // Pasted text that is no number in a number role.
    imp.pasteText(QStringLiteral("101\t挖方\tabc\t1,5\n102\t填方\t12\t\n"));
    imp.setRole(TImportRole::编号, 1);
    imp.setRole(TImportRole::名称, 2);
    imp.setRole(TImportRole::工程量, 3);
    imp.setRole(TImportRole::综合单价, 4);
    EXPECT_TRUE(imp.isUnreadable(imp.grid().nodeAt(0), 3));
    EXPECT_TRUE(imp.isUnreadable(imp.grid().nodeAt(0), 4));
    EXPECT_FALSE(imp.isUnreadable(imp.grid().nodeAt(1), 3));
    EXPECT_FALSE(imp.isUnreadable(imp.grid().nodeAt(1), 4));  // empty is 0 by intent
    EXPECT_FALSE(imp.isUnreadable(imp.grid().nodeAt(0), 2));  // a name is text
    EXPECT_EQ(imp.unreadableCount(), 2);
    imp.grid().nodeAt(0)->setText(TImportExcel::kTick, QStringLiteral("N"));
    EXPECT_EQ(imp.unreadableCount(), 0);  // unticked rows are not imported
}

// Bills without a name are added only when the user says so; a bill whose 工程量 cell is empty
// (a parent, as a rule) gets no formula "0".
TEST_F(ImportExcelTest, NamelessBillsAreAskedForAndEmptyQuantitiesStayEmpty)
{
    TImportExcel imp;
    imp.loadRows({{"101", "", ""}, {"101-1", "挖方", "12"}});
    imp.setRole(TImportRole::编号, 1);
    imp.setRole(TImportRole::工程量, 3);

    struct Case {
        bool nameRole;
        int answer;
        const char* asked;
        bool imported;
    } const cases[] = {
        {false, MsgResult::No, "你还没有对应名称列，导入的 2 个清单都没有名称", false},
        {false, MsgResult::Yes, "你还没有对应名称列", true},
        {true, MsgResult::No, "有 1 个勾选的行没有名称", false},
        {true, MsgResult::Yes, "有 1 个勾选的行没有名称", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        messages().clear();
        if (c.nameRole)
            imp.setRole(TImportRole::名称, 2);
        messages().answer(c.answer);
        EXPECT_EQ(imp.confirmImport(), c.imported);
        EXPECT_TRUE(messages().contains(QString::fromUtf8(c.asked))) << messages().texts().join('|').toStdString();
    }
    // Every ticked row named: no question.
    imp.grid().nodeAt(0)->setText(TImportExcel::kTick, QStringLiteral("N"));
    messages().clear();
    EXPECT_TRUE(imp.confirmImport());
    EXPECT_TRUE(messages().shown.empty());

    imp.grid().nodeAt(0)->setText(TImportExcel::kTick, QStringLiteral("Y"));
    const AryPitem items = imp.result();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(items[0].量计算式.isEmpty());
    EXPECT_EQ(items[1].量计算式, QStringLiteral("12"));
    EXPECT_EQ(items[1].工程量, QStringLiteral("12"));
}

// An .xlsx formula whose file keeps no result, a number too large for a double and one whose
// amounts could not be held are marked and asked about like the .xls path's cells; a sheet's
// last row holding only such a formula is read too. Confirmed, they come in as 0.
TEST_F(ImportExcelTest, XlsxCellsThatCannotBeReadAreMarkedAndAskedAbout)
{
    TImportExcel imp;
    ASSERT_TRUE(imp.openWorkbook(fixture("import_noresult.xlsx")));
    ASSERT_EQ(imp.grid().count(), 4);
    imp.setRole(TImportRole::编号, 1);
    imp.setRole(TImportRole::名称, 2);
    imp.setRole(TImportRole::工程量, 3);
    imp.setRole(TImportRole::综合单价, 4);
    const std::vector<std::tuple<int, int, bool>> cells = {
        {1, 3, true},   // formula without a result
        {1, 4, true},   // 6e400
        {2, 3, true},   // abc
        {2, 4, true},   // 9e307: its amounts leave 15 significant digits
        {3, 3, false},  // 2
        {3, 4, true},   // formula without a result in the last row
        {3, 2, false},  // a name
    };
    for (const auto& [r, c, unreadable] : cells)
        EXPECT_EQ(imp.isUnreadable(imp.grid().nodeAt(r), c), unreadable) << r << "," << c;
    imp.grid().nodeAt(0)->setText(TImportExcel::kTick, QStringLiteral("N"));  // the heading row is not imported
    EXPECT_EQ(imp.unreadableCount(), 5);
    messages().answer(MsgResult::No);
    EXPECT_FALSE(imp.confirmImport());
    EXPECT_TRUE(messages().contains(QStringLiteral("有 5 个单元格无法读取")));
    messages().clear();
    ASSERT_TRUE(imp.confirmImport());
    const AryPitem items = imp.result();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].工程量, QStringLiteral("0"));
    EXPECT_EQ(items[0].综合单价, QStringLiteral("0"));
    EXPECT_EQ(items[1].综合单价, QStringLiteral("0"));
    EXPECT_EQ(items[2].工程量, QStringLiteral("2"));
}
