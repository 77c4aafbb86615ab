// Every shipped template on the seeded project (made and priced by the program itself): it
// prepares with every field resolved and each of its data bands has records; the forms
// paginate as they should. Also the empty project: empty tables, placeholders, and still pages.

#include "app_paths.h"
#include "create_biangui_report.h"
#include "create_table8_2.h"
#include "report_data_module.h"
#include "report_run.h"
#include "report_tree.h"
#include "seeded_project.h"
#include "test_support.h"

#include <QDir>
#include <QFile>

namespace {

class SeededLibraryTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        lib = db::Connection::open(testDataFolder() + QStringLiteral("/报表/概预算表格.NGR"),
                                   db::OpenMode::ReadOnly);
    }
    void build(const QString& xmlx)
    {
        QString why;
        ASSERT_TRUE(seeded::Build(conn, xmlx, &why)) << why.toStdString();
        ctx.conn = &conn;
        ctx.data = &data;
        ctx.visit = &visit;
        ctx.xmlx = xmlx;
    }
    // Records of a data band: a master's rows, or the detail's rows over all rows of its chain.
    std::vector<rpt::TReportTable> tables(const rpt::TReportPage& page, const rpt::TBand& band)
    {
        if (band.kind == rpt::TBandKind::MasterData) {
            const rpt::TQueryResult r = data.open(band.alias, nullptr, 0);
            EXPECT_TRUE(r.ok) << r.error.toStdString();
            return {r.table};
        }
        std::vector<rpt::TReportTable> out;
        for (const rpt::TBand& p : page.bands) {
            if (p.name != band.parent)
                continue;
            for (const rpt::TReportTable& m : tables(page, p))
                for (int row = 0; row < m.rowCount(); ++row)
                    out.push_back(data.open(band.alias, &m, row).table);
        }
        return out;
    }
    QStringList texts(const rpt::TLayoutPage& p)
    {
        QStringList out;
        for (const rpt::TLayoutBox& b : p.boxes())
            out << b.text;
        return out;
    }
    QByteArray templ(const QString& name)
    {
        return lib.scalar(QStringLiteral("select f.报表 from REPORT_FILE f inner join REPORT_DIR d on d.ID=f.ID where 报表名称=?"),
                          {name})
            .toByteArray();
    }
    TReportRunResult run(const QString& name) { return TReportRun::Run(templ(name), ctx, QStringLiteral("第*页 共&页"), 1); }

    db::Connection conn = db::Connection::memory();
    db::Connection lib;
    TDataBase data;
    TReportVisit visit;
    TPrepareContext ctx;
};

}  // namespace

TEST_F(SeededLibraryTest, EveryTemplateResolvesAndEveryDataBandHasRecords)
{
    for (const QString xmlx : {QStringLiteral("概算"), QStringLiteral("2009清单范本")}) {
        SCOPED_TRACE(xmlx.toStdString());
        data.Unbind();
        conn = db::Connection::memory();
        visit = TReportVisit();
        build(xmlx);
        // The recalculation priced the project.
        EXPECT_GT(db::toNumber(conn.scalar(QStringLiteral("select 建安费 from 清单定额表 where item_code=1001 and id=1"))), 0);
        EXPECT_GT(db::toNumber(conn.scalar(QStringLiteral("select 预算价 from 人材机代码 where xiao_code=90020"))), 0);
        EXPECT_GT(db::toNumber(conn.scalar(QStringLiteral("select 消耗量 from 人材机代码 where xiao_code=90002"))), 0);
        db::DataSet ds = lib.query(QStringLiteral("select d.报表名称,f.报表 from REPORT_DIR d inner join REPORT_FILE f on f.ID=d.ID"));
        ASSERT_GE(ds.rowCount(), 30);
        for (int r = 0; r < ds.rowCount(); ++r) {
            const QString name = ds.text(r, QStringLiteral("报表名称"));
            SCOPED_TRACE(name.toStdString());
            const TReportRunResult res = TReportRun::Run(ds.value(r, 1).toByteArray(), ctx, QStringLiteral("第*页 共&页"), 1);
            ASSERT_TRUE(res.ok()) << res.error.toStdString();
            EXPECT_TRUE(res.problems.isEmpty()) << res.problems.join(QLatin1Char('\n')).toStdString();
            EXPECT_GE(res.layout->pageCount(), 1);
            const rpt::TLoadResult t = rpt::LoadTemplate(ds.value(r, 1).toByteArray());
            for (const rpt::TReportPage& page : t.report.pages)
                for (const rpt::TBand& band : page.bands) {
                    if (band.kind != rpt::TBandKind::MasterData && band.kind != rpt::TBandKind::DetailData)
                        continue;
                    int count = 0;
                    data.ClearCache();
                    for (const rpt::TReportTable& tb : tables(page, band))
                        count += tb.rowCount();
                    EXPECT_GE(count, 1) << band.alias.toStdString();
                }
        }
        EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(SeededLibraryTest, FormsPaginateByTheirGroupsAndRows)
{
    build(QStringLiteral("概算"));
    // 08-2: a bill per page; the bill with five quotas has a row of four and a row with totals.
    {
        const TReportRunResult res = run(QStringLiteral("表08-2 分项工程概预算表"));
        ASSERT_TRUE(res.ok()) << res.error.toStdString();
        const int bills = int(db::toNumber(conn.scalar(QStringLiteral("select count(*) from 表8_2项目"))));
        EXPECT_GE(res.layout->pageCount(), bills);
        EXPECT_EQ(db::toText(conn.scalar(QStringLiteral("select group_concat(ID) from 表8_2定额 where ITEM_CODE=1002"))),
                  QStringLiteral("1,2"));
        bool totals = false;
        for (const rpt::TLayoutPage& p : res.layout->pages)
            totals = totals || texts(p).contains(QStringLiteral("合计"));
        EXPECT_TRUE(totals);
    }
    // 表02: one sheet per group of eight chapters, each on its own page with its chapter names.
    {
        const TReportRunResult res = run(QStringLiteral("表02 人工、材料、机械台班数量汇总表"));
        ASSERT_TRUE(res.ok()) << res.error.toStdString();
        const QStringList first = texts(res.layout->pages.front());
        EXPECT_TRUE(first.contains(QStringLiteral("路基工程"))) << first.join(QLatin1Char('|')).toStdString();
    }
    // The quota analysis: each quota with its labour, material and machine lines.
    {
        const TReportRunResult res = run(QStringLiteral("分项工程概预算单价分析表"));
        ASSERT_TRUE(res.ok()) << res.error.toStdString();
        QStringList all;
        for (const rpt::TLayoutPage& p : res.layout->pages)
            all << texts(p);
        EXPECT_TRUE(all.contains(QStringLiteral("75kW以内履带式推土机")));
        EXPECT_TRUE(all.contains(QStringLiteral("中（粗）砂")));
    }
}

TEST_F(SeededLibraryTest, AnEmptyProjectGivesEmptyTablesPlaceholdersAndPages)
{
    build(QStringLiteral("概算"));
    for (const char* t : {"项目清单表", "清单定额表", "清单定额人材机", "清单设备表", "清单明细构成项", "人材机代码"})
        conn.exec(QStringLiteral("delete from ") + QString::fromUtf8(t));
    db::DataSet ds = lib.query(QStringLiteral("select d.报表名称,f.报表 from REPORT_DIR d inner join REPORT_FILE f on f.ID=d.ID"));
    for (int r = 0; r < ds.rowCount(); ++r) {
        const QString name = ds.text(r, QStringLiteral("报表名称"));
        const TReportRunResult res = TReportRun::Run(ds.value(r, 1).toByteArray(), ctx, QStringLiteral("第*页 共&页"), 1);
        ASSERT_TRUE(res.ok()) << name.toStdString() << ": " << res.error.toStdString();
        EXPECT_GE(res.layout->pageCount(), 1) << name.toStdString();
    }
    EXPECT_EQ(db::toNumber(conn.scalar(QStringLiteral("select count(*) from 表01总预算表"))), 0);
    EXPECT_EQ(db::toNumber(conn.scalar(QStringLiteral("select count(*) from 补充定额表M where ITEM_CODE=-1"))), 1);
    EXPECT_EQ(db::toNumber(conn.scalar(QStringLiteral("select count(*) from 标表5主要工料机用量分析表M where 编号='-1'"))), 1);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
}

// A preview gets a long report's first pages before the rest is laid out: they are the first
// pages of the whole layout, box for box, but for the total in the page texts, which is not known
// yet; the whole report then equals a layout without first pages. A report that ends within the
// first pages is laid out once, total and all.
TEST_F(SeededLibraryTest, FirstPagesAreThoseOfTheWholeLayoutButForTheTotal)
{
    build(QStringLiteral("概算"));
    const QString pageNo = QStringLiteral("第*页 共&页");
    struct Case {
        const char* name;
        bool long_;
    };
    for (const Case c : {Case{"表08-2 分项工程概预算表", true}, Case{"表01 总预算表", false}}) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        const TReportRunResult whole = TReportRun::Run(templ(name), ctx, pageNo, 3);
        ASSERT_TRUE(whole.ok()) << whole.error.toStdString();
        std::vector<std::shared_ptr<const rpt::TLayoutResult>> handed;
        const TReportRunResult res = TReportRun::Run(templ(name), ctx, pageNo, 3, 0, [&](auto first) {
            handed.push_back(first);
        });
        ASSERT_TRUE(res.ok()) << res.error.toStdString();
        const std::vector<rpt::TLayoutPage>& want = whole.layout->pages;
        ASSERT_EQ(res.layout->pageCount(), int(want.size()));
        EXPECT_EQ(res.problems, whole.problems);
        auto samePages = [&](const rpt::TLayoutResult& got, bool withoutTotal) {
            const QString total = QStringLiteral("共%1页").arg(want.size() + 2);
            int totals = 0;
            for (size_t i = 0; i < got.pages.size(); ++i) {
                EXPECT_EQ(got.pages[i].pageNumber, want[i].pageNumber);
                const std::vector<rpt::TLayoutBox>& a = got.pages[i].boxes();
                const std::vector<rpt::TLayoutBox>& b = want[i].boxes();
                ASSERT_EQ(a.size(), b.size()) << "page " << i + 1;
                for (size_t k = 0; k < a.size(); ++k) {
                    QString text = b[k].text;
                    if (withoutTotal && text.contains(total)) {
                        text.replace(total, QStringLiteral("共页"));
                        ++totals;
                    }
                    EXPECT_EQ(a[k].text, text);
                    EXPECT_EQ(a[k].rect, b[k].rect);
                    EXPECT_EQ(a[k].underlines.list(), b[k].underlines.list());
                    EXPECT_TRUE(a[k].style->font == b[k].style->font);
                }
            }
            if (withoutTotal)
                EXPECT_EQ(totals, int(got.pages.size()));  // each page's text left its total out
        };
        samePages(*res.layout, false);
        if (!c.long_) {
            EXPECT_LE(want.size(), size_t(TReportRun::kFirstPages));
            EXPECT_TRUE(handed.empty());
            continue;
        }
        EXPECT_GT(want.size(), size_t(TReportRun::kFirstPages));
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_EQ(handed[0]->pageCount(), TReportRun::kFirstPages);
        EXPECT_TRUE(handed[0]->truncated);
        samePages(*handed[0], true);
    }
}

// Table 08-2 on the seeded project with bills that reach every path of its totals: a resource
// used only in a bill's first row, a bill of two full rows, a resource on three lines of one
// quota, a line without quantity and one without price. Every column of its three tables must
// stay as recorded in fixtures/table08_2_seeded.txt (numbers to the last digit).
TEST_F(SeededLibraryTest, Table08_2RowsStayAsRecorded)
{
    build(QStringLiteral("概算"));
    const QString fee = db::toText(conn.scalar(QStringLiteral("select min(费率编号) from 费率主表")));
    auto exec = [&](const QString& sql, const QVariantList& p = {}) { conn.exec(sql, p); };
    exec(QStringLiteral("insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称,单位,工程量) values"
                        "(1,1004,1102,5,'00009001','3','软基处理','m3',120),(1,1005,1102,5,'00009002','4','填方','m3',80)"));
    int key = 1000;
    auto quota = [&](int item, int id, double qty) {
        exec(QStringLiteral("insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,定额编号,定额名称,定额单位,工程量,取费编号,"
                            "工程项目,工料机合计,其他工程费1,其他工程费2,规费,企业管理费,利润,税金,建安费) "
                            "values(1,?,?,?,?,'定额','1000m3',?,?,'土方',?,?,?,?,?,?,?,?)"),
             {item, id, QStringLiteral("%1").arg(id, 4, 10, QLatin1Char('0')), QStringLiteral("1-2-%1").arg(id), qty, fee,
              100.1 * id, 0.7 * id, 0.3, 1.1 / id, 2.2, 3.3 * id, 0.9, 111.1 / 3 * id});
    };
    auto line = [&](int item, int id, int xc, const char* type, const QVariant& adj, const QVariant& price) {
        exec(QStringLiteral("insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,UNIT,调整结果,"
                            "单价,ORDER_ID) values(1,?,?,?,318,?,?,'u',?,?,?)"),
             {item, id, ++key, xc, QString::fromUtf8(type), adj, price, key});
    };
    for (int id = 1; id <= 6; ++id) {
        quota(1004, id, 0.1 * id + 0.01);
        line(1004, id, 90001, "RG", 1.0 / (id + 2), 49.2);
        if (id <= 4) {
            line(1004, id, 90002, "CL", 0.1, 320.0 / 3);
            line(1004, id, 90002, "CL", 0.2, 301.7);
            line(1004, id, 90002, "CL", 0.3 + id, 299.9);
            line(1004, id, 90020, "JX", 0.37 * id, id == 2 ? QVariant() : QVariant(811.3));
        }
        if (id == 5)
            line(1004, id, 90004, "CL", QVariant(), 60);
    }
    for (int id = 1; id <= 8; ++id) {
        quota(1005, id, 1.0 / 3 + id);
        line(1005, id, 90001, "RG", 0.11 * id, 49.2);
        line(1005, id, 90003, "CL", 1.0 / 7 * id, 7.2 + id);
        if (id % 3 == 0)
            line(1005, id, 90020, "JX", 0.123, 800);
    }
    TCreateTable8_2::CreateTable8_2(conn);

    QStringList got;
    for (const char* table : {"表8_2项目 order by ITEM_CODE", "表8_2定额 order by ITEM_CODE,ID",
                              "表8_2工料机 order by ITEM_CODE,ID,DE_NO,XIAO_CODE,XIAO_TYPE"}) {
        const db::DataSet ds = conn.query(QStringLiteral("select * from ") + QString::fromUtf8(table));
        got << QString::fromUtf8(table).section(QLatin1Char(' '), 0, 0);
        for (int r = 0; r < ds.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < ds.columnCount(); ++c) {
                const QVariant v = ds.value(r, c);
                cells << (v.isNull()                          ? QStringLiteral("-")
                          : v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 17)
                                                            : v.toString());
            }
            got << cells.join(QLatin1Char('|'));
        }
    }
    QFile f(QStringLiteral(TARVO_FIXTURES_DIR) + QStringLiteral("/table08_2_seeded.txt"));
    if (qEnvironmentVariableIsSet("TARVO_RECORD_FIXTURES")) {
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(got.join(QLatin1Char('\n')).toUtf8() + '\n');
        return;
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList want = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GT(want.size(), 30);
    for (int i = 0; i < std::max(got.size(), want.size()); ++i)
        ASSERT_EQ(got.value(i).toStdString(), want.value(i).toStdString()) << "line " << i + 1;
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
}
