// A project file with bills and quotas opens with its tree in the bill page, in both settings
// of quotas-in-the-tree, and the full recalculation rolls the tree up and refreshes it.

#include "items_fixture.h"

#include "item_tree_binding.h"
#include "page_bills.h"
#include "project_window.h"
#include "projectwin_fixture.h"

#include <QComboBox>
#include <QTreeView>

namespace {

// Builds a small project file on disk, opens it through TFrmMainProject::OpenProject, and compares
// the list behind the bill tree, the Qt model and widget, and the database rows with each other.
// SetUp writes the rows before a window exists. The test then opens the same file once per value
// of the 定额UP setting, checks the freshly opened state, picks a template, and last runs
// CalcAllOwn, whose results are read from both the tree and w->AdoCOn.
class BillPage : public ItemsTest {
protected:
    void SetUp() override
    {
        ItemsTest::SetUp();
        SetFrmMainLink(&frame);
        path = programDir() + QStringLiteral("/工程文件/清单.NGL");
        db::Connection c = createEmptyProject(path);
        // The doubled quote is SQL escaping: the stored project name is 桥'A, so opening has to
        // cope with a quote in it.
        c.exec(QStringLiteral("insert into 工程基本信息(project_code,项目名称,项目类型,费率文件) values(1,'桥''A','概算','部颁费率文件(2007)')"));
        c.exec(QStringLiteral("insert into 编制说明(project_code) values(1)"));
        c.exec(QStringLiteral("insert into 报表设置(PROJECT_CODE) values(1)"));
        c.exec(QStringLiteral("insert into 费率参数设定值(project_code,ID,LEN_QD_数量,LEN_QD_综合单价,LEN_QD_金额,LEN_DE_工程量,"
                              "总造价_LEN) values(1,1,3,2,2,3,2)"));
        c.exec(QStringLiteral("insert into 费率主表(project_code,费率编号,取费类别) values(1,16,'费率为0')"));
        // Items 1 and 4 are roots, 2 and 3 are bills under 1. Item 4 has no children and takes its
        // amount from the formula JZ*2, where JZ is the 代号 of item 1.
        c.exec(QStringLiteral("insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称,代号,计算公式,工程量,"
                              "综合单价) values (1,1,-1,1,'00000001','一','第一部分','JZ','',0,0),"
                              "(1,2,1,2,'00000002','1','路基','','',10,5),(1,3,1,2,'00000003','2','路面','','',2,3),"
                              "(1,4,-1,1,'00000004','','合计','TOTAL','JZ*2',0,0)"));
        // The stored quantity is 0, so a later 4 can come only from evaluating Q*2 with the
        // quantity 2 of bill 3.
        c.exec(QStringLiteral("insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,定额编号,定额名称,量计算式,工程量,取费编号) "
                              "values(1,3,1,'0001','1-1-1','挖土方','Q*2',0,16)"));
    }
    void TearDown() override
    {
        // The frame is a member and dies after TearDown, so the link is reset first and cannot
        // dangle.
        SetFrmMainLink(nullptr);
        ItemsTest::TearDown();
    }
    StatusFrame frame;
    QString path;
};

TEST_F(BillPage, OpensWithTheTreeInBothModes)
{
    for (const char* up : {"是", "否"}) {
        SCOPED_TRACE(up);
        // Written before OpenProject because the shape checked right after opening depends on it.
        TPublicVar::WriteNuvexIniFile(QStringLiteral("sysset"), QStringLiteral("定额UP"), QString::fromUtf8(up));
        const bool quotasUp = QString::fromUtf8(up) == QStringLiteral("是");
        std::unique_ptr<TFrmMainProject> w(TFrmMainProject::OpenProject(path, QStringLiteral("清单")));
        ASSERT_TRUE(w) << messages().texts().join(QLatin1Char('|')).toStdString();
        TTreeList& t = w->pageBills()->mitem();
        // Entries read item:level, so 3.1:2 is quota 1 of bill 3 at level 2.
        EXPECT_EQ(shape(t), quotasUp ? "1:0 2:1 3:1 3.1:2 4:0" : "1:0 2:1 3:1 4:0");
        EXPECT_EQ(TItemTreeModel::listOf(w->pageBills()->TreeMitem), &t);
        // Called without a parent index, rowCount counts top-level rows only: items 1 and 4.
        EXPECT_EQ(w->pageBills()->TreeMitem->model()->rowCount(), 2);
        EXPECT_EQ(w->pageBills()->TreeMitem->isColumnHidden(t.col(QStringLiteral("类别"))), !quotasUp);
        // Bill layer: the section open, the bill with quotas closed.
        EXPECT_TRUE(w->pageBills()->TreeMitem->isExpanded(w->pageBills()->findBillRow(QStringLiteral("1"))));
        EXPECT_FALSE(find(t, "3")->expanded());
        EXPECT_EQ(w->pageBills()->ComQdFB->count(), 1);
        EXPECT_EQ(w->pageBills()->ComQdFB->itemText(0), "路线概预算项目表");
        // Picking the template shows its tree: the roots, the first one open.
        EXPECT_TRUE(w->pageBills()->qdfb().isEmpty());
        w->pageBills()->ComQdFB->setCurrentIndex(0);
        TTreeList& qd = w->pageBills()->qdfb();
        EXPECT_EQ(qd.count(), 79);
        EXPECT_EQ(w->pageBills()->TreeQdFB->model()->rowCount(), qd.topCount());
        EXPECT_TRUE(qd.first()->expanded());
        EXPECT_EQ(qd.first()->text(QStringLiteral("代号")), "JZ");

        // The full recalculation: quota quantity from its bill, roll-up, refreshed cells.
        w->CalcAllOwn();
        EXPECT_EQ(db::toNumber(w->AdoCOn.scalar(QStringLiteral("select 工程量 from 清单定额表"))), 4);
        EXPECT_EQ(find(t, "2")->text(QStringLiteral("合价")), "50");
        // Compared as a ratio, so the check holds whatever amount JZ rolls up to.
        EXPECT_EQ(db::toNumber(w->AdoCOn.scalar(QStringLiteral("select 合价 from 项目清单表 where 代号='TOTAL'"))),
                  2 * db::toNumber(w->AdoCOn.scalar(QStringLiteral("select 合价 from 项目清单表 where 代号='JZ'"))));
        EXPECT_EQ(find(t, "4")->text(QStringLiteral("合价")),
                  db::toText(w->AdoCOn.scalar(QStringLiteral("select 合价 from 项目清单表 where item_code=4"))));
        if (quotasUp)
            EXPECT_EQ(find(t, "3", "1")->text(QStringLiteral("工程量")), "4");
        // Messages are not cleared between the passes, so one from either opening or calculation
        // fails here.
        EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('|')).toStdString();
    }
}

}  // namespace
