// The report page's tree menus (with their shortcuts) and its template commands: editing a
// template, the categories, the clipboard, the tick commands and the packages.

#include "page_reports.h"

#include "frm_export_report.h"
#include "frm_input_psw.h"
#include "frm_inputtext.h"
#include "frm_report_cat.h"
#include "frm_sel_imreport.h"
#include "project_window.h"
#include "report_commands.h"
#include "report_designer_hook.h"
#include "report_tree_panel.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QTreeView>

std::function<bool(QString*)> TPageReports::askPassword = [](QString* typed) {
    return TFrmInputPsw::showform(QString(), *typed);
};

namespace {

QAction* toolAction(QToolBar* bar, const QString& caption)
{
    for (QAction* a : bar->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}

}  // namespace

void TPageReports::buildMenus()
{
    // What a menu item does, given the window, the page and the item's tree.
    using Op = std::function<void(TFrmMainProject&, TTreeList&)>;
    struct Item {
        const char* caption;
        QKeySequence key;
        Op op;  // empty: no action
        bool hidden = false;
    };
    auto askName = [](QString* name) { return TFrminputtext::showform(*name); };
    auto sys = [this](TFrmMainProject&) { return sysStore(); };
    auto pro = [this](TFrmMainProject&) { return proStore(); };
    auto structure = [askName](auto store) {
        return std::vector<Item>{
            {"升    级", QKeySequence(Qt::CTRL | Qt::Key_Left),
             [store](TFrmMainProject& w, TTreeList& t) { Treport::UpLeveNode(store(w), t); }},
            {"降    级", QKeySequence(Qt::CTRL | Qt::Key_Right),
             [store](TFrmMainProject& w, TTreeList& t) { Treport::DownLeveNode(store(w), t); }},
            {"上    移", QKeySequence(Qt::SHIFT | Qt::Key_F1),
             [store](TFrmMainProject& w, TTreeList& t) { Treport::MoveUpNode(store(w), t); }},
            {"下    移", QKeySequence(Qt::SHIFT | Qt::Key_F2),
             [store](TFrmMainProject& w, TTreeList& t) { Treport::MoveDownNode(store(w), t); }},
            {"修改名称", QKeySequence(Qt::Key_F2),
             [store, askName](TFrmMainProject& w, TTreeList& t) { Treport::EditName(store(w), t, askName); }},
        };
    };
    auto adds = [](auto store) {
        return std::vector<Item>{
            {"添加文件夹", {}, [store](TFrmMainProject& w, TTreeList& t) { Treport::AddDir(store(w), t, true); }},
            {"添加子文件夹", {}, [store](TFrmMainProject& w, TTreeList& t) { Treport::AddZiDir(store(w), t); }},
            {"添加报表", {}, [store](TFrmMainProject& w, TTreeList& t) { Treport::AddFile(store(w), t); }},
        };
    };

    std::vector<Item> proItems = {
        {"全部勾选", {}, [](TFrmMainProject& w, TTreeList& t) { Treport::SetAllProChecked(w.AdoCOn, w.curproject_code, t, true); }},
        {"全部取消勾选", {},
         [](TFrmMainProject& w, TTreeList& t) { Treport::SetAllProChecked(w.AdoCOn, w.curproject_code, t, false); }},
    };
    for (Item& it : adds(pro))
        proItems.push_back(it);
    proItems.push_back(
        {"清除工程报表", {}, [](TFrmMainProject& w, TTreeList& t) { Treport::ClearProReports(w.AdoCOn, w.curproject_code, t); }});
    proItems.push_back({"删    除", {}, [pro](TFrmMainProject& w, TTreeList& t) { Treport::DelNode(pro(w), t); }});
    for (Item& it : structure(pro))
        proItems.push_back(it);
    proItems.push_back({"复    制", QKeySequence(Qt::Key_F3), [](TFrmMainProject& w, TTreeList& t) {
                            Treport::TreeProReportCopy(w.AdoCOn, t, w.curproject_code);
                        }});
    proItems.push_back({"粘    贴", QKeySequence(Qt::Key_F4), [](TFrmMainProject& w, TTreeList& t) {
                            Treport::TreeProReportPaste(w.AdoCOn, t, w.curproject_code);
                        }});
    proItems.push_back({"导出报表模板", {}, [this](TFrmMainProject& w, TTreeList&) {
                            TFrmExportReport::ShowForm(proStore(), &w.AdoCOn, this);
                        }});
    proItems.push_back({"导入报表模板", {}, [this](TFrmMainProject& w, TTreeList& t) {
                            if (TFrmSelImreport::ImportReport(proStore(), t, &w.AdoCOn, this))
                                w.LoadGCJBXX();
                        }});
    proItems.push_back({"从老版本导入报表文件", {}, [this](TFrmMainProject&, TTreeList& t) {
                            TFrmSelImreport::ImportReportO(proStore(), t, this);
                        }});
    proItems.push_back({"导出到excel页眉页脚设置", {}, {}, true});

    std::vector<Item> sysItems = {
        {"加到工程报表", {}, [this](TFrmMainProject& w, TTreeList& t) {
             Treport::AddToPro(w.Adoreport, w.AdoCOn, w.curproject_code, GroupBox4->list(), t);
         }},
    };
    for (Item& it : adds(sys))
        sysItems.push_back(it);
    sysItems.push_back({"管理分类", {}, [this](TFrmMainProject&, TTreeList&) { manageCategories(); }});
    sysItems.push_back({"删  除", {}, [sys](TFrmMainProject& w, TTreeList& t) { Treport::DelNode(sys(w), t); }});
    sysItems.push_back({"取消所有打勾", {}, [](TFrmMainProject&, TTreeList& t) { Treport::UncheckAll(t); }});
    for (Item& it : structure(sys))
        sysItems.push_back(it);
    sysItems.push_back({"复    制", QKeySequence(Qt::Key_F3),
                        [](TFrmMainProject& w, TTreeList& t) { Treport::TreeSysReportCopy(w.Adoreport, t); }});
    sysItems.push_back({"粘    贴", QKeySequence(Qt::Key_F4), [](TFrmMainProject& w, TTreeList& t) {
                            Treport::TreeSysReportPaste(w.Adoreport, t, w.Fcur分类ID);
                        }});
    sysItems.push_back({"导出报表模板", {}, [this](TFrmMainProject& w, TTreeList&) {
                            TFrmExportReport::ShowForm(sysStore(), &w.AdoCOn, this);
                        }});
    sysItems.push_back({"导入报表模板", {}, [this](TFrmMainProject&, TTreeList& t) {
                            TFrmSelImreport::ImportReport(sysStore(), t, nullptr, this);
                        }});
    // Older packages go into a project only.
    sysItems.push_back({"从老版本导入报表文件", {}, {}});

    auto build = [this](TReportTreePanel* panel, bool system, const char* name, const std::vector<Item>& items) {
        auto* menu = new QMenu(panel->view());
        menu->setObjectName(QString::fromUtf8(name));
        for (const Item& it : items) {
            QAction* a = menu->addAction(QString::fromUtf8(it.caption));
            a->setShortcut(it.key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            a->setVisible(!it.hidden);
            if (!it.op) {
                a->setEnabled(false);
                continue;
            }
            panel->view()->addAction(a);
            const Op op = it.op;
            connect(a, &QAction::triggered, this, [this, panel, system, op] {
                TFrmMainProject* w = win();
                if (!w)
                    return;
                if (system && !w->Adoreport.isOpen())
                    return;
                op(*w, panel->list());
            });
        }
        connect(panel->view(), &QWidget::customContextMenuRequested, menu,
                [menu, panel](const QPoint& p) { menu->popup(panel->view()->viewport()->mapToGlobal(p)); });
        return menu;
    };
    popsysre = build(GroupBox5, true, "popsysre", sysItems);
    popprore = build(GroupBox4, false, "popprore", proItems);

    // "编辑" of both tool bars.
    if (QAction* a = toolAction(GroupBox5->toolBar(), QStringLiteral("编辑"))) {
        a->setObjectName(QStringLiteral("ToolButton221"));
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, &TPageReports::ToolButton221Click);
    }
    if (QAction* a = toolAction(GroupBox4->toolBar(), QStringLiteral("编辑"))) {
        a->setObjectName(QStringLiteral("ToolButton224"));
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, &TPageReports::ToolButton224Click);
    }
}

void TPageReports::editTemplate(bool system)
{
    TFrmMainProject* w = win();
    if (!w)
        return;
    if (system) {
        if (!TReportAdmin::Ask(w->Psw, true, askPassword))
            return;
        if (!w->Adoreport.isOpen())
            return;
    }
    TReportTreePanel* panel = system ? GroupBox5 : GroupBox4;
    TDesignContext ctx;
    ctx.conn = &w->AdoCOn;
    ctx.data = &m_data;
    ctx.parent = this;
    const Treport::TEditResult r = system
        ? Treport::TreeSysReportEdit(w->Adoreport, panel->list(), TReportDesignHook::For(ctx))
        : Treport::TreeProReportEdit(w->AdoCOn, panel->list(), w->curproject_code, TReportDesignHook::For(ctx));
    if (r == Treport::TEditResult::Saved)
        showReport(panel, system);
}

void TPageReports::manageCategories()
{
    TFrmMainProject* w = win();
    if (!w || !TReportAdmin::Ask(w->Psw, false, askPassword))
        return;
    if (!w->Adoreport.isOpen())
        return;
    TFrmreport_cat::ShowForm(w->Adoreport);
    fillCategories();
}
