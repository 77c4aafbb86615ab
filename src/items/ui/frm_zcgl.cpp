#include "frm_zcgl.h"

#include "bill_template.h"
#include "bills_tree_source.h"
#include "db/data_file.h"
#include "frm_sel_zc.h"
#include "item_tree_binding.h"
#include "message_box.h"
#include "modal_runner.h"
#include "tree_list.h"
#include "file_dialog_folder.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

std::function<bool(QString&)> TFrmZCGL::DaihaoPicker;
std::function<QString()> TFrmZCGL::ImportFileHook;

namespace {

// The 代号 cell: a line edit with a "..." button that opens the summary-code picker.
class TDaihaoDelegate : public QStyledItemDelegate {
public:
    TDaihaoDelegate(TFrmZCGL* owner) : QStyledItemDelegate(owner), m_owner(owner) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* w = new QWidget(parent);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        auto* e = new QLineEdit(w);
        e->setObjectName(QStringLiteral("EdtDaihao"));
        auto* b = new QToolButton(w);
        b->setObjectName(QStringLiteral("BtnDaihao"));
        b->setText(QStringLiteral("..."));
        b->setEnabled(bool(TFrmZCGL::DaihaoPicker));
        l->addWidget(e, 1);
        l->addWidget(b);
        w->setFocusProxy(e);
        QObject::connect(b, &QToolButton::clicked, w, [this, w] {
            // The editing ends before the picker shows; the picker writes the cell.
            auto* self = const_cast<TDaihaoDelegate*>(this);
            emit self->commitData(w);
            emit self->closeEditor(w);
            m_owner->TreeQ代号ButtonClick();
        });
        return w;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        editor->findChild<QLineEdit*>()->setText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, editor->findChild<QLineEdit*>()->text(), Qt::EditRole);
    }

private:
    TFrmZCGL* m_owner;
};

}  // namespace

TFrmZCGL::TFrmZCGL(QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("清单范本"));
    setSizeGripEnabled(true);
    setMinimumSize(800, 560);
    auto* lay = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("清单范本"), this));
    EdtPath = new QLineEdit(this);
    EdtPath->setReadOnly(true);
    top->addWidget(EdtPath, 1);
    cxButton1 = new QPushButton(QStringLiteral("打开"), this);
    cxButton2 = new QPushButton(QStringLiteral("保存"), this);
    top->addWidget(cxButton1);
    top->addWidget(cxButton2);
    lay->addLayout(top);
    connect(cxButton1, &QPushButton::clicked, this, &TFrmZCGL::cxButton1Click);
    connect(cxButton2, &QPushButton::clicked, this, [this] { cxButton2Click(); });

    TreeQ = new QTreeView(this);
    TreeQ->setObjectName(QStringLiteral("TreeQ"));
    TreeQBinding = new TItemTreeBinding(TreeQ, std::make_unique<TTreeList>(QStringLiteral("TreeQ"), TBillTemplate::Columns()));
    for (const QString& c : {QStringLiteral("ID"), QStringLiteral("PARENT_ID"), QStringLiteral("LEVE"),
                             QStringLiteral("ORDER_ID")})
        list().setColumnVisible(c, false);
    list().setColumnCaption(QStringLiteral("固定ID"), QStringLiteral("新建导入"));
    // The tree lines in the first shown column (the key columns before it are hidden).
    TreeQ->setTreePosition(list().columnIndex(QStringLiteral("编号")));
    TreeQBinding->model()->setEditableColumns({QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("单位"),
                                               QStringLiteral("代号"), QStringLiteral("计算公式")});
    TreeQBinding->model()->setCheckColumn(QStringLiteral("固定ID"));
    TreeQ->setItemDelegateForColumn(list().columnIndex(QStringLiteral("代号")), new TDaihaoDelegate(this));
    connect(TreeQBinding->model(), &TItemTreeModel::cellEdited, this,
            [this](TTreeNode* n, int) { TBillTemplate::SaveRow(AdoCOn, n); });
    TreeQ->setColumnWidth(list().columnIndex(QStringLiteral("编号")), 140);
    TreeQ->setColumnWidth(list().columnIndex(QStringLiteral("名称")), 300);
    lay->addWidget(TreeQ, 1);

    PopupMenu1 = new QMenu(this);
    N1 = PopupMenu1->addAction(QStringLiteral("导入"), this, &TFrmZCGL::N1Click);
    N2 = PopupMenu1->addAction(QStringLiteral("清除"), this, &TFrmZCGL::N2Click);
    N3 = PopupMenu1->addAction(QStringLiteral("上移"), this, &TFrmZCGL::N3Click);
    N4 = PopupMenu1->addAction(QStringLiteral("下移"), this, &TFrmZCGL::N4Click);
    N5 = PopupMenu1->addAction(QStringLiteral("展开"), this, [this] { list().fullExpand(); });
    N6 = PopupMenu1->addAction(QStringLiteral("收拢"), this, [this] { list().fullCollapse(); });
    TreeQ->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TreeQ, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pt) { PopupMenu1->popup(TreeQ->viewport()->mapToGlobal(pt)); });
}

void TFrmZCGL::showEvent(QShowEvent* e)
{
    // A window the user may size, unlike the fixed dialogs of the form base.
    QDialog::showEvent(e);
}

TTreeList& TFrmZCGL::list() const { return TreeQBinding->list(); }

bool TFrmZCGL::OpenFile(const QString& path)
{
    db::Connection mem;
    try {
        mem = TBillTemplate::Open(path);
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(QStringLiteral("无法打开清单范本：") + path + QLatin1Char('\n') + db::plainText(e));
        return false;
    }
    AdoCOn = std::move(mem);
    Fpath = path;
    EdtPath->setText(QFileInfo(path).fileName());
    TBillTemplate::AddTree(AdoCOn, list());
    return true;
}

void TFrmZCGL::cxButton1Click()
{
    // The open template is written back first, whatever happens in the picker; when that
    // fails, it stays open and no picker shows.
    if (!cxButton2Click())
        return;
    QString path;
    if (!TFrmSelZC::ShowForm(path))
        return;
    OpenFile(path);
}

bool TFrmZCGL::cxButton2Click()
{
    if (!AdoCOn.isOpen())
        return true;
    return TBillTemplate::Save(AdoCOn, list(), Fpath);
}

void TFrmZCGL::N1Click()
{
    if (!AdoCOn.isOpen())
        return;
    QString file;
    if (ImportFileHook) {
        file = ImportFileHook();
    } else {
        file = TFileDialogFolder::Remember(QFileDialog::getOpenFileName(
            this, QStringLiteral("导入"), TFileDialogFolder::StartIn(), QStringLiteral("*.dat (*.dat)")));
    }
    if (file.isEmpty())
        return;
    TMdbBillsTreeSource src(file);
    TBillTemplate::Import(AdoCOn, src, list());
}

void TFrmZCGL::N2Click()
{
    if (AdoCOn.isOpen())
        TBillTemplate::Clear(AdoCOn, list());
}

void TFrmZCGL::N3Click() { TBillTemplate::MoveUp(list()); }
void TFrmZCGL::N4Click() { TBillTemplate::MoveDown(list()); }

void TFrmZCGL::TreeQ代号ButtonClick()
{
    TTreeNode* n = list().focused();
    if (!DaihaoPicker || !n || !AdoCOn.isOpen())
        return;
    QString code = n->text(QStringLiteral("代号"));
    if (!DaihaoPicker(code))
        return;
    n->setText(QStringLiteral("代号"), code);
    TBillTemplate::SaveDaihao(AdoCOn, n);
}

void TFrmZCGL::ShowForm()
{
    TFrmZCGL f;
    ModalRunner::exec(&f);
}
