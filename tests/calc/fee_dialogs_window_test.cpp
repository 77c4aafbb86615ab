// The project-properties dialog with its pickers, the file picker and the road-fee window,
// driven offscreen through the modal hook.
#include "create_pro_database.h"
#include "frm_projectproperties.h"
#include "frm_sel_dyjzgl.h"
#include "frm_sel_qf_file.h"
#include "frm_sel_yjsgzgl.h"
#include "frm_ylfccs.h"
#include "modal_runner.h"
#include "property_grid.h"
#include "test_support.h"
#include "update_databse_new.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

class FeeDialogsWindowTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        pro = db::Connection::memory();
        TCreateProDataBase::CreateProDataBase(pro);
        TUpdateDatabseNew::ExecUpdateDataBase(pro);
        pro.exec("insert into 费率参数设定值(project_code,ID,LEN_QD_数量,LEN_QD_综合单价,LEN_QD_金额,LEN_DE_工程量,"
                 "LEN_DE_建安单价,LEN_DE_各项费用,LEN_GLJ_消耗量,LEN_GLJ_预算价,LEN_FL,总造价_LEN,清单合价计算方式,"
                 "计划利润率,税金综合税率,控制价比例1,建管费累进办法,建管费累进系数,反算分部单价) "
                 "values(1,1,3,2,2,3,2,2,3,2,4,2,'反算',7,3.41,0,'甲',3,'否')");
    }
    QString param(const QString& col) { return db::toText(pro.scalar("select " + col + " from 费率参数设定值")); }
    db::Connection pro;
};

QTreeWidgetItem* findZone(QTreeWidget* t, const QString& group, const QString& zone)
{
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        if (t->topLevelItem(i)->text(0) == group)
            for (int j = 0; j < t->topLevelItem(i)->childCount(); ++j)
                if (t->topLevelItem(i)->child(j)->text(0) == zone)
                    return t->topLevelItem(i)->child(j);
    return nullptr;
}

TEST_F(FeeDialogsWindowTest, PropertiesLoadPickAndSave)
{
    bool rainRefused = false;
    ScopedModalHook hook([&](QDialog* d) -> int {
        if (auto* w = qobject_cast<TFrmSelDYJZGL*>(d)) {
            w->TreeDJDblClick(w->TreeDJ->topLevelItem(1));  // a group heading: nothing
            EXPECT_NE(w->result(), QDialog::Accepted);
            w->TreeDJDblClick(findZone(w->TreeDJ, "独立大中桥", "冬三区"));
            return w->result();
        }
        if (auto* r = qobject_cast<TFrmSelYjSGZGL*>(d)) {
            r->TreeYJ->setCurrentItem(r->TreeYJ->topLevelItem(0), 0);  // the name column: nothing
            r->TreeYJDblClick();
            rainRefused = r->result() != QDialog::Accepted;
            r->TreeYJ->setCurrentItem(r->TreeYJ->topLevelItem(1), 5);
            r->TreeYJDblClick();
            return r->result();
        }
        auto* f = qobject_cast<TFrmProjectproperties*>(d);
        EXPECT_TRUE(f);
        if (!f)
            return QDialog::Rejected;
        EXPECT_EQ(f->Pages->currentIndex(), 0);
        EXPECT_EQ(f->comqd3->currentText(), "2");
        EXPECT_EQ(f->comhjcalsfs->currentText(), "反算");
        EXPECT_DOUBLE_EQ(f->Edt限价提示比例1->value(), 92);
        EXPECT_EQ(f->Edt限价提示比例1->text(), "92");  // the value's own text, not 92.000000
        EXPECT_EQ(f->Com反算分部单价->currentText(), "否");
        f->BtnDefault->click();
        EXPECT_EQ(f->comqd3->currentText(), "0");
        EXPECT_EQ(f->comde3->currentText(), "0");
        EXPECT_EQ(f->Com总造价->currentText(), "2");
        f->WinterButtonClick();
        EXPECT_EQ(f->GridOther->value("冬季施工增工率"), "0.8");
        f->RainButtonClick();
        EXPECT_EQ(f->GridOther->value("雨季施工增工率"), "0.75");
        f->Edtlr->setValue(7.42);
        EXPECT_EQ(f->Edtlr->text(), "7.42");
        return QDialog::Accepted;
    });
    ASSERT_TRUE(TFrmProjectproperties::showform(pro, QString()));
    EXPECT_TRUE(rainRefused);
    EXPECT_EQ(param("LEN_QD_金额"), "0");
    EXPECT_EQ(param("冬季施工增工率"), "0.8");
    EXPECT_EQ(param("雨季施工增工率"), "0.75");
    EXPECT_EQ(param("控制价比例1"), "92");
    EXPECT_EQ(param("计划利润率"), "7.42");
    EXPECT_EQ(param("建管费累进办法"), "甲");  // no method listed: method and coefficient stay
    EXPECT_EQ(param("建管费累进系数"), "3");
}

TEST_F(FeeDialogsWindowTest, PropertiesCancelAndFailedSave)
{
    {
        ScopedModalHook hook([](QDialog*) { return int(QDialog::Rejected); });
        EXPECT_FALSE(TFrmProjectproperties::showform(pro, QString()));
    }
    {
        // A value that is not a number keeps the dialog open with what was entered; corrected,
        // 确定 saves and closes.
        ScopedModalHook hook([&](QDialog* d) {
            auto* f = qobject_cast<TFrmProjectproperties*>(d);
            f->Edtlr->setValue(6.5);
            f->GridOther->setValue("路线公里长", "12,5");
            f->BtnOK->click();
            EXPECT_NE(f->result(), QDialog::Accepted);
            EXPECT_TRUE(messages().contains("12,5"));
            EXPECT_EQ(param("计划利润率"), "7");
            EXPECT_DOUBLE_EQ(f->Edtlr->value(), 6.5);
            f->GridOther->setValue("路线公里长", "12.5");
            f->BtnOK->click();
            return f->result();
        });
        EXPECT_TRUE(TFrmProjectproperties::showform(pro, QString()));
        EXPECT_EQ(param("路线公里长"), "12.5");
        EXPECT_EQ(param("计划利润率"), "6.5");
        messages().clear();
    }
    pro.exec("create trigger refuse before update on 费率参数设定值 begin select raise(abort,'只读'); end");
    ScopedModalHook hook([](QDialog*) { return int(QDialog::Accepted); });
    EXPECT_FALSE(TFrmProjectproperties::showform(pro, QString()));
    EXPECT_FALSE(messages().shown.empty());
}

// With the shipped management-fee file attached, as a project window attaches it, the method
// is listed and a coefficient typed beside it is stored.
TEST_F(FeeDialogsWindowTest, PropertiesListTheShippedManagementFeeMethodAndKeepTheCoefficient)
{
    pro.exec("attach " + db::quotedPath(sysdataSource("建设单管理费费率")) + " as jianguanbiaozhun KEY ''");
    ScopedModalHook hook([&](QDialog* d) {
        auto* f = qobject_cast<TFrmProjectproperties*>(d);
        EXPECT_EQ(f->Com建管费累进办法->count(), 1);
        f->Com建管费累进办法->setCurrentText("部颁2007标准[JTG B06-2007]");
        EXPECT_EQ(f->Com建管费累进办法->currentText(), "部颁2007标准[JTG B06-2007]");
        f->Edt建管费累进系数->setValue(1.25);
        f->BtnOK->click();
        return f->result();
    });
    ASSERT_TRUE(TFrmProjectproperties::showform(pro, QString()));
    EXPECT_EQ(param("建管费累进办法"), "部颁2007标准[JTG B06-2007]");
    EXPECT_EQ(param("建管费累进系数"), "1.25");
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join("\n").toStdString();
}

// Enter in a value box confirms with 确定, the one default button: the places stay as they
// were (恢复默认值 would turn 金额 and 各项费用 from 2 into 0).
TEST_F(FeeDialogsWindowTest, EnterInAValueBoxConfirmsAndKeepsThePlaces)
{
    ScopedModalHook hook([&](QDialog* d) {
        auto* f = qobject_cast<TFrmProjectproperties*>(d);
        f->show();
        EXPECT_TRUE(f->BtnOK->isDefault());
        for (QPushButton* b : f->findChildren<QPushButton*>())
            if (b != f->BtnOK)
                EXPECT_FALSE(b->autoDefault() || b->isDefault()) << b->text().toStdString();
        f->Pages->setCurrentIndex(1);
        f->Edtlr->setFocus();
        f->Edtlr->setValue(6);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(f->Edtlr, &press);
        EXPECT_EQ(f->comqd3->currentText(), "2");
        EXPECT_EQ(f->comde3->currentText(), "2");
        return f->result();
    });
    ASSERT_TRUE(TFrmProjectproperties::showform(pro, QString()));
    EXPECT_EQ(param("LEN_QD_金额"), "2");
    EXPECT_EQ(param("LEN_DE_各项费用"), "2");
    EXPECT_EQ(param("计划利润率"), "6");
}

TEST_F(FeeDialogsWindowTest, FilePickerListsByKindAndNeedsAFocusedRow)
{
    QString chosen;
    {
        ScopedModalHook hook([](QDialog* d) {
            auto* f = qobject_cast<TFrmSelQfFile*>(d);
            EXPECT_EQ(f->TreeFile->topLevelItemCount(), 1);
            EXPECT_EQ(f->TreeFile->headerItem()->text(0), "文件名称");
            f->BtnOKClick();
            return f->result();
        });
        ASSERT_TRUE(TFrmSelQfFile::ShowForm(chosen, "ccylf"));
        EXPECT_TRUE(chosen.endsWith("/sysdata/车船养路费/部颁养路费车船税(2007).CCYLF"));
    }
    QFile::remove(programDir() + "/sysdata");
    QDir().mkpath(programDir() + "/sysdata/车船养路费");
    ScopedModalHook hook([](QDialog* d) {
        auto* f = qobject_cast<TFrmSelQfFile*>(d);
        f->BtnOKClick();  // an empty list: nothing to confirm
        return f->result();
    });
    QString none = "keep";
    EXPECT_FALSE(TFrmSelQfFile::ShowForm(none, "CCYLF"));
    EXPECT_EQ(none, "keep");
}

TEST_F(FeeDialogsWindowTest, RoadFeeWindowOpensPastesClearsAndSavesOnClose)
{
    const QString sd = programDir() + "/sysdata";
    QFile::remove(sd);
    QDir().mkpath(sd + "/车船养路费");
    const QString file = sd + "/车船养路费/表.CCYLF";
    QFile::copy(sysdataSource("车船养路费/部颁养路费车船税(2007).CCYLF"), file);
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    ScopedModalHook hook([&](QDialog* d) -> int {
        if (auto* p = qobject_cast<TFrmSelQfFile*>(d)) {
            p->BtnOKClick();
            return p->result();
        }
        auto* w = qobject_cast<TFrmYLFCCS*>(d);
        EXPECT_TRUE(w);
        if (!w)
            return QDialog::Rejected;
        w->PasteText("9001\t无文件时\t1\t1\t1\t1\t1\t1\t1");  // no file open: says so
        EXPECT_EQ(messages().texts(), QStringList{"请先打开养路费车船税文件，再粘贴"});
        messages().clear();
        w->BtnClearClick();
        EXPECT_TRUE(messages().shown.empty());
        w->BtnOpenClick();
        EXPECT_EQ(w->EdtCcylf->text(), "表.CCYLF");
        const int rows = w->TreeYLF->topLevelItemCount();
        EXPECT_GT(rows, 10);
        EXPECT_TRUE(w->TreeYLF->isColumnHidden(9));
        messages().answer(MsgResult::No);
        w->BtnClearClick();
        EXPECT_EQ(w->TreeYLF->topLevelItemCount(), rows);
        messages().answer(MsgResult::Yes);
        w->BtnClearClick();
        EXPECT_EQ(w->TreeYLF->topLevelItemCount(), 0);
        w->PasteText("1001\t75kW以内履带式推土机\t25.6\t1\t2\t3\t4\t5\t6");
        EXPECT_EQ(w->TreeYLF->topLevelItemCount(), 1);
        EXPECT_EQ(w->TreeYLF->topLevelItem(0)->text(2), "25.6");
        // A close whose save fails asks before the pasted rows are lost; No keeps the window.
        const QString good = w->Fpath;
        w->Fpath = programDir() + "/无此目录/表.CCYLF";
        messages().clear();
        messages().answer(MsgResult::No);
        static_cast<QDialog*>(w)->done(QDialog::Rejected);
        EXPECT_TRUE(messages().contains("修改未能保存到文件")) << messages().texts().join('|').toStdString();
        EXPECT_TRUE(w->Changed);
        w->Fpath = good;
        return QDialog::Rejected;  // closing the window
    });
    TFrmYLFCCS::ShowForm();
    db::Connection f = db::Connection::open(file, db::OpenMode::ReadOnly);
    EXPECT_EQ(f.scalar("select count(*) from 养路费车船税").toInt(), 1);
    EXPECT_EQ(f.scalar("select ORDER_ID from 养路费车船税").toInt(), 1001);
}

}  // namespace
