/*
 * Runs the pass that encrypts the plain quota libraries under sysdata/定额 with the key
 * UConst::DePsw1, and checks what it leaves on disk. The fixture builds a temporary program
 * folder, makes it the current one for AppPaths and installs a progress sink; the tests then put
 * libraries there and call modifyPswAll, which returns the failures as a list. Files that must
 * stay as they were are compared by hash, converted ones are opened with and without the key.
 */
#include "app_paths.h"
#include "db/database.h"
#include "modifydepsw.h"
#include "progress.h"
#include "public_var.h"
#include "test_support.h"
#include "uconst.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray head(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(8) : QByteArray();
}

// An empty key leaves the library plain. The apostrophe in the names checks that text survives the
// conversion.
void makeLibrary(const QString& path, const QByteArray& key, int rows)
{
    db::Connection c = db::Connection::open(path, db::OpenMode::Create, key);
    db::Transaction t(c);
    c.exec("create table 定额(id integer primary key, 编号 text, 名称 text)");
    // The working copy made by loadDetomem must come without this table.
    c.exec("create table 项目管理(a)");
    for (int i = 1; i <= rows; ++i)
        c.exec("insert into 定额(id,编号,名称) values(?1,?2,?3)", {i, QStringLiteral("1-1-%1").arg(i), QStringLiteral("桥'A %1").arg(i)});
    t.commit();
}

class RecordingProgress : public ProgressSink {
public:
    void show() override { ++shows; }
    void setOperation(const QString& t) override { op = t; }
    void setMaximum(int m) override { max = m; }
    void setProgress(int v) override { pos = v; }
    int progress() const override { return pos; }
    void close() override { ++closes; }
    // max starts at -1 so that a pass reporting a maximum of 0 differs from one that never set it.
    int shows = 0, closes = 0, max = -1, pos = 0;
    QString op;
};

}  // namespace

class KeyPassTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        // A program folder of our own: the shared data folder must not be written.
        ASSERT_TRUE(prog.isValid());
        AppPaths::setProgramDir(prog.path());
        libDir = prog.path() + "/sysdata/定额";
        QDir().mkpath(libDir);
        // The pass must not write into the current directory.
        ASSERT_TRUE(cwd.isValid());
        oldCwd = QDir::currentPath();
        QDir::setCurrent(cwd.path());
        Progress::setSink(&progress);
    }
    void TearDown() override
    {
        // The sink is a member of the fixture, so it must be taken out before the fixture is
        // destroyed.
        Progress::setSink(nullptr);
        QDir::setCurrent(oldCwd);
        // Runs after each test; hidden entries are listed too, so a temporary file with a leading
        // dot is noticed.
        EXPECT_TRUE(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        TarvoTest::TearDown();
    }
    // Lists hidden entries as well, so that leftovers of the conversion beside the libraries fail
    // the comparison.
    QStringList folderEntries() const
    {
        return QDir(libDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    QTemporaryDir prog, cwd;
    QString libDir, oldCwd;
    RecordingProgress progress;
};

TEST_F(KeyPassTest, KeysThePlainLibraryAndLeavesTheKeyedOne)
{
    const QByteArray key = UConst::DePsw1.toUtf8();
    // The name is awkward on purpose: an apostrophe ends an SQL string unless doubled, and # and %
    // have a meaning of their own in SQLite URI file names.
    makeLibrary(libDir + "/公路'预算定额#1%.mdb", {}, 500);
    makeLibrary(libDir + "/概算定额.MDB", key, 3);
    writeTextFile(libDir + "/说明.txt", "SQLite format 3 but not a library");
    const QByteArray keyedBefore = fileHash(libDir + "/概算定额.MDB");
    ASSERT_TRUE(Tmodifydepsw::IsnotPsw(libDir + "/公路'预算定额#1%.mdb"));
    ASSERT_FALSE(Tmodifydepsw::IsnotPsw(libDir + "/概算定额.MDB"));

    EXPECT_TRUE(Tmodifydepsw::modifyPswAll().isEmpty());
    EXPECT_EQ(progress.op, "正在初始化数据");
    // Counts both libraries, whatever the case of the extension and even though one needs no work.
    // The text file is left out although it begins like a plain database.
    EXPECT_EQ(progress.max, 2);
    EXPECT_EQ(progress.closes, 1);

    EXPECT_EQ(fileHash(libDir + "/概算定额.MDB"), keyedBefore);
    for (const QString& name : {QString("公路'预算定额#1%.mdb"), QString("概算定额.MDB")}) {
        // A plain SQLite file begins with "SQLite format 3"; once encrypted, that text must be
        // gone.
        EXPECT_FALSE(head(libDir + "/" + name).startsWith("SQLi")) << name.toStdString();
        EXPECT_FALSE(Tmodifydepsw::IsnotPsw(libDir + "/" + name));
    }
    db::Connection c = db::Connection::open(libDir + "/公路'预算定额#1%.mdb", db::OpenMode::ReadOnly, key);
    EXPECT_EQ(c.scalar("select count(*) from 定额").toInt(), 500);
    EXPECT_EQ(c.scalar("select 名称 from 定额 where id=7").toString(), "桥'A 7");
    EXPECT_THROW(db::Connection::open(libDir + "/公路'预算定额#1%.mdb", db::OpenMode::ReadOnly), db::Error);
    // The working copy of a keyed library is made with the key.
    db::Connection mem = db::Connection::memory();
    QString err;
    ASSERT_TRUE(TPublicVar::loadDetomem(mem, libDir + "/公路'预算定额#1%.mdb", UConst::DePsw1, &err)) << err.toStdString();
    EXPECT_EQ(mem.scalar("select count(*) from 定额").toInt(), 500);
    EXPECT_FALSE(mem.tableExists("项目管理"));
    EXPECT_EQ(folderEntries(), (QStringList{"公路'预算定额#1%.mdb", "概算定额.MDB", "说明.txt"}));

    // A second pass only reads the headers.
    const QByteArray after = fileHash(libDir + "/公路'预算定额#1%.mdb");
    EXPECT_TRUE(Tmodifydepsw::modifyPswAll().isEmpty());
    EXPECT_EQ(fileHash(libDir + "/公路'预算定额#1%.mdb"), after);
}

TEST_F(KeyPassTest, AFailingPassLeavesTheLibraryAsItWas)
{
    // A library that starts like a plain database but is damaged: its table pages are cut off.
    const QString lib = libDir + "/损坏.mdb";
    makeLibrary(lib, {}, 3000);
    {
        QFile f(lib);
        // Half the file keeps the plain header, so the pass takes it for a library to convert and
        // fails on the missing pages.
        ASSERT_TRUE(f.resize(f.size() / 2));
    }
    const QByteArray before = fileHash(lib);
    // And a file too short to be a database of either kind.
    writeTextFile(libDir + "/短.mdb", "SQLi");

    const QStringList failures = Tmodifydepsw::modifyPswAll();
    // One failure for two files: the four-byte 短.mdb does not count as plain, so it is passed over
    // and not reported.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("损坏.mdb")) << failures[0].toStdString();
    EXPECT_EQ(fileHash(lib), before);
    EXPECT_EQ(folderEntries(), (QStringList{"损坏.mdb", "短.mdb"}));
    EXPECT_FALSE(Tmodifydepsw::IsnotPsw(libDir + "/短.mdb"));
    EXPECT_TRUE(messages().shown.empty());

    // A file that is not a database at all.
    const QString text = libDir + "/text.mdb";
    // Has the 15 letters of the SQLite signature, but an x where the closing zero byte belongs.
    writeTextFile(text, "SQLite format 3" + QString(4000, 'x'));
    const QByteArray textBefore = fileHash(text);
    QString err;
    EXPECT_FALSE(Tmodifydepsw::EditPsw(text, &err));
    EXPECT_TRUE(err.contains("text.mdb"));
    EXPECT_EQ(fileHash(text), textBefore);
}

TEST_F(KeyPassTest, EmptyOrMissingFolder)
{
    EXPECT_TRUE(Tmodifydepsw::modifyPswAll().isEmpty());
    // The folder exists but is empty; the maximum is still set, and the progress window is closed.
    EXPECT_EQ(progress.max, 0);
    EXPECT_EQ(progress.closes, 1);
    QDir(libDir).removeRecursively();
    EXPECT_TRUE(Tmodifydepsw::modifyPswAll().isEmpty());
}

// Libraries keyed by the pass and the shipped ones are in the format the engine family's older
// command-line tool opens: with the key, and not without.
TEST_F(KeyPassTest, KeyedLibrariesOpenInTheSystemSqlcipherToolWithTheKeyOnly)
{
    if (systemSqlcipherTool().isEmpty())
        GTEST_SKIP() << "no sqlcipher tool";
    makeLibrary(libDir + "/plain.mdb", {}, 5);
    ASSERT_TRUE(Tmodifydepsw::modifyPswAll().isEmpty());
    QStringList libraries{libDir + "/plain.mdb"};
    for (const QString& name : QDir((testDataFolder() + QStringLiteral("/定额"))).entryList({"*.mdb"}, QDir::Files))
        libraries << (testDataFolder() + QStringLiteral("/定额/")) + name;
    // The library made here plus at least two shipped ones; otherwise the loop could pass without
    // testing any shipped file.
    ASSERT_GE(libraries.size(), 3);
    // The key has to be given before the first read of the database. The comparison prints 1
    // whatever the number of tables.
    const QByteArray withKey = "PRAGMA key='" + UConst::DePsw1.toUtf8() + "';\nselect count(*) > 0 from sqlite_master;\n";
    for (const QString& lib : libraries) {
        EXPECT_EQ(runSystemSqlcipher(lib, withKey), QByteArray("1")) << lib.toStdString();
        // Without the key the tool cannot read the schema, so no count may come out.
        EXPECT_EQ(runSystemSqlcipher(lib, "select count(*) from sqlite_master;\n"), QByteArray()) << lib.toStdString();
    }
}
