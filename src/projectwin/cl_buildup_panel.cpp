/*
 * Builds the material price panel and carries edits of its values and lines along one path. A
 * handler finds the project window, marks the project for recalculation and writes through
 * TMainRCj; afterChange then recomputes the prices, reads the build-up values back and shows them,
 * so the editors end up with what is stored and not with what was typed. The material is not
 * remembered between calls: it is looked up each time as the focused row of the page's CL list.
 * One static table ties database columns to editors, and the values are matched to it by position.
 */
#include "cl_buildup_panel.h"

#include "copy_freight.h"
#include "main_rcj.h"
#include "money.h"
#include "numfmt.h"
#include "page_control.h"
#include "project_data.h"
#include "page_base_prices.h"
#include "project_window.h"
#include "property_grid.h"
#include "rcj_view.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSplitter>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Ties a build-up column to its editor. The column is the key for saving, the name is the key in
// the property grid, and readOnly both locks the editor and makes EditorValidated ignore it.
struct EditorRow {
    const char* column;
    const char* name;
    const char* caption;
    bool readOnly;
};
// The order is part of the contract: showEditors puts values[i] into kRows[i], so the rows must
// stand in the order in which AddClItem and ReloadClItem fill their list. A row inserted in the
// middle would shift each later value into the wrong editor.
const EditorRow kRows[] = {
    {"预算价", "edtcl预算价", "预算价", true},
    {"供应地点", "Edtcl供应地点", "供应地点", true},
    {"原价", "EdtCl原价", "原价", false},
    {"单位运费", "EdtCL单位运费", "单位运费", false},
    {"单位毛重", "EdtCL单位毛重", "单位毛重", false},
    {"装卸次数", "EdtCL装卸次数", "装卸次数", false},
    {"每次装卸损耗率", "Edtcl每次装卸损耗率", "每次装卸损耗率%", false},
    {"场外运输损耗率", "EdtCL场外运输损耗率", "场外运输损耗率%", false},
    {"场外运输损耗", "EdtCl场外运输损耗", "场外运输损耗", true},
    {"采购及保管费率", "EdtCL采购及保管费率", "采购及保管费率%", false},
    {"采购及保管费", "Edt采购及保管费", "采购及保管费", true},
    {"包装品回收价值", "Edt包装品回收价值", "包装品回收价值", false},
};

// The bar is added to the layout at once, so this has to run before the tree is added for the
// buttons to stand above the lines.
QToolBar* lineBar(QWidget* parent, QVBoxLayout* lay)
{
    auto* bar = new QToolBar(parent);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    lay->addWidget(bar);
    return bar;
}

}  // namespace

TClBuildUpPanel::TClBuildUpPanel(TPageBasePrices* page, QWidget* parent) : TPageControl(parent), m_page(page)
{
    setObjectName(QStringLiteral("PageClitem"));
    auto* tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("Tab材料计算"));
    auto* split = new QSplitter(Qt::Horizontal, tab);
    (new QHBoxLayout(tab))->addWidget(split);
    tab->layout()->setContentsMargins(0, 0, 0, 0);

    cxVerticalGrid1 = new TPropertyGrid(split);
    cxVerticalGrid1->setObjectName(QStringLiteral("cxVerticalGrid1"));
    cxVerticalGrid1->addCategory(QStringLiteral("材料价格计算"), QStringLiteral("**材料价格计算"));
    for (const EditorRow& r : kRows) {
        const QString name = QString::fromUtf8(r.name);
        // The rows are plain text, numbers included: showEditors does the rounding for display,
        // and EditorValidated passes the typed text on unparsed.
        cxVerticalGrid1->addRow(name, QString::fromUtf8(r.caption), TPropertyGrid::Text, QStringLiteral("材料价格计算"));
        cxVerticalGrid1->setReadOnly(name, r.readOnly);
        // Numbers stand right-aligned, as in every grid of the program.
        if (auto* edit = qobject_cast<QLineEdit*>(cxVerticalGrid1->editor(name)))
            edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        else if (auto* combo = qobject_cast<QComboBox*>(cxVerticalGrid1->editor(name)); combo && combo->lineEdit())
            combo->lineEdit()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // This row is hidden but keeps its place in kRows, because the values after it are found by
    // position.
    cxVerticalGrid1->setRowVisible(QStringLiteral("Edtcl供应地点"), false);
    cxVerticalGrid1->setCaptionWidth(130);
    cxVerticalGrid1->setMinimumWidth(260);
    connect(cxVerticalGrid1, &TPropertyGrid::validated, this, &TClBuildUpPanel::EditorValidated);

    cxPageControl6 = new TPageControl(split);
    cxPageControl6->setObjectName(QStringLiteral("cxPageControl6"));
    auto* yzfTab = new QWidget(cxPageControl6);
    auto* yzfLay = new QVBoxLayout(yzfTab);
    yzfLay->setContentsMargins(0, 0, 0, 0);
    QToolBar* yzfBar = lineBar(yzfTab, yzfLay);
    ToolButton40 = yzfBar->addAction(QStringLiteral("添加"));
    ToolButton41 = yzfBar->addAction(QStringLiteral("删除"));
    ToolButton44 = yzfBar->addAction(QStringLiteral("复制"));
    ToolButton45 = yzfBar->addAction(QStringLiteral("粘贴"));
    TreeCLYZF = MakeRcjView(yzfTab, QStringLiteral("TreeCLYZF"), TRcjKinds::CLYZFColumns(), true);
    yzfLay->addWidget(TreeCLYZF->view());
    cxPageControl6->addTab(yzfTab, QStringLiteral("运杂计算"));

    auto* yjTab = new QWidget(cxPageControl6);
    auto* yjLay = new QVBoxLayout(yjTab);
    yjLay->setContentsMargins(0, 0, 0, 0);
    QToolBar* yjBar = lineBar(yjTab, yjLay);
    ToolButton34 = yjBar->addAction(QStringLiteral("添加"));
    ToolButton35 = yjBar->addAction(QStringLiteral("删除"));
    TreeCLYJ = MakeRcjView(yjTab, QStringLiteral("TreeCLYJ"), TRcjKinds::CLYJColumns());
    yjLay->addWidget(TreeCLYJ->view());
    cxPageControl6->addTab(yjTab, QStringLiteral("原价计算"));
    // Index 1 is cxPageControl6, the second widget put into the splitter, so extra width goes to
    // the line lists and not to the editors.
    split->setStretchFactor(1, 1);
    addTab(tab, QStringLiteral("材料计算"));

    // The column index is looked up once and captured by value, so it holds only while the columns
    // of the freight list stay as they are. The binding must exist by now, since yzf() goes
    // through it.
    const int carrier = yzf().col(QStringLiteral("运输工具"));
    RcjDelegateOf(TreeCLYZF)->locked = [carrier](TTreeNode* n, const QString& column) {
        return YzfCellLocked(n->text(carrier), column);
    };
    // The edited column is dropped in both connections, because the save calls take the line and
    // not a single cell.
    connect(TreeCLYZF->model(), &TItemTreeModel::cellEdited, this, [this](TTreeNode* n, int) { YzfEdited(n); });
    connect(TreeCLYJ->model(), &TItemTreeModel::cellEdited, this, [this](TTreeNode* n, int) { YjEdited(n); });
    connect(ToolButton40, &QAction::triggered, this, &TClBuildUpPanel::AddYzf);
    connect(ToolButton41, &QAction::triggered, this, &TClBuildUpPanel::DeleteYzf);
    connect(ToolButton44, &QAction::triggered, this, &TClBuildUpPanel::CopyYzf);
    connect(ToolButton45, &QAction::triggered, this, &TClBuildUpPanel::PasteYzf);
    connect(ToolButton34, &QAction::triggered, this, &TClBuildUpPanel::AddYj);
    connect(ToolButton35, &QAction::triggered, this, &TClBuildUpPanel::DeleteYj);
    // The panel starts hidden; Load shows it when the material's 计算 is "Y".
    setVisible(false);
}

// Both accessors dereference the bindings made in the constructor, so they cannot be used before
// the trees exist.
TTreeList& TClBuildUpPanel::yzf() const { return TreeCLYZF->list(); }
TTreeList& TClBuildUpPanel::yj() const { return TreeCLYJ->list(); }

// Gives an empty string for a column that is not in the table; "原价" gives "EdtCl原价".
QString TClBuildUpPanel::EditorName(const QString& column)
{
    for (const EditorRow& r : kRows)
        if (column == QString::fromUtf8(r.column))
            return QString::fromUtf8(r.name);
    return {};
}

// Both conditions must hold: 运距 is locked under "自办运输" and open under another carrier, while 单位运价
// is open under both. The comparison is exact, so a carrier text with an added space locks
// nothing.
bool TClBuildUpPanel::YzfCellLocked(const QString& carrier, const QString& column)
{
    static const QStringList locked{QStringLiteral("运距"), QStringLiteral("装卸单价"), QStringLiteral("装卸次数"),
                                    QStringLiteral("其他费用"), QStringLiteral("运价增加率")};
    return carrier == QStringLiteral("自办运输") && locked.contains(column);
}

// Fetches the two keys that identify the focused material in the save and reload calls. With no
// focused row it returns false and leaves both arguments untouched.
bool TClBuildUpPanel::material(QString& de_no, QString& xiao_code) const
{
    TTreeList& cl = m_page->list(QStringLiteral("CL"));
    TTreeNode* n = cl.focused();
    if (!n)
        return false;
    de_no = n->text(QStringLiteral("de_no"));
    xiao_code = n->text(QStringLiteral("xiao_code"));
    return true;
}

void TClBuildUpPanel::showEditors(const QStringList& values)
{
    // Prices and amounts stand in the project's places of prices, as the material's row shows
    // its price; rates, weights and counts as they are stored.
    static const QStringList prices{QStringLiteral("预算价"), QStringLiteral("原价"), QStringLiteral("单位运费"),
                                    QStringLiteral("场外运输损耗"), QStringLiteral("采购及保管费"),
                                    QStringLiteral("包装品回收价值")};
    const TFrmMainProject* w = m_page->owner();
    const int places = TProjectData::Places(w ? w->LEN_GLJ_预算价 : QString());
    // The shorter of table and list ends the loop, so with a short list the remaining editors keep
    // their former text.
    for (int i = 0; i < int(std::size(kRows)) && i < values.size(); ++i) {
        QString text = values[i];
        bool ok = false;
        const double v = numfmt::TextToFloat(text.trimmed(), &ok);
        // Only a price column whose text parses as a number is reformatted. Other text, and a rate
        // such as 每次装卸损耗率, is shown as it came.
        if (ok && prices.contains(QString::fromUtf8(kRows[i].column)))
            text = TMoney::PriceText(v, places, TMoney::PriceMaxPlaces(places));
        cxVerticalGrid1->setValue(QString::fromUtf8(kRows[i].name), text);
    }
}

void TClBuildUpPanel::Load(TTreeNode* material)
{
    TFrmMainProject* w = m_page->owner();
    if (!w || !w->AdoCOn.isOpen())
        return;
    if (!material) {
        yzf().clear();
        yj().clear();
        return;
    }
    // One call fills the twelve values and both line lists, so the editors and the lines belong to
    // the same material.
    QStringList values;
    TMainRCj::AddClItem(w->AdoCOn, w->curproject_code, material->text(QStringLiteral("de_no")),
                        material->text(QStringLiteral("xiao_code")), values, yzf(), yj());
    showEditors(values);
    setVisible(material->text(QStringLiteral("计算")) == QStringLiteral("Y"));
}

// Callers must have checked the owner window, which is used here without a test. calcCl comes
// first because the values read afterwards depend on its result; without a focused material the
// prices are still recomputed, but no editor is touched.
void TClBuildUpPanel::afterChange()
{
    TFrmMainProject* w = m_page->owner();
    QString de, xc;
    TMainRCj::calcCl(w->AdoCOn, w->curproject_code);
    if (!material(de, xc))
        return;
    QStringList values;
    TMainRCj::ReloadClItem(w->AdoCOn, w->curproject_code, de, xc, values);
    showEditors(values);
    // The price is taken from the editor just filled, so the list shows the same rounded text as
    // the panel. The focused row exists here, because material() has just succeeded.
    m_page->list(QStringLiteral("CL")).focused()->setText(QStringLiteral("预算价"),
                                                          cxVerticalGrid1->value(QStringLiteral("edtcl预算价")));
}

void TClBuildUpPanel::EditorValidated(const QString& name, const QString& value)
{
    TFrmMainProject* w = m_page->owner();
    if (!w)
        return;
    QString column;
    // Translates the editor's name back to its column. An unknown or read-only name leaves the
    // column empty, and the call ends before anything is marked or stored.
    for (const EditorRow& r : kRows)
        if (name == QString::fromUtf8(r.name) && !r.readOnly)
            column = QString::fromUtf8(r.column);
    if (column.isEmpty())
        return;
    w->MarkNeedCalc();
    QString de, xc;
    if (material(de, xc))
        TMainRCj::SaveClField(w->AdoCOn, w->curproject_code, de, xc, column, value);
    // A refused value: the stored one comes back with the others.
    afterChange();
}

// The change flag is raised only around the save and is lowered before afterChange runs. A null
// line skips the save, but the prices are still recomputed and shown.
void TClBuildUpPanel::YzfEdited(TTreeNode* line)
{
    TFrmMainProject* w = m_page->owner();
    if (!w)
        return;
    w->TreeCLYZFHasChange = true;
    w->MarkNeedCalc();
    if (line)
        TMainRCj::SaveYZF(w->AdoCOn, yzf(), line);
    w->TreeCLYZFHasChange = false;
    afterChange();
}

// Follows the same steps as YzfEdited with the flag of the source-price lines, and the save also
// needs the project code.
void TClBuildUpPanel::YjEdited(TTreeNode* line)
{
    TFrmMainProject* w = m_page->owner();
    if (!w)
        return;
    w->TreeCLYJHasChange = true;
    w->MarkNeedCalc();
    if (line)
        TMainRCj::SaveCLYJ(w->AdoCOn, yj(), line, w->curproject_code);
    w->TreeCLYJHasChange = false;
    afterChange();
}

// Adding a line neither marks the project nor recomputes prices. Filling in its cells does both,
// through YzfEdited.
void TClBuildUpPanel::AddYzf()
{
    TFrmMainProject* w = m_page->owner();
    QString de, xc;
    if (w && material(de, xc))
        TMainRCj::AddClYZF(w->AdoCOn, w->curproject_code, de, xc, yzf());
}

void TClBuildUpPanel::AddYj()
{
    TFrmMainProject* w = m_page->owner();
    QString de, xc;
    if (w && material(de, xc))
        TMainRCj::AddClYJ(w->AdoCOn, w->curproject_code, de, xc, yj());
}

// Deletes the focused line only, whereas CopyYzf takes the whole selection.
void TClBuildUpPanel::DeleteYzf()
{
    TFrmMainProject* w = m_page->owner();
    if (!w)
        return;
    w->MarkNeedCalc();
    TMainRCj::DeleteCLYZF(w->AdoCOn, yzf(), yzf().focused());
    afterChange();
}

void TClBuildUpPanel::DeleteYj()
{
    TFrmMainProject* w = m_page->owner();
    if (!w)
        return;
    w->MarkNeedCalc();
    TMainRCj::DeleteCLYJ(w->AdoCOn, yj(), yj().focused(), w->curproject_code);
    afterChange();
}

void TClBuildUpPanel::CopyYzf()
{
    TFrmMainProject* w = m_page->owner();
    const std::vector<TTreeNode*> sel = yzf().selection();
    if (!w || sel.empty())
        return;
    // The store is emptied only after the selection is known to hold lines, so copying with
    // nothing selected keeps the earlier copy. It is reached through Tcopytype and not kept in
    // this panel, so the lines can be pasted to another material.
    Tcopytype::FcopyPCLyz().clear();
    for (TTreeNode* n : sel)
        Tcopytype::Copy材料运杂费(w->AdoCOn, w->curproject_code, n->text(QStringLiteral("DE_NO")),
                                  n->text(QStringLiteral("XIAO_CODE")), n->text(QStringLiteral("ID")));
}

void TClBuildUpPanel::PasteYzf()
{
    TFrmMainProject* w = m_page->owner();
    QString de, xc;
    if (!w || !material(de, xc) || Tcopytype::FcopyPCLyz().empty())
        return;
    // A paste that reports failure ends here, before the project is marked for recalculation.
    if (!Tcopytype::Paste材料运杂费(w->AdoCOn, w->curproject_code, de, xc))
        return;
    w->MarkNeedCalc();
    TMainRCj::calcCl(w->AdoCOn, w->curproject_code);
    // A full Load is needed instead of afterChange, which refreshes the editors but not the lists,
    // so the pasted lines would not appear. It follows calcCl so that it reads recomputed values.
    Load(m_page->list(QStringLiteral("CL")).focused());
    m_page->list(QStringLiteral("CL")).focused()->setText(QStringLiteral("预算价"),
                                                          cxVerticalGrid1->value(QStringLiteral("edtcl预算价")));
}
