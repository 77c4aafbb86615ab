#include "create_table8_2.h"

#include "builder_support.h"
#include "create_pro_database.h"
#include "public_var.h"
#include "schema_sql.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

using builders::Batch;

namespace {

// The eight money columns of a slot, in the order the totals add them up.
const QStringList& moneyColumns()
{
    static const QStringList list = {QStringLiteral("直接工程费"), QStringLiteral("其他工程费1"),
                                     QStringLiteral("其他工程费2"), QStringLiteral("规费"),
                                     QStringLiteral("企业管理费"),  QStringLiteral("利润"),
                                     QStringLiteral("税金"),        QStringLiteral("建筑安装工程费")};
    return list;
}

// "直接工程费_4,...": the money columns of slot 4.
QString slot4Columns()
{
    QStringList out;
    for (const QString& c : moneyColumns())
        out << c + QStringLiteral("_4");
    return out.join(QLatin1Char(','));
}

// A fee rate as the form prints it: three places; blank when the quota has no fee class. The
// quotas share a few fee classes, so each rate is formatted once.
class RateTexts {
public:
    QVariant operator()(const QVariant& v)
    {
        if (v.isNull())
            return QVariant(QString());
        const double rate = db::toNumber(v);
        auto it = m_texts.find(rate);
        if (it == m_texts.end())
            it = m_texts.emplace(rate, QString::number(TPublicVar::RoundFloat(rate, 3), 'f', 3)).first;
        return it->second;
    }

private:
    std::unordered_map<double, QVariant> m_texts;
};

// "sum(ifnull(x_1,0)+...+ifnull(x_4,0))" over the rows in scope.
QString slotSum(const QString& col)
{
    QStringList parts;
    for (int k = 1; k <= 4; ++k)
        parts << QStringLiteral("ifnull(%1_%2,0)").arg(col).arg(k);
    return QStringLiteral("sum(") + parts.join(QLatin1Char('+')) + QLatin1Char(')');
}

// A resource as the table lists it: its key and what its lines share.
struct Resource {
    QVariant deNo, xiaoCode, xiaoType, code, name;
    // xiaoType, code and name as they are bound to each of the resource's lines: texts in UTF-8
    // once, other values as they are.
    std::array<QByteArray, 3> utf8;
    std::array<bool, 3> isText{};
    int group = 0;       // 1 labour, 2 materials, 3 machines
    bool counted = true;  // a code that is empty or "0" takes no quantities
};

// Keyed by the type's bytes as the database hands them: a resource line is matched without
// making a string of its type.
struct ResourceKey {
    qint64 deNo = 0, xiaoCode = 0;
    std::string xiaoType;
    bool operator==(const ResourceKey&) const = default;
};
struct ResourceKeyHash {
    size_t operator()(const ResourceKey& k) const
    {
        return std::hash<std::string>()(k.xiaoType) ^ (size_t(k.deNo) * 1000003u) ^ (size_t(k.xiaoCode) * 7919u);
    }
};

std::string bytes(QByteArrayView v)
{
    return std::string(v.data() ? v.data() : "", size_t(v.size()));
}

// A number column's value as the database handed it: NULL and REAL in place, anything else (an
// integer, a text where a number belongs) as the QVariant it was, kept by the builder. Small and
// trivially copied, as there is one per resource line.
struct Value {
    enum Kind : quint8 { Null, Real, Other };
    double real = 0;
    const QVariant* other = nullptr;
    Kind kind = Null;

    static Value read(const db::Statement& st, int i, std::deque<QVariant>& others)
    {
        Value v;
        switch (st.type(i)) {
        case db::Statement::Type::Null: break;
        case db::Statement::Type::Real:
            v.kind = Real;
            v.real = st.real(i);
            break;
        default:
            v.kind = Other;
            v.other = &others.emplace_back(st.value(i));
            break;
        }
        return v;
    }
    bool isNull() const { return kind == Null; }
    double toDouble() const { return kind == Real ? real : kind == Other ? other->toDouble() : 0.0; }
    QVariant variant() const { return kind == Real ? QVariant(real) : kind == Other ? *other : QVariant(); }
    void bindTo(db::Statement& st, int index) const
    {
        if (kind == Real)
            st.bindReal(index, real);
        else if (kind == Other)
            st.bind(index, *other);
    }
};

// A unit text, shared by the lines that name it and encoded once for binding.
struct Unit {
    QVariant value;
    QByteArray utf8;
    bool text = false;
};

void bindUnit(db::Statement& st, int index, const Unit* u)
{
    if (!u)
        return;
    if (u->text)
        st.bindUtf8(index, u->utf8);
    else
        st.bind(index, u->value);
}

// One resource line of a quota.
struct Line {
    int resource = 0;
    qint64 rowid = 0;
    const Unit* unit = nullptr;  // none for NULL
    Value price;
    double qty = 0;  // 调整结果
    bool hasQty = false;
};

// A row of four quotas, and for the last row of a bill with a free slot 4 the bill's totals.
struct QuotaRow {
    QVariant item;
    qint64 itemKey = 0;
    int id = 0;
    QString order;
    int filled = 0;
    QVariantList values;  // the 18 columns of each slot, empty slots null
    std::array<qint64, 4> quota{};
    std::array<double, 4> amount{};  // 工程数量 of each slot
    std::array<std::array<double, 8>, 4> money{};
    bool totalsHere = false;
};

// One listed resource of a row with its per-slot sums, as the database would add them up.
struct RowResource {
    int resource = 0;
    qint64 firstLine = 0;
    const Unit* unit = nullptr;
    Value price;
    std::array<double, 4> qty{}, cost{};
    std::array<bool, 4> hasQty{}, hasCost{};
    int order = 0;
    bool hasSum = false;  // slot 4 of a totals-carrying row
    double sumQty = 0, sumCost = 0;
};

// A value the database's min() would pick: NULL loses, numbers before texts, texts by their bytes.
bool lessForMin(const QVariant& a, const QVariant& b)
{
    const bool aText = a.typeId() == QMetaType::QString, bText = b.typeId() == QMetaType::QString;
    if (aText != bText)
        return !aText;
    if (aText)
        return a.toString().toUtf8() < b.toString().toUtf8();
    return a.toDouble() < b.toDouble();
}
void keepMin(const Unit*& best, const Unit* v)
{
    if (!v || v->value.isNull())
        return;
    if (!best || best->value.isNull() || lessForMin(v->value, best->value))
        best = v;
}
void keepMin(Value& best, const Value& v)
{
    if (v.isNull())
        return;
    if (best.isNull() || (v.kind == Value::Real && best.kind == Value::Real ? v.real < best.real
                                                                             : lessForMin(v.variant(), best.variant())))
        best = v;
}

// The three tables hold a row for every resource line of every quota: tens of megabytes on a large
// project. In the working copy they would stay for the session, as an in-memory database keeps
// every page it has grown to. They are written instead into a scratch file attached to the copy,
// whose pages the system's file cache holds, outside the program; the names reach it unqualified
// once the copy has no tables of those names. The file goes when the connection closes.
const char kStore[] = "tarvo_table8_2";

QHash<quint64, QString>& storeFiles()
{
    // Never destroyed: a connection may close while the program ends.
    static QHash<quint64, QString>& files = *new QHash<quint64, QString>;
    static const bool registered = [] {
        db::Connection::whenClosed([](quint64 serial) {
            const QString file = files.take(serial);
            if (!file.isEmpty())
                QFile::remove(file);
        });
        return true;
    }();
    Q_UNUSED(registered);
    return files;
}

void useScratchStore(db::Connection& conn)
{
    // A database attached inside a transaction is refused, and a file-backed copy needs none.
    if (conn.path() != QLatin1String(":memory:") || conn.inTransaction())
        return;
    static const QStringList names = {QStringLiteral("表8_2项目"), QStringLiteral("表8_2定额"),
                                      QStringLiteral("表8_2工料机")};
    const QString store = QString::fromLatin1(kStore);
    try {
        if (!storeFiles().contains(conn.serial())) {
            QTemporaryFile file(QDir::temp().filePath(QStringLiteral("tarvo-report-XXXXXX")));
            file.setAutoRemove(false);
            if (!file.open())
                return;
            const QString path = file.fileName();
            file.close();
            try {
                conn.exec(QStringLiteral("ATTACH DATABASE ? AS %1 KEY ''").arg(store), {path});
            } catch (const db::Error&) {
                QFile::remove(path);
                return;
            }
            try {
                // Scratch rows, written again by every run: never synced. The rollback journal
                // stays, so that a failed run leaves the tables as they were.
                conn.exec(QStringLiteral("PRAGMA %1.synchronous = OFF").arg(store));
                conn.exec(QStringLiteral("PRAGMA %1.cache_size = -8192").arg(store));
                for (const QString& sql : TCreateProDataBase::ReportTableStatements())
                    for (const QString& name : names)
                        if (sql.startsWith(QStringLiteral("CREATE TABLE ") + name + QLatin1Char('(')))
                            conn.exec(schema_sql::qualify(sql, store));
            } catch (const db::Error&) {
                conn.exec(QStringLiteral("DETACH DATABASE %1").arg(store));
                QFile::remove(path);
                return;
            }
            storeFiles().insert(conn.serial(), path);
        }
        // The working copy's own tables of those names (made when the project was opened) would
        // be found first.
        for (const QString& name : names)
            conn.exec(QStringLiteral("drop table if exists main.%1").arg(db::ident(name)));
    } catch (const db::Error&) {
        // The tables of the working copy serve as before.
    }
}

}  // namespace

void TCreateTable8_2::CreateTable8_2(db::Connection& conn, int firstBills)
{
    useScratchStore(conn);
    Batch batch(conn);
    conn.exec(QStringLiteral("delete from 表8_2项目"));
    conn.exec(QStringLiteral("delete from 表8_2定额"));
    conn.exec(QStringLiteral("delete from 表8_2工料机"));

    // The first bills: those up to the order_id of the firstBills-th bill with quotas. Every bill's
    // rows depend on that bill alone, so they are those of the whole table.
    QVariant upTo;
    if (firstBills > 0)
        upTo = conn.scalar(QStringLiteral("select order_id from 项目清单表 where item_code in (select item_code from "
                                          "清单定额表) order by order_id limit 1 offset ?"),
                           {firstBills - 1});
    const bool head = !upTo.isNull();
    const QVariantList bound = head ? QVariantList{upTo} : QVariantList{};
    auto only = [head](const char* condition) { return head ? QString::fromUtf8(condition) : QString(); };

    // 1. The bills with quotas, and the rows of four quotas. A quota whose fee class is missing
    // is kept with blank rates: leaving it out would lose its costs from the bill's totals.
    conn.exec(QStringLiteral(
                  "insert into 表8_2项目(ITEM_CODE,工程名称,ORDER_ID,单位,工程量,综合单价,合价,编号) select a.item_code,a.名称,a.order_id,"
                  "a.单位,ifnull(a.工程量,0),ifnull(a.综合单价,0),ifnull(a.合价,0),a.编号 from 项目清单表 a where a.item_code in "
                  "(select item_code from 清单定额表)") +
                  only(" and a.order_id<=?") + QStringLiteral(" order by a.order_id"),
              bound);
    QStringList slotCols;
    for (int k = 1; k <= 4; ++k) {
        for (const char* c : {"工程项目_", "工程细目_", "定额单位_", "工程数量_", "定额编号_", "直接工程费_", "其他工程费1_",
                              "其他工程费2_", "规费_", "企业管理费_", "利润_", "税金_", "建筑安装工程费_", "OldID_",
                              "其他工程费率1_", "其他工程费率2_", "规费率_", "企业管理费率_"})
            slotCols << QString::fromUtf8(c) + QString::number(k);
    }
    const int perSlot = 18;
    // 2. The resources that the table lists (labour, materials and machines), read once; a line of
    // another kind or without its resource is not listed.
    std::vector<Resource> resources;
    std::unordered_map<ResourceKey, int, ResourceKeyHash> resourceIndex;
    std::unordered_map<std::string, Unit> units;  // one shared text per unit
    std::deque<QVariant> others;                  // values of lines that are not plain numbers
    {
        db::Statement rs = conn.prepare(QStringLiteral(
            "select de_no,xiao_code,xiao_type,编号,名称,GUISHU from 人材机代码 where project_code=(select project_code from "
            "项目清单表 limit 1) and de_no is not null and xiao_code is not null and xiao_type is not null"));
        while (rs.step()) {
            Resource res;
            const QString type = rs.text(2);
            const QString kind = rs.text(5);
            res.group = type == QLatin1String("RG") || kind == QStringLiteral("人工")                                  ? 1
                        : type == QLatin1String("CL") || type == QLatin1String("HNT") || kind == QStringLiteral("材料") ? 2
                        : type == QLatin1String("JX") || kind == QStringLiteral("机械")                                 ? 3
                                                                                                                        : 0;
            if (res.group == 0)
                continue;
            res.deNo = rs.value(0);
            res.xiaoCode = rs.value(1);
            res.xiaoType = rs.value(2);
            res.code = rs.value(3);
            res.name = rs.value(4);
            const QString code = res.code.isNull() ? QString() : res.code.toString();
            res.counted = !code.isEmpty() && code != QLatin1String("0");
            const QVariant* texts[3] = {&res.xiaoType, &res.code, &res.name};
            for (size_t i = 0; i < 3; ++i) {
                const QVariant& v = *texts[i];
                res.isText[i] = v.isValid() && !v.isNull() && v.typeId() == QMetaType::QString;
                if (res.isText[i])
                    res.utf8[i] = v.toString().toUtf8();
            }
            resources.push_back(std::move(res));
            resourceIndex.emplace(ResourceKey{rs.int64(0), rs.int64(1), type.toStdString()}, int(resources.size()) - 1);
        }
    }
    const QVariant projectCode = conn.scalar(QStringLiteral("select project_code from 项目清单表 limit 1"));
    // The lines of one bill, in key order within a quota, as the sums below take them.
    db::Statement billLines = conn.prepare(QStringLiteral(
        "select ITEM_CODE,ID,DE_NO,XIAO_CODE,XIAO_TYPE,UNIT,单价,调整结果,rowid from 清单定额人材机 where project_code=? and "
        "ITEM_CODE=? and DE_NO is not null and XIAO_CODE is not null order by ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE"));
    QStringList marks;
    for (int i = 0; i < 3 + 4 * perSlot; ++i)
        marks << QStringLiteral("?");
    db::Statement insRow = conn.prepare(QStringLiteral("insert into 表8_2定额(ITEM_CODE,ID,ORDER_ID,%1) values(%2)")
                                            .arg(slotCols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    db::Statement insLine = conn.prepare(QStringLiteral(
        "insert into 表8_2工料机(ITEM_CODE,ID,DE_NO,XIAO_CODE,XIAO_TYPE,编号,名称,单位,单价,ORDER_ID,定额_1,数量_1,金额_1,"
        "定额_2,数量_2,金额_2,定额_3,数量_3,金额_3,定额_4,数量_4,金额_4) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    std::vector<int> at(resources.size(), -1);

    // Every bill's rows depend on that bill alone: they are made, summed and written a bill at a
    // time, so a project of a million resource lines never holds more than one bill's.
    auto writeBill = [&](std::vector<QuotaRow>& rows) {
        if (rows.empty())
            return;
        // The bill's resource lines: (quota id) -> [first, end) of lines.
        std::vector<Line> lines;
        QHash<QPair<qint64, qint64>, QPair<int, int>> linesOfQuota;
        {
            ResourceKey key;
            db::Statement& st = billLines;
            st.reset();
            st.bind(1, projectCode);
            st.bindInt64(2, rows.front().itemKey);
            QPair<qint64, qint64> quota(0, 0);
            int first = 0;
            while (st.step()) {
                key.deNo = st.int64(2);
                key.xiaoCode = st.int64(3);
                const QByteArrayView type = st.utf8(4);
                key.xiaoType.assign(type.data() ? type.data() : "", size_t(type.size()));
                const auto found = resourceIndex.find(key);
                if (found == resourceIndex.end())
                    continue;
                const QPair<qint64, qint64> q(st.int64(0), st.int64(1));
                if (q != quota || lines.empty()) {
                    if (!lines.empty())
                        linesOfQuota.insert(quota, {first, int(lines.size())});
                    quota = q;
                    first = int(lines.size());
                }
                Line line;
                line.resource = found->second;
                line.rowid = st.int64(8);
                if (!st.isNull(5)) {
                    auto it = units.find(bytes(st.utf8(5)));
                    if (it == units.end()) {
                        Unit u;
                        u.value = st.value(5);
                        u.text = u.value.typeId() == QMetaType::QString;
                        if (u.text)
                            u.utf8 = u.value.toString().toUtf8();
                        it = units.emplace(bytes(st.utf8(5)), std::move(u)).first;
                    }
                    line.unit = &it->second;
                }
                line.price = Value::read(st, 6, others);
                line.hasQty = !st.isNull(7);
                line.qty = st.real(7);
                lines.push_back(std::move(line));
            }
            if (!lines.empty())
                linesOfQuota.insert(quota, {first, int(lines.size())});
        }

        // 3. The resources of each row: one line per resource whatever its line prices (its first
        // line gives unit and price), labour, materials, machines in that order; per slot the
        // consumption, quantity and amount, the amount at that slot's own line prices.
        std::vector<std::vector<RowResource>> listed(rows.size());
        for (size_t ri = 0; ri < rows.size(); ++ri) {
            const QuotaRow& row = rows[ri];
            std::vector<RowResource>& list = listed[ri];
            for (int k = 0; k < row.filled; ++k) {
                const auto range = linesOfQuota.value({row.itemKey, row.quota[size_t(k)]}, {0, 0});
                for (int li = range.first; li < range.second; ++li) {
                    const Line& line = lines[size_t(li)];
                    int& slot = at[size_t(line.resource)];
                    if (slot < 0) {
                        slot = int(list.size());
                        RowResource rr;
                        rr.resource = line.resource;
                        rr.firstLine = line.rowid;
                        rr.unit = line.unit;
                        rr.price = line.price;
                        list.push_back(std::move(rr));
                    } else if (line.rowid < list[size_t(slot)].firstLine) {
                        RowResource& rr = list[size_t(slot)];
                        rr.firstLine = line.rowid;
                        rr.unit = line.unit;
                        rr.price = line.price;
                    }
                    if (!line.hasQty)
                        continue;
                    RowResource& rr = list[size_t(slot)];
                    rr.qty[size_t(k)] += line.qty;
                    rr.hasQty[size_t(k)] = true;
                    if (!line.price.isNull()) {
                        rr.cost[size_t(k)] += line.qty * line.price.toDouble();
                        rr.hasCost[size_t(k)] = true;
                    }
                }
            }
            for (const RowResource& rr : list)
                at[size_t(rr.resource)] = -1;
            std::stable_sort(list.begin(), list.end(), [&](const RowResource& a, const RowResource& b) {
                const int ga = resources[size_t(a.resource)].group, gb = resources[size_t(b.resource)].group;
                return ga != gb ? ga < gb : a.firstLine < b.firstLine;
            });
            for (size_t i = 0; i < list.size(); ++i) {
                RowResource& rr = list[i];
                rr.order = int(i) + 1;
                if (!resources[size_t(rr.resource)].counted) {
                    rr.hasQty.fill(false);
                    rr.hasCost.fill(false);
                }
            }
        }

        // 4. Totals in a free slot 4 of the bill's last row: the bill's eight sums, and per resource
        // of the bill its quantity and amount over all rows. Every resource of the bill gets its
        // line there, also one used only in the bill's earlier rows (after the row's own lines).
        struct BillTotal {
            int resource = 0;
            double qty = 0, cost = 0;
            qint64 firstSeen = 0;
            const Unit* unit = nullptr;
            Value price;
        };
        std::array<double, 8> billMoney{};
        for (size_t first = 0; first < rows.size();) {
            size_t end = first;
            while (end < rows.size() && rows[end].itemKey == rows[first].itemKey && rows[end].item == rows[first].item)
                ++end;
            QuotaRow& last = rows[end - 1];
            if (last.filled < 4) {
                last.totalsHere = true;
                billMoney.fill(0);
                std::vector<BillTotal> totals;
                for (size_t ri = first; ri < end; ++ri) {
                    const QuotaRow& row = rows[ri];
                    // Slot by slot from the first, empty slots as 0, then row after row.
                    for (size_t c = 0; c < 8; ++c) {
                        double v = row.money[0][c];
                        for (int k = 1; k < 4; ++k)
                            v += k < row.filled ? row.money[size_t(k)][c] : 0.0;
                        billMoney[c] += v;
                    }
                    for (const RowResource& rr : listed[ri]) {
                        int& slot = at[size_t(rr.resource)];
                        if (slot < 0) {
                            slot = int(totals.size());
                            BillTotal t;
                            t.resource = rr.resource;
                            t.firstSeen = qint64(row.id) * 100000 + rr.order;
                            totals.push_back(t);
                        }
                        BillTotal& t = totals[size_t(slot)];
                        double q = 0, a = 0;
                        for (size_t k = 0; k < 4; ++k) {
                            const double qk = rr.hasQty[k] ? rr.qty[k] * row.amount[k] : 0.0;
                            const double ak = rr.hasCost[k] ? rr.cost[k] * row.amount[k] : 0.0;
                            q = k == 0 ? qk : q + qk;
                            a = k == 0 ? ak : a + ak;
                        }
                        t.qty += q;
                        t.cost += a;
                        keepMin(t.unit, rr.unit);
                        keepMin(t.price, rr.price);
                    }
                }
                for (const BillTotal& t : totals)
                    at[size_t(t.resource)] = -1;
                std::sort(totals.begin(), totals.end(),
                          [](const BillTotal& a, const BillTotal& b) { return a.firstSeen < b.firstSeen; });
                std::vector<RowResource>& own = listed[end - 1];
                for (const RowResource& rr : own)
                    at[size_t(rr.resource)] = int(&rr - own.data());
                for (const BillTotal& t : totals) {
                    int slot = at[size_t(t.resource)];
                    if (slot < 0) {
                        RowResource rr;
                        rr.resource = t.resource;
                        rr.unit = t.unit;
                        rr.price = t.price;
                        rr.order = int(own.size()) + 1;
                        own.push_back(std::move(rr));
                        slot = int(own.size()) - 1;
                        at[size_t(t.resource)] = slot;
                    }
                    own[size_t(slot)].hasSum = true;
                    own[size_t(slot)].sumQty = t.qty;
                    own[size_t(slot)].sumCost = t.cost;
                }
                for (const RowResource& rr : own)
                    at[size_t(rr.resource)] = -1;
                for (size_t c = 0; c < 8; ++c)
                    last.values[size_t(3 * perSlot + 5 + int(c))] = billMoney[c];
                last.values[size_t(3 * perSlot + 13)] = -2;
                last.values[size_t(3 * perSlot + 2)] = QStringLiteral("合计");
            }
            first = end;
        }

        // 5. Written row by row.
        {
            QVariantList v;
            for (size_t ri = 0; ri < rows.size(); ++ri) {
                const QuotaRow& row = rows[ri];
                v.clear();
                v << row.item << row.id << row.order << row.values;
                insRow.bindAll(v);
                insRow.exec();
                // Bound value by value: a parameter left unbound is NULL (exec() clears them).
                for (const RowResource& rr : listed[ri]) {
                    const Resource& res = resources[size_t(rr.resource)];
                    insLine.bind(1, row.item);
                    insLine.bindInt64(2, row.id);
                    insLine.bind(3, res.deNo);
                    insLine.bind(4, res.xiaoCode);
                    const QVariant* texts[3] = {&res.xiaoType, &res.code, &res.name};
                    for (size_t i = 0; i < 3; ++i) {
                        if (res.isText[i])
                            insLine.bindUtf8(int(i) + 5, res.utf8[i]);
                        else
                            insLine.bind(int(i) + 5, *texts[i]);
                    }
                    bindUnit(insLine, 8, rr.unit);
                    rr.price.bindTo(insLine, 9);
                    insLine.bindInt64(10, rr.order);
                    for (int k = 0; k < 4; ++k) {
                        const int at = 11 + 3 * k;
                        if (k == 3 && row.totalsHere) {
                            if (rr.hasSum) {
                                insLine.bindReal(at + 1, rr.sumQty);
                                insLine.bindReal(at + 2, rr.sumCost);
                            }
                            continue;
                        }
                        const size_t sk = size_t(k);
                        if (rr.hasQty[sk]) {
                            insLine.bindReal(at, rr.qty[sk]);
                            insLine.bindReal(at + 1, rr.qty[sk] * row.amount[sk]);
                        }
                        if (rr.hasCost[sk])
                            insLine.bindReal(at + 2, rr.cost[sk] * row.amount[sk]);
                    }
                    insLine.exec();
                }
            }
        }
    };

    std::vector<QuotaRow> rows;
    {
        db::Statement quotas = conn.prepare(QStringLiteral(
            "select b.ITEM_CODE,b.ID,a.order_id,b.工程项目,b.定额名称,b.定额单位,b.工程量,b.定额编号,b.工料机合计,b.其他工程费1,"
            "b.其他工程费2,b.规费,b.企业管理费,b.利润,b.税金,b.建安费,f.其他工程费1,f.其他工程费2,f.规费,f.企业管理费 "
            "from 清单定额表 b inner join 项目清单表 a on a.project_code=b.project_code and a.item_code=b.item_code "
            "left join 费率主表 f on f.project_code=b.project_code and f.费率编号=b.取费编号") +
            only(" where a.order_id<=?") + QStringLiteral(" order by a.order_id,a.item_code,b.order_id,b.id"));
        if (head)
            quotas.bindAll(bound);
        QString bill;
        QString billOrder;
        int r = 0;
        RateTexts rateText;
        QuotaRow row;
        row.values.reserve(4 * perSlot);
        auto flush = [&]() {
            if (row.filled == 0)
                return;
            for (int i = row.filled; i < 4; ++i)
                for (int j = 0; j < perSlot; ++j)
                    row.values << QVariant();
            row.item = builders::key(bill);
            row.itemKey = row.item.toLongLong();
            row.id = r;
            row.order = billOrder + QStringLiteral("%1").arg(r, 5, 10, QLatin1Char('0'));
            rows.push_back(std::move(row));
            row = QuotaRow();
            row.values.reserve(4 * perSlot);
            ++r;
        };
        while (quotas.step()) {
            const QString item = quotas.text(0);
            if (item != bill) {
                flush();
                writeBill(rows);
                rows.clear();
                bill = item;
                billOrder = quotas.text(2);
                r = 1;
            }
            const size_t k = size_t(row.filled);
            row.quota[k] = quotas.int64(1);
            row.amount[k] = quotas.real(6);
            for (int i = 0; i < 8; ++i)
                row.money[k][size_t(i)] = quotas.real(8 + i);
            auto num = [&](int i) { return QVariant(quotas.real(i)); };
            row.values << quotas.text(3) << quotas.text(4) << quotas.text(5) << num(6) << quotas.text(7) << num(8)
                       << num(9) << num(10) << num(11) << num(12) << num(13) << num(14) << num(15) << quotas.value(1)
                       << rateText(quotas.value(16)) << rateText(quotas.value(17)) << rateText(quotas.value(18))
                       << rateText(quotas.value(19));
            if (++row.filled == 4)
                flush();
        }
        flush();
        writeBill(rows);
    }


    QStringList eight;
    for (const QString& c : moneyColumns())
        eight << slotSum(c);
    // 6. Bills whose rows are all full: a totals row after them, and its resource lines.
    conn.exec(QStringLiteral(
        "insert into 表8_2定额(ITEM_CODE,ID,工程项目_4,工程细目_4,定额单位_4,工程数量_4,定额编号_4,%1,OldID_4,ORDER_ID) "
        "select ITEM_CODE,-2,'','','合计',0,'',%2,-2,'9999999' from 表8_2定额 where ITEM_CODE not in (select ITEM_CODE from "
        "表8_2定额 where OldID_4=-2) group by ITEM_CODE")
                  .arg(slot4Columns(), eight.join(QLatin1Char(','))));
    conn.exec(QStringLiteral(
        "insert into 表8_2工料机(ITEM_CODE,ID,DE_NO,XIAO_CODE,XIAO_TYPE,编号,名称,单位,单价,定额_4,数量_4,金额_4,ORDER_ID) "
        "select ITEM_CODE,-2,DE_NO,XIAO_CODE,XIAO_TYPE,min(编号),min(名称),min(单位),min(单价),0,%1,%2,min(ID*100000+ORDER_ID) "
        "from 表8_2工料机 where ITEM_CODE in (select ITEM_CODE from 表8_2定额 where ID=-2) group by ITEM_CODE,DE_NO,XIAO_CODE,"
        "XIAO_TYPE")
                  .arg(slotSum(QStringLiteral("数量")), slotSum(QStringLiteral("金额"))));

    // 7. Resources without a quantity in any slot of their row are not printed.
    conn.exec(QStringLiteral("delete from 表8_2工料机 where ifnull(数量_1,0)=0 and ifnull(数量_2,0)=0 and ifnull(数量_3,0)=0 "
                             "and ifnull(数量_4,0)=0"));
    batch.commit();
}
