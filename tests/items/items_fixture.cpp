#include "items_fixture.h"

#include "numfmt.h"

void ItemsTest::SetUp()
{
    TarvoTest::SetUp();
    TCreateProDataBase::CreateProDataBase(conn);
    TUpdateDatabseNew::ExecUpdateDataBase(conn);
    conn.exec(QStringLiteral("insert into 费率参数设定值(project_code,ID,LEN_QD_综合单价,LEN_QD_金额) values(1,1,2,2)"));
    conn.exec(QStringLiteral("insert into 费率主表(project_code,费率编号,取费类别) values(1,16,'费率为0')"));
    conn.exec(QStringLiteral("insert into 费率主表(project_code,费率编号,取费类别) values(1,1,'人工土方')"));
    ASSERT_TRUE(messages().shown.empty());
}

void ItemsTest::bill(int code, int parent, int leve, int order, const QString& no, double qty, double price,
                     const QString& daihao, const QString& formula)
{
    conn.exec(QStringLiteral("insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称,工程量,综合单价,"
                             "代号,计算公式) values(1,?,?,?,?,?,?,?,?,?,?)"),
              {code, parent, leve, QStringLiteral("%1").arg(order, 8, 10, QLatin1Char('0')),
               no.isEmpty() ? QString::number(code) : no, QStringLiteral("清单%1").arg(code), qty, price, daihao, formula});
}

void ItemsTest::quota(int item, int id, int order, const QString& no, const QString& formula, double qty, int fee)
{
    conn.exec(QStringLiteral("insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,定额编号,定额名称,定额单位,量计算式,"
                             "工程量,取费编号) values(1,?,?,?,?,?,'m3',?,?,?)"),
              {item, id, QStringLiteral("%1").arg(order, 4, 10, QLatin1Char('0')),
               no.isEmpty() ? QStringLiteral("1-1-%1").arg(id) : no, QStringLiteral("定额%1").arg(id), formula, qty, fee});
}

QString ItemsTest::one(const QString& sql) { return db::toText(conn.scalar(sql)); }
double ItemsTest::num(const QString& sql) { return db::toNumber(conn.scalar(sql)); }

void ItemsTest::countUpdates(const QString& table)
{
    conn.exec(QStringLiteral("create temp table if not exists upd_log(t text)"));
    conn.exec(QStringLiteral("create temp trigger if not exists upd_%1 after update on main.%1 begin "
                             "insert into upd_log values('%1'); end")
                  .arg(table));
}

int ItemsTest::updates(const QString& table)
{
    return int(db::toNumber(conn.scalar(QStringLiteral("select count(*) from upd_log where t=?"), {table})));
}

QString ItemsTest::shape(TTreeList& t)
{
    QStringList out;
    for (TTreeNode* n : t.rows()) {
        const QString id = n->text(QStringLiteral("ID"));
        out << (TMainItem::IsQuota(n) ? n->text(QStringLiteral("ITEM_CODE")) + QLatin1Char('.') + id
                                      : n->text(QStringLiteral("ITEM_CODE"))) +
                   QLatin1Char(':') + QString::number(n->level());
    }
    return out.join(QLatin1Char(' '));
}

QString ItemsTest::dbShape(bool quotasUp)
{
    auto fresh = ItemTrees::MakeTreeMitem();
    TMainItem::AddMainItem(conn, pc, *fresh, quotasUp);
    return shape(*fresh);
}

void ItemsTest::expectInStep(TTreeList& t, bool quotasUp)
{
    EXPECT_EQ(shape(t), dbShape(quotasUp));
    QString prevOrder;
    for (TTreeNode* n : t.rows()) {
        if (!TMainItem::IsBill(n))
            continue;
        const QString code = n->text(QStringLiteral("ITEM_CODE"));
        const db::DataSet ds = conn.query(
            QStringLiteral("select LEVE,ORDER_ID,PARENT_ID from 项目清单表 where item_code=?"), {code.toLongLong()});
        ASSERT_EQ(ds.rowCount(), 1) << code.toStdString();
        EXPECT_EQ(ds.text(0, QStringLiteral("LEVE")), QString::number(n->level() + 1)) << code.toStdString();
        EXPECT_EQ(ds.text(0, QStringLiteral("LEVE")), n->text(QStringLiteral("LEVE")));
        EXPECT_EQ(ds.text(0, QStringLiteral("ORDER_ID")), n->text(QStringLiteral("ORDER_ID")));
        const QString parent = n->parent() ? n->parent()->text(QStringLiteral("ITEM_CODE")) : QStringLiteral("-1");
        EXPECT_EQ(ds.text(0, QStringLiteral("PARENT_ID")), parent) << code.toStdString();
        EXPECT_EQ(n->text(QStringLiteral("PARENT_ID")), parent);
        EXPECT_LT(prevOrder, n->text(QStringLiteral("ORDER_ID")));
        prevOrder = n->text(QStringLiteral("ORDER_ID"));
    }
}

TTreeNode* ItemsTest::find(TTreeList& t, const QString& code, const QString& id)
{
    for (TTreeNode* n : t.rows()) {
        if (n->text(QStringLiteral("ITEM_CODE")) != code)
            continue;
        if (id.isEmpty() ? TMainItem::IsBill(n) : n->text(QStringLiteral("ID")) == id)
            return n;
    }
    return nullptr;
}
