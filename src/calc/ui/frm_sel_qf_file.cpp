#include "frm_sel_qf_file.h"

#include "modal_runner.h"
#include "project_properties.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TFrmSelQfFile::TFrmSelQfFile(const QString& fir, QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("选择文件"));
    auto* lay = new QVBoxLayout(this);
    TreeFile = new QTreeWidget(this);
    TreeFile->setObjectName(QStringLiteral("TreeFile"));
    TreeFile->setColumnCount(2);
    TreeFile->setHeaderLabels({QStringLiteral("文件名称"), QStringLiteral("路径")});
    TreeFile->setColumnHidden(1, true);
    TreeFile->setRootIsDecorated(false);
    TreeFile->setMinimumSize(360, 300);
    for (const auto& f : TQfFiles::List(fir))
        new QTreeWidgetItem(TreeFile, {f.first, f.second});
    if (TreeFile->topLevelItemCount() > 0)
        TreeFile->setCurrentItem(TreeFile->topLevelItem(0));
    lay->addWidget(TreeFile);
    AddOkCancel(this, lay, BtnOK, BtnCancel);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmSelQfFile::BtnOKClick);
    connect(TreeFile, &QTreeWidget::itemDoubleClicked, this, [this] { BtnOKClick(); });
}

QString TFrmSelQfFile::chosenPath() const
{
    const QTreeWidgetItem* i = TreeFile->currentItem();
    return i ? i->text(1) : QString();
}

void TFrmSelQfFile::BtnOKClick()
{
    if (!TreeFile->currentItem())
        return;
    accept();
}

bool TFrmSelQfFile::ShowForm(QString& Fpath, const QString& fir)
{
    TFrmSelQfFile f(fir);
    if (ModalRunner::exec(&f) != QDialog::Accepted || f.chosenPath().isEmpty())
        return false;
    Fpath = f.chosenPath();
    return true;
}
