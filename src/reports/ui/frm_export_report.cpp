#include "frm_export_report.h"

#include "item_tree_binding.h"
#include "message_box.h"
#include "modal_runner.h"
#include "report_package.h"
#include "file_dialog_folder.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

std::function<QString(QWidget*, const QString&)> TFrmExportReport::chooseSavePath = [](QWidget* parent,
                                                                                       const QString& dir) {
    QFileDialog d(parent, QStringLiteral("保存"), TFileDialogFolder::StartIn(dir), QStringLiteral("Nreport (*.Nreport)"));
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setDefaultSuffix(QStringLiteral("Nreport"));
    return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty()
               ? TFileDialogFolder::Remember(d.selectedFiles().front())
               : QString();
};

TFrmExportReport::TFrmExportReport(const TReportStore& src, db::Connection* proadocon, QWidget* parent)
    : TFormDBBase(parent), Fadocon(src), Fproadocon(proadocon)
{
    setObjectName(QStringLiteral("FrmExportReport"));
    setWindowTitle(QStringLiteral("导出报表模板"));
    auto* lay = new QVBoxLayout(this);
    Tree = new QTreeView(this);
    Tree->setMinimumSize(420, 420);
    Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lay->addWidget(Tree);
    m_binding = new TItemTreeBinding(Tree, Treport::MakeTreeSysReport());
    m_binding->model()->setCheckColumn(QStringLiteral("CHK"));
    Tree->header()->resizeSection(0, 38);
    Tree->header()->resizeSection(1, 320);
    connect(m_binding->model(), &TItemTreeModel::cellEdited, this, [this](TTreeNode* n, int column) {
        if (column == list().columnIndex(QStringLiteral("CHK"))) {
            TTreeUpdate upd(list());
            Treport::TickDescendants(n, n->text(column));
        }
    });

    auto* opts = new QHBoxLayout;
    Chk全选 = new QCheckBox(QStringLiteral("全选"));
    CheSet = new QCheckBox(QStringLiteral("含报表设置"));
    CheSet->setObjectName(QStringLiteral("CheSet"));
    opts->addWidget(Chk全选);
    opts->addWidget(CheSet);
    opts->addStretch();
    lay->addLayout(opts);
    connect(Chk全选, &QCheckBox::toggled, this, [this](bool on) {
        TTreeUpdate upd(list());
        for (TTreeNode* n : list().rows())
            n->setText(QStringLiteral("CHK"), on ? QStringLiteral("Y") : QStringLiteral("N"));
    });

    auto* pathRow = new QHBoxLayout;
    EdtPath = new QLineEdit;
    EdtPath->setReadOnly(true);
    Btn保存路径 = new QPushButton(QStringLiteral("保存路径"));
    pathRow->addWidget(EdtPath);
    pathRow->addWidget(Btn保存路径);
    lay->addLayout(pathRow);
    connect(Btn保存路径, &QPushButton::clicked, this, [this] {
        const QString p = chooseSavePath(this, TReportPackage::DefaultFolder());
        if (!p.isEmpty())
            EdtPath->setText(p);
    });

    AddOkCancel(this, lay, BtnOK, BtnClose, QStringLiteral("关闭"));
    connect(BtnOK, &QPushButton::clicked, this, [this] {
        if (BtnOKClick())
            accept();
    });

    Treport::AddTreeSysReport(*Fadocon.conn, list(), Fadocon.system ? Fadocon.key : QString());
    list().fullExpand();
}

TTreeList& TFrmExportReport::list() const { return m_binding->list(); }

bool TFrmExportReport::BtnOKClick()
{
    bool any = false;
    for (TTreeNode* n : list().rows())
        if (Treport::IsReport(n) && n->text(QStringLiteral("CHK")) == QLatin1String("Y"))
            any = true;
    if (!any) {
        TMessageBox::ShowMessage(QStringLiteral("请对需要导出的报表进行打勾"));
        return false;
    }
    const QString path = EdtPath->text().trimmed();
    if (path.isEmpty()) {
        TMessageBox::ShowMessage(QStringLiteral("请选择保存路径"));
        return false;
    }
    // The old file is replaced only once the new one is complete.
    if (QFileInfo::exists(path) && TMessageBox::ShowYesNo(QStringLiteral("文件已经存在，是否覆盖")) != MsgResult::Yes)
        return false;
    QString error;
    if (!TReportPackage::Write(path, Fadocon, list(), CheSet->isChecked() ? Fproadocon : nullptr, &error)) {
        TMessageBox::ShowMessage(error);
        return false;
    }
    return true;
}

bool TFrmExportReport::ShowForm(const TReportStore& src, db::Connection* proadocon, QWidget* parent)
{
    TFrmExportReport f(src, proadocon, parent);
    return ModalRunner::exec(&f) == QDialog::Accepted;
}
