#include "page_base_prices.h"

#include "bill_page_ui.h"
#include "cl_buildup_panel.h"
#include "composition_panel.h"
#include "frm_sel_hnt.h"
#include "frm_sel_jx.h"
#include "item_tree_binding.h"
#include "main_rcj.h"
#include "money.h"
#include "page_bills.h"
#include "page_tabs.h"
#include "project_data.h"
#include "project_window.h"
#include "public_var.h"
#include "rcj_kind_tab.h"
#include "rcj_view.h"
#include "side_tabs.h"
#include "where_used_panel.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

using tabs::addPage;

TPageBasePrices::TPageBasePrices(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    SplitterQX = new QSplitter(Qt::Horizontal, this);
    SplitterQX->setObjectName(QStringLiteral("SplitterQX"));
    lay->addWidget(SplitterQX);

    // Side tabs with upright captions, one character per line.
    PageRCJ = new TSideTabWidget(SplitterQX);
    PageRCJ->setObjectName(QStringLiteral("PageRCJ"));
    static const char* const captions[] = {"人\n工", "材\n料", "机\n械", "混\n凝\n土", "其\n它", "机\n械\n一\n类\n费"};
    QWidget** pages[] = {&Tab人, &Tab材, &Tab机, &Tab砼, &Tab其, &Tab一};
    int i = 0;
    for (const TRcjKind& k : TRcjKinds::All()) {
        auto* t = new TRcjKindTab(k, PageRCJ);
        m_tabs[i] = t;
        *pages[i] = addPage(PageRCJ, t, k.tab.toUtf8().constData(), QString::fromUtf8(captions[i]));
        ++i;
    }

    PageClitem = new TClBuildUpPanel(this, tab("CL")->Split);
    tab("CL")->Split->addWidget(PageClitem);
    JxItems = new TCompositionPanel(this, QStringLiteral("JX"), tab("JX")->Split);
    tab("JX")->Split->addWidget(JxItems);
    HntItems = new TCompositionPanel(this, QStringLiteral("HNT"), tab("HNT")->Split);
    tab("HNT")->Split->addWidget(HntItems);
    for (const char* k : {"CL", "JX", "HNT"})
        tab(k)->Split->setSizes({400, 260});

    PageQX = new TWhereUsedPanel(SplitterQX);
    SplitterQX->addWidget(PageQX);
    SplitterQX->setStretchFactor(0, 1);
    SplitterQX->setSizes({900, 300});
    PageQX->onJump = [this](TTreeNode* row) { QXJump(row); };

    for (TRcjKindTab* t : m_tabs) {
        const QString kind = t->kind().xiao_type;
        connect(t->ActAdd, &QAction::triggered, this, [this, kind] { AddRow(kind); });
        if (t->ActSupplement)
            connect(t->ActSupplement, &QAction::triggered, this, [this, kind] { AddSupplement(kind); });
        connect(t->ActDelete, &QAction::triggered, this, [this, kind] { DeleteRow(kind); });
        connect(t->ActWhereUsed, &QAction::triggered, this, &TPageBasePrices::ToggleWhereUsed);
        if (t->CheckOnlyUse)
            connect(t->CheckOnlyUse, &QCheckBox::toggled, this, [this] {
                if (TFrmMainProject* w = owner())
                    w->AddRCJ();
            });
        if (t->EdtFind)
            connect(t->EdtFind, &QLineEdit::returnPressed, this, [this] {
                if (TFrmMainProject* w = owner())
                    w->AddRCJ();
            });
        connect(t->Tree->model(), &TItemTreeModel::cellEdited, this,
                [this, kind](TTreeNode* n, int column) { RowEdited(kind, n, column); });
        connect(t->Tree->view(), &QTreeView::clicked, this, [this, kind] { RowClicked(kind); });
    }
    list("CL").onFocusedNodeChanged = [this](TTreeNode*, TTreeNode* n) { PageClitem->Load(n); };
    list("JX").onFocusedNodeChanged = [this](TTreeNode*, TTreeNode* n) { JxItems->Load(n); };
    list("HNT").onFocusedNodeChanged = [this](TTreeNode*, TTreeNode* n) { HntItems->Load(n); };
}

TFrmMainProject* TPageBasePrices::owner() const
{
    for (QObject* p = parent(); p; p = p->parent())
        if (auto* w = qobject_cast<TFrmMainProject*>(p))
            return w;
    return nullptr;
}

TRcjKindTab* TPageBasePrices::tab(const QString& xiao_type) const
{
    for (TRcjKindTab* t : m_tabs)
        if (t && t->kind().xiao_type == xiao_type)
            return t;
    return nullptr;
}

TTreeList& TPageBasePrices::list(const QString& xiao_type) const { return tab(xiao_type)->list(); }

QString TPageBasePrices::activeKind() const
{
    auto* t = qobject_cast<TRcjKindTab*>(PageRCJ->currentWidget());
    return t ? t->kind().xiao_type : QString();
}

void TPageBasePrices::FillActive()
{
    if (const QString k = activeKind(); !k.isEmpty())
        Fill(k);
}

void TPageBasePrices::Fill(const QString& xiao_type)
{
    TFrmMainProject* w = owner();
    TRcjKindTab* t = tab(xiao_type);
    if (!w || !t || !w->AdoCOn.isOpen())
        return;
    TWaitScope wait(this);  // totals of every resource, then the list
    const bool only = t->CheckOnlyUse && t->CheckOnlyUse->isChecked();
    TTreeList& l = t->list();
    // 总用量 in the project's places of quantities (the machines keep their four).
    if (xiao_type != QStringLiteral("JX") && l.columnIndex(QStringLiteral("消耗量")) >= 0)
        t->Tree->model()->setNumberColumn(QStringLiteral("消耗量"), TProjectData::Places(w->LEN_GLJ_消耗量));
    // Prices in the project's places of prices, more when a price carries them (a built-up
    // material is computed to 3): the amounts are computed with them. A machine's shift-cost
    // parts make up its price and show alike; the cost items' coefficients keep their own places.
    if (xiao_type != QStringLiteral("JSX")) {
        const int places = TProjectData::Places(w->LEN_GLJ_预算价);
        for (const TRcjColumn& c : t->kind().columns)
            if (c.places >= 0 && c.name != QStringLiteral("消耗量"))
                t->Tree->model()->setPriceColumn(c.name, places, TMoney::PriceMaxPlaces(places), c.zeroAsEmpty);
    }
    if (xiao_type == QStringLiteral("RG"))
        TMainRCj::AddTreeRG(w->AdoCOn, w->curproject_code, l, only);
    else if (xiao_type == QStringLiteral("CL"))
        TMainRCj::AddTreeCL(w->AdoCOn, w->curproject_code, t->EdtFind->text().trimmed(), l, only);
    else if (xiao_type == QStringLiteral("JX"))
        TMainRCj::AddTreeJX(w->AdoCOn, w->curproject_code, l, only);
    else if (xiao_type == QStringLiteral("HNT"))
        TMainRCj::AddTreeHNT(w->AdoCOn, w->curproject_code, l, only);
    else if (xiao_type == QStringLiteral("QT"))
        TMainRCj::AddTreeQT(w->AdoCOn, w->curproject_code, l);
    else
        TMainRCj::AddTreeJSX(w->AdoCOn, w->curproject_code, l);
    FitRcjColumns(t->Tree);
    // The lower panel shows the focused row's lines as they stand after the fill (a fill that
    // keeps the focused row tells no change of focus, and the lines' prices may have been
    // recalculated since); with no row, it empties.
    if (xiao_type == QStringLiteral("CL"))
        PageClitem->Load(l.focused());
    else if (xiao_type == QStringLiteral("JX"))
        JxItems->Load(l.focused());
    else if (xiao_type == QStringLiteral("HNT"))
        HntItems->Load(l.focused());
    if (xiao_type == QStringLiteral("JX"))
        JxItems->ShowRoadFeeFile(w->养路费文件);
}

void TPageBasePrices::focusRow(const QString& xiao_type, const QString& de_no, const QString& xiao_code, bool top)
{
    TRcjKindTab* t = tab(xiao_type);
    TTreeList& l = t->list();
    for (TTreeNode* n : l.rows()) {
        if ((de_no.isNull() || n->text(QStringLiteral("de_no")) == de_no) &&
            n->text(QStringLiteral("xiao_code")) == xiao_code) {
            l.setFocused(n);
            if (top)
                t->Tree->view()->scrollTo(t->Tree->model()->indexOf(n), QAbstractItemView::PositionAtTop);
            return;
        }
    }
}

void TPageBasePrices::addBlank(const QString& xiao_type)
{
    TFrmMainProject* w = owner();
    TRcjKindTab* t = tab(xiao_type);
    if (!w || !t)
        return;
    // The new row must be listed: no search text, no used-only filter.
    if (t->EdtFind)
        t->EdtFind->clear();
    if (t->CheckOnlyUse) {
        QSignalBlocker block(t->CheckOnlyUse);
        t->CheckOnlyUse->setChecked(false);
    }
    const QString code = TMainRCj::AddBlankRcj(w->AdoCOn, w->curproject_code, xiao_type);
    w->AddRCJ();
    if (!code.isEmpty())
        focusRow(xiao_type, QStringLiteral("-1"), code, true);
}

void TPageBasePrices::AddRow(const QString& xiao_type)
{
    TFrmMainProject* w = owner();
    if (!w)
        return;
    if (xiao_type == QStringLiteral("RG")) {
        TMainRCj::AddTreeRGNode(w->AdoCOn, list(xiao_type), w->curproject_code);
    } else if (xiao_type == QStringLiteral("JX")) {
        AryPRCJ picked;
        if (!TFrmSelJX::ShowForm(w->AdoCOn, w->curproject_code, w->MainDename, picked, QString()))
            return;
        {
            QSignalBlocker block(tab(xiao_type)->CheckOnlyUse);
            tab(xiao_type)->CheckOnlyUse->setChecked(false);
        }
        TMainRCj::calcCl(w->AdoCOn, w->curproject_code);
        TMainRCj::CalcJX(w->AdoCOn, w->curproject_code, w->FJxBBXs, w->LEN_GLJ_预算价.trimmed().toInt());
        w->AddRCJ();
    } else if (xiao_type == QStringLiteral("HNT")) {
        QString de, xc, type;
        if (!TFrmSelHNT::Showform(w->AdoCOn, w->MainDename, w->curproject_code, de, xc, type, false, true, false))
            return;
        w->AddRCJ();
        focusRow(xiao_type, QString(), xc, false);
    } else {
        addBlank(xiao_type);
    }
}

void TPageBasePrices::AddSupplement(const QString& xiao_type) { addBlank(xiao_type); }

void TPageBasePrices::DeleteRow(const QString& xiao_type)
{
    TFrmMainProject* w = owner();
    if (!w)
        return;
    TTreeList& l = list(xiao_type);
    if (xiao_type == QStringLiteral("RG"))
        TMainRCj::DelTreeRGNode(w->AdoCOn, l, w->MainDe);
    else if (xiao_type == QStringLiteral("CL"))
        TMainRCj::DelTreeCLNode(w->AdoCOn, l);
    else if (xiao_type == QStringLiteral("JX"))
        TMainRCj::DelTreeJXNode(w->AdoCOn, l);
    else if (xiao_type == QStringLiteral("HNT"))
        TMainRCj::DelTreehntNode(w->AdoCOn, l);
    else if (xiao_type == QStringLiteral("QT"))
        TMainRCj::DelTreeQTNode(w->AdoCOn, l);
    else
        TMainRCj::DelTreeJSXNode(w->AdoCOn, l);
}

void TPageBasePrices::RowEdited(const QString& xiao_type, TTreeNode* row, int column)
{
    TFrmMainProject* w = owner();
    if (!w || !row)
        return;
    TTreeList& l = list(xiao_type);
    l.setFocused(row);
    bool* gate = xiao_type == QStringLiteral("RG")    ? &w->TreeRGHasChange
                 : xiao_type == QStringLiteral("CL")  ? &w->TreeCLHasChange
                 : xiao_type == QStringLiteral("JX")  ? &w->TreeJXHasChange
                 : xiao_type == QStringLiteral("HNT") ? &w->TreeHNTHasChange
                 : xiao_type == QStringLiteral("QT")  ? &w->TreeQTHasChange
                                                      : &w->TreeJSXHasChange;
    *gate = true;
    if (tab(xiao_type)->kind().setsNeedCalc)
        w->MarkNeedCalc();
    if (xiao_type == QStringLiteral("RG"))
        TMainRCj::SaveTreeRGNode(w->AdoCOn, l, row);
    else if (xiao_type == QStringLiteral("CL"))
        TMainRCj::SaveTreeCLNode(w->AdoCOn, l, row);
    else if (xiao_type == QStringLiteral("JX"))
        TMainRCj::SaveTreeJXNode(w->AdoCOn, l, row);
    else if (xiao_type == QStringLiteral("HNT"))
        TMainRCj::SaveTreeHNTNode(w->AdoCOn, l, row);
    else if (xiao_type == QStringLiteral("QT"))
        TMainRCj::SaveTreeQTNode(w->AdoCOn, l, row);
    else
        TMainRCj::SaveTreeJSXNode(w->AdoCOn, l, row);
    *gate = false;
    // Ticking 计算 shows or hides the build-up at once.
    if (xiao_type == QStringLiteral("CL") && l.columnAt(column).name == QStringLiteral("计算"))
        PageClitem->Load(row);
}

void TPageBasePrices::RowClicked(const QString& xiao_type)
{
    TFrmMainProject* w = owner();
    TTreeNode* n = list(xiao_type).focused();
    if (!w || !n)
        return;
    TMainRCj::AddRcjQx(w->AdoCOn, PageQX->list(), w->curproject_code, n->text(QStringLiteral("de_no")),
                       n->text(QStringLiteral("xiao_code")), xiao_type);
    FitRcjColumns(PageQX->TreeQX);
}

void TPageBasePrices::ToggleWhereUsed() { PageQX->setVisible(!PageQX->isVisible()); }

void TPageBasePrices::QXJump(TTreeNode* row)
{
    TFrmMainProject* w = owner();
    if (!w || !row)
        return;
    const QString kind = row->text(QStringLiteral("类别"));
    if (kind == QStringLiteral("清单"))
        w->DWitem(row->text(QStringLiteral("ITEM_CODE")));
    else if (kind == QStringLiteral("定额"))
        DWDe(row->text(QStringLiteral("ITEM_CODE")), row->text(QStringLiteral("ID")));
    else if (kind == QStringLiteral("机械"))
        DwJX(row->text(QStringLiteral("DE_NO")), row->text(QStringLiteral("XIAO_CODE")));
    else if (kind == QStringLiteral("混凝土"))
        DwHNT(row->text(QStringLiteral("XIAO_CODE")));
}

void TPageBasePrices::DWDe(const QString& item_code, const QString& ID)
{
    TFrmMainProject* w = owner();
    TTreeNode* bill = w ? w->DWitem(item_code) : nullptr;
    if (!bill)
        return;
    bill->expand();
    if (!w->F定额UP) {
        // The quotas stand in the 定额计算 grid below the tree: the one used there is highlighted,
        // not the first of the bill.
        TBillPageUi* ui = TBillPageUi::of(w);
        if (!ui || !ui->TreeQDDE)
            return;
        TTreeList& quotas = ui->TreeQDDE->list();
        for (TTreeNode* n : quotas.rows())
            if (n->text(QStringLiteral("ID")) == ID) {
                w->pageBills()->PageBot->setCurrentWidget(w->pageBills()->cxTabSheet2);
                quotas.clearSelection();
                n->setSelected(true);
                quotas.setFocused(n);
                break;
            }
        return;
    }
    TTreeList& tree = w->pageBills()->mitem();
    const int cId = tree.columnIndex(QStringLiteral("ID"));
    if (cId < 0)
        return;
    for (int i = 0; i < bill->childCount(); ++i)
        if (bill->child(i)->text(cId) == ID) {
            tree.setFocused(bill->child(i));
            return;
        }
}

void TPageBasePrices::DwJX(const QString& de_no, const QString& xiao_code)
{
    Fill(QStringLiteral("JX"));
    for (TTreeNode* n : list(QStringLiteral("JX")).rows())
        if (n->text(QStringLiteral("xiao_code")) == xiao_code && n->text(QStringLiteral("de_no")) == de_no) {
            QSignalBlocker block(PageRCJ);  // no refill of the tab just filled
            PageRCJ->setCurrentWidget(Tab机);
            focusRow(QStringLiteral("JX"), de_no, xiao_code, true);
            return;
        }
}

void TPageBasePrices::DwHNT(const QString& jp_no)
{
    Fill(QStringLiteral("HNT"));
    for (TTreeNode* n : list(QStringLiteral("HNT")).rows())
        if (n->text(QStringLiteral("xiao_code")) == jp_no) {
            QSignalBlocker block(PageRCJ);
            PageRCJ->setCurrentWidget(Tab砼);
            focusRow(QStringLiteral("HNT"), QString(), jp_no, true);
            return;
        }
}
