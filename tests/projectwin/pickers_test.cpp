// The resource, mix and machine pickers, driven offscreen on a small project and a small
// keyed library in the program's data folder.

#include "create_pro_database.h"
#include "frm_bccl.h"
#include "frm_dxy.h"
#include "frm_sel_cl.h"
#include "frm_sel_hnt.h"
#include "frm_sel_jx.h"
#include "frm_sel_jx13.h"
#include "frm_sel_qtf.h"
#include "frm_sel_rg.h"
#include "frm_sel_type.h"
#include "item_tree_binding.h"
#include "modal_runner.h"
#include "quota_library_fixture.h"
#include "test_support.h"
#include "update_databse_new.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTreeView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace {

// The pickers are given this bare file name; SetUp writes the file under sysdata/定额 in the program
// folder, where they look for it.
const QString kLib = QStringLiteral("小库.mdb");

// Gives each test an in-memory project with project_code 1 and a small library on disk. Tests add
// project resources with res(), run a picker through its ShowForm under a ScopedModalHook, then
// read the project tables back with count().
class PickerTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        // A data folder of its own, holding the small library.
        QFile::remove(programDir() + "/sysdata");
        // Written after the remove above, which can clear a file or link standing at sysdata but
        // leaves a real folder in place.
        makePickerQuotaLibrary(programDir() + "/sysdata/定额/" + kLib);
        pro = db::Connection::memory();
        // The order counts: the tables are created, then brought up to date, and the project row
        // can go in only once its table exists.
        TCreateProDataBase::CreateProDataBase(pro);
        TUpdateDatabseNew::ExecUpdateDataBase(pro);
        pro.exec("insert into 工程基本信息(project_code,项目名称) values(1,'测试')");
        // Drops whatever set-up reported, so that a later check for no messages sees just those
        // the picker caused.
        messages().clear();
    }
    // Adds one resource to project 1. 编号 is the code as text, so code 101 gives "101". Without a
    // spec the unset QVariant goes in as NULL, not as empty text, and ORDER_ID stays unset.
    void res(const QString& type, int de, int code, const QString& name, const QString& unit, QVariant price = 0,
             QVariant spec = {})
    {
        pro.exec("insert into 人材机代码(project_code,de_no,xiao_code,xiao_type,编号,名称,单位,预算价,型号规格) "
                 "values(1,?,?,?,?,?,?,?,?)",
                 {de, code, type, QString::number(code), name, unit, price, spec});
    }
    int count(const QString& sql, const QVariantList& p = {}) { return pro.scalar(sql, p).toInt(); }
    // Finds the first row whose text matches exactly and returns nullptr when there is none.
    // Callers use the result unchecked, so the name must be listed at that moment; a filter left
    // in the search box can hide it.
    static TTreeNode* row(TTreeList& l, const QString& column, const QString& text)
    {
        for (TTreeNode* n : l.rows())
            if (n->text(column) == text)
                return n;
        return nullptr;
    }
    // Keeps the list's row order, so comparing with a QStringList checks order and duplicates as
    // well as content.
    static QStringList column(TTreeList& l, const QString& column)
    {
        QStringList out;
        for (TTreeNode* n : l.rows())
            out << n->text(column);
        return out;
    }
    // The pickers work on this connection, so rows they add can be counted as soon as ShowForm
    // returns.
    db::Connection pro;
};

}  // namespace

// Follows rows from the left list through the selection list into the caller's array. The hook
// body runs while ShowForm is waiting for its dialog, and the value it returns becomes the
// dialog's result.
TEST_F(PickerTest, MaterialPickerReturnsTheSelectionList)
{
    res("CL", 318, 101, "水泥", "t", 320, "32.5级");
    res("CL", 318, 102, "砂", "m3", 60);
    // The apostrophe would end an SQL string literal, so this name and the search for it show that
    // such text is matched as plain characters.
    res("CL", 318, 103, "桥'A钢", "t", 5000);
    AryPRCJ sel(1);  // records are appended to what the caller holds
    ScopedModalHook hook([&](QDialog* d) {
        auto* f = qobject_cast<TFrmSelCl*>(d);
        EXPECT_TRUE(f->CheckBox2->isChecked());
        EXPECT_TRUE(f->left().isEmpty());  // nothing is used by a quota yet
        // The box limits the list to resources that quotas use. With it off, the three materials
        // added above all appear after a search.
        f->CheckBox2->setChecked(false);
        f->Search();
        EXPECT_EQ(f->left().count(), 3);
        // No name contains these outer blanks, so the row is found only if the search text is
        // trimmed first.
        f->EdtFindCl->setText(" 桥'A ");
        f->Search();
        EXPECT_EQ(column(f->left(), "名称"), QStringList({"桥'A钢"}));
        // Brings the full list back, since the row() calls below need 砂 and 水泥 to be listed.
        f->EdtFindCl->clear();
        f->Search();
        f->BtnOKClick();  // an empty selection list keeps the dialog open
        EXPECT_EQ(f->result(), int(QDialog::Rejected));
        TTreeList& l = f->left();
        row(l, "名称", "砂")->setText("SEL", "Y");
        // Ticked rows are drawn in the selection colours; prices show four places, right-aligned.
        TItemTreeModel* m = f->TreeCL->model();
        EXPECT_EQ(m->data(m->indexOf(row(l, "名称", "砂"), 0), Qt::BackgroundRole).value<QColor>(),
                  QColor::fromRgb(UConst::SelectBGColor));
        EXPECT_FALSE(m->data(m->indexOf(row(l, "名称", "水泥"), 0), Qt::BackgroundRole).isValid());
        const QModelIndex price = m->indexOf(row(l, "名称", "水泥"), l.col("预算价"));
        EXPECT_EQ(m->data(price).toString(), "320.0000");
        EXPECT_TRUE(m->data(price, Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
        f->MoveTicked();
        f->LeftDoubleClick(row(l, "名称", "水泥"));  // ticks it and moves every ticked row again
        f->MoveTicked();
        // 砂 was ticked during three moves and 水泥 during two, yet each stands here once, in the
        // order in which they first arrived.
        EXPECT_EQ(column(f->selection(), "名称"), QStringList({"砂", "水泥"}));
        // OK collects the selection list and not the ticks, so this row must be absent from the
        // result.
        row(l, "名称", "桥'A钢")->setText("SEL", "Y");  // ticked, never moved
        // The answer has to be queued first, because the question is asked inside the double
        // click. With No, both rows stay.
        messages().answer(MsgResult::No);
        f->SelectionDoubleClick(f->selection().first());
        EXPECT_EQ(f->selection().count(), 2);
        EXPECT_TRUE(messages().contains("确定去除？"));
        f->BtnOKClick();
        return f->result();
    });
    ASSERT_TRUE(TFrmSelCl::ShowForm(pro, "1", sel));
    // One record held before the call plus two picked ones. The caller's own record keeps index 0,
    // so the picks start at 1.
    ASSERT_EQ(sel.size(), 3u);
    EXPECT_EQ(sel[1].名称, "砂");
    EXPECT_EQ(sel[2].DE_NO + "/" + sel[2].XIAO_CODE + "/" + sel[2].xiao_type + "/" + sel[2].编号 + "/" + sel[2].单位 +
                  "/" + sel[2].型号规格,
              "318/101/CL/101/t/32.5级");
    // The price is not handed over: the project has 320 for this material, but the record keeps 0.
    EXPECT_EQ(sel[2].预算价, 0.0);
}

// A second dialog opens from inside the first. Both pass through the same hook, which tells them
// apart by the cast, so the hook is entered again while its picker branch is still running.
TEST_F(PickerTest, SupplementaryMaterialFromTheMaterialPicker)
{
    res("CL", 318, 101, "水泥", "t", 320);
    res("CL", 318, 102, "砂", "m3", 60);
    int bcclShown = 0;
    ScopedModalHook hook([&](QDialog* d) {
        if (auto* b = qobject_cast<TFrmBCCL*>(d)) {
            ++bcclShown;
            // Name and unit equal those of material 101, so the first OK is refused. The dialog
            // stays open and the hook carries on in it with another name.
            b->EdtMC->setText("水泥");
            b->ComDanwei->setCurrentText("t");
            b->BtnOKClick();
            EXPECT_TRUE(messages().contains("此材料已经存在"));  // the picker refuses duplicates
            b->EdtMC->setText(" 桥'A ");
            // Ten decimals are typed and eight are kept: 12.3456789012 is stored as 12.34567890.
            b->EdtYSJ->setText("12.3456789012");
            b->BtnOKClick();
            return b->result();
        }
        auto* f = qobject_cast<TFrmSelCl*>(d);
        f->CheckBox2->setChecked(false);
        f->Search();
        f->LeftDoubleClick(f->left().first());
        f->LeftDoubleClick(f->left().last());
        f->selection().setFocused(f->selection().first());
        f->BtnBCCLClick();  // goes after the focused row, which has a next row
        EXPECT_EQ(column(f->selection(), "名称"), QStringList({"水泥", "桥'A", "砂"}));
        f->BtnOKClick();
        return f->result();
    });
    AryPRCJ sel;
    ASSERT_TRUE(TFrmSelCl::ShowForm(pro, "1", sel));
    // A count of 1 shows that the refused entry was corrected in the same dialog and not in a
    // newly opened one.
    EXPECT_EQ(bcclShown, 1);
    ASSERT_EQ(sel.size(), 3u);
    // A supplementary material gets DE_NO -1 and the next free material code, here 103 after 101
    // and 102.
    EXPECT_EQ(sel[1].DE_NO, "-1");
    EXPECT_EQ(sel[1].XIAO_CODE, "103");
    EXPECT_DOUBLE_EQ(pro.scalar("select 预算价 from 人材机代码 where de_no=-1 and xiao_code=103").toDouble(), 12.34567890);
}

// Runs the supplementary dialog by itself: four entries that are refused, then one that reuses a
// stored material because the duplicate check is turned off.
TEST_F(PickerTest, SupplementaryMaterialChecksAndReuse)
{
    res("CL", 318, 101, "水泥", "t", 320);  // 型号规格 missing: the same as empty
    // Each entry breaks one rule. The unit of the second is a single blank, which counts as
    // missing, and the name of the last is new, so that its price is what gets refused.
    struct Case {
        const char* name;
        const char* unit;
        const char* price;
        const char* message;
    } refused[] = {{"", "t", "", "输入名称！"}, {"水泥", " ", "", "输入单位！"}, {"水泥", "t", "", "此材料已经存在"},
                   {"钢", "t", "abc", "预算价不是有效的数字！"}};
    for (const Case& c : refused) {
        messages().clear();
        ScopedModalHook hook([&](QDialog* d) {
            auto* b = qobject_cast<TFrmBCCL*>(d);
            b->EdtMC->setText(c.name);
            b->ComDanwei->setCurrentText(c.unit);
            b->EdtYSJ->setText(c.price);
            b->BtnOKClick();
            // Comparing the whole list shows that a refused entry gives exactly one message.
            EXPECT_EQ(messages().texts(), QStringList({QString::fromUtf8(c.message)}));
            return b->result();
        });
        QString de, code, no, name, unit, xhgg;
        double ysj = 0;
        // The last argument turns the duplicate check on. A refused OK leaves the result at
        // Rejected, so ShowForm returns false.
        EXPECT_FALSE(TFrmBCCL::ShowForm(pro, "1", de, code, no, name, unit, xhgg, ysj, true)) << c.message;
    }
    // Without the check, the existing material is returned and nothing is inserted.
    ScopedModalHook hook([&](QDialog* d) {
        auto* b = qobject_cast<TFrmBCCL*>(d);
        b->EdtBH->setText("B1");
        b->EdtMC->setText("水泥");
        b->ComDanwei->setCurrentText("t");
        b->BtnOKClick();
        return b->result();
    });
    QString de, code, no, name, unit, xhgg;
    // The price field is left empty below, so a starting value other than 0 shows whether ShowForm
    // overwrites it.
    double ysj = 7;
    ASSERT_TRUE(TFrmBCCL::ShowForm(pro, "1", de, code, no, name, unit, xhgg, ysj, false));
    // The key 318/101 is that of the stored row, while the number is the B1 typed here and not the
    // stored 101.
    EXPECT_EQ(de + "/" + code + "/" + unit + "/" + no, "318/101/t/B1");
    EXPECT_EQ(ysj, 7.0);
    EXPECT_EQ(count("select count(*) from 人材机代码"), 1);
}

// These two dialogs have no selection list: OK returns the focused row through the output
// arguments.
TEST_F(PickerTest, LabourAndShiftCostPickersTakeTheFocusedRow)
{
    res("RG", 318, 1, "人工", "工日", 106.28);
    res("RG", 318, 2, "机械工", "工日", 110);
    // This row shares the table but has another type. It must stay out of the labour list, whose
    // last row is expected to be 机械工.
    res("JSX", 318, 9001, "折旧费", "元", 1);
    {
        ScopedModalHook hook([&](QDialog* d) {
            auto* f = qobject_cast<TFrmSelRG*>(d);
            EXPECT_EQ(f->list().focused(), f->list().first());
            f->list().setFocused(f->list().last());
            f->BtnOKClick();
            return f->result();
        });
        QString de, code, no, name, unit, ysj;
        ASSERT_TRUE(TFrmSelRG::ShowForm(pro, "1", de, code, no, name, unit, ysj));
        // The price comes back as plain text, 110, without the padding to four places used in the
        // material list.
        EXPECT_EQ(QStringList({de, code, no, name, unit, ysj}), QStringList({"318", "2", "2", "机械工", "工日", "110"}));
    }
    {
        ScopedModalHook hook([&](QDialog* d) {
            auto* f = qobject_cast<TFrmSelJX13*>(d);
            // Confirms without choosing, which works because a row already has the focus when the
            // dialog opens.
            f->BtnOKClick();
            return f->result();
        });
        QString de, code, no, name, unit;
        ASSERT_TRUE(TFrmSelJX13::ShowForm(pro, "1", de, code, no, name, unit));
        EXPECT_EQ(QStringList({de, code, name}), QStringList({"318", "9001", "折旧费"}));
    }
    pro.exec("delete from 人材机代码");
    ScopedModalHook hook([&](QDialog* d) {
        auto* f = qobject_cast<TFrmSelRG*>(d);
        f->BtnOKClick();  // no row: stays open
        return f->result();
    });
    // A marker value: if a refused dialog wrote its outputs anyway, "keep" would be gone.
    QString de = "keep", code, no, name, unit, ysj;
    EXPECT_FALSE(TFrmSelRG::ShowForm(pro, "1", de, code, no, name, unit, ysj));
    EXPECT_EQ(de, "keep");
}

// The list mixes rows of the project with rows of the library. Picking a library row copies it
// into the project, while picking a project row returns its key and adds nothing.
TEST_F(PickerTest, OtherCostsCopyOnlyLibraryRows)
{
    res("QT", 318, 996, "其他材料费(工程)", "元");
    res("QT", 318, 101, "工程自有杂费", "元");  // the library has material 101, not this
    // res() leaves ORDER_ID unset. Filled from the code, it puts 101 ahead of 996 although 996 was
    // inserted first.
    pro.exec("update 人材机代码 set ORDER_ID=xiao_code");
    // Opens the dialog once, focuses the row of that name and confirms. The name must be in the
    // list, as the result of row() is not checked.
    const auto pick = [&](const QString& name, QString& de, QString& code, const QString& lib = kLib) {
        ScopedModalHook hook([&](QDialog* d) {
            auto* f = qobject_cast<TFrmSelQtf*>(d);
            f->list().setFocused(row(f->list(), "名称", name));
            f->BtnOKClick();
            return f->result();
        });
        QString unit;
        return TFrmSelQtf::ShowForm(pro, "1", lib, de, code, unit);
    };
    {
        ScopedModalHook hook([&](QDialog* d) {
            auto* f = qobject_cast<TFrmSelQtf*>(d);
            // The project's rows first; a library code the project holds is listed once.
            EXPECT_EQ(column(f->list(), "名称"),
                      QStringList({"工程自有杂费", "其他材料费(工程)", "其他杂费", "小型机具使用费"}));
            // LY tells where a row comes from, 工程 for the project and 定额 for the library.
            EXPECT_EQ(column(f->list(), "LY"), QStringList({"工程", "工程", "定额", "定额"}));
            return int(QDialog::Rejected);
        });
        QString de, code, unit;
        EXPECT_FALSE(TFrmSelQtf::ShowForm(pro, "1", kLib, de, code, unit));
    }
    QString de, code;
    ASSERT_TRUE(pick("工程自有杂费", de, code));
    EXPECT_EQ(de + "/" + code, "318/101");
    EXPECT_EQ(count("select count(*) from 人材机代码"), 2);  // material 101 of the library stays out
    ASSERT_TRUE(pick("其他杂费", de, code));
    EXPECT_EQ(de + "/" + code, "318/5");
    EXPECT_EQ(count("select count(*) from 人材机代码"), 3);  // QT 5, and not the library's material 5
    EXPECT_EQ(count("select count(*) from 人材机代码 where xiao_code=5 and xiao_type='QT'"), 1);
    // Without the library file only the project's rows are listed.
    ScopedModalHook hook([&](QDialog* d) {
        auto* f = qobject_cast<TFrmSelQtf*>(d);
        // The two rows added at the start plus QT 5, which the pick above copied into the project.
        EXPECT_EQ(f->list().count(), 3);
        EXPECT_FALSE(f->AdoDeCon.isOpen());
        return int(QDialog::Rejected);
    });
    QString unit;
    // A missing library is no error here: the dialog still opens and no message appears.
    EXPECT_FALSE(TFrmSelQtf::ShowForm(pro, "1", "没有.mdb", de, code, unit));
    EXPECT_TRUE(messages().shown.empty());
}

// Offers alternatives of which exactly one may be ticked, and hands back its key and amount. The
// caller's list is emptied in the process.
TEST_F(PickerTest, OneOfManyTakesTheTickedRowAndReleasesTheList)
{
    const auto alternatives = [] {
        AryPRCJ a(3);
        for (int i = 0; i < 3; ++i) {
            a[size_t(i)].DE_NO = "318";
            a[size_t(i)].XIAO_CODE = QString::number(101 + i);
            a[size_t(i)].名称 = QString("材料%1").arg(i);
            // For the third record this is 0.123456789 * 3 = 0.370370367, which the dialog returns
            // rounded to eight places as 0.37037037.
            a[size_t(i)].定额消耗 = 0.123456789 * (i + 1);
        }
        return a;
    };
    AryPRCJ sel = alternatives();
    ScopedModalHook hook([&](QDialog* d) {
        auto* f = qobject_cast<TFrmDXY*>(d);
        EXPECT_EQ(f->list().count(), 3);
        f->BtnOKClick();  // nothing ticked
        EXPECT_EQ(f->result(), int(QDialog::Rejected));
        // Ticks through the model's check-state role, the way a view does on a click, so that the
        // rule of one choice comes into play.
        f->TreeDXY->model()->setData(f->TreeDXY->model()->indexOf(f->list().first(), f->list().col("CHK")), Qt::Checked,
                                     Qt::CheckStateRole);
        f->TreeDXY->model()->setData(f->TreeDXY->model()->indexOf(f->list().last(), f->list().col("CHK")), Qt::Checked,
                                     Qt::CheckStateRole);
        EXPECT_EQ(column(f->list(), "CHK"), QStringList({"N", "N", "Y"}));  // one choice
        f->BtnOKClick();
        return f->result();
    });
    QString de, code;
    double amount = 0;
    ASSERT_TRUE(TFrmDXY::ShowForm(de, code, amount, sel));
    EXPECT_EQ(code, "103");
    EXPECT_DOUBLE_EQ(amount, 0.37037037);
    EXPECT_TRUE(sel.empty());
    // The list was emptied by OK and has to be built again. Cancelling must empty it too, so a
    // caller cannot reuse it after either ending.
    sel = alternatives();
    // Takes over from the first hook, which is still in scope and would otherwise confirm a
    // choice.
    ScopedModalHook cancel([](QDialog*) { return int(QDialog::Rejected); });
    EXPECT_FALSE(TFrmDXY::ShowForm(de, code, amount, sel));
    EXPECT_TRUE(sel.empty());
}

// Picks one library mix twice, then a ready-mixed concrete three times. A library mix becomes a
// new project mix on each pick, whereas ready-mix is an ordinary material that is looked up by
// name before it is created.
TEST_F(PickerTest, MixPickerLibraryMixTwiceAndReadyMix)
{
    res("HNT", -1, 1, "C20混凝土", "m3");
    // Each library pick adds one mix to the project, so the next dialog must list 1 + picks of
    // them.
    int picks = 0;
    const auto pickLibrary = [&] {
        ScopedModalHook hook([&](QDialog* d) {
            auto* f = qobject_cast<TFrmSelHNT*>(d);
            EXPECT_EQ(f->PageHNT->currentIndex(), 0);
            EXPECT_EQ(f->TreeHNT->list().count(), 1 + picks);  // the project's mixes
            EXPECT_EQ(f->EdtDe_name->text(), kLib);
            // Classes: two roots, the first with two children; the first leaf is focused.
            TTreeList& cat = f->TreeHntCat->list();
            EXPECT_EQ(cat.topCount(), 2);
            EXPECT_EQ(cat.top(0)->childCount(), 2);
            EXPECT_TRUE(cat.top(0)->expanded());
            EXPECT_EQ(cat.focused()->text("CAT_NAME"), "碎石混凝土");
            // Shown as a tree: a class's name stands indented below its parent's.
            {
                QTreeView* v = f->TreeHntCat->view();
                TItemTreeModel* m = f->TreeHntCat->model();
                const int name = cat.columnIndex("CAT_NAME");
                const QRect parent = v->visualRect(m->indexOf(cat.top(0), name));
                const QRect child = v->visualRect(m->indexOf(cat.top(0)->child(0), name));
                EXPECT_GE(child.left() - parent.left(), v->indentation()) << parent.left() << " " << child.left();
            }
            EXPECT_EQ(column(f->TreeDEHNT->list(), "ITEM_NAME"), QStringList({"C25混凝土", "C30混凝土"}));
            f->PageHNT->setCurrentIndex(1);
            f->BtnOKClick();  // no mix focused
            EXPECT_EQ(f->result(), int(QDialog::Rejected));
            // Focusing a mix fills the list of its ingredients, which the next check reads.
            f->TreeDEHNT->list().setFocused(f->TreeDEHNT->list().last());
            EXPECT_EQ(column(f->TreeDeHntItem->list(), "item_name"),
                      QStringList({"水泥", "中(粗)砂", "碎石(4cm)", "水"}));
            f->BtnOKClick();
            return f->result();
        });
        QString de, code, type;
        // The three flags show the tabs for project mixes, library mixes and ready-mix, in that
        // order. The first tab shown is the current one, so here the dialog starts on page 0.
        EXPECT_TRUE(TFrmSelHNT::Showform(pro, kLib, "1", de, code, type, true, true, true));
        EXPECT_EQ(de + "/" + type, "-1/HNT");
        ++picks;
        return code;
    };
    // Initialisers in one declaration run from left to right, so first is picked before second and
    // the codes 2 and 3 follow the project's own mix 1.
    const QString first = pickLibrary(), second = pickLibrary();
    EXPECT_EQ(first, "2");
    EXPECT_EQ(second, "3");
    EXPECT_EQ(count("select count(*) from 混凝土组成 where JP_NO=2"), 4);
    EXPECT_EQ(count("select count(*) from 混凝土组成 where JP_NO=3"), 4);
    // Both copies have four ingredient rows of their own but share the materials, so there are 4
    // of these and not 8.
    EXPECT_EQ(count("select count(*) from 人材机代码 where xiao_type='CL'"), 4);

    // Ready-mixed C30: made once with unit m3, then found by name.
    const auto pickC30 = [&] {
        ScopedModalHook hook([&](QDialog* d) {
            auto* f = qobject_cast<TFrmSelHNT*>(d);
            EXPECT_FALSE(f->PageHNT->isTabVisible(0));
            EXPECT_EQ(f->PageHNT->currentIndex(), 2);
            TTreeList& sp = f->TreeSp->list();
            EXPECT_EQ(sp.count(), 11);
            sp.setFocused(row(sp, "名称", "商品砼 C30"));
            f->BtnOKClick();
            return f->result();
        });
        QString de, code, type;
        EXPECT_TRUE(TFrmSelHNT::Showform(pro, kLib, "1", de, code, type, false, false, true));
        EXPECT_EQ(type, "CL");
        return de + "/" + code;
    };
    const QString made = pickC30();
    EXPECT_EQ(made, "-1/105");
    EXPECT_EQ(pro.scalar("select 单位 from 人材机代码 where xiao_type='CL' and 名称='商品砼 C30'").toString(), "m3");
    EXPECT_EQ(pickC30(), made);
    EXPECT_EQ(count("select count(*) from 人材机代码 where 名称='商品砼 C30'"), 1);
    // A material of that name the project had already (letters without regard to case).
    pro.exec("update 人材机代码 set de_no=318,xiao_code=900,名称='商品砼 c30' where 名称='商品砼 C30'");
    // An exact comparison would miss the lower-case c and create another row under -1. Getting
    // 318/900 shows that the existing row was used under its own key.
    EXPECT_EQ(pickC30(), "318/900");
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('\n').toStdString();
}

// Library machines are copied into the project together with their composition, while project
// machines are returned as they are.
TEST_F(PickerTest, MachinePickerCopiesLibraryRowsOnly)
{
    // Has the same type and code as a library machine but a different name, to see which of the
    // two survives the copy.
    res("JX", 318, 1002, "我的载货汽车", "台班", 500);
    res("JX", -1, 7, "自备发电机", "台班", 300);
    // Runs the dialog once: act does the work inside it, then OK is pressed. The find text is what
    // the search box starts with.
    const auto run = [&](const std::function<void(TFrmSelJX*)>& act, AryPRCJ& sel, const QString& find = {}) {
        ScopedModalHook hook([&](QDialog* d) {
            auto* f = qobject_cast<TFrmSelJX*>(d);
            act(f);
            f->BtnOKClick();
            return f->result();
        });
        return TFrmSelJX::ShowForm(pro, "1", kLib, sel, find);
    };
    AryPRCJ sel;
    // Project machines only: nothing is copied.
    ASSERT_TRUE(run(
        [&](TFrmSelJX* f) {
            // Page 1 lists the project's machines, and MoveTicked takes its rows from the page in
            // front.
            f->PageJX->setCurrentIndex(1);
            for (TTreeNode* n : f->TreeGCJX->list().rows())
                n->setText("SEL", "Y");
            f->MoveTicked();
            f->MoveTicked();
            EXPECT_EQ(f->selection().count(), 2);
        },
        sel));
    EXPECT_EQ(sel.size(), 2u);
    EXPECT_EQ(count("select count(*) from 机械组成"), 0);
    EXPECT_EQ(count("select count(*) from 人材机代码"), 2);

    // Emptied so that the sizes and indexes below belong to the second run alone.
    sel.clear();
    ASSERT_TRUE(run(
        [&](TFrmSelJX* f) {
            // The find text arrives as "  搅拌 ". It is trimmed and already applied when the dialog
            // opens, which leaves one machine listed.
            EXPECT_EQ(f->EdtFind->text(), "搅拌");
            EXPECT_EQ(column(f->TreeDEJX->list(), "ITEM_NAME"), QStringList({"250L以内混凝土搅拌机"}));
            f->EdtFind->clear();
            f->Search();
            f->CheckAll->setChecked(true);
            // Setting a check box from code emits toggled but not clicked, so the click handler is
            // called directly.
            f->CheckAllClick();
            f->MoveTicked();
            f->MoveRow(f->TreeGCJX->list().last(), false);  // a project machine beside them
            EXPECT_EQ(column(f->selection(), "LY"), QStringList({"定额", "定额", "工程"}));
            // With Yes the double-clicked project row leaves the selection, and the two library
            // machines remain.
            messages().answer(MsgResult::Yes);
            f->SelectionDoubleClick(f->selection().last());
            EXPECT_EQ(f->selection().count(), 2);
        },
        sel, "  搅拌 "));
    ASSERT_EQ(sel.size(), 2u);
    EXPECT_EQ(sel[0].XIAO_CODE + "/" + sel[0].名称 + "/" + sel[0].单位, "1001/250L以内混凝土搅拌机/台班");
    // Both library machines came with their composition; the project's own 1002 kept its name.
    EXPECT_EQ(count("select count(*) from 机械组成 where JX_XIAO_CODE=1001"), 6);
    EXPECT_EQ(count("select count(*) from 机械组成 where JX_XIAO_CODE=1002"), 3);
    EXPECT_EQ(pro.scalar("select 名称 from 人材机代码 where xiao_type='JX' and xiao_code=1002").toString(),
              "我的载货汽车");
}

// The hook accepts without pressing a button. The type follows from the radio button that is
// checked: CL as the dialog opens, HNT once the mix button is set.
TEST_F(PickerTest, TypeChoice)
{
    for (bool mix : {false, true}) {
        ScopedModalHook hook([&](QDialog* d) {
            auto* f = qobject_cast<TFrmSelType*>(d);
            EXPECT_TRUE(f->Rad材料->isChecked());
            if (mix)
                f->Rad混凝土->setChecked(true);
            return int(QDialog::Accepted);
        });
        QString type;
        ASSERT_TRUE(TFrmSelType::ShowForm(type));
        EXPECT_EQ(type, mix ? "HNT" : "CL");
    }
}

// A library name with no file behind it must give empty library lists and no message, and OK must
// then find nothing to return.
TEST_F(PickerTest, WithoutTheLibraryFileTheLibraryListsStayEmpty)
{
    res("JX", -1, 7, "自备发电机", "台班", 300);
    {
        ScopedModalHook hook([&](QDialog* d) {
            auto* f = qobject_cast<TFrmSelHNT*>(d);
            // Only the library tab was asked for, and it still becomes the current page although
            // there is nothing to show in it.
            EXPECT_EQ(f->PageHNT->currentIndex(), 1);
            EXPECT_FALSE(f->AdoDeCon.isOpen());
            EXPECT_TRUE(f->TreeHntCat->list().isEmpty());
            f->BtnOKClick();  // nothing to confirm
            return f->result();
        });
        QString de, code, type;
        EXPECT_FALSE(TFrmSelHNT::Showform(pro, "没有.mdb", "1", de, code, type, false, true, false));
    }
    ScopedModalHook hook([&](QDialog* d) {
        auto* f = qobject_cast<TFrmSelJX*>(d);
        EXPECT_TRUE(f->TreeDEJX->list().isEmpty());
        f->CheckAll->setChecked(true);
        f->CheckAllClick();
        f->MoveTicked();  // from the library tab: nothing
        EXPECT_TRUE(f->selection().isEmpty());
        f->BtnOKClick();
        return f->result();
    });
    AryPRCJ sel;
    EXPECT_FALSE(TFrmSelJX::ShowForm(pro, "1", "没有.mdb", sel, {}));
    EXPECT_TRUE(sel.empty());
    EXPECT_TRUE(messages().shown.empty());
}

// Changes the library from within the open dialog and checks that the class tree and its focus
// follow.
TEST_F(PickerTest, MixPickerOpensAnotherLibraryThroughTheChooser)
{
    const QString other = QStringLiteral("另一库.mdb");
    makePickerQuotaLibrary(programDir() + "/sysdata/定额/" + other);
    {
        // The block ends this connection before the picker opens the same file.
        db::Connection c = db::Connection::open(programDir() + "/sysdata/定额/" + other, db::OpenMode::ReadWrite,
                                                UConst::DePsw1.toUtf8());
        // Class 2 is the leaf focused on opening. Renaming it in this copy makes the two libraries
        // distinguishable by the focused name.
        c.exec("update HNT_CAT set CAT_NAME='卵石混凝土' where HNT_CAT_ID=2");
    }
    // ChooseLibrary is static, so the replacement would outlast this test, and it refers to a
    // local variable. Use EXPECT and not ASSERT until it is put back, since an early return would
    // skip that.
    const auto chooser = TFrmSelHNT::ChooseLibrary;
    TFrmSelHNT::ChooseLibrary = [&](QString& name) {
        name = other;
        return true;
    };
    ScopedModalHook hook([&](QDialog* d) {
        auto* f = qobject_cast<TFrmSelHNT*>(d);
        // isVisibleTo asks whether the button would show along with its dialog, so the check holds
        // even if the dialog itself is not on screen.
        EXPECT_TRUE(f->BtnOpen->isVisibleTo(f));
        EXPECT_EQ(f->TreeHntCat->list().focused()->text("CAT_NAME"), "碎石混凝土");
        f->BtnOpen->click();
        EXPECT_EQ(f->EdtDe_name->text(), other);
        EXPECT_EQ(f->TreeHntCat->list().focused()->text("CAT_NAME"), "卵石混凝土");
        return int(QDialog::Rejected);
    });
    QString de, code, type;
    EXPECT_FALSE(TFrmSelHNT::Showform(pro, kLib, "1", de, code, type, false, true, false));
    TFrmSelHNT::ChooseLibrary = chooser;
}
