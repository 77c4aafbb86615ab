// Unit-price lists of priced bills, the search list of the bill page and the project self-check.

#include "main_item.h"

#include "items_sql.h"
#include "message_box.h"
#include "progress.h"
#include "public_var.h"
#include "search_text.h"
#include "numfmt.h"

#include <QHash>
#include <QSet>

using items::key;
using items::txt;

// ---------------------------------------------------------------------------------------------
// Unit-price lists

namespace {

struct PriceBill {
    QString code, parent, no, name, unit, price, order, feeClass;
};

QString priceCaption(const PriceBill& b)
{
    return b.name + QStringLiteral(" ") + b.unit + QStringLiteral(" 单价:") + b.price;
}

void setPriceRow(TTreeNode* n, const PriceBill& b)
{
    n->setText(QStringLiteral("ITEM_CODE"), b.code);
    n->setText(QStringLiteral("ITEM_NO"), b.no);
    n->setText(QStringLiteral("ITEM_NAME"), b.name);
    n->setText(QStringLiteral("UNIT"), b.unit);
    n->setText(QStringLiteral("单价"), b.price);
}

PriceBill readBill(const db::DataSet& ds, int r)
{
    const auto& row = ds.row(size_t(r));
    PriceBill b;
    b.code = txt(row[0]);
    b.parent = txt(row[1]);
    b.no = txt(row[2]);
    b.name = txt(row[3]);
    b.unit = txt(row[4]);
    b.price = txt(row[5]);
    b.order = txt(row[6]);
    if (row.size() > 7)
        b.feeClass = txt(row[7]);
    return b;
}

}  // namespace

void TMainItem::AddTreeDTYPRICE(db::Connection& Adocon, TTreeList& TreeDTYPRICE, const QString& project_code,
                                const QString& Item_name)
{
    const bool byBill = TPublicVar::ReadNuvexIniFile(QStringLiteral("sysset"), QStringLiteral("待套用单价排列顺序")) ==
                        QStringLiteral("按清单顺序排");
    AddTreePriceList(Adocon, TreeDTYPRICE, project_code, Item_name, byBill);
}

void TMainItem::AddTreeDTYPRICEO(db::Connection& Adocon, TTreeList& TreeDTYPRICEO, const QString& project_code,
                                 const QString& Item_name)
{
    AddTreeDTYPRICE(Adocon, TreeDTYPRICEO, project_code, Item_name);
}

void TMainItem::AddTreePriceList(db::Connection& Adocon, TTreeList& tree, const QString& project_code,
                                 const QString& Item_name, bool byBillOrder)
{
    TTreeUpdate update(tree);
    tree.clear();
    const QString filter = Item_name.trimmed();
    QVariantList params{key(project_code)};
    QString nameCond;
    if (!filter.isEmpty()) {
        nameCond = QStringLiteral(" and a.名称 like ? escape '\\'");
        params << SearchText::Contains(filter);
    }
    // Every bill with at least one quota, once, with the fee class of one of its quotas.
    db::DataSet ds;
    if (!TPublicVar::GetDataSet(
            Adocon,
            QStringLiteral("select a.ITEM_CODE,a.PARENT_ID,a.编号,a.名称,a.单位,a.综合单价,a.ORDER_ID,"
                           "(select bb.取费编号 from 清单定额表 bb where bb.project_code=a.project_code and "
                           "bb.ITEM_CODE=a.ITEM_CODE limit 1) as 取费编号 from 项目清单表 a where a.project_code=? "
                           "and exists(select 1 from 清单定额表 b where b.project_code=a.project_code and "
                           "b.ITEM_CODE=a.ITEM_CODE)") +
                nameCond + QStringLiteral(" order by a.ORDER_ID"),
            &ds, params))
        return;

    if (!byBillOrder) {
        db::DataSet classes;
        if (!TPublicVar::GetDataSet(
                Adocon,
                QStringLiteral("select distinct d.费率编号,d.取费类别 from 项目清单表 a inner join 清单定额表 b on "
                               "(a.project_code=b.project_code and a.ITEM_CODE=b.ITEM_CODE) inner join 费率主表 d on "
                               "(b.project_code=d.project_code and b.取费编号=d.费率编号) where a.project_code=?") +
                    nameCond + QStringLiteral(" order by d.费率编号"),
                &classes, params))
            return;
        QHash<QString, TTreeNode*> group;
        for (int r = 0; r < classes.rowCount(); ++r) {
            const QString no = txt(classes.row(size_t(r))[0]);
            if (group.contains(no))
                continue;
            TTreeNode* g = tree.add();
            g->setText(QStringLiteral("CAT_ID"), no);
            g->setText(QStringLiteral("CAP"), txt(classes.row(size_t(r))[1]));
            group.insert(no, g);
        }
        for (int r = 0; r < ds.rowCount(); ++r) {
            const PriceBill b = readBill(ds, r);
            TTreeNode* n = tree.add(group.value(b.feeClass));
            setPriceRow(n, b);
            n->setText(QStringLiteral("CAP"), priceCaption(b));
            n->setText(QStringLiteral("ISPRICE"), QStringLiteral("Y"));
        }
        tree.fullExpand();
        return;
    }

    // As the bill tree: the listed bills with all their ancestors, in the tree's order.
    db::DataSet all;
    if (!TPublicVar::GetDataSet(Adocon,
                                QStringLiteral("select ITEM_CODE,PARENT_ID,编号,名称,单位,综合单价,ORDER_ID from 项目清单表 "
                                               "where project_code=? order by ORDER_ID"),
                                &all, {key(project_code)}))
        return;
    QHash<QString, QString> parentOf;
    for (int r = 0; r < all.rowCount(); ++r)
        parentOf.insert(txt(all.row(size_t(r))[0]), txt(all.row(size_t(r))[1]));
    QSet<QString> listed;
    for (int r = 0; r < ds.rowCount(); ++r) {
        QString c = txt(ds.row(size_t(r))[0]);
        // Walk up until a row already listed (or the top); a broken chain ends at a missing code.
        while (!c.isEmpty() && c != QLatin1String("-1") && !listed.contains(c) && parentOf.contains(c)) {
            listed.insert(c);
            c = parentOf.value(c);
        }
    }
    QHash<QString, TTreeNode*> nodeOf;
    std::vector<std::pair<TTreeNode*, PriceBill>> made;
    for (int r = 0; r < all.rowCount(); ++r) {
        const PriceBill b = readBill(all, r);
        if (!listed.contains(b.code))
            continue;
        TTreeNode* n = tree.add(nodeOf.value(b.parent));
        setPriceRow(n, b);
        nodeOf.insert(b.code, n);
        made.emplace_back(n, b);
    }
    for (auto& [n, b] : made) {
        if (n->hasChildren()) {
            n->setText(QStringLiteral("CAP"), b.no + QStringLiteral(" ") + b.name);
        } else {
            n->setText(QStringLiteral("CAP"), db::toNumber(b.price) != 0 ? priceCaption(b) : b.name);
            n->setText(QStringLiteral("ISPRICE"), QStringLiteral("Y"));
        }
    }
    tree.fullExpand();
}

// ---------------------------------------------------------------------------------------------
// Search list

void TMainItem::AddTreeFindItem(TTreeList& TreeFindItem, const db::DataSet& Cds, bool Clear)
{
    TTreeUpdate update(TreeFindItem);
    if (Clear)
        TreeFindItem.clear();
    static const char* const fields[] = {"ITEM_CODE", "编号", "名称", "单位", "工程量", "综合单价", "限价单价", "备注"};
    for (int r = 0; r < Cds.rowCount(); ++r) {
        TTreeNode* n = TreeFindItem.add();
        for (const char* f : fields) {
            const QString name = QString::fromUtf8(f);
            const int i = Cds.fieldIndex(name);
            if (i < 0)
                continue;
            const QString column = name == QStringLiteral("限价单价") ? QStringLiteral("限单价") : name;
            n->setText(column, txt(Cds.value(r, i)));
        }
        n->setText(QStringLiteral("SEL"), QStringLiteral("Y"));
    }
}

// ---------------------------------------------------------------------------------------------
// Self-check

double TMainItem::LimitRatio(const QString& stored, double fallback)
{
    const double v = TPublicVar::StrToFloat(stored.trimmed());
    return v == 0 ? fallback : v;
}

namespace {

struct CheckRun {
    db::Connection& c;
    QVariant pc;
    TSqlBatch batch;
    qint64 key = 0;

    void report(const QString& type, const db::DataSet& ds)
    {
        for (int r = 0; r < ds.rowCount(); ++r) {
            const auto& row = ds.row(size_t(r));
            batch.add(QStringLiteral("Insert Into 工程自检详细表(PROJECT_CODE,KEY_CODE,自检类型,类别,ITEM_CODE,ID,编号,名称,单位,"
                                     "建安单价) values(?,?,?,'清单',?,NULL,?,?,?,?)"),
                      {pc, ++key, type, row[0], row[1], row[2], row[3], db::toNumber(row[4])});
        }
    }
};

const QString kSelect = QStringLiteral(
    "select ITEM_CODE,编号,名称,单位,ifnull(综合单价,0) from 项目清单表 a where project_code=? ");
// The parent codes are read once into an index of the query (IN), not per row.
const QString kLeaf = QStringLiteral(
    " and ITEM_CODE not in (select PARENT_ID from 项目清单表 where PARENT_ID is not null) ");
const QString kParent = QStringLiteral(
    " and ITEM_CODE in (select PARENT_ID from 项目清单表 where PARENT_ID is not null) ");

}  // namespace

void TMainItem::GCZJ(db::Connection& Adocon, const QString& project_code, bool chk0, bool chk1, bool chk2, bool chk3,
                     bool chk4, bool chk5)
{
    if (TMessageBox::ShowYesNo(QStringLiteral("进行工程自检？")) != MsgResult::Yes)
        return;
    ProgressScope progress(QStringLiteral("正在进行工程自检"), 6);
    CheckRun run{Adocon, key(project_code), TSqlBatch(Adocon)};
    run.batch.add(QStringLiteral("delete from 工程自检 where PROJECT_CODE=?"), {run.pc});
    run.batch.add(QStringLiteral("delete from 工程自检详细表 where PROJECT_CODE=?"), {run.pc});

    // The band of the limit-price check is the stored one; 0, empty or no number give 92 and 98
    // (the schema's defaults, shown the same in the project settings).
    double p1 = 92, p2 = 98;
    {
        db::DataSet s;
        if (TPublicVar::GetDataSet(Adocon,
                                   QStringLiteral("select 控制价比例1,控制价比例2 from 费率参数设定值 where project_code=?"), &s,
                                   {run.pc}) &&
            s.rowCount() > 0) {
            p1 = LimitRatio(txt(s.row(0)[0]), 92);
            p2 = LimitRatio(txt(s.row(0)[1]), 98);
        }
    }
    const QString lo = QStringLiteral("(ifnull(限价单价,0)*%1/100)").arg(numfmt::FloatToText(p1));
    const QString hi = QStringLiteral("(ifnull(限价单价,0)*%1/100)").arg(numfmt::FloatToText(p2));

    struct Check {
        bool on;
        QString type;
        QStringList queries;
    };
    const QString priceOut = QStringLiteral(" and not (ifnull(综合单价,0) between ") + lo + QStringLiteral(" and ") + hi +
                             QStringLiteral(") ");
    const std::vector<Check> checks = {
        {chk0, QStringLiteral("清单名称为空"), {kSelect + QStringLiteral(" and trim(ifnull(名称,''))='' order by ORDER_ID")}},
        {chk1, QStringLiteral("清单单位为空"), {kSelect + kLeaf + QStringLiteral(" and trim(ifnull(单位,''))='' order by ORDER_ID")}},
        {chk2, QStringLiteral("清单工程量为0"), {kSelect + kLeaf + QStringLiteral(" and ifnull(工程量,0)=0 order by ORDER_ID")}},
        {chk3, QStringLiteral("相同清单不同单价"), {}},
        // Bills still to be priced: no formula and no quota rows.
        {chk4, QStringLiteral("未套定额清单"),
         {kSelect + kLeaf + QStringLiteral(" and ifnull(计算公式,'')='' and not exists(select 1 from 清单定额表 d where "
                                           "d.project_code=a.project_code and d.ITEM_CODE=a.ITEM_CODE) order by ORDER_ID")}},
        {chk5, QStringLiteral("超过限价清单"),
         {kSelect + kLeaf + QStringLiteral(" and ifnull(限价单价,0)<>0") + priceOut + QStringLiteral(" order by ORDER_ID"),
          kSelect + kParent + QStringLiteral(" and ifnull(限价单价,0)<>0 and ifnull(综合单价,0)<>0") + priceOut +
              QStringLiteral(" order by ORDER_ID"),
          kSelect + kParent + QStringLiteral(" and ifnull(限价单价,0)<>0 and ifnull(综合单价,0)=0 and not (ifnull(合价,0) between ") +
              lo + QStringLiteral(" and ") + hi + QStringLiteral(") order by ORDER_ID")}},
    };
    for (const Check& ck : checks) {
        if (ck.on) {
            run.batch.add(QStringLiteral("insert into 工程自检(PROJECT_CODE,自检类型,检查情况) values(?,?,'未发现错误')"),
                          {run.pc, ck.type});
            bool found = false;
            if (ck.type == QStringLiteral("相同清单不同单价")) {
                // All named bills once, grouped by name and unit in the reading order.
                db::DataSet all;
                TPublicVar::GetDataSet(Adocon,
                                       QStringLiteral("select ITEM_CODE,编号,名称,单位,ifnull(综合单价,0) from 项目清单表 a where "
                                                      "project_code=? and trim(ifnull(名称,''))<>'' order by 名称,单位,ORDER_ID"),
                                       &all, {run.pc});
                int start = 0;
                while (start < all.rowCount()) {
                    int end = start + 1;
                    auto same = [&](int x, int y) {
                        return all.row(size_t(x))[2] == all.row(size_t(y))[2] && all.row(size_t(x))[3] == all.row(size_t(y))[3];
                    };
                    while (end < all.rowCount() && same(start, end))
                        ++end;
                    bool differ = false;
                    for (int r = start + 1; r < end && !differ; ++r)
                        differ = db::toNumber(all.row(size_t(r))[4]) != db::toNumber(all.row(size_t(r - 1))[4]);
                    if (differ) {
                        for (int r = start; r < end; ++r) {
                            const auto& row = all.row(size_t(r));
                            run.batch.add(QStringLiteral("Insert Into 工程自检详细表(PROJECT_CODE,KEY_CODE,自检类型,类别,ITEM_CODE,ID,编号,名称,"
                                                         "单位,建安单价) values(?,?,?,'清单',?,NULL,?,?,?,?)"),
                                          {run.pc, ++run.key, ck.type, row[0], row[1], row[2], row[3], db::toNumber(row[4])});
                        }
                        found = true;
                    }
                    start = end;
                }
            } else {
                for (const QString& q : ck.queries) {
                    db::DataSet ds;
                    if (!TPublicVar::GetDataSet(Adocon, q, &ds, {run.pc}))
                        continue;
                    if (ds.rowCount() > 0)
                        found = true;
                    run.report(ck.type, ds);
                }
            }
            if (found)
                run.batch.add(QStringLiteral("update 工程自检 set 检查情况='发现错误' where PROJECT_CODE=? and 自检类型=?"),
                              {run.pc, ck.type});
        }
        run.batch.run();
        Progress::step();
    }
}

void TMainItem::AddTreeGCZJ(db::Connection& Adocon, TTreeList& TreeGCZJ, const QString& project_code)
{
    TTreeUpdate update(TreeGCZJ);
    TreeGCZJ.clear();
    items::fillGrid(Adocon, TreeGCZJ,
                    QStringLiteral("select * from 工程自检 where PROJECT_CODE=? order by 检查情况"), {key(project_code)});
}

void TMainItem::AddTreeGCZJMX(db::Connection& Adocon, TTreeList& TreeGCZJMX, const QString& project_code,
                              const QString& 自检类型)
{
    TTreeUpdate update(TreeGCZJMX);
    TreeGCZJMX.clear();
    items::fillGrid(Adocon, TreeGCZJMX,
                    QStringLiteral("select * from 工程自检详细表 where PROJECT_CODE=? and 自检类型=? order by KEY_CODE"),
                    {key(project_code), 自检类型});
}
