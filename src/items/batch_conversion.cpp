/*
 * Multiplies or replaces the 人工, 材料 and 机械 factors of many quota rows (类别 定) at once and
 * recalculates the project's prices. AddTree and AddQf fill the two trees; rows ticked "Y" in 选择
 * become update statements in ExecPLHS1 and ExecPLHS2, and ExecDehsAll and Recalc follow in that
 * order. RunTarget instead scales the whole project towards a wanted total in repeated passes of
 * ExecTotaltz. Results live in the database, and remainitem copies them back into the tree.
 */
#include "batch_conversion.h"
#include "price_sql.h"

#include "calc_zj.h"
#include "items_sql.h"
#include "main_item.h"
#include "message_box.h"
#include "numfmt.h"
#include "progress.h"
#include "public_var.h"

#include <QHash>

using items::key;
using items::txt;

// Text that is no number, or is 0, gives 1, the factor that multiplies without effect: "1.2" gives
// 1.2, "0" and "abc" give 1. Negative numbers pass through.
double PlhsFactor(const QString& text)
{
    bool ok = true;
    const double v = numfmt::TextToFloat(text.trimmed(), &ok);
    return (!ok || v == 0) ? 1 : v;
}

namespace {

// Cells are read and written by these names in AddTree, Zhankaiitem, remainitem and ExecPLHS1, so
// a column renamed here must be renamed there too; a new heading alone needs only a caption in
// MakeTree.
const QStringList kTreeCols = {
    QStringLiteral("编号"),    QStringLiteral("名称"),    QStringLiteral("选择"),   QStringLiteral("单位"),
    QStringLiteral("工程量"),  QStringLiteral("合价"),    QStringLiteral("综合单价"), QStringLiteral("材料"),
    QStringLiteral("机械"),    QStringLiteral("人工"),    QStringLiteral("ITEM_CODE"), QStringLiteral("ID"),
    QStringLiteral("PARENT_ID"), QStringLiteral("LEVE"), QStringLiteral("ORDER_ID"), QStringLiteral("类别")};

QString f2t(double v) { return numfmt::FloatToText(v); }

}  // namespace

std::unique_ptr<TTreeList> TBatchConversion::MakeTree()
{
    auto t = std::make_unique<TTreeList>(QStringLiteral("TreeMitem"), kTreeCols);
    t->setColumnCaption(QStringLiteral("材料"), QStringLiteral("材料系数"));
    t->setColumnCaption(QStringLiteral("机械"), QStringLiteral("机械系数"));
    t->setColumnCaption(QStringLiteral("人工"), QStringLiteral("人工系数"));
    // The hidden columns are working data: ITEM_CODE and ID lead back to the database row, and 类别
    // tells bills (清) from quotas (定).
    for (const char* h : {"ITEM_CODE", "ID", "PARENT_ID", "LEVE", "ORDER_ID", "类别"})
        t->setColumnVisible(QString::fromUtf8(h), false);
    return t;
}

std::unique_ptr<TTreeList> TBatchConversion::MakeTreeQf()
{
    return std::make_unique<TTreeList>(QStringLiteral("TreeQf"),
                                       QStringList{QStringLiteral("取费编号"), QStringLiteral("取费名称"), QStringLiteral("选择"),
                                                   QStringLiteral("人工"), QStringLiteral("材料"), QStringLiteral("机械")});
}

// A query that reports failure ends the fill with the tree already cleared: it stays empty if the
// bills fail, and holds bills without quotas if the quotas do.
void TBatchConversion::AddTree(db::Connection& c, const QString& project_code, TTreeList& tree)
{
    TTreeUpdate update(tree);
    tree.clear();
    db::DataSet bills;
    if (!TPublicVar::GetDataSet(c,
                                QStringLiteral("Select ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称,单位,工程量,合价,综合单价 From "
                                               "项目清单表 where project_code=? order by ORDER_ID"),
                                &bills, {key(project_code)}))
        return;
    QHash<QString, TTreeNode*> billOf;
    for (int r = 0; r < bills.rowCount(); ++r) {
        const auto& row = bills.row(size_t(r));
        // The parent is found only among bills already read, so it has to come before its children
        // by ORDER_ID; otherwise the lookup gives null.
        TTreeNode* n = tree.add(billOf.value(txt(row[1])));
        // Names and result columns are matched by position, so this array, the select list and the
        // bound of 10 change together.
        const char* cols[] = {"ITEM_CODE", "PARENT_ID", "LEVE", "ORDER_ID", "编号", "名称", "单位", "工程量", "合价", "综合单价"};
        for (int i = 0; i < 10; ++i)
            n->setText(QString::fromUtf8(cols[i]), txt(row[i]));
        n->setText(QStringLiteral("类别"), QStringLiteral("清"));
        n->setText(QStringLiteral("选择"), QStringLiteral("N"));
        billOf.insert(txt(row[0]), n);
    }
    // The inner joins keep out quotas without a matching 费率主表 row, so these cannot be ticked for
    // ExecPLHS1. The factor cells of a quota stay empty until remainitem fills them.
    db::DataSet quotas;
    if (!TPublicVar::GetDataSet(
            c,
            QStringLiteral("Select a.ITEM_CODE,a.ID,a.ORDER_ID,a.定额编号,a.定额名称,a.定额单位,a.工程量,a.建安单价,a.建安费 From 清单定额表 a "
                           "inner join 项目清单表 b on (a.project_code=b.project_code and a.item_code=b.item_code) inner join "
                           "费率主表 c on (a.project_code=c.project_code and a.取费编号=c.费率编号) where a.project_code=? "
                           "order by b.ORDER_ID,a.ORDER_ID"),
            &quotas, {key(project_code)}))
        return;
    for (int r = 0; r < quotas.rowCount(); ++r) {
        const auto& row = quotas.row(size_t(r));
        TTreeNode* b = billOf.value(txt(row[0]));
        if (!b)
            continue;
        TTreeNode* n = tree.add(b);
        n->setText(QStringLiteral("ITEM_CODE"), txt(row[0]));
        n->setText(QStringLiteral("ID"), txt(row[1]));
        n->setText(QStringLiteral("ORDER_ID"), txt(row[2]));
        n->setText(QStringLiteral("编号"), txt(row[3]));
        n->setText(QStringLiteral("名称"), txt(row[4]));
        n->setText(QStringLiteral("单位"), txt(row[5]));
        n->setText(QStringLiteral("工程量"), txt(row[6]));
        // A quota shows its 建安单价 and 建安费 in the columns where a bill shows 综合单价 and 合价.
        n->setText(QStringLiteral("综合单价"), txt(row[7]));
        n->setText(QStringLiteral("合价"), txt(row[8]));
        n->setText(QStringLiteral("类别"), QStringLiteral("定"));
        n->setText(QStringLiteral("选择"), QStringLiteral("N"));
    }
}

void TBatchConversion::AddQf(db::Connection& c, const QString& project_code, TTreeList& TreeQf)
{
    TTreeUpdate update(TreeQf);
    TreeQf.clear();
    db::DataSet ds;
    if (!TPublicVar::GetDataSet(c, QStringLiteral("select 费率编号,取费类别 from 费率主表 where project_code=?"), &ds,
                                {key(project_code)}))
        return;
    for (int r = 0; r < ds.rowCount(); ++r) {
        TTreeNode* n = TreeQf.add();
        n->setText(QStringLiteral("取费编号"), txt(ds.row(size_t(r))[0]));
        n->setText(QStringLiteral("取费名称"), txt(ds.row(size_t(r))[1]));
        n->setText(QStringLiteral("选择"), QStringLiteral("N"));
        for (const char* f : {"人工", "材料", "机械"})
            n->setText(QString::fromUtf8(f), QStringLiteral("1"));
    }
}

// Reads the stored total and computes nothing, so it is current only after Recalc. A null amount
// reads as 0, which ExecTotaltz takes as nothing to scale.
double TBatchConversion::Gettotal(db::Connection& c)
{
    return TPublicVar::StrToFloat(
        TPublicVar::GetString(c, QStringLiteral("select ifnull(合价,0.00) from 项目清单表 where upper(代号)='TOTAL' ")));
}

void TBatchConversion::Zhankaiitem(TTreeList& tree)
{
    TTreeUpdate update(tree);
    tree.fullCollapse();
    for (TTreeNode* n : tree.rows()) {
        const bool bill = n->text(QStringLiteral("类别")) == QStringLiteral("清");
        // The first child is enough to tell: AddTree adds all bills before any quota, so a quota
        // in first place means no bills below. Such a bill stays closed and hides its quotas, but
        // one at level 0 is opened in any case.
        const bool leafBill = bill && n->level() >= 1 &&
                              (!n->hasChildren() || n->firstChild()->text(QStringLiteral("类别")) == QStringLiteral("定"));
        if (bill && !leafBill)
            n->expand();
    }
}

// Changes cells in place rather than filling the tree anew, so the user's ticks stay. Quotas are
// matched by ITEM_CODE and ID joined with a dot, such as "A1.3"; database rows without a node are
// skipped.
void TBatchConversion::remainitem(db::Connection& c, const QString& project_code, TTreeList& tree)
{
    QHash<QString, TTreeNode*> bills;
    QHash<QString, TTreeNode*> quotas;
    for (TTreeNode* n : tree.rows()) {
        if (n->text(QStringLiteral("类别")) == QStringLiteral("清"))
            bills.insert(n->text(QStringLiteral("ITEM_CODE")), n);
        else
            quotas.insert(n->text(QStringLiteral("ITEM_CODE")) + QLatin1Char('.') + n->text(QStringLiteral("ID")), n);
    }
    TTreeUpdate update(tree);
    const db::DataSet b = c.query(QStringLiteral("Select ITEM_CODE,综合单价,合价 From 项目清单表 where PROJECT_CODE=?"),
                                  {key(project_code)});
    for (int r = 0; r < b.rowCount(); ++r)
        if (TTreeNode* n = bills.value(txt(b.row(size_t(r))[0]))) {
            n->setText(QStringLiteral("综合单价"), txt(b.row(size_t(r))[1]));
            n->setText(QStringLiteral("合价"), txt(b.row(size_t(r))[2]));
        }
    const db::DataSet q = c.query(
        QStringLiteral("Select ITEM_CODE,ID,建安单价,建安费,人工系数,材料系数,机械系数 From 清单定额表 where PROJECT_CODE=?"),
        {key(project_code)});
    for (int r = 0; r < q.rowCount(); ++r) {
        const auto& row = q.row(size_t(r));
        if (TTreeNode* n = quotas.value(txt(row[0]) + QLatin1Char('.') + txt(row[1]))) {
            n->setText(QStringLiteral("综合单价"), txt(row[2]));
            n->setText(QStringLiteral("合价"), txt(row[3]));
            n->setText(QStringLiteral("人工"), txt(row[4]));
            n->setText(QStringLiteral("材料"), txt(row[5]));
            n->setText(QStringLiteral("机械"), txt(row[6]));
        }
    }
}

namespace {

// The statements of one quota's factors and user-defined lines.
void addFactorRows(TSqlBatch& batch, const QVariantList& where, double r, double c, double j, bool compound,
                   bool userLines, int places)
{
    // Compound multiplies the stored factor, a missing one counting as 1: 1.2 with 1.5 gives 1.8,
    // where a plain run stores 1.5. Values are bound by position, so where must hold project_code,
    // item_code and ID in this order.
    if (compound)
        batch.add(QStringLiteral("update 清单定额表 set 人工系数=ifnull(人工系数,1)*?,材料系数=ifnull(材料系数,1)*?,机械系数=ifnull(机械系数,1)*? "
                                 "where project_code=? and item_code=? and ID=?"),
                  QVariantList{r, c, j} + where);
    else
        batch.add(QStringLiteral("update 清单定额表 set 人工系数=?,材料系数=?,机械系数=? where project_code=? and item_code=? and ID=?"),
                  QVariantList{r, c, j} + where);
    if (!userLines)
        return;
    const std::pair<const char*, double> kinds[] = {{"RG", r}, {"CL", c}, {"JX", j}};
    for (const auto& [kind, f] : kinds) {
        // A plain run starts from the remembered columns, so running it twice gives the same
        // result; a compound run builds on the current ones.
        const QString from = compound ? QStringLiteral("自定消耗") : QStringLiteral("记忆自定消耗");
        const QString res = compound ? QStringLiteral("调整结果") : QStringLiteral("记忆调整结果");
        // The brackets keep the user's formula whole: "2+1" with factor 1.5 becomes "(2+1)*1.5",
        // and its result 3 becomes 4.5. Lines with no remembered formula are left alone. Only
        // column names go in through arg; values are bound.
        batch.add(QStringLiteral("update 清单定额人材机 set 自定消耗='('||%1||')*'||?,调整结果=calc_round(%2*?,?) where project_code=? and "
                                 "item_code=? and ID=? and xiao_type=? and trim(ifnull(记忆自定消耗,''))<>''")
                      .arg(from, res),
                  QVariantList{f2t(f), f, places} + where + QVariantList{QString::fromUtf8(kind)});
    }
}

}  // namespace

int TBatchConversion::ExecPLHS1(TTreeList& tree, double r, double cl, double j, bool compound, bool userLines,
                                const TPlhsArgs& a)
{
    db::Connection& c = *a.conn;
    std::vector<QuotaKey> keys;
    pricecalc::registerFunctions(c);  // the statements round with calc_round
    TSqlBatch batch(c);
    for (TTreeNode* n : tree.rows()) {
        // A tick on a bill has no effect here; only quota rows count.
        if (n->text(QStringLiteral("类别")) != QStringLiteral("定") || n->text(QStringLiteral("选择")) != QLatin1String("Y"))
            continue;
        keys.emplace_back(n->text(QStringLiteral("ITEM_CODE")), n->text(QStringLiteral("ID")));
        addFactorRows(batch, {key(a.project_code), key(keys.back().first), key(keys.back().second)}, r, cl, j, compound,
                      userLines, a.LEN_GLJ_消耗量);
    }
    batch.run();
    // An empty list means the whole project to ExecDehsAll, so without this check a run with
    // nothing ticked would work through every quota.
    if (!keys.empty())
        ExecDehsAll(keys, a, true);
    Recalc(a);
    return int(keys.size());
}

// Each ticked row applies its own three factors to the project's quotas with that 取费编号, read from
// the database whatever is ticked in the other tree. The count returned is of quotas, not of
// ticked rows.
int TBatchConversion::ExecPLHS2(TTreeList& TreeQf, bool compound, bool userLines, const TPlhsArgs& a)
{
    db::Connection& c = *a.conn;
    std::vector<QuotaKey> keys;
    pricecalc::registerFunctions(c);  // the statements round with calc_round
    TSqlBatch batch(c);
    for (TTreeNode* n : TreeQf.rows()) {
        if (n->text(QStringLiteral("选择")) != QLatin1String("Y"))
            continue;
        // Empty or 0 factors count as 1, as on the first page (0 would wipe the factors for good).
        const double r = PlhsFactor(n->text(QStringLiteral("人工")));
        const double cl = PlhsFactor(n->text(QStringLiteral("材料")));
        const double j = PlhsFactor(n->text(QStringLiteral("机械")));
        const db::DataSet ds = c.query(QStringLiteral("select item_code,ID from 清单定额表 where project_code=? and 取费编号=?"),
                                       {key(a.project_code), key(n->text(QStringLiteral("取费编号")))});
        for (int i = 0; i < ds.rowCount(); ++i) {
            keys.emplace_back(txt(ds.row(size_t(i))[0]), txt(ds.row(size_t(i))[1]));
            addFactorRows(batch, {key(a.project_code), ds.row(size_t(i))[0], ds.row(size_t(i))[1]}, r, cl, j, compound,
                          userLines, a.LEN_GLJ_消耗量);
        }
    }
    batch.run();
    // Ticked rows may match no quota, and an empty list would again mean the whole project.
    if (!keys.empty())
        ExecDehsAll(keys, a, true);
    Recalc(a);
    return int(keys.size());
}

void TBatchConversion::ExecDehsAll(const std::vector<QuotaKey>& keys, const TPlhsArgs& a, bool progress)
{
    db::Connection& c = *a.conn;
    // Declared outside the branch so that the scope lasts until ExecDehsMany returns.
    std::unique_ptr<ProgressScope> scope;
    if (progress) {
        const qint64 n = keys.empty() ? c.scalar(QStringLiteral("select count(*) from 清单定额表 where project_code=?"),
                                                 {key(a.project_code)})
                                            .toLongLong()
                                      : qint64(keys.size());
        // The 1 added keeps the size above zero when the project has no quotas.
        scope = std::make_unique<ProgressScope>(QStringLiteral("正在执行换算"), int(n) + 1);
    }
    TMainItem::ExecDehsMany(c, a.project_code, keys, a.LEN_GLJ_消耗量, QStringLiteral("是"),
                            progress ? std::function<void()>(&Progress::step) : std::function<void()>());
}

// Goes over the whole project whichever quotas changed. The steps run from quota costs to bill
// prices and then up the bill levels, so their order matters.
void TBatchConversion::Recalc(const TPlhsArgs& a)
{
    db::Connection& c = *a.conn;
    TcalcZJ::CalcitemRCJ(c, a.project_code, a.LEN_DE_各项费用, {}, {});
    TcalcZJ::CalcitemFXB_JXgongshi(c, a.LEN_DE_各项费用, a.LEN_DE_建安单价, a.计划利润率, a.税金率, a.project_code, {}, {});
    TcalcZJ::CalcAFXB_JXgongshi(c, a.LEN_DE_各项费用, a.LEN_DE_建安单价, a.计划利润率, a.税金率, a.project_code, {}, {});
    TcalcZJ::calcDeToQd(c, a.LEN_QD_综合单价, a.LEN_QD_金额, a.project_code, {}, a.清单合价计算方式);
    TMainItem::LeveCalcMainitem(c, a.project_code, a.LEN_QD_综合单价, a.LEN_QD_金额, a.总造价_LEN);
}

// One pass: scales the chosen parts by target over total, recalculates and gives the new total.
// plan picks, in order, 人工, 材料, 机械 and the bills' unit prices. A total or target of 0 changes
// nothing, which also avoids dividing by 0.
double TBatchConversion::ExecTotaltz(int n, double T, const bool plan[4], const TPlhsArgs& a)
{
    db::Connection& c = *a.conn;
    const double G = Gettotal(c);
    if (G == 0 || T == 0)
        return G;
    // Each pass scales by what is still missing; the first only rounds the factors.
    const double d = n == 1 ? 1 : TPublicVar::RoundFloat(T / G, 5);
    // Parts not planned get 1, so a pass can fall short and the next corrects it. With a total of
    // 100, a target of 110 and only 人工 planned, making up 40 of the 100, the factor 1.1 brings
    // about 104; the next is 110/104 = 1.05769.
    const double x1 = plan[0] ? d : 1, x2 = plan[1] ? d : 1, x3 = plan[2] ? d : 1, x4 = plan[3] ? d : 1;
    pricecalc::registerFunctions(c);  // the statements round with calc_round
    TSqlBatch batch(c);
    batch.add(QStringLiteral("update 清单定额表 set 人工系数=calc_round(ifnull(人工系数,1)*?,3),材料系数=calc_round(ifnull(材料系数,1)*?,3),"
                             "机械系数=calc_round(ifnull(机械系数,1)*?,3) where project_code=?"),
              {x1, x2, x3, key(a.project_code)});
    const std::pair<const char*, double> kinds[] = {{"RG", x1}, {"CL", x2}, {"JX", x3}};
    // Builds on the current formula as a compound run does, and each pass adds a bracket: "2"
    // becomes "(2)*1" and then "((2)*1)*1.25".
    for (const auto& [kind, f] : kinds)
        batch.add(QStringLiteral("update 清单定额人材机 set 自定消耗='('||自定消耗||')*'||?,调整结果=calc_round(调整结果*?,?) where "
                                 "project_code=? and xiao_type=? and trim(ifnull(记忆自定消耗,''))<>''"),
                  {f2t(f), f, a.LEN_GLJ_消耗量, key(a.project_code), QString::fromUtf8(kind)});
    // Directly entered unit prices are scaled before the recalculation, so that their amounts
    // and the total follow in this pass and the next pass reads a current total (bills priced by
    // quotas get their price from the recalculation anyway).
    if (x4 != 1)
        batch.add(QStringLiteral("update 项目清单表 set 综合单价=calc_round(ifnull(综合单价,0)*?,?) where project_code=?"),
                  {x4, a.LEN_QD_综合单价, key(a.project_code)});
    batch.run();
    // The update touched every quota of the project, hence the empty list; progress is left to
    // RunTarget, which steps once a pass.
    ExecDehsAll({}, a, false);
    Recalc(a);
    return Gettotal(c);
}

// The first pass rounds and the other five correct, with no early stop: once the total meets T the
// factor is simply 1. Rounding can leave a gap, so the value returned is the total reached, not T.
double TBatchConversion::RunTarget(double T, const bool plan[4], const TPlhsArgs& a)
{
    for (int n = 1; n <= 6; ++n) {
        ExecTotaltz(n, T, plan, a);
        Progress::step();
    }
    // The last scaled prices reach the amounts and the total.
    Recalc(a);
    return Gettotal(*a.conn);
}
