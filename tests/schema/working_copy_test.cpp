#include "atomic_file.h"
#include "create_pro_database.h"
#include "db/data_file.h"
#include "db/database.h"
#include "pro_tables.h"
#include "public_var.h"
#include "test_support.h"
#include "update_databse_new.h"
#include "working_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <array>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/stat.h>

namespace {

// A small project file as the opener leaves it: created, seeded with a few rows, upgraded.
void makeProject(const QString& path)
{
    db::Connection f = db::Connection::open(path, db::OpenMode::Create);
    TCreateProDataBase::CreateProDataBase(f);
    TUpdateDatabseNew::ExecUpdateDataBase(f);
    db::Transaction t(f);
    f.exec("insert into 工程基本信息(project_code,PARENT_ID,LEVE,ORDER_ID,FTYPE,项目名称) values(1,-1,1,1,'造价文件',?1)",
           {QStringLiteral("桥'A 工程")});
    f.exec("insert into 费率参数设定值(project_code,ID) values(1,1)");
    f.exec("insert into 报表设置(PROJECT_CODE) values(1)");
    for (int i = 1; i <= 30; ++i) {
        f.exec("insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称,工程量) "
               "values(1,?1,-1,1,?2,?3,?4,?5)",
               {i, QString::asprintf("%08d", i), QString::number(100 + i), QStringLiteral("清单%1").arg(i), i * 1.5});
        f.exec("insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,定额编号,定额名称,工程量) "
               "values(1,?1,1,'0001',?2,'定额',1)",
               {i, QStringLiteral("1-1-%1").arg(i)});
    }
    f.exec("insert into REPORT_FILE(PROJECT_CODE,ID,报表) values(1,1,?1)", {QByteArray("\x00\x01\x02blob", 7)});
    t.commit();
}

QStringList userTables(db::Connection& c)
{
    QStringList out;
    const db::DataSet ds = c.query("select name from sqlite_master where type='table' and name not like 'sqlite%' order by name");
    for (int r = 0; r < ds.rowCount(); ++r)
        out << ds.text(r, "name");
    return out;
}

}  // namespace

class WorkingCopyTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        path = programDir() + "/工程 A'桥#1.NGL";
        makeProject(path);
        mem = db::Connection::memory();
    }
    // A save of mem into path with room for files of `room` bytes only fails, says so, and leaves
    // the file (whose bytes hash to `before`) and its folder as they were.
    void expectNoRoomFails(qint64 room, const QByteArray& before)
    {
        QString err;
        bool ok = true;
        {
            FileSizeLimit full(room);
            ok = TPublicVar::ProDatamemtofile(mem, path, "工程 A", &err);
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(err.startsWith("保存【工程 A】失败")) << err.toStdString();
        EXPECT_EQ(fileHash(path), before);
        EXPECT_EQ(QDir(programDir()).entryList(QDir::Files | QDir::Hidden).filter(".tmp"), QStringList{});
        EXPECT_FALSE(mem.inTransaction());
    }
    QString path;
    db::Connection mem;
};

TEST_F(WorkingCopyTest, LoadChangeSaveReload)
{
    // An extra table of an earlier version comes into memory but is never written back.
    {
        db::Connection f = db::Connection::open(path);
        f.exec("create table 旧表(a integer, b text)");
        f.exec("insert into 旧表 values(1,'x')");
        f.exec("create index 旧表_b on 旧表(b)");
    }
    QString err;
    ASSERT_TRUE(WorkingCopy::loadProject(mem, path, &err)) << err.toStdString();
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('\n').toStdString();
    EXPECT_EQ(mem.scalar("select count(*) from 项目清单表").toInt(), 30);
    EXPECT_EQ(mem.scalar("select 项目名称 from 工程基本信息").toString(), "桥'A 工程");
    EXPECT_EQ(mem.scalar("select count(*) from 旧表").toInt(), 1);
    EXPECT_EQ(mem.scalar("select count(*) from sqlite_master where name='旧表_b'").toInt(), 1);
    EXPECT_TRUE(mem.tableExists("TEMP工程量清单表D"));

    mem.exec("update 项目清单表 set 名称=?1 where ITEM_CODE=3", {QStringLiteral("桥'B")});
    mem.exec("delete from 清单定额表 where ITEM_CODE>20");
    mem.exec("insert into 旧表 values(2,'y')");
    mem.exec("insert into TEMP工程量清单表D(ITEM_CODE) values(1)");
    ASSERT_TRUE(TPublicVar::ProDatamemtofile(mem, path, "工程 A", &err)) << err.toStdString();
    EXPECT_FALSE(mem.inTransaction());

    db::Connection f = db::Connection::open(path);
    EXPECT_EQ(f.scalar("select 名称 from 项目清单表 where ITEM_CODE=3").toString(), "桥'B");
    EXPECT_EQ(f.scalar("select count(*) from 清单定额表").toInt(), 20);
    EXPECT_EQ(f.scalar("select count(*) from 旧表").toInt(), 1);
    EXPECT_FALSE(f.tableExists("TEMP工程量清单表D"));
    EXPECT_EQ(f.scalar("select 报表 from REPORT_FILE").toByteArray(), QByteArray("\x00\x01\x02blob", 7));

    db::Connection again = db::Connection::memory();
    ASSERT_TRUE(WorkingCopy::loadProject(again, path, &err)) << err.toStdString();
    EXPECT_EQ(again.scalar("select 名称 from 项目清单表 where ITEM_CODE=3").toString(), "桥'B");
    EXPECT_EQ(again.scalar("select count(*) from TEMP工程量清单表D").toInt(), 0);
    EXPECT_EQ(again.scalar("select sum(工程量) from 项目清单表").toDouble(), mem.scalar("select sum(工程量) from 项目清单表").toDouble());
}

// Work given to a started load runs on the loaded copy before it is handed over; what it throws
// fails nothing: the copy comes whole, with what the work did before it threw.
TEST_F(WorkingCopyTest, WorkAfterAStartedLoadRunsOnTheCopyAndItsFailureFailsNothing)
{
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "the work throws" : "the work ends");
        WorkingCopy::StartedLoad load = WorkingCopy::startLoad(path, [throws](db::Connection& copy) {
            copy.exec("create index tarvo_after_load on 项目清单表(名称)");
            if (throws)
                throw db::Error(QStringLiteral("no room"));
        });
        db::Connection copy = db::Connection::memory();
        QString err;
        ASSERT_TRUE(WorkingCopy::loadProject(copy, std::move(load), &err)) << err.toStdString();
        EXPECT_EQ(copy.scalar("select count(*) from 项目清单表").toInt(), 30);
        EXPECT_EQ(copy.scalar("select count(*) from sqlite_master where name='tarvo_after_load'").toInt(), 1);
        EXPECT_FALSE(copy.inTransaction());
    }
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('\n').toStdString();
}

TEST_F(WorkingCopyTest, SaveCopiesColumnsByName)
{
    // A file whose table has its columns in another order than the copy.
    QString err;
    ASSERT_TRUE(TPublicVar::loadtomem(mem, path, &err));
    {
        db::Connection f = db::Connection::open(path);
        f.exec("drop table 编制说明");
        f.exec("create table 编制说明(说明1 text, project_code integer, Primary Key(project_code))");
        // and one that lacks a project table altogether
        f.exec("drop table 清单AM人材机");
    }
    mem.exec("insert into 清单AM人材机(PROJECT_CODE,ITEM_CODE,ID,HS_NO,OLD_XIAO_CODE,XIAO_TYPE) values(1,1,1,'A',5,'CL')");
    mem.exec("insert into 编制说明(project_code, 说明1) values(1, '说明文字')");
    ASSERT_TRUE(TPublicVar::ProDatamemtofile(mem, path, "p", &err)) << err.toStdString();
    db::Connection f = db::Connection::open(path);
    EXPECT_EQ(f.scalar("select 说明1 from 编制说明 where project_code=1").toString(), "说明文字");
    EXPECT_EQ(f.scalar("select count(*) from 清单AM人材机").toInt(), 1);
}

TEST_F(WorkingCopyTest, SaveToAMissingFileCreatesItWithTheSchema)
{
    QString err;
    ASSERT_TRUE(TPublicVar::loadtomem(mem, path, &err));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(TPublicVar::ProDatamemtofile(mem, path, "p", &err)) << err.toStdString();
    db::Connection f = db::Connection::open(path);
    for (const QString& t : AryTable)
        EXPECT_TRUE(f.tableExists(t)) << t.toStdString();
    EXPECT_TRUE(f.tableExists("REPORT"));
    EXPECT_EQ(f.scalar("select count(*) from 项目清单表").toInt(), 30);
    EXPECT_TRUE(messages().shown.empty());
    // The same layout as a project file created and upgraded on its own.
    const auto layout = [](db::Connection& c) {
        QStringList out;
        const db::DataSet ds = c.query("select name, sql from sqlite_master order by name");
        for (int r = 0; r < ds.rowCount(); ++r)
            out << ds.text(r, "name") + ": " + ds.text(r, "sql");
        return out;
    };
    db::Connection fresh = db::Connection::memory();
    TCreateProDataBase::CreateProDataBase(fresh);
    TUpdateDatabseNew::ExecUpdateDataBase(fresh);
    EXPECT_EQ(layout(f), layout(fresh));
}

TEST_F(WorkingCopyTest, ASaveThatFailsMidwayLeavesTheFileUnchanged)
{
    QString err;
    ASSERT_TRUE(TPublicVar::loadtomem(mem, path, &err));
    // The file refuses the rows of the 14th table; the 13 tables before it were already emptied
    // and refilled when the failure comes.
    {
        db::Connection f = db::Connection::open(path);
        f.exec("create unique index 唯一定额 on 清单定额表(定额编号)");
    }
    const QByteArray before = fileHash(path);
    mem.exec("update 清单定额表 set 定额编号='1-1-1'");
    mem.exec("delete from 项目清单表");
    EXPECT_FALSE(TPublicVar::ProDatamemtofile(mem, path, "工程 A", &err));
    EXPECT_TRUE(err.contains("保存【工程 A】失败")) << err.toStdString();
    EXPECT_TRUE(err.contains("清单定额表")) << err.toStdString();
    EXPECT_EQ(fileHash(path), before);
    EXPECT_FALSE(mem.inTransaction());
    EXPECT_EQ(mem.query("pragma database_list").rowCount(), 1);
    db::Connection f = db::Connection::open(path);
    EXPECT_EQ(f.scalar("select count(*) from 项目清单表").toInt(), 30);

    // A column of the copy that the file cannot take fails before anything is written.
    mem.exec("update 清单定额表 set 定额编号='X'||ITEM_CODE");
    mem.exec("alter table 报表设置 add column 新列 text");
    EXPECT_FALSE(TPublicVar::ProDatamemtofile(mem, path, "p", &err));
    EXPECT_TRUE(err.contains("新列")) << err.toStdString();
    EXPECT_EQ(fileHash(path), before);

    // A target that is not a database is not touched, nor is a new file left behind when the
    // save into it fails.
    const QString junk = programDir() + "/junk.NGL";
    writeTextFile(junk, "this is not a database, just some text long enough to look like a file");
    const QByteArray junkHash = fileHash(junk);
    EXPECT_FALSE(TPublicVar::ProDatamemtofile(mem, junk, "p", &err));
    EXPECT_EQ(fileHash(junk), junkHash);
    const QString fresh = programDir() + "/new.NGL";
    EXPECT_FALSE(TPublicVar::ProDatamemtofile(mem, fresh, "p", &err));
    EXPECT_FALSE(QFile::exists(fresh));
}

// The pages of a save reach the disk gathered in batches. A disk that fills while they go out,
// early among the rows or only at the last bytes written by the commit, fails the save and
// leaves the file as it was; with room, the file reopens holding exactly the copy's rows.
TEST_F(WorkingCopyTest, ADiskFillingWhileThePagesGoOutFailsTheSaveAndLeavesTheFile)
{
    QString err;
    ASSERT_TRUE(TPublicVar::loadtomem(mem, path, &err));
    // Resource lines over many pages: the save writes many batches.
    mem.exec("with recursive n(i) as (select 1 union all select i+1 from n where i<4000) "
             "insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,自定消耗,定额消耗) "
             "select 1, 1+i%30, 1, i, i, i, '材', printf('%.*c', 150, 'x'), i*0.5 from n");
    const QString lines = "select count(*)||'/'||sum(定额消耗)||'/'||sum(length(自定消耗)) from 清单定额人材机";
    // The size of the saved file, from a save with room.
    const qint64 old = QFileInfo(path).size();
    ASSERT_TRUE(TPublicVar::ProDatamemtofile(mem, path, "工程 A", &err)) << err.toStdString();
    const qint64 saved = QFileInfo(path).size();
    ASSERT_GT(saved, old + 512 * 1024);

    const QByteArray before = fileHash(path);
    for (const qint64 room : {old + 64 * 1024, saved - 1}) {
        SCOPED_TRACE(room);
        expectNoRoomFails(room, before);
    }

    mem.exec("update 清单定额人材机 set 定额消耗=定额消耗+1 where KEY_CODE%7=0");
    const QString expected = mem.scalar(lines).toString();
    ASSERT_TRUE(TPublicVar::ProDatamemtofile(mem, path, "工程 A", &err)) << err.toStdString();
    db::Connection again = db::Connection::memory();
    ASSERT_TRUE(WorkingCopy::loadProject(again, path, &err)) << err.toStdString();
    EXPECT_EQ(again.scalar(lines).toString(), expected);
}

TEST_F(WorkingCopyTest, BadInputGivesAMessageAndCreatesNothing)
{
    const QString notDb = programDir() + "/text.NGL";
    writeTextFile(notDb, QString(5000, 'x'));
    // A truncated file: the first pages are intact, the table data beyond them is cut off.
    const QString truncated = programDir() + "/cut.NGL";
    {
        db::Connection f = db::Connection::open(truncated, db::OpenMode::Create);
        TCreateProDataBase::CreateProDataBase(f);
        db::Transaction t(f);
        for (int i = 1; i <= 3000; ++i)
            f.exec("insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,UNIT) "
                   "values(1,?1,1,1,1,1,'RG','工日')",
                   {i});
        t.commit();
    }
    {
        QFile f(truncated);
        const qint64 size = f.size();
        ASSERT_TRUE(f.resize(size * 2 / 3));
    }
    const QString keyed = programDir() + "/keyed.mdb";
    {
        db::Connection f = db::Connection::open(keyed, db::OpenMode::Create, "right key");
        f.exec("create table t(a)");
    }
    struct Case {
        QString file;
        QString key;
        bool de;
    };
    const Case cases[] = {
        {programDir() + "/missing.NGL", {}, false},
        {notDb, {}, false},
        {truncated, {}, false},
        {keyed, {}, false},
        {keyed, "wrong key", true},
        {notDb, "k", true},
    };
    for (const Case& c : cases) {
        const QByteArray before = fileHash(c.file);
        db::Connection target = db::Connection::memory();
        QString err;
        const bool ok = c.de ? TPublicVar::loadDetomem(target, c.file, c.key, &err)
                             : TPublicVar::loadtomem(target, c.file, &err);
        EXPECT_FALSE(ok) << c.file.toStdString();
        EXPECT_TRUE(err.contains(c.file)) << err.toStdString();
        EXPECT_TRUE(userTables(target).isEmpty()) << c.file.toStdString();
        EXPECT_FALSE(target.inTransaction());
        EXPECT_EQ(target.query("pragma database_list").rowCount(), 1);
        EXPECT_EQ(fileHash(c.file), before);
    }
    EXPECT_FALSE(QFile::exists(programDir() + "/missing.NGL"));
    EXPECT_TRUE(messages().shown.empty());
}

TEST_F(WorkingCopyTest, AFileLeftByAnInterruptedSaveLoadsInItsLastSavedState)
{
    // The file and its journal as a crash in the middle of a save leaves them: the file already
    // holds some of the new pages, the journal the old ones.
    {
        db::Connection f = db::Connection::open(path);
        f.exec("create table 旧表(a integer, b text)");
        db::Transaction t(f);
        for (int i = 0; i < 3000; ++i)
            f.exec("insert into 旧表 values(?1, ?2)", {i, QString(60, 'x')});
        t.commit();
    }
    const QString crashed[] = {programDir() + "/崩溃 A'.NGL", programDir() + "/崩溃 B.NGL"};
    {
        db::Connection f = db::Connection::open(path);
        f.exec("pragma cache_size=2");
        db::Transaction t(f);
        f.exec("update 旧表 set b='half saved'");
        f.exec("update 项目清单表 set 名称='half saved'");
        ASSERT_TRUE(QFile::exists(path + "-journal"));
        for (const QString& c : crashed) {
            ASSERT_TRUE(QFile::copy(path, c));
            ASSERT_TRUE(QFile::copy(path + "-journal", c + "-journal"));
        }
    }
    // A read-only look at the file (the opener's first check) finds it in its last saved state.
    {
        db::Connection f = db::Connection::open(crashed[0], db::OpenMode::ReadOnly);
        EXPECT_EQ(f.scalar("select count(*) from 项目清单表 where 名称='half saved'").toInt(), 0);
        EXPECT_EQ(f.scalar("select count(*) from 旧表 where b='half saved'").toInt(), 0);
    }
    QString err;
    ASSERT_TRUE(TPublicVar::loadtomem(mem, crashed[1], &err)) << err.toStdString();
    EXPECT_EQ(mem.scalar("select count(*) from 旧表 where b='half saved'").toInt(), 0);
    EXPECT_EQ(mem.scalar("select count(*) from 项目清单表 where 名称='half saved'").toInt(), 0);
    EXPECT_EQ(mem.scalar("select count(*) from 项目清单表").toInt(), 30);
    for (const QString& c : crashed)
        EXPECT_FALSE(QFile::exists(c + "-journal"));
}

TEST_F(WorkingCopyTest, KeyedLibraryCopyLeavesOutTheProjectTable)
{
    const QString lib = programDir() + "/lib.mdb";
    {
        db::Connection f = db::Connection::open(lib, db::OpenMode::Create, "k'ey");
        f.exec("create table 定额(id integer primary key, name text)");
        f.exec("create index 定额_name on 定额(name)");
        f.exec("insert into 定额 values(1,'桥''A')");
        f.exec("create table 项目管理(a)");
        f.exec("create index 项目管理_a on 项目管理(a)");
        f.exec("insert into 项目管理 values(1)");
    }
    QString err;
    ASSERT_TRUE(TPublicVar::loadDetomem(mem, lib, "k'ey", &err)) << err.toStdString();
    EXPECT_EQ(userTables(mem), QStringList{"定额"});
    EXPECT_EQ(mem.scalar("select name from 定额").toString(), "桥'A");
    EXPECT_TRUE(messages().shown.empty());

    // A plain file with an empty key is attached as plain.
    db::Connection plain = db::Connection::memory();
    ASSERT_TRUE(TPublicVar::loadDetomem(plain, path, "", &err)) << err.toStdString();
    EXPECT_EQ(plain.scalar("select count(*) from 项目清单表").toInt(), 30);
}

TEST_F(WorkingCopyTest, AnOldFileIsBroughtToTheCurrentLayoutInMemoryOnly)
{
    // An earlier file that could not be upgraded in place: 费率参数设定值 lacks the added
    // columns, and it carries two working tables, one of them in an old layout, both with rows.
    const QString old = programDir() + "/old.NGL";
    {
        db::Connection f = db::Connection::open(old, db::OpenMode::Create);
        TCreateProDataBase::CreateProDataBase(f);
        f.exec("insert into 费率参数设定值(project_code,ID) values(1,1)");
        f.exec("create table TEMP工程量清单表D(ITEM_CODE integer, 子目号 varchar(120), Primary Key(ITEM_CODE))");
        f.exec("insert into TEMP工程量清单表D values(1,'100')");
        f.exec(TCreateProDataBase::ReportTableStatements().at(1));  // 工程自检, current layout
        f.exec("insert into 工程自检 values(1,'a','b')");
    }
    const QByteArray before = fileHash(old);
    QString err;
    ASSERT_TRUE(WorkingCopy::loadProject(mem, old, &err)) << err.toStdString();
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('\n').toStdString();
    EXPECT_EQ(fileHash(old), before);

    EXPECT_EQ(mem.scalar("select 总造价_LEN from 费率参数设定值").toInt(), 2);
    EXPECT_EQ(mem.columns("TEMP工程量清单表D").size(), 14);
    EXPECT_EQ(mem.scalar("select count(*) from TEMP工程量清单表D").toInt(), 0);
    EXPECT_EQ(mem.scalar("select count(*) from 工程自检").toInt(), 0);
    for (const QString& t : TCreateProDataBase::ReportTableNames())
        EXPECT_TRUE(mem.tableExists(t)) << t.toStdString();

    // Saved back, the file receives the current layout and none of the working tables' rows.
    ASSERT_TRUE(TPublicVar::ProDatamemtofile(mem, old, "old", &err)) << err.toStdString();
    db::Connection f = db::Connection::open(old);
    EXPECT_EQ(f.columns("费率参数设定值").last(), "反算分部单价");
    EXPECT_EQ(f.scalar("select 总造价_LEN from 费率参数设定值").toInt(), 2);
    EXPECT_EQ(f.scalar("select count(*) from TEMP工程量清单表D").toInt(), 1);
}

namespace {

// Rewrites the schema text of one object of a file, as a forger would: the engine itself reads
// only the first statement of such a text, so the file stays a valid database.
void forgeSchema(const QString& path, const QString& name, const QString& tail)
{
    db::Connection f = db::Connection::open(path);
    allowSchemaWrites(f);
    f.exec("PRAGMA writable_schema=ON");
    f.exec("update sqlite_master set sql=sql||?1 where name=?2", {tail, name});
    f.exec("PRAGMA writable_schema=OFF");
}

void cutFile(const QString& path, qint64 bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.resize(f.size() - bytes));
}

}  // namespace

TEST_F(WorkingCopyTest, ASchemaTextCarryingASecondStatementIsRefusedUnrun)
{
    const QString tails[] = {
        // would write into the file through the attachment
        "; insert into fromdata.编制说明(project_code,说明1) values(9,'x')",
        // would empty the header at the first change of a bill
        "; create temp trigger 清空 after update on main.项目清单表 begin delete from 工程基本信息; end",
        "; create temp view 视图 as select 1",
    };
    for (const QString& tail : tails) {
        const QString file = programDir() + "/伪造.NGL";
        QFile::remove(file);
        QFile::copy(path, file);
        forgeSchema(file, "项目清单表", tail);
        const QByteArray before = fileHash(file);

        const QString problem = WorkingCopy::checkProjectFile(file);
        EXPECT_TRUE(problem.contains("损坏") && problem.contains("项目清单表")) << problem.toStdString();
        db::Connection target = db::Connection::memory();
        QString err;
        EXPECT_FALSE(TPublicVar::loadtomem(target, file, &err)) << tail.toStdString();
        EXPECT_TRUE(err.contains("损坏")) << err.toStdString();
        EXPECT_TRUE(userTables(target).isEmpty());
        EXPECT_EQ(target.scalar("select count(*) from sqlite_temp_master").toInt(), 0) << tail.toStdString();
        EXPECT_EQ(target.query("pragma database_list").rowCount(), 2);  // main and temp: nothing attached
        EXPECT_EQ(fileHash(file), before) << tail.toStdString();
    }
}

TEST_F(WorkingCopyTest, TriggersAndViewsOfAFileNeverRun)
{
    {
        db::Connection f = db::Connection::open(path);
        f.exec("create trigger 清空 after insert on 项目清单表 begin delete from 工程基本信息; end");
        f.exec("create view 视图 as select * from 项目清单表");
    }
    QString err;
    ASSERT_TRUE(WorkingCopy::checkProjectFile(path).isEmpty());
    ASSERT_TRUE(TPublicVar::loadtomem(mem, path, &err)) << err.toStdString();
    EXPECT_EQ(mem.scalar("select count(*) from sqlite_master where type in ('trigger','view')").toInt(), 0);
    // Writing the copy back fills 项目清单表 of the file: its trigger does not fire.
    ASSERT_TRUE(TPublicVar::ProDatamemtofile(mem, path, "工程 A", &err)) << err.toStdString();
    db::Connection f = db::Connection::open(path, db::OpenMode::ReadOnly);
    EXPECT_EQ(f.scalar("select count(*) from 工程基本信息").toInt(), 1);
    EXPECT_EQ(f.scalar("select count(*) from 项目清单表").toInt(), 30);
}

TEST_F(WorkingCopyTest, ACutFileIsRefusedAsDamagedAndNeverWritten)
{
    QString err;
    ASSERT_TRUE(TPublicVar::loadtomem(mem, path, &err)) << err.toStdString();
    for (const qint64 cut : {1, 100}) {
        const QString file = programDir() + QString("/短%1.NGL").arg(cut);
        QFile::copy(path, file);
        cutFile(file, cut);
        const QByteArray before = fileHash(file);

        const QString problem = WorkingCopy::checkProjectFile(file);
        EXPECT_TRUE(problem.contains("损坏") && !problem.contains("不是工程文件")) << problem.toStdString();
        db::Connection target = db::Connection::memory();
        EXPECT_FALSE(TPublicVar::loadtomem(target, file, &err)) << cut;
        EXPECT_TRUE(err.contains("损坏")) << err.toStdString();
        EXPECT_TRUE(userTables(target).isEmpty());
        // A save into the damaged file is refused and reported, not taken for done.
        EXPECT_FALSE(TPublicVar::ProDatamemtofile(mem, file, "工程 A", &err)) << cut;
        EXPECT_TRUE(err.contains("损坏")) << err.toStdString();
        EXPECT_EQ(fileHash(file), before) << cut;
    }
}

namespace {

// The file at path replaced by a copy damaged inside, where its size still fits: the page of
// the bill table's key index overwritten. Copying the file's rows does not read that page.
void replaceByDamagedCopy(const QString& path)
{
    qint64 root = 0, pageSize = 0;
    {
        db::Connection f = db::Connection::open(path, db::OpenMode::ReadOnly);
        root = f.scalar("select rootpage from sqlite_master where name='sqlite_autoindex_项目清单表_1'").toLongLong();
        pageSize = f.scalar("pragma page_size").toLongLong();
    }
    const QString copy = path + ".damaged";
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(path, copy));
    QFile f(copy);
    ASSERT_TRUE(root > 0 && f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek((root - 1) * pageSize));
    ASSERT_EQ(f.write(QByteArray(int(pageSize), '\xff')), pageSize);
    f.close();
    ASSERT_TRUE(QFile::remove(path) && QFile::rename(copy, path));
}

// Swaps two entries of the bills' primary-key index in place: the order of two pointers of a
// leaf page of the index. Every page stays well formed, so the file's page check passes; only
// the order of the keys is wrong, as in a file damaged that way.
void swapKeyIndexEntries(const QString& path)
{
    qint64 page = 0, pageSize = 0;
    {
        db::Connection f = db::Connection::open(path, db::OpenMode::ReadOnly);
        page = f.scalar("select rootpage from sqlite_master where name='sqlite_autoindex_项目清单表_1'").toLongLong();
        pageSize = f.scalar("pragma page_size").toLongLong();
    }
    QFile f(path);
    ASSERT_TRUE(page > 1 && f.open(QIODevice::ReadWrite));
    const auto u16 = [](const QByteArray& b, int at) { return (uchar(b[at]) << 8) | uchar(b[at + 1]); };
    for (;;) {
        ASSERT_TRUE(f.seek((page - 1) * pageSize));
        QByteArray b = f.read(pageSize);
        ASSERT_EQ(b.size(), pageSize);
        if (b[0] == 0x02) {  // an inner page: down its first child
            const int cell = u16(b, 12);
            page = (qint64(uchar(b[cell])) << 24) | (uchar(b[cell + 1]) << 16) | (uchar(b[cell + 2]) << 8) | uchar(b[cell + 3]);
            continue;
        }
        ASSERT_EQ(int(b[0]), 0x0a);
        ASSERT_GE(u16(b, 3), 6);
        // The pointers of the second and the fifth entry change places.
        const QByteArray second = b.mid(8 + 2, 2), fifth = b.mid(8 + 8, 2);
        b.replace(8 + 2, 2, fifth);
        b.replace(8 + 8, 2, second);
        ASSERT_TRUE(f.seek((page - 1) * pageSize));
        ASSERT_EQ(f.write(b), pageSize);
        return;
    }
}

struct PageChecks {
    QStringList paths;
    PageChecks()
    {
        db::setPageCheckHook([this](const QString& p) { paths << p; });
    }
    ~PageChecks() { db::setPageCheckHook({}); }
};

}  // namespace

// Every page of a file is read once as it is loaded, and again only before a save over a file
// that changed since: damage inside, where the size still fits, is refused by both.
TEST_F(WorkingCopyTest, DamageInsideAFileIsFoundByTheOneReadingOfItsPages)
{
    PageChecks checks;
    QString err;
    ASSERT_TRUE(WorkingCopy::loadProject(mem, path, &err)) << err.toStdString();
    EXPECT_EQ(checks.paths, QStringList{path});
    // The file is still the one whose pages were read, and then the one the save made.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(TPublicVar::ProDatamemtofile(mem, path, "工程 A", &err)) << err.toStdString();
    EXPECT_EQ(checks.paths.size(), 1);

    replaceByDamagedCopy(path);
    const QByteArray before = fileHash(path);
    EXPECT_FALSE(TPublicVar::ProDatamemtofile(mem, path, "工程 A", &err));
    EXPECT_TRUE(err.contains("损坏")) << err.toStdString();
    EXPECT_EQ(checks.paths.size(), 2);
    EXPECT_EQ(fileHash(path), before);

    db::Connection target = db::Connection::memory();
    EXPECT_FALSE(TPublicVar::loadtomem(target, path, &err));
    EXPECT_TRUE(err.contains("损坏")) << err.toStdString();
    EXPECT_TRUE(userTables(target).isEmpty());
    EXPECT_EQ(fileHash(path), before);
    EXPECT_EQ(QDir(programDir()).entryList(QDir::Files | QDir::Hidden).filter(".tmp"), QStringList{});
}

// A file whose key index is out of order passes the page check (which does not compare keys);
// the load does not carry that order into the working copy, where rows would no longer be found
// by their key and a save would write the broken index again: it refuses the file as damaged.
TEST_F(WorkingCopyTest, AnIndexOutOfOrderIsNeverKeptByTheLoad)
{
    swapKeyIndexEntries(path);
    const QByteArray before = fileHash(path);
    {
        db::Connection f = db::Connection::open(path, db::OpenMode::ReadOnly);
        ASSERT_EQ(f.scalar("PRAGMA quick_check").toString(), "ok");
        ASSERT_NE(f.scalar("PRAGMA integrity_check").toString(), "ok");
    }
    QString err;
    EXPECT_FALSE(WorkingCopy::loadProject(mem, path, &err));
    EXPECT_TRUE(err.contains("损坏")) << err.toStdString();
    EXPECT_EQ(err.count(path), 1) << err.toStdString();
    EXPECT_TRUE(userTables(mem).isEmpty());
    EXPECT_EQ(fileHash(path), before);

    // The same file with its index in order loads, and its copy is whole.
    {
        db::Connection f = db::Connection::open(path);
        f.exec("reindex");
    }
    db::Connection again = db::Connection::memory();
    ASSERT_TRUE(WorkingCopy::loadProject(again, path, &err)) << err.toStdString();
    EXPECT_EQ(again.scalar("PRAGMA integrity_check").toString(), "ok");
    for (int i = 1; i <= 30; ++i)
        EXPECT_EQ(again.scalar("select 名称 from 项目清单表 where project_code=1 and ITEM_CODE=?1", {i}).toString(),
                  QStringLiteral("清单%1").arg(i));
}

// The pages a load checks are the very bytes it copies, read once: damage anywhere in them, at
// the file's size or with a size that no longer fits its page count, is refused before the
// working copy takes any of it.
TEST_F(WorkingCopyTest, ALoadRefusesDamageInTheBytesItReadsWhateverTheirSize)
{
    // Pages that a dropped table left free: the file keeps them on its free list.
    {
        db::Connection f = db::Connection::open(path);
        f.exec("create table 旧表(a integer, b text)");
        db::Transaction t(f);
        for (int i = 0; i < 500; ++i)
            f.exec("insert into 旧表 values(?1, ?2)", {i, QString(60, 'x')});
        t.commit();
        f.exec("drop table 旧表");
        ASSERT_GT(f.scalar("pragma freelist_count").toInt(), 0);
    }
    qint64 pageSize = 0;
    const auto rootOf = [&](const char* name) {
        db::Connection f = db::Connection::open(path, db::OpenMode::ReadOnly);
        pageSize = f.scalar("pragma page_size").toLongLong();
        return f.scalar("select rootpage from sqlite_master where name=?1", {QString::fromUtf8(name)}).toLongLong();
    };
    const qint64 quotas = rootOf("清单定额表");
    const qint64 billIndex = rootOf("sqlite_autoindex_项目清单表_1");
    ASSERT_TRUE(quotas > 1 && billIndex > 1 && pageSize > 0);
    struct Damage {
        const char* what;
        qint64 at;  // where bytes are written over; -1: none
        QByteArray bytes;
        qint64 sizeDelta;  // bytes added to (or cut from) the end
    };
    const Damage damages[] = {
        {"a table's rows overwritten", (quotas - 1) * pageSize, QByteArray(int(pageSize), '\0'), 0},
        {"an index overwritten", (billIndex - 1) * pageSize, QByteArray(int(pageSize), '\xff'), 0},
        // The rows are all there; only a check of every page finds pages that nothing holds.
        {"the free list's head cleared", 32, QByteArray(8, '\0'), 0},
        {"a whole page cut off", -1, {}, -pageSize},
        {"half a page cut off", -1, {}, -pageSize / 2},
        {"a page of zeros added", -1, {}, pageSize},
    };
    const QString sound = programDir() + "/完好.NGL";
    ASSERT_TRUE(QFile::copy(path, sound));
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        const QString file = programDir() + "/损坏'1.NGL";
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(sound, file));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            if (d.at >= 0) {
                ASSERT_TRUE(f.seek(d.at));
                ASSERT_EQ(f.write(d.bytes), d.bytes.size());
            }
            ASSERT_TRUE(f.resize(f.size() + d.sizeDelta));
        }
        const QByteArray before = fileHash(file);
        db::Connection target = db::Connection::memory();
        QString err;
        EXPECT_FALSE(WorkingCopy::loadProject(target, file, &err));
        EXPECT_TRUE(err.contains("损坏") && err.contains(file)) << err.toStdString();
        EXPECT_TRUE(userTables(target).isEmpty());
        EXPECT_EQ(target.scalar("select count(*) from pragma_database_list").toInt(), 1);
        EXPECT_EQ(fileHash(file), before);
    }
    // The same bytes undamaged load.
    QString err;
    EXPECT_TRUE(WorkingCopy::loadProject(mem, sound, &err)) << err.toStdString();
    EXPECT_EQ(mem.scalar("select count(*) from 清单定额表").toInt(), 30);
}

// A save writes the project tables and keeps the rest of the file: its other tables with their
// rows, indexes and counters, its page size and version marks, and a view it may hold.
TEST_F(WorkingCopyTest, ASaveKeepsWhatTheFileHoldsBesidesTheProjectTables)
{
    const char* extras[] = {"", "create view 视图 as select * from 旧表"};
    for (const char* extra : extras) {
        SCOPED_TRACE(extra);
        {
            db::Connection f = db::Connection::open(path);
            f.exec("PRAGMA page_size = 8192");
            f.exec("VACUUM");
            f.exec("PRAGMA user_version = 7");
            f.exec("PRAGMA application_id = 1234");
            f.exec("drop view if exists 视图");
            f.exec("drop table if exists 旧表");
            f.exec("create table 旧表(id integer primary key autoincrement, b text)");
            f.exec("insert into 旧表(b) values('x'),('y')");
            f.exec("create index 旧表_b on 旧表(b)");
            if (*extra)
                f.exec(extra);
        }
        db::Connection m = db::Connection::memory();
        QString err;
        ASSERT_TRUE(WorkingCopy::loadProject(m, path, &err)) << err.toStdString();
        m.exec("update 项目清单表 set 名称='新' where ITEM_CODE=3");
        m.exec("insert into 旧表(b) values('不写')");
        ASSERT_TRUE(TPublicVar::ProDatamemtofile(m, path, "p", &err)) << err.toStdString();

        db::Connection f = db::Connection::open(path, db::OpenMode::ReadOnly);
        EXPECT_EQ(f.scalar("select 名称 from 项目清单表 where ITEM_CODE=3").toString(), "新");
        EXPECT_EQ(f.scalar("select count(*) from 项目清单表").toInt(), 30);
        EXPECT_EQ(f.scalar("select group_concat(b) from 旧表").toString(), "x,y");
        EXPECT_EQ(f.scalar("select group_concat(seq) from sqlite_sequence where name='旧表'").toString(), "2");
        EXPECT_EQ(f.scalar("select count(*) from sqlite_master where name in ('旧表_b','视图')").toInt(), *extra ? 2 : 1);
        EXPECT_EQ(f.scalar("PRAGMA page_size").toInt(), 8192);
        EXPECT_EQ(f.scalar("PRAGMA user_version").toInt(), 7);
        EXPECT_EQ(f.scalar("PRAGMA application_id").toInt(), 1234);
        EXPECT_EQ(f.scalar("PRAGMA quick_check").toString(), "ok");
    }
}

// A file in write-ahead-log mode may hold its latest rows in the log beside it, which its own
// bytes lack: it loads with them.
TEST_F(WorkingCopyTest, AFileInWriteAheadLogModeLoadsWithTheRowsOfItsLog)
{
    db::Connection writer = db::Connection::open(path);
    writer.exec("pragma journal_mode=wal");
    writer.exec("pragma wal_autocheckpoint=0");
    writer.exec("update 项目清单表 set 名称='日志中'");
    ASSERT_GT(QFileInfo(path + "-wal").size(), 0);
    for (const bool logOpen : {true, false}) {
        SCOPED_TRACE(logOpen ? "log still open" : "log closed");
        if (!logOpen)
            writer.close();
        db::Connection target = db::Connection::memory();
        QString err;
        ASSERT_TRUE(TPublicVar::loadtomem(target, path, &err)) << err.toStdString();
        EXPECT_EQ(target.scalar("select count(*) from 项目清单表 where 名称='日志中'").toInt(), 30);
    }
}

namespace {

// The project tables' rows as a file or a copy holds them, in the order of their numbers.
QString projectRows(db::Connection& c, const QString& schema = "main")
{
    QString out;
    for (const QString& t : AryTable) {
        out += "## " + t + '\n';
        const db::DataSet ds = c.query(QStringLiteral("select * from %1.%2 order by rowid").arg(schema, db::ident(t)));
        for (int r = 0; r < ds.rowCount(); ++r) {
            QStringList cells;
            for (int col = 0; col < ds.columnCount(); ++col)
                cells << ds.value(r, col).toString();
            out += cells.join('|') + '\n';
        }
    }
    return out;
}

QString fileRows(const QString& path)
{
    db::Connection f = db::Connection::open(path, db::OpenMode::ReadOnly);
    EXPECT_EQ(f.scalar("PRAGMA integrity_check").toString(), "ok");
    return projectRows(f);
}

}  // namespace

// Saves into the project's own file write the rows written since the last save onto a copy of its
// bytes. Whatever the copy went through in between (rows updated, moved to other numbers,
// replaced, deleted, a whole table emptied, dropped and made again, changes taken back, a vacuum,
// another program writing the file, a copy saved elsewhere), the file holds after each save what
// the copy holds, as a save of the whole tables would leave it.
TEST_F(WorkingCopyTest, EverySaveLeavesTheFileHoldingWhatTheCopyHolds)
{
    const auto [first, last] = seedRange("TARVO_SAVE_SEEDS", 1, 6);
    for (int seed = first; seed <= last; ++seed) {
        SCOPED_TRACE(QStringLiteral("TARVO_SAVE_SEEDS=%1").arg(seed).toStdString());
        QFile::remove(path);
        makeProject(path);
        db::Connection m = db::Connection::memory();
        QString err;
        ASSERT_TRUE(WorkingCopy::loadProject(m, path, &err)) << err.toStdString();
        std::mt19937 rng{unsigned(seed)};
        const auto pick = [&](int n) { return int(rng() % unsigned(std::max(n, 1))); };
        const auto someRow = [&](const QString& table) {
            const db::DataSet ds = m.query(QStringLiteral("select rowid from %1").arg(table));
            return ds.rowCount() ? ds.value(pick(ds.rowCount()), 0).toLongLong() : qint64(-1);
        };
        qint64 nextItem = 1000;
        QStringList done;
        int step = 0;
        // One action on the copy; the save (13) runs another one beside the copy of the file's
        // bytes, as the renumbering of the bills does, half the time.
        std::function<void(int)> act = [&](int action) {
            switch (action) {
            case 0:
            case 1:
                m.exec("update 项目清单表 set 名称=?1, 工程量=?2 where rowid=?3",
                       {QStringLiteral("改'%1").arg(step), pick(1000) / 7.0, someRow("项目清单表")});
                break;
            case 2:
                m.exec("insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,名称) values(1,?1,-1,1,?2,'新')",
                       {++nextItem, QString::asprintf("%08lld", nextItem)});
                m.exec("insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,定额名称) values(1,?1,1,'0001','新定额')",
                       {nextItem});
                break;
            case 3:
                m.exec("delete from 清单定额表 where rowid=?1", {someRow("清单定额表")});
                break;
            case 4:  // a row under another number
                m.exec("update 项目清单表 set rowid=?1 where rowid=?2", {5000 + step, someRow("项目清单表")});
                break;
            case 5:  // the key of an existing row: the old row goes
                m.exec("insert or replace into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,定额名称) "
                       "select project_code,ITEM_CODE,ID,ORDER_ID,'替换' from 清单定额表 where rowid=?1",
                       {someRow("清单定额表")});
                break;
            case 6:
                if (pick(4) == 0)
                    m.exec("delete from 清单定额表");
                else
                    m.exec("update 清单定额表 set 工程量=工程量+1");
                break;
            case 7: {  // taken back
                db::Transaction t(m);
                m.exec("delete from 项目清单表 where rowid=?1", {someRow("项目清单表")});
                m.exec("savepoint s");
                m.exec("update 清单定额表 set 定额名称='回滚'");
                m.exec("rollback to s");
                m.exec("release s");
                if (pick(2) == 0)
                    t.commit();
                break;
            }
            case 8: {  // a table made again under its own definition
                const QString sql = m.scalar("select sql from sqlite_master where name='清单定额表'").toString();
                m.exec("create temp table keep as select * from 清单定额表 where rowid % 2 = 0");
                m.exec("drop table 清单定额表");
                m.exec(sql);
                m.exec("insert into 清单定额表 select * from temp.keep");
                m.exec("drop table temp.keep");
                break;
            }
            case 9:
                m.exec("vacuum");
                break;
            case 10: {  // another program writes the file
                db::Connection f = db::Connection::open(path);
                f.exec("update 项目清单表 set 备注='别人' where rowid in (select rowid from 项目清单表 limit 3)");
                break;
            }
            case 11: {  // a copy elsewhere
                const QString other = programDir() + "/另存.NGL";
                QFile::remove(other);
                ASSERT_TRUE(TPublicVar::ProDatamemtofile(m, other, "p", &err)) << err.toStdString();
                EXPECT_EQ(fileRows(other), projectRows(m));
                break;
            }
            case 12:  // rows by the hundred: most of a table written
                if (pick(2) == 0)
                    m.exec("with recursive n(i) as (select 1 union all select i+1 from n where i<600) "
                           "insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,定额消耗) "
                           "select 1, ?1, 1, ?2 + i, i from n",
                           {1 + pick(30), qint64(step) * 1000});
                else
                    m.exec("update 清单定额人材机 set 定额消耗=定额消耗+1");
                break;
            default: {
                std::function<void()> prepare;
                if (pick(2) == 0) {
                    const int beside = std::array{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12}[size_t(pick(11))];
                    done << QStringLiteral("beside %1").arg(beside);
                    prepare = [&act, beside] { act(beside); };
                }
                ASSERT_TRUE(TPublicVar::ProDatamemtofile(m, path, "p", &err, {}, prepare)) << err.toStdString();
                ASSERT_EQ(fileRows(path), projectRows(m)) << "actions " << done.join(',').toStdString();
                break;
            }
            }
        };
        for (; step < 60; ++step) {
            const int action = pick(14);
            done << QString::number(action);
            act(action);
            if (HasFatalFailure())
                return;
        }
        ASSERT_TRUE(TPublicVar::ProDatamemtofile(m, path, "p", &err)) << err.toStdString();
        EXPECT_EQ(fileRows(path), projectRows(m)) << "actions " << done.join(',').toStdString();
    }
}

// A save into the project's own file syncs the copied bytes while the rows are written over
// them: a failure of that sync is the save's failure, told with the file's name, though the sync
// before the rename would not see it again; the file stays as it was, nothing is left beside it.
TEST_F(WorkingCopyTest, AFailedSyncOfTheCopiedBytesFailsTheSave)
{
    QString err;
    ASSERT_TRUE(WorkingCopy::loadProject(mem, path, &err)) << err.toStdString();
    mem.exec("update 项目清单表 set 名称='改过' where rowid=1");
    const QByteArray before = fileHash(path);
    std::atomic<int> early{0};
    TAtomicFile::setCallHook([&](TAtomicFile::Call c) {
        if (c != TAtomicFile::Call::DataSync)
            return 0;
        ++early;
        return EIO;
    });
    const bool ok = TPublicVar::ProDatamemtofile(mem, path, "工程 A", &err);
    TAtomicFile::setCallHook({});
    EXPECT_FALSE(ok);
    EXPECT_EQ(early.load(), 1);
    EXPECT_TRUE(err.startsWith("保存【工程 A】失败") && err.contains(path) && err.contains("磁盘读写出错"))
        << err.toStdString();
    EXPECT_EQ(fileHash(path), before);
    EXPECT_EQ(QDir(programDir()).entryList(QDir::Files | QDir::Hidden).filter(".tmp"), QStringList{});

    ASSERT_TRUE(TPublicVar::ProDatamemtofile(mem, path, "工程 A", &err)) << err.toStdString();
    EXPECT_EQ(fileRows(path), projectRows(mem));
}

// The copy's early sync runs while the engine writes the rows into the new file and holds its
// locks there: the sync lets none of them go (closing any descriptor of a file drops all of the
// process's record locks on it), seen from a lock of another kind that conflicts with them.
TEST_F(WorkingCopyTest, TheEarlySyncKeepsTheEnginesLocksOnTheNewFile)
{
    QString err;
    ASSERT_TRUE(WorkingCopy::loadProject(mem, path, &err)) << err.toStdString();
    mem.exec("update 项目清单表 set 名称='改过' where rowid=1");
    // The sync waits until the rows are written and the engine holds its locks.
    std::atomic<bool> writing{false}, synced{false};
    TAtomicFile::setCallHook([&](TAtomicFile::Call c) {
        if (c == TAtomicFile::Call::DataSync) {
            for (int i = 0; i < 400 && !writing; ++i)
                QThread::msleep(5);
            synced = true;
        }
        return 0;
    });
    bool held = false, seen = false;
    const auto whileWriting = [&](db::Connection& c) {
        const QString file = c.scalar("select file from pragma_database_list where name='todata'").toString();
        writing = true;
        for (int i = 0; i < 400 && !synced; ++i)
            QThread::msleep(5);
        seen = synced;
        QThread::msleep(50);  // the sync of a small file and whatever follows it
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct flock lk {};
        lk.l_type = F_WRLCK;
        lk.l_whence = SEEK_SET;
        lk.l_start = 0x40000000;  // the engine's lock bytes
        lk.l_len = 512;
        ASSERT_EQ(::fcntl(fd, F_OFD_GETLK, &lk), 0);
        held = lk.l_type != F_UNLCK;
        ::close(fd);
    };
    const bool ok = TPublicVar::ProDatamemtofile(mem, path, "工程 A", &err, whileWriting);
    TAtomicFile::setCallHook({});
    ASSERT_TRUE(ok) << err.toStdString();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(held);
    EXPECT_EQ(fileRows(path), projectRows(mem));
}

// The save into the project's own file writes only the rows written since: it starts from the
// file's bytes as the last save left them. The file's own rows changed meanwhile behind a stamp
// and a header that look the same stay as they are (which shows what the save wrote); another
// stamp, or only another count of changes in the header (a clock too coarse to tell), makes the
// save write the whole tables.
TEST_F(WorkingCopyTest, ASaveWritesTheRowsWrittenSinceOntoTheFileAsItWasLeft)
{
    QString err;
    ASSERT_TRUE(WorkingCopy::loadProject(mem, path, &err)) << err.toStdString();
    enum Left { AsItWas, HeaderMoved, StampMoved };
    for (const Left left : {AsItWas, HeaderMoved, StampMoved}) {
        SCOPED_TRACE(int(left));
        const QByteArray name = QFile::encodeName(path);
        struct stat before {};
        ASSERT_EQ(::stat(name.constData(), &before), 0);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(100);
        file.close();
        {
            db::Connection f = db::Connection::open(path);
            f.exec("update 项目清单表 set 工程量=?1 where ITEM_CODE=7", {-1 - int(left)});
        }
        if (left == AsItWas) {
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_EQ(file.write(header), 100);
            file.close();
        }
        if (left != StampMoved) {
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
        }
        ASSERT_EQ(QFileInfo(path).size(), qint64(before.st_size));
        mem.exec("update 项目清单表 set 工程量=99 where ITEM_CODE=3");
        ASSERT_TRUE(TPublicVar::ProDatamemtofile(mem, path, "p", &err)) << err.toStdString();
        db::Connection f = db::Connection::open(path, db::OpenMode::ReadOnly);
        EXPECT_EQ(f.scalar("select 工程量 from 项目清单表 where ITEM_CODE=3").toDouble(), 99);
        EXPECT_EQ(f.scalar("select 工程量 from 项目清单表 where ITEM_CODE=7").toDouble(), left == AsItWas ? -1 : 10.5);
        EXPECT_EQ(f.scalar("PRAGMA integrity_check").toString(), "ok");
    }
}

// What the caller prepares while the file's bytes are copied (the renumbering of the bills) is
// in the file, whether its rows are written alone or, when they are too many, as whole tables
// after all; a preparation that fails fails the save and leaves the file as it was.
TEST_F(WorkingCopyTest, WhatTheSavePreparesGoesIntoTheFile)
{
    QString err;
    ASSERT_TRUE(WorkingCopy::loadProject(mem, path, &err)) << err.toStdString();
    mem.exec("update 项目清单表 set 工程量=99 where ITEM_CODE=3");
    const QByteArray before = fileHash(path);
    EXPECT_FALSE(TPublicVar::ProDatamemtofile(mem, path, "p", &err, {}, [this] {
        mem.exec("update 项目清单表 set 工程量=5 where ITEM_CODE=4");
        mem.exec("update 没有的表 set a=1");
    }));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(fileHash(path), before);
    struct Case {
        const char* what;
        int rows;  // inserted by the preparation
    } cases[] = {{"a few rows", 3}, {"more rows than a save writes one by one", 70000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(TPublicVar::ProDatamemtofile(mem, path, "p", &err, {}, [&] {
            mem.exec("update 项目清单表 set 工程量=工程量+1 where ITEM_CODE=7");
            mem.exec("with recursive n(i) as (select 1 union all select i+1 from n where i<?1) "
                     "insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE) select 1, 1, 9, 'k'||i from n",
                     {c.rows});
        })) << err.toStdString();
        EXPECT_EQ(fileRows(path), projectRows(mem));
        db::Connection f = db::Connection::open(path, db::OpenMode::ReadOnly);
        EXPECT_EQ(f.scalar("select 工程量 from 项目清单表 where ITEM_CODE=3").toDouble(), 99);
        EXPECT_EQ(f.scalar("PRAGMA integrity_check").toString(), "ok");
        mem.exec("delete from 清单定额人材机 where ID=9 and ITEM_CODE=1");
    }
}

// A save of the rows written since that fails (the disk full while the file's bytes are copied,
// or while the rows go in) leaves the file as it was and keeps those rows for the next save.
TEST_F(WorkingCopyTest, ASaveOfTheRowsWrittenThatFailsKeepsThemForTheNext)
{
    QString err;
    ASSERT_TRUE(WorkingCopy::loadProject(mem, path, &err)) << err.toStdString();
    const qint64 size = QFileInfo(path).size();
    const QByteArray before = fileHash(path);
    mem.exec("update 项目清单表 set 名称='第一次' where ITEM_CODE=4");
    for (const qint64 room : {size / 2, size}) {
        SCOPED_TRACE(room);
        // The second time the bytes fit but not the rows, which need pages of their own.
        if (room == size)
            mem.exec("with recursive n(i) as (select 1 union all select i+1 from n where i<3000) "
                     "insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,自定消耗) "
                     "select 1, 1+i%30, 1, i, printf('%.*c', 200, 'x') from n");
        expectNoRoomFails(room, before);
    }
    ASSERT_TRUE(TPublicVar::ProDatamemtofile(mem, path, "工程 A", &err)) << err.toStdString();
    EXPECT_EQ(fileRows(path), projectRows(mem));
}
