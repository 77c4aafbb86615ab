#include "bill_edit.h"

#include "db/data_file.h"
#include "item_trees.h"
#include "items_sql.h"
#include "main_item.h"

#include "calc_express.h"
#include "calc_zj.h"
#include "message_box.h"
#include "money.h"
#include "numfmt.h"
#include "public_var.h"

#include <QSet>

#include <algorithm>

using items::key;
using items::txt;

// ---------------------------------------------------------------------------------------------
// Changed rows

namespace {

const char* const kBillTable = "项目清单表";
const char* const kQuotaTable = "清单定额表";

// The connections whose log runs: a command inside another command's log leaves it to that one.
QSet<quint64>& logging()
{
    static QSet<quint64> s;
    return s;
}

// The rows' numbers as the text of an "in" list: numbers only, never a value from the file.
QString rowList(const std::vector<qint64>& rows, size_t from, size_t to)
{
    QString out;
    out.reserve(qsizetype(to - from) * 8);
    for (size_t i = from; i < to; ++i) {
        if (i > from)
            out += QLatin1Char(',');
        out += QString::number(rows[i]);
    }
    return out;
}

// Reads the columns of the rows with these numbers, some hundreds at a time.
void readRows(db::Connection& c, const QString& select, const std::vector<qint64>& rows,
              const std::function<void(db::Statement&)>& each)
{
    constexpr size_t kChunk = 500;
    for (size_t from = 0; from < rows.size(); from += kChunk) {
        db::Statement st = c.prepare(select.arg(rowList(rows, from, std::min(rows.size(), from + kChunk))));
        while (st.step())
            each(st);
    }
}

}  // namespace

TChangedRows::TChangedRows(db::Connection& conn) : m_conn(conn)
{
    if (!m_conn.isOpen() || logging().contains(m_conn.serial()))
        return;
    logging().insert(m_conn.serial());
    db::ChangeLog& log = m_conn.changeLog();
    log.holdRows(kBillTable);
    log.holdRows(kQuotaTable);
    m_on = true;
    restart();
}

TChangedRows::~TChangedRows()
{
    if (!m_on)
        return;
    db::ChangeLog& log = m_conn.changeLog();
    log.releaseRows(kBillTable);
    log.releaseRows(kQuotaTable);
    logging().remove(m_conn.serial());
}

void TChangedRows::restart()
{
    db::ChangeLog& log = m_conn.changeLog();
    m_epoch = log.epoch();
    m_bills = log.counts(kBillTable);
    m_quotas = log.counts(kQuotaTable);
}

std::vector<qint64> TChangedRows::updated(const char* table, quint64 since) const
{
    std::vector<qint64> rows;
    if (!m_conn.changeLog().updatedRows(table, since, &rows))
        return {};
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

bool TChangedRows::rowsAddedOrRemoved() const
{
    if (!m_on)
        return false;
    db::ChangeLog& log = m_conn.changeLog();
    return log.epoch() != m_epoch || log.counts(kBillTable).structural != m_bills.structural ||
           log.counts(kQuotaTable).structural != m_quotas.structural ||
           !log.updatedRows(kBillTable, m_bills.updates, nullptr) ||
           !log.updatedRows(kQuotaTable, m_quotas.updates, nullptr);
}

qint64 TChangedRows::logged() const
{
    if (!m_on)
        return 0;
    return qint64(updated(kBillTable, m_bills.updates).size() + updated(kQuotaTable, m_quotas.updates).size());
}

QStringList TChangedRows::bills() const
{
    QStringList out;
    if (!m_on)
        return out;
    readRows(m_conn, QStringLiteral("select ITEM_CODE from 项目清单表 where rowid in (%1)"),
             updated(kBillTable, m_bills.updates), [&](db::Statement& st) { out << txt(st.value(0)); });
    return out;
}

QList<QPair<QString, QString>> TChangedRows::quotas() const
{
    QList<QPair<QString, QString>> out;
    if (!m_on)
        return out;
    readRows(m_conn, QStringLiteral("select ITEM_CODE,ID from 清单定额表 where rowid in (%1)"),
             updated(kQuotaTable, m_quotas.updates),
             [&](db::Statement& st) { out.append({txt(st.value(0)), txt(st.value(1))}); });
    return out;
}

void TChangedRows::refresh(TTreeList& tree, const QString& project_code)
{
    if (!m_on)
        return;
    TMainItem::ReloadRows(m_conn, tree, project_code, bills(), quotas());
    restart();
}

void TChangedRows::refreshValues(TTreeList& tree, const QString& project_code, bool withQuotas)
{
    if (!m_on)
        return;
    const std::vector<qint64> bills = updated(kBillTable, m_bills.updates);
    const std::vector<qint64> quotas = withQuotas ? updated(kQuotaTable, m_quotas.updates) : std::vector<qint64>();
    TMainItem::ReloadValuesWhere(
        m_conn, tree, project_code,
        bills.empty() ? QString() : QStringLiteral("rowid in (%1)").arg(rowList(bills, 0, bills.size())),
        quotas.empty() ? QString() : QStringLiteral("a.rowid in (%1)").arg(rowList(quotas, 0, quotas.size())));
    restart();
}

// ---------------------------------------------------------------------------------------------
// Formula rule

namespace {

// Whether the text is one bracketed expression: "(Q+2)" yes, "(Q)+(2)" no.
bool wrapped(const QString& f)
{
    if (f.size() < 2 || f.front() != QLatin1Char('(') || f.back() != QLatin1Char(')'))
        return false;
    int depth = 0;
    for (qsizetype i = 0; i < f.size(); ++i) {
        if (f[i] == QLatin1Char('('))
            ++depth;
        else if (f[i] == QLatin1Char(')') && --depth == 0 && i != f.size() - 1)
            return false;
    }
    return depth == 0;
}

}  // namespace

QString TBillEdit::UnitFormula(const QString& formula, double xs)
{
    QString f = formula.trimmed();
    if (xs == 1 || xs == 0 || f.isEmpty() || f == QLatin1String("0"))
        return f;
    const QString div = QLatin1Char('/') + numfmt::FloatToText(1 / xs);
    for (qsizetype i = f.indexOf(div); i >= 0; i = f.indexOf(div, i)) {
        const qsizetype end = i + div.size();
        const bool more = end < f.size() && (f[end].isDigit() || f[end] == QLatin1Char('.'));
        if (more)
            i = end;
        else
            f.remove(i, div.size());
    }
    if (!f.contains(QLatin1Char('+')) && !f.contains(QLatin1Char('-')))
        return f + div;
    return (wrapped(f) ? f : QLatin1Char('(') + f + QLatin1Char(')')) + div;
}

bool TBillEdit::CanEdit(const TTreeNode* row, const QString& column)
{
    // The view asks this of every row it lays out (also to learn whether a row can have
    // children), so the row's kind is looked up only for the columns that depend on it.
    if (!row || column == QStringLiteral("类别") || column == QStringLiteral("合价"))
        return false;
    if (column == QStringLiteral("综合单价") || column == QStringLiteral("代号") || column == QStringLiteral("计算公式") ||
        column == QStringLiteral("工程量2") || column == QStringLiteral("限价单价") || column == QStringLiteral("暂定类别") ||
        column == QStringLiteral("备注"))
        return !TMainItem::IsQuota(row);
    if (column == QStringLiteral("取费类别"))
        return !TMainItem::IsBill(row);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Edit finished

namespace {

struct GateClear {
    bool& gate;
    ~GateClear() { gate = false; }
};

void reloadRow(db::Connection& c, TTreeList& tree, TTreeNode* row, const QString& pc)
{
    const QString item = row->text(QStringLiteral("ITEM_CODE"));
    if (TMainItem::IsQuota(row))
        TMainItem::ReloadRows(c, tree, pc, {}, {{item, row->text(QStringLiteral("ID"))}});
    else
        TMainItem::ReloadRows(c, tree, pc, {item}, {});
}

QString amountText(double price, double qty, int places)
{
    return numfmt::FloatToText(TPublicVar::RoundFloat(price * qty, places));
}

// Whether the amount a typed number of the row gives (value x the row's other factor, at the
// places of the row's amounts) can be held; the refusal is shown otherwise.
bool typedAmountFits(const TTreeNode* row, const QString& column, double value, bool quota, const TBillEditArgs& a)
{
    const bool price = column == QStringLiteral("综合单价") || column == QStringLiteral("限价单价");
    const double other = TPublicVar::StrToFloat(row->text(price ? QStringLiteral("工程量") : QStringLiteral("综合单价")));
    const QString caption = column == QStringLiteral("量计算式") ? QStringLiteral("工程量") : column;
    return TMoney::CheckTypedAmount(caption, value, other, quota ? a.LEN_DE_各项费用 : a.LEN_QD_金额);
}

}  // namespace

bool TBillEdit::TreeMitemEdited(TTreeList& tree, TTreeNode* row, const QString& column, bool& hasChange,
                                const TBillEditArgs& a)
{
    if (!hasChange || !row || !a.conn)
        return false;
    GateClear clear{hasChange};
    db::Connection& c = *a.conn;
    const bool quota = TMainItem::IsQuota(row);
    const QString item = row->text(QStringLiteral("ITEM_CODE"));
    const QString id = quota ? row->text(QStringLiteral("ID")) : QString();
    TChangedRows changed(c);

    auto num = [&](const char* col) { return TPublicVar::StrToFloat(row->text(QString::fromUtf8(col))); };
    const bool qtyCol = column == QStringLiteral("工程量");
    static const QStringList numberCols{QStringLiteral("工程量"), QStringLiteral("综合单价"), QStringLiteral("工程量2"),
                                        QStringLiteral("限价单价")};
    if (numberCols.contains(column) && !typedAmountFits(row, column, TMoney::TypedNumber(row->text(column)), quota, a)) {
        reloadRow(c, tree, row, a.project_code);
        return false;
    }
    if (qtyCol || column == QStringLiteral("综合单价")) {
        // Typed numbers are parsed: text that is no number counts as 0.
        row->setText(column, numfmt::FloatToText(num(column.toUtf8().constData())));
        row->setText(QStringLiteral("量计算式"), row->text(QStringLiteral("工程量")));
        if (qtyCol) {
            TMainItem::SaveMainitemNode(c, tree, row);
            TMainItem::ReDeAmount(c, item, a.LEN_DE_工程量);
        }
        row->setText(QStringLiteral("合价"), amountText(num("综合单价"), num("工程量"), a.LEN_QD_金额));
    } else if (column == QStringLiteral("量计算式")) {
        QString f = row->text(QStringLiteral("量计算式")).trimmed();
        double value = 0;
        QString why;
        bool ok = true;
        if (quota) {
            TTreeNode* bill = row->parent();
            const QString billUnit = bill ? bill->text(QStringLiteral("单位")) : QString();
            const double billQty = bill ? TPublicVar::StrToFloat(bill->text(QStringLiteral("工程量"))) : 0;
            if (!f.isEmpty() && f != QLatin1String("0"))
                f = UnitFormula(f, TPublicVar::GetUnitXs(billUnit, row->text(QStringLiteral("单位"))));
            ok = TMainItem::EvalQuantityFormula(f.isEmpty() ? QStringLiteral("0") : f, billQty, a.LEN_DE_工程量, &value, &why);
        } else {
            try {
                value = TPublicVar::RoundFloat(TCalcExpress::Eval(f.isEmpty() ? QStringLiteral("0") : f), a.LEN_QD_数量);
            } catch (const ECalcError& e) {
                ok = false;
                why = db::plainText(e);
            }
        }
        if (!ok) {
            TMessageBox::ShowMessage(QStringLiteral("工程量计算式无法计算：") + f + QLatin1Char('\n') + why);
            reloadRow(c, tree, row, a.project_code);
            return false;
        }
        if (!typedAmountFits(row, column, value, quota, a)) {
            reloadRow(c, tree, row, a.project_code);
            return false;
        }
        row->setText(QStringLiteral("量计算式"), f);
        row->setText(QStringLiteral("工程量"), numfmt::FloatToText(value));
        row->setText(QStringLiteral("合价"), amountText(num("综合单价"), value, a.LEN_QD_金额));
    } else if (column == QStringLiteral("编号") && quota && a.applyQuota) {
        // The application writes the row (its unit, name, price): the row is read again so that
        // the save below does not put the old cells back.
        if (a.applyQuota(row))
            reloadRow(c, tree, row, a.project_code);
    } else if (column == QStringLiteral("工程量2") || column == QStringLiteral("限价单价")) {
        row->setText(column, numfmt::FloatToText(num(column.toUtf8().constData())));
    }

    TMainItem::SaveMainitemNode(c, tree, row);
    if (column == QStringLiteral("量计算式") && !quota)
        TMainItem::ReDeAmount(c, item, a.LEN_DE_工程量);

    const bool amounts = qtyCol || column == QStringLiteral("综合单价") || column == QStringLiteral("量计算式");
    if (a.RealtimeCalc && amounts) {
        tree.postEditor();
        RecalcBill(tree, item, id, a);
    }
    changed.refresh(tree, a.project_code);
    return true;
}

namespace {

bool hasCombinedLine(db::Connection& c, const QString& project_code, const QString& item_code)
{
    return c.scalar(QStringLiteral("select count(*) from 清单定额人材机 a inner join 人材机代码 b on (a.project_code=b.project_code "
                                   "and a.de_no=b.de_no and a.xiao_code=b.xiao_code and a.xiao_type=b.xiao_type) where "
                                   "a.project_code=? and a.item_code=? and b.xiao_type='QT' and b.GUISHU='其他' and "
                                   "b.JISHU='[人工]+[材料]+[机械]'"),
                    {key(project_code), key(item_code)})
               .toLongLong() > 0;
}

}  // namespace

void TBillEdit::RecalcBill(TTreeList& tree, const QString& item_code, const QString& id, const TBillEditArgs& a)
{
    recalcAndRollUp(tree, a, [&] {
        db::Connection& c = *a.conn;
        if (id.isEmpty()) {
            RecalcBills({item_code}, a);
        } else {
            // One quota of the bill: the split (when the bill has a combined line), its lines and
            // fees.
            if (hasCombinedLine(c, a.project_code, item_code))
                TcalcZJ::FenjieQtf(c, a.project_code);
            TcalcZJ::CalcitemRCJLines(c, a.project_code, item_code, id);
            TcalcZJ::CalcitemFXB_JXgongshi(c, a.LEN_DE_各项费用, a.LEN_DE_建安单价, a.利润率, a.税金率, a.project_code,
                                           item_code, id);
            TcalcZJ::calcDeToQd(c, a.LEN_QD_综合单价, a.LEN_QD_金额, a.project_code, item_code, a.清单合价计算方式);
        }
    });
}

void TBillEdit::RecalcAfterDelete(TTreeList& tree, const QStringList& bills, const TBillEditArgs& a)
{
    recalcAndRollUp(tree, a, [&] {
        if (a.conn)
            ClearEmptiedBills(*a.conn, a.project_code, bills);
        RecalcBills(bills, a);
    });
}

void TBillEdit::ClearEmptiedBills(db::Connection& c, const QString& project_code, const QStringList& bills)
{
    // A bill's unit price came from the rows below it; with the last of them gone no price is
    // left (a bill with nothing below it is priced only by a unit price typed into it).
    TSqlBatch batch(c);
    for (const QString& b : bills)
        batch.add(QStringLiteral("update 项目清单表 set 综合单价=0 where project_code=?1 and item_code=?2 and "
                                 "not exists (select 1 from 清单定额表 d where d.project_code=?1 and d.item_code=?2) and "
                                 "not exists (select 1 from 清单明细构成项 d where d.project_code=?1 and d.item_code=?2) and "
                                 "not exists (select 1 from 清单设备表 d where d.project_code=?1 and d.item_code=?2)"),
                  {items::key(project_code), items::key(b)});
    batch.run();
}

void TBillEdit::recalcAndRollUp(TTreeList& tree, const TBillEditArgs& a, const std::function<void()>& recalc)
{
    db::Connection& c = *a.conn;
    TChangedRows changed(c);
    TMainItem::RecalcInOneTransaction(c, [&] {
        recalc();
        TMainItem::LeveCalcMainitem(c, a.project_code, a.LEN_QD_综合单价, a.LEN_QD_金额, a.总造价_LEN);
    });
    changed.refresh(tree, a.project_code);
}

void TBillEdit::RecalcBills(const QStringList& item_codes, const TBillEditArgs& a)
{
    if (!a.conn || item_codes.isEmpty())
        return;
    db::Connection& c = *a.conn;
    // Past a few hundred bills the project-wide passes are cheaper than one pass per quota, and
    // give the same values (nothing else has moved since the last recalculation).
    if (item_codes.size() > 200) {
        TcalcZJ::CalcitemRCJ(c, a.project_code, a.LEN_DE_各项费用, {}, {});
        TcalcZJ::CalcitemFXB_JXgongshi(c, a.LEN_DE_各项费用, a.LEN_DE_建安单价, a.利润率, a.税金率, a.project_code, {}, {});
        TcalcZJ::calcDeToQd(c, a.LEN_QD_综合单价, a.LEN_QD_金额, a.project_code, {}, a.清单合价计算方式);
        return;
    }
    // The lines and fees of the bills' own quotas: nothing else moves. Combined other-cost lines
    // are split once for all of them, and only when one bill has one (the split reads every line
    // of the project).
    for (const QString& item : item_codes)
        if (hasCombinedLine(c, a.project_code, item)) {
            TcalcZJ::FenjieQtf(c, a.project_code);
            break;
        }
    db::Statement ids = c.prepare(QStringLiteral("select ID from 清单定额表 where project_code=? and item_code=? order by ORDER_ID"));
    // The fee table is read once for all the quotas: the passes below write none of it.
    const TFeeTableHold feeTable(c);
    for (const QString& item : item_codes) {
        QStringList quotaIds;
        ids.reset();
        ids.bindAll({key(a.project_code), key(item)});
        while (ids.step())
            quotaIds << ids.text(0);
        for (const QString& q : quotaIds) {
            TcalcZJ::CalcitemRCJLines(c, a.project_code, item, q);
            TcalcZJ::CalcitemFXB_JXgongshi(c, a.LEN_DE_各项费用, a.LEN_DE_建安单价, a.利润率, a.税金率, a.project_code,
                                           item, q);
        }
        TcalcZJ::calcDeToQd(c, a.LEN_QD_综合单价, a.LEN_QD_金额, a.project_code, item, a.清单合价计算方式);
    }
}

void TBillEdit::SetQuotaFeeClass(TTreeList& tree, TTreeNode* row, const QString& qf_no, const QString& qf_name,
                                 const TBillEditArgs& a)
{
    if (!row || !TMainItem::IsQuota(row) || !a.conn)
        return;
    db::Connection& c = *a.conn;
    const QString item = row->text(QStringLiteral("ITEM_CODE"));
    const QString id = row->text(QStringLiteral("ID"));
    row->setText(QStringLiteral("取费类别"), qf_name);
    tree.postEditor();
    TChangedRows changed(c);
    TPublicVar::ExeCuteSQL(c, QStringLiteral("update 清单定额表 set 取费编号=? where project_code=? and item_code=? and ID=?"),
                           {key(qf_no), key(a.project_code), key(item), key(id)});
    TcalcZJ::CalcitemFXB_JXgongshi(c, a.LEN_DE_各项费用, a.LEN_DE_建安单价, a.利润率, a.税金率, a.project_code, item, id);
    TcalcZJ::calcDeToQd(c, a.LEN_QD_综合单价, a.LEN_QD_金额, a.project_code, item, a.清单合价计算方式);
    TMainItem::LeveCalcMainitem(c, a.project_code, a.LEN_QD_综合单价, a.LEN_QD_金额, a.总造价_LEN);
    changed.refresh(tree, a.project_code);
}
