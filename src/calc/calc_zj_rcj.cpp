// Resource-line prices of quotas, the other-cost (percentage) lines and the quota unit prices.

#include "calc_zj.h"

#include "message_box.h"
#include "price_sql.h"
#include "public_var.h"

#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <tuple>
#include <optional>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#ifdef __linux__
#include <sys/mman.h>
#endif

using pricecalc::Batch;
using pricecalc::given;
using pricecalc::keyValue;

namespace {

// The split of combined other-cost lines alone (the line passes with none of their stages).
void splitOnly(db::Connection& conn, const QString& project_code);
bool holdsCombinedLine(db::Connection& conn, const QString& project_code, const QString& ITEM_CODE, const QString& ID);

QString upper(const QString& s) { return s.toUpper(); }

bool isWater(const QString& name, const QString& cat)
{
    return name == QStringLiteral("水") || cat == QStringLiteral("水");
}


}  // namespace

double TcalcZJ::GetPrice(double 单价, const QString& 名称, const QString& 材料类别, const QString& 编制单位,
                         const QString& 使用单位, double 编制预算价, const QString& xiao_type)
{
    double price = 编制预算价;
    Q_UNUSED(单价);
    if (xiao_type != QStringLiteral("CL"))
        return price;
    const QString org = upper(编制单位);
    const QString use = upper(使用单位);
    auto in = [](const QString& u, std::initializer_list<const char*> list) {
        for (const char* s : list)
            if (u == QString::fromUtf8(s))
                return true;
        return false;
    };
    if (isWater(名称, 材料类别)) {
        if (in(org, {"吨", "T", "M3", "立方", "方"}) && in(use, {"KG", "公斤"}))
            price = price / 1000;
        if (in(org, {"KG", "公斤"}) && in(use, {"吨", "T", "M3", "立方", "方"}))
            price = price * 1000;
    } else {
        if (in(org, {"吨", "T"}) && in(use, {"KG", "公斤"}))
            price = price / 1000;
        if (in(org, {"KG", "公斤"}) && in(use, {"吨", "T"}))
            price = price * 1000;
    }
    return price;
}

void TcalcZJ::FenjieQtf(db::Connection& conn, const QString& project_code)
{
    const QVariant pc = keyValue(project_code);
    // Most projects have no combined catalogue entry: then there is nothing to look for.
    try {
        if (conn.scalar(QStringLiteral("select count(*) from 人材机代码 where project_code=? and xiao_type='QT' and "
                                       "GUISHU='其他' and JISHU='[人工]+[材料]+[机械]'"),
                        {pc})
                .toLongLong() == 0)
            return;
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("分解其他费用"), e);
        return;
    }
    // The split of the line passes, with no pass: the parts are written unpriced.
    splitOnly(conn, project_code);
}

bool TcalcZJ::CalcOneRCJ(AryPitemPriceRCJ& RCJ, int places, std::vector<const TitemPriceRCJ*>* changed)
{
    static const QString 输入值 = QStringLiteral("[输入值]"), Y = QStringLiteral("Y");
    auto sumOf = [&](const TitemPriceRCJ& self, bool excludeSelf, auto&& counts) {
        double s = 0;
        for (const TitemPriceRCJ& l : RCJ) {
            if (l.IS增运 == Y)
                continue;
            if (excludeSelf && l.key_code == self.key_code)
                continue;
            if (counts(l))
                s += l.total_price;
        }
        return s;
    };
    auto isType = [](const TitemPriceRCJ& l, std::initializer_list<const char*> types) {
        for (const char* t : types)
            if (l.xiao_type == QLatin1String(t))
                return true;
        return false;
    };
    static const QString 人工 = QStringLiteral("人工"), 材料 = QStringLiteral("材料"), 机械 = QStringLiteral("机械");
    auto qtOf = [](const TitemPriceRCJ& l, std::initializer_list<const QString*> classes) {
        if (l.xiao_type != QLatin1String("QT"))
            return false;
        for (const QString* c : classes)
            if (l.guishu == *c)
                return true;
        return false;
    };
    auto percent = [&](TitemPriceRCJ& l, double base) {
        l.price = base;
        l.total_price = pricecalc::roundFloat(l.amount * base / 100, places);
    };

    // The four passes. A base counts the totals as they stand, so a line whose base takes in a
    // line priced after it in the passes sees that line's total from the round before: the
    // passes repeat until no total changes at its places, so that one recalculation gives what
    // any number of them would. Bases that feed each other without end (percentages of each
    // other of 100 % and more) never settle: then the lines keep what they had.
    std::vector<double> before(RCJ.size());
    bool settled = false;
    for (int round = 0; round < kOtherCostRounds && !settled; ++round) {
        for (size_t i = 0; i < RCJ.size(); ++i)
            before[i] = RCJ[i].total_price;
        // 1. Entered values.
        for (TitemPriceRCJ& l : RCJ) {
            if (l.jisuanjichu == 输入值 || (l.xiao_type == QLatin1String("QT") && l.jisuanjichu.isEmpty())) {
                if (l.price == 0)
                    l.price = 1;
                l.total_price = pricecalc::roundFloat(l.amount * l.price, places);
            }
        }
        // 2. Single-class bases, other-cost lines only.
        for (TitemPriceRCJ& l : RCJ) {
            if (l.xiao_type != QLatin1String("QT"))
                continue;
            const QString& j = l.jisuanjichu;
            if (j == QStringLiteral("[主要材料]") || j == QStringLiteral("[主要材料含模板]") ||
                j == QStringLiteral("[主要材料]+[装置材料]"))
                percent(l, sumOf(l, false, [&](const TitemPriceRCJ& x) { return isType(x, {"CL", "HNT"}); }));
            if (j == QStringLiteral("[主要机械]"))
                percent(l, sumOf(l, false, [&](const TitemPriceRCJ& x) { return isType(x, {"JX"}); }));
            if (j == QStringLiteral("[人工]"))
                percent(l, sumOf(l, false, [&](const TitemPriceRCJ& x) { return isType(x, {"RG"}); }));
        }
        // 3. Two-class bases, lines of any kind.
        for (TitemPriceRCJ& l : RCJ) {
            const QString& j = l.jisuanjichu;
            if (j == QStringLiteral("[人工]+[机械]"))
                percent(l, sumOf(l, true, [&](const TitemPriceRCJ& x) {
                            return isType(x, {"RG", "JX"}) || qtOf(x, {&人工, &机械});
                        }));
            if (j == QStringLiteral("[材料]+[机械]"))
                percent(l, sumOf(l, true, [&](const TitemPriceRCJ& x) {
                            return isType(x, {"CL", "HNT", "JX"}) || qtOf(x, {&材料, &机械});
                        }));
        }
        // 4. All classes.
        for (TitemPriceRCJ& l : RCJ) {
            if (l.jisuanjichu == QStringLiteral("[人工]+[材料]+[机械]"))
                percent(l, sumOf(l, true, [&](const TitemPriceRCJ& x) {
                            return isType(x, {"RG", "CL", "HNT", "JX"}) || qtOf(x, {&人工, &材料, &机械});
                        }));
        }
        settled = true;
        for (size_t i = 0; i < RCJ.size() && settled; ++i)
            settled = RCJ[i].total_price == before[i];
    }
    if (!settled) {
        for (TitemPriceRCJ& l : RCJ) {
            l.amount = l.Old_amount;
            l.price = l.Old_price;
            l.total_price = l.Old_total_price;
        }
        return false;
    }
    if (changed)
        for (const TitemPriceRCJ& l : RCJ)
            if (l.amount != l.Old_amount || l.price != l.Old_price || l.total_price != l.Old_total_price)
                changed->push_back(&l);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The line passes. All lines of the scope are read once and worked in memory with the catalogue;
// only the lines and quotas whose values change are written. A whole project's lines are kept
// between calls on the same connection: the buffer is not allocated again, and the key order of
// the lines is worked out again only when the lines read differ from the last call's (a line
// added, removed or re-keyed).

namespace {

// A column's value copied as stored, in its own storage class, from one row to another without
// a QVariant (a blob, which these columns do not hold, keeps one).
struct StoredValue {
    db::Statement::Type type = db::Statement::Type::Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray text;
    QVariant blob;

    void read(const db::Statement& st, int i)
    {
        type = st.type(i);
        switch (type) {
        case db::Statement::Type::Integer: integer = st.int64(i); break;
        case db::Statement::Type::Real: real = st.real(i); break;
        case db::Statement::Type::Text: text = st.utf8(i).toByteArray(); break;
        case db::Statement::Type::Blob: blob = st.value(i); break;
        case db::Statement::Type::Null: break;
        }
    }
    void bind(db::Statement& st, int i) const
    {
        switch (type) {
        case db::Statement::Type::Integer: st.bindInt64(i, integer); break;
        case db::Statement::Type::Real: st.bindReal(i, real); break;
        case db::Statement::Type::Text: st.bindUtf8(i, text); break;
        case db::Statement::Type::Blob: st.bind(i, blob); break;
        case db::Statement::Type::Null: st.bindNull(i); break;
        }
    }
    QVariant variant() const
    {
        switch (type) {
        case db::Statement::Type::Integer: return integer;
        case db::Statement::Type::Real: return real;
        case db::Statement::Type::Text: return QString::fromUtf8(text);
        case db::Statement::Type::Blob: return blob;
        case db::Statement::Type::Null: break;
        }
        return QVariant();
    }
};

// Kinds of line: the five the passes know, any other kept by name.
enum Kind : uint8_t { RG = 0, CL = 1, JX = 2, HNT = 3, QT = 4, Other = 9 };
const QString kTypes[5] = {QStringLiteral("RG"), QStringLiteral("CL"), QStringLiteral("JX"), QStringLiteral("HNT"),
                           QStringLiteral("QT")};
const QString kYes = QStringLiteral("Y"), kNo = QStringLiteral("N");

// Units are few: each distinct text gets a number, NULL and "" share the number of "" (they
// compare equal as texts) and a NULL is marked apart.
class Units {
public:
    Units() { id(QByteArrayView("")); }
    int id(QByteArrayView utf8)
    {
        for (int i = 0; i < int(m_utf8.size()); ++i)
            if (m_utf8[size_t(i)] == utf8)
                return i;
        m_utf8.push_back(utf8.toByteArray());
        m_text.push_back(QString::fromUtf8(m_utf8.back()));
        return int(m_utf8.size()) - 1;
    }
    int id(const QString& text) { return id(QByteArrayView(text.toUtf8())); }
    const QString& text(int i) const { return m_text[size_t(i)]; }
    const QByteArray& utf8(int i) const { return m_utf8[size_t(i)]; }
    static constexpr int kEmpty = 0;

private:
    std::vector<QByteArray> m_utf8;
    std::vector<QString> m_text;
};

struct CatRow {
    int unit = Units::kEmpty;
    bool unitNull = true;
    double price = 0;  // NULL as 0
    QString name, cat, jishu, guishu;
    bool jishuInput = false;  // JISHU = [输入值]
    int guishuClass = -1;     // 0 人工, 1 材料, 2 机械, else -1
    qint64 de_no = 0, xiao_code = 0;
    int kind = 0;
};

struct CatKey {
    qint64 de_no, xiao_code;
    int kind;  // Kind, or 16 + index of another kind's name
    bool operator==(const CatKey& o) const { return de_no == o.de_no && xiao_code == o.xiao_code && kind == o.kind; }
};
size_t qHash(const CatKey& k, size_t seed = 0)
{
    return ::qHash(quint64(k.de_no) * 1000003u + quint64(k.xiao_code) * 31u + quint64(k.kind), seed);
}

struct Line {
    qint64 rowid = 0, item = 0, id = 0, key = 0, de_no = 0, xiao_code = 0;
    double amount = 0, price = 0, total = 0;
    int cat = -1;   // index in the catalogue, -1 when the resource is missing
    int unit = Units::kEmpty;
    int kind = Other;  // as CatKey::kind
    // A whole project's lines are kept between recalculations: the flags take a bit each, which
    // brings a line from 96 bytes to 88.
    bool unitNull : 1 = true, amountNull : 1 = true, priceNull : 1 = true, totalNull : 1 = true;
    bool zz : 1 = false;       // 装置 = 'Y'
    bool zy : 1 = false;       // IS增运 = 'Y'
    bool hsScope : 1 = false;  // no conversion mark, or a one-of-many line
    bool inScope : 1 = false;  // within the ITEM_CODE / ID restriction of the price passes
    bool dirty : 1 = false;

    bool sameKey(const Line& o) const
    {
        return rowid == o.rowid && item == o.item && id == o.id && key == o.key && de_no == o.de_no &&
               xiao_code == o.xiao_code && kind == o.kind;
    }
};

static_assert(sizeof(Line) == 88, "a whole project's lines are kept: keep a line small");

struct QuotaRow {
    qint64 rowid = 0, item = 0, id = 0;
    double old[4] = {0, 0, 0, 0};
    bool oldNull[4] = {true, true, true, true};
};

// The buffer of a whole project's lines is tens of megabytes, filled at once by the first
// recalculation after the project opens, and kept for the session. Taken in the small pages of
// the heap, every 4 KB of it costs the kernel a fault of its own on first touch, a good part of
// that recalculation; asked for in huge pages, it costs a fault per 2 MB. Small buffers keep to
// the heap.
template <class T>
struct LargeBufferAllocator {
    using value_type = T;
    LargeBufferAllocator() = default;
    template <class U>
    LargeBufferAllocator(const LargeBufferAllocator<U>&) noexcept
    {
    }
    static constexpr size_t kHuge = size_t(2) << 20;
    static constexpr size_t kLarge = 4 * kHuge;
    static size_t mapped(size_t n) { return (n * sizeof(T) + kHuge - 1) / kHuge * kHuge; }
    T* allocate(size_t n)
    {
#ifdef __linux__
        if (n * sizeof(T) >= kLarge) {
            // Mapped one huge page larger than needed, then cut to a huge page's alignment.
            const size_t size = mapped(n);
            void* p = ::mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
            const uintptr_t start = reinterpret_cast<uintptr_t>(p);
            const uintptr_t aligned = (start + kHuge - 1) / kHuge * kHuge;
            if (aligned > start)
                ::munmap(p, aligned - start);
            if (const size_t tail = start + size + kHuge - (aligned + size))
                ::munmap(reinterpret_cast<void*>(aligned + size), tail);
            ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
            return reinterpret_cast<T*>(aligned);
        }
#endif
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) noexcept
    {
#ifdef __linux__
        if (n * sizeof(T) >= kLarge) {
            ::munmap(p, mapped(n));
            return;
        }
#endif
        std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const LargeBufferAllocator<U>&) const noexcept
    {
        return true;
    }
};
using LineBuffer = std::vector<Line, LargeBufferAllocator<Line>>;

// The lines of a whole project kept from the last call.
struct LineCache {
    sqlite3* db = nullptr;
    quint64 serial = 0;
    QString project;
    LineBuffer lines;
    std::vector<uint32_t> order;
    std::vector<QString> otherKinds;  // names of the kinds beyond the five
};

// Passes at work on the kept lines: a progress window may run the event loop, and whatever lets
// the lines go from there waits for the passes to end.
int linePassesRunning = 0;

// The thread that writes the room of the lines once through after an opening (PrepareLineRoom).
// Never destroyed, like the cache: the program may end while it still runs.
std::thread& roomWriter()
{
    static std::thread& t = *new std::thread;
    return t;
}

// Whatever reaches the kept lines waits for the room's writing first: the buffer is neither read
// nor let go while another thread writes into it.
void roomWritten()
{
    std::thread& t = roomWriter();
    if (t.joinable())
        t.join();
}

LineCache& lineCache()
{
    // Never destroyed: a connection may close while the program ends.
    static LineCache& c = *new LineCache;
    static const bool registered = [] {
        // The lines go with their connection.
        db::Connection::whenClosed([](quint64 serial) {
            roomWritten();
            if (c.serial == serial)
                c = LineCache();
        });
        return true;
    }();
    Q_UNUSED(registered);
    roomWritten();
    return c;
}

// The cache of a whole project's lines on this connection, emptied when it held another's.
LineCache& lineCacheOf(db::Connection& conn, const QString& project_code)
{
    LineCache& cache = lineCache();
    if (cache.db != conn.handle() || cache.serial != conn.serial() || cache.project != project_code) {
        cache = LineCache();
        cache.db = conn.handle();
        cache.serial = conn.serial();
        cache.project = project_code;
    }
    return cache;
}

size_t lineCount(db::Connection& conn)
{
    return size_t(conn.scalar(QStringLiteral("select count(*) from 清单定额人材机")).toLongLong());
}

// The room a whole project's lines are read into: with a quarter more for the parts of combined
// lines split on the first recalculation (room never written costs no memory).
size_t lineRoom(size_t lines, bool split) { return lines + (split ? lines / 4 : 0); }

enum Stage { Prices = 1, OtherCosts = 2, UnitPrices = 4 };

// One message for the quotas whose percentage lines never settle, naming bill and quota.
void reportUnsettled(db::Connection& conn, const std::vector<qint64>& rowids)
{
    if (rowids.empty())
        return;
    QStringList names;
    try {
        db::Statement st = conn.prepare(QStringLiteral(
            "select ifnull(b.编号,''),ifnull(a.定额编号,''),ifnull(a.定额名称,'') from 清单定额表 a left join 项目清单表 b on "
            "(b.project_code=a.project_code and b.item_code=a.item_code) where a.rowid=?"));
        for (qint64 rowid : rowids) {
            if (names.size() == 20) {
                names << QStringLiteral("……（共%1条）").arg(rowids.size());
                break;
            }
            st.bindInt64(1, rowid);
            if (st.step())
                names << QStringLiteral("清单 %1  定额 %2 %3").arg(st.text(0), st.text(1), st.text(2)).trimmed();
            st.reset();
        }
    } catch (const db::Error&) {
    }
    TMessageBox::ShowMessage(QStringLiteral("以下定额的百分比费用互为计算基数，计算不能收敛，其金额未更新，请检查其计算基数：\n") +
                             names.join(QLatin1Char('\n')));
}

// A failing statement of the passes: told once per recalculation, its statement to the log.
void showFailed(const db::Error& e, const QString& sql, const QVariantList& values)
{
    TPublicVar::ShowFailed(QStringLiteral("计算定额人材机"), e, sql, values);
}

void runLinePasses(db::Connection& conn, const QString& project_code, const QString& ITEM_CODE, const QString& ID,
                   int places, int stages, bool split = false)
{
    TFailureScope once;  // every line may fail alike: the first failure is told
    const QVariant pc = keyValue(project_code);
    const bool itemGiven = given(ITEM_CODE), idGiven = given(ID);
    const bool oneQuota = itemGiven && idGiven;
    // A scope of quotas reads their rows through the keys and keeps nothing, as one quota does.
    const bool scoped = !given(ITEM_CODE) && !given(ID) && TQuotaScope::active(conn);
    const QVariant itemKey = keyValue(ITEM_CODE), idKey = keyValue(ID);
    const qint64 itemNo = itemKey.toLongLong(), idNo = idKey.toLongLong();
    QVariantList qp{pc};
    if (oneQuota)
        qp << itemKey << idKey;

    LineCache local;
    ++linePassesRunning;
    const auto passEnded = qScopeGuard([] { --linePassesRunning; });
    // The split on its own reads only the other-cost lines, and keeps nothing.
    const bool splitAlone = split && stages == 0;
    LineCache& cache = oneQuota || splitAlone || scoped ? local : lineCacheOf(conn, project_code);
    std::vector<QString>& otherKinds = cache.otherKinds;
    auto kindOf = [&](int code, QByteArrayView name) {
        if (code < 5)
            return code;
        const QString n = QString::fromUtf8(name);
        for (size_t i = 0; i < otherKinds.size(); ++i)
            if (otherKinds[i] == n)
                return int(16 + i);
        otherKinds.push_back(n);
        return int(16 + otherKinds.size() - 1);
    };
    auto kindName = [&](int kind) -> const QString& { return kind < 5 ? kTypes[kind] : otherKinds[size_t(kind - 16)]; };
    const QString kindCase = QStringLiteral("(case %1 when 'RG' then 0 when 'CL' then 1 when 'JX' then 2 when 'HNT' "
                                            "then 3 when 'QT' then 4 else 9 end)");

    // The catalogue: for one quota only the resources its lines name, found through the key.
    Units units;
    std::vector<CatRow> catRows;
    QHash<CatKey, int> catalogue;
    QString sql = oneQuota
        // Through the lines' key, then each resource through the catalogue's key.
        ? QStringLiteral("select distinct b.de_no,b.xiao_code,") + kindCase.arg(QStringLiteral("b.xiao_type")) +
              QStringLiteral(",b.xiao_type,b.单位,b.预算价,b.名称,b.材料类别,b.JISHU,b.GUISHU from 清单定额人材机 a "
                             "inner join 人材机代码 b on (b.project_code=a.project_code and b.de_no=a.de_no and "
                             "b.xiao_code=a.xiao_code and b.xiao_type=a.xiao_type) where a.project_code=?1 and "
                             "a.ITEM_CODE=?2 and a.ID=?3")
        : QStringLiteral("select de_no,xiao_code,") + kindCase.arg(QStringLiteral("xiao_type")) +
              QStringLiteral(",xiao_type,单位,预算价,名称,材料类别,JISHU,GUISHU from 人材机代码 where project_code=?1");
    const QString 人工 = QStringLiteral("人工"), 材料 = QStringLiteral("材料"), 机械 = QStringLiteral("机械");
    const QString 输入值 = QStringLiteral("[输入值]");
    try {
        db::Statement st = conn.prepare(sql);
        st.bindAll(qp);
        while (st.step()) {
            CatRow c;
            c.unitNull = st.isNull(4);
            c.unit = c.unitNull ? Units::kEmpty : units.id(st.utf8(4));
            c.price = st.isNull(5) ? 0.0 : db::toNumber(st.value(5));
            c.name = st.text(6);
            c.cat = st.text(7);
            c.jishu = st.text(8);
            c.guishu = st.text(9);
            c.jishuInput = c.jishu == 输入值;
            c.guishuClass = c.guishu == 人工 ? 0 : c.guishu == 材料 ? 1 : c.guishu == 机械 ? 2 : -1;
            c.de_no = st.int64(0);
            c.xiao_code = st.int64(1);
            c.kind = kindOf(int(st.int64(2)), st.utf8(3));
            catalogue.insert({c.de_no, c.xiao_code, c.kind}, int(catRows.size()));
            catRows.push_back(std::move(c));
        }
    } catch (const db::Error& e) {
        showFailed(e, sql, qp);
        return;
    }

    // The quota rows, in key order.
    std::vector<QuotaRow> quotas;
    // A whole project's quotas number about a tenth of its lines.
    if (!oneQuota && !scoped)
        quotas.reserve(cache.lines.size() / 8 + 16);
    // A whole project's quotas are read in table order (the key's index would fetch each row
    // apart) and put in key order below.
    sql = QStringLiteral("select ITEM_CODE,ID,rowid,人工单价,材料单价,机械单价,商混单价 from 清单定额表") +
          (oneQuota || scoped ? QString() : QStringLiteral(" not indexed")) + QStringLiteral(" where project_code=?");
    if (oneQuota)
        sql += QStringLiteral(" and ITEM_CODE=? and ID=?");
    else if (scoped)
        sql += TQuotaScope::quotaCondition();
    try {
        db::Statement st = conn.prepare(sql);
        st.bindAll(qp);
        while (st.step()) {
            QuotaRow q;
            q.item = st.int64(0);
            q.id = st.int64(1);
            q.rowid = st.int64(2);
            for (int k = 0; k < 4; ++k) {
                q.old[k] = st.real(3 + k);
                q.oldNull[k] = q.old[k] == 0 && st.isNull(3 + k);
            }
            quotas.push_back(q);
        }
    } catch (const db::Error& e) {
        showFailed(e, sql, qp);
        return;
    }
    auto quotaBefore = [](const QuotaRow& a, const QuotaRow& b) { return a.item != b.item ? a.item < b.item : a.id < b.id; };
    if (!std::is_sorted(quotas.begin(), quotas.end(), quotaBefore))
        std::sort(quotas.begin(), quotas.end(), quotaBefore);

    // The lines. The marks are compared here rather than by the database: an expression per row
    // costs the database more than reading the plain columns.
    LineBuffer& lines = cache.lines;
    sql = QStringLiteral("select rowid,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,装置,IS增运,HS_NAME,DXY,UNIT,"
                         "调整结果,单价,合价 from 清单定额人材机");
    // A whole project is read in table order (far faster than through the key) and put in key
    // order below; one quota is found through the key.
    sql += oneQuota ? QStringLiteral(" where project_code=? and ITEM_CODE=? and ID=?")
           : scoped ? QStringLiteral(" where project_code=?") + TQuotaScope::quotaCondition()
                    : QStringLiteral(" not indexed where project_code=?");
    if (splitAlone)
        sql += QStringLiteral(" and XIAO_TYPE='QT'");
    size_t count = 0;
    bool sameLines = !oneQuota && !splitAlone && !scoped && !cache.order.empty();
    // A first whole-project read sizes the buffer once rather than growing it line by line.
    if (!oneQuota && !splitAlone && !scoped && lines.capacity() == 0) {
        try {
            lines.reserve(lineRoom(lineCount(conn), split));
        } catch (const db::Error&) {
        }
    }
    try {
        db::Statement st = conn.prepare(sql);
        st.bindAll(qp);
        // The marks and kinds are short texts read for every line, each as its bytes: a text
        // holding a NUL of its own is not taken for the shorter one before it.
        auto isY = [&](int i) {
            const QByteArrayView t = st.utf8(i);
            return t.size() == 1 && t[0] == 'Y';
        };
        auto kindCode = [&](int i) {
            const QByteArrayView t = st.utf8(i);
            if (t.size() == 2) {
                const char a = t[0], b = t[1];
                if (a == 'R' && b == 'G')
                    return int(RG);
                if (a == 'C' && b == 'L')
                    return int(CL);
                if (a == 'J' && b == 'X')
                    return int(JX);
                if (a == 'Q' && b == 'T')
                    return int(QT);
            } else if (t.size() == 3 && t[0] == 'H' && t[1] == 'N' && t[2] == 'T') {
                return int(HNT);
            }
            return int(Other);
        };
        while (st.step()) {
            Line l;
            l.rowid = st.int64(0);
            l.item = st.int64(1);
            l.id = st.int64(2);
            l.key = st.int64(3);
            l.de_no = st.int64(4);
            l.xiao_code = st.int64(5);
            const int code = kindCode(6);
            l.kind = code == Other ? kindOf(code, st.utf8(6)) : code;
            l.zz = isY(7);
            l.zy = isY(8);
            l.hsScope = st.utf8(9).isEmpty() || isY(10);
            const QByteArrayView unitText = st.utf8(11);
            l.unitNull = unitText.isNull();
            // NULL reads as 0: only a 0 needs a second look.
            l.amount = st.real(12);
            l.amountNull = l.amount == 0 && st.isNull(12);
            l.price = st.real(13);
            l.priceNull = l.price == 0 && st.isNull(13);
            l.total = st.real(14);
            l.totalNull = l.total == 0 && st.isNull(14);
            l.inScope = (!itemGiven || l.item == itemNo) && (!idGiven || l.id == idNo);
            auto it = catalogue.constFind({l.de_no, l.xiao_code, l.kind});
            l.cat = it == catalogue.constEnd() ? -1 : it.value();
            // A line mostly has its resource's unit: compared with that first, its bytes are not
            // looked for among all the units.
            if (!l.unitNull) {
                const CatRow* c = l.cat >= 0 ? &catRows[size_t(l.cat)] : nullptr;
                const QByteArray* own = c && !c->unitNull ? &units.utf8(c->unit) : nullptr;
                l.unit = own && QByteArrayView(*own) == unitText ? c->unit : units.id(unitText);
            }
            if (sameLines && (count >= cache.order.size() || !lines[count].sameKey(l)))
                sameLines = false;
            if (count == lines.size())
                lines.push_back(l);
            else
                lines[count] = l;
            ++count;
        }
    } catch (const db::Error& e) {
        showFailed(e, sql, qp);
        lines.clear();
        cache.order.clear();
        return;
    }
    lines.resize(count);

    // A whole project's combined other-cost lines (class 其他, base [人工]+[材料]+[机械]) are
    // split here into their labour, material and machine parts, as the split on its own does,
    // so that the parts are written once, priced.
    struct Added {
        size_t at;
        size_t from;  // in `copied`: the stored values of its combined line
    };
    // ITEM_CODE, ID, XIAO_TYPE, 自定消耗, 调整结果, 定额消耗, ORDER_ID of each combined line, as
    // stored (each in its own storage class): its three parts copy them.
    std::vector<std::array<StoredValue, 7>> copied;
    std::vector<Added> added;
    std::vector<qint64> removed;
    struct Part {
        const char* name;
        const char* guishu;
        const char* jishu;
        int cat = -1;
        bool insert = false;
    } parts[3] = {{"其他人工费", "人工", "[人工]", -1, false},
                  {"其他材料费", "材料", "[主要材料含模板]", -1, false},
                  {"其他机械费", "机械", "[主要机械]", -1, false}};
    if (split && !oneQuota && !scoped) {
        const QString 其他 = QStringLiteral("其他"), all = QStringLiteral("[人工]+[材料]+[机械]");
        std::vector<size_t> combined;
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            if (l.kind == QT && l.cat >= 0 && catRows[size_t(l.cat)].kind == QT && catRows[size_t(l.cat)].guishu == 其他 &&
                catRows[size_t(l.cat)].jishu == all)
                combined.push_back(i);
        }
        if (!combined.empty()) {
            std::sort(combined.begin(), combined.end(), [&](size_t x, size_t y) {
                const Line& a = lines[x];
                const Line& b = lines[y];
                return std::tie(a.item, a.id, a.key, a.de_no, a.xiao_code) < std::tie(b.item, b.id, b.key, b.de_no, b.xiao_code);
            });
            // The parts' catalogue entries: the first of each, or a new one.
            qint64 newCode = 1;
            for (const CatRow& c : catRows)
                newCode = std::max(newCode, c.xiao_code + 1);
            for (Part& part : parts) {
                const QString g = QString::fromUtf8(part.guishu), j = QString::fromUtf8(part.jishu);
                for (int c = 0; c < int(catRows.size()); ++c) {
                    const CatRow& r = catRows[size_t(c)];
                    if (r.kind != QT || r.guishu != g || r.jishu != j)
                        continue;
                    if (part.cat < 0 || std::tie(r.de_no, r.xiao_code) < std::tie(catRows[size_t(part.cat)].de_no,
                                                                                catRows[size_t(part.cat)].xiao_code))
                        part.cat = c;
                }
                if (part.cat >= 0)
                    continue;
                CatRow r;
                r.unit = units.id(QStringLiteral("%"));
                r.unitNull = false;
                r.name = QString::fromUtf8(part.name);
                r.guishu = g;
                r.jishu = j;
                r.guishuClass = g == 人工 ? 0 : g == 材料 ? 1 : 2;
                r.de_no = -1;
                r.xiao_code = newCode++;
                r.kind = QT;
                part.cat = int(catRows.size());
                part.insert = true;
                catalogue.insert({r.de_no, r.xiao_code, r.kind}, part.cat);
                catRows.push_back(std::move(r));
            }
            qint64 newKey = 0;
            if (splitAlone) {
                newKey = TPublicVar::getMaxID(conn, QStringLiteral("清单定额人材机"), QStringLiteral("key_code"),
                                              QStringLiteral("where project_code=?"), {pc});
            } else {
                for (const Line& l : lines)
                    newKey = std::max(newKey, l.key);
                ++newKey;
            }
            // What the parts copy of each combined line, as it is stored.
            const QString rowSql = QStringLiteral("select ITEM_CODE,ID,XIAO_TYPE,自定消耗,调整结果,定额消耗,ORDER_ID from "
                                                  "清单定额人材机 where rowid=?");
            copied.reserve(combined.size());
            // The parts join the lines where they stand: three for each combined line.
            lines.reserve(lines.size() + 3 * combined.size());
            try {
                db::Statement st = conn.prepare(rowSql);
                for (size_t r = 0; r < combined.size(); ++r) {
                    const Line from = lines[combined[r]];
                    st.bindInt64(1, from.rowid);
                    if (!st.step())
                        throw db::Error(QStringLiteral("row missing"), 0, rowSql);
                    auto& stored = copied.emplace_back();
                    for (int c = 0; c < int(stored.size()); ++c)
                        stored[size_t(c)].read(st, c);
                    for (int k = 0; k < 3; ++k) {
                        Line l;
                        l.item = from.item;
                        l.id = from.id;
                        l.key = newKey + 2 + qint64(r) * 3 + k;
                        l.de_no = catRows[size_t(parts[k].cat)].de_no;
                        l.xiao_code = catRows[size_t(parts[k].cat)].xiao_code;
                        l.kind = QT;
                        l.unit = from.unit;
                        l.unitNull = from.unitNull;
                        l.amount = from.amount;
                        l.amountNull = from.amountNull;
                        l.hsScope = true;  // a new line has no conversion mark
                        l.inScope = true;
                        l.cat = parts[k].cat;
                        added.push_back({lines.size(), copied.size() - 1});
                        lines.push_back(l);
                    }
                    st.reset();
                    removed.push_back(from.rowid);
                }
            } catch (const db::Error& e) {
                showFailed(e, rowSql, {});
                lines.clear();
                cache.order.clear();
                return;
            }
            // The combined lines leave the list; the new lines keep their place after the rest.
            // The list closes up in place: the lines only move towards its front.
            std::vector<bool> gone(lines.size(), false);
            for (size_t i : combined)
                gone[i] = true;
            std::vector<size_t> newIndex(lines.size());
            size_t kept = 0;
            for (size_t i = 0; i < lines.size(); ++i) {
                if (gone[i])
                    continue;
                newIndex[i] = kept;
                if (kept != i)
                    lines[kept] = lines[i];
                ++kept;
            }
            lines.resize(kept);
            for (Added& a : added)
                a.at = newIndex[a.at];
            cache.order.clear();
        }
    }

    // Units, prices and amounts. A line whose resource is missing from the catalogue keeps its
    // values.
    if (stages & Prices) {
        for (Line& l : lines) {
            if (l.cat < 0 || !l.inScope)
                continue;
            const CatRow& c = catRows[size_t(l.cat)];
            const bool rg = l.kind == RG, cl = l.kind == CL, jx = l.kind == JX, hnt = l.kind == HNT, qt = l.kind == QT;
            // Labour, machines, mixes and other costs follow the catalogue unit; a material line
            // keeps a unit of its own and takes the catalogue's only when it has none.
            if (!c.unitNull) {
                if (((rg || jx || hnt || qt) && l.unit != c.unit) ||
                    (cl && l.unit == Units::kEmpty && c.unit != Units::kEmpty)) {
                    if (l.unitNull || l.unit != c.unit) {
                        l.unit = c.unit;
                        l.unitNull = false;
                        l.dirty = true;
                    }
                }
            }
            // A material line in another unit gets the converted price; the others the catalogue
            // price, an entered-value other cost priced 0 counting 1.
            if (cl && l.unit != c.unit) {
                const double np = TcalcZJ::GetPrice(0, c.name, c.cat, units.text(c.unit), units.text(l.unit), c.price,
                                                    kTypes[CL]);
                if (l.priceNull || l.price != np) {
                    l.price = np;
                    l.priceNull = false;
                    l.dirty = true;
                }
            } else if (rg || jx || hnt || cl || (qt && c.jishuInput)) {
                const double np = (qt && c.price == 0) ? 1.0 : c.price;
                if (l.priceNull || l.price != np) {
                    l.price = np;
                    l.priceNull = false;
                    l.dirty = true;
                }
            }
            if (rg || cl || hnt || jx) {
                const double product = (l.amountNull || l.priceNull) ? 0.0 : l.amount * l.price;
                const double nt = pricecalc::roundFloat(product, places);
                if (l.totalNull || l.total != nt) {
                    l.total = nt;
                    l.totalNull = false;
                    l.dirty = true;
                }
            }
        }
    }

    // Key order, so that the lines of one quota follow each other in the order of their keys.
    // The order of the last call stands while the same lines were read in the same sequence.
    std::vector<uint32_t>& order = cache.order;
    if (!sameLines || order.size() != lines.size()) {
        order.resize(lines.size());
        auto before = [&](uint32_t x, uint32_t y) {
            const Line& a = lines[x];
            const Line& b = lines[y];
            if (a.item != b.item)
                return a.item < b.item;
            if (a.id != b.id)
                return a.id < b.id;
            if (a.key != b.key)
                return a.key < b.key;
            if (a.de_no != b.de_no)
                return a.de_no < b.de_no;
            if (a.xiao_code != b.xiao_code)
                return a.xiao_code < b.xiao_code;
            return kindName(a.kind) < kindName(b.kind);
        };
        // The lines of a quota come in runs (all of them, or its first lines and the parts of
        // its split lines added at the end): the runs are put in quota order, and only the lines
        // of a quota not yet in key order are sorted among themselves.
        struct Run {
            qint64 item, id;
            uint32_t begin, end;
        };
        std::vector<Run> runs;
        for (uint32_t i = 0; i < uint32_t(lines.size());) {
            uint32_t j = i + 1;
            while (j < uint32_t(lines.size()) && lines[j].item == lines[i].item && lines[j].id == lines[i].id)
                ++j;
            runs.push_back({lines[i].item, lines[i].id, i, j});
            i = j;
        }
        auto quotaBefore = [](const Run& a, const Run& b) { return a.item != b.item ? a.item < b.item : a.id < b.id; };
        if (!std::is_sorted(runs.begin(), runs.end(), quotaBefore))
            std::stable_sort(runs.begin(), runs.end(), quotaBefore);
        size_t w = 0;
        for (size_t r = 0; r < runs.size();) {
            size_t e = r + 1;
            while (e < runs.size() && runs[e].item == runs[r].item && runs[e].id == runs[r].id)
                ++e;
            const size_t from = w;
            for (size_t k = r; k < e; ++k)
                for (uint32_t i = runs[k].begin; i < runs[k].end; ++i)
                    order[w++] = i;
            if (!std::is_sorted(order.begin() + qsizetype(from), order.begin() + qsizetype(w), before))
                std::sort(order.begin() + qsizetype(from), order.begin() + qsizetype(w), before);
            r = e;
        }
    }

    Batch batch(conn, QStringLiteral("计算定额人材机"));
    // The split stands or falls with the parts: written under a savepoint.
    if (!removed.empty())
        conn.exec(QStringLiteral("savepoint splitlines"));
    // In a full recalculation the fee step writes the quota rows, with these unit prices.
    TQuotaCarry* carry = !given(ITEM_CODE) && !given(ID) ? TQuotaCarry::active(conn) : nullptr;
    const QString updQuotaSql =
        QStringLiteral("update 清单定额表 set 人工单价=?,材料单价=?,机械单价=?,商混单价=? where rowid=?");
    std::optional<db::Statement> updQuota;
    AryPitemPriceRCJ rcj;
    std::vector<size_t> at;
    std::vector<const TitemPriceRCJ*> changed;
    std::vector<qint64> unsettled;  // quota rows whose percentage lines do not settle
    size_t qi = 0;
    size_t begin = 0;
    while (begin < order.size()) {
        size_t end = begin + 1;
        const Line& first = lines[order[begin]];
        while (end < order.size() && lines[order[end]].item == first.item && lines[order[end]].id == first.id)
            ++end;
        while (qi < quotas.size() && (quotas[qi].item < first.item ||
                                      (quotas[qi].item == first.item && quotas[qi].id < first.id)))
            ++qi;
        QuotaRow* quota = qi < quotas.size() && quotas[qi].item == first.item && quotas[qi].id == first.id
            ? &quotas[qi] : nullptr;
        // Percentage and entered-value lines.
        if ((stages & OtherCosts) && quota) {
            bool needed = false;
            for (size_t i = begin; i < end && !needed; ++i) {
                const Line& l = lines[order[i]];
                // A base on any line (not only an other-cost line) is priced by the passes.
                needed = l.cat >= 0 && l.inScope && l.hsScope &&
                         (l.kind == QT || !catRows[size_t(l.cat)].jishu.isEmpty());
            }
            if (needed) {
                rcj.clear();
                at.clear();
                for (size_t i = begin; i < end; ++i) {
                    const Line& l = lines[order[i]];
                    if (l.cat < 0 || !l.inScope || !l.hsScope)
                        continue;
                    const CatRow& c = catRows[size_t(l.cat)];
                    TitemPriceRCJ& r = rcj.emplace_back();
                    r.ID = l.id;
                    r.key_code = l.key;
                    r.xiao_type = kindName(l.kind);
                    r.de_no = l.de_no;
                    r.xiao_code = l.xiao_code;
                    r.jisuanjichu = c.jishu;
                    r.guishu = c.guishu;
                    r.amount = r.Old_amount = l.amount;
                    r.price = r.Old_price = l.price;
                    r.total_price = r.Old_total_price = l.total;
                    r.IS增运 = l.zy ? kYes : kNo;
                    at.push_back(order[i]);
                }
                changed.clear();
                if (!TcalcZJ::CalcOneRCJ(rcj, places, &changed))
                    unsettled.push_back(quota->rowid);
                for (const TitemPriceRCJ* r : changed) {
                    Line& l = lines[at[size_t(r - rcj.data())]];
                    l.price = r->price;
                    l.total = r->total_price;
                    l.priceNull = l.totalNull = false;
                    l.dirty = true;
                }
            }
        }
        // The quota's unit prices. A percentage line holds its base in 单价 and its percentage
        // in 调整结果, so it counts with its amount 合价; the other lines count 调整结果 × 单价.
        if ((stages & UnitPrices) && quota) {
            double sum[4] = {0, 0, 0, 0};
            bool any = false;
            for (size_t i = begin; i < end; ++i) {
                const Line& l = lines[order[i]];
                if (l.cat < 0)
                    continue;
                any = true;
                const bool qt = l.kind == QT;
                const double v = qt ? (l.totalNull ? 0.0 : l.total)
                                    : ((l.amountNull || l.priceNull) ? 0.0 : l.amount * l.price);
                const int g = qt ? catRows[size_t(l.cat)].guishuClass : -1;
                if (l.kind == RG || g == 0)
                    sum[0] += v;
                if (l.kind == CL || g == 1)
                    sum[1] += v;
                if (l.kind == JX || g == 2)
                    sum[2] += v;
                if (l.kind == CL && l.zz)
                    sum[3] += v;
            }
            if (any) {
                bool changedQuota = false;
                double nv[4];
                for (int k = 0; k < 4; ++k) {
                    nv[k] = pricecalc::roundFloat(sum[k], 9);
                    if (quota->oldNull[k] || quota->old[k] != nv[k])
                        changedQuota = true;
                }
                if (changedQuota && carry) {
                    carry->carryUnitPrices(quota->rowid, nv);
                    for (int k = 0; k < 4; ++k) {
                        quota->old[k] = nv[k];
                        quota->oldNull[k] = false;
                    }
                } else if (changedQuota) {
                    try {
                        if (!updQuota)
                            updQuota.emplace(conn.prepare(updQuotaSql));
                        for (int k = 0; k < 4; ++k)
                            updQuota->bindReal(k + 1, nv[k]);
                        updQuota->bindInt64(5, quota->rowid);
                        updQuota->exec();
                        for (int k = 0; k < 4; ++k) {
                            quota->old[k] = nv[k];
                            quota->oldNull[k] = false;
                        }
                    } catch (const db::Error& e) {
                        if (updQuota)
                            updQuota->reset();
                        showFailed(e, updQuotaSql, {nv[0], nv[1], nv[2], nv[3], quota->rowid});
                    }
                }
            }
        }
        begin = end;
    }
    reportUnsettled(conn, unsettled);
    if (!removed.empty()) {
        QString sql;
        QVariantList values;
        try {
            for (const Part& part : parts) {
                if (!part.insert)
                    continue;
                const CatRow& c = catRows[size_t(part.cat)];
                sql = QStringLiteral("insert into 人材机代码(project_code,de_no,xiao_code,xiao_type,名称,单位,GUISHU,JISHU) "
                                     "values(?,?,?,'QT',?,'%',?,?)");
                values = {pc, c.de_no, c.xiao_code, c.name, c.guishu, c.jishu};
                conn.exec(sql, values);
            }
            sql = QStringLiteral("insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,"
                                 "UNIT,自定消耗,调整结果,定额消耗,OLD_DE_NO,OLD_XIAO_CODE,ORDER_ID,单价,合价) "
                                 "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
            db::Statement ins = conn.prepare(sql);
            // The project's code is bound as a number where it is one, as keyValue binds it.
            const bool pcNumber = pc.typeId() == QMetaType::LongLong;
            const qint64 pcNo = pc.toLongLong();
            for (const Added& a : added) {
                Line& l = lines[a.at];
                const auto& c = copied[a.from];
                try {
                    if (pcNumber)
                        ins.bindInt64(1, pcNo);
                    else
                        ins.bind(1, pc);
                    c[0].bind(ins, 2);
                    c[1].bind(ins, 3);
                    ins.bindInt64(4, l.key).bindInt64(5, l.de_no).bindInt64(6, l.xiao_code);
                    c[2].bind(ins, 7);
                    if (l.unitNull)
                        ins.bindNull(8);
                    else
                        ins.bindUtf8(8, units.utf8(l.unit));
                    c[3].bind(ins, 9);
                    c[4].bind(ins, 10);
                    c[5].bind(ins, 11);
                    ins.bindInt64(12, l.de_no).bindInt64(13, l.xiao_code);
                    c[6].bind(ins, 14);
                    if (l.priceNull)
                        ins.bindNull(15);
                    else
                        ins.bindReal(15, l.price);
                    if (l.totalNull)
                        ins.bindNull(16);
                    else
                        ins.bindReal(16, l.total);
                    ins.exec();
                } catch (const db::Error&) {
                    values = {pc, c[0].variant(), c[1].variant(), l.key, l.de_no, l.xiao_code, c[2].variant(),
                              l.unitNull ? QVariant() : QVariant(units.text(l.unit)), c[3].variant(), c[4].variant(),
                              c[5].variant(), l.de_no, l.xiao_code, c[6].variant(), l.priceNull ? QVariant() : QVariant(l.price),
                              l.totalNull ? QVariant() : QVariant(l.total)};
                    throw;
                }
                l.rowid = conn.lastInsertRowId();
                l.dirty = false;
            }
            sql = QStringLiteral("delete from 清单定额人材机 where rowid=?");
            db::Statement del = conn.prepare(sql);
            for (qint64 rowid : removed) {
                del.bindInt64(1, rowid);
                try {
                    del.exec();
                } catch (const db::Error&) {
                    values = {rowid};
                    throw;
                }
            }
            conn.exec(QStringLiteral("release splitlines"));
        } catch (const db::Error& e) {
            conn.exec(QStringLiteral("rollback to splitlines"));
            conn.exec(QStringLiteral("release splitlines"));
            showFailed(e, sql, values);
            // Nothing of the split stays: the lines are priced as they are.
            lines.clear();
            cache.order.clear();
            runLinePasses(conn, project_code, ITEM_CODE, ID, places, stages, false);
            return;
        }
    }
    const QString updLineSql = QStringLiteral("update 清单定额人材机 set UNIT=?,单价=?,合价=? where rowid=?");
    std::optional<db::Statement> updLine;
    for (Line& l : lines) {
        if (!l.dirty)
            continue;
        l.dirty = false;
        try {
            if (!updLine)
                updLine.emplace(conn.prepare(updLineSql));
            if (l.unitNull)
                updLine->bindNull(1);
            else
                updLine->bindUtf8(1, units.utf8(l.unit));
            if (l.priceNull)
                updLine->bindNull(2);
            else
                updLine->bindReal(2, l.price);
            if (l.totalNull)
                updLine->bindNull(3);
            else
                updLine->bindReal(3, l.total);
            updLine->bindInt64(4, l.rowid);
            updLine->exec();
        } catch (const db::Error& e) {
            if (updLine)
                updLine->reset();
            showFailed(e, updLineSql, {l.unitNull ? QVariant() : QVariant(units.text(l.unit)),
                                    l.priceNull ? QVariant() : QVariant(l.price),
                                    l.totalNull ? QVariant() : QVariant(l.total), l.rowid});
        }
    }
}

void splitOnly(db::Connection& conn, const QString& project_code)
{
    runLinePasses(conn, project_code, QString(), QString(), 9, 0, true);
}

// Whether a line of the quota (or of the bill, or of the quotas with that ID) is a combined
// other-cost line: class 其他, base [人工]+[材料]+[机械]. Found through the lines' key.
bool holdsCombinedLine(db::Connection& conn, const QString& project_code, const QString& ITEM_CODE, const QString& ID)
{
    if (!given(ITEM_CODE) && !given(ID) && TQuotaScope::active(conn)) {
        // A scope of quotas (a price's recalculation) is searched from the combined catalogue
        // entries through the lines' resource index: after a whole recalculation no line of them
        // is left, so the search ends at once, where a search through the scope's quotas would
        // read every line of each.
        try {
            return conn.scalar(QStringLiteral(
                                   "select exists(select 1 from 人材机代码 b cross join 清单定额人材机 a on "
                                   "b.project_code=+a.project_code and b.de_no=a.de_no and b.xiao_code=a.xiao_code and "
                                   "b.xiao_type=a.xiao_type where b.project_code=? and b.xiao_type='QT' and "
                                   "b.GUISHU='其他' and b.JISHU='[人工]+[材料]+[机械]' and exists(select 1 from "
                                   "temp.tarvo_scope s where s.item=a.ITEM_CODE and s.id=a.ID))"),
                               {keyValue(project_code)})
                       .toLongLong() != 0;
        } catch (const db::Error&) {
            return true;  // unknown: the split looks for itself
        }
    }
    QString sql = QStringLiteral("select exists(select 1 from 清单定额人材机 a inner join 人材机代码 b on "
                                 "(b.project_code=a.project_code and b.de_no=a.de_no and b.xiao_code=a.xiao_code and "
                                 "b.xiao_type=a.xiao_type) where a.project_code=? and a.XIAO_TYPE='QT' and b.GUISHU='其他' "
                                 "and b.JISHU='[人工]+[材料]+[机械]'");
    QVariantList values{keyValue(project_code)};
    if (given(ITEM_CODE)) {
        sql += QStringLiteral(" and a.ITEM_CODE=?");
        values << keyValue(ITEM_CODE);
    }
    if (given(ID)) {
        sql += QStringLiteral(" and a.ID=?");
        values << keyValue(ID);
    }
    if (!given(ITEM_CODE) && !given(ID) && TQuotaScope::active(conn))
        sql += TQuotaScope::quotaCondition(QStringLiteral("a."));
    sql += QLatin1Char(')');
    try {
        return conn.scalar(sql, values).toLongLong() != 0;
    } catch (const db::Error&) {
        // Unknown: the split looks for itself.
        return true;
    }
}

}  // namespace

void TcalcZJ::CalcitemRCJ(db::Connection& conn, const QString& project_code, int LEN_DE_各项费用,
                          const QString& ITEM_CODE, const QString& ID)
{
    Q_UNUSED(LEN_DE_各项费用);
    if (!given(ITEM_CODE) && !given(ID) && TQuotaScope::active(conn)) {
        // Combined lines left since the last whole recalculation are split first, as for one
        // quota.
        if (holdsCombinedLine(conn, project_code, ITEM_CODE, ID))
            FenjieQtf(conn, project_code);
        runLinePasses(conn, project_code, ITEM_CODE, ID, 9, Prices | OtherCosts | UnitPrices);
        return;
    }
    if (!given(ITEM_CODE) && !given(ID)) {
        runLinePasses(conn, project_code, ITEM_CODE, ID, 9, Prices | OtherCosts | UnitPrices, true);
        return;
    }
    // The split reads every line of the project; after the first recalculation there is nothing
    // left for it to find but in lines added since, so it runs only when the scope holds one.
    if (holdsCombinedLine(conn, project_code, ITEM_CODE, ID))
        FenjieQtf(conn, project_code);
    runLinePasses(conn, project_code, ITEM_CODE, ID, 9, Prices | OtherCosts | UnitPrices);
}

void TcalcZJ::PrepareLineRoom(db::Connection& conn, const QString& project_code)
{
    LineCache& cache = lineCacheOf(conn, project_code);
    if (cache.lines.capacity() > 0)
        return;
    size_t lines = 0;
    try {
        lines = lineCount(conn);
    } catch (const db::Error&) {
        return;
    }
    cache.lines.reserve(lineRoom(lines, true));
    // The room of the lines there are is written once through, so that its pages are the
    // process's before the recalculation; the room of the split's parts stays unwritten, as the
    // recalculation may not need it. Tens of megabytes at a time the kernel hands out page by
    // page: on a thread of its own, while the window goes on (the lines are reached only through
    // lineCache, which waits for it). Nothing is stored in the room: the passes fill it as ever.
    void* room = cache.lines.data();
    const size_t bytes = lines * sizeof(Line);
    if (bytes == 0)
        return;
    auto write = [room, bytes] { std::memset(room, 0, bytes); };
    try {
        roomWriter() = std::thread(write);
    } catch (const std::system_error&) {
        write();
    }
}

void TcalcZJ::ReleaseKeptLines()
{
    if (linePassesRunning == 0)
        lineCache() = LineCache();
}

void TcalcZJ::CalcitemRCJLines(db::Connection& conn, const QString& project_code, const QString& ITEM_CODE,
                               const QString& ID)
{
    runLinePasses(conn, project_code, ITEM_CODE, ID, 9, Prices | OtherCosts | UnitPrices);
}

void TcalcZJ::CalcitemRcjPrice(db::Connection& conn, const QString& project_code, const QString& ITEM_CODE,
                               const QString& FID, int LEN_DE_各项费用, int Flen)
{
    Q_UNUSED(Flen);
    runLinePasses(conn, project_code, ITEM_CODE, FID, LEN_DE_各项费用, Prices);
}

void TcalcZJ::CalcitemQtf(db::Connection& conn, const QString& project_code, const QString& ITEM_CODE,
                          const QString& FID, int LEN_DE_各项费用, int Flen)
{
    Q_UNUSED(Flen);
    runLinePasses(conn, project_code, ITEM_CODE, FID, LEN_DE_各项费用, OtherCosts);
}
