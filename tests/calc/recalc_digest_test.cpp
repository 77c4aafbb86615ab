// The full recalculation of the generated large project, pinned to the last digit: a digest of
// every column of the tables the recalculation writes (bills, quota rows, resource lines,
// composition rows, the resource catalogue), read in key order with every number in its 17
// significant digits. Any change to the engine that moves one value anywhere changes the digest;
// a second recalculation of the priced project must leave every value where it is, and write no
// row at all.

#include "generated_recalc.h"
#include "large_project.h"
#include "public_var.h"
#include "test_support.h"
#include "working_copy.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace {

QByteArray digest(db::Connection& mem)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    const std::pair<const char*, const char*> tables[] = {
        {"项目清单表", "project_code,item_code"},
        {"清单定额表", "project_code,item_code,ID"},
        {"清单定额人材机", "project_code,item_code,ID,KEY_CODE,DE_NO,XIAO_CODE"},
        {"清单明细构成项", "project_code,item_code,ID"},
        {"人材机代码", "project_code,de_no,xiao_code,xiao_type"},
    };
    for (const auto& [table, key] : tables) {
        db::Statement st = mem.prepare(QStringLiteral("select * from %1 order by %2")
                                           .arg(QString::fromUtf8(table), QString::fromUtf8(key)));
        h.addData(QByteArray(table));
        while (st.step()) {
            QByteArray row;
            for (int c = 0; c < st.columnCount(); ++c) {
                const QVariant v = st.value(c);
                if (v.isNull())
                    row += "~";
                else if (v.typeId() == QMetaType::Double)
                    row += QByteArray::number(v.toDouble(), 'g', 17);
                else
                    row += v.toString().toUtf8();
                row += '|';
            }
            h.addData(row);
        }
    }
    return h.result().toHex();
}

class RecalcDigest : public TarvoTest {};

TEST_F(RecalcDigest, GeneratedProjectIsPricedToTheLastDigit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString why;
    const QString path = makeLargeProject(dir.filePath(QStringLiteral("large.db")), {}, &why);
    ASSERT_FALSE(path.isEmpty()) << why.toStdString();
    db::Connection mem = db::Connection::memory();
    ASSERT_TRUE(WorkingCopy::loadProject(mem, path, &why)) << why.toStdString();
    // As the window does once the opened project is shown: the room of the lines written ahead,
    // on a thread of its own, which the recalculation waits for.
    TcalcZJ::PrepareLineRoom(mem, QStringLiteral("1"));
    recalcGeneratedProject(mem);
    const QByteArray first = digest(mem);
    EXPECT_EQ(first.toStdString(), std::string("775a53150c139616f3f2b5d5c6ceed930b6457f3c94e600e7cf12764c7df5387"));
    const int before = sqlite3_total_changes(mem.handle());
    recalcGeneratedProject(mem);
    EXPECT_EQ(digest(mem), first) << "a second recalculation moved a value";
    EXPECT_EQ(sqlite3_total_changes(mem.handle()) - before, 0) << "a second recalculation wrote rows";

    // Saved and opened again: the first recalculation of the opened copy works through the whole
    // bill tree (nothing is kept from the last one), and writes no row either.
    const QString saved = dir.filePath(QStringLiteral("saved.db"));
    ASSERT_TRUE(TPublicVar::ProDatamemtofile(mem, saved, QStringLiteral("large"), &why)) << why.toStdString();
    db::Connection opened = db::Connection::memory();
    ASSERT_TRUE(WorkingCopy::loadProject(opened, saved, &why)) << why.toStdString();
    const int openedBefore = sqlite3_total_changes(opened.handle());
    recalcGeneratedProject(opened);
    EXPECT_EQ(sqlite3_total_changes(opened.handle()) - openedBefore, 0) << "the opened copy's recalculation wrote rows";
    EXPECT_EQ(digest(opened), first);

    // A project closed while the room of its lines is still being written: the room goes only
    // once the writing has ended.
    for (int round = 0; round < 3; ++round) {
        db::Connection closing = db::Connection::memory();
        ASSERT_TRUE(WorkingCopy::loadProject(closing, saved, &why)) << why.toStdString();
        TcalcZJ::PrepareLineRoom(closing, QStringLiteral("1"));
        closing.close();
    }
    TcalcZJ::PrepareLineRoom(opened, QStringLiteral("1"));
    TcalcZJ::ReleaseKeptLines();
}

}  // namespace
