// The fee-class picker "选择取费", and the dialogs installed behind the quota-application hooks.

#include "create_pro_database.h"
#include "dehs_dialogs.h"
#include "dehs_hooks.h"
#include "frm_de_hs_cs.h"
#include "frm_sel_qf.h"
#include "item_tree_binding.h"
#include "modal_runner.h"
#include "test_support.h"
#include "tree_list.h"
#include "update_databse_new.h"

#include <QPushButton>
#include <QTreeView>

namespace {

class SelQfTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        pro = db::Connection::memory();
        TCreateProDataBase::CreateProDataBase(pro);
        TUpdateDatabseNew::ExecUpdateDataBase(pro);
        pro.exec("delete from 费率主表");
    }
    void fee(int no, const QString& name)
    {
        pro.exec("insert into 费率主表(project_code,费率编号,取费类别) values(1,?,?)", {no, name});
    }
    db::Connection pro;
};

}  // namespace

TEST_F(SelQfTest, PicksAFocusedFeeClass)
{
    fee(10, "构造物Ⅰ");
    fee(2, "");
    fee(1, "人工土方");
    fee(3, "桥'A类");
    QString no = "16", name = "费率为0";
    {
        ScopedModalHook hook([&](QDialog* d) {
            auto* f = qobject_cast<TFrmSelQf*>(d);
            EXPECT_EQ(f->windowTitle(), "选择取费");
            QStringList shown;
            for (TTreeNode* n : f->list().rows())
                shown << n->text("费率编号") + "|" + n->text("取费类别");
            EXPECT_EQ(shown, (QStringList{"1|人工土方", "3|桥'A类", "10|构造物Ⅰ"}));
            f->list().setFocused(f->list().rows()[1]);
            f->BtnOK->click();
            return f->result();
        });
        EXPECT_TRUE(TFrmSelQf::Showform(pro, no, name));
    }
    EXPECT_EQ(no, "3");
    EXPECT_EQ(name, "桥'A类");

    // Cancelled, or closed with the close box: false, the variables unchanged.
    for (bool closeBox : {false, true}) {
        ScopedModalHook hook([&](QDialog* d) {
            auto* f = qobject_cast<TFrmSelQf*>(d);
            f->list().setFocused(f->list().rows()[0]);
            if (closeBox)
                f->close();
            else
                f->BtnCancel->click();
            return f->result();
        });
        EXPECT_FALSE(TFrmSelQf::Showform(pro, no, name));
        EXPECT_EQ(no, "3");
    }
}

TEST_F(SelQfTest, EmptyClassesGiveAnEmptyListThatCannotConfirm)
{
    fee(1, "");
    fee(2, "");
    QString no = "7", name = "x";
    ScopedModalHook hook([&](QDialog* d) {
        auto* f = qobject_cast<TFrmSelQf*>(d);
        EXPECT_TRUE(f->list().isEmpty());
        f->BtnOK->click();
        EXPECT_EQ(f->result(), QDialog::Rejected);  // still open
        return f->result();
    });
    EXPECT_FALSE(TFrmSelQf::Showform(pro, no, name));
    EXPECT_EQ(no, "7");
}

// The start-up registration puts the real windows behind the three hooks.
TEST_F(SelQfTest, HooksReachTheRealDialogs)
{
    fee(1, "人工土方");
    dehs::TScopedHooks keep({});
    InstallDeHsDialogs();
    ASSERT_TRUE(dehs::Hooks().applyDialog && dehs::Hooks().editDialog && dehs::Hooks().feeClassDialog);
    QStringList seen;
    ScopedModalHook hook([&](QDialog* d) {
        seen << d->windowTitle();
        if (auto* c = qobject_cast<TFrmDeHsCs*>(d))
            c->BtnOk->click();
        else if (auto* q = qobject_cast<TFrmSelQf*>(d))
            q->BtnOK->click();
        return d->result();
    });
    AryPSTA_DH_A list;
    bool merge = true;
    EXPECT_TRUE(dehs::Hooks().applyDialog(list, merge));
    EXPECT_FALSE(merge);
    double rg = 1, cl = 1, jx = 1, dw = 1;
    QString flag = "N";
    EXPECT_TRUE(dehs::Hooks().editDialog(list, rg, cl, jx, dw, flag, pro, "1", "1"));
    QString no, name;
    EXPECT_TRUE(dehs::Hooks().feeClassDialog(pro, no, name));
    EXPECT_EQ(name, "人工土方");
    EXPECT_EQ(seen, (QStringList{"请设置定额换算参数", "请设置定额换算参数", "选择取费"}));
}
