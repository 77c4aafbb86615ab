#include "frm_flgl.h"

#include "cell_tree_view.h"
#include "db/data_file.h"
#include "frm_diqu.h"
#include "frm_edit_gf.h"
#include "frm_inputtext.h"
#include "frm_sel_qf_file.h"
#include "item_tree_binding.h"
#include "message_box.h"
#include "modal_runner.h"
#include "numfmt.h"
#include "property_grid.h"
#include "qf_tree_model.h"
#include "tree_list.h"

#include <QAction>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The fee classes' grid headers.
const char* const kClassHeaders[15] = {"人工\n土方", "机械\n土方", "汽车\n运输",   "人工\n石方",   "机械\n石方",
                                       "高级\n路面", "其他\n路面", "构造\n物Ⅰ",   "构造\n物Ⅱ",   "构造\n物Ⅲ",
                                       "技术复\n杂大桥", "隧道", "钢材及\n钢结构", "设备安\n装工程", "金属标志\n牌安装"};

// The preview's distance rates take 4 places.
constexpr int kPlaces = 4;
// Rates are shown with the places of a new project's fee table.
constexpr int kRatePlaces = 4;

bool isNumberText(const QString& t)
{
    if (t.trimmed().isEmpty())
        return true;
    bool ok = false;
    const double v = numfmt::TextToFloat(t.trimmed(), &ok);
    return ok && std::isfinite(v);
}

bool isZero(const QString& t)
{
    bool ok = false;
    return !t.trimmed().isEmpty() && numfmt::TextToFloat(t.trimmed(), &ok) == 0 && ok;
}

}  // namespace

// ---------------------------------------------------------------- rate grid

void TRateGridModel::setRows(std::vector<TFeeLibrary::RateRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int TRateGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int TRateGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 17; }

QString TRateGridModel::classHeader(int k) { return QString::fromUtf8(kClassHeaders[k - 1]); }

QVariant TRateGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const TFeeLibrary::RateRow& r = m_rows[size_t(index.row())];
    const int c = index.column();
    const QString t = c == 0 ? r.参数号 : c == 1 ? r.参数名称 : r.rates.value(c - 2);
    if (role == Qt::EditRole)
        return t;
    if (role == Qt::DisplayRole) {
        if (c < 2)
            return t;
        if (isZero(t))
            return QString();
        // Rates in the places a project's fee table shows them.
        bool ok = false;
        const double v = numfmt::TextToFloat(t, &ok);
        return ok ? QString::number(v, 'f', kRatePlaces) : t;
    }
    if (role == Qt::TextAlignmentRole && c != 1)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TRateGridModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == 0)
        return QStringLiteral("参数号");
    if (section == 1)
        return QStringLiteral("参数名称");
    return section >= 2 && section < 17 ? classHeader(section - 1) : QVariant();
}

Qt::ItemFlags TRateGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() > 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TRateGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.column() == 0 || index.row() >= int(m_rows.size()))
        return false;
    const int c = index.column();
    TFeeLibrary::RateRow row = m_rows[size_t(index.row())];
    const QString text = value.toString().trimmed();
    if (c >= 2 && !isNumberText(text)) {
        // Said once the cell editor has closed, so the box does not take the focus from it.
        const QString caption = TMainfeilv::ClassColumns()[c - 2];
        QTimer::singleShot(0, this, [text, caption] {
            double v = 0;
            TMainfeilv::ParseNumber(text, v, caption);
        });
        return false;
    }
    if (c == 1)
        row.参数名称 = text;
    else
        row.rates[c - 2] = text;
    if (!TFeeLibrary::SaveRateRow(m_con, row))
        return false;
    if (c >= 2 && text.isEmpty())
        row.rates[c - 2] = QStringLiteral("0");
    m_rows[size_t(index.row())] = row;
    emit dataChanged(index, index);
    return true;
}

// ---------------------------------------------------------------- window

TFrmFLGL::TFrmFLGL(QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("费率文件管理"));
    setSizeGripEnabled(true);
    setMinimumSize(960, 600);
    auto* lay = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("费率文件"), this));
    EdtPath = new QLineEdit(this);
    EdtPath->setReadOnly(true);
    top->addWidget(EdtPath, 1);
    BtnOpen = new QPushButton(QStringLiteral("打开"), this);
    BtnSave = new QPushButton(QStringLiteral("保存"), this);
    BtnDiqu = new QPushButton(QStringLiteral("编辑地区"), this);
    for (QPushButton* b : {BtnOpen, BtnSave, BtnDiqu})
        top->addWidget(b);
    lay->addLayout(top);
    connect(BtnOpen, &QPushButton::clicked, this, &TFrmFLGL::BtnOpenClick);
    connect(BtnSave, &QPushButton::clicked, this, [this] { MemeryToFile(); });
    connect(BtnDiqu, &QPushButton::clicked, this, &TFrmFLGL::BtnDiquClick);

    Pages = new QTabWidget(this);
    lay->addWidget(Pages, 1);

    // 编辑费率标准
    auto* p1 = new QWidget(Pages);
    auto* l1 = new QVBoxLayout(p1);
    auto* bar = new QHBoxLayout;
    Comdiqu = new QComboBox(p1);
    ComboBox1 = new QComboBox(p1);
    ComboBox2 = new QComboBox(p1);
    Comdiqu->setObjectName(QStringLiteral("Comdiqu"));
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    Comdiqu->setMinimumWidth(110);
    ComboBox1->setMinimumWidth(200);
    ComboBox2->addItems(TFeeLibrary::GridItems());
    // The names of the fee items are shown whole, in the box and in its list.
    ComboBox2->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ComboBox2->view()->setMinimumWidth(ComboBox2->view()->sizeHintForColumn(0) + 30);
    ComboBox2->setCurrentIndex(-1);
    bar->addWidget(new QLabel(QStringLiteral("地区"), p1));
    bar->addWidget(Comdiqu);
    bar->addWidget(new QLabel(QStringLiteral("费率标准"), p1));
    bar->addWidget(ComboBox1);
    bar->addWidget(new QLabel(QStringLiteral("费用项目"), p1));
    bar->addWidget(ComboBox2);
    BtnCopy = new QPushButton(QStringLiteral("复制"), p1);
    BtnRename = new QPushButton(QStringLiteral("编辑名称"), p1);
    BtnGuifei = new QPushButton(QStringLiteral("编辑规费"), p1);
    for (QPushButton* b : {BtnCopy, BtnRename, BtnGuifei})
        bar->addWidget(b);
    bar->addStretch();
    l1->addLayout(bar);
    TreeFLSZ = new TCellTreeView(p1);
    TreeFLSZ->setObjectName(QStringLiteral("TreeFLSZ"));
    TreeFLSZ->setRootIsDecorated(false);
    RateModel = new TRateGridModel(AdoCOn, this);
    TreeFLSZ->setModel(RateModel);
    TreeFLSZ->header()->setDefaultAlignment(Qt::AlignCenter);
    TreeFLSZ->header()->setStretchLastSection(false);
    TreeFLSZ->setColumnWidth(0, 50);
    TreeFLSZ->setColumnWidth(1, 160);
    for (int c = 2; c < 17; ++c)
        TreeFLSZ->setColumnWidth(c, 58);
    l1->addWidget(TreeFLSZ, 1);
    Pages->addTab(p1, QStringLiteral("编辑费率标准"));
    connect(Comdiqu, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            ComdiquChange();
    });
    for (QComboBox* c : {ComboBox1, ComboBox2})
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            if (!m_filling)
                AddTreeFLSZ();
        });
    connect(BtnCopy, &QPushButton::clicked, this, &TFrmFLGL::BtnCopyClick);
    connect(BtnRename, &QPushButton::clicked, this, &TFrmFLGL::BtnRenameClick);
    connect(BtnGuifei, &QPushButton::clicked, this, &TFrmFLGL::BtnGuifeiClick);

    // 费率预览
    auto* split = new QSplitter(Qt::Horizontal, Pages);
    cxVerticalGrid1 = new TPropertyGrid(split);
    cxVerticalGrid1->setObjectName(QStringLiteral("cxVerticalGrid1"));
    cxVerticalGrid1->setCaptionWidth(110);
    cxVerticalGrid1->addCategory(QStringLiteral("费率计算参数"), QStringLiteral("费率计算参数"));
    for (int i = 0; i < TFeeEditors::Count; ++i) {
        const TFeeEditor& e = Editors[i];
        if (i == TFeeEditors::综合里程)
            cxVerticalGrid1->addCategory(QStringLiteral("里程设置(km)"), QStringLiteral("里程设置(km)"));
        const bool list = i <= TFeeEditors::施工辅助 ? i != TFeeEditors::工地转移
                                                    : (i >= TFeeEditors::基本费用 && i <= TFeeEditors::财务费用);
        QString caption = e.caption;
        if (i == TFeeEditors::计划利润率)
            caption = QStringLiteral("利润");
        else if (i == TFeeEditors::税金综合税率)
            caption = QStringLiteral("税金");
        cxVerticalGrid1->addRow(e.column, caption, list ? TPropertyGrid::FixedList : TPropertyGrid::Text,
                                i < TFeeEditors::综合里程 ? QStringLiteral("费率计算参数") : QStringLiteral("里程设置(km)"));
    }
    connect(cxVerticalGrid1, &TPropertyGrid::valueChanged, this, &TFrmFLGL::EditorChanged);
    connect(cxVerticalGrid1, &TPropertyGrid::validated, this, &TFrmFLGL::EditorValidated);
    QfPanel = new TQfTreePanel(QfRows, split);
    QfPanel->QfModel->setReadOnly(true);
    QfPanel->QfModel->setRatePlaces(kRatePlaces);
    split->setStretchFactor(1, 1);
    split->setSizes({250, 800});
    Pages->addTab(split, QStringLiteral("费率预览"));

    // 计算公式设置
    TreeGs = new QTreeView(Pages);
    TreeGs->setObjectName(QStringLiteral("TreeGs"));
    TreeGs->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TreeGsBinding = new TItemTreeBinding(TreeGs, std::make_unique<TTreeList>(QStringLiteral("TreeGs"),
                                                                             TFeeFormulaTree::Columns()));
    for (const QString& c : {QStringLiteral("ID"), QStringLiteral("PARENT_ID"), QStringLiteral("LEVE"),
                             QStringLiteral("ORDER_ID")})
        TreeGsList().setColumnVisible(c, false);
    // The tree lines in the first shown column (the key columns before it are hidden).
    TreeGs->setTreePosition(TreeGsList().columnIndex(QStringLiteral("代号")));
    TreeGsBinding->model()->setEditableColumns(
        {QStringLiteral("代号"), QStringLiteral("费用项目"), QStringLiteral("计算说明"), QStringLiteral("计算表达式")});
    connect(TreeGsBinding->model(), &TItemTreeModel::cellEdited, this,
            [this](TTreeNode* n, int) { TFeeFormulaTree::SaveTreeGsNode(AdoCOn, n); });
    TreeGs->setColumnWidth(TreeGsList().columnIndex(QStringLiteral("代号")), 150);
    TreeGs->setColumnWidth(TreeGsList().columnIndex(QStringLiteral("费用项目")), 160);
    TreeGs->setColumnWidth(TreeGsList().columnIndex(QStringLiteral("计算说明")), 320);
    Pages->addTab(TreeGs, QStringLiteral("计算公式设置"));
    PopGs = new QMenu(this);
    auto add = [this](const QString& text, const QKeySequence& key, auto fn) {
        QAction* a = PopGs->addAction(text);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetShortcut);
            TreeGs->addAction(a);
        }
        connect(a, &QAction::triggered, this, [this, fn] {
            if (AdoCOn.isOpen())
                fn(AdoCOn, TreeGsList());
        });
        return a;
    };
    N同级 = add(QStringLiteral("同级"), QKeySequence(Qt::CTRL | Qt::Key_Insert),
                [](db::Connection& c, TTreeList& t) { TFeeFormulaTree::AddtongjiNode(c, t); });
    N子级 = add(QStringLiteral("子级"), QKeySequence(), [](db::Connection& c, TTreeList& t) { TFeeFormulaTree::AddChildNode(c, t); });
    N删除 = add(QStringLiteral("删除"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
                [](db::Connection& c, TTreeList& t) { TFeeFormulaTree::deleteTreeGsNode(c, t); });
    N上移 = add(QStringLiteral("上移"), QKeySequence(Qt::CTRL | Qt::Key_Up), &TFeeFormulaTree::MoveUpNode);
    N下移 = add(QStringLiteral("下移"), QKeySequence(Qt::CTRL | Qt::Key_Down), &TFeeFormulaTree::MoveDownNode);
    N升级 = add(QStringLiteral("升级"), QKeySequence(Qt::CTRL | Qt::Key_Left), &TFeeFormulaTree::UpLeveNode);
    N降级 = add(QStringLiteral("降级"), QKeySequence(Qt::CTRL | Qt::Key_Right), &TFeeFormulaTree::DownLeveNode);
    TreeGs->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TreeGs, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pt) { PopGs->popup(TreeGs->viewport()->mapToGlobal(pt)); });
}

TFrmFLGL::~TFrmFLGL() = default;

void TFrmFLGL::showEvent(QShowEvent* e)
{
    // A window the user may size, unlike the fixed dialogs of the form base.
    QDialog::showEvent(e);
}

TTreeList& TFrmFLGL::TreeGsList() const { return TreeGsBinding->list(); }

bool TFrmFLGL::OpenFile(const QString& path)
{
    db::Connection mem;
    try {
        mem = TFeeLibrary::Open(path);
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(QStringLiteral("无法打开费率文件：") + path + QLatin1Char('\n') + db::plainText(e));
        return false;
    }
    // The grid model keeps a reference to the connection: it is refilled with the new copy.
    RateModel->setRows({});
    AdoCOn = std::move(mem);
    Fpath = path;
    EdtPath->setText(QFileInfo(path).fileName());
    Loadalldata();
    return true;
}

void TFrmFLGL::BtnOpenClick()
{
    // What is open is written back first; when that fails, it stays open and no picker shows.
    if (!MemeryToFile())
        return;
    QString path;
    if (!TFrmSelQfFile::ShowForm(path, QStringLiteral("GFL")))
        return;
    OpenFile(path);
}

bool TFrmFLGL::MemeryToFile()
{
    if (!AdoCOn.isOpen() || Fpath.isEmpty())
        return true;
    // Links the tree shows but the table does not hold yet (rows placed under a parent stored
    // later, rows whose parent is gone) are stored with the library.
    TFeeFormulaTree::SaveTreeGsNodeOrder(AdoCOn, TreeGsList());
    return TFeeLibrary::Save(AdoCOn, Fpath);
}

void TFrmFLGL::reject()
{
    if (!MemeryToFile() &&
        TMessageBox::ShowYesNo(QStringLiteral("费率文件未能保存，仍要关闭吗？关闭后本次修改将丢失。")) != MsgResult::Yes)
        return;
    TFormDBBase::reject();
}

void TFrmFLGL::BtnDiquClick()
{
    if (!AdoCOn.isOpen())
        return;
    TFrmDiqu::showform(AdoCOn);
    Loadalldata();
}

void TFrmFLGL::Loadalldata()
{
    AddDiqu();
    AddCanshu();
    TMainfeilv::AddQfMain(AdoCOn, QfRows);
    QfPanel->showTree();
    TFeeFormulaTree::AddQfGs(AdoCOn, TreeGsList());
}

void TFrmFLGL::AddDiqu()
{
    m_filling = true;
    Comdiqu->clear();
    Comdiqu->addItems(TFeeLibrary::Regions(AdoCOn));
    Comdiqu->setCurrentIndex(-1);
    ComboBox1->clear();
    m_filling = false;
    RateModel->setRows({});
}

void TFrmFLGL::AddCanshu()
{
    TMainfeilv::Loadcanshusheding(AdoCOn, Editors);
    // Lists only: the fee table is shown as the library holds it.
    TMainfeilv::AddDiqu(AdoCOn, AdoCOn, Editors, QfRows, false, false);
    showEditors();
}

void TFrmFLGL::showEditors()
{
    for (int i = 0; i < TFeeEditors::Count; ++i) {
        const TFeeEditor& e = Editors[i];
        if (cxVerticalGrid1->kind(e.column) == TPropertyGrid::FixedList) {
            cxVerticalGrid1->setItems(e.column, e.items);
            cxVerticalGrid1->setDropDownRows(e.column, e.dropDownRows);
        }
        cxVerticalGrid1->setValue(e.column, e.value);
    }
}

void TFrmFLGL::ComdiquChange()
{
    const QString keep = ComboBox1->currentText();
    m_filling = true;
    ComboBox1->clear();
    ComboBox1->addItems(TFeeLibrary::Standards(AdoCOn, Comdiqu->currentText()));
    const int i = ComboBox1->findText(keep);
    ComboBox1->setCurrentIndex(i >= 0 ? i : (ComboBox1->count() > 0 ? 0 : -1));
    m_filling = false;
    AddTreeFLSZ();
}

void TFrmFLGL::AddTreeFLSZ()
{
    RateModel->setRows(TFeeLibrary::RateRows(AdoCOn, Comdiqu->currentText(), ComboBox1->currentText(),
                                             ComboBox2->currentText()));
}

void TFrmFLGL::BtnCopyClick()
{
    const QString region = Comdiqu->currentText(), standard = ComboBox1->currentText();
    if (!AdoCOn.isOpen() || region.isEmpty() || standard.isEmpty())
        return;
    QString name;
    if (TFrminputtext::showform(name))
        TFeeLibrary::CopyStandard(AdoCOn, region, standard, name);
}

void TFrmFLGL::BtnRenameClick()
{
    const QString region = Comdiqu->currentText(), standard = ComboBox1->currentText();
    if (!AdoCOn.isOpen() || region.isEmpty() || standard.isEmpty())
        return;
    QString name = standard;
    if (!TFrminputtext::showform(name) || !TFeeLibrary::RenameStandard(AdoCOn, region, standard, name))
        return;
    m_filling = true;
    ComboBox1->clear();
    ComboBox1->addItems(TFeeLibrary::Standards(AdoCOn, region));
    ComboBox1->setCurrentIndex(-1);
    m_filling = false;
    RateModel->setRows({});
    // The preview lists name the standards too.
    AddCanshu();
}

void TFrmFLGL::BtnGuifeiClick()
{
    const QString region = Comdiqu->currentText(), standard = ComboBox1->currentText();
    if (!AdoCOn.isOpen() || region.isEmpty() || standard.isEmpty())
        return;
    TFrmEditGF::ShowForm(region, standard, AdoCOn);
}

void TFrmFLGL::EditorChanged(const QString& name, const QString& value)
{
    const int i = Editors.indexOfColumn(name);
    if (!AdoCOn.isOpen() || i < 0)
        return;
    Editors[i].value = value;
    if (i == TFeeEditors::工程所在地 || i == TFeeEditors::费率标准) {
        TMainfeilv::WriteParam(AdoCOn, Editors[i].column, value);
        TMainfeilv::AddFeilvBiaozhun(AdoCOn, AdoCOn, Editors, QfRows, true, false);
    } else {
        TMainfeilv::ItemChanged(AdoCOn, AdoCOn, Editors, i, QfRows, false);
    }
    showEditors();
    QfPanel->showTree();
}

void TFrmFLGL::EditorValidated(const QString& name, const QString& value)
{
    const int i = Editors.indexOfColumn(name);
    if (!AdoCOn.isOpen() || i < 0)
        return;
    bool ok = false;
    if (i == TFeeEditors::工地转移)
        ok = TMainfeilv::SiteTransferChanged(AdoCOn, AdoCOn, value, kPlaces, QfRows, false);
    else if (i >= TFeeEditors::综合里程 && i <= TFeeEditors::水)
        ok = TMainfeilv::FoodDistanceChanged(AdoCOn, AdoCOn, Editors, i, value, kPlaces, QfRows, false);
    else if (i >= TFeeEditors::养老保险 && i <= TFeeEditors::工伤保险)
        ok = TMainfeilv::StatutoryRateChanged(AdoCOn, Editors, i, value, QfRows);
    else if (i == TFeeEditors::计划利润率 || i == TFeeEditors::税金综合税率)
        ok = TMainfeilv::ProfitTaxChanged(AdoCOn, Editors, i, value);
    if (ok)
        Editors[i].value = value.trimmed();
    // A refused value goes back to what is stored.
    showEditors();
    QfPanel->showTree();
}

void TFrmFLGL::showForm(const QString&)
{
    TFrmFLGL f;
    ModalRunner::exec(&f);
}
