#include "main_feilv.h"

#include "db/data_file.h"

#include "app_paths.h"
#include "atomic_file.h"
#include "create_pro_database.h"
#include "fee_library.h"
#include "library_copy.h"
#include "tree_depth.h"
#include "message_box.h"
#include "numfmt.h"
#include "price_sql.h"
#include "public_var.h"
#include "uconst.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>

std::vector<Tfeilv> FcopyPfeilv;

namespace {

QString num(double v) { return numfmt::FloatToText(v); }

const QStringList kTreeColumns = {
    QStringLiteral("TreeQF费率编号"), QStringLiteral("TreeQF取费类别"), QStringLiteral("TreeQF冬季施工"),
    QStringLiteral("TreeQF雨季施工"), QStringLiteral("TreeQF夜间施工"), QStringLiteral("TreeQF安全施工"),
    QStringLiteral("TreeQF临时设施"), QStringLiteral("TreeQF施工辅助"), QStringLiteral("TreeQF工地转移"),
    QStringLiteral("TreeQF沿海施工"), QStringLiteral("TreeQF其他工程费1"), QStringLiteral("TreeQF高原施工"),
    QStringLiteral("TreeQF风沙施工"), QStringLiteral("TreeQF行车干扰"), QStringLiteral("TreeQF其他工程费2"),
    QStringLiteral("TreeQF养老保险"), QStringLiteral("TreeQF失业保险"), QStringLiteral("TreeQF医疗保险"),
    QStringLiteral("TreeQF住房公积"), QStringLiteral("TreeQF工伤保险"), QStringLiteral("TreeQF规费"),
    QStringLiteral("TreeQF基本费用"), QStringLiteral("TreeQF食品运输"), QStringLiteral("TreeQF职工探亲"),
    QStringLiteral("TreeQF职工取暖"), QStringLiteral("TreeQF财务费用"), QStringLiteral("TreeQF企业管理费")};

struct EditorDef {
    const char* name;
    const char* caption;
    const char* column;
};
const EditorDef kEditors[TFeeEditors::Count] = {
    {"Edt工程所在地", "工程所在地", "工程所在地"}, {"Edt费率标准", "费率标准", "费率标准"},
    {"Edt冬季施工", "冬季施工", "冬季施工"}, {"Edt雨季施工", "雨季施工", "雨季施工"},
    {"Edt夜间施工", "夜间施工", "夜间施工"}, {"Edt高原施工", "高原施工", "高原施工"},
    {"Edt风沙施工", "风沙施工", "风沙施工"}, {"Edt沿海地区", "沿海地区", "沿海地区"},
    {"Edt行车干扰", "行车干扰", "行车干扰"}, {"Edt安全施工", "安全施工", "安全施工"},
    {"Edt临时设施", "临时设施", "临时设施"}, {"Edt施工辅助", "施工辅助", "施工辅助"},
    {"Edt工地转移", "工地转移(Km)", "工地转移"}, {"Edt养老保险", "养老保险(%)", "养老保险"},
    {"Edt失业保险", "失业保险(%)", "失业保险"}, {"EDT医疗保险", "医疗保险(%)", "医疗保险"},
    {"EDT住房公积金", "住房公积金(%)", "住房公积金"}, {"EDT工伤保险", "工伤保险(%)", "工伤保险"},
    {"Edt基本费用", "基本费用", "基本费用"}, {"Edt职工探亲", "职工探亲", "职工探亲"},
    {"Edt职工取暖", "职工取暖", "职工取暖"}, {"Edt财务费用", "财务费用", "财务费用"},
    {"EDT综合里程", "综合里程", "综合里程"}, {"EDT粮食", "粮食", "粮食"}, {"EDT燃料", "燃料", "燃料"},
    {"EDT蔬菜", "蔬菜", "蔬菜"}, {"EDT水", "水", "水"}, {"Edt计划利润率", "计划利润率%", "计划利润率"},
    {"edt税金综合税率", "税金税率%", "税金综合税率"}};

// The statutory rates: parameter column -> fee-table column.
QString statutoryFeeColumn(const QString& paramColumn)
{
    return paramColumn == QStringLiteral("住房公积金") ? QStringLiteral("住房公积") : paramColumn;
}

// The text columns of the parameter row among the 29 (the rest are numbers).
bool isTextParam(int i)
{
    return i <= TFeeEditors::施工辅助 || (i >= TFeeEditors::基本费用 && i <= TFeeEditors::财务费用);
}

const QString kParamSelect = QStringLiteral(
    " Select ID,工程所在地,费率标准,冬季施工,雨季施工,夜间施工,高原施工,风沙施工   ,沿海地区,行车干扰,安全施工,"
    "临时设施,施工辅助,工地转移,养老保险,失业保险   ,医疗保险,住房公积金,工伤保险,基本费用,职工探亲,职工取暖,"
    "财务费用,综合里程   ,粮食,燃料,蔬菜,水,计划利润率,税金综合税率 From 费率参数设定值 ");

QString feeTableSelect()
{
    return QStringLiteral("select 费率编号,取费类别,") + TMainfeilv::RateColumns().join(QLatin1Char(',')) +
           QStringLiteral(" from 费率主表");
}

void refillTree(db::Connection& con, TQfTree& tree) { TMainfeilv::AddQfMain(con, tree); }

}  // namespace

// ---------------------------------------------------------------- editor set and tree rows

TFeeEditors::TFeeEditors()
{
    for (int i = 0; i < Count; ++i) {
        m_e[size_t(i)].name = QString::fromUtf8(kEditors[i].name);
        m_e[size_t(i)].caption = QString::fromUtf8(kEditors[i].caption);
        m_e[size_t(i)].column = QString::fromUtf8(kEditors[i].column);
    }
}

int TFeeEditors::indexOfName(const QString& name) const
{
    for (int i = 0; i < Count; ++i)
        if (m_e[size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TFeeEditors::indexOfColumn(const QString& column) const
{
    for (int i = 0; i < Count; ++i)
        if (m_e[size_t(i)].column == column)
            return i;
    return -1;
}

QStringList TFeeEditors::columns()
{
    QStringList l;
    for (const auto& d : kEditors)
        l << QString::fromUtf8(d.column);
    return l;
}

const QStringList& TQfTree::columnNames() { return kTreeColumns; }

QString TQfTree::tableColumn(const QString& treeColumn)
{
    return treeColumn.startsWith(QStringLiteral("TreeQF"), Qt::CaseInsensitive) ? treeColumn.mid(6) : treeColumn;
}

void TQfTree::clear()
{
    m_rows.clear();
    focusedRow = -1;
    selectedRows.clear();
}

int TQfTree::addRow()
{
    QStringList cells;
    for (int i = 0; i < kTreeColumns.size(); ++i)
        cells << QString();
    m_rows.push_back(cells);
    return int(m_rows.size()) - 1;
}

int TQfTree::columnIndex(const QString& column) const
{
    for (int i = 0; i < kTreeColumns.size(); ++i)
        if (kTreeColumns[i].compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TQfTree::text(int row, const QString& column) const
{
    const int c = columnIndex(column);
    if (row < 0 || row >= rowCount() || c < 0)
        return {};
    return m_rows[size_t(row)][c];
}

void TQfTree::setText(int row, const QString& column, const QString& text)
{
    const int c = columnIndex(column);
    if (row < 0 || row >= rowCount() || c < 0)
        return;
    m_rows[size_t(row)][c] = text;
}

// ---------------------------------------------------------------- column lists

const QStringList& TMainfeilv::ClassColumns()
{
    static const QStringList l = {
        QStringLiteral("人工土方1"), QStringLiteral("机械土方2"), QStringLiteral("汽车运输3"),
        QStringLiteral("人工石方4"), QStringLiteral("机械石方5"), QStringLiteral("高级路面6"),
        QStringLiteral("其他路面7"), QStringLiteral("构造物一8"), QStringLiteral("构造物二9"),
        QStringLiteral("构造物三10"), QStringLiteral("技术复杂大桥11"), QStringLiteral("隧道12"),
        QStringLiteral("钢材及钢结构13"), QStringLiteral("设备安装工程14"), QStringLiteral("金属标志牌安装15")};
    return l;
}

const QStringList& TMainfeilv::LookupItems()
{
    static const QStringList l = {
        QStringLiteral("冬季施工"), QStringLiteral("雨季施工"), QStringLiteral("夜间施工"), QStringLiteral("高原施工"),
        QStringLiteral("风沙施工"), QStringLiteral("沿海施工"), QStringLiteral("行车干扰"), QStringLiteral("安全施工"),
        QStringLiteral("临时设施"), QStringLiteral("施工辅助"), QStringLiteral("基本费用"), QStringLiteral("职工探亲"),
        QStringLiteral("职工取暖"), QStringLiteral("财务费用")};
    return l;
}

const QStringList& TMainfeilv::RateColumns()
{
    static const QStringList l = [] {
        QStringList r;
        for (int i = 2; i < kTreeColumns.size(); ++i)
            r << kTreeColumns[i].mid(6);
        return r;
    }();
    return l;
}

const QStringList& TMainfeilv::VatItems()
{
    static const QStringList l = {
        QStringLiteral("冬季施工"), QStringLiteral("雨季施工"), QStringLiteral("夜间施工"), QStringLiteral("高原施工"),
        QStringLiteral("风沙施工"), QStringLiteral("沿海施工"), QStringLiteral("行车干扰"), QStringLiteral("安全施工"),
        QStringLiteral("临时设施"), QStringLiteral("施工辅助"), QStringLiteral("工地转移"), QStringLiteral("基本费用"),
        QStringLiteral("食品运输"), QStringLiteral("职工探亲"), QStringLiteral("职工取暖"), QStringLiteral("财务费用")};
    return l;
}

QString TMainfeilv::ItemColumnOf(const QString& item) { return item; }

int TMainfeilv::EditorOfItem(const QString& item)
{
    if (item == QStringLiteral("沿海施工"))
        return TFeeEditors::沿海地区;
    return TFeeEditors().indexOfColumn(item);
}

QStringList TMainfeilv::GroupMembers(const QString& group)
{
    if (group == QStringLiteral("其他工程费1"))
        return {QStringLiteral("冬季施工"), QStringLiteral("雨季施工"), QStringLiteral("夜间施工"),
                QStringLiteral("安全施工"), QStringLiteral("临时设施"), QStringLiteral("施工辅助"),
                QStringLiteral("工地转移"), QStringLiteral("沿海施工")};
    if (group == QStringLiteral("其他工程费2"))
        return {QStringLiteral("高原施工"), QStringLiteral("风沙施工"), QStringLiteral("行车干扰")};
    if (group == QStringLiteral("规费"))
        return {QStringLiteral("养老保险"), QStringLiteral("失业保险"), QStringLiteral("医疗保险"),
                QStringLiteral("住房公积"), QStringLiteral("工伤保险")};
    if (group == QStringLiteral("企业管理费"))
        return {QStringLiteral("基本费用"), QStringLiteral("食品运输"), QStringLiteral("职工探亲"),
                QStringLiteral("职工取暖"), QStringLiteral("财务费用")};
    return {};
}

QString TMainfeilv::GroupOf(const QString& column)
{
    for (const QString g : {QStringLiteral("其他工程费1"), QStringLiteral("其他工程费2"), QStringLiteral("规费"),
                            QStringLiteral("企业管理费")})
        if (GroupMembers(g).contains(column))
            return g;
    return {};
}

QString TMainfeilv::GroupSumSql(const QString& group)
{
    if (group == QStringLiteral("其他工程费1"))
        return QStringLiteral(
            "Update 费率主表 set 其他工程费1=ifnull(冬季施工,0)+ifnull(雨季施工,0) +ifnull(夜间施工,0)+ifnull(安全施工,0)"
            "+ifnull(临时设施,0)+ifnull(施工辅助,0) +ifnull(工地转移,0)+ifnull(沿海施工,0) ");
    if (group == QStringLiteral("其他工程费2"))
        return QStringLiteral("Update 费率主表 set 其他工程费2=ifnull(高原施工,0)+ifnull(风沙施工,0) +ifnull(行车干扰,0)");
    if (group == QStringLiteral("企业管理费"))
        return QStringLiteral(
            "Update 费率主表 set 企业管理费=ifnull(基本费用,0)+ifnull(食品运输,0) +ifnull(职工探亲,0)+ifnull(职工取暖,0)"
            "+ifnull(财务费用,0)");
    if (group == QStringLiteral("规费"))
        return QStringLiteral(
            "Update 费率主表 set 规费=ifnull(养老保险,0)+ifnull(失业保险,0) +ifnull(医疗保险,0)+ifnull(住房公积,0)"
            "+ifnull(工伤保险,0) where 费率编号<=15 ");
    return {};
}

// ---------------------------------------------------------------- files

QString TMainfeilv::LibraryPath(const QString& FfeilvFile)
{
    return AppPaths::sysdata(QStringLiteral("费率/") + FfeilvFile + QStringLiteral(".GFL"));
}

QString TMainfeilv::YgzFilePath() { return AppPaths::sysdata(QStringLiteral("费率/营改增费率调整.db")); }

QString TMainfeilv::JianguanFilePath() { return AppPaths::sysdata(QStringLiteral("建设单管理费费率")); }

bool TMainfeilv::Connectfielv(db::Connection& AdoFeilvcon, const QString& FfeilvFile)
{
    const QString path = LibraryPath(FfeilvFile);
    if (FfeilvFile.trimmed().isEmpty() || !QFileInfo(path).isFile())
        return false;
    try {
        // The copy holds every table of a fee-rate file, or the file is refused: a view in its
        // place is never copied.
        db::Connection mem = TFeeLibrary::Open(path);
        AdoFeilvcon = std::move(mem);
        return true;
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(QStringLiteral("无法打开费率文件：") + path + QLatin1Char('\n') + db::plainText(e));
        return false;
    }
}

double TMainfeilv::FactorValue(const QString& text)
{
    bool ok = false;
    const double f = numfmt::TextToFloat(text, &ok);
    if (!ok || f == 0)
        return 1;
    return f;
}

QStringList TMainfeilv::JianguanMethods(db::Connection& Adocon)
{
    // The SQLite inside SQLCipher predates the pragma table functions: the attached databases
    // are read through the PRAGMA statement. Any failure is shown (GetDataSet), never taken for
    // "no methods", so that a coefficient typed next to an empty list is not lost unseen.
    QStringList l;
    db::DataSet dbs;
    if (!TPublicVar::GetDataSet(Adocon, QStringLiteral("PRAGMA database_list"), &dbs))
        return l;
    bool attached = false;
    for (int r = 0; r < dbs.rowCount() && !attached; ++r)
        attached = dbs.text(r, QStringLiteral("name")).compare(QLatin1String("jianguanbiaozhun"), Qt::CaseInsensitive) == 0;
    if (!attached)
        return l;
    db::DataSet m;
    if (!TPublicVar::GetDataSet(Adocon, QStringLiteral("select  文件名    from jianguanbiaozhun.费率文件 "), &m))
        return l;
    for (int r = 0; r < m.rowCount(); ++r)
        l << m.text(r, QStringLiteral("文件名"));
    return l;
}

// ---------------------------------------------------------------- fee parameters

void TMainfeilv::Loadcanshusheding(db::Connection& Adocon, TFeeEditors& eds)
{
    db::DataSet q;
    const bool ok = TPublicVar::GetDataSet(Adocon, kParamSelect, &q);
    for (int i = 0; i < TFeeEditors::Count; ++i)
        eds[i].value = (ok && !q.isEmpty()) ? q.text(0, eds[i].column) : QString();
}

void TMainfeilv::SetComIndex(db::Connection& Adocon, const QString& OldVal, TFeeEditor& Edt, bool isStandard)
{
    if (Edt.items.isEmpty()) {
        Edt.value.clear();
        return;
    }
    if (Edt.items.contains(OldVal)) {
        Edt.value = OldVal;
        return;
    }
    Edt.value = Edt.items.first();
    if (isStandard)
        TPublicVar::ExeCuteSQL(Adocon, QStringLiteral("update 费率参数设定值 set 费率标准=?"), {Edt.value});
}

void TMainfeilv::AddDiqu(db::Connection& AdoFeilvcon, db::Connection& Adocon, TFeeEditors& eds, TQfTree& TreeQF,
                         bool ComChange, bool applyVat)
{
    if (!AdoFeilvcon.isOpen())
        return;
    TFeeEditor& e = eds[TFeeEditors::工程所在地];
    const QString old = e.value;
    e.items.clear();
    e.dropDownRows = 36;
    db::DataSet q;
    if (TPublicVar::GetDataSet(AdoFeilvcon, QStringLiteral("select 地区 from 费率地区 order by order_Id "), &q))
        for (int r = 0; r < q.rowCount(); ++r)
            e.items << q.text(r, QStringLiteral("地区"));
    SetComIndex(Adocon, old, e);
    // A stored region that the library lacks falls back to the first one; the project keeps the
    // region it now shows, as it does for the standard.
    if (!e.value.isEmpty() && e.value != old)
        WriteParam(Adocon, e.column, e.value);
    AddFeilvBiaozhun(AdoFeilvcon, Adocon, eds, TreeQF, ComChange, applyVat);
}

void TMainfeilv::AddFeilvBiaozhun(db::Connection& AdoFeilvcon, db::Connection& Adocon, TFeeEditors& eds,
                                  TQfTree& TreeQF, bool ComChange, bool applyVat)
{
    if (!AdoFeilvcon.isOpen())
        return;
    TFeeEditor& e = eds[TFeeEditors::费率标准];
    db::DataSet q;
    const bool ok = TPublicVar::GetDataSet(AdoFeilvcon, QStringLiteral("select * from 费率文件标准 where 地区=?"), &q,
                                           {eds[TFeeEditors::工程所在地].value});
    const QString old = e.value;
    e.items.clear();
    if (ok)
        for (int r = 0; r < q.rowCount(); ++r)
            e.items << q.text(r, QStringLiteral("费率文件名称"));
    SetComIndex(Adocon, old, e, true);
    AddOhtercanshu(AdoFeilvcon, Adocon, eds, TreeQF, ComChange, applyVat);
}

void TMainfeilv::AddOhtercanshu(db::Connection& AdoFeilvcon, db::Connection& Adocon, TFeeEditors& eds,
                                TQfTree& TreeQF, bool ComChange, bool applyVat)
{
    if (!AdoFeilvcon.isOpen())
        return;
    const QString region = eds[TFeeEditors::工程所在地].value;
    const QString standard = eds[TFeeEditors::费率标准].value;
    db::DataSet rows;
    TPublicVar::GetDataSet(AdoFeilvcon,
                           QStringLiteral("select * from 费率值 where 地区=? and 费率文件名称=? order by order_id "),
                           &rows, {region, standard});

    // Add: one item's list from the rows already read.
    auto add = [&](const QString& item, TFeeEditor& ed) {
        const QString old = ed.value;
        ed.items.clear();
        ed.dropDownRows = 50;
        for (int r = 0; r < rows.rowCount(); ++r)
            if (rows.text(r, QStringLiteral("费率项目")) == item)
                ed.items << rows.text(r, QStringLiteral("参数名称"));
        SetComIndex(Adocon, old, ed);
    };
    QStringList fallbacks;
    for (const QString& item : LookupItems()) {
        TFeeEditor& ed = eds[EditorOfItem(item)];
        const QString before = ed.value;
        add(item, ed);
        if (ed.value != before && !ed.value.isEmpty())
            fallbacks << ed.column;
    }

    if (ComChange) {
        // The rates about to be looked up are those of the parameters now shown: store them, so
        // the parameter row and the fee table agree.
        for (const QString& column : fallbacks)
            WriteParam(Adocon, column, eds[eds.indexOfColumn(column)].value);
        SetGuifei(AdoFeilvcon, Adocon, region, standard);
        for (const QString& item : LookupItems())
            TMainfeilv::ComChange(AdoFeilvcon, Adocon, &rows, item, eds[EditorOfItem(item)].value, item, region,
                                  standard, applyVat);
        db::DataSet g;
        if (TPublicVar::GetDataSet(Adocon,
                                   QStringLiteral("select ifnull(养老保险,0),ifnull(失业保险,0),ifnull(医疗保险,0),"
                                                  "ifnull(住房公积金,0),ifnull(工伤保险,0) from 费率参数设定值"),
                                   &g) &&
            !g.isEmpty()) {
            for (int i = 0; i < 5; ++i) {
                TFeeEditor& ed = eds[TFeeEditors::养老保险 + i];
                ed.value = db::toText(g.value(0, i));
                ed.items = QStringList{ed.value};
            }
        }
    }
    refillTree(Adocon, TreeQF);
}

void TMainfeilv::ComChange(db::Connection& AdoFeilvcon, db::Connection& Adocon, const db::DataSet* Cds,
                           const QString& constValname, const QString& constVal, const QString& FieldName,
                           const QString& region, const QString& standard, bool applyVat)
{
    if (!AdoFeilvcon.isOpen() || !RateColumns().contains(FieldName))
        return;
    double factor[16];
    for (double& f : factor)
        f = 1;
    if (applyVat && isyinggaizeng && QFileInfo(YgzFilePath()).isFile() && VatItems().contains(FieldName)) {
        try {
            db::Connection y = db::openChecked(
                YgzFilePath(), {{QStringLiteral("营改增费率调整"), {QStringLiteral("费率编号"), FieldName}}});
            const db::DataSet q = y.query(QStringLiteral("select 费率编号,") + FieldName +
                                          QStringLiteral(" from 营改增费率调整 WHERE 费率编号<=13 order by 费率编号 "));
            for (int r = 0; r < q.rowCount(); ++r) {
                const qint64 k = numfmt::ToIntClamped(q.number(r, QStringLiteral("费率编号")));
                if (k >= 1 && k <= 13)
                    factor[k] = FactorValue(db::toText(q.value(r, 1)));
            }
        } catch (const db::Error&) {
            // No readable factors: the library rates apply unchanged.
        }
    }

    db::DataSet own;
    if (!Cds) {
        if (!TPublicVar::GetDataSet(AdoFeilvcon,
                                    QStringLiteral("select * from 费率值 where 地区=? and 费率文件名称=? and 费率项目=? "
                                                   "and 参数名称=? order by 参数号"),
                                    &own, {region, standard, constValname, constVal}))
            return;
        Cds = &own;
    }
    int found = -1;
    for (int r = 0; r < Cds->rowCount(); ++r)
        if (Cds->text(r, QStringLiteral("费率项目")) == constValname &&
            Cds->text(r, QStringLiteral("参数名称")) == constVal) {
            found = r;
            break;
        }
    if (found < 0)
        return;

    QStringList list;
    const QStringList& cls = ClassColumns();
    for (int k = 1; k <= 15; ++k) {
        const double rate = TPublicVar::StrToFloat(Cds->text(found, cls[k - 1]));
        const double v = k <= 13 ? TPublicVar::RoundFloat(factor[k] * rate, 2) : rate;
        list << QStringLiteral("Update 费率主表 set ") + FieldName + QLatin1Char('=') + num(v) +
                    QStringLiteral(" where 费率编号=") + QString::number(k) + QLatin1Char(' ');
    }
    const QString group = GroupOf(FieldName);
    if (!group.isEmpty() && group != QStringLiteral("规费"))
        list << GroupSumSql(group);
    TPublicVar::ExCuteSQLList(Adocon, list);
}

void TMainfeilv::SetGuifei(db::Connection& AdoFeilvcon, db::Connection& Adocon, const QString& diqu,
                           const QString& feilv)
{
    double v[5] = {0, 0, 0, 0, 0};
    db::DataSet q;
    if (TPublicVar::GetDataSet(AdoFeilvcon,
                               QStringLiteral("select 养老保险,失业保险,医疗保险,住房公积金,工伤保险 from 规费费率  "
                                              "where 地区=? and 费率文件名称=?"),
                               &q, {diqu, feilv}) &&
        !q.isEmpty())
        for (int i = 0; i < 5; ++i)
            v[i] = TPublicVar::StrToFloat(db::toText(q.value(0, i)));
    const QStringList params = {QStringLiteral("养老保险"), QStringLiteral("失业保险"), QStringLiteral("医疗保险"),
                                QStringLiteral("住房公积金"), QStringLiteral("工伤保险")};
    QStringList list;
    for (int i = 0; i < 5; ++i)
        list << QStringLiteral("update 费率参数设定值 set ") + params[i] + QLatin1Char('=') + num(v[i]);
    for (int i = 0; i < 5; ++i)
        list << QStringLiteral("Update 费率主表 set ") + statutoryFeeColumn(params[i]) + QLatin1Char('=') + num(v[i]) +
                    QStringLiteral(" where 费率编号<=15 ");
    list << GroupSumSql(QStringLiteral("规费"));
    TPublicVar::ExCuteSQLList(Adocon, list);
}

void TMainfeilv::SetYinggaizeng(db::Connection& Adocon)
{
    if (!QFileInfo(YgzFilePath()).isFile())
        return;
    db::DataSet q;
    try {
        db::Connection y = db::openChecked(YgzFilePath(), {{QStringLiteral("营改增费率调整"), {QStringLiteral("费率编号")}}});
        q = y.query(QStringLiteral("select * from 营改增费率调整 order by 费率编号 "));
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(db::refusalText(e, YgzFilePath()));
        return;
    }
    QStringList list;
    for (int r = 0; r < q.rowCount(); ++r) {
        bool ok = false;
        const qint64 cls = db::toText(q.value(r, QStringLiteral("费率编号"))).toLongLong(&ok);
        if (!ok) {
            const double d = q.number(r, QStringLiteral("费率编号"));
            if (d != std::floor(d))
                continue;
        }
        const qint64 k = ok ? cls : numfmt::ToIntClamped(q.number(r, QStringLiteral("费率编号")));
        QStringList sets;
        for (const QString& item : VatItems()) {
            const double f = q.hasField(item) ? FactorValue(q.text(r, item)) : 1.0;
            sets << item + QStringLiteral("=calc_round(") + item + QLatin1Char('*') + num(f) + QStringLiteral(",2)");
        }
        list << QStringLiteral("update 费率主表 set ") + sets.join(QLatin1Char(',')) + QStringLiteral(" where 费率编号=") +
                    QString::number(k);
    }
    // The scaled members change their group totals: sum them again so the table stays consistent.
    list << GroupSumSql(QStringLiteral("其他工程费1")) << GroupSumSql(QStringLiteral("其他工程费2"))
         << GroupSumSql(QStringLiteral("企业管理费"));
    pricecalc::registerFunctions(Adocon);
    TPublicVar::ExCuteSQLList(Adocon, list);
}

// ---------------------------------------------------------------- fee table

void TMainfeilv::AddQfMain(db::Connection& Adocon, TQfTree& TreeQF)
{
    if (!Adocon.isOpen())
        return;
    TQfTree fresh;
    db::DataSet q;
    if (TPublicVar::GetDataSet(Adocon, QStringLiteral("select * from 费率主表 order by 费率编号 "), &q)) {
        for (int r = 0; r < q.rowCount(); ++r) {
            const int row = fresh.addRow();
            for (const QString& c : kTreeColumns) {
                const QString col = c.mid(6);
                if (q.hasField(col))
                    fresh.setText(row, c, q.text(r, col));
            }
        }
    }
    const QString focusCol = TreeQF.focusedColumn;
    TreeQF = std::move(fresh);
    TreeQF.focusedColumn = focusCol;
}

void TMainfeilv::TreeQfmainedited(db::Connection&, TQfTree& TreeQF, int row)
{
    if (row < 0 || row >= TreeQF.rowCount())
        return;
    const QString focused = TQfTree::tableColumn(TreeQF.focusedColumn);
    for (const QString g : {QStringLiteral("其他工程费1"), QStringLiteral("其他工程费2"), QStringLiteral("规费"),
                            QStringLiteral("企业管理费")}) {
        const QStringList members = GroupMembers(g);
        bool isMember = false;
        for (const QString& m : members)
            if (m.compare(focused, Qt::CaseInsensitive) == 0)
                isMember = true;
        if (!isMember)
            continue;
        double sum = 0;
        for (const QString& m : members)
            sum += TPublicVar::StrToFloat(TreeQF.text(row, QStringLiteral("TreeQF") + m));
        TreeQF.setText(row, QStringLiteral("TreeQF") + g, num(sum));
    }
}

bool TMainfeilv::ParseNumber(const QString& text, double& value, const QString& caption)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        value = 0;
        return true;
    }
    bool ok = false;
    value = numfmt::TextToFloat(t, &ok);
    if (ok && std::isfinite(value))
        return true;
    TMessageBox::ShowMessage((caption.isEmpty() ? QString() : caption + QStringLiteral("：")) + QStringLiteral("“") + t +
                             QStringLiteral("”不是有效的数字"));
    return false;
}

bool TMainfeilv::SaveQfmain(db::Connection& Adocon, const TQfTree& TreeQF, int row)
{
    if (row < 0 || row >= TreeQF.rowCount())
        return false;
    QVariantList params;
    params << TreeQF.text(row, QStringLiteral("TreeQF取费类别"));
    QStringList sets;
    for (const QString& col : RateColumns()) {
        double v = 0;
        if (!ParseNumber(TreeQF.text(row, QStringLiteral("TreeQF") + col), v, col))
            return false;
        params << v;
        sets << QLatin1Char(',') + col + QStringLiteral("=?");
    }
    double cls = 0;
    if (!ParseNumber(TreeQF.text(row, QStringLiteral("TreeQF费率编号")), cls, QStringLiteral("费率编号")))
        return false;
    params << qlonglong(cls);
    return TPublicVar::ExeCuteSQL(Adocon,
                                  QStringLiteral("update 费率主表 set  取费类别=?") + sets.join(QString()) +
                                      QStringLiteral(" where 费率编号=?"),
                                  params);
}

// ---------------------------------------------------------------- distances

double TMainfeilv::Neicha(double SmallVal, double BigVal, double Shuru, double samllzhibiao, double Bjgzhibiao,
                          int LEN_FL)
{
    const long double v = (long double)SmallVal + ((long double)BigVal - SmallVal) * ((long double)Shuru - samllzhibiao) /
                                                      ((long double)Bjgzhibiao - samllzhibiao);
    return TPublicVar::RoundFloat(double(v), LEN_FL);
}

double TMainfeilv::Calczonghelc(double liangshi, double ranliao, double shucai, double shui)
{
    return 0.06 * liangshi + 0.09 * ranliao + 0.15 * shucai + 0.70 * shui;
}

namespace {

struct Bracket {
    double s, b;
    bool upperInclusive;
};

struct DistanceItem {
    QString item;
    double first;
    double last;
    double step;
    std::vector<Bracket> brackets;
    const QString* factors;  // 工地转移 / 食品运输 program-wide strings
};

bool libraryRow(db::Connection& lib, const QString& item, double p, std::vector<double>& rates)
{
    db::DataSet q;
    if (!TPublicVar::GetDataSet(lib,
                                QStringLiteral("select * from 费率值  where 地区=? and 费率文件名称=?  and  费率项目=? "
                                               " and 参数号 = ?"),
                                &q, {QStringLiteral("北京"), QStringLiteral("部颁费率标准(2007)"), item, p}) ||
        q.isEmpty())
        return false;
    rates.assign(15, 0);
    for (int k = 0; k < 15; ++k)
        rates[size_t(k)] = TPublicVar::StrToFloat(q.text(0, TMainfeilv::ClassColumns()[k]));
    return true;
}

void calcDistance(db::Connection& lib, db::Connection& con, double d, int LEN_FL, const DistanceItem& it,
                  bool applyVat)
{
    QStringList list;
    const QString col = it.item;
    auto rateStatement = [&](int k, double v) {
        return QStringLiteral("update 费率主表 set  ") + col + QLatin1Char('=') + num(v) +
               QStringLiteral("   where 费率编号=") + QString::number(k) + QStringLiteral("  ");
    };
    if (!(d >= it.first)) {  // below the first breakpoint, negative or not a number
        list << QStringLiteral("update 费率主表 set ") + col + QStringLiteral("=0   where 费率编号<=15 ");
    } else if (d > it.last) {
        std::vector<double> last, inc;
        if (lib.isOpen() && libraryRow(lib, col, it.last, last)) {
            if (!libraryRow(lib, col, 0, inc))
                inc.assign(15, 0);
            for (int k = 1; k <= 15; ++k) {
                const long double v = (long double)inc[size_t(k - 1)] * (d - it.last) / it.step + last[size_t(k - 1)];
                list << rateStatement(k, TPublicVar::RoundFloat(double(v), LEN_FL));
            }
        }
    } else {
        for (const Bracket& b : it.brackets) {
            if (d >= b.s && (d < b.b || (b.upperInclusive && d <= b.b))) {
                std::vector<double> small, big;
                if (lib.isOpen() && libraryRow(lib, col, b.s, small) && libraryRow(lib, col, b.b, big))
                    for (int k = 1; k <= 15; ++k)
                        list << rateStatement(k, TMainfeilv::Neicha(small[size_t(k - 1)], big[size_t(k - 1)], d, b.s,
                                                                     b.b, LEN_FL));
                break;
            }
        }
    }
    // The VAT factors scale the rates this batch has just taken from the library, and only
    // those: where the library gave no rows the stored rate was already scaled when it was
    // written, and scaling it again on every confirmation would shrink it each time.
    const bool fromLibrary = d >= it.first && !list.isEmpty();
    if (applyVat && isyinggaizeng && fromLibrary)
        for (int k = 1; k <= 13; ++k)
            list << QStringLiteral("update 费率主表 set ") + col + QStringLiteral("=calc_round(") + col + QLatin1Char('*') +
                        num(TMainfeilv::FactorValue(it.factors[k])) + QStringLiteral(",2) where 费率编号=") +
                        QString::number(k) + QLatin1Char(' ');
    pricecalc::registerFunctions(con);
    TPublicVar::ExCuteSQLList(con, list);
}

}  // namespace

void TMainfeilv::CalcGdzyf(db::Connection& AdoFeilvcon, db::Connection& Adocon, double juli, int LEN_FL,
                           bool applyVat)
{
    static const DistanceItem it{QStringLiteral("工地转移"), 50, 1000, 100,
                                 {{50, 100, false}, {100, 300, false}, {300, 500, false}, {500, 1000, true}},
                                 工地转移};
    calcDistance(AdoFeilvcon, Adocon, juli, LEN_FL, it, applyVat);
}

void TMainfeilv::Calcshipin(db::Connection& AdoFeilvcon, db::Connection& Adocon, double juli, int LEN_FL,
                            bool applyVat)
{
    static const DistanceItem it{QStringLiteral("食品运输"), 1, 50, 10,
                                 {{1, 3, false}, {3, 5, false}, {5, 8, false}, {8, 10, true}, {10, 15, true},
                                  {15, 20, true}, {20, 25, true}, {25, 30, true}, {30, 40, true}, {40, 50, true}},
                                 食品运输};
    calcDistance(AdoFeilvcon, Adocon, juli, LEN_FL, it, applyVat);
}

// ---------------------------------------------------------------- exchange file

bool TMainfeilv::Exportqufei(db::Connection& Adocon, const QString& path)
{
    if (path.trimmed().isEmpty())
        return false;
    // Written beside the target and renamed over it only when complete: the old file stays
    // whole until that one step.
    QString error;
    const bool ok = TAtomicFile::Replace(
        path,
        [&](const QString& tmp, QString* why) {
            try {
                const db::DataSet fees = Adocon.query(feeTableSelect());
                const QStringList pcols = TFeeEditors::columns();
                const db::DataSet params = Adocon.query(QStringLiteral("select ID,") + pcols.join(QLatin1Char(',')) +
                                                        QStringLiteral(" from 费率参数设定值"));
                db::Connection f = db::Connection::open(tmp, db::OpenMode::Create);
                db::Transaction t(f);
                for (const QString& sql : TCreateProDataBase::ProTableStatements())
                    f.exec(sql);
                QStringList marks;
                for (int i = 0; i < RateColumns().size(); ++i)
                    marks << QStringLiteral("?");
                db::Statement ins = f.prepare(QStringLiteral("insert into 费率主表(费率编号,取费类别,") +
                                              RateColumns().join(QLatin1Char(',')) + QStringLiteral(") values(?,?,") +
                                              marks.join(QLatin1Char(',')) + QStringLiteral(")"));
                for (int r = 0; r < fees.rowCount(); ++r) {
                    QVariantList v;
                    v << fees.value(r, QStringLiteral("费率编号")) << fees.text(r, QStringLiteral("取费类别"));
                    for (const QString& c : RateColumns())
                        v << TPublicVar::StrToFloat(fees.text(r, c));
                    ins.bindAll(v);
                    ins.exec();
                }
                QStringList pmarks;
                for (int i = 0; i < pcols.size(); ++i)
                    pmarks << QStringLiteral("?");
                db::Statement insp = f.prepare(QStringLiteral("insert into 费率参数设定值(ID,") +
                                               pcols.join(QLatin1Char(',')) + QStringLiteral(") values(?,") +
                                               pmarks.join(QLatin1Char(',')) + QStringLiteral(")"));
                for (int r = 0; r < params.rowCount(); ++r) {
                    QVariantList v;
                    v << params.value(r, QStringLiteral("ID"));
                    for (int i = 0; i < pcols.size(); ++i) {
                        if (isTextParam(i))
                            v << params.text(r, pcols[i]);
                        else
                            v << TPublicVar::StrToFloat(params.text(r, pcols[i]));
                    }
                    insp.bindAll(v);
                    insp.exec();
                }
                t.commit();
                return true;
            } catch (const db::Error& e) {
                *why = db::plainText(e);
                return false;
            }
        },
        &error);
    if (!ok)
        TMessageBox::ShowMessage(QStringLiteral("导出失败：") + error);
    return ok;
}

bool TMainfeilv::Importqufei(db::Connection& Adocon, const QString& path)
{
    if (path.trimmed().isEmpty())
        return false;
    if (!QFileInfo(path).isFile()) {
        TMessageBox::ShowMessage(QStringLiteral("文件不存在：") + path);
        return false;
    }
    const QStringList pcols = TFeeEditors::columns();
    db::DataSet fees, params;
    try {
        db::Connection f = db::openChecked(
            path, {{QStringLiteral("费率主表"), QStringList{QStringLiteral("费率编号"), QStringLiteral("取费类别")} + RateColumns()},
                   {QStringLiteral("费率参数设定值"), QStringList{QStringLiteral("ID")} + pcols}});
        fees = f.query(feeTableSelect());
        params = f.query(QStringLiteral("select ID,") + pcols.join(QLatin1Char(',')) + QStringLiteral(" from 费率参数设定值"));
    } catch (const db::Error& e) {
        // A damaged file says so; anything else is no fee file.
        TMessageBox::ShowMessage(e.code() == db::damagedCode() ? db::plainText(e)
                                                               : QStringLiteral("不是有效的费率文件：") + path);
        return false;
    }

    // Every value is checked before anything is written: a file with a rate that is not a
    // number is refused as a whole.
    auto bad = [&](const QString& what) {
        TMessageBox::ShowMessage(QStringLiteral("不是有效的费率文件：") + path + QLatin1Char('\n') + what);
        return false;
    };
    std::vector<QVariantList> feeRows, paramRows;
    for (int r = 0; r < fees.rowCount(); ++r) {
        QVariantList v;
        v << fees.text(r, QStringLiteral("取费类别"));
        for (const QString& c : RateColumns()) {
            bool ok = true;
            const QString t = fees.text(r, c).trimmed();
            const double d = t.isEmpty() ? 0 : numfmt::TextToFloat(t, &ok);
            if (!ok)
                return bad(c + QStringLiteral("：") + t);
            v << d;
        }
        bool ok = false;
        const qlonglong cls = fees.text(r, QStringLiteral("费率编号")).toLongLong(&ok);
        if (!ok)
            return bad(QStringLiteral("费率编号：") + fees.text(r, QStringLiteral("费率编号")));
        v << cls;
        feeRows.push_back(v);
    }
    for (int r = 0; r < params.rowCount(); ++r) {
        QVariantList v;
        for (int i = 0; i < pcols.size(); ++i) {
            const QString t = params.text(r, pcols[i]);
            if (isTextParam(i)) {
                v << t;
                continue;
            }
            bool ok = true;
            const double d = t.trimmed().isEmpty() ? 0 : numfmt::TextToFloat(t, &ok);
            if (!ok)
                return bad(pcols[i] + QStringLiteral("：") + t);
            v << d;
        }
        v << params.value(r, QStringLiteral("ID"));
        paramRows.push_back(v);
    }

    try {
        db::Transaction t(Adocon);
        QStringList sets;
        for (const QString& c : RateColumns())
            sets << c + QStringLiteral("=?");
        db::Statement up = Adocon.prepare(QStringLiteral("update 费率主表 set 取费类别=?,") + sets.join(QLatin1Char(',')) +
                                          QStringLiteral(" where 费率编号=?"));
        for (const QVariantList& v : feeRows) {
            up.bindAll(v);
            up.exec();
        }
        QStringList psets;
        for (const QString& c : pcols)
            psets << c + QStringLiteral("=?");
        db::Statement upp = Adocon.prepare(QStringLiteral("update 费率参数设定值 set ") + psets.join(QLatin1Char(',')) +
                                           QStringLiteral(" where ID=?"));
        for (const QVariantList& v : paramRows) {
            upp.bindAll(v);
            upp.exec();
        }
        t.commit();
        return true;
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(QStringLiteral("导入失败：") + db::plainText(e));
        return false;
    }
}

// ---------------------------------------------------------------- page operations

void TMainfeilv::WriteParam(db::Connection& Adocon, const QString& column, const QString& text)
{
    if (!TFeeEditors::columns().contains(column))
        return;
    TPublicVar::ExeCuteSQL(Adocon, QStringLiteral("update 费率参数设定值 set ") + column + QStringLiteral("=?"), {text});
}

void TMainfeilv::ItemChanged(db::Connection& AdoFeilvcon, db::Connection& Adocon, TFeeEditors& eds, int editor,
                             TQfTree& TreeQF, bool applyVat)
{
    QString item;
    for (const QString& i : LookupItems())
        if (EditorOfItem(i) == editor)
            item = i;
    if (item.isEmpty())
        return;
    WriteParam(Adocon, eds[editor].column, eds[editor].value);
    ComChange(AdoFeilvcon, Adocon, nullptr, item, eds[editor].value, item, eds[TFeeEditors::工程所在地].value,
              eds[TFeeEditors::费率标准].value, applyVat);
    AddQfMain(Adocon, TreeQF);
}

bool TMainfeilv::SiteTransferChanged(db::Connection& AdoFeilvcon, db::Connection& Adocon, const QString& text,
                                     int LEN_FL, TQfTree& TreeQF, bool applyVat)
{
    double d = 0;
    if (!ParseNumber(text, d, QStringLiteral("工地转移")))
        return false;
    WriteParam(Adocon, QStringLiteral("工地转移"), text.trimmed());
    CalcGdzyf(AdoFeilvcon, Adocon, d, LEN_FL, applyVat);
    TPublicVar::ExeCuteSQL(Adocon,
                           QStringLiteral("Update 费率主表 set 其他工程费1=ifnull(冬季施工,0.00)+ifnull(雨季施工,0.00) "
                                          "+ifnull(夜间施工,0.00)+ifnull(安全施工,0.00)+ifnull(临时设施,0.00)"
                                          "+ifnull(施工辅助,0.00) +ifnull(工地转移,0.00)+ifnull(沿海施工,0.00) "));
    AddQfMain(Adocon, TreeQF);
    return true;
}

bool TMainfeilv::FoodDistanceChanged(db::Connection& AdoFeilvcon, db::Connection& Adocon, TFeeEditors& eds, int editor,
                                     const QString& text, int LEN_FL, TQfTree& TreeQF, bool applyVat)
{
    if (editor < TFeeEditors::综合里程 || editor > TFeeEditors::水)
        return false;
    double typed = 0;
    if (!ParseNumber(text, typed, eds[editor].caption))
        return false;
    double d = typed;
    eds[editor].value = text.trimmed();
    if (editor == TFeeEditors::综合里程) {
        WriteParam(Adocon, QStringLiteral("综合里程"), text.trimmed());
    } else {
        double v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = TFeeEditors::粮食 + i == editor ? typed : TPublicVar::StrToFloat(eds[TFeeEditors::粮食 + i].value);
        d = Calczonghelc(v[0], v[1], v[2], v[3]);
        eds[TFeeEditors::综合里程].value = num(d);
        WriteParam(Adocon, eds[editor].column, text.trimmed());
        TPublicVar::ExeCuteSQL(Adocon, QStringLiteral("update 费率参数设定值 set 综合里程=?"), {d});
    }
    Calcshipin(AdoFeilvcon, Adocon, d, LEN_FL, applyVat);
    TPublicVar::ExeCuteSQL(Adocon, QStringLiteral("Update 费率主表 set 企业管理费=ifnull(基本费用,0.00)+ifnull(食品运输,0.00) "
                                                  "+ifnull(职工探亲,0.00)+ifnull(职工取暖,0.00)+ifnull(财务费用,0.00)"));
    AddQfMain(Adocon, TreeQF);
    return true;
}

bool TMainfeilv::StatutoryRateChanged(db::Connection& Adocon, TFeeEditors& eds, int editor, const QString& text,
                                      TQfTree& TreeQF)
{
    if (editor < TFeeEditors::养老保险 || editor > TFeeEditors::工伤保险)
        return false;
    double v = 0;
    if (!ParseNumber(text, v, eds[editor].caption))
        return false;
    eds[editor].value = text.trimmed();
    WriteParam(Adocon, eds[editor].column, text.trimmed());
    TPublicVar::ExeCuteSQL(Adocon,
                           QStringLiteral("Update 费率主表 set ") + statutoryFeeColumn(eds[editor].column) +
                               QStringLiteral("=? where 费率编号<=15 "),
                           {v});
    TPublicVar::ExeCuteSQL(Adocon,
                           QStringLiteral("Update 费率主表 set 规费=ifnull(养老保险,0.00)+ifnull(失业保险,0.00) "
                                          "+ifnull(医疗保险,0.00)+ifnull(住房公积,0.00)+ifnull(工伤保险,0.00) "
                                          "where 费率编号<=15 "));
    AddQfMain(Adocon, TreeQF);
    return true;
}

bool TMainfeilv::ProfitTaxChanged(db::Connection& Adocon, TFeeEditors& eds, int editor, const QString& text)
{
    if (editor != TFeeEditors::计划利润率 && editor != TFeeEditors::税金综合税率)
        return false;
    double v = 0;
    // The separator entry of the tax list stands for no rate.
    if (!text.trimmed().startsWith(QStringLiteral("====")) && !ParseNumber(text, v, eds[editor].caption))
        return false;
    eds[editor].value = text.trimmed();
    return TPublicVar::ExeCuteSQL(Adocon, QStringLiteral("update 费率参数设定值 set ") + eds[editor].column +
                                              QStringLiteral("=?"),
                                  {v});
}

// ---------------------------------------------------------------- copy and paste

void TMainfeilv::Copy费率(db::Connection& Adocon, const TQfTree& TreeQF, const QString& project_code)
{
    FcopyPfeilv.clear();
    QStringList numbers{QStringLiteral("-1")};
    for (int r : TreeQF.selectedRows) {
        bool ok = false;
        const qlonglong n = TreeQF.text(r, QStringLiteral("TreeQF费率编号")).toLongLong(&ok);
        if (ok)
            numbers << QString::number(n);
    }
    db::DataSet q;
    if (!TPublicVar::GetDataSet(Adocon,
                                QStringLiteral("select 取费类别,") + RateColumns().join(QLatin1Char(',')) +
                                    QStringLiteral(" from 费率主表 where project_code=? and 费率编号 in (") +
                                    numbers.join(QLatin1Char(',')) + QStringLiteral(")"),
                                &q, {project_code}))
        return;
    for (int r = 0; r < q.rowCount(); ++r) {
        Tfeilv f;
        f.取费类别 = q.text(r, QStringLiteral("取费类别"));
        for (int i = 0; i < RateColumns().size(); ++i)
            f.rates[size_t(i)] = TPublicVar::StrToFloat(q.text(r, RateColumns()[i]));
        FcopyPfeilv.push_back(f);
    }
}

bool TMainfeilv::Paste费率(db::Connection& Adocon, TQfTree& TreeQF, const QString& project_code)
{
    if (FcopyPfeilv.empty())
        return false;
    if (TMessageBox::ShowYesNo(QStringLiteral("确定粘贴？")) != MsgResult::Yes)
        return false;
    const int start = TreeQF.focusedRow < 0 ? 0 : TreeQF.focusedRow;
    QStringList sets;
    for (const QString& c : RateColumns())
        sets << c + QStringLiteral("=?");
    const QString sql = QStringLiteral("update 费率主表  set 取费类别=?,") + sets.join(QLatin1Char(',')) +
                        QStringLiteral(" where project_code=? and 费率编号=?");
    try {
        db::Transaction t(Adocon);
        db::Statement st = Adocon.prepare(sql);
        for (size_t i = 0; i < FcopyPfeilv.size() && start + int(i) < TreeQF.rowCount(); ++i) {
            const Tfeilv& f = FcopyPfeilv[i];
            QVariantList v;
            v << f.取费类别;
            for (double d : f.rates)
                v << d;
            v << project_code << TreeQF.text(start + int(i), QStringLiteral("TreeQF费率编号")).toLongLong();
            st.bindAll(v);
            st.exec();
        }
        t.commit();
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(QStringLiteral("粘贴费率失败：") + db::plainText(e));
        return false;
    }
    AddQfMain(Adocon, TreeQF);
    return true;
}

// ---------------------------------------------------------------- fee formulas

bool TMainfeilv::ReloadFormulas(db::Connection& Adocon, const QString& project_code)
{
    const QString path = LibraryPath(QStringLiteral("部颁费率文件(2007)"));
    if (!QFileInfo(path).isFile())
        return false;
    db::DataSet rows;
    try {
        db::Connection f = db::openChecked(
            path, {{QStringLiteral("取费公式表"),
                    QStringLiteral("ID,PARENT_ID,LEVE,ORDER_ID,代号,费用项目,计算说明,计算表达式").split(QLatin1Char(','))}});
        if (TreeDepth::linkShapeOf(f, QStringLiteral("select ID,PARENT_ID from 取费公式表")).deepest > TreeDepth::kMaxLevels) {
            TMessageBox::ShowMessage(TreeDepth::damagedTreeText(QStringLiteral("取费公式"), path));
            return false;
        }
        rows = f.query(QStringLiteral("select ID,PARENT_ID,LEVE,ORDER_ID,代号,费用项目,计算说明,计算表达式 from 取费公式表"));
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(QStringLiteral("无法读取取费公式：") + db::plainText(e));
        return false;
    }
    // Without source rows the project's formulas are kept: deleting them would leave the project
    // unable to compute any fee.
    if (rows.isEmpty())
        return false;
    try {
        db::Transaction t(Adocon);
        Adocon.exec(QStringLiteral("delete from  取费公式表 "));
        db::Statement ins = Adocon.prepare(
            QStringLiteral("Insert Into 取费公式表(project_code,ID,PARENT_ID,LEVE,ORDER_ID,代号,费用项目,计算说明,计算表达式)  "
                           "values(?,?,?,?,?,?,?,?,?)"));
        for (int r = 0; r < rows.rowCount(); ++r) {
            ins.bindAll({project_code, rows.value(r, 0), rows.value(r, 1), rows.value(r, 2), rows.value(r, 3),
                         rows.text(r, QStringLiteral("代号")), rows.text(r, QStringLiteral("费用项目")),
                         rows.text(r, QStringLiteral("计算说明")), rows.text(r, QStringLiteral("计算表达式"))});
            ins.exec();
        }
        t.commit();
        return true;
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(QStringLiteral("重调取费公式失败：") + db::plainText(e));
        return false;
    }
}
