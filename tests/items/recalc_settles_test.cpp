// One refresh gives the settled prices: percentage lines of a quota whose bases take in each
// other are priced until they no longer move, so that a second refresh changes nothing, and the
// recalculation of the one bill gives the same values as the full one.

#include "bill_edit.h"
#include "generated_fixture.h"
#include "item_trees.h"
#include "main_item.h"

namespace {

class RecalcSettles : public SmallGeneratedProject {
protected:
    double total() { return db::toNumber(m.scalar(QStringLiteral("select 合价 from 项目清单表 where upper(代号)='TOTAL'"))); }

    // The quota's lines, prices and the quota's and its bill's amounts, as stored.
    QString state()
    {
        QStringList out;
        const QVariantList k{item, id};
        for (const char* sql : {"select KEY_CODE,XIAO_CODE,调整结果,单价,合价 from 清单定额人材机 where item_code=? and ID=? "
                                "order by KEY_CODE",
                                "select 材料单价,建安费,综合单价 from 清单定额表 where item_code=? and ID=?"}) {
            const db::DataSet ds = m.query(QString::fromUtf8(sql), k);
            for (int r = 0; r < ds.rowCount(); ++r) {
                QStringList cells;
                for (const QVariant& v : ds.row(r))
                    cells << QString::number(db::toNumber(v), 'g', 17);
                out << cells.join(QLatin1Char('|'));
            }
        }
        out << QString::number(db::toNumber(m.scalar(QStringLiteral("select 合价 from 项目清单表 where item_code=?"), {item})),
                               'g', 17);
        return out.join(QLatin1Char('\n'));
    }

    // Two other-material lines of 30 % on materials and machines, each counted as material, so
    // that each is part of the other's base, added to the quota with the most material lines.
    void addMutualPercentages()
    {
        const db::DataSet q = m.query(QStringLiteral(
            "select item_code,ID from 清单定额人材机 where xiao_type='CL' group by item_code,ID order by count(*) desc, "
            "item_code,ID limit 1"));
        ASSERT_EQ(q.rowCount(), 1);
        item = q.value(0, 0);
        id = q.value(0, 1);
        const qint64 key = db::toNumber(m.scalar(QStringLiteral("select max(KEY_CODE) from 清单定额人材机 where item_code=? "
                                                               "and ID=?"),
                                                {item, id})) +
                           1;
        for (int k = 0; k < 2; ++k) {
            const qint64 code = 90001 + k;
            m.exec(QStringLiteral("insert into 人材机代码(project_code,de_no,xiao_code,xiao_type,编号,名称,单位,预算价,GUISHU,JISHU) "
                                  "values(1,-1,?,'QT',?,?,'%',0,'材料','[材料]+[机械]')"),
                   {code, QStringLiteral("Q%1").arg(k), QStringLiteral("其他材料费%1").arg(k)});
            m.exec(QStringLiteral("insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,UNIT,"
                                  "自定消耗,调整结果,定额消耗,ORDER_ID,OLD_DE_NO,OLD_XIAO_CODE) "
                                  "values(1,?,?,?,-1,?,'QT','%','',30,30,?,-1,?)"),
                   {item, id, key + k, code, key + k, code});
        }
    }

    QVariant item, id;
};

TEST_F(RecalcSettles, PercentagesThatCountEachOtherSettleInOneRefresh)
{
    addMutualPercentages();
    full();
    const double once = total();
    const QString settled = state();
    // Each line is 30 % of the materials and machines with the other line among the materials.
    const db::DataSet lines = m.query(QStringLiteral("select 单价,合价 from 清单定额人材机 where item_code=? and ID=? and "
                                                     "xiao_code in (90001,90002) order by xiao_code"),
                                      {item, id});
    ASSERT_EQ(lines.rowCount(), 2);
    const double direct =
        db::toNumber(m.scalar(QStringLiteral("select sum(合价) from 清单定额人材机 where item_code=? and ID=? and "
                                             "xiao_type in ('CL','HNT','JX') and ifnull(IS增运,'N')<>'Y'"),
                              {item, id}));
    EXPECT_GT(direct, 0);
    for (int r = 0; r < 2; ++r) {
        const double other = db::toNumber(lines.value(1 - r, 1));
        EXPECT_NEAR(db::toNumber(lines.value(r, 0)), direct + other, 1e-6);
        EXPECT_NEAR(db::toNumber(lines.value(r, 1)), (direct + other) * 0.3, 1e-6);
    }
    // The same after two and after five refreshes.
    full();
    EXPECT_EQ(total(), once);
    EXPECT_EQ(state().toStdString(), settled.toStdString());
    for (int i = 0; i < 3; ++i)
        full();
    EXPECT_EQ(total(), once);
    EXPECT_EQ(state().toStdString(), settled.toStdString());

    // The recalculation of the one bill, from lines that were never priced, gives the same.
    m.exec(QStringLiteral("update 清单定额人材机 set 单价=0,合价=0 where item_code=? and ID=? and xiao_type='QT'"), {item, id});
    auto tree = ItemTrees::MakeTreeMitem();
    TMainItem::AddMainItem(m, QStringLiteral("1"), *tree, true);
    TBillEditArgs a;
    a.conn = &m;
    a.利润率 = 7;
    a.税金率 = 9;
    a.清单合价计算方式 = QStringLiteral("正算");
    TBillEdit::RecalcBill(*tree, item.toString(), id.toString(), a);
    EXPECT_EQ(state().toStdString(), settled.toStdString());
    EXPECT_EQ(total(), once);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
}

// Percentages that feed each other without end (100 % of each other) never settle: the quota is
// named in one message and its lines keep their values.
TEST_F(RecalcSettles, PercentagesThatNeverSettleAreReportedByQuota)
{
    addMutualPercentages();
    m.exec(QStringLiteral("update 清单定额人材机 set 调整结果=100,定额消耗=100 where item_code=? and ID=? and "
                          "xiao_code in (90001,90002)"),
           {item, id});
    full();
    ASSERT_EQ(messages().shown.size(), 1u) << messages().texts().join(QLatin1Char('\n')).toStdString();
    const QString code = db::toText(m.scalar(QStringLiteral("select 定额编号 from 清单定额表 where item_code=? and ID=?"), {item, id}));
    EXPECT_TRUE(messages().shown[0].text.contains(code)) << messages().shown[0].text.toStdString();
    EXPECT_EQ(db::toNumber(m.scalar(QStringLiteral("select sum(ifnull(合价,0)) from 清单定额人材机 where item_code=? and ID=? "
                                                   "and xiao_code in (90001,90002)"),
                                    {item, id})),
              0);
    const double once = total();
    full();
    EXPECT_EQ(total(), once);
    EXPECT_TRUE(std::isfinite(once));
}

}  // namespace
