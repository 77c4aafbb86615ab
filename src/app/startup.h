#pragma once
// Start-up logic of the program that needs no window: the single-instance lock, the VAT-reform
// factors, the texts of the status bar and the about box, the documents folder, the updater.

#include <QLockFile>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <memory>

class QCoreApplication;
class QTranslator;

// One running copy of the program per user: a lock file named after the mutex text in the
// user's runtime folder (only the user can write there), so another user's running copy or
// stale lock never stops this user's start. The lock of a copy that died is taken over (the lock
// records the owner's process).
class TSingleInstance {
public:
    static const QString MutexText;  // "Tarvo公路造价软件2015612"
    explicit TSingleInstance(const QString& dir = {});  // empty: DefaultLockPath()
    // The user's runtime folder; where the system has none, the temporary folder, with the
    // user's name in the lock's name.
    static QString DefaultLockPath();
    bool tryLock();    // false when another running copy holds the lock
    QString lockPath() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

struct TAboutTexts {
    QString title;    // product line
    QString company;
    QString phone;    // empty: the built-in line stays
    QString homepage; // empty: the built-in line stays
};

class TStartup {
public:
    static QString ApplicationTitle();  // by the brand switch
    // Names the quota libraries the start-up key pass could not key (nothing when none), so that
    // a library that cannot be opened later is not a mystery.
    static QString KeyPassMessage(const QStringList& failures);
    static void ShowKeyPassFailures(const QStringList& failures);
    // Qt's own Chinese texts (standard buttons, file dialogs) from the system's Qt translations;
    // the translator is owned by app. nullptr when the translation file is not installed.
    static QTranslator* InstallQtTranslations(QCoreApplication* app);

    // isyinggaizeng from ygz.ini, then the 26 factor strings from
    // sysdata/费率/营改增费率调整.db (all "1" unless the mode is on and the file exists).
    static void LoadYgzFactors();
    // Removes what saves cut off by a kill or a crash left in the program's known folders (the
    // user folder, 工程文件, the data folder and the folders right under them): only the writers'
    // own temporary files (TAtomicFile::RemoveStaleTemps). Returns how many went.
    static int RemoveLeftovers();

    // Panels 0..2 of the status bar: company, "电话:" + phone, "网址:" + address.
    static QStringList StatusTexts();
    static const QString DefaultCompany;
    static const QString DefaultPhone;
    static const QString DefaultWeb;

    // About box values from tarvo.ini section SoftInfo.
    static TAboutTexts AboutTexts();
    // Drops the first ":", the first "：" and the first ";" of a value.
    static QString CleanInfoValue(const QString& value);

    // File names in the folder 说明/ beside the executable, sorted without regard to case.
    static QStringList DocumentFiles();
    static QString DocumentPath(const QString& name);

    // The updater program beside the executable.
    static QString UpdaterPath();
    static const QString UpdaterName;

    // Characters of the special-character palette: the file's characters (CR and LF skipped)
    // followed by "²³"; empty when the file is missing.
    static QStringList TezifuChars();
    static QString TezifuPath();
    // Position of the i-th palette button: 17 a row, 30 pixels apart, from (5, 5).
    static QPoint TezifuButtonPos(int i);
};
