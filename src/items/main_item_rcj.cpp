// The resource lines of one quota (the grid "定额人材机"): filling, adding through the pickers,
// replacing a line's resource, saving an edited cell, deleting, the one-of-many choice, and the
// recalculation after a change.

#include "bill_edit.h"
#include "item_trees.h"
#include "items_sql.h"
#include "main_item.h"
#include "totals_state.h"

#include "calc_express.h"
#include "calc_zj.h"
#include "db/data_file.h"
#include "main_rcj.h"
#include "message_box.h"
#include "money.h"
#include "numfmt.h"
#include "public_var.h"
#include "sys_settings.h"

#include <array>

namespace {

// Codes and ids sit in the grid as text and pass through this conversion before being bound as
// parameters. Plain text columns such as XIAO_TYPE, UNIT and HS_NAME are bound as they stand.
QVariant key(const QString& s) { return items::key(s); }

// Turns a setting's text into a number of decimal places. Whatever the conversion throws becomes
// 0, so a malformed setting cannot break off a recalculation halfway through its steps.
int placesSafe(const QString& s)
{
    try {
        return TPublicVar::StrToInt(TPublicVar::NUllto0(s.trimmed()));
    } catch (...) {
        return 0;
    }
}

// The left join keeps a line whose resource has no record in 人材机代码; its 编号, 名称, 型号规格 and GUISHU
// then come back null. The result columns are matched to the grid's columns by name, so renaming
// one here empties its column there. The three parameters are project, bill and quota, in that
// order.
const QString kRcjSelect = QStringLiteral(
    "select a.project_code,a.ITEM_CODE,a.ID,a.KEY_CODE,a.DE_NO,a.XIAO_CODE,a.XIAO_TYPE,a.UNIT,a.自定消耗,a.调整结果,"
    "a.定额消耗,a.单价,a.合价,a.DXY,a.HS_NAME,a.OLD_DE_NO,a.OLD_XIAO_CODE,a.装置,a.IS增运,a.记忆自定消耗,a.记忆调整结果,"
    "a.ORDER_ID,b.编号,b.名称,b.型号规格,b.GUISHU from 清单定额人材机 a left join 人材机代码 b on "
    "(a.project_code=b.project_code and a.de_no=b.de_no and a.xiao_code=b.xiao_code and a.xiao_type=b.xiao_type) "
    "where a.project_code=? and a.item_code=? and a.id=? order by a.ORDER_ID ");

// The place of a line in the grid: labour, other labour, materials, mixes, other materials,
// machines, other machines, other costs; -1 for other-cost lines of no such class.
int groupOf(const QString& type, const QString& guishu)
{
    // Types are compared exactly, case included. For RG, CL, HNT and JX the second argument plays
    // no part.
    if (type == QStringLiteral("RG"))
        return 0;
    if (type == QStringLiteral("CL"))
        return 2;
    if (type == QStringLiteral("HNT"))
        return 3;
    if (type == QStringLiteral("JX"))
        return 5;
    // Only QT needs the class of its resource. The numbers interleave so that such a line follows
    // the lines it belongs with: 人工 gives 1, right after RG at 0, and 机械 gives 6, right after JX
    // at 5.
    if (type == QStringLiteral("QT")) {
        if (guishu == QStringLiteral("人工"))
            return 1;
        if (guishu == QStringLiteral("材料"))
            return 4;
        if (guishu == QStringLiteral("机械"))
            return 6;
        if (guishu == QStringLiteral("其他"))
            return 7;
    }
    // A type not named above ends here too. AddDe_CRJ_amount collects groups 0 to 7 only, so a
    // line with -1 stays in the table but does not appear in the grid.
    return -1;
}

// The column name is decoded as UTF-8 because many of the names, such as 单价, are not ASCII.
QString cellOf(const TTreeNode* n, const char* column) { return n->text(QString::fromUtf8(column)); }

// Inserts picked lines after the quota's highest key, consumption 0, ORDER_ID = key.
void insertLines(db::Connection& c, const QString& pc, const QString& ic, const QString& id,
                 const std::vector<std::array<QString, 4>>& picks)  // de_no, xiao_code, type, unit
{
    // The returned number is used unchanged as the key of the first new line, and each further
    // pick takes the next one: with 8 returned, three picks get 8, 9 and 10.
    qint64 k = TPublicVar::getMaxID(c, QStringLiteral("清单定额人材机"), QStringLiteral("key_code"),
                                    QStringLiteral(" where project_code=? and item_code=? and id=?"),
                                    {key(pc), key(ic), key(id)});
    TSqlBatch batch(c);
    for (const auto& p : picks) {
        // The empty 自定消耗 means that no consumption of the user's own has been typed. The pair -1,
        // -1 for the old codes is the same one that a plain replacement of a line's resource
        // writes later.
        batch.add(QStringLiteral("insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,UNIT,"
                                 "自定消耗,调整结果,定额消耗,ORDER_ID,old_de_no,old_xiao_code) values(?,?,?,?,?,?,?,?,'',0,0,?,-1,-1)"),
                  {key(pc), key(ic), key(id), k, key(p[0]), key(p[1]), p[2], p[3], k});
        ++k;
    }
    batch.run();
}

// The shared course of the adding methods below: find the quota, let the picker fill the list,
// insert the lines, then read the grid again. True means that lines were inserted. Prices are not
// worked out here, so a caller that needs them current has to start the recalculation itself.
template <class Pick>
bool addWith(db::Connection& c, TTreeList& TreeMitem, TTreeList& TreeQDDE, TTreeList& TreeQDDErcj, bool F定额UP,
             const QString& pc, Pick pick)
{
    QString ic, id;
    // Tested before the picker runs, so that no choice is asked for when there is no quota to
    // receive it.
    if (!TMainItem::CurrentQuota(TreeMitem, TreeQDDE, F定额UP, ic, id))
        return false;
    std::vector<std::array<QString, 4>> picks;
    // A picker may report success with nothing chosen, as the multiple choices of materials and
    // machines can; the empty list is treated like a cancel and the database is left alone.
    if (!pick(picks) || picks.empty())
        return false;
    insertLines(c, pc, ic, id, picks);
    TreeMitem.postEditor();
    TMainItem::AddDe_CRJ_amount(c, TreeQDDErcj, pc, ic, id);
    return true;
}

}  // namespace

namespace ItemTrees {

// Builds the grid with the columns the user sees first and the hidden ones after them. The hidden
// ones are needed: the keys of a line are read back from them when it is saved, replaced, deleted
// or compared with freshly read data. GUISHU has no column, as it only serves to group the lines.
std::unique_ptr<TTreeList> MakeTreeQDDErcj()
{
    const QStringList shown{QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("UNIT"), QStringLiteral("定额消耗"),
                            QStringLiteral("自定消耗"), QStringLiteral("调整结果"), QStringLiteral("单价"),
                            QStringLiteral("合价"), QStringLiteral("装置")};
    const QStringList hidden{QStringLiteral("project_code"), QStringLiteral("ITEM_CODE"), QStringLiteral("ID"),
                             QStringLiteral("KEY_CODE"), QStringLiteral("DE_NO"), QStringLiteral("XIAO_CODE"),
                             QStringLiteral("XIAO_TYPE"), QStringLiteral("DXY"), QStringLiteral("HS_NAME"),
                             QStringLiteral("OLD_DE_NO"), QStringLiteral("OLD_XIAO_CODE"), QStringLiteral("IS增运"),
                             QStringLiteral("记忆自定消耗"), QStringLiteral("记忆调整结果"), QStringLiteral("ORDER_ID"),
                             QStringLiteral("型号规格")};
    auto t = std::make_unique<TTreeList>(QStringLiteral("TreeQDDErcj"), shown + hidden);
    for (const QString& h : hidden)
        t->setColumnVisible(h, false);
    // Only the caption changes. Code keeps addressing the column as UNIT, which is also its name
    // in the query.
    t->setColumnCaption(QStringLiteral("UNIT"), QStringLiteral("单位"));
    t->setColumnCaption(QStringLiteral("装置"), QStringLiteral("商砼或外购构件"));
    return t;
}

}  // namespace ItemTrees

// One set of pickers for the whole program, created at the first call and handed out by reference,
// so that whoever fills it in and the methods here share it. A picker may be unset; the methods
// test each one before calling it and treat an unset one like a cancelled choice.
TMainItem::TRcjPickers& TMainItem::RcjPickers()
{
    static TRcjPickers pickers;
    return pickers;
}

// Finds the keys of the quota being worked on. F定额UP tells where quotas live: when true they are
// rows of the bill tree, among the bills, and otherwise they are rows of the separate quota grid.
bool TMainItem::CurrentQuota(TTreeList& TreeMitem, TTreeList& TreeQDDE, bool F定额UP, QString& item_code, QString& id)
{
    TTreeNode* n = nullptr;
    if (F定额UP) {
        n = TreeMitem.focused();
        // In the tree the focus may stand on a bill, which has no resource lines of its own. The
        // quota grid needs no such test.
        if (n && !IsQuota(n))
            n = nullptr;
    } else {
        n = TreeQDDE.focused();
    }
    if (!n)
        return false;
    item_code = n->text(QStringLiteral("ITEM_CODE"));
    id = n->text(QStringLiteral("ID"));
    // A row lacking either key counts as no quota. The two output strings have been overwritten by
    // then, so a caller may use them only after a true result.
    return !item_code.isEmpty() && !id.isEmpty();
}

namespace {

// What tells one line of a quota from another.
const char* const kLineKey[] = {"ITEM_CODE", "ID", "KEY_CODE", "DE_NO", "XIAO_CODE", "XIAO_TYPE"};

// Whether the list holds the lines of the data set already, one row each in the same order, told
// apart by the keys of a line.
bool sameLines(const TTreeList& tree, const db::DataSet& ds, const std::vector<int>& order,
               const std::vector<std::pair<int, int>>& pairs)
{
    // The size is compared with the lines to be shown, not with all rows read, since ungrouped
    // lines are left out. Equal top-level and total counts mean that the list is flat, so row k
    // can stand for line k.
    if (tree.count() != int(order.size()) || tree.topCount() != tree.count())
        return false;
    std::vector<std::pair<int, int>> keys;
    for (const char* k : kLineKey) {
        const int c = tree.columnIndex(QString::fromUtf8(k));
        // Looks up which result column feeds this key column. If the grid or the query lacks one
        // of the keys, the lines cannot be told apart and the answer is no, which leads to a full
        // rebuild.
        const auto at = std::find_if(pairs.begin(), pairs.end(), [c](const auto& p) { return p.second == c; });
        if (c < 0 || at == pairs.end())
            return false;
        keys.push_back(*at);
    }
    // Row k is held against data row order[k], so the same lines in another sequence count as
    // different. Only the keys are compared; changed prices or amounts do not make the answer
    // false.
    const std::vector<TTreeNode*>& rows = tree.rows();
    for (size_t k = 0; k < order.size(); ++k)
        for (const auto& [i, c] : keys)
            if (rows[k]->cell(c) != db::toText(ds.value(order[k], i)))
                return false;
    return true;
}

}  // namespace

// Shows the resource lines of one quota, grouped by class. Both adding and recalculating end up
// here, so it has to cope with a grid that already holds these lines as well as with one that
// holds another quota's.
void TMainItem::AddDe_CRJ_amount(db::Connection& Adocon, TTreeList& TreeQDDErcj, const QString& project_code,
                                 const QString& item_code, const QString& Id)
{
    db::DataSet ds;
    TPublicVar::GetDataSet(Adocon, kRcjSelect, &ds, {key(project_code), key(item_code), key(Id)});
    const int cType = ds.fieldIndex(QStringLiteral("XIAO_TYPE")), cGuishu = ds.fieldIndex(QStringLiteral("GUISHU"));
    std::vector<int> order;
    // One pass over the data per group keeps the ORDER_ID sequence inside each group. Rows read as
    // JX, RG, CL, for example, give the order 1, 2, 0: labour, then material, then machine.
    for (int g = 0; g < 8; ++g)
        for (int r = 0; r < ds.rowCount(); ++r)
            if (groupOf(db::toText(ds.value(r, cType)), db::toText(ds.value(r, cGuishu))) == g)
                order.push_back(r);
    TTreeUpdate update(TreeQDDErcj);
    std::vector<std::pair<int, int>> pairs;
    // Pairs each result column with its grid column once, so the loops below work with indexes. A
    // result column without a counterpart in the grid is dropped here.
    for (int i = 0; i < ds.columnCount(); ++i)
        if (const int c = TreeQDDErcj.columnIndex(ds.columns().at(i)); c >= 0)
            pairs.emplace_back(i, c);
    // The same quota's lines read again (after an edit of one of them or of a price): the rows
    // stay where they are and only the cells that changed are told, so the page keeps its focus,
    // selection and place, and is not laid out again as a new list would be.
    if (sameLines(TreeQDDErcj, ds, order, pairs)) {
        std::vector<QString> values(size_t(TreeQDDErcj.columnCount()));
        const std::vector<TTreeNode*>& rows = TreeQDDErcj.rows();
        for (size_t k = 0; k < order.size(); ++k) {
            // The buffer is shared by all rows, so it is emptied first; otherwise a grid column
            // not fed by the query would carry over text from the row before.
            std::fill(values.begin(), values.end(), QString());
            for (const auto& [i, c] : pairs)
                values[size_t(c)] = db::toText(ds.value(order[k], i));
            rows[k]->setTexts(values);
        }
        return;
    }
    // Otherwise the line the estimator stood on stays the focused one where it is among the lines
    // read, so the next key and Tab go on from it.
    QStringList was;
    // The keys are copied as text before the list is cleared, because the focused node does not
    // outlive the clearing. Without a focused row the list stays empty and no focus is restored.
    if (const TTreeNode* f = TreeQDDErcj.focused())
        for (const char* k : kLineKey)
            was << f->text(QString::fromUtf8(k));
    TreeQDDErcj.clear();
    for (int r : order) {
        TTreeNode* n = TreeQDDErcj.add();
        for (const auto& [i, c] : pairs)
            n->setText(c, db::toText(ds.value(r, i)));
        // The first row with the same six keys takes the focus, and the test for an existing focus
        // spares the remaining rows the comparison. If the line is gone, no row is focused here.
        if (!was.isEmpty() && !TreeQDDErcj.focused()) {
            QStringList is;
            for (const char* k : kLineKey)
                is << n->text(QString::fromUtf8(k));
            if (is == was)
                TreeQDDErcj.setFocused(n);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Adding lines

bool TMainItem::TreeMitemdERCJAddRG(db::Connection& Adocon, TTreeList& TreeMitem, TTreeList& TreeQDDE,
                                    TTreeList& TreeQDDErcj, bool F定额UP, const QString& project_code)
{
    // The picker supplies the resource and its unit, while the type is fixed by this method. A
    // false result ends addWith before it has written anything.
    return addWith(Adocon, TreeMitem, TreeQDDE, TreeQDDErcj, F定额UP, project_code, [&](auto& picks) {
        QString de, code, unit;
        const auto& pick = RcjPickers().SelRG;
        if (!pick || !pick(Adocon, project_code, de, code, unit))
            return false;
        picks.push_back({de, code, QStringLiteral("RG"), unit});
        return true;
    });
}

bool TMainItem::TreeMitemdERCJAddCL(db::Connection& Adocon, TTreeList& TreeMitem, TTreeList& TreeQDDE,
                                    TTreeList& TreeQDDErcj, bool F定额UP, const QString& project_code)
{
    // Several materials can be chosen at once. They become lines with consecutive keys in the
    // order of the selection.
    return addWith(Adocon, TreeMitem, TreeQDDE, TreeQDDErcj, F定额UP, project_code, [&](auto& picks) {
        AryPRCJ sel;
        const auto& pick = RcjPickers().SelCL;
        if (!pick || !pick(Adocon, project_code, sel))
            return false;
        for (const TRCJ& r : sel)
            picks.push_back({r.DE_NO, r.XIAO_CODE, QStringLiteral("CL"), r.单位});
        return true;
    });
}

bool TMainItem::TreeMitemdERCJBCCL(db::Connection& Adocon, TTreeList& TreeMitem, TTreeList& TreeQDDE,
                                   TTreeList& TreeQDDErcj, bool F定额UP, const QString& project_code)
{
    // Works with a different picker, but the line is stored as CL like any other material, so
    // grouping, saving and replacing treat it the same way.
    return addWith(Adocon, TreeMitem, TreeQDDE, TreeQDDErcj, F定额UP, project_code, [&](auto& picks) {
        QString de, code, unit;
        const auto& pick = RcjPickers().BCCL;
        if (!pick || !pick(Adocon, project_code, de, code, unit))
            return false;
        picks.push_back({de, code, QStringLiteral("CL"), unit});
        return true;
    });
}

bool TMainItem::TreeMitemdERCJAddHNT(db::Connection& Adocon, TTreeList& TreeMitem, TTreeList& TreeQDDE,
                                     TTreeList& TreeQDDErcj, const QString& MDe_name, bool F定额UP,
                                     const QString& project_code)
{
    // Unlike its neighbours, this one takes the line's type from the picker and not a unit.
    return addWith(Adocon, TreeMitem, TreeQDDE, TreeQDDErcj, F定额UP, project_code, [&](auto& picks) {
        QString de, code, type;
        const auto& pick = RcjPickers().SelHNT;
        if (!pick || !pick(Adocon, MDe_name, project_code, de, code, type))
            return false;
        // The next pricing of the quota gives the line its mix's own unit.
        picks.push_back({de, code, type, QStringLiteral("m3")});
        return true;
    });
}

bool TMainItem::TreeMitemdERCJAddJX(db::Connection& Adocon, TTreeList& TreeMitem, TTreeList& TreeQDDE,
                                    TTreeList& TreeQDDErcj, const QString& MDe_name, bool F定额UP,
                                    const QString& project_code)
{
    // As with materials, a choice may hold several machines, each stored with the unit from its
    // own record.
    return addWith(Adocon, TreeMitem, TreeQDDE, TreeQDDErcj, F定额UP, project_code, [&](auto& picks) {
        AryPRCJ sel;
        const auto& pick = RcjPickers().SelJX;
        if (!pick || !pick(Adocon, project_code, MDe_name, sel))
            return false;
        for (const TRCJ& r : sel)
            picks.push_back({r.DE_NO, r.XIAO_CODE, QStringLiteral("JX"), r.单位});
        return true;
    });
}

bool TMainItem::TreeMitemdERCJAddQT(db::Connection& Adocon, TTreeList& TreeMitem, TTreeList& TreeQDDE,
                                    TTreeList& TreeQDDErcj, const QString& MDe_name, bool F定额UP,
                                    const QString& project_code)
{
    // The line is stored as QT, and its place in the grid follows from the GUISHU of the chosen
    // resource: 材料 puts it after the mixes, while a value outside the four known classes leaves it
    // out of view.
    return addWith(Adocon, TreeMitem, TreeQDDE, TreeQDDErcj, F定额UP, project_code, [&](auto& picks) {
        QString de, code, unit;
        const auto& pick = RcjPickers().SelQT;
        if (!pick || !pick(Adocon, project_code, MDe_name, de, code, unit))
            return false;
        picks.push_back({de, code, QStringLiteral("QT"), unit});
        return true;
    });
}

// ---------------------------------------------------------------------------------------------
// Recalculation after a change of lines

void TMainItem::RefreshQuotaCells(db::Connection& Adocon, TTreeList& tree, const QString& project_code,
                                  const QString& item_code, const QString& Id)
{
    // Copies the stored code and name of one quota into its row without reading anything else
    // again. If the quota has no record, the row keeps what it shows.
    db::DataSet ds;
    if (!TPublicVar::GetDataSet(Adocon,
                                QStringLiteral("select 定额编号,定额名称 from 清单定额表 where project_code=? and item_code=? and ID=?"),
                                &ds, {key(project_code), key(item_code), key(Id)}) ||
        ds.isEmpty())
        return;
    // The same method serves both lists and tells them apart by a column: the quota grid has 定额编号,
    // while the bill tree shows quotas under the shared columns 编号 and 名称.
    const bool grid = tree.columnIndex(QStringLiteral("定额编号")) >= 0;
    const QString codeCol = grid ? QStringLiteral("定额编号") : QStringLiteral("编号");
    const QString nameCol = grid ? QStringLiteral("定额名称") : QStringLiteral("名称");
    for (TTreeNode* n : tree.rows()) {
        // In the tree a bill carries the same ITEM_CODE as its quotas, so the row has to be a
        // quota as well as match both keys. The grid holds only quotas and skips that test.
        if ((!grid && !IsQuota(n)) || n->text(QStringLiteral("ITEM_CODE")) != item_code || n->text(QStringLiteral("ID")) != Id)
            continue;
        n->setText(codeCol, db::toText(ds.value(0, 0)));
        n->setText(nameCol, db::toText(ds.value(0, 1)));
        return;
    }
}

void TMainItem::RecalcQuotaPrices(db::Connection& Adocon, const QString& project_code, const QString& item_code,
                                  const QString& Id, const TRcjCalcArgs& a)
{
    // The order of the four steps matters, since each builds on what the one before has stored.
    // The first two work on this one quota, the third is given its bill, and the last covers the
    // project. One transaction encloses them, so that the levels do not get stored out of step
    // with each other.
    RecalcInOneTransaction(Adocon, [&] {
        TcalcZJ::CalcitemRCJ(Adocon, project_code, placesSafe(a.LEN_DE_各项费用), item_code, Id);
        TcalcZJ::CalcitemFXB_JXgongshi(Adocon, placesSafe(a.LEN_DE_各项费用), placesSafe(a.LEN_DE_建安单价), a.计划利润率,
                                       a.税金综合税率, project_code, item_code, Id);
        // From here on the places are those of the bill (LEN_QD) and no longer those of the quota
        // (LEN_DE), and no quota id is passed, because the bill is totalled over its quotas.
        TcalcZJ::calcDeToQd(Adocon, placesSafe(a.LEN_QD_综合单价), placesSafe(a.LEN_QD_金额), project_code, item_code,
                            a.清单合价计算方式);
        LeveCalcMainitem(Adocon, project_code, placesSafe(a.LEN_QD_综合单价), placesSafe(a.LEN_QD_金额),
                         placesSafe(a.总造价_LEN));
    });
}

void TMainItem::RecalcQuota(db::Connection& Adocon, TTreeList& TreeMitem, TTreeList& TreeQDDErcj,
                            const QString& project_code, const QString& item_code, const QString& Id,
                            const TRcjCalcArgs& a)
{
    // Only the rows whose shown values the recalculation changes are read again (the quota, its
    // bill and the bill's ancestors, as a rule): a reload of the whole tree grows with the project.
    TChangedRows changed(Adocon);
    // The tracker above has to exist before this call and be asked after it, because it tells the
    // changed rows from the state before the recalculation.
    RecalcQuotaPrices(Adocon, project_code, item_code, Id, a);
    TreeMitem.postEditor();
    // As a rule the quota still has the same lines, so this updates the cells in place and keeps
    // the user's position in the grid.
    AddDe_CRJ_amount(Adocon, TreeQDDErcj, project_code, item_code, Id);
    changed.refresh(TreeMitem, project_code);
    // The quota's own row always: the conversions may have renamed it (code and name).
    ReloadRows(Adocon, TreeMitem, project_code, {}, {{item_code, Id}});
}

// ---------------------------------------------------------------------------------------------
// Replacing a line's resource, the one-of-many choice

void TMainItem::DelHntcl(db::Connection& Adocon, const QString& project_code, const QString& item_code, const QString& Id,
                         int)
{
    // The same three keys serve the query and the start of each delete, so both stay confined to
    // this quota.
    const QVariantList k{key(project_code), key(item_code), key(Id)};
    db::DataSet ds;
    // Takes the quota's HNT lines with de_no -1, looks up the materials each mix is composed of,
    // and keeps those known as CL resources. Distinct makes a material shared by two mixes appear
    // once. The mix is read from the stored line, so this has to run before that line is given a
    // new mix.
    TPublicVar::GetDataSet(Adocon,
                           QStringLiteral("select distinct b.CL_DE_NO,b.CL_XIAO_CODE from 清单定额人材机 a inner join 混凝土组成 b "
                                          "on (a.project_code=b.project_code and a.xiao_code=b.JP_NO) inner join 人材机代码 c on "
                                          "(c.project_code=b.project_code and c.de_no=b.CL_DE_NO and c.xiao_code=b.CL_XIAO_CODE "
                                          "and c.xiao_type='CL') where a.project_code=? and a.item_code=? and a.ID=? and "
                                          "a.xiao_type='HNT' and a.de_no=-1"),
                           &ds, k);
    TSqlBatch batch(Adocon);
    // The lines are matched by resource and not by KEY_CODE, so each CL line of this quota with
    // that material goes, however it came into the quota.
    for (int r = 0; r < ds.rowCount(); ++r)
        batch.add(QStringLiteral("delete from 清单定额人材机 where project_code=? and item_code=? and ID=? and xiao_type='CL' "
                                 "and de_no=? and xiao_code=?"),
                  {k[0], k[1], k[2], ds.value(r, 0), ds.value(r, 1)});
    batch.run();
}

// Lets the user pick one of the alternative resources recorded for a line and writes the choice
// into that line. It does not recalculate or refresh the grid; TreeMitemdERCJITEM_NAMEClick does
// both afterwards.
void TMainItem::SelDxy(db::Connection& Adocon, TTreeList& TreeMitem, const QString& 调砼量, TTreeNode* Node,
                       TTreeList& TreeQDDErcj, TTreeList& TreeQDDE)
{
    (void)TreeMitem;
    (void)TreeQDDErcj;
    (void)TreeQDDE;
    if (!Node)
        return;
    // A row without a project code is taken to belong to project 1. The other methods working on a
    // line apply the same rule.
    const QString pc = cellOf(Node, "project_code").isEmpty() ? QStringLiteral("1") : cellOf(Node, "project_code");
    const QString ic = cellOf(Node, "ITEM_CODE"), id = cellOf(Node, "ID"), kc = cellOf(Node, "KEY_CODE");
    db::DataSet ds;
    // HS_NAME ties the line to its alternatives: those of the same quota with the same HS_NAME are
    // offered. A missing 定额消耗 is read as 0, so the number taken from it below is always defined.
    TPublicVar::GetDataSet(Adocon,
                           QStringLiteral("select a.DE_NO,a.XIAO_CODE,a.XIAO_TYPE,b.编号,b.名称,b.型号规格,a.UNIT,"
                                          "ifnull(a.定额消耗,0) as 定额消耗 from 清单定额多选一人材机 a left join 人材机代码 b on "
                                          "(a.project_code=b.project_code and a.de_no=b.de_no and a.xiao_code=b.xiao_code and "
                                          "a.xiao_type=b.xiao_type) where a.project_code=? and a.ITEM_CODE=? and a.ID=? and "
                                          "a.HS_NAME=? order by a.ORDER_ID,a.KEY_CODE"),
                           &ds, {key(pc), key(ic), key(id), cellOf(Node, "HS_NAME")});
    AryPRCJ list;
    for (int r = 0; r < ds.rowCount(); ++r) {
        TRCJ x;
        x.DE_NO = ds.text(r, QStringLiteral("DE_NO"));
        x.XIAO_CODE = ds.text(r, QStringLiteral("XIAO_CODE"));
        x.xiao_type = ds.text(r, QStringLiteral("XIAO_TYPE"));
        x.编号 = ds.text(r, QStringLiteral("编号"));
        x.名称 = ds.text(r, QStringLiteral("名称"));
        x.型号规格 = ds.text(r, QStringLiteral("型号规格"));
        x.单位 = ds.text(r, QStringLiteral("UNIT"));
        x.定额消耗 = ds.number(r, QStringLiteral("定额消耗"));
        list.push_back(x);
    }
    QString de, code;
    double amount = 0;
    const auto& pick = RcjPickers().DXY;
    // Cancelling leaves the line as it was. Otherwise the choice brings its own consumption too,
    // and the old codes are set to the chosen resource, not to -1 as in a plain replacement.
    if (!pick || !pick(de, code, amount, list))
        return;
    // Only the line whose button was pressed takes the choice, found by its own key.
    TPublicVar::ExeCuteSQL(Adocon,
                           QStringLiteral("update 清单定额人材机 set de_no=?,xiao_code=?,old_de_no=?,old_xiao_code=?,定额消耗=? "
                                          "where project_code=? and ITEM_CODE=? and ID=? and KEY_CODE=? and DE_NO=? and "
                                          "XIAO_CODE=? and XIAO_TYPE=?"),
                           {key(de), key(code), key(de), key(code), amount, key(pc), key(ic), key(id), key(kc),
                            key(cellOf(Node, "DE_NO")), key(cellOf(Node, "XIAO_CODE")), cellOf(Node, "XIAO_TYPE")});
    // Run after the update so that it works on the chosen resource. The fixed 4 stands where the
    // other callers pass the places set for consumptions.
    ExecDehs(Adocon, pc, ic, id, 4, 调砼量);
}

// Replaces the resource of the focused line. With FKind 1 the choice is among the recorded
// alternatives; otherwise the line's type decides which picker opens. Both ways end in a
// recalculation of the quota, which also brings the new resource into the grid.
void TMainItem::TreeMitemdERCJITEM_NAMEClick(db::Connection& AdoDecon, db::Connection& Adocon, TTreeList& TreeMitem,
                                             TTreeList& TreeQDDE, TTreeList& TreeQDDErcj, const QString& MDe_name,
                                             int FKind, const TRcjCalcArgs& a, const QString& 调砼量)
{
    (void)AdoDecon;
    TTreeNode* n = TreeQDDErcj.focused();
    if (!n)
        return;
    const QString pc = cellOf(n, "project_code").isEmpty() ? QStringLiteral("1") : cellOf(n, "project_code");
    const QString ic = cellOf(n, "ITEM_CODE"), id = cellOf(n, "ID"), kc = cellOf(n, "KEY_CODE");
    // Kept from before any update, because the side tables below still refer to the replaced
    // resource and their rows are found by these old values.
    const QString oldDe = cellOf(n, "DE_NO"), oldCode = cellOf(n, "XIAO_CODE"), type = cellOf(n, "XIAO_TYPE");
    const QVariantList where{key(pc), key(ic), key(id), key(kc)};
    // Swaps the resource of this one line, found by its KEY_CODE. The old codes become -1, which
    // cuts the link to the resource the line had before. Consumption and unit are left untouched.
    auto replace = [&](const QString& de, const QString& code, const QString& newType) {
        TPublicVar::ExeCuteSQL(Adocon,
                               QStringLiteral("UPDATE 清单定额人材机 SET DE_NO=?,XIAO_CODE=?,xiao_type=?,old_de_no=-1,"
                                              "old_xiao_code=-1 where project_code=? and ITEM_CODE=? and ID=? and Key_code=?"),
                               QVariantList{key(de), key(code), newType} + where);
    };
    if (FKind == 1) {
        SelDxy(Adocon, TreeMitem, 调砼量, n, TreeQDDErcj, TreeQDDE);
    } else {
        const TRcjPickers& p = RcjPickers();
        QString kind = type;
        // Only a material line may change its kind, and the user is asked first. Any answer other
        // than HNT counts as CL.
        if (type == QStringLiteral("CL")) {
            QString chosen;
            if (!p.SelType || !p.SelType(chosen))
                return;  // nothing at all, not even the recalculation
            kind = chosen == QStringLiteral("HNT") ? QStringLiteral("HNT") : QStringLiteral("CL");
        }
        if (kind == QStringLiteral("RG")) {
            QString de, code, unit;
            if (p.SelRG && p.SelRG(Adocon, pc, de, code, unit))
                replace(de, code, QStringLiteral("RG"));
        } else if (kind == QStringLiteral("CL")) {
            AryPRCJ sel;
            // One line can take only one resource, so of a multiple selection just the first entry
            // is used; an empty selection changes nothing.
            if (p.SelCL && p.SelCL(Adocon, pc, sel) && !sel.empty())
                replace(sel.front().DE_NO, sel.front().XIAO_CODE, QStringLiteral("CL"));
        } else if (kind == QStringLiteral("HNT")) {
            QString de, code, newType;
            if (p.SelHNT && p.SelHNT(Adocon, MDe_name, pc, de, code, newType)) {
                const int flen = placesSafe(a.LEN_GLJ_消耗量);
                // The sequence from here is fixed: remove the materials of the old mix while the
                // line still names it, store the new mix, insert the new mix's materials, then run
                // the conversions. Were the removal to come after the update, it would look up the
                // new mix and leave the old materials standing in the quota.
                DelHntcl(Adocon, pc, ic, id, flen);
                TSqlBatch batch(Adocon);
                batch.add(QStringLiteral("UPDATE 清单定额人材机 SET DE_NO=?,XIAO_CODE=?,xiao_type=?,old_de_no=?,old_xiao_code=? "
                                         "where project_code=? and ITEM_CODE=? and ID=? and Key_code=?"),
                          QVariantList{key(de), key(code), newType, key(de), key(code)} + where);
                // Rows of this table that refer to the replaced resource are moved to the new one,
                // so that they do not point at a resource the line no longer has. They are found
                // by OLD_XIAO_CODE here, whereas the next table is searched by XIAO_CODE.
                batch.add(QStringLiteral("UPDATE 清单内插AM人材机 SET DE_NO=?,OLD_XIAO_CODE=?,xiao_type=? where project_code=? and "
                                         "ITEM_CODE=? and ID=? and DE_NO=? and OLD_XIAO_CODE=? and xiao_type=?"),
                          {key(de), key(code), newType, key(pc), key(ic), key(id), key(oldDe), key(oldCode), type});
                batch.add(QStringLiteral("UPDATE 清单增运内插人材机 SET DE_NO=?,XIAO_CODE=?,old_de_no=?,old_xiao_code=?,xiao_type=? "
                                         "where project_code=? and ITEM_CODE=? and ID=? and DE_NO=? and XIAO_CODE=? and "
                                         "xiao_type=?"),
                          {key(de), key(code), key(de), key(code), newType, key(pc), key(ic), key(id), key(oldDe),
                           key(oldCode), type});
                // The three updates have to be stored before the next two calls, which are given
                // only the quota's keys and not the new mix.
                batch.run();
                InsertHntcl(Adocon, pc, ic, id, flen);
                ExecDehs(Adocon, pc, ic, id, flen, 调砼量);
            }
        } else if (kind == QStringLiteral("JX")) {
            AryPRCJ sel;
            if (p.SelJX && p.SelJX(Adocon, pc, MDe_name, sel) && !sel.empty())
                replace(sel.front().DE_NO, sel.front().XIAO_CODE, QStringLiteral("JX"));
        } else if (kind == QStringLiteral("QT")) {
            QString de, code, unit;
            if (p.SelQT && p.SelQT(Adocon, pc, MDe_name, de, code, unit))
                replace(de, code, QStringLiteral("QT"));
        }
    }
    TreeQDDErcj.postEditor();
    // Reached even when a picker was cancelled or the type has no picker; the quota is then worked
    // out again from its unchanged lines. Only the cancelled choice of kind above returns earlier.
    RecalcQuota(Adocon, TreeMitem, TreeQDDErcj, pc, ic, id, a);
}

// ---------------------------------------------------------------------------------------------
// Saving an edited cell, deleting lines

bool TMainItem::TreeMitemdERCJSaveNode(db::Connection& Adocon, TTreeList& TreeMitem, TTreeList& TreeQDDE,
                                       TTreeList& TreeQDDErcj, TTreeNode* Node, const QString& column,
                                       const TRcjCalcArgs& a)
{
    (void)TreeQDDE;
    if (!Node)
        return false;
    QString col = column;
    // The column may arrive with the grid's name in front. That name has 11 characters, so
    // TreeQDDErcj单价 becomes 单价.
    if (col.startsWith(QStringLiteral("TreeQDDErcj"), Qt::CaseInsensitive))
        col = col.mid(11);
    const QString pc = cellOf(Node, "project_code").isEmpty() ? QStringLiteral("1") : cellOf(Node, "project_code");
    const QString ic = cellOf(Node, "ITEM_CODE"), id = cellOf(Node, "ID"), kc = cellOf(Node, "KEY_CODE");
    // These two can be replaced while a specification is saved. The cells of the row keep the old
    // values until the update has run, because its where clause finds the line by them.
    QString de = cellOf(Node, "DE_NO"), code = cellOf(Node, "XIAO_CODE");
    const QString type = cellOf(Node, "XIAO_TYPE");
    bool resetOld = false, remember = false;

    if (col.compare(QStringLiteral("单价"), Qt::CaseInsensitive) == 0) {
        // The price belongs to the resource and not to this line, so it is stored under the
        // resource's codes and type. The line's own record is skipped further down.
        TMainRCj::SaveYSJXJ(Adocon, cellOf(Node, "单价"), cellOf(Node, "UNIT"), pc, de, code, type);
    } else if (col.compare(QStringLiteral("自定消耗"), Qt::CaseInsensitive) == 0) {
        QString t = cellOf(Node, "自定消耗").trimmed();
        // Clearing the cell means going back to the quota's own consumption, for which Q stands.
        if (t.isEmpty())
            t = QStringLiteral("Q");
        // A leading operator applies to the quota's consumption. With 定额消耗 2.5, typing *1.1
        // becomes Q*1.1, then 2.5*1.1, and gives 2.75. For the same reason -1 means 2.5-1, which
        // is 1.5, and not a negative consumption.
        if (t.startsWith(QLatin1Char('*')) || t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-')) ||
            t.startsWith(QLatin1Char('/')))
            t = QStringLiteral("Q") + t;
        const QString base = numfmt::FloatToText(TPublicVar::StrToFloat(cellOf(Node, "定额消耗")));
        // Upper and lower case q are both replaced, and each occurrence of it, so the text holds
        // plain numbers from here on.
        t.replace(QStringLiteral("Q"), base, Qt::CaseInsensitive);
        // Only arithmetic reaches the evaluator; anything else is refused like a failing one.
        if (!TPublicVar::IsExp(t)) {
            TMessageBox::ShowMessage(QStringLiteral("自定消耗不是有效的计算式：") + t);
            return false;
        }
        double v = 0;
        try {
            v = TCalcExpress::Eval(t);
        } catch (const std::exception& e) {
            TMessageBox::ShowMessage(QStringLiteral("自定消耗无法计算：") + db::plainText(e));
            return false;
        }
        v = TPublicVar::RoundFloat(v, 4);
        // The line's amount: the consumption times the quota's quantity and the price.
        const double qty = TPublicVar::StrToFloat(TPublicVar::GetString(
            Adocon, QStringLiteral("select 工程量 from 清单定额表 where project_code=? and item_code=? and ID=?"),
            {key(pc), key(ic), key(id)}));
        // Refusing here, as with the two messages above, returns before the result cells, the
        // line's record or the prices are touched.
        if (!TMoney::CheckTypedAmount(QStringLiteral("自定消耗"), v, qty * TPublicVar::StrToFloat(cellOf(Node, "单价")),
                                          placesSafe(a.LEN_DE_各项费用)))
            return false;
        Node->setText(QStringLiteral("调整结果"), numfmt::FloatToText(v));
        // An empty cell, Q alone and the base number itself all end up equal to the base and are
        // stored as empty. Any other entry is kept with Q already replaced, as 2.5*1.1, so it no
        // longer follows a later change of 定额消耗.
        Node->setText(QStringLiteral("自定消耗"), t == base ? QString() : t);
        // Makes the update below also fill the two 记忆 columns with the typed expression and its
        // result, and starts the conversions once the line is stored.
        remember = true;
    } else if (col.compare(QStringLiteral("型号规格"), Qt::CaseInsensitive) == 0) {
        const QString cat = TPublicVar::GetString(Adocon,
                                                  QStringLiteral("select 材料类别 from 人材机代码 where project_code=? and "
                                                                 "de_no=? and xiao_code=? and xiao_type=?"),
                                                  {key(pc), key(de), key(code), type});
        // A changed specification can mean another resource. The call is given de and code to work
        // with, and when it succeeds the old codes are reset to -1, as in any plain replacement.
        if (TMainRCj::GetClxiao_code(Adocon, pc, cellOf(Node, "名称"), cellOf(Node, "UNIT"), cellOf(Node, "型号规格"), de,
                                     code, cellOf(Node, "编号"), cat)) {
            resetOld = true;
        }
    }

    // A typed price belongs to the catalogue (stored above): the line itself keeps what it holds,
    // and a row written again with its own values would read as an edit of the items.
    const bool priceTyped = col.compare(QStringLiteral("单价"), Qt::CaseInsensitive) == 0;
    if (!priceTyped) {
        QString sql = QStringLiteral(
            "update 清单定额人材机 set DE_NO=?,XIAO_CODE=?,XIAO_TYPE=?,UNIT=?,自定消耗=?,调整结果=?,装置=?");
        // The values follow the order of the question marks. The optional parts below must be
        // appended to the text and to this list in step, and the where values come last.
        QVariantList v{key(de), key(code), type, cellOf(Node, "UNIT"), cellOf(Node, "自定消耗"),
                       TPublicVar::StrToFloat(cellOf(Node, "调整结果")), cellOf(Node, "装置")};
        if (resetOld)
            sql += QStringLiteral("  ,old_de_no=-1,old_xiao_code=-1 ");
        if (remember) {
            sql += QStringLiteral(",记忆自定消耗=?,记忆调整结果=?");
            v << cellOf(Node, "自定消耗") << TPublicVar::StrToFloat(cellOf(Node, "调整结果"));
        }
        sql += QStringLiteral(" where project_code=? and ITEM_CODE=? and ID=? and KEY_CODE=? and DE_NO=? and XIAO_CODE=? and "
                              "XIAO_TYPE=?");
        // DE_NO and XIAO_CODE are read from the row and not from de and code: after a change of
        // specification the stored line still has the old codes.
        v << key(pc) << key(ic) << key(id) << key(kc) << key(cellOf(Node, "DE_NO")) << key(cellOf(Node, "XIAO_CODE"))
          << type;
        TPublicVar::ExeCuteSQL(Adocon, sql, v);
    }
    // Only now does the row take the new codes, so that the next save finds the line under the
    // keys it is stored with.
    Node->setText(QStringLiteral("DE_NO"), de);
    Node->setText(QStringLiteral("XIAO_CODE"), code);

    // Runs after the update because it works from the stored lines. It is needed only for a typed
    // consumption; the other columns do not start it.
    if (remember)
        ExecDehs(Adocon, pc, ic, id, placesSafe(a.LEN_GLJ_消耗量), QStringLiteral("是"));
    // The columns whose change alters prices. An edit in another column is stored without a
    // recalculation.
    static const QStringList recalcCols{QStringLiteral("自定消耗"), QStringLiteral("UNIT"), QStringLiteral("单价"),
                                        QStringLiteral("型号规格"), QStringLiteral("装置")};
    // A price that changed reaches every quota using the resource; where the end of the command
    // recalculates those, this quota is one of them and is not worked out twice.
    const bool priceFollows = a.pricesFollow && priceTyped && TTotalsState::pending(Adocon).prices;
    // With RealtimeCalc off the edit is stored but the quota's prices keep their previous state
    // until something else recalculates them.
    if (RealtimeCalc && recalcCols.contains(col, Qt::CaseInsensitive) && !priceFollows)
        RecalcQuota(Adocon, TreeMitem, TreeQDDErcj, pc, ic, id, a);
    // True says that the edit was accepted, whether or not prices were worked out. False is
    // returned only without a row or when a typed consumption was refused.
    return true;
}

void TMainItem::TreePriceListDERCJDelNode(db::Connection& Adocon, TTreeList& TreeMitem, TTreeList& TreeQDDE,
                                          TTreeList& TreeQDDErcj, const TRcjCalcArgs& a)
{
    (void)TreeQDDE;
    // A copy of the selection, so the list stays complete while the rows are being removed below.
    const std::vector<TTreeNode*> sel = TreeQDDErcj.selection();
    if (sel.empty())
        return;
    if (TMessageBox::ShowYesNo(QStringLiteral("确定删除")) != MsgResult::Yes)
        return;
    TSqlBatch batch(Adocon);
    // After the loop these hold the keys of the last selected line. The grid shows the lines of a
    // single quota, so they name the quota to recalculate.
    QString pc, ic, id;
    for (TTreeNode* n : sel) {
        pc = cellOf(n, "project_code").isEmpty() ? QStringLiteral("1") : cellOf(n, "project_code");
        ic = cellOf(n, "ITEM_CODE");
        id = cellOf(n, "ID");
        // The line is matched by its codes and type in addition to its key, so a record that has
        // meanwhile been given another resource is not deleted.
        batch.add(QStringLiteral("delete from 清单定额人材机 where project_code=? and ITEM_CODE=? and ID=? and Key_code=? and "
                                 "DE_NO=? and XIAO_CODE=? and XIAO_TYPE=?"),
                  {key(pc), key(ic), key(id), key(cellOf(n, "KEY_CODE")), key(cellOf(n, "DE_NO")),
                   key(cellOf(n, "XIAO_CODE")), cellOf(n, "XIAO_TYPE")});
    }
    // The records go first and the rows after them, since the statements take their keys from the
    // rows.
    batch.run();
    {
        TTreeUpdate update(TreeQDDErcj);
        for (auto it = sel.rbegin(); it != sel.rend(); ++it)
            TreeQDDErcj.remove(*it);
    }
    // Once for the whole selection and not per line. It reads the remaining lines again and
    // carries the lower prices up to the bill and the bills above it.
    RecalcQuota(Adocon, TreeMitem, TreeQDDErcj, pc, ic, id, a);
}
