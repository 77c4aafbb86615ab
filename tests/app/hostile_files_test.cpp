// Every kind of data file the program reads, made hostile in three ways: a schema entry that
// creates a table from itself, statistics that tell the query planner a row is 0 bytes, and a
// recursive view in place of the table the reader queries. Each reader refuses each file with
// one plain message, in bounded time, and leaves it byte for byte as it was.

#include "app_fixture.h"

#include "time_scale.h"

#include "create_pro_database.h"
#include "db/data_file.h"
#include "fee_library.h"
#include "jianguan_file.h"
#include "main_feilv.h"
#include "main_item.h"
#include "modifydepsw.h"
#include "project_files.h"
#include "public_var.h"
#include "qq_data.h"
#include "quota_library.h"
#include "recent_files.h"
#include "report_package.h"
#include "report_tree.h"
#include "road_fee.h"
#include "startup.h"
#include "sys_set_data.h"
#include "sys_settings.h"
#include "uconst.h"
#include "working_copy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <functional>

namespace {

// The name keeps its extension because it serves twice: project creation takes it as it stands,
// and readers() joins it to the 定额 folder. The "keyed mdb seeding" reader needs both to name one
// file, or it would spoil a library that creation never opens.
const QString kBudget = QStringLiteral("部颁公路工程预算定额(2007).mdb");

// A new kind of harm needs a case in harmName() and harm(), and a place in the list the first test
// loops over, which is written out by hand.
enum class Harm { SelfCreatingTable, ZeroRowSize, RecursiveView };

// Gives the text for test traces and the watchdog. The switch has no default, so a compiler can
// warn of a missing case; the final return serves values outside the enum.
const char* harmName(Harm h)
{
    switch (h) {
    case Harm::SelfCreatingTable: return "CREATE TABLE x AS SELECT FROM x";
    case Harm::ZeroRowSize: return "sqlite_stat1 sz=0";
    case Harm::RecursiveView: return "recursive view";
    }
    return "";
}

// Makes the file at path hostile, as a forger with the engine at hand would; table is the one
// the reader queries.
void harm(const QString& path, const QByteArray& key, const QString& table, Harm how)
{
    // An empty key opens a plain file. The connection is local, so it is gone before the caller
    // takes the hash that the file is later compared with.
    db::Connection c = db::Connection::open(path, db::OpenMode::ReadWrite, key);
    switch (how) {
    case Harm::SelfCreatingTable:
        allowSchemaWrites(c);
        c.exec(QStringLiteral("PRAGMA writable_schema=ON"));
        // The name goes in twice, in two forms: quoted by db::ident inside the new SQL text, and
        // bare as ?2, since sqlite_master stores names without quotes. Only the stored text
        // changes; SQLite parses it when a later connection loads the schema, so the harm shows in
        // the reader and not here.
        c.exec(QStringLiteral("update sqlite_master set sql=?1 where name=?2"),
               {QStringLiteral("CREATE TABLE %1 AS SELECT * FROM %1").arg(db::ident(table)), table});
        c.exec(QStringLiteral("PRAGMA writable_schema=OFF"));
        break;
    case Harm::ZeroRowSize: {
        // The index needs some column and the first will do, so the table must have at least one.
        const QStringList cols = c.columns(table);
        c.exec(QStringLiteral("create index if not exists hostile_idx on %1(%2)").arg(db::ident(table), db::ident(cols.first())));
        // Names beginning with sqlite_ are reserved, so sqlite_stat1 cannot be created by hand.
        // ANALYZE creates it, and its true figures are then deleted to leave only the forged rows.
        c.exec(QStringLiteral("analyze"));
        c.exec(QStringLiteral("delete from sqlite_stat1"));
        // In a stat text the first number is the row count and the next the average number of rows
        // sharing a value of the first indexed column; sz= is the average row size in bytes. '1 1
        // sz=0' thus claims one row, one row per value, 0 bytes.
        c.exec(QStringLiteral("insert into sqlite_stat1(tbl,idx,stat) values(?1,'hostile_idx','1 1 sz=0')"), {table});
        // A null idx makes the row speak for the table itself, so a plan that uses no index meets
        // the zero size too.
        c.exec(QStringLiteral("insert into sqlite_stat1(tbl,idx,stat) values(?1,null,'1 sz=0')"), {table});
        break;
    }
    case Harm::RecursiveView: {
        QStringList cols;
        // The columns must be read before the table is dropped. Each becomes an alias of the
        // counter n, so columns ID and NAME give: n as "ID",n as "NAME" (quoting as db::ident does
        // it). A query by column name still resolves and goes on to run the view.
        for (const QString& col : c.columns(table))
            cols << QStringLiteral("n as ") + db::ident(col);
        // Tables and views share one set of names in SQLite, so the table must go before the view
        // can take its name.
        c.exec(QStringLiteral("drop table %1").arg(db::ident(table)));
        // The recursive part has no limit or end condition: it yields 1, 2, 3 and so on without
        // end. Creating the view costs nothing, as its body runs only when queried. The
        // two-argument arg() fills both places in one pass, so a percent sign in a name is not
        // taken for a place marker.
        c.exec(QStringLiteral("create view %1 as with recursive c(n) as (select 1 union all select n+1 from c) select %2 from c")
                   .arg(db::ident(table), cols.join(QLatin1Char(','))));
        break;
    }
    }
}

// One reader of one kind of file: where its file lies, how a sound one is made, and the read,
// which gives the text of its refusal (returned or shown), empty when it took the file.
struct Reader {
    const char* kind;
    // The table that harm() spoils; it must be one that this reader really queries, or the hostile
    // file would be accepted.
    QString table;
    // Passed to harm() to open the file; empty for a file without encryption.
    QByteArray key;
    std::function<QString()> make;  // makes a sound file, gives its path
    // Several readers ignore the path, because the code they call finds its file by a fixed place
    // or a bare name. For these, make must put the file exactly there.
    std::function<QString(const QString& path)> read;
};

// Brings both ways of refusing to one form. A returned error wins; otherwise the messages shown so
// far are joined by line breaks. Old messages would count as a refusal, so the caller clears them
// before the read.
QString shownOr(const QString& error)
{
    if (!error.isEmpty())
        return error;
    return messages().shown.empty() ? QString() : messages().texts().join(QLatin1Char('\n'));
}

}  // namespace

// Spoiling a file is only allowed after own() has replaced the link to the shared test data.
// shipped() does this itself; code that builds a new file in the data folder calls own() for its
// path first.
class HostileFilesTest : public AppTest {
protected:
    // Replaces the linked data subfolder (or file) by a private copy, so that it may be spoilt.
    QString own(const QString& relative)
    {
        // Only the first part of the path is made private: "定额/损坏.mdb" gives the folder 定额, while
        // "建设单管理费费率" has no slash and gives the file itself.
        const QString top = relative.section(QLatin1Char('/'), 0, 0);
        const QString dst = programDir() + QStringLiteral("/sysdata/") + top;
        // The copying happens once per link. Later calls find a real folder or file and leave it
        // alone, with whatever the test has put there.
        if (QFileInfo(dst).isSymLink()) {
            // This removes the link, not the data it points to.
            QFile::remove(dst);
            const QFileInfo src((testDataFolder() + QStringLiteral("/")) + top);
            if (src.isDir()) {
                QDir().mkpath(dst);
                // Only files directly in the folder are copied; subfolders are left out.
                for (const QFileInfo& f : QDir(src.filePath()).entryInfoList(QDir::Files))
                    QFile::copy(f.filePath(), dst + QLatin1Char('/') + f.fileName());
            } else {
                QFile::copy(src.filePath(), dst);
            }
            // QFile::copy carries over the permissions of the source, so a read-only original
            // would give a copy that harm() could not open for writing.
            for (const QFileInfo& f : QDir(dst).entryInfoList(QDir::Files))
                QFile(f.filePath()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QFile(dst).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        // The path is returned whether or not a file lies there, so callers may use it for a file
        // they are about to create.
        return programDir() + QStringLiteral("/sysdata/") + relative;
    }
    // A fresh copy of a shipped file at its place in the private data folder.
    QString shipped(const QString& relative)
    {
        // own() must come before the removal below. Through a folder still linked, the removal
        // would delete the shared original.
        const QString path = own(relative);
        // QFile::copy does not overwrite, so the earlier copy, perhaps a spoilt one, has to go
        // first.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(sysdataSource(relative), path)) << relative.toStdString();
        QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path;
    }
    QString project(const QString& name)
    {
        const QString path = projectPath(name);
        // Callers reuse the same names, so a project left by an earlier call is removed first.
        QFile::remove(path);
        QString err;
        // Creation itself reads the shipped libraries, which is what the seeding readers rely on.
        // A hostile library still in place would therefore make this fail for readers that only
        // want a sound project.
        EXPECT_TRUE(TProjectFiles::CreateProject(path, QStringLiteral("G"), name, QStringLiteral("2003清单范本"),
                                                 QStringLiteral("318"), kBudget, &err))
            << err.toStdString();
        return path;
    }
    static db::Connection projectCopy(const QString& path)
    {
        // The project is loaded into a memory database, so a reader can be given a full project to
        // work on apart from the file. A failed load is recorded but does not stop the caller.
        db::Connection mem = db::Connection::memory();
        QString err;
        EXPECT_TRUE(WorkingCopy::loadProject(mem, path, &err)) << err.toStdString();
        return mem;
    }
    QString createProjectError()
    {
        QString err;
        const QString path = projectPath(QStringLiteral("新建"));
        // Success removes the new file, so that the next call can create it again, and still
        // counts as a refusal if a message was shown. Failure returns the error text; were that
        // empty, the test would take it as acceptance and fail.
        if (TProjectFiles::CreateProject(path, QStringLiteral("G"), QStringLiteral("新建"), QStringLiteral("2003清单范本"),
                                         QStringLiteral("318"), kBudget, &err)) {
            QFile::remove(path);
            return shownOr({});
        }
        return err;
    }

    std::vector<Reader> readers();
};

// The functions capture this, so the list must not outlive the fixture; the local paths are
// captured by value because they end with this call. Several entries share one file, such as the
// three for the GFL library, so each must find it sound.
std::vector<Reader> HostileFilesTest::readers()
{
    // harm() needs the quota key as bytes, while loadDetomem is given the same constant in its own
    // form.
    const QByteArray quotaKey = UConst::DePsw1.toUtf8();
    const QString gfl = QStringLiteral("费率/部颁费率文件(2007).GFL");
    const QString ccylf = QStringLiteral("车船养路费/部颁养路费车船税(2007).CCYLF");
    const QString qd = QStringLiteral("清单范本/清单范本(2003).qd");
    const QString ngr = QStringLiteral("报表/概预算表格.NGR");
    const QString mdb = QStringLiteral("定额/") + kBudget;
    const QString ygz = QStringLiteral("费率/营改增费率调整.db");
    return {
        {"project", QStringLiteral("项目清单表"), {}, [this] { return project(QStringLiteral("工程")); },
         [](const QString& p) {
             // The check and the load are tried in turn, as either may be the one to refuse. The
             // load runs only if the check found nothing.
             const QString why = WorkingCopy::checkProjectFile(p);
             if (!why.isEmpty())
                 return why;
             db::Connection mem = db::Connection::memory();
             QString err;
             WorkingCopy::loadProject(mem, p, &err);
             return err;
         }},
        {"GFL library window", QStringLiteral("费率主表"), {}, [=, this] { return shipped(gfl); },
         [](const QString& p) {
             // This reader refuses by throwing. Only db::Error counts as a refusal; another
             // exception would escape and fail the test.
             try {
                 TFeeLibrary::Open(p);
                 return QString();
             } catch (const db::Error& e) {
                 return e.message();
             }
         }},
        {"GFL project window", QStringLiteral("费率主表"), {}, [=, this] { return shipped(gfl); },
         [](const QString&) {
             db::Connection c;
             // The library is named without folder or extension, so the spoilt copy has to lie in
             // its usual place to be the one opened.
             TMainfeilv::Connectfielv(c, QStringLiteral("部颁费率文件(2007)"));
             return shownOr({});
         }},
        {"GFL seeding", QStringLiteral("费率主表"), {}, [=, this] { return shipped(gfl); },
         [this](const QString&) { return createProjectError(); }},
        {"CCYLF window", QStringLiteral("养路费车船税"), {}, [=, this] { return shipped(ccylf); },
         [](const QString& p) {
             try {
                 TRoadFee::Open(p);
                 return QString();
             } catch (const db::Error& e) {
                 return e.message();
             }
         }},
        {"CCYLF", QStringLiteral("养路费车船税"), {}, [=, this] { return shipped(ccylf); },
         [this](const QString& p) {
             // The project is created while the hostile file is already in place, so this entry
             // also needs creation to succeed without that file.
             db::Connection mem = projectCopy(project(QStringLiteral("养路费")));
             TRoadFee::SetYLFCCS(mem, QStringLiteral("1"), p);
             return shownOr({});
         }},
        {"gqf", QStringLiteral("费率主表"), {},
         [this] {
             // No sample of this kind is copied: the sound file is exported from one new project,
             // and the read imports it into another.
             db::Connection mem = projectCopy(project(QStringLiteral("费率")));
             const QString path = programDir() + QStringLiteral("/费率.gqf");
             QFile::remove(path);
             EXPECT_TRUE(TMainfeilv::Exportqufei(mem, path));
             return path;
         },
         [this](const QString& p) {
             db::Connection mem = projectCopy(project(QStringLiteral("导入")));
             TMainfeilv::Importqufei(mem, p);
             return shownOr({});
         }},
        {"qd", QStringLiteral("清单表"), {}, [=, this] { return shipped(qd); },
         [](const QString&) {
             db::Connection c;
             TMainItem::OpenQdFB(c, QStringLiteral("清单范本(2003)"));
             return shownOr({});
         }},
        {"qd seeding", QStringLiteral("清单表"), {}, [=, this] { return shipped(qd); },
         [this](const QString&) { return createProjectError(); }},
        {"NGR", QStringLiteral("REPORT_DIR"), {}, [=, this] { return shipped(ngr); },
         [](const QString&) {
             db::Connection c;
             Treport::OPenSysCon(c);
             return shownOr({});
         }},
        {"Nreport", QStringLiteral("REPORT_FILE"), {},
         [this] {
             // This package is the shipped NGR file under another name. The entry spoils
             // REPORT_FILE, where the NGR entry spoils REPORT_DIR.
             const QString path = programDir() + QStringLiteral("/包.Nreport");
             QFile::remove(path);
             QFile::copy(sysdataSource(QStringLiteral("报表/概预算表格.NGR")), path);
             QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
             return path;
         },
         [](const QString& p) {
             db::Connection mem = db::Connection::memory();
             QString err;
             // The flag tells the two package formats apart: false here, true for the glreport
             // entry below.
             TReportPackage::Load(mem, p, false, &err);
             return err;
         }},
        {"glreport", QStringLiteral("R_FILE"), {},
         [this] {
             const QString path = programDir() + QStringLiteral("/包.glreport");
             QFile::remove(path);
             db::Connection c = db::Connection::open(path, db::OpenMode::Create);
             // The smallest package built by hand: one directory row marked as a report, and one
             // R_FILE row with the same ID, 1, holding a single zero byte.
             c.exec(QStringLiteral("create table R_DIR(ID integer primary key, REPORT_NAME text, ORDER_ID integer, "
                                   "LEVE integer, PARENT_ID integer, ISREPORT text);"
                                   "create table R_FILE(ID integer primary key, A4 blob);"
                                   "insert into R_DIR values(1,'表一',1,1,-1,'Y'); insert into R_FILE values(1,x'00');"));
             return path;
         },
         [](const QString& p) {
             db::Connection mem = db::Connection::memory();
             QString err;
             TReportPackage::Load(mem, p, true, &err);
             return err;
         }},
        {"keyed mdb", QStringLiteral("人材机表"), quotaKey, [=, this] { return shipped(mdb); },
         [](const QString& p) {
             // A refusal by Open returns at once, so loadDetomem is reached only when Open accepts
             // the file. The next entry therefore calls loadDetomem alone, to test its own
             // refusal.
             try {
                 TQuotaLibrary::Open(p);
             } catch (const db::Error& e) {
                 return e.message();
             }
             db::Connection mem = db::Connection::memory();
             QString err;
             TPublicVar::loadDetomem(mem, p, UConst::DePsw1, &err);
             return err;
         }},
        {"keyed mdb copy", QStringLiteral("人材机表"), quotaKey, [=, this] { return shipped(mdb); },
         [](const QString& p) {
             db::Connection mem = db::Connection::memory();
             QString err;
             TPublicVar::loadDetomem(mem, p, UConst::DePsw1, &err);
             return err;
         }},
        {"keyed mdb seeding", QStringLiteral("人材机表"), quotaKey, [=, this] { return shipped(mdb); },
         [this](const QString&) { return createProjectError(); }},
        {"key pass", QStringLiteral("定额"), {},
         [this] {
             const QString path = own(QStringLiteral("定额/plain.mdb"));
             // The file is built anew each time without a key, since the pass under test may have
             // keyed the one before, and harm() opens this entry's file with an empty key.
             QFile::remove(path);
             db::Connection c = db::Connection::open(path, db::OpenMode::Create);
             c.exec(QStringLiteral("create table de_ce(de_no integer); insert into de_ce values(318);"
                                   "create table 定额(id integer primary key, 编号 text); insert into 定额 values(1,'1-1');"));
             return path;
         },
         [](const QString& p) {
             QString err;
             Tmodifydepsw::EditPsw(p, &err);
             return err;
         }},
        {"建设单管理费费率", QStringLiteral("费率值"), {},
         [this] { return shipped(QStringLiteral("建设单管理费费率")); },
         [this](const QString& p) {
             db::Connection mem = projectCopy(project(QStringLiteral("建管费")));
             JianguanFile::Attach(mem, p);
             return shownOr({});
         }},
        {"清单配色.db", QStringLiteral("清单配色"), {}, [this] { return shipped(QStringLiteral("其他/清单配色.db")); },
         [](const QString&) {
             TPublicVar::LoadSyscolor();
             return shownOr({});
         }},
        {"清单配色.db settings window", QStringLiteral("清单配色"), {},
         [this] { return shipped(QStringLiteral("其他/清单配色.db")); },
         [](const QString&) {
             TSysSetData::Load();
             return shownOr({});
         }},
        {"客服QQ.db", QStringLiteral("联系QQ"), {}, [this] { return shipped(QStringLiteral("其他/客服QQ.db")); },
         [](const QString& p) {
             try {
                 // Open takes no path and finds the file itself; p serves only to word the
                 // refusal.
                 TQQData::Open();
                 return QString();
             } catch (const db::Error& e) {
                 return db::refusalText(e, p);
             }
         }},
        {"最近文件New.db", QStringLiteral("最近文件New"), {},
         [this] {
             const QString path = own(QStringLiteral("其他/最近文件New.db"));
             // With the old file gone, the program's own SetRecentFile writes the new one, so the
             // sound file has the form the program gives it.
             QFile::remove(path);
             TRecentFiles::SetRecentFile(programDir() + QStringLiteral("/工程文件/a.NGL"));
             return path;
         },
         [](const QString&) {
             TRecentFiles::RecentPaths(false);
             return shownOr({});
         }},
        {"营改增费率调整.db", QStringLiteral("营改增费率调整"), {}, [=, this] { return shipped(ygz); },
         [this](const QString&) {
             db::Connection mem = projectCopy(project(QStringLiteral("营改增")));
             // Only messages from the call below may count, not those from creating and loading
             // the project.
             messages().clear();
             TMainfeilv::SetYinggaizeng(mem);
             return shownOr({});
         }},
        {"营改增费率调整.db at start-up", QStringLiteral("营改增费率调整"), {}, [=, this] { return shipped(ygz); },
         [this](const QString&) {
             // The setting is switched on for this call alone. The global flag and the ini file
             // would both outlast the reader and affect later ones, so they are put back before
             // returning.
             writeTextFile(programDir() + QStringLiteral("/ygz.ini"), QStringLiteral("[ygz]\nygz=Y\n"));
             TStartup::LoadYgzFactors();
             isyinggaizeng = false;
             QFile::remove(programDir() + QStringLiteral("/ygz.ini"));
             return shownOr({});
         }},
        {"报表默认设置.db", QStringLiteral("报表设置"), {}, [this] { return shipped(QStringLiteral("其他/报表默认设置.db")); },
         [this](const QString&) {
             db::Connection mem = projectCopy(project(QStringLiteral("报表设置")));
             messages().clear();
             TCreateProDataBase::morenreportSet(mem, QStringLiteral("1"));
             return shownOr({});
         }},
    };
}

TEST_F(HostileFilesTest, EveryReaderRefusesEachHostileFileInBoundedTime)
{
    for (Reader& r : readers()) {
        SCOPED_TRACE(r.kind);
        // The sound file is taken: the cases below fail for what was done to it.
        messages().clear();
        // Unlike the EXPECT checks, the ASSERT below ends the whole test, leaving the remaining
        // readers untried.
        const QString sound = r.make();
        ASSERT_TRUE(QFileInfo(sound).isFile());
        messages().clear();
        const QString took = r.read(sound);
        EXPECT_TRUE(took.isEmpty()) << took.toStdString();

        for (Harm how : {Harm::SelfCreatingTable, Harm::ZeroRowSize, Harm::RecursiveView}) {
            SCOPED_TRACE(harmName(how));
            messages().clear();
            // Each harm starts from a new sound file, so harms never pile up and a refusal belongs
            // to one of them.
            const QString path = r.make();
            harm(path, r.key, r.table, how);
            // Taken after the harm, so the comparison at the end shows what the reader changed,
            // not what harm() did.
            const QByteArray before = fileHash(path);
            messages().clear();
            QElapsedTimer clock;
            clock.start();
            QString refusal;
            {
                // A reader that hangs ends the run with its name.
                Watchdog watch(std::string("reader ") + r.kind + " on " + harmName(how), 60 * kTimeScale);
                // The inner block ends the watch as soon as the read returns, so the checks and
                // the next make are not timed by it.
                refusal = r.read(path);
            }
            // elapsed() is in milliseconds, so the limit is 20 seconds at a scale of 1. This
            // catches a reader that is slow but returns; the watchdog covers one that does not.
            EXPECT_LT(clock.elapsed(), 20000 * kTimeScale);
            EXPECT_FALSE(refusal.isEmpty());
            // One plain message: no statement text.
            EXPECT_LE(messages().shown.size(), 1u) << messages().texts().join('\n').toStdString();
            // The trailing space limits the search to the word as a statement would use it, in
            // upper or lower case.
            EXPECT_FALSE(refusal.contains(QStringLiteral("select "), Qt::CaseInsensitive)) << refusal.toStdString();
            EXPECT_EQ(fileHash(path), before);
        }
        // The next readers find sound files where this one's lay.
        r.make();
    }
}

// A project another program holds locked is reported as in use, not as something else.
TEST_F(HostileFilesTest, ALockedProjectIsReportedInUse)
{
    const QString path = project(QStringLiteral("锁定"));
    const QByteArray before = fileHash(path);
    db::Connection other = db::Connection::open(path, db::OpenMode::ReadWrite);
    // A plain begin takes no lock until its first statement; exclusive takes it at once, so the
    // check below meets a locked file.
    other.exec(QStringLiteral("begin exclusive"));
    const QString why = WorkingCopy::checkProjectFile(path);
    EXPECT_TRUE(why.contains(QStringLiteral("正被其他程序使用")) && why.contains(path)) << why.toStdString();
    EXPECT_FALSE(why.contains(QStringLiteral("不是工程文件")));
    other.exec(QStringLiteral("rollback"));
    other.close();
    EXPECT_EQ(fileHash(path), before);
    // The same unchanged file passes once the lock is gone, which shows that the lock alone caused
    // the refusal.
    EXPECT_TRUE(WorkingCopy::checkProjectFile(path).isEmpty());
}

// A project whose bill tree has no link column is refused with one plain message before any
// query of the tree can fail.
TEST_F(HostileFilesTest, AProjectWithoutTheTreeLinkIsRefusedPlainly)
{
    const QString path = project(QStringLiteral("无父项"));
    {
        // The inner block closes the connection before the hash is taken and the file is checked.
        db::Connection c = db::Connection::open(path);
        c.exec(QStringLiteral("alter table 项目清单表 drop column PARENT_ID"));
    }
    const QByteArray before = fileHash(path);
    const QString why = WorkingCopy::checkProjectFile(path);
    EXPECT_TRUE(why.contains(QStringLiteral("项目清单表")) && why.contains(QStringLiteral("PARENT_ID")) &&
                why.contains(path))
        << why.toStdString();
    EXPECT_FALSE(why.contains(QStringLiteral("select"), Qt::CaseInsensitive));
    EXPECT_EQ(fileHash(path), before);
}

// Libraries the start-up key pass could not key are named once the splash has gone.
TEST_F(HostileFilesTest, TheKeyPassNamesTheLibrariesItCouldNotKey)
{
    // own() also brings in copies of the shipped libraries of this folder, so the pass below runs
    // with sound ones beside the bad one.
    const QString bad = own(QStringLiteral("定额/损坏.mdb"));
    {
        db::Connection c = db::Connection::open(bad, db::OpenMode::Create);
        c.exec(QStringLiteral("create table de_ce(de_no integer)"));
        c.exec(QStringLiteral("insert into de_ce values(1)"));
    }
    harm(bad, {}, QStringLiteral("de_ce"), Harm::SelfCreatingTable);
    const QByteArray before = fileHash(bad);
    // The pass is given no path and finds the libraries itself. Exactly one failure means that it
    // reported the bad file and none of the others.
    const QStringList failures = Tmodifydepsw::modifyPswAll();
    ASSERT_EQ(failures.size(), 1);
    // With no failures the message is empty.
    EXPECT_TRUE(TStartup::KeyPassMessage({}).isEmpty());
    messages().clear();
    TStartup::ShowKeyPassFailures(failures);
    // An ASSERT, because the next line takes the first text and an empty list has none.
    ASSERT_EQ(messages().shown.size(), 1u);
    EXPECT_TRUE(messages().texts().first().contains(QStringLiteral("损坏.mdb"))) << messages().texts().first().toStdString();
    EXPECT_EQ(fileHash(bad), before);
}
