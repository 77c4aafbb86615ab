// tarvo.ini as the earlier platform wrote it (GBK), several keys in one write, and the user's
// files when the program folder cannot be written.

#include "app_paths.h"
#include "ini_file.h"
#include "public_var.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

namespace {

class SettingsFilesTest : public TarvoTest {
protected:
    void TearDown() override
    {
        AppPaths::setUserDir({});
        TarvoTest::TearDown();
    }
    static void writeBytes(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static QByteArray gbk(const QString& text)
    {
        QStringEncoder enc("GB18030");
        return enc.encode(text);
    }
};

}  // namespace

TEST_F(SettingsFilesTest, AnIniInTheEarlierCodePageIsReadAndWrittenBackInIt)
{
    // 公司 and 定额UP=否 as the earlier platform stored them, CR LF and all, with one line that
    // is not text in any code page.
    const QByteArray broken("\xFF\xFE\x80\x81 junk");
    const QByteArray file = gbk(QStringLiteral("[info]\r\n公司=某某造价咨询公司\r\n; 注释\r\n[sysset]\r\n定额UP=否\r\n")) +
                            broken + "\r\n" + gbk(QStringLiteral("baktime=10\r\n"));
    writeBytes(TPublicVar::TarvoIniPath(), file);
    EXPECT_EQ(TPublicVar::ReadNuvexIniFile("info", "公司"), QStringLiteral("某某造价咨询公司"));
    EXPECT_EQ(TPublicVar::ReadNuvexIniFile("sysset", "定额UP"), QStringLiteral("否"));
    EXPECT_EQ(TPublicVar::ReadNuvexIniFile("sysset", "baktime"), QStringLiteral("10"));

    ASSERT_TRUE(TPublicVar::WriteNuvexIniFile("sysset", "实时计算", "否"));
    const QByteArray saved = fileBytes(TPublicVar::TarvoIniPath());
    // Still the earlier code page, the undecodable line byte for byte, no mojibake.
    EXPECT_TRUE(saved.contains(gbk(QStringLiteral("公司=某某造价咨询公司"))));
    EXPECT_TRUE(saved.contains(gbk(QStringLiteral("实时计算=否"))));
    EXPECT_TRUE(saved.contains(broken + "\n"));
    EXPECT_TRUE(saved.contains(gbk(QStringLiteral("; 注释"))));
    EXPECT_EQ(TPublicVar::ReadNuvexIniFile("info", "公司"), QStringLiteral("某某造价咨询公司"));
    EXPECT_EQ(TPublicVar::ReadNuvexIniFile("sysset", "定额UP"), QStringLiteral("否"));

    // A UTF-8 file stays UTF-8 (with or without its byte-order mark).
    writeBytes(TPublicVar::TarvoIniPath(), QByteArray("\xEF\xBB\xBF") + QStringLiteral("[info]\n公司=甲\n").toUtf8());
    EXPECT_EQ(TPublicVar::ReadNuvexIniFile("info", "公司"), QStringLiteral("甲"));
    ASSERT_TRUE(TPublicVar::WriteNuvexIniFile("info", "电话", "乙"));
    EXPECT_EQ(fileBytes(TPublicVar::TarvoIniPath()), QStringLiteral("[info]\n公司=甲\n电话=乙\n").toUtf8());
}

TEST_F(SettingsFilesTest, SeveralKeysAreWrittenAtOnceOrNotAtAll)
{
    const QString ini = TPublicVar::TarvoIniPath();
    QString text = QStringLiteral("[sysset]\nbaktime=5\n实时计算=是\n[info]\n");
    for (int i = 0; i < 100; ++i)
        text += QStringLiteral("键%1=值%1\n").arg(i);
    writeTextFile(ini, text);
    const QByteArray before = fileBytes(ini);
    const QList<QPair<QString, QString>> keys = {{QStringLiteral("baktime"), QStringLiteral("30")},
                                                 {QStringLiteral("实时计算"), QStringLiteral("否")}};
    QString error;
    bool ok = true;
    {
        FileSizeLimit full(before.size() / 2);
        ok = TPublicVar::WriteNuvexIniFile(QStringLiteral("sysset"), keys, &error);
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.contains(ini)) << error.toStdString();
    EXPECT_EQ(fileBytes(ini), before);
    EXPECT_EQ(folderEntries(programDir()), (QStringList{QStringLiteral("sysdata"), QStringLiteral("tarvo.ini")}));

    ASSERT_TRUE(TPublicVar::WriteNuvexIniFile(QStringLiteral("sysset"), keys, &error));
    EXPECT_EQ(TPublicVar::ReadNuvexIniFile("sysset", "baktime"), QStringLiteral("30"));
    EXPECT_EQ(TPublicVar::ReadNuvexIniFile("sysset", "实时计算"), QStringLiteral("否"));
    EXPECT_EQ(TPublicVar::ReadNuvexIniFile("info", "键99"), QStringLiteral("值99"));
}

TEST_F(SettingsFilesTest, UserFilesLiveInTheUsersFolderWhenTheProgramFolderCannotBeWritten)
{
    // A program folder the user can write keeps everything beside the executable.
    EXPECT_EQ(AppPaths::userDir(), programDir());
    EXPECT_EQ(TPublicVar::TarvoIniPath(), programDir() + QStringLiteral("/tarvo.ini"));

    // A system-wide install: the program's copies seed the user's folder on first use, and
    // later changes stay there.
    writeTextFile(AppPaths::path(QStringLiteral("tarvo.ini")), QStringLiteral("[info]\n公司=安装时的公司\n"));
    const QByteArray shipped = fileBytes(AppPaths::path(QStringLiteral("tarvo.ini")));
    QTemporaryDir user;
    AppPaths::setUserDir(user.path());
    EXPECT_EQ(TPublicVar::TarvoIniPath(), user.path() + QStringLiteral("/tarvo.ini"));
    EXPECT_EQ(TPublicVar::ReadNuvexIniFile("info", "公司"), QStringLiteral("安装时的公司"));
    ASSERT_TRUE(TPublicVar::WriteNuvexIniFile("info", "公司", "用户的公司"));
    EXPECT_EQ(TPublicVar::ReadNuvexIniFile("info", "公司"), QStringLiteral("用户的公司"));
    EXPECT_EQ(fileBytes(AppPaths::path(QStringLiteral("tarvo.ini"))), shipped);

    // Files the program folder does not ship are simply made there.
    const QString recent = AppPaths::userFile(QStringLiteral("sysdata/其他/最近文件New.db"));
    EXPECT_EQ(recent, user.path() + QStringLiteral("/sysdata/其他/最近文件New.db"));
    EXPECT_FALSE(QFileInfo::exists(recent));
    EXPECT_EQ(AppPaths::userFile(QStringLiteral("备份\\a")), user.path() + QStringLiteral("/备份/a"));
}
