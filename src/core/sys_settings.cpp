#include "sys_settings.h"

#include "app_paths.h"
#include "db/data_file.h"
#include "public_var.h"
#include "message_box.h"

#include <QFileInfo>

bool RealtimeCalc = true;
// Until the colour database is read: white rows with black quota text.
int F一级分部 = 0xFFFFFF;
int F二级分部 = 0xFFFFFF;
int F三级分部 = 0xFFFFFF;
int F清单 = 0xFFFFFF;
int F定额 = 0xFFFFFF;
int F定额字体 = 0;

QString SysColorDbPath() { return AppPaths::userFile(QStringLiteral("sysdata/其他/清单配色.db")); }

QStringList SysColorColumns()
{
    return QStringLiteral("ID,一级分部,二级分部,三级分部,清单,定额,定额字体").split(QLatin1Char(','));
}

void TPublicVar::SetMainItemColor()
{
    // Only an explicit "否" turns it off; an empty or any other value keeps it on.
    RealtimeCalc = ReadNuvexIniFile(QStringLiteral("sysset"), QStringLiteral("实时计算")) != QStringLiteral("否");
}

void TPublicVar::LoadSyscolor()
{
    const QString path = SysColorDbPath();
    if (!QFileInfo::exists(path))
        return;  // keeps the colours in use; the file is supplied with the program
    db::DataSet q;
    try {
        db::Connection conn = db::openChecked(path, {{QStringLiteral("清单配色"), SysColorColumns()}});
        q = conn.query(QStringLiteral(" Select 一级分部,二级分部,三级分部,清单,定额,定额字体  From 清单配色 WHERE ID=1 "));
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(db::refusalText(e, path));
        return;
    }
    auto col = [&](const char* name) {
        return q.isEmpty() ? 0 : int(q.value(0, QString::fromUtf8(name)).toLongLong());
    };
    F一级分部 = col("一级分部");
    F二级分部 = col("二级分部");
    F三级分部 = col("三级分部");
    F清单 = col("清单");
    F定额 = col("定额");
    F定额字体 = col("定额字体");
}
