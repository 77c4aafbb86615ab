#include "modifydepsw.h"

#include "app_paths.h"
#include "atomic_file.h"
#include "db/data_file.h"
#include "db/harden.h"
#include "error_out.h"
#include "file_system_utils.h"
#include "progress.h"
#include "uconst.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <sqlite3.h>


namespace {

// Table names with their row counts: what the keyed copy must hold as well.
QMap<QString, qint64> contentsOf(db::Connection& c)
{
    QMap<QString, qint64> out;
    const db::DataSet ds = c.query(QStringLiteral("select name from main.sqlite_master where type='table' order by name"));
    for (int r = 0; r < ds.rowCount(); ++r) {
        const QString name = ds.text(r, QStringLiteral("name"));
        out.insert(name, c.scalar(QStringLiteral("select count(*) from main.%1").arg(db::ident(name))).toLongLong());
    }
    return out;
}

// Builds the keyed copy of a plain database: the new file is keyed in the format 3 of the engine
// (which the engine family's older tools open with the key), and the plain file, attached
// read-only, is exported into it.
bool exportKeyed(const QString& plainPath, const QString& keyedPath, const QByteArray& key, QString* error)
{
    sqlite3* h = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(keyedPath).constData(), &h,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
    if (rc == SQLITE_OK) {
        db::harden(h);
        rc = sqlite3_key(h, key.constData(), int(key.size()));
    }
    char* err = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(h, "PRAGMA cipher_compatibility = 3", nullptr, nullptr, &err);
    if (rc == SQLITE_OK) {
        const QByteArray sql = (QStringLiteral("attach %1 as plain KEY ''; select sqlcipher_export('main', 'plain'); "
                                               "detach plain;")
                                    .arg(db::quoted(db::readOnlyUri(plainPath))))
                                   .toUtf8();
        rc = sqlite3_exec(h, sql.constData(), nullptr, nullptr, &err);
    }
    QString msg;
    if (rc != SQLITE_OK)
        msg = err ? QString::fromUtf8(err) : h ? QString::fromUtf8(sqlite3_errmsg(h)) : QStringLiteral("open failed");
    sqlite3_free(err);
    sqlite3_close(h);
    if (rc != SQLITE_OK)
        return fail(error, msg);
    return true;
}

}  // namespace

bool Tmodifydepsw::IsnotPsw(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(8);
    return head.size() == 8 && head.startsWith("SQLi");
}

bool Tmodifydepsw::EditPsw(const QString& filePath, QString* error)
{
    const QString what = QStringLiteral("无法为定额库 %1 加密：").arg(filePath);
    const QByteArray key = UConst::DePsw1.toUtf8();
    QMap<QString, qint64> before;
    try {
        db::Connection plain = db::openChecked(filePath, {});
        db::requireNoViews(plain, filePath);
        before = contentsOf(plain);
    } catch (const db::Error& e) {
        return fail(error, what + db::plainText(e));
    }

    // The keyed copy is made beside the library and put in its place in one rename, once it
    // holds what the library holds.
    const bool ok = TAtomicFile::Replace(
        filePath,
        [&](const QString& tmpPath, QString* why) {
            QString err;
            bool made = exportKeyed(filePath, tmpPath, key, &err);
            if (made) {
                try {
                    db::Connection keyed = db::Connection::open(tmpPath, db::OpenMode::ReadOnly, key);
                    if (contentsOf(keyed) != before) {
                        made = false;
                        err = QStringLiteral("加密后的副本与原库内容不一致");
                    }
                } catch (const db::Error& e) {
                    made = false;
                    err = db::plainText(e);
                }
            }
            if (made && IsnotPsw(tmpPath)) {
                made = false;
                err = QStringLiteral("此 SQLite 不支持加密");
            }
            if (!made)
                *why = what + err;
            return made;
        },
        error);
    return ok;
}

QStringList Tmodifydepsw::modifyPswAll()
{
    const QString dir = AppPaths::sysdata(QStringLiteral("定额"));
    const TFiles names = TFileSystemUtils::GetFiles(dir + QStringLiteral("/*.mdb"));
    QStringList failures;
    ProgressScope progress(QStringLiteral("正在初始化数据"), int(names.size()));
    for (const QString& name : names) {
        const QString path = dir + QLatin1Char('/') + name;
        if (IsnotPsw(path)) {
            QString err;
            if (!EditPsw(path, &err))
                failures << err;
        }
        Progress::step();
    }
    return failures;
}
