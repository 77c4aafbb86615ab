// The database engine the program is built on: its versions, the formats of keyed files it
// reads and writes, and the settings every connection runs with.

#include "db/data_file.h"
#include "db/database.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>

namespace {

class EngineTest : public TarvoTest {
protected:
    QString file(const QString& name) const { return programDir() + QLatin1Char('/') + name; }
};

// A keyed file with one table of one row, written in the given format of the engine.
void writeKeyed(const QString& path, const QByteArray& key, int format)
{
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_key(h, key.constData(), int(key.size())), SQLITE_OK);
    const QByteArray sql = "PRAGMA cipher_compatibility = " + QByteArray::number(format) +
                           "; create table t(a text); insert into t values('桥''A');";
    ASSERT_EQ(sqlite3_exec(h, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
}

}  // namespace

TEST_F(EngineTest, ReportsACurrentSqliteAndSqlcipher)
{
    EXPECT_GE(db::sqliteVersionNumber(), 3051000);
    EXPECT_TRUE(db::cipherVersion().startsWith(QStringLiteral("4."))) << db::cipherVersion().toStdString();
    const QString v = db::engineVersion();
    EXPECT_TRUE(v.startsWith(QStringLiteral("SQLite 3.")) && v.contains(QStringLiteral("SQLCipher 4."))) << v.toStdString();
}

TEST_F(EngineTest, KeyedFilesOfEitherFormatOpenAndCopy)
{
    const QByteArray key = "Qm7#Lx2!Vr9$Tz4&";
    for (int format : {3, 4}) {
        SCOPED_TRACE(format);
        const QString path = file(QStringLiteral("keyed%1.mdb").arg(format));
        writeKeyed(path, key, format);
        const QByteArray before = fileHash(path);
        {
            db::Connection c = db::Connection::open(path, db::OpenMode::ReadOnly, key);
            EXPECT_EQ(db::cipherCompatibility(c), format);
            EXPECT_EQ(c.scalar(QStringLiteral("select a from t")).toString(), QStringLiteral("桥'A"));
        }
        // The copy into memory attaches the file in the format it was found in.
        db::Connection mem = db::Connection::memory();
        db::CopyOptions opt;
        opt.key = key;
        db::copyFileInto(mem, path, opt);
        EXPECT_EQ(mem.scalar(QStringLiteral("select a from t")).toString(), QStringLiteral("桥'A"));
        // Neither a wrong key nor none opens it.
        EXPECT_THROW(db::Connection::open(path, db::OpenMode::ReadOnly, "wrong"), db::Error);
        EXPECT_THROW(db::Connection::open(path, db::OpenMode::ReadOnly), db::Error);
        EXPECT_EQ(fileHash(path), before);
    }
    // A keyed file the program creates is in format 3.
    const QString made = file(QStringLiteral("made.mdb"));
    {
        db::Connection c = db::Connection::open(made, db::OpenMode::Create, key);
        c.exec(QStringLiteral("create table t(a)"));
    }
    db::Connection again = db::Connection::open(made, db::OpenMode::ReadOnly, key);
    EXPECT_EQ(db::cipherCompatibility(again), 3);
}

// Files from outside cannot rewrite their schema through SQL, and functions with side effects
// never run from a file's schema.
TEST_F(EngineTest, ConnectionsRunDefensively)
{
    const QString path = file(QStringLiteral("plain.db"));
    db::Connection c = db::Connection::open(path, db::OpenMode::Create);
    c.exec(QStringLiteral("create table t(a)"));
    c.exec(QStringLiteral("PRAGMA writable_schema=ON"));
    EXPECT_THROW(c.exec(QStringLiteral("update sqlite_master set sql='create table t(a,b)' where name='t'")), db::Error);
    EXPECT_EQ(c.scalar(QStringLiteral("PRAGMA trusted_schema")).toInt(), 0);
    db::Connection mem = db::Connection::memory();
    EXPECT_EQ(mem.scalar(QStringLiteral("PRAGMA trusted_schema")).toInt(), 0);
}

// The format the program writes is the one the engine family's older command-line tool reads.
TEST_F(EngineTest, KeyedFilesOpenInTheSystemSqlcipherToolWithTheKeyOnly)
{
    if (systemSqlcipherTool().isEmpty())
        GTEST_SKIP() << "no sqlcipher tool";
    const QString path = file(QStringLiteral("made.mdb"));
    const QByteArray key = "Qm7#Lx2!Vr9$Tz4&";
    {
        db::Connection c = db::Connection::open(path, db::OpenMode::Create, key);
        c.exec(QStringLiteral("create table t(a); insert into t values(42)"));
    }
    EXPECT_EQ(runSystemSqlcipher(path, "PRAGMA key='" + key + "';\nselect a from t;\n"), QByteArray("42"));
    EXPECT_EQ(runSystemSqlcipher(path, "select a from t;\n"), QByteArray());
}
