// Bill templates: the shipped files load as trees, are listed for the right project types,
// seed a project whose formula rows all evaluate, and bad files give a clear message.

#include "items_fixture.h"

#include "app_paths.h"

#include <QDir>
#include <QFile>
#include <QHash>

namespace {

class Templates : public ItemsTest {
protected:
    // A private data folder in place of the shipped one, holding copies and extra files.
    QString ownTemplateFolder()
    {
        const QString sys = programDir() + QStringLiteral("/sysdata");
        QFile::remove(sys);
        const QString dir = sys + QStringLiteral("/清单范本");
        QDir().mkpath(dir);
        return dir;
    }
    // The fixed rows of a template into the project, as the seeding of a new project does.
    void seed(db::Connection& qd)
    {
        const db::DataSet ds = qd.query(QStringLiteral("select * from 清单表 where ifnull(固定id,'')='Y' "));
        for (int r = 0; r < ds.rowCount(); ++r)
            conn.exec(QStringLiteral("Insert Into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称,单位,代号,"
                                     "计算公式) values(1,?,?,?,?,?,?,?,?,?)"),
                      {ds.value(r, QStringLiteral("ID")), ds.value(r, QStringLiteral("PARENT_ID")),
                       ds.value(r, QStringLiteral("LEVE")),
                       QStringLiteral("%1").arg(ds.value(r, QStringLiteral("ORDER_ID")).toInt(), 8, 10, QLatin1Char('0')),
                       ds.value(r, QStringLiteral("编号")), ds.value(r, QStringLiteral("名称")),
                       ds.value(r, QStringLiteral("单位")), ds.value(r, QStringLiteral("代号")),
                       ds.value(r, QStringLiteral("计算公式"))});
    }
};

const char* const kShipped[] = {"清单范本(2003)", "清单范本(2009)", "投资估算项目表", "路线概预算项目表"};

TEST_F(Templates, ShippedTemplatesLoadAsTrees)
{
    for (const char* name : kShipped) {
        SCOPED_TRACE(name);
        db::Connection qd;
        ASSERT_TRUE(TMainItem::OpenQdFB(qd, QString::fromUtf8(name)));
        auto t = ItemTrees::MakeTreeQdFB();
        TMainItem::Addqdfb(qd, *t);
        const int rows = int(db::toNumber(qd.scalar(QStringLiteral("select count(*) from 清单表"))));
        const int roots = int(db::toNumber(qd.scalar(QStringLiteral("select count(*) from 清单表 where PARENT_ID=-1"))));
        EXPECT_GT(rows, 30);
        EXPECT_EQ(t->count(), rows);
        EXPECT_EQ(t->topCount(), roots);  // every parent found: no row fell to the roots
        // Roots and the first root's children are shown; the rest is collapsed.
        EXPECT_TRUE(t->first()->expanded());
        EXPECT_FALSE(t->top(1)->expanded());
        QHash<QString, TTreeNode*> byId;
        for (TTreeNode* n : t->rows()) {
            byId.insert(n->text(QStringLiteral("ID")), n);
            EXPECT_EQ(n->text(QStringLiteral("ORDER_ID")), QString::number(n->absoluteIndex() + 1));
            EXPECT_EQ(n->text(QStringLiteral("LEVE")), QString::number(n->level() + 1));
        }
        // NextID names the next sibling; fixed rows hang under fixed rows only.
        const db::DataSet ds = qd.query(QStringLiteral("select ID,NextID,固定ID,PARENT_ID from 清单表"));
        for (int r = 0; r < ds.rowCount(); ++r) {
            TTreeNode* n = byId.value(ds.text(r, QStringLiteral("ID")));
            ASSERT_TRUE(n);
            TTreeNode* next = n->nextSibling();
            EXPECT_EQ(ds.text(r, QStringLiteral("NextID")), next ? next->text(QStringLiteral("ID")) : QStringLiteral("-1"));
            if (ds.text(r, QStringLiteral("固定ID")) == QLatin1String("Y") && n->parent()) {
                const QString p = n->parent()->text(QStringLiteral("ID"));
                EXPECT_EQ(db::toText(qd.scalar(QStringLiteral("select 固定ID from 清单表 where ID=?"), {p.toInt()})), "Y");
            }
        }
    }
}

TEST_F(Templates, SeededProjectRollsUpToItsTotal)
{
    for (const char* name : kShipped) {
        SCOPED_TRACE(name);
        conn.exec(QStringLiteral("delete from 项目清单表"));
        db::Connection qd;
        ASSERT_TRUE(TMainItem::OpenQdFB(qd, QString::fromUtf8(name)));
        seed(qd);
        TMainItem::AddMainItem(conn, pc, *tree, false);
        EXPECT_EQ(tree->topCount(), count("select count(*) from 项目清单表 where PARENT_ID=-1"));
        // Every leaf 1000: all formula rows must evaluate, and the total row must follow.
        conn.exec(QStringLiteral("update 项目清单表 set 工程量=1,综合单价=1000 where ifnull(计算公式,'')=''"));
        TMainItem::LeveCalcMainitem(conn, pc, 2, 2, 2);
        EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(count("select count(*) from 项目清单表 where upper(代号)='TOTAL'"), 1);
        EXPECT_GT(num("select 合价 from 项目清单表 where upper(代号)='TOTAL'"), 1000);
        EXPECT_EQ(count("select count(*) from 项目清单表 where ifnull(计算公式,'')<>'' and ifnull(合价,0)=0 "
                        "and 计算公式 not in ('价差预备费','ZD')"),
                  0);
    }
    // The estimate tables carry the management fee by brackets of the default method.
    const double jz = num("select 合价 from 项目清单表 where 代号='JZ'");
    EXPECT_GT(jz, 0);
    EXPECT_EQ(num("select 合价 from 项目清单表 where 计算公式='累进法建管费'"),
              TPublicVar::RoundFloat(jz * 0.0348, 2));
}

// The estimate table of a design estimate worked by hand: section sums, the management fee by
// the shipped brackets (each bracket rounded to the total's places), the rows that take a
// percentage of JZ, the price-difference reserve, the reserve on (HJ-DKLX), the total rounded
// to its own places and the basic cost after it.
TEST_F(Templates, EstimateTableRolledUpByHand)
{
    db::Connection qd;
    ASSERT_TRUE(TMainItem::OpenQdFB(qd, QStringLiteral("路线概预算项目表")));
    seed(qd);
    const auto price = [&](int id, double q, double p) {
        conn.exec(QStringLiteral("update 项目清单表 set 工程量=?,综合单价=? where item_code=?"), {q, p, id});
    };
    price(2, 1, 23456.78);      // 临时工程
    price(10, 10, 8010000);     // 路基工程
    price(1, 10, 0);            // JZ: 10 km, unit price computed back
    price(53, 1, 500000);       // 设备购置费
    price(57, 1, 3000000);      // 土地征用及拆迁补偿费
    price(72, 1, 1000000);      // DKLX
    price(78, 1, 20000);        // HSJE
    conn.exec(QStringLiteral("update 费率参数设定值 set 年造价上涨率=5,上涨计费年限=3"));
    TMainItem::LeveCalcMainitem(conn, pc, 2, 2, 0);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();

    const auto amount = [&](int id) { return num(QStringLiteral("select 合价 from 项目清单表 where item_code=%1").arg(id)); };
    // JZ 80 123 456.78 = 8 012.345678 (10 000 yuan): 500×3.48% + 500×2.73% + 4 000×2.18% +
    // 3 012.345678×1.84% = 174 000 + 136 500 + 872 000 + 554 271.60 (rounded to 554 272).
    const double jz = 80123456.78;
    EXPECT_NEAR(amount(1), jz, 1e-6);
    EXPECT_EQ(num("select 综合单价 from 项目清单表 where item_code=1"), 8012345.68);
    EXPECT_EQ(amount(59), 1736772);
    EXPECT_EQ(one("select 计算公式 from 项目清单表 where item_code=59"), "累进法建管费");  // the stored text stays
    EXPECT_EQ(amount(60), 120185.19);   // JZ*0.15%
    EXPECT_EQ(amount(61), 1602469.14);  // JZ*2%
    EXPECT_EQ(amount(62), 80123.46);    // JZ*0.1%
    EXPECT_NEAR(amount(58), 3539549.79, 1e-6);
    EXPECT_NEAR(amount(56), 7539549.79, 1e-6);  // QT
    EXPECT_EQ(amount(52), 500000);              // SB
    EXPECT_EQ(amount(73), 88163006.57);         // HJ = JZ+SB+QT
    // Reserve: (1.05^(3-1) - 1) × JZ = 0.1025 × JZ = 8 212 654.31995, an amount rounded to the
    // amount places like every other, on a level-2 row too.
    EXPECT_EQ(amount(75), 8212654.32);
    EXPECT_EQ(amount(76), 7844670.59);  // (HJ-DKLX)*9%
    EXPECT_EQ(amount(74), 16057324.91);
    EXPECT_EQ(amount(77), 104220331);  // HJ+YBF = 104 220 331.48, to the total's 0 places
    EXPECT_EQ(amount(79), 104200331);  // TOTAL-HSJE
}

TEST_F(Templates, ListedForTheirProjectTypes)
{
    struct Case {
        const char* type;
        QStringList names;
    } cases[] = {
        {"2003清单范本", {QStringLiteral("清单范本(2003)"), QStringLiteral("清单范本(2009)")}},
        {"2009清单范本", {QStringLiteral("清单范本(2003)"), QStringLiteral("清单范本(2009)")}},
        {"可行性估算", {QStringLiteral("投资估算项目表")}},
        {"建议估算", {QStringLiteral("投资估算项目表")}},
        {"概算", {QStringLiteral("路线概预算项目表")}},
        {"预算", {QStringLiteral("路线概预算项目表")}},
        {"其他", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TMainItem::AddComQdFB(QString::fromUtf8(c.type)), c.names) << c.type;

    // Names without extension, sorted without regard to case; "预算" alone is no 概算 template.
    const QString dir = ownTemplateFolder();
    for (const char* f : {"b预算.qd", "A概算表.QD", "a预算.qd", "说明.txt"})
        writeTextFile(dir + QLatin1Char('/') + QString::fromUtf8(f), QStringLiteral("x"));
    EXPECT_EQ(TMainItem::AddComQdFB(QStringLiteral("概算")), QStringList{QStringLiteral("A概算表")});
    EXPECT_EQ(TMainItem::AddComQdFB(QStringLiteral("预算")),
              (QStringList{QStringLiteral("A概算表"), QStringLiteral("a预算"), QStringLiteral("b预算")}));
    QDir(dir).removeRecursively();
    EXPECT_TRUE(TMainItem::AddComQdFB(QStringLiteral("预算")).isEmpty());
}

TEST_F(Templates, BadFilesAndBadRows)
{
    const QString dir = ownTemplateFolder();
    db::Connection qd;
    EXPECT_FALSE(TMainItem::OpenQdFB(qd, QStringLiteral("没有")));
    EXPECT_TRUE(messages().contains(QStringLiteral("清单范本文件不存在")));
    writeTextFile(dir + QStringLiteral("/坏.qd"), QStringLiteral("not a database"));
    EXPECT_FALSE(TMainItem::OpenQdFB(qd, QStringLiteral("坏")));
    EXPECT_TRUE(messages().contains(QStringLiteral("无法打开清单范本文件")));
    {
        db::Connection other = db::Connection::open(dir + QStringLiteral("/空.qd"), db::OpenMode::Create);
        other.exec(QStringLiteral("create table x(a)"));
    }
    EXPECT_FALSE(TMainItem::OpenQdFB(qd, QStringLiteral("空")));
    EXPECT_TRUE(messages().contains(QStringLiteral("不是清单范本文件")));
    EXPECT_FALSE(qd.isOpen());
    // A template cut short is refused as damaged, not shown in part.
    {
        db::Connection cut = db::Connection::open(dir + QStringLiteral("/短.qd"), db::OpenMode::Create);
        cut.exec(QStringLiteral("create table 清单表(ID integer, 名称 text)"));
        cut.exec(QStringLiteral("insert into 清单表 values(1, zeroblob(5000))"));
    }
    {
        QFile f(dir + QStringLiteral("/短.qd"));
        ASSERT_TRUE(f.resize(f.size() - 1));
    }
    messages().clear();
    EXPECT_FALSE(TMainItem::OpenQdFB(qd, QStringLiteral("短")));
    EXPECT_TRUE(messages().contains(QStringLiteral("损坏")));
    EXPECT_FALSE(qd.isOpen());

    // A child stored before its parent shows as a root, and so does the row after it whose
    // parent is no ancestor of that root; nothing is lost.
    {
        db::Connection f = db::Connection::open(dir + QStringLiteral("/乱序.qd"), db::OpenMode::Create);
        f.exec(QStringLiteral("create table 清单表(ID integer,PARENT_ID integer,LEVE integer,ORDER_ID integer,编号 text,"
                              "名称 text,单位 text,代号 text,计算公式 text,固定ID text)"));
        f.exec(QStringLiteral("insert into 清单表 values(1,-1,1,1,'1','A','','','',''),(3,2,3,2,'3','C','','','',''),"
                              "(2,1,2,3,'2','B','','','','')"));
    }
    ASSERT_TRUE(TMainItem::OpenQdFB(qd, QStringLiteral("乱序")));
    auto t = ItemTrees::MakeTreeQdFB();
    TMainItem::Addqdfb(qd, *t);
    EXPECT_EQ(t->count(), 3);
    EXPECT_EQ(t->topCount(), 3);
    EXPECT_EQ(t->top(1)->text(QStringLiteral("名称")), "C");
}

TEST_F(Templates, ChosenRowsGoIntoTheProject)
{
    db::Connection qd;
    ASSERT_TRUE(TMainItem::OpenQdFB(qd, QStringLiteral("清单范本(2009)")));
    auto t = ItemTrees::MakeTreeQdFB();
    TMainItem::Addqdfb(qd, *t);
    // Chapter 200 (under the top row) with everything under it.
    TTreeNode* ch = nullptr;
    for (TTreeNode* n = t->top(0); n; n = n->getNext())
        if (n->text(QStringLiteral("名称")) == QStringLiteral("第200章 路基"))
            ch = n;
    ASSERT_TRUE(ch);
    std::vector<TTreeNode*> nodes{ch};
    for (TTreeNode* n = ch->getNext(); n && ch->isAncestorOf(n); n = n->getNext())
        nodes.push_back(n);
    AryPitem items = TMainItem::QdFBItems(*t, nodes, true);
    bill(1, -1, 1, 1);
    TMainItem::AddMainItem(conn, pc, *tree, false);
    tree->setFocused(find(*tree, "1"));
    TMainItem::ImportExcelTree(conn, *tree, items, false, pc, {}, 2, 2, true);
    EXPECT_EQ(tree->count(), int(nodes.size()) + 1);
    EXPECT_EQ(tree->topCount(), 2);
    EXPECT_EQ(tree->top(1)->text(QStringLiteral("名称")), "第200章 路基");
    EXPECT_EQ(tree->top(1)->lastDescendant()->level(), ch->lastDescendant()->level() - ch->level());
    expectInStep(*tree, false);
}

}  // namespace
