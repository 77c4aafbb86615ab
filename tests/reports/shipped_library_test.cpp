// The shipped report library: every template loads, prepares against a tender project and lays
// out with every alias and field resolved; the preview's chain of steps on real templates.

#include "app_paths.h"
#include "report_data_module.h"
#include "report_job.h"
#include "report_prepare.h"
#include "report_run.h"
#include "report_settings.h"
#include "report_text.h"
#include "report_textlayout_p.h"
#include "report_tree.h"
#include "tender_fixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

class ShippedLibraryTest : public TenderTest {
protected:
    void SetUp() override
    {
        TenderTest::SetUp();
        // A data folder of the test's own: the library as built, the signature templates from
        // their sources (other tests write files of those names into the shared built folder).
        QFile::remove(AppPaths::sysdata());
        QDir().mkpath(AppPaths::sysdata(QStringLiteral("报表")));
        QDir().mkpath(AppPaths::sysdata(QStringLiteral("其他")));
        ASSERT_TRUE(QFile::copy(testDataFolder() + QStringLiteral("/报表/概预算表格.NGR"),
                                Treport::SysLibraryPath()));
        const QString source =
            QDir::cleanPath(QStringLiteral(TARVO_FIXTURES_DIR) + QStringLiteral("/../../data/sysdata/其他")) + QLatin1Char('/');
        for (const QString& name : {QStringLiteral("空白签字.rmf"), QStringLiteral("空白签字横向.rmf"), QStringLiteral("null.rmf")})
            ASSERT_TRUE(QFile::copy(source + name, AppPaths::sysdata(QStringLiteral("其他/") + name)));
        ctx.conn = &conn;
        ctx.data = &data;
        ctx.visit = &visit;
        lib = db::Connection::open(Treport::SysLibraryPath(), db::OpenMode::ReadOnly);
    }
    QByteArray templ(const QString& name)
    {
        return lib.scalar(QStringLiteral("select f.报表 from REPORT_FILE f inner join REPORT_DIR d on d.ID=f.ID where "
                                         "d.报表名称=?"),
                          {name})
            .toByteArray();
    }
    TDataBase data;
    TReportVisit visit;
    TPrepareContext ctx;
    db::Connection lib;
};

TEST_F(ShippedLibraryTest, EveryTemplatePreparesWithEveryFieldResolved)
{
    db::DataSet ds = lib.query(QStringLiteral("select d.报表名称,f.报表 from REPORT_DIR d inner join REPORT_FILE f on f.ID=d.ID"));
    ASSERT_GE(ds.rowCount(), 9);
    EXPECT_EQ(lib.scalar(QStringLiteral("select count(*) from REPORT_DIR where CAT='报表' and ID not in (select ID from "
                                        "REPORT_FILE)")).toInt(), 0);
    for (int r = 0; r < ds.rowCount(); ++r) {
        const QString name = ds.text(r, QStringLiteral("报表名称"));
        const TReportRunResult res = TReportRun::Run(ds.value(r, 1).toByteArray(), ctx, QStringLiteral("第*页 共&页"), 1);
        ASSERT_TRUE(res.ok()) << name.toStdString() << ": " << res.error.toStdString();
        EXPECT_TRUE(res.problems.isEmpty()) << name.toStdString() << ": " << res.problems.join(QLatin1Char('\n')).toStdString();
        EXPECT_GE(res.layout->pageCount(), 1) << name.toStdString();
        // Every number laid out shows whole, on one line of its box.
        static const QRegularExpression number(QStringLiteral("^-?[0-9,]*\\.?[0-9]+%?$"));
        for (const rpt::TLayoutPage& page : res.layout->pages) {
            for (const rpt::TLayoutBox& b : page.boxes()) {
                if (!number.match(b.text.trimmed()).hasMatch())
                    continue;
                QTextLayout layout;
                const double need = rpt::SetUpTextLayout(layout, b.text, b.style->font, b.rect.width() - 2 * rpt::kTextPadX,
                                                         b.style->wordWrap) +
                                    2 * rpt::kTextPadY;
                EXPECT_EQ(layout.lineCount(), 1) << name.toStdString() << ": " << b.text.toStdString();
                EXPECT_LE(need, b.rect.height() + 0.5) << name.toStdString() << ": " << b.text.toStdString();
            }
        }
    }
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
}

// The height a cell's text needs at the cell's width, and the height its rows give it (none
// when one of them grows with its text).
struct CellFit {
    double need = 0, have = 0;
    int lines = 0;
    bool grows = false;
};
CellFit fitOf(const rpt::TReportPage& p, const rpt::TCell& c, const QString& text)
{
    CellFit f;
    double width = 0;
    for (int i = c.col; i < c.col + c.colSpan; ++i)
        width += p.columnWidths[size_t(i)];
    for (int r = c.row; r < c.row + c.rowSpan; ++r) {
        f.have += p.rows[size_t(r)].height;
        f.grows = f.grows || p.rows[size_t(r)].grow;
    }
    QTextLayout layout;
    f.need = rpt::SetUpTextLayout(layout, text, c.font, width - 2 * rpt::kTextPadX, c.wordWrap) + 2 * rpt::kTextPadY;
    f.lines = layout.lineCount();
    return f;
}

// Every template fitted to A4 as a project's reports are: a page number of a long report, in the
// usual wording, fits on one line of its cell, and the texts of the title and header bands fit
// their rows.
TEST_F(ShippedLibraryTest, PageNumbersAndHeadersFitTheirCells)
{
    db::DataSet ds = lib.query(QStringLiteral("select d.报表名称,f.报表 from REPORT_DIR d inner join REPORT_FILE f on f.ID=d.ID"));
    int pageCells = 0, headerCells = 0;
    for (int r = 0; r < ds.rowCount(); ++r) {
        const std::string name = ds.text(r, QStringLiteral("报表名称")).toStdString();
        rpt::TLoadResult loaded = rpt::LoadTemplate(ds.value(r, 1).toByteArray());
        ASSERT_TRUE(loaded.ok()) << name;
        SetPagewidth(loaded.report, TReportSettings(), false);
        for (const rpt::TReportPage& p : loaded.report.pages) {
            std::vector<bool> header(p.rows.size(), false);
            for (const rpt::TBand& b : p.bands)
                if (b.kind == rpt::TBandKind::PageHeader || b.kind == rpt::TBandKind::DataHeader ||
                    b.kind == rpt::TBandKind::GroupHeader)
                    for (int i = b.firstRow; i <= b.lastRow; ++i)
                        header[size_t(i)] = true;
            for (const rpt::TCell& c : p.cells) {
                if (c.kind != rpt::TCellKind::Memo)
                    continue;
                if (c.text.contains(QStringLiteral("{页码}"))) {
                    ++pageCells;
                    QString text = c.text;
                    text.replace(QStringLiteral("{页码}"), QStringLiteral("第88888页 共88888页"));
                    EXPECT_EQ(fitOf(p, c, text).lines, 1) << name << " " << p.name.toStdString();
                    continue;
                }
                const std::vector<rpt::TMemoPart> parts = rpt::ParseMemo(c.text);
                const bool literal = std::all_of(parts.begin(), parts.end(),
                                                 [](const rpt::TMemoPart& m) { return m.kind == rpt::TMemoPart::Literal; });
                if (!literal || c.text.isEmpty() || !header[size_t(c.row)])
                    continue;
                ++headerCells;
                const CellFit f = fitOf(p, c, rpt::StripUnderlineTags(c.text).text);
                if (!f.grows)
                    EXPECT_LE(f.need, f.have + 0.5) << name << " " << p.name.toStdString() << " " << c.text.toStdString();
            }
        }
    }
    EXPECT_GE(pageCells, 30);
    EXPECT_GE(headerCells, 200);
}

TEST_F(ShippedLibraryTest, BillOfQuantitiesPutsEachChapterOnItsOwnNumberedPage)
{
    const TReportRunResult res = TReportRun::Run(templ(QStringLiteral("工程量清单")), ctx, QStringLiteral("第*页 共&页"), 1);
    ASSERT_TRUE(res.ok()) << res.error.toStdString();
    ASSERT_EQ(res.layout->pageCount(), 3);
    QStringList texts;
    for (const rpt::TLayoutBox& b : res.layout->pages[1].boxes())
        texts << b.text;
    EXPECT_TRUE(texts.contains(QStringLiteral("第2页 共3页"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("挖方")));
    EXPECT_FALSE(texts.contains(QStringLiteral("便道")));
    // The signature rows close the report.
    QStringList last;
    for (const rpt::TLayoutBox& b : res.layout->pages[2].boxes())
        last << b.text;
    EXPECT_TRUE(last.contains(QStringLiteral("编制："))) << last.join(QLatin1Char('|')).toStdString();
}

// The data module, counting the data sets read: a report laid out twice reads them twice.
class CountingData : public TDataBase {
public:
    rpt::TQueryResult open(const QString& alias, const rpt::TReportTable* master, int masterRow) override
    {
        ++opens;
        return TDataBase::open(alias, master, masterRow);
    }
    int opens = 0;
};

// Print and export lay a report out once, as the preview does, and give the preview's pages: the
// same boxes with the same texts, page numbers and totals included.
TEST_F(ShippedLibraryTest, OutputJobLaysEachReportOutOnceIntoThePreviewsPages)
{
    CountingData counting;
    ctx.data = &counting;
    const QString PageNo = QStringLiteral("第*页 共&页");
    for (const QString& name : {QStringLiteral("工程量清单"), QStringLiteral("投标报价汇总表"), QStringLiteral("表03 建筑安装工程费计算表")}) {
        SCOPED_TRACE(name.toStdString());
        const QString id = lib.scalar(QStringLiteral("select ID from REPORT_DIR where 报表名称=?"), {name}).toString();
        ASSERT_FALSE(id.isEmpty());
        ASSERT_TRUE(TReportRun::Run(templ(name), ctx, PageNo, 1).ok());  // builds the report's tables
        counting.opens = 0;
        const TReportRunResult preview = TReportRun::Run(templ(name), ctx, PageNo, 1);
        ASSERT_TRUE(preview.ok());
        const int previewOpens = counting.opens;
        counting.opens = 0;
        auto read = [&](const QString&, QByteArray* blob) {
            *blob = templ(name);
            return true;
        };
        const TOutputJob job = TReportJob::Build({TJobEntry{id, name, 0}}, 0, read, ctx, TJobSettings{PageNo, 1, false});
        ASSERT_EQ(job.reports.size(), 1u);
        EXPECT_GT(previewOpens, 0);
        EXPECT_EQ(counting.opens, previewOpens);
        const rpt::TLayoutResult& out = *job.reports.front().layout;
        ASSERT_EQ(out.pageCount(), preview.layout->pageCount());
        for (int p = 0; p < out.pageCount(); ++p) {
            const std::vector<rpt::TLayoutBox>& a = out.pages[size_t(p)].boxes();
            const std::vector<rpt::TLayoutBox>& b = preview.layout->pages[size_t(p)].boxes();
            ASSERT_EQ(a.size(), b.size()) << "page " << p + 1;
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].text, b[i].text) << "page " << p + 1;
                EXPECT_EQ(a[i].rect, b[i].rect) << a[i].text.toStdString();
            }
        }
        const QString last = QStringLiteral("共%1页").arg(out.pageCount());
        bool numbered = false;
        for (const rpt::TLayoutBox& box : out.pages.back().boxes())
            numbered = numbered || box.text.endsWith(last);
        EXPECT_TRUE(numbered);
    }
}

// Amounts, quantities and rates print in the places the project sets for them, whatever the
// template was drawn with; a setting that is missing or unusable keeps a new project's places.
TEST_F(ShippedLibraryTest, NumbersPrintInTheProjectsPlaces)
{
    struct Case {
        QString value;  // LEN_QD_金额 as stored
        QString format;
    };
    const std::vector<Case> cases = {{"0", "0"}, {"2", "0.00"}, {"3", "0.000"}, {"NULL", "0.00"}, {"-1", "0.00"}, {"99", "0.00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        conn.exec(QStringLiteral("update 费率参数设定值 set LEN_QD_金额=") + c.value);
        rpt::TLoadResult loaded = rpt::LoadTemplate(templ(QStringLiteral("工程量清单")));
        ASSERT_TRUE(loaded.ok());
        TReportPrepare::ApplyProjectPlaces(loaded.report, conn, QStringLiteral("1"));
        int amounts = 0;
        for (const rpt::TReportPage& p : loaded.report.pages)
            for (const rpt::TCell& cell : p.cells) {
                if (cell.text.contains(QStringLiteral("\"数量\"")))
                    EXPECT_EQ(cell.displayFormat, QStringLiteral("0.000"));  // LEN_QD_数量 of a new project
                if (!cell.text.contains(QStringLiteral("\"合价\"")))
                    continue;
                ++amounts;
                EXPECT_EQ(cell.displayFormat, c.format);
            }
        EXPECT_EQ(amounts, 2);
    }
    // Printed: 挖方 costs 400 and shows its cents, so the column adds up to the chapter's total.
    conn.exec(QStringLiteral("update 费率参数设定值 set LEN_QD_金额=2"));
    const TReportRunResult res = TReportRun::Run(templ(QStringLiteral("工程量清单")), ctx, QStringLiteral("第*页 共&页"), 1);
    ASSERT_TRUE(res.ok()) << res.error.toStdString();
    QStringList texts;
    for (const rpt::TLayoutPage& page : res.layout->pages)
        for (const rpt::TLayoutBox& b : page.boxes())
            texts << b.text;
    EXPECT_TRUE(texts.contains(QStringLiteral("400.00"))) << texts.join(QLatin1Char('|')).toStdString();

    // A resource price prints the places it is computed with: those of LEN_GLJ_预算价, more up
    // to six when it has them (a built-up material's 344.738), so price x quantity gives the amount.
    rpt::TReportTemplate prices;
    prices.pages.emplace_back();
    rpt::TCell price;
    price.numeric = true;
    price.displayFormat = QStringLiteral("LEN_GLJ_预算价");
    prices.pages[0].cells.push_back(price);
    for (const auto& [places, format] : std::vector<std::pair<int, QString>>{{2, "0.00####"}, {0, "0.######"}, {8, "0.00000000"}}) {
        conn.exec(QStringLiteral("update 费率参数设定值 set LEN_GLJ_预算价=%1").arg(places));
        rpt::TReportTemplate t = prices;
        TReportPrepare::ApplyProjectPlaces(t, conn, QStringLiteral("1"));
        EXPECT_EQ(t.pages[0].cells[0].displayFormat, format);
    }
    EXPECT_EQ(rpt::FormatValue(344.738, QStringLiteral("0.00####"), true), QStringLiteral("344.738"));
    EXPECT_EQ(rpt::FormatValue(320.0, QStringLiteral("0.00####"), true), QStringLiteral("320.00"));
    EXPECT_EQ(rpt::FormatValue(320.0, QStringLiteral("0.######"), true), QStringLiteral("320"));
}

TEST_F(ShippedLibraryTest, TemplatesInAnotherFormatOrEmptyAreRefusedWithTheReason)
{
    TReportRunResult res = TReportRun::Run(QByteArray("RMF\x01\x02 binary"), ctx, QString(), 1);
    EXPECT_FALSE(res.ok());
    EXPECT_FALSE(res.error.isEmpty());
    res = TReportRun::Run(QByteArray(), ctx, QString(), 1);
    EXPECT_FALSE(res.ok());
    EXPECT_FALSE(res.error.isEmpty());
}

TEST_F(ShippedLibraryTest, AFailingBuilderGivesNoPagesAndSaysWhy)
{
    conn.exec(QStringLiteral("alter table 项目清单表 rename to 项目清单表_x"));
    const TReportRunResult res = TReportRun::Run(templ(QStringLiteral("投标报价汇总表")), ctx, QString(), 1);
    EXPECT_FALSE(res.ok());
    EXPECT_TRUE(res.error.contains(QStringLiteral("项目清单表"))) << res.error.toStdString();
}

}  // namespace
