#include "frm_sel_imreport.h"

#include "frm_sel_imreport_o.h"
#include "item_tree_binding.h"
#include "message_box.h"
#include "modal_runner.h"
#include "working_copy.h"
#include "file_dialog_folder.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

std::function<QString(QWidget*, const QString&, const QString&)> TFrmSelImreport::chooseOpenPath =
    [](QWidget* parent, const QString& dir, const QString& filter) {
        return TFileDialogFolder::Remember(
            QFileDialog::getOpenFileName(parent, QStringLiteral("打开"), TFileDialogFolder::StartIn(dir), filter));
    };

TFrmSelImreport::TFrmSelImreport(const QString& Path, bool old, QWidget* parent)
    : TFormDBBase(parent), Adoreport(db::Connection::memory()), m_old(old)
{
    setObjectName(old ? QStringLiteral("FrmSelImreportO") : QStringLiteral("FrmSelImreport"));
    setWindowTitle(QStringLiteral("导入报表文件"));
    auto* lay = new QVBoxLayout(this);
    Tree = new QTreeView(this);
    Tree->setMinimumSize(420, 420);
    Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lay->addWidget(Tree);
    m_binding = new TItemTreeBinding(Tree, Treport::MakeTreeSysReport());
    m_binding->model()->setCheckColumn(QStringLiteral("CHK"));
    Tree->header()->resizeSection(0, 38);
    Tree->header()->resizeSection(1, 320);
    if (!old)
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
    ChkFoot = new QCheckBox(QStringLiteral("含签字栏"));
    ChkFoot->setObjectName(QStringLiteral("ChkFoot"));
    opts->addWidget(Chk全选);
    opts->addWidget(CheSet);
    opts->addWidget(ChkFoot);
    opts->addStretch();
    lay->addLayout(opts);
    connect(Chk全选, &QCheckBox::toggled, this, [this](bool on) {
        TTreeUpdate upd(list());
        for (TTreeNode* n : list().rows())
            n->setText(QStringLiteral("CHK"), on ? QStringLiteral("Y") : QStringLiteral("N"));
    });

    AddOkCancel(this, lay, BtnOK, BtnClose, QStringLiteral("关闭"));
    connect(BtnOK, &QPushButton::clicked, this, [this] {
        if (BtnOKClick())
            accept();
    });

    WorkingCopy::preparePragmas(Adoreport);
    bool taken = TReportPackage::Load(Adoreport, Path, old, &loadError);
    if (!taken)
        TMessageBox::ShowMessage(loadError);
    else
        TReportPackage::LoadTree(Adoreport, list(), old);
    list().fullExpand();
    const bool haveSet = taken && !old && TReportPackage::HasSettings(Adoreport);
    const bool haveFoot = taken && !old && TReportPackage::HasFooter(Adoreport);
    CheSet->setVisible(haveSet);
    CheSet->setChecked(haveSet);
    ChkFoot->setVisible(haveFoot);
    ChkFoot->setChecked(haveFoot);
}

TTreeList& TFrmSelImreport::list() const { return m_binding->list(); }

bool TFrmSelImreport::BtnOKClick()
{
    bool any = false;
    for (TTreeNode* n : list().rows())
        if (Treport::IsReport(n) && n->text(QStringLiteral("CHK")) == QLatin1String("Y"))
            any = true;
    if (!any) {
        TMessageBox::ShowMessage(QStringLiteral("请对需要导入的报表进行打勾"));
        return false;
    }
    if (!CheSet->isHidden() && CheSet->isChecked()) {
        QString error;
        if (!TReportPackage::ReadSettings(Adoreport, &settings, &error)) {
            TMessageBox::ShowMessage(error);
            return false;
        }
    }
    return TReportPackage::SelReportToFAryPRepoert(Adoreport, list(), m_old);
}

bool TFrmSelImreport::run(TFrmSelImreport& f, bool& haveqianzi, bool& haveset, TPackageSettings* settings)
{
    if (ModalRunner::exec(&f) != QDialog::Accepted)
        return false;
    haveqianzi = !f.ChkFoot->isHidden() && f.ChkFoot->isChecked();
    haveset = !f.CheSet->isHidden() && f.CheSet->isChecked();
    if (settings && haveset)
        *settings = f.settings;
    return true;
}

bool TFrmSelImreport::ShowForm(const QString& Path, bool& haveqianzi, bool& haveset, TPackageSettings* settings)
{
    TFrmSelImreport f(Path);
    return run(f, haveqianzi, haveset, settings);
}

static void reportUnsupported(const QStringList& names)
{
    if (!names.isEmpty())
        TMessageBox::ShowMessage(QStringLiteral("以下报表的模板格式不受支持，已原样保存，不能预览和打印：\n") +
                                 names.join(QLatin1Char('\n')));
}

bool TFrmSelImreport::ImportReport(const TReportStore& target, TTreeList& tree, db::Connection* proadocon,
                                   QWidget* parent)
{
    const QString path = chooseOpenPath(parent, TReportPackage::DefaultFolder(), QStringLiteral("Nreport (*.Nreport)"));
    if (path.trimmed().isEmpty())
        return false;
    bool haveqianzi = false, haveset = false;
    TPackageSettings settings;
    if (!ShowForm(path, haveqianzi, haveset, &settings))
        return false;
    QStringList unsupported;
    const bool ok = TReportPackage::Import(target, tree, target.system ? nullptr : proadocon,
                                           haveset ? &settings : nullptr, &unsupported);
    if (ok)
        reportUnsupported(unsupported);
    return ok;
}

bool TFrmSelImreport::ImportReportO(const TReportStore& target, TTreeList& tree, QWidget* parent)
{
    const QString path =
        chooseOpenPath(parent, TReportPackage::DefaultFolder(), QStringLiteral("glreport (*.glreport)"));
    if (path.trimmed().isEmpty())
        return false;
    if (!TFrmSelImreportO::ShowForm(path))
        return false;
    QStringList unsupported;
    const bool ok = TReportPackage::Import(target, tree, nullptr, nullptr, &unsupported);
    if (ok)
        reportUnsupported(unsupported);
    return ok;
}
