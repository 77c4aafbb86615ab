/*
 * Runs TFileSystemUtils on real files below programDir(), covering wildcard listing, copying, and
 * deletion of single files and whole trees. The tests build their trees with writeTextFile and
 * mkpath, then check return values, and the copy and delete tests also look at what is left on
 * disk. Steps inside a test build on each other, so their order matters.
 */
#include "file_system_utils.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A file that cannot be opened reads as "<missing>" rather than as empty text, so a failed
// comparison tells an absent file from an empty one.
QString readText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return QString::fromUtf8(f.readAll());
}

class FileSystemUtilsTest : public TarvoTest {
protected:
    QString p(const QString& rel) const { return programDir() + "/" + rel; }
};

}  // namespace

TEST_F(FileSystemUtilsTest, GetFilesMatchesAndSortsWithoutRegardToCase)
{
    for (const char* n : {"b.mdb", "A.MDB", "c.Mdb", "readme", "x.txt", ".hidden.mdb"})
        writeTextFile(p(QString("lib/") + n), "x");
    // A folder whose name fits the pattern: GetFiles must leave it out of both listings below,
    // while GetFolders must find it.
    QDir().mkpath(p("lib/folder.mdb"));

    EXPECT_EQ(TFileSystemUtils::GetFiles(p("lib/*.mdb")), (QStringList{".hidden.mdb", "A.MDB", "b.mdb", "c.Mdb"}));
    // "*.*" also has to match "readme", which has no dot; a plain glob would drop it.
    EXPECT_EQ(TFileSystemUtils::GetFiles(p("lib/*.*")),
              (QStringList{".hidden.mdb", "A.MDB", "b.mdb", "c.Mdb", "readme", "x.txt"}));
    EXPECT_EQ(TFileSystemUtils::GetFiles(p("lib\\*.txt")), QStringList{"x.txt"});
    EXPECT_TRUE(TFileSystemUtils::GetFiles(p("lib/*.qd")).isEmpty());
    EXPECT_TRUE(TFileSystemUtils::GetFiles(p("nosuch/*.*")).isEmpty());
    EXPECT_EQ(TFileSystemUtils::GetFolders(p("lib/*")), QStringList{"folder.mdb"});
}

TEST_F(FileSystemUtilsTest, CopyFileFailIfExistsAndOverwrite)
{
    writeTextFile(p("src.txt"), "new");
    writeTextFile(p("dst.txt"), "old");

    // With true as the last argument an existing target makes the copy fail and keeps its content;
    // false replaces it.
    EXPECT_FALSE(TFileSystemUtils::CopyFile(p("src.txt"), p("dst.txt"), true));
    EXPECT_EQ(readText(p("dst.txt")), "old");

    EXPECT_TRUE(TFileSystemUtils::CopyFile(p("src.txt"), p("dst.txt"), false));
    EXPECT_EQ(readText(p("dst.txt")), "new");

    EXPECT_TRUE(TFileSystemUtils::CopyFile(p("src.txt"), p("备份/副本.txt"), true) == false);  // no folder
    // The copy does not create the target's folder, so the same call succeeds once the folder
    // exists.
    QDir().mkpath(p("备份"));
    EXPECT_TRUE(TFileSystemUtils::CopyFile(p("src.txt"), p("备份/副本.txt"), true));
    EXPECT_EQ(readText(p("备份/副本.txt")), "new");

    // A missing source leaves the target as it was.
    EXPECT_FALSE(TFileSystemUtils::CopyFile(p("nosuch.txt"), p("dst.txt"), false));
    EXPECT_EQ(readText(p("dst.txt")), "new");
    // No temporary file is left behind.
    EXPECT_EQ(TFileSystemUtils::GetFiles(p("*.*")), (QStringList{"dst.txt", "src.txt"}));
}

TEST_F(FileSystemUtilsTest, DeleteFileAndDeleteFolder)
{
    writeTextFile(p("one.txt"), "x");
    EXPECT_TRUE(TFileSystemUtils::DeleteFile(p("one.txt")));
    EXPECT_FALSE(TFileSystemUtils::DeleteFile(p("one.txt")));

    EXPECT_FALSE(TFileSystemUtils::DeleteFolder(p("nosuch")));

    // A tree with a hidden file, a read-only file, nested folders and a link to a folder
    // outside it: the link goes, what it points to stays.
    writeTextFile(p("outside/keep.txt"), "keep");
    writeTextFile(p("tmpexp/a.xlsx"), "x");
    writeTextFile(p("tmpexp/.hidden"), "x");
    writeTextFile(p("tmpexp/sub/deeper/b.txt"), "x");
    QFile::setPermissions(p("tmpexp/sub/deeper/b.txt"), QFile::ReadOwner);
    QDir().mkpath(p("tmpexp/empty"));
    ASSERT_TRUE(QFile::link(p("outside"), p("tmpexp/link")));
    // DeleteFile refuses a folder, so "sub" is still there for DeleteFolder to remove.
    EXPECT_FALSE(TFileSystemUtils::DeleteFile(p("tmpexp/sub")));

    EXPECT_TRUE(TFileSystemUtils::DeleteFolder(p("tmpexp")));
    EXPECT_FALSE(QFileInfo::exists(p("tmpexp")));
    EXPECT_EQ(readText(p("outside/keep.txt")), "keep");
}
