// The folder the file dialogs start in follows the user's last choice.
#include "file_dialog_folder.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(FileDialogFolder, StartsWhereTheLastFileWasChosen)
{
    TFileDialogFolder::Forget();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.filePath(QStringLiteral("程序"));
    const QString chosen = dir.filePath(QStringLiteral("清单 'A"));
    ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(chosen));

    // Nothing chosen yet: the dialogs start where they propose.
    EXPECT_EQ(TFileDialogFolder::StartIn(), QString());
    EXPECT_EQ(TFileDialogFolder::StartIn(home), home);
    EXPECT_EQ(TFileDialogFolder::StartIn(home + QStringLiteral("/a.xlsx")), home + QStringLiteral("/a.xlsx"));
    // Cancelled dialogs remember nothing.
    EXPECT_EQ(TFileDialogFolder::Remember(QString()), QString());
    EXPECT_EQ(TFileDialogFolder::StartIn(home), home);

    EXPECT_EQ(TFileDialogFolder::Remember(chosen + QStringLiteral("/导入.xls")), chosen + QStringLiteral("/导入.xls"));
    const std::vector<std::pair<QString, QString>> cases = {
        {QString(), chosen},
        {home, chosen},
        {home + QStringLiteral("/表01.xlsx"), chosen + QStringLiteral("/表01.xlsx")},
        {QStringLiteral("桥'A.NGL"), chosen + QStringLiteral("/桥'A.NGL")},
    };
    for (const auto& [proposal, start] : cases)
        EXPECT_EQ(TFileDialogFolder::StartIn(proposal), start) << proposal.toStdString();

    // A folder that has gone since is not offered.
    ASSERT_TRUE(QDir(chosen).removeRecursively());
    EXPECT_EQ(TFileDialogFolder::StartIn(home), home);
    TFileDialogFolder::Forget();
}
