#include "report_tree.h"

#include "tree_depth.h"

#include "app_paths.h"
#include "db/data_file.h"
#include "message_box.h"
#include "public_var.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kFolder = QStringLiteral("文件夹");
const QString kReport = QStringLiteral("报表");

QString cell(const TTreeNode* n, const char* col) { return n->text(QString::fromUtf8(col)); }

void showFailure(const db::Error& e)
{
    TMessageBox::ShowMessage(db::plainText(e));
}

// The project filter of a statement ("" for the library).
QString proWhere(const TReportStore& s) { return s.system ? QString() : QStringLiteral("project_code=? and "); }

// Inserts the REPORT_DIR row of a new node (and its REPORT_FILE row for a report) in one
// transaction.
void insertNode(const TReportStore& s, const TTreeNode* n, const QByteArray* blob)
{
    db::Connection& c = *s.conn;
    db::Transaction t(c);
    const QVariantList common = {cell(n, "ID").toLongLong(), cell(n, "报表名称"), cell(n, "ORDER_ID").toLongLong(),
                                 cell(n, "LEVE").toLongLong(), cell(n, "PARENT_ID").toLongLong(), cell(n, "CAT")};
    if (s.system) {
        QVariantList p = common;
        p << s.key.toLongLong();
        c.exec(QStringLiteral("insert into REPORT_DIR(ID,报表名称,ORDER_ID,LEVE,PARENT_ID,CAT,分类ID) values(?,?,?,?,?,?,?)"),
               p);
        if (blob)
            c.exec(QStringLiteral("insert into REPORT_FILE(ID,报表) values(?,?)"),
                   {common[0], blob->isNull() ? QVariant() : QVariant(*blob)});
    } else {
        QVariantList p = common;
        p.prepend(s.key);
        c.exec(QStringLiteral("insert into REPORT_DIR(PROJECT_CODE,ID,报表名称,ORDER_ID,LEVE,PARENT_ID,CAT) "
                              "values(?,?,?,?,?,?,?)"),
               p);
        if (blob)
            c.exec(QStringLiteral("insert into REPORT_FILE(project_code,ID,报表) values(?,?,?)"),
                   {s.key, common[0], blob->isNull() ? QVariant() : QVariant(*blob)});
    }
    t.commit();
}

// Completes a new node's cells and writes it; the node is removed again when that fails.
bool finishNewNode(const TReportStore& s, TTreeList& tree, TTreeNode* n, const QString& name, const QString& cat,
                   const QString& parentId, const QByteArray* blob)
{
    try {
        const qint64 id = TPublicVar::getMaxID(*s.conn, QStringLiteral("REPORT_DIR"), QStringLiteral("ID"));
        n->setText(QStringLiteral("ID"), QString::number(id));
        n->setText(QStringLiteral("报表名称"), name);
        n->setText(QStringLiteral("ORDER_ID"), QString::number(n->absoluteIndex()));
        n->setText(QStringLiteral("LEVE"), QString::number(n->level() + 1));
        n->setText(QStringLiteral("PARENT_ID"), parentId);
        n->setText(QStringLiteral("CAT"), cat);
        n->setText(QStringLiteral("CHK"), QStringLiteral("N"));
        if (tree.columnIndex(QStringLiteral("PROJECT_CODE")) >= 0 && !s.system)
            n->setText(QStringLiteral("PROJECT_CODE"), s.key);
        insertNode(s, n, blob);
    } catch (const db::Error& e) {
        tree.remove(n);
        showFailure(e);
        return false;
    }
    tree.setFocused(n);
    Treport::SaveOrder(s, tree);
    return true;
}

// Runs statements in one transaction; false (shown) when one fails, nothing written then.
bool runAll(db::Connection& c, const std::vector<std::pair<QString, QVariantList>>& list)
{
    try {
        db::Transaction t(c);
        for (const auto& [sql, params] : list)
            c.exec(sql, params);
        t.commit();
        return true;
    } catch (const db::Error& e) {
        showFailure(e);
        return false;
    }
}

QByteArray emptyTemplate()
{
    QFile f(AppPaths::sysdata(QStringLiteral("其他/null.rmf")));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

}  // namespace

QStringList Treport::TreeColumns(bool project)
{
    QStringList cols = {QStringLiteral("CHK"),      QStringLiteral("报表名称"), QStringLiteral("ID"),
                        QStringLiteral("ORDER_ID"), QStringLiteral("LEVE"),     QStringLiteral("PARENT_ID"),
                        QStringLiteral("CAT"),      QStringLiteral("输出页脚"), QStringLiteral("输出页眉"),
                        QStringLiteral("双面打印")};
    if (project)
        cols << QStringLiteral("PROJECT_CODE");
    return cols;
}

static std::unique_ptr<TTreeList> makeTree(const QString& name, bool project)
{
    auto t = std::make_unique<TTreeList>(name, Treport::TreeColumns(project));
    t->setColumnCaption(QStringLiteral("CHK"), QStringLiteral("选择"));
    t->setColumnCaption(QStringLiteral("报表名称"), QStringLiteral("报表名称"));
    for (const QString& c : Treport::TreeColumns(project).mid(2))
        t->setColumnVisible(c, false);
    return t;
}

std::unique_ptr<TTreeList> Treport::MakeTreeSysReport() { return makeTree(QStringLiteral("TreeSysReport"), false); }
std::unique_ptr<TTreeList> Treport::MakeTreeProReport() { return makeTree(QStringLiteral("TreeProReport"), true); }

QString Treport::SysLibraryPath() { return AppPaths::sysdata(QStringLiteral("报表/概预算表格.NGR")); }

bool Treport::OPenSysCon(db::Connection& conn)
{
    const QString path = SysLibraryPath();
    if (!QFileInfo::exists(path)) {
        TMessageBox::ShowMessage(path + QStringLiteral(" 不存在"));
        return false;
    }
    try {
        db::Connection c = db::openChecked(path,
                                           {{QStringLiteral("REPORT_DIR"), {QStringLiteral("ID"), QStringLiteral("PARENT_ID")}},
                                            {QStringLiteral("REPORT_FILE"), {QStringLiteral("ID")}}},
                                           db::OpenMode::ReadWrite);
        const QString tree = DamagedTree(c, QStringLiteral("REPORT_DIR"), path);
        if (!tree.isEmpty()) {
            if (db::firstRefusal(path))
                TMessageBox::ShowMessage(tree);
            return false;
        }
        conn = std::move(c);
        return true;
    } catch (const db::Error& e) {
        // The page asks for the library each time it is entered: one message for the file.
        if (db::firstRefusal(path))
            TMessageBox::ShowMessage(db::refusalText(e, path));
        return false;
    }
}

QString Treport::DamagedTree(db::Connection& conn, const QString& table, const QString& path)
{
    // Measured as loadTree builds the tree: in ORDER_ID order, under an earlier row.
    TreeDepth::InOrder tree;
    db::Statement st = conn.prepare(QStringLiteral("select ID,PARENT_ID from %1 order by ORDER_ID").arg(db::ident(table)));
    while (st.step()) {
        tree.add(st.shownText(0), st.shownText(1));
        if (tree.tooDeep())
            return TreeDepth::damagedTreeText(QStringLiteral("报表目录"), path);
    }
    return {};
}

void Treport::AddTreeSysReportCat(db::Connection& conn, AryPReportCat& cats)
{
    if (!conn.isOpen())
        return;
    cats.clear();
    try {
        // One-time upgrade; the category column is added also where an earlier upgrade created
        // the category table but not the column.
        db::Transaction t(conn);
        if (!conn.tableExists(QStringLiteral("报表分类"))) {
            conn.exec(QStringLiteral("Create  TABLE 报表分类(分类ID integer,分类名称 varchar(300),ORDER_ID integer, Primary "
                                     "Key(分类ID)) "));
            conn.exec(QStringLiteral("insert into 报表分类(分类ID,分类名称,ORDER_ID) values(1,'默认报表',1) "));
        }
        if (!conn.columns(QStringLiteral("REPORT_DIR")).contains(QStringLiteral("分类ID"), Qt::CaseInsensitive)) {
            conn.exec(QStringLiteral("alter table REPORT_DIR add column 分类ID integer "));
            conn.exec(QStringLiteral("update REPORT_DIR set 分类ID=1 "));
        }
        t.commit();
        db::DataSet ds =
            conn.query(QStringLiteral(" Select 分类ID,分类名称,ORDER_ID  From 报表分类  order by ORDER_ID "));
        for (int r = 0; r < ds.rowCount(); ++r)
            cats.push_back({r, ds.text(r, QStringLiteral("分类ID")), ds.text(r, QStringLiteral("分类名称"))});
    } catch (const db::Error& e) {
        showFailure(e);
    }
}

static void loadTree(TTreeList& tree, const db::DataSet& ds, const QString& project_code)
{
    TTreeUpdate upd(tree);
    tree.clear();
    QHash<QString, TTreeNode*> byId;  // the first node with each ID, as FindNodebyID finds it
    const QStringList cols = Treport::TreeColumns(!project_code.isNull());
    for (int r = 0; r < ds.rowCount(); ++r) {
        const QString parent = ds.text(r, QStringLiteral("PARENT_ID"));
        TTreeNode* p = parent == QLatin1String("-1") ? nullptr : byId.value(parent);
        TTreeNode* n = tree.add(p);
        for (const QString& c : cols) {
            if (ds.hasField(c))
                n->setText(c, ds.text(r, c));
        }
        if (!ds.hasField(QStringLiteral("CHK")) || n->text(QStringLiteral("CHK")).isEmpty())
            n->setText(QStringLiteral("CHK"), QStringLiteral("N"));
        if (!project_code.isNull())
            n->setText(QStringLiteral("PROJECT_CODE"), project_code);
        const QString id = n->text(QStringLiteral("ID"));
        if (!byId.contains(id))
            byId.insert(id, n);
    }
}

void Treport::AddTreeSysReport(db::Connection& conn, TTreeList& tree, const QString& cat_id)
{
    if (!conn.isOpen())
        return;
    QString sql = QStringLiteral(" Select ID,报表名称,ORDER_ID,LEVE,PARENT_ID,CAT,输出页脚,输出页眉,双面打印  From REPORT_DIR ");
    QVariantList params;
    if (!cat_id.isEmpty()) {
        sql += QStringLiteral(" where 分类ID=?");
        params << cat_id.toLongLong();
    }
    sql += QStringLiteral(" Order by  ORDER_ID ");
    db::DataSet ds;
    try {
        ds = conn.query(sql, params);
    } catch (const db::Error& e) {
        showFailure(e);
        return;
    }
    loadTree(tree, ds, QString());
    tree.fullCollapse();
}

void Treport::AddTreeProReport(db::Connection& conn, TTreeList& tree, const QString& project_code)
{
    db::DataSet ds;
    try {
        ds = conn.query(QStringLiteral(" Select ID,报表名称,ORDER_ID,LEVE,PARENT_ID,CAT,输出页脚,输出页眉,双面打印,CHK  From "
                                       "REPORT_DIR where project_code=? Order by  ORDER_ID "),
                        {project_code});
    } catch (const db::Error& e) {
        showFailure(e);
        return;
    }
    loadTree(tree, ds, project_code.isNull() ? QStringLiteral("") : project_code);
    tree.fullExpand();
}

TTreeNode* Treport::FindNodebyID(TTreeList& tree, const QString& id)
{
    if (id == QLatin1String("-1"))
        return nullptr;
    for (TTreeNode* n : tree.rows())
        if (n->text(QStringLiteral("ID")) == id)
            return n;
    return nullptr;
}

bool Treport::IsReport(const TTreeNode* node) { return node && node->text(QStringLiteral("CAT")) == kReport; }

bool Treport::SaveOrder(const TReportStore& s, TTreeList& tree)
{
    std::vector<std::pair<TTreeNode*, std::pair<int, int>>> changed;
    for (TTreeNode* n : tree.rows()) {
        const int pos = n->absoluteIndex() + 1;
        const int lev = n->level() + 1;
        if (n->text(QStringLiteral("ORDER_ID")) == QString::number(pos) &&
            n->text(QStringLiteral("LEVE")) == QString::number(lev))
            continue;
        changed.push_back({n, {pos, lev}});
    }
    if (changed.empty())
        return true;
    try {
        db::Transaction t(*s.conn);
        db::Statement st = s.conn->prepare(QStringLiteral("update REPORT_DIR SET ORDER_ID=?,LEVE=? where ") + proWhere(s) +
                                           QStringLiteral("Id=?"));
        for (const auto& [n, v] : changed) {
            const qint64 id = n->text(QStringLiteral("ID")).toLongLong();
            st.bindAll(s.system ? QVariantList{v.first, v.second, id} : QVariantList{v.first, v.second, s.key, id});
            st.exec();
        }
        t.commit();
    } catch (const db::Error& e) {
        showFailure(e);
        return false;
    }
    for (const auto& [n, v] : changed) {
        n->setText(QStringLiteral("ORDER_ID"), QString::number(v.first));
        n->setText(QStringLiteral("LEVE"), QString::number(v.second));
    }
    return true;
}

void Treport::AddDir(const TReportStore& s, TTreeList& tree, bool Ispre)
{
    TTreeNode* n = nullptr;
    QString parentId = QStringLiteral("-1");
    {
        TTreeUpdate upd(tree);
        TTreeNode* F = tree.focused();
        TTreeNode* next = F ? F->nextSibling() : nullptr;
        if (F && F->parent()) {
            n = tree.add(F->parent());
            F->parent()->expand();
            parentId = F->parent()->text(QStringLiteral("ID"));
        } else {
            n = tree.add(nullptr);
        }
        if (Ispre && F)
            tree.moveBefore(n, F);
        else if (!Ispre && F && next)
            tree.moveBefore(n, next);
    }
    finishNewNode(s, tree, n, QStringLiteral("新建文件夹"), kFolder, parentId, nullptr);
}

void Treport::AddZiDir(const TReportStore& s, TTreeList& tree)
{
    TTreeNode* F = tree.focused();
    if (!F || IsReport(F))
        return;
    TTreeNode* n = nullptr;
    {
        TTreeUpdate upd(tree);
        n = tree.add(F);
        F->expand();
    }
    finishNewNode(s, tree, n, QStringLiteral("新建文件夹"), kFolder, F->text(QStringLiteral("ID")), nullptr);
}

void Treport::AddFile(const TReportStore& s, TTreeList& tree)
{
    TTreeNode* F = tree.focused();
    TTreeNode* n = nullptr;
    QString parentId = QStringLiteral("-1");
    {
        TTreeUpdate upd(tree);
        if (!F || (IsReport(F) && !F->parent())) {
            n = tree.add(nullptr);
        } else if (IsReport(F)) {
            n = tree.add(F->parent());
            F->parent()->expand();
            parentId = F->text(QStringLiteral("PARENT_ID"));
        } else {
            n = tree.add(F);
            F->expand();
            parentId = F->text(QStringLiteral("ID"));
        }
    }
    const QByteArray blob = emptyTemplate();
    finishNewNode(s, tree, n, QStringLiteral("新建报表"), kReport, parentId, &blob);
}

void Treport::EditName(const TReportStore& s, TTreeList& tree, const std::function<bool(QString*)>& askName)
{
    TTreeNode* F = tree.focused();
    if (!F || !askName)
        return;
    QString name = F->text(QStringLiteral("报表名称"));
    if (!askName(&name) || name.trimmed().isEmpty())
        return;
    if (!runAll(*s.conn, {{QStringLiteral("update REPORT_DIR set 报表名称=? where ") + proWhere(s) + QStringLiteral("Id=?"),
                           s.system ? QVariantList{name, F->text(QStringLiteral("ID")).toLongLong()}
                                    : QVariantList{name, s.key, F->text(QStringLiteral("ID")).toLongLong()}}}))
        return;
    F->setText(QStringLiteral("报表名称"), name);
}

void Treport::DelNode(const TReportStore& s, TTreeList& tree)
{
    if (tree.selectionCount() == 0)
        return;
    if (TMessageBox::ShowYesNo(QStringLiteral("确定删除选中项目及子项吗")) != MsgResult::Yes)
        return;
    std::vector<TTreeNode*> doomed;
    for (TTreeNode* n : tree.rows()) {
        if (!n->selected() && n->parent() && n->parent()->selected())
            n->setSelected(true);
        if (n->selected())
            doomed.push_back(n);
    }
    std::vector<std::pair<QString, QVariantList>> list;
    for (TTreeNode* n : doomed) {
        const qint64 id = n->text(QStringLiteral("ID")).toLongLong();
        const QVariantList p = s.system ? QVariantList{id} : QVariantList{s.key, id};
        list.push_back({QStringLiteral("delete from REPORT_DIR where ") + proWhere(s) + QStringLiteral("ID=?"), p});
        list.push_back({QStringLiteral("delete from REPORT_FILE where ") + proWhere(s) + QStringLiteral("ID=?"), p});
    }
    if (!runAll(*s.conn, list))
        return;
    TTreeUpdate upd(tree);
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        tree.remove(*it);
}

static QVariantList parentParams(const TReportStore& s, const QString& parent, const QString& id)
{
    return s.system ? QVariantList{parent.toLongLong(), id.toLongLong()}
                    : QVariantList{parent.toLongLong(), s.key, id.toLongLong()};
}

void Treport::UpLeveNode(const TReportStore& s, TTreeList& tree)
{
    const std::vector<TTreeNode*> sel = tree.selection();
    if (sel.empty() || !sel.front()->parent())
        return;
    TTreeNode* X = sel.front();
    TTreeNode* Q = X->parent();
    const QString oldParent = X->text(QStringLiteral("PARENT_ID"));
    const QString newParent = Q->parent() ? Q->text(QStringLiteral("PARENT_ID")) : QStringLiteral("-1");
    const std::vector<TTreeNode*> rows = tree.rows();
    std::vector<TTreeNode*> moving;
    std::vector<std::pair<QString, QVariantList>> list;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        TTreeNode* n = *it;
        if (!n->selected() || n->text(QStringLiteral("PARENT_ID")) != oldParent || n->parent() != Q)
            continue;
        moving.push_back(n);
        list.push_back({QStringLiteral("update REPORT_DIR  set PARENT_ID=? where ") + proWhere(s) + QStringLiteral("ID=?"),
                        parentParams(s, newParent, n->text(QStringLiteral("ID")))});
    }
    if (!runAll(*s.conn, list))
        return;
    {
        TTreeUpdate upd(tree);
        for (TTreeNode* n : moving) {
            n->setText(QStringLiteral("PARENT_ID"), newParent);
            if (TTreeNode* after = Q->nextSibling())
                tree.moveBefore(n, after);
            else
                tree.moveAsLastChild(n, Q->parent());
        }
    }
    SaveOrder(s, tree);
}

void Treport::DownLeveNode(const TReportStore& s, TTreeList& tree)
{
    const std::vector<TTreeNode*> sel = tree.selection();
    if (sel.empty())
        return;
    TTreeNode* X = sel.front();
    TTreeNode* P = X->prevSibling();
    if (!P || IsReport(P))
        return;
    const QString oldParent = X->text(QStringLiteral("PARENT_ID"));
    const QString newParent = P->text(QStringLiteral("ID"));
    const std::vector<TTreeNode*> rows = tree.rows();
    std::vector<TTreeNode*> moving;
    std::vector<std::pair<QString, QVariantList>> list;
    for (size_t i = size_t(X->absoluteIndex()); i < rows.size(); ++i) {
        TTreeNode* n = rows[i];
        if (!n->selected() || n->text(QStringLiteral("PARENT_ID")) != oldParent || n->parent() != X->parent())
            continue;
        moving.push_back(n);
        list.push_back({QStringLiteral("update REPORT_DIR  set   PARENT_ID=? where ") + proWhere(s) + QStringLiteral("ID=?"),
                        parentParams(s, newParent, n->text(QStringLiteral("ID")))});
    }
    if (!runAll(*s.conn, list))
        return;
    {
        TTreeUpdate upd(tree);
        for (TTreeNode* n : moving) {
            n->setText(QStringLiteral("PARENT_ID"), newParent);
            tree.moveAsLastChild(n, P);
        }
        P->expand();
    }
    SaveOrder(s, tree);
}

void Treport::MoveUpNode(const TReportStore& s, TTreeList& tree)
{
    const std::vector<TTreeNode*> sel = tree.selection();
    if (!tree.focused() || sel.empty())
        return;
    const int L = sel.front()->level();
    {
        TTreeUpdate upd(tree);
        for (TTreeNode* n : sel) {
            if (n->level() != L)
                continue;
            TTreeNode* prev = n->prevSibling();
            if (!prev)
                break;
            tree.moveBefore(n, prev);
        }
    }
    SaveOrder(s, tree);
}

void Treport::MoveDownNode(const TReportStore& s, TTreeList& tree)
{
    const std::vector<TTreeNode*> sel = tree.selection();
    if (!tree.focused() || sel.empty())
        return;
    const int L = sel.front()->level();
    {
        TTreeUpdate upd(tree);
        for (auto it = sel.rbegin(); it != sel.rend(); ++it) {
            TTreeNode* n = *it;
            if (n->level() != L)
                continue;
            TTreeNode* next = n->nextSibling();
            if (!next)
                break;
            tree.moveBefore(next, n);
        }
    }
    SaveOrder(s, tree);
}

bool Treport::ReadTemplate(db::Connection& conn, bool system, const QString& project_code, const QString& id,
                           QByteArray* blob)
{
    db::DataSet ds = system ? conn.query(QStringLiteral("select ID,报表 from REPORT_FILE where ID=?"), {id.toLongLong()})
                            : conn.query(QStringLiteral("select ID,报表 from REPORT_FILE  where project_code=? and ID=?"),
                                         {project_code, id.toLongLong()});
    if (ds.isEmpty())
        return false;
    *blob = ds.value(0, 1).toByteArray();
    return true;
}

void Treport::SetProChecked(db::Connection& conn, const QString& project_code, const QString& id, bool on)
{
    runAll(conn, {{QStringLiteral("update REPORT_DIR set CHK=? where Project_code=? and  Id=?"),
                   {on ? QStringLiteral("Y") : QStringLiteral("N"), project_code, id.toLongLong()}}});
}

void Treport::TickDescendants(TTreeNode* node, const QString& value)
{
    for (int i = 0; i < node->childCount(); ++i) {
        node->child(i)->setText(QStringLiteral("CHK"), value);
        TickDescendants(node->child(i), value);
    }
}
