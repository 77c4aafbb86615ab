// Roll-up of the bill tree: leaf bills get quantity × unit price, parents the sums of their
// children, formula rows are evaluated against the amounts of the rows their codes name, the
// construction-management fee is worked out by brackets and the price-difference reserve by
// compound growth. Everything is computed on an in-memory array and written back in one batch.
//
// The array is kept between roll-ups of the same connection. While no bill was added or removed,
// no quota, composition or equipment row was removed, and nothing was rolled back, a roll-up
// re-reads only the bills updated since the last one, and works out again only the sums that
// depend on them: the values are those of a roll-up from scratch, to the last digit. (A row added
// below a bill changes nothing by itself: the bill is then no longer priced by its own quantity
// and unit price, and keeps what is stored until something updates it.) A renumbering of the
// bills that moves a tail of them one place on (a row added above them) goes through
// ShiftBillOrders, which keeps the array in step.

#include "items_sql.h"
#include "jianguan_file.h"
#include "main_item.h"
#include "price_sql.h"

#include "app_paths.h"
#include "db/data_file.h"
#include "calc_express.h"
#include "message_box.h"
#include "numfmt.h"
#include "public_var.h"

#include <QFileInfo>
#include <algorithm>
#include <QHash>
#include <array>
#include <memory>
#include <optional>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <functional>

namespace {

// The 35 cost columns, in the order of every statement of the roll-up.
const char* const kCostCols[35] = {
    "人工费",   "材料费",   "机械费",   "商混费",   "工料机合计", "冬季施工", "雨季施工", "夜间施工", "安全施工",
    "临时设施", "施工辅助", "工地转移", "沿海施工", "其他工程费1", "高原施工", "风沙施工", "行车干扰", "其他工程费2",
    "其他工程费合计", "定额直接工程费", "间接费", "养老保险", "失业保险", "医疗保险", "住房公积", "工伤保险", "规费",
    "基本费用", "食品运输", "职工探亲", "职工取暖", "财务费用", "企业管理费", "利润", "税金"};

constexpr int kSum = 37;  // 合价, 其中设备合价, then the 35 cost columns

const char kBills[] = "项目清单表";
const char* const kParts[3] = {"清单定额表", "清单明细构成项", "清单设备表"};

// One bill row during the roll-up.
struct ToneItem {
    qint64 rowid = 0;
    QString item_code, parent_id;
    int leve = 0;
    // The stored order number: its value where it is 8 digits, as the program writes it (a
    // renumbering moves it on without a text of its own), else -1. Beside the level, which a
    // renumbering compares too.
    qint64 orderNo = -1;
    QString 代号, 计算公式, 计算公式1;
    QString formulaStored;  // 计算公式 as stored (trimmed); a roll-up may replace 计算公式1
    std::array<double, kSum> v{};  // [0] 合价, [1] 其中设备合价, [2..36] cost columns
    // The values as stored, of a row whose values the roll-up works out (a parent or a formula
    // row) and compares before writing; null for every other row, whose values are those
    // stored. A project's rows are mostly of the second kind, and the array would be a third of
    // a kept row.
    std::unique_ptr<std::array<double, kSum>> stored;
    bool storedNull = false;  // 合价 or a cost column is stored NULL: it is written, also as 0
    double stored综合单价 = 0;
    bool isval = false;
    int parentIndex = -1;
    std::vector<int> childlist;
    double 清单工程量 = 0;
    double 综合单价 = 0;
    QString 暂定类别;
    QString orderText;  // the stored order number where it is not 8 digits (orderNo -1)
    bool dirty = false;    // its own values changed since the sums were last worked out
    bool touched = false;  // its values may differ from what is stored
};

using AryoneItem = std::vector<ToneItem>;

QString costList(const QString& sep)
{
    QStringList l;
    for (const char* c : kCostCols)
        l << QString::fromUtf8(c) + sep;
    return l.join(QLatin1Char(','));
}

// The sums of one row with rows below it, from its children in their order.
void sumChildren(AryoneItem& items, int i)
{
    ToneItem& it = items[size_t(i)];
    if (it.childlist.empty())
        return;
    it.v.fill(0);
    for (int c : it.childlist) {
        const auto& cv = items[size_t(c)].v;
        for (int k = 0; k < kSum; ++k)
            it.v[size_t(k)] += cv[size_t(k)];
    }
}

bool isDelimiter(QChar ch)
{
    switch (ch.unicode()) {
    case ' ': case '(': case ')': case '*': case '+': case '-': case '.': case '/':
        return true;
    default:
        return false;
    }
}

// While a roll-up is only made ready (PrepareRollup), nothing is told: a roll-up that has
// something to tell is left to the first command, which tells it.
bool g_preparing = false;
bool g_heldWhilePreparing = false;

void tellOf(const QString& text)
{
    if (g_preparing)
        g_heldWhilePreparing = true;
    else
        TMessageBox::ShowMessage(text);
}

// The bill tree of a project with what the roll-up needs to know about it.
struct Rollup {
    AryoneItem items;
    QHash<QString, int> firstByCode;  // 代号 → first row with it (case-sensitive, as the formulas)
    QHash<qint64, int> indexOfRow;    // rowid → index
    std::vector<int> formulaRows, jzRows, zdRows;  // in index order
    std::vector<int> pending;  // rows marked dirty since the sums were last worked out

    // Where the kept array stands: the connection, the arguments, and the change counts after the
    // last roll-up's own writes.
    quint64 serial = 0, epoch = 0;
    int schema = 0;
    QString project, 反算分部单价;
    int places[3] = {0, 0, 0};
    db::ChangeLog::Counts bills, parts[3];
    bool valid = false;

    std::vector<int> touchedRows;  // the rows with `touched` set, each once

    void touch(int i)
    {
        ToneItem& it = items[size_t(i)];
        if (!it.touched) {
            it.touched = true;
            touchedRows.push_back(i);
        }
    }

    void markDirty(int i)
    {
        ToneItem& it = items[size_t(i)];
        touch(i);
        if (!it.dirty) {
            it.dirty = true;
            pending.push_back(i);
        }
    }

    // Parent sums: every row above a changed row is worked out again from its children, lower
    // rows first (children follow their parent), which is what a pass over every row gives.
    void sumDirty()
    {
        if (pending.empty())
            return;
        std::vector<int> redo;
        for (int d : pending) {
            for (int i = d; i >= 0; i = items[size_t(i)].parentIndex) {
                ToneItem& it = items[size_t(i)];
                if (it.dirty && i != d)
                    break;  // its ancestors are on the list already
                it.dirty = true;
                touch(i);
                redo.push_back(i);
            }
        }
        std::sort(redo.begin(), redo.end());
        redo.erase(std::unique(redo.begin(), redo.end()), redo.end());
        for (auto i = redo.rbegin(); i != redo.rend(); ++i)
            sumChildren(items, *i);
        for (int i : redo)
            items[size_t(i)].dirty = false;
        pending.clear();
    }
};

struct Roller {
    Rollup& r;
    int LEN_QD_金额;
    int 总造价_LEN;

    // The value of one code: the amount of the first row with it, when that row is valued.
    QString GetDaihaoVal(const QString& token) const
    {
        const auto it = r.firstByCode.constFind(token);
        if (it == r.firstByCode.constEnd())
            return token;
        const ToneItem& row = r.items[size_t(it.value())];
        return row.isval ? numfmt::FloatToText(row.v[0]) : token;
    }

    bool AllVal() const
    {
        for (int i : r.formulaRows)
            if (!r.items[size_t(i)].isval)
                return false;
        return true;
    }

    void CalcOneFXb()
    {
        double ZD = 0;
        for (int i : r.zdRows)
            ZD += r.items[size_t(i)].v[0];
        const QString zdText = numfmt::FloatToText(ZD);
        for (int pass = 0; pass < 20; ++pass) {
            if (AllVal())
                break;
            for (int i : r.formulaRows) {
                ToneItem& it = r.items[size_t(i)];
                if (it.isval)
                    continue;
                QString out;
                QString token;
                for (QChar ch : it.计算公式) {
                    if (isDelimiter(ch)) {
                        if (!token.isEmpty())
                            out += GetDaihaoVal(token);
                        token.clear();
                        out += ch;
                    } else {
                        token += ch;
                    }
                }
                if (!token.isEmpty())
                    out += GetDaihaoVal(token);
                out.replace(QLatin1Char('%'), QStringLiteral("*0.01"));
                out.replace(QStringLiteral("ZD"), zdText);
                it.计算公式 = out;
                if (!TPublicVar::IsExp(out))
                    continue;
                it.isval = true;
                try {
                    const double raw = TCalcExpress::Eval(out.trimmed());
                    const int places = it.代号.toUpper() == QLatin1String("TOTAL") ? 总造价_LEN : LEN_QD_金额;
                    it.v[0] = TPublicVar::RoundFloat(raw, places);
                } catch (const ECalcError&) {
                    tellOf(out);
                }
                r.markDirty(i);
                r.sumDirty();
            }
        }
    }
};

// The codes a formula names that no row bears (numbers, per cents and ZD aside).
QStringList unknownCodes(const Rollup& r, const QString& formula)
{
    QStringList out;
    QString token;
    auto check = [&] {
        const QString whole = token;
        token.clear();
        if (whole.isEmpty() || r.firstByCode.contains(whole))
            return;
        QString t = whole;
        t.remove(QLatin1Char('%'));
        t.remove(QStringLiteral("ZD"));
        for (QChar c : t)
            if (!c.isDigit()) {
                if (!out.contains(whole))
                    out << whole;
                return;
            }
    };
    for (QChar ch : formula) {
        if (isDelimiter(ch))
            check();
        else
            token += ch;
    }
    check();
    return out;
}

// Formula rows left without a value because they name a code that no row bears: one message
// per roll-up, with each row's 编号 and the codes.
void reportUnknownCodes(db::Connection& conn, const Rollup& r)
{
    QStringList lines;
    std::optional<db::Statement> st;
    for (int i : r.formulaRows) {
        const ToneItem& it = r.items[size_t(i)];
        // The reserve without a rate or years stays unvalued on purpose.
        if (it.isval || it.formulaStored == QStringLiteral("价差预备费") || it.formulaStored == QStringLiteral("累进法建管费"))
            continue;
        const QStringList codes = unknownCodes(r, it.formulaStored);
        if (codes.isEmpty())
            continue;
        QString 编号;
        try {
            if (!st)
                st.emplace(conn.prepare(QStringLiteral("select 编号 from 项目清单表 where rowid=?")));
            st->bindInt64(1, it.rowid);
            if (st->step())
                编号 = st->text(0);
            st->reset();
        } catch (const db::Error&) {
        }
        lines << QStringLiteral("清单 %1（%2）：%3").arg(编号, it.formulaStored, codes.join(QStringLiteral("、")));
    }
    if (!lines.isEmpty())
        tellOf(QStringLiteral("以下清单的计算公式引用了不存在的代号，其金额按0计：\n") + lines.join(QLatin1Char('\n')));
}

Rollup& keptRollup()
{
    // Never destroyed: a connection may close while the program ends.
    static Rollup& r = *new Rollup;
    static const bool registered = [] {
        // The tree goes with its connection.
        db::Connection::whenClosed([](quint64 serial) {
            if (r.serial == serial)
                r = Rollup();
        });
        return true;
    }();
    Q_UNUSED(registered);
    return r;
}

// The columns read for a bill, after its row number.
QString rowColumns()
{
    return QStringLiteral("ITEM_CODE,PARENT_ID,代号,计算公式,合价,ifnull(其中设备合价,0),%1,ifnull(工程量,0.00),综合单价,"
                          "trim(暂定类别),leve,order_id")
        .arg(costList(QString()));
}

// The value of an order number of 8 digits; -1 for any other text.
qint64 orderNumber(QStringView s)
{
    if (s.size() != 8)
        return -1;
    qint64 n = 0;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

// Reads one row's values (columns as rowColumns(), from `first` on) into it; the fields that
// place the row in the tree are compared with what it had when `compare` is set, and false is
// returned when one of them differs.
bool readRow(db::Statement& st, int first, ToneItem& it, bool compare)
{
    auto num = [&](int i) { return st.isNull(first + i) ? 0.0 : st.real(first + i); };
    const QString item = items::txt(st.value(first + 0));
    const QString parent = items::txt(st.value(first + 1)).trimmed();
    const QString daihao = items::txt(st.value(first + 2)).trimmed();
    const QString formula = items::txt(st.value(first + 3)).trimmed();
    const QString zd = items::txt(st.value(first + 43)).trimmed();
    const int leve = int(numfmt::ToIntClamped(num(44), INT_MIN, INT_MAX));
    const QString order = items::txt(st.value(first + 45));
    const qint64 orderNo = orderNumber(order);
    const bool sameOrder = orderNo >= 0 ? orderNo == it.orderNo : it.orderNo < 0 && order == it.orderText;
    if (compare && (item != it.item_code || parent != it.parent_id || daihao != it.代号 || formula != it.formulaStored ||
                    zd != it.暂定类别 || leve != it.leve || !sameOrder))
        return false;
    it.item_code = item;
    it.parent_id = parent;
    it.代号 = daihao;
    it.formulaStored = formula;
    it.暂定类别 = zd;
    it.leve = leve;
    it.orderNo = orderNo;
    it.orderText = orderNo >= 0 ? QString() : order;
    it.v[0] = num(4);
    it.v[1] = num(5);
    it.storedNull = st.isNull(first + 4);
    for (int k = 0; k < 35; ++k) {
        it.v[size_t(k + 2)] = num(6 + k);
        it.storedNull = it.storedNull || st.isNull(first + 6 + k);
    }
    if (it.stored)
        *it.stored = it.v;
    it.清单工程量 = num(41);
    it.综合单价 = num(42);
    it.stored综合单价 = it.综合单价;
    return true;
}

// Whether the management-fee file is attached to the project connection; attaches it when it
// exists and is not (a project window attaches it on opening, other callers may not have).
bool attachJianguan(db::Connection& conn, const QString& path)
{
    try {
        const db::DataSet ds = conn.query(QStringLiteral("pragma database_list"));
        for (int r = 0; r < ds.rowCount(); ++r)
            if (ds.text(r, QStringLiteral("name")).compare(QLatin1String("jianguanbiaozhun"), Qt::CaseInsensitive) == 0)
                return true;
        if (conn.inTransaction())
            return false;
        db::attachChecked(conn, path, QStringLiteral("jianguanbiaozhun"),
                          {{QStringLiteral("费率文件"), {QStringLiteral("ID"), QStringLiteral("文件名")}},
                           {QStringLiteral("费率值"),
                            {QStringLiteral("mID"), QStringLiteral("ransta"), QStringLiteral("ranend"),
                             QStringLiteral("rate"), QStringLiteral("order_id")}}});
        return true;
    } catch (const db::Error& e) {
        // Every step of a recalculation attaches it: one message for the file.
        if (db::firstRefusal(path))
            TMessageBox::ShowMessage(QStringLiteral("无法读取建设单位管理费费率文件：") + db::refusalText(e, path));
        return false;
    }
}

}  // namespace

bool JianguanFile::Attach(db::Connection& conn, const QString& path)
{
    return QFileInfo::exists(path) && attachJianguan(conn, path);
}

bool TMainItem::AttachRollupFiles(db::Connection& Adocon)
{
    const QString jgPath = AppPaths::sysdata(QStringLiteral("建设单管理费费率"));
    return JianguanFile::Attach(Adocon, jgPath);
}

void TMainItem::RecalcInOneTransaction(db::Connection& Adocon, const std::function<void()>& work)
{
    // Nothing can be attached within a transaction.
    AttachRollupFiles(Adocon);
    const bool own = !Adocon.inTransaction();
    if (own)
        Adocon.exec(QStringLiteral("begin"));
    try {
        work();
    } catch (...) {
        if (own && Adocon.inTransaction())
            Adocon.exec(QStringLiteral("rollback"));
        throw;
    }
    if (own && Adocon.inTransaction())
        TPublicVar::CommitOrRollback(Adocon);
}

void TMainItem::LeveCalcMainitem(db::Connection& Adocon, const QString& project_code, int LEN_QD_综合单价,
                                 int LEN_QD_金额, int 总造价_LEN)
{
    TFailureScope once;
    const QVariant code = items::key(project_code);
    // Amounts of bills priced directly are rounded by the program's decimal rounding.
    pricecalc::registerFunctions(Adocon);

    // 1. Whether parent unit prices are computed back from their amounts.
    QString 反算分部单价;
    try {
        反算分部单价 = TPublicVar::GetString(Adocon, QStringLiteral("select 反算分部单价 from 费率参数设定值 ")).trimmed();
    } catch (const db::Error&) {
    }

    // The management-fee file is attached before anything is written (it cannot be attached
    // within a transaction); the roll-up then writes in one transaction of its own, unless the
    // caller has one: every commit costs in proportion to the size of the project.
    const bool jianguan = AttachRollupFiles(Adocon);
    struct Transaction {
        db::Connection& c;
        bool own;
        explicit Transaction(db::Connection& conn) : c(conn), own(!conn.inTransaction())
        {
            if (own)
                c.exec(QStringLiteral("begin"));
        }
        ~Transaction()
        {
            if (own && c.inTransaction())
                TPublicVar::CommitOrRollback(c);
        }
    } transaction(Adocon);

    Rollup& r = keptRollup();
    db::ChangeLog& log = Adocon.changeLog();
    int schema = 0;
    try {
        schema = Adocon.schemaVersion();
    } catch (const db::Error&) {
    }
    std::vector<qint64> changedRows;
    bool incremental = r.valid && r.serial == Adocon.serial() && r.epoch == log.epoch() && r.schema == schema &&
                       r.project == project_code && r.反算分部单价 == 反算分部单价 && r.places[0] == LEN_QD_综合单价 &&
                       r.places[1] == LEN_QD_金额 && r.places[2] == 总造价_LEN &&
                       log.counts(kBills).structural == r.bills.structural;
    for (int k = 0; k < 3 && incremental; ++k)
        incremental = log.counts(kParts[k]).deletes == r.parts[k].deletes;
    if (incremental)
        incremental = log.updatedRows(kBills, r.bills.updates, &changedRows);
    r.valid = false;

    // 2. Bills priced by nothing below them: amount = quantity × unit price. Kept from the last
    //    roll-up, only the bills updated since can need it.
    QStringList zero, nonZero;
    for (const char* c : kCostCols) {
        zero << QString::fromUtf8(c) + QStringLiteral("=0");
        nonZero << QString::fromUtf8(c) + QStringLiteral(" is not 0");
    }
    // A row with a formula gets its amount from the formula below, on every roll-up: step 2
    // keeps its amount rather than set one that is then written over. The formula counts when
    // something is left of it after every blank the tree's reading trims (and a few more).
    QString blanks = QStringLiteral("' '");
    for (int c : {9, 10, 11, 12, 13, 0x85, 0xA0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007,
                  0x2008, 0x2009, 0x200A, 0x200B, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF})
        blanks += QStringLiteral("||char(%1)").arg(c);
    const QString amount =
        QStringLiteral("case when ifnull(trim(计算公式,%1),'')<>'' then 合价 else calc_round(工程量*综合单价,?1) end").arg(blanks);
    // NOT EXISTS rather than NOT IN: one row with a NULL item code would make every NOT IN
    // unknown and no bill would be updated. A row that holds these values already is left
    // alone: a recalculation with nothing changed writes no bill.
    // Whether a bill holds rows of its own (quota, detail or equipment rows).
    const QString holdsRows =
        QStringLiteral("(exists (select 1 from 清单定额表 d where d.project_code=项目清单表.project_code "
                       "and d.item_code=项目清单表.item_code) "
                       "or exists (select 1 from 清单明细构成项 d where d.project_code=项目清单表.project_code "
                       "and d.item_code=项目清单表.item_code) "
                       "or exists (select 1 from 清单设备表 d where d.project_code=项目清单表.project_code "
                       "and d.item_code=项目清单表.item_code))");
    const QString step2 =
        QStringLiteral("update 项目清单表 set %1,其中设备合价=0,合价=%3 where project_code=?2 and not %4 "
                       "and (合价 is not %3 or 其中设备合价 is not 0 or %2)")
            .arg(zero.join(QLatin1Char(',')), nonZero.join(QStringLiteral(" or ")), amount, holdsRows);
    const QString step2OneRow = step2 + QStringLiteral(" and rowid=?3");
    if (incremental) {
        std::sort(changedRows.begin(), changedRows.end());
        changedRows.erase(std::unique(changedRows.begin(), changedRows.end()), changedRows.end());
        // 3. The updated bills read again; one that moved in the tree or changed its code,
        //    formula or order needs the whole tree read. Step 2 is run only on a bill that holds
        //    nothing (the read tells, with the conditions of step 2), and the bill read again:
        //    those updated are mostly bills with quota rows, which step 2 leaves alone.
        QString sql = QStringLiteral("select ") + rowColumns() + QLatin1Char(',') + holdsRows +
                      QStringLiteral(" from 项目清单表 where rowid=? and project_code=?");
        const int holdsParts = 46;
        try {
            db::Statement st = Adocon.prepare(sql);
            std::optional<db::Statement> one;
            const QString read = sql;
            auto step2Row = [&](qint64 row) {
                sql = step2OneRow;  // the statement a failure names
                if (!one)
                    one.emplace(Adocon.prepare(step2OneRow));
                one->bindAll({LEN_QD_金额, code, row});
                one->exec();
                sql = read;
            };
            size_t done = 0;
            for (; done < changedRows.size(); ++done) {
                const qint64 row = changedRows[done];
                const auto at = r.indexOfRow.constFind(row);
                st.bindAll({row, code});
                bool found = st.step();
                if (found && st.int64(holdsParts) == 0) {
                    st.reset();
                    step2Row(row);
                    st.bindAll({row, code});
                    found = st.step();
                }
                if (at == r.indexOfRow.constEnd()) {
                    incremental = !found;  // a bill of this project that the tree does not hold
                } else if (!found || !readRow(st, 0, r.items[size_t(at.value())], true)) {
                    incremental = false;
                } else {
                    r.markDirty(at.value());
                }
                st.reset();
                if (!incremental)
                    break;
            }
            // The whole tree is read next: the bills not read yet get step 2 as they did before.
            for (size_t k = done + 1; k < changedRows.size(); ++k)
                step2Row(changedRows[k]);
        } catch (const db::Error& e) {
            TPublicVar::ShowFailed(QStringLiteral("汇总清单金额"), e, sql, {code});
            return;
        }
    }
    if (!incremental) {
        // 3. Load, parents by code among the rows before each row (a row never parents itself or
        //    a row above it, so the tree read here has no cycles). The order is taken on the row
        //    numbers alone, and the wide rows are read in table order: sorting the wide rows
        //    costs the database more than the whole rest of the roll-up.
        r = Rollup();
        // Step 2 leaves out the rows that some row names as its parent: a parent gets every
        // column step 2 sets from its children below, and clearing them first would write each
        // parent twice on every roll-up. Where the tree does not take such a row as a parent (its
        // child comes before it, or another row has its code first), step 2 runs on it alone.
        QString sql = QStringLiteral("select rowid,ITEM_CODE,PARENT_ID,ITEM_CODE in (select PARENT_ID from 项目清单表 "
                                     "where project_code=?1 and PARENT_ID is not null) from 项目清单表 where "
                                     "project_code=?1 order by order_id");
        try {
            db::Statement st = Adocon.prepare(sql);
            st.bindAll({code});
            QHash<QString, int> firstOf;
            std::vector<char> named, parent;
            std::vector<qint64> rowids;
            while (st.step()) {
                const int i = int(rowids.size());
                rowids.push_back(st.int64(0));
                named.push_back(char(st.int64(3) != 0));
                parent.push_back(0);
                r.indexOfRow.insert(rowids.back(), i);
                const QString pid = items::txt(st.value(2)).trimmed();
                if (pid != QLatin1String("-1")) {
                    const auto p = firstOf.constFind(pid);
                    if (p != firstOf.constEnd())
                        parent[size_t(p.value())] = 1;
                }
                const QString item = items::txt(st.value(1));
                if (!firstOf.contains(item))
                    firstOf.insert(item, i);
            }
            // (A row without a code is named by none: IN gives NULL for it, and it is not left out.)
            sql = step2 + QStringLiteral(" and not ifnull(ITEM_CODE in (select PARENT_ID from 项目清单表 where "
                                         "project_code=?2 and PARENT_ID is not null),0)");
            Adocon.exec(sql, {LEN_QD_金额, code});
            sql = step2OneRow;
            std::optional<db::Statement> one;
            for (size_t i = 0; i < rowids.size(); ++i) {
                if (!named[i] || parent[i])
                    continue;
                if (!one)
                    one.emplace(Adocon.prepare(sql));
                one->bindAll({LEN_QD_金额, code, rowids[i]});
                one->exec();
            }
            r.items.resize(size_t(r.indexOfRow.size()));
            sql = QStringLiteral("select rowid,") + rowColumns() + QStringLiteral(" from 项目清单表 where project_code=?");
            st = Adocon.prepare(sql);
            st.bindAll({code});
            while (st.step()) {
                const auto pos = r.indexOfRow.constFind(st.int64(0));
                if (pos == r.indexOfRow.constEnd())
                    continue;
                ToneItem& it = r.items[size_t(pos.value())];
                it.rowid = st.int64(0);
                readRow(st, 1, it, false);
            }
        } catch (const db::Error& e) {
            TPublicVar::ShowFailed(QStringLiteral("汇总清单金额"), e, sql, {code});
            return;
        }
        QHash<QString, int> indexOf;
        indexOf.reserve(int(r.items.size()));
        for (int i = 0; i < int(r.items.size()); ++i) {
            ToneItem& it = r.items[size_t(i)];
            if (it.parent_id != QLatin1String("-1")) {
                const auto p = indexOf.constFind(it.parent_id);
                if (p != indexOf.constEnd()) {
                    it.parentIndex = p.value();
                    r.items[size_t(p.value())].childlist.push_back(i);
                }
            }
            if (!indexOf.contains(it.item_code))
                indexOf.insert(it.item_code, i);
            if (!it.代号.isEmpty() && !r.firstByCode.contains(it.代号))
                r.firstByCode.insert(it.代号, i);
            if (!it.formulaStored.isEmpty())
                r.formulaRows.push_back(i);
            if (it.代号.toUpper() == QLatin1String("JZ"))
                r.jzRows.push_back(i);
            if (!it.暂定类别.isEmpty())
                r.zdRows.push_back(i);
            r.markDirty(i);
        }
        // The rows whose values are worked out keep what is stored, to be compared with. Every
        // row starts valued: only formula rows are ever left unvalued (below), so a kept tree has
        // every other row valued already and a small edit does not go over all of its rows.
        for (ToneItem& it : r.items) {
            it.isval = true;
            if (!it.childlist.empty() || !it.formulaStored.isEmpty())
                it.stored = std::make_unique<std::array<double, kSum>>(it.v);
        }
    }
    AryoneItem& items = r.items;
    // Formula rows start unvalued.
    for (int i : r.formulaRows) {
        ToneItem& it = items[size_t(i)];
        it.计算公式 = it.计算公式1 = it.formulaStored;
        it.v[0] = 0;
        it.isval = false;
        r.markDirty(i);
    }

    // 4. Parent sums.
    r.sumDirty();

    // 5. JZ: the construction and installation total.
    double JZ = 0;
    for (int i : r.jzRows)
        JZ += items[size_t(i)].v[0];

    // 6. Construction-management fee by brackets.
    double F = 0;
    if (jianguan) {
        db::DataSet br;
        if (TPublicVar::GetDataSet(
                Adocon,
                QStringLiteral("select  ifnull(a.建管费累进系数,1),c.ransta*10000,c.ranend*10000,c.rate  from 费率参数设定值 a "
                               "inner join jianguanbiaozhun.费率文件 b   on (a.建管费累进办法=b.文件名)   inner join  "
                               "jianguanbiaozhun.费率值 c   on (b.ID=c.mID)  where a.project_code=? order by c.order_id"),
                &br, {code})) {
            for (int row = 0; row < br.rowCount(); ++row) {
                const auto& v = br.row(row);
                const double k = db::toNumber(v[0]);
                const double s = db::toNumber(v[1]);
                const double e = db::toNumber(v[2]);
                const double rate = db::toNumber(v[3]);
                if (s > JZ)
                    continue;
                double span;
                if (e != -10000)
                    span = e > JZ ? JZ - s : e - s;
                else
                    span = JZ - s;
                F += TPublicVar::RoundFloat(k * (span * rate) / 100, 总造价_LEN);
            }
        }
    }

    // 7. Rows "累进法建管费".
    for (int i : r.formulaRows) {
        ToneItem& it = items[size_t(i)];
        if (it.计算公式 == QStringLiteral("累进法建管费")) {
            it.计算公式 = it.计算公式1 = numfmt::FloatToText(TPublicVar::RoundFloat(F, LEN_QD_金额));
            it.v[0] = F;
            it.isval = true;
            r.markDirty(i);
        }
    }

    // 8. Price-difference reserve.
    {
        db::DataSet pr;
        double rate = 0, years = 0;
        try {
            pr = Adocon.query(QStringLiteral("select 年造价上涨率,上涨计费年限 from 费率参数设定值 "));
            if (!pr.isEmpty()) {
                rate = db::toNumber(pr.value(0, 0));
                years = db::toNumber(pr.value(0, 1));
            }
        } catch (const db::Error&) {
        }
        if (rate > 0 && years > 0) {
            const double P = (std::pow(1 + rate / 100, years - 1) - 1) * JZ;
            for (int i : r.formulaRows) {
                ToneItem& it = items[size_t(i)];
                if (it.计算公式 == QStringLiteral("价差预备费")) {
                    // An amount like every other: rounded to the amount places (a level-1 row
                    // gets the same value again from its formula text below).
                    it.计算公式 = it.计算公式1 = numfmt::FloatToText(TPublicVar::RoundFloat(P, LEN_QD_金额));
                    it.v[0] = TPublicVar::RoundFloat(P, LEN_QD_金额);
                    it.isval = true;
                    r.markDirty(i);
                }
            }
        }
    }

    // 9. Formula passes, 10. sums.
    Roller roller{r, LEN_QD_金额, 总造价_LEN};
    roller.CalcOneFXb();
    r.sumDirty();

    // 11. The level-1 formulas once more, now that everything below is final.
    for (int i : r.formulaRows) {
        ToneItem& it = items[size_t(i)];
        if (it.leve == 1) {
            it.计算公式 = it.计算公式1;
            it.isval = it.计算公式.trimmed().isEmpty();
        } else {
            it.isval = true;
        }
    }
    roller.CalcOneFXb();
    r.sumDirty();
    reportUnknownCodes(Adocon, r);

    // 12. Write-back of the rows that changed (a row nothing touched holds what is stored).
    const QString setCols = QStringLiteral("%1,其中设备合价=?").arg(costList(QStringLiteral("=?")));
    const QString sqlParent =
        QStringLiteral("update 项目清单表 set 合价=?,综合单价=?,%1 where project_code=? and item_code=?").arg(setCols);
    const QString sqlFormula =
        QStringLiteral("update 项目清单表 set 合价=?,%1 where project_code=? and item_code=?").arg(setCols);
    TSqlBatch batch(Adocon);
    // Values are written as their decimal text of 15 significant digits: a sum such as
    // 0.1+0.2 is stored as 0.3, not with the binary remainder of the addition.
    const auto shortest = [](double x) { return std::strtod(numfmt::FloatToAscii(x).c_str(), nullptr); };
    // Children before their parents (a parent sums what its children hold after their writing):
    // the touched rows from the last up.
    std::vector<int> touchedRows;
    touchedRows.swap(r.touchedRows);
    std::sort(touchedRows.begin(), touchedRows.end(), std::greater<int>());
    for (int i : touchedRows) {
        ToneItem& it = items[size_t(i)];
        it.touched = false;
        const bool parent = !it.childlist.empty();
        if (parent) {
            double sum = 0;
            for (int c : it.childlist)
                sum += items[size_t(c)].v[0];
            it.v[0] = sum;
            if (it.清单工程量 != 0)
                it.综合单价 = 反算分部单价 == QStringLiteral("是")
                                 ? TPublicVar::RoundFloat(it.v[0] / it.清单工程量, LEN_QD_综合单价)
                                 : 0;
        } else if (it.计算公式.isEmpty()) {
            continue;
        }
        std::array<double, kSum> out;
        for (int k = 0; k < kSum; ++k)
            out[size_t(k)] = shortest(it.v[size_t(k)]);
        // What the next roll-up reads of a row without rows below it is what is stored.
        const bool same =
            it.stored && !it.storedNull && out == *it.stored && (!parent || it.综合单价 == it.stored综合单价);
        if (!parent)
            it.v = out;
        if (same)
            continue;
        QVariantList v{out[0]};
        if (parent)
            v << it.综合单价;
        for (int k = 2; k < kSum; ++k)
            v << out[size_t(k)];
        v << out[1] << code << items::key(it.item_code);
        batch.add(parent ? sqlParent : sqlFormula, v);
        if (it.stored)
            *it.stored = out;
        else
            it.stored = std::make_unique<std::array<double, kSum>>(out);
        it.storedNull = false;
        it.stored综合单价 = it.综合单价;
    }
    const int failed = batch.run();

    // The tree is kept for the next roll-up when everything was written as worked out.
    r.valid = failed == 0;
    r.serial = Adocon.serial();
    r.epoch = log.epoch();
    r.schema = schema;
    r.project = project_code;
    r.反算分部单价 = 反算分部单价;
    r.places[0] = LEN_QD_综合单价;
    r.places[1] = LEN_QD_金额;
    r.places[2] = 总造价_LEN;
    // From here on the bills updated are listed for the next roll-up.
    log.keepRows(kBills);
    r.bills = log.counts(kBills);
    for (int k = 0; k < 3; ++k)
        r.parts[k] = log.counts(kParts[k]);
}

bool TMainItem::PrepareRollup(db::Connection& Adocon, const QString& project_code, int LEN_QD_综合单价,
                              int LEN_QD_金额, int 总造价_LEN)
{
    if (!Adocon.isOpen() || Adocon.inTransaction())
        return false;
    // The whole roll-up, as the first command after opening would run it: it is kept only when
    // it wrote nothing, that is when the project's stored sums are what it works out. Otherwise
    // everything is undone and the first command rolls up as it always did, with its writes and
    // its messages in that command. (The brackets' file is attached outside the transaction.)
    AttachRollupFiles(Adocon);
    const quint64 failures = TPublicVar::FailuresSeen();
    TFailuresKept quiet;
    struct Preparing {
        Preparing() { g_preparing = true, g_heldWhilePreparing = false; }
        ~Preparing() { g_preparing = false; }
    } preparing;
    const bool kept = db::keepIfNothingWritten(Adocon, [&] {
        LeveCalcMainitem(Adocon, project_code, LEN_QD_综合单价, LEN_QD_金额, 总造价_LEN);
        return quiet.failures().empty() && TPublicVar::FailuresSeen() == failures && !g_heldWhilePreparing;
    });
    if (!kept)
        keptRollup() = Rollup();
    return kept;
}

bool TMainItem::ShiftBillOrders(db::Connection& Adocon, const QString& project_code,
                                const std::vector<TBillOrderMove>& tail,
                                const std::function<void(size_t, const QString&)>& moved)
{
    // The kept roll-up holds every bill of the project as stored, in the order of the numbers:
    // it tells, without reading the table, that the bills numbered from the first of the tail on
    // are exactly the tail, with the numbers and levels the tree shows. Without it the caller
    // writes row by row.
    Rollup& r = keptRollup();
    db::ChangeLog& log = Adocon.changeLog();
    const db::ChangeLog::Counts before = log.counts(kBills);
    if (tail.empty() || !r.valid || r.serial != Adocon.serial() || r.epoch != log.epoch() || r.project != project_code ||
        before.structural != r.bills.structural || before.updates != r.bills.updates || tail.size() > r.items.size())
        return false;
    try {
        if (Adocon.schemaVersion() != r.schema)
            return false;
    } catch (const db::Error&) {
        return false;
    }
    const size_t first = r.items.size() - tail.size();
    const QString from = items::pad(tail.front().from, 8);
    if (first > 0) {
        const ToneItem& before = r.items[first - 1];
        if (!(before.orderNo >= 0 ? before.orderNo < tail.front().from : before.orderText < from))
            return false;
    }
    // Where the places moved grow (rows added further down too), the number each moves by goes
    // by the first stored number of its run.
    std::vector<std::pair<QString, int>> runs;
    for (size_t k = 0; k < tail.size(); ++k) {
        ToneItem& it = r.items[first + k];
        const TBillOrderMove& m = tail[k];
        if (m.from < 0 || m.by < 1 || m.from + m.by > 99999999 ||
            (k + 1 < tail.size() && !(m.from < tail[k + 1].from && m.by <= tail[k + 1].by)) ||
            it.leve != m.leve || it.orderNo != m.from || it.item_code != m.item_code)
            return false;
        if (k > 0 && m.by != tail[k - 1].by)
            runs.push_back({items::pad(m.from, 8), m.by});
    }
    // A file numbered by another tool moves nearly every bill by its own count: row by row then.
    constexpr size_t kRuns = 32;
    if (runs.size() > kRuns)
        return false;
    QString by = QString::number(tail.front().by);
    QVariantList params{items::key(project_code), from};
    if (!runs.empty()) {
        by = QStringLiteral("case");
        for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
            params << run->first;
            by += QStringLiteral(" when order_id>=?%1 then %2").arg(params.size()).arg(run->second);
        }
        by += QStringLiteral(" else %1 end").arg(tail.front().by);
    }
    // Every stored number of the tail is 8 digits, so the engine's own arithmetic gives the
    // numbers the tree shows; the count of rows moved proves that no other bill moved. The table
    // is read straight through: by the key's index (project_code first) each row costs a seek
    // of its own, and a project's file holds that one project anyway.
    bool shifted = false;
    try {
        Adocon.exec(QStringLiteral("savepoint tarvo_shift"));
        try {
            Adocon.exec(QStringLiteral("update 项目清单表 not indexed set order_id=printf('%08d',order_id+(%1)) where "
                                       "project_code=?1 and order_id>=?2")
                            .arg(by),
                        params);
            shifted = Adocon.changes() == int(tail.size());
        } catch (const db::Error&) {
        }
        if (!shifted)
            Adocon.exec(QStringLiteral("rollback to tarvo_shift"));
        Adocon.exec(QStringLiteral("release tarvo_shift"));
    } catch (const db::Error&) {
        r.valid = false;
        return false;
    }
    if (!shifted)
        return false;
    // Each bill gone over once: the kept number goes on (from + by has 8 digits too), and the
    // caller is given its text, written into one string (made anew only where a caller kept a
    // copy): a text made for each of thousands of bills would cost more than the rest of this loop.
    QString to(8, QLatin1Char('0'));
    for (size_t k = 0; k < tail.size(); ++k) {
        QChar* d = to.data();
        qint64 n = r.items[first + k].orderNo += tail[k].by;
        for (int i = 7; i >= 0; --i, n /= 10)
            d[i] = QChar(char16_t(u'0' + n % 10));
        if (moved)
            moved(k, to);
    }
    log.keepRows(kBills);
    r.bills = log.counts(kBills);
    return true;
}
