#include "fee_library.h"

#include "db/data_file.h"
#include "library_copy.h"
#include "tree_depth.h"
#include "main_feilv.h"
#include "message_box.h"
#include "numfmt.h"
#include "public_var.h"
#include "tree_links.h"
#include "tree_list.h"

namespace {

const QString kStandardTaken = QStringLiteral("此费率标准已经存在");
const QString kRegionTaken = QStringLiteral("此地区已经存在");

// "insert into T(cols) select cols from T where <cond>", with the column `replaced` taking the
// bound value ?1 instead of its own. Columns come from the copy (a file's layout): quoted.
QString copyRowsSql(db::Connection& mem, const QString& table, const QString& replaced, const QString& where)
{
    const QStringList cols = mem.columns(table);
    QStringList target, source;
    for (const QString& c : cols) {
        target << db::ident(c);
        source << (c.compare(replaced, Qt::CaseInsensitive) == 0 ? QStringLiteral("?1") : db::ident(c));
    }
    return QStringLiteral("insert into %1(%2) select %3 from %1 where %4")
        .arg(db::ident(table), target.join(QLatin1Char(',')), source.join(QLatin1Char(',')), where);
}

bool failed(const QString& what, const db::Error& e)
{
    TMessageBox::ShowMessage(what + QStringLiteral("失败：") + db::plainText(e));
    return false;
}

qint64 count(db::Connection& mem, const QString& sql, const QVariantList& params)
{
    return mem.scalar(sql, params).toLongLong();
}

}  // namespace

const QStringList& TFeeLibrary::FlglTables()
{
    static const QStringList l = {QStringLiteral("费率主表"),     QStringLiteral("费率值"),
                                  QStringLiteral("费率地区"),     QStringLiteral("费率文件标准"),
                                  QStringLiteral("取费公式表"),   QStringLiteral("费率参数设定值"),
                                  QStringLiteral("规费费率")};
    return l;
}

const QStringList& TFeeLibrary::GridItems()
{
    static const QStringList l = {
        QStringLiteral("冬季施工"), QStringLiteral("雨季施工"), QStringLiteral("夜间施工"), QStringLiteral("高原施工"),
        QStringLiteral("风沙施工"), QStringLiteral("沿海施工"), QStringLiteral("行车干扰"), QStringLiteral("安全施工"),
        QStringLiteral("临时设施"), QStringLiteral("施工辅助"), QStringLiteral("工地转移"), QStringLiteral("养老保险"),
        QStringLiteral("失业保险"), QStringLiteral("医疗保险"), QStringLiteral("住房公积"), QStringLiteral("工伤保险"),
        QStringLiteral("基本费用"), QStringLiteral("食品运输"), QStringLiteral("职工探亲"), QStringLiteral("职工取暖"),
        QStringLiteral("财务费用")};
    return l;
}

db::Connection TFeeLibrary::Open(const QString& path)
{
    db::Connection mem = TLibraryCopy::load(path);
    QStringList missing;
    for (const QString& t : FlglTables())
        if (!mem.tableExists(t))
            missing << t;
    if (!missing.isEmpty())
        throw db::Error(QStringLiteral("不是有效的费率文件：") + path + QStringLiteral("\n缺少表：") +
                        missing.join(QStringLiteral("、")));
    if (TreeDepth::linkShapeOf(mem, QStringLiteral("select ID,PARENT_ID from 取费公式表")).deepest > TreeDepth::kMaxLevels)
        throw db::Error(TreeDepth::damagedTreeText(QStringLiteral("取费公式"), path));
    return mem;
}

bool TFeeLibrary::Save(db::Connection& mem, const QString& path)
{
    if (!mem.isOpen() || path.isEmpty())
        return true;
    try {
        TLibraryCopy::save(mem, path, FlglTables());
        return true;
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(QStringLiteral("费率文件保存失败，文件未改变：") + path + QLatin1Char('\n') + db::plainText(e));
        return false;
    }
}

// ---------------------------------------------------------------- rate grid

QStringList TFeeLibrary::Regions(db::Connection& mem)
{
    QStringList l;
    db::DataSet q;
    if (mem.isOpen() && TPublicVar::GetDataSet(mem, QStringLiteral("select 地区 from 费率地区 order by order_id "), &q))
        for (int r = 0; r < q.rowCount(); ++r)
            l << q.text(r, QStringLiteral("地区"));
    return l;
}

QStringList TFeeLibrary::Standards(db::Connection& mem, const QString& region)
{
    QStringList l;
    db::DataSet q;
    if (mem.isOpen() &&
        TPublicVar::GetDataSet(mem, QStringLiteral("select * from 费率文件标准 where 地区=?"), &q, {region}))
        for (int r = 0; r < q.rowCount(); ++r)
            l << q.text(r, QStringLiteral("费率文件名称"));
    return l;
}

std::vector<TFeeLibrary::RateRow> TFeeLibrary::RateRows(db::Connection& mem, const QString& region,
                                                        const QString& standard, const QString& item)
{
    std::vector<RateRow> rows;
    db::DataSet q;
    if (!mem.isOpen() ||
        !TPublicVar::GetDataSet(mem,
                                QStringLiteral("select * from 费率值 where 地区=? and 费率文件名称=? and 费率项目=? "
                                               "order by 参数号"),
                                &q, {region, standard, item}))
        return rows;
    for (int r = 0; r < q.rowCount(); ++r) {
        RateRow row;
        row.地区 = q.text(r, QStringLiteral("地区"));
        row.费率文件名称 = q.text(r, QStringLiteral("费率文件名称"));
        row.费率项目 = q.text(r, QStringLiteral("费率项目"));
        row.参数号 = q.text(r, QStringLiteral("参数号"));
        row.参数名称 = q.text(r, QStringLiteral("参数名称"));
        row.ORDER_ID = q.text(r, QStringLiteral("ORDER_ID"));
        for (const QString& c : TMainfeilv::ClassColumns())
            row.rates << q.text(r, c);
        rows.push_back(row);
    }
    return rows;
}

bool TFeeLibrary::SaveRateRow(db::Connection& mem, const RateRow& row)
{
    if (!mem.isOpen())
        return false;
    QVariantList params{row.参数名称};
    QStringList sets{QStringLiteral("参数名称=?")};
    const QStringList& cls = TMainfeilv::ClassColumns();
    for (int k = 0; k < cls.size(); ++k) {
        double v = 0;
        if (!TMainfeilv::ParseNumber(k < row.rates.size() ? row.rates[k] : QString(), v, cls[k]))
            return false;
        params << v;
        sets << cls[k] + QStringLiteral("=?");
    }
    params << row.地区 << row.费率文件名称 << row.费率项目 << row.参数号;
    return TPublicVar::ExeCuteSQL(mem,
                                  QStringLiteral(" update 费率值 set  ") + sets.join(QLatin1Char(',')) +
                                      QStringLiteral(" where 地区=? and 费率文件名称=? and 费率项目=? and 参数号=?"),
                                  params);
}

// ---------------------------------------------------------------- standards

bool TFeeLibrary::CopyStandard(db::Connection& mem, const QString& region, const QString& standard,
                               const QString& newName)
{
    if (!mem.isOpen() || region.isEmpty() || standard.isEmpty() || newName.trimmed().isEmpty())
        return false;
    try {
        // Two standards of one name would mix their rows, and every lookup takes the first.
        if (count(mem, QStringLiteral("select count(*) from 费率文件标准 where 地区=? and 费率文件名称=?"),
                  {region, newName}) > 0) {
            TMessageBox::ShowMessage(kStandardTaken);
            return false;
        }
        const QString where = QStringLiteral("地区=?2 and 费率文件名称=?3");
        db::Transaction t(mem);
        for (const QString& table : {QStringLiteral("费率文件标准"), QStringLiteral("费率值"), QStringLiteral("规费费率")})
            mem.exec(copyRowsSql(mem, table, QStringLiteral("费率文件名称"), where), {newName, region, standard});
        t.commit();
        return true;
    } catch (const db::Error& e) {
        return failed(QStringLiteral("复制费率标准"), e);
    }
}

bool TFeeLibrary::RenameStandard(db::Connection& mem, const QString& region, const QString& standard,
                                 const QString& newName)
{
    if (!mem.isOpen() || region.isEmpty() || standard.isEmpty() || newName.trimmed().isEmpty())
        return false;
    try {
        if (count(mem, QStringLiteral("select count(*) from 费率文件标准 where 地区=? and 费率文件名称=?"),
                  {region, newName}) > 0) {
            TMessageBox::ShowMessage(kStandardTaken);
            return false;
        }
        db::Transaction t(mem);
        for (const QString& table : {QStringLiteral("费率文件标准"), QStringLiteral("费率值"), QStringLiteral("规费费率")})
            mem.exec(QStringLiteral("update %1 set 费率文件名称=? where 地区=? and 费率文件名称=?").arg(db::ident(table)),
                     {newName, region, standard});
        // The library's parameter row is what new projects start from: it follows the name.
        mem.exec(QStringLiteral("update 费率参数设定值 set 费率标准=? where 工程所在地=? and 费率标准=?"),
                 {newName, region, standard});
        t.commit();
        return true;
    } catch (const db::Error& e) {
        return failed(QStringLiteral("修改费率标准名称"), e);
    }
}

// ---------------------------------------------------------------- statutory fees

std::array<double, 5> TFeeLibrary::Guifei(db::Connection& mem, const QString& region, const QString& standard)
{
    std::array<double, 5> v{};
    db::DataSet q;
    if (mem.isOpen() &&
        TPublicVar::GetDataSet(mem,
                               QStringLiteral("select 养老保险,失业保险,医疗保险,住房公积金,工伤保险 from 规费费率  "
                                              "where 地区=? and 费率文件名称=?"),
                               &q, {region, standard}) &&
        !q.isEmpty())
        for (int i = 0; i < 5; ++i)
            v[size_t(i)] = TPublicVar::StrToFloat(db::toText(q.value(0, i)));
    return v;
}

bool TFeeLibrary::SaveGuifei(db::Connection& mem, const QString& region, const QString& standard,
                             const std::array<double, 5>& values)
{
    if (!mem.isOpen())
        return false;
    try {
        QVariantList p;
        for (double d : values)
            p << d;
        p << region << standard;
        db::Transaction t(mem);
        mem.exec(QStringLiteral("update 规费费率 set 养老保险=?,失业保险=?,医疗保险=?,住房公积金=?,工伤保险=? "
                                "where 地区=? and 费率文件名称=?"),
                 p);
        // A standard without its row gets one: the values typed are not dropped.
        if (mem.changes() == 0)
            mem.exec(QStringLiteral("insert into 规费费率(养老保险,失业保险,医疗保险,住房公积金,工伤保险,地区,费率文件名称) "
                                    "values(?,?,?,?,?,?,?)"),
                     p);
        t.commit();
        return true;
    } catch (const db::Error& e) {
        return failed(QStringLiteral("保存规费"), e);
    }
}

// ---------------------------------------------------------------- regions

std::vector<TFeeLibrary::Region> TFeeLibrary::RegionRows(db::Connection& mem)
{
    std::vector<Region> l;
    db::DataSet q;
    if (!mem.isOpen() ||
        !TPublicVar::GetDataSet(mem, QStringLiteral("Select 地区,ORDER_ID,系统项 From 费率地区 ORDER BY ORDER_ID "), &q))
        return l;
    for (int r = 0; r < q.rowCount(); ++r)
        l.push_back({q.text(r, QStringLiteral("地区")), int(numfmt::ToIntClamped(q.number(r, QStringLiteral("ORDER_ID")))),
                     q.text(r, QStringLiteral("系统项")).trimmed() == QStringLiteral("Y")});
    return l;
}

void TFeeLibrary::SaveOrderId(db::Connection& mem, const QStringList& names)
{
    if (!mem.isOpen())
        return;
    try {
        db::Transaction t(mem);
        db::Statement st = mem.prepare(QStringLiteral("update  费率地区 set order_id=? where 地区=?"));
        for (int i = 0; i < names.size(); ++i) {
            st.bindAll({i + 1, names[i]});
            st.exec();
        }
        t.commit();
    } catch (const db::Error& e) {
        failed(QStringLiteral("保存地区顺序"), e);
    }
}

bool TFeeLibrary::IsSystemRegion(db::Connection& mem, const QString& region)
{
    if (!mem.isOpen())
        return false;
    try {
        return count(mem, QStringLiteral("select count(*) from 费率地区 where 地区=? and trim(ifnull(系统项,''))='Y'"),
                     {region}) > 0;
    } catch (const db::Error&) {
        return false;
    }
}

bool TFeeLibrary::CopyRegion(db::Connection& mem, const QString& region, const QString& newName)
{
    if (!mem.isOpen() || region.isEmpty() || newName.trimmed().isEmpty())
        return false;
    try {
        if (count(mem, QStringLiteral("select count(*) from 费率地区 where 地区=?"), {newName}) > 0) {
            TMessageBox::ShowMessage(kRegionTaken);
            return false;
        }
        db::Transaction t(mem);
        mem.exec(QStringLiteral(" insert into 费率地区(地区,ORDER_ID,系统项)  values(?,999,'N')"), {newName});
        for (const QString& table : {QStringLiteral("费率文件标准"), QStringLiteral("费率值"), QStringLiteral("规费费率")})
            mem.exec(copyRowsSql(mem, table, QStringLiteral("地区"), QStringLiteral("地区=?2")), {newName, region});
        t.commit();
    } catch (const db::Error& e) {
        return failed(QStringLiteral("复制地区"), e);
    }
    QStringList names;
    for (const Region& r : RegionRows(mem))
        names << r.name;
    SaveOrderId(mem, names);
    return true;
}

bool TFeeLibrary::RenameRegion(db::Connection& mem, const QString& region, const QString& newName)
{
    if (!mem.isOpen() || region.isEmpty() || newName.trimmed().isEmpty() || IsSystemRegion(mem, region))
        return false;
    try {
        if (count(mem, QStringLiteral("select count(*) from 费率地区 where 地区=?"), {newName}) > 0) {
            TMessageBox::ShowMessage(kRegionTaken);
            return false;
        }
        db::Transaction t(mem);
        for (const QString& table : {QStringLiteral("费率地区"), QStringLiteral("费率文件标准"), QStringLiteral("费率值"),
                                     QStringLiteral("规费费率")})
            mem.exec(QStringLiteral("update %1 set 地区=? where 地区=?").arg(db::ident(table)), {newName, region});
        mem.exec(QStringLiteral("update 费率参数设定值 set 工程所在地=? where 工程所在地=?"), {newName, region});
        t.commit();
        return true;
    } catch (const db::Error& e) {
        return failed(QStringLiteral("修改地区名称"), e);
    }
}

bool TFeeLibrary::DeleteRegion(db::Connection& mem, const QString& region)
{
    if (!mem.isOpen() || region.isEmpty() || IsSystemRegion(mem, region))
        return false;
    if (TMessageBox::ShowYesNo(QStringLiteral("确定删除")) != MsgResult::Yes)
        return false;
    try {
        db::Transaction t(mem);
        for (const QString& table : {QStringLiteral("费率地区"), QStringLiteral("费率文件标准"), QStringLiteral("费率值"),
                                     QStringLiteral("规费费率")})
            mem.exec(QStringLiteral("delete from %1 where 地区=?").arg(db::ident(table)), {region});
        t.commit();
        return true;
    } catch (const db::Error& e) {
        return failed(QStringLiteral("删除地区"), e);
    }
}

// ---------------------------------------------------------------- formula tree

namespace {

QString cell(TTreeNode* n, const char* col) { return n->text(QString::fromUtf8(col)); }

bool sameNumber(const QString& text, qint64 v)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    return ok && d == double(v);
}

QString parentIdOf(TTreeNode* n) { return n->parent() ? cell(n->parent(), "ID") : QStringLiteral("-1"); }

// The stored parent written for the rows whose tree parent changed.
bool storeParents(db::Connection& mem, const std::vector<TTreeNode*>& rows)
{
    try {
        db::Transaction t(mem);
        db::Statement st = mem.prepare(QStringLiteral("update 取费公式表  set PARENT_ID=? where  ID=?"));
        for (TTreeNode* n : rows) {
            n->setText(QStringLiteral("PARENT_ID"), parentIdOf(n));
            st.bindAll({parentIdOf(n), cell(n, "ID")});
            st.exec();
        }
        t.commit();
        return true;
    } catch (const db::Error& e) {
        return failed(QStringLiteral("保存计算公式"), e);
    }
}

std::vector<TTreeNode*> selectedOrFocused(TTreeList& tree)
{
    std::vector<TTreeNode*> sel = tree.selection();
    if (sel.empty() && tree.focused())
        sel.push_back(tree.focused());
    return sel;
}

TTreeNode* insertRow(db::Connection& mem, TTreeList& tree, TTreeNode* parent, TTreeNode* before)
{
    qint64 id = 0;
    try {
        id = TPublicVar::getMaxID(mem, QStringLiteral("取费公式表"), QStringLiteral("ID"));
    } catch (const db::Error& e) {
        failed(QStringLiteral("增加计算公式"), e);
        return nullptr;
    }
    TTreeNode* n = before ? tree.insertBefore(before) : tree.add(parent);
    n->setText(QStringLiteral("ID"), QString::number(id));
    n->setText(QStringLiteral("PARENT_ID"), parentIdOf(n));
    n->setText(QStringLiteral("LEVE"), QString::number(n->level() + 1));
    n->setText(QStringLiteral("ORDER_ID"), QString::number(n->absoluteIndex()));
    if (!TPublicVar::ExeCuteSQL(mem, QStringLiteral("insert into 取费公式表(ID,ORDER_ID,LEVE,PARENT_ID)  values(?,?,?,?)"),
                                {id, n->absoluteIndex(), n->level() + 1, parentIdOf(n)})) {
        tree.remove(n);
        return nullptr;
    }
    if (parent)
        parent->expand();
    tree.clearSelection();
    tree.setFocused(n);
    TFeeFormulaTree::SaveTreeGsNodeOrder(mem, tree);
    return n;
}

TPublicVar::SiblingOps<TTreeNode*> siblingOps(TTreeList& tree)
{
    return {[](TTreeNode* n) { return n->prevSibling(); }, [](TTreeNode* n) { return n->nextSibling(); },
            [&tree](TTreeNode* n, TTreeNode* before) { tree.moveBefore(n, before); }};
}

}  // namespace

QStringList TFeeFormulaTree::Columns()
{
    return {QStringLiteral("ID"),   QStringLiteral("PARENT_ID"), QStringLiteral("LEVE"),     QStringLiteral("ORDER_ID"),
            QStringLiteral("代号"), QStringLiteral("费用项目"),  QStringLiteral("计算说明"), QStringLiteral("计算表达式")};
}

void TFeeFormulaTree::AddQfGs(db::Connection& mem, TTreeList& TreeGs)
{
    TTreeUpdate upd(TreeGs);
    TreeGs.clear();
    db::DataSet q;
    if (!mem.isOpen() || !TPublicVar::GetDataSet(mem, QStringLiteral("select * from 取费公式表 order by order_id"), &q))
        return;
    const QStringList cols = Columns();
    std::vector<QString> ids, parents;
    for (int r = 0; r < q.rowCount(); ++r) {
        ids.push_back(q.text(r, QStringLiteral("ID")));
        parents.push_back(q.text(r, QStringLiteral("PARENT_ID")));
    }
    // Each row under its parent wherever that stands; rows without one at the top level.
    const std::vector<int> parentOf = TreeLinks::parentsOf(ids, parents);
    std::vector<TTreeNode*> nodes(size_t(q.rowCount()), nullptr);
    for (int r : TreeLinks::depthFirst(parentOf)) {
        const int p = parentOf[size_t(r)];
        TTreeNode* n = TreeGs.add(p >= 0 ? nodes[size_t(p)] : nullptr);
        nodes[size_t(r)] = n;
        for (const QString& c : cols)
            n->setText(c, q.hasField(c) ? q.text(r, c) : QString());
    }
    TreeGs.fullExpand();
}

bool TFeeFormulaTree::SaveTreeGsNode(db::Connection& mem, TTreeNode* node)
{
    if (!node || !mem.isOpen())
        return false;
    return TPublicVar::ExeCuteSQL(mem,
                                  QStringLiteral("update 取费公式表 set  代号=? ,费用项目=? ,计算说明=? ,计算表达式=? where id=?"),
                                  {cell(node, "代号"), cell(node, "费用项目"), cell(node, "计算说明"),
                                   cell(node, "计算表达式"), cell(node, "ID")});
}

TTreeNode* TFeeFormulaTree::AddtongjiNode(db::Connection& mem, TTreeList& TreeGs)
{
    if (!mem.isOpen())
        return nullptr;
    TTreeNode* f = TreeGs.focused();
    if (!f)
        return insertRow(mem, TreeGs, nullptr, nullptr);
    return insertRow(mem, TreeGs, f->parent(), f->nextSibling());
}

TTreeNode* TFeeFormulaTree::AddChildNode(db::Connection& mem, TTreeList& TreeGs)
{
    TTreeNode* f = TreeGs.focused();
    if (!mem.isOpen() || !f)
        return nullptr;
    return insertRow(mem, TreeGs, f, nullptr);
}

bool TFeeFormulaTree::deleteTreeGsNode(db::Connection& mem, TTreeList& TreeGs)
{
    TTreeNode* f = TreeGs.focused();
    if (!mem.isOpen() || !f || f->hasChildren())
        return false;
    if (TMessageBox::ShowYesNo(QStringLiteral("确定删除")) != MsgResult::Yes)
        return false;
    if (!TPublicVar::ExeCuteSQL(mem, QStringLiteral("delete from 取费公式表 where ID=?"), {cell(f, "ID")}))
        return false;
    TreeGs.remove(f);
    return true;
}

void TFeeFormulaTree::MoveUpNode(db::Connection& mem, TTreeList& TreeGs)
{
    if (!mem.isOpen() || !TreeGs.focused())
        return;
    const std::vector<TTreeNode*> sel = selectedOrFocused(TreeGs);
    const int level = sel.front()->level();
    const auto ops = siblingOps(TreeGs);
    for (TTreeNode* n : sel)
        if (n->level() == level && !TPublicVar::NodeUP(n, ops))
            break;
    SaveTreeGsNodeOrder(mem, TreeGs);
}

void TFeeFormulaTree::MoveDownNode(db::Connection& mem, TTreeList& TreeGs)
{
    if (!mem.isOpen() || !TreeGs.focused())
        return;
    const std::vector<TTreeNode*> sel = selectedOrFocused(TreeGs);
    const int level = sel.front()->level();
    const auto ops = siblingOps(TreeGs);
    for (auto it = sel.rbegin(); it != sel.rend(); ++it)
        if ((*it)->level() == level && !TPublicVar::NodeDown(*it, ops))
            break;
    SaveTreeGsNodeOrder(mem, TreeGs);
}

void TFeeFormulaTree::UpLeveNode(db::Connection& mem, TTreeList& TreeGs)
{
    if (!mem.isOpen())
        return;
    const std::vector<TTreeNode*> sel = selectedOrFocused(TreeGs);
    if (sel.empty() || !sel.front()->parent())
        return;
    TTreeNode* oldParent = sel.front()->parent();
    std::vector<TTreeNode*> moved;
    // From the last backwards, each right after the old parent: the rows keep their order.
    for (auto it = sel.rbegin(); it != sel.rend(); ++it) {
        TTreeNode* n = *it;
        if (n->parent() != oldParent)
            continue;
        if (TTreeNode* next = oldParent->nextSibling())
            TreeGs.moveBefore(n, next);
        else
            TreeGs.moveAsLastChild(n, oldParent->parent());
        moved.push_back(n);
    }
    storeParents(mem, moved);
    SaveTreeGsNodeOrder(mem, TreeGs);
}

void TFeeFormulaTree::DownLeveNode(db::Connection& mem, TTreeList& TreeGs)
{
    if (!mem.isOpen())
        return;
    const std::vector<TTreeNode*> sel = selectedOrFocused(TreeGs);
    if (sel.empty() || !sel.front()->prevSibling())
        return;
    TTreeNode* oldParent = sel.front()->parent();
    std::vector<TTreeNode*> moved;
    for (TTreeNode* n : sel) {
        if (n->parent() != oldParent)
            continue;
        TTreeNode* prev = n->prevSibling();
        if (!prev)
            continue;
        // Each row goes under its own previous sibling and stores that row as its parent, so
        // a selection with gaps keeps links and tree in agreement.
        TreeGs.moveAsLastChild(n, prev);
        prev->expand();
        moved.push_back(n);
    }
    storeParents(mem, moved);
    SaveTreeGsNodeOrder(mem, TreeGs);
}

int TFeeFormulaTree::SaveTreeGsNodeOrder(db::Connection& mem, TTreeList& TreeGs)
{
    if (!mem.isOpen())
        return 0;
    struct Change {
        TTreeNode* node;
        int leve, order;
        QString parent;
    };
    std::vector<Change> changes;
    const std::vector<TTreeNode*>& rows = TreeGs.rows();
    for (int i = 0; i < int(rows.size()); ++i) {
        TTreeNode* n = rows[size_t(i)];
        const int leve = n->level() + 1;
        const QString parent = parentIdOf(n);
        const QString storedParent = cell(n, "PARENT_ID").trimmed();
        const bool parentSame = storedParent == parent || sameNumber(storedParent, parent.toLongLong());
        if (sameNumber(cell(n, "LEVE"), leve) && sameNumber(cell(n, "ORDER_ID"), i) && parentSame)
            continue;
        changes.push_back({n, leve, i, parent});
    }
    if (changes.empty())
        return 0;
    try {
        db::Transaction t(mem);
        db::Statement st =
            mem.prepare(QStringLiteral("update 取费公式表 set leve=?,order_id=?,PARENT_ID=? where  ID=?"));
        for (const Change& c : changes) {
            st.bindAll({c.leve, c.order, c.parent, cell(c.node, "ID")});
            st.exec();
        }
        t.commit();
    } catch (const db::Error& e) {
        failed(QStringLiteral("保存计算公式顺序"), e);
        return 0;
    }
    for (const Change& c : changes) {
        c.node->setText(QStringLiteral("LEVE"), QString::number(c.leve));
        c.node->setText(QStringLiteral("ORDER_ID"), QString::number(c.order));
        c.node->setText(QStringLiteral("PARENT_ID"), c.parent);
    }
    return int(changes.size());
}
