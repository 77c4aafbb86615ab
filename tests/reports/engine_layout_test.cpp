// Pagination and data binding of the report layout on small synthetic templates.

#include "engine_fixture.h"
#include "public_var.h"
#include "test_support.h"

#include <QRegularExpression>

using namespace rpt_test;

namespace {

// Full height of the sheet in layout pixels. No margin is taken off, so callers subtract the
// bottom margin, and the footer's height where they need it, before comparing box positions.
double paperHeightPx(const TReportPage& p)
{
    return p.paperHeightMm * kPxPerMm;
}

// Record i holds the number i, counted from 1, and a name ending in the same number. Tests can
// therefore tell from the printed text alone whether rows were lost, repeated or moved.
std::vector<std::vector<QVariant>> numberedRows(int n)
{
    std::vector<std::vector<QVariant>> rows;
    for (int i = 1; i <= n; ++i) rows.push_back({i, QStringLiteral("名称%1").arg(i)});
    return rows;
}

// Title, page header, one master row, page footer with the page number.
TReportPage listPage()
{
    // The four rows are numbered from 0, and both the cells and the bands below refer to them by
    // these numbers. Adding a row in between means renumbering both.
    TReportPage p = makePage("Page1");
    addRows(p, 4);
    addCell(p, 0, 0, "标题", 2);
    addCell(p, 1, 0, "编号");
    addCell(p, 1, 1, "名称");
    addCell(p, 2, 0, "[t.\"n\"]");
    addCell(p, 2, 1, "[t.\"名称\"]");
    // Keep this the last cell added: several tests swap the footer text through cells.back(). The
    // page number is computed from the bracketed expression, while the 3 is plain text, so on page
    // 2 this reads "第2页 共3页" however many pages there are.
    addCell(p, 3, 0, "第[[_RM_Page]+0]页 共3页", 2);
    addBand(p, TBandKind::ReportTitle, "title", 0, 0);
    addBand(p, TBandKind::PageHeader, "header", 1, 1);
    // The band's alias makes row 2 print once per record of "t". The other bands have no alias and
    // print by their kind.
    addBand(p, TBandKind::MasterData, "master", 2, 2, "t");
    addBand(p, TBandKind::PageFooter, "footer", 3, 3);
    return p;
}

}  // namespace

class ReportLayoutTest : public TarvoTest {};

// Checks pagination from box positions rather than from row counts: where header and footer stand
// on each page, that records run on without a gap, and that no page ends too early.
TEST_F(ReportLayoutTest, PaginatesWithRepeatedHeaderAndFooterAtTheBottom)
{
    const TReportPage page = listPage();
    TLiteralSource data;
    data.add("t", {"n", "名称"}, numberedRows(100));
    const TLayoutResult r = layOut(single(page), &data);
    ASSERT_TRUE(r.problems.isEmpty()) << r.problems.join('\n').toStdString();
    // The literal 3 in the footer text depends on this count, so another number of records or
    // another row height needs a new footer text too.
    ASSERT_EQ(r.pageCount(), 3);

    // The footer stands against the bottom margin, so its top is the paper height less that margin
    // less its own row of 20 px. This is also the lower limit for data rows.
    const double footerTop = paperHeightPx(page) - page.marginBottomMm * kPxPerMm - 20;
    // Counts on across the pages, not per page, so a record dropped or printed twice at a page
    // break upsets the comparisons after it.
    int expected = 1;
    for (int i = 0; i < r.pageCount(); ++i) {
        const TLayoutPage& pg = r.pages[size_t(i)];
        EXPECT_EQ(pg.pageNumber, i + 1);
        const QStringList texts = pageTexts(pg);
        // The title only on the first page, the page header on every page.
        EXPECT_EQ(texts.contains("标题"), i == 0);
        const TLayoutBox* header = findBox(pg, "编号");
        ASSERT_TRUE(header);
        // On the first page the title's 20 px push the header down; on later pages it starts right
        // at the top margin.
        EXPECT_NEAR(header->rect.top(), page.marginTopMm * kPxPerMm + (i == 0 ? 20 : 0), 0.01);
        const QString footerText = QStringLiteral("第%1页 共3页").arg(i + 1);
        const TLayoutBox* footer = findBox(pg, footerText);
        ASSERT_TRUE(footer) << footerText.toStdString();
        EXPECT_NEAR(footer->rect.top(), footerTop, 0.01);
        // Rows run on in order, and a page ends only when the next row would not fit.
        double lastBottom = 0;
        // Only texts that are a number as a whole are record numbers. Names such as "名称5" and the
        // footer text fail the conversion and are passed over.
        for (const TLayoutBox& b : pg.boxes()) {
            bool isNumber = false;
            const int n = b.text.toInt(&isNumber);
            if (!isNumber) continue;
            EXPECT_EQ(n, expected++);
            EXPECT_LE(b.rect.bottom(), footerTop + 0.01);
            lastBottom = std::max(lastBottom, b.rect.bottom());
        }
        // One more row of 20 px must run past the footer's top, otherwise the page was ended too
        // soon. The last page is exempt because it ends when the records do.
        if (i + 1 < r.pageCount()) EXPECT_GT(lastBottom + 20, footerTop);
    }
    // One past the last record: the counter was raised once for each of the 100.
    EXPECT_EQ(expected, 101);
}

TEST_F(ReportLayoutTest, PageNumbersRunOnThroughAJob)
{
    TReportPage page = listPage();
    // Replaces the footer text of listPage. With the offset of 3 passed below, the first page is
    // number 4, so the three expressions give 4, 4-3=1 and 4.
    page.cells.back().text = "[[_RM_Page]+0]|[[_RM_Page]-3]|[_RM_Page]";
    TLiteralSource data;
    data.add("t", {"n", "名称"}, numberedRows(60));
    const TLayoutResult r = layOut(single(page), &data, 3);
    ASSERT_EQ(r.pageCount(), 2);
    EXPECT_TRUE(findBox(r.pages[0], "4|1|4"));
    EXPECT_TRUE(findBox(r.pages[1], "5|2|5"));
    // The page object carries the shifted number as well, not just the printed text: second page
    // plus offset 3 is 5.
    EXPECT_EQ(r.pages[1].pageNumber, 5);
}

TEST_F(ReportLayoutTest, TheNumberOfPagesGoesInWhereItsMarkStandsOnceThePagesAreKnown)
{
    TReportPage page = listPage();
    // The mark stands once inside the underlined part and once after it, so both places must be
    // filled in and the underline must still cover the right characters.
    page.cells.back().text = "第[[_RM_Page]+0]页 <u>共@@页</u>|@@";
    TLiteralSource data;
    data.add("t", {"n", "名称"}, numberedRows(60));
    TLayoutOptions o;
    o.unitSuperscripts = 1;
    o.totalPagesMark = "@@";
    // The offset is added to the pages of this layout: 2 + 10 = 12 goes in for the mark, while the
    // page's own number stays 1 or 2.
    o.totalPagesOffset = 10;
    const TLayoutResult r = layOutBothWays(single(page), &data, o);
    ASSERT_EQ(r.pageCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const TLayoutBox* b = findBox(r.pages[size_t(i)], QStringLiteral("第%1页 共12页|12").arg(i + 1));
        ASSERT_TRUE(b) << pageTexts(r.pages[size_t(i)]).join('/').toStdString();
        ASSERT_EQ(b->underlines.size(), 1u);
        // An underline is a start and a length. In "第1页 共12页|12" the underlined part starts at
        // index 4 and is four characters long, counted after the tags are gone and the total is
        // in.
        EXPECT_EQ(b->underlines[0], std::make_pair(4, 4));  // 共12页
    }
}

// A band that fits on no page must not be pushed on to the next page for ever. Each of the three
// records gets one page, and its box is cut at the bottom margin.
TEST_F(ReportLayoutTest, BandTallerThanThePageGetsAPageOfItsOwnClipped)
{
    TReportPage page = makePage("Page1");
    addRows(page, 1, 2000);
    addCell(page, 0, 0, "[t.\"n\"]");
    addBand(page, TBandKind::MasterData, "big", 0, 0, "t");
    TLiteralSource data;
    data.add("t", {"n", "名称"}, numberedRows(3));
    const TLayoutResult r = layOut(single(page), &data);
    ASSERT_EQ(r.pageCount(), 3);
    for (const TLayoutPage& pg : r.pages)
        for (const TLayoutBox& b : pg.boxes())
            EXPECT_LE(b.rect.bottom(), paperHeightPx(page) - page.marginBottomMm * kPxPerMm + 0.01);
    // Three records overflow but the problem is listed once, under the band's name.
    ASSERT_EQ(r.problems.size(), 1);
    EXPECT_TRUE(r.problems[0].contains("big"));
}

TEST_F(ReportLayoutTest, MarginsLeavingNoRoomStillEnd)
{
    TReportPage page = listPage();
    // Together the margins take 300 mm, more than the 297 mm of a portrait A4 sheet, so not even
    // the header has room.
    page.marginTopMm = 150;
    page.marginBottomMm = 150;
    TLiteralSource data;
    data.add("t", {"n", "名称"}, numberedRows(5));
    const TLayoutResult r = layOut(single(page), &data);
    EXPECT_GE(r.pageCount(), 1);
    // The upper bound is what catches runaway paging: five records may take a page each, with one
    // to spare.
    EXPECT_LE(r.pageCount(), 6);
    EXPECT_TRUE(r.problems.join('\n').contains("页边距过大"));
}

TEST_F(ReportLayoutTest, GroupHeadersTakeTheirFirstRecordAndMayBreakThePage)
{
    // The same template and data run with and without the break, so the two expected results
    // differ only in where the pages end.
    for (bool pageBreak : {false, true}) {
        TReportPage page = makePage("Page1");
        addRows(page, 2);
        // The header reads two fields of the master's data set. The second shows which record is
        // current while the header prints: it must be the first of the new group, "200 c", not the
        // last of the old one.
        addCell(page, 0, 0, "[t.\"章\"] [t.\"名称\"]");
        addCell(page, 1, 0, "[t.\"名称\"]");
        // The group names its master before that band has been added, so parents have to be found
        // by name and not by the order of the bands.
        addBand(page, TBandKind::GroupHeader, "group", 0, 0, {}, "master").groupField = "章";
        // This reaches the group band only while it is the last one, so it must stay ahead of the
        // next addBand.
        page.bands.back().pageBreak = pageBreak;
        addBand(page, TBandKind::MasterData, "master", 1, 1, "t");
        TLiteralSource data;
        data.add("t", {"章", "名称"},
                 {{"100", "a"}, {"100", "b"}, {"200", "c"}, {"300", "d"}, {"300", "e"}});
        const TLayoutResult r = layOut(single(page), &data);
        ASSERT_TRUE(r.problems.isEmpty());
        if (!pageBreak) {
            ASSERT_EQ(r.pageCount(), 1);
            EXPECT_EQ(pageTexts(r.pages[0]),
                      QStringList({"100 a", "a", "b", "200 c", "c", "300 d", "d", "e"}));
        } else {
            // Three groups give three pages: the break comes between groups, and no empty page is
            // left before the first.
            ASSERT_EQ(r.pageCount(), 3);
            EXPECT_EQ(pageTexts(r.pages[0]), QStringList({"100 a", "a", "b"}));
            EXPECT_EQ(pageTexts(r.pages[1]), QStringList({"200 c", "c"}));
            EXPECT_EQ(pageTexts(r.pages[2]), QStringList({"300 d", "d", "e"}));
        }
    }
}

TEST_F(ReportLayoutTest, MasterPageBreakPutsEachRecordOnItsOwnPage)
{
    TReportPage page = makePage("Page1");
    addRows(page, 2);
    addCell(page, 0, 0, "表头");
    addCell(page, 1, 0, "[t.\"名称\"]");
    addBand(page, TBandKind::PageHeader, "header", 0, 0);
    addBand(page, TBandKind::MasterData, "master", 1, 1, "t").pageBreak = true;
    TLiteralSource data;
    data.add("t", {"n", "名称"}, numberedRows(3));
    const TLayoutResult r = layOut(single(page), &data);
    // Three records, three pages: the break leaves no blank page before the first record or after
    // the last.
    ASSERT_EQ(r.pageCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pageTexts(r.pages[size_t(i)]), QStringList({"表头", QStringLiteral("名称%1").arg(i + 1)}));
}

TEST_F(ReportLayoutTest, DetailsNestThreeLevelsAndSiblingsFollowEachOther)
{
    // The band tree is m with the details d and s, and e below d. The header and footer bands
    // belong to d through their parent name and have no data of their own.
    TReportPage page = makePage("Page1");
    addRows(page, 6);
    addCell(page, 0, 0, "M[m.\"k\"]");
    addCell(page, 1, 0, "D[d.\"j\"]");
    addCell(page, 2, 0, "E[e.\"x\"]");
    addCell(page, 3, 0, "S[s.\"y\"]");
    // The detail header reads the master's field, so the master's record must still be current
    // when it prints.
    addCell(page, 4, 0, "明细头[m.\"k\"]");
    addCell(page, 5, 0, "明细尾");
    addBand(page, TBandKind::MasterData, "m", 0, 0, "m");
    addBand(page, TBandKind::DetailData, "d", 1, 1, "d", "m");
    addBand(page, TBandKind::DetailData, "e", 2, 2, "e", "d");
    addBand(page, TBandKind::DetailData, "s", 3, 3, "s", "m");
    addBand(page, TBandKind::DataHeader, "dh", 4, 4, {}, "d");
    addBand(page, TBandKind::DataFooter, "df", 5, 5, {}, "d");
    TLiteralSource data;
    // Worked through: master 1 finds a and b in d; a finds 1 and 2 in e, while b finds none, so
    // "Db" is followed at once by the footer. Master 3 has no row in d but one in s, so only "Sq"
    // comes after it.
    data.add("m", {"k"}, {{1}, {2}, {3}});
    data.add("d", {"k", "j"}, {{1, "a"}, {1, "b"}, {2, "c"}}, "k");
    data.add("e", {"j", "x"}, {{"a", 1}, {"a", 2}, {"c", 3}}, "j");
    data.add("s", {"k", "y"}, {{1, "p"}, {3, "q"}}, "k");
    const TLayoutResult r = layOut(single(page), &data);
    ASSERT_TRUE(r.problems.isEmpty()) << r.problems.join('\n').toStdString();
    // Per master record: its detail header, each detail with its own details, the footer, then the
    // sibling detail; a master without details prints neither header nor footer.
    EXPECT_EQ(allTexts(r), QStringList({"M1", "明细头1", "Da", "E1", "E2", "Db", "明细尾", "Sp",  //
                                        "M2", "明细头2", "Dc", "E3", "明细尾",                      //
                                        "M3", "Sq"}));
}

// A master marked to print again heads every page its details run on to, with its own record;
// its detail footer that moves to a page of its own is headed the same way. Unmarked, the
// continuation pages show the details alone.
TEST_F(ReportLayoutTest, AMarkedMasterPrintsAgainAtTheTopOfEveryPageItsDetailsContinueOn)
{
    for (const bool reprint : {true, false}) {
        SCOPED_TRACE(reprint);
        TReportPage page = makePage("Page1");
        addRows(page, 4);
        addCell(page, 0, 0, "表头");
        addCell(page, 1, 0, "M[m.\"k\"]");
        addCell(page, 2, 0, "D[d.\"j\"]");
        addCell(page, 3, 0, "合计[m.\"k\"]");
        addBand(page, TBandKind::PageHeader, "header", 0, 0);
        addBand(page, TBandKind::MasterData, "m", 1, 1, "m").reprint = reprint;
        addBand(page, TBandKind::DetailData, "d", 2, 2, "d", "m");
        addBand(page, TBandKind::DataFooter, "df", 3, 3, {}, "d");
        TLiteralSource data;
        data.add("m", {"k"}, {{1}, {2}});
        std::vector<std::vector<QVariant>> details;
        // Details 1 to 70 belong to master 1 and 71 to 100 to master 2, so both the run-on of a
        // long list and the change of master are covered.
        for (int i = 1; i <= 100; ++i) details.push_back({i <= 70 ? 1 : 2, QString::number(i)});
        data.add("d", {"k", "j"}, details, "k");
        // Both ways of building boxes are run here directly, each against the same expectations,
        // instead of being compared with each other.
        for (const bool onDemand : {false, true}) {
            TLayoutOptions o;
            o.boxesOnDemand = onDemand;
            const TLayoutResult r = LayOutReport(single(page), &data, o);
            ASSERT_TRUE(r.problems.isEmpty()) << r.problems.join('\n').toStdString();
            ASSERT_GE(r.pageCount(), 3);
            int reprinted = 0;
            // Starts at the second page, since the first opens with the master's regular print and
            // would prove nothing about reprinting.
            for (size_t p = 1; p < r.pages.size(); ++p) {
                const QStringList texts = pageTexts(r.pages[p]);
                ASSERT_GE(texts.size(), 2);
                EXPECT_EQ(texts[0], QStringLiteral("表头"));
                // The record of the master whose details this page goes on with.
                const QString next = texts[1];
                // The text right below the page header tells whether a master heads the page or a
                // detail simply goes on.
                if (next.startsWith(QLatin1Char('M'))) ++reprinted;
                if (reprint) EXPECT_TRUE(next.startsWith(QLatin1Char('M'))) << next.toStdString();
            }
            // Unmarked, the count must be zero. That also needs master 2's regular print to fall
            // in the middle of a page, so changing the 70 or the row heights can upset this check.
            EXPECT_EQ(reprinted > 0, reprint);
            QStringList all = allTexts(r);
            all.removeAll(QStringLiteral("表头"));
            // D70 is the last detail of master 1. Together with the count of 100 below, this shows
            // that reprinting the master neither repeats nor swallows a detail.
            EXPECT_EQ(all.count(QStringLiteral("D70")), 1);
            EXPECT_EQ(all.filter(QRegularExpression(QStringLiteral("^D[0-9]+$"))).size(), 100);
            if (reprint) {
                // Every page of master 1's details before 71 carries M1, master 2's pages M2.
                for (const TLayoutPage& pg : r.pages) {
                    const QStringList texts = pageTexts(pg);
                    // Looks for the right record and not just any master: a page with D69 must
                    // carry M1, one with D100 must carry M2.
                    if (texts.contains(QStringLiteral("D69"))) EXPECT_TRUE(texts.contains(QStringLiteral("M1")));
                    if (texts.contains(QStringLiteral("D100"))) EXPECT_TRUE(texts.contains(QStringLiteral("M2")));
                }
            }
        }
    }
}

TEST_F(ReportLayoutTest, BandFilterKeepsDetailRowsOfTheMaster)
{
    // The detail query has no link: every master sees all its rows unless the band filters them.
    TReportPage page = makePage("Page1");
    addRows(page, 2);
    addCell(page, 0, 0, "[m.\"编号\"]");
    addCell(page, 1, 0, "[d.\"名称\"]");
    addBand(page, TBandKind::MasterData, "m", 0, 0, "m");
    // The reference points into the page's band vector, so set the fields before adding another
    // band, which may move the elements.
    TBand& d = addBand(page, TBandKind::DetailData, "d", 1, 1, "d", "m");
    // The first name is the field in the detail's rows, the second the field in the master's
    // current record. They are equal here but are set separately.
    d.filterField = "编号";
    d.filterMasterField = "编号";
    TLiteralSource data;
    // The master's numbers are text while the details' are integers, so the filter must match "1"
    // with 1.
    data.add("m", {"编号"}, {{"1"}, {"2"}});
    data.add("d", {"编号", "名称"}, {{1, "人工"}, {2, "材料"}, {1, "机械"}});
    const TLayoutResult r = layOut(single(page), &data);
    EXPECT_EQ(allTexts(r), QStringList({"1", "人工", "机械", "2", "材料"}));
}

TEST_F(ReportLayoutTest, GrowingRowsTakeTheHeightOfTheirText)
{
    TReportPage page = makePage("Page1", 2, 120);
    // Row 0 may grow and row 1 may not, though both are designed 20 px high and show the same
    // field. Any difference in height comes from the grow flag.
    addRows(page, 1, 20, true);
    addRows(page, 1, 20, false);
    addCell(page, 0, 0, "[t.\"名称\"]").borders = {true, true, true, true, 1};
    addCell(page, 1, 0, "[t.\"名称\"]");
    addBand(page, TBandKind::MasterData, "grow", 0, 0, "t");
    addBand(page, TBandKind::Summary, "fixed", 1, 1);
    // Seventy-two characters in a column of 120 px need several lines.
    const QString longText = QString("公路工程建筑安装费").repeated(8);
    TLiteralSource data;
    data.add("t", {"名称"}, {{longText}, {"短"}});
    const TLayoutResult r = layOut(single(page), &data);
    ASSERT_EQ(r.pageCount(), 1);
    const TLayoutPage& pg = r.pages[0];
    std::vector<const TLayoutBox*> grown;
    for (const TLayoutBox& b : pg.boxes()) grown.push_back(&b);
    // Two records and one summary. The indexes below rely on the boxes coming in the order the
    // bands print.
    ASSERT_EQ(grown.size(), 3u);
    EXPECT_GT(grown[0]->rect.height(), 60);          // several lines
    EXPECT_NEAR(grown[1]->rect.height(), 20, 0.01);  // one line fits the designed height
    EXPECT_NEAR(grown[1]->rect.top(), grown[0]->rect.bottom(), 0.01);
    EXPECT_NEAR(grown[2]->rect.height(), 20, 0.01);  // not a growing row: clipped, never grown
}

// Counting pages skips formatting numbers that surely fit: rows come out as tall as when every
// number is formatted and measured (layOut compares both ways), also for numbers that wrap.
TEST_F(ReportLayoutTest, NumbersOnGrowingRowsGrowThemOnlyWhenTheyWrap)
{
    // The columns are narrow on purpose, so that short amounts fit on one line and long ones do
    // not.
    TReportPage page = makePage("Page1", 2, 60);
    addRows(page, 1, 20, true);
    addCell(page, 0, 0, "[t.\"名称\"]");
    // Finish setting up the cell before the next addCell, which may move the cells and leave this
    // reference dangling.
    TCell& amount = addCell(page, 0, 1, "[t.\"金额\"]");
    amount.numeric = true;
    amount.displayFormat = "#,##0.00";
    amount.hideZero = true;
    addBand(page, TBandKind::MasterData, "t", 0, 0, "t");
    TLiteralSource data;
    // Cases around the shortcut: 12.5 fits, 2153304470.28 becomes "2,153,304,470.28" and wraps,
    // zero is hidden, -9.996 rounds to the longer "-10.00" yet still fits, one number comes as
    // text, and one value is null.
    data.add("t", {"名称", "金额"},
             {{"短", 12.5}, {"短", 2153304470.28}, {"短", 0.0}, {"短", -9.996}, {"短", QStringLiteral("1234567.5")},
              {"短", QVariant()}, {"短", 123456789012.0}});
    const TLayoutResult r = layOut(single(page), &data);
    ASSERT_EQ(r.pageCount(), 1);
    std::vector<double> heights;
    // The name's box is as tall as its row, so the row height can be read from it even where the
    // amount prints nothing.
    for (const TLayoutBox& b : r.pages[0].boxes())
        if (b.text == "短") heights.push_back(b.rect.height());
    ASSERT_EQ(heights.size(), 7u);
    for (size_t i : {0u, 2u, 3u, 5u}) EXPECT_NEAR(heights[i], 20, 0.01) << i;
    // Rows 1, 4 and 6 hold the long amounts. More than 30 px means at least a second line, since
    // the designed height is 20.
    for (size_t i : {1u, 4u, 6u}) EXPECT_GT(heights[i], 30) << i;
}

TEST_F(ReportLayoutTest, CountingPagesOnlyGivesTheFullLayoutsPagesWithoutBoxes)
{
    // The counting pass skips what does not move a band: it must still measure growing rows and
    // follow page breaks, header, footer and details as the full layout does.
    const QString longText = QString("公路工程建筑安装费").repeated(6);
    std::vector<std::vector<QVariant>> masters, details;
    for (int i = 1; i <= 40; ++i) {
        // Every seventh name is long enough to grow its row, and the group number changes at each
        // multiple of ten: 1 to 9 give 0, 10 to 19 give 1, and so on to 40, which gives 4.
        masters.push_back({i, i % 7 == 0 ? longText : QStringLiteral("桥%1").arg(i), i / 10});
        // Masters have no to three details, with texts of 4, 13 and 22 characters. Master 7 gets
        // all three lengths, master 8 none.
        for (int j = 0; j < i % 4; ++j) details.push_back({i, longText.left(4 + 9 * j)});
    }
    struct Case {
        const char* name;
        bool groupBreak;
        double columnWidth;
    };
    // The narrow case makes texts wrap, so page ends depend on measured heights. In the wide case
    // the forced breaks between groups matter as well.
    for (const Case& k : {Case{"narrow, groups on one page", false, 90}, Case{"wide, groups break", true, 300}}) {
        SCOPED_TRACE(k.name);
        TReportPage page = makePage("Page1", 2, k.columnWidth);
        addRows(page, 2);
        // The first two rows are header and footer, so this is 2. The master uses this row, the
        // detail the next, and the fixed row added after them serves the group.
        const int grow = addRows(page, 2, 20, true);
        addRows(page, 1);
        addCell(page, 0, 0, "表头");
        addCell(page, 1, 0, "第[_RM_Page]页", 2);
        addCell(page, grow, 0, "[m.\"名称\"]", 2);
        addCell(page, grow + 1, 1, "[d.\"内容\"]");
        addCell(page, grow + 2, 0, "组[m.\"组\"]");
        addBand(page, TBandKind::PageHeader, "header", 0, 0);
        addBand(page, TBandKind::PageFooter, "footer", 1, 1);
        addBand(page, TBandKind::MasterData, "m", grow, grow, "m");
        addBand(page, TBandKind::DetailData, "d", grow + 1, grow + 1, "d", "m");
        // Added last, so the reference stays good while its two fields are set.
        TBand& g = addBand(page, TBandKind::GroupHeader, "g", grow + 2, grow + 2, {}, "m");
        g.groupField = "组";
        g.pageBreak = k.groupBreak;
        TLiteralSource data;
        data.add("m", {"k", "名称", "组"}, masters);
        data.add("d", {"k", "内容"}, details, "k");
        const TLayoutResult full = layOut(single(page), &data);
        ASSERT_TRUE(full.problems.isEmpty()) << full.problems.join('\n').toStdString();
        // With too few pages a counting error in a single break could go unnoticed.
        ASSERT_GT(full.pageCount(), 2);
        TLayoutOptions o;
        // The same superscript setting as layOut uses, so both passes measure the same texts.
        o.unitSuperscripts = 1;
        o.pagesOnly = true;
        const TLayoutResult counted = LayOutReport(single(page), &data, o);
        EXPECT_EQ(counted.pageCount(), full.pageCount());
        // Asking a counted page for its boxes must give none, rather than build them late.
        for (const TLayoutPage& p : counted.pages) EXPECT_TRUE(p.boxes().empty());
    }
}

TEST_F(ReportLayoutTest, SignatureSubReportShowsItsPageInsideTheCell)
{
    TReportTemplate t;
    TReportPage main = makePage("Page1");
    addRows(main, 1);
    addRows(main, 1, 60);
    addCell(main, 0, 0, "正文");
    // The cell spans both columns and is 60 px high, just the room the two rows of 30 px on the
    // other page need.
    TCell& sub = addCell(main, 1, 0, {}, 2);
    sub.kind = TCellKind::SubReport;
    // The page is found by its name in the template, so this must equal the name given to makePage
    // below.
    sub.subReportPage = "Sub1";
    addBand(main, TBandKind::ReportTitle, "title", 0, 0);
    addBand(main, TBandKind::Summary, "summary", 1, 1);
    TReportPage sig = makePage("Sub1", 2, 300);
    addRows(sig, 2, 30);
    addCell(sig, 0, 0, "编制:");
    addCell(sig, 1, 1, "复核:");
    t.pages = {main, sig};
    // No cell here reads a field, so the layout must manage without a data source.
    const TLayoutResult r = layOut(t, nullptr);
    ASSERT_TRUE(r.problems.isEmpty()) << r.problems.join('\n').toStdString();
    ASSERT_EQ(r.pageCount(), 1);  // the signature page is not printed alone
    const TLayoutBox* a = findBox(r.pages[0], "编制:");
    const TLayoutBox* b = findBox(r.pages[0], "复核:");
    ASSERT_TRUE(a && b);
    // The corner of the cell: the left margin, and the top margin plus the 20 px title row.
    // Positions on the embedded page count from here, so its second column lies 300 px to the
    // right and its second row 30 px down.
    const double left = main.marginLeftMm * kPxPerMm, top = main.marginTopMm * kPxPerMm + 20;
    EXPECT_NEAR(a->rect.left(), left, 0.01);
    EXPECT_NEAR(a->rect.top(), top, 0.01);
    EXPECT_NEAR(b->rect.left(), left + 300, 0.01);
    EXPECT_NEAR(b->rect.top(), top + 30, 0.01);
}

TEST_F(ReportLayoutTest, APageWithoutBandsPrintsOnceAsItStands)
{
    TReportPage page = makePage("封面");
    addRows(page, 2);
    addCell(page, 0, 0, "建设项目");
    addCell(page, 1, 0, "[p.\"名称\"]");
    TLiteralSource data;
    // Without a data band the fields take the first record and the second never prints. The
    // apostrophe must come through unchanged.
    data.add("p", {"名称"}, {{"桥'A"}, {"不显示"}});
    const TLayoutResult r = layOut(single(page), &data);
    ASSERT_EQ(r.pageCount(), 1);
    EXPECT_EQ(pageTexts(r.pages[0]), QStringList({"建设项目", "桥'A"}));
}

TEST_F(ReportLayoutTest, UnknownAliasFieldAndFailingQueryAreReportedByName)
{
    TReportPage page = makePage("Page1");
    addRows(page, 3);
    // One fault of each kind: a missing field of a known alias, an unknown alias, an alias whose
    // query fails, and an unknown variable.
    addCell(page, 0, 0, "[t.\"无此字段\"]");
    addCell(page, 1, 0, "[无此表.\"名称\"]");
    addCell(page, 2, 0, "[坏表.\"x\"]");
    addCell(page, 2, 1, "[未知变量]");
    addBand(page, TBandKind::MasterData, "m", 0, 0, "t");
    addBand(page, TBandKind::Summary, "s", 1, 2);
    TLiteralSource data;
    data.add("t", {"名称"}, {{"a"}});
    // The alias is added although its query fails: hasAlias must say yes, so that the fault comes
    // from open and not from the lookup of the name.
    data.add("坏表", {"x"}, {});
    data.failing << "坏表";
    const TLayoutResult r = layOut(single(page), &data);
    const QString all = r.problems.join('\n');
    EXPECT_TRUE(all.contains("无此字段")) << all.toStdString();
    EXPECT_TRUE(all.contains("无此表"));
    // Both the alias and the source's own error text must reach the user.
    EXPECT_TRUE(all.contains("坏表") && all.contains("no such table"));
    EXPECT_TRUE(all.contains("未知变量"));
    // Faults in single cells do not stop the layout; the page is still made.
    EXPECT_EQ(r.pageCount(), 1);
}

TEST_F(ReportLayoutTest, StructuralFaultsGiveNoPagesButTheirReasons)
{
    TReportPage page = makePage("Page1");
    addRows(page, 1);
    // The parent names a band that does not exist. Such a detail has no place in the band tree, so
    // nothing can be laid out and the problem must name the missing parent.
    addBand(page, TBandKind::DetailData, "d", 0, 0, "t", "无此区域");
    const TLayoutResult r = layOut(single(page), nullptr);
    EXPECT_EQ(r.pageCount(), 0);
    EXPECT_TRUE(r.problems.join('\n').contains("无此区域"));
}

TEST_F(ReportLayoutTest, TextsFollowFormatsSuperscriptsAndUnderlineTags)
{
    TReportPage page = makePage("Page1", 8, 90);
    addRows(page, 1);
    addCell(page, 0, 0, "单位m3");
    addCell(page, 0, 1, "[t.\"单位\"]");
    addCell(page, 0, 2, "m[t.\"二\"]");  // the rule works on each piece: m + "2" stays
    // Set up at once, before the next addCell may move the cells; the same goes for the zero cell
    // below.
    TCell& price = addCell(page, 0, 3, "[t.\"单价\"]");
    price.numeric = true;
    price.displayFormat = "0.00";
    TCell& zero = addCell(page, 0, 4, "[t.\"零\"]");
    zero.numeric = true;
    zero.displayFormat = "0.00";
    zero.hideZero = true;
    // No format here: 1.0 must print as "1", without decimals.
    addCell(page, 0, 5, "[t.\"整\"]");
    addCell(page, 0, 6, "<u>合计</u>元");
    addBand(page, TBandKind::MasterData, "m", 0, 0, "t");
    TLiteralSource data;
    data.add("t", {"单位", "二", "单价", "零", "整"}, {{"m2", "2", 3.14159, 0.0, 1.0}});

    // -1 leaves the choice to the ini, 0 is off and 1 is on. The "N" written in the first round
    // still stands in the last, so mode 1 also shows that the option wins over the ini.
    for (int mode : {-1, 0, 1}) {
        SCOPED_TRACE(mode);
        TLayoutOptions o;
        o.unitSuperscripts = mode;
        if (mode == -1) TPublicVar::WriteNuvexIniFile("sys", "m2m3上标", "N");
        const TLayoutResult r = LayOutReport(single(page), &data, o);
        ASSERT_EQ(r.pageCount(), 1);
        const bool on = mode == 1;
        // Seven cells give six texts, because the hidden zero is empty and pageTexts skips empty
        // boxes.
        EXPECT_EQ(pageTexts(r.pages[0]), QStringList({on ? "单位m³" : "单位m3", on ? "m²" : "m2", "m2", "3.14",
                                                      "1", "合计元"}));
        const TLayoutBox* u = findBox(r.pages[0], "合计元");
        ASSERT_TRUE(u);
        ASSERT_EQ(u->underlines.size(), 1u);
        // The tags are gone from the text, and the underline covers its first two characters.
        EXPECT_EQ(u->underlines[0], std::make_pair(0, 2));
    }
    // The ini is read at each layout: "Y" (anything but "N") switches the rule back on.
    TPublicVar::WriteNuvexIniFile("sys", "m2m3上标", "Y");
    // Default options are used here, so the result depends on the ini value just written.
    const TLayoutResult r = LayOutReport(single(page), &data);
    EXPECT_TRUE(findBox(r.pages[0], "单位m³"));
}

TEST_F(ReportLayoutTest, EachPrintedTemplatePageStartsAPageAndNumbersRunOn)
{
    TReportTemplate t;
    for (const char* name : {"Page1", "Page2"}) {
        TReportPage p = makePage(name);
        // The designed height of 10 px is less than one line of text, so the final height comes
        // from the text alone. The last check needs that.
        addRows(p, 2, 10, true);
        addCell(p, 0, 0, QString::fromUtf8(name) + "/[_RM_Page]");
        addCell(p, 1, 0, "长度\n(m2)");  // an explicit line break grows the row to two lines
        addBand(p, TBandKind::ReportTitle, "t", 0, 1);
        t.pages.push_back(p);
    }
    t.pages[1].orientation = TOrientation::Landscape;
    // Called after the orientation is set: the page must come out 297 mm wide, with the sides of
    // the portrait sheet exchanged.
    SetPaper(t.pages[1], false);
    const TLayoutResult r = layOut(t, nullptr);
    ASSERT_EQ(r.pageCount(), 2);
    EXPECT_EQ(pageTexts(r.pages[0]), QStringList({"Page1/1", "长度\n(m²)"}));
    EXPECT_EQ(pageTexts(r.pages[1]), QStringList({"Page2/2", "长度\n(m²)"}));
    EXPECT_EQ(r.pages[1].orientation, TOrientation::Landscape);
    EXPECT_EQ(r.pages[1].widthMm, 297);
    const TLayoutBox* twoLines = findBox(r.pages[0], "长度\n(m²)");
    ASSERT_TRUE(twoLines);
    const double oneLine = findBox(r.pages[0], "Page1/1")->rect.height();  // one line and the padding
    EXPECT_GT(oneLine, 10);
    // Each box has 2 px of padding that does not double with the lines. If one line gave 18 px,
    // two would give 34: 34 - 2 = 2 * (18 - 2).
    EXPECT_NEAR(twoLines->rect.height() - 2, 2 * (oneLine - 2), 0.5);
}

TEST_F(ReportLayoutTest, PagesBuiltOnDemandOutliveTheirTemplateAndData)
{
    QStringList atOnce;
    // Declared outside the block, so the result lives on after the template and the data source
    // are destroyed.
    TLayoutResult later;
    {
        auto page = std::make_unique<TReportPage>(listPage());
        // Must come before the detail cell is added, because cells.back() is the footer only until
        // then.
        page->cells.back().text = "第[[_RM_Page]+0]页 共@@页";
        addRows(*page, 1);
        addCell(*page, 4, 0, "[d.\"j\"]");
        addBand(*page, TBandKind::DetailData, "d", 4, 4, "d", "master");
        auto data = std::make_unique<TLiteralSource>();
        data->add("t", {"n", "名称"}, numberedRows(70));
        std::vector<std::vector<QVariant>> details;
        for (int i = 1; i <= 70; ++i) details.push_back({qlonglong(i), QStringLiteral("细%1").arg(i)});
        // Linked by the record number, so each of the 70 records has one detail. The source
        // compares keys as text, so the integer types of the two sides need not match.
        data->add("d", {"n", "j"}, details, "n");
        TLayoutOptions o;
        o.totalPagesMark = "@@";
        const TReportTemplate t = single(*page);
        // Kept as plain texts, taken while template and data still exist, to compare with the
        // pages built later.
        atOnce = allTexts(LayOutReport(t, data.get(), o));
        o.boxesOnDemand = true;
        later = LayOutReport(t, data.get(), o);
        // Emptied before being destroyed, so a page that still went back to the source would find
        // its rows gone.
        data->aliases.clear();
        page->cells.clear();
    }
    ASSERT_GE(later.pageCount(), 3);
    // Built last page first, after the template and the data source are gone.
    for (int i = later.pageCount() - 1; i >= 0; --i) later.pages[size_t(i)].boxes();
    EXPECT_EQ(allTexts(later), atOnce);
    // The total also has to be in place on pages whose boxes are built only after the layout has
    // ended.
    EXPECT_TRUE(atOnce.contains(QStringLiteral("第2页 共%1页").arg(later.pageCount())));
    EXPECT_TRUE(atOnce.contains(QStringLiteral("细70")));
}

TEST(ReportTableTest, ValuesReadBackAsTheyWentIn)
{
    // One value for each kind to be told apart: no value, integers of two types, real, text, empty
    // text, null text, bytes with a zero in them, a boolean, and a null that still has a type.
    const std::vector<QVariant> values = {QVariant(), QVariant(qlonglong(-7)), QVariant(2.5), QVariant(QStringLiteral("名称's")),
                                          QVariant(QStringLiteral("")), QVariant(QString()), QVariant(QByteArray("\x01\x00", 2)),
                                          QVariant(true), QVariant(3), QVariant(QMetaType::fromType<double>())};
    QStringList fields;
    for (size_t i = 0; i < values.size(); ++i) fields << QStringLiteral("f%1").arg(i);
    TReportTable t(fields);
    t.addRow(values);
    // Row 1 gives a single value for ten fields; the others must read back as invalid.
    t.addRow({QVariant(1.0)});  // padded
    // The setters work on the row appended last, so row 2 is filled here, and the fields left out
    // stay without a value.
    t.appendRow();
    t.setText(0, QByteArrayView("工程"));
    t.setInteger(1, 42);
    t.setReal(2, 0.1);
    // A row filled out of field order, overwritten and emptied again keeps each value in its
    // field, and the rows around it keep theirs.
    t.appendRow();
    // Field 5 goes from a real to a text and field 2 from 7 to nothing. What remains is 1,
    // nothing, nothing, 3, nothing, "后", as listed in outOfOrder.
    t.setReal(5, 9.5);
    t.setInteger(2, 7);
    t.setText(5, QByteArrayView("后"));
    t.setValue(2, QVariant());
    t.setInteger(0, 1);
    t.setInteger(3, 3);
    t.appendRow();
    t.setInteger(4, 4);
    // The readings below all come after this call, so it must not change any value.
    t.squeeze();
    ASSERT_EQ(t.rowCount(), 5);
    const std::vector<QVariant> outOfOrder = {QVariant(qlonglong(1)), QVariant(), QVariant(), QVariant(qlonglong(3)),
                                              QVariant(), QVariant(QStringLiteral("后"))};
    for (size_t i = 0; i < outOfOrder.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t.value(3, int(i)), outOfOrder[i]);
        EXPECT_EQ(t.value(3, int(i)).isValid(), outOfOrder[i].isValid());
        EXPECT_EQ(t.value(4, int(i)), i == 4 ? QVariant(qlonglong(4)) : QVariant());
    }
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        const QVariant back = t.value(0, int(i));
        // The type is checked separately, because variants of different numeric types can compare
        // equal.
        EXPECT_EQ(back.typeId(), values[i].typeId());
        EXPECT_EQ(back.isNull(), values[i].isNull());
        EXPECT_EQ(back, values[i]);
        // An empty and a null string compare equal, so the difference has to be tested by itself.
        if (values[i].typeId() == QMetaType::QString) EXPECT_EQ(back.toString().isNull(), values[i].toString().isNull());
        EXPECT_FALSE(t.value(1, int(i)).isValid() && i > 0);
    }
    EXPECT_EQ(t.value(1, 0), QVariant(1.0));
    // The field was named "f0": looking it up by name ignores case.
    EXPECT_EQ(t.value(2, QStringLiteral("F0")), QVariant(QStringLiteral("工程")));
    EXPECT_EQ(t.value(2, 1), QVariant(qlonglong(42)));
    EXPECT_EQ(t.value(2, 2), QVariant(0.1));
    // An unknown field name gives an invalid value instead of failing.
    EXPECT_FALSE(t.value(2, QStringLiteral("没有")).isValid());
}

namespace {

// Masters with a detail read for each of their rows, made as they are asked for (a literal
// source scans every row for each master: too slow for the thousands of rows here).
class GeneratedDetails : public TReportDataSource {
public:
    // Set both before laying out. Each reading makes its rows anew from these numbers, so two
    // layouts of one source see equal data.
    int masters = 0, perMaster = 0;
    bool hasAlias(const QString& alias) const override { return alias == "m" || alias == "d"; }
    TQueryResult open(const QString& alias, const TReportTable* master, int masterRow) override
    {
        static const QStringList names = {"人工", "柴油", "水泥", "中(粗)砂", "碎石(4cm)", "钢筋 's"};
        TQueryResult r;
        r.ok = true;
        if (alias == "m") {
            r.table = TReportTable({"k", "名称"});
            for (int i = 1; i <= masters; ++i)
                // Every seventh name wraps in its growing row.
                r.table.addRow({qlonglong(i), i % 7 ? QStringLiteral("清单%1").arg(i)
                                                     : QStringLiteral("路基挖方清单第%1段，含运输与弃方").arg(i)});
            return r;
        }
        r.table = TReportTable({"k", "j", "名称", "数量", "备注"});
        // The master's first field is its number k; without a master it counts as 0.
        const qlonglong k = master ? master->value(masterRow, 0).toLongLong() : 0;
        // The values follow from k and j alone. For k=1, j=1 the name is number 2 of the list,
        // "水泥", and the amount is (31+1)/8 = 4. Eighths are exact in binary, and only every third
        // row has a remark.
        for (int j = 1; j <= perMaster; ++j)
            r.table.addRow({k, qlonglong(j), names[(k + j) % names.size()], (k * 31 + j) / 8.0,
                            j % 3 ? QVariant() : QVariant(QStringLiteral("备注%1").arg(k))});
        return r;
    }
};

}  // namespace

// A long report laid out with boxes on demand keeps its data read in a few large tables and the
// rows current for each band as changes: a page built first far from the start, or built again
// after its boxes were let go, is the page the layout at once makes, in any order.
TEST_F(ReportLayoutTest, PagesBuiltOnDemandInAnyOrderAreThoseLaidOutAtOnce)
{
    TReportPage page = makePage("Page1", 3, 200);
    addRows(page, 1);
    addRows(page, 1, 20, true);
    addRows(page, 2);
    addCell(page, 0, 0, "编号");
    addCell(page, 0, 1, "名称", 2);
    addCell(page, 1, 0, "[m.\"k\"]");
    addCell(page, 1, 1, "[m.\"名称\"]");
    addCell(page, 2, 0, "[d.\"j\"] [d.\"名称\"]");
    addCell(page, 2, 1, "[d.\"数量\"]").numeric = true;
    addCell(page, 2, 2, "[d.\"备注\"]");
    addCell(page, 3, 0, "第[[_RM_Page]+0]页 共@@页", 3);
    addBand(page, TBandKind::PageHeader, "header", 0, 0);
    // Reprinting makes a page depend on a master record read long before it, which a page built
    // out of order must still find.
    addBand(page, TBandKind::MasterData, "m", 1, 1, "m").reprint = true;
    addBand(page, TBandKind::DetailData, "d", 2, 2, "d", "m");
    addBand(page, TBandKind::PageFooter, "footer", 3, 3);
    GeneratedDetails data;
    // More detail rows than one of the tables they are kept in holds.
    data.masters = 500;
    data.perMaster = 21;
    TLayoutOptions o;
    o.totalPagesMark = "@@";
    o.unitSuperscripts = 1;
    const TReportTemplate t = single(page);
    const TLayoutResult atOnce = LayOutReport(t, &data, o);
    o.boxesOnDemand = true;
    const TLayoutResult onDemand = LayOutReport(t, &data, o);
    ASSERT_TRUE(atOnce.problems.isEmpty()) << atOnce.problems.join('\n').toStdString();
    EXPECT_EQ(onDemand.problems, atOnce.problems);
    const int n = atOnce.pageCount();
    // Enough pages for the places picked below to be different and far apart.
    ASSERT_GE(n, 100);
    ASSERT_EQ(onDemand.pageCount(), n);
    // Middle, end, start, one step back, then others. No page may occur twice, because the loop
    // expects each to be without boxes when its turn comes.
    const std::vector<int> order = {n / 2, n - 1, 0, n / 2 - 1, n / 3, 1, n - 2};
    auto check = [&](int i) {
        QString why;
        EXPECT_TRUE(samePage(atOnce.pages[size_t(i)], onDemand.pages[size_t(i)], &why))
            << "page " << i << ": " << why.toStdString();
    };
    for (const int i : order) {
        SCOPED_TRACE(i);
        // The layout itself must not have built the page; the comparison in check does so by
        // asking for its boxes.
        EXPECT_FALSE(onDemand.pages[size_t(i)].holdsBoxes());
        check(i);
    }
    // Let go and built again, in reverse this time.
    for (const int i : order) onDemand.pages[size_t(i)].releaseBoxes();
    // Goes through the whole report, so released pages are built a second time and the rest a
    // first time, next to each other in falling order.
    for (int i = n - 1; i >= 0; --i) check(i);
    // Both places take n: the last page's number equals the total that replaced the mark.
    EXPECT_TRUE(pageTexts(onDemand.pages[size_t(n - 1)]).contains(QStringLiteral("第%1页 共%1页").arg(n)));
}

// Tables put together from others read back row for row as those did, whatever the kinds of
// their values, and take rows filled in place after them.
TEST(ReportTableTest, RowsAppendedFromOtherTablesReadBackAsThere)
{
    const QStringList fields = {"a", "b", "c", "d"};
    TReportTable first(fields), second(fields);
    // The two parts share texts across rows and fields and hold nulls, bytes, a boolean, an empty
    // and a null string, so joining them must keep both the values and their types.
    first.addRow({qlonglong(1), QStringLiteral("人工"), 2.5, QVariant()});
    first.addRow({QVariant(), QStringLiteral(""), QVariant(QByteArray("\x01\x02", 2)), QStringLiteral("人工")});
    second.addRow({qlonglong(2), QStringLiteral("柴油"), QVariant(), QStringLiteral("人工")});
    second.addRow({QVariant(true), QString(), -0.0, QStringLiteral("柴油")});
    TReportTable empty(fields);
    TReportTable all(fields);
    // A row of its own first, whose text later rows share.
    all.addRow({qlonglong(0), QStringLiteral("柴油"), QVariant(), QVariant()});
    // A placeholder for the row added above, so that the index in this list equals the row number
    // in the joined table. The comparison loop starts at 1 and never follows the null pointer.
    std::vector<std::pair<const TReportTable*, int>> expected = {{nullptr, 0}};
    // The empty table in the middle must add no row and must not disturb the numbering of those
    // after it.
    for (const TReportTable* part : {&first, &empty, &second}) {
        all.appendRows(*part);
        for (int r = 0; r < part->rowCount(); ++r) expected.push_back({part, r});
    }
    // Filled out of field order, after rows that were taken over as a block.
    all.appendRow();
    all.setText(2, QByteArrayView("后"));
    all.setInteger(0, 9);
    all.squeeze();
    // The copy is read alongside the original to show that it holds the same rows.
    const TReportTable copy = all;
    // Five entries, the placeholder included, plus the row filled in place: six.
    ASSERT_EQ(all.rowCount(), int(expected.size()) + 1);
    for (const TReportTable* t : {static_cast<const TReportTable*>(&all), &copy}) {
        EXPECT_EQ(t->value(0, 1), QVariant(QStringLiteral("柴油")));
        for (size_t r = 1; r < expected.size(); ++r)
            for (int f = 0; f < fields.size(); ++f) {
                SCOPED_TRACE(QStringLiteral("row %1 field %2").arg(r).arg(f).toStdString());
                const QVariant want = expected[r].first->value(expected[r].second, f);
                const QVariant got = t->value(int(r), f);
                EXPECT_EQ(got, want);
                EXPECT_EQ(got.typeId(), want.typeId());
                EXPECT_EQ(got.isNull(), want.isNull());
            }
        const int last = t->rowCount() - 1;
        EXPECT_EQ(t->value(last, 0), QVariant(qlonglong(9)));
        // Never set in the last row, so it must not pick up a value from the rows before.
        EXPECT_FALSE(t->value(last, 1).isValid());
        EXPECT_EQ(t->value(last, 2), QVariant(QStringLiteral("后")));
    }
}

// Rows of many fields (an odd number, so a row's kinds end in half a byte), with nulls between
// the values in varying patterns, read each value back from its own field.
TEST(ReportTableTest, WideRowsWithNullsBetweenReadBackFieldByField)
{
    QStringList fields;
    for (int i = 0; i < 37; ++i) fields << QStringLiteral("f%1").arg(i);
    // Computes the value expected at a place, so nothing need be stored. Row 0 begins with null,
    // 0.25 and "值0/2", and row 1 has the integer 102 in field 2.
    auto valueOf = [](int r, int f) -> QVariant {
        // The gaps shift from row to row, so nulls fall beside values of different kinds.
        if ((r * 7 + f * 3) % 5 == 0) return {};
        switch ((r + f) % 3) {
        case 0: return qlonglong(r * 100 + f);
        case 1: return double(r) + f / 4.0;
        default: return QStringLiteral("值%1/%2").arg(r).arg(f);
        }
    };
    TReportTable t(fields);
    for (int r = 0; r < 9; ++r) {
        std::vector<QVariant> row;
        for (int f = 0; f < fields.size(); ++f) row.push_back(valueOf(r, f));
        t.addRow(row);
    }
    TReportTable joined(fields);
    // Appended twice: rows 9 to 17 repeat rows 0 to 8, which is why the row is taken modulo 9
    // below. The second copy starts behind rows already there.
    joined.appendRows(t);
    joined.appendRows(t);
    for (int r = 0; r < 18; ++r)
        for (int f = 0; f < fields.size(); ++f) {
            SCOPED_TRACE(QStringLiteral("row %1 field %2").arg(r).arg(f).toStdString());
            // The source table has nine rows; beyond that only the joined table can be read.
            if (r < 9) EXPECT_EQ(t.value(r, f), valueOf(r, f));
            EXPECT_EQ(joined.value(r, f), valueOf(r % 9, f));
            EXPECT_EQ(joined.value(r, f).isValid(), valueOf(r % 9, f).isValid());
        }
}
