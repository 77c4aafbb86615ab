#include "report_library_gen.h"

#include "db/database.h"
#include "report_data_module.h"
#include "report_template.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {

bool loadChecked(const QString& path, QByteArray* bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return false;
    }
    *bytes = f.readAll();
    const rpt::TLoadResult r = rpt::LoadTemplate(*bytes);
    if (!r.ok()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(r.message));
        return false;
    }
    const QStringList aliases = TDataBase::Aliases();
    const QStringList problems = rpt::ValidateTemplate(r.report, &aliases);
    for (const QString& p : problems)
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(p));
    return problems.isEmpty();
}

struct Writer {
    db::Connection& c;
    QString dir;
    int nextId = 1;
    QHash<int, int> order;  // per category: last ORDER_ID given
    bool ok = true;

    void node(const QJsonObject& o, int category, int parent, int leve)
    {
        const int id = nextId++;
        const bool report = o.contains(QStringLiteral("file"));
        c.exec(QStringLiteral("insert into REPORT_DIR(ID,报表名称,ORDER_ID,LEVE,PARENT_ID,CAT,输出页脚,输出页眉,双面打印,分类ID) "
                              "values(?,?,?,?,?,?,'N','N','N',?)"),
               {id, o.value(QStringLiteral("name")).toString(), ++order[category], leve, parent,
                report ? QStringLiteral("报表") : QStringLiteral("文件夹"), category});
        if (report) {
            QByteArray bytes;
            if (!loadChecked(dir + QLatin1Char('/') + o.value(QStringLiteral("file")).toString(), &bytes)) {
                ok = false;
                return;
            }
            c.exec(QStringLiteral("insert into REPORT_FILE(ID,报表) values(?,?)"), {id, bytes});
        }
        for (const QJsonValue& ch : o.value(QStringLiteral("children")).toArray())
            node(ch.toObject(), category, id, leve + 1);
    }
};

}  // namespace

bool checkTemplateFile(const QString& path)
{
    QByteArray bytes;
    return loadChecked(path, &bytes);
}

bool buildReportLibrary(const QString& jsonPath, const QString& outPath)
{
    QFile f(jsonPath);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(jsonPath));
        return false;
    }
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &perr);
    if (!doc.isObject()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(jsonPath), qPrintable(perr.errorString()));
        return false;
    }
    QString dir = jsonPath;
    dir.chop(5);  // ".json"
    dir += QStringLiteral(".d");
    const QString tmp = outPath + QStringLiteral(".tmp");
    QFile::remove(tmp);
    bool ok = true;
    try {
        db::Connection c = db::Connection::open(tmp, db::OpenMode::Create);
        db::Transaction t(c);
        c.exec(QStringLiteral("CREATE TABLE REPORT_DIR(ID integer,报表名称 varchar(400),ORDER_ID integer,LEVE integer,"
                              "PARENT_ID integer,CAT varchar(40),输出页脚 varchar(2),输出页眉 varchar(2),双面打印 varchar(2),"
                              "分类ID integer,Primary Key(ID))"));
        c.exec(QStringLiteral("CREATE TABLE REPORT_FILE(ID integer,报表 blob,Primary Key(ID))"));
        c.exec(QStringLiteral("Create  TABLE 报表分类(分类ID integer,分类名称 varchar(300),ORDER_ID integer, Primary Key(分类ID))"));
        int n = 0;
        for (const QJsonValue& v : doc.object().value(QStringLiteral("categories")).toArray()) {
            const QJsonObject o = v.toObject();
            c.exec(QStringLiteral("insert into 报表分类(分类ID,分类名称,ORDER_ID) values(?,?,?)"),
                   {o.value(QStringLiteral("id")).toInt(), o.value(QStringLiteral("name")).toString(), ++n});
        }
        Writer w{c, dir, 1, {}, true};
        for (const QJsonValue& v : doc.object().value(QStringLiteral("tree")).toArray()) {
            const QJsonObject o = v.toObject();
            w.node(o, o.value(QStringLiteral("category")).toInt(1), -1, 1);
        }
        ok = w.ok;
        if (ok)
            t.commit();
    } catch (const db::Error& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(jsonPath), qPrintable(e.message()));
        ok = false;
    }
    if (!ok) {
        QFile::remove(tmp);
        return false;
    }
    QFile::remove(outPath);
    return QFile::rename(tmp, outPath);
}
