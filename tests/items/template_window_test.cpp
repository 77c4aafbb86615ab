// The bill-template editor and its picker, driven offscreen on copies in a data folder of the
// test's own.
#include "bill_template.h"
#include "frm_sel_zc.h"
#include "frm_zcgl.h"
#include "item_tree_binding.h"
#include "message_box.h"
#include "modal_runner.h"
#include "test_support.h"
#include "tree_list.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTreeWidget>

namespace {

class TemplateWindowTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        const QString sd = programDir() + "/sysdata";
        QFile::remove(sd);
        dir = sd + "/清单范本";
        QDir().mkpath(dir);
        for (const char* n : {"清单范本(2009).qd", "清单范本(2003).qd"}) {
            const QString to = dir + "/" + QString::fromUtf8(n);
            ASSERT_TRUE(QFile::copy(sysdataSource(QStringLiteral("清单范本/") + QString::fromUtf8(n)), to));
            QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        first = dir + "/清单范本(2009).qd";
        second = dir + "/清单范本(2003).qd";
    }
    QString dir, first, second;
};

}  // namespace

TEST_F(TemplateWindowTest, PickerListsTemplatesWhateverTheCase)
{
    QFile::copy(first, dir + "/大写.QD");
    writeTextFile(dir + "/说明.txt", "x");
    TFrmSelZC f;
    QStringList names;
    for (int i = 0; i < f.TreeQFflie->topLevelItemCount(); ++i)
        names << f.TreeQFflie->topLevelItem(i)->text(0);
    names.sort();
    EXPECT_EQ(names, (QStringList{"大写.QD", "清单范本(2003).qd", "清单范本(2009).qd"}));
    // 确定 needs a focused row.
    f.TreeQFflie->setCurrentItem(nullptr);
    f.BtnOKClick();
    EXPECT_NE(f.result(), QDialog::Accepted);
}

TEST_F(TemplateWindowTest, SecondOpenSavesTheFirstEvenWhenCancelled)
{
    int pickers = 0;
    QString pick;
    ScopedModalHook hook([&](QDialog* d) {
        if (auto* p = qobject_cast<TFrmSelZC*>(d)) {
            ++pickers;
            for (int i = 0; i < p->TreeQFflie->topLevelItemCount(); ++i)
                if (p->TreeQFflie->topLevelItem(i)->text(1) == pick)
                    p->TreeQFflie->setCurrentItem(p->TreeQFflie->topLevelItem(i));
            return pick.isEmpty() ? int(QDialog::Rejected) : int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    TFrmZCGL f;
    pick = first;
    f.cxButton1Click();
    ASSERT_EQ(f.Fpath, first);
    EXPECT_EQ(f.EdtPath->text(), "清单范本(2009).qd");
    TTreeList& t = f.list();
    ASSERT_GT(t.count(), 10);

    // Rename a row, tick it, move a bill up.
    TTreeNode* bill = nullptr;
    for (TTreeNode* n : t.rows())
        if (n->level() == 1 && n->prevSibling() && !bill)
            bill = n;
    ASSERT_TRUE(bill);
    const QModelIndex name = f.TreeQBinding->model()->indexOf(bill, t.columnIndex("名称"));
    ASSERT_TRUE(f.TreeQBinding->model()->setData(name, "桥'A", Qt::EditRole));
    const QModelIndex tick = f.TreeQBinding->model()->indexOf(bill, t.columnIndex("固定ID"));
    ASSERT_TRUE(f.TreeQBinding->model()->setData(tick, Qt::Checked, Qt::CheckStateRole));
    t.setFocused(bill);
    f.N3Click();
    const QString id = bill->text("ID");

    // A second 打开, cancelled: the first is saved and stays open.
    pick.clear();
    f.cxButton1Click();
    EXPECT_EQ(pickers, 2);
    EXPECT_EQ(f.Fpath, first);
    {
        db::Connection file = db::Connection::open(first, db::OpenMode::ReadOnly);
        EXPECT_EQ(db::toText(file.scalar("select 名称||固定ID from 清单表 where ID=?", {id})), "桥'AY");
        const db::DataSet q = file.query("select ORDER_ID from 清单表 order by ORDER_ID");
        for (int r = 0; r < q.rowCount(); ++r)
            EXPECT_EQ(q.value(r, 0).toInt(), r + 1);
        // The moved bill precedes its old previous sibling.
        EXPECT_EQ(file.scalar("select count(*) from 清单表 a, 清单表 b where b.ID=? and a.PARENT_ID=b.PARENT_ID "
                              "and a.ORDER_ID < b.ORDER_ID",
                              {id})
                      .toInt(),
                  bill->index());
    }

    // 清除 answered No keeps the rows.
    const int rows = t.count();
    messages().answer(MsgResult::No);
    f.N2Click();
    EXPECT_EQ(t.count(), rows);

    // Another template: the next 打开 saves and switches.
    pick = second;
    f.cxButton1Click();
    EXPECT_EQ(f.Fpath, second);
    EXPECT_EQ(f.EdtPath->text(), "清单范本(2003).qd");
}

TEST_F(TemplateWindowTest, SummaryCodeWaitsForThePickerAndImportOfABadFileChangesNothing)
{
    TFrmZCGL f;
    ASSERT_TRUE(f.OpenFile(first));
    TTreeList& t = f.list();
    t.setFocused(t.first());
    const QString id = t.first()->text("ID");
    const QString before = db::toText(f.AdoCOn.scalar("select 代号 from 清单表 where ID=?", {id}));
    // Without the picker the button does nothing.
    TFrmZCGL::DaihaoPicker = nullptr;
    f.TreeQ代号ButtonClick();
    EXPECT_EQ(db::toText(f.AdoCOn.scalar("select 代号 from 清单表 where ID=?", {id})), before);
    // With one, the chosen code is written.
    TFrmZCGL::DaihaoPicker = [](QString& code) {
        code = "ZJ'1";
        return true;
    };
    f.TreeQ代号ButtonClick();
    TFrmZCGL::DaihaoPicker = nullptr;
    EXPECT_EQ(db::toText(f.AdoCOn.scalar("select 代号 from 清单表 where ID=?", {id})), "ZJ'1");

    const QString notJet = programDir() + "/bills.dat";
    writeTextFile(notJet, QString(2048, 'z'));
    TFrmZCGL::ImportFileHook = [&] { return notJet; };
    const int rows = t.count();
    messages().clear();
    f.N1Click();
    TFrmZCGL::ImportFileHook = nullptr;
    EXPECT_EQ(messages().shown.size(), 1u);
    EXPECT_EQ(t.count(), rows);
    EXPECT_EQ(f.AdoCOn.scalar("select count(*) from 清单表").toInt(), rows);

    // A template that is gone: reported, not created.
    QFile::remove(first);
    messages().clear();
    EXPECT_FALSE(f.cxButton2Click());
    EXPECT_TRUE(messages().contains("不存在"));
    EXPECT_FALSE(QFile::exists(first));
}
