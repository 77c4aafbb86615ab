// Bill templates: the template files of sysdata/清单范本, the list offered for a project type,
// and the template tree of the bill page.

#include "item_trees.h"
#include "items_sql.h"
#include "main_item.h"

#include "db/data_file.h"

#include "app_paths.h"
#include "message_box.h"
#include "public_var.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

using items::txt;

// Takes the name without its extension, as AddComQdFB lists it, and puts ".qd" back.
QString TMainItem::QdFBPath(const QString& name)
{
    return AppPaths::sysdata(QStringLiteral("清单范本/") + name + QStringLiteral(".qd"));
}

// Picks templates by a word in their file name, not by their content. A project type outside the
// chain below, like a missing folder, gives an empty list.
QStringList TMainItem::AddComQdFB(const QString& Xmleixing)
{
    QStringList out;
    const QDir dir(AppPaths::sysdata(QStringLiteral("清单范本")));
    if (!dir.exists())
        return out;
    QStringList files;
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files))
        if (fi.fileName().endsWith(QLatin1String(".qd"), Qt::CaseInsensitive))
            files << fi.fileName();
    std::sort(files.begin(), files.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    const auto has = [](const QString& n, const char* part) { return n.contains(QString::fromUtf8(part)); };
    for (QString name : files) {
        // The filter above let in only names ending in ".qd" in some letter case, so exactly those
        // three characters go.
        name.chop(3);
        bool add = false;
        // The words are matched as unbroken substrings. "概预算" does not contain "概算", so the 概算
        // branch has to test for it separately; it does contain "预算", so in the last branch that
        // test adds nothing.
        if (Xmleixing == QStringLiteral("2003清单范本") || Xmleixing == QStringLiteral("2009清单范本"))
            add = has(name, "清单");
        else if (Xmleixing == QStringLiteral("可行性估算") || Xmleixing == QStringLiteral("建议估算"))
            add = has(name, "估算");
        else if (Xmleixing == QStringLiteral("概算"))
            add = has(name, "概算") || has(name, "概预算");
        else if (Xmleixing == QStringLiteral("预算"))
            add = has(name, "概算") || has(name, "预算") || has(name, "概预算");
        if (add)
            out << name;
    }
    return out;
}

bool TMainItem::OpenQdFB(db::Connection& AdoQDcon, const QString& name)
{
    // Closed before any check, so a false return leaves the caller without the previous template
    // still open; Addqdfb then shows an empty tree.
    AdoQDcon.close();
    const QString path = QdFBPath(name);
    if (!QFileInfo::exists(path)) {
        TMessageBox::ShowMessage(QStringLiteral("清单范本文件不存在：") + QDir::toNativeSeparators(path));
        return false;
    }
    // The file is opened into a local connection and handed to the caller only after every check
    // has passed. A db::Error from opening or checking ends in the message below.
    try {
        // The template is only read here; a damaged one is refused, not shown in part.
        db::Connection c = db::Connection::open(path, db::OpenMode::ReadOnly);
        db::checkIntact(c, path);
        if (!c.tableExists(QStringLiteral("清单表"))) {
            TMessageBox::ShowMessage(QStringLiteral("不是清单范本文件（缺少 清单表）：") + QDir::toNativeSeparators(path));
            return false;
        }
        // These are the columns Addqdfb selects; a column added to its query belongs here too.
        db::requireTables(c, path,
                          {{QStringLiteral("清单表"),
                            QStringLiteral("ID,PARENT_ID,LEVE,ORDER_ID,编号,名称,单位,代号,计算公式").split(QLatin1Char(','))}});
        AdoQDcon = std::move(c);
        return true;
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(QStringLiteral("无法打开清单范本文件：") + QDir::toNativeSeparators(path) +
                                 QLatin1Char('\n') + db::plainText(e));
        return false;
    }
}

// Rebuilds the tree from the connection OpenQdFB filled. The tree is cleared first, so a closed
// connection or a failed query leaves it empty.
void TMainItem::Addqdfb(db::Connection& AdoQDcon, TTreeList& TreeQdFB)
{
    TTreeUpdate update(TreeQdFB);
    TreeQdFB.clear();
    if (!AdoQDcon.isOpen())
        return;
    db::DataSet ds;
    if (!TPublicVar::GetDataSet(AdoQDcon,
                                QStringLiteral("select ID,PARENT_ID,LEVE,ORDER_ID,编号,名称,单位,代号,计算公式 from 清单表  "
                                               "order by order_id "),
                                &ds))
        return;
    // Same order as the select list: the loop below pairs cols[i] with field i, so the query, this
    // array and the bound of 9 must change together.
    const int cols[] = {TreeQdFB.col(QStringLiteral("ID")),     TreeQdFB.col(QStringLiteral("PARENT_ID")),
                        TreeQdFB.col(QStringLiteral("LEVE")),   TreeQdFB.col(QStringLiteral("ORDER_ID")),
                        TreeQdFB.col(QStringLiteral("编号")),   TreeQdFB.col(QStringLiteral("名称")),
                        TreeQdFB.col(QStringLiteral("单位")),   TreeQdFB.col(QStringLiteral("代号")),
                        TreeQdFB.col(QStringLiteral("计算公式"))};
    // A row stored before its parent (or without one) becomes a root.
    items::TDepthFirstAdder adder(TreeQdFB);
    for (int r = 0; r < ds.rowCount(); ++r) {
        TTreeNode* n = adder.add(txt(ds.value(r, 0)), txt(ds.value(r, 1)));
        // No node means the row would lie too deep; the rows already added are dropped, so no
        // partial template is shown.
        if (!n) {
            TreeQdFB.clear();
            TMessageBox::ShowMessage(TreeDepth::tooDeepText() + QStringLiteral("，无法显示清单范本。\n") +
                                     QDir::toNativeSeparators(AdoQDcon.path()));
            return;
        }
        const auto& row = ds.row(r);
        for (int i = 0; i < 9; ++i)
            n->setText(cols[i], txt(row[size_t(i)]));
    }
    // Only the first root is opened, so its direct children show while deeper levels stay folded.
    TreeQdFB.fullCollapse();
    if (TTreeNode* f = TreeQdFB.first())
        f->expand();
}

// Keeps the order of nodes, which matters to ImportExcelTree: it looks for a record's parent only
// at or before that record. Fields not set here keep their defaults.
AryPitem TMainItem::QdFBItems(TTreeList& TreeQdFB, const std::vector<TTreeNode*>& nodes, bool trim)
{
    AryPitem out;
    out.reserve(nodes.size());
    auto v = [&](TTreeNode* n, const char* c) {
        const QString s = n->text(QString::fromUtf8(c));
        return trim ? s.trimmed() : s;
    };
    for (TTreeNode* n : nodes) {
        Titem it;
        it.ITEM_CODE = v(n, "ID");
        // A row without an ID gets its position in the tree as its code. With trim set, an ID of
        // blanks counts as empty too.
        if (it.ITEM_CODE.isEmpty())
            it.ITEM_CODE = QString::number(n->absoluteIndex());
        it.PARENT_ID = v(n, "PARENT_ID");
        // "-1" is the parent code ImportExcelTree also stores for top-level rows.
        if (it.PARENT_ID.isEmpty())
            it.PARENT_ID = QStringLiteral("-1");
        it.编号 = v(n, "编号");
        it.名称 = v(n, "名称");
        it.单位 = v(n, "单位");
        it.代号 = v(n, "代号");
        it.计算公式 = v(n, "计算公式");
        out.push_back(std::move(it));
    }
    return out;
}

// Collects the ticked rows in tree order and unticks them, so a second call returns nothing until
// rows are ticked again. Parents are not added: if row 7 under row 5 is ticked alone, its record
// still names parent 5, and ImportExcelTree, finding no such record in the list, treats it as a
// top row.
AryPitem TMainItem::TakeTickedQdFB(TTreeList& TreeQdFB)
{
    const int chk = TreeQdFB.col(QStringLiteral("CHK"));
    std::vector<TTreeNode*> ticked;
    {
        TTreeUpdate update(TreeQdFB);
        for (TTreeNode* n : TreeQdFB.rows())
            if (n->text(chk) == QLatin1String("Y")) {
                n->setText(chk, QStringLiteral("N"));
                ticked.push_back(n);
            }
    }
    return QdFBItems(TreeQdFB, ticked, true);
}
