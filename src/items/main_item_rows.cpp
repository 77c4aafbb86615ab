// Row operations of the bill tree: inserting lists of bill rows (paste, templates, workbook
// import), showing a bill's quotas under it, moving selected rows among their siblings,
// removing a bill's quotas, the mix materials of a quota, and copying a tick down a subtree.

#include "item_trees.h"
#include "items_sql.h"
#include "main_item.h"

#include "message_box.h"
#include "numfmt.h"
#include "progress.h"
#include "public_var.h"

#include <QHash>

#include <algorithm>

using items::pad;
using items::txt;

namespace {

// The row that sums the chapters: the first row of the tree, a total ("…清单合计") added up from
// the chapters below it rather than by a formula. Older templates have no such row and keep
// their chapters at the top level.
bool IsTotalOverChapters(const TTreeNode* n)
{
    return n && !n->parent() && !TMainItem::IsQuota(n) && n->text(QStringLiteral("计算公式")).trimmed().isEmpty() &&
           n->text(QStringLiteral("名称")).contains(QStringLiteral("合计")) && n->firstChild() &&
           !TMainItem::IsQuota(n->firstChild());
}

// A chapter: a row of the chapter level (below the total over the chapters, or the top level
// where there is none) that is summed by its own rows, not by a formula (the totals below the
// chapters are formula rows), and holds bills, or is named by a code for the totals (the
// template's chapters, empty in a new project). A bill of that level without code and rows below
// stays a bill.
bool IsChapterRow(const TTreeNode* n)
{
    if (!n || TMainItem::IsQuota(n) || !n->text(QStringLiteral("计算公式")).trimmed().isEmpty())
        return false;
    if (n->parent() ? !IsTotalOverChapters(n->parent()) : IsTotalOverChapters(n))
        return false;
    const TTreeNode* first = n->firstChild();
    if (first)
        return !TMainItem::IsQuota(first);
    return !n->text(QStringLiteral("代号")).trimmed().isEmpty();
}

// Whether the row or one of the rows above it is a chapter.
bool InsideChapter(const TTreeNode* n)
{
    for (; n; n = n->parent())
        if (IsChapterRow(n))
            return true;
    return false;
}

}  // namespace

TMainItem::TPasteSteps& TMainItem::PasteSteps()
{
    static TPasteSteps steps;
    return steps;
}

// ---------------------------------------------------------------------------------------------
// Inserting bill rows

void TMainItem::ImportExcelTree(db::Connection& Adocon, TTreeList& TreeMitem, AryPitem& FcopyTreeMitem, bool F定额UP,
                                const QString& project_code, const QString& 路径, int, int, bool OnlyItem)
{
    TTreeUpdate update(TreeMitem);
    for (Titem& it : FcopyTreeMitem) {
        it.NewItem_code.clear();
        it.new_parent_id.clear();
        it.工程量 = numfmt::FloatToText(TPublicVar::StrToFloat(it.工程量));
        it.综合单价 = numfmt::FloatToText(TPublicVar::StrToFloat(it.综合单价));
        it.限价单价 = numfmt::FloatToText(TPublicVar::StrToFloat(it.限价单价));
    }
    if (FcopyTreeMitem.empty())
        return;

    const int cItem = TreeMitem.col(QStringLiteral("ITEM_CODE"));
    const int cParent = TreeMitem.col(QStringLiteral("PARENT_ID"));

    // New codes in list order; a record's children later in the list follow it. A record's new
    // parent is the new code of the nearest record at or before it whose old code its parent
    // code names (one pass with the latest new code of each old code).
    qint64 m = TPublicVar::getMaxID(Adocon, QStringLiteral("项目清单表"), QStringLiteral("item_code"),
                                    QStringLiteral(" where project_code=?"), {items::key(project_code)});
    QHash<QString, QString> latestNew;
    latestNew.reserve(qsizetype(FcopyTreeMitem.size()));
    for (Titem& it : FcopyTreeMitem) {
        it.NewItem_code = QString::number(m++);
        latestNew.insert(it.ITEM_CODE, it.NewItem_code);
        it.new_parent_id = latestNew.value(it.PARENT_ID);
    }

    // The rows of the list's top level that were chapters where they were copied from.
    const bool topsAreChapters = std::all_of(FcopyTreeMitem.begin(), FcopyTreeMitem.end(), [](const Titem& it) {
        return !it.new_parent_id.isEmpty() || it.LEVE.trimmed() == QLatin1String("1");
    });
    // Where the rows go: under the focused chapter, or beside the focused row inside a chapter (a
    // focused quota stands for its bill). Rows at the top level outside every chapter are left
    // out of the chapter sums and so of the total: that is only done when the user says so.
    TTreeNode* F = TreeMitem.focused();
    if (F && IsQuota(F))
        F = F->parent();
    TTreeNode* under = nullptr;  // the chapter the rows go into as its last children
    if (F && IsChapterRow(F)) {
        // Copied chapters stay chapters: they go beside the focused one.
        if (!topsAreChapters)
            under = F;
    }
    if (!under && !InsideChapter(F)) {
        bool hasChapter = false;
        for (int i = 0; i < TreeMitem.topCount() && !hasChapter; ++i) {
            const TTreeNode* t = TreeMitem.top(i);
            hasChapter = IsChapterRow(t);
            if (IsTotalOverChapters(t))
                for (int k = 0; k < t->childCount() && !hasChapter; ++k)
                    hasChapter = IsChapterRow(t->child(k));
        }
        if (hasChapter && !topsAreChapters &&
            TMessageBox::ShowYesNo(QStringLiteral("粘贴的清单将不在任何章节之下，不计入清单合计和投标报价。\n"
                                                  "要放入章节，请先选中该章节或其中的清单。是否仍然粘贴到顶层？")) !=
                MsgResult::Yes)
            return;
    }
    const QString defaultParent =
        under ? under->text(cItem) : (F ? F->text(cParent) : QStringLiteral("-1"));
    // The rows would make the tree deeper than a tree may be: nothing is inserted. A row without
    // a parent among the records goes into the chapter `under`, or beside F at F's level.
    {
        const int besideLevel = under ? under->level() + 2 : (F ? F->level() + 1 : 1);
        QHash<QString, int> levelOf;
        levelOf.reserve(qsizetype(FcopyTreeMitem.size()));
        for (const Titem& it : FcopyTreeMitem) {
            const int parentLevel = it.new_parent_id.isEmpty() || it.new_parent_id == it.NewItem_code
                                        ? besideLevel - 1
                                        : levelOf.value(it.new_parent_id, besideLevel - 1);
            if (parentLevel + 1 > TreeDepth::kMaxLevels) {
                for (Titem& t : FcopyTreeMitem) {
                    t.NewItem_code.clear();
                    t.new_parent_id.clear();
                }
                TMessageBox::ShowMessage(TreeDepth::tooDeepText() + QStringLiteral("，不能插入这些清单。"));
                return;
            }
            levelOf.insert(it.NewItem_code, parentLevel + 1);
        }
    }

    // Existing rows by code (the first in display order), then each new row as it is added.
    QHash<QString, TTreeNode*> byCode;
    for (TTreeNode* n : TreeMitem.rows())
        if (!byCode.contains(n->text(cItem)))
            byCode.insert(n->text(cItem), n);

    const QString insertSql = QStringLiteral(
        "insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称,单位,工程量,量计算式,工程量2,综合单价,"
        "限价单价,代号,计算公式,专项暂定,暂定类别,单价分析,备注) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    TSqlBatch batch(Adocon);
    // The rows of the list's top level follow one another in list order: each goes right after
    // the previous one (the first after the focused row, or last in the chapter), however deep
    // the rows between them are.
    TTreeNode* lastTop = under ? nullptr : F;
    for (Titem& it : FcopyTreeMitem) {
        const bool top = it.new_parent_id.isEmpty();
        QString p = !top ? it.new_parent_id : defaultParent;
        if (p.trimmed().isEmpty())
            p = QStringLiteral("-1");
        TTreeNode* parentNode = nullptr;
        if (p != QLatin1String("-1"))
            parentNode = byCode.value(p, nullptr);
        // The stored parent always names the row the new row is shown under.
        if (!parentNode)
            p = QStringLiteral("-1");
        TTreeNode* n = TreeMitem.add(parentNode);
        items::placeAsLastBill(TreeMitem, n, parentNode);
        if (top) {
            if (lastTop && lastTop != n && lastTop->parent() == n->parent()) {
                if (TTreeNode* next = lastTop->nextSibling(); next && next != n)
                    TreeMitem.moveBefore(n, next);
            }
            lastTop = n;
        }
        n->setText(cItem, it.NewItem_code);
        n->setText(cParent, p);
        const std::pair<const char*, const QString*> cells[] = {
            {"LEVE", &it.LEVE},         {"ORDER_ID", &it.ORDER_ID}, {"编号", &it.编号},         {"名称", &it.名称},
            {"单位", &it.单位},         {"工程量", &it.工程量},     {"工程量2", &it.工程量2},   {"综合单价", &it.综合单价},
            {"代号", &it.代号},         {"专项暂定", &it.专项暂定}, {"暂定类别", &it.暂定类别}, {"单价分析", &it.单价分析},
            {"备注", &it.备注},         {"计算公式", &it.计算公式}, {"限价单价", &it.限价单价}, {"量计算式", &it.量计算式}};
        for (const auto& [col, val] : cells)
            n->setText(QString::fromUtf8(col), *val);
        n->setText(QStringLiteral("类别"), ItemTrees::K清);
        byCode.insert(it.NewItem_code, n);
        // Text from outside (a workbook, another project) is bound, never spliced into SQL.
        batch.add(insertSql, {items::key(project_code), items::key(it.NewItem_code), items::key(p), it.LEVE, it.ORDER_ID,
                              it.编号, it.名称, it.单位, it.工程量, it.量计算式, it.工程量2, it.综合单价, it.限价单价,
                              it.代号, it.计算公式, it.专项暂定, it.暂定类别, it.单价分析, it.备注});
        if (batch.size() > 1000)
            batch.run();
    }
    batch.run();

    if (!OnlyItem) {
        TPasteSteps& steps = PasteSteps();
        {
            ProgressScope progress(QStringLiteral("正在粘贴定额"), int(FcopyTreeMitem.size()));
            const Titem& first = FcopyTreeMitem.front();
            if ((first.PROJECT_CODE != project_code || first.路径 != 路径) && steps.SetNewXiao_code)
                steps.SetNewXiao_code(Adocon, project_code, 路径);
            for (const Titem& it : FcopyTreeMitem) {
                Progress::step();
                if (steps.Paste清单定额 && steps.Paste清单定额(Adocon, project_code, it.ITEM_CODE, it.NewItem_code, 路径) &&
                    F定额UP) {
                    TTreeNode* bill = byCode.value(it.NewItem_code, nullptr);
                    LoadNodeDe(Adocon, TreeMitem, project_code, F定额UP, bill);
                }
            }
        }
        for (const Titem& it : FcopyTreeMitem) {
            if (steps.Paste清单明细构成项)
                steps.Paste清单明细构成项(Adocon, project_code, it.ITEM_CODE, it.NewItem_code);
            if (steps.Paste清单设备表)
                steps.Paste清单设备表(Adocon, project_code, it.ITEM_CODE, it.NewItem_code);
        }
    }
    SaveMainitemNodeOrder(Adocon, TreeMitem, project_code, F定额UP);
}

// ---------------------------------------------------------------------------------------------
// A bill's quotas under it

void TMainItem::LoadNodeDe(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code, bool F定额UP,
                           TTreeNode* FNode)
{
    if (!FNode || !F定额UP)
        return;
    TTreeUpdate update(TreeMitem);
    const QString itemCode = FNode->text(QStringLiteral("ITEM_CODE"));
    db::DataSet ds;
    if (!TPublicVar::GetDataSet(
            Adocon,
            QStringLiteral("Select a.ITEM_CODE,a.ID,a.ORDER_ID,a.定额编号,a.定额名称,a.定额单位,a.工程量,a.建安单价,a.建安费,"
                           "c.取费类别,a.量计算式  From 清单定额表 a inner join 项目清单表 b  on (a.project_code=b.project_code "
                           "and a.item_code=b.item_code)  inner join 费率主表 c on (a.project_code=c.project_code and "
                           "a.取费编号=c.费率编号)  where a.project_code=? and a.item_code=? order by a.ORDER_ID"),
            &ds, {items::key(project_code), items::key(itemCode)}))
        return;
    // Only the quota rows are replaced; child bills stay where they are.
    for (int i = FNode->childCount() - 1; i >= 0; --i)
        if (IsQuota(FNode->child(i)))
            TreeMitem.remove(FNode->child(i));
    const char* const cols[] = {"ITEM_CODE", "ID", "ORDER_ID", "编号", "名称", "单位", "工程量", "综合单价", "合价",
                                "取费类别", "量计算式"};
    int idx[11];
    for (int i = 0; i < 11; ++i)
        idx[i] = TreeMitem.col(QString::fromUtf8(cols[i]));
    const int cKind = TreeMitem.col(QStringLiteral("类别"));
    for (int r = 0; r < ds.rowCount(); ++r) {
        TTreeNode* n = TreeMitem.add(FNode);
        const auto& row = ds.row(r);
        for (int i = 0; i < 11; ++i)
            n->setText(idx[i], txt(row[size_t(i)]));
        n->setText(cKind, ItemTrees::K定);
    }
    FNode->expand();
}

// ---------------------------------------------------------------------------------------------
// Moving selected rows among their siblings

namespace {

// A row moves only past a sibling of its own kind, so bills and quotas never interleave.
TPublicVar::SiblingOps<TTreeNode*> siblingOps(TTreeList& tree)
{
    TPublicVar::SiblingOps<TTreeNode*> ops;
    ops.prevSibling = [](TTreeNode* n) -> TTreeNode* {
        TTreeNode* s = n->prevSibling();
        return (s && TMainItem::IsBill(s) == TMainItem::IsBill(n)) ? s : nullptr;
    };
    ops.nextSibling = [](TTreeNode* n) -> TTreeNode* {
        TTreeNode* s = n->nextSibling();
        return (s && TMainItem::IsBill(s) == TMainItem::IsBill(n)) ? s : nullptr;
    };
    ops.moveBefore = [&tree](TTreeNode* node, TTreeNode* before) { tree.moveBefore(node, before); };
    return ops;
}

// Moves the selected rows of the first one's level one place up or down, the row nearest the
// way first, until one cannot move; then saves the order.
void moveSelection(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code, bool F定额UP, bool up)
{
    TTreeUpdate update(TreeMitem);
    if (!TreeMitem.focused() || TreeMitem.selectionCount() == 0)
        return;
    std::vector<TTreeNode*> sel = TreeMitem.selection();
    const int L = sel.front()->level();
    const auto ops = siblingOps(TreeMitem);
    if (!up)
        std::reverse(sel.begin(), sel.end());
    for (TTreeNode* n : sel) {
        if (n->level() != L)
            continue;
        if (!(up ? TPublicVar::NodeUP(n, ops) : TPublicVar::NodeDown(n, ops)))
            break;
    }
    TMainItem::SaveMainitemNodeOrder(Adocon, TreeMitem, project_code, F定额UP);
}

}  // namespace

void TMainItem::MoveUpNode(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code, bool F定额UP)
{
    moveSelection(Adocon, TreeMitem, project_code, F定额UP, true);
}

void TMainItem::MoveDownNode(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code, bool F定额UP)
{
    moveSelection(Adocon, TreeMitem, project_code, F定额UP, false);
}

// ---------------------------------------------------------------------------------------------
// Removing a bill's quotas

void TMainItem::DeleteHasTaoDe(db::Connection&, const QString& project_code, const QString& item_code,
                               QStringList& sqllist)
{
    // Both codes are numbers of the program's own; anything else would never reach the text.
    const QString code = QString::number(project_code.trimmed().toLongLong());
    const QString item = QString::number(item_code.trimmed().toLongLong());
    sqllist << QStringLiteral("update 项目清单表 set 综合单价=0  where   PROJECT_CODE=%1 AND item_code=%2").arg(code, item);
    for (const char* t : {"清单AM人材机", "清单内插AM人材机", "清单增运内插人材机", "清单定额人材机", "清单定额多选一人材机",
                          "清单定额表", "清单换算"})
        sqllist << QStringLiteral("delete from %1 where project_code=%2 and item_code=%3")
                       .arg(QString::fromUtf8(t), code, item);
}

// ---------------------------------------------------------------------------------------------
// Mix materials of a quota

void TMainItem::InsertHntcl(db::Connection& Adocon, const QString& project_code, const QString& item_code,
                            const QString& Id, int Flen)
{
    db::DataSet ds;
    if (!TPublicVar::GetDataSet(
            Adocon,
            QStringLiteral(
                "select b.CL_DE_NO,b.CL_XIAO_CODE,ifnull(max(c.单位),max(b.单位)) as 单位,"
                "sum((case when ifnull(a.定额消耗,0)<>0 then a.定额消耗 else ifnull(a.调整结果,0) end)*ifnull(b.数量,0)) as 数量 "
                "from 清单定额人材机 a inner join 混凝土组成 b on (a.project_code=b.project_code and a.xiao_code=b.JP_NO) "
                "left join 人材机代码 c on (c.project_code=b.project_code and c.de_no=b.CL_DE_NO and "
                "c.xiao_code=b.CL_XIAO_CODE and c.xiao_type='CL') "
                "where a.project_code=? and a.item_code=? and a.ID=? and a.de_no=-1 and a.xiao_type='HNT' "
                "group by b.CL_DE_NO,b.CL_XIAO_CODE order by b.CL_DE_NO,b.CL_XIAO_CODE"),
            &ds, {items::key(project_code), items::key(item_code), items::key(Id)}))
        return;
    if (ds.isEmpty())
        return;
    qint64 k = TPublicVar::getMaxID(Adocon, QStringLiteral("清单定额人材机"), QStringLiteral("KEY_CODE"),
                                    QStringLiteral(" where item_code=? and Id=?"), {items::key(item_code), items::key(Id)});
    TSqlBatch batch(Adocon);
    for (int r = 0; r < ds.rowCount(); ++r) {
        const auto& row = ds.row(r);
        const double q = TPublicVar::RoundFloat(db::toNumber(row[3]), Flen);
        batch.add(QStringLiteral("insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,UNIT,"
                                 "自定消耗,调整结果,定额消耗,ORDER_ID,old_de_no,old_xiao_code) "
                                 "values(?,?,?,?,?,?,'CL',?,'',?,?,?,?,?)"),
                  {items::key(project_code), items::key(item_code), items::key(Id), k, row[0], row[1], txt(row[2]), q, q,
                   k, row[0], row[1]});
        ++k;
    }
    batch.run();
}

// ---------------------------------------------------------------------------------------------
// A tick copied down a subtree

void TMainItem::ColCheck(TTreeList& Treename, int checkColIndex)
{
    TTreeUpdate update(Treename);
    TTreeNode* f = Treename.focused();
    if (!f)
        return;
    const QString value = f->text(checkColIndex);
    const int level = f->level();
    for (TTreeNode* n = f->getNext(); n && n->level() > level; n = n->getNext())
        n->setText(checkColIndex, value);
}
