// The base-price page offscreen: lists and filters, blank rows, edits and NeedCalc, the material
// build-up panel, the compositions, the road fee and the jumps of the where-used tree.
#include "cl_buildup_panel.h"
#include "composition_panel.h"
#include "frm_sel_qf_file.h"
#include "modal_runner.h"
#include "item_tree_binding.h"
#include "page_base_prices.h"
#include "page_bills.h"
#include "project_data.h"
#include "project_window.h"
#include "projectwin_fixture.h"
#include "property_grid.h"
#include "rcj_kind_tab.h"
#include "rcj_view.h"
#include "test_support.h"
#include "where_used_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTreeWidget>
#include <QLineEdit>
#include <QTreeView>

namespace {

class BasePricesTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        SetFrmMainLink(&frame);
        path = programDir() + QStringLiteral("/工程文件/基础单价.NGL");
        db::Connection c = createEmptyProject(path);
        c.exec("insert into 工程基本信息(project_code,项目名称,项目类型,费率文件,定额编号,定额名称) "
               "values(1,'测试','预算','部颁费率文件(2007)',1,'部颁预算定额.mdb')");
        c.exec("insert into 费率参数设定值(project_code,ID,LEN_QD_数量,LEN_QD_综合单价,LEN_QD_金额,LEN_DE_工程量,"
               "LEN_DE_建安单价,LEN_DE_各项费用,LEN_GLJ_消耗量,LEN_GLJ_预算价,总造价_LEN,清单合价计算方式,计划利润率,"
               "税金综合税率) values(1,1,3,2,2,3,2,2,3,2,2,'正算',0,0)");
        c.exec("insert into 取费公式表(project_code,ID,ORDER_ID,代号,计算表达式) values(1,1,1,'RGF','bp_gcl*bp_bz_rgf_dj'),"
               "(1,2,2,'CLF','bp_gcl*bp_bz_clf_dj'),(1,3,3,'JAGCF','RGF+CLF'),(1,4,4,'ZHDJ','JAGCF/bp_gcl')");
        c.exec("insert into 费率主表(project_code,费率编号,取费类别) values(1,1,'人工土方')");
        auto res = [&](const char* t, int de, int code, const char* name, const char* unit, double price) {
            c.exec("insert into 人材机代码(project_code,de_no,xiao_code,xiao_type,编号,名称,单位,预算价) "
                   "values(1,?,?,?,?,?,?,?)",
                   {de, code, t, QString::number(code), name, unit, price});
        };
        res("RG", 1, 1, "人工", "工日", 100);
        res("RG", 1, 2, "未用人工", "工日", 90);
        res("CL", 1, 3, "水泥", "t", 400);
        res("CL", 1, 4, "未用材料", "t", 1);
        res("JX", 1, 5, "拌和机", "台班", 0);
        res("HNT", -1, 6, "C30", "m3", 0);
        res("JSX", 1, 7, "折旧费", "元", 1);
        c.exec("insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,数量,单位) "
               "values(1,1,5,1,7,'JSX',50,'元'),(1,1,5,1,1,'RG',1,'工日')");
        c.exec("insert into 混凝土组成(project_code,JP_NO,CL_DE_NO,CL_XIAO_CODE,数量,单位) values(1,6,1,3,0.3,'t')");
        c.exec("insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称,单位,工程量) "
               "values(1,1,-1,1,'00000001','101','第100章',null,0),(1,2,1,2,'00000002','101-1','清单','m3',10),"
               "(1,3,-1,1,'00000003',null,'合计',null,0)");
        c.exec("update 项目清单表 set 代号='TOTAL',计算公式='{第100章}' where ITEM_CODE=3");
        c.exec("insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,定额编号,定额名称,工程量,取费编号) "
               "values(1,2,1,'0001','1-1-1','挖土',10,1)");
        c.exec("insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,调整结果,定额消耗) "
               "values(1,2,1,1,1,1,'RG',1,1),(1,2,1,2,1,3,'CL',0.1,0.1),(1,2,1,3,1,5,'JX',0.1,0.1)");
    }
    void TearDown() override
    {
        w.reset();
        SetFrmMainLink(nullptr);
        TarvoTest::TearDown();
    }
    TPageBasePrices* open()
    {
        w.reset(TFrmMainProject::OpenProject(path, QStringLiteral("测试")));
        if (!w)
            return nullptr;
        w->PageMain->setCurrentWidget(w->tabGLJ);
        return w->pageBasePrices();
    }
    void show(TPageBasePrices* p, const QString& kind) { p->PageRCJ->setCurrentWidget(p->tab(kind)); }
    QStringList col(TTreeList& l, const QString& c)
    {
        QStringList out;
        for (TTreeNode* n : l.rows())
            out << n->text(c);
        return out;
    }
    // An edit as the user makes it: through the view's model.
    void edit(TItemTreeBinding* b, TTreeNode* n, const QString& column, const QString& value)
    {
        b->model()->setData(b->model()->indexOf(n, b->list().col(column)), value);
    }
    double num(const QString& sql) { return db::toNumber(w->AdoCOn.scalar(sql)); }

    StatusFrame frame;
    QString path;
    std::unique_ptr<TFrmMainProject> w;
};

TEST_F(BasePricesTest, ListsFilterSearchAndBlankRows)
{
    TPageBasePrices* p = open();
    ASSERT_TRUE(p);
    // labour starts filtered to what is used (quota lines and machine compositions)
    EXPECT_EQ(col(p->list("RG"), "名称"), QStringList{"人工"});
    p->tab("RG")->CheckOnlyUse->setChecked(false);
    EXPECT_EQ(p->list("RG").count(), 2);
    // totals ran: 10 on the quota, 1 through the machine's 1 shift
    EXPECT_EQ(num("select 消耗量 from 人材机代码 where xiao_code=1 and xiao_type='RG'"), 11);

    show(p, "CL");
    EXPECT_TRUE(p->tab("CL")->CheckOnlyUse->isChecked());
    EXPECT_EQ(col(p->list("CL"), "名称"), QStringList{"水泥"});
    show(p, "JX");
    EXPECT_FALSE(p->tab("JX")->CheckOnlyUse->isChecked());
    EXPECT_EQ(p->list("JX").count(), 1);
    // an exact 0 shows empty in the machine's number columns
    TItemTreeModel* m = p->tab("JX")->Tree->model();
    TTreeNode* jx = p->list("JX").first();
    EXPECT_EQ(m->data(m->indexOf(jx, p->list("JX").col("养路费")), Qt::DisplayRole).toString(), "");
    EXPECT_EQ(m->data(m->indexOf(jx, p->list("JX").col("预算价")), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));

    // a blank material with a search text and the filter active: both cleared, the row focused
    show(p, "CL");
    p->tab("CL")->EdtFind->setText("水");
    emit p->tab("CL")->EdtFind->returnPressed();
    EXPECT_EQ(p->list("CL").count(), 1);
    p->AddRow("CL");
    EXPECT_TRUE(p->tab("CL")->EdtFind->text().isEmpty());
    EXPECT_FALSE(p->tab("CL")->CheckOnlyUse->isChecked());
    ASSERT_TRUE(p->list("CL").focused());
    EXPECT_EQ(p->list("CL").focused()->text("xiao_code"), "8");
    EXPECT_EQ(p->list("CL").focused()->text("de_no"), "-1");
    show(p, "QT");
    p->AddRow("QT");
    ASSERT_TRUE(p->list("QT").focused());
    EXPECT_EQ(p->list("QT").focused()->text("xiao_code"), "9");
    // labour: the labour maximum + 1
    show(p, "RG");
    p->AddRow("RG");
    EXPECT_EQ(p->list("RG").focused()->text("XIAO_CODE"), "3");
}

TEST_F(BasePricesTest, EditsSetNeedCalcWhereTheBillTotalsGoStale)
{
    TPageBasePrices* p = open();
    ASSERT_TRUE(p);
    EXPECT_FALSE(w->NeedCalc);
    show(p, "HNT");
    edit(p->tab("HNT")->Tree, p->list("HNT").first(), "名称", "C35");
    EXPECT_FALSE(w->NeedCalc);
    EXPECT_EQ(w->AdoCOn.scalar("select 名称 from 人材机代码 where xiao_type='HNT'").toString(), "C35");
    // mix lines: quantity does not, a stored material price does
    TItemTreeBinding* hi = p->HntItems->Grid;
    ASSERT_EQ(hi->list().count(), 1);
    edit(hi, hi->list().first(), "数量", "0.35");
    EXPECT_FALSE(w->NeedCalc);
    edit(hi, hi->list().first(), "单价", "420");
    EXPECT_TRUE(w->NeedCalc);
    EXPECT_EQ(num("select 预算价 from 人材机代码 where xiao_code=3 and xiao_type='CL'"), 420);

    // back on the bill page the totals are recalculated
    w->AdoCOn.exec("update 项目清单表 set 合价=987654 where 代号='TOTAL'");
    w->PageMain->setCurrentWidget(w->Tabzaojiashu);
    EXPECT_FALSE(w->NeedCalc && TProjectData::ProjectTotal(w->AdoCOn) == 987654);
    EXPECT_NE(TProjectData::ProjectTotal(w->AdoCOn), 987654);

    // a labour price: refused text, then a number
    w->NeedCalc = false;
    w->PageMain->setCurrentWidget(w->tabGLJ);
    show(p, "RG");
    edit(p->tab("RG")->Tree, p->list("RG").first(), "预算价", "一百");
    EXPECT_TRUE(messages().contains("预算价"));
    EXPECT_EQ(p->list("RG").first()->text("预算价"), "100");
    edit(p->tab("RG")->Tree, p->list("RG").first(), "预算价", "120");
    EXPECT_TRUE(w->NeedCalc);
    EXPECT_EQ(num("select 预算价 from 人材机代码 where xiao_code=1 and xiao_type='RG'"), 120);
    EXPECT_FALSE(w->TreeRGHasChange);

    // an edit of any other kind's row sets it
    for (const char* kind : {"CL", "JX", "QT", "JSX"}) {
        SCOPED_TRACE(kind);
        w->NeedCalc = false;
        show(p, kind);
        if (!p->list(kind).first())
            p->AddRow(kind);
        ASSERT_TRUE(p->list(kind).first());
        edit(p->tab(kind)->Tree, p->list(kind).first(), "名称", "桥'A");
        EXPECT_TRUE(w->NeedCalc);
        EXPECT_EQ(num(QStringLiteral("select count(*) from 人材机代码 where 名称='桥''A' and xiao_type='%1'").arg(kind)), 1);
    }

    // deleting machine lines sets it, after the question
    w->NeedCalc = false;
    show(p, "JX");
    TItemTreeBinding* ji = p->JxItems->Grid;
    ASSERT_EQ(ji->list().count(), 2);
    ji->list().first()->setSelected(true);
    messages().answer(MsgResult::No);
    p->JxItems->DeleteLines();
    EXPECT_FALSE(w->NeedCalc);
    p->JxItems->DeleteLines();
    EXPECT_TRUE(w->NeedCalc);
    EXPECT_EQ(ji->list().count(), 1);
    // the machine's price part that went is now empty on its row
    EXPECT_EQ(num("select count(*) from 机械组成 where JX_XIAO_CODE=5"), 1);
}

TEST_F(BasePricesTest, BuildUpThroughThePanel)
{
    TPageBasePrices* p = open();
    ASSERT_TRUE(p);
    show(p, "CL");
    TTreeList& cl = p->list("CL");
    ASSERT_TRUE(cl.focused());
    TClBuildUpPanel* b = p->PageClitem;
    EXPECT_FALSE(b->isVisibleTo(p));
    edit(p->tab("CL")->Tree, cl.focused(), "计算", "Y");  // as a click on the tick does
    p->tab("CL")->Tree->model()->setData(p->tab("CL")->Tree->model()->indexOf(cl.focused(), cl.col("计算")),
                                         Qt::Checked, Qt::CheckStateRole);
    EXPECT_TRUE(b->isVisibleTo(p));
    w->NeedCalc = false;

    TPropertyGrid* g = b->cxVerticalGrid1;
    EXPECT_TRUE(g->commitText("EdtCL装卸次数", "2"));
    EXPECT_TRUE(w->NeedCalc);
    g->commitText("Edtcl每次装卸损耗率", "1");
    g->commitText("EdtCL场外运输损耗率", "1");
    g->commitText("EdtCL采购及保管费率", "2.5");
    g->commitText("EdtCL单位毛重", "0");

    b->AddYj();
    b->AddYj();
    ASSERT_EQ(b->yj().count(), 2);
    edit(b->TreeCLYJ, b->yj().top(0), "供应价格", "100");
    edit(b->TreeCLYJ, b->yj().top(0), "权重", "0.6");
    edit(b->TreeCLYJ, b->yj().top(1), "供应价格", "110");
    edit(b->TreeCLYJ, b->yj().top(1), "权重", "0.4");
    b->AddYzf();
    TTreeNode* f = b->yzf().focused();
    ASSERT_TRUE(f);
    for (const auto& [c, v] : std::vector<std::pair<QString, QString>>{
             {"单位运价", "0.5"}, {"运距", "10"}, {"运价增加率", "20"}, {"装卸单价", "1"}, {"装卸次数", "2"},
             {"其他费用", "1"}})
        edit(b->TreeCLYZF, f, c, v);

    // Prices in the project's places of prices.
    EXPECT_EQ(g->value("EdtCl原价"), "104.00");
    EXPECT_EQ(g->value("EdtCL单位运费"), "9.00");
    EXPECT_EQ(g->value("EdtCl场外运输损耗"), "2.26");
    EXPECT_EQ(g->value("Edt采购及保管费"), "2.882");
    EXPECT_EQ(g->value("edtcl预算价"), "118.142");
    EXPECT_EQ(g->value("EdtCL单位毛重"), "1");
    EXPECT_EQ(cl.focused()->text("预算价"), "118.142");
    EXPECT_EQ(num("select 预算价 from 人材机代码 where xiao_code=3 and xiao_type='CL'"), 118.142);

    // a typed value that is not a number: refused, the stored one stays
    messages().clear();
    g->commitText("EdtCL场外运输损耗率", "abc");
    EXPECT_TRUE(messages().contains("场外运输损耗率"));
    EXPECT_EQ(g->value("EdtCL场外运输损耗率"), "1");

    // own transport locks the handling and distance cells of its line
    edit(b->TreeCLYZF, f, "运输工具", "自办运输");
    TRcjDelegate* d = RcjDelegateOf(b->TreeCLYZF);
    for (const char* c : {"运距", "装卸单价", "装卸次数", "其他费用", "运价增加率"})
        EXPECT_TRUE(d->locked(f, c)) << c;
    for (const char* c : {"起迄地点", "运输工具", "单位运价", "权重"})
        EXPECT_FALSE(d->locked(f, c)) << c;
    QStyleOptionViewItem opt;
    EXPECT_EQ(d->createEditor(b->TreeCLYZF->view(), opt, b->TreeCLYZF->model()->indexOf(f, b->yzf().col("运距"))),
              nullptr);
    edit(b->TreeCLYZF, f, "运输工具", "汽车");
    EXPECT_FALSE(d->locked(f, "运距"));

    // copy the line, paste it twice under the same material
    f->setSelected(true);
    b->CopyYzf();
    b->PasteYzf();
    b->PasteYzf();
    EXPECT_EQ(b->yzf().count(), 3);
    EXPECT_EQ(col(b->yzf(), "ID"), QStringList({"1", "2", "3"}));
}

TEST_F(BasePricesTest, WhereUsedAndItsJumps)
{
    TPageBasePrices* p = open();
    ASSERT_TRUE(p);
    show(p, "CL");
    p->RowClicked("CL");
    TTreeList& qx = p->PageQX->list();
    ASSERT_EQ(qx.topCount(), 2);  // the chapter (with bill and quota) and the 混凝土 group; no machine holds it
    EXPECT_EQ(qx.top(0)->text("类别"), "清单");
    EXPECT_EQ(qx.top(0)->child(0)->child(0)->text("类别"), "定额");
    EXPECT_EQ(qx.top(1)->text("类别"), "混凝土1");
    // the group row does nothing; the mix row shows the 砼 tab with the mix focused
    p->PageQX->DoubleClick(qx.top(1));
    EXPECT_EQ(p->PageRCJ->currentWidget(), p->Tab材);
    p->PageQX->DoubleClick(qx.top(1)->child(0));
    EXPECT_EQ(p->PageRCJ->currentWidget(), p->Tab砼);
    ASSERT_TRUE(p->list("HNT").focused());
    EXPECT_EQ(p->list("HNT").focused()->text("xiao_code"), "6");
    // a quota row shows the bill page
    p->PageQX->DoubleClick(qx.top(0)->child(0)->child(0));
    EXPECT_EQ(w->PageMain->currentWidget(), w->Tabzaojiashu);
    // the quota rows have their own background
    w->PageMain->setCurrentWidget(w->tabGLJ);
    EXPECT_TRUE(RcjDelegateOf(p->PageQX->TreeQX)->background(qx.top(0)->child(0)->child(0)).isValid());
    EXPECT_FALSE(RcjDelegateOf(p->PageQX->TreeQX)->background(qx.top(0)).isValid());

    // deleting a used material is refused by name; an unused one goes
    show(p, "CL");
    p->DeleteRow("CL");
    EXPECT_TRUE(messages().contains("已经被 混凝土组成 表使用，不能删除"));
    EXPECT_EQ(num("select count(*) from 人材机代码 where xiao_type='CL'"), 2);
}

TEST_F(BasePricesTest, RoadFeeChooseFailsOnABadFileAndClears)
{
    TPageBasePrices* p = open();
    ASSERT_TRUE(p);
    w->AdoCOn.exec("insert into 人材机代码(project_code,de_no,xiao_code,xiao_type,编号,名称,单位,leibie) "
                   "values(1,-1,20,'JSX','9905','养路费','元','三类费')");
    w->AdoCOn.exec("insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,数量) "
                   "values(1,1,5,-1,20,'JSX',12)");
    w->AdoCOn.exec("update 费率参数设定值 set 养路费文件='旧.CCYLF'");
    w->养路费文件 = "旧.CCYLF";
    show(p, "JX");
    EXPECT_EQ(p->JxItems->cxButton养路费->text(), "旧.CCYLF");
    messages().answer(MsgResult::Yes);
    p->JxItems->ClearRoadFee();
    EXPECT_TRUE(w->NeedCalc);
    EXPECT_TRUE(p->JxItems->cxButton养路费->text().isEmpty());
    EXPECT_EQ(num("select count(*) from 机械组成 where ZC_XIAO_CODE=20"), 0);
    EXPECT_EQ(w->AdoCOn.scalar("select 养路费文件 from 费率参数设定值").toString(), "");
}

TEST_F(BasePricesTest, ChoosingARoadFeeTableThroughThePicker)
{
    // A data folder of the test's own (the shared one is the build's): its road-fee folder holds
    // one good table and one file that is no table.
    const QString sd = programDir() + "/sysdata";
    const QString shared = QFile::symLinkTarget(sd);
    QFile::remove(sd);
    QDir().mkpath(sd + "/车船养路费");
    for (const char* f : {"费率/部颁费率文件(2007).GFL"}) {
        QDir().mkpath(QFileInfo(sd + "/" + f).absolutePath());
        QFile::copy(shared + "/" + f, sd + "/" + f);
    }
    TPageBasePrices* p = open();
    ASSERT_TRUE(p);
    show(p, "JX");

    // an empty folder: a message, nothing asked, nothing changed
    p->JxItems->ChooseRoadFee();
    EXPECT_TRUE(messages().contains("车船养路费"));
    EXPECT_FALSE(w->NeedCalc);

    {
        db::Connection f = db::Connection::open(sd + "/车船养路费/A表.CCYLF", db::OpenMode::Create);
        f.exec("create table 养路费车船税(编号 varchar(20),名称 varchar(200),合计 float)");
        f.exec("insert into 养路费车船税 values('5','拌和机',7.5)");
    }
    writeTextFile(sd + "/车船养路费/B坏.CCYLF", "no table here");
    auto pick = [](const QString& name) {
        return [name](QDialog* d) {
            auto* f = qobject_cast<TFrmSelQfFile*>(d);
            for (int i = 0; f && i < f->TreeFile->topLevelItemCount(); ++i)
                if (f->TreeFile->topLevelItem(i)->text(0) == name)
                    f->TreeFile->setCurrentItem(f->TreeFile->topLevelItem(i));
            return int(QDialog::Accepted);
        };
    };
    messages().clear();
    {
        ScopedModalHook hook(pick("B坏.CCYLF"));
        p->JxItems->ChooseRoadFee();
    }
    EXPECT_TRUE(messages().contains("B坏.CCYLF"));
    EXPECT_FALSE(w->NeedCalc);
    EXPECT_TRUE(p->JxItems->cxButton养路费->text().isEmpty());
    {
        ScopedModalHook hook(pick("A表.CCYLF"));
        p->JxItems->ChooseRoadFee();
    }
    EXPECT_TRUE(w->NeedCalc);
    EXPECT_EQ(p->JxItems->cxButton养路费->text(), "A表.CCYLF");
    EXPECT_EQ(w->AdoCOn.scalar("select 养路费文件 from 费率参数设定值").toString(), "A表.CCYLF");
    EXPECT_EQ(num("select 养路费 from 人材机代码 where xiao_code=5 and xiao_type='JX'"), 7.5);
    // the machine row shows its new road fee
    ASSERT_TRUE(p->list("JX").first());
    EXPECT_EQ(p->list("JX").first()->text("养路费"), "7.5");
}

}  // namespace

// A machine's lines show the prices of the last recalculation (刷新造价), as its row does.
TEST_F(BasePricesTest, MachineLinesFollowARecalculation)
{
    TPageBasePrices* p = open();
    ASSERT_TRUE(p);
    show(p, "JX");
    p->Fill("JX");
    TItemTreeBinding* lines = p->JxItems->Grid;
    ASSERT_EQ(lines->list().count(), 2);
    w->AdoCOn.exec("update 人材机代码 set 预算价=110.9 where xiao_type='RG' and xiao_code=1");
    w->RefreshAll();
    QApplication::processEvents();
    TTreeNode* labour = nullptr;
    for (TTreeNode* n : lines->list().rows())
        if (n->text("ZC_XIAO_TYPE") == "RG")
            labour = n;
    ASSERT_TRUE(labour);
    EXPECT_EQ(lines->model()->data(lines->model()->indexOf(labour, lines->list().col("单价"))).toString(), "110.90");
    TTreeNode* machine = p->list("JX").focused();
    ASSERT_TRUE(machine);
    EXPECT_EQ(num("select 预算价 from 人材机代码 where xiao_type='JX' and xiao_code=5"), 160.9);
}
