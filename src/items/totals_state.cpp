#include "totals_state.h"

#include "items_sql.h"

#include <QSet>

#include <algorithm>

namespace {

struct Snap {
    double price = 0;
    QString rest;  // what else a line's price depends on: unit, name, class, base and category
    qint64 de_no = 0, xiao_code = 0;
    QString xiao_type;
};

struct State {
    quint64 marks[3] = {0, 0, 0};
    quint64 priceUpdates = 0;  // updates of the catalogue counted when its prices were kept
    bool itemsStale = false;
    bool failed = false;
    bool unknown = false;
    bool havePrices = false;
    int watchedSchema = -1;  // the schema version the watches were set up for
    QHash<qint64, Snap> prices;
};

QHash<quint64, State>& states()
{
    // Never destroyed: a connection may close while the program ends.
    static QHash<quint64, State>& s = *new QHash<quint64, State>;
    static const bool registered = [] {
        db::Connection::whenClosed([](quint64 serial) { s.remove(serial); });
        return true;
    }();
    Q_UNUSED(registered);
    return s;
}

const std::vector<const char*>& tablesOf(TTotalsState::Group g) { return TTotalsState::inputTables(g); }

// Input changes: rows written into the columns the totals are worked out into are none.
quint64 stamp(db::Connection& conn, TTotalsState::Group g)
{
    db::ChangeLog& log = conn.changeLog();
    quint64 n = 0;
    for (const char* t : tablesOf(g))
        n += log.inputs(t);
    return n;
}

// Every row written to a table of the inputs, whatever its columns.
quint64 written(db::Connection& conn, TTotalsState::Group g)
{
    db::ChangeLog& log = conn.changeLog();
    quint64 n = 0;
    for (const char* t : tablesOf(g)) {
        const db::ChangeLog::Counts c = log.counts(t);
        n += c.structural + c.updates;
    }
    return n;
}

// The log follows the input tables of the connection, each column as TTotalsState::derivedColumns
// says. Set up again after a change of the schema: positions may have moved.
void ensureWatched(db::Connection& conn, State& s)
{
    if (!conn.isOpen())
        return;
    int version = -1;
    try {
        version = conn.schemaVersion();
    } catch (const db::Error&) {
        return;
    }
    if (version == s.watchedSchema)
        return;
    s.watchedSchema = version;
    db::ChangeLog& log = conn.changeLog();
    for (TTotalsState::Group g : {TTotalsState::Prices, TTotalsState::Globals, TTotalsState::Items}) {
        for (const char* t : tablesOf(g)) {
            db::ChangeLog::Watch w;
            bool exists = false;
            try {
                db::Statement st = conn.prepare(QStringLiteral("select name from pragma_table_info(?)"));
                st.bindAll({QString::fromUtf8(t)});
                const QSet<QString> derived = TTotalsState::derivedColumns(t);
                const QSet<QString> late = TTotalsState::lateInputColumns(t);
                for (int i = 0; st.step(); ++i) {
                    exists = true;
                    const QString name = st.text(0).toCaseFolded();
                    w.derived.push_back(derived.contains(name) ? 1 : 0);
                    w.lateInput.push_back(late.contains(name) ? 1 : 0);
                    if (g == TTotalsState::Items && name == QLatin1String("item_code"))
                        w.keyColumn = i;
                }
            } catch (const db::Error&) {
                exists = false;
            }
            if (exists)
                log.watch(t, std::move(w));
        }
    }
}

State& stateOf(db::Connection& conn)
{
    State& s = states()[conn.serial()];
    ensureWatched(conn, s);
    return s;
}

void clearItemKeys(db::Connection& conn)
{
    for (const char* t : tablesOf(TTotalsState::Items))
        conn.changeLog().clearKeys(t);
}

bool readPrices(db::Connection& conn, QHash<qint64, Snap>* out)
{
    out->clear();
    try {
        db::Statement st = conn.prepare(QStringLiteral(
            "select rowid,de_no,xiao_code,xiao_type,预算价,单位,名称,材料类别,JISHU,GUISHU from 人材机代码"));
        while (st.step()) {
            Snap s;
            s.de_no = st.int64(1);
            s.xiao_code = st.int64(2);
            s.xiao_type = st.text(3);
            s.price = st.isNull(4) ? 0.0 : db::toNumber(st.value(4));
            s.rest = st.text(5) + QChar(1) + st.text(6) + QChar(1) + st.text(7) + QChar(1) + st.text(8) + QChar(1) +
                     st.text(9);
            out->insert(st.int64(0), std::move(s));
        }
    } catch (const db::Error&) {
        return false;
    }
    return true;
}

void keepPrices(db::Connection& conn, State& s)
{
    conn.changeLog().keepRows("人材机代码");
    s.priceUpdates = conn.changeLog().counts("人材机代码").updates;
    s.havePrices = readPrices(conn, &s.prices);
}

}  // namespace

const std::vector<const char*>& TTotalsState::inputTables(Group g)
{
    // The report working tables (项目属性表, the tables of the forms), the project information and
    // the self-check are no input of a total.
    static const std::vector<const char*> prices{"人材机代码"};
    static const std::vector<const char*> globals{"费率参数设定值", "取费公式表", "费率主表", "混凝土组成",
                                                  "机械组成", "材料原价计算", "材料运杂费计算表"};
    static const std::vector<const char*> items{"项目清单表", "清单定额表", "清单定额人材机", "清单明细构成项",
                                                "清单设备表", "清单AM人材机", "清单内插AM人材机", "清单增运内插人材机",
                                                "清单定额多选一人材机", "清单换算"};
    return g == Prices ? prices : g == Globals ? globals : items;
}

QSet<QString> TTotalsState::derivedColumns(const char* table)
{
    // What a recalculation writes: amounts, unit prices worked out from the parts, fees, and
    // the order and colour of the rows, which no total reads.
    static const QStringList fees{
        "人工费", "材料费", "机械费", "商混费", "工料机合计", "冬季施工", "雨季施工", "夜间施工", "安全施工",
        "临时设施", "施工辅助", "工地转移", "沿海施工", "其他工程费1", "高原施工", "风沙施工", "行车干扰",
        "其他工程费2", "其他工程费合计", "定额直接工程费", "间接费", "养老保险", "失业保险", "医疗保险", "住房公积",
        "工伤保险", "规费", "基本费用", "食品运输", "职工探亲", "职工取暖", "财务费用", "企业管理费", "利润", "税金"};
    QStringList cols{"ORDER_ID", "颜色"};
    const QByteArray t(table);
    if (t == "项目清单表")
        cols << fees << "合价" << "LEVE";
    else if (t == "清单定额表")
        cols << fees << "综合单价" << "建安单价" << "建安费" << "直接费" << "人工单价" << "材料单价" << "机械单价"
             << "商混单价";
    else if (t == "清单定额人材机")
        cols << "单价" << "合价";
    else if (t == "清单明细构成项")
        cols << "利润" << "税金" << "金额";
    else if (t == "清单设备表")
        cols << "合价" << "运杂费" << "保险费" << "安装费" << "非安装费" << "设备单价";
    QSet<QString> out;
    for (const QString& c : cols)
        out.insert(c.toCaseFolded());
    return out;
}

QSet<QString> TTotalsState::lateInputColumns(const char* table)
{
    // A bill's unit price is typed into a bill without parts, and worked out with the bill's
    // amount for one with parts.
    if (QByteArray(table) == "项目清单表")
        return {QStringLiteral("综合单价")};
    return {};
}

quint64 TTotalsState::counted(db::Connection& conn)
{
    return written(conn, Prices) + written(conn, Globals) + written(conn, Items);
}

TTotalsState::Pending TTotalsState::pending(db::Connection& conn)
{
    Pending p;
    if (!conn.isOpen())
        return p;
    const State& s = stateOf(conn);
    p.prices = stamp(conn, Prices) != s.marks[Prices];
    p.globals = s.failed || stamp(conn, Globals) != s.marks[Globals];
    p.stale = s.itemsStale;
    p.items = s.itemsStale || stamp(conn, Items) != s.marks[Items];
    p.unknown = s.unknown;
    return p;
}

void TTotalsState::settleAll(db::Connection& conn)
{
    if (!conn.isOpen())
        return;
    State& s = stateOf(conn);
    for (Group g : {Prices, Globals, Items})
        s.marks[g] = stamp(conn, g);
    s.itemsStale = false;
    s.failed = false;
    s.unknown = false;
    keepPrices(conn, s);
    clearItemKeys(conn);
}

const char* TTotalsState::markTable() { return "造价状态"; }

void TTotalsState::settleLoaded(db::Connection& conn, const QString& project_code)
{
    settleAll(conn);
    // The saved totals are current only where the file says so: a save records it when they
    // were (markTable).
    try {
        const QString t = QString::fromUtf8(markTable());
        if (conn.tableExists(t) &&
            !conn.query(QStringLiteral("select 1 from %1 where project_code=?").arg(db::ident(t)), {items::key(project_code)})
                 .isEmpty())
            return;
    } catch (const db::Error&) {
    }
    markUnknown(conn);
}

bool TTotalsState::holdsParts(db::Connection& conn, const QString& project_code)
{
    try {
        return !conn.query(QStringLiteral("select 1 from 清单定额表 where project_code=?1 union all select 1 from "
                                          "清单明细构成项 where project_code=?1 union all select 1 from 清单设备表 where "
                                          "project_code=?1 limit 1"),
                           {items::key(project_code)})
                    .isEmpty();
    } catch (const db::Error&) {
        return true;
    }
}

void TTotalsState::writeMark(db::Connection& conn, const QString& schema, const QString& project_code, bool current,
                             double total)
{
    const QString t = QStringLiteral("%1.%2").arg(db::ident(schema), db::ident(QString::fromUtf8(markTable())));
    conn.exec(QStringLiteral("create table if not exists %1(project_code integer,总造价 float,Primary Key(project_code))").arg(t));
    conn.exec(QStringLiteral("delete from %1").arg(t));
    if (current)
        conn.exec(QStringLiteral("insert into %1(project_code,总造价) values(?,?)").arg(t), {items::key(project_code), total});
}

void TTotalsState::settleItems(db::Connection& conn)
{
    if (!conn.isOpen())
        return;
    State& s = stateOf(conn);
    if (!s.itemsStale) {
        s.marks[Items] = stamp(conn, Items);
        clearItemKeys(conn);
    }
}

void TTotalsState::markUnknown(db::Connection& conn)
{
    if (conn.isOpen())
        stateOf(conn).unknown = true;
}

void TTotalsState::markFailed(db::Connection& conn)
{
    if (conn.isOpen())
        stateOf(conn).failed = true;
}

bool TTotalsState::touchedBills(db::Connection& conn, QStringList* bills)
{
    bills->clear();
    stateOf(conn);
    db::ChangeLog& log = conn.changeLog();
    QSet<qint64> keys;
    for (const char* t : tablesOf(Items)) {
        if (!log.watched(t))
            continue;  // not in this project: nothing of it changed
        if (!log.changedKeys(t, &keys))
            return false;
    }
    std::vector<qint64> sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());
    for (qint64 k : sorted)
        bills->append(QString::number(k));
    return true;
}

void TTotalsState::markItemsStale(db::Connection& conn)
{
    if (conn.isOpen())
        stateOf(conn).itemsStale = true;
}

bool TTotalsState::touchedResources(db::Connection& conn, std::vector<Resource>* touched)
{
    touched->clear();
    const State& s = stateOf(conn);
    std::vector<qint64> rows;
    if (!conn.changeLog().updatedRows("人材机代码", s.priceUpdates, &rows))
        return false;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    try {
        db::Statement st = conn.prepare(QStringLiteral("select de_no,xiao_code,xiao_type from 人材机代码 where rowid=?"));
        for (qint64 r : rows) {
            st.reset();
            st.bindAll({r});
            if (st.step())
                touched->push_back({st.int64(0), st.int64(1), st.text(2)});
        }
    } catch (const db::Error&) {
        return false;
    }
    return true;
}

bool TTotalsState::changedPrices(db::Connection& conn, std::vector<Resource>* changed)
{
    changed->clear();
    const State& s = stateOf(conn);
    QHash<qint64, Snap> now;
    if (!s.havePrices || !readPrices(conn, &now))
        return false;
    for (auto it = s.prices.constBegin(); it != s.prices.constEnd(); ++it)
        if (!now.contains(it.key()))
            return false;
    for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
        const auto was = s.prices.constFind(it.key());
        const Snap& n = it.value();
        if (was == s.prices.constEnd() || was->price != n.price || was->rest != n.rest || was->de_no != n.de_no ||
            was->xiao_code != n.xiao_code || was->xiao_type != n.xiao_type)
            changed->push_back({n.de_no, n.xiao_code, n.xiao_type});
    }
    return true;
}

void TTotalsState::settlePrices(db::Connection& conn)
{
    if (!conn.isOpen())
        return;
    State& s = stateOf(conn);
    s.marks[Prices] = stamp(conn, Prices);
    keepPrices(conn, s);
}

TTotalsState::Derived::Derived(db::Connection& conn) : m_conn(conn)
{
    m_pricesCurrent = conn.isOpen() && !pending(conn).prices;
    if (conn.isOpen())
        conn.changeLog().pauseInputs();
}

TTotalsState::Derived::~Derived()
{
    if (!m_conn.isOpen())
        return;
    m_conn.changeLog().resumeInputs();
    // The rows of the catalogue written here are no edit of a price.
    if (m_pricesCurrent) {
        State& s = stateOf(m_conn);
        m_conn.changeLog().keepRows("人材机代码");
        s.priceUpdates = m_conn.changeLog().counts("人材机代码").updates;
    }
}
