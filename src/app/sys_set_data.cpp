/*
 * Carries the settings window's values between TSysSetValues and their stores: the ini section
 * sysset, the colour database and two text files. Load fills the structure from all of them, and
 * Save takes the same structure back, going on to the next store when one fails. DeUpSetting and
 * BakTimeSetting read the ini afresh, so they see new values only after Save has written them. The
 * class keeps no values of its own between calls.
 */
#include "sys_set_data.h"

#include "app_paths.h"
#include "atomic_file.h"
#include "db/data_file.h"
#include "db/database.h"
#include "message_box.h"
#include "project_window.h"
#include "public_var.h"
#include "sys_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

const QStringList TSysSetData::BakTimeItems = {"5", "10", "15", "20", "25", "30", "60", "90", "120", "5000"};
// The texts are compared with the stored value as they stand, so a changed item makes Load treat
// the old stored value as unknown.
const QStringList TSysSetData::DayItems = {"1", "2", "3", "4", "5", "10", "15", "20", "25", "30", "60", "90", "120", "5000"};
const QStringList TSysSetData::YesNoItems = {QStringLiteral("是"), QStringLiteral("否")};
// The position of a name is its index in `colors`; ColorUpdateSql relies on the same order.
const QStringList TSysSetData::ColorColumns = {QStringLiteral("一级分部"), QStringLiteral("二级分部"),
                                               QStringLiteral("三级分部"), QStringLiteral("清单"),
                                               QStringLiteral("定额"),     QStringLiteral("定额字体")};

QString TSysSetData::UnitsPath() { return AppPaths::userFile(QStringLiteral("sysdata/单位.ini")); }
QString TSysSetData::CharsPath() { return AppPaths::userFile(QStringLiteral("sysdata/其他/特殊字符.txt")); }

static QString iniOr(const char* key, const QString& def)
{
    // A key stored empty can't be told from a missing one; both give def.
    const QString v = TPublicVar::ReadNuvexIniFile(QStringLiteral("sysset"), QString::fromUtf8(key));
    return v.isEmpty() ? def : v;
}

static QString readText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

TSysSetValues TSysSetData::Load()
{
    TSysSetValues v;
    // Colours
    const QString dbPath = SysColorDbPath();
    // A missing database is passed over without a message; one that can't be read is reported, and
    // the other settings are still loaded.
    if (QFileInfo::exists(dbPath)) {
        try {
            db::Connection conn = db::openChecked(dbPath, {{QStringLiteral("清单配色"), SysColorColumns()}});
            const db::DataSet q =
                conn.query(QStringLiteral(" Select 一级分部,二级分部,三级分部,清单,定额,定额字体  From 清单配色 WHERE ID=1 "));
            if (!q.isEmpty())
                for (int i = 0; i < 6; ++i)
                    v.colors[size_t(i)] = int(q.value(0, ColorColumns[i]).toLongLong());
        } catch (const db::Error& e) {
            TMessageBox::ShowMessage(db::refusalText(e, dbPath));
        }
    }
    v.baktime = iniOr("baktime", QStringLiteral("5"));
    v.实时计算 = iniOr("实时计算", QStringLiteral("是"));
    v.定额UP = iniOr("定额UP", QStringLiteral("是"));
    // A stored value that is not in the list gives an empty text: "7" is no item of DayItems,
    // while a missing key gives the default "5", which is. The three keys above skip this check
    // and come through as stored.
    auto pick = [](const QString& value, const QStringList& items) { return items.contains(value) ? value : QString(); };
    v.删除备份天数 = pick(iniOr("删除备份天数", QStringLiteral("5")), DayItems);
    v.导出excel合并 = pick(iniOr("导出excel合并", QStringLiteral("是")), YesNoItems);
    v.清单行号 = pick(iniOr("清单行号", QStringLiteral("是")), YesNoItems);
    v.units = readText(UnitsPath());
    v.chars = readText(CharsPath());
    return v;
}

QString TSysSetData::ColorUpdateSql(const std::array<int, 6>& c)
{
    // Each arg() fills the lowest marker still open, so the calls must follow the column order:
    // c[0] goes to 一级分部 and c[5] to 定额字体.
    return QStringLiteral("update 清单配色  set 一级分部=%1 ,二级分部=%2 ,三级分部=%3 ,清单=%4 ,定额=%5 ,定额字体=%6 where Id=1")
        .arg(c[0])
        .arg(c[1])
        .arg(c[2])
        .arg(c[3])
        .arg(c[4])
        .arg(c[5]);
}

static bool writeText(const QString& path, const QString& text)
{
    // Makes the folder first, since the file can't be created in one that does not exist; if this
    // fails, the write below reports it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    if (TAtomicFile::WriteFile(path, text.toUtf8(), &error))
        return true;
    TMessageBox::ShowMessage(QStringLiteral("保存文件失败：") + error);
    return false;
}

bool TSysSetData::Save(const TSysSetValues& v)
{
    // Gathers the outcome of four independent writes; a failure clears it but does not stop the
    // later ones, so a false result may still mean that some stores hold the new values.
    bool ok = true;
    // All six keys in one write: the file never holds some new values and some old ones.
    const QList<QPair<QString, QString>> keys = {
        {QStringLiteral("baktime"), v.baktime},           {QStringLiteral("实时计算"), v.实时计算},
        {QStringLiteral("定额UP"), v.定额UP},             {QStringLiteral("删除备份天数"), v.删除备份天数},
        {QStringLiteral("导出excel合并"), v.导出excel合并}, {QStringLiteral("清单行号"), v.清单行号}};
    QString iniError;
    if (!TPublicVar::WriteNuvexIniFile(QStringLiteral("sysset"), keys, &iniError)) {
        TMessageBox::ShowMessage(QStringLiteral("保存设置失败：") + iniError);
        ok = false;
    }
    const QString dbPath = SysColorDbPath();
    try {
        // Unlike Load, this does not test for the file first, so whatever error opening it raises
        // is shown and counts as a failed save.
        db::Connection conn =
            db::openChecked(dbPath, {{QStringLiteral("清单配色"), SysColorColumns()}}, db::OpenMode::ReadWrite);
        conn.exec(ColorUpdateSql(v.colors));
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(QStringLiteral("保存颜色设置失败：") + db::refusalText(e, dbPath));
        ok = false;
    }
    // writeText stands before && on purpose: with ok first, an earlier failure would skip the
    // write.
    ok = writeText(UnitsPath(), v.units) && ok;
    ok = writeText(CharsPath(), v.chars) && ok;
    return ok;
}

// Only the exact text "是" counts as on; any other stored text is off, and a missing key is on
// through the default.
bool TSysSetData::DeUpSetting() { return iniOr("定额UP", QStringLiteral("是")) == QStringLiteral("是"); }

// Hands over the stored text without iniOr's default, so that the fallback for empty or unusable
// values is decided in BakTimeMinutes alone.
int TSysSetData::BakTimeSetting()
{
    // The same reading as when a project window is created.
    return TFrmMainProject::BakTimeMinutes(TPublicVar::ReadNuvexIniFile(QStringLiteral("sysset"), QStringLiteral("baktime")));
}
