// The small dialogs of the bill page, driven offscreen.

#include "create_pro_database.h"
#include "frm_daihao_sel.h"
#include "frm_paste_col.h"
#include "frm_sel_loat.h"
#include "frm_sel_qf.h"
#include "item_tree_binding.h"
#include "modal_runner.h"
#include "test_support.h"
#include "update_databse_new.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QPushButton>

class BillDialogsTest : public TarvoTest {};

TEST_F(BillDialogsTest, FeeClassPicker)
{
    db::Connection c = db::Connection::memory();
    TCreateProDataBase::CreateProDataBase(c);
    TUpdateDatabseNew::ExecUpdateDataBase(c);
    c.exec(QStringLiteral("insert into 费率主表(project_code,费率编号,取费类别) values(1,2,''),(1,3,'')"));
    QString no = QStringLiteral("x"), name = QStringLiteral("y");
    {
        ScopedModalHook hook([](QDialog* d) {
            auto* f = qobject_cast<TFrmSelQf*>(d);
            EXPECT_TRUE(f->TreeQF->list().isEmpty());
            f->BtnOKClick();  // nothing focused: stays open
            return f->result() == QDialog::Accepted ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        EXPECT_FALSE(TFrmSelQf::Showform(c, no, name));
    }
    EXPECT_EQ(no, QStringLiteral("x"));
    c.exec(QStringLiteral("insert into 费率主表(project_code,费率编号,取费类别) values(1,5,'桥''A'),(1,1,'人工土方')"));
    ScopedModalHook hook([](QDialog* d) {
        auto* f = qobject_cast<TFrmSelQf*>(d);
        TTreeList& l = f->TreeQF->list();
        EXPECT_EQ(l.count(), 2);
        EXPECT_EQ(l.first()->text(QStringLiteral("费率编号")), QStringLiteral("1"));
        l.setFocused(l.last());
        f->BtnOKClick();
        return f->result();
    });
    ASSERT_TRUE(TFrmSelQf::Showform(c, no, name));
    EXPECT_EQ(no, QStringLiteral("5"));
    EXPECT_EQ(name, QStringLiteral("桥'A"));
}

TEST_F(BillDialogsTest, CodeListsByProjectType)
{
    struct Case {
        const char* type;
        int rows;
        const char* first;
    };
    for (const Case& k : {Case{"概算", 9, "JZ"}, Case{"2009清单范本", 5, "JRGRG"}, Case{"", 14, "JRGRG"}}) {
        QString code;
        ScopedModalHook hook([&](QDialog* d) {
            auto* f = qobject_cast<TFrmDaihaoSel*>(d);
            TTreeList& l = f->Tree->list();
            EXPECT_EQ(l.count(), k.rows) << k.type;
            EXPECT_EQ(l.first()->text(QStringLiteral("代号")), QString::fromUtf8(k.first));
            l.setFocused(l.last());
            f->BtnOKClick();
            return f->result();
        });
        ASSERT_TRUE(TFrmDaihaoSel::ShowForm(QString::fromUtf8(k.type), code));
        EXPECT_EQ(code, k.rows == 5 ? QStringLiteral("TOTAL") : QStringLiteral("TOTAL"));
    }
    // Both lists hold TOTAL, with their own descriptions.
    ScopedModalHook hook([](QDialog* d) {
        TTreeList& l = qobject_cast<TFrmDaihaoSel*>(d)->Tree->list();
        QStringList totals;
        for (TTreeNode* n : l.rows())
            if (n->text(QStringLiteral("代号")) == QStringLiteral("TOTAL"))
                totals << n->text(QStringLiteral("描述"));
        EXPECT_EQ(totals, QStringList({QStringLiteral("工程总造价"), QStringLiteral("公路基本造价")}));
        return int(QDialog::Rejected);
    });
    QString code = QStringLiteral("keep");
    EXPECT_FALSE(TFrmDaihaoSel::ShowForm(QString(), code));
    EXPECT_EQ(code, QStringLiteral("keep"));
}

TEST_F(BillDialogsTest, ChoiceAndPasteColumn)
{
    QString cat;
    {
        ScopedModalHook hook([](QDialog* d) {
            qobject_cast<TFrmSelLoat*>(d)->Btn定位->click();
            return d->result();
        });
        ASSERT_TRUE(TFrmSelLoat::Showform(cat));
        EXPECT_EQ(cat, QStringLiteral("定位"));
    }
    {
        ScopedModalHook hook([](QDialog*) { return int(QDialog::Rejected); });
        EXPECT_FALSE(TFrmSelLoat::Showform(cat));
    }
    TFrmPasteCol::lastPastecol() = 0;
    int col = -1;
    bool hulue = false;
    {
        ScopedModalHook hook([](QDialog* d) {
            auto* f = qobject_cast<TFrmPasteCol*>(d);
            EXPECT_EQ(f->RadioGroup->checkedId(), 0);
            EXPECT_TRUE(f->Chk忽略定额行->isChecked());
            f->RadioGroup->button(4)->setChecked(true);
            f->Chk忽略定额行->setChecked(false);
            return int(QDialog::Accepted);
        });
        ASSERT_TRUE(TFrmPasteCol::ShowForm(col, hulue));
    }
    EXPECT_EQ(col, 4);
    EXPECT_FALSE(hulue);
    ScopedModalHook hook([](QDialog* d) {
        EXPECT_EQ(qobject_cast<TFrmPasteCol*>(d)->RadioGroup->checkedId(), 4);  // the last choice
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(TFrmPasteCol::ShowForm(col, hulue));
}
