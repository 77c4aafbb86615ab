// The one writer of files: a failure at any point (a full disk, a refusal between the steps)
// leaves the target byte for byte as it was and nothing beside it; write-protected targets are
// refused; permissions and links of the replaced file are kept.

#include "app_paths.h"
#include "atomic_file.h"
#include "file_system_utils.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class AtomicFileTest : public TarvoTest {
protected:
    QString dir() const { return programDir() + QStringLiteral("/out"); }
    QString target() const { return dir() + QStringLiteral("/文件'A.txt"); }
    void SetUp() override
    {
        TarvoTest::SetUp();
        QDir().mkpath(dir());
        writeTextFile(target(), QStringLiteral("旧的内容"));
        old = fileBytes(target());
    }
    void TearDown() override
    {
        TAtomicFile::setStepHook({});
        TarvoTest::TearDown();
    }
    void expectOldAndAlone()
    {
        EXPECT_EQ(fileBytes(target()), old);
        EXPECT_EQ(folderEntries(dir()), QStringList{QFileInfo(target()).fileName()});
    }
    QByteArray old;
};

// The ways of writing, each given the new content.
struct Way {
    const char* name;
    std::function<bool(const QString& target, const QByteArray& bytes, QString* error)> write;
    std::function<void(const QByteArray& bytes)> prepare = {};  // before the disk is full
};

QString copySource() { return AppPaths::programDir() + QStringLiteral("/source.bin"); }

bool run(const Way& w, const QString& target, const QByteArray& bytes, QString* error, qint64 limit = 0)
{
    if (w.prepare)
        w.prepare(bytes);
    if (!limit)
        return w.write(target, bytes, error);
    FileSizeLimit full(limit);
    return w.write(target, bytes, error);
}

const std::vector<Way>& ways()
{
    static const std::vector<Way> all = {
        {"whole", [](const QString& t, const QByteArray& b, QString* e) { return TAtomicFile::WriteFile(t, b, e); }},
        {"stream",
         [](const QString& t, const QByteArray& b, QString* e) {
             TAtomicFile f(t);
             if (!f.begin(e))
                 return false;
             for (qsizetype i = 0; i < b.size(); i += 1000)
                 f.write(b.mid(i, 1000));
             return f.commit(e);
         }},
        {"builder",
         [](const QString& t, const QByteArray& b, QString* e) {
             return TAtomicFile::Replace(
                 t,
                 [&](const QString& tmp, QString* why) {
                     QFile f(tmp);
                     if (!f.open(QIODevice::WriteOnly) || f.write(b) != b.size() || !f.flush()) {
                         *why = f.errorString();
                         return false;
                     }
                     return true;
                 },
                 e);
         }},
        {"copy", [](const QString& t, const QByteArray&, QString* e) { return TAtomicFile::CopyFile(copySource(), t, e); },
         [](const QByteArray& b) {
             QFile f(copySource());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             ASSERT_EQ(f.write(b), b.size());
         }},
    };
    return all;
}

QByteArray bigContent() { return QByteArray(300000, 'x') + QByteArray("尾"); }

}  // namespace

TEST_F(AtomicFileTest, EveryWayReplacesTheTargetWhole)
{
    for (const Way& w : ways()) {
        SCOPED_TRACE(w.name);
        const QByteArray bytes = bigContent() + w.name;
        QString error;
        ASSERT_TRUE(run(w, target(), bytes, &error)) << error.toStdString();
        EXPECT_EQ(fileBytes(target()), bytes);
        EXPECT_EQ(folderEntries(dir()).size(), 1);
    }
}

TEST_F(AtomicFileTest, AFullDiskLeavesTheTargetAsItWasAndSaysSo)
{
    // Qt's QSaveFile reports success here and puts a truncated file in place.
    for (const Way& w : ways()) {
        SCOPED_TRACE(w.name);
        QString error;
        EXPECT_FALSE(run(w, target(), bigContent(), &error, 64 * 1024));
        EXPECT_TRUE(error.contains(QStringLiteral("磁盘空间不足")) || w.name == std::string("builder")) << error.toStdString();
        EXPECT_TRUE(error.contains(target()) || w.name == std::string("builder")) << error.toStdString();
        expectOldAndAlone();
    }
}

TEST_F(AtomicFileTest, AStopBetweenAnyTwoStepsLeavesTheOldFile)
{
    for (const Way& w : ways())
        for (const auto step : {TAtomicFile::Step::Created, TAtomicFile::Step::Written, TAtomicFile::Step::Synced}) {
            SCOPED_TRACE(std::string(w.name) + " step " + std::to_string(int(step)));
            TAtomicFile::setStepHook([&](TAtomicFile::Step s) { return s != step; });
            QString error;
            EXPECT_FALSE(run(w, target(), bigContent(), &error));
            EXPECT_FALSE(error.isEmpty());
            expectOldAndAlone();
        }
    // The steps come in this order and each is passed once.
    std::vector<TAtomicFile::Step> seen;
    TAtomicFile::setStepHook([&](TAtomicFile::Step s) {
        seen.push_back(s);
        return true;
    });
    ASSERT_TRUE(TAtomicFile::WriteFile(target(), "新", nullptr));
    EXPECT_EQ(seen, (std::vector<TAtomicFile::Step>{TAtomicFile::Step::Created, TAtomicFile::Step::Written,
                                                    TAtomicFile::Step::Synced}));
    EXPECT_EQ(fileBytes(target()), QByteArray("新"));
}

TEST_F(AtomicFileTest, AWriteProtectedTargetIsRefusedAndStaysWriteProtected)
{
    QFile::setPermissions(target(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    for (const Way& w : ways()) {
        SCOPED_TRACE(w.name);
        QString error;
        EXPECT_FALSE(run(w, target(), "新", &error));
        EXPECT_TRUE(error.contains(QStringLiteral("只读"))) << error.toStdString();
        expectOldAndAlone();
        EXPECT_EQ(QFile::permissions(target()) & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther),
                  QFile::Permissions());
    }
    // A folder is no file to write either.
    QString error;
    EXPECT_FALSE(TAtomicFile::WriteFile(dir(), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(AtomicFileTest, TheNewFileKeepsThePermissionsAndLinksOfTheOldOne)
{
    const auto modeOf = [](const QString& path) {
        return QFile::permissions(path) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                           QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                           QFile::ExeOther);
    };
    QFile::setPermissions(target(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    ASSERT_TRUE(TAtomicFile::WriteFile(target(), "新", nullptr));
    EXPECT_EQ(modeOf(target()), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    // A link stays a link; the file it names gets the content.
    const QString link = programDir() + QStringLiteral("/link.txt");
    ASSERT_TRUE(QFile::link(target(), link));
    ASSERT_TRUE(TAtomicFile::WriteFile(link, "经由链接", nullptr));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(fileBytes(target()), QByteArray("经由链接"));
}

TEST_F(AtomicFileTest, FolderCopiesThroughTheFileFunctionsAreAllOrNothingToo)
{
    const QString src = programDir() + QStringLiteral("/src.bin");
    writeTextFile(src, QString(bigContent()));
    bool ok = true;
    {
        FileSizeLimit full(64 * 1024);
        ok = TFileSystemUtils::CopyFile(src, target(), false);
    }
    EXPECT_FALSE(ok);
    expectOldAndAlone();
    EXPECT_TRUE(TFileSystemUtils::CopyFile(src, target(), false));
    EXPECT_EQ(fileBytes(target()), fileBytes(src));
}
