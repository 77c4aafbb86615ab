// Seeding a new project: what each project type and fee mode starts with, and that a missing
// or unreadable source leaves the file untouched.

#include "create_pro_database.h"
#include "db/database.h"
#include "public_var.h"
#include "quota_library_fixture.h"
#include "test_support.h"
#include "uconst.h"

#include <map>
#include <QDir>
#include <QFileInfo>
#include <functional>
#include <QFile>

namespace {

// The fee file goes to InitData without its suffix, and the tests add .GFL wherever they open it
// themselves; the library names carry their .mdb suffix. The header row must hold both exactly as
// passed.
const QString kFee = QStringLiteral("部颁费率文件(2007)");
const QString kBudget = QStringLiteral("部颁公路工程预算定额(2007).mdb");
const QString kEstimate = QStringLiteral("部颁公路工程概算定额(2007).mdb");

// Each test starts from its own data folder and a project file that has its tables but no seeded
// rows; the test calls InitData itself, after changing a source if it needs to. The helpers read
// through the member pro, so they follow it when a test closes the project and opens another.
class SeedTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        isyinggaizeng = false;
        // A data folder of our own: the shipped fee files and templates, fixture libraries.
        sys = programDir() + QStringLiteral("/sysdata");
        // Removes a plain file or a symbolic link of this name, while a real folder stays. With a
        // link left in place, mkpath would follow it and the copies below would land in the link's
        // target.
        QFile::remove(sys);
        QDir().mkpath(sys + QStringLiteral("/费率"));
        QDir().mkpath(sys + QStringLiteral("/其他"));
        // Copies, because some tests edit, overwrite or delete the fee file. QFile::copy does not
        // replace an existing file, so the target must not be there yet; a failed assertion here
        // also keeps the test body from running.
        for (const char* f : {"费率/部颁费率文件(2007).GFL", "费率/营改增费率调整.db"})
            ASSERT_TRUE(QFile::copy(sysdataSource(QString::fromUtf8(f)), sys + QLatin1Char('/') + QString::fromUtf8(f)));
        QFile::link(sysdataSource(QStringLiteral("清单范本")), sys + QStringLiteral("/清单范本"));
        // The second argument is the book number that the tests pass to InitData with the same
        // library: 318 for the budget library, 316 for the estimate library.
        makeQuotaLibraryFixture(sys + QStringLiteral("/定额/") + kBudget, 318);
        makeQuotaLibraryFixture(sys + QStringLiteral("/定额/") + kEstimate, 316);
        pro = db::Connection::open(programDir() + QStringLiteral("/新.NGL"), db::OpenMode::Create);
        TCreateProDataBase::CreateProDataBase(pro);
    }
    void TearDown() override
    {
        // The flag is global and the test over both fee modes ends with it true, so it is put back
        // here for whatever test runs next.
        isyinggaizeng = false;
        pro.close();
        TarvoTest::TearDown();
    }
    QString text(const QString& sql, const QVariantList& params = {}) { return db::toText(pro.scalar(sql, params)); }
    double number(const QString& sql, const QVariantList& params = {}) { return db::toNumber(pro.scalar(sql, params)); }
    qint64 rows(const QString& table) { return pro.scalar(QStringLiteral("select count(*) from ") + table).toLongLong(); }
    qint64 fixedTemplateRows(const QString& type)
    {
        db::Connection t = db::Connection::open(TCreateProDataBase::TemplatePathOf(type), db::OpenMode::ReadOnly);
        return t.scalar(QStringLiteral("select count(*) from 清单表 where 固定ID='Y'")).toLongLong();
    }
    // Counts the rows of every table the project is created with. The name is the third word of
    // each create statement, cut at the bracket: "create table T(a int)" gives "T(a" and then "T".
    // A statement with more words before the name would yield the wrong one.
    qint64 allRows()
    {
        qint64 n = 0;
        for (const QString& s : TCreateProDataBase::ProTableStatements()) {
            const QString name = s.section(QLatin1Char(' '), 2, 2).section(QLatin1Char('('), 0, 0);
            n += rows(name);
        }
        return n;
    }

    QString sys;
    db::Connection pro;
};

}  // namespace

// Runs six project types in two fee modes, twelve seedings, each into a newly created file, so no
// row of one run can satisfy the checks of the next.
TEST_F(SeedTest, EveryTypeInBothFeeModesStartsComplete)
{
    struct Case {
        const char* type;
        const char* mode;
        const char* library;
        const char* book;
    };
    // The mode is the expected bill calculation, not an input: the two bill templates must start
    // with 反算 and the other four types with 正算. Library and book are passed in and must come back
    // in the header.
    const Case cases[] = {
        {"可行性估算", "正算", "部颁公路工程概算定额(2007).mdb", "316"},
        {"建议估算", "正算", "部颁公路工程概算定额(2007).mdb", "316"},
        {"概算", "正算", "部颁公路工程概算定额(2007).mdb", "316"},
        {"预算", "正算", "部颁公路工程预算定额(2007).mdb", "318"},
        {"2003清单范本", "反算", "部颁公路工程预算定额(2007).mdb", "318"},
        {"2009清单范本", "反算", "部颁公路工程预算定额(2007).mdb", "318"},
    };
    qint64 formulaRows = 0;
    // Expected heating rates by fee class, read from the fee file itself. The inner block closes
    // that connection before InitData reads the same file.
    std::map<int, double> heating;
    {
        db::Connection f = db::Connection::open(sys + QStringLiteral("/费率/") + kFee + QStringLiteral(".GFL"),
                                                db::OpenMode::ReadOnly);
        formulaRows = f.scalar(QStringLiteral("select count(*) from 取费公式表")).toLongLong();
        // The heating rates of the file's winter zone for 北京, per fee class.
        const db::DataSet z = f.query(QStringLiteral("select * from 费率值 where 地区='北京' and 费率文件名称='部颁费率标准(2007)' "
                                                     "and 费率项目='职工取暖' and 参数名称='冬二区'"));
        ASSERT_EQ(z.rowCount(), 1);
        // The rates sit side by side in one row, found by position: class 1 is column 5 and class
        // 15 is column 19. A column added ahead of them in 费率值 would shift every expected value.
        for (int k = 1; k <= 15; ++k)
            heating[k] = db::toNumber(z.value(0, 4 + k));
    }
    // Without this, an empty formula table in the source would let the row count comparison
    // further down pass as 0 against 0.
    ASSERT_GT(formulaRows, 0);
    for (bool vat : {false, true}) {
        for (const Case& c : cases) {
            const QString type = QString::fromUtf8(c.type);
            SCOPED_TRACE(type.toStdString() + (vat ? " VAT" : ""));
            // The fee mode reaches InitData through this global and not as an argument, so it has
            // to be set before the call.
            isyinggaizeng = vat;
            // The connection is closed before its file is removed, and the file is removed so that
            // Create starts from an empty database.
            pro.close();
            QFile::remove(programDir() + QStringLiteral("/新.NGL"));
            pro = db::Connection::open(programDir() + QStringLiteral("/新.NGL"), db::OpenMode::Create);
            TCreateProDataBase::CreateProDataBase(pro);
            QString err;
            // The apostrophe in the project name would end a string literal if the name were
            // pasted into SQL; the header check below expects it back unchanged.
            ASSERT_TRUE(TCreateProDataBase::InitData(pro, kFee, type, QString::fromUtf8(c.library),
                                                     QString::fromUtf8(c.book), QStringLiteral("桥'A"),
                                                     QStringLiteral("G-01"), &err))
                << err.toStdString();
            EXPECT_TRUE(messages().texts().isEmpty()) << messages().texts().join('\n').toStdString();

            // Header: the names as typed, the library by file name and book.
            const db::DataSet h = pro.query(QStringLiteral("select * from 工程基本信息"));
            ASSERT_EQ(h.rowCount(), 1);
            EXPECT_EQ(h.text(0, "项目名称"), QStringLiteral("桥'A"));
            EXPECT_EQ(h.text(0, "项目编号"), QStringLiteral("G-01"));
            EXPECT_EQ(h.text(0, "项目类型"), type);
            EXPECT_EQ(h.text(0, "费率文件"), kFee);
            EXPECT_EQ(h.text(0, "定额名称"), QString::fromUtf8(c.library));
            EXPECT_EQ(h.text(0, "定额编号"), QString::fromUtf8(c.book));
            EXPECT_EQ(h.text(0, "FTYPE"), QStringLiteral("造价文件"));
            EXPECT_EQ(rows(QStringLiteral("编制说明")), 1);

            // Parameters: places, bill mode, profit and tax by fee mode, the file's choices.
            const db::DataSet p = pro.query(QStringLiteral("select * from 费率参数设定值"));
            ASSERT_EQ(p.rowCount(), 1);
            EXPECT_EQ(p.text(0, "清单合价计算方式"), QString::fromUtf8(c.mode));
            EXPECT_EQ(p.number(0, "计划利润率"), vat ? 7.42 : 7.0);
            EXPECT_EQ(p.number(0, "税金综合税率"), vat ? 11.0 : 3.41);
            EXPECT_EQ(p.text(0, "工程所在地"), QStringLiteral("北京"));
            EXPECT_EQ(p.text(0, "费率标准"), QStringLiteral("部颁费率标准(2007)"));
            EXPECT_EQ(p.text(0, "冬季施工"), QStringLiteral("冬二区I"));
            EXPECT_EQ(p.number(0, "工地转移"), 50);
            // The heating zone is the file's, the one whose rates the fee table charges.
            EXPECT_EQ(p.text(0, "职工取暖"), QStringLiteral("冬二区"));
            // Compared only without VAT, because the file holds the unscaled rates and the VAT
            // mode changes rates in 费率主表, as 冬季施工 below shows with 0.62 becoming 0.66.
            if (!vat)
                for (int k = 1; k <= 15; ++k)
                    EXPECT_EQ(number(QStringLiteral("select 职工取暖 from 费率主表 where 费率编号=%1").arg(k)), heating[k]) << k;
            for (const char* col : {"LEN_QD_数量", "LEN_DE_工程量", "LEN_GLJ_消耗量"})
                EXPECT_EQ(p.number(0, col), 3) << col;
            EXPECT_EQ(p.number(0, "LEN_FL"), 4);
            EXPECT_EQ(p.number(0, "LEN_QD_金额"), 2);
            EXPECT_EQ(p.number(0, "辅助生产间接费率"), 5);

            // Fee table: the file's 16 classes, the statutory rates of 北京, VAT scaling.
            EXPECT_EQ(rows(QStringLiteral("费率主表")), 16);
            // 规费 is the sum of the five rates: 20 + 1 + 10 + 12 + 1 = 44. Classes 1 to 15 must all
            // match; class 16 carries none of it and is checked separately for 0.
            EXPECT_EQ(number(QStringLiteral("select count(*) from 费率主表 where 费率编号<=15 and 养老保险=20 and 失业保险=1 "
                                            "and 医疗保险=10 and 住房公积=12 and 工伤保险=1 and 规费=44")),
                      15);
            // The two rates do not grow by one common factor: 0.66 / 0.62 is about 1.06 and 2.91 /
            // 2.65 about 1.10, more than rounding to two decimals explains. Checking both catches
            // a single factor applied to everything.
            EXPECT_EQ(number(QStringLiteral("select 冬季施工 from 费率主表 where 费率编号=1")), vat ? 0.66 : 0.62);
            EXPECT_EQ(number(QStringLiteral("select 临时设施 from 费率主表 where 费率编号=8")), vat ? 2.91 : 2.65);
            EXPECT_EQ(number(QStringLiteral("select 规费 from 费率主表 where 费率编号=16")), 0);
            // The group totals agree with their members, after the scaling too.
            EXPECT_EQ(number(QStringLiteral(
                          "select count(*) from 费率主表 where abs(其他工程费1-(冬季施工+雨季施工+夜间施工+安全施工+临时设施+"
                          "施工辅助+工地转移+沿海施工))>0.0001 or abs(企业管理费-(基本费用+食品运输+职工探亲+职工取暖+"
                          "财务费用))>0.0001")),
                      0);
            EXPECT_EQ(rows(QStringLiteral("取费公式表")), formulaRows);
            EXPECT_EQ(text(QStringLiteral("select 计算表达式 from 取费公式表 where 代号='ZJF'")), QStringLiteral("ZJGC+QTGC"));

            // The template's fixed rows, keys and links kept, order as eight digits.
            const qint64 fixed = fixedTemplateRows(type);
            // The expected count comes from the template, so it follows changes there; this line
            // keeps two empty tables from counting as a match.
            EXPECT_GT(fixed, 0);
            EXPECT_EQ(rows(QStringLiteral("项目清单表")), fixed);
            // The fixed width makes text order equal number order: "00000016" sorts before
            // "00000104", whereas "16" would sort after "104".
            EXPECT_EQ(number(QStringLiteral("select count(*) from 项目清单表 where length(ORDER_ID)<>8")), 0);
            if (type == QStringLiteral("2009清单范本")) {
                // One joined string checks the whole row at once. In SQLite a NULL in any part
                // makes the whole result NULL, so an unfilled column fails the comparison too.
                EXPECT_EQ(text(QStringLiteral("select ITEM_CODE||'|'||PARENT_ID||'|'||LEVE||'|'||ORDER_ID||'|'||名称||'|'||"
                                              "计算公式 from 项目清单表 where 代号='TOTAL'")),
                          QStringLiteral("104|-1|1|00000104|投标报价|QDHJ+JRG+E"));
                EXPECT_EQ(text(QStringLiteral("select 名称||'|'||PARENT_ID||'|'||LEVE||'|'||ORDER_ID from 项目清单表 "
                                              "where ITEM_CODE=16")),
                          QStringLiteral("第200章 路基|1|2|00000016"));
            }

            // Labour, materials and shift-cost items only; an empty price seeds as 0.
            EXPECT_EQ(text(QStringLiteral("select group_concat(xiao_type||xiao_code) from (select * from 人材机代码 "
                                          "order by xiao_type,xiao_code)")),
                      QStringLiteral("CL101,CL182,CL832,CL866,CL996,CL9001,JSX1998,JSX2001,RG1,RG2"));
            EXPECT_EQ(number(QStringLiteral("select count(*) from 人材机代码 where de_no<>?"), {QString::fromUtf8(c.book)}), 0);
            // The text form shows the type as well: a real zero joins as 0.0, an integer zero
            // would give 0, and a NULL price would make the whole string NULL.
            EXPECT_EQ(text(QStringLiteral("select 预算价||'/'||定额单价||'/'||原价 from 人材机代码 where xiao_code=866")),
                      QStringLiteral("0.0/0.0/0.0"));
            EXPECT_EQ(text(QStringLiteral("select 名称 from 人材机代码 where xiao_code=9001")), QStringLiteral("桥'A专用砂"));
            EXPECT_EQ(text(QStringLiteral("select 编号||'|'||型号规格||'|'||单位||'|'||材料类别||'|'||LEIBIE||'|'||备注||'|'||"
                                          "预算价 from 人材机代码 where xiao_code=182")),
                      QStringLiteral("182|HPB235|t|钢材|材料|直径10～14mm|3300.0"));

            // The report settings row with its column defaults (no defaults file here).
            EXPECT_EQ(text(QStringLiteral("select 纵_左||'/'||水平居中||'/'||连续页码 from 报表设置")),
                      QStringLiteral("20.0/否/是"));
        }
    }
}

// Changing only the region in the test's copy of the fee file must change the rates both in the
// parameter row and in the fee table.
TEST_F(SeedTest, StatutoryRatesFollowTheRegionOfTheFeeFile)
{
    {
        db::Connection f = db::Connection::open(sys + QStringLiteral("/费率/") + kFee + QStringLiteral(".GFL"));
        f.exec(QStringLiteral("update 费率参数设定值 set 工程所在地='上海'"));
    }
    QString err;
    ASSERT_TRUE(TCreateProDataBase::InitData(pro, kFee, QStringLiteral("预算"), kBudget, QStringLiteral("318"),
                                             QStringLiteral("桥"), QString(), &err))
        << err.toStdString();
    EXPECT_EQ(text(QStringLiteral("select 工程所在地||'|'||养老保险||'|'||住房公积金||'|'||工伤保险 from 费率参数设定值")),
              QStringLiteral("上海|22|7|0.5"));
    // The total follows the new region: 22 + 2 + 12 + 7 + 0.5 = 43.5, in place of the 44 for 北京.
    EXPECT_EQ(number(QStringLiteral("select count(*) from 费率主表 where 费率编号<=15 and 养老保险=22 and 失业保险=2 and "
                                    "医疗保险=12 and 住房公积=7 and 工伤保险=0.5 and 规费=43.5")),
              15);
}

// Every source is read before the first row is written: a missing or unreadable one leaves the
// project file without a single row, and the reason names the file.
TEST_F(SeedTest, AMissingOrUnreadableSourceWritesNothing)
{
    const QString lib = sys + QStringLiteral("/定额/") + kBudget;
    const QString gfl = sys + QStringLiteral("/费率/") + kFee + QStringLiteral(".GFL");
    // Each case damages one source through spoil; named is the path and reason the wording that
    // the error text must both contain.
    struct Case {
        const char* what;
        std::function<void()> spoil;
        QString named;
        const char* reason;
    };
    const QList<Case> cases = {
        {"no fee file", [&] { QFile::remove(gfl); }, gfl, "费率文件不存在"},
        {"fee file without a parameter row",
         [&] {
             db::Connection f = db::Connection::open(gfl);
             f.exec(QStringLiteral("delete from 费率参数设定值"));
         },
         gfl, "费率文件中没有费率参数"},
        {"fee file that is no database", [&] { writeTextFile(gfl, QStringLiteral("不是数据库")); }, gfl, "费率文件无法读取"},
        {"no library", [&] { QFile::remove(lib); }, lib, "定额库不存在"},
        {"library without the key", [&] { makeQuotaLibraryFixture(lib, 318, false); }, lib, "定额库无法打开"},
        {"library with another key",
         [&] {
             // The old library goes first, so that the new file is written under the other key
             // from its first page. Creating a table matters, since SQLite writes nothing to a new
             // file until something is stored in it.
             QFile::remove(lib);
             db::Connection c = db::Connection::open(lib, db::OpenMode::Create, QByteArray("another key"));
             c.exec(QStringLiteral("create table 人材机表(DE_NO integer)"));
         },
         lib, "定额库无法打开"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both sources are rebuilt before each case, so only the damage of the current one is
        // present. The fee file is removed first because QFile::copy does not overwrite.
        makeQuotaLibraryFixture(lib, 318);
        QFile::remove(gfl);
        ASSERT_TRUE(QFile::copy(sysdataSource(QStringLiteral("费率/部颁费率文件(2007).GFL")), gfl));
        // QFile::copy takes over the permissions of the source file; a read-only original would
        // otherwise stop the cases that edit or overwrite the copy.
        QFile(gfl).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        c.spoil();
        // Hashed after the damage, so the comparison at the end covers only what InitData and
        // SeedSourcesProblem do to the files.
        const QByteArray libBefore = fileHash(lib), gflBefore = fileHash(gfl);
        messages().clear();
        QString err;
        EXPECT_FALSE(TCreateProDataBase::InitData(pro, kFee, QStringLiteral("预算"), kBudget, QStringLiteral("318"),
                                                  QStringLiteral("桥"), QString(), &err));
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.reason))) << err.toStdString();
        EXPECT_TRUE(err.contains(c.named)) << err.toStdString();
        // The check on its own must give the same text as the failed seeding, so a caller can ask
        // beforehand and show the same reason.
        EXPECT_EQ(TCreateProDataBase::SeedSourcesProblem(kFee, kBudget), err);
        EXPECT_EQ(allRows(), 0);
        EXPECT_TRUE(messages().texts().isEmpty()) << messages().texts().join('\n').toStdString();
        // The sources are read, never created or changed.
        EXPECT_EQ(fileHash(lib), libBefore);
        EXPECT_EQ(fileHash(gfl), gflBefore);
    }
    // Needs the intact fee file left by the last case, which damaged only the library; the missing
    // library is then the one problem to report.
    EXPECT_TRUE(TCreateProDataBase::SeedSourcesProblem(kFee, QStringLiteral("没有这个定额.mdb"))
                    .startsWith(QStringLiteral("定额库不存在：") + sys + QStringLiteral("/定额/没有这个定额.mdb")));
    // An SQLite open that allows creation would leave an empty file under the mistyped name.
    EXPECT_FALSE(QFileInfo::exists(sys + QStringLiteral("/定额/没有这个定额.mdb")));
}

// The seeding is one transaction: a statement that fails half way takes every row with it.
TEST_F(SeedTest, AFailingStatementRollsEverythingBack)
{
    // The trigger stops the insert of resource 9001. raise(abort) undoes only the failing
    // statement and leaves the transaction open with its earlier rows, so the empty tables and the
    // closed transaction checked below depend on InitData rolling back.
    pro.exec(QStringLiteral("create trigger stop before insert on 人材机代码 when new.xiao_code=9001 "
                            "begin select raise(abort, 'stop'); end"));
    QString err;
    EXPECT_FALSE(TCreateProDataBase::InitData(pro, kFee, QStringLiteral("预算"), kBudget, QStringLiteral("318"),
                                              QStringLiteral("桥"), QString(), &err));
    EXPECT_TRUE(err.contains(QStringLiteral("人材机代码"))) << err.toStdString();
    EXPECT_EQ(allRows(), 0);
    EXPECT_FALSE(pro.inTransaction());
}

TEST_F(SeedTest, DefaultReportSettingsAreBoundAndAnEmptyMarginKeepsTheDefault)
{
    {
        db::Connection d = db::Connection::open(TCreateProDataBase::ReportDefaultsPath(), db::OpenMode::Create);
        d.exec(QStringLiteral("create table 报表设置(纵_左 varchar(20),纵_右 float,纵_上 float,纵_下 float,横_左 float,"
                              "横_右 float,横_上 float,横_下 float,水平居中 varchar(2),页码设置 varchar(100),连续页码 varchar(2))"));
        // Covers three kinds of unusable margin: empty text, NULL, and 'abc', which SQLite keeps
        // as text even in a float column. The doubled quote is SQL escaping for the single one in
        // 第' 页.
        d.exec(QStringLiteral("insert into 报表设置 values('',25,null,12.5,30,10,'abc',18,'是','第'' 页','否')"));
    }
    QString err;
    ASSERT_TRUE(TCreateProDataBase::InitData(pro, kFee, QStringLiteral("预算"), kBudget, QStringLiteral("318"),
                                             QStringLiteral("桥"), QString(), &err))
        << err.toStdString();
    EXPECT_TRUE(messages().texts().isEmpty()) << messages().texts().join('\n').toStdString();
    const db::DataSet r = pro.query(QStringLiteral("select * from 报表设置"));
    ASSERT_EQ(r.rowCount(), 1);
    // The unusable margins fall back to the column defaults: 纵_左 to 20, 纵_上 and 横_上 to 15. The
    // other five are the values inserted above.
    const QStringList expected = {"20", "25", "15", "12.5", "30", "10", "15", "18"};
    const QStringList cols = {"纵_左", "纵_右", "纵_上", "纵_下", "横_左", "横_右", "横_上", "横_下"};
    for (int i = 0; i < cols.size(); ++i)
        EXPECT_EQ(r.number(0, cols[i]), expected[i].toDouble()) << cols[i].toStdString();
    EXPECT_EQ(r.text(0, "水平居中"), QStringLiteral("是"));
    EXPECT_EQ(r.text(0, "页码设置"), QStringLiteral("第' 页"));
    EXPECT_EQ(r.text(0, "连续页码"), QStringLiteral("否"));
}
