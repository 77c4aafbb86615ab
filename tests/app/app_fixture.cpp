/*
 * Builds the program folder each application test runs in, and offers helpers that create project
 * files and query them. SetUp lets the base fixture lay out the folder first, then replaces its
 * sysdata link with a real folder, where entries the tests write to are copied and the others are
 * linked to the built data. The file helpers open a connection of their own for each call and
 * close it on return, so a test can copy, remove or reopen the file straight afterwards.
 */
#include "app_fixture.h"

#include "create_pro_database.h"
#include "totals_state.h"
#include "uconst.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

void AppTest::SetUp()
{
    TarvoTest::SetUp();
    const QString sys = programDir() + QStringLiteral("/sysdata");
    // Removing a symbolic link leaves the folder it points to alone. If the link stayed,
    // everything created below would land in the shared built data.
    QFile::remove(sys);  // the link made by the base fixture
    QDir().mkpath(sys);
    const QDir built(testDataFolder());
    for (const QFileInfo& fi : built.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString dst = sys + QLatin1Char('/') + fi.fileName();
        if (fi.fileName() == QStringLiteral("其他")) {
            QDir().mkpath(dst);
            // Only the files directly inside are copied; subfolders are left out.
            for (const QFileInfo& f : QDir(fi.filePath()).entryInfoList(QDir::Files))
                QFile::copy(f.filePath(), dst + QLatin1Char('/') + f.fileName());
        } else if (fi.fileName() == QStringLiteral("单位.ini")) {
            QFile::copy(fi.filePath(), dst);
        } else {
            QFile::link(fi.filePath(), dst);
        }
    }
    // Covers a built data folder that has no such entry.
    QDir().mkpath(sys + QStringLiteral("/其他"));
    // QFile::copy carries the permissions over, so copies of read-only files would refuse the
    // tests' writes.
    for (QFileInfo f : QDir(sys + QStringLiteral("/其他")).entryInfoList(QDir::Files))
        QFile(f.filePath()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A global outlives the test that set it.
    isyinggaizeng = false;
}

void AppTest::TearDown() { TarvoTest::TearDown(); }

QString AppTest::projectPath(const QString& name) const
{
    return programDir() + QStringLiteral("/工程文件/") + name + QStringLiteral(".NGL");
}

void AppTest::makeProject(const QString& file, double total, const QString& name)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    db::Connection c = db::Connection::open(file, db::OpenMode::Create);
    TCreateProDataBase::CreateProDataBase(c);
    c.exec(QStringLiteral("insert into 工程基本信息(project_code,项目编号,项目名称,项目类型,费率文件,定额编号,定额名称) "
                          "values(1,'P-01',?,'2003清单范本','部颁费率文件(2007)',1,'部颁预算定额.mdb')"),
           {name});
    c.exec(QStringLiteral("insert into 费率参数设定值(project_code,ID,LEN_QD_数量,LEN_QD_综合单价,LEN_QD_金额,LEN_DE_工程量,"
                          "LEN_DE_建安单价,LEN_DE_各项费用,LEN_GLJ_消耗量,LEN_GLJ_预算价,LEN_FL) "
                          "values(1,1,3,2,0,3,2,0,4,2,3)"));
    c.exec(QStringLiteral("insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称,代号,合价) "
                          "values(1,1,-1,1,'00000001','','总计','TOTAL',?)"),
           {total});
    // Saved by the program with its totals current.
    TTotalsState::writeMark(c, QStringLiteral("main"), QStringLiteral("1"), true, total);
}

QString AppTest::scalarText(const QString& file, const QString& sql)
{
    db::Connection c = db::Connection::open(file, db::OpenMode::ReadOnly);
    return db::toText(c.scalar(sql));
}
