/*
 * Edits the lines that make up the focused machine or mix; one class serves both, and m_jx picks
 * the widgets, the owner list and the TMainRCj calls. The add actions run a picker and hand the
 * result to addPicked, which stores the lines and reloads the grid. Deleting recomputes the prices
 * and refreshes the owner list, while an edited cell goes through a save call that is given the
 * owner list as well. The road-fee actions belong to machines only and change the project's table,
 * not the lines of one machine.
 */
#include "composition_panel.h"

#include "frm_sel_cl.h"
#include "frm_sel_jx13.h"
#include "frm_sel_qf_file.h"
#include "frm_sel_rg.h"
#include "main_rcj.h"
#include "message_box.h"
#include "money.h"
#include "page_base_prices.h"
#include "project_data.h"
#include "project_properties.h"
#include "project_window.h"
#include "rcj_view.h"
#include "road_fee.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

// Anything other than "JX" makes a mix panel. The actions and widgets of the kind not built stay
// null, so code shared by both kinds must test them or m_jx before use.
TCompositionPanel::TCompositionPanel(TPageBasePrices* page, const QString& xiao_type, QWidget* parent)
    : TPageControl(parent), m_page(page), m_jx(xiao_type == QStringLiteral("JX"))
{
    setObjectName(m_jx ? QStringLiteral("PageJxitem") : QStringLiteral("PageHNTitem"));
    auto* tab = new QWidget(this);
    auto* lay = new QVBoxLayout(tab);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    auto* bar = new QToolBar(tab);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    if (m_jx) {
        ToolButton20 = bar->addAction(QStringLiteral("加人工"));
        ToolButton24 = bar->addAction(QStringLiteral("加材料"));
        ToolButton25 = bar->addAction(QStringLiteral("加一类费"));
    } else {
        ActAdd = bar->addAction(QStringLiteral("添加"));
    }
    ActDelete = bar->addAction(QStringLiteral("删除"));
    top->addWidget(bar);
    top->addStretch();
    if (m_jx) {
        top->addWidget(new QLabel(QStringLiteral("养路费车船税标准："), tab));
        cxButton养路费 = new QLineEdit(tab);
        cxButton养路费->setObjectName(QStringLiteral("cxButton养路费"));
        // The field only displays the name; it changes through ShowRoadFeeFile and cannot be typed
        // into.
        cxButton养路费->setReadOnly(true);
        cxButton养路费->setMinimumWidth(220);
        top->addWidget(cxButton养路费);
        BtnChooseRoadFee = new QToolButton(tab);
        BtnChooseRoadFee->setText(QStringLiteral("…"));
        top->addWidget(BtnChooseRoadFee);
        cxButton3 = new QPushButton(QStringLiteral("清除车船使用费"), tab);
        cxButton3->setObjectName(QStringLiteral("cxButton3"));
        top->addWidget(cxButton3);
    }
    lay->addLayout(top);
    Grid = MakeRcjView(tab, m_jx ? QStringLiteral("TreeJxitem") : QStringLiteral("TreeHNTitem"),
                       m_jx ? TRcjKinds::JxitemColumns() : TRcjKinds::HNTitemColumns(), true);
    lay->addWidget(Grid->view());
    addTab(tab, m_jx ? QStringLiteral("机械计算") : QStringLiteral("混凝土/砂浆计算"));

    // These connections follow the same branch as the creation above, because in a mix panel the
    // machine buttons are null, and in a machine panel ActAdd is.
    if (m_jx) {
        connect(ToolButton20, &QAction::triggered, this, &TCompositionPanel::AddLabour);
        connect(ToolButton24, &QAction::triggered, this, &TCompositionPanel::AddMaterials);
        connect(ToolButton25, &QAction::triggered, this, &TCompositionPanel::AddCostItem);
        connect(BtnChooseRoadFee, &QToolButton::clicked, this, &TCompositionPanel::ChooseRoadFee);
        connect(cxButton3, &QPushButton::clicked, this, &TCompositionPanel::ClearRoadFee);
    } else {
        connect(ActAdd, &QAction::triggered, this, &TCompositionPanel::AddMaterials);
    }
    connect(ActDelete, &QAction::triggered, this, &TCompositionPanel::DeleteLines);
    connect(Grid->model(), &TItemTreeModel::cellEdited, this, &TCompositionPanel::LineEdited);
}

TTreeList& TCompositionPanel::lines() const { return Grid->list(); }

// Null when nothing is focused in the owner list, so callers test the result before reading keys
// from it.
TTreeNode* TCompositionPanel::ownerRow() const
{
    return m_page->list(m_jx ? QStringLiteral("JX") : QStringLiteral("HNT")).focused();
}

// Without an open project the grid is left as it is; without an owner it is emptied. A machine is
// found by de_no and xiao_code together, a mix by xiao_code alone.
void TCompositionPanel::Load(TTreeNode* owner)
{
    TFrmMainProject* w = m_page->owner();
    if (!w || !w->AdoCOn.isOpen())
        return;
    if (!owner) {
        lines().clear();
        return;
    }
    if (m_jx)
        TMainRCj::AddTreeJxitem(w->AdoCOn, w->curproject_code, owner->text(QStringLiteral("de_no")),
                                owner->text(QStringLiteral("xiao_code")), lines());
    else
        TMainRCj::AddTreeHNTitem(w->AdoCOn, w->curproject_code, owner->text(QStringLiteral("xiao_code")), lines());
    // A machine's lines: the prices they are computed with, and their amounts in the places the
    // machine's price is summed with.
    if (m_jx) {
        // The places are read at each load, so a changed LEN_GLJ_预算价 takes effect the next time a
        // machine is loaded.
        const int places = TProjectData::Places(w->LEN_GLJ_预算价);
        Grid->model()->setPriceColumn(QStringLiteral("单价"), places, TMoney::PriceMaxPlaces(places), true);
        Grid->model()->setNumberColumn(QStringLiteral("合价"), places, true);
    }
    FitRcjColumns(Grid);
}

// With many set, the material picker is opened here and the first argument is ignored; otherwise
// the one given line is copied. Cancelling the picker stores nothing.
void TCompositionPanel::addPicked(const TRCJ* one, bool many)
{
    TFrmMainProject* w = m_page->owner();
    TTreeNode* o = ownerRow();
    if (!w || !o)
        return;
    AryPRCJ picked;
    if (many) {
        if (!TFrmSelCl::ShowForm(w->AdoCOn, w->curproject_code, picked))
            return;
    } else if (one) {
        picked.push_back(*one);
    }
    if (m_jx)
        TMainRCj::AddJxitemLines(w->AdoCOn, w->curproject_code, o->text(QStringLiteral("de_no")),
                                 o->text(QStringLiteral("xiao_code")), picked);
    else
        TMainRCj::AddHNTitemLines(w->AdoCOn, w->curproject_code, o->text(QStringLiteral("xiao_code")), picked);
    // The grid is filled again from the stored lines and not from the picked records, so it shows
    // what was actually written.
    Load(o);
}

void TCompositionPanel::AddLabour()
{
    TFrmMainProject* w = m_page->owner();
    if (!w || !ownerRow())
        return;
    // The picker fills the keys and the descriptive fields of the record. The kind is not among
    // its arguments and is set below, before the line is stored. The last text it returns is not
    // used.
    TRCJ r;
    QString ysj;
    if (!TFrmSelRG::ShowForm(w->AdoCOn, w->curproject_code, r.DE_NO, r.XIAO_CODE, r.编号, r.名称, r.单位, ysj))
        return;
    r.xiao_type = QStringLiteral("RG");
    addPicked(&r, false);
}

void TCompositionPanel::AddCostItem()
{
    TFrmMainProject* w = m_page->owner();
    if (!w || !ownerRow())
        return;
    TRCJ r;
    if (!TFrmSelJX13::ShowForm(w->AdoCOn, w->curproject_code, r.DE_NO, r.XIAO_CODE, r.编号, r.名称, r.单位))
        return;
    // "JSX" marks the line as a cost item, as "RG" marks a labour line in AddLabour; both then
    // take the same path through addPicked.
    r.xiao_type = QStringLiteral("JSX");
    addPicked(&r, false);
}

void TCompositionPanel::AddMaterials()
{
    // The owner is tested first so that the picker does not open when there is no machine or mix
    // to add to.
    if (ownerRow())
        addPicked(nullptr, true);
}

void TCompositionPanel::DeleteLines()
{
    TFrmMainProject* w = m_page->owner();
    // The order of the tests matters: the question is asked only when lines are selected, and
    // nothing is marked or deleted before the answer is yes.
    if (!w || lines().selectionCount() == 0 || TMessageBox::ShowYesNo(QStringLiteral("确定删除?")) != MsgResult::Yes)
        return;
    TTreeList& owners = m_page->list(m_jx ? QStringLiteral("JX") : QStringLiteral("HNT"));
    // Text that is not a whole number gives 0 places, while " 2 " gives 2.
    const int places = w->LEN_GLJ_预算价.trimmed().toInt();
    if (m_jx) {
        w->MarkNeedCalc();
        // The three calls depend on their order: the lines go first, the machine prices are then
        // computed from those left, and the owner list is refreshed last to show the new prices.
        TMainRCj::DelTreeJXitemNode(w->AdoCOn, lines(), w->curproject_code);
        TMainRCj::CalcJX(w->AdoCOn, w->curproject_code, w->FJxBBXs, places);
        TMainRCj::RefTreejxNode(w->AdoCOn, &owners, w->curproject_code);
    } else {
        // A mix's price stays 0.00 and no amount depends on its lines: nothing to recalculate.
        TMainRCj::DelTreeHNTitemNode(w->AdoCOn, lines(), w->curproject_code);
        TMainRCj::CalcHNT(w->AdoCOn, w->curproject_code, places);
        TMainRCj::RefTreeHNTNode(w->AdoCOn, &owners, w->curproject_code);
    }
}

void TCompositionPanel::LineEdited(TTreeNode* line, int column)
{
    TFrmMainProject* w = m_page->owner();
    if (!w || !line)
        return;
    // The save calls receive the list and a column name but not the line, so the edited line is
    // made the focused one before they run.
    lines().setFocused(line);
    const QString col = lines().columnAt(column).name;
    TTreeList& owners = m_page->list(m_jx ? QStringLiteral("JX") : QStringLiteral("HNT"));
    if (m_jx) {
        // The flag is up only while the line is being saved. A machine edit marks the project
        // whatever the save does, whereas the mix branch waits for the result of its save.
        w->TreeJXitemHasChange = true;
        w->MarkNeedCalc();
        TMainRCj::TreeJxitemSaveNode(w->AdoCOn, &owners, lines(), w->LEN_GLJ_预算价, col);
        w->TreeJXitemHasChange = false;
    } else {
        w->TreeHNTitemHasChange = true;
        // A stored material price feeds that material's quota lines: the totals are stale.
        if (TMainRCj::TreeHNTitemSaveNode(w->AdoCOn, &owners, lines(), w->LEN_GLJ_预算价, col))
            w->MarkNeedCalc();
        w->TreeHNTitemHasChange = false;
    }
}

void TCompositionPanel::ShowRoadFeeFile(const QString& name)
{
    // The field exists on the machine panel only; on a mix panel the call does nothing.
    if (cxButton养路费)
        cxButton养路费->setText(name);
}

void TCompositionPanel::ChooseRoadFee()
{
    TFrmMainProject* w = m_page->owner();
    if (!w || !m_jx)
        return;
    // An empty folder is reported at once, so the user does not meet a picker with nothing to
    // choose.
    if (TQfFiles::List(QStringLiteral("CCYLF")).empty()) {
        TMessageBox::ShowMessage(QStringLiteral("车船养路费文件夹中没有养路费车船税文件"));
        return;
    }
    QString path;
    if (!TFrmSelQfFile::ShowForm(path, QStringLiteral("CCYLF")))
        return;
    // A file that cannot be read changes nothing.
    if (!TRoadFee::SetYLFCCS(w->AdoCOn, w->curproject_code, path))
        return;
    // The project is marked only once the file has been taken over, so cancelling or an unreadable
    // file leaves its state alone.
    w->MarkNeedCalc();
    // Only the file name is kept, without its folder: "D:/fees/a.db" is stored and shown as
    // "a.db". The database, the window's field and the display all get this same text.
    const QString name = QFileInfo(path).fileName();
    TRoadFee::StoreProjectFile(w->AdoCOn, w->curproject_code, name);
    w->养路费文件 = name;
    ShowRoadFeeFile(name);
    // The machine prices are computed after the new fees are in place; run earlier, they would
    // still rest on the former table.
    TMainRCj::CalcJX(w->AdoCOn, w->curproject_code, 1, w->LEN_GLJ_预算价.trimmed().toInt());
    w->AddRCJ();
}

// Reverses ChooseRoadFee: after a yes the stored fees are cleared, the name is emptied in the
// window and on the panel, and the machine prices are computed again without them.
void TCompositionPanel::ClearRoadFee()
{
    TFrmMainProject* w = m_page->owner();
    if (!w || TMessageBox::ShowYesNo(QStringLiteral("确定清除？")) != MsgResult::Yes)
        return;
    w->MarkNeedCalc();
    TMainRCj::ClearYLFCCS(w->AdoCOn, w->curproject_code);
    w->养路费文件.clear();
    ShowRoadFeeFile({});
    TMainRCj::CalcJX(w->AdoCOn, w->curproject_code, 1, w->LEN_GLJ_预算价.trimmed().toInt());
    w->AddRCJ();
}
