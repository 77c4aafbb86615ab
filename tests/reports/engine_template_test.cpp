// Template storage (marker, version, JSON), foreign and damaged blobs, and the validator.

#include "engine_fixture.h"
#include "test_support.h"
#include "time_scale.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

using namespace rpt_test;

namespace {

// A template using every stored property at least once.
TReportTemplate fullTemplate()
{
    // Three columns and no rows yet. The fractional 250.5 makes the later equality check cover
    // values that are not whole numbers.
    TReportPage p = makePage("Page1", 3, 250.5);
    p.orientation = TOrientation::Landscape;
    p.paperWidthMm = 297;
    p.paperHeightMm = 210;
    p.marginLeftMm = 17.5;
    // Rows 0 to 5, all taken by the bands below. A test that wants another band has to append rows
    // first and starts at index 6.
    addRows(p, 6);
    p.rows[3].grow = true;
    // Must stay the first cell, because the validator test reaches it as cells[0]. It spans all
    // three columns of row 0, and its text mixes a line break, a quote and an underline tag, which
    // hasUnderlineTag() must find again after loading.
    TCell& title = addCell(p, 0, 0, "标表2 工程量清单\n<u>桥'A</u> m3", 3);
    title.font = {"黑体", 16, true, true, true};
    title.hAlign = THAlign::Center;
    title.vAlign = TVAlign::Top;
    title.wordWrap = false;
    title.borders = {true, false, true, true, 1.5};
    TCell& price = addCell(p, 3, 2, "[标表2_工程量清单表D.\"合价\"]");
    price.numeric = true;
    price.displayFormat = "#,##0.00";
    price.hideZero = true;
    price.hAlign = THAlign::Right;
    // The spans are columns, then rows, so this cell takes column 0 of rows 1 and 2, the whole
    // height of band "m". Column 1 of row 2 stays free for the cell that the mangling test adds.
    addCell(p, 1, 0, "第[[_RM_Page]+0]页", 1, 2);
    TCell& sig = addCell(p, 5, 0, {}, 3);
    sig.kind = TCellKind::SubReport;
    // Has to equal the name of the second page made below; the validator reports a sub-report cell
    // whose page does not exist.
    sig.subReportPage = "Sub1";
    // The order of the addBand calls matters: the validator test addresses the bands by index,
    // header 0, "m" 1, "d" 2, "g" 3 and summary 4.
    addBand(p, TBandKind::PageHeader, "header", 0, 0);
    addBand(p, TBandKind::MasterData, "m", 1, 2, "标表2_工程量清单表M").pageBreak = true;
    TBand& d = addBand(p, TBandKind::DetailData, "d", 3, 3, "标表2_工程量清单表D", "m");
    // The two filter fields go together. The validator refuses a detail band that has one without
    // the other.
    d.filterField = "编号";
    d.filterMasterField = "编号";
    addBand(p, TBandKind::GroupHeader, "g", 4, 4, {}, "m").groupField = "章";
    addBand(p, TBandKind::Summary, "summary", 5, 5);
    TReportPage s = makePage("Sub1");
    addRows(s, 1, 30);
    addCell(s, 0, 0, "编制:");
    TReportTemplate t;
    t.pages = {p, s};
    return t;
}

QByteArray withBody(const QByteArray& body)
{
    return QByteArray(kTemplateMarker) + "\n1\n" + body;
}

}  // namespace

class ReportTemplateTest : public TarvoTest {};

TEST_F(ReportTemplateTest, RoundTripKeepsEveryProperty)
{
    // The fixture must be valid to begin with, otherwise the fault messages looked for in the
    // validator test could come from the template itself.
    const TReportTemplate t = fullTemplate();
    EXPECT_TRUE(ValidateTemplate(t).isEmpty()) << ValidateTemplate(t).join('\n').toStdString();
    const QByteArray blob = SaveTemplate(t);
    EXPECT_TRUE(blob.startsWith(QByteArray(kTemplateMarker) + "\n1\n"));
    const TLoadResult r = LoadTemplate(blob);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_TRUE(r.report == t);
    // Saving the loaded report must give the same bytes again, so a load and save cycle without
    // edits does not change a stored template.
    EXPECT_EQ(SaveTemplate(r.report), blob);
    EXPECT_TRUE(r.report.hasUnderlineTag());

    // Beside the program, not in its data folder: the tests' data folder is the build's own.
    const QString file = programDir() + "/签字'页.rmf";
    QString error;
    // The name holds a quote and non-ASCII characters, so the path has to survive both the writing
    // and the reading side unchanged.
    ASSERT_TRUE(SaveTemplateFile(t, file, &error)) << error.toStdString();
    const TLoadResult fromFile = LoadTemplateFile(file);
    ASSERT_TRUE(fromFile.ok());
    EXPECT_TRUE(fromFile.report == t);
}

TEST_F(ReportTemplateTest, ForeignEmptyAndDamagedBlobsAreReportedNeverRendered)
{
    // Three refusals are told apart: nothing stored, a format or version this engine does not
    // read, and a known header with unusable contents.
    struct Case {
        const char* what;
        QByteArray blob;
        TLoadStatus status;
    };
    // The binary blob is given its length of 9 because it holds a zero byte; without it the array
    // would end after "TRP1". The Damaged rows go from a broken header through cut JSON to
    // well-formed JSON with impossible values, such as a span of 1e300, which no int can hold, or
    // a row index of 0.5.
    const Case cases[] = {
        {"empty", {}, TLoadStatus::Empty},
        {"another engine's binary", QByteArray("TRP1\x00\x01\x02\xff\xfe", 9), TLoadStatus::Unsupported},
        {"plain JSON without marker", "{\"pages\":[]}", TLoadStatus::Unsupported},
        {"newer version", QByteArray(kTemplateMarker) + "\n99\n{}", TLoadStatus::Unsupported},
        {"marker only", QByteArray(kTemplateMarker) + "\n", TLoadStatus::Damaged},
        {"bad version line", QByteArray(kTemplateMarker) + "\nx\n{}", TLoadStatus::Damaged},
        {"cut JSON", withBody("{\"pages\":[{\"name\":\"P\""), TLoadStatus::Damaged},
        {"no pages", withBody("{}"), TLoadStatus::Damaged},
        {"pages not a list", withBody("{\"pages\":3}"), TLoadStatus::Damaged},
        {"row height text", withBody("{\"pages\":[{\"name\":\"P\",\"columns\":[1],\"rows\":[\"x\"]}]}"),
         TLoadStatus::Damaged},
        {"negative column", withBody("{\"pages\":[{\"name\":\"P\",\"columns\":[-5],\"rows\":[]}]}"),
         TLoadStatus::Damaged},
        {"huge span", withBody("{\"pages\":[{\"name\":\"P\",\"columns\":[1],\"rows\":[1],"
                               "\"cells\":[{\"row\":0,\"col\":0,\"rowSpan\":1e300}]}]}"),
         TLoadStatus::Damaged},
        {"unknown band kind", withBody("{\"pages\":[{\"name\":\"P\",\"columns\":[1],\"rows\":[1],"
                                       "\"bands\":[{\"kind\":\"x\",\"rows\":[0,0]}]}]}"),
         TLoadStatus::Damaged},
        {"fractional row index", withBody("{\"pages\":[{\"name\":\"P\",\"columns\":[1],\"rows\":[1],"
                                          "\"cells\":[{\"row\":0.5,\"col\":0}]}]}"),
         TLoadStatus::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TLoadResult r = LoadTemplate(c.blob);
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(r.message.isEmpty());
        // A refused blob leaves no half-read pages behind that a caller could lay out by mistake.
        EXPECT_TRUE(r.report.pages.empty());
        // Only the Unsupported cases have their wording checked; for the others it is enough that
        // the message is not empty.
        if (c.status == TLoadStatus::Unsupported) EXPECT_TRUE(r.message.contains("unsupported template"));
    }
}

TEST_F(ReportTemplateTest, FilesThatCannotBeReadOrWrittenAreReported)
{
    const TLoadResult missing = LoadTemplateFile(programDir() + "/无.rmf");
    EXPECT_FALSE(missing.ok());
    // The message has to name the file, since the status alone does not tell the user which one
    // was not found.
    EXPECT_TRUE(missing.message.contains("无.rmf"));

    // A failed save is reported with the file's name (the folder here is a plain file).
    writeTextFile(programDir() + "/folder", "old");
    QString error;
    EXPECT_FALSE(SaveTemplateFile(fullTemplate(), programDir() + "/folder/a.rmf", &error));
    EXPECT_TRUE(error.contains("a.rmf"));
    // The failed save must leave the plain file that stands in the folder's place as it was,
    // neither replaced nor emptied.
    EXPECT_EQ(fileBytes(programDir() + "/folder"), QByteArray("old"));
}

TEST_F(ReportTemplateTest, ValidatorNamesEachStructuralFault)
{
    struct Case {
        const char* what;
        // Breaks one thing in a fresh copy of the full template, so the cases do not depend on
        // each other or on their order.
        std::function<void(TReportTemplate&)> spoil;
        const char* expected;  // part of the message
    };
    // The values are picked to break one rule each: a span of 9 in a three-column grid, a cell at
    // column 1 under the title that covers columns 0 to 2, or a header stretched to row 1, where
    // band "m" starts. "page1" against "Page1" shows that page names are compared without regard
    // to case.
    const Case cases[] = {
        {"span beyond the grid", [](TReportTemplate& t) { t.pages[0].cells[0].colSpan = 9; }, "超出表格范围"},
        {"overlapping cells", [](TReportTemplate& t) { addCell(t.pages[0], 0, 1, "x"); }, "重叠"},
        {"band beyond the grid", [](TReportTemplate& t) { t.pages[0].bands[0].lastRow = 40; }, "超出表格"},
        {"overlapping bands", [](TReportTemplate& t) { t.pages[0].bands[0].lastRow = 1; }, "重叠"},
        {"data band without alias", [](TReportTemplate& t) { t.pages[0].bands[1].alias.clear(); }, "没有数据集"},
        {"unknown parent", [](TReportTemplate& t) { t.pages[0].bands[2].parent = "zz"; }, "zz"},
        {"group without field", [](TReportTemplate& t) { t.pages[0].bands[3].groupField.clear(); }, "分组字段"},
        {"half a filter", [](TReportTemplate& t) { t.pages[0].bands[2].filterMasterField.clear(); }, "过滤"},
        {"missing sub-report page", [](TReportTemplate& t) { t.pages[1].name = "Sub2"; }, "Sub1"},
        {"two page headers",
         [](TReportTemplate& t) {
             // The new band needs a row of its own; on an existing row it would overlap another
             // band, and outside the grid it would be a range fault.
             addRows(t.pages[0], 1);
             addBand(t.pages[0], TBandKind::PageHeader, "h2", 6, 6);
         },
         "只能有一个"},
        {"four levels of details",
         [](TReportTemplate& t) {
             // Continues the chain m, d with d2 and d3, which makes four levels where the message
             // allows three. Both new bands get their own rows, 6 and 7.
             TReportPage& p = t.pages[0];
             addRows(p, 2);
             addBand(p, TBandKind::DetailData, "d2", 6, 6, "x", "d");
             addBand(p, TBandKind::DetailData, "d3", 7, 7, "y", "d2");
         },
         "三层"},
        {"parent cycle",
         [](TReportTemplate& t) {
             TReportPage& p = t.pages[0];
             addRows(p, 1);
             addBand(p, TBandKind::DetailData, "d2", 6, 6, "x", "d");
             // bands[2] is "d", so d now hangs under d2 and d2 under d. A walk from child to
             // parent must notice this instead of going round for ever.
             p.bands[2].parent = "d2";
         },
         "成环"},
        {"duplicate page names", [](TReportTemplate& t) { t.pages[1].name = "page1"; }, "重复"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TReportTemplate t = fullTemplate();
        c.spoil(t);
        // The messages are joined because one change can cause several: renaming the second page
        // also leaves the sub-report cell without its page.
        const QString problems = ValidateTemplate(t).join('\n');
        EXPECT_TRUE(problems.contains(QString::fromUtf8(c.expected))) << problems.toStdString();
    }
    // Known aliases: names outside the list are reported, in bands and in texts alike.
    const QStringList known{"标表2_工程量清单表M"};
    const QString problems = ValidateTemplate(fullTemplate(), &known).join('\n');
    EXPECT_TRUE(problems.contains("标表2_工程量清单表D")) << problems.toStdString();
    // The listed alias must not appear behind the "unknown data set" wording. The name alone may
    // still occur in other messages, so the whole phrase is searched.
    EXPECT_FALSE(problems.contains("未知的数据集 标表2_工程量清单表M"));
}

TEST_F(ReportTemplateTest, PaperFollowsOrientationAndChosenSize)
{
    TReportPage p = makePage("P");
    // The flag picks the larger sheet, 297 by 420 mm, and false the smaller, 210 by 297 mm; the
    // page's orientation decides which side becomes the width.
    SetPaper(p, true);
    EXPECT_EQ(std::make_pair(p.paperWidthMm, p.paperHeightMm), std::make_pair(297.0, 420.0));
    p.orientation = TOrientation::Landscape;
    SetPaper(p, true);
    EXPECT_EQ(std::make_pair(p.paperWidthMm, p.paperHeightMm), std::make_pair(420.0, 297.0));
    // Changing the size keeps the orientation: the page is still landscape, so the smaller sheet
    // comes out as 297 by 210.
    SetPaper(p, false);
    EXPECT_EQ(std::make_pair(p.paperWidthMm, p.paperHeightMm), std::make_pair(297.0, 210.0));
}

TEST_F(ReportTemplateTest, MangledBlobsNeverCrashLoadingOrLayout)
{
    // Every cut and many single-byte changes of a real template: each either loads, validates and
    // lays out, or is refused with a reason.
    TReportTemplate t = fullTemplate();
    // Adds a field of the master data set, so that the layout of a surviving blob also has to look
    // up master values.
    addCell(t.pages[0], 2, 1, "[标表2_工程量清单表M.\"名称\"]");
    const QByteArray blob = SaveTemplate(t);
    TLiteralSource data;
    data.add("标表2_工程量清单表M", {"编号", "名称", "章"}, {{"1", "a", "100"}, {"2", "b", "200"}});
    data.add("标表2_工程量清单表D", {"编号", "合价"}, {{"1", 5.0}, {"2", 0.0}});
    // Digits, a minus sign and JSON punctuation change numbers and structure; the zero byte and
    // 0xff test text handling.
    const char replacements[] = {'0', '9', '-', '"', '{', ']', ',', 'x', '\0', '\xff'};
    int loaded = 0, refused = 0;
    for (qsizetype i = 0; i < blob.size(); i += 3) {
        for (int variant = 0; variant < 3; ++variant) {
            QByteArray b = blob;
            // Variant 0 cuts the blob at i, starting with the empty blob at i = 0. Variants 1 and
            // 2 overwrite one byte; i = 3 with variant 1 picks index 4 of the ten replacements,
            // the '{'.
            if (variant == 0) b.truncate(i);
            else b[i] = replacements[(i + variant) % sizeof(replacements)];
            const TLoadResult r = LoadTemplate(b);
            if (!r.ok()) {
                EXPECT_FALSE(r.message.isEmpty());
                ++refused;
                continue;
            }
            ++loaded;
            const TLayoutResult laid = layOut(r.report, &data);
            // A changed digit may turn a height or a count into something very large; the layout
            // still has to end within a bounded number of pages.
            EXPECT_LT(laid.pageCount(), 1000);
        }
    }
    // Both outcomes must occur. If every blob were refused, the layout would never have been
    // tried, and if none were, the refusals would be untested.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);

    // A grid declared far larger than its cells is checked on the cells, not place by place.
    TReportPage big = makePage("P", 5000, 1);
    // 50000 rows by 5000 columns are 250 million places, too many to visit one by one within the
    // time limit below.
    addRows(big, 50000, 1);
    addCell(big, 0, 0, "a", 5000, 50000);
    // The last corner of the grid, already covered by the first cell, so the overlap has to be
    // found at the far end of the span.
    addCell(big, 49999, 4999, "b");
    addBand(big, TBandKind::ReportTitle, "t", 0, 49999);
    QElapsedTimer timer;
    timer.start();
    const TLoadResult r = LoadTemplate(SaveTemplate(single(big)));
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(ValidateTemplate(r.report).join('\n').contains("重叠"));
    // The time covers saving, loading and validating together: five seconds, stretched by the
    // build's time scale.
    EXPECT_LT(timer.elapsed(), 5000 * kTimeScale);
}
