#include "page_reports.h"

#include "db/data_file.h"
#include "frm_inputtext.h"
#include "frm_report_set.h"
#include "item_tree_binding.h"
#include "message_box.h"
#include "project_window.h"
#include "public_var.h"
#include "report_preview.h"
#include "report_settings.h"
#include "report_tree_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

TPageReports::TPageReports(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    lay->addWidget(split);

    auto* left = new QSplitter(Qt::Vertical, split);
    GroupBox5 = new TReportTreePanel(QStringLiteral("系统报表"), false, left);
    GroupBox5->setObjectName(QStringLiteral("GroupBox5"));
    GroupBox4 = new TReportTreePanel(QStringLiteral("工程报表"), true, left);
    GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
    left->setSizes({400, 279});

    // Tool bars. 编辑, 导出 and 打印 belong to the report output commands.
    QToolBar* sysBar = GroupBox5->toolBar();
    sysBar->setObjectName(QStringLiteral("ToolBar17"));
    sysBar->addAction(QStringLiteral("编辑"))->setEnabled(false);
    buildOutputCommands(sysBar, true);
    ToolButton36 = sysBar->addAction(QStringLiteral("设置"));
    connect(ToolButton36, &QAction::triggered, this, &TPageReports::ToolButton36Click);
    QToolBar* proBar = GroupBox4->toolBar();
    proBar->setObjectName(QStringLiteral("ToolBar35"));
    proBar->addAction(QStringLiteral("编辑"))->setEnabled(false);
    buildOutputCommands(proBar, false);
    ChkA3 = new QCheckBox(QStringLiteral("A3"), proBar);
    ChkA3->setObjectName(QStringLiteral("ChkA3"));
    proBar->addWidget(ChkA3);

    RMPreview1 = new rpt::TReportPreview(split);
    RMPreview1->setObjectName(QStringLiteral("RMPreview1"));
    split->setStretchFactor(1, 1);
    split->setSizes({270, 900});

    connect(GroupBox5->categories(), qOverload<int>(&QComboBox::activated), this, &TPageReports::TreereportChange);
    connect(GroupBox4, &TReportTreePanel::tickEdited, this, [this](TTreeNode* n) {
        if (TFrmMainProject* w = win())
            Treport::SetProChecked(w->AdoCOn, w->curproject_code, n->text(QStringLiteral("ID")),
                                   n->text(QStringLiteral("CHK")) == QLatin1String("Y"));
    });
    connect(GroupBox4, &TReportTreePanel::nodeDoubleClicked, this, [this] { TreeProReportShowReport(); });
    connect(GroupBox5, &TReportTreePanel::nodeDoubleClicked, this, [this] { TreeSysReportShowReport(); });
    // A single click on a report name previews it when the user chose so (双击预览 = 否).
    for (TReportTreePanel* panel : {GroupBox5, GroupBox4}) {
        // Row changes reach the tree's focus first (the binding connected before), so the
        // preview takes the new row.
        connect(panel->view()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this, panel](const QModelIndex& cur, const QModelIndex&) {
                    if (!cur.isValid())
                        return;
                    if (cur.column() != panel->list().columnIndex(QStringLiteral("报表名称")))
                        return;
                    QString v = TPublicVar::ReadNuvexIniFile(QStringLiteral("sysset"), QStringLiteral("双击预览")).trimmed();
                    if (v.isEmpty())
                        v = QStringLiteral("是");
                    if (v == QStringLiteral("是"))
                        return;
                    showReport(panel, panel == GroupBox5);
                });
    }
    buildMenus();
}

TFrmMainProject* TPageReports::win() const
{
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (auto* w = qobject_cast<TFrmMainProject*>(p))
            return w;
    return nullptr;
}

TReportStore TPageReports::sysStore() const
{
    TFrmMainProject* w = win();
    return TReportStore::Sys(w->Adoreport, w->Fcur分类ID);
}

TReportStore TPageReports::proStore() const
{
    TFrmMainProject* w = win();
    return TReportStore::Pro(w->AdoCOn, w->curproject_code);
}

void TPageReports::SetReportFalse() { m_visit.SetReportFalse(); }

void TPageReports::fillCategories()
{
    TFrmMainProject* w = win();
    Treport::AddTreeSysReportCat(w->Adoreport, FAryPReportCat);
    QComboBox* combo = GroupBox5->categories();
    combo->clear();
    for (const TReportCat& c : FAryPReportCat)
        combo->addItem(c.Fname);
    if (!FAryPReportCat.empty()) {
        // A tender project starts on the tender reports, the others on the first category.
        size_t first = 0;
        if (w->Fxmlx == QStringLiteral("2003清单范本") || w->Fxmlx == QStringLiteral("2009清单范本"))
            for (size_t i = 0; i < FAryPReportCat.size(); ++i)
                if (FAryPReportCat[i].Fname == QStringLiteral("招投标报表")) {
                    first = i;
                    break;
                }
        combo->setCurrentIndex(int(first));
        w->Fcur分类ID = FAryPReportCat[first].ID;
        Treport::AddTreeSysReport(w->Adoreport, GroupBox5->list(), w->Fcur分类ID);
    }
}

void TPageReports::Enter()
{
    TFrmMainProject* w = win();
    if (!w || !w->AdoCOn.isOpen())
        return;
    TWaitScope wait(this);
    if (!w->Adoreport.isOpen())
        Treport::OPenSysCon(w->Adoreport);
    if (GroupBox5->categories()->count() == 0 && w->Adoreport.isOpen())
        fillCategories();
    TTreeList& pro = GroupBox4->list();
    if (pro.isEmpty() || pro.first()->text(QStringLiteral("PROJECT_CODE")) != w->curproject_code)
        Treport::AddTreeProReport(w->AdoCOn, pro, w->curproject_code);
    QApplication::processEvents();
    m_data.OpenDataAllData(w->AdoCOn);
    m_visit.AllDataIscolse = false;
    QApplication::processEvents();
    w->ResourceTotals();
    QApplication::processEvents();
}

void TPageReports::TreereportChange(int index)
{
    TFrmMainProject* w = win();
    if (!w)
        return;
    for (const TReportCat& c : FAryPReportCat) {
        if (c.itemindex == index) {
            w->Fcur分类ID = c.ID;
            Treport::AddTreeSysReport(w->Adoreport, GroupBox5->list(), w->Fcur分类ID);
            return;
        }
    }
}

void TPageReports::TreeProReportShowReport() { showReport(GroupBox4, false); }
void TPageReports::TreeSysReportShowReport() { showReport(GroupBox5, true); }

void TPageReports::showReport(TReportTreePanel* panel, bool system, bool tellProblems, bool whole)
{
    TTreeNode* n = panel->list().focused();
    if (!win() || !n || !Treport::IsReport(n))
        return;
    showReportOf(system, n->text(QStringLiteral("ID")), tellProblems, whole);
}

void TPageReports::showReportOf(bool system, const QString& id, bool tellProblems, bool whole)
{
    TFrmMainProject* w = win();
    if (!w)
        return;
    for (QWidget* wd : {static_cast<QWidget*>(GroupBox5), static_cast<QWidget*>(GroupBox4)})
        wd->setEnabled(false);
    const auto enable = qScopeGuard([this] {
        GroupBox5->setEnabled(true);
        GroupBox4->setEnabled(true);
    });
    TWaitScope wait(this);
    m_last = TReportRunResult();
    QByteArray blob;
    try {
        if (!Treport::ReadTemplate(system ? w->Adoreport : w->AdoCOn, system, w->curproject_code, id, &blob)) {
            m_last.error = QStringLiteral("报表模板不存在");
            RMPreview1->showMessage(m_last.error);
            return;
        }
    } catch (const db::Error& e) {
        m_last.error = db::plainText(e);
        RMPreview1->showMessage(m_last.error);
        return;
    }
    TPrepareContext ctx = prepareContext();
    // A long report's first pages are shown, painted at once, while the rest is laid out.
    m_last = TReportRun::Run(blob, ctx, w->页码设置, TReportSettingsData::ParseStartPage(w->开始页码), 0,
                             [this](std::shared_ptr<const rpt::TLayoutResult> first) {
                                 RMPreview1->setFirstPages(std::move(first));
                                 RMPreview1->repaint();
                             },
                             !whole);
    w->hasxiahua = m_visit.hasxiahua;
    if (!m_last.ok()) {
        RMPreview1->showMessage(m_last.error);
        return;
    }
    if (m_last.layout->truncated)
        // The rest is the report laid out whole, as it stands when asked for; the first pages
        // shown are those of the whole.
        RMPreview1->setFirstPages(m_last.layout, [this, system, id] { showReportOf(system, id, false, true); });
    else
        RMPreview1->setReport(m_last.layout);
    if (tellProblems && !m_last.problems.isEmpty())
        TMessageBox::ShowMessage(QStringLiteral("报表中有无法显示的内容：\n") + m_last.problems.join(QLatin1Char('\n')));
}

void TPageReports::ToolButton36Click()
{
    TFrmMainProject* w = win();
    if (!w)
        return;
    TFrmReportSet_SLSD::Showform(w->AdoCOn, w->curproject_code);
    w->LoadGCJBXX();
    m_visit.built.remove(QStringLiteral("Ab_2M"));
}

TPrepareContext TPageReports::prepareContext()
{
    TFrmMainProject* w = win();
    TPrepareContext ctx;
    ctx.conn = &w->AdoCOn;
    ctx.data = &m_data;
    ctx.visit = &m_visit;
    ctx.project_code = w->curproject_code;
    ctx.xmlx = w->Fxmlx;
    ctx.settings.纵_左 = w->纵_左;
    ctx.settings.纵_右 = w->纵_右;
    ctx.settings.纵_上 = w->纵_上;
    ctx.settings.纵_下 = w->纵_下;
    ctx.settings.横_左 = w->横_左;
    ctx.settings.横_右 = w->横_右;
    ctx.settings.横_上 = w->横_上;
    ctx.settings.横_下 = w->横_下;
    ctx.a3 = ChkA3->isChecked();
    return ctx;
}
