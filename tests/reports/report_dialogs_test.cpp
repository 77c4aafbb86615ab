// The dialogs of the report commands, offscreen: the output choice "选择", the package export
// dialog and the import picker (also on a refused package), the category editor.

#include "frm_exp_sel.h"
#include "frm_export_report.h"
#include "frm_report_cat.h"
#include "frm_sel_imreport.h"
#include "frm_sel_imreport_o.h"
#include "item_tree_binding.h"
#include "modal_runner.h"
#include "qstring_print.h"
#include "report_fixture.h"
#include "report_package.h"
#include "report_tree_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStyle>
#include <QTreeView>

namespace {

using DialogTest = ReportStoreTest;

TEST_F(DialogTest, OutputChoiceShowsThePageNumbersAndWritesThemOnOkOnly)
{
    pro.exec(QStringLiteral("delete from 报表设置"));
    pro.exec(QStringLiteral("insert into 报表设置(project_code,页码设置,连续页码,开始页码) values(1,'第*页 共&页','否',3)"));
    int Sel = -1;
    {
        ScopedModalHook hook([](QDialog* d) {
            auto* f = static_cast<TFrmExpSel*>(d);
            EXPECT_EQ(f->windowTitle(), QStringLiteral("选择"));
            EXPECT_FALSE(f->ComYema->isHidden());
            EXPECT_FALSE(f->Edt开始页码->isHidden());
            EXPECT_FALSE(f->Chk连续页码->isHidden());
            EXPECT_EQ(f->ComYema->currentText(), QStringLiteral("第*页 共&页"));
            EXPECT_EQ(f->Edt开始页码->value(), 3);
            EXPECT_EQ(f->Edt开始页码->maximum(), 9999);
            EXPECT_TRUE(f->Rad勾选报表->isChecked());
            f->Edt开始页码->setValue(7);
            return int(QDialog::Rejected);
        });
        EXPECT_FALSE(TFrmExpSel::ShowForm(pro, pc, Sel));
    }
    EXPECT_EQ(Sel, -1);
    EXPECT_EQ(pro.scalar(QStringLiteral("select 开始页码 from 报表设置")).toInt(), 3);
    {
        ScopedModalHook hook([](QDialog* d) {
            auto* f = static_cast<TFrmExpSel*>(d);
            f->Rad当前报表->setChecked(true);
            f->Chk连续页码->setChecked(true);
            f->Edt开始页码->setValue(5);
            return int(QDialog::Accepted);
        });
        EXPECT_TRUE(TFrmExpSel::ShowForm(pro, pc, Sel));
    }
    EXPECT_EQ(Sel, 0);
    EXPECT_EQ(pro.scalar(QStringLiteral("select 开始页码||连续页码||页码设置 from 报表设置")).toString(),
              QStringLiteral("5是第*页 共&页"));
}

TEST_F(DialogTest, ExportDialogChecksTicksPathAndOverwrite)
{
    const QString path = TReportPackage::DefaultFolder() + QStringLiteral("/lib.Nreport");
    writeTextFile(path, QStringLiteral("old"));
    TFrmExportReport f(TReportStore::Sys(lib, QStringLiteral("1")), &pro);
    EXPECT_EQ(f.list().count(), 4);  // category 1 only
    EXPECT_FALSE(f.CheSet->isChecked());

    EXPECT_FALSE(f.BtnOKClick());
    EXPECT_EQ(messages().texts().last(), QStringLiteral("请对需要导出的报表进行打勾"));
    // Ticking the folder ticks its reports.
    TItemTreeModel* model = TItemTreeBinding::of(f.Tree)->model();
    TTreeNode* folder = find(f.list(), QStringLiteral("1"));
    model->setData(model->indexOf(folder, f.list().columnIndex(QStringLiteral("CHK"))), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(find(f.list(), QStringLiteral("3"))->text(QStringLiteral("CHK")), QStringLiteral("Y"));
    EXPECT_EQ(find(f.list(), QStringLiteral("4"))->text(QStringLiteral("CHK")), QStringLiteral("N"));

    EXPECT_FALSE(f.BtnOKClick());
    EXPECT_EQ(messages().texts().last(), QStringLiteral("请选择保存路径"));
    const auto restore = qScopeGuard([old = TFrmExportReport::chooseSavePath] { TFrmExportReport::chooseSavePath = old; });
    TFrmExportReport::chooseSavePath = [&](QWidget*, const QString& dir) {
        EXPECT_EQ(dir, TReportPackage::DefaultFolder());
        return path;
    };
    f.Btn保存路径->click();
    EXPECT_EQ(f.EdtPath->text(), path);
    messages().answer(MsgResult::No);
    EXPECT_FALSE(f.BtnOKClick());
    EXPECT_EQ(fileBytes(path), QByteArray("old"));
    messages().answer(MsgResult::Yes);
    EXPECT_TRUE(f.BtnOKClick());
    EXPECT_TRUE(messages().contains(QStringLiteral("文件已经存在，是否覆盖")));

    // The written package opens in the picker with the folder and its two reports.
    TFrmSelImreport pick(path);
    EXPECT_TRUE(pick.loadError.isEmpty());
    EXPECT_EQ(shape(pick.list()), QStringLiteral("目录A:0 表一:1 表二:1"));
    EXPECT_TRUE(pick.CheSet->isHidden());
}

TEST_F(DialogTest, PickerOnARefusedPackageSaysWhyOnceAndOffersNothing)
{
    const QString path = TReportPackage::DefaultFolder() + QStringLiteral("/bad.Nreport");
    writeTextFile(path, QStringLiteral("not a database at all, but long enough to look like one......"));
    const QByteArray before = fileHash(path);
    messages().clear();
    TFrmSelImreport f(path);
    EXPECT_EQ(messages().shown.size(), 1u);
    EXPECT_TRUE(f.list().isEmpty());
    EXPECT_TRUE(f.CheSet->isHidden());
    EXPECT_TRUE(f.ChkFoot->isHidden());
    EXPECT_FALSE(f.BtnOKClick());
    EXPECT_EQ(messages().texts().last(), QStringLiteral("请对需要导入的报表进行打勾"));
    EXPECT_EQ(fileHash(path), before);
}

TEST_F(DialogTest, ImportTakesSettingsIntoTheProjectWhenTicked)
{
    pro.exec(QStringLiteral("delete from 报表设置"));
    pro.exec(QStringLiteral("insert into 报表设置(project_code,纵_左,开始页码) values(1,30,2)"));
    find(*proTree, QStringLiteral("2"))->setText(QStringLiteral("CHK"), QStringLiteral("Y"));
    const QString path = TReportPackage::DefaultFolder() + QStringLiteral("/set.Nreport");
    QString error;
    ASSERT_TRUE(TReportPackage::Write(path, TReportStore::Pro(pro, pc), *proTree, &pro, &error));

    const auto restore = qScopeGuard([old = TFrmSelImreport::chooseOpenPath] { TFrmSelImreport::chooseOpenPath = old; });
    TFrmSelImreport::chooseOpenPath = [&](QWidget*, const QString&, const QString& filter) {
        EXPECT_EQ(filter, QStringLiteral("Nreport (*.Nreport)"));
        return path;
    };
    ScopedModalHook hook([](QDialog* d) {
        auto* f = static_cast<TFrmSelImreport*>(d);
        EXPECT_FALSE(f->CheSet->isHidden());
        EXPECT_TRUE(f->CheSet->isChecked());
        f->Chk全选->setChecked(true);
        return f->BtnOKClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    ASSERT_TRUE(TFrmSelImreport::ImportReport(TReportStore::Pro(pro2, pc), *proTree2, &pro2));
    EXPECT_EQ(shapeOf(pro2, pc), QStringLiteral("工程表:0"));
    EXPECT_EQ(pro2.scalar(QStringLiteral("select 纵_左||'|'||开始页码 from 报表设置 where project_code=1")).toString(),
              QStringLiteral("30.0|2"));
    EXPECT_TRUE(FAryPRepoert.empty());
    // The library never takes settings.
    auto cat1 = Treport::MakeTreeSysReport();
    Treport::AddTreeSysReport(lib, *cat1, QStringLiteral("1"));
    ASSERT_TRUE(TFrmSelImreport::ImportReport(TReportStore::Sys(lib, QStringLiteral("1")), *cat1, &pro2));
    EXPECT_EQ(lib.scalar(QStringLiteral("select count(*) from REPORT_DIR where 报表名称='工程表' and 分类ID=1")).toInt(), 1);
}

TEST_F(DialogTest, CategoryEditorRenamesInPlace)
{
    TFrmreport_cat f(lib);
    ASSERT_EQ(f.list().count(), 2);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("编辑"));
    TItemTreeModel* model = TItemTreeBinding::of(f.TreeCat)->model();
    TTreeNode* second = f.list().nodeAt(1);
    model->setData(model->indexOf(second, f.list().columnIndex(QStringLiteral("分类名称"))), QStringLiteral("招标'表"));
    EXPECT_EQ(lib.scalar(QStringLiteral("select 分类名称 from 报表分类 where 分类ID=2")).toString(), QStringLiteral("招标'表"));
    f.Btn添加->trigger();
    EXPECT_EQ(f.list().count(), 3);
    EXPECT_EQ(lib.scalar(QStringLiteral("select count(*) from 报表分类")).toInt(), 3);
}

TEST(ReportTreePanelTest, ReportsInsideFoldersShowTheirTickWholly)
{
    TReportTreePanel panel(QStringLiteral("系统报表"), false);
    panel.resize(300, 400);
    TTreeList& list = panel.list();
    TTreeNode* deepest = nullptr;
    {
        TTreeUpdate update(list);
        TTreeNode* parent = nullptr;
        for (int level = 0; level < 3; ++level) {  // folder, sub-folder, report
            parent = list.add(parent);
            parent->setText(QStringLiteral("报表名称"), QStringLiteral("第%1层").arg(level + 1));
            parent->setText(QStringLiteral("CHK"), QStringLiteral("N"));
        }
        deepest = parent;
    }
    panel.show();
    panel.view()->expandAll();
    QCoreApplication::processEvents();
    const QModelIndex index = panel.binding()->model()->indexOf(deepest, 0);
    ASSERT_TRUE(index.isValid());
    EXPECT_TRUE(index.flags() & Qt::ItemIsUserCheckable);
    // What is left of the 选择 column after the indentation holds the whole check box.
    const QRect cell = panel.view()->visualRect(index);
    const int indicator = panel.view()->style()->pixelMetric(QStyle::PM_IndicatorWidth);
    EXPECT_GE(cell.width(), indicator) << "cell " << cell.width() << " indicator " << indicator;
    EXPECT_GE(panel.view()->header()->sectionSize(0), 38);
}

// Ticking a folder ticks every report in it, sub-folders included, and each tick is told (the
// project's tree stores it); clearing the folder clears them.
TEST(ReportTreePanelTest, TickingAFolderTicksItsReports)
{
    TReportTreePanel panel(QStringLiteral("工程报表"), true);
    TTreeList& list = panel.list();
    TTreeNode *folder = nullptr, *inner = nullptr, *other = nullptr;
    std::vector<TTreeNode*> reports;
    {
        TTreeUpdate update(list);
        folder = list.add(nullptr);
        inner = list.add(folder);
        reports = {list.add(folder), list.add(inner), list.add(inner)};
        other = list.add(nullptr);
        for (TTreeNode* n : list.rows())
            n->setText(QStringLiteral("CHK"), QStringLiteral("N"));
    }
    std::vector<TTreeNode*> told;
    QObject::connect(&panel, &TReportTreePanel::tickEdited, [&](TTreeNode* n) { told.push_back(n); });
    TItemTreeModel* model = panel.binding()->model();
    const int chk = list.columnIndex(QStringLiteral("CHK"));
    for (const auto& [state, text] : {std::pair{Qt::Checked, "Y"}, std::pair{Qt::Unchecked, "N"}}) {
        told.clear();
        ASSERT_TRUE(model->setData(model->indexOf(folder, chk), state, Qt::CheckStateRole));
        for (TTreeNode* n : {folder, inner, reports[0], reports[1], reports[2]})
            EXPECT_EQ(n->text(chk), QString::fromUtf8(text));
        EXPECT_EQ(other->text(chk), QStringLiteral("N"));  // outside the folder
        EXPECT_EQ(told.size(), 5u);
    }
}

}  // namespace
