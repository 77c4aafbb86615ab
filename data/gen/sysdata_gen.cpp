// Builds the data folder from its text sources: "NAME.sql" becomes the SQLite database "NAME",
// every other file is copied. Each database is written to a temporary file first and renamed
// into place, so an interrupted build never leaves half a library behind.
//
// Sources that several databases share (the resource catalogue of the quota books) are kept
// once in "NAME.sqlinc" files: a line ".read NAME.sqlinc" of a source stands for that file's
// text (the name is taken relative to the including file). Include files are not copied.

#include "db/database.h"
#include "quota_key_hook.h"
#include "report_library_gen.h"
#include "uconst.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

static const QString kIncludeExt = QStringLiteral(".sqlinc");

// The text of a source with its ".read" lines replaced by the files they name.
static bool readSource(const QString& path, int depth, QString* out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return false;
    }
    if (depth > 8) {
        std::fprintf(stderr, "%s: includes nested too deeply\n", qPrintable(path));
        return false;
    }
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String(".read "))) {
            const QString name = t.mid(6).trimmed();
            if (!readSource(QFileInfo(path).absoluteDir().filePath(name), depth + 1, out))
                return false;
            continue;
        }
        out->append(line);
        out->append(QLatin1Char('\n'));
    }
    return true;
}

static bool buildDatabase(const QString& sqlPath, const QString& outPath, const QString& relative)
{
    QString sql;
    if (!readSource(sqlPath, 0, &sql))
        return false;
    const QString tmp = outPath + QStringLiteral(".tmp");
    QFile::remove(tmp);
    try {
        {
            db::Connection c = db::Connection::open(tmp, db::OpenMode::Create);
            db::Transaction t(c);
            c.exec(sql);
            t.commit();
        }
        if (!finishDatabase(tmp, relative))
            throw db::Error(QStringLiteral("post-processing failed"));
    } catch (const db::Error& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(sqlPath), qPrintable(e.message()));
        QFile::remove(tmp);
        return false;
    }
    QFile::remove(outPath);
    return QFile::rename(tmp, outPath);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: sysdata_gen SOURCE_DIR OUT_DIR\n");
        return 2;
    }
    const QString src = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    bool ok = true;
    QDirIterator it(src, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QString rel = QDir(src).relativeFilePath(path);
        const QString name = QFileInfo(path).fileName();
        if (name == QLatin1String(".keep") || name.endsWith(kIncludeExt))
            continue;
        // Report libraries: the description builds the database, its templates go into it.
        if (rel.contains(QLatin1String(".NGR.d/")))
            continue;
        if (rel.endsWith(QLatin1String(".NGR.json"))) {
            rel.chop(5);
            QDir().mkpath(QFileInfo(out + QLatin1Char('/') + rel).absolutePath());
            ok = buildReportLibrary(path, out + QLatin1Char('/') + rel) && ok;
            continue;
        }
        if (rel.endsWith(QLatin1String(".rmf")) && !checkTemplateFile(path))
            ok = false;
        QDir().mkpath(QFileInfo(out + QLatin1Char('/') + rel).absolutePath());
        if (rel.endsWith(QLatin1String(".sql"))) {
            rel.chop(4);
            ok = buildDatabase(path, out + QLatin1Char('/') + rel, rel) && ok;
        } else {
            const QString dst = out + QLatin1Char('/') + rel;
            QFile::remove(dst);
            ok = QFile::copy(path, dst) && ok;
        }
    }
    // The generated projects of the tests and benchmarks are priced from book 318 of the budget
    // library: a data folder without it is a broken build, not a reason for tests to skip.
    const QString budget = out + QStringLiteral("/定额/部颁公路工程预算定额(2007).mdb");
    try {
        db::Connection c = db::Connection::open(budget, db::OpenMode::ReadOnly, UConst::DePsw1.toUtf8());
        if (c.scalar(QStringLiteral("select count(*) from STA_D_ZJ where DE_NO=318")).toLongLong() == 0 ||
            c.scalar(QStringLiteral("select count(*) from STA_D_ITEM where DE_NO=318")).toLongLong() == 0)
            throw db::Error(QStringLiteral("no book 318"));
    } catch (const db::Error& e) {
        std::fprintf(stderr, "%s: book 318 missing (%s)\n", qPrintable(budget), qPrintable(e.message()));
        ok = false;
    }
    // Folders that the program expects even while empty.
    for (const char* d : {"定额", "费率", "清单范本", "报表", "其他", "车船养路费"})
        QDir().mkpath(out + QLatin1Char('/') + QString::fromUtf8(d));
    return ok ? 0 : 1;
}
