#pragma once
// A small generated project (80 bills four levels deep, 240 quotas, about 2,500 resource lines)
// in memory, priced by the project window's full recalculation, for tests that compare a
// restricted recalculation with the full one.

#include "large_project.h"
#include "project_window.h"
#include "public_var.h"
#include "test_support.h"

#include <QTemporaryDir>

class SmallGeneratedProject : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        LargeProjectSize size;
        size.bills = 80;
        size.levels = 4;
        size.quotas = 240;
        size.resourceLines = 2500;
        QString why;
        file = makeLargeProject(dir.filePath(QStringLiteral("p.NGL")), size, &why);
        ASSERT_FALSE(file.isEmpty()) << why.toStdString();
        ASSERT_TRUE(TPublicVar::loadtomem(m, file));
        full();
    }
    // The full recalculation of the project window.
    void full()
    {
        TFrmMainProject::CalcAll(m, 0, 0, QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("7"),
                                 QStringLiteral("9"), QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("2"),
                                 QStringLiteral("正算"), nullptr, true, QStringLiteral("2"));
    }

    QTemporaryDir dir;
    QString file;  // the project's file
    db::Connection m = db::Connection::memory();
};
