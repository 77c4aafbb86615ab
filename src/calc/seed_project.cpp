// The first rows of a new project file (TCreateProDataBase::InitData and morenreportSet).
//
// Everything the seeding copies is read first, from sources opened read only: the fee-rate file,
// the bill template of the project type and the quota library (with its key). Only when all of
// them could be read is anything written, and then in one transaction, so that a missing or
// unreadable source leaves the project file exactly as it was. All values are bound.

#include "create_pro_database.h"
#include "tree_depth.h"

#include "app_paths.h"
#include "db/data_file.h"
#include "main_feilv.h"
#include "message_box.h"
#include "numfmt.h"
#include "public_var.h"
#include "uconst.h"

#include <QFileInfo>

#include <vector>

namespace {

// The columns of the fee-rate file's parameter row that seeding reads; the query fails on a
// file that lacks one of them.
const QString kParamSql = QStringLiteral(
    " Select ID,工程所在地,费率标准,冬季施工,雨季施工,夜间施工,高原施工,风沙施工,沿海地区  ,行车干扰,安全施工,临时设施,"
    "施工辅助,工地转移,养老保险,失业保险,医疗保险,住房公积金  ,工伤保险,基本费用,职工探亲,职工取暖,财务费用,综合里程,粮食,"
    "燃料,蔬菜,水,计划利润率,税金综合税率  ,LEN_QD_数量,LEN_QD_综合单价,LEN_QD_金额,LEN_DE_工程量,LEN_DE_建安单价,"
    "LEN_DE_各项费用,LEN_GLJ_消耗量  ,LEN_GLJ_预算价,LEN_FL,清单合价计算方式,养路费文件,机械不变费用系数,辅助生产间接费率,"
    "绿化补助费指标  ,冬季施工增工率,雨季施工增工率,夜间施工增工率,路线公里长,临时设施用工指标,工程类型,公路等级,地形,地区  ,"
    "设备购置费率,拆迁补偿费率,研究试验费率,前期工作费率,专项评估费率,总造价_LEN  From 费率参数设定值  ");

// The parameter update: text columns first, then numbers, then text again, then numbers.
const QStringList kParamText1 = {QStringLiteral("工程所在地"), QStringLiteral("费率标准"), QStringLiteral("冬季施工"),
                                 QStringLiteral("雨季施工"),   QStringLiteral("夜间施工"), QStringLiteral("高原施工"),
                                 QStringLiteral("风沙施工"),   QStringLiteral("沿海地区"), QStringLiteral("行车干扰"),
                                 QStringLiteral("安全施工"),   QStringLiteral("临时设施"), QStringLiteral("施工辅助")};
const QStringList kParamNumber1 = {QStringLiteral("工地转移"), QStringLiteral("养老保险"),   QStringLiteral("失业保险"),
                                   QStringLiteral("医疗保险"), QStringLiteral("住房公积金"), QStringLiteral("工伤保险")};
// 职工取暖 goes with the others: the fee table copied below charges the heating rates of the
// file's winter zone, and the fee page and every later region or standard change read the zone
// from here.
const QStringList kParamText2 = {QStringLiteral("基本费用"), QStringLiteral("职工探亲"), QStringLiteral("职工取暖"),
                                 QStringLiteral("财务费用")};
const QStringList kParamNumber2 = {QStringLiteral("综合里程"), QStringLiteral("粮食"), QStringLiteral("燃料"),
                                   QStringLiteral("蔬菜"), QStringLiteral("水")};

// The fee table columns after 费率编号 and 取费类别, in the order of the insert.
const QStringList kFeeRateColumns = {
    QStringLiteral("冬季施工"), QStringLiteral("雨季施工"),    QStringLiteral("夜间施工"), QStringLiteral("安全施工"),
    QStringLiteral("临时设施"), QStringLiteral("施工辅助"),    QStringLiteral("工地转移"), QStringLiteral("沿海施工"),
    QStringLiteral("其他工程费1"), QStringLiteral("高原施工"), QStringLiteral("风沙施工"), QStringLiteral("行车干扰"),
    QStringLiteral("其他工程费2"), QStringLiteral("养老保险"), QStringLiteral("失业保险"), QStringLiteral("医疗保险"),
    QStringLiteral("住房公积"), QStringLiteral("工伤保险"),    QStringLiteral("规费"),     QStringLiteral("基本费用"),
    QStringLiteral("食品运输"), QStringLiteral("职工探亲"),    QStringLiteral("职工取暖"), QStringLiteral("财务费用"),
    QStringLiteral("企业管理费")};

// A number read from a file as the seeding writes it: empty gives 0.
double numberOf(const QVariant& v) { return TPublicVar::StrToFloat(TPublicVar::NUllto0(db::toText(v))); }

QString placeholders(int n)
{
    QStringList q;
    for (int i = 0; i < n; ++i)
        q << QStringLiteral("?");
    return q.join(QLatin1Char(','));
}

// Everything the seeding copies, read before anything is written.
struct SeedSources {
    db::Connection fee;  // the fee-rate file, read only; SetGuifei reads its statutory rates
    QString region, standard;
    QVariantList paramUpdate;  // values of the parameter update, in column order
    std::vector<QVariantList> feeRows;
    std::vector<QVariantList> formulaRows;
    std::vector<QVariantList> templateRows;
    std::vector<QVariantList> resourceRows;
};

QString quotaLibraryPath(const QString& Mde_name) { return AppPaths::sysdata(QStringLiteral("定额/") + Mde_name); }

// Reads the fee-rate file; the reason, naming the file, when it cannot be read.
QString readFeeFile(const QString& Feilvfile, SeedSources& s)
{
    const QString path = TMainfeilv::LibraryPath(Feilvfile);
    if (Feilvfile.trimmed().isEmpty() || !QFileInfo(path).isFile())
        return QStringLiteral("费率文件不存在：") + path;
    try {
        s.fee = db::openChecked(path, {{QStringLiteral("费率参数设定值"), kParamText1 + kParamNumber1 + kParamText2 + kParamNumber2},
                                       {QStringLiteral("费率主表"), {QStringLiteral("费率编号"), QStringLiteral("取费类别")}},
                                       {QStringLiteral("取费公式表"), {}}});
        const db::DataSet p = s.fee.query(kParamSql);
        if (p.isEmpty())
            return QStringLiteral("费率文件中没有费率参数：") + path;
        s.region = p.text(0, QStringLiteral("工程所在地"));
        s.standard = p.text(0, QStringLiteral("费率标准"));
        for (const QString& c : kParamText1)
            s.paramUpdate << p.text(0, c);
        for (const QString& c : kParamNumber1)
            s.paramUpdate << numberOf(p.value(0, c));
        for (const QString& c : kParamText2)
            s.paramUpdate << p.text(0, c);
        for (const QString& c : kParamNumber2)
            s.paramUpdate << numberOf(p.value(0, c));
        if (isyinggaizeng)
            s.paramUpdate << 7.42 << 11.0;
        else
            s.paramUpdate << numberOf(p.value(0, QStringLiteral("计划利润率")))
                          << numberOf(p.value(0, QStringLiteral("税金综合税率")));

        const db::DataSet f = s.fee.query(QStringLiteral("select * from 费率主表 "));
        for (int r = 0; r < f.rowCount(); ++r) {
            QVariantList row{f.value(r, QStringLiteral("费率编号")), f.text(r, QStringLiteral("取费类别"))};
            for (const QString& c : kFeeRateColumns)
                row << numberOf(f.value(r, c));
            s.feeRows.push_back(row);
        }
        if (TreeDepth::linkShapeOf(s.fee, QStringLiteral("select ID,PARENT_ID from 取费公式表")).deepest >
            TreeDepth::kMaxLevels)
            return TreeDepth::damagedTreeText(QStringLiteral("取费公式"), path);
        const db::DataSet g = s.fee.query(QStringLiteral("select * from  取费公式表 "));
        for (int r = 0; r < g.rowCount(); ++r) {
            QVariantList row;
            for (const char* c : {"ID", "PARENT_ID", "LEVE", "ORDER_ID"})
                row << g.value(r, QString::fromLatin1(c));
            for (const char* c : {"代号", "费用项目", "计算说明", "计算表达式"})
                row << g.text(r, QString::fromUtf8(c));
            s.formulaRows.push_back(row);
        }
    } catch (const db::Error& e) {
        return QStringLiteral("费率文件无法读取：") + path + QLatin1Char('\n') + db::plainText(e);
    }
    return {};
}

// The fixed rows of the type's bill template; a missing template leaves the tree empty.
QString readTemplate(const QString& XMlx, SeedSources& s)
{
    const QString path = TCreateProDataBase::TemplatePathOf(XMlx);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    try {
        db::Connection t = db::openChecked(
            path, {{QStringLiteral("清单表"),
                    QStringLiteral("ID,PARENT_ID,LEVE,ORDER_ID,编号,名称,单位,代号,计算公式,固定id").split(QLatin1Char(','))}});
        const db::DataSet q = t.query(QStringLiteral("select * from 清单表 where ifnull(固定id,'')='Y' "));
        for (int r = 0; r < q.rowCount(); ++r) {
            bool ok = false;
            const int order = int(numfmt::TextToFloat(q.text(r, QStringLiteral("ORDER_ID")), &ok));
            QVariantList row{q.value(r, QStringLiteral("ID")), q.value(r, QStringLiteral("PARENT_ID")),
                             q.value(r, QStringLiteral("LEVE")),
                             TPublicVar::FormatInteger(ok ? order : 0, 8, QStringLiteral("0"))};
            for (const char* c : {"编号", "名称", "单位", "代号", "计算公式"})
                row << q.text(r, QString::fromUtf8(c));
            s.templateRows.push_back(row);
        }
        // The rows become the project's bill tree: one a new project could not open is refused
        // here, before the project is made.
        std::vector<std::pair<QString, std::pair<QString, QString>>> byOrder;
        std::vector<QString> ids, parents;
        for (const QVariantList& row : s.templateRows) {
            ids.push_back(db::toText(row[0]));
            parents.push_back(db::toText(row[1]));
            byOrder.push_back({row[3].toString(), {ids.back(), parents.back()}});
        }
        std::stable_sort(byOrder.begin(), byOrder.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        TreeDepth::Path tree;
        bool bad = TreeDepth::linkShape(ids, parents).circle;
        for (size_t i = 0; i < byOrder.size() && !bad; ++i)
            bad = tree.add(byOrder[i].second.first, byOrder[i].second.second) + 2 > TreeDepth::kMaxLevels;
        if (bad)
            return TreeDepth::damagedTreeText(QStringLiteral("清单范本的清单"), path);
    } catch (const db::Error& e) {
        return QStringLiteral("清单范本无法读取：") + path + QLatin1Char('\n') + db::plainText(e);
    }
    return {};
}

// Labour, materials and shift-cost items of the main quota library, opened with its key.
QString readLibrary(const QString& Mde_name, SeedSources& s)
{
    const QString path = quotaLibraryPath(Mde_name);
    if (Mde_name.trimmed().isEmpty() || !QFileInfo(path).isFile())
        return QStringLiteral("定额库不存在：") + path;
    try {
        db::Connection de = db::openChecked(
            path,
            {{QStringLiteral("人材机表"),
              QStringLiteral("DE_NO,XIAO_TYPE,XIAO_CODE,ITEM_NO,ITEM_NAME,型号规格,UNIT,REMARK,ORDER_ID,材料类别,预算价,LEIBIE")
                  .split(QLatin1Char(','))}},
            db::OpenMode::ReadOnly, UConst::DePsw1.toUtf8());
        const db::DataSet q = de.query(QStringLiteral(
            " Select DE_NO,XIAO_TYPE,XIAO_CODE,ITEM_NO,ITEM_NAME,型号规格,UNIT,REMARK,ORDER_ID  ,材料类别,预算价,LEIBIE  "
            "From 人材机表  where xiao_type in ('RG','CL','JSX') "));
        for (int r = 0; r < q.rowCount(); ++r) {
            const double price = numberOf(q.value(r, QStringLiteral("预算价")));
            s.resourceRows.push_back({q.value(r, QStringLiteral("DE_NO")), q.value(r, QStringLiteral("XIAO_CODE")),
                                      q.text(r, QStringLiteral("XIAO_TYPE")), q.text(r, QStringLiteral("ITEM_NO")),
                                      q.text(r, QStringLiteral("ITEM_NAME")), q.text(r, QStringLiteral("型号规格")),
                                      q.text(r, QStringLiteral("UNIT")), q.text(r, QStringLiteral("材料类别")), price,
                                      price, price, q.text(r, QStringLiteral("LEIBIE")),
                                      q.text(r, QStringLiteral("REMARK"))});
        }
    } catch (const db::Error& e) {
        return QStringLiteral("定额库无法打开：") + path + QLatin1Char('\n') + db::plainText(e);
    }
    return {};
}

QString readSources(const QString& Feilvfile, const QString& Mde_name, SeedSources& s)
{
    const QString why = readFeeFile(Feilvfile, s);
    return why.isEmpty() ? readLibrary(Mde_name, s) : why;
}

// Runs one prepared statement for each row of values; a failure carries the statement text.
void execRows(db::Connection& conn, const QString& sql, const std::vector<QVariantList>& rows)
{
    if (rows.empty())
        return;
    db::Statement st = conn.prepare(sql);
    for (const QVariantList& r : rows)
        st.bindAll(r).exec();
}

}  // namespace

QString TCreateProDataBase::TemplatePathOf(const QString& XMlx)
{
    QString name;
    if (XMlx == QStringLiteral("2003清单范本"))
        name = QStringLiteral("清单范本(2003).qd");
    else if (XMlx == QStringLiteral("2009清单范本"))
        name = QStringLiteral("清单范本(2009).qd");
    else if (XMlx == QStringLiteral("可行性估算") || XMlx == QStringLiteral("建议估算"))
        name = QStringLiteral("投资估算项目表.qd");
    else if (XMlx == QStringLiteral("概算") || XMlx == QStringLiteral("预算"))
        name = QStringLiteral("路线概预算项目表.qd");
    else
        return {};
    return AppPaths::sysdata(QStringLiteral("清单范本/") + name);
}

QString TCreateProDataBase::ReportDefaultsPath() { return AppPaths::userFile(QStringLiteral("sysdata/其他/报表默认设置.db")); }

QString TCreateProDataBase::SeedSourcesProblem(const QString& Feilvfile, const QString& Mde_name)
{
    SeedSources s;
    return readSources(Feilvfile, Mde_name, s);
}

bool TCreateProDataBase::InitData(db::Connection& conn, const QString& Feilvfile, const QString& XMlx,
                                  const QString& Mde_name, const QString& Mde_no, const QString& Mc, const QString& Bh,
                                  QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // 1. Bill totals: backward for the tender bills, forward for the estimates.
    const bool tender = XMlx == QStringLiteral("2003清单范本") || XMlx == QStringLiteral("2009清单范本");
    const QString mode = tender ? QStringLiteral("反算") : QStringLiteral("正算");

    SeedSources src;
    QString why = readSources(Feilvfile, Mde_name, src);
    if (why.isEmpty())
        why = readTemplate(XMlx, src);
    if (!why.isEmpty())
        return fail(why);
    if (!conn.isOpen())
        return fail(QStringLiteral("工程文件未打开"));
    if (conn.inTransaction())
        return fail(QStringLiteral("工程文件有未完成的事务"));

    QString current;  // the statement being run, for the failure text
    try {
        db::Transaction t(conn);
        auto exec = [&](const QString& sql, const QVariantList& params) {
            current = sql;
            conn.exec(sql, params);
        };
        // 3.-5. Header, notes, parameters with their places.
        exec(QStringLiteral("insert into 工程基本信息(project_code,PARENT_ID,LEVE,FTYPE,ORDER_ID,项目编号,项目名称,项目类型,"
                            "费率文件,定额编号,定额名称)  values(1,-1,1,'造价文件',1,?,?,?,?,?,?)"),
             {Bh, Mc, XMlx, Feilvfile, Mde_no, Mde_name});
        exec(QStringLiteral("insert into  编制说明(project_code) values(1)"), {});
        exec(QStringLiteral("insert into 费率参数设定值(project_code,ID,LEN_QD_数量,LEN_QD_综合单价,LEN_QD_金额,LEN_DE_工程量,"
                            "LEN_DE_建安单价,LEN_DE_各项费用,LEN_GLJ_消耗量,LEN_GLJ_预算价,LEN_FL,清单合价计算方式,计划利润率,"
                            "税金综合税率,机械不变费用系数,辅助生产间接费率)  values(1,1,3,2,2,3,2,2,3,2,4,?,?,?,1,5)"),
             {mode, isyinggaizeng ? 7.42 : 7.0, isyinggaizeng ? 11.0 : 3.41});
        // 6. The fee-rate file's parameter values.
        {
            QStringList sets;
            for (const QStringList* cols : {&kParamText1, &kParamNumber1, &kParamText2, &kParamNumber2})
                for (const QString& c : *cols)
                    sets << c + QStringLiteral("=?");
            sets << QStringLiteral("计划利润率=?") << QStringLiteral("税金综合税率=?");
            exec(QStringLiteral("update 费率参数设定值 set ") + sets.join(QLatin1Char(',')) +
                     QStringLiteral(" WHERE PROJECT_CODE=1"),
                 src.paramUpdate);
        }
        // 7. The fee table.
        current = QStringLiteral("insert into 费率主表");
        execRows(conn,
                 QStringLiteral("insert into 费率主表(project_code,费率编号,取费类别,") + kFeeRateColumns.join(QLatin1Char(',')) +
                     QStringLiteral(") values(1,") + placeholders(2 + int(kFeeRateColumns.size())) + QLatin1Char(')'),
                 src.feeRows);
        // 9. VAT-reform scaling, then the statutory rates of the region and standard.
        current = QStringLiteral("TMainfeilv::SetGuifei");
        if (isyinggaizeng)
            TMainfeilv::SetYinggaizeng(conn);
        TMainfeilv::SetGuifei(src.fee, conn, src.region, src.standard);
        // 10. Fee formulas.
        current = QStringLiteral("Insert Into 取费公式表");
        execRows(conn,
                 QStringLiteral("Insert Into 取费公式表(project_code,ID,PARENT_ID,LEVE,ORDER_ID,代号,费用项目,计算说明,计算表达式)  "
                                "values(1,?,?,?,?,?,?,?,?)"),
                 src.formulaRows);
        // 11. The template's fixed rows keep its keys and tree links.
        current = QStringLiteral("Insert Into 项目清单表");
        execRows(conn,
                 QStringLiteral("Insert Into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称,单位,代号,计算公式)  "
                                "values(1,?,?,?,?,?,?,?,?,?)"),
                 src.templateRows);
        // 12. Labour, materials and shift-cost items of the main library.
        current = QStringLiteral("Insert Into 人材机代码");
        execRows(conn,
                 QStringLiteral("Insert Into 人材机代码(project_code,de_no,xiao_code,xiao_type,编号,名称,型号规格,单位,材料类别,"
                                "预算价,定额单价,原价,LEIBIE,备注)  values(1,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                 src.resourceRows);
        // 13. The report settings row with its column defaults.
        exec(QStringLiteral("Insert Into 报表设置(PROJECT_CODE)  values(1) "), {});
        // 15.
        current = QStringLiteral("TCreateProDataBase::morenreportSet");
        morenreportSet(conn, QStringLiteral("1"));
        current = QStringLiteral("commit");
        t.commit();
    } catch (const db::Error& e) {
        return fail(QStringLiteral("工程数据初始化失败：") + db::plainText(e) + QLatin1Char('\n') + current);
    }
    return true;
}

void TCreateProDataBase::morenreportSet(db::Connection& conn, const QString& project_code)
{
    const QString path = ReportDefaultsPath();
    if (!QFileInfo(path).isFile())
        return;
    db::DataSet q;
    try {
        db::Connection c = db::openChecked(
            path, {{QStringLiteral("报表设置"),
                    QStringLiteral("纵_左,纵_右,纵_上,纵_下,横_左,横_右,横_上,横_下,水平居中,页码设置,连续页码").split(QLatin1Char(','))}});
        q = c.query(QStringLiteral("select 纵_左,纵_右,纵_上,纵_下   ,横_左,横_右,横_上,横_下,水平居中,页码设置,连续页码  "
                                   "from 报表设置 "));
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(db::plainText(e) + QLatin1Char('\n') + path);
        return;
    }
    if (q.isEmpty())
        return;
    QStringList sets;
    QVariantList params;
    // A margin that is empty (or not a number) keeps the value of the row, the column default.
    for (const char* c : {"纵_左", "纵_右", "纵_上", "纵_下", "横_左", "横_右", "横_上", "横_下"}) {
        const QString col = QString::fromUtf8(c);
        const QString text = q.text(0, col).trimmed();
        bool ok = false;
        const double v = numfmt::TextToFloat(text, &ok);
        if (text.isEmpty() || !ok)
            continue;
        sets << col + QStringLiteral("=?");
        params << v;
    }
    for (const char* c : {"水平居中", "页码设置", "连续页码"}) {
        const QString col = QString::fromUtf8(c);
        sets << col + QStringLiteral("=?");
        params << q.text(0, col);
    }
    params << project_code;
    TPublicVar::ExeCuteSQL(conn, QStringLiteral("update 报表设置 set ") + sets.join(QLatin1Char(',')) +
                                     QStringLiteral(" where project_code=?"),
                           params);
}
