#include "frm_sel_de.h"

#include "load_de_and_qd.h"
#include "message_box.h"
#include "modal_runner.h"
#include "uconst.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TFrmSelDE::TFrmSelDE(QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("选择定额"));
    auto* lay = new QVBoxLayout(this);
    Tree = new QTreeWidget(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setColumnCount(2);
    Tree->setHeaderLabels({QStringLiteral("定额名称"), QStringLiteral("路径")});
    Tree->setColumnHidden(1, true);
    Tree->setRootIsDecorated(false);
    Tree->header()->resizeSection(0, 600);
    Tree->setMinimumSize(620, 360);
    QPalette p = Tree->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Highlight, QColor::fromRgb(UConst::SelectBGColor));
        p.setColor(g, QPalette::HighlightedText, QColor::fromRgb(UConst::SelectFontColor));
    }
    Tree->setPalette(p);
    for (const QString& name : TloadDeAndQD::LibraryNames())
        new QTreeWidgetItem(Tree, {name, TloadDeAndQD::LibraryPath(name)});
    lay->addWidget(Tree);
    AddOkCancel(this, lay, BtnOK, BtnCancel);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmSelDE::BtnOKClick);
    connect(Tree, &QTreeWidget::itemDoubleClicked, this, [this] { BtnOKClick(); });
}

QString TFrmSelDE::chosenPath() const
{
    const QTreeWidgetItem* i = Tree->currentItem();
    return i ? i->text(1) : QString();
}

void TFrmSelDE::BtnOKClick()
{
    const QString path = chosenPath();
    if (path.isEmpty())
        return;
    const QString why = QFileInfo(path).isFile() ? TloadDeAndQD::CheckLibrary(path) : QStringLiteral("文件不存在");
    if (!why.isEmpty()) {
        TMessageBox::ShowMessage(QStringLiteral("无法打开定额库 ") + QFileInfo(path).fileName() + QStringLiteral("：") + why);
        return;
    }
    accept();
}

bool TFrmSelDE::ShowForm(const QString& de_type, QString& Fpath, bool All)
{
    Q_UNUSED(de_type);
    Q_UNUSED(All);
    TFrmSelDE f;
    if (ModalRunner::exec(&f) != QDialog::Accepted || f.chosenPath().isEmpty())
        return false;
    Fpath = f.chosenPath();
    return true;
}
