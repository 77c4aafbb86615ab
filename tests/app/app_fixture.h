#pragma once
// Fixture of the application tests: a program folder whose sysdata/其他 and sysdata/单位.ini
// are private copies (the recent list, the contact list and the settings write there), the
// rest linked to the built data folder.

#include "test_support.h"

#include "db/database.h"

#include <QByteArray>
#include <QString>

class AppTest : public TarvoTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A project file with the 23 tables, a header row and a TOTAL bill row.
    static void makeProject(const QString& file, double total = 1234.56, const QString& name = QStringLiteral("桥'A"));
    QString projectPath(const QString& name) const;
    static QString scalarText(const QString& file, const QString& sql);
};
