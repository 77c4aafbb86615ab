// The quota libraries: the two shipped books checked for what the program relies on (key,
// tables, every reference resolving, machine prices, the road-fee machines), and the upgrade
// on shipped, older and refused files.
#include "app_paths.h"
#include "load_de_and_qd.h"
#include "public_var.h"
#include "quota_library.h"
#include "test_support.h"
#include "uconst.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <functional>

namespace {

// Each name here is checked for existence, for at least one row and for a book number in DE_NO,
// and its row count is compared with the in-memory copy. A table added to the list must therefore
// have a DE_NO column and be filled in both books.
const QStringList kTables{"de_ce",      "STA_D_ZJ",      "STA_D_ITEM", "STA_D_XIAO", "人材机表",
                          "DE_FE_MAIN", "STA_DH_A",      "STA_DH_A_3", "STA_DH_B_1", "HNT_CAT",
                          "HNT_KLASS",  "HNT_KLASS_ITEM", "STA_JX_FL", "STA_JX_ITEM"};

// These names go through TQuotaLibrary::LibraryPath to find the shipped file. The parameter list
// of ShippedBookTest repeats them as plain literals because its parameters are char pointers, so a
// renamed book has to be changed in both places.
const QString kBudget = QStringLiteral("部颁公路工程预算定额(2007).mdb");
const QString kEstimate = QStringLiteral("部颁公路工程概算定额(2007).mdb");

// Quotes an SQL identifier: inner double quotes are doubled, so a"b becomes "a""b". The argument
// is copied first because QString::replace works in place.
QString ident(const QString& name) { return '"' + QString(name).replace('"', "\"\"") + '"'; }

// Rounds half up to two decimals. The 1e-9 makes up for binary fractions that fall just below the
// half: 1.005 * 100 is 100.49999999999999, which would give 1.00 without it and gives 1.01 with
// it.
double round2(double v) { return std::floor(v * 100.0 + 0.5 + 1e-9) / 100.0; }

// Reads the first value of a query as an integer. An SQL null turns into 0, so an aggregate such
// as max() over no rows reads as 0 and fails a lower bound instead of throwing.
qint64 count(db::Connection& c, const QString& sql, const QVariantList& params = {}) { return c.scalar(sql, params).toLongLong(); }

// Everything a file holds, as sorted text: its schema and the rows of every table.
QStringList dump(db::Connection& c)
{
    // Two dumps are equal only if schema and data are equal. Schema lines start with the object
    // type and '|', row lines with the table name and ':', and the tests filter on these prefixes
    // to tell them apart.
    QStringList out;
    // The order by type and name makes the result independent of the order in which the objects
    // were created.
    const db::DataSet objects = c.query("select type,name,sql from sqlite_master order by type,name");
    for (int r = 0; r < objects.rowCount(); ++r) {
        out << objects.text(r, "type") + '|' + objects.text(r, "name") + '|' + objects.text(r, "sql");
        // Indexes and other objects add only their schema line, since there are no rows of their
        // own to read.
        if (objects.text(r, "type") != "table")
            continue;
        // The cells follow the declared column order, so a column added to a table changes each
        // row line of that table as well as its schema line.
        const db::DataSet rows = c.query("select * from " + ident(objects.text(r, "name")));
        QStringList lines;
        for (int i = 0; i < rows.rowCount(); ++i) {
            QStringList cells;
            for (int k = 0; k < rows.columnCount(); ++k)
                cells << db::toText(rows.value(i, k));
            lines << objects.text(r, "name") + ':' + cells.join('|');
        }
        // Rows are sorted as text because a select without an order promises none. Duplicate rows
        // stay in the list, so a lost or doubled row still shows.
        lines.sort();
        out << lines;
    }
    return out;
}

// A keyed library of the older layout: the columns and tables that newer versions add are
// missing. With projectTables the tables that only the upgrade touches are there too.
void makeOldLibrary(const QString& path, const QString& deNo, bool projectTables)
{
    // The file gets the key the program itself uses, so that TQuotaLibrary can open it. Everything
    // is created in one transaction, which is committed at the end.
    db::Connection c = db::Connection::open(path, db::OpenMode::Create, UConst::DePsw1.toUtf8());
    db::Transaction t(c);
    c.exec("create table de_ce(de_no integer)");
    // An empty deNo leaves de_ce in place but without a row: a library that has no book number.
    // Otherwise the text is bound to an integer column, and SQLite's column affinity stores "318"
    // as the number 318.
    if (!deNo.isEmpty())
        c.exec("insert into de_ce values(?1)", {deNo});
    c.exec("create table STA_D_ITEM(DE_NO integer, ZJ_CODE integer, DE_CODE varchar(20), DE_NAME varchar(200))");
    // The doubled quote stores the name 桥'A 伐树. The tests read it back after an upgrade to see
    // that text with an apostrophe comes through unchanged.
    c.exec("insert into STA_D_ITEM values(318,1,'1-1-1-1','桥''A 伐树')");
    c.exec("create table STA_D_XIAO(DE_NO integer, DJ_CODE integer, DE_CODE varchar(20), XIAO_CODE integer, XIAO_TYPE varchar(6), AMOUNT float)");
    c.exec("create table 人材机表(DE_NO integer, XIAO_TYPE varchar(6), XIAO_CODE integer, ITEM_NAME varchar(200))");
    c.exec("create table STA_DH_A(DE_NO integer, ZJ_CODE integer, DE_CODE varchar(20), HS_NO varchar(20))");
    // Without these tables the upgrade has to pass over the statements meant for them; with them
    // it has to add its columns. Both cases are run by OlderLibrariesGetEveryStatementThatApplies.
    if (projectTables) {
        c.exec("create table 项目划分(DE_NO integer, XZ_NO integer)");
        c.exec("create table 项目划分_ITEM(DE_NO integer, XZ_NO integer)");
        c.exec("create table DE_FE_ITEM(DE_NO integer, FE_NO integer)");
        c.exec("create table STA_MAN_ITEM(DE_NO integer, XZ_NO integer)");
        c.exec("create table 自动设置分类(DE_NO integer)");
    }
    t.commit();
}

// The declared type; the engine reports the standard names in capitals.
QString columnType(db::Connection& c, const QString& table, const QString& column)
{
    // SQLite returns no rows for a table that does not exist, so a missing table and a missing
    // column both end in the empty string. Callers use that as their test for "not there".
    const db::DataSet ds = c.query("pragma table_info(" + db::quoted(table) + ")");
    for (int r = 0; r < ds.rowCount(); ++r)
        if (ds.text(r, "name").compare(column, Qt::CaseInsensitive) == 0)
            return ds.text(r, "type").toLower();
    return {};
}

// Hidden entries are included so that journals or temporary files left beside a library are seen.
// Sorting by name lets two listings be compared directly.
QStringList folder(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Runs each test once per shipped book. The parameter is the file name and the book number
// expected in it; SetUp turns them into path and number and opens lib, which the tests only read.
class ShippedBookTest : public TarvoTest, public ::testing::WithParamInterface<std::pair<const char*, const char*>> {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        path = TQuotaLibrary::LibraryPath(QString::fromUtf8(GetParam().first));
        number = QString::fromUtf8(GetParam().second);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs its
        // queries on a connection that did not open.
        ASSERT_NO_THROW(lib = TQuotaLibrary::Open(path));
    }
    QString path, number;
    db::Connection lib;
};

}  // namespace

// Checks the encryption from outside first, then the content through the keyed connection, and
// last the copy that loadDetomem makes from the file.
TEST_P(ShippedBookTest, OpensOnlyWithTheKeyAndHoldsTheFourteenTables)
{
    // An unencrypted SQLite file begins with the text "SQLite format 3", so these four letters at
    // the start would mean that the book was shipped without encryption.
    EXPECT_FALSE(fileBytes(path).startsWith("SQLi"));
    // Opening must fail both with no key and with a wrong one. The failure has to come from open
    // itself, not from a later query.
    EXPECT_THROW(db::Connection::open(path, db::OpenMode::ReadOnly), db::Error);
    EXPECT_THROW(db::Connection::open(path, db::OpenMode::ReadOnly, "Qm7#Lx2!Vr9$Tz4?"), db::Error);
    EXPECT_EQ(TQuotaLibrary::LibraryNumber(lib), number);

    for (const QString& t : kTables) {
        // A fatal check, because the counts below would run against a table that is not there.
        ASSERT_TRUE(lib.tableExists(t)) << t.toStdString();
        EXPECT_GT(count(lib, "select count(*) from " + ident(t)), 0) << t.toStdString();
        // Null is asked for separately: in SQL a comparison with null is neither true nor false,
        // so DE_NO<>?1 alone would pass over rows without a number.
        EXPECT_EQ(count(lib, "select count(*) from " + ident(t) + " where DE_NO<>?1 or DE_NO is null", {number}), 0)
            << t.toStdString();
    }
    // The columns the program reads, the upgraded ones included.
    for (const auto& [table, column] : std::vector<std::pair<QString, QString>>{
             {"STA_D_ITEM", "SETDE_NAME"}, {"STA_D_ITEM", "定额页码"}, {"STA_D_ITEM", "附注"}, {"STA_D_XIAO", "稳定土配合比"},
             {"STA_D_XIAO", "装置"}, {"人材机表", "机械性质"}, {"人材机表", "管长"}, {"人材机表", "CAT_NO"},
             {"STA_DH_A", "DD_调人工"}, {"STA_DH_A", "a类系数更改名称"}, {"STA_DH_A", "K_定额编号"}, {"STA_DH_A", "JSLX"}})
        EXPECT_FALSE(columnType(lib, table, column).isEmpty()) << (table + "." + column).toStdString();

    // The in-memory copy of the project window takes every table with the key.
    db::Connection mem = db::Connection::memory();
    QString err;
    // loadDetomem takes the path and the key, not the open connection. Equal row counts afterwards
    // show that no table was left out or cut short; the cell values are not compared here.
    ASSERT_TRUE(TPublicVar::loadDetomem(mem, path, UConst::DePsw1, &err)) << err.toStdString();
    for (const QString& t : kTables)
        EXPECT_EQ(count(mem, "select count(*) from " + ident(t)), count(lib, "select count(*) from " + ident(t)));
}

// Most checks count the rows that break a rule and expect 0. Since an empty table would pass those
// too, they are paired with lower bounds that show there is something to check.
TEST_P(ShippedBookTest, ChaptersQuotasAndLinesResolve)
{
    // Chapters: nested at least three deep under 路基, 路面 and 桥涵; every parent exists.
    EXPECT_EQ(count(lib, "select count(*) from STA_D_ZJ a where PARENT_ID<>-1 and not exists "
                         "(select 1 from STA_D_ZJ b where b.ZJ_CODE=a.PARENT_ID)"), 0);
    EXPECT_GE(count(lib, "select max(LEVE) from STA_D_ZJ"), 3);
    // QString::arg replaces only %1 in the pattern and leaves the other percent signs, so '%%1%'
    // becomes '%路基%'. Exactly one top-level chapter may match each name.
    for (const char* name : {"路基", "路面", "桥涵"})
        EXPECT_EQ(count(lib, QString("select count(*) from STA_D_ZJ where PARENT_ID=-1 and ITEM_NAME like '%%1%'").arg(name)), 1) << name;
    // Quotas sit in chapters without sub-chapters (the browser never fills the others), in the
    // book's code form, with everything the quota page shows.
    EXPECT_EQ(count(lib, "select count(*) from STA_D_ITEM a where not exists (select 1 from STA_D_ZJ b where b.ZJ_CODE=a.ZJ_CODE) "
                         "or exists (select 1 from STA_D_ZJ b where b.PARENT_ID=a.ZJ_CODE)"), 0);
    // In a glob, * matches any text, so each of the four parts only has to begin with a digit:
    // 1-1-12-3 passes, while 1-1-12 and A-1-1-1 are counted.
    EXPECT_EQ(count(lib, "select count(*) from STA_D_ITEM where DE_CODE not glob '[0-9]-[0-9]*-[0-9]*-[0-9]*'"), 0);
    // ifnull turns null into the empty string, so one comparison catches both forms of a missing
    // value.
    EXPECT_EQ(count(lib, "select count(*) from STA_D_ITEM where ifnull(DE_NAME,'')='' or ifnull(DE_UNIT,'')='' "
                         "or ifnull(DE_NEIRONG,'')='' or ifnull(DE_FANWEI,'')='' or ifnull(附注,'')='' or ifnull(定额页码,'')=''"), 0);
    // The two books differ in size, so the lower bound depends on the book: 95 quotas for 318, 20
    // for the other.
    EXPECT_GE(count(lib, "select count(*) from STA_D_ITEM"), number == "318" ? 95 : 20);
    EXPECT_GT(count(lib, "select count(*) from STA_D_ITEM where DE_UNIT='1000m3'"), 0);
    // Fee classes: every quota's class exists, and the classes are named as the fee file names them.
    EXPECT_EQ(count(lib, "select count(*) from STA_D_ITEM a where not exists (select 1 from DE_FE_MAIN b where b.FE_NO=a.取费编号)"), 0);
    // The fee file is opened without a key, unlike the libraries. It serves as the reference for
    // the class numbers and names.
    db::Connection fee = db::Connection::open(AppPaths::sysdata("费率/部颁费率文件(2007).GFL"), db::OpenMode::ReadOnly);
    const db::DataSet classes = fee.query("select 费率编号,取费类别 from 费率主表 order by 费率编号");
    ASSERT_EQ(classes.rowCount(), 16);
    // The loop below looks up only the classes of the fee file, so a surplus class in the book
    // would go unnoticed without this count.
    EXPECT_EQ(count(lib, "select count(*) from DE_FE_MAIN"), 16);
    for (int r = 0; r < classes.rowCount(); ++r)
        EXPECT_EQ(db::toText(lib.scalar("select ITEM_NAME from DE_FE_MAIN where FE_NO=?1", {classes.value(r, 0)})),
                  classes.text(r, "取费类别"));

    // Every quota has lines; every line names an existing resource of its kind (mixes in
    // HNT_KLASS) with the resource's unit.
    EXPECT_EQ(count(lib, "select count(*) from STA_D_ITEM a where not exists (select 1 from STA_D_XIAO b "
                         "where b.DJ_CODE=a.ZJ_CODE and b.DE_CODE=a.DE_CODE)"), 0);
    // The reverse of the check before it: no line may be left without its quota. The chapter is
    // called DJ_CODE in the lines and ZJ_CODE in the quotas, and both the chapter and the quota
    // code have to match.
    EXPECT_EQ(count(lib, "select count(*) from STA_D_XIAO a where not exists (select 1 from STA_D_ITEM b "
                         "where b.ZJ_CODE=a.DJ_CODE and b.DE_CODE=a.DE_CODE)"), 0);
    // HNT lines are left out because mixes are not kept in 人材机表; the next check looks them up in
    // HNT_KLASS. The unit is part of the match, so a line in kg for a resource in t counts as
    // unresolved.
    EXPECT_EQ(count(lib, "select count(*) from STA_D_XIAO a where XIAO_TYPE<>'HNT' and not exists (select 1 from 人材机表 b "
                         "where b.XIAO_TYPE=a.XIAO_TYPE and b.XIAO_CODE=a.XIAO_CODE and b.UNIT=a.UNIT)"), 0);
    EXPECT_EQ(count(lib, "select count(*) from STA_D_XIAO a where XIAO_TYPE='HNT' and not exists (select 1 from HNT_KLASS b "
                         "where b.JP_NO=a.XIAO_CODE and b.UNIT=a.UNIT)"), 0);
    EXPECT_EQ(count(lib, "select count(*) from STA_D_XIAO where ifnull(AMOUNT,0)<=0"), 0);
    // A concrete quota lists its mix line and the mix's materials.
    EXPECT_GT(count(lib, "select count(*) from STA_D_XIAO where XIAO_TYPE='HNT'"), 0);
    // The join gives one row for each material of each mix line, and each such row needs a CL line
    // in the same quota. A mix without materials gives no rows here; ResourcesMixesAndMachines
    // requires each mix to have some.
    EXPECT_EQ(count(lib, "select count(*) from STA_D_XIAO a inner join HNT_KLASS_ITEM m on m.JP_NO=a.XIAO_CODE "
                         "where a.XIAO_TYPE='HNT' and not exists (select 1 from STA_D_XIAO b where b.DJ_CODE=a.DJ_CODE "
                         "and b.DE_CODE=a.DE_CODE and b.XIAO_TYPE='CL' and b.XIAO_CODE=m.CL_XIAO_NO)"), 0);
    // Stabilised soil: a template with %P over lines that carry the mix ratio.
    EXPECT_GT(count(lib, "select count(*) from STA_D_ITEM a where SETDE_NAME like '%\\%P%' escape '\\' and SETDE_NAME like '%\\%s%' escape '\\' "
                         "and (select count(*) from STA_D_XIAO b where b.DJ_CODE=a.ZJ_CODE and b.DE_CODE=a.DE_CODE "
                         "and b.稳定土配合比>0)>=2"), 0);
}

// A conversion is identified by chapter, quota code and HS_NO together. The joins to STA_DH_A_3
// and STA_DH_B_1 need all three, since HS_NO alone does not say which quota is meant.
TEST_P(ShippedBookTest, ConversionsNameExistingQuotasAndResources)
{
    const db::DataSet types = lib.query("select distinct HS_TYPE from STA_DH_A order by 1");
    QStringList seen;
    for (int r = 0; r < types.rowCount(); ++r)
        seen << types.text(r, "HS_TYPE");
    // The whole list is compared, so a type that is missing from a book fails as well as one that
    // is not expected.
    EXPECT_EQ(seen, (QStringList{"A", "B", "C", "D", "E", "G", "K", "M"}));

    EXPECT_EQ(count(lib, "select count(*) from STA_DH_A a where not exists (select 1 from STA_D_ITEM b "
                         "where b.ZJ_CODE=a.ZJ_CODE and b.DE_CODE=a.DE_CODE)"), 0);
    // arg fills each %1 in the text, so one template serves all four columns. Empty references are
    // allowed, and a filled one may point anywhere in the book; the checks for C and E below are
    // narrower.
    for (const char* col : {"CC_DE_CODE", "EE_X_CODE", "EE_D_CODE", "K_定额编号"})
        EXPECT_EQ(count(lib, QString("select count(*) from STA_DH_A a where ifnull(a.%1,'')<>'' and not exists "
                                     "(select 1 from STA_D_ITEM b where b.DE_CODE=a.%1)").arg(col)), 0) << col;
    // C increments and E targets are found in the quota's own chapter first.
    EXPECT_EQ(count(lib, "select count(*) from STA_DH_A a where HS_TYPE='C' and not exists "
                         "(select 1 from STA_D_ITEM b where b.ZJ_CODE=a.ZJ_CODE and b.DE_CODE=a.CC_DE_CODE)"), 0);
    EXPECT_EQ(count(lib, "select count(*) from STA_DH_A a where HS_TYPE='E' and not exists "
                         "(select 1 from STA_D_ITEM b where b.ZJ_CODE=a.ZJ_CODE and b.DE_CODE=a.EE_D_CODE)"), 0);
    // This and the next three checks ask for at least one example of each variant, so that the
    // book has data for both kinds of D conversion, for C with a step, and for A outside a group.
    EXPECT_GT(count(lib, "select count(*) from STA_DH_A where HS_TYPE='C' and ifnull(K_定额编号,'')<>'' and K_步长>0"), 0);
    EXPECT_GT(count(lib, "select count(*) from STA_DH_A where HS_TYPE='D' and DD_XS_DJLX=0 and DD_XS_ZDZ>DD_JISHU"), 0);
    EXPECT_GT(count(lib, "select count(*) from STA_DH_A where HS_TYPE='D' and DD_XS_DJLX<>0"), 0);
    EXPECT_GT(count(lib, "select count(*) from STA_DH_A where HS_TYPE='A' and ifnull(HS_GROUPNAME,'')=''"), 0);
    // Conversions with an input fill a %s of their quota's name template.
    EXPECT_EQ(count(lib, "select count(*) from STA_DH_A a inner join STA_D_ITEM b on b.ZJ_CODE=a.ZJ_CODE and b.DE_CODE=a.DE_CODE "
                         "where a.HS_TYPE in ('C','M','E') and ifnull(b.SETDE_NAME,'') not like '%\\%s%' escape '\\'"), 0);

    // Replacement rows belong to an A or M conversion and name resources of their kind.
    EXPECT_GT(count(lib, "select count(*) from STA_DH_A_3 a inner join STA_DH_A b on b.ZJ_CODE=a.ZJ_CODE "
                         "and b.DE_CODE=a.DE_CODE and b.HS_NO=a.HS_NO where b.HS_TYPE='M'"), 0);
    EXPECT_EQ(count(lib, "select count(*) from STA_DH_A_3 a where not exists (select 1 from STA_DH_A b where b.ZJ_CODE=a.ZJ_CODE "
                         "and b.DE_CODE=a.DE_CODE and b.HS_NO=a.HS_NO and b.HS_TYPE in ('A','M'))"), 0);
    EXPECT_EQ(count(lib, "select count(*) from STA_DH_A_3 a where not exists (select 1 from 人材机表 b "
                         "where b.XIAO_TYPE=a.XIAO_TYPE and b.XIAO_CODE=a.HS_OLDNO)"), 0);
    // A null or 0 in HS_NEWNO is accepted as naming no new resource. Only other values have to
    // resolve.
    EXPECT_EQ(count(lib, "select count(*) from STA_DH_A_3 a where ifnull(HS_NEWNO,0)<>0 and not exists (select 1 from 人材机表 b "
                         "where b.XIAO_TYPE=a.XIAO_TYPE and b.XIAO_CODE=a.HS_NEWNO)"), 0);
    // A replaced resource is one of the quota's lines.
    EXPECT_EQ(count(lib, "select count(*) from STA_DH_A_3 a where not exists (select 1 from STA_D_XIAO b where b.DJ_CODE=a.ZJ_CODE "
                         "and b.DE_CODE=a.DE_CODE and b.XIAO_TYPE=a.XIAO_TYPE and b.XIAO_CODE=a.HS_OLDNO)"), 0);
    // One-of-many alternatives: at least two per B conversion, each an existing resource.
    EXPECT_EQ(count(lib, "select count(*) from STA_DH_A a where HS_TYPE='B' and (select count(*) from STA_DH_B_1 b "
                         "where b.ZJ_CODE=a.ZJ_CODE and b.DE_CODE=a.DE_CODE and b.HS_NO=a.HS_NO)<2"), 0);
    EXPECT_EQ(count(lib, "select count(*) from STA_DH_B_1 a where not exists (select 1 from 人材机表 b "
                         "where b.XIAO_TYPE=a.XIAO_TYPE and b.XIAO_CODE=a.XIAO_NO and b.UNIT=a.UNIT)"), 0);

    // A groups: member names hold 类 and 土; the last member is the quota's own case, so ticking
    // it changes nothing.
    const db::DataSet groups = lib.query("select ZJ_CODE,DE_CODE,HS_GROUPNAME,max(ORDER_ID) as last from STA_DH_A "
                                         "where HS_TYPE='A' and ifnull(HS_GROUPNAME,'')<>'' group by 1,2,3 having count(*)>1");
    // Without a group the loop would check nothing and the test would still pass.
    ASSERT_GT(groups.rowCount(), 0);
    for (int r = 0; r < groups.rowCount(); ++r) {
        // The group key is bound as parameters instead of being put into the SQL text, so group
        // names need no quoting.
        const QVariantList key{groups.value(r, 0), groups.value(r, 1), groups.value(r, 2)};
        EXPECT_EQ(count(lib, QStringLiteral("select count(*) from STA_DH_A where ZJ_CODE=?1 and DE_CODE=?2 and HS_GROUPNAME=?3 "
                                            "and not (HS_NAME like '%类%' and HS_NAME like '%土%')"), key), 0);
        // The key is copied and extended with the highest ORDER_ID, which picks the last member of
        // the group.
        QVariantList last = key;
        last << groups.value(r, 3);
        const db::DataSet m = lib.query("select HS_NO,A_R_XS,A_C_XS,A_J_XS from STA_DH_A where ZJ_CODE=?1 and DE_CODE=?2 "
                                        "and HS_GROUPNAME=?3 and ORDER_ID=?4", last);
        // One row means that the highest ORDER_ID is not shared within the group; otherwise it
        // would be unclear which member is the last one.
        ASSERT_EQ(m.rowCount(), 1);
        for (const char* f : {"A_R_XS", "A_C_XS", "A_J_XS"}) {
            // Both 0 and 1 are accepted as a factor that leaves the quota as it is. Something like
            // 1.2 in the last member would change the price of the quota's own case.
            const double x = m.number(0, f);
            EXPECT_TRUE(x == 0 || x == 1) << f;
        }
        // Factors are only half of the rule: replacement rows under the last member would also
        // alter the quota, so there must be none.
        EXPECT_EQ(count(lib, "select count(*) from STA_DH_A_3 where ZJ_CODE=?1 and DE_CODE=?2 and HS_NO=?3",
                        {groups.value(r, 0), groups.value(r, 1), m.value(0, "HS_NO")}), 0);
    }
}

// Goes from the fixed resources to mixes and then to machines, because the machine prices are
// recomputed from the resource prices. The road-fee table is compared last, by the printed number.
TEST_P(ShippedBookTest, ResourcesMixesAndMachines)
{
    // These codes are looked up together with their kind, because a code is unique only within
    // one. All three are sums of money, hence the unit 元.
    for (const auto& [code, kind, name] : std::vector<std::tuple<int, QString, QString>>{
             {996, "CL", "其他材料费"}, {997, "CL", "设备摊销费"}, {1998, "JX", "小型机具使用费"}}) {
        const db::DataSet r = lib.query("select ITEM_NAME,UNIT,预算价 from 人材机表 where XIAO_TYPE=?1 and XIAO_CODE=?2", {kind, code});
        ASSERT_EQ(r.rowCount(), 1) << code;
        EXPECT_EQ(r.text(0, "ITEM_NAME"), name);
        EXPECT_EQ(r.text(0, "UNIT"), "元");
    }
    EXPECT_GT(count(lib, "select count(*) from 人材机表 where XIAO_TYPE='RG' and 预算价>0"), 0);
    EXPECT_EQ(count(lib, "select count(*) from 人材机表 where XIAO_TYPE in ('RG','CL') and not (预算价>0)"), 0);
    EXPECT_GE(count(lib, "select count(*) from 人材机表 where XIAO_TYPE='QT' and ifnull(GUISHU,'')<>'' and ifnull(JISHU,'')<>''"), 3);
    // Resource codes are unique within a kind, and the printed number is the code.
    EXPECT_EQ(count(lib, "select count(*) from 人材机表 where ITEM_NO<>cast(XIAO_CODE as text)"), 0);

    // Mixes live in HNT_KLASS only, under nested classes, made of existing materials.
    EXPECT_EQ(count(lib, "select count(*) from 人材机表 where XIAO_TYPE='HNT'"), 0);
    EXPECT_GT(count(lib, "select count(*) from HNT_CAT a where PARENT_ID<>-1 and exists (select 1 from HNT_CAT b where b.HNT_CAT_ID=a.PARENT_ID)"), 0);
    EXPECT_EQ(count(lib, "select count(*) from HNT_KLASS a where not exists (select 1 from HNT_CAT b where b.HNT_CAT_ID=a.SORT_ID)"), 0);
    EXPECT_EQ(count(lib, "select count(*) from HNT_KLASS a where not exists (select 1 from HNT_KLASS_ITEM b where b.JP_NO=a.JP_NO)"), 0);
    // Checks both ends of each row: the mix it belongs to and the CL material it names, with the
    // same unit.
    EXPECT_EQ(count(lib, "select count(*) from HNT_KLASS_ITEM a where not exists (select 1 from HNT_KLASS b where b.JP_NO=a.JP_NO) "
                         "or not exists (select 1 from 人材机表 c where c.XIAO_TYPE='CL' and c.XIAO_CODE=a.CL_XIAO_NO and c.UNIT=a.UNIT)"), 0);

    // Machines: in nested classes, each priced at its composition of RG, CL and the three
    // 一类费 items (every line rounded to the fen, as the machine-shift pricing does).
    EXPECT_GT(count(lib, "select count(*) from STA_JX_FL a where PARENT_ID<>-1 and exists (select 1 from STA_JX_FL b where b.CAT_ID=a.PARENT_ID)"), 0);
    EXPECT_EQ(count(lib, "select count(*) from 人材机表 a where XIAO_TYPE='JX' and not exists (select 1 from STA_JX_FL b where b.CAT_ID=a.CAT_NO)"), 0);
    EXPECT_EQ(count(lib, "select count(*) from 人材机表 where XIAO_TYPE='JSX' and (LEIBIE<>'一类费' or UNIT<>'元')"), 0);
    // PRICE is a copy of the resource's price and must equal it exactly, so changing a price in
    // 人材机表 means changing it in each composition line that uses it. The second condition limits
    // the kinds a machine may be made of.
    EXPECT_EQ(count(lib, "select count(*) from STA_JX_ITEM a where not exists (select 1 from 人材机表 b where b.XIAO_TYPE=a.XIAO_TYPE "
                         "and b.XIAO_CODE=a.XIAO_NO and b.UNIT=a.UNIT and b.预算价=a.PRICE) or a.XIAO_TYPE not in ('RG','CL','JSX')"), 0);
    const db::DataSet machines = lib.query("select XIAO_CODE,ITEM_NAME,UNIT,预算价 from 人材机表 where XIAO_TYPE='JX'");
    ASSERT_GT(machines.rowCount(), 30);
    // Counts the machines that are really recomputed, since those skipped below would otherwise
    // count towards the bound on the number of rows.
    int composed = 0;
    for (int r = 0; r < machines.rowCount(); ++r) {
        const QString what = machines.text(r, "XIAO_CODE") + " " + machines.text(r, "ITEM_NAME");
        const db::DataSet lines = lib.query(
            "select a.AMOUNT,a.XIAO_TYPE,b.ITEM_NAME,b.预算价 from STA_JX_ITEM a inner join 人材机表 b on b.XIAO_TYPE=a.XIAO_TYPE "
            "and b.XIAO_CODE=a.XIAO_NO where a.JX_CODE=?1",
            {machines.value(r, "XIAO_CODE")});
        // An entry measured in 元, such as 小型机具使用费, is an amount of money and not a machine shift,
        // so it must have no composition and there is no price to recompute.
        if (machines.text(r, "UNIT") == "元") {
            EXPECT_EQ(lines.rowCount(), 0) << what.toStdString();
            continue;
        }
        ++composed;
        double sum = 0;
        QSet<QString> names, kinds;
        for (int i = 0; i < lines.rowCount(); ++i) {
            // Each line is rounded before it is added, and the order matters: two lines of 1.004
            // give 1.00 + 1.00 = 2.00, while rounding the sum 2.008 would give 2.01.
            sum += round2(lines.number(i, "AMOUNT") * lines.number(i, "预算价"));
            kinds << lines.text(i, "XIAO_TYPE");
            // Names are collected from JSX lines only, so a material with the same name cannot
            // stand in for one of the three required items.
            if (lines.text(i, "XIAO_TYPE") == "JSX")
                names << lines.text(i, "ITEM_NAME");
        }
        // The tolerance absorbs floating-point noise from the additions but is ten times smaller
        // than one fen, so a price that is off by 0.01 still fails.
        EXPECT_NEAR(machines.number(r, "预算价"), sum, 0.001) << what.toStdString();
        EXPECT_TRUE(names.contains("折旧费") && names.contains("大修理费") && names.contains("经常修理费")) << what.toStdString();
        EXPECT_TRUE(kinds.contains("CL")) << what.toStdString();
    }
    EXPECT_GT(composed, 30);

    // The machines of the shipped road-fee table, by number and name.
    db::Connection fee = db::Connection::open(AppPaths::sysdata("车船养路费/部颁养路费车船税(2007).CCYLF"), db::OpenMode::ReadOnly);
    const db::DataSet roadFee = fee.query("select 编号,名称 from 养路费车船税");
    ASSERT_EQ(roadFee.rowCount(), 22);
    // The fee table's number is matched against ITEM_NO, which was shown above to be the resource
    // code as text. The names have to agree exactly.
    for (int r = 0; r < roadFee.rowCount(); ++r)
        EXPECT_EQ(db::toText(lib.scalar("select ITEM_NAME from 人材机表 where XIAO_TYPE='JX' and ITEM_NO=?1", {roadFee.value(r, 0)})),
                  roadFee.text(r, "名称"))
            << roadFee.text(r, "编号").toStdString();
}

// The last argument names the runs Book318 and Book316. GoogleTest allows only letters, digits and
// underscores in such names, so the file names could not be used.
INSTANTIATE_TEST_SUITE_P(Books, ShippedBookTest,
                         ::testing::Values(std::make_pair("部颁公路工程预算定额(2007).mdb", "318"),
                                           std::make_pair("部颁公路工程概算定额(2007).mdb", "316")),
                         [](const auto& info) { return std::string("Book") + info.param.second; });

// For tests that change files. They work in a libs folder below the test's program directory, on
// copies of the shipped books or on small files they build themselves.
class QuotaLibraryTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        dir = programDir() + "/libs";
        QDir().mkpath(dir);
    }
    // Copies a shipped book into the work folder under a name of the caller's choice. QFile::copy
    // does not overwrite, so using the same target name twice in one test fails the expectation.
    QString copyShipped(const QString& name, const QString& as)
    {
        const QString to = dir + "/" + as;
        EXPECT_TRUE(QFile::copy(TQuotaLibrary::LibraryPath(name), to));
        // QFile::copy carries the permissions over, so the copy of a read-only book would be
        // read-only too and could not be upgraded or edited.
        QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return to;
    }
    QString dir;
};

TEST_F(QuotaLibraryTest, BothBooksShareOneCatalogue)
{
    db::Connection a = TQuotaLibrary::Open(TQuotaLibrary::LibraryPath(kBudget));
    db::Connection b = TQuotaLibrary::Open(TQuotaLibrary::LibraryPath(kEstimate));
    for (const QString& t : {"人材机表", "DE_FE_MAIN", "HNT_CAT", "HNT_KLASS", "HNT_KLASS_ITEM", "STA_JX_FL", "STA_JX_ITEM"}) {
        // The colon in the pattern limits it to the rows of exactly this table: ^HNT_KLASS: does
        // not match the rows of HNT_KLASS_ITEM, nor the schema lines.
        QStringList x = dump(a).filter(QRegularExpression("^" + t + ":")), y = dump(b).filter(QRegularExpression("^" + t + ":"));
        // The book number is the only allowed difference, so it is cut from the first cell:
        // 人材机表:318|996 and 人材机表:316|996 both become 人材机表:996. This relies on DE_NO being the first
        // column of these tables.
        x.replaceInStrings(QRegularExpression("^([^:]*):318\\|"), "\\1:"), y.replaceInStrings(QRegularExpression("^([^:]*):316\\|"), "\\1:");
        EXPECT_FALSE(x.isEmpty());
        EXPECT_EQ(x, y) << t.toStdString();
    }
    // An empty template falls back to the quota name; a filled one is returned as it is, with its
    // %s still in place.
    EXPECT_EQ(TQuotaLibrary::NameTemplate("", "砂砾垫层"), "砂砾垫层");
    EXPECT_EQ(TQuotaLibrary::NameTemplate("砂砾垫层 压实厚度%scm", "砂砾垫层"), "砂砾垫层 压实厚度%scm");
}

// The hash is taken before UpdateDe and compared before the file is opened again. Equal bytes show
// that an upgrade with nothing to do does not write at all, not even the same content.
TEST_F(QuotaLibraryTest, ShippedBooksComeUpgradedAndTheUpgradeLeavesThemByteForByte)
{
    for (const QString& name : {kBudget, kEstimate}) {
        const QString lib = copyShipped(name, name);
        const QByteArray hash = fileHash(lib);
        TQuotaLibrary::UpdateDe(lib);
        EXPECT_EQ(fileHash(lib), hash) << name.toStdString();
        db::Connection c = TQuotaLibrary::Open(lib);
        EXPECT_EQ(count(c, "select count(*) from 主要设备运杂费率标准M where DE_NO=?1", {TQuotaLibrary::LibraryNumber(c)}), 1);
    }
}

TEST_F(QuotaLibraryTest, UpgradeAddsItsTablesOnceAndKeepsTheQuotaData)
{
    // The shipped book as the ministry delivers it, before any upgrade; under a name with a quote.
    const QString lib = copyShipped(kBudget, "桥'A 预算定额.mdb");
    // Dropping these tables from a shipped copy gives the state before the upgrade. The same list
    // then says what UpdateDe has to bring back.
    const QStringList added{"项目划分_ITEM_JSGS", "独立费明细", "STA_MAN_ITEM1", "主要设备运杂费率标准M", "主要设备运杂费率标准D"};
    QStringList before;
    {
        db::Connection c = TQuotaLibrary::Open(lib, db::OpenMode::ReadWrite);
        for (const QString& t : added)
            c.exec("drop table " + ident(t));
        // Dropped tables leave free pages in an SQLite file; vacuum rebuilds it without them. It
        // has to run outside a transaction.
        c.exec("vacuum");
        before = dump(c);
    }
    TQuotaLibrary::UpdateDe(lib);
    QStringList once;
    {
        db::Connection c = TQuotaLibrary::Open(lib);
        once = dump(c);
        for (const QString& t : added)
            EXPECT_TRUE(c.tableExists(t)) << t.toStdString();
        // The upgrade adds columns to 项目划分 where it exists but must not create it in a library
        // that lacks it.
        EXPECT_FALSE(c.tableExists("项目划分"));
        EXPECT_EQ(count(c, "select count(*) from 主要设备运杂费率标准M where DE_NO=318 and 公路基本运距=50"), 1);
        EXPECT_EQ(count(c, "select count(*) from 主要设备运杂费率标准D where DE_NO=318"), 4);
        EXPECT_EQ(db::toText(c.scalar("select 设备分类 from 主要设备运杂费率标准D where ID=3")), "主变压器120000kVA及以上");
    }
    // The quota data is untouched: the first run only added the five tables and their rows.
    for (const QString& line : before)
        EXPECT_TRUE(once.contains(line)) << line.toStdString();
    // Together with the loop above, a difference of five means that exactly five tables were added
    // and none was lost.
    EXPECT_EQ(once.filter(QRegularExpression("^table\\|")).size() - before.filter(QRegularExpression("^table\\|")).size(), 5);
    // Looks the other way: whatever is new must be a table, an index or a row of the two rate
    // tables, whose common prefix covers both names.
    for (const QString& line : once)
        if (!before.contains(line))
            EXPECT_TRUE(line.startsWith("table|") || line.startsWith("index|") || line.startsWith("主要设备运杂费率标准"))
                << line.toStdString();

    // A second run must find nothing to do. The hash shows that the file was not written, the dump
    // that its content can still be read and is the same.
    const QByteArray hash = fileHash(lib);
    TQuotaLibrary::UpdateDe(lib);
    EXPECT_EQ(fileHash(lib), hash);
    db::Connection c = TQuotaLibrary::Open(lib);
    EXPECT_EQ(dump(c), once);
    // The library is alone in its folder, so the two upgrades left no journal, backup or temporary
    // file behind.
    EXPECT_EQ(folder(dir), QStringList{"桥'A 预算定额.mdb"});
    // The project window's in-memory copy takes the upgraded file as well.
    db::Connection mem = db::Connection::memory();
    QString err;
    ASSERT_TRUE(TPublicVar::loadDetomem(mem, lib, UConst::DePsw1, &err)) << err.toStdString();
    EXPECT_EQ(count(mem, "select count(*) from 主要设备运杂费率标准D"), 4);
    EXPECT_EQ(count(mem, "select count(*) from STA_D_ITEM"), count(c, "select count(*) from STA_D_ITEM"));
}

TEST_F(QuotaLibraryTest, OlderLibrariesGetEveryStatementThatApplies)
{
    struct Case {
        const char* name;
        QString deNo;
        bool projectTables;
    };
    // The cases cover an upgrade without the project tables, with them, and with an empty de_ce,
    // where there is no number to put into the seed rows.
    for (const Case& k : {Case{"no project tables", "318", false}, Case{"with project tables", "316", true},
                          Case{"empty de_ce", QString(), true}}) {
        SCOPED_TRACE(k.name);
        const QString lib = dir + "/" + QString::fromUtf8(k.name) + ".mdb";
        makeOldLibrary(lib, k.deNo, k.projectTables);
        TQuotaLibrary::UpdateDe(lib);
        db::Connection c = TQuotaLibrary::Open(lib);
        // The declared types are compared and not just the presence of the columns, because a type
        // in SQLite decides how values are converted when stored.
        EXPECT_EQ(columnType(c, "STA_D_XIAO", "稳定土配合比"), "integer");
        EXPECT_EQ(columnType(c, "人材机表", "机械性质"), "varchar(30)");
        EXPECT_EQ(columnType(c, "人材机表", "管长"), "float");
        EXPECT_EQ(columnType(c, "人材机表", "REMARK"), "varchar(400)");
        EXPECT_EQ(columnType(c, "人材机表", "型号规格"), "varchar(120)");
        EXPECT_EQ(columnType(c, "STA_D_ITEM", "SETDE_NAME"), "varchar(800)");
        EXPECT_EQ(columnType(c, "STA_D_ITEM", "预算定额编号"), "varchar(20)");
        EXPECT_EQ(columnType(c, "STA_D_ITEM", "定额页码"), "varchar(40)");
        EXPECT_EQ(columnType(c, "STA_DH_A", "DD_调人工"), "varchar(4)");
        EXPECT_EQ(columnType(c, "STA_DH_A", "a类系数更改名称"), "varchar(2)");
        EXPECT_EQ(columnType(c, "项目划分_ITEM_JSGS", "FeiLv"), "float");
        EXPECT_EQ(columnType(c, "独立费明细", "费率名称"), "varchar(100)");
        EXPECT_EQ(columnType(c, "STA_MAN_ITEM1", "不打印"), "varchar(2)");
        EXPECT_EQ(c.tableExists("项目划分"), k.projectTables);
        if (k.projectTables) {
            for (const auto& [t, col] : std::vector<std::pair<QString, QString>>{
                     {"项目划分_ITEM", "不打印"}, {"项目划分_ITEM", "引用号"}, {"DE_FE_ITEM", "不打印"}, {"项目划分", "简称"},
                     {"项目划分", "总概算表层次"}, {"STA_MAN_ITEM", "编号"}, {"自动设置分类", "解释"}})
                EXPECT_FALSE(columnType(c, t, col).isEmpty()) << (t + "." + col).toStdString();
        }
        // The seed rows carry the book number, and a library without one gets none.
        EXPECT_EQ(count(c, "select count(*) from 主要设备运杂费率标准M"), k.deNo.isEmpty() ? 0 : 1);
        EXPECT_EQ(count(c, "select count(*) from 主要设备运杂费率标准D"), k.deNo.isEmpty() ? 0 : 4);
        // typeof looks at the stored value and not the declaration: a number written as the text
        // '318' would be reported as text if the column did not convert it.
        if (!k.deNo.isEmpty())
            EXPECT_EQ(count(c, "select count(*) from 主要设备运杂费率标准D where DE_NO=?1 and typeof(DE_NO)='integer'", {k.deNo.toInt()}), 4);
        EXPECT_EQ(db::toText(c.scalar("select DE_NAME from STA_D_ITEM")), "桥'A 伐树");
        const QStringList once = dump(c);
        // The connection is closed so that the second upgrade does not run while this test still
        // has the file open. The dump is compared again afterwards, which shows that columns and
        // seed rows are not added twice.
        c.close();
        TQuotaLibrary::UpdateDe(lib);
        db::Connection again = TQuotaLibrary::Open(lib);
        EXPECT_EQ(dump(again), once);
    }
}

// LoadLibrary must return an upgraded library while the file on disk stays old. The test checks
// both sides: the new columns and rows in the copy, then the file's bytes, time and folder.
TEST_F(QuotaLibraryTest, TheProgramNeverWritesALibraryAndUpgradesItsOwnCopy)
{
    // An older library that the upgrade would change, writable by this user.
    const QString lib = dir + "/桥'A 旧定额.mdb";
    makeOldLibrary(lib, "318", true);
    {
        db::Connection c = db::Connection::open(lib, db::OpenMode::ReadWrite, UConst::DePsw1.toUtf8());
        // Adds the chapter table that makeOldLibrary leaves out. It has to happen before the hash
        // and the time are taken, as it changes the file.
        c.exec("create table STA_D_ZJ(DE_NO integer, ZJ_CODE integer, ITEM_NAME varchar(200), PARENT_ID integer, "
               "ORDER_ID integer, LEVE integer)");
    }
    const QByteArray hash = fileHash(lib);
    const QDateTime changed = QFileInfo(lib).lastModified();
    const QStringList entries = folder(dir);

    QString why;
    // LoadLibrary reports failure through a connection that is not open and a reason in why, not
    // through an exception, so the state is checked before the first query.
    db::Connection copy = TloadDeAndQD::LoadLibrary(lib, &why);
    ASSERT_TRUE(copy.isOpen()) << why.toStdString();
    EXPECT_EQ(columnType(copy, "STA_D_XIAO", "稳定土配合比"), "integer");
    EXPECT_EQ(columnType(copy, "项目划分", "简称"), "varchar(200)");
    EXPECT_EQ(count(copy, "select count(*) from 主要设备运杂费率标准D where DE_NO=318"), 4);
    EXPECT_EQ(db::toText(copy.scalar("select DE_NAME from STA_D_ITEM")), "桥'A 伐树");
    copy.close();

    EXPECT_EQ(fileHash(lib), hash);
    // The time is checked besides the hash because writing the same bytes back would leave the
    // hash equal but change the time.
    EXPECT_EQ(QFileInfo(lib).lastModified(), changed);
    EXPECT_EQ(folder(dir), entries);
    db::Connection c = TQuotaLibrary::Open(lib);
    // The missing rate table shows that the original really is still an old library, so the rows
    // read from the copy came from an upgrade made elsewhere.
    EXPECT_FALSE(c.tableExists("主要设备运杂费率标准D"));
    EXPECT_TRUE(messages().shown.empty());
}

TEST_F(QuotaLibraryTest, ALibraryAnotherProgramHoldsIsReportedAsInUse)
{
    const QString lib = copyShipped(kBudget, "桥'A 预算定额.mdb");
    // Another program in the middle of writing the file holds it locked against readers.
    db::Connection writer = db::Connection::open(lib, db::OpenMode::ReadWrite, UConst::DePsw1.toUtf8());
    // An exclusive transaction in SQLite's rollback-journal mode keeps other connections from
    // reading until it ends. The update after it sets de_no to itself, so it writes without
    // changing a value.
    writer.exec("begin exclusive");
    writer.exec("update de_ce set de_no=de_no");
    // A try block is used instead of EXPECT_THROW because the message matters: it must say that
    // the file is in use and name it.
    try {
        TQuotaLibrary::Open(lib);
        ADD_FAILURE() << "opened";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.message().contains("正被其他程序使用")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("桥'A 预算定额.mdb")) << e.message().toStdString();
        // An encrypted file that cannot be read could be mistaken for one with a wrong key. The
        // message must not mention the key, since that would send the user after the wrong cause.
        EXPECT_FALSE(e.message().contains("密钥")) << e.message().toStdString();
    }
    QString why;
    EXPECT_FALSE(TloadDeAndQD::LoadLibrary(lib, &why).isOpen());
    EXPECT_TRUE(why.contains("正被其他程序使用")) << why.toStdString();
    // Once the other program is done, the library opens.
    writer.exec("rollback");
    EXPECT_TRUE(TloadDeAndQD::LoadLibrary(lib, &why).isOpen()) << why.toStdString();
}

TEST_F(QuotaLibraryTest, RefusedFilesAreLeftAsTheyWereAndNothingIsCreated)
{
    // Each bad file alone in its folder, so that anything the refusal leaves behind shows.
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    };
    // The right content without a key; otherKey has the same content under a different key. Only
    // the encryption makes these two unacceptable.
    const auto plainLibrary = [](const QString& p) {
        db::Connection c = db::Connection::open(p, db::OpenMode::Create);
        c.exec("create table de_ce(de_no integer); insert into de_ce values(318)");
    };
    const auto otherKey = [](const QString& p) {
        db::Connection c = db::Connection::open(p, db::OpenMode::Create, "another key");
        c.exec("create table de_ce(de_no integer); insert into de_ce values(318)");
    };
    // The opposite case: the key is right and the file opens, but there is no de_ce, so the
    // refusal has to come from looking at the content.
    const auto notALibrary = [](const QString& p) {
        db::Connection c = db::Connection::open(p, db::OpenMode::Create, UConst::DePsw1.toUtf8());
        c.exec("create table 定额(a); insert into 定额 values(1)");
    };
    // The last 3072 bytes are cut from a shipped book. Its beginning and its key stay right, so
    // the damage lies in the length and the end of the file only.
    const auto damaged = [this](const QString& p) {
        QFile::copy(TQuotaLibrary::LibraryPath(kEstimate), p);
        QFile f(p);
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // Leaves only the lambda when it fails, not the test; the loop would go on with the file
        // as it was copied.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.resize(f.size() - 1024 * 3);
    };
    const std::vector<Case> cases{
        {"missing", [](const QString&) {}},
        {"plain", plainLibrary},
        {"other key", otherKey},
        {"text", [](const QString& p) { writeTextFile(p, "这不是定额库"); }},
        {"empty", [](const QString& p) { writeTextFile(p, ""); }},
        {"keyed but no de_ce", notALibrary},
        {"cut short", damaged},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString sub = dir + "/" + QString::fromUtf8(k.name);
        QDir().mkpath(sub);
        const QString lib = sub + "/桥'A.mdb";
        k.make(lib);
        // For the missing case this is false, and it must still be false after the refusal: trying
        // to upgrade a path must not create a file there.
        const bool existed = QFileInfo::exists(lib);
        const QByteArray hash = fileHash(lib);
        const QStringList entries = folder(sub);
        try {
            TQuotaLibrary::UpdateDe(lib);
            ADD_FAILURE() << "accepted";
        } catch (const db::Error& e) {
            // The message has to name the file, and the apostrophe in the name must come through
            // unchanged.
            EXPECT_TRUE(e.message().contains("桥'A")) << e.message().toStdString();
        }
        EXPECT_EQ(QFileInfo::exists(lib), existed);
        EXPECT_EQ(fileHash(lib), hash);
        EXPECT_EQ(folder(sub), entries);
        // Open is tried on the same file and has to refuse it as well. The folder is listed again
        // after it, so leftovers from opening are told apart from those of the upgrade.
        EXPECT_THROW(TQuotaLibrary::Open(lib), db::Error);
        EXPECT_EQ(folder(sub), entries);
    }
    // Open refuses the Create mode itself, even for a path where nothing exists yet, and must do
    // so before a file appears.
    EXPECT_THROW(TQuotaLibrary::Open(dir + "/new.mdb", db::OpenMode::Create), db::Error);
    EXPECT_FALSE(QFileInfo::exists(dir + "/new.mdb"));
    // The refusals reach the caller as exceptions only. A message box shown from inside the
    // library code would appear in this list.
    EXPECT_TRUE(messages().shown.empty());
}
