// Report packages: export and import round trip, page settings, the older layout, a failed
// export that keeps the old package, and hostile files refused with one message.

#include "qstring_print.h"
#include "report_fixture.h"
#include "report_package.h"
#include "report_template.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Adds package helpers to the store fixture. The databases (lib, pro, pro2), their trees (sys,
// proTree, proTree2) and helpers such as find, shapeOf and blobOf come from the base class.
class PackageTest : public ReportStoreTest {
protected:
    QString pkgPath(const QString& name) { return TReportPackage::DefaultFolder() + QLatin1Char('/') + name; }
    // Ticking writes "Y" into the CHK column, the mark that an export reads from its tree. The
    // result of find is used unchecked, so every id must already be in the tree.
    void tick(TTreeList& t, const QStringList& ids)
    {
        for (const QString& id : ids)
            find(t, id)->setText(QStringLiteral("CHK"), QStringLiteral("Y"));
    }
    // Loads a package the way the picker does and ticks everything.
    bool pick(const QString& path, bool old, std::unique_ptr<TTreeList>& tree, db::Connection& mem, QString* error)
    {
        // A fresh in-memory database replaces whatever the caller passed, so nothing from an
        // earlier load can mix with this package.
        mem = db::Connection::memory();
        if (!TReportPackage::Load(mem, path, old, error))
            return false;
        tree = Treport::MakeTreeSysReport();
        TReportPackage::LoadTree(mem, *tree, old);
        for (TTreeNode* n : tree->rows())
            n->setText(QStringLiteral("CHK"), QStringLiteral("Y"));
        // The selection is not handed back to the caller. Import takes no package connection, so
        // what was picked here reaches it through the shared FAryPRepoert, and pick must therefore
        // run right before Import.
        return TReportPackage::SelReportToFAryPRepoert(mem, *tree, old);
    }
    // Lists the tables by name, so that a refused load can be shown to have left none behind.
    QStringList tablesOf(db::Connection& c)
    {
        QStringList out;
        db::DataSet ds = c.query(QStringLiteral("select name from sqlite_master where type='table' order by name"));
        for (int r = 0; r < ds.rowCount(); ++r)
            out << ds.text(r, QStringLiteral("name"));
        return out;
    }
};

// Exports a folder with two reports from the library together with the settings of one project,
// then imports both into a second project and compares tree, ids, template bytes and settings.
TEST_F(PackageTest, RoundTripWithSettingsKeepsTheProjectsOtherSettings)
{
    EXPECT_EQ(TReportPackage::DefaultFolder(), AppPaths::path(QStringLiteral("用户文件/报表模版")));
    EXPECT_TRUE(QFileInfo(TReportPackage::DefaultFolder()).isDir());
    pro.exec(QStringLiteral("delete from 报表设置"));
    // 纵_右 is left out on purpose: it takes the column's default and has to arrive as 15.0 in the
    // final comparison.
    pro.exec(QStringLiteral("insert into 报表设置(project_code,纵_左,横_下,水平居中,页码设置,连续页码,开始页码) "
                            "values(1,25.5,12,'是','第*页 共&页','否',3)"));
    tick(*sys, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    // The apostrophe in the file name would end a string literal early if the path were pasted
    // into SQL unescaped.
    const QString path = pkgPath(QStringLiteral("包'A.Nreport"));
    QString error;
    // The project connection passed as fourth argument is what puts the settings into the package;
    // the other tests pass nullptr there.
    ASSERT_TRUE(TReportPackage::Write(path, TReportStore::Sys(lib, QStringLiteral("1")), *sys, &pro, &error)) << error.toStdString();
    // Nothing but the package is left in the folder.
    EXPECT_EQ(QDir(TReportPackage::DefaultFolder()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // The other project has its own settings, 多路段 among them.
    pro2.exec(QStringLiteral("alter table 报表设置 add column 多路段 varchar(4) DEFAULT 'N'"));
    // Only 多路段 is given a value here. It has to survive the import, while the columns carried by
    // the package are overwritten.
    pro2.exec(QStringLiteral("insert into 报表设置(project_code,多路段) values(1,'Y')"));

    db::Connection mem;
    std::unique_ptr<TTreeList> tree;
    ASSERT_TRUE(pick(path, false, tree, mem, &error)) << error.toStdString();
    EXPECT_TRUE(TReportPackage::HasSettings(mem));
    EXPECT_FALSE(TReportPackage::HasFooter(mem));
    TPackageSettings set;
    ASSERT_TRUE(TReportPackage::ReadSettings(mem, &set, &error)) << error.toStdString();
    QStringList unsupported;
    ASSERT_TRUE(TReportPackage::Import(TReportStore::Pro(pro2, pc), *proTree2, &pro2, &set, &unsupported));
    // Import uses up the shared selection, so a later import cannot bring in the same reports
    // again.
    EXPECT_TRUE(FAryPRepoert.empty());
    EXPECT_EQ(shapeOf(pro2, pc), QStringLiteral("目录A:0 表一:1 表二:1"));
    EXPECT_EQ(pro2.scalar(QStringLiteral("select group_concat(ID) from (select ID from REPORT_DIR order by ID)")).toString(),
              QStringLiteral("1,2,3"));
    EXPECT_EQ(blobOf(pro2, QStringLiteral("表二")), QByteArray("L3"));
    // In SQLite a NULL operand makes the whole || chain NULL, so this one comparison also proves
    // that no listed column is empty. 25.5, 12.0 and 3 come from the package, and the closing Y is
    // the second project's own value.
    EXPECT_EQ(pro2.scalar(QStringLiteral("select 纵_左||'|'||纵_右||'|'||横_下||'|'||水平居中||'|'||页码设置||'|'||连续页码||'|'||"
                                         "开始页码||'|'||多路段 from 报表设置"))
                  .toString(),
              QStringLiteral("25.5|15.0|12.0|是|第*页 共&页|否|3|Y"));
    EXPECT_TRUE(unsupported.contains(QStringLiteral("表一")));  // "L2" is no template of ours
}

// Exports one project report without settings and imports it into library category 2, with null
// passed for the settings database, the settings and the unsupported list.
TEST_F(PackageTest, WithoutSettingsTheOptionIsAbsentAndALibraryImportNeverTouchesSettings)
{
    tick(*proTree, {QStringLiteral("2")});
    const QString path = pkgPath(QStringLiteral("p.Nreport"));
    QString error;
    ASSERT_TRUE(TReportPackage::Write(path, TReportStore::Pro(pro, pc), *proTree, nullptr, &error)) << error.toStdString();
    db::Connection mem;
    std::unique_ptr<TTreeList> tree;
    ASSERT_TRUE(pick(path, false, tree, mem, &error));
    EXPECT_FALSE(TReportPackage::HasSettings(mem));
    // A ticked report whose folder was not ticked arrives as a root of the package.
    EXPECT_EQ(shape(*tree), QStringLiteral("工程表:0"));
    auto cat2 = Treport::MakeTreeSysReport();
    Treport::AddTreeSysReport(lib, *cat2, QStringLiteral("2"));
    ASSERT_TRUE(TReportPackage::Import(TReportStore::Sys(lib, QStringLiteral("2")), *cat2, nullptr, nullptr, nullptr));
    // 工程表 comes after 表四, which the category already held: an import adds to the tree and replaces
    // nothing.
    EXPECT_EQ(shapeOf(lib, {}, QStringLiteral("2")), QStringLiteral("表四:0 工程表:0"));
    EXPECT_EQ(blobOf(lib, QStringLiteral("工程表")), QByteArray("P2"));
}

TEST_F(PackageTest, FailedExportKeepsTheOldPackageAndLeavesNoPartialFile)
{
    tick(*sys, {QStringLiteral("2")});
    const QString path = pkgPath(QStringLiteral("old.Nreport"));
    QString error;
    ASSERT_TRUE(TReportPackage::Write(path, TReportStore::Sys(lib, {}), *sys, nullptr, &error));
    const QByteArray before = fileHash(path);
    // REPORT_DIR stays intact, so the second export has a valid tree and ticks and fails only over
    // the template data.
    lib.exec(QStringLiteral("drop table REPORT_FILE"));  // the templates cannot be read
    EXPECT_FALSE(TReportPackage::Write(path, TReportStore::Sys(lib, {}), *sys, nullptr, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("导出报表模板失败")));
    EXPECT_EQ(fileHash(path), before);
    // Hidden files are counted too, so a leftover temporary file would raise the count above 1.
    EXPECT_EQ(QDir(TReportPackage::DefaultFolder()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // A folder that cannot be written: the reason, no file.
    EXPECT_FALSE(TReportPackage::Write(programDir() + QStringLiteral("/无此目录/x.Nreport"), TReportStore::Sys(lib, {}),
                                       *sys, nullptr, &error));
    EXPECT_FALSE(QFileInfo::exists(programDir() + QStringLiteral("/无此目录/x.Nreport")));
}

TEST_F(PackageTest, OlderPackageFoldersArriveAsDirectoriesAndForeignTemplatesStayByteForByte)
{
    // The older layout uses R_DIR and R_FILE with the template in A4, and is read by passing true
    // for the old flag.
    const QString path = pkgPath(QStringLiteral("old.glreport"));
    {
        // The inner block ends the connection's lifetime before pick opens the same file.
        db::Connection c = db::Connection::open(path, db::OpenMode::Create);
        c.exec(QStringLiteral("create table R_DIR(ID integer,REPORT_NAME varchar(200),ORDER_ID integer,LEVE integer,"
                              "PARENT_ID integer,ISREPORT varchar(2));create table R_FILE(ID integer,A4 blob);"
                              "insert into R_DIR values(7,'老目录',1,1,-1,'N');insert into R_DIR values(8,'老报表',2,2,7,'Y');"));
        // The length 8 is needed because the data starts with a zero byte; without it QByteArray
        // would stop there and store nothing.
        c.exec(QStringLiteral("insert into R_FILE values(8,?)"), {QByteArray("\x00\x01RM-old", 8)});
    }
    db::Connection mem;
    std::unique_ptr<TTreeList> tree;
    QString error;
    ASSERT_TRUE(pick(path, true, tree, mem, &error)) << error.toStdString();
    QStringList unsupported;
    // With no node focused, the imported folder lands at the top level, as the shape below
    // expects.
    proTree2->setFocused(nullptr);
    ASSERT_TRUE(TReportPackage::Import(TReportStore::Pro(pro2, pc), *proTree2, &pro2, nullptr, &unsupported));
    EXPECT_EQ(unsupported, QStringList{QStringLiteral("老报表")});
    EXPECT_EQ(shapeOf(pro2, pc), QStringLiteral("老目录:0 老报表:1"));
    EXPECT_EQ(pro2.scalar(QStringLiteral("select CAT from REPORT_DIR where 报表名称='老目录'")).toString(),
              QStringLiteral("目录"));
    EXPECT_EQ(blobOf(pro2, QStringLiteral("老报表")), QByteArray("\x00\x01RM-old", 8));
    // A "目录" takes sub-folders like a folder.
    proTree2->setFocused(find(*proTree2, QStringLiteral("1")));
    Treport::AddZiDir(TReportStore::Pro(pro2, pc), *proTree2);
    EXPECT_EQ(shapeOf(pro2, pc), QStringLiteral("老目录:0 老报表:1 新建文件夹:1"));
}

TEST_F(PackageTest, HostilePackagesAreRefusedWithOneMessageAndLeaveNothing)
{
    tick(*sys, {QStringLiteral("2")});
    const QString good = pkgPath(QStringLiteral("good.Nreport"));
    QString error;
    ASSERT_TRUE(TReportPackage::Write(good, TReportStore::Sys(lib, {}), *sys, nullptr, &error));
    const QByteArray goodBytes = fileBytes(good);

    // Each case writes its bad file to the path it is given; the name only labels a failed check.
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    };
    auto sqlFile = [](const QString& sql) {
        // The SQL text is captured by value, because the returned function runs long after the
        // argument has gone.
        return [sql](const QString& p) {
            db::Connection c = db::Connection::open(p, db::OpenMode::Create);
            c.exec(sql);
        };
    };
    // The first two cases are not complete databases. The others open normally but have a wrong or
    // altered schema; in the view case both expected names exist, but REPORT_FILE is a view over
    // X.
    const Case cases[] = {
        {"text", [](const QString& p) { writeTextFile(p, QStringLiteral("这不是数据库")); }},
        {"truncated",
         [&](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // Only the tail is cut, so the file still begins with a valid SQLite header and
             // looking at the start alone would not expose it.
             f.write(goodBytes.left(goodBytes.size() - 1024));
         }},
        {"forged schema",
         [&](const QString& p) {
             QFile::copy(good, p);
             db::Connection c = db::Connection::open(p);
             allowSchemaWrites(c);
             c.exec(QStringLiteral("PRAGMA writable_schema=ON"));
             // The stored CREATE text gains a second statement, which would delete templates if a
             // loader ran that text as it stands.
             c.exec(QStringLiteral("update sqlite_master set sql=sql||'; delete from fromdata.REPORT_FILE' "
                                   "where name='REPORT_DIR'"));
         }},
        {"rows that cannot be copied",
         [&](const QString& p) {
             QFile::copy(good, p);
             db::Connection c = db::Connection::open(p);
             allowSchemaWrites(c);
             c.exec(QStringLiteral("PRAGMA writable_schema=ON"));
             // The rows already in the file are not rechecked, so it still reads normally. Copying
             // them into a table created from this text fails, since an ID such as 1 breaks
             // check(ID<0).
             c.exec(QStringLiteral("update sqlite_master set sql=replace(sql,'ID integer,','ID integer check(ID<0),') "
                                   "where name='REPORT_DIR'"));
         }},
        {"view", sqlFile(QStringLiteral(
                     "create table REPORT_DIR(ID integer,报表名称 text,ORDER_ID integer,LEVE integer,PARENT_ID integer,"
                     "CAT text,输出页脚 text,输出页眉 text,双面打印 text);create table X(ID integer,报表 blob);"
                     "create view REPORT_FILE as select * from X;"))},
        {"missing columns", sqlFile(QStringLiteral("create table REPORT_DIR(ID integer,报表名称 text);"
                                                   "create table REPORT_FILE(ID integer,报表 blob);"))},
        {"no REPORT_DIR", sqlFile(QStringLiteral("create table 其他(ID integer);"))},
    };
    for (const Case& c : cases) {
        const QString path = pkgPath(QStringLiteral("bad.Nreport"));
        // All cases share one path, and QFile::copy refuses to overwrite an existing file, so the
        // previous case's file has to go first.
        QFile::remove(path);
        c.make(path);
        // The hash is taken after the bad file is made, so the later comparison shows that loading
        // did not alter it.
        const QByteArray before = fileHash(path);
        db::Connection mem = db::Connection::memory();
        QString why;
        EXPECT_FALSE(TReportPackage::Load(mem, path, false, &why)) << c.name;
        EXPECT_FALSE(why.isEmpty()) << c.name;
        // A refusal halfway through must not leave tables already copied, which the rows case
        // would show.
        EXPECT_TRUE(tablesOf(mem).isEmpty()) << c.name;
        EXPECT_EQ(fileHash(path), before) << c.name;
    }
    // A trigger is never taken along: the package loads without it.
    {
        const QString path = pkgPath(QStringLiteral("trigger.Nreport"));
        QFile::copy(good, path);
        db::Connection c = db::Connection::open(path);
        // If this trigger were copied before the rows, every directory row inserted would empty
        // REPORT_FILE.
        c.exec(QStringLiteral("create trigger t after insert on REPORT_DIR begin delete from REPORT_FILE; end"));
        // The connection would otherwise stay open until the end of the block, so it is closed by
        // hand before Load reads the file.
        c.close();
        db::Connection mem = db::Connection::memory();
        ASSERT_TRUE(TReportPackage::Load(mem, path, false, &error));
        EXPECT_EQ(mem.scalar(QStringLiteral("select count(*) from sqlite_master where type='trigger'")).toInt(), 0);
    }
    // An older package read as a new one, and the other way round, are wrong tables too.
    db::Connection mem = db::Connection::memory();
    // The good package holds REPORT_DIR and REPORT_FILE, not the R_DIR and R_FILE of the older
    // layout, so reading it with the old flag set fails.
    EXPECT_FALSE(TReportPackage::Load(mem, good, true, &error));
}

}  // namespace
