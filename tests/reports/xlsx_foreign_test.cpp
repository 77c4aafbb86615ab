// Workbooks the program did not write: formula cells with cached results, the package layouts
// and cell shorthand of other programs, and hostile files (damaged, truncated, oversized parts).

#include "import_excel.h"
#include "test_support.h"
#include "xlsx_book.h"
#include "xlsx_zip.h"

#include <QFile>

#include <zlib.h>

namespace {

// The folder macro has to expand to a plain string literal, because it is joined to the slash at
// compile time inside QStringLiteral.
QString fixture(const char* name) { return QStringLiteral(TARVO_FIXTURES_DIR "/") + QString::fromUtf8(name); }

// A zip container built by hand, so that tests can say anything in its headers.
struct ZipPart {
    QString name;
    QByteArray data;
    // All ones marks a size that was not given, so a test cannot claim exactly that value, while 0
    // would be written as a real claim.
    quint32 claimedSize = 0xFFFFFFFFu;  // size written in the headers; default the true size
};

// Zip fields are little-endian: the low byte goes first, so 0x0800 is stored as 00 08.
void put16(QByteArray& b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); }
// The low half goes before the high one, so 0x04034b50 lands in the file as 50 4B 03 04, which
// starts with the letters PK.
void put32(QByteArray& b, quint32 v) { put16(b, quint16(v & 0xFFFF)); put16(b, quint16(v >> 16)); }

// Compresses the whole input in one call. Negative window bits make zlib leave out its own header
// and trailer, since a zip entry holds the bare deflate stream and keeps its checksum in the
// headers.
QByteArray deflateRaw(const QByteArray& in)
{
    z_stream zs = {};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case length for the settings made by deflateInit2, so it has to
    // follow that call; with this much room a single Z_FINISH call can complete.
    QByteArray out(int(deflateBound(&zs, uLong(in.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    zs.avail_in = uInt(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    // The unused tail must go, or it would be counted in the packed size written to the headers.
    out.resize(int(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// Writes each part as local header plus packed data and gathers the matching central entries on
// the side; these follow the last part, and the end record closes the file. No part is checked, so
// duplicates and odd names go in as given.
QByteArray makeZip(const QList<ZipPart>& parts)
{
    QByteArray file, central;
    for (const ZipPart& p : parts) {
        const QByteArray name = p.name.toUtf8();
        const QByteArray packed = deflateRaw(p.data);
        // The checksum covers the unpacked bytes and stays right even when claimedSize is false,
        // so a part can lie about its size alone.
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(p.data.constData()), uInt(p.data.size())));
        const quint32 size = p.claimedSize == 0xFFFFFFFFu ? quint32(p.data.size()) : p.claimedSize;
        // Taken before the local header is appended, because the central entry must point at the
        // start of that header.
        const quint32 offset = quint32(file.size());
        // One writer serves both kinds of header, so a claimed size appears the same in both
        // places. The field order is fixed by the zip format.
        auto header = [&](QByteArray& b, bool centralEntry) {
            put32(b, centralEntry ? 0x02014b50 : 0x04034b50);
            // Only the central entry has the extra "made by" version ahead of the version needed
            // to unpack.
            if (centralEntry)
                put16(b, 20);
            put16(b, 20);
            put16(b, 0x0800);  // UTF-8 names
            // Method 8 is deflate, matching deflateRaw; the two zero fields after it are the time
            // and date.
            put16(b, 8);
            put16(b, 0);
            put16(b, 0);
            put32(b, crc);
            put32(b, quint32(packed.size()));
            put32(b, size);
            put16(b, quint16(name.size()));
            put16(b, 0);
            // The central entry goes on with comment length, disk number and two attribute fields,
            // all zero, and then the place of the local header.
            if (centralEntry) {
                put16(b, 0);
                put16(b, 0);
                put16(b, 0);
                put32(b, 0);
                put32(b, offset);
            }
            b.append(name);
        };
        header(file, false);
        file.append(packed);
        header(central, true);
    }
    // Must be read before the central directory is appended, as the end record gives the
    // directory's start, not its end.
    const quint32 cdOffset = quint32(file.size());
    file.append(central);
    put32(file, 0x06054b50);
    put16(file, 0);
    put16(file, 0);
    // The entry count is written twice, for this disk and for the whole archive; with a single
    // disk both are the same.
    put16(file, quint16(parts.size()));
    put16(file, quint16(parts.size()));
    put32(file, quint32(central.size()));
    put32(file, cdOffset);
    put16(file, 0);
    return file;
}

// Its only sheet carries the id rId1, which kRels turns into a part name; the two texts have to
// keep the same id.
const char* kWorkbook =
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)";
// The target is relative to the folder of the workbook part, so it means xl/worksheets/sheet1.xml,
// the name used in bookWithSheet.
const char* kRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" )"
    R"(Target="worksheets/sheet1.xml"/></Relationships>)";

// The rows go in unescaped, so a test can pass broken markup as well as sound rows.
QByteArray sheetXml(const QByteArray& rows)
{
    return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows +
           "</sheetData></worksheet>";
}

// A one-sheet workbook whose sheet part is given.
QList<ZipPart> bookWithSheet(const QByteArray& sheet)
{
    // The order matters to the tests: they reach the sheet as item 2 or as the last item.
    return {{QStringLiteral("xl/workbook.xml"), kWorkbook},
            {QStringLiteral("xl/_rels/workbook.xml.rels"), kRels},
            {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}};
}

// Both reader limits are static and outlive a test. The fixture notes them when it is built,
// before a test body can lower them, and TearDown puts them back.
class XlsxForeignTest : public TarvoTest {
protected:
    // Opening for writing empties an existing file, so a loop can reuse one name. The file is
    // closed when the function returns, so the caller finds all the bytes on disk.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = programDir() + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    void TearDown() override
    {
        XlsxZip::setEntryCap(m_cap);
        TXlsx::SetMaxItems(m_items);
        TarvoTest::TearDown();
    }
    qint64 m_cap = XlsxZip::entryCap();
    qint64 m_items = TXlsx::MaxItems();
};

}  // namespace

// Rows and columns count from zero: (4, 3), (4, 4) and (4, 5) are D5, E5 and F5. 3 × 12.345 is
// 37.035, rounded to 37.04, but that result is handed in with the formula and has to come back
// with it.
TEST_F(XlsxForeignTest, FormulasKeepTheirTextAndCachedResult)
{
    XlsxBook b;
    XlsxSheet s;
    s.name = QStringLiteral("100");
    s.setNumber(4, 3, 3);
    s.setNumber(4, 4, 12.345);
    s.setFormula(4, 5, QStringLiteral("ROUND(D5*E5,2)"), 37.04);
    s.setFormula(30, 3, QStringLiteral("ROUND(SUM(F5:F30),2)"), 37.04);
    // The cached text starts with a blank and holds an apostrophe, both of which must survive the
    // round trip.
    s.setFormulaText(1, 0, QStringLiteral("'汇总表'!A2"), QStringLiteral(" 标段号：桥'A"));
    b.sheets.append(s);
    const QString path = programDir() + QStringLiteral("/公式.xlsx");
    QString error;
    ASSERT_TRUE(TXlsx::WriteBook(b, path, {}, &error)) << error.toStdString();

    XlsxBook r;
    ASSERT_TRUE(TXlsx::ReadBook(path, r, &error)) << error.toStdString();
    const XlsxSheet& a = r.sheets[0];
    ASSERT_TRUE(a.cell(4, 5) && a.cell(30, 3) && a.cell(1, 0));
    EXPECT_EQ(a.cell(4, 5)->formula, QStringLiteral("ROUND(D5*E5,2)"));
    EXPECT_EQ(a.cell(4, 5)->kind, XlsxCell::Number);
    EXPECT_DOUBLE_EQ(a.cell(4, 5)->number, 37.04);
    EXPECT_EQ(a.cell(30, 3)->formula, QStringLiteral("ROUND(SUM(F5:F30),2)"));
    EXPECT_EQ(a.cell(30, 3)->displayText(), QStringLiteral("37.04"));
    EXPECT_EQ(a.cell(1, 0)->formula, QStringLiteral("'汇总表'!A2"));
    // The kind follows the cached result, not the presence of a formula: text here, a number in
    // F5.
    EXPECT_EQ(a.cell(1, 0)->kind, XlsxCell::String);
    EXPECT_EQ(a.cell(1, 0)->text, QStringLiteral(" 标段号：桥'A"));
    EXPECT_TRUE(a.cell(4, 3)->formula.isEmpty());
}

TEST_F(XlsxForeignTest, ReadsWorkbooksOfOtherPrograms)
{
    const QString path = fixture("import_foreign.xlsx");
    QStringList names;
    QString error;
    ASSERT_TRUE(TXlsx::SheetNames(path, names, &error)) << error.toStdString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("清单"), QStringLiteral("宽表"), QStringLiteral("空")}));

    XlsxBook b;
    ASSERT_TRUE(TXlsx::ReadBook(path, b, &error)) << error.toStdString();
    ASSERT_EQ(b.sheets.size(), 3);
    const XlsxSheet& s = b.sheets[0];
    EXPECT_EQ(s.name, QStringLiteral("清单"));
    // Counts run from the top left corner to the last used cell, not over filled rows only: the
    // table starts at C3 and ends at index 7, which gives 8.
    EXPECT_EQ(s.rowCount(), 8);
    EXPECT_EQ(s.columnCount(), 8);
    // An absent cell gives a marker of its own, so the case at (4, 6), which wants empty text,
    // fails if the cell was dropped.
    auto text = [&s](int r, int c) { return s.cell(r, c) ? s.cell(r, c)->displayText() : QStringLiteral("<none>"); };
    const std::vector<std::tuple<int, int, const char*>> cases = {
        {2, 2, "编号"},       {2, 7, "单价"},            // inline strings from C3
        {3, 2, "101"},        {3, 3, "通则"},            // a number; a rich shared string
        {4, 2, "101-1"},      {4, 3, " 保险费 "},        // a row and cells without references
        {4, 5, "1"},          {4, 6, ""},                // an empty cell keeps its place
        {4, 7, "12345.6"},
        {5, 2, "-a"},         {5, 3, "建筑工程一切险"},  // rich inline string
        {5, 5, "1.1"},        {5, 7, "0.0025"},          // 15 digits, no exponent
        {6, 7, "TRUE"},       {7, 2, "102-1"},           // boolean; formula string result
        {7, 5, "2.1"},        {7, 7, "0"},               // cached formula value; -0
    };
    for (const auto& [r, c, want] : cases)
        EXPECT_EQ(text(r, c), QString::fromUtf8(want)) << r << "," << c;
    EXPECT_EQ(s.cell(7, 5)->formula, QStringLiteral("SUM(F5:F6)"));
    EXPECT_EQ(b.sheets[1].columnCount(), 25);
    // Index 24 is column Y, the 25th, which agrees with the count above.
    EXPECT_EQ(b.sheets[1].cell(1, 24)->text, QStringLiteral("Y列"));
    EXPECT_EQ(b.sheets[2].rowCount(), 0);
}

TEST_F(XlsxForeignTest, HostileFilesAreRefusedWithoutCrashing)
{
    // A sound book first, then each way of breaking it.
    const QByteArray good = makeZip(bookWithSheet(sheetXml(R"(<row r="1"><c r="A1"><v>1</v></c></row>)")));
    XlsxBook b;
    QString error;
    ASSERT_TRUE(TXlsx::ReadBook(write(QStringLiteral("good.xlsx"), good), b, &error)) << error.toStdString();
    EXPECT_DOUBLE_EQ(b.sheets[0].cell(0, 0)->number, 1);

    // One MiB of unpacked data per part. The 8 MiB of blanks below pack to far less, so the file
    // itself stays small.
    XlsxZip::setEntryCap(1024 * 1024);
    // These are blanks, not zero bytes: whitespace between XML elements is allowed, so size is the
    // only thing wrong with the sheet.
    const QByteArray zeros(8 * 1024 * 1024, ' ');
    QList<ZipPart> lying = bookWithSheet(sheetXml(zeros));
    // 200 is below the cap, so a check of the header alone would let this part through; the true 8
    // MiB show only while unpacking.
    lying[2].claimedSize = 200;  // inflates far beyond what the headers say
    QList<ZipPart> noSheet = bookWithSheet({});
    noSheet.removeLast();
    // Small parts listing more cells or strings than the reader keeps.
    TXlsx::SetMaxItems(1000);
    // 1001 cells of 15 bytes are about 15 KB, far below the byte cap, so only the item limit of
    // 1000 can refuse them.
    QByteArray manyCells = "<row>";
    for (int i = 0; i < 1001; ++i)
        manyCells += "<c><v>1</v></c>";
    manyCells += "</row>";
    QList<ZipPart> manyStrings = bookWithSheet(sheetXml({}));
    // kRels does not mention this part, so the refusal depends on the reader finding it by its
    // usual path.
    manyStrings.append({QStringLiteral("xl/sharedStrings.xml"), "<sst>" + QByteArray("<si/>").repeated(1001) + "</sst>"});

    // A flipped byte inside the compressed sheet.
    QByteArray corrupt = makeZip(bookWithSheet(sheetXml(QByteArray("<row><c><v>12345</v></c></row>").repeated(50))));
    // The first match is the local header. The name is 24 bytes long and no extra field follows,
    // so 30 bytes on is the seventh byte of packed data. XOR with a nonzero value is sure to
    // change it.
    corrupt[corrupt.indexOf("xl/worksheets/sheet1.xml") + 30] ^= 0x55;
    // Each entry should fail for one reason. The ten-letter column would overflow a 32-bit index
    // if its letters were simply added up, as 26 to the tenth is about 1.4 × 10^14.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"truncated", good.left(good.size() / 2)},
        {"not a zip", QByteArray("不是工作簿")},
        {"empty file", QByteArray()},
        {"bomb", makeZip(bookWithSheet(sheetXml(zeros)))},
        {"lying size", makeZip(lying)},
        {"bad checksum", corrupt},
        {"no workbook", makeZip({{QStringLiteral("[Content_Types].xml"), "<Types/>"}})},
        {"missing sheet", makeZip(noSheet)},
        {"bad xml", makeZip(bookWithSheet("<worksheet><sheetData><row><c r=\"A1\"><v>1</v></row>"))},
        {"row beyond the format", makeZip(bookWithSheet(sheetXml(R"(<row><c r="A99999999"><v>1</v></c></row>)")))},
        {"column beyond the format", makeZip(bookWithSheet(sheetXml(R"(<row><c r="ZZZZZZZZZZ1"><v>1</v></c></row>)")))},
        {"too many cells", makeZip(bookWithSheet(sheetXml(manyCells)))},
        {"too many strings", makeZip(manyStrings)},
    };
    for (const auto& [what, bytes] : cases) {
        const QString path = write(QStringLiteral("bad.xlsx"), bytes);
        // Without this, the message of the previous case would satisfy the check below.
        error.clear();
        EXPECT_FALSE(TXlsx::ReadBook(path, b, &error)) << what;
        EXPECT_FALSE(error.isEmpty()) << what;
        // On the first pass b still holds the sheet of the good book, so this shows that a failed
        // read empties its output.
        EXPECT_TRUE(b.sheets.isEmpty()) << what;
        if (QByteArray(what) == "bomb")
            EXPECT_TRUE(error.contains(QStringLiteral("过大"))) << error.toStdString();
    }
}

// Relationships that lead back to the workbook or to themselves give no sheet to read: the
// workbook is refused with a word, not opened empty.
TEST_F(XlsxForeignTest, WorkbooksWhoseRelationshipsLoopCannotBeRead)
{
    // Resolved from the xl folder, the target is xl/workbook.xml itself, although it is typed as a
    // worksheet.
    const QByteArray loopRels =
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" )"
        R"(Target="workbook.xml"/></Relationships>)";
    // Here the package's own relationships part names itself as the workbook, while a real
    // workbook part lies beside it.
    const QByteArray selfRels =
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" )"
        R"(Target="_rels/.rels"/></Relationships>)";
    const QByteArray noSheets =
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheets/></workbook>)";
    const std::vector<std::pair<const char*, QList<ZipPart>>> cases = {
        {"sheet is the workbook",
         {{QStringLiteral("xl/workbook.xml"), kWorkbook}, {QStringLiteral("xl/_rels/workbook.xml.rels"), loopRels}}},
        {"package points at itself", {{QStringLiteral("_rels/.rels"), selfRels}, {QStringLiteral("xl/workbook.xml"), kWorkbook}}},
        {"no sheets", {{QStringLiteral("xl/workbook.xml"), noSheets}, {QStringLiteral("xl/_rels/workbook.xml.rels"), kRels}}},
    };
    for (const auto& [what, parts] : cases) {
        const QString path = write(QStringLiteral("loop.xlsx"), makeZip(parts));
        // The hash taken here and compared at the end shows that refusing a file does not alter
        // it.
        const QByteArray before = fileHash(path);
        QStringList names;
        QString error;
        EXPECT_FALSE(TExcelBook::SheetNames(path, names, &error)) << what;
        // The message has to name the file as well as say what is wrong.
        EXPECT_TRUE(error.contains(QStringLiteral("工作簿")) && error.contains(path)) << what << error.toStdString();
        EXPECT_EQ(fileHash(path), before) << what;
    }
}

// A damaged Excel 97 workbook whose directory still opens but lists no sheet is refused with a
// word, like every other damaged workbook.
TEST_F(XlsxForeignTest, DamagedXlsWorkbooksCannotBeRead)
{
    QByteArray bytes;
    {
        QFile f(fixture("import_small.xls"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    }
    std::vector<std::pair<const char*, QByteArray>> cases;
    QByteArray blanked = bytes;
    // The first 512 bytes, the compound file header, stay intact, so the file is still recognised;
    // up to 4096 bytes after it become zero. The minimum keeps the loop inside a shorter file.
    for (int i = 512; i < std::min<int>(int(blanked.size()), 512 + 4096); ++i)
        blanked[i] = 0;
    cases.push_back({"sectors blanked", blanked});
    cases.push_back({"truncated", bytes.left(bytes.size() / 2)});
    for (const auto& [what, data] : cases) {
        const QString path = write(QStringLiteral("bad.xls"), data);
        const QByteArray before = fileHash(path);
        QStringList names;
        QString error;
        EXPECT_FALSE(TExcelBook::SheetNames(path, names, &error)) << what;
        EXPECT_TRUE(error.contains(path) && error.contains(QStringLiteral("工作簿"))) << what << error.toStdString();
        EXPECT_EQ(fileHash(path), before) << what;
    }
}
