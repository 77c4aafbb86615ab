// Quota rows of a bill: the quota grid, empty quota rows in the tree and in the grid, deleting
// quota rows with their side rows, fee classes, and the quantity formulas that tie a quota's
// quantity to its bill's quantity.

#include "item_trees.h"
#include "db/data_file.h"
#include "items_sql.h"
#include "main_item.h"

#include "calc_zj.h"

#include "calc_express.h"
#include "message_box.h"
#include "numfmt.h"
#include "public_var.h"

#include <QHash>
#include <bit>
#include <utility>
#include <cmath>

using items::pad;
using items::txt;

namespace {

const char* const kQuotaSideTables[] = {"清单AM人材机", "清单内插AM人材机", "清单增运内插人材机", "清单定额人材机",
                                        "清单定额多选一人材机", "清单定额表", "清单换算"};

const QString kQuotaGridSelect = QStringLiteral(
    " Select a.ITEM_CODE,a.ID,a.ORDER_ID,a.填清单量,a.定额编号,a.定额名称,a.定额单位,a.工程量,a.取费编号  ,a.调整状态,"
    "a.综合单价,a.建安单价,a.建安费,a.人工费,a.材料费,a.机械费,a.工料机合计  ,a.其他工程费合计 ,a.规费 ,a.企业管理费  ,"
    "a.利润,a.税金 ,a.锁定定额名称,a.工程项目,a.工作内容,a.量计算式");

}  // namespace

// ---------------------------------------------------------------------------------------------
// The quota grid

void TMainItem::AddItem_de(db::Connection& Adocon, const QString& item_code, TTreeList& TreeQDDE)
{
    items::fillGrid(Adocon, TreeQDDE,
                    kQuotaGridSelect +
                        QStringLiteral(",a.量计算式  ,b.取费类别  from 清单定额表 a inner join 费率主表 b on "
                                       "(a.取费编号=b.费率编号 and a.project_code=b.project_code)  where item_code=? "
                                       "order by order_id "),
                    {items::key(item_code)});
    if (TTreeNode* f = TreeQDDE.first(); f && !TreeQDDE.focused())
        TreeQDDE.setFocused(f);
}

void TMainItem::ReloadItem_de(db::Connection& Adocon, TTreeList& TreeQDDE, TTreeNode* Node)
{
    if (!Node)
        return;
    TreeQDDE.postEditor();
    db::DataSet ds;
    if (!TPublicVar::GetDataSet(
            Adocon,
            kQuotaGridSelect + QStringLiteral("  ,b.取费类别  from 清单定额表 a inner join 费率主表 b on "
                                              "(a.取费编号=b.费率编号 and a.project_code=b.project_code)  "
                                              "where a.item_code=? and a.ID=?"),
            &ds, {items::key(Node->text(QStringLiteral("ITEM_CODE"))), items::key(Node->text(QStringLiteral("ID")))}))
        return;
    if (ds.isEmpty())
        return;
    items::fillRow(Node, ds, 0, items::columnPairs(ds, TreeQDDE, {QStringLiteral("ITEM_CODE"), QStringLiteral("ID")}));
}

void TMainItem::SaveItem_de(db::Connection& Adocon, TTreeList& TreeQDDE, TTreeNode* Node)
{
    if (!Node)
        return;
    auto t = [&](const char* c) { return Node->text(QString::fromUtf8(c)); };
    bool ok1 = true, ok2 = true;
    const QVariant qty = items::number(t("工程量"), &ok1);
    const QVariant fee = items::number(t("取费编号"), &ok2);
    if (!ok1 || !ok2) {
        TMessageBox::ShowMessage(QStringLiteral("数字格式不正确，未保存：\n工程量: %1\n取费编号: %2")
                                     .arg(t("工程量"), t("取费编号")));
        return;
    }
    TPublicVar::ExeCuteSQL(Adocon,
                           QStringLiteral("update 清单定额表 set ORDER_ID=?,填清单量=?,定额编号=?,定额名称=?,定额单位=?,"
                                          "工程量=?,取费编号=?,调整状态=?,锁定定额名称=?,工程项目=?,量计算式=? "
                                          "where item_code=? and ID=?"),
                           {t("ORDER_ID"), t("填清单量"), t("定额编号"), t("定额名称"), t("定额单位"), qty,
                            items::key(fee.toString()), t("调整状态"), t("锁定定额名称"), t("工程项目"), t("量计算式"),
                            items::key(t("ITEM_CODE")), items::key(t("ID"))});
}

void TMainItem::SaveqddeorderID(db::Connection& Adocon, TTreeList& TreeQDDE, const QString& project_code)
{
    const int cOrder = TreeQDDE.col(QStringLiteral("ORDER_ID"));
    const int cItem = TreeQDDE.col(QStringLiteral("ITEM_CODE"));
    const int cId = TreeQDDE.col(QStringLiteral("ID"));
    TSqlBatch batch(Adocon);
    for (TTreeNode* n : TreeQDDE.rows()) {
        const QString order = pad(n->absoluteIndex(), 4);
        if (n->text(cOrder) == order)
            continue;
        n->setText(cOrder, order);
        batch.add(QStringLiteral("update 清单定额表 set ORDER_ID=? where project_code=? and  item_code=? and id=?"),
                  {order, items::key(project_code), items::key(n->text(cItem)), items::key(n->text(cId))});
    }
    batch.run();
}

// ---------------------------------------------------------------------------------------------
// Empty quota rows

TTreeNode* TMainItem::AddDeNode(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code, bool F定额UP)
{
    if (!F定额UP)
        return nullptr;
    TFocusEventBlock block(TreeMitem);
    TTreeNode* n = nullptr;
    {
        // The row is made and the numbers after it written in one update, and focused only once
        // that has ended: a view lays its rows out again after an insert anyway, and the changed
        // numbers of the later bills reach it while that layout is still pending, instead of
        // being looked up row by row in a layout the focus would have forced in between.
        TTreeUpdate update(TreeMitem);
        TTreeNode* f = TreeMitem.focused();
        if (!f || (!IsQuota(f) && !IsBill(f)))
            return nullptr;
        TTreeNode* bill = IsQuota(f) ? f->parent() : f;
        const bool kept = OrderKept(TreeMitem);
        const QString itemCode = f->text(QStringLiteral("ITEM_CODE"));
        const qint64 id = TPublicVar::getMaxID(Adocon, QStringLiteral("清单定额表"), QStringLiteral("ID"),
                                               QStringLiteral(" where item_code=?"), {items::key(itemCode)});
        // After the focused quota, or last under the focused bill.
        TTreeNode* next = IsQuota(f) ? f->nextSibling() : nullptr;
        n = next ? TreeMitem.insertBefore(next) : TreeMitem.add(bill);
        n->setText(QStringLiteral("ITEM_CODE"), itemCode);
        n->setText(QStringLiteral("ID"), QString::number(id));
        n->setText(QStringLiteral("ORDER_ID"), pad(n->index(), 4));
        n->setText(QStringLiteral("取费类别"), QStringLiteral("费率为0"));
        n->setText(QStringLiteral("类别"), ItemTrees::K定);
        n->setText(QStringLiteral("工程量"), QStringLiteral("1"));
        n->setText(QStringLiteral("量计算式"), QStringLiteral("1"));
        if (bill)
            bill->expand();
        if (!items::insertNewRow(Adocon, TreeMitem, n,
                                 QStringLiteral("insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,取费编号,工程量,量计算式)  "
                                                "values(?,?,?,?,16,1,'1')"),
                                 {items::key(project_code), items::key(itemCode), id, n->text(QStringLiteral("ORDER_ID"))}))
            return nullptr;
        SaveOrderAfterQuotaAdded(Adocon, TreeMitem, project_code, F定额UP, n, kept);
    }
    TreeMitem.setFocused(n);
    return n;
}

TTreeNode* TMainItem::AddDeNodeDown(db::Connection& Adocon, TTreeList& TreeMitem, TTreeList& TreeQDDE, bool F定额UP,
                                    const QString& project_code, bool Isfocus)
{
    if (F定额UP)
        return nullptr;
    TTreeNode* f = TreeMitem.focused();
    if (!f || !IsBill(f))
        return nullptr;
    if (TTreeNode* fc = f->firstChild(); fc && IsBill(fc))
        return nullptr;  // a bill with child bills is priced by them, not by quotas
    const QString itemCode = f->text(QStringLiteral("ITEM_CODE"));
    const qint64 id =
        TPublicVar::getMaxID(Adocon, QStringLiteral("清单定额表"), QStringLiteral("ID"),
                             QStringLiteral(" where project_code=? and item_code=?"),
                             {items::key(project_code), items::key(itemCode)});
    TTreeNode* n = TreeQDDE.add();
    n->setText(QStringLiteral("PROJECT_CODE"), project_code);
    n->setText(QStringLiteral("ITEM_CODE"), itemCode);
    n->setText(QStringLiteral("ID"), QString::number(id));
    n->setText(QStringLiteral("ORDER_ID"), pad(n->absoluteIndex() + 1, 4));
    n->setText(QStringLiteral("取费编号"), QStringLiteral("16"));
    n->setText(QStringLiteral("取费类别"), QStringLiteral("费率为0"));
    n->setText(QStringLiteral("工程量"), QStringLiteral("1"));
    n->setText(QStringLiteral("量计算式"), QStringLiteral("1"));
    if (!items::insertNewRow(Adocon, TreeQDDE, n,
                             QStringLiteral("Insert Into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,取费编号,取费名称,工程量,量计算式) "
                                            "values(?,?,?,?,16,'费率为0',1,'1') "),
                             {items::key(project_code), items::key(itemCode), id, n->text(QStringLiteral("ORDER_ID"))}))
        return nullptr;
    if (Isfocus)
        TreeQDDE.setFocused(n);
    return n;
}

void TMainItem::deleteqddeNode(db::Connection& Adocon, TTreeList& TreeQDDE, const QString& project_code)
{
    if (TreeQDDE.selectionCount() == 0)
        return;
    if (TMessageBox::ShowYesNo(QStringLiteral("确定删除选中定额吗")) != MsgResult::Yes)
        return;
    TTreeUpdate update(TreeQDDE);
    const std::vector<TTreeNode*> sel = TreeQDDE.selection();
    TSqlBatch batch(Adocon);
    for (auto it = sel.rbegin(); it != sel.rend(); ++it) {
        const QVariantList key{items::key(project_code), items::key((*it)->text(QStringLiteral("ITEM_CODE"))),
                               items::key((*it)->text(QStringLiteral("ID")))};
        for (const char* t : kQuotaSideTables)
            batch.add(QStringLiteral("delete from %1 where project_code=? and  item_code=? and ID=?")
                          .arg(QString::fromUtf8(t)),
                      key);
    }
    batch.run();
    for (auto it = sel.rbegin(); it != sel.rend(); ++it)
        TreeQDDE.remove(*it);
}

bool TMainItem::SelQufei(db::Connection& Adocon, TTreeList& TreeMitem, const FeeClassPicker& pick)
{
    if (TreeMitem.selectionCount() == 0)
        return false;
    TTreeUpdate update(TreeMitem);
    for (TTreeNode* n = TreeMitem.first(); n; n = n->getNext())
        if (!n->selected() && n->parent() && n->parent()->selected())
            n->setSelected(true);
    QString qfNo, qfName;
    if (!pick || !pick(qfNo, qfName))
        return false;
    const int cFeeNo = TreeMitem.columnIndex(QStringLiteral("取费编号"));
    const int cFeeName = TreeMitem.col(QStringLiteral("取费类别"));
    TSqlBatch batch(Adocon);
    const QVariant code = items::projectCode(Adocon);
    int changed = 0;
    for (TTreeNode* n : TreeMitem.selection()) {
        if (!IsQuota(n))
            continue;
        batch.add(QStringLiteral("update 清单定额表 set 取费编号=?,取费名称=? where project_code=? and item_code=? and ID=?"),
                  {items::key(qfNo), qfName, code, items::key(n->text(QStringLiteral("ITEM_CODE"))),
                   items::key(n->text(QStringLiteral("ID")))});
        n->setText(cFeeNo, qfNo);
        n->setText(cFeeName, qfName);
        ++changed;
    }
    batch.run();
    return changed > 0;
}

// ---------------------------------------------------------------------------------------------
// Quantity formulas

namespace {

// Whether the Q at position i of an upper-cased formula is the evaluator's function name SQRT
// or SQR rather than the bill quantity.
bool isFunctionQ(const QString& f, qsizetype i)
{
    return i > 0 && f.at(i - 1) == QLatin1Char('S') && i + 1 < f.size() && f.at(i + 1) == QLatin1Char('R');
}

}  // namespace

QString TMainItem::BillQuantityFormula(const QString& formula, double billQuantity)
{
    const QString f = formula.trimmed().toUpper();
    const QString q = QLatin1Char('(') + numfmt::FloatToText(billQuantity) + QLatin1Char(')');
    QString out;
    out.reserve(f.size() + q.size());
    for (qsizetype i = 0; i < f.size(); ++i) {
        if (f.at(i) != QLatin1Char('Q') || isFunctionQ(f, i)) {
            out += f.at(i);
            continue;
        }
        // The number text of an infinity or NaN would read as 0: the formula is in error instead.
        if (!std::isfinite(billQuantity))
            throw ECalcError(formula, QStringLiteral("清单工程量不是有效的数字"));
        out += q;
        if (f.mid(i, 3) == QLatin1String("QDL"))
            i += 2;
    }
    return out;
}

bool TMainItem::FollowsBillQuantity(const QString& formula)
{
    const QString f = formula.toUpper();
    for (qsizetype i = f.indexOf(QLatin1Char('Q')); i >= 0; i = f.indexOf(QLatin1Char('Q'), i + 1))
        if (!isFunctionQ(f, i))
            return true;
    return false;
}

bool TMainItem::EvalQuantityFormula(const QString& formula, double billQuantity, int places, double* value,
                                    QString* error)
{
    try {
        const double v = TCalcExpress::Eval(BillQuantityFormula(formula, billQuantity));
        if (value)
            *value = TPublicVar::RoundFloat(v, places);
        return true;
    } catch (const ECalcError& e) {
        if (error)
            *error = db::plainText(e);
        return false;
    }
}

namespace {

void reportSkipped(const QStringList& skipped)
{
    if (skipped.isEmpty())
        return;
    TMessageBox::ShowMessage(QStringLiteral("以下定额的工程量计算式无法计算，工程量未更新：\n") +
                             skipped.join(QLatin1Char('\n')));
}

}  // namespace

void TMainItem::ReDeAmount(db::Connection& Adocon, const QString& item_code, int LEN_DE_工程量)
{
    const bool oneBill = !item_code.trimmed().isEmpty();
    TSqlBatch batch(Adocon, QStringLiteral("计算定额工程量"));
    TQuotaCarry* carry = oneBill ? nullptr : TQuotaCarry::active(Adocon);
    QStringList skipped;
    // Read typed, row by row: the rows are many and only a few values of each are needed.
    auto number = [](const db::Statement& st, int i) { return st.isReal(i) ? st.real(i) : db::toNumber(st.value(i)); };
    // The quotas of a bill mostly share a formula: a formula with the same bill quantity (the
    // same bits) gives the same quantity, worked out once.
    struct Evaluated {
        bool ok = false;
        double v = 0;
        QString why;
    };
    QHash<std::pair<QString, quint64>, Evaluated> evaluated;
    // The formula text of the row before, as the engine holds it: a row with the same bytes
    // takes its text and its verdict without making a text of its own, and with the same bill
    // quantity its quantity too, so that rows that follow their neighbours cost no text each.
    QByteArray lastBytes;
    QString lastFormula;
    bool haveLast = false, lastFollows = false;
    quint64 lastQuantity = 0;
    decltype(evaluated.constFind(std::pair<QString, quint64>())) lastKnown = evaluated.constEnd();
    // One quota row of statement st: its formula in column f, its stored quantity in f + 1, its
    // quota code in f + 2 and its row number in f + 3; the bill's quantity and code as given; the
    // keys of the update in columns keys[0..2].
    auto quotaRow = [&](const db::Statement& st, int f, double billQuantity, auto billCode, const int (&keys)[3]) {
        const bool text = st.type(f) == db::Statement::Type::Text;
        const bool same = text && haveLast && st.utf8(f) == lastBytes;
        if (!same) {
            lastFormula = st.shownText(f);
            lastFollows = FollowsBillQuantity(lastFormula);
            haveLast = text;
            lastBytes = text ? st.utf8(f).toByteArray() : QByteArray();
            lastKnown = evaluated.constEnd();
        }
        if (!lastFollows)
            return;
        const QString& formula = lastFormula;
        const quint64 bits = std::bit_cast<quint64>(billQuantity);
        auto known = lastKnown != evaluated.constEnd() && bits == lastQuantity ? lastKnown : evaluated.constEnd();
        if (known == evaluated.constEnd()) {
            const std::pair<QString, quint64> key(formula, bits);
            known = evaluated.constFind(key);
            if (known == evaluated.constEnd()) {
                Evaluated e;
                e.ok = EvalQuantityFormula(formula, billQuantity, LEN_DE_工程量, &e.v, &e.why);
                known = evaluated.insert(key, e);
            }
            lastKnown = known;
            lastQuantity = bits;
        }
        if (!known->ok) {
            skipped << QStringLiteral("%1 / %2: %3 (%4)").arg(billCode(), st.shownText(f + 2), formula, known->why);
            return;
        }
        const double v = known->v;
        const bool storedNull = st.isNull(f + 1);
        const double stored = storedNull ? 0.0 : number(st, f + 1);
        if (!storedNull && stored == v)
            return;
        // In a full recalculation the fee step writes the row with its fees. A quantity that
        // turns 0 or stops being 0 is written now: the fee step picks its rows by it.
        if (carry && !storedNull && (stored == 0) == (v == 0)) {
            carry->carryQuantity(st.int64(f + 3), v);
            return;
        }
        batch.add(QStringLiteral("update 清单定额表 set 工程量=? where project_code=? and item_code=? and Id=?"),
                  {v, st.value(keys[0]), st.value(keys[1]), st.value(keys[2])});
    };

    // A whole project's bills are read once, keyed by their numbers, and its quotas in table
    // order: joined in the database, each quota row would look its bill up through the bills'
    // index and fetch it apart. A project whose bill keys are not all numbers is joined there.
    struct Bill {
        double quantity;
        QString code;
    };
    QHash<std::pair<qint64, qint64>, Bill> bills;
    bool byNumber = !oneBill;
    QString sql;
    QVariantList params;
    try {
        if (byNumber) {
            sql = QStringLiteral("select project_code,item_code,工程量,编号 from 项目清单表");
            db::Statement st = Adocon.prepare(sql);
            while (byNumber && st.step()) {
                if (st.type(0) != db::Statement::Type::Integer || st.type(1) != db::Statement::Type::Integer) {
                    byNumber = false;
                    break;
                }
                bills.insert({st.int64(0), st.int64(1)}, Bill{st.isNull(2) ? 0.0 : number(st, 2), st.shownText(3)});
            }
        }
        if (byNumber) {
            // A quota whose keys are not numbers matches no bill, as in the join.
            sql = QStringLiteral("select project_code,item_code,id,量计算式,工程量,定额编号,rowid from 清单定额表 not indexed");
            db::Statement st = Adocon.prepare(sql);
            const int keys[3] = {0, 1, 2};
            while (st.step()) {
                if (st.type(0) != db::Statement::Type::Integer || st.type(1) != db::Statement::Type::Integer)
                    continue;
                const auto bill = bills.constFind({st.int64(0), st.int64(1)});
                if (bill == bills.constEnd())
                    continue;
                quotaRow(st, 3, bill->quantity, [&] { return bill->code; }, keys);
            }
        } else {
            sql = QStringLiteral(
                "select a.item_code,b.id,a.工程量,b.量计算式,b.工程量 de工程量,b.定额编号,b.rowid,a.编号,a.project_code from "
                "项目清单表 a inner join 清单定额表 b  on (a.project_code=b.project_code and a.item_code=b.item_code) ");
            if (oneBill) {
                sql += QStringLiteral(" where a.item_code=?");
                params << items::key(item_code);
            }
            db::Statement st = Adocon.prepare(sql);
            st.bindAll(params);
            const int keys[3] = {8, 0, 1};
            while (st.step())
                quotaRow(st, 3, st.isNull(2) ? 0.0 : number(st, 2), [&] { return st.shownText(7); }, keys);
        }
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("计算定额工程量"), e, sql, params);
        return;
    }
    batch.run();
    reportSkipped(skipped);
}

void TMainItem::SetPasteDeAmount(db::Connection& Adocon, db::Connection& AdoCOnohter, const QString& fromitem_code,
                                 const QString& toitem_code, int LEN_DE_工程量, const std::vector<TPastedDe>& pasted)
{
    const QString qtySql = QStringLiteral(" select 工程量 from 项目清单表 where item_code=?");
    const double fromQty = db::toNumber(AdoCOnohter.scalar(qtySql, {items::key(fromitem_code)}));
    if (fromQty == 0)
        return;
    // The project's own bill through its key (the project code first): a lookup by item code
    // alone reads the whole table. The source may be a copy of its bill alone, looked up as is.
    const double toQty = db::toNumber(
        Adocon.scalar(QStringLiteral("select 工程量 from 项目清单表 where project_code=? and item_code=?"),
                      {items::projectCode(Adocon), items::key(toitem_code)}));

    QHash<qint64, qint64> targetOf;
    for (const TPastedDe& p : pasted)
        targetOf.insert(p.sourceId, p.targetId);

    db::DataSet ds;
    if (!TPublicVar::GetDataSet(AdoCOnohter,
                                QStringLiteral("select ID,量计算式,工程量,定额编号,定额名称,定额单位 from 清单定额表 "
                                               "where item_code=?"),
                                &ds, {items::key(fromitem_code)}))
        return;
    const QVariant to = items::key(toitem_code);
    const QVariant code = items::projectCode(Adocon);
    TSqlBatch batch(Adocon);
    QStringList skipped;
    for (int r = 0; r < ds.rowCount(); ++r) {
        const auto& row = ds.row(r);
        const qint64 srcId = row[0].toLongLong();
        if (!targetOf.contains(srcId))
            continue;  // not one of the rows pasted
        const qint64 targetId = targetOf.value(srcId);
        const QString formula = txt(row[1]);
        if (FollowsBillQuantity(formula)) {
            double v = 0;
            QString why;
            if (!EvalQuantityFormula(formula, toQty, LEN_DE_工程量, &v, &why)) {
                skipped << QStringLiteral("%1: %2 (%3)").arg(txt(row[3]), formula, why);
                continue;
            }
            batch.add(QStringLiteral("update 清单定额表 set 工程量=? where project_code=? and item_code=? and ID=?"),
                      {v, code, to, targetId});
            continue;
        }
        const double ratio = TPublicVar::RoundFloat(db::toNumber(row[2]) / fromQty, 5);
        QString f;
        double qty;
        if (ratio == 0) {
            f = QString();
            qty = 0;
        } else if (ratio == 1) {
            f = QStringLiteral("Q");
            qty = toQty;
        } else {
            f = QStringLiteral("Q/") + numfmt::FloatToText(1.0 / ratio);
            qty = TPublicVar::RoundFloat(toQty * ratio, LEN_DE_工程量);
        }
        batch.add(QStringLiteral("update 清单定额表 set 量计算式=?,工程量=? where project_code=? and item_code=? and ID=?"),
                  {f, qty, code, to, targetId});
    }
    batch.run();
    reportSkipped(skipped);
}
