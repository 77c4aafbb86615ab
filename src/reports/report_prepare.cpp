#include "report_prepare.h"

#include "app_paths.h"
#include "create_biangui_report.h"
#include "create_stardand_report.h"
#include "create_table8_2.h"
#include "money.h"
#include "report_data_module.h"

#include <QFile>
#include <QHash>
#include <algorithm>

namespace {

QByteArray fileBytes(const QString& relative)
{
    QFile f(AppPaths::sysdata(relative));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

std::vector<TDispatchRow> makeTable()
{
    using S = TcreateStardandReport;
    using B = TCreateBianguiReport;
    auto L = [](std::initializer_list<const char*> list) {
        QStringList out;
        for (const char* s : list)
            out << QString::fromUtf8(s);
        return out;
    };
    auto row = [&](const char* flag, std::initializer_list<const char*> aliases, const char* builder,
                   TReportBuilder fn, std::initializer_list<const char*> queries) {
        return TDispatchRow{QString::fromUtf8(flag), L(aliases), QString::fromUtf8(builder), std::move(fn), L(queries)};
    };
    // A row without a builder only re-reads its queries (they read project tables).
    std::vector<TDispatchRow> table = {
        row("AF_1", {"原始数据表"}, "TCreateBianguiReport.Create原始数据表", [](db::Connection& c, const QString&) { B::Create原始数据表(c); }, {"AF_1"}),
        row("AF_2", {"补充定额表M", "补充定额表D"}, "TCreateBianguiReport.Create附表02补充定额表", [](db::Connection& c, const QString&) { B::Create附表02补充定额表(c); }, {"AF_2M", "AF_2D"}),
        row("AF_3", {"附表03文件属性表"}, "TCreateBianguiReport.Create附表03文件属性表",
            [](db::Connection& c, const QString&) { TCreateBianguiReport::Create附表03文件属性表(c); }, {"AF_3"}),
        row("AF_4", {"新增工料机表"}, "", nullptr, {"AF_4"}),
        row("A01", {"表01总预算表"}, "TCreateBianguiReport.Create表01总预算表", [](db::Connection& c, const QString&) { B::Create表01总预算表(c); }, {"A01"}),
        row("A02", {"表02工料机数量汇总表"}, "TCreateBianguiReport.Create表2工料机数量汇总表", [](db::Connection& c, const QString&) { B::Create表2工料机数量汇总表(c); }, {"A02"}),
        row("A03", {"表03建筑安装工程费计算表"}, "TCreateBianguiReport.Create表03建筑安装工程费计算表", [](db::Connection& c, const QString& xmlx) { B::Create表03建筑安装工程费计算表(c, xmlx); }, {"A03"}),
        row("A04", {"表04综合费率计算表"}, "TCreateBianguiReport.Create表04综合费率计算表", [](db::Connection& c, const QString&) { B::Create表04综合费率计算表(c); }, {"A04"}),
        row("A04_1", {"表04_1综合费计算表"}, "TCreateBianguiReport.Create表04_1综合费计算表", [](db::Connection& c, const QString&) { B::Create表04_1综合费计算表(c); }, {"A04_1"}),
        // The equipment list reads the project's bill and equipment tables itself.
        row("A05", {"表05设备工器具购置表"}, "", nullptr, {"A05"}),
        // The list with subtotals has a table of its own, rebuilt whenever a template names it.
        row("A05_a", {"表05设备工器具购置表含分部"}, "TCreateBianguiReport.Create表05设备工器具购置表含分部", [](db::Connection& c, const QString&) { B::Create表05设备工器具购置表含分部(c); }, {"A05_a"}),
        row("A05_5", {"表5_5工程量清单单价分析表"}, "TCreateBianguiReport.Create表5_5工程量清单单价分析表", [](db::Connection& c, const QString&) { B::Create表5_5工程量清单单价分析表(c); }, {"A5_5"}),
        row("A05_51", {"表5_51工程量清单单价分析表"}, "TCreateBianguiReport.Create表5_51工程量清单单价分析表", [](db::Connection& c, const QString&) { B::Create表5_51工程量清单单价分析表(c); }, {"A5_51"}),
        row("A06", {"表06工程建设其他费用"}, "TCreateBianguiReport.Create表06工程建设其他费用", [](db::Connection& c, const QString&) { B::Create表06工程建设其他费用(c); }, {"A06"}),
        row("A07", {"表07工料机单价汇总表"}, "TCreateBianguiReport.Create表07工料机单价汇总表", [](db::Connection& c, const QString&) { B::Create表07工料机单价汇总表(c); B::Create表07工料机单价汇总表1(c); }, {"A07"}),
        row("A07_1", {"表07工料机单价汇总表1"}, "TCreateBianguiReport.Create表07工料机单价汇总表1", [](db::Connection& c, const QString&) { B::Create表07工料机单价汇总表1(c); }, {"A07_1"}),
        row("A08_1", {"表8_1建筑安装工程计算数据表"}, "TCreateBianguiReport.Create表8_1建筑安装工程计算数据表", [](db::Connection& c, const QString&) { B::Create表8_1建筑安装工程计算数据表(c); }, {"A8_1"}),
        row("A08_2", {"表8_2项目", "表8_2定额", "表8_2人材机"}, "TCreateTable8_2.CreateTable8_2", [](db::Connection& c, const QString&) { TCreateTable8_2::CreateTable8_2(c); }, {"A8_2", "A8_21", "A8_22"}),
        row("A09", {"表09材料预算单价计算表"}, "TCreateBianguiReport.Create表09材料预算单价计算表", [](db::Connection& c, const QString&) { B::Create表09材料预算单价计算表(c); }, {"A09"}),
        row("A11", {"表11机械台班单价计算表"}, "TCreateBianguiReport.Create表A11机械计算表", [](db::Connection& c, const QString&) { B::Create表A11机械计算表(c); }, {"A11"}),
        row("A13", {"单价分析表主表", "单价分析表人工", "单价分析表材料", "单价分析表机械"}, "TCreateBianguiReport.Create单价分析表",
            [](db::Connection& c, const QString&) { B::Create单价分析表(c); }, {"A13", "A13_1", "A13_2", "A13_3"}),
        row("a14", {"公共_分组与清单"}, "TcreateStardandReport.Create公共_分组与清单",
            [](db::Connection& c, const QString&) { S::Create公共_分组与清单(c); }, {"A14"}),
        row("Ab_01", {"标表1投标报价汇总表"}, "TcreateStardandReport.Create标表1投标报价汇总表",
            [](db::Connection& c, const QString&) { S::Create标表1投标报价汇总表(c); }, {"Ab_01"}),
        row("Ab_1_1", {"标表1_1专项暂定表"}, "TcreateStardandReport.Create标表1_1专项暂定表",
            [](db::Connection& c, const QString&) { S::Create标表1_1专项暂定表(c); }, {"Ab_1_1"}),
        row("Ab_2M", {"标表2_工程量清单表M", "标表2_工程量清单表D", "标表2_工程量清单表D1"},
            "TcreateStardandReport.Create标表2_工程量清单表M",
            [](db::Connection& c, const QString&) {
                S::Create公共_分组与清单(c);
                S::Create标表2_工程量清单表M(c);
            },
            {"Ab_2M", "Ab_2D", "Ab_2D1"}),
        row("Ab_3M", {"标表3_计日工表M", "标表3_计日工表D"}, "TcreateStardandReport.Create标表3_计日工表",
            [](db::Connection& c, const QString&) { S::Create标表3_计日工表(c); }, {"Ab_3M", "Ab_3D"}),
        row("Ab_4_1", {"标表4_1单价分析表"}, "TcreateStardandReport.Create标表4_1单价分析表", [](db::Connection& c, const QString&) { S::Create标表4_1单价分析表(c); }, {"Ab_4_1"}),
        row("Ab_4_2M", {"标表4_2单价分析表M", "标表4_2单价分析表D"}, "TcreateStardandReport.Create标表4_2单价分析表", [](db::Connection& c, const QString&) { S::Create标表4_2单价分析表(c); },
            {"Ab_4_2M", "Ab_4_2D"}),
        row("Ab_4_4M", {"标表4_4单价分析表M", "标表4_4单价分析表D"}, "TcreateStardandReport.Create标表4_4单价分析表", [](db::Connection& c, const QString&) { S::Create标表4_4单价分析表(c); },
            {"Ab_4_4M", "Ab_4_4D"}),
        row("A001", {"水利单价分析表M", "水利单价分析表D", "水利单价分析表主材"}, "TcreateStardandReport.Create单价分析表水利",
            [](db::Connection& c, const QString&) { S::Create单价分析表水利(c); }, {"A001", "A001_1", "A001_2"}),
        row("A002", {"水利定额单价分析表M", "水利定额单价分析表D", "水利定额单价分析表主材"},
            "TcreateStardandReport.Create单价定额分析表水利", [](db::Connection& c, const QString&) { S::Create单价定额分析表水利(c); }, {"A002", "A002_1", "A002_2"}),
        row("Ab5M", {"标表5主要工料机用量分析表M", "标表5主要工料机用量分析表D"}, "TcreateStardandReport.Create标表5主要工料机用量分析表",
            [](db::Connection& c, const QString&) { S::Create标表5主要工料机用量分析表(c); }, {"Ab5M", "Ab5D"}),
    };
    // Table 08-2 runs to thousands of pages: its first bills are built alone for a preview's first
    // pages.
    for (TDispatchRow& r : table)
        if (r.flag == QLatin1String("A08_2"))
            r.head = [](db::Connection& c, int firstBills) { TCreateTable8_2::CreateTable8_2(c, firstBills); };
    return table;
}

}  // namespace

std::vector<TDispatchRow>& TReportPrepare::DispatchTable()
{
    static std::vector<TDispatchRow> table = makeTable();
    return table;
}

bool TReportPrepare::SetBuilder(const QString& flag, const TReportBuilder& builder)
{
    for (TDispatchRow& r : DispatchTable()) {
        if (r.flag == flag) {
            r.builder = builder;
            return true;
        }
    }
    return false;
}

QString TReportPrepare::Trigger(const QString& alias) { return QLatin1Char('[') + alias + QStringLiteral(".\""); }

void TReportPrepare::EnsureQianziRow(db::Connection& conn, const QString& project_code)
{
    if (!conn.tableExists(QStringLiteral("报表页脚")))
        conn.exec(QStringLiteral("CREATE TABLE 报表页脚(project_code integer,签字 blob,签字横向 blob,Primary Key(project_code))"));
    if (conn.query(QStringLiteral("select project_code from 报表页脚 where project_code=?"), {project_code}).isEmpty()) {
        const QByteArray portrait = fileBytes(QStringLiteral("其他/空白签字.rmf"));
        const QByteArray landscape = fileBytes(QStringLiteral("其他/空白签字横向.rmf"));
        conn.exec(QStringLiteral("insert into 报表页脚(project_code,签字,签字横向) values(?,?,?)"),
                  {project_code, portrait.isEmpty() ? QVariant() : QVariant(portrait),
                   landscape.isEmpty() ? QVariant() : QVariant(landscape)});
    }
}

double TReportPrepare::LoadQianzi(rpt::TReportTemplate& report, db::Connection& conn, const QString& project_code)
{
    double height = 1;
    for (size_t i = 0; i < report.pages.size(); ++i) {
        rpt::TReportPage& page = report.pages[i];
        if (!page.name.toUpper().startsWith(QLatin1String("SUB")))
            continue;
        EnsureQianziRow(conn, project_code);
        if (i > 0) {
            const rpt::TReportPage& before = report.pages[i - 1];
            page.paperWidthMm = before.paperWidthMm;
            page.paperHeightMm = before.paperHeightMm;
            page.orientation = before.orientation;
        }
        const QString field = page.orientation == rpt::TOrientation::Landscape ? QStringLiteral("签字横向")
                                                                                : QStringLiteral("签字");
        const QByteArray blob =
            conn.scalar(QStringLiteral("select %1 from 报表页脚 where project_code=?").arg(field), {project_code})
                .toByteArray();
        const rpt::TLoadResult loaded = rpt::LoadTemplate(blob);
        if (loaded.ok() && !loaded.report.pages.empty()) {
            const rpt::TReportPage& src = loaded.report.pages.front();
            page.columnWidths = src.columnWidths;
            page.rows = src.rows;
            page.cells = src.cells;
            page.bands = src.bands;
        }
        height = page.rows.empty() ? 0 : page.rowsHeight(0, int(page.rows.size()) - 1);
    }
    return height;
}

double TReportPrepare::OPenReportData(rpt::TReportTemplate& report, TPrepareContext& ctx)
{
    db::Connection& conn = *ctx.conn;
    if (ctx.visit->AllDataIscolse && ctx.data) {
        ctx.data->OpenDataAllData(conn);
        ctx.visit->AllDataIscolse = false;
    }
    double QianziHeight = LoadQianzi(report, conn, ctx.project_code);
    SetPagewidth(report, ctx.settings, ctx.a3);
    ApplyProjectPlaces(report, conn, ctx.project_code);

    std::vector<TDispatchRow>& table = DispatchTable();
    QSet<QString> headsBuilt;
    for (rpt::TReportPage& page : report.pages) {
        // Cells in grid order, row by row.
        std::vector<size_t> order(page.cells.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const rpt::TCell& x = page.cells[a];
            const rpt::TCell& y = page.cells[b];
            return x.row != y.row ? x.row < y.row : x.col < y.col;
        });
        for (const size_t i : order) {
            const rpt::TCell& cell = page.cells[i];
            if (cell.kind == rpt::TCellKind::SubReport) {
                if (cell.row >= 0 && cell.row < int(page.rows.size()))
                    page.rows[size_t(cell.row)].height = QianziHeight <= 0 ? 1 : QianziHeight;
                continue;
            }
            const QString& text = cell.text;
            if (text.contains(QLatin1String("<u>")) || text.contains(QLatin1String("<U>")))
                ctx.visit->hasxiahua = true;
            if (!text.contains(QLatin1Char('[')))
                continue;
            for (TDispatchRow& row : table) {
                if (ctx.visit->built.contains(row.flag) || headsBuilt.contains(row.flag))
                    continue;
                const bool fires = std::any_of(row.aliases.begin(), row.aliases.end(),
                                               [&](const QString& a) { return text.contains(Trigger(a)); });
                if (!fires)
                    continue;
                const bool head = ctx.headBills > 0 && row.head;
                if (head)
                    row.head(conn, ctx.headBills);
                else if (row.builder)
                    row.builder(conn, ctx.xmlx);
                if (ctx.data && ctx.data->isBound())
                    for (const QString& q : row.queries)
                        ctx.data->Reopen(q);
                if (head) {
                    // Built once for this preparation, but not for the visit: the next one
                    // builds the whole.
                    headsBuilt.insert(row.flag);
                    ctx.headBuilt = true;
                } else
                    ctx.visit->built.insert(row.flag);
            }
        }
    }
    return QianziHeight;
}

QString TReportPrepare::PageNoText(const QString& PageNo, int page, int total_page, int sta_page,
                                   const QString& caozuofu)
{
    const int n = sta_page - 1;
    const int cur = page + n;
    const int tot = total_page + n;
    QString text = PageNo;
    if (text == QStringLiteral("无"))
        text.clear();
    const QString current = caozuofu == QLatin1String("+")
                                ? QStringLiteral("[[_RM_Page]+") + QString::number(cur) + QLatin1Char(']')
                                : QStringLiteral("[[_RM_Page]-") + QString::number(cur) + QLatin1Char(']');
    text.replace(QStringLiteral("当前页"), current);
    text.replace(QLatin1Char('*'), current);
    text.replace(QStringLiteral("总页码"), QString::number(tot));
    text.replace(QLatin1Char('&'), QString::number(tot));
    return text;
}

bool TReportPrepare::replacePage(rpt::TReportTemplate& report, const QString& PageNo, int page, int total_page,
                                 int sta_page, const QString& caozuofu)
{
    const QString value = PageNoText(PageNo, page, total_page, sta_page, caozuofu);
    bool any = false;
    for (rpt::TReportPage& p : report.pages) {
        for (rpt::TCell& c : p.cells) {
            if (!c.text.contains(QStringLiteral("{页码}")))
                continue;
            c.text.replace(QStringLiteral("{页码}"), value);
            c.text.replace(QStringLiteral("+-"), QStringLiteral("-"));
            any = true;
        }
    }
    return any;
}

namespace {

// The places settings and their values in a new project.
const std::vector<std::pair<QString, int>>& placesSettings()
{
    static const std::vector<std::pair<QString, int>> list = {
        {QStringLiteral("LEN_QD_数量"), 3},    {QStringLiteral("LEN_QD_综合单价"), 2}, {QStringLiteral("LEN_QD_金额"), 2},
        {QStringLiteral("LEN_DE_工程量"), 3},  {QStringLiteral("LEN_DE_建安单价"), 2}, {QStringLiteral("LEN_DE_各项费用"), 2},
        {QStringLiteral("LEN_GLJ_消耗量"), 3}, {QStringLiteral("LEN_GLJ_预算价"), 2},   {QStringLiteral("LEN_FL"), 4},
        {QStringLiteral("总造价_LEN"), 2},
    };
    return list;
}

}  // namespace

int TReportPrepare::DefaultPlaces(const QString& setting)
{
    for (const auto& [name, places] : placesSettings())
        if (name.compare(setting, Qt::CaseInsensitive) == 0)
            return places;
    return -1;
}

void TReportPrepare::ApplyProjectPlaces(rpt::TReportTemplate& report, db::Connection& conn, const QString& project_code)
{
    bool any = false;
    for (const rpt::TReportPage& p : report.pages)
        for (const rpt::TCell& c : p.cells)
            any = any || (c.numeric && DefaultPlaces(c.displayFormat) >= 0);
    if (!any)
        return;
    QHash<QString, QString> formats;
    QStringList columns;
    for (const auto& [name, places] : placesSettings())
        columns << name;
    db::DataSet ds;
    try {
        // The places of an older file that lacks a column are those of a new project.
        ds = conn.query(QStringLiteral("select * from 费率参数设定值 where project_code=? or project_code is null "
                                       "order by project_code is null"),
                        {project_code});
    } catch (const db::Error&) {
    }
    for (const auto& [name, places] : placesSettings()) {
        int n = places;
        if (ds.rowCount() > 0 && ds.fieldIndex(name) >= 0) {
            bool ok = false;
            const int v = ds.text(0, name).trimmed().toInt(&ok);
            if (ok && v >= 0 && v <= 10)
                n = v;
        }
        QString format = n == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(n, QLatin1Char('0'));
        // A price shows the places it is computed with when it has more than the setting (a
        // built-up material's 344.738): its printed amounts are computed with them.
        if (name == QStringLiteral("LEN_GLJ_预算价") && TMoney::PriceMaxPlaces(n) > n)
            format += (n == 0 ? QStringLiteral(".") : QString()) + QString(TMoney::PriceMaxPlaces(n) - n, QLatin1Char('#'));
        formats.insert(name.toUpper(), format);
    }
    for (rpt::TReportPage& p : report.pages)
        for (rpt::TCell& c : p.cells)
            if (c.numeric)
                if (auto it = formats.constFind(c.displayFormat.toUpper()); it != formats.constEnd())
                    c.displayFormat = *it;
}

bool TReportPrepare::PageTextGrows(const rpt::TReportTemplate& report)
{
    for (const rpt::TReportPage& p : report.pages)
        for (const rpt::TCell& c : p.cells) {
            if (!c.text.contains(QStringLiteral("{页码}")))
                continue;
            for (int r = c.row; r < c.row + c.rowSpan && r < int(p.rows.size()); ++r)
                if (p.rows[size_t(r)].grow)
                    return true;
        }
    return false;
}

bool TReportPrepare::HasPagePlaceholder(const rpt::TReportTemplate& report)
{
    for (const rpt::TReportPage& p : report.pages)
        for (const rpt::TCell& c : p.cells)
            if (c.text.contains(QStringLiteral("{页码}")))
                return true;
    return false;
}
