/*
 * Finds the files, settings and texts the program needs as it starts, and keeps a second copy from
 * running for the same user. TSingleInstance fixes its lock path when constructed and takes the
 * lock only in tryLock; the object must live as long as the program, because destroying its
 * QLockFile releases the lock. The TStartup functions are static: most read an ini value or a file
 * and hand back texts, with a default or an empty result when nothing is stored. LoadYgzFactors
 * instead leaves its result in the shared isyinggaizeng, 工地转移 and 食品运输, so code that uses the
 * factors must run after it.
 */
#include "startup.h"
#include "atomic_file.h"

#include "app_paths.h"
#include "db/data_file.h"
#include "message_box.h"
#include "public_var.h"
#include "uconst.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <QStandardPaths>
#include <QStringDecoder>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// Part of the lock file's name: two builds with different texts would lock different files and
// could run side by side.
const QString TSingleInstance::MutexText = QStringLiteral("Tarvo公路造价软件2015612");

TSingleInstance::TSingleInstance(const QString& dir)
{
    m_path = dir.isEmpty() ? DefaultLockPath() : dir + QLatin1Char('/') + MutexText + QStringLiteral(".lock");
}

QString TSingleInstance::DefaultLockPath()
{
    // The runtime folder belongs to the user alone (Qt checks its owner and mode 0700).
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // mkpath also succeeds when the folder already exists, so the temporary folder is used only
    // when there is no runtime folder or it can't be made.
    if (!runtime.isEmpty() && QDir().mkpath(runtime))
        return runtime + QLatin1Char('/') + MutexText + QStringLiteral(".lock");
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
#ifdef Q_OS_UNIX
    // The numeric user id keeps the names of two users apart in the shared temporary folder even
    // when neither variable is set.
    user += QLatin1Char('-') + QString::number(::getuid());
#endif
    return QDir::tempPath() + QLatin1Char('/') + MutexText + QLatin1Char('-') + user + QStringLiteral(".lock");
}

bool TSingleInstance::tryLock()
{
    // A repeated call destroys the former QLockFile, which releases a lock it held, before trying
    // again.
    m_lock = std::make_unique<QLockFile>(m_path);
    // A running copy may hold the lock for days: never treat it as stale by age. A lock left
    // by a copy that died is still recognised by its process id and taken over.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    // Only a held lock is kept in m_lock; lockPath() still answers, since the path is stored
    // apart.
    m_lock.reset();
    return false;
}

const QString TStartup::DefaultCompany = QStringLiteral("Tarvo工程造价软件");
const QString TStartup::DefaultPhone = QStringLiteral("400-000-0000");
const QString TStartup::DefaultWeb = QStringLiteral("www.tarvo.example");
const QString TStartup::UpdaterName = QStringLiteral("TarvoUpdate");

QString TStartup::ApplicationTitle()
{
    return UConst::diqu == 1 ? QStringLiteral("Velkor公路造价软件") : QStringLiteral("Tarvo公路造价软件");
}

QString TStartup::KeyPassMessage(const QStringList& failures)
{
    // The empty text is what tells ShowKeyPassFailures to show no box.
    if (failures.isEmpty())
        return {};
    return QStringLiteral("以下定额库未能加密，暂时不能使用：\n") + failures.join(QLatin1Char('\n'));
}

void TStartup::ShowKeyPassFailures(const QStringList& failures)
{
    const QString text = KeyPassMessage(failures);
    if (!text.isEmpty())
        TMessageBox::ShowMessage(text);
}

QTranslator* TStartup::InstallQtTranslations(QCoreApplication* app)
{
    auto* t = new QTranslator(app);
    if (!t->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Deleted here, or the unused translator would stay with its parent app until exit.
        delete t;
        return nullptr;
    }
    QCoreApplication::installTranslator(t);
    return t;
}

void TStartup::LoadYgzFactors()
{
    QString v = TPublicVar::ReadygzIniFile(QStringLiteral("ygz"), QStringLiteral("ygz"));
    if (v.isEmpty())
        v = QStringLiteral("N");
    // Upper or lower case "y" turns the mode on; other texts, "yes" included, leave it off.
    isyinggaizeng = v.toUpper() == QStringLiteral("Y");

    // Set before the early returns below, so that each of them leaves neutral factors and a
    // repeated call keeps none from the last one. Index 0 is not used.
    for (int k = 1; k <= 13; ++k) {
        工地转移[k] = QStringLiteral("1");
        食品运输[k] = QStringLiteral("1");
    }
    const QString path = AppPaths::sysdata(QStringLiteral("费率/营改增费率调整.db"));
    if (!isyinggaizeng || !QFileInfo::exists(path))
        return;
    // Declared outside the try block because the rows are read after the connection has closed.
    db::DataSet q;
    try {
        db::Connection conn = db::openChecked(
            path, {{QStringLiteral("营改增费率调整"),
                    {QStringLiteral("费率编号"), QStringLiteral("工地转移"), QStringLiteral("食品运输")}}});
        q = conn.query(
            QStringLiteral("select 费率编号,工地转移,食品运输 from 营改增费率调整 WHERE 费率编号<=13 order by 费率编号 "));
    } catch (const db::Error& e) {
        // The mode stays on after a failed read, with all factors still "1".
        TMessageBox::ShowMessage(db::refusalText(e, path));
        return;
    }
    auto factor = [](const QString& s) {
        const QString t = s.trimmed();
        // A stored 0 or nothing means no adjustment; the stored text of a REAL 0 is "0".
        if (t.isEmpty() || db::toNumber(t) == 0.0)
            return QStringLiteral("1");
        // The trimmed text is kept rather than the number, so " 1.05 " is stored as "1.05" with
        // the digits as entered.
        return t;
    };
    for (q.first(); !q.eof(); q.next()) {
        bool ok = false;
        const int k = q.fieldText(QStringLiteral("费率编号")).toInt(&ok);
        // The query bounds the number only from above; a row numbered 0 or below would otherwise
        // write outside entries 1 to 13. Numbers without a row keep "1".
        if (!ok || k < 1 || k > 13)
            continue;
        工地转移[k] = factor(q.fieldText(QStringLiteral("工地转移")));
        食品运输[k] = factor(q.fieldText(QStringLiteral("食品运输")));
    }
}

int TStartup::RemoveLeftovers()
{
    QStringList folders;
    for (const QString& top : {AppPaths::programDir(), AppPaths::userDir(), AppPaths::userFile(QStringLiteral("工程文件")),
                               AppPaths::sysdata(), AppPaths::userFile(QStringLiteral("sysdata"))}) {
        // The program, user and data folders may be one and the same, and each is taken once.
        if (folders.contains(top) || !QFileInfo(top).isDir())
            continue;
        folders << top;
        if (top == AppPaths::programDir() || top == AppPaths::userDir())
            continue;  // their folders are listed on their own
        // Links are left out so that the clean-up does not follow them out of the known folders.
        for (const QFileInfo& sub : QDir(top).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
            folders << sub.absoluteFilePath();
    }
    // The check above compares only the top folders; a subfolder may repeat one already listed,
    // and would be scanned twice.
    folders.removeDuplicates();
    int removed = 0;
    for (const QString& f : folders)
        removed += TAtomicFile::RemoveStaleTemps(f);
    return removed;
}

QStringList TStartup::StatusTexts()
{
    auto read = [](const char* key, const QString& def) {
        const QString v = TPublicVar::ReadNuvexIniFile(QStringLiteral("info"), QString::fromUtf8(key));
        // A key stored empty counts as missing and takes the default; the caller puts the label in
        // front afterwards.
        return v.isEmpty() ? def : v;
    };
    return {read("公司", DefaultCompany), QStringLiteral("电话:") + read("电话", DefaultPhone),
            QStringLiteral("网址:") + read("网址", DefaultWeb)};
}

QString TStartup::CleanInfoValue(const QString& value)
{
    // Only the mark itself goes, the text around it stays: "a:b:c" becomes "ab:c", and "甲：乙;"
    // becomes "甲乙".
    QString s = value;
    for (const QString& mark : {QStringLiteral(":"), QStringLiteral("："), QStringLiteral(";")}) {
        const int i = s.indexOf(mark);
        if (i >= 0)
            s.remove(i, mark.size());
    }
    return s;
}

TAboutTexts TStartup::AboutTexts()
{
    auto read = [](const char* key) {
        return CleanInfoValue(TPublicVar::ReadNuvexIniFile(QStringLiteral("SoftInfo"), QString::fromUtf8(key)));
    };
    TAboutTexts t;
    t.title = UConst::diqu == 1 ? QStringLiteral("￥Velkor公路系列造价软件") : QStringLiteral("￥Tarvo公路系列造价软件");
    t.company = read("单位");
    if (t.company.isEmpty())
        t.company = DefaultCompany;
    t.homepage = read("网址");
    const QString fixed = read("座机");
    const QString mobile = read("手机");
    // Without this test the two joining spaces alone would make the phone non-empty and replace
    // the built-in line.
    if (!fixed.isEmpty() || !mobile.isEmpty())
        t.phone = fixed + QStringLiteral("  ") + mobile;
    return t;
}

QStringList TStartup::DocumentFiles()
{
    QDir dir(AppPaths::path(QStringLiteral("说明")));
    // QDir::Hidden also lists files hidden by an attribute, and these stay in the list; only names
    // with a leading dot are dropped below.
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    names.removeIf([](const QString& n) { return n.startsWith(QLatin1Char('.')); });
    return names;
}

QString TStartup::DocumentPath(const QString& name) { return AppPaths::path(QStringLiteral("说明/") + name); }

QString TStartup::UpdaterPath() { return AppPaths::path(UpdaterName); }

// The same file that TSysSetData::Save writes from the settings window, so both paths must change
// together.
QString TStartup::TezifuPath() { return AppPaths::userFile(QStringLiteral("sysdata/其他/特殊字符.txt")); }

QStringList TStartup::TezifuChars()
{
    QFile f(TezifuPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll()) + QStringLiteral("²³");
    QStringList out;
    // Split by code point, because a character beyond the 16-bit range takes two QChars and would
    // be cut in half. A file holding "㎡", a line break and "℃" gives "㎡", "℃", "²", "³".
    const QList<uint> cps = text.toUcs4();
    for (uint cp : cps) {
        if (cp == '\r' || cp == '\n' || cp == 0xFEFF)
            continue;
        const char32_t c = char32_t(cp);
        out << QString::fromUcs4(&c, 1);
    }
    return out;
}

// i counts from 0: button 16 ends the first row at (485, 5), and button 20 is column 3 of row 1,
// at (95, 35).
QPoint TStartup::TezifuButtonPos(int i) { return QPoint(5 + (i % 17) * 30, 5 + (i / 17) * 30); }
