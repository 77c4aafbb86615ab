#pragma once
// What the project window reads of its in-memory project: the header, the notes, the report
// page settings, the places settings and the project total. Headless: tests call these on
// in-memory databases.

#include "db/database.h"

#include <QHash>
#include <QString>

struct TProjectHeader {
    QHash<QString, QString> values;  // columns of 工程基本信息 by name, as text
    QString notes;                   // 编制说明.说明1
    // Without a 报表设置 row the schema's defaults hold.
    double 纵_左 = 20, 纵_右 = 15, 纵_上 = 15, 纵_下 = 15, 横_左 = 20, 横_右 = 15, 横_上 = 15, 横_下 = 15;
    bool 水平居中 = false;
    bool 连续页码 = false;
    QString 页码设置, 开始页码;
};

struct TLenSettings {
    QString LEN_QD_数量, LEN_QD_综合单价, LEN_QD_金额, LEN_DE_工程量, LEN_DE_建安单价,
        LEN_DE_各项费用, LEN_GLJ_消耗量, LEN_GLJ_预算价, LEN_FL, 总造价_LEN;
    QString 清单合价计算方式;
    QString 养路费文件;
    double FJxBBXs = 0;
    double F辅助生产间接费率 = 0;
    double F限价提示比例1 = 92;  // 0 in the file gives 92
    double F限价提示比例2 = 99;  // 0 in the file gives 99
};

class TProjectData {
public:
    // The columns of 工程基本信息 that the window reads.
    static const QStringList& HeaderColumns();
    // A failing query shows its text (TPublicVar::GetDataSet) and leaves the fields empty.
    static TProjectHeader ReadHeader(db::Connection& conn, const QString& project_code);
    static TLenSettings ReadLen(db::Connection& conn, const QString& project_code);
    // 合价 of the bill row whose 代号 is TOTAL (any case); 0 when there is none.
    static double ProjectTotal(db::Connection& conn);
    // "工程总造价:" + total + "元 大写：" + capitals; the total with `places` decimals (the
    // places of the project total), or in its shortest form when places is negative.
    static QString TotalStatusText(double total, int places = -1);
    // Attaches the construction-management fee brackets file, when it exists, as
    // jianguanbiaozhun. Returns whether it is attached.
    static bool AttachJianguan(db::Connection& conn, const QString& path);
    // Tables of the project layout that the database lacks.
    static QStringList MissingProjectTables(db::Connection& conn);
    // An integer places text ("2", " 3 ", "2.0"); empty or unreadable gives 0.
    static int Places(const QString& text);
};
