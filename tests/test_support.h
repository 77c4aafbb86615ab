#pragma once
// Shared test set-up: every test runs with the scripted message sink installed and the
// program folder pointed at a fresh temporary folder (with sysdata/ linked in).

#include "message_box.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class TestEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

// The scripted sink of the running test; cleared before each test by TarvoTest.
ScriptedMessages& messages();

// Base fixture: fresh program folder per test, scripted messages cleared.
class TarvoTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString programDir() const;
    // Copies a file from the built data folder into the test's program folder.
    QString sysdataSource(const QString& relative) const;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Writes text (UTF-8) to a file, creating folders.
void writeTextFile(const QString& path, const QString& text);

// A file's bytes (empty when it cannot be read).
QByteArray fileBytes(const QString& path);

namespace db {
class Connection;
}
// Lets a test's connection write sqlite_master (PRAGMA writable_schema), as a forger of files
// would: the program's own connections refuse it.
void allowSchemaWrites(db::Connection& conn);

// The system's sqlcipher command-line tool (empty when not installed), and what it prints for a
// script run on the file at path (empty on failure).
QString systemSqlcipherTool();
QByteArray runSystemSqlcipher(const QString& path, const QByteArray& script);

// SHA-256 of a file's bytes (empty when it cannot be read): "the file is unchanged" checks.
QByteArray fileHash(const QString& path);
