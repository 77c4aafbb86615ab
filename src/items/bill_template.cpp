#include "bill_template.h"

#include "app_paths.h"
#include "bills_tree_source.h"
#include "db/data_file.h"
#include "library_copy.h"
#include "message_box.h"
#include "public_var.h"
#include "tree_depth.h"
#include "tree_links.h"
#include "tree_list.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

QString cell(TTreeNode* n, const char* col) { return n->text(QString::fromUtf8(col)); }

bool failed(const QString& what, const db::Error& e)
{
    TMessageBox::ShowMessage(what + QStringLiteral("失败：") + db::plainText(e));
    return false;
}

// Orders one group of siblings (row indexes in table order) along their NextID chains: each
// chain is walked from its first row (one no sibling names), stopping at a row already placed;
// rows no chain reaches (a ring, a chain cut by an empty NextID) follow in table order.
std::vector<int> chainOrder(const std::vector<int>& group, const std::vector<qint64>& ids,
                            const std::vector<QString>& nextIds)
{
    QHash<qint64, int> byId;
    for (int r : group)
        byId.insert(ids[size_t(r)], r);
    QSet<int> named;
    for (int r : group) {
        bool ok = false;
        const qint64 next = nextIds[size_t(r)].trimmed().toLongLong(&ok);
        if (ok && byId.contains(next) && byId.value(next) != r)
            named.insert(byId.value(next));
    }
    std::vector<int> order;
    QSet<int> placed;
    for (int start : group) {
        if (named.contains(start) || placed.contains(start))
            continue;
        int r = start;
        while (r >= 0 && !placed.contains(r)) {
            placed.insert(r);
            order.push_back(r);
            bool ok = false;
            const qint64 next = nextIds[size_t(r)].trimmed().toLongLong(&ok);
            r = ok && byId.contains(next) ? byId.value(next) : -1;
        }
    }
    for (int r : group)
        if (!placed.contains(r)) {
            placed.insert(r);
            order.push_back(r);
        }
    return order;
}

}  // namespace

QStringList TBillTemplate::Columns()
{
    return {QStringLiteral("ID"),   QStringLiteral("PARENT_ID"), QStringLiteral("LEVE"), QStringLiteral("ORDER_ID"),
            QStringLiteral("编号"), QStringLiteral("名称"),      QStringLiteral("单位"), QStringLiteral("代号"),
            QStringLiteral("计算公式"), QStringLiteral("固定ID")};
}

std::vector<std::pair<QString, QString>> TBillTemplate::Files()
{
    std::vector<std::pair<QString, QString>> l;
    QDir dir(AppPaths::sysdata(QStringLiteral("清单范本")));
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files, QDir::Name))
        if (f.suffix().compare(QLatin1String("qd"), Qt::CaseInsensitive) == 0)
            l.emplace_back(f.fileName(), f.absoluteFilePath());
    return l;
}

const QStringList& TBillTemplate::SavedTables()
{
    static const QStringList l = {QStringLiteral("清单表")};
    return l;
}

db::Connection TBillTemplate::Open(const QString& path)
{
    db::Connection mem = TLibraryCopy::load(path);
    if (!mem.tableExists(QStringLiteral("清单表")))
        throw db::Error(QStringLiteral("不是有效的清单范本文件（没有表 清单表）：") + path);
    // The copy remembers its file, which its messages name.
    mem.setUserName(path);
    return mem;
}

void TBillTemplate::AddTree(db::Connection& mem, TTreeList& TreeQ)
{
    TTreeUpdate upd(TreeQ);
    TreeQ.clear();
    db::DataSet q;
    if (!mem.isOpen() ||
        !TPublicVar::GetDataSet(mem,
                                QStringLiteral("select ID,PARENT_ID,LEVE,ORDER_ID,编号,名称,单位,代号,计算公式,固定ID from 清单表  "
                                               "order by order_id "),
                                &q))
        return;
    std::vector<QString> ids, parents;
    for (int r = 0; r < q.rowCount(); ++r) {
        ids.push_back(q.text(r, QStringLiteral("ID")));
        parents.push_back(q.text(r, QStringLiteral("PARENT_ID")));
    }
    const std::vector<int> parentOf = TreeLinks::parentsOf(ids, parents);
    std::vector<int> levels;
    const std::vector<int> order = TreeLinks::depthFirst(parentOf, &levels);
    if (!levels.empty() && *std::max_element(levels.begin(), levels.end()) > TreeDepth::kMaxLevels) {
        TMessageBox::ShowMessage(TreeDepth::tooDeepText() + QStringLiteral("，无法显示清单范本。") +
                                 (mem.userName().isEmpty() ? QString()
                                                           : QLatin1Char('\n') + QDir::toNativeSeparators(mem.userName())));
        return;
    }
    std::vector<TTreeNode*> nodes(size_t(q.rowCount()), nullptr);
    const QStringList cols = Columns();
    for (int r : order) {
        const int p = parentOf[size_t(r)];
        TTreeNode* n = TreeQ.add(p >= 0 ? nodes[size_t(p)] : nullptr);
        nodes[size_t(r)] = n;
        for (int c = 0; c < cols.size(); ++c)
            n->setText(c, q.text(r, cols[c]));
    }
    TreeQ.fullCollapse();
}

bool TBillTemplate::SaveRow(db::Connection& mem, TTreeNode* node)
{
    if (!node || !mem.isOpen())
        return false;
    return TPublicVar::ExeCuteSQL(mem,
                                  QStringLiteral("update 清单表 set 代号=?,计算公式=?,固定ID=?,编号=?,名称=?,单位=? where ID=?"),
                                  {cell(node, "代号"), cell(node, "计算公式"), cell(node, "固定ID"), cell(node, "编号"),
                                   cell(node, "名称"), cell(node, "单位"), cell(node, "ID")});
}

bool TBillTemplate::SaveDaihao(db::Connection& mem, TTreeNode* node)
{
    if (!node || !mem.isOpen())
        return false;
    return TPublicVar::ExeCuteSQL(mem, QStringLiteral("update 清单表 set 代号=?,计算公式=? where ID=?"),
                                  {cell(node, "代号"), cell(node, "计算公式"), cell(node, "ID")});
}

bool TBillTemplate::Clear(db::Connection& mem, TTreeList& TreeQ)
{
    if (!mem.isOpen())
        return false;
    if (TMessageBox::ShowYesNo(QStringLiteral("确定删除")) != MsgResult::Yes)
        return false;
    if (!TPublicVar::ExeCuteSQL(mem, QStringLiteral("delete from 清单表 "), {}))
        return false;
    AddTree(mem, TreeQ);
    return true;
}

namespace {
TPublicVar::SiblingOps<TTreeNode*> siblingOps(TTreeList& tree)
{
    return {[](TTreeNode* n) { return n->prevSibling(); }, [](TTreeNode* n) { return n->nextSibling(); },
            [&tree](TTreeNode* n, TTreeNode* before) { tree.moveBefore(n, before); }};
}
}  // namespace

bool TBillTemplate::MoveUp(TTreeList& TreeQ) { return TPublicVar::NodeUP(TreeQ.focused(), siblingOps(TreeQ)); }

bool TBillTemplate::MoveDown(TTreeList& TreeQ) { return TPublicVar::NodeDown(TreeQ.focused(), siblingOps(TreeQ)); }

bool TBillTemplate::SaveOrder(db::Connection& mem, TTreeList& TreeQ)
{
    if (!mem.isOpen())
        return false;
    const std::vector<TTreeNode*>& rows = TreeQ.rows();
    try {
        db::Transaction t(mem);
        db::Statement st = mem.prepare(QStringLiteral("update 清单表 set leve=?,order_id=?,PARENT_ID=? where  ID=?"));
        for (int i = 0; i < int(rows.size()); ++i) {
            TTreeNode* n = rows[size_t(i)];
            const QString parent = n->parent() ? cell(n->parent(), "ID") : QStringLiteral("-1");
            st.bindAll({n->level() + 1, i + 1, parent, cell(n, "ID")});
            st.exec();
        }
        t.commit();
    } catch (const db::Error& e) {
        return failed(QStringLiteral("保存清单顺序"), e);
    }
    TTreeUpdate upd(TreeQ);
    for (int i = 0; i < int(rows.size()); ++i) {
        TTreeNode* n = rows[size_t(i)];
        n->setText(QStringLiteral("LEVE"), QString::number(n->level() + 1));
        n->setText(QStringLiteral("ORDER_ID"), QString::number(i + 1));
        n->setText(QStringLiteral("PARENT_ID"), n->parent() ? cell(n->parent(), "ID") : QStringLiteral("-1"));
    }
    return true;
}

bool TBillTemplate::Save(db::Connection& mem, TTreeList& TreeQ, const QString& path)
{
    if (!mem.isOpen() || path.isEmpty())
        return true;
    // Only into the file that was opened: a template that is gone is not made anew here.
    if (!QFileInfo(path).isFile()) {
        TMessageBox::ShowMessage(QStringLiteral("清单范本文件不存在，未保存：") + path);
        return false;
    }
    if (!SaveOrder(mem, TreeQ))
        return false;
    try {
        TLibraryCopy::save(mem, path, SavedTables());
        return true;
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(QStringLiteral("清单范本保存失败，文件未改变：") + path + QLatin1Char('\n') + db::plainText(e));
        return false;
    }
}

bool TBillTemplate::Import(db::Connection& mem, TBillsTreeSource& source, TTreeList& TreeQ)
{
    if (!mem.isOpen())
        return false;
    std::vector<TBillsTreeRow> all;
    try {
        all = source.readAll();
    } catch (const TBillsTreeError& e) {
        TMessageBox::ShowMessage(QStringLiteral("导入失败：") + db::plainText(e));
        return false;
    }

    // Checked first: only rows with integer keys, each ID once.
    std::vector<const TBillsTreeRow*> rows;
    std::vector<qint64> ids, parents;
    QStringList skipped;
    QSet<qint64> seen;
    for (size_t i = 0; i < all.size(); ++i) {
        const TBillsTreeRow& r = all[i];
        const QString id = r.ID.trimmed();
        if (id.isEmpty())
            continue;
        bool okId = false, okParent = false;
        const qint64 idv = id.toLongLong(&okId);
        const qint64 pv = r.ParentID.trimmed().toLongLong(&okParent);
        const QString where = QStringLiteral("第%1行 ID=%2 ParentID=%3").arg(i + 1).arg(id, r.ParentID.trimmed());
        if (!okId || !okParent) {
            skipped << where + QStringLiteral("：ID 或 ParentID 不是整数");
            continue;
        }
        if (seen.contains(idv)) {
            skipped << where + QStringLiteral("：ID 重复");
            continue;
        }
        seen.insert(idv);
        rows.push_back(&r);
        ids.push_back(idv);
        parents.push_back(pv);
    }

    // A source without one usable row would only empty the template.
    if (rows.empty()) {
        QString text = QStringLiteral("导入失败：文件中没有可导入的行");
        if (!skipped.isEmpty())
            text += QLatin1Char('\n') + skipped.mid(0, 20).join(QLatin1Char('\n'));
        TMessageBox::ShowMessage(text);
        return false;
    }

    // Tree links (missing parents and circles to the top), then siblings along their chains.
    const int n = int(rows.size());
    std::vector<QString> idText, parentText, nextText;
    for (int i = 0; i < n; ++i) {
        idText.push_back(QString::number(ids[size_t(i)]));
        parentText.push_back(QString::number(parents[size_t(i)]));
        nextText.push_back(rows[size_t(i)]->NextID);
    }
    std::vector<int> parentOf = TreeLinks::parentsOf(idText, parentText);
    std::vector<std::vector<int>> groups(size_t(n) + 1);  // the last: the top level
    for (int i = 0; i < n; ++i)
        groups[size_t(parentOf[size_t(i)] < 0 ? n : parentOf[size_t(i)])].push_back(i);
    std::vector<int> order, levels(size_t(n), 1);
    std::vector<std::pair<int, int>> stack;  // (row, level)
    {
        const std::vector<int> top = chainOrder(groups[size_t(n)], ids, nextText);
        for (auto it = top.rbegin(); it != top.rend(); ++it)
            stack.emplace_back(*it, 1);
    }
    while (!stack.empty()) {
        const auto [r, level] = stack.back();
        stack.pop_back();
        order.push_back(r);
        levels[size_t(r)] = level;
        const std::vector<int> ch = chainOrder(groups[size_t(r)], ids, nextText);
        for (auto it = ch.rbegin(); it != ch.rend(); ++it)
            stack.emplace_back(*it, level + 1);
    }
    if (*std::max_element(levels.begin(), levels.end()) > TreeDepth::kMaxLevels) {
        TMessageBox::ShowMessage(QStringLiteral("导入失败：") + TreeDepth::tooDeepText());
        return false;
    }

    try {
        db::Transaction t(mem);
        mem.exec(QStringLiteral("delete from 清单表 "));
        db::Statement ins = mem.prepare(
            QStringLiteral("Insert Into 清单表(ID,PARENT_ID,LEVE,ORDER_ID,编号,名称,单位,备注,固定ID,第三部份费率,NextID)  "
                           "values(?,?,?,?,?,?,?,'',?,'',?)"));
        for (int k = 0; k < int(order.size()); ++k) {
            const int r = order[size_t(k)];
            const TBillsTreeRow& row = *rows[size_t(r)];
            const int p = parentOf[size_t(r)];
            ins.bindAll({ids[size_t(r)], p >= 0 ? ids[size_t(p)] : qint64(-1), levels[size_t(r)], k + 1, row.Code,
                         row.Name, row.Unit, row.StaticID, row.NextID.trimmed()});
            ins.exec();
        }
        t.commit();
    } catch (const db::Error& e) {
        return failed(QStringLiteral("导入"), e);
    }
    AddTree(mem, TreeQ);
    if (!skipped.isEmpty()) {
        const int more = skipped.size() - 20;
        QStringList shown = skipped.mid(0, 20);
        if (more > 0)
            shown << QStringLiteral("……另有 %1 行").arg(more);
        TMessageBox::ShowMessage(QStringLiteral("以下行未导入：\n") + shown.join(QLatin1Char('\n')));
    }
    return true;
}
