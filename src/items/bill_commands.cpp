/*
 * Runs the bill tree's commands, each written to the database and shown in the tree, so that the
 * two agree without a full reload. Copying fills shared buffers that pasting later reads, bills
 * taking precedence over loose quotas. Colour marks, deletion and column paste gather their SQL
 * while walking the rows. The last two start a TChangedRows before their first write and call its
 * refresh after the last recalculation, an order that lets the tree pick up derived figures too.
 */
#include "bill_commands.h"

#include "copy_type.h"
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

using items::key;

// ---------------------------------------------------------------------------------------------
// Copy and paste

bool TBillCommands::CopyRows(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code,
                             const QString& Fdbname)
{
    const std::vector<TTreeNode*> sel = TreeMitem.selection();
    if (sel.empty())
        return false;
    // One bill anywhere in the selection is enough to hand the whole selection to CopyItem; the
    // quota loop below is reached only when no bill is selected.
    for (TTreeNode* n : sel)
        if (TMainItem::IsBill(n)) {
            Tcopytype::CopyItem(Adocon, TreeMitem, project_code, Fdbname);
            return true;
        }
    // Cleared once ahead of the loop, not inside it, because the loop calls the copy once per
    // selected row and the rows must end up in the buffer together.
    Tcopytype::FreeFAryPde_item();
    for (TTreeNode* n : sel)
        Tcopytype::Copy清单定额(Adocon, project_code, n->text(QStringLiteral("ITEM_CODE")), n->text(QStringLiteral("ID")),
                                Fdbname);
    return true;
}

// A single pass reaches every depth because a parent comes before its children in rows(): a child
// selected here is already selected when its own children are tested.
void TBillCommands::SpreadSelection(TTreeList& TreeMitem)
{
    TTreeUpdate update(TreeMitem);
    for (TTreeNode* n : TreeMitem.rows())
        if (n->parent() && n->parent()->selected())
            n->setSelected(true);
}

TBillCommands::PasteResult TBillCommands::PasteRows(db::Connection& Adocon, TTreeList& TreeMitem,
                                                    const QString& project_code, const QString& Fdbname, bool F定额UP,
                                                    int LEN_QD_综合单价, int LEN_QD_金额)
{
    TCopyBuffers& b = CopyBuffers();
    if (!b.FcopyTreeMitem.empty()) {
        // The buffer is pasted from a copy: it stays as it is for the next paste.
        AryPitem rows = b.FcopyTreeMitem;
        TMainItem::ImportExcelTree(Adocon, TreeMitem, rows, F定额UP, project_code, Fdbname, LEN_QD_综合单价,
                                   LEN_QD_金额, false);
        return PasteResult::Bills;
    }
    if (!F定额UP)
        return PasteResult::Nothing;
    TTreeNode* target = TreeMitem.focused();
    // A focused quota row stands for the bill that owns it, so the paste lands beside that quota.
    if (target && TMainItem::IsQuota(target))
        target = target->parent();
    if (!target || !TMainItem::IsBill(target))
        return PasteResult::Nothing;
    // The first child alone decides: if it is a bill, the target is a section of further bills and
    // takes no quotas.
    if (TTreeNode* first = target->firstChild(); first && TMainItem::IsBill(first))
        return PasteResult::Nothing;
    if (!Tcopytype::Paste清单定额(Adocon, project_code, {}, target->text(QStringLiteral("ITEM_CODE")), Fdbname, false))
        return PasteResult::Nothing;
    // The paste above only wrote to the database; the target's quota rows are loaded from there
    // into the tree.
    TMainItem::LoadNodeDe(Adocon, TreeMitem, project_code, F定额UP, target);
    return PasteResult::Quotas;
}

// ---------------------------------------------------------------------------------------------
// Selection and levels

void TBillCommands::SelectAll(TTreeList& TreeMitem)
{
    TTreeUpdate update(TreeMitem);
    for (TTreeNode* n : TreeMitem.rows())
        n->setSelected(true);
}

void TBillCommands::SelectAllBills(TTreeList& TreeMitem)
{
    TTreeUpdate update(TreeMitem);
    // Sets the flag both ways, so a quota row selected earlier loses its selection.
    for (TTreeNode* n : TreeMitem.rows())
        n->setSelected(TMainItem::IsBill(n));
}

void TBillCommands::ExpandToLevel(TTreeList& TreeMitem, int leve)
{
    TTreeUpdate update(TreeMitem);
    // Everything closes first, otherwise rows deeper than leve that were open before would stay
    // open. With leve 1, rows of level 0 and 1 open and rows down to level 2 become visible.
    TreeMitem.fullCollapse();
    for (TTreeNode* n : TreeMitem.rows())
        if (n->level() <= leve && n->hasChildren())
            n->expand();
}

int TBillCommands::LevelOfMenuItem(int index)
{
    // Level 2 has no menu item of its own: index 2 gives level 3. An index outside 0 to 4 falls
    // back to 0, which opens the roots only.
    static const int levels[] = {0, 1, 3, 4, 5};
    return index >= 0 && index < 5 ? levels[index] : 0;
}

void TBillCommands::ShowBillLayer(TTreeList& TreeMitem)
{
    TTreeUpdate update(TreeMitem);
    TreeMitem.fullCollapse();
    for (TTreeNode* n : TreeMitem.rows()) {
        TTreeNode* first = n->firstChild();
        // The first child tells a section from a bill with quotas. Rows of level 0 are expanded
        // whatever their children are.
        if (n->level() > 0 && (!first || TMainItem::IsQuota(first)))
            n->collapse();
        else
            n->expand();
    }
}

// ---------------------------------------------------------------------------------------------
// Colour marks

qint64 TBillCommands::StoredColour(unsigned rgb)
{
    // Swaps the red and blue bytes and leaves green in place. For example 0xFF8000 has r=FF, g=80,
    // bl=00 and gives 0x0080FF, stored as 33023.
    const unsigned r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, bl = rgb & 0xFF;
    return qint64((bl << 16) | (g << 8) | r);
}

unsigned TBillCommands::ShownColour(qint64 stored)
{
    // Bits above the low 24 are dropped before the bytes are swapped back: 33023 (0x0080FF)
    // returns 0xFF8000.
    const unsigned s = unsigned(stored & 0xFFFFFF);
    return ((s & 0xFF) << 16) | (s & 0xFF00) | ((s >> 16) & 0xFF);
}

bool TBillCommands::IsMarked(const QString& stored)
{
    const QString t = stored.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    const double v = numfmt::TextToFloat(t, &ok);
    // 16777215 is 0xFFFFFF, white, which reads the same in either byte order. Text that is not a
    // number counts as no mark.
    return ok && v != 0 && v != 16777215;
}

// The colour must already be in the stored byte order, as StoredColour gives it; it is written
// unchanged to both the table and the row's text.
bool TBillCommands::MarkColour(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code, qint64 colour)
{
    const std::vector<TTreeNode*> sel = TreeMitem.selection();
    if (sel.empty())
        return false;
    TSqlBatch batch(Adocon);
    for (TTreeNode* n : sel) {
        const QVariant item = key(n->text(QStringLiteral("ITEM_CODE")));
        // A bill is found by its item code alone, while a quota row needs its id as well, since
        // several quotas can share one item code.
        if (TMainItem::IsQuota(n))
            batch.add(QStringLiteral("update 清单定额表 set 颜色=? where project_code=? and id=? and item_code=?"),
                      {colour, key(project_code), key(n->text(QStringLiteral("ID"))), item});
        else
            batch.add(QStringLiteral("update 项目清单表 set 颜色=? where project_code=? and item_code=?"),
                      {colour, key(project_code), item});
        n->setText(QStringLiteral("颜色"), QString::number(colour));
    }
    batch.run();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Removing applied quotas

bool TBillCommands::DeleteAppliedQuotas(TTreeList& TreeMitem, const TBillEditArgs& a)
{
    if (TreeMitem.selectionCount() == 0 || !a.conn)
        return false;
    if (TMessageBox::ShowYesNo(QStringLiteral("确定删除")) != MsgResult::Yes)
        return false;
    db::Connection& c = *a.conn;
    // The selection itself is widened, so bills below a selected one are covered by the plain
    // selected() test in the loop, and they remain selected afterwards.
    SpreadSelection(TreeMitem);
    TChangedRows changed(c);
    QStringList sql;
    std::vector<TTreeNode*> gone;
    for (TTreeNode* n : TreeMitem.rows()) {
        // Quota rows in the selection are passed over: quotas go through their bill, all of them
        // together.
        if (!n->selected() || !TMainItem::IsBill(n))
            continue;
        TMainItem::DeleteHasTaoDe(c, a.project_code, n->text(QStringLiteral("ITEM_CODE")), sql);
        // The quota nodes are only noted here. Removing them now would change the tree while its
        // rows are being walked.
        for (int i = 0; i < n->childCount(); ++i)
            if (TMainItem::IsQuota(n->child(i)))
                gone.push_back(n->child(i));
        // Statements run in portions once more than 1000 have gathered, which bounds the list on a
        // large project; the rest run after the loop.
        if (sql.size() > 1000)
            TPublicVar::ExCuteSQLList(c, sql);
    }
    TPublicVar::ExCuteSQLList(c, sql);
    {
        // The removed quota rows leave the tree as well, so that none can be edited any more.
        TTreeUpdate update(TreeMitem);
        for (TTreeNode* q : gone)
            TreeMitem.remove(q);
    }
    // The recalculation starts once all deletions have run, so that it works on the remaining
    // quotas, and the refresh follows last to show the final figures.
    TcalcZJ::CalcitemFXB_JXgongshi(c, a.LEN_DE_各项费用, a.LEN_DE_建安单价, a.利润率, a.税金率, a.project_code, {}, {});
    TcalcZJ::CalcAFXB_JXgongshi(c, a.LEN_DE_各项费用, a.LEN_DE_建安单价, a.利润率, a.税金率, a.project_code, {}, {});
    TcalcZJ::calcDeToQd(c, a.LEN_QD_综合单价, a.LEN_QD_金额, a.project_code, {}, a.清单合价计算方式);
    TMainItem::LeveCalcMainitem(c, a.project_code, a.LEN_QD_综合单价, a.LEN_QD_金额, a.总造价_LEN);
    changed.refresh(TreeMitem, a.project_code);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Paste column

QString TBillCommands::PasteColumnName(int index)
{
    // The order is the index contract with PasteColumnNumeric and the callers. An index outside it
    // gives an empty name, on which PasteColumn returns 0.
    static const char* const names[] = {"编号", "名称", "综合单价", "量计算式", "工程量", "限价单价", "单位", "备注"};
    return index >= 0 && index < 8 ? QString::fromUtf8(names[index]) : QString();
}

// The numeric columns are 综合单价, 工程量 and 限价单价. 量计算式 (index 3) is left out because its text is
// evaluated as a formula.
bool TBillCommands::PasteColumnNumeric(int index) { return index == 2 || index == 4 || index == 5; }

int TBillCommands::PasteColumn(TTreeList& TreeMitem, const QStringList& lines, int col, bool hulueDe,
                               const TBillEditArgs& a)
{
    const QString column = PasteColumnName(col);
    TTreeNode* n = TreeMitem.focused();
    if (column.isEmpty() || lines.isEmpty() || !n || !a.conn)
        return 0;
    db::Connection& c = *a.conn;
    const bool numeric = PasteColumnNumeric(col);
    const bool quotaCol = column == QStringLiteral("量计算式") || column == QStringLiteral("工程量");
    // Columns of the quota table behind the bill tree's columns.
    auto quotaColumn = [](const QString& col) {
        if (col == QStringLiteral("编号"))
            return QStringLiteral("定额编号");
        if (col == QStringLiteral("名称"))
            return QStringLiteral("定额名称");
        if (col == QStringLiteral("单位"))
            return QStringLiteral("定额单位");
        return col;
    };

    // Numbers that cannot be read are named and asked about before anything is written, as the
    // Excel import does: they are pasted as 0 only when the user says so.
    if (numeric) {
        QStringList marked;
        int k = 0;
        for (TTreeNode* r = n; r && k < lines.size(); r = r->getNext()) {
            if (TMainItem::IsQuota(r) && (hulueDe || !quotaCol))
                continue;
            const QString line = lines[k++].trimmed();
            if (TMoney::UnreadableAmount(line))
                marked << QStringLiteral("%1 %2：“%3”")
                              .arg(r->text(QStringLiteral("编号")), r->text(QStringLiteral("名称")), line.left(40));
        }
        // At most 12 rows are listed, followed by an ellipsis when there are more, while the count
        // passed on is the full one.
        const int shown = 12;
        if (!TMoney::ConfirmUnreadable(int(marked.size()),
                                           QStringLiteral("它们是：\n") + marked.mid(0, shown).join(QLatin1Char('\n')) +
                                               (marked.size() > shown ? QStringLiteral("\n……") : QString()),
                                           QStringLiteral("粘贴")))
            return 0;
    }

    TChangedRows changed(c);
    TSqlBatch batch(c);
    QStringList failed;
    int used = 0, written = 0;
    {
        TTreeUpdate update(TreeMitem);
        for (; n && used < lines.size(); n = n->getNext()) {
            const bool quota = TMainItem::IsQuota(n);
            if (quota && (hulueDe || !quotaCol))
                continue;
            // The line is used up even if it fails below, so the following lines still meet their
            // own rows; used counts lines and written counts rows.
            const QString line = lines[used++].trimmed();
            const QString table = quota ? QStringLiteral("清单定额表") : QStringLiteral("项目清单表");
            QString where = QStringLiteral(" where project_code=? and item_code=?");
            // The keys are appended after the new values in every statement, so their order has to
            // follow the placeholders in where.
            QVariantList keys{key(a.project_code), key(n->text(QStringLiteral("ITEM_CODE")))};
            if (quota) {
                where += QStringLiteral(" and ID=?");
                keys << key(n->text(QStringLiteral("ID")));
            }
            if (column == QStringLiteral("量计算式")) {
                // Evaluated as a typed formula is, so that the row's quantity follows it.
                QString f = line;
                double v = 0;
                QString why;
                bool ok = true;
                if (quota) {
                    TTreeNode* bill = n->parent();
                    // The formula is adapted to the units of bill and quota. An empty text or "0"
                    // is left alone, there being no quantity to convert.
                    if (!f.isEmpty() && f != QLatin1String("0") && bill)
                        f = TBillEdit::UnitFormula(
                            f, TPublicVar::GetUnitXs(bill->text(QStringLiteral("单位")), n->text(QStringLiteral("单位"))));
                    // The bill's quantity is read from the tree, not the database. A bill comes
                    // before its quotas, so a quantity pasted into it earlier in this loop already
                    // counts here.
                    ok = TMainItem::EvalQuantityFormula(f.isEmpty() ? QStringLiteral("0") : f,
                                                        bill ? TPublicVar::StrToFloat(bill->text(QStringLiteral("工程量"))) : 0,
                                                        a.LEN_DE_工程量, &v, &why);
                } else {
                    try {
                        // Eval reports a bad formula by exception; it is caught per row, so one
                        // bad line does not stop the rest of the paste.
                        v = TPublicVar::RoundFloat(TCalcExpress::Eval(f.isEmpty() ? QStringLiteral("0") : f), a.LEN_QD_数量);
                    } catch (const ECalcError& e) {
                        ok = false;
                        why = db::plainText(e);
                    }
                }
                if (ok && !TMoney::AmountFits(v, quota ? a.LEN_DE_工程量 : a.LEN_QD_数量)) {
                    ok = false;
                    why = QStringLiteral("超出范围");
                }
                if (!ok) {
                    failed << QStringLiteral("%1 %2: %3 (%4)")
                                  .arg(n->text(QStringLiteral("编号")), n->text(QStringLiteral("名称")), line, why);
                    // Leaves before any text is set or statement added, so the row keeps both its
                    // old formula and its old quantity.
                    continue;
                }
                // What is kept is f, which for a quota is the unit-adjusted formula and not the
                // pasted line. An empty line stores an empty formula with the quantity evaluated
                // from "0".
                n->setText(QStringLiteral("量计算式"), f);
                n->setText(QStringLiteral("工程量"), numfmt::FloatToText(v));
                batch.add(QStringLiteral("update %1 set 量计算式=?,工程量=?").arg(table) + where, QVariantList{f, v} + keys);
            } else if (numeric) {
                // An unreadable line gets here only after the user confirmed it, and becomes 0.
                const double v = TMoney::UnreadableAmount(line) ? 0.0 : TPublicVar::StrToFloat(line);
                const QString text = numfmt::FloatToText(v);
                n->setText(column, text);
                if (column == QStringLiteral("工程量")) {
                    // A directly pasted quantity replaces the formula with its own number, so that
                    // an older formula cannot contradict it: 12.5 is stored as both.
                    n->setText(QStringLiteral("量计算式"), text);
                    batch.add(QStringLiteral("update %1 set 工程量=?,量计算式=?").arg(table) + where, QVariantList{v, text} + keys);
                } else {
                    // A placeholder can stand only for a value, so the column name is put into the
                    // statement text; it comes from the fixed list of PasteColumnName.
                    batch.add(QStringLiteral("update %1 set %2=?").arg(table, column) + where, QVariantList{v} + keys);
                }
            } else {
                n->setText(column, line);
                batch.add(QStringLiteral("update %1 set %2=?").arg(table, quota ? quotaColumn(column) : column) + where,
                          QVariantList{line} + keys);
            }
            ++written;
        }
    }
    // The batch has to run before ReDeAmount, which derives quota quantities from the stored bill
    // quantities.
    batch.run();
    TMainItem::ReDeAmount(c, QString(), a.LEN_DE_工程量);
    changed.refresh(TreeMitem, a.project_code);
    if (!failed.isEmpty())
        TMessageBox::ShowMessage(QStringLiteral("以下行的工程量计算式无法计算，未粘贴：\n") + failed.join(QLatin1Char('\n')));
    return written;
}
