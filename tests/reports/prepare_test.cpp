// The report data module, the preparation of templates (dispatch, signature rows, fitting, page
// numbers) and the page settings, on the small tender project.

#include "app_paths.h"
#include "create_stardand_report.h"
#include "engine_fixture.h"
#include "report_data_module.h"
#include "report_prepare.h"
#include "report_run.h"
#include "report_settings.h"
#include "tender_fixture.h"

#include <QDir>
#include <QFile>
#include <QSet>

using namespace rpt_test;

namespace {

// A template whose first page names the given texts, one cell each.
TReportTemplate cellsTemplate(const QStringList& texts)
{
    TReportPage p = makePage(QStringLiteral("Page1"), 1);
    addRows(p, int(texts.size()));
    for (int i = 0; i < texts.size(); ++i)
        addCell(p, i, 0, texts[i]);
    addBand(p, TBandKind::ReportTitle, QStringLiteral("t"), 0, int(texts.size()) - 1);
    return single(p);
}

QString field(const QString& alias, const QString& f) { return TReportPrepare::Trigger(alias) + f + QStringLiteral("\"]"); }

class PrepareTest : public TenderTest {
protected:
    void SetUp() override
    {
        TenderTest::SetUp();
        ctx.conn = &conn;
        ctx.data = &data;
        ctx.visit = &visit;
        ctx.xmlx = QStringLiteral("2009清单范本");
    }
    void TearDown() override
    {
        // Put the real builders back: the table is program-wide.
        for (auto it = restore.crbegin(); it != restore.crend(); ++it)
            TReportPrepare::SetBuilder(it->first, it->second);
        TenderTest::TearDown();
    }
    // Counts the runs of a row in place of its builder.
    int* count(const QString& flag)
    {
        auto n = std::make_shared<int>(0);
        counters.push_back(n);
        for (const TDispatchRow& r : TReportPrepare::DispatchTable())
            if (r.flag == flag)
                restore.emplace_back(flag, r.builder);
        TReportPrepare::SetBuilder(flag, [n](db::Connection&, const QString&) { ++*n; });
        return n.get();
    }
    TDataBase data;
    TReportVisit visit;
    TPrepareContext ctx;
    std::vector<std::pair<QString, TReportBuilder>> restore;
    std::vector<std::shared_ptr<int>> counters;
};

TEST_F(PrepareTest, DataModuleHoldsTheTablesAndPairsByName)
{
    EXPECT_EQ(TDataBase::Queries().size(), 48u);
    EXPECT_EQ(TDataBase::DataSources().size(), 11u);
    QSet<QString> aliases, queries;
    for (const TReportQueryDef& d : TDataBase::Queries()) {
        aliases.insert(d.alias);
        queries.insert(d.query.toUpper());
        // Every data set finds its own query by the pairing rule.
        ASSERT_EQ(TDataBase::FindDataset(d.dataset), &d) << d.dataset.toStdString();
        if (!d.master.isEmpty()) {
            EXPECT_FALSE(TDataBase::MasterAlias(d.alias).isEmpty()) << d.alias.toStdString();
        }
    }
    EXPECT_EQ(aliases.size(), 48);
    EXPECT_EQ(queries.size(), 48);
    EXPECT_EQ(TDataBase::FindDataset(QStringLiteral("Rb_4_2d"))->query, QStringLiteral("Ab_4_2D"));
    EXPECT_EQ(TDataBase::MasterAlias(QStringLiteral("标表2_工程量清单表D1")), QStringLiteral("标表2_工程量清单表D"));
    EXPECT_EQ(TDataBase::MasterAlias(QStringLiteral("标表3_计日工表D")), QString());
}

TEST_F(PrepareTest, EveryQueryPreparesOnAProjectAndDetailsFollowTheirMaster)
{
    EXPECT_TRUE(data.OpenDataAllData(conn).isEmpty());
    EXPECT_TRUE(messages().shown.empty());
    TcreateStardandReport::Create公共_分组与清单(conn);
    TcreateStardandReport::Create标表2_工程量清单表M(conn);
    const TQueryResult m = data.open(QStringLiteral("标表2_工程量清单表M"), nullptr, -1);
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    ASSERT_EQ(m.table.rowCount(), 3);
    const TQueryResult d = data.open(QStringLiteral("标表2_工程量清单表D"), &m.table, 1);  // chapter 7
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.table.rowCount(), 1);
    EXPECT_EQ(d.table.value(0, QStringLiteral("子目名称")).toString(), QStringLiteral("挖方"));
    const TQueryResult q = data.open(QStringLiteral("标表2_工程量清单表D1"), &d.table, 0);
    ASSERT_TRUE(q.ok);
    EXPECT_EQ(q.table.rowCount(), 2);
    EXPECT_FALSE(data.open(QStringLiteral("没有这个"), nullptr, -1).ok);
}

TEST_F(PrepareTest, LimitedFieldsAreLeftEmptyButTheDetailParametersStay)
{
    ASSERT_TRUE(data.OpenDataAllData(conn).isEmpty());
    TcreateStardandReport::Create公共_分组与清单(conn);
    TcreateStardandReport::Create标表2_工程量清单表M(conn);
    const QString master = QStringLiteral("标表2_工程量清单表M"), detail = QStringLiteral("标表2_工程量清单表D");
    const TQueryResult full = data.open(master, nullptr, -1);
    ASSERT_TRUE(full.ok);
    ASSERT_EQ(full.table.rowCount(), 3);
    // A field the template reads, and one it does not, both with a value in chapter 7's row.
    QString kept, dropped;
    for (const QString& f : full.table.fieldNames()) {
        if (f.compare(QStringLiteral("ITEM_CODE"), Qt::CaseInsensitive) == 0 || full.table.value(1, f).isNull()) continue;
        (kept.isEmpty() ? kept : dropped) = f;
    }
    ASSERT_FALSE(dropped.isEmpty());
    data.limitFields(master, {kept.toLower()});
    const TQueryResult m = data.open(master, nullptr, -1);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.table.fieldNames(), full.table.fieldNames());
    EXPECT_EQ(m.table.value(1, kept), full.table.value(1, kept));
    EXPECT_FALSE(m.table.value(1, dropped).isValid());
    EXPECT_EQ(m.table.value(1, QStringLiteral("ITEM_CODE")), full.table.value(1, QStringLiteral("ITEM_CODE")));
    const TQueryResult d = data.open(detail, &m.table, 1);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.table.rowCount(), 1);
    data.limitFields(master, {});
    EXPECT_EQ(data.open(master, nullptr, -1).table.value(1, dropped), full.table.value(1, dropped));
}

TEST_F(PrepareTest, AFailingQueryIsReportedAndTheOthersStillBind)
{
    conn.exec(QStringLiteral("drop table 标表3_计日工表M"));
    const QStringList failures = data.OpenDataAllData(conn);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("标表3_计日工表M")));
    EXPECT_TRUE(messages().contains(QStringLiteral("标表3_计日工表M")));
    EXPECT_FALSE(data.open(QStringLiteral("标表3_计日工表M"), nullptr, -1).ok);
    EXPECT_TRUE(data.open(QStringLiteral("标表3_计日工表D"), nullptr, -1).ok);
}

TEST_F(PrepareTest, ARowBuildsOncePerVisitWhateverTheNumberOfCellsOrTemplates)
{
    int* built = count(QStringLiteral("AF_1"));
    const QString f = field(QStringLiteral("原始数据表"), QStringLiteral("编号"));
    TReportTemplate t = cellsTemplate({f, f, f});
    TReportPrepare::OPenReportData(t, ctx);
    EXPECT_EQ(*built, 1);
    EXPECT_FALSE(visit.AllDataIscolse);
    TReportTemplate t2 = cellsTemplate({f});
    TReportPrepare::OPenReportData(t2, ctx);
    EXPECT_EQ(*built, 1);
    visit.SetReportFalse();  // leaving and entering the page
    TReportPrepare::OPenReportData(t2, ctx);
    EXPECT_EQ(*built, 2);
}

TEST_F(PrepareTest, TriggersFireTheirRowsAndOnlyThose)
{
    int* supplementary = count(QStringLiteral("AF_2"));
    int* price1 = count(QStringLiteral("A07_1"));
    int* price = count(QStringLiteral("A07"));
    int* subtotals = count(QStringLiteral("A05_a"));
    TReportTemplate t = cellsTemplate({QStringLiteral("[补充定额表D.\"名称\"]"), field(QStringLiteral("表07工料机单价汇总表1"), QStringLiteral("名称1")),
                                       field(QStringLiteral("表05设备工器具购置表含分部"), QStringLiteral("名称")),
                                       QStringLiteral("合计 <u>x</u>")});
    TReportPrepare::OPenReportData(t, ctx);
    EXPECT_EQ(*supplementary, 1);
    EXPECT_EQ(*price1, 1);
    EXPECT_EQ(*price, 0);
    EXPECT_EQ(*subtotals, 1);
    EXPECT_TRUE(visit.hasxiahua);
    EXPECT_TRUE(visit.built.contains(QStringLiteral("AF_2")));

    // The tender rows run their builders: the road-section bill rebuilds the grouped table too,
    // without marking it as built.
    TReportTemplate t2 = cellsTemplate({field(QStringLiteral("标表2_工程量清单表M"), QStringLiteral("名称"))});
    TReportPrepare::OPenReportData(t2, ctx);
    EXPECT_EQ(num(QStringLiteral("select count(*) from 标表2_工程量清单表M")), 3);
    EXPECT_GT(num(QStringLiteral("select count(*) from 公共_分组与清单")), 0);
    EXPECT_FALSE(visit.built.contains(QStringLiteral("a14")));
    EXPECT_TRUE(visit.built.contains(QStringLiteral("Ab_2M")));
}

TEST_F(PrepareTest, DispatchTableHasEveryRowWithUniqueFlags)
{
    const auto& table = TReportPrepare::DispatchTable();
    EXPECT_EQ(table.size(), 32u);
    QSet<QString> flags;
    for (const TDispatchRow& r : table) {
        flags.insert(r.flag);
        for (const QString& a : r.aliases)
            EXPECT_NE(TDataBase::FindAlias(a), nullptr) << a.toStdString();
        for (const QString& q : r.queries)
            EXPECT_NE(TDataBase::FindQuery(q), nullptr) << q.toStdString();
    }
    EXPECT_EQ(flags.size(), 32);
}

TEST_F(PrepareTest, PageNumberPlaceholder)
{
    struct Case {
        const char* pageNo;
        int sta;
        const char* op;
        int page;
        const char* expected;
    };
    const Case cases[] = {
        {"无", 1, "+", 0, ""},
        {"第*页 共&页", 1, "+", 0, "第[[_RM_Page]+0]页 共5页"},
        {"第*页 共&页", 3, "+", 0, "第[[_RM_Page]+2]页 共7页"},
        {"第*页 共&页", 0, "+", 0, "第[[_RM_Page]-1]页 共4页"},
        {"-当前页-", 1, "-", 3, "-[[_RM_Page]-3]-"},
        {"第当前页页/共总页码页", 1, "+", 0, "第[[_RM_Page]+0]页/共5页"},
    };
    for (const Case& c : cases) {
        TReportTemplate t = cellsTemplate({QStringLiteral("{页码}")});
        EXPECT_TRUE(TReportPrepare::replacePage(t, QString::fromUtf8(c.pageNo), c.page, 5, c.sta, QString::fromUtf8(c.op)));
        EXPECT_EQ(t.pages[0].cells[0].text, QString::fromUtf8(c.expected)) << c.pageNo << " " << c.sta;
        EXPECT_FALSE(TReportPrepare::replacePage(t, QString::fromUtf8(c.pageNo), 0, 5, 1, QStringLiteral("+")));
    }
}

TEST_F(PrepareTest, EveryPageShowsItsNumberAndTheTotalWhetherThePageTextGrowsOrNot)
{
    // A page text on a growing row is measured with the total itself (a first layout counts the
    // pages); otherwise the total goes in after the one layout. Both give the same pages.
    for (const bool grows : {false, true}) {
        SCOPED_TRACE(grows);
        TReportPage p = makePage(QStringLiteral("Page1"), 2);
        addRows(p, 1, 20, grows);
        addRows(p, 1);
        addCell(p, 0, 0, QStringLiteral("{页码}"), 2);
        addCell(p, 1, 0, field(QStringLiteral("表01总预算表"), QStringLiteral("工程或费用名称")), 2);
        addBand(p, TBandKind::PageHeader, QStringLiteral("h"), 0, 0);
        addBand(p, TBandKind::MasterData, QStringLiteral("m"), 1, 1, QStringLiteral("表01总预算表")).pageBreak = true;
        data.OpenDataAllData(conn);
        visit = TReportVisit();
        const TReportRunResult r = TReportRun::Run(SaveTemplate(single(p)), ctx, QStringLiteral("第*页 共&页"), 3);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        ASSERT_TRUE(r.problems.isEmpty()) << r.problems.join('\n').toStdString();
        const int bills = int(num(QStringLiteral("select count(*) from 表01总预算表")));
        ASSERT_GT(bills, 1);
        ASSERT_EQ(r.layout->pageCount(), bills);
        for (int i = 0; i < bills; ++i)
            EXPECT_TRUE(findBox(r.layout->pages[size_t(i)], QStringLiteral("第%1页 共%2页").arg(i + 3).arg(bills + 2)))
                << pageTexts(r.layout->pages[size_t(i)]).join('/').toStdString();
    }
}

TEST_F(PrepareTest, SignaturePageTakesThePaperBeforeItAndTheLandscapeRows)
{
    // The test's own data folder with a landscape signature template of two 30 px rows.
    QFile::remove(AppPaths::sysdata());
    QDir().mkpath(AppPaths::sysdata(QStringLiteral("其他")));
    TReportPage sig = makePage(QStringLiteral("Page1"), 3, 200);
    addRows(sig, 2, 30);
    addCell(sig, 0, 0, QStringLiteral("编制："));
    QString error;
    ASSERT_TRUE(SaveTemplateFile(single(sig), AppPaths::sysdata(QStringLiteral("其他/空白签字横向.rmf")), &error));
    TReportPage portraitSig = makePage(QStringLiteral("Page1"), 1);
    addRows(portraitSig, 1, 10);
    ASSERT_TRUE(SaveTemplateFile(single(portraitSig), AppPaths::sysdata(QStringLiteral("其他/空白签字.rmf")), &error));

    TReportTemplate t;
    TReportPage main = makePage(QStringLiteral("Page1"));
    main.orientation = TOrientation::Landscape;
    addRows(main, 3);
    addCell(main, 2, 0, QString()).kind = TCellKind::SubReport;
    main.cells.back().subReportPage = QStringLiteral("Sub1");
    t.pages.push_back(main);
    t.pages.push_back(makePage(QStringLiteral("sub1")));
    EXPECT_FALSE(conn.tableExists(QStringLiteral("报表页脚")));

    const double h = TReportPrepare::OPenReportData(t, ctx);
    EXPECT_EQ(h, 60);
    EXPECT_EQ(t.pages[1].orientation, TOrientation::Landscape);
    EXPECT_EQ(t.pages[1].paperWidthMm, 297);
    ASSERT_EQ(t.pages[1].rows.size(), 2u);
    EXPECT_EQ(t.pages[1].cells[0].text, QStringLiteral("编制："));
    EXPECT_EQ(t.pages[0].rows[2].height, 60);
    EXPECT_EQ(num(QStringLiteral("select count(*) from 报表页脚 where 签字 is not null and 签字横向 is not null")), 1);

    // Without a signature page the sub-report rows shrink to 1.
    TReportTemplate plain;
    plain.pages.push_back(main);
    EXPECT_EQ(TReportPrepare::OPenReportData(plain, ctx), 1);
    EXPECT_EQ(plain.pages[0].rows[2].height, 1);
}

// ---- page settings ---------------------------------------------------------------------------

TEST_F(PrepareTest, ColumnsFillThePrintableWidthOfTheChosenPaper)
{
    struct Case {
        bool landscape, a3;
        double w0, w1, paperW, paperH;
    };
    const Case cases[] = {
        {false, false, 249, 409, 210, 297},
        {false, true, 373, 614, 297, 420},
        {true, false, 376, 619, 297, 210},  // 横_ margins 17.5 and 15
        {true, true, 552, 908, 420, 297},
    };
    TReportSettings s;
    s.横_左 = 17.5;
    for (const Case& c : cases) {
        TReportPage p = makePage(QStringLiteral("Page1"), 2);
        p.columnWidths = {300, 493};
        p.orientation = c.landscape ? TOrientation::Landscape : TOrientation::Portrait;
        SetPagewidth(p, s, c.a3);
        EXPECT_EQ(p.paperWidthMm, c.paperW);
        EXPECT_EQ(p.paperHeightMm, c.paperH);
        EXPECT_EQ(p.columnWidths[0], c.w0);
        EXPECT_EQ(p.columnWidths[1], c.w1);
        EXPECT_EQ(p.marginLeftMm, c.landscape ? 17.5 : 20);
    }
    // Columns that add up to nothing are left alone (no division by zero).
    TReportPage empty = makePage(QStringLiteral("Page1"), 2, 0);
    SetPagewidth(empty, s, false);
    EXPECT_EQ(empty.columnWidths, (std::vector<double>{0, 0}));
}

TEST_F(PrepareTest, SettingsRowIsCreatedWithDefaultsAndSavedBound)
{
    conn.exec(QStringLiteral("delete from 报表设置"));
    TReportSettings s = TReportSettingsData::Load(conn, QStringLiteral("1"));
    EXPECT_EQ(s.纵_左, 20);
    EXPECT_EQ(s.横_下, 15);
    EXPECT_EQ(s.水平居中, QStringLiteral("否"));
    EXPECT_EQ(s.页码设置, QString());
    EXPECT_EQ(s.连续页码, QStringLiteral("是"));
    EXPECT_EQ(s.开始页码, 1);
    EXPECT_EQ(s.多路段, QStringLiteral("N"));

    s.页码设置 = QStringLiteral("第*页'共&页");
    QStringList margins = {"25", "15", "15", "15", "20", "15", "15", "17.5"};
    QString error;
    ASSERT_TRUE(TReportSettingsData::Save(conn, QStringLiteral("1"), margins, s, &error)) << error.toStdString();
    TReportSettings back = TReportSettingsData::Load(conn, QStringLiteral("1"));
    EXPECT_EQ(back.纵_左, 25);
    EXPECT_EQ(back.横_下, 17.5);
    EXPECT_EQ(back.页码设置, QStringLiteral("第*页'共&页"));

    margins[2] = QString();
    EXPECT_FALSE(TReportSettingsData::Save(conn, QStringLiteral("1"), margins, s, &error));
    EXPECT_EQ(TReportSettingsData::Load(conn, QStringLiteral("1")).纵_上, 15);
}

TEST_F(PrepareTest, StartPageIsReadLeniently)
{
    EXPECT_EQ(TReportSettingsData::ParseStartPage(QStringLiteral("1.5")), 1);
    EXPECT_EQ(TReportSettingsData::ParseStartPage(QString()), 1);
    EXPECT_EQ(TReportSettingsData::ParseStartPage(QStringLiteral("abc")), 1);
    EXPECT_EQ(TReportSettingsData::ParseStartPage(QStringLiteral(" 3 ")), 3);
    EXPECT_EQ(TReportSettingsData::ParseStartPage(QStringLiteral("0")), 0);
    conn.exec(QStringLiteral("update 报表设置 set 开始页码='x'"));
    EXPECT_EQ(TReportSettingsData::Load(conn, QStringLiteral("1")).开始页码, 1);
}

TEST_F(PrepareTest, DefaultsFileIsReplacedOnlyWhenComplete)
{
    const QString path = programDir() + QStringLiteral("/defaults/报表默认设置.db");
    QString error;
    ASSERT_TRUE(TReportSettingsData::SaveDefaults(conn, QStringLiteral("1"), path, &error)) << error.toStdString();
    {
        db::Connection c = db::Connection::open(path, db::OpenMode::ReadOnly);
        EXPECT_EQ(db::toText(c.scalar(QStringLiteral("select 纵_左||'/'||水平居中||'/'||连续页码 from 报表设置"))),
                  QStringLiteral("20.0/否/是"));
    }
    const QByteArray before = fileHash(path);
    conn.exec(QStringLiteral("drop table 报表设置"));
    EXPECT_FALSE(TReportSettingsData::SaveDefaults(conn, QStringLiteral("1"), path, &error));
    EXPECT_EQ(fileHash(path), before);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
}

}  // namespace
