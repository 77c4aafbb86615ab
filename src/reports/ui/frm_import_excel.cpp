#include "frm_import_excel.h"

#include "frm_sel_sheet.h"
#include "item_tree_binding.h"
#include "message_box.h"
#include "modal_runner.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

std::function<QString(QWidget*)> TFrmImportExcel::chooseExcelFile = [](QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("打开"), QString(),
                                        QStringLiteral("Excel文件 (*.xls *.xlsx)"));
};

TFrmImportExcel::TFrmImportExcel(QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("从Excel导入"));
    auto* lay = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto button = [this, top](const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        top->addWidget(b);
        return b;
    };
    cxButton1 = button("全选");
    cxButton2 = button("全消");
    cxButton3 = button("打开");
    ComboBox1 = new QComboBox(this);
    ComboBox1->setEnabled(false);
    ComboBox1->setMinimumWidth(140);
    top->addWidget(ComboBox1);
    cxButton4 = button("切换Sheet页");
    cxButton5 = button("清除未勾选行");
    cxButton6 = button("清除空名称行");
    cxButton7 = button("识别层次");
    cxButton8 = button("导入");
    top->addStretch();
    lay->addLayout(top);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setVisible(false);
    lay->addWidget(ProgressBar1);

    cxTreeList1 = new QTreeView(this);
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cxTreeList1->setSortingEnabled(false);
    cxTreeList1->header()->setSectionsMovable(false);
    cxTreeList1->header()->setSectionsClickable(true);
    cxTreeList1->setContextMenuPolicy(Qt::CustomContextMenu);
    m_binding = new TItemTreeBinding(cxTreeList1, &m_imp.grid(), false);
    m_binding->model()->setCheckColumn(m_imp.grid().columnAt(TImportExcel::kTick).name);
    cxTreeList1->setColumnWidth(TImportExcel::kTick, 50);
    for (int c = TImportExcel::kFirstData; c <= TImportExcel::kLastData; ++c)
        cxTreeList1->setColumnWidth(c, 90);
    cxTreeList1->installEventFilter(this);
    lay->addWidget(cxTreeList1, 1);

    PopupMenu1 = new QMenu(this);
    for (const TImportRoleInfo& info : TImportExcel::Roles()) {
        QAction* a = PopupMenu1->addAction(info.caption);
        a->setObjectName(QString::fromLatin1(info.menuName));
        const TImportRole role = info.role;
        connect(a, &QAction::triggered, this, [this, role] { m_imp.setRole(role, SelColIndex); });
        m_roleActions.insert(int(role), a);
    }
    PopupMenu1->addSeparator();
    N13 = PopupMenu1->addAction(QStringLiteral("清除对应关系"));
    connect(N13, &QAction::triggered, this, [this] { m_imp.clearRole(SelColIndex); });

    PopupMenu2 = new QMenu(this);
    N14 = PopupMenu2->addAction(QStringLiteral("选择"));
    N15 = PopupMenu2->addAction(QStringLiteral("取消选择"));
    N16 = PopupMenu2->addAction(QStringLiteral("粘贴"));
    N16->setShortcut(QKeySequence::Paste);
    connect(N14, &QAction::triggered, this, [this] { m_imp.tickSelected(true); });
    connect(N15, &QAction::triggered, this, [this] { m_imp.tickSelected(false); });
    connect(N16, &QAction::triggered, this, &TFrmImportExcel::paste);
    connect(cxTreeList1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu2->popup(cxTreeList1->viewport()->mapToGlobal(p)); });
    connect(cxTreeList1->header(), &QHeaderView::sectionClicked, this, [this](int c) { headerClicked(c); });

    connect(cxButton1, &QPushButton::clicked, this, [this] { m_imp.tickAll(true); });
    connect(cxButton2, &QPushButton::clicked, this, [this] { m_imp.tickAll(false); });
    connect(cxButton3, &QPushButton::clicked, this, &TFrmImportExcel::openFile);
    connect(cxButton4, &QPushButton::clicked, this, &TFrmImportExcel::switchSheet);
    connect(cxButton5, &QPushButton::clicked, this, [this] { m_imp.clearUnticked(); });
    connect(cxButton6, &QPushButton::clicked, this, [this] { m_imp.clearEmptyName(); });
    connect(cxButton7, &QPushButton::clicked, this, [this] {
        if (m_imp.recognizeLevels())
            cxTreeList1->expandAll();
    });
    connect(cxButton8, &QPushButton::clicked, this, [this] {
        if (m_imp.checkRoles())
            accept();
    });

    m_imp.onProgress = [this](int done, int total) {
        ProgressBar1->setMaximum(std::max(total, 1));
        ProgressBar1->setValue(done);
    };
    resize(1000, 620);
}

TFrmImportExcel::~TFrmImportExcel()
{
    // The grid's view model watches m_imp's grid, which dies with this object's members, before
    // the child widgets would go: the view (with its binding and model) goes first.
    delete cxTreeList1;
}

void TFrmImportExcel::headerClicked(int column, bool showMenu)
{
    if (column == TImportExcel::kTick)
        return;
    SelColIndex = column;
    if (showMenu)
        PopupMenu1->popup(QCursor::pos());
}

void TFrmImportExcel::paste()
{
    const QString text = QApplication::clipboard()->text();
    // Nothing to paste: the rows already loaded stay.
    if (text.isEmpty()) {
        TMessageBox::ShowMessage(QStringLiteral("剪贴板中没有可粘贴的文本"));
        return;
    }
    m_imp.pasteText(text);
}

void TFrmImportExcel::showSheets()
{
    ComboBox1->clear();
    ComboBox1->addItems(m_imp.sheetNames());
    ComboBox1->setCurrentIndex(m_imp.currentSheet());
}

void TFrmImportExcel::openFile()
{
    const QString path = chooseExcelFile ? chooseExcelFile(this) : QString();
    if (path.isEmpty())
        return;
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    const bool ok = m_imp.openWorkbook(path);
    ProgressBar1->setVisible(false);
    if (ok)
        showSheets();
}

void TFrmImportExcel::switchSheet()
{
    if (ComboBox1->count() == 0)
        return;
    int index = ComboBox1->currentIndex();
    if (!TFrmSelSheet::ShowForm(m_imp.sheetNames(), index))
        return;
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    const bool ok = m_imp.loadSheet(index);
    ProgressBar1->setVisible(false);
    if (ok)
        ComboBox1->setCurrentIndex(index);
}

bool TFrmImportExcel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cxTreeList1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        paste();
        return true;
    }
    return TFormDBBase::eventFilter(watched, event);
}

bool TFrmImportExcel::openForm(AryPitem& items)
{
    items.clear();
    TFrmImportExcel f;
    if (ModalRunner::exec(&f) != QDialog::Accepted)
        return false;
    items = f.logic().result();
    return true;
}
