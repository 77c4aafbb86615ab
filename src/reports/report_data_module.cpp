#include "report_data_module.h"

#include "db/data_file.h"
#include "message_box.h"

#include <QRegularExpression>
#include <QtDebug>

namespace {

QString all(const QString& table, const QString& tail = {})
{
    return QStringLiteral("select * from ") + table + (tail.isEmpty() ? QString() : QStringLiteral(" ") + tail);
}

const QString kCodeOrder = QStringLiteral("ORDER BY substr('00000',1,5-length(代号))||代号");

// Most rows leave the grouped-detail fields empty.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
std::vector<TReportQueryDef> makeQueries()
{
    const QString byItem = QStringLiteral("where ITEM_CODE=:ITEM_CODE");
    const QString byItemId = QStringLiteral("where ITEM_CODE=:ITEM_CODE AND ID=:ID");
    return {
        {QStringLiteral("R8_2"), QStringLiteral("表8_2项目"), QStringLiteral("A8_2"), all(QStringLiteral("表8_2项目"), QStringLiteral("order by order_id")), {}},
        {QStringLiteral("R8_21"), QStringLiteral("表8_2定额"), QStringLiteral("A8_21"), all(QStringLiteral("表8_2定额"), byItem + QStringLiteral(" order by order_id")), QStringLiteral("D1")},
        {QStringLiteral("R8_22"), QStringLiteral("表8_2人材机"), QStringLiteral("A8_22"), all(QStringLiteral("表8_2工料机"), byItemId + QStringLiteral(" order by ORDER_ID")), QStringLiteral("D2")},
        {QStringLiteral("RF_1"), QStringLiteral("原始数据表"), QStringLiteral("AF_1"), all(QStringLiteral("原始数据表"), QStringLiteral("order by order_id")), {}},
        {QStringLiteral("R01"), QStringLiteral("表01总预算表"), QStringLiteral("A01"), all(QStringLiteral("表01总预算表"), QStringLiteral("order by order_ID")), {}},
        {QStringLiteral("R02"), QStringLiteral("表02工料机数量汇总表"), QStringLiteral("A02"), all(QStringLiteral("表02工料机数量汇总表"), QStringLiteral("order by seq_no")), {}},
        {QStringLiteral("R03"), QStringLiteral("表03建筑安装工程费计算表"), QStringLiteral("A03"), all(QStringLiteral("表03建筑安装工程费计算表"), QStringLiteral("order by ORDER_ID")), {}},
        {QStringLiteral("R04"), QStringLiteral("表04综合费率计算表"), QStringLiteral("A04"), QStringLiteral("select * from 费率主表 where 费率编号<=17 order by 费率编号"), {}},
        {QStringLiteral("R04_1"), QStringLiteral("表04_1综合费计算表"), QStringLiteral("A04_1"), all(QStringLiteral("表04_1综合费计算表"), QStringLiteral("order by order_id")), {}},
        {QStringLiteral("R05"), QStringLiteral("表05设备工器具购置表"), QStringLiteral("A05"),
         QStringLiteral("select b.ITEM_CODE,b.ID,b.ORDER_ID,b.编号,b.名称,b.规格,b.单位,b.设备类型,b.数量,b.设备原价,b.合价,"
                        "b.运杂费率,b.运杂费,b.保险费率,b.保险费,b.安装费率,b.安装费,b.非安装费率,b.非安装费,b.备注,b.设备单价 "
                        "from 项目清单表 a inner join 清单设备表 b on b.project_code=a.project_code and "
                        "b.item_code=a.item_code order by a.order_id,b.order_id"), {}},
        {QStringLiteral("R05_a"), QStringLiteral("表05设备工器具购置表含分部"), QStringLiteral("A05_a"), all(QStringLiteral("表05设备工器具购置表含分部"), QStringLiteral("order by order_id")), {}},
        {QStringLiteral("R06"), QStringLiteral("表06工程建设其他费用"), QStringLiteral("A06"), all(QStringLiteral("表06工程建设其他费用"), QStringLiteral("order by order_id")), {}},
        {QStringLiteral("R07"), QStringLiteral("表07工料机单价汇总表"), QStringLiteral("A07"), all(QStringLiteral("表07工料机单价汇总表")), {}},
        {QStringLiteral("R07_1"), QStringLiteral("表07工料机单价汇总表1"), QStringLiteral("A07_1"), all(QStringLiteral("表07工料机单价汇总表1")), {}},
        {QStringLiteral("R09"), QStringLiteral("表09材料预算单价计算表"), QStringLiteral("A09"), all(QStringLiteral("表09材料预算单价计算表"), QStringLiteral("order by 序号")), {}},
        {QStringLiteral("R5_5"), QStringLiteral("表5_5工程量清单单价分析表"), QStringLiteral("A5_5"), all(QStringLiteral("表5_5工程量清单单价分析表"), QStringLiteral("order by ORDER_ID")), {}},
        {QStringLiteral("R5_51"), QStringLiteral("表5_51工程量清单单价分析表"), QStringLiteral("A5_51"), all(QStringLiteral("表5_51工程量清单单价分析表"), QStringLiteral("order by ORDER_ID")), {}},
        {QStringLiteral("R8_1"), QStringLiteral("表8_1建筑安装工程计算数据表"), QStringLiteral("A8_1"), all(QStringLiteral("表8_1建筑安装工程计算数据表"), QStringLiteral("order by order_id")), {}},
        {QStringLiteral("R11"), QStringLiteral("表11机械台班单价计算表"), QStringLiteral("A11"),
         QStringLiteral("select DE_NO,XIAO_CODE,编号,名称,型号规格,单位,市场单价,主材,新材料,消耗量,折旧费,大修理费,经常修理费,"
                        "安装拆卸费,不变费合计,不可变费合计调整后,机械工,机械工单价,机械工合计,重油,重油单价,重油合计,汽油,汽油单价,"
                        "汽油合计,柴油,柴油单价,柴油合计,电,电单价,电合计,煤,煤单价,煤合计,水,水单价,水合计,木柴,木柴单价,木柴合计,"
                        "动力燃料合计,养路费,可变费合计 from A11机械计算表 where ifnull(消耗量,0)>0 order by 编号"), {}},
        {QStringLiteral("R13"), QStringLiteral("单价分析表主表"), QStringLiteral("A13"), all(QStringLiteral("单价分析表主表")), {}},
        {QStringLiteral("R13_1"), QStringLiteral("单价分析表人工"), QStringLiteral("A13_1"), all(QStringLiteral("单价分析表人工"), byItemId), QStringLiteral("D13")},
        {QStringLiteral("R13_2"), QStringLiteral("单价分析表材料"), QStringLiteral("A13_2"), all(QStringLiteral("单价分析表材料"), byItemId), QStringLiteral("D13")},
        {QStringLiteral("R13_3"), QStringLiteral("单价分析表机械"), QStringLiteral("A13_3"), all(QStringLiteral("单价分析表机械"), byItemId), QStringLiteral("D13")},
        {QStringLiteral("RF_3"), QStringLiteral("附表03文件属性表"), QStringLiteral("AF_3"), all(QStringLiteral("项目属性表")), {}},
        {QStringLiteral("RF_2M"), QStringLiteral("补充定额表M"), QStringLiteral("AF_2M"), all(QStringLiteral("补充定额表M")), {}},
        {QStringLiteral("RF_2D"), QStringLiteral("补充定额表D"), QStringLiteral("AF_2D"), all(QStringLiteral("补充定额表D"), byItemId + QStringLiteral(" order by ORDER_ID")), QStringLiteral("DF_2M")},
        {QStringLiteral("RF_4"), QStringLiteral("新增工料机表"), QStringLiteral("AF_4"),
         QStringLiteral("select 编号,名称,单位,型号规格,预算价,消耗量,case xiao_type when 'RG' then 1 when 'CL' then 2 when 'HNT' "
                        "then 3 when 'JX' then 4 when 'JSX' then 5 when 'QT' then 6 end as 类型序号 from 人材机代码 where "
                        "新材料='Y' and 消耗量>0 and xiao_type in ('RG','CL','HNT','JX') order by 类型序号"), {}},
        {QStringLiteral("R14"), QStringLiteral("公共_分组与清单"), QStringLiteral("A14"), all(QStringLiteral("公共_分组与清单"), QStringLiteral("order by ORDER_ID")), {}},
        // In the builder's numbering (序号): the chapters, then the summary rows in tree order. By
        // tree order the top row, the bill total, would print first, above the chapters it sums.
        {QStringLiteral("Rb_01"), QStringLiteral("标表1投标报价汇总表"), QStringLiteral("Ab_01"), all(QStringLiteral("标表1投标报价汇总表"), QStringLiteral("order by ID")), {}},
        {QStringLiteral("Rb_1_1"), QStringLiteral("标表1_1专项暂定表"), QStringLiteral("Ab_1_1"), all(QStringLiteral("标表1_1专项暂定表")), {}},
        {QStringLiteral("Rb_2M"), QStringLiteral("标表2_工程量清单表M"), QStringLiteral("Ab_2M"), all(QStringLiteral("标表2_工程量清单表M"), QStringLiteral("order by order_id")), {}},
        {QStringLiteral("Rb_2D"), QStringLiteral("标表2_工程量清单表D"), QStringLiteral("Ab_2D"), all(QStringLiteral("标表2_工程量清单表D"), QStringLiteral("where MITEM_CODE=:ITEM_CODE order by order_id")), QStringLiteral("Db_2M")},
        {QStringLiteral("Rb_2D1"), QStringLiteral("标表2_工程量清单表D1"), QStringLiteral("Ab_2D1"),
         QStringLiteral("select a.item_code,a.id,a.定额编号,a.定额名称,a.定额单位,a.工程量,a.建安单价,a.建安费 from 清单定额表 a "
                        "inner join 项目清单表 b on b.project_code=a.project_code and b.item_code=a.item_code where "
                        "a.item_code=:item_code order by b.order_id,a.order_id"), QStringLiteral("Db_2D"),
         QStringLiteral("select a.item_code,a.id,a.定额编号,a.定额名称,a.定额单位,a.工程量,a.建安单价,a.建安费 from 清单定额表 a "
                        "inner join 项目清单表 b on b.project_code=a.project_code and b.item_code=a.item_code "
                        "order by b.order_id,a.order_id"), QStringLiteral("item_code")},
        {QStringLiteral("Rb_3M"), QStringLiteral("标表3_计日工表M"), QStringLiteral("Ab_3M"), all(QStringLiteral("标表3_计日工表M"), QStringLiteral("order by order_id")), {}},
        {QStringLiteral("Rb_3D"), QStringLiteral("标表3_计日工表D"), QStringLiteral("Ab_3D"), all(QStringLiteral("标表3_计日工表D"), QStringLiteral("order by order_id")), {}},
        {QStringLiteral("Rb_4_1"), QStringLiteral("标表4_1单价分析表"), QStringLiteral("Ab_4_1"), all(QStringLiteral("标表4_1单价分析表"), QStringLiteral("order by order_id")), {}},
        {QStringLiteral("Rb_4_2M"), QStringLiteral("标表4_2单价分析表M"), QStringLiteral("Ab_4_2M"), all(QStringLiteral("标表4_2单价分析表M"), QStringLiteral("order by order_id")), {}},
        {QStringLiteral("Rb_4_2d"), QStringLiteral("标表4_2单价分析表D"), QStringLiteral("Ab_4_2D"), all(QStringLiteral("标表4_2单价分析表D"), byItem + QStringLiteral(" order by order_id")), QStringLiteral("db_4_2M")},
        {QStringLiteral("Rb_4_4M"), QStringLiteral("标表4_4单价分析表M"), QStringLiteral("Ab_4_4M"), all(QStringLiteral("标表4_4单价分析表M"), QStringLiteral("order by ORDER_ID")), {}},
        {QStringLiteral("Rb_4_4D"), QStringLiteral("标表4_4单价分析表D"), QStringLiteral("Ab_4_4D"), all(QStringLiteral("标表4_4单价分析表D"), byItem + QStringLiteral(" ") + kCodeOrder), QStringLiteral("db_4_4M")},
        {QStringLiteral("Rb5M"), QStringLiteral("标表5主要工料机用量分析表M"), QStringLiteral("Ab5M"), all(QStringLiteral("标表5主要工料机用量分析表M"), QStringLiteral("order by 编号")), {}},
        {QStringLiteral("Rb5D"), QStringLiteral("标表5主要工料机用量分析表D"), QStringLiteral("Ab5D"), all(QStringLiteral("标表5主要工料机用量分析表D"), QStringLiteral("where 编号=:编号 order by 编号,item_code")), QStringLiteral("Db5M"),
         all(QStringLiteral("标表5主要工料机用量分析表D"), QStringLiteral("order by 编号,item_code")), QStringLiteral("编号")},
        {QStringLiteral("R001"), QStringLiteral("水利单价分析表M"), QStringLiteral("A001"), all(QStringLiteral("水利单价分析表M"), QStringLiteral("order by ORDER_ID")), {}},
        {QStringLiteral("R001_1"), QStringLiteral("水利单价分析表D"), QStringLiteral("A001_1"), all(QStringLiteral("水利单价分析表D"), byItem + QStringLiteral(" ") + kCodeOrder), QStringLiteral("Ds001")},
        {QStringLiteral("R001_2"), QStringLiteral("水利单价分析表主材"), QStringLiteral("A001_2"), all(QStringLiteral("水利单价分析表主材"), byItem + QStringLiteral(" ") + kCodeOrder), QStringLiteral("Ds001")},
        {QStringLiteral("R002"), QStringLiteral("水利定额单价分析表M"), QStringLiteral("A002"), all(QStringLiteral("水利定额单价分析表M"), QStringLiteral("order by ORDER_ID")), {}},
        {QStringLiteral("R002_1"), QStringLiteral("水利定额单价分析表D"), QStringLiteral("A002_1"), all(QStringLiteral("水利定额单价分析表D"), QStringLiteral("where ITEM_CODE=:ITEM_CODE and ID=:ID ") + kCodeOrder), QStringLiteral("DS002")},
        {QStringLiteral("R002_2"), QStringLiteral("水利定额单价分析表主材"), QStringLiteral("A002_2"), all(QStringLiteral("水利定额单价分析表主材"), QStringLiteral("where ITEM_CODE=:ITEM_CODE and ID=:ID ") + kCodeOrder), QStringLiteral("DS002")},
    };
}
#pragma GCC diagnostic pop

// The parameter names of a statement text, in order of first appearance, without the colon.
QStringList paramNames(const QString& sql)
{
    static const QRegularExpression re(QStringLiteral(":(\\w+)"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList out;
    for (auto it = re.globalMatch(sql); it.hasNext();) {
        const QString n = it.next().captured(1);
        if (!out.contains(n, Qt::CaseInsensitive))
            out << n;
    }
    return out;
}

}  // namespace

struct TDataBase::Bound {
    db::Statement st;
    QStringList params;
    QStringList fields;
    std::vector<char> read;  // the columns read into rows; empty: all
};

TDataBase::TDataBase() = default;
TDataBase::~TDataBase() = default;

const std::vector<TReportQueryDef>& TDataBase::Queries()
{
    static const std::vector<TReportQueryDef> list = makeQueries();
    return list;
}

const std::vector<TDataSourceDef>& TDataBase::DataSources()
{
    static const std::vector<TDataSourceDef> list = {
        {QStringLiteral("D1"), QStringLiteral("A8_2")},         {QStringLiteral("D2"), QStringLiteral("A8_21")},
        {QStringLiteral("Db_2M"), QStringLiteral("Ab_2M")},     {QStringLiteral("Db_2D"), QStringLiteral("Ab_2D")},
        {QStringLiteral("db_4_2M"), QStringLiteral("Ab_4_2M")}, {QStringLiteral("db_4_4M"), QStringLiteral("Ab_4_4M")},
        {QStringLiteral("Db5M"), QStringLiteral("Ab5M")},       {QStringLiteral("DF_2M"), QStringLiteral("AF_2M")},
        {QStringLiteral("D13"), QStringLiteral("A13")},         {QStringLiteral("Ds001"), QStringLiteral("A001")},
        {QStringLiteral("DS002"), QStringLiteral("A002")},
    };
    return list;
}

QStringList TDataBase::Aliases()
{
    QStringList out;
    for (const TReportQueryDef& d : Queries())
        out << d.alias;
    return out;
}

const TReportQueryDef* TDataBase::FindDataset(const QString& datasetName)
{
    QString name = datasetName.toUpper();
    const int r = name.indexOf(QLatin1Char('R'));
    if (r >= 0)
        name[r] = QLatin1Char('A');
    return FindQuery(name);
}

const TReportQueryDef* TDataBase::FindQuery(const QString& queryName)
{
    for (const TReportQueryDef& d : Queries())
        if (d.query.compare(queryName, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

const TReportQueryDef* TDataBase::FindAlias(const QString& alias)
{
    for (const TReportQueryDef& d : Queries())
        if (d.alias == alias)
            return &d;
    return nullptr;
}

QString TDataBase::MasterAlias(const QString& alias)
{
    const TReportQueryDef* d = FindAlias(alias);
    if (!d || d->master.isEmpty())
        return {};
    for (const TDataSourceDef& s : DataSources()) {
        if (s.name == d->master) {
            const TReportQueryDef* m = FindQuery(s.query);
            return m ? m->alias : QString();
        }
    }
    return {};
}

bool TDataBase::prepare(const TReportQueryDef& def, QString* error)
{
    const QString key = def.query.toUpper();
    m_bound.remove(key);
    m_errors.remove(key);
    m_groups.remove(key);
    try {
        auto b = std::make_shared<Bound>();
        b->st = m_conn->prepare(def.sql);
        b->params = paramNames(def.sql);
        for (int i = 0; i < b->st.columnCount(); ++i)
            b->fields << b->st.columnName(i);
        m_bound.insert(key, std::move(b));
        return true;
    } catch (const db::Error& e) {
        // The data set's statement is for the log; the user is told what failed.
        qWarning().noquote() << def.alias << e.message() << "|" << def.sql;
        const QString why = def.alias + QStringLiteral("：") + db::plainText(e);
        m_errors.insert(key, why);
        if (error)
            *error = why;
        return false;
    }
}

QStringList TDataBase::OpenDataAllData(db::Connection& conn)
{
    Unbind();
    m_conn = &conn;
    QStringList failures;
    for (const TReportQueryDef& d : Queries()) {
        QString why;
        if (!prepare(d, &why))
            failures << why;
    }
    if (!failures.isEmpty())
        TMessageBox::ShowMessage(QStringLiteral("报表数据查询失败：\n") + failures.join(QStringLiteral("\n")));
    return failures;
}

bool TDataBase::Reopen(const QString& queryName)
{
    const TReportQueryDef* d = FindQuery(queryName);
    if (!d || !m_conn)
        return false;
    QString why;
    if (prepare(*d, &why))
        return true;
    TMessageBox::ShowMessage(QStringLiteral("报表数据查询失败：\n") + why);
    return false;
}

void TDataBase::Unbind()
{
    m_groups.clear();
    m_bound.clear();
    m_errors.clear();
    m_conn = nullptr;
}

bool TDataBase::hasAlias(const QString& alias) const { return FindAlias(alias) != nullptr; }

void TDataBase::limitFields(const QString& alias, const QStringList& fields)
{
    const TReportQueryDef* d = FindAlias(alias);
    if (!d)
        return;
    const auto it = m_bound.constFind(d->query.toUpper());
    if (it == m_bound.constEnd())
        return;
    Bound& b = *it.value();
    b.read.clear();
    if (fields.isEmpty())
        return;
    QStringList keep = fields;
    // The detail queries of this alias read their parameters from its rows.
    for (const TReportQueryDef& detail : Queries())
        if (!detail.master.isEmpty() && MasterAlias(detail.alias) == d->alias)
            keep += paramNames(detail.sql);
    b.read.resize(size_t(b.fields.size()), 0);
    for (int i = 0; i < b.fields.size(); ++i)
        b.read[size_t(i)] = keep.contains(b.fields[i], Qt::CaseInsensitive) ? 1 : 0;
}

rpt::TQueryResult TDataBase::open(const QString& alias, const rpt::TReportTable* master, int masterRow)
{
    rpt::TQueryResult res;
    const TReportQueryDef* d = FindAlias(alias);
    if (!d) {
        res.error = QStringLiteral("未知的数据集：") + alias;
        return res;
    }
    const QString key = d->query.toUpper();
    if (m_errors.contains(key)) {
        res.error = m_errors.value(key);
        return res;
    }
    const auto it = m_bound.constFind(key);
    if (it == m_bound.constEnd()) {
        res.error = QStringLiteral("数据集未绑定到工程：") + alias;
        return res;
    }
    if (!d->allSql.isEmpty() && master) {
        // One read of all rows, grouped by the key; each master row takes its group.
        if (!m_groups.contains(key)) {
            try {
                db::DataSet all = m_conn->query(d->allSql);
                const int kf = all.fieldIndex(d->keyField);
                QHash<QString, rpt::TReportTable>& groups = m_groups[key];
                for (int r = 0; r < all.rowCount(); ++r) {
                    const QString k = db::toText(all.value(r, kf));
                    auto g = groups.find(k);
                    if (g == groups.end())
                        g = groups.insert(k, rpt::TReportTable(all.columns()));
                    g->addRow(all.row(r));
                }
            } catch (const db::Error& e) {
                m_groups.remove(key);
                qWarning().noquote() << alias << e.message() << "|" << d->allSql;
                res.error = alias + QStringLiteral("：") + db::plainText(e);
                return res;
            }
        }
        const QHash<QString, rpt::TReportTable>& groups = m_groups[key];
        const QStringList params = paramNames(d->sql);
        const QString k = params.isEmpty() || masterRow < 0 || masterRow >= master->rowCount()
                              ? QString()
                              : db::toText(master->value(masterRow, params.front()));
        const auto g = groups.constFind(k);
        res.table = g == groups.constEnd() ? rpt::TReportTable(m_bound.value(key)->fields) : g.value();
        res.ok = true;
        return res;
    }
    Bound& b = *it.value();
    try {
        b.st.reset();
        for (const QString& p : b.params) {
            QVariant v;
            if (master && masterRow >= 0 && masterRow < master->rowCount())
                v = master->value(masterRow, p);
            b.st.bind(QLatin1Char(':') + p, v);
        }
        res.table = rpt::TReportTable(b.fields);
        const int n = b.fields.size();
        const bool all = b.read.size() != size_t(n);
        while (b.st.step()) {
            res.table.appendRow();
            for (int i = 0; i < n; ++i) {
                if (!all && !b.read[size_t(i)])
                    continue;
                switch (b.st.type(i)) {
                case db::Statement::Type::Null: break;
                case db::Statement::Type::Integer: res.table.setInteger(i, b.st.int64(i)); break;
                case db::Statement::Type::Real: res.table.setReal(i, b.st.real(i)); break;
                case db::Statement::Type::Text: res.table.setText(i, b.st.utf8(i)); break;
                case db::Statement::Type::Blob: res.table.setValue(i, b.st.value(i)); break;
                }
            }
        }
        res.table.squeeze();
        b.st.reset();
        res.ok = true;
    } catch (const db::Error& e) {
        qWarning().noquote() << alias << e.message() << "|" << d->sql;
        res.error = alias + QStringLiteral("：") + db::plainText(e);
        res.table = rpt::TReportTable();
    }
    return res;
}
