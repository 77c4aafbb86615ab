// The fee-rate library window, its region and statutory-fee dialogs, driven offscreen on a copy
// of the shipped library through the modal hook.
#include "fee_library.h"
#include "frm_diqu.h"
#include "frm_edit_gf.h"
#include "frm_flgl.h"
#include "frm_inputtext.h"
#include "frm_sel_qf_file.h"
#include "main_feilv.h"
#include "modal_runner.h"
#include "property_grid.h"
#include "qf_tree_model.h"
#include "test_support.h"
#include "uconst.h"
#include "tree_list.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QTreeView>
#include <QTreeWidget>

namespace {

class FeeLibraryWindowTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        isyinggaizeng = false;
        const QString sd = programDir() + "/sysdata";
        QFile::remove(sd);
        QDir().mkpath(sd + "/费率");
        path = sd + "/费率/部颁费率文件(2007).GFL";
        ASSERT_TRUE(QFile::copy(sysdataSource("费率/部颁费率文件(2007).GFL"), path));
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    static int comboIndex(QComboBox* c, const QString& text) { return c->findText(text); }
    QString path;
};

// Answers the text-input dialog with a name, the statutory-fee dialog with values.
struct Answers {
    QString name;
    std::array<double, 5> guifei{};
    std::function<void(TFrmDiqu*)> diqu;
    int pickers = 0;
    int operator()(QDialog* d)
    {
        if (auto* t = qobject_cast<TFrminputtext*>(d)) {
            t->Edit1->setText(name);
            return QDialog::Accepted;
        }
        if (auto* g = qobject_cast<TFrmEditGF*>(d)) {
            g->setValues(guifei);
            return QDialog::Accepted;
        }
        if (auto* r = qobject_cast<TFrmDiqu*>(d)) {
            if (diqu)
                diqu(r);
            return QDialog::Rejected;
        }
        if (qobject_cast<TFrmSelQfFile*>(d))
            ++pickers;
        return QDialog::Rejected;
    }
};

}  // namespace

TEST_F(FeeLibraryWindowTest, EditEverythingCloseAndFindItOnReopening)
{
    Answers answers;
    ScopedModalHook hook([&](QDialog* d) { return answers(d); });
    TFrmFLGL f;
    // Closing with nothing open writes nothing and asks nothing.
    f.reject();
    EXPECT_TRUE(messages().shown.empty());

    ASSERT_TRUE(f.OpenFile(path));
    EXPECT_EQ(f.EdtPath->text(), "部颁费率文件(2007).GFL");
    EXPECT_EQ(f.Comdiqu->currentIndex(), -1);  // the grid fills once a region is chosen
    f.Comdiqu->setCurrentIndex(comboIndex(f.Comdiqu, "北京"));
    f.ComboBox2->setCurrentIndex(comboIndex(f.ComboBox2, "冬季施工"));
    ASSERT_GT(f.RateModel->rowCount(), 0);
    // A 0 rate shows empty; an emptied rate is stored as 0; a word is refused.
    const QModelIndex cell = f.RateModel->index(0, 2);
    ASSERT_TRUE(f.RateModel->setData(cell, "", Qt::EditRole));
    EXPECT_EQ(f.RateModel->data(cell, Qt::DisplayRole).toString(), "");
    EXPECT_EQ(f.RateModel->data(cell, Qt::EditRole).toString(), "0");
    EXPECT_FALSE(f.RateModel->setData(cell, "abc", Qt::EditRole));
    ASSERT_TRUE(f.RateModel->setData(f.RateModel->index(0, 3), "6.25", Qt::EditRole));
    EXPECT_EQ(TFeeLibrary::RateRows(f.AdoCOn, "北京", f.ComboBox1->currentText(), "冬季施工")[0].rates[1], "6.25");
    EXPECT_EQ(f.RateModel->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "人工\n土方");

    // Copy the standard and give the copy its statutory fees.
    const QString std2007 = f.ComboBox1->currentText();
    answers.name = "桥'A";
    f.BtnCopyClick();
    f.Comdiqu->setCurrentIndex(comboIndex(f.Comdiqu, "天津"));
    f.Comdiqu->setCurrentIndex(comboIndex(f.Comdiqu, "北京"));
    ASSERT_GE(comboIndex(f.ComboBox1, "桥'A"), 0);
    EXPECT_EQ(f.ComboBox1->currentText(), std2007);  // the standard of the same name stays chosen
    f.ComboBox1->setCurrentIndex(comboIndex(f.ComboBox1, "桥'A"));
    answers.guifei = {3.5, 1, 2, 3, 0.5};
    f.BtnGuifeiClick();

    // Regions: copy, rename, move and delete a user region.
    answers.diqu = [&](TFrmDiqu* d) {
        answers.name = "用户区";
        d->TreeDiqu->setCurrentItem(d->TreeDiqu->topLevelItem(0));
        d->BtnCopyClick();
        EXPECT_EQ(d->focusedName(), "用户区");
        answers.name = "用户'区";
        d->RenameFocused();
        EXPECT_EQ(d->focusedName(), "用户'区");  // the list shows the new name at once
        d->BtnUpClick();
        const int n = d->TreeDiqu->topLevelItemCount();
        EXPECT_EQ(d->TreeDiqu->topLevelItem(n - 2)->text(0), "用户'区");
        answers.name = "待删";
        d->BtnCopyClick();
        messages().answer(MsgResult::Yes);
        d->BtnDeleteClick();
        EXPECT_EQ(d->TreeDiqu->topLevelItemCount(), n);
    };
    f.BtnDiquClick();

    // Preview: a statutory rate and the formula tree.
    f.cxVerticalGrid1->commitText("养老保险", "3.5");
    EXPECT_EQ(f.QfRows.text(0, "TreeQF养老保险"), "3.5");
    EXPECT_FALSE(f.QfPanel->QfModel->flags(f.QfPanel->QfModel->index(0, 3)) & Qt::ItemIsEditable);
    TTreeList& gs = f.TreeGsList();
    ASSERT_GT(gs.count(), 0);
    gs.setFocused(gs.first());
    f.N同级->trigger();
    const QString newId = gs.focused()->text("ID");
    gs.focused()->setText("代号", "新'X");
    TFeeFormulaTree::SaveTreeGsNode(f.AdoCOn, gs.focused());

    messages().clear();
    f.reject();
    EXPECT_TRUE(messages().shown.empty());

    db::Connection again = TFeeLibrary::Open(path);
    EXPECT_EQ(TFeeLibrary::RateRows(again, "北京", std2007, "冬季施工")[0].rates[0], "0");
    EXPECT_EQ(TFeeLibrary::Guifei(again, "北京", "桥'A")[0], 3.5);
    const auto regions = TFeeLibrary::RegionRows(again);
    EXPECT_EQ(regions[regions.size() - 2].name, "用户'区");
    EXPECT_FALSE(regions[regions.size() - 2].system);
    EXPECT_EQ(again.scalar("select count(*) from 费率地区 where 地区='待删'").toInt(), 0);
    EXPECT_EQ(again.scalar("select 养老保险 from 费率主表 where 费率编号=15").toDouble(), 3.5);
    EXPECT_EQ(db::toText(again.scalar("select 代号 from 取费公式表 where ID=?", {newId})), "新'X");
}

TEST_F(FeeLibraryWindowTest, FailedWriteBackKeepsWindowFileAndOpenLibrary)
{
    Answers answers;
    ScopedModalHook hook([&](QDialog* d) { return answers(d); });
    TFrmFLGL f;
    int closed = 0;
    QObject::connect(&f, &QDialog::rejected, [&] { ++closed; });
    ASSERT_TRUE(f.OpenFile(path));
    {
        db::Connection file = db::Connection::open(path);
        file.exec("drop table 取费公式表");
    }
    const QByteArray before = fileHash(path);
    f.cxVerticalGrid1->commitText("养老保险", "3.5");

    // 打开: the write-back fails, no picker shows, the library stays open.
    messages().clear();
    f.BtnOpenClick();
    EXPECT_TRUE(messages().contains("保存失败"));
    EXPECT_EQ(answers.pickers, 0);
    EXPECT_EQ(f.Fpath, path);

    // Closing: shown, then asked; No keeps the window and the edits.
    messages().clear();
    messages().answer(MsgResult::No);
    f.reject();
    EXPECT_TRUE(messages().contains("保存失败"));
    EXPECT_TRUE(messages().contains("仍要关闭"));
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(f.AdoCOn.scalar("select 养老保险 from 费率主表 where 费率编号=1").toDouble(), 3.5);
    messages().answer(MsgResult::Yes);
    f.reject();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(fileHash(path), before);
}

TEST_F(FeeLibraryWindowTest, OpenWritesBackEvenWhenThePickerIsCancelledAndBadFilesKeepWhatIsOpen)
{
    Answers answers;
    ScopedModalHook hook([&](QDialog* d) { return answers(d); });
    TFrmFLGL f;
    ASSERT_TRUE(f.OpenFile(path));
    f.cxVerticalGrid1->commitText("税金综合税率", "9");
    f.BtnOpenClick();
    EXPECT_EQ(answers.pickers, 1);
    EXPECT_EQ(f.Fpath, path);
    EXPECT_EQ(TFeeLibrary::Open(path).scalar("select 税金综合税率 from 费率参数设定值").toDouble(), 9);

    // A typed word is refused and nothing is stored.
    messages().clear();
    f.cxVerticalGrid1->commitText("工地转移", "远");
    EXPECT_TRUE(messages().contains("不是有效的数字"));
    EXPECT_NE(db::toText(f.AdoCOn.scalar("select 工地转移 from 费率参数设定值")), "远");

    const QString junk = programDir() + "/坏.GFL";
    writeTextFile(junk, "no database");
    messages().clear();
    EXPECT_FALSE(f.OpenFile(junk));
    EXPECT_EQ(messages().shown.size(), 1u);
    EXPECT_EQ(f.Fpath, path);
    EXPECT_TRUE(f.AdoCOn.isOpen());
}

TEST_F(FeeLibraryWindowTest, RegionDialogRenumbersAndGuardsSystemRegions)
{
    db::Connection lib = TFeeLibrary::Open(path);
    lib.exec("update 费率地区 set ORDER_ID=ORDER_ID*10");
    lib.exec("insert into 费率地区 values('用户区',5,'N')");
    Answers answers;
    ScopedModalHook hook([&](QDialog* d) { return answers(d); });
    answers.diqu = [&](TFrmDiqu* d) {
        // Renumbered from 1 on opening, in list order.
        EXPECT_EQ(d->TreeDiqu->topLevelItem(0)->text(0), "用户区");
        for (int i = 0; i < d->TreeDiqu->topLevelItemCount(); ++i)
            EXPECT_EQ(d->TreeDiqu->topLevelItem(i)->text(1), QString::number(i + 1));
        // A system region: neither renamed nor deleted, and nothing is said.
        d->TreeDiqu->setCurrentItem(d->TreeDiqu->topLevelItem(1));
        answers.name = "改名";
        messages().clear();
        d->RenameFocused();
        d->BtnDeleteClick();
        EXPECT_TRUE(messages().shown.empty());
        EXPECT_EQ(d->focusedName(), d->TreeDiqu->topLevelItem(1)->text(0));
        // The top row does not move up.
        d->TreeDiqu->setCurrentItem(d->TreeDiqu->topLevelItem(0));
        d->BtnUpClick();
        EXPECT_EQ(d->TreeDiqu->topLevelItem(0)->text(0), "用户区");
    };
    TFrmDiqu::showform(lib);
    EXPECT_EQ(lib.scalar("select ORDER_ID from 费率地区 where 地区='用户区'").toInt(), 1);
    EXPECT_EQ(lib.scalar("select max(ORDER_ID) from 费率地区").toInt(),
              lib.scalar("select count(*) from 费率地区").toInt());
}
