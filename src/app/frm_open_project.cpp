#include "frm_open_project.h"

#include "recent_files.h"
#include "ui/modal_runner.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The node kind is kept with the first column (a hidden column would take the tree's
// indentation and expand marks with it).
const QString kFolder = QStringLiteral("文件夹");
const QString kFile = QStringLiteral("文件");
constexpr int KindRole = Qt::UserRole;
enum Col { ColName = 0, ColPath = 1 };

QString kindOf(const QTreeWidgetItem* it) { return it->data(ColName, KindRole).toString(); }
}

TFrmOpenProject::TFrmOpenProject(QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("最近文件"));
    TreePro = new QTreeWidget(this);
    TreePro->setColumnCount(2);
    TreePro->setHeaderLabels({QStringLiteral("文件名"), QStringLiteral("文件路径")});
    TreePro->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TreePro->setMinimumSize(640, 360);
    TreePro->header()->resizeSection(ColName, 240);
    BtnOK = new QPushButton(QStringLiteral("确定"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    auto* bl = new QHBoxLayout;
    bl->addStretch();
    bl->addWidget(BtnOK);
    bl->addWidget(BtnCancel);
    auto* l = new QVBoxLayout(this);
    l->addWidget(TreePro);
    l->addLayout(bl);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmOpenProject::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(TreePro, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it, int) { TreeProDblClick(it); });
}

void TFrmOpenProject::LoadTree()
{
    TreePro->clear();
    const QStringList paths = TRecentFiles::RecentPaths(false);
    if (paths.isEmpty())
        return;
    auto* folder = new QTreeWidgetItem(TreePro, {QStringLiteral("最近文件..."), QString()});
    folder->setData(ColName, KindRole, kFolder);
    folder->setIcon(ColName, style()->standardIcon(QStyle::SP_DirIcon));
    folder->setFlags(folder->flags() & ~Qt::ItemIsSelectable);
    for (const QString& p : paths) {
        if (!QFileInfo(p).isFile())  // files deleted since keep their row but are not offered
            continue;
        auto* it = new QTreeWidgetItem(folder, {QFileInfo(p).fileName(), p});
        it->setData(ColName, KindRole, kFile);
        it->setIcon(ColName, style()->standardIcon(QStyle::SP_FileIcon));
    }
    TreePro->expandAll();
}

QStringList TFrmOpenProject::SelectedPaths() const
{
    // Top to bottom, whatever order the rows were selected in.
    QStringList out;
    for (int i = 0; i < TreePro->topLevelItemCount(); ++i) {
        QTreeWidgetItem* folder = TreePro->topLevelItem(i);
        for (int j = 0; j < folder->childCount(); ++j) {
            QTreeWidgetItem* it = folder->child(j);
            if (it->isSelected() && kindOf(it) == kFile)
                out << it->text(ColPath);
        }
    }
    return out;
}

void TFrmOpenProject::BtnOKClick()
{
    const QStringList paths = SelectedPaths();
    if (paths.isEmpty())
        return;
    FResult = paths;
    accept();
}

void TFrmOpenProject::TreeProDblClick(QTreeWidgetItem* item)
{
    if (!item || kindOf(item) != kFile)
        return;
    FResult = {item->text(ColPath)};
    accept();
}

bool TFrmOpenProject::ShowForm(QStringList& Fpath)
{
    TFrmOpenProject f;
    f.LoadTree();
    if (ModalRunner::exec(&f) != QDialog::Accepted || f.FResult.isEmpty())
        return false;
    Fpath << f.FResult;
    return true;
}
