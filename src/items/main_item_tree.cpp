// The bill tree: building it from the project, refreshing it in place, saving edited rows,
// inserting, promoting, demoting and deleting rows, and keeping LEVE and ORDER_ID in step.

#include "item_trees.h"
#include "items_sql.h"
#include "main_item.h"

#include "db/data_file.h"
#include "message_box.h"
#include "numfmt.h"
#include "public_var.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <array>
#include <charconv>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <system_error>

using items::holdsNumber;
using items::pad;
using items::txt;

namespace {

const QString kBillCols = QStringLiteral(
    " Select ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称,单位,工程量,工程量2  ,合价,综合单价,代号,专项暂定,"
    "暂定类别,单价分析,备注,计算公式,限价单价,量计算式,颜色  From 项目清单表 where project_code=?   order by ORDER_ID ");

// Whether two bills share an ORDER_ID, compared as the order compares them (NULLs too).
const QString kTiedBills = QStringLiteral(
    "select 1 from 项目清单表 where project_code=? group by ORDER_ID having count(*)>1 limit 1");

// The fields of a quota row the tree shows (QuotaFieldColumns), of 清单定额表 "a" and its fee
// class in 费率主表 "c".
const QString kQuotaFields = QStringLiteral(
    " Select a.ITEM_CODE,a.ID,a.ORDER_ID,a.定额编号,a.定额名称,a.定额单位,a.工程量,a.建安单价,a.建安费,c.取费类别,"
    "a.量计算式,a.颜色 ");

const QString kQuotaRows = kQuotaFields + QStringLiteral(
    " From 清单定额表 a inner join 项目清单表 b  on (a.project_code=b.project_code and  "
    "a.item_code=b.item_code)  inner join 费率主表 c on (a.project_code=c.project_code and  a.取费编号=c.费率编号)  "
    "where a.project_code=? order by b.ORDER_ID,a.ORDER_ID ");

// Column indices of the bill tree, resolved once per operation.
struct MCols {
    int ITEM_CODE, ID, PARENT_ID, LEVE, ORDER_ID, 编号, 名称, 单位, 工程量, 工程量2, 合价, 综合单价, 代号, 专项暂定,
        暂定类别, 单价分析, 备注, 计算公式, 限价单价, 量计算式, 颜色, 类别, 取费类别;
    explicit MCols(const TTreeList& t)
        : ITEM_CODE(t.col(QStringLiteral("ITEM_CODE"))), ID(t.col(QStringLiteral("ID"))),
          PARENT_ID(t.col(QStringLiteral("PARENT_ID"))), LEVE(t.col(QStringLiteral("LEVE"))),
          ORDER_ID(t.col(QStringLiteral("ORDER_ID"))), 编号(t.col(QStringLiteral("编号"))),
          名称(t.col(QStringLiteral("名称"))), 单位(t.col(QStringLiteral("单位"))),
          工程量(t.col(QStringLiteral("工程量"))), 工程量2(t.col(QStringLiteral("工程量2"))),
          合价(t.col(QStringLiteral("合价"))), 综合单价(t.col(QStringLiteral("综合单价"))),
          代号(t.col(QStringLiteral("代号"))), 专项暂定(t.col(QStringLiteral("专项暂定"))),
          暂定类别(t.col(QStringLiteral("暂定类别"))), 单价分析(t.col(QStringLiteral("单价分析"))),
          备注(t.col(QStringLiteral("备注"))), 计算公式(t.col(QStringLiteral("计算公式"))),
          限价单价(t.col(QStringLiteral("限价单价"))), 量计算式(t.col(QStringLiteral("量计算式"))),
          颜色(t.col(QStringLiteral("颜色"))), 类别(t.col(QStringLiteral("类别"))),
          取费类别(t.col(QStringLiteral("取费类别")))
    {
    }
};

// (tree column, field of the statement) of a bill row read with kBillCols, and of a quota row
// read with kQuotaRows.
using FieldColumns = std::array<std::pair<int, int>, 20>;
using QuotaFieldColumns = std::array<std::pair<int, int>, 12>;

FieldColumns billFields(const MCols& c)
{
    return {{{c.ITEM_CODE, 0}, {c.PARENT_ID, 1}, {c.LEVE, 2}, {c.ORDER_ID, 3}, {c.编号, 4}, {c.名称, 5},
             {c.单位, 6}, {c.工程量, 7}, {c.工程量2, 8}, {c.合价, 9}, {c.综合单价, 10}, {c.代号, 11},
             {c.专项暂定, 12}, {c.暂定类别, 13}, {c.单价分析, 14}, {c.备注, 15}, {c.计算公式, 16},
             {c.限价单价, 17}, {c.量计算式, 18}, {c.颜色, 19}}};
}

QuotaFieldColumns quotaFields(const MCols& c)
{
    return {{{c.ITEM_CODE, 0}, {c.ID, 1}, {c.ORDER_ID, 2}, {c.编号, 3}, {c.名称, 4}, {c.单位, 5}, {c.工程量, 6},
             {c.综合单价, 7}, {c.合价, 8}, {c.取费类别, 9}, {c.量计算式, 10}, {c.颜色, 11}}};
}

// A row's cells written at once: the node's own texts with the given columns put in. A row
// built cell by cell would make its block of cells again for every cell.
template <class Get>
void fillRow(TTreeNode* n, std::span<const std::pair<int, int>> columnsFromFields, Get field, int kindColumn,
             const QString& kind)
{
    const int count = n->tree()->columnCount();
    QString cells[32];
    std::vector<QString> more;
    QString* row = cells;
    if (count > int(std::size(cells))) {
        more.resize(size_t(count));
        row = more.data();
    }
    for (int i = 0; i < count; ++i)
        row[i] = n->text(i);
    for (const auto& [column, f] : columnsFromFields)
        row[column] = field(f);
    row[kindColumn] = kind;
    n->setTexts(std::span<const QString>(row, size_t(count)));
}

void fillBill(TTreeNode* n, const MCols& c, const db::DataSet& ds, int r)
{
    const auto& row = ds.row(r);
    fillRow(n, billFields(c), [&](int i) { return txt(row[i]); }, c.类别, ItemTrees::K清);
}

void fillQuota(TTreeNode* n, const MCols& c, const db::DataSet& ds, int r)
{
    const auto& row = ds.row(r);
    fillRow(n, quotaFields(c), [&](int i) { return txt(row[i]); }, c.类别, ItemTrees::K定);
}

// New rows filled from the current row of a statement: the given columns from its fields, the
// kind column, every other cell empty. The fields are read into one buffer kept from row to row,
// so that a tree of many thousand rows is built without a string of its own for every cell.
class FreshRows {
public:
    explicit FreshRows(const TTreeList& tree) : m_cells(size_t(tree.columnCount())) { m_text.reserve(1024); }
    void fill(TTreeNode* n, const db::Statement& st, std::span<const std::pair<int, int>> columnsFromFields,
              int kindColumn, const QString& kind)
    {
        m_text.truncate(0);
        m_ends.clear();
        for (const auto& cf : columnsFromFields) {
            st.appendShownText(cf.second, m_text);
            m_ends.push_back(m_text.size());
        }
        // The views are taken once the buffer has its row: appending may move it.
        std::fill(m_cells.begin(), m_cells.end(), QStringView());
        qsizetype start = 0;
        for (size_t k = 0; k < columnsFromFields.size(); ++k) {
            m_cells[size_t(columnsFromFields[k].first)] = QStringView(m_text).mid(start, m_ends[k] - start);
            start = m_ends[k];
        }
        m_cells[size_t(kindColumn)] = kind;
        n->setTextViews(m_cells);
    }
    // The same from a row's texts read earlier: `text` holds its fields one after the other,
    // field f ending where `ends[f]` says.
    void fill(TTreeNode* n, QStringView text, std::span<const qsizetype> ends,
              std::span<const std::pair<int, int>> columnsFromFields, int kindColumn, const QString& kind)
    {
        std::fill(m_cells.begin(), m_cells.end(), QStringView());
        for (const auto& [column, f] : columnsFromFields) {
            const qsizetype start = f == 0 ? 0 : ends[size_t(f - 1)];
            m_cells[size_t(column)] = text.mid(start, ends[size_t(f)] - start);
        }
        m_cells[size_t(kindColumn)] = kind;
        n->setTextViews(m_cells);
    }

private:
    QString m_text;
    std::vector<qsizetype> m_ends;
    std::vector<QStringView> m_cells;
};

// The bills of a tree by their ITEM_CODE: by its text, and by its number where it is stored as a
// whole number (found without making a text for each row).
struct BillIndex {
    QHash<QString, TTreeNode*> byText;
    QHash<qint64, TTreeNode*> byNumber;

    void add(const db::Statement& st, int column, TTreeNode* n, const QString& text)
    {
        byText.insert(text, n);
        if (st.type(column) == db::Statement::Type::Integer)
            byNumber.insert(st.int64(column), n);
    }
    TTreeNode* of(const db::Statement& st, int column) const
    {
        if (st.type(column) == db::Statement::Type::Integer)
            if (TTreeNode* n = byNumber.value(st.int64(column), nullptr))
                return n;
        return byText.value(st.shownText(column), nullptr);
    }
    // The same for a key read earlier (whose shown text is made only when its number finds no
    // bill).
    template <class Key>
    TTreeNode* of(const Key& k) const
    {
        if (k.isNumber)
            if (TTreeNode* n = byNumber.value(k.item, nullptr))
                return n;
        return byText.value(k.shown(), nullptr);
    }
    TTreeNode* of(bool isNumber, qint64 number, QStringView text) const
    {
        if (isNumber)
            if (TTreeNode* n = byNumber.value(number, nullptr))
                return n;
        return byText.value(text.toString(), nullptr);
    }
};

// The quota rows of a project under their bills, each bill's in the order of their numbers
// (ORDER_ID, then ID), as the engine orders them. The rows are read in the order they are stored,
// which costs a fifth of reading them through the key and sorting them: a first read of the keys
// alone tells the bills whose rows are not stored in that order (or whose numbers the engine
// would order otherwise than as text and whole number), and these are read bill by bill in the
// engine's order. A quota row of no bill is not shown.
//
// The two reads in stored order need no bill of the tree: they are made first (QuotaRowsRead, on
// any connection and thread), and their rows put under the bills once these are in the tree.
const QString kQuotaRowsFrom = QStringLiteral(
    " From 清单定额表 a%1 inner join 费率主表 c on (a.project_code=c.project_code and  "
    "a.取费编号=c.费率编号)  where a.project_code=?1");

struct QuotaRowsRead {
    // The bill of a row, as stored: its number where it is a whole number, and its text (the
    // row's first field, or `code` of a key). A key's code is kept only where it is no whole
    // number: the number makes both again, for the few rows that need them.
    struct Key {
        qint64 item = 0;
        bool isNumber = false;
        bool plain = false;  // its order a text and its ID a whole number
        qint64 id = 0;
        QVariant code;       // ITEM_CODE as stored, where no whole number
        QString codeText;    // as shown, where no whole number
        QByteArray order;
        QVariant stored() const { return isNumber ? QVariant(qlonglong(item)) : code; }
        QString shown() const { return isNumber ? QString::number(item) : codeText; }
    };
    std::vector<Key> keys;
    struct Row {
        qint64 item = 0;
        bool isNumber = false;
        qsizetype start = 0;  // its fields in `text`, ending at `ends[k]`
    };
    std::vector<Row> rows;
    std::vector<qsizetype> ends;
    QString text;
    static constexpr size_t kFields = 12;
};

// 1. and 2. of the rows below: throws db::Error.
QuotaRowsRead readQuotaRows(db::Connection& conn, const QString& project_code)
{
    const QVariant pc = items::key(project_code);
    QuotaRowsRead out;
    {
        db::Statement keys =
            conn.prepare(QStringLiteral("select ITEM_CODE,ORDER_ID,ID from 清单定额表 not indexed where project_code=?"));
        keys.bindAll({pc});
        while (keys.step()) {
            QuotaRowsRead::Key k;
            k.isNumber = keys.type(0) == db::Statement::Type::Integer;
            if (k.isNumber) {
                k.item = keys.int64(0);
            } else {
                k.codeText = keys.shownText(0);
                k.code = keys.value(0);
            }
            k.plain = keys.type(1) == db::Statement::Type::Text && keys.type(2) == db::Statement::Type::Integer;
            k.order = keys.utf8(1).toByteArray();
            k.id = keys.int64(2);
            out.keys.push_back(std::move(k));
        }
    }
    db::Statement qt = conn.prepare(kQuotaFields + kQuotaRowsFrom.arg(QStringLiteral(" not indexed")));
    qt.bindAll({pc});
    while (qt.step()) {
        QuotaRowsRead::Row r;
        r.isNumber = qt.type(0) == db::Statement::Type::Integer;
        r.item = r.isNumber ? qt.int64(0) : 0;
        r.start = out.text.size();
        for (size_t f = 0; f < QuotaRowsRead::kFields; ++f) {
            qt.appendShownText(int(f), out.text);
            out.ends.push_back(out.text.size());
        }
        out.rows.push_back(r);
    }
    return out;
}

void addQuotaRows(db::Connection& Adocon, const QString& project_code, TTreeList& TreeMitem, const BillIndex& bills,
                  FreshRows& fresh, const QuotaFieldColumns& quotaColumns, int kindColumn, const QuotaRowsRead& read)
{
    const QVariant pc = items::key(project_code);
    const QString rowsSql = kQuotaFields + kQuotaRowsFrom;

    // 1. The keys as stored: a bill is in order while each of its rows comes after the one before.
    struct Last {
        QByteArray order;
        qint64 id = std::numeric_limits<qint64>::min();
        QVariant code;  // ITEM_CODE as stored
    };
    QHash<TTreeNode*, Last> last;
    QSet<TTreeNode*> apart;  // read bill by bill
    for (const QuotaRowsRead::Key& k : read.keys) {
        TTreeNode* bill = bills.of(k);
        if (!bill || apart.contains(bill))
            continue;
        auto it = last.find(bill);
        if (it == last.end()) {
            it = last.insert(bill, Last{});
            it->code = k.stored();
        }
        const int cmp = k.plain ? QByteArrayView(it->order).compare(k.order) : 0;
        if (!k.plain || cmp > 0 || (cmp == 0 && it->id > k.id)) {
            apart.insert(bill);
            continue;
        }
        it->order = k.order;
        it->id = k.id;
    }

    // 2. The rows of the bills in order, as stored.
    auto fill = [&](db::Statement& qt, TTreeNode* bill) {
        if (!bill->expanded())
            bill->expand();
        fresh.fill(TreeMitem.add(bill), qt, quotaColumns, kindColumn, ItemTrees::K定);
    };
    const QStringView text(read.text);
    for (size_t i = 0; i < read.rows.size(); ++i) {
        const QuotaRowsRead::Row& r = read.rows[i];
        const std::span<const qsizetype> ends(read.ends.data() + i * QuotaRowsRead::kFields, QuotaRowsRead::kFields);
        // The first field is the bill's code as shown.
        TTreeNode* bill = bills.of(r.isNumber, r.item, text.mid(r.start, ends[0] - r.start));
        if (!bill || apart.contains(bill))
            continue;
        if (!bill->expanded())
            bill->expand();
        // The ends as offsets into the row's own texts.
        qsizetype own[QuotaRowsRead::kFields];
        for (size_t f = 0; f < QuotaRowsRead::kFields; ++f)
            own[f] = ends[f] - r.start;
        fresh.fill(TreeMitem.add(bill), text.mid(r.start, ends.back() - r.start), own, quotaColumns, kindColumn,
                   ItemTrees::K定);
    }
    if (apart.isEmpty())
        return;

    // 3. The other bills' rows in the engine's order: bill by bill through the key, or, for many
    //    bills, all of them at once, sorted.
    if (apart.size() * 8 <= last.size()) {
        db::Statement qt = Adocon.prepare(rowsSql.arg(QString()) +
                                          QStringLiteral(" and a.ITEM_CODE=?2 order by a.ORDER_ID,a.ID"));
        for (auto it = last.cbegin(); it != last.cend(); ++it) {
            if (!apart.contains(it.key()))
                continue;
            qt.reset();
            qt.bindAll({pc, it->code});
            while (qt.step())
                if (bills.of(qt, 0) == it.key())
                    fill(qt, it.key());
        }
    } else {
        db::Statement qt = Adocon.prepare(rowsSql.arg(QString()) + QStringLiteral(" order by a.ITEM_CODE,a.ORDER_ID,a.ID"));
        qt.bindAll({pc});
        while (qt.step())
            if (TTreeNode* bill = bills.of(qt, 0); bill && apart.contains(bill))
                fill(qt, bill);
    }
}

// Depth-first walk with the level of each row, without climbing to the root for every row.
template <class F>
void walkWithLevel(TTreeList& tree, F&& f)
{
    struct Frame {
        TTreeNode* parent;
        int next;
    };
    std::vector<Frame> stack;
    int abs = 0;
    stack.push_back({nullptr, 0});
    while (!stack.empty()) {
        Frame& fr = stack.back();
        const int count = fr.parent ? fr.parent->childCount() : tree.topCount();
        if (fr.next >= count) {
            stack.pop_back();
            continue;
        }
        TTreeNode* n = fr.parent ? fr.parent->child(fr.next) : tree.top(fr.next);
        ++fr.next;
        const int level = int(stack.size()) - 1;
        f(n, level, abs++);
        if (n->hasChildren())
            stack.push_back({n, 0});
    }
}


}  // namespace

bool TMainItem::IsBill(const TTreeNode* node)
{
    return node && node->text(node->tree()->col(QStringLiteral("类别"))) == ItemTrees::K清;
}

bool TMainItem::IsQuota(const TTreeNode* node)
{
    return node && node->text(node->tree()->col(QStringLiteral("类别"))) == ItemTrees::K定;
}

// ---------------------------------------------------------------------------------------------
// Loading and display

void TMainItem::AddMainItem(db::Connection& Adocon, const QString& project_code, TTreeList& TreeMitem, bool F定额UP)
{
    QString error;
    switch (FillMainItem(Adocon, project_code, TreeMitem, F定额UP, false, &error)) {
    case Filled::TooDeep:
        // Opening checks the file's depth first; a copy as deep as this is never shown.
        TMessageBox::ShowMessage(TreeDepth::tooDeepText() + QStringLiteral("，无法显示工程的清单。"));
        break;
    case Filled::Failed:
        // As a data set that could not be read: the failure is told, the tree keeps what was read.
        TPublicVar::TellFailure(error);
        break;
    case Filled::Done:
    case Filled::TiedBills:
        break;
    }
}

TMainItem::Filled TMainItem::FillMainItem(db::Connection& Adocon, const QString& project_code, TTreeList& TreeMitem,
                                          bool F定额UP, bool refuseTiedBills, QString* error,
                                          const AnotherConnection& another)
{
    TTreeUpdate update(TreeMitem);
    TreeMitem.clear();
    const MCols c(TreeMitem);

    // The quota rows read beside the bills, where another connection is given. Empty when that
    // read failed: they are read again below, and what fails is told from there.
    std::future<std::optional<QuotaRowsRead>> quotasAhead;
    if (F定额UP && another) {
        try {
            quotasAhead = std::async(std::launch::async, [&another, project_code] {
                std::optional<QuotaRowsRead> out;
                TFailuresKept kept;
                try {
                    another([&](db::Connection& conn) { out = readQuotaRows(conn, project_code); });
                } catch (const std::exception&) {
                    out.reset();
                }
                return out;
            });
        } catch (const std::system_error&) {
            // No thread: read after the bills.
        }
    }

    // The rows are read as they come, without a data set of every row first: on a large project
    // that copy cost as much as the tree itself.
    try {
        db::Statement st = Adocon.prepare(kBillCols);
        st.bindAll({items::key(project_code)});
        // Rows come in depth-first order, so a row's parent is the last row added or one of its
        // ancestors; anything else (an orphan, a row stored before its parent) becomes a root.
        BillIndex bills;
        items::TDepthFirstAdder adder(TreeMitem);
        FreshRows fresh(TreeMitem);
        const FieldColumns billColumns = billFields(c);
        if (refuseTiedBills && Adocon.prepare(kTiedBills).bindAll({items::key(project_code)}).step())
            return Filled::TiedBills;
        while (st.step()) {
            TTreeNode* n = adder.add(st.shownText(0), st.shownText(1));
            if (!n) {
                TreeMitem.clear();
                return Filled::TooDeep;
            }
            fresh.fill(n, st, billColumns, c.类别, ItemTrees::K清);
            bills.add(st, 0, n, n->text(c.ITEM_CODE));
        }

        if (!F定额UP)
            return Filled::Done;
        std::optional<QuotaRowsRead> read = quotasAhead.valid() ? quotasAhead.get() : std::nullopt;
        if (!read)
            read = readQuotaRows(Adocon, project_code);
        addQuotaRows(Adocon, project_code, TreeMitem, bills, fresh, quotaFields(c), c.类别, *read);
    } catch (const db::Error& e) {
        if (error)
            *error = db::plainText(e);
        return Filled::Failed;
    }
    return Filled::Done;
}

void TMainItem::Reloadmainitem(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code, bool F定额UP)
{
    TTreeUpdate update(TreeMitem);
    const MCols c(TreeMitem);
    QString sql =
        QStringLiteral(" Select ITEM_CODE,-1 as ID,合价,综合单价,单价分析,ORDER_ID,'0' as ORDER_ID,'清' as CAT_iD,"
                       "工程量,量计算式,名称,'' as 取费名称   From 项目清单表  where project_code=?");
    QVariantList params{items::key(project_code)};
    if (F定额UP) {
        sql += QStringLiteral(
            " union all  Select a.ITEM_CODE,a.ID,a.建安费,a.建安单价,'',b.ORDER_ID,a.ORDER_ID,'定' as CAT_iD,"
            "a.工程量,a.量计算式,定额名称,c.取费类别 as 取费名称  From 清单定额表 a inner join 项目清单表 b  on "
            "(a.project_code=b.project_code and a.item_code=b.item_code)  inner join 费率主表 c on "
            "(a.project_code=c.project_code and  a.取费编号=c.费率编号)  where a.project_code=? order by 6,7 ");
        params << items::key(project_code);
    } else {
        sql += QStringLiteral("  order by ORDER_ID ");
    }
    db::DataSet ds;
    if (!TPublicVar::GetDataSet(Adocon, sql, &ds, params))
        return;

    // Rows and nodes are walked in step; only where they disagree is the row's own node looked
    // up, through maps built on the first disagreement.
    QHash<QString, TTreeNode*> billMap, quotaMap;
    bool mapsBuilt = false;
    auto buildMaps = [&] {
        for (TTreeNode* n : TreeMitem.rows()) {
            const QString kind = n->text(c.类别);
            if (kind == ItemTrees::K清) {
                if (!billMap.contains(n->text(c.ITEM_CODE)))
                    billMap.insert(n->text(c.ITEM_CODE), n);
            } else if (kind == ItemTrees::K定) {
                const QString k = n->text(c.ITEM_CODE) + QLatin1Char('|') + n->text(c.ID);
                if (!quotaMap.contains(k))
                    quotaMap.insert(k, n);
            }
        }
        mapsBuilt = true;
    };

    TTreeNode* node = TreeMitem.first();
    for (int r = 0; r < ds.rowCount() && node; ++r, node = node ? node->getNext() : nullptr) {
        const auto& row = ds.row(r);
        const QString code = txt(row[0]);
        const QString id = txt(row[1]);
        const bool isBill = txt(row[7]) == ItemTrees::K清;
        TTreeNode* target = nullptr;
        if (node->text(c.类别) == txt(row[7]) && node->text(c.ITEM_CODE) == code &&
            (isBill || node->text(c.ID) == id)) {
            target = node;
        } else {
            if (!mapsBuilt)
                buildMaps();
            target = isBill ? billMap.value(code, nullptr) : quotaMap.value(code + QLatin1Char('|') + id, nullptr);
        }
        if (!target)
            continue;
        target->setText(c.合价, txt(row[2]));
        target->setText(c.综合单价, txt(row[3]));
        if (isBill)
            target->setText(c.单价分析, txt(row[4]));
        target->setText(c.工程量, txt(row[8]));
        target->setText(c.量计算式, txt(row[9]));
        target->setText(c.名称, txt(row[10]));
        target->setText(c.取费类别, txt(row[11]));
    }
}

void TMainItem::SetMainItemColumnVis(TTreeList& TreeMitem, bool F定额UP)
{
    TreeMitem.setColumnVisible(QStringLiteral("类别"), F定额UP);
    TreeMitem.setColumnVisible(QStringLiteral("取费类别"), F定额UP);
}

// ---------------------------------------------------------------------------------------------
// Order and levels

namespace {

// A bill whose numbers the renumbering writes or keeps: its level and depth-first place.
struct BillPlace {
    TTreeNode* n;
    int level, abs;
    qint64 stored;  // the number it holds, when of 8 digits
};

// The tree as the last renumbering (or a row added since) left it: every row then held numbers
// in the order of its place. It stands while the tree has had no row added, removed or moved and
// no kind, level or order cell changed since; then one quota row added numbers only its later
// siblings, without going over the whole tree again.
struct KeptOrder {
    quint64 serial = 0, structure = 0, kind = 0, leve = 0, order = 0;
};

KeptOrder& keptOrder()
{
    static KeptOrder k;
    return k;
}

void keepOrderOf(const TTreeList& tree, const MCols& c)
{
    KeptOrder& k = keptOrder();
    k.serial = tree.serial();
    k.structure = tree.structureVersion();
    k.kind = tree.cellVersion(c.类别);
    k.leve = tree.cellVersion(c.LEVE);
    k.order = tree.cellVersion(c.ORDER_ID);
}

// Writes the numbers of the bills and quotas that do not hold those of their place. `shift`:
// the bills are the tail of the bills, each one place on (a row was added above them), which
// one statement moves when the kept roll-up vouches for it.
void writeOrders(db::Connection& Adocon, const MCols& c, const QString& project_code, const std::vector<BillPlace>& bills,
                 bool shift, const std::vector<TTreeNode*>& quotas)
{
    const QVariant code = items::key(project_code);
    // Only the order and level columns are written here, which no total reads: the log of input
    // changes need not compare every column of each row renumbered. The rows written are still
    // noted for the save.
    Adocon.changeLog().pauseInputs();
    const auto resume = qScopeGuard([&Adocon] { Adocon.changeLog().resumeInputs(); });
    TSqlBatch batch(Adocon);
    bool shifted = false;
    if (shift && bills.size() > 1) {
        // Each holds the number of the place before its own.
        std::vector<TBillOrderMove> tail;
        tail.reserve(bills.size());
        for (const BillPlace& b : bills)
            tail.push_back({b.n->cell(c.ITEM_CODE), b.level + 1, b.stored, int(b.abs + 1 - b.stored)});
        shifted = TMainItem::ShiftBillOrders(Adocon, project_code, tail, [&](size_t k, const QString& to) {
            bills[k].n->setText(c.ORDER_ID, to);
        });
    }
    if (!shifted) {
        for (const BillPlace& b : bills) {
            const QString order = pad(b.abs + 1, 8);
            b.n->setText(c.LEVE, QString::number(b.level + 1));
            b.n->setText(c.ORDER_ID, order);
            batch.add(QStringLiteral("update 项目清单表 set leve=?,order_id=? where project_code=? and ITEM_CODE=?"),
                      {b.level + 1, order, code, items::key(b.n->text(c.ITEM_CODE))});
        }
    }
    for (TTreeNode* n : quotas) {
        const QString order = pad(n->index() + 1, 4);
        n->setText(c.ORDER_ID, order);
        batch.add(QStringLiteral("update 清单定额表 set ORDER_ID=? where project_code=? and  ITEM_CODE=? and ID=?"),
                  {order, code, items::key(n->text(c.ITEM_CODE)), items::key(n->text(c.ID))});
    }
    batch.run();
}

}  // namespace

void TMainItem::SaveMainitemNodeOrder(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code,
                                      bool F定额UP)
{
    Q_UNUSED(F定额UP);
    const MCols c(TreeMitem);
    // The walk compares every row's numbers in place, making no text for a row that keeps its
    // numbers, and keeps the rows to write.
    std::vector<BillPlace> bills;
    std::vector<TTreeNode*> quotas;
    // Whether the bills to write are the tail of the bills, each some places short of its own,
    // and none fewer than the bill before it (rows were added above them, one or more at a
    // time): one statement moves them.
    bool shift = true;
    qint64 lastShort = 1;
    // The cells are read in place: a text made for each of a hundred thousand rows would cost
    // more than the rest of the walk.
    walkWithLevel(TreeMitem, [&](TTreeNode* n, int level, int abs) {
        if (n->cell(c.类别) == ItemTrees::K清) {
            const QStringView leve = n->cell(c.LEVE), order = n->cell(c.ORDER_ID);
            const bool sameLeve = holdsNumber(leve, level + 1, 0);
            if (sameLeve && holdsNumber(order, abs + 1, 8)) {
                shift = shift && bills.empty();
                return;
            }
            qint64 stored = -1;
            if (order.size() == 8) {
                bool ok = false;
                stored = order.toLongLong(&ok);
                if (!ok || !std::all_of(order.cbegin(), order.cend(), [](QChar ch) { return ch.isDigit() && ch.unicode() < 128; }))
                    stored = -1;
            }
            const qint64 shortBy = abs + 1 - stored;
            shift = shift && sameLeve && stored > 0 && shortBy >= lastShort && shortBy <= abs;
            lastShort = shortBy;
            bills.push_back({n, level, abs, stored});
        } else if (!holdsNumber(n->cell(c.ORDER_ID), n->index() + 1, 4)) {
            quotas.push_back(n);
        }
    });
    {
        // The view is told of the numbers once, at the end: told of each of thousands of rows
        // as it is written, it looks each one up among the rows it lays out.
        TTreeUpdate update(TreeMitem);
        writeOrders(Adocon, c, project_code, bills, shift, quotas);
    }
    keepOrderOf(TreeMitem, c);
}

void TMainItem::KeepOrderIfHeld(TTreeList& TreeMitem)
{
    if (OrderKept(TreeMitem))
        return;
    const MCols c(TreeMitem);
    if (c.类别 < 0 || c.LEVE < 0 || c.ORDER_ID < 0)
        return;
    bool held = true;
    // The bills' numbers need only stand in depth-first order (a file numbered elsewhere, or saved
    // before the renumbering): readers go by their order, and the renumbering before a write-out
    // gives them their places.
    qint64 lastBill = 0;
    walkWithLevel(TreeMitem, [&](TTreeNode* n, int level, int) {
        if (!held)
            return;
        if (n->cell(c.类别) == ItemTrees::K清) {
            const QStringView order = n->cell(c.ORDER_ID);
            bool ok = false;
            const qint64 number = order.toLongLong(&ok);
            held = holdsNumber(n->cell(c.LEVE), level + 1, 0) && ok && order.size() == 8 && number > lastBill;
            lastBill = number;
        } else {
            held = holdsNumber(n->cell(c.ORDER_ID), n->index() + 1, 4);
        }
    });
    if (held)
        keepOrderOf(TreeMitem, c);
}

bool TMainItem::OrderKept(const TTreeList& TreeMitem)
{
    const KeptOrder& k = keptOrder();
    const int kind = TreeMitem.columnIndex(QStringLiteral("类别"));
    const int leve = TreeMitem.columnIndex(QStringLiteral("LEVE"));
    const int order = TreeMitem.columnIndex(QStringLiteral("ORDER_ID"));
    return k.serial == TreeMitem.serial() && k.structure == TreeMitem.structureVersion() &&
           k.kind == TreeMitem.cellVersion(kind) && k.leve == TreeMitem.cellVersion(leve) &&
           k.order == TreeMitem.cellVersion(order);
}

void TMainItem::SaveOrderAfterQuotaAdded(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code,
                                         bool F定额UP, TTreeNode* added, bool kept)
{
    const MCols c(TreeMitem);
    const KeptOrder& k = keptOrder();
    // Readers go by the relative order of the numbers only. A quota row added moves its later
    // siblings among themselves (quotas are numbered within their bill); the bills after it keep
    // numbers that still stand in their order, one place short of their depth-first place. Those
    // are brought into their depth-first form once, before the order is written out (see
    // SaveMainitemNodeOrder), not on every insert. That holds while the tree stood in order
    // (`kept`) and only the one row was added since, with its kind and order cells set.
    TTreeNode* bill = added ? added->parent() : nullptr;
    bool fits = kept && bill && !added->hasChildren() && k.serial == TreeMitem.serial() &&
                TreeMitem.structureVersion() == k.structure + 1 && TreeMitem.cellVersion(c.类别) == k.kind + 1 &&
                TreeMitem.cellVersion(c.ORDER_ID) == k.order + 1 && TreeMitem.cellVersion(c.LEVE) == k.leve &&
                added->text(c.类别) != ItemTrees::K清;
    std::vector<TTreeNode*> quotas;
    for (TTreeNode* s = added; fits && s; s = s->nextSibling()) {
        if (s != added && (s->hasChildren() || s->text(c.类别) == ItemTrees::K清))
            fits = false;
        else if (!holdsNumber(s->text(c.ORDER_ID), s->index() + 1, 4))
            quotas.push_back(s);
    }
    if (!fits) {
        SaveMainitemNodeOrder(Adocon, TreeMitem, project_code, F定额UP);
        return;
    }
    writeOrders(Adocon, c, project_code, {}, false, quotas);
    // The tree stands in order again, for the next row added.
    keepOrderOf(TreeMitem, c);
}

// ---------------------------------------------------------------------------------------------
// Saving an edited row

void TMainItem::SaveMainitemNode(db::Connection& Adocon, TTreeList& TreeMitem, TTreeNode* Node)
{
    if (!Node)
        return;
    TreeMitem.postEditor();
    const MCols c(TreeMitem);
    // Number cells are parsed first: text that is not a number never reaches the database.
    QStringList bad;
    auto num = [&](int col, const char* name) {
        bool ok = true;
        QVariant v = items::number(Node->text(col), &ok);
        if (!ok)
            bad << QStringLiteral("%1: %2").arg(QString::fromUtf8(name), Node->text(col));
        return v;
    };
    if (Node->text(c.类别) == ItemTrees::K清) {
        const QString sql = QStringLiteral(
            "update 项目清单表 set   编号=?,名称=?,单位=?,工程量=?,工程量2=?,合价=?,综合单价=?,代号=?,专项暂定=?,"
            "暂定类别=?,单价分析=?,备注=?,计算公式=?,限价单价=?,量计算式=? where item_code=?");
        const QVariantList v{Node->text(c.编号), Node->text(c.名称), Node->text(c.单位),
                             num(c.工程量, "工程量"), num(c.工程量2, "工程量2"), num(c.合价, "合价"),
                             num(c.综合单价, "综合单价"), Node->text(c.代号), Node->text(c.专项暂定),
                             Node->text(c.暂定类别), Node->text(c.单价分析), Node->text(c.备注),
                             Node->text(c.计算公式), num(c.限价单价, "限价单价"), Node->text(c.量计算式),
                             items::key(Node->text(c.ITEM_CODE))};
        if (!bad.isEmpty()) {
            TMessageBox::ShowMessage(QStringLiteral("数字格式不正确，未保存：\n") + bad.join(QLatin1Char('\n')));
            return;
        }
        TPublicVar::ExeCuteSQL(Adocon, sql, v);
    } else {
        const QString sql = QStringLiteral(
            "update 清单定额表 set 定额编号=?,定额名称=?,定额单位=?,工程量=?,量计算式=? where item_code=? and ID=?");
        const QVariantList v{Node->text(c.编号), Node->text(c.名称), Node->text(c.单位), num(c.工程量, "工程量"),
                             Node->text(c.量计算式), items::key(Node->text(c.ITEM_CODE)), items::key(Node->text(c.ID))};
        if (!bad.isEmpty()) {
            TMessageBox::ShowMessage(QStringLiteral("数字格式不正确，未保存：\n") + bad.join(QLatin1Char('\n')));
            return;
        }
        TPublicVar::ExeCuteSQL(Adocon, sql, v);
    }
}

// ---------------------------------------------------------------------------------------------
// New rows

namespace {

// Inserts the bill row of a node just added to the tree (taken out again when that fails).
bool insertBillRow(db::Connection& conn, TTreeList& tree, const MCols& c, TTreeNode* n, const QString& project_code)
{
    return items::insertNewRow(
        conn, tree, n, QStringLiteral("insert into 项目清单表(project_code,ITEM_CODE,ORDER_ID,LEVE,PARENT_ID)  values(?,?,?,?,?)"),
        {items::key(project_code), items::key(n->text(c.ITEM_CODE)), n->text(c.ORDER_ID),
         items::key(n->text(c.LEVE)), items::key(n->text(c.PARENT_ID))});
}

void newBillCells(TTreeNode* n, const MCols& c, qint64 code, const QString& parentId)
{
    n->setText(c.ITEM_CODE, QString::number(code));
    n->setText(c.ORDER_ID, QString::number(n->absoluteIndex()));
    n->setText(c.LEVE, QString::number(n->level() + 1));
    n->setText(c.PARENT_ID, parentId);
    n->setText(c.类别, ItemTrees::K清);
}

}  // namespace

TTreeNode* TMainItem::AddChildNode(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code,
                                   bool F定额UP)
{
    TFocusEventBlock block(TreeMitem);
    TTreeUpdate update(TreeMitem);
    TTreeNode* f = TreeMitem.focused();
    if (!f || IsQuota(f))
        return nullptr;
    if (f->level() + 2 > TreeDepth::kMaxLevels) {
        TMessageBox::ShowMessage(TreeDepth::tooDeepText() + QStringLiteral("，不能再添加子级。"));
        return nullptr;
    }
    const MCols c(TreeMitem);
    const qint64 code = TPublicVar::getMaxID(Adocon, QStringLiteral("项目清单表"), QStringLiteral("ITEM_CODE"));
    TTreeNode* n = TreeMitem.add(f);
    items::placeAsLastBill(TreeMitem, n, f);
    newBillCells(n, c, code, f->text(c.ITEM_CODE));
    if (!insertBillRow(Adocon, TreeMitem, c, n, project_code))
        return nullptr;
    f->expand();
    TreeMitem.setFocused(n);
    SaveMainitemNodeOrder(Adocon, TreeMitem, project_code, F定额UP);
    return n;
}

TTreeNode* TMainItem::AddtongjiNode(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code,
                                    bool F定额UP)
{
    TFocusEventBlock block(TreeMitem);
    TTreeUpdate update(TreeMitem);
    const MCols c(TreeMitem);
    TTreeNode* f = TreeMitem.focused();

    // A quota row right after the focused one, in the same bill.
    if (F定额UP && f && IsQuota(f))
        return AddDeNode(Adocon, TreeMitem, project_code, F定额UP);

    // A bill row at the level of the focused row, right after it.
    TTreeNode* parent = (f && f->parent() && IsBill(f->parent())) ? f->parent() : nullptr;
    const qint64 code = TPublicVar::getMaxID(Adocon, QStringLiteral("项目清单表"), QStringLiteral("ITEM_CODE"));
    TTreeNode* n = TreeMitem.add(parent);
    if (f) {
        if (TTreeNode* next = f->nextSibling(); next && next != n && f->parent() == parent)
            TreeMitem.moveBefore(n, next);
    }
    newBillCells(n, c, code, parent ? parent->text(c.ITEM_CODE) : QStringLiteral("-1"));
    if (!insertBillRow(Adocon, TreeMitem, c, n, project_code))
        return nullptr;
    TreeMitem.setFocused(n);
    SaveMainitemNodeOrder(Adocon, TreeMitem, project_code, F定额UP);
    return n;
}

// ---------------------------------------------------------------------------------------------
// Levels

void TMainItem::UpLeveNode(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code, bool F定额UP)
{
    TTreeUpdate update(TreeMitem);
    if (TreeMitem.selectionCount() == 0)
        return;
    const MCols c(TreeMitem);
    const std::vector<TTreeNode*> sel = TreeMitem.selection();
    TTreeNode* oldParent = sel.front()->parent();
    if (!oldParent || !IsBill(oldParent))
        return;
    TTreeNode* grand = oldParent->parent();
    const QString newParentId = grand ? grand->text(c.ITEM_CODE) : QStringLiteral("-1");

    // The selected bills under the old parent, last first: each goes right after the old
    // parent, so that together they keep the order they had under it.
    std::vector<TTreeNode*> moving;
    for (TTreeNode* n : sel)
        if (n->parent() == oldParent && IsBill(n))
            moving.push_back(n);
    TSqlBatch batch(Adocon);
    for (auto it = moving.rbegin(); it != moving.rend(); ++it) {
        TTreeNode* n = *it;
        n->setText(c.PARENT_ID, newParentId);
        batch.add(QStringLiteral("update 项目清单表  set PARENT_ID=? where project_code=? and  item_code=?"),
                  {items::key(newParentId), items::key(project_code), items::key(n->text(c.ITEM_CODE))});
        if (TTreeNode* next = oldParent->nextSibling())
            TreeMitem.moveBefore(n, next);
        else
            TreeMitem.moveAsLastSibling(n, oldParent);
    }
    batch.run();
    SaveMainitemNodeOrder(Adocon, TreeMitem, project_code, F定额UP);
}

void TMainItem::DownLeveNode(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code, bool F定额UP)
{
    TTreeUpdate update(TreeMitem);
    if (TreeMitem.selectionCount() == 0)
        return;
    const MCols c(TreeMitem);
    const std::vector<TTreeNode*> sel = TreeMitem.selection();
    TTreeNode* first = sel.front();
    if (!first->prevSibling())
        return;
    TTreeNode* oldParent = first->parent();

    // A bill going one level down takes its subtree along: none may end deeper than a tree may be.
    for (TTreeNode* n : sel) {
        if (n->parent() != oldParent || !IsBill(n))
            continue;
        int deepest = n->level();
        for (TTreeNode* d = n->getNext(); d && n->isAncestorOf(d); d = d->getNext())
            if (IsBill(d))
                deepest = std::max(deepest, d->level());
        if (deepest + 2 > TreeDepth::kMaxLevels) {
            TMessageBox::ShowMessage(TreeDepth::tooDeepText() + QStringLiteral("，不能降级。"));
            return;
        }
    }

    // Each selected bill under the old parent becomes the last child bill of the sibling just
    // before it, when that sibling is a bill; for a run of adjacent rows that is the row before
    // the first of them. A bill never goes under a quota row.
    TSqlBatch batch(Adocon);
    bool moved = false;
    for (TTreeNode* n : sel) {
        if (n->parent() != oldParent || !IsBill(n))
            continue;
        TTreeNode* target = n->prevSibling();
        if (!target || !IsBill(target))
            continue;
        const QString newParentId = target->text(c.ITEM_CODE);
        n->setText(c.PARENT_ID, newParentId);
        batch.add(QStringLiteral("update 项目清单表  set PARENT_ID=? where project_code=? and   item_code=?"),
                  {items::key(newParentId), items::key(project_code), items::key(n->text(c.ITEM_CODE))});
        items::placeAsLastBill(TreeMitem, n, target);
        target->expand();
        moved = true;
    }
    if (!moved)
        return;
    batch.run();
    SaveMainitemNodeOrder(Adocon, TreeMitem, project_code, F定额UP);
}

// ---------------------------------------------------------------------------------------------
// Deleting

namespace {

const char* const kBillSideTables[] = {"清单AM人材机",   "清单内插AM人材机", "清单增运内插人材机", "清单定额人材机",
                                       "清单定额多选一人材机", "清单定额表", "清单换算", "清单明细构成项",
                                       "清单设备表",     "项目清单表"};

}  // namespace

void TMainItem::deleteNode(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code)
{
    if (TreeMitem.selectionCount() == 0)
        return;
    if (TMessageBox::ShowYesNo(QStringLiteral("确定删除选中项目及子项吗")) != MsgResult::Yes)
        return;
    TTreeUpdate update(TreeMitem);
    const MCols c(TreeMitem);
    // Every row under a selected row goes with it.
    for (TTreeNode* n = TreeMitem.first(); n; n = n->getNext())
        if (!n->selected() && n->parent() && n->parent()->selected())
            n->setSelected(true);

    const QVariant code = items::key(project_code);
    TSqlBatch batch(Adocon);
    std::vector<TTreeNode*> tops;
    for (TTreeNode* n : TreeMitem.selection()) {
        const QVariant item = items::key(n->text(c.ITEM_CODE));
        if (n->text(c.类别) == ItemTrees::K清) {
            for (const char* t : kBillSideTables)
                batch.add(QStringLiteral("delete from %1 where project_code=? and item_code=?").arg(QString::fromUtf8(t)),
                          {code, item});
        } else {
            const QVariant id = items::key(n->text(c.ID));
            for (int i = 0; i < 7; ++i)
                batch.add(QStringLiteral("delete from %1 where project_code=? and item_code=? and ID=?")
                              .arg(QString::fromUtf8(kBillSideTables[i])),
                          {code, item, id});
        }
        if (!n->parent() || !n->parent()->selected())
            tops.push_back(n);
    }
    batch.run();
    // Removing the topmost rows takes their subtrees along; last first, as the tree shows them.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        TreeMitem.remove(*it);
}

void TMainItem::SetMainitemNull(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code)
{
    TTreeNode* n = TreeMitem.focused() ? TreeMitem.focused() : TreeMitem.first();
    if (!n)
        return;
    const MCols c(TreeMitem);
    TPublicVar::ExeCuteSQL(
        Adocon,
        QStringLiteral(
            "update 项目清单表 set 人工费=0,材料费=0,机械费=0,商混费=0,工料机合计=0,冬季施工=0,雨季施工=0,夜间施工=0,"
            "安全施工=0,临时设施=0,施工辅助=0,工地转移=0,沿海施工=0,其他工程费1=0,高原施工=0,风沙施工=0,行车干扰=0,"
            "其他工程费2=0,其他工程费合计=0,定额直接工程费=0,间接费=0,养老保险=0,失业保险=0,医疗保险=0,住房公积=0,"
            "工伤保险=0,规费=0,基本费用=0,食品运输=0,职工探亲=0,职工取暖=0,财务费用=0,企业管理费=0,利润=0,税金=0,"
            "合价=0 where project_code=? and  item_code=?"),
        {items::key(project_code), items::key(n->text(c.ITEM_CODE))});
}

// ---------------------------------------------------------------------------------------------
// Refreshing chosen rows

// The rows ReloadRows refreshes are found through a lookup of every bill and quota row, kept while
// no row of the tree was removed or moved (a walk over every row per edit grows with the
// project). A row added since is looked for where it can be: a quota row under its bill.
struct RowLookup {
    quint64 serial = 0, version = 0, removals = 0;
    int codeCol = -1, idCol = -1;
    QHash<QString, TTreeNode*> bills, quotas;  // the first bill row with a code; quotas by code|id
};

static RowLookup& rowLookup()
{
    // Never destroyed: a tree may go while the program ends. The lookup of a tree that goes
    // goes with it (on a large project it holds megabytes of keys).
    static RowLookup& lookup = *new RowLookup;
    static const bool registered = [] {
        TTreeList::whenGone([](quint64 serial) {
            if (lookup.serial == serial)
                lookup = RowLookup();
        });
        return true;
    }();
    Q_UNUSED(registered);
    return lookup;
}

static void buildRowLookup(const TTreeList& tree, const MCols& c)
{
    RowLookup& lookup = rowLookup();
    lookup = RowLookup();
    lookup.serial = tree.serial();
    lookup.version = tree.structureVersion();
    lookup.removals = tree.removalVersion();
    lookup.codeCol = c.ITEM_CODE;
    lookup.idCol = c.ID;
    // Sized once for the rows there are: grown row by row, the tables of a large project would be
    // made again a dozen times over.
    qsizetype quotas = 0;
    for (TTreeNode* n : tree.rows())
        quotas += n->cell(c.类别) == ItemTrees::K定;
    lookup.quotas.reserve(quotas);
    lookup.bills.reserve(tree.count() - quotas);
    // Each key is made from the cells in place, in one string: texts made of each cell first and
    // joined after took half as long again on a large project, while the opened window waited.
    for (TTreeNode* n : tree.rows()) {
        const QStringView code = n->cell(c.ITEM_CODE);
        if (n->cell(c.类别) == ItemTrees::K定) {
            const QStringView id = n->cell(c.ID);
            QString key;
            key.reserve(code.size() + 1 + id.size());
            key.append(code).append(QLatin1Char('|')).append(id);
            lookup.quotas.insert(key, n);
        } else {
            QString key = code.toString();
            if (!lookup.bills.contains(key))
                lookup.bills.insert(key, n);
        }
    }
}

static bool rowLookupValid(const TTreeList& tree, const MCols& c)
{
    const RowLookup& lookup = rowLookup();
    return lookup.serial == tree.serial() && lookup.removals == tree.removalVersion() && lookup.codeCol == c.ITEM_CODE &&
           lookup.idCol == c.ID;
}

qsizetype TMainItem::KeptRowLookupSize()
{
    const RowLookup& lookup = rowLookup();
    return lookup.bills.size() + lookup.quotas.size();
}

void TMainItem::PrepareReloadRows(TTreeList& TreeMitem)
{
    const MCols c(TreeMitem);
    if (c.ITEM_CODE >= 0 && !rowLookupValid(TreeMitem, c))
        buildRowLookup(TreeMitem, c);
}

// Finds the rows ReloadRows refreshes through the lookup, building it again where it no longer
// holds. A row whose key cells changed since sends the lookup back to a walk, and so does a row
// missing from it while rows were added since it was built.
namespace {
struct RowFinder {
    TTreeList& tree;
    const MCols& c;
    RowFinder(TTreeList& t, const MCols& cols) : tree(t), c(cols)
    {
        if (!rowLookupValid(tree, c))
            buildRowLookup(tree, c);
    }
    TTreeNode* bill(const QString& code)
    {
        RowLookup& lookup = rowLookup();
        TTreeNode* n = lookup.bills.value(code, nullptr);
        if ((n && n->text(c.ITEM_CODE) != code) || (!n && lookup.version != tree.structureVersion())) {
            buildRowLookup(tree, c);
            n = rowLookup().bills.value(code, nullptr);
        }
        return n;
    }
    TTreeNode* quota(const QString& code, const QString& id)
    {
        RowLookup& lookup = rowLookup();
        const QString k = code + QLatin1Char('|') + id;
        TTreeNode* n = lookup.quotas.value(k, nullptr);
        if (n && (n->text(c.ITEM_CODE) != code || n->text(c.ID) != id)) {
            buildRowLookup(tree, c);
            return rowLookup().quotas.value(k, nullptr);
        }
        if (n || lookup.version == tree.structureVersion())
            return n;
        if (TTreeNode* bill = lookup.bills.value(code, nullptr); bill && bill->text(c.ITEM_CODE) == code) {
            for (int i = 0; i < bill->childCount(); ++i) {
                TTreeNode* q = bill->child(i);
                if (q->text(c.类别) == ItemTrees::K定 && q->text(c.ITEM_CODE) == code && q->text(c.ID) == id) {
                    lookup.quotas.insert(k, q);
                    return q;
                }
            }
        }
        buildRowLookup(tree, c);
        return rowLookup().quotas.value(k, nullptr);
    }
};
}  // namespace

void TMainItem::ReloadRows(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code,
                           const QStringList& billCodes, const QList<QPair<QString, QString>>& quotaKeys)
{
    if (billCodes.isEmpty() && quotaKeys.isEmpty())
        return;
    TTreeUpdate update(TreeMitem);
    const MCols c(TreeMitem);
    RowFinder find(TreeMitem, c);
    QHash<QString, TTreeNode*> billMap;
    for (const QString& code : billCodes)
        if (TTreeNode* n = find.bill(code))
            billMap.insert(code, n);
    constexpr int kChunk = 400;
    for (qsizetype at = 0; at < billCodes.size(); at += kChunk) {
        const QStringList part = billCodes.mid(at, kChunk);
        QVariantList params{items::key(project_code)};
        QStringList marks;
        for (const QString& code : part) {
            params << items::key(code);
            marks << QStringLiteral("?");
        }
        QString sql = kBillCols;
        sql.replace(QStringLiteral("where project_code=?"),
                    QStringLiteral("where project_code=? and ITEM_CODE in (%1)").arg(marks.join(QLatin1Char(','))));
        db::DataSet ds;
        if (!TPublicVar::GetDataSet(Adocon, sql, &ds, params))
            return;
        for (int r = 0; r < ds.rowCount(); ++r)
            if (TTreeNode* n = billMap.value(txt(ds.row(r)[0]), nullptr)) {
                const QString parent = n->text(c.PARENT_ID), leve = n->text(c.LEVE), order = n->text(c.ORDER_ID);
                fillBill(n, c, ds, r);
                // The tree's own place of the row stays what the tree says.
                n->setText(c.PARENT_ID, parent);
                n->setText(c.LEVE, leve);
                n->setText(c.ORDER_ID, order);
            }
    }
    // One statement for all the quota rows, prepared once.
    QString sql = kQuotaRows;
    sql.replace(QStringLiteral("inner join 费率主表"), QStringLiteral("left join 费率主表"));
    sql.replace(QStringLiteral("where a.project_code=?"), QStringLiteral("where a.project_code=? and a.ITEM_CODE=? and a.ID=?"));
    std::unique_ptr<db::Statement> st;
    for (const auto& [item, id] : quotaKeys) {
        TTreeNode* n = find.quota(item, id);
        if (!n)
            continue;
        db::DataSet ds;
        try {
            if (!st)
                st = std::make_unique<db::Statement>(Adocon.prepare(sql));
            st->reset();
            st->bindAll({items::key(project_code), items::key(item), items::key(id)});
            ds = db::DataSet::fetch(*st);
        } catch (const db::Error& e) {
            TPublicVar::ShowFailed(QStringLiteral("刷新定额行"), e, sql);
            return;
        }
        if (ds.rowCount() > 0) {
            const QString order = n->text(c.ORDER_ID);
            fillQuota(n, c, ds, 0);
            n->setText(c.ORDER_ID, order);
        }
    }
}

namespace {

// A column as the data sets give it in text (db::toText), without the variant in between.
QString cellText(const db::Statement& st, int i)
{
    switch (st.type(i)) {
    case db::Statement::Type::Integer: return QString::number(st.int64(i));
    case db::Statement::Type::Real: return numfmt::FloatToText(st.real(i));
    case db::Statement::Type::Text: return st.text(i);
    case db::Statement::Type::Blob: return QString::fromUtf8(st.utf8(i));
    case db::Statement::Type::Null: break;
    }
    return {};
}

}  // namespace

namespace {

// Whether a column of the statement's row reads as the text a cell holds (as cellText makes
// it), without making the text: a whole project's rows are compared after a recalculation, and
// most of their cells stand as they were.
bool sameAsCell(const db::Statement& st, int i, QStringView cell)
{
    switch (st.type(i)) {
    case db::Statement::Type::Integer: {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, st.int64(i)).ptr;
        return cell == QLatin1StringView(digits, end - digits);
    }
    case db::Statement::Type::Real: return cell == QLatin1StringView(numfmt::FloatToAscii(st.real(i)));
    case db::Statement::Type::Text:
    case db::Statement::Type::Blob: return QAnyStringView::equal(cell, QUtf8StringView(st.utf8(i)));
    case db::Statement::Type::Null: break;
    }
    return cell.isEmpty();
}

// The number a key cell holds when it is written as the database writes an integer (digits, a
// leading minus, no leading zero): only then is the row the one the lookup by text finds.
bool integerCell(QStringView s, qint64* v)
{
    const bool negative = s.startsWith(u'-');
    const QStringView digits = negative ? s.mid(1) : s;
    if (digits.isEmpty() || digits.size() > 18 || (digits[0] == u'0' && (digits.size() > 1 || negative)))
        return false;
    qint64 r = 0;
    for (QChar ch : digits) {
        if (ch < u'0' || ch > u'9')
            return false;
        r = r * 10 + (ch.unicode() - u'0');
    }
    *v = negative ? -r : r;
    return true;
}

// The values Reloadmainitem rereads, set in the bill rows and quota rows the two statements read
// (either may be empty), each row set as it is read; a text is made only for a cell that changes.
// everyRow: the statements read every row of the project.
void reloadValues(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code, const QString& bills,
                  const QString& quotas, bool everyRow = false)
{
    TTreeUpdate update(TreeMitem);
    const MCols c(TreeMitem);
    RowFinder find(TreeMitem, c);
    // Every quota row of a project is found by the numbers of its key, taken from the tree once,
    // rather than through the texts of its key made for each row read (as the lookup by text,
    // the last row of a key is the one found). A row not found so is looked up by its texts.
    QHash<std::pair<qint64, qint64>, TTreeNode*> quotasByNumber;
    if (everyRow && !quotas.isEmpty()) {
        quotasByNumber.reserve(qsizetype(TreeMitem.count()));
        qint64 item = 0, id = 0;
        for (TTreeNode* n : TreeMitem.rows())
            if (n->cell(c.类别) == ItemTrees::K定 && integerCell(n->cell(c.ITEM_CODE), &item) &&
                integerCell(n->cell(c.ID), &id))
                quotasByNumber.insert({item, id}, n);
    }
    const QVariantList params{items::key(project_code)};
    const int billColumns[] = {c.合价, c.综合单价, c.单价分析, c.工程量, c.量计算式, c.名称, c.取费类别};
    const int quotaColumns[] = {c.合价, c.综合单价, c.工程量, c.量计算式, c.名称, c.取费类别};
    int columns[7];
    QString values[7];
    // The row's cells of the statement's columns from 'first' on (bills: the last column has none
    // and is emptied), the changed ones set at once.
    auto setRow = [&](TTreeNode* n, const db::Statement& st, int first, std::span<const int> cols, int read) {
        int changed = 0;
        for (size_t k = 0; k < cols.size(); ++k) {
            const int i = first + int(k);
            const bool fromRow = int(k) < read;
            if (fromRow ? sameAsCell(st, i, n->cell(cols[k])) : n->cell(cols[k]).isEmpty())
                continue;
            columns[changed] = cols[k];
            values[changed] = fromRow ? cellText(st, i) : QString();
            ++changed;
        }
        if (changed > 0)
            n->setTexts(std::span<const int>(columns, size_t(changed)), std::span<const QString>(values, size_t(changed)));
    };
    QString sql;
    try {
        if (!bills.isEmpty()) {
            sql = bills;
            db::Statement st = Adocon.prepare(sql);
            st.bindAll(params);
            while (st.step())
                if (TTreeNode* n = find.bill(cellText(st, 0)))
                    setRow(n, st, 1, billColumns, 6);
        }
        if (!quotas.isEmpty()) {
            sql = quotas;
            db::Statement st = Adocon.prepare(sql);
            st.bindAll(params);
            while (st.step()) {
                TTreeNode* n = nullptr;
                if (!quotasByNumber.isEmpty() && st.type(0) == db::Statement::Type::Integer &&
                    st.type(1) == db::Statement::Type::Integer)
                    n = quotasByNumber.value({st.int64(0), st.int64(1)}, nullptr);
                if (!n)
                    n = find.quota(cellText(st, 0), cellText(st, 1));
                if (n)
                    setRow(n, st, 2, quotaColumns, 6);
            }
        }
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("刷新清单行"), e, sql);
    }
}

// The columns and the rows Reloadmainitem reads (a quota row without its fee class is left as
// it is); %1 is how 项目清单表 (and 清单定额表 "a") are named, %2 the condition. The rows are
// found through the condition: the project code, which every row shares, is kept off the index.
const char* const kBillValues =
    "select ITEM_CODE,合价,综合单价,单价分析,工程量,量计算式,名称 from 项目清单表%1 where +project_code=? and (%2)";
const char* const kQuotaValues =
    "select a.ITEM_CODE,a.ID,a.建安费,a.建安单价,a.工程量,a.量计算式,a.定额名称,c.取费类别 from 清单定额表 a%1 inner join "
    "项目清单表 b on (a.project_code=b.project_code and a.item_code=b.item_code) inner join 费率主表 c on "
    "(a.project_code=c.project_code and a.取费编号=c.费率编号) where +a.project_code=? and (%2)";
// The same values of the quota rows named by the condition: each is found in the tree under its
// bill, so the bill's row need not be looked up in the table.
const char* const kQuotaValuesOfRows =
    "select a.ITEM_CODE,a.ID,a.建安费,a.建安单价,a.工程量,a.量计算式,a.定额名称,c.取费类别 from 清单定额表 a inner join "
    "费率主表 c on (a.project_code=c.project_code and a.取费编号=c.费率编号) where +a.project_code=? and (%1)";

}  // namespace

void TMainItem::ReloadValuesWhere(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code,
                                  const QString& billCondition, const QString& quotaCondition)
{
    reloadValues(Adocon, TreeMitem, project_code,
                 billCondition.isEmpty() ? QString() : QString::fromUtf8(kBillValues).arg(QString(), billCondition),
                 quotaCondition.isEmpty() ? QString() : QString::fromUtf8(kQuotaValuesOfRows).arg(quotaCondition));
}

void TMainItem::ReloadAllValues(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code,
                                bool withQuotas)
{
    // Every row: the tables are read in their own order, not through their keys' indexes, which
    // would fetch each row apart.
    const QString notIndexed = QStringLiteral(" not indexed"), all = QStringLiteral("1");
    reloadValues(Adocon, TreeMitem, project_code, QString::fromUtf8(kBillValues).arg(notIndexed, all),
                 withQuotas ? QString::fromUtf8(kQuotaValues).arg(notIndexed, all) : QString(), true);
}
