// The shipped report library: every template loads, prepares against a tender project and lays
// out with every alias and field resolved; the preview's chain of steps on real templates.

#include "app_paths.h"
#include "report_data_module.h"
#include "report_run.h"
#include "report_textlayout_p.h"
#include "report_tree.h"
#include "tender_fixture.h"

#include <QDir>
#include <QFile>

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
        ASSERT_TRUE(QFile::copy(QStringLiteral(TARVO_SYSDATA_DIR) + QStringLiteral("/报表/概预算表格.NGR"),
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
    }
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
}

// A long table runs to thousands of pages: the page number, in the usual wording, still fits on
// one line of its cell.
TEST_F(ShippedLibraryTest, PageNumbersOfLongReportsFitTheirCells)
{
    db::DataSet ds = lib.query(QStringLiteral("select d.报表名称,f.报表 from REPORT_DIR d inner join REPORT_FILE f on f.ID=d.ID"));
    int cells = 0;
    for (int r = 0; r < ds.rowCount(); ++r) {
        const rpt::TLoadResult loaded = rpt::LoadTemplate(ds.value(r, 1).toByteArray());
        ASSERT_TRUE(loaded.ok());
        for (const rpt::TReportPage& p : loaded.report.pages) {
            for (const rpt::TCell& c : p.cells) {
                if (!c.text.contains(QStringLiteral("{页码}")))
                    continue;
                ++cells;
                double width = 0;
                for (int i = c.col; i < c.col + c.colSpan; ++i)
                    width += p.columnWidths[size_t(i)];
                QString text = c.text;
                text.replace(QStringLiteral("{页码}"), QStringLiteral("第88888页 共88888页"));
                QTextLayout layout;
                rpt::SetUpTextLayout(layout, text, c.font, width - 2 * rpt::kTextPadX, true);
                EXPECT_EQ(layout.lineCount(), 1) << ds.text(r, QStringLiteral("报表名称")).toStdString() << " " << p.name.toStdString();
            }
        }
    }
    EXPECT_GE(cells, 30);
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
