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

const char* const kPartTables[] = {"清单定额表", "清单明细构成项", "清单设备表"};

struct State {
    quint64 marks[3] = {0, 0, 0};
    db::ChangeLog::Counts parts[3];  // of kPartTables, when the items were last current
    quint64 priceUpdates = 0;        // updates of the catalogue counted when its prices were kept
    bool itemsStale = false;
    bool failed = false;
    bool unknown = false;
    bool havePrices = false;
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

const char* const kPricesTables[] = {"人材机代码"};
const char* const kGlobalsTables[] = {"费率参数设定值", "取费公式表", "费率主表", "项目属性表", "混凝土组成", "机械组成",
                                      "材料原价计算", "材料运杂费计算表"};
const char* const kItemsTables[] = {"项目清单表", "清单定额表", "清单定额人材机", "清单明细构成项", "清单设备表",
                                    "清单AM人材机", "清单内插AM人材机", "清单增运内插人材机", "清单定额多选一人材机",
                                    "清单换算"};

template <size_t N>
quint64 sum(db::ChangeLog& log, const char* const (&tables)[N])
{
    quint64 n = 0;
    for (const char* t : tables) {
        const db::ChangeLog::Counts c = log.counts(t);
        n += c.structural + c.updates;
    }
    return n;
}

quint64 stamp(db::Connection& conn, TTotalsState::Group g)
{
    db::ChangeLog& log = conn.changeLog();
    switch (g) {
    case TTotalsState::Prices: return sum(log, kPricesTables);
    case TTotalsState::Globals: return sum(log, kGlobalsTables);
    case TTotalsState::Items: return sum(log, kItemsTables);
    default: return 0;
    }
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

void keepParts(db::Connection& conn, State& s)
{
    db::ChangeLog& log = conn.changeLog();
    for (int k = 0; k < 3; ++k) {
        log.keepRows(kPartTables[k]);
        s.parts[k] = log.counts(kPartTables[k]);
    }
}

void keepPrices(db::Connection& conn, State& s)
{
    conn.changeLog().keepRows("人材机代码");
    s.priceUpdates = conn.changeLog().counts("人材机代码").updates;
    s.havePrices = readPrices(conn, &s.prices);
}

}  // namespace

quint64 TTotalsState::counted(db::Connection& conn)
{
    return stamp(conn, Prices) + stamp(conn, Globals) + stamp(conn, Items);
}

TTotalsState::Pending TTotalsState::pending(db::Connection& conn)
{
    Pending p;
    if (!conn.isOpen())
        return p;
    const State& s = states()[conn.serial()];
    p.prices = stamp(conn, Prices) != s.marks[Prices];
    p.globals = s.failed || stamp(conn, Globals) != s.marks[Globals];
    p.items = s.itemsStale || stamp(conn, Items) != s.marks[Items];
    p.unknown = s.unknown;
    return p;
}

void TTotalsState::settleAll(db::Connection& conn)
{
    if (!conn.isOpen())
        return;
    State& s = states()[conn.serial()];
    for (Group g : {Prices, Globals, Items})
        s.marks[g] = stamp(conn, g);
    s.itemsStale = false;
    s.failed = false;
    s.unknown = false;
    keepPrices(conn, s);
    keepParts(conn, s);
}

void TTotalsState::settleLoaded(db::Connection& conn, const QString& project_code)
{
    settleAll(conn);
    // Totals never worked out: the file holds quotas, and a bill with rows below it holds no
    // amount, which every roll-up writes (a new project's chapters hold none either, until its
    // first quota).
    try {
        if (!conn.query(QStringLiteral("select 1 from 项目清单表 where project_code=?1 and 合价 is null and ITEM_CODE in "
                                       "(select PARENT_ID from 项目清单表 where project_code=?1 and PARENT_ID is not "
                                       "null) and exists (select 1 from 清单定额表 where project_code=?1) limit 1"),
                        {items::key(project_code)})
                 .isEmpty())
            markUnknown(conn);
    } catch (const db::Error&) {
    }
}

void TTotalsState::settleItems(db::Connection& conn)
{
    if (!conn.isOpen())
        return;
    State& s = states()[conn.serial()];
    if (!s.itemsStale) {
        s.marks[Items] = stamp(conn, Items);
        keepParts(conn, s);
    }
}

void TTotalsState::markUnknown(db::Connection& conn)
{
    if (conn.isOpen())
        states()[conn.serial()].unknown = true;
}

void TTotalsState::markFailed(db::Connection& conn)
{
    if (conn.isOpen())
        states()[conn.serial()].failed = true;
}

bool TTotalsState::touchedBills(db::Connection& conn, QStringList* bills)
{
    bills->clear();
    const State& s = states()[conn.serial()];
    db::ChangeLog& log = conn.changeLog();
    QSet<QString> seen;
    for (int k = 0; k < 3; ++k) {
        std::vector<qint64> rows;
        if (!log.updatedRows(kPartTables[k], s.parts[k].updates, &rows))
            return false;
        if (rows.empty())
            continue;
        try {
            db::Statement st = conn.prepare(QStringLiteral("select item_code from \"%1\" where rowid=?")
                                                .arg(QString::fromUtf8(kPartTables[k])));
            for (qint64 r : rows) {
                st.reset();
                st.bindAll({r});
                if (st.step()) {
                    const QString b = st.text(0);
                    if (!seen.contains(b)) {
                        seen.insert(b);
                        bills->append(b);
                    }
                }
            }
        } catch (const db::Error&) {
            return false;
        }
    }
    return true;
}

void TTotalsState::markItemsStale(db::Connection& conn)
{
    if (conn.isOpen())
        states()[conn.serial()].itemsStale = true;
}

bool TTotalsState::touchedResources(db::Connection& conn, std::vector<Resource>* touched)
{
    touched->clear();
    const State& s = states()[conn.serial()];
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
    const State& s = states()[conn.serial()];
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
    State& s = states()[conn.serial()];
    s.marks[Prices] = stamp(conn, Prices);
    keepPrices(conn, s);
    settleItems(conn);
}

TTotalsState::Derived::Derived(db::Connection& conn) : m_conn(conn)
{
    const Pending p = pending(conn);
    m_current[Prices] = !p.prices;
    m_current[Globals] = !p.globals;
    m_current[Items] = !p.items;
}

TTotalsState::Derived::~Derived()
{
    if (!m_conn.isOpen())
        return;
    State& s = states()[m_conn.serial()];
    for (Group g : {Prices, Globals, Items})
        if (m_current[g])
            s.marks[g] = stamp(m_conn, g);
    // The rows of the catalogue written here are no edit of a price.
    if (m_current[Prices]) {
        m_conn.changeLog().keepRows("人材机代码");
        s.priceUpdates = m_conn.changeLog().counts("人材机代码").updates;
    }
}
