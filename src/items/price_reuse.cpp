#include "price_reuse.h"

#include "copy_type.h"
#include "db/data_file.h"
#include "items_sql.h"
#include "main_item.h"
#include "message_box.h"
#include "progress.h"
#include "public_var.h"
#include "search_text.h"
#include "update_databse_new.h"
#include "working_copy.h"

#include <QFileInfo>
#include <QMultiHash>
#include <QSet>

#include <algorithm>
#include <memory>

using items::key;
using items::txt;

std::unique_ptr<TTreeList> TPriceReuse::MakePriceTree(const QString& name)
{
    auto t = std::make_unique<TTreeList>(name, QStringList{QStringLiteral("CAP"), QStringLiteral("ITEM_CODE"),
                                                           QStringLiteral("ITEM_NO"), QStringLiteral("ITEM_NAME"),
                                                           QStringLiteral("UNIT"), QStringLiteral("单价"),
                                                           QStringLiteral("CAT_ID"), QStringLiteral("ISPRICE")});
    t->setColumnCaption(QStringLiteral("CAP"), QStringLiteral("单价列表"));
    for (const char* h : {"ITEM_CODE", "ITEM_NO", "ITEM_NAME", "UNIT", "单价", "CAT_ID", "ISPRICE"})
        t->setColumnVisible(QString::fromUtf8(h), false);
    return t;
}

QString TPriceReuse::OtherMarker()
{
    // A NUL character never occurs in a file path.
    return QString(QChar(0)) + QStringLiteral("借调其他工程单价");
}

bool TPriceReuse::HasChildBills(db::Connection& c, const QString& project_code, const QString& item_code)
{
    return c.scalar(QStringLiteral("select count(*) from 项目清单表 where project_code=? and PARENT_ID=?"),
                    {key(project_code), key(item_code)})
               .toLongLong() > 0;
}

qint64 TPriceReuse::QuotaCount(db::Connection& c, const QString& project_code, const QString& item_code)
{
    return c.scalar(QStringLiteral("select count(*) from 清单定额表 where project_code=? and ITEM_CODE=?"),
                    {key(project_code), key(item_code)})
        .toLongLong();
}

namespace {

// Empties the buffers and copies the source bill's quota rows (and, from this project, its
// equipment rows) into them.
void copySource(db::Connection& src, bool other, const QString& source, const QString& Fdbname)
{
    Tcopytype::FreeFAryPde_item();
    const QVariant pc = items::projectCode(src);
    const db::DataSet ds = src.query(
        QStringLiteral("select project_code,ITEM_CODE,ID from 清单定额表 where project_code=? and ITEM_CODE=? order by ORDER_ID"),
        {pc, key(source)});
    for (int r = 0; r < ds.rowCount(); ++r)
        Tcopytype::Copy清单定额(src, txt(ds.row(size_t(r))[0]), txt(ds.row(size_t(r))[1]), txt(ds.row(size_t(r))[2]),
                                other ? TPriceReuse::OtherMarker() : Fdbname);
    if (!other)
        Tcopytype::Copy清单设备表(src, txt(pc), source, {});
}

// The source bill apart from its project, for the scaling after each paste: SetPasteDeAmount
// reads the source's quantity and quota rows by ITEM_CODE alone, which on a whole project is a
// search of every bill and quota row per target; on this copy it reads the one bill.
class TSourceBill {
public:
    TSourceBill(db::Connection& src, const QString& source) : m_conn(db::Connection::memory())
    {
        m_conn.exec(QStringLiteral("create table 项目清单表(ITEM_CODE,工程量);"
                                   "create table 清单定额表(ITEM_CODE,ID,量计算式,工程量,定额编号,定额名称,定额单位)"));
        copy(src, QStringLiteral("select ITEM_CODE,工程量 from 项目清单表 where item_code=?"),
             QStringLiteral("insert into 项目清单表 values(?,?)"), source);
        copy(src, QStringLiteral("select ITEM_CODE,ID,量计算式,工程量,定额编号,定额名称,定额单位 from 清单定额表 where item_code=?"),
             QStringLiteral("insert into 清单定额表 values(?,?,?,?,?,?,?)"), source);
    }
    db::Connection& conn() { return m_conn; }

private:
    void copy(db::Connection& src, const QString& select, const QString& insert, const QString& source)
    {
        db::DataSet ds;
        if (!TPublicVar::GetDataSet(src, select, &ds, {key(source)}))
            return;
        db::Statement ins = m_conn.prepare(insert);
        for (int r = 0; r < ds.rowCount(); ++r) {
            ins.reset();
            ins.bindAll(QVariantList(ds.row(r).begin(), ds.row(r).end()));
            ins.exec();
        }
    }
    db::Connection m_conn;
};

// Pastes the buffered quotas into the target and scales them.
bool pasteInto(db::Connection& sourceBill, const QString& source, const QString& target, const QString& Fdbname,
               const TBillEditArgs& a)
{
    std::vector<TMainItem::TPastedDe> ids;
    if (!Tcopytype::Paste清单定额(*a.conn, a.project_code, {}, target, Fdbname, true, &ids))
        return false;
    TMainItem::SetPasteDeAmount(*a.conn, sourceBill, source, target, a.LEN_DE_工程量, ids);
    return true;
}

// One transaction for a batch of reuses (joining the caller's): each target's paste stays a
// unit of its own (a savepoint), and a thousand targets cost one commit, not thousands. A
// failing commit is shown; the batch is then rolled back.
class TBatchTransaction {
public:
    explicit TBatchTransaction(db::Connection& c)
    {
        if (!c.inTransaction())
            m_tr = std::make_unique<db::Transaction>(c);
    }
    void commit()
    {
        try {
            if (m_tr)
                m_tr->commit();
        } catch (const db::Error& e) {
            TMessageBox::ShowMessage(db::plainText(e));
        }
    }

private:
    std::unique_ptr<db::Transaction> m_tr;
};

// The bills that have child bills (sections), read once for a batch.
QSet<QString> sections(db::Connection& c, const QString& project_code)
{
    QSet<QString> out;
    const db::DataSet ds = c.query(QStringLiteral("select distinct PARENT_ID from 项目清单表 where project_code=? and PARENT_ID is "
                                                  "not null"),
                                   {key(project_code)});
    for (int r = 0; r < ds.rowCount(); ++r)
        out.insert(txt(ds.row(r)[0]).trimmed());
    return out;
}

const char* const kQuotaTables[] = {"清单AM人材机", "清单内插AM人材机", "清单增运内插人材机", "清单定额人材机",
                                    "清单定额多选一人材机", "清单定额表", "清单换算"};

}  // namespace

bool TPriceReuse::Single(TTreeList& TreeMitem, TTreeNode* targetNode, db::Connection& src, bool other,
                         const QString& source, const QString& target, const QString& Fdbname, const TBillEditArgs& a)
{
    if (!a.conn || source.isEmpty() || target.isEmpty())
        return false;
    db::Connection& c = *a.conn;
    if (HasChildBills(c, a.project_code, target))
        return false;
    if (QuotaCount(c, a.project_code, target) > 0) {
        TMessageBox::ShowMessage(QStringLiteral("已经套定额不能套用单价"));
        return false;
    }
    if (TMessageBox::ShowYesNo(QStringLiteral("是否套用单价？，套用单价等同于复制粘贴定额")) != MsgResult::Yes)
        return false;
    copySource(src, other, source, Fdbname);
    if (!other)
        Tcopytype::Paste清单设备表(c, a.project_code, {}, target);  // asks "确定粘贴" when there are rows
    TSourceBill bill(src, source);
    if (!pasteInto(bill.conn(), source, target, Fdbname, a))
        return false;
    if (a.F定额UP && targetNode) {
        TMainItem::LoadNodeDe(c, TreeMitem, a.project_code, a.F定额UP, targetNode);
        TMainItem::SaveMainitemNodeOrder(c, TreeMitem, a.project_code, a.F定额UP);
    }
    TBillEdit::RecalcBill(TreeMitem, target, {}, a);
    return true;
}

int TPriceReuse::Batch(db::Connection& src, bool other, const QString& source, const QStringList& targets, int Ftype1,
                       const QString& Fdbname, const TBillEditArgs& a)
{
    if (!a.conn)
        return 0;
    db::Connection& c = *a.conn;
    if (QuotaCount(src, txt(items::projectCode(src)), source) == 0) {
        TMessageBox::ShowMessage(QStringLiteral("单价已经不存在请右键刷新一下"));
        return -1;
    }
    ProgressScope progress(QStringLiteral("正在批量套用单价"), int(targets.size()));
    copySource(src, other, source, Fdbname);
    TSourceBill bill(src, source);
    // The equipment question is asked once, before the first target.
    const bool pasteEquipment = !other && !CopyBuffers().FcopyPQDSB_item.empty() &&
                                TMessageBox::ShowYesNo(QStringLiteral("确定粘贴")) == MsgResult::Yes;
    const QSet<QString> parents = sections(c, a.project_code);
    QStringList done;
    {
        TBatchTransaction tr(c);
        TSqlBatch del(c);
        for (const QString& target : targets) {
            if (target == source || parents.contains(target.trimmed()))
                continue;
            if (QuotaCount(c, a.project_code, target) > 0) {
                if (Ftype1 != 1)
                    continue;
                for (const char* t : kQuotaTables)
                    del.add(QStringLiteral("delete from %1 where project_code=? and item_code=?").arg(QString::fromUtf8(t)),
                            {key(a.project_code), key(target)});
                // Equipment rows go only when the source's equipment takes their place.
                if (pasteEquipment)
                    del.add(QStringLiteral("delete from 清单设备表 where project_code=? and item_code=?"),
                            {key(a.project_code), key(target)});
                del.run();
            }
            if (!pasteInto(bill.conn(), source, target, Fdbname, a))
                continue;
            if (pasteEquipment)
                Tcopytype::Paste清单设备表(c, a.project_code, source, target);
            done << target;
            Progress::step();
        }
        tr.commit();
    }
    TBillEdit::RecalcBills(done, a);
    TMainItem::LeveCalcMainitem(c, a.project_code, a.LEN_QD_综合单价, a.LEN_QD_金额, a.总造价_LEN);
    return int(done.size());
}

int TPriceReuse::Auto(db::Connection& other, TTreeList& TreePrices, TTreeList& TreeMitem, const QString& Fdbname,
                      const TBillEditArgs& a)
{
    if (!a.conn)
        return 0;
    if (TMessageBox::ShowYesNo(QStringLiteral("确定自动根据名称单位进行套价？")) != MsgResult::Yes)
        return -1;
    db::Connection& c = *a.conn;
    ProgressScope progress(QStringLiteral("正在批量套用单价"), TreePrices.count());
    // Bills that may still be priced, by trimmed name and unit; a bill leaves once priced.
    QMultiHash<QPair<QString, QString>, TTreeNode*> open;
    for (TTreeNode* t : TreeMitem.rows()) {
        if (!TMainItem::IsBill(t))
            continue;
        if (t->firstChild() && TMainItem::IsBill(t->firstChild()))
            continue;
        open.insert({t->text(QStringLiteral("名称")).trimmed(), t->text(QStringLiteral("单位")).trimmed()}, t);
    }
    QStringList done;
    TBatchTransaction tr(c);
    for (TTreeNode* p : TreePrices.rows()) {
        Progress::step();
        if (p->text(QStringLiteral("ISPRICE")) != QLatin1String("Y"))
            continue;
        const QPair<QString, QString> k{p->text(QStringLiteral("ITEM_NAME")).trimmed(),
                                        p->text(QStringLiteral("UNIT")).trimmed()};
        QList<TTreeNode*> matches = open.values(k);
        if (matches.isEmpty())
            continue;
        // values() lists the last inserted first: take them in the tree's order.
        std::sort(matches.begin(), matches.end(),
                  [](TTreeNode* x, TTreeNode* y) { return x->absoluteIndex() < y->absoluteIndex(); });
        const QString source = p->text(QStringLiteral("ITEM_CODE"));
        std::unique_ptr<TSourceBill> bill;
        for (TTreeNode* t : matches) {
            const QString target = t->text(QStringLiteral("ITEM_CODE"));
            if (QuotaCount(c, a.project_code, target) > 0) {
                open.remove(k, t);
                continue;
            }
            if (!bill) {
                copySource(other, true, source, Fdbname);
                bill = std::make_unique<TSourceBill>(other, source);
            }
            if (pasteInto(bill->conn(), source, target, Fdbname, a))
                done << target;
            open.remove(k, t);
        }
    }
    tr.commit();
    TBillEdit::RecalcBills(done, a);
    TMainItem::LeveCalcMainitem(c, a.project_code, a.LEN_QD_综合单价, a.LEN_QD_金额, a.总造价_LEN);
    return int(done.size());
}

bool TPriceReuse::OpenOther(db::Connection& mem, const QString& path, const QString& ownFile, QString* error)
{
    auto fail = [&](const QString& m) {
        if (error)
            *error = m;
        return false;
    };
    if (!ownFile.isEmpty() && QFileInfo(path).canonicalFilePath() == QFileInfo(ownFile).canonicalFilePath())
        return fail(QStringLiteral("不能借调本工程的单价：") + path);
    const QString why = WorkingCopy::checkProjectFile(path);
    if (!why.isEmpty())
        return fail(why);
    db::Connection fresh = db::Connection::memory();
    QString reason;
    if (!WorkingCopy::loadProject(fresh, path, &reason))
        return fail(reason.isEmpty() ? QStringLiteral("无法打开工程文件：") + path : reason);
    // Older files are brought up to date in their copy; the file on disk stays as it is.
    TUpdateDatabseNew::ExecUpdateDataBase(fresh);
    mem = std::move(fresh);
    return true;
}

void TPriceReuse::SetFAryPitempos(AryTitempos& a, TTreeList& TreeMitem, const QString& project_code, int topIndex)
{
    if (!TreeMitem.focused())
        return;
    Titempos* rec = nullptr;
    for (Titempos& r : a)
        if (r.PROJECT_CODE == project_code) {
            rec = &r;
            break;
        }
    if (!rec) {
        a.push_back({});
        rec = &a.back();
    }
    rec->PROJECT_CODE = project_code;
    rec->topindex = topIndex;
    rec->FExp.clear();
    for (TTreeNode* n : TreeMitem.rows())
        rec->FExp.push_back(n->expanded());
}

int TPriceReuse::GetFAryPitempos(const AryTitempos& a, TTreeList& TreeMitem, const QString& project_code)
{
    const Titempos* rec = nullptr;
    for (const Titempos& r : a)
        if (r.PROJECT_CODE == project_code) {
            rec = &r;
            break;
        }
    if (!rec)
        return -1;
    TTreeUpdate update(TreeMitem);
    const std::vector<TTreeNode*> rows = TreeMitem.rows();
    for (size_t i = 0; i < rows.size() && i < rec->FExp.size(); ++i) {
        if (rec->FExp[i])
            rows[i]->expand();
        else
            rows[i]->collapse();
    }
    if (rec->topindex >= 0 && size_t(rec->topindex) < rows.size())
        TreeMitem.setFocused(rows[size_t(rec->topindex)]);
    return rec->topindex;
}

std::unique_ptr<TTreeList> TPriceReuse::MakeSelItemTree()
{
    auto t = std::make_unique<TTreeList>(
        QStringLiteral("TreeFindItem"),
        QStringList{QStringLiteral("SEL"), QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("单位"),
                    QStringLiteral("工程量"), QStringLiteral("综合单价"), QStringLiteral("限单价"), QStringLiteral("备注"),
                    QStringLiteral("ITEM_CODE"), QStringLiteral("HASDE")});
    t->setColumnCaption(QStringLiteral("SEL"), QStringLiteral("选择"));
    t->setColumnCaption(QStringLiteral("编号"), QStringLiteral("序号"));
    t->setColumnVisible(QStringLiteral("ITEM_CODE"), false);
    t->setColumnVisible(QStringLiteral("HASDE"), false);
    return t;
}

void TPriceReuse::FillSelItem(db::Connection& c, const QString& project_code, TTreeList& tree, const QString& text,
                              bool exact)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return;
    db::DataSet ds;
    if (!TPublicVar::GetDataSet(
            c,
            QStringLiteral("select ITEM_CODE,编号,名称,单位,工程量,综合单价,限价单价,备注,(select count(*) from 清单定额表 where "
                           "project_code=a.project_code and item_code=a.item_code) as aa from 项目清单表 a where "
                           "project_code=? and ") +
                (exact ? QStringLiteral("名称 = ?") : QStringLiteral("名称 like ? escape '\\'")) +
                QStringLiteral(" and ITEM_CODE not in (select PARENT_ID from 项目清单表 where PARENT_ID is not null) "
                               "order by ORDER_ID"),
            &ds, {key(project_code), exact ? t : SearchText::Contains(t)}))
        return;
    TMainItem::AddTreeFindItem(tree, ds, true);
    TTreeUpdate update(tree);
    const std::vector<TTreeNode*> rows = tree.rows();
    for (size_t r = 0; r < rows.size(); ++r) {
        const bool has = db::toNumber(ds.value(int(r), QStringLiteral("aa"))) != 0;
        rows[r]->setText(QStringLiteral("HASDE"), has ? QStringLiteral("Y") : QStringLiteral("N"));
        rows[r]->setText(QStringLiteral("SEL"), has ? QStringLiteral("N") : QStringLiteral("Y"));
    }
}

void TPriceReuse::TickAll(TTreeList& tree, bool on)
{
    TTreeUpdate update(tree);
    for (TTreeNode* n : tree.rows())
        n->setText(QStringLiteral("SEL"), on ? QStringLiteral("Y") : QStringLiteral("N"));
}

void TPriceReuse::TickUnpriced(TTreeList& tree)
{
    TTreeUpdate update(tree);
    for (TTreeNode* n : tree.rows())
        n->setText(QStringLiteral("SEL"),
                   n->text(QStringLiteral("HASDE")) == QLatin1String("Y") ? QStringLiteral("N") : QStringLiteral("Y"));
}

QStringList TPriceReuse::Ticked(TTreeList& tree)
{
    QStringList out;
    for (TTreeNode* n : tree.rows())
        if (n->text(QStringLiteral("SEL")) == QLatin1String("Y"))
            out << n->text(QStringLiteral("ITEM_CODE"));
    return out;
}
