#include "report_settings.h"

#include "atomic_file.h"
#include "db/data_file.h"
#include "message_box.h"
#include "numfmt.h"
#include "public_var.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {

const QString kSelect = QStringLiteral(
    "select 纵_左,纵_右,纵_上,纵_下   ,横_左,横_右,横_上,横_下,水平居中,页码设置,连续页码,开始页码,多路段 from 报表设置 where "
    "project_code=?");

}  // namespace

int TReportSettingsData::ParseStartPage(const QString& text)
{
    bool ok = false;
    const double v = numfmt::TextToFloat(text.trimmed(), &ok);
    if (!ok || text.trimmed().isEmpty())
        return 1;
    return int(numfmt::ToIntClamped(std::trunc(v), -999999, 999999));
}

TReportSettings TReportSettingsData::Load(db::Connection& conn, const QString& project_code)
{
    db::DataSet ds = conn.query(kSelect, {project_code});
    if (ds.isEmpty()) {
        conn.exec(QStringLiteral("insert into 报表设置(project_code) values(?)"), {project_code});
        ds = conn.query(kSelect, {project_code});
    }
    TReportSettings s;
    if (ds.isEmpty())
        return s;
    auto num = [&](const char* col, double def) {
        const QString t = ds.text(0, QString::fromUtf8(col)).trimmed();
        bool ok = false;
        const double v = numfmt::TextToFloat(t, &ok);
        return ok && !t.isEmpty() ? v : def;
    };
    s.纵_左 = num("纵_左", 20);
    s.纵_右 = num("纵_右", 15);
    s.纵_上 = num("纵_上", 15);
    s.纵_下 = num("纵_下", 15);
    s.横_左 = num("横_左", 20);
    s.横_右 = num("横_右", 15);
    s.横_上 = num("横_上", 15);
    s.横_下 = num("横_下", 15);
    s.水平居中 = ds.text(0, QStringLiteral("水平居中"));
    s.页码设置 = ds.text(0, QStringLiteral("页码设置"));
    s.连续页码 = ds.text(0, QStringLiteral("连续页码"));
    s.开始页码 = ParseStartPage(ds.text(0, QStringLiteral("开始页码")));
    s.多路段 = ds.hasField(QStringLiteral("多路段")) ? ds.text(0, QStringLiteral("多路段")) : QStringLiteral("N");
    return s;
}

bool TReportSettingsData::Save(db::Connection& conn, const QString& project_code, const QStringList& margins,
                               const TReportSettings& rest, QString* error)
{
    if (margins.size() != 8) {
        if (error)
            *error = QStringLiteral("边距不完整");
        return false;
    }
    QVariantList params;
    for (const QString& m : margins) {
        bool ok = false;
        const double v = numfmt::TextToFloat(m.trimmed(), &ok);
        if (!ok || m.trimmed().isEmpty()) {
            if (error)
                *error = QStringLiteral("边距必须填写数字");
            return false;
        }
        params << v;
    }
    params << rest.开始页码 << rest.水平居中 << rest.页码设置 << rest.连续页码 << rest.多路段 << project_code;
    try {
        conn.exec(QStringLiteral("update 报表设置 set 纵_左=?,纵_右=?,纵_上=?,纵_下=?,横_左=?,横_右=?,横_上=?,横_下=?,开始页码=?,"
                                 "水平居中=?,页码设置=?,连续页码=?,多路段=? where project_code=?"),
                  params);
    } catch (const db::Error& e) {
        if (error)
            *error = db::plainText(e);
        return false;
    }
    return true;
}

bool TReportSettingsData::SaveDefaults(db::Connection& conn, const QString& project_code, const QString& path,
                                       QString* error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The new file is built beside the old one and renamed over it in one step, so that the
    // saved defaults are at every instant the old ones or the new ones.
    return TAtomicFile::Replace(
        path,
        [&](const QString& tmp, QString* why) {
            try {
                db::DataSet ds = conn.query(
                    QStringLiteral("select 纵_左,纵_右,纵_上,纵_下,横_左,横_右,横_上,横_下,水平居中,页码设置,连续页码  "
                                   "from 报表设置 where project_code=?"),
                    {project_code});
                db::Connection out = db::Connection::open(tmp, db::OpenMode::Create);
                db::Transaction t(out);
                out.exec(QStringLiteral(" Create  TABLE 报表设置(  纵_左 float DEFAULT 20  ,纵_右 float DEFAULT 15  ,纵_上 float "
                                        "DEFAULT 15  ,纵_下 float DEFAULT 15  ,横_左 float DEFAULT 20  ,横_右 float DEFAULT 15  ,"
                                        "横_上 float DEFAULT 15  ,横_下 float DEFAULT 15  ,水平居中 varchar(2) DEFAULT '否'  ,页码设置 "
                                        "varchar(100)  ,连续页码 varchar(2) DEFAULT '是'  ) "));
                db::Statement ins = out.prepare(QStringLiteral(
                    "insert into 报表设置(纵_左,纵_右,纵_上,纵_下,横_左,横_右,横_上,横_下,水平居中,页码设置,连续页码) "
                    "values(?,?,?,?,?,?,?,?,?,?,?)"));
                for (int r = 0; r < ds.rowCount(); ++r) {
                    QVariantList p;
                    for (int c = 0; c < 11; ++c)
                        p << ds.value(r, c);
                    ins.bindAll(p);
                    ins.exec();
                }
                t.commit();
                return true;
            } catch (const db::Error& e) {
                *why = db::plainText(e);
                return false;
            }
        },
        error);
}

bool TReportSettingsData::ReadIniFlag(const QString& key)
{
    const QString v = TPublicVar::ReadNuvexIniFile(QStringLiteral("sys"), key).trimmed();
    return v.isEmpty() || v == QLatin1String("Y");
}

void TReportSettingsData::WriteIniFlag(const QString& key, bool on)
{
    QString error;
    if (!TPublicVar::WriteNuvexIniFile(QStringLiteral("sys"), key, on ? QStringLiteral("Y") : QStringLiteral("N"), &error))
        TMessageBox::ShowMessage(QStringLiteral("保存设置失败：") + error);
}

void SetPagewidth(rpt::TReportPage& page, const TReportSettings& s, bool a3)
{
    const bool landscape = page.orientation == rpt::TOrientation::Landscape;
    const double shortSide = a3 ? 297 : 210;
    const double longSide = a3 ? 420 : 297;
    page.paperWidthMm = landscape ? longSide : shortSide;
    page.paperHeightMm = landscape ? shortSide : longSide;
    // Margins keep a precision of 0.001 mm.
    auto mm = [](double v) { return std::trunc(v * 1000) / 1000; };
    page.marginLeftMm = mm(landscape ? s.横_左 : s.纵_左);
    page.marginRightMm = mm(landscape ? s.横_右 : s.纵_右);
    page.marginTopMm = mm(landscape ? s.横_上 : s.纵_上);
    page.marginBottomMm = mm(landscape ? s.横_下 : s.纵_下);
    // Printable width W and designed width S, both in 0.1 mm (793 px stand for 210 mm).
    const double W = page.paperWidthMm * 10 - page.marginLeftMm * 10 - page.marginRightMm * 10;
    double S = 0;
    for (const double w : page.columnWidths)
        S += w;
    if (S <= 0 || W <= 0)
        return;
    const double F = W / (S / 793.0 * 2100.0);
    for (double& w : page.columnWidths)
        w = std::max(0.0, std::trunc(w * F) - 1);
}

void SetPagewidth(rpt::TReportTemplate& report, const TReportSettings& s, bool a3)
{
    for (rpt::TReportPage& p : report.pages)
        SetPagewidth(p, s, a3);
}
