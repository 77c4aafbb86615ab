#pragma once
// Shared test set-up: every test runs with the scripted message sink installed and the
// program folder pointed at a fresh temporary folder, with sysdata/ linked to the test program's
// own copy of the built data folder.

#include "message_box.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>

class TestEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<QTemporaryDir> m_dir;  // the program folder of tests without one of their own
};

// The test program's own copy of the built data folder (every test's sysdata/ links to it).
QString testDataFolder();

// The scripted sink of the running test; cleared before each test by TarvoTest.
ScriptedMessages& messages();

// The seeds a random test runs: from the environment variable, "a-b" or one seed "a"; the given
// range when it is not set.
inline std::pair<int, int> seedRange(const char* variable, int first, int last)
{
    const QByteArray env = qgetenv(variable);
    if (env.isEmpty())
        return {first, last};
    const QList<QByteArray> parts = env.split('-');
    const int from = parts.value(0).toInt();
    return {from, parts.size() > 1 ? parts.value(1).toInt() : from};
}

// Base fixture: fresh program folder per test, scripted messages cleared.
class TarvoTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString programDir() const;
    // A file of the built data folder (to be copied or read, never written).
    QString sysdataSource(const QString& relative) const;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Limits the size of every file the process writes (RLIMIT_FSIZE), as a full disk does: a
// write past the limit fails (EFBIG, SIGXFSZ ignored meanwhile) instead of ending the process.
// Ends the test program, naming what ran, when the step it guards takes longer than `seconds`:
// a reader that hangs fails with its name instead of holding the suite until ctest's limit.
class Watchdog {
public:
    Watchdog(std::string what, int seconds);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    struct State;
    std::unique_ptr<State> m;
};

class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long m_soft = 0;
    void (*m_handler)(int) = nullptr;
};

// The names in a folder, hidden ones included: "nothing is left behind" checks.
QStringList folderEntries(const QString& dir);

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
