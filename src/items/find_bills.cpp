#include "find_bills.h"

#include "calc_express.h"
#include "items_sql.h"
#include "main_item.h"
#include "message_box.h"
#include "numfmt.h"
#include "progress.h"
#include "public_var.h"
#include "search_text.h"

#include <QSet>

#include <memory>

using items::key;
using items::txt;

namespace {

const QString kFindSelect =
    QStringLiteral("select ITEM_CODE,编号,名称,单位,工程量,综合单价,限价单价,备注 from 项目清单表 a where project_code=? ");
const QString kLeaf = QStringLiteral(
    " and ITEM_CODE not in (select PARENT_ID from 项目清单表 where PARENT_ID is not null) ");

void fill(db::Connection& c, const QString& sql, const QVariantList& params, TTreeList& list)
{
    db::DataSet ds;
    if (!TPublicVar::GetDataSet(c, sql, &ds, params))
        return;
    TMainItem::AddTreeFindItem(list, ds, true);
}

}  // namespace

std::unique_ptr<TTreeList> TFindBills::MakeTreeFindItem()
{
    auto t = std::make_unique<TTreeList>(
        QStringLiteral("TreeFindItem"),
        QStringList{QStringLiteral("SEL"), QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("单位"),
                    QStringLiteral("工程量"), QStringLiteral("综合单价"), QStringLiteral("限单价"), QStringLiteral("备注"),
                    QStringLiteral("ITEM_CODE")});
    t->setColumnCaption(QStringLiteral("SEL"), QStringLiteral("选择"));
    t->setColumnCaption(QStringLiteral("编号"), QStringLiteral("序号"));
    t->setColumnVisible(QStringLiteral("ITEM_CODE"), false);
    return t;
}

std::unique_ptr<TTreeList> TFindBills::MakeTreeGCZJ()
{
    auto t = std::make_unique<TTreeList>(QStringLiteral("TreeGCZJ"),
                                         QStringList{QStringLiteral("自检类型"), QStringLiteral("检查情况"),
                                                     QStringLiteral("PROJECT_CODE")});
    t->setColumnVisible(QStringLiteral("PROJECT_CODE"), false);
    return t;
}

std::unique_ptr<TTreeList> TFindBills::MakeTreeGCZJMX()
{
    auto t = std::make_unique<TTreeList>(
        QStringLiteral("TreeGCZJMX"),
        QStringList{QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("单位"), QStringLiteral("建安单价"),
                    QStringLiteral("PROJECT_CODE"), QStringLiteral("KEY_CODE"), QStringLiteral("类别"),
                    QStringLiteral("ITEM_CODE"), QStringLiteral("ID")});
    t->setColumnCaption(QStringLiteral("编号"), QStringLiteral("序号"));
    for (const char* h : {"PROJECT_CODE", "KEY_CODE", "类别", "ITEM_CODE", "ID"})
        t->setColumnVisible(QString::fromUtf8(h), false);
    return t;
}

bool TFindBills::FindByName(db::Connection& c, const QString& project_code, const QString& text, bool exact,
                            TTreeList& TreeFindItem)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    fill(c,
         kFindSelect + (exact ? QStringLiteral(" and 名称 = ?") : QStringLiteral(" and 名称 like ? escape '\\'")) + kLeaf +
             QStringLiteral(" order by ORDER_ID"),
         {key(project_code), exact ? t : SearchText::Contains(t)}, TreeFindItem);
    return true;
}

void TFindBills::FindUnpriced(db::Connection& c, const QString& project_code, TTreeList& TreeFindItem)
{
    // Bills still to be priced: no formula and no quota rows.
    fill(c,
         kFindSelect + QStringLiteral(" and ifnull(计算公式,'')=''") + kLeaf +
             QStringLiteral(" and not exists(select 1 from 清单定额表 d where d.project_code=a.project_code and "
                            "d.ITEM_CODE=a.ITEM_CODE) order by ORDER_ID"),
         {key(project_code)}, TreeFindItem);
}

void TFindBills::FindMarked(db::Connection& c, const QString& project_code, TTreeList& TreeFindItem)
{
    fill(c, kFindSelect + QStringLiteral(" and ifnull(颜色,16777215)<>16777215 order by ORDER_ID"), {key(project_code)},
         TreeFindItem);
}

void TFindBills::FindOutsideLimit(db::Connection& c, const QString& project_code, double p1, double p2,
                                  TTreeList& TreeFindItem)
{
    fill(c,
         kFindSelect + kLeaf +
             QStringLiteral(" and ifnull(限价单价,0.00)<>0 and not (ifnull(综合单价,0) between ifnull(限价单价,0)*?/100 and "
                            "ifnull(限价单价,0)*?/100) order by ORDER_ID"),
         {key(project_code), p1, p2}, TreeFindItem);
}

void TFindBills::TickAll(TTreeList& TreeFindItem, bool on)
{
    TTreeUpdate update(TreeFindItem);
    for (TTreeNode* n : TreeFindItem.rows())
        n->setText(QStringLiteral("SEL"), on ? QStringLiteral("Y") : QStringLiteral("N"));
}

void TFindBills::InvertTicks(TTreeList& TreeFindItem)
{
    TTreeUpdate update(TreeFindItem);
    for (TTreeNode* n : TreeFindItem.rows())
        n->setText(QStringLiteral("SEL"),
                   n->text(QStringLiteral("SEL")) == QLatin1String("Y") ? QStringLiteral("N") : QStringLiteral("Y"));
}

QStringList TFindBills::Ticked(TTreeList& TreeFindItem)
{
    QStringList out;
    for (TTreeNode* n : TreeFindItem.rows())
        if (n->text(QStringLiteral("SEL")) == QLatin1String("Y"))
            out << n->text(QStringLiteral("ITEM_CODE"));
    return out;
}

bool TFindBills::DeleteQuotas(db::Connection& c, const QString& project_code, TTreeList& TreeFindItem)
{
    if (TreeFindItem.isEmpty())
        return false;
    if (Ticked(TreeFindItem).isEmpty()) {
        if (!TreeFindItem.focused())
            return false;
        TreeFindItem.focused()->setText(QStringLiteral("SEL"), QStringLiteral("Y"));
    }
    if (TMessageBox::ShowYesNo(QStringLiteral("删除套的定额")) != MsgResult::Yes)
        return false;
    const QStringList ticked = Ticked(TreeFindItem);
    ProgressScope progress(QStringLiteral("正在删除已套定额"), int(ticked.size()));
    QStringList sql;
    for (const QString& item : ticked) {
        TMainItem::DeleteHasTaoDe(c, project_code, item, sql);
        if (sql.size() > 1000)
            TPublicVar::ExCuteSQLList(c, sql);
        Progress::step();
    }
    TPublicVar::ExCuteSQLList(c, sql);
    return true;
}

bool TFindBills::Rename(db::Connection& c, const QString& project_code, TTreeList& TreeFindItem, const QString& name,
                        const QString& unit)
{
    const QStringList ticked = Ticked(TreeFindItem);
    if (ticked.isEmpty())
        return false;
    ProgressScope progress(QStringLiteral("正在修改名称和单位"), int(ticked.size()));
    TSqlBatch batch(c);
    for (const QString& item : ticked) {
        batch.add(QStringLiteral("update 项目清单表 set 名称=?,单位=? where project_code=? and item_code=?"),
                  {name, unit, key(project_code), key(item)});
        Progress::step();
    }
    batch.run();
    return true;
}

int TFindBills::DeleteBills(db::Connection& c, const QString& project_code, TTreeList& TreeFindItem)
{
    if (TMessageBox::ShowYesNo(QStringLiteral("确定删除？")) != MsgResult::Yes)
        return -1;
    // Bills with child bills stay: the parents are read once, not searched for per bill.
    QSet<QString> parents;
    {
        const db::DataSet ds = c.query(QStringLiteral("select distinct PARENT_ID from 项目清单表 where project_code=? and PARENT_ID "
                                                      "is not null"),
                                       {key(project_code)});
        for (int r = 0; r < ds.rowCount(); ++r)
            parents.insert(db::toText(ds.value(r, 0)).trimmed());
    }
    ProgressScope progress(QStringLiteral("正在删除清单"), int(Ticked(TreeFindItem).size()));
    TSqlBatch batch(c);
    std::vector<TTreeNode*> gone;
    for (TTreeNode* n : TreeFindItem.rows()) {
        if (n->text(QStringLiteral("SEL")) != QLatin1String("Y"))
            continue;
        Progress::step();
        const QString item = n->text(QStringLiteral("ITEM_CODE"));
        if (parents.contains(item.trimmed()))
            continue;
        for (const char* t : {"清单AM人材机", "清单内插AM人材机", "清单增运内插人材机", "清单定额人材机", "清单定额多选一人材机",
                              "清单定额表", "清单换算", "清单明细构成项", "清单设备表", "项目清单表"})
            batch.add(QStringLiteral("delete from %1 where project_code=? and item_code=?").arg(QString::fromUtf8(t)),
                      {key(project_code), key(item)});
        gone.push_back(n);
    }
    batch.run();
    TTreeUpdate update(TreeFindItem);
    for (auto it = gone.rbegin(); it != gone.rend(); ++it)
        TreeFindItem.remove(*it);
    return int(gone.size());
}

// ---------------------------------------------------------------------------------------------
// Batch quantity adjustment

QString TFindBills::StepFormula(const QString& formula, const TAdjustStep& s)
{
    QString f = formula;
    if (!TPublicVar::IsNumberic(f))
        f = QStringLiteral("(") + f + QStringLiteral(")");
    return f + s.fuhao + numfmt::FloatToText(s.Val);
}

bool TFindBills::StepValue(double q, const TAdjustStep& s, double* v)
{
    if (s.fuhao == QLatin1String("/") && s.Val == 0)
        return false;
    try {
        *v = TCalcExpress::Eval(numfmt::FloatToText(q) + s.fuhao + QStringLiteral("(") + numfmt::FloatToText(s.Val) +
                                QStringLiteral(")"));
        return true;
    } catch (const ECalcError&) {
        return false;
    }
}

QString TFindBills::ParentFormula(const QString& formula, double parentQuantity)
{
    QString f = formula.trimmed().toUpper();
    for (qsizetype i = 0; i < f.size(); ++i)
        if (f.at(i) == QLatin1Char('P') && !(i >= 2 && f.mid(i - 2, 3) == QLatin1String("EXP")))
            f[i] = QLatin1Char('Q');
    return TMainItem::BillQuantityFormula(f, parentQuantity);
}

namespace {

// The common part of a step on one tree row; false when the row is left alone.
bool stepRow(TTreeNode* r, const TAdjustStep& s, const TBillEditArgs& a, TSqlBatch& batch, QStringList& skipped)
{
    const double q = TPublicVar::StrToFloat(r->text(QStringLiteral("工程量")));
    if (q == 0)
        return false;
    double v = 0;
    if (!TFindBills::StepValue(q, s, &v)) {
        skipped << r->text(QStringLiteral("编号"));
        return false;
    }
    const bool quota = TMainItem::IsQuota(r);
    v = TPublicVar::RoundFloat(v, quota ? a.LEN_DE_工程量 : a.LEN_QD_数量);
    const QString f = TFindBills::StepFormula(r->text(QStringLiteral("量计算式")), s);
    r->setText(QStringLiteral("量计算式"), f);
    r->setText(QStringLiteral("工程量"), numfmt::FloatToText(v));
    if (quota)
        batch.add(QStringLiteral("update 清单定额表 set 工程量=?,量计算式=? where project_code=? AND ITEM_CODE=? AND ID=?"),
                  {v, f, key(a.project_code), key(r->text(QStringLiteral("ITEM_CODE"))), key(r->text(QStringLiteral("ID")))});
    else
        batch.add(QStringLiteral("update 项目清单表 set 工程量=?,量计算式=? where project_code=? AND ITEM_CODE=?"),
                  {v, f, key(a.project_code), key(r->text(QStringLiteral("ITEM_CODE")))});
    return true;
}

void reportSkipped(const QStringList& skipped)
{
    if (!skipped.isEmpty())
        TMessageBox::ShowMessage(QStringLiteral("以下行的工程量无法计算，未调整：\n") + skipped.join(QLatin1Char('\n')));
}

}  // namespace

int TFindBills::AdjustTree(TTreeList& TreeMitem, const TAdjustStep& s, Scope scope, bool withQuotas,
                           const TBillEditArgs& a)
{
    if (!a.conn || (s.fuhao == QLatin1String("/") && s.Val == 0))
        return 0;
    db::Connection& c = *a.conn;
    std::vector<TTreeNode*> rows;
    if (scope == Scope::Current) {
        if (TreeMitem.focused())
            rows.push_back(TreeMitem.focused());
    } else {
        for (TTreeNode* n : TreeMitem.rows()) {
            if (scope == Scope::Selected ? n->selected() : (TMainItem::IsBill(n) || withQuotas))
                rows.push_back(n);
        }
    }
    QSet<QString> bills;
    for (TTreeNode* n : rows)
        if (TMainItem::IsBill(n))
            bills.insert(n->text(QStringLiteral("ITEM_CODE")));
    // All rows of a large tree take a while: the progress window shows it.
    std::unique_ptr<ProgressScope> progress;
    if (scope == Scope::All)
        progress = std::make_unique<ProgressScope>(QStringLiteral("正在调整工程量"), int(rows.size()));
    TChangedRows changed(c);
    TSqlBatch batch(c);
    QStringList skipped;
    QSet<QString> touched;  // bills to recalculate
    int done = 0;
    {
        TTreeUpdate update(TreeMitem);
        for (TTreeNode* n : rows) {
            if (progress)
                Progress::step();
            const QString item = n->text(QStringLiteral("ITEM_CODE"));
            // A quota that follows its bill's quantity follows it through ReDeAmount instead.
            if (TMainItem::IsQuota(n) && bills.contains(item) &&
                TMainItem::FollowsBillQuantity(n->text(QStringLiteral("量计算式"))))
                continue;
            if (stepRow(n, s, a, batch, skipped)) {
                touched.insert(item);
                ++done;
            }
        }
    }
    batch.run();
    if (bills.size() > 50)
        TMainItem::ReDeAmount(c, {}, a.LEN_DE_工程量);
    else
        for (const QString& b : bills)
            TMainItem::ReDeAmount(c, b, a.LEN_DE_工程量);
    TBillEdit::RecalcBills(QStringList(touched.begin(), touched.end()), a);
    TMainItem::LeveCalcMainitem(c, a.project_code, a.LEN_QD_综合单价, a.LEN_QD_金额, a.总造价_LEN);
    changed.refresh(TreeMitem, a.project_code);
    reportSkipped(skipped);
    return done;
}

int TFindBills::AdjustTicked(TTreeList& TreeMitem, TTreeList& TreeFindItem, const TAdjustStep& s,
                             const TBillEditArgs& a)
{
    if (!a.conn || (s.fuhao == QLatin1String("/") && s.Val == 0))
        return 0;
    db::Connection& c = *a.conn;
    QHash<QString, TTreeNode*> billNode;
    for (TTreeNode* n : TreeMitem.rows())
        if (TMainItem::IsBill(n) && !billNode.contains(n->text(QStringLiteral("ITEM_CODE"))))
            billNode.insert(n->text(QStringLiteral("ITEM_CODE")), n);
    TSqlBatch batch(c);
    QStringList skipped;
    int done = 0;
    auto follow = [&](TTreeNode* child, double p) {
        const bool quota = TMainItem::IsQuota(child);
        double w = 0;
        try {
            w = TPublicVar::RoundFloat(TCalcExpress::Eval(ParentFormula(child->text(QStringLiteral("量计算式")), p)),
                                       quota ? a.LEN_DE_工程量 : a.LEN_QD_数量);
        } catch (const ECalcError&) {
            skipped << child->text(QStringLiteral("编号"));
            return;
        }
        if (w == 0)
            return;
        child->setText(QStringLiteral("工程量"), numfmt::FloatToText(w));
        if (quota)
            batch.add(QStringLiteral("update 清单定额表 set 工程量=? where project_code=? AND ITEM_CODE=? AND ID=?"),
                      {w, key(a.project_code), key(child->text(QStringLiteral("ITEM_CODE"))),
                       key(child->text(QStringLiteral("ID")))});
        else
            batch.add(QStringLiteral("update 项目清单表 set 工程量=? where project_code=? AND ITEM_CODE=?"),
                      {w, key(a.project_code), key(child->text(QStringLiteral("ITEM_CODE")))});
    };
    const QStringList ticked = Ticked(TreeFindItem);
    ProgressScope progress(QStringLiteral("正在调整工程量"), int(ticked.size()));
    {
        TTreeUpdate update(TreeMitem);
        for (const QString& item : ticked) {
            Progress::step();
            TTreeNode* r = billNode.value(item);
            if (!r || !stepRow(r, s, a, batch, skipped))
                continue;
            ++done;
            const double p = TPublicVar::StrToFloat(r->text(QStringLiteral("工程量")));
            for (int i = 0; i < r->childCount(); ++i) {
                TTreeNode* ch = r->child(i);
                follow(ch, p);
                const double pc = TPublicVar::StrToFloat(ch->text(QStringLiteral("工程量")));
                for (int j = 0; j < ch->childCount(); ++j)
                    follow(ch->child(j), pc);
            }
        }
    }
    batch.run();
    reportSkipped(skipped);
    return done;
}

// ---------------------------------------------------------------------------------------------
// Equipment cost bulk edit

namespace {

const char* const kSbKeys[] = {"名称", "规格", "单位", "设备原价", "运杂费率", "保险费率", "安装费率", "非安装费率", "清单名称"};
const char* const kSbEdit[] = {"设备原价", "运杂费率", "保险费率", "安装费率", "非安装费率"};

}  // namespace

std::unique_ptr<TTreeList> TEquipmentBulk::MakeTreeQDSB()
{
    QStringList cols;
    for (const char* k : kSbKeys)
        if (QString::fromUtf8(k) != QStringLiteral("清单名称"))
            cols << QString::fromUtf8(k);
    cols.prepend(QStringLiteral("清单名称"));
    for (const char* k : kSbKeys)
        cols << QStringLiteral("OLD_") + QString::fromUtf8(k);
    auto t = std::make_unique<TTreeList>(QStringLiteral("TreeQDSB"), cols);
    for (const char* k : kSbKeys)
        t->setColumnVisible(QStringLiteral("OLD_") + QString::fromUtf8(k), false);
    for (const char* r : {"运杂费率", "保险费率", "安装费率", "非安装费率"})
        t->setColumnCaption(QString::fromUtf8(r), QString::fromUtf8(r) + QStringLiteral("%"));
    return t;
}

void TEquipmentBulk::Fill(db::Connection& c, TTreeList& TreeQDSB)
{
    TTreeUpdate update(TreeQDSB);
    TreeQDSB.clear();
    db::DataSet ds;
    if (!TPublicVar::GetDataSet(c,
                                QStringLiteral("Select distinct a.名称,a.规格,a.单位,a.设备原价,a.运杂费率,a.保险费率,a.安装费率,"
                                               "a.非安装费率,b.名称 as 清单名称 From 清单设备表 a inner join 项目清单表 b on "
                                               "(a.project_code=b.project_code and a.item_code=b.item_code)"),
                                &ds))
        return;
    for (int r = 0; r < ds.rowCount(); ++r) {
        TTreeNode* n = TreeQDSB.add();
        for (int i = 0; i < 9; ++i) {
            const QString v = txt(ds.row(size_t(r))[i]);
            n->setText(QString::fromUtf8(kSbKeys[i]), v);
            n->setText(QStringLiteral("OLD_") + QString::fromUtf8(kSbKeys[i]), v);
        }
    }
}

TEquipmentBulk::Fees TEquipmentBulk::Compute(double price, double qty, const double rates[4])
{
    Fees f;
    const double base = price * qty;
    double* fee[4] = {&f.运杂费, &f.保险费, &f.安装费, &f.非安装费};
    f.设备单价 = price;
    for (int i = 0; i < 4; ++i) {
        // Each fee is kept as the text the grid shows, and the total adds those.
        *fee[i] = numfmt::TextToFloat(numfmt::FloatToText(base * rates[i] / 100));
        f.设备单价 += price * rates[i] / 100;
    }
    f.合价 = base + f.运杂费 + f.保险费 + f.安装费 + f.非安装费;
    return f;
}

int TEquipmentBulk::Save(db::Connection& c, TTreeList& TreeQDSB, QString* error)
{
    // Every cell is checked before anything is written.
    struct Line {
        TTreeNode* n;
        double v[5];
    };
    std::vector<Line> changed;
    for (TTreeNode* n : TreeQDSB.rows()) {
        Line l{n, {}};
        bool differs = false;
        for (int i = 0; i < 5; ++i) {
            const QString col = QString::fromUtf8(kSbEdit[i]);
            const QString t = n->text(col).trimmed();
            bool ok = true;
            l.v[i] = t.isEmpty() ? 0 : numfmt::TextToFloat(t, &ok);
            if (!ok) {
                if (error)
                    *error = QStringLiteral("第%1行 %2 %3：%4 不是数字")
                                 .arg(n->index() + 1)
                                 .arg(n->text(QStringLiteral("名称")), col, t);
                return -1;
            }
            const QString old = n->text(QStringLiteral("OLD_") + col);
            if (old.isEmpty() ? l.v[i] != 0 || !t.isEmpty() : numfmt::TextToFloat(old) != l.v[i])
                differs = true;
        }
        if (differs)
            changed.push_back(l);
    }
    ProgressScope progress(QStringLiteral("正在保存设备费"), int(changed.size()));
    TSqlBatch batch(c);
    int written = 0;
    db::Statement rows = c.prepare(QStringLiteral(
        "Select a.item_code,a.ID,a.数量,a.project_code From 清单设备表 a inner join 项目清单表 b on (a.project_code=b.project_code "
        "and a.item_code=b.item_code) where ifnull(a.名称,'')=? and ifnull(a.规格,'')=? and ifnull(a.单位,'')=? and a.设备原价 is ? "
        "and a.运杂费率 is ? and a.保险费率 is ? and a.安装费率 is ? and a.非安装费率 is ? and ifnull(b.名称,'')=?"));
    for (const Line& l : changed) {
        rows.reset();
        for (int i = 0; i < 9; ++i) {
            const QString old = l.n->text(QStringLiteral("OLD_") + QString::fromUtf8(kSbKeys[i]));
            // Text columns match their text; number columns their value; an empty cell was NULL.
            QVariant v = old;
            if (i >= 3 && i <= 7)
                v = old.isEmpty() ? QVariant() : QVariant(numfmt::TextToFloat(old));
            rows.bind(i + 1, v);
        }
        while (rows.step()) {
            const Fees f = Compute(l.v[0], rows.real(2), &l.v[1]);
            batch.add(QStringLiteral("update 清单设备表 set 设备原价=?,运杂费率=?,保险费率=?,安装费率=?,非安装费率=?,合价=?,运杂费=?,"
                                     "保险费=?,安装费=?,非安装费=?,设备单价=? where project_code=? and item_code=? and ID=?"),
                      {l.v[0], l.v[1], l.v[2], l.v[3], l.v[4], f.合价, f.运杂费, f.保险费, f.安装费, f.非安装费, f.设备单价,
                       rows.value(3), rows.value(0), rows.value(1)});
            ++written;
        }
        Progress::step();
    }
    batch.run();
    return written;
}
