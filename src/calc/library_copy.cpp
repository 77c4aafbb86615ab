#include "library_copy.h"

#include "db/data_file.h"

#include <QFileInfo>

namespace {

// Runs work with the file at path attached under alias. The file is detached afterwards; when
// work fails, quietly, so that its own error is the one passed on.
template <class Work>
void withAttached(db::Connection& mem, const QString& path, const QString& alias, Work work)
{
    mem.exec(QStringLiteral("attach ") + db::quotedPath(path) + QStringLiteral(" as ") + alias + QStringLiteral(" KEY ''"));
    try {
        work();
    } catch (...) {
        try {
            mem.exec(QStringLiteral("detach ") + alias);
        } catch (...) {
        }
        throw;
    }
    mem.exec(QStringLiteral("detach ") + alias);
}

}  // namespace

db::Connection TLibraryCopy::load(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw db::Error(QStringLiteral("文件不存在：") + path);
    db::Connection mem = db::Connection::memory();
    for (const char* p : {"PRAGMA synchronous=off ", "PRAGMA auto_VACUUM =0 ", "PRAGMA synchronous = OFF",
                          "PRAGMA page_size =3000 ", "PRAGMA temp_store = MEMORY "})
        mem.exec(QString::fromLatin1(p));
    db::copyFileInto(mem, path);
    return mem;
}

void TLibraryCopy::save(db::Connection& mem, const QString& path, const QStringList& tables)
{
    if (!QFileInfo(path).isFile())
        throw db::Error(QStringLiteral("文件不存在：") + path);
    // A damaged file stays damaged whatever is written into it: refused rather than reported saved.
    {
        std::vector<db::TableShape> shapes;
        for (const QString& table : tables)
            shapes.push_back({table, {}});
        db::openChecked(path, shapes, db::OpenMode::ReadWrite);
    }
    withAttached(mem, path, QStringLiteral("todata"), [&] {
        // Triggers the file may carry never run: the file is written, not executed.
        db::TriggersOff noTriggers(mem);
        db::Transaction t(mem);
        for (const QString& table : tables) {
            // Columns by name: those both sides have.
            const QStringList target = mem.columns(table, QStringLiteral("todata"));
            const QStringList source = mem.columns(table);
            QStringList cols;
            for (const QString& c : target)
                if (source.contains(c, Qt::CaseInsensitive))
                    cols << db::ident(c);
            if (target.isEmpty())
                throw db::Error(QStringLiteral("文件中没有表 ") + table);
            mem.exec(QStringLiteral("delete from todata.%1").arg(db::ident(table)));
            mem.exec(QStringLiteral("insert into todata.%1(%2) select %2 from main.%1")
                         .arg(db::ident(table), cols.join(QLatin1Char(','))));
        }
        t.commit();
    });
}
