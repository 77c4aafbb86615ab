#include "frm_diqu.h"

#include "fee_library.h"
#include "frm_inputtext.h"
#include "modal_runner.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TFrmDiqu::TFrmDiqu(db::Connection& Adocon, QWidget* parent) : TFormDBBase(parent), FAdocon(Adocon)
{
    setWindowTitle(QStringLiteral("费率地区"));
    auto* lay = new QHBoxLayout(this);
    TreeDiqu = new QTreeWidget(this);
    TreeDiqu->setObjectName(QStringLiteral("TreeDiqu"));
    TreeDiqu->setColumnCount(3);
    TreeDiqu->setHeaderLabels({QStringLiteral("地区"), QStringLiteral("ORDER_ID"), QStringLiteral("系统项")});
    TreeDiqu->setColumnHidden(1, true);
    TreeDiqu->setColumnHidden(2, true);
    TreeDiqu->setRootIsDecorated(false);
    TreeDiqu->setMinimumSize(220, 360);
    TreeDiqu->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The focused region in yellow.
    QPalette pal = TreeDiqu->palette();
    pal.setColor(QPalette::Highlight, QColor(Qt::yellow));
    pal.setColor(QPalette::HighlightedText, QColor(Qt::black));
    TreeDiqu->setPalette(pal);
    lay->addWidget(TreeDiqu);
    auto* side = new QVBoxLayout;
    BtnCopy = new QPushButton(QStringLiteral("复制"), this);
    BtnDelete = new QPushButton(QStringLiteral("删除"), this);
    BtnUp = new QPushButton(QStringLiteral("上移"), this);
    BtnDown = new QPushButton(QStringLiteral("下移"), this);
    for (QPushButton* b : {BtnCopy, BtnDelete, BtnUp, BtnDown})
        side->addWidget(b);
    side->addStretch();
    lay->addLayout(side);
    connect(BtnCopy, &QPushButton::clicked, this, &TFrmDiqu::BtnCopyClick);
    connect(BtnDelete, &QPushButton::clicked, this, &TFrmDiqu::BtnDeleteClick);
    connect(BtnUp, &QPushButton::clicked, this, &TFrmDiqu::BtnUpClick);
    connect(BtnDown, &QPushButton::clicked, this, &TFrmDiqu::BtnDownClick);
    connect(TreeDiqu, &QTreeWidget::itemDoubleClicked, this, [this] { RenameFocused(); });
}

void TFrmDiqu::FillList(const QString& focusName)
{
    TreeDiqu->clear();
    QTreeWidgetItem* focus = nullptr;
    for (const TFeeLibrary::Region& r : TFeeLibrary::RegionRows(FAdocon)) {
        auto* it = new QTreeWidgetItem(TreeDiqu, {r.name, QString::number(r.order),
                                                  r.system ? QStringLiteral("Y") : QStringLiteral("N")});
        if (r.name == focusName)
            focus = it;
    }
    if (!focus && TreeDiqu->topLevelItemCount() > 0)
        focus = TreeDiqu->topLevelItem(0);
    if (focus)
        TreeDiqu->setCurrentItem(focus);
}

void TFrmDiqu::SaveOrderId()
{
    QStringList names;
    for (int i = 0; i < TreeDiqu->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = TreeDiqu->topLevelItem(i);
        it->setText(1, QString::number(i + 1));
        names << it->text(0);
    }
    TFeeLibrary::SaveOrderId(FAdocon, names);
}

QString TFrmDiqu::focusedName() const
{
    const QTreeWidgetItem* it = TreeDiqu->currentItem();
    return it ? it->text(0) : QString();
}

void TFrmDiqu::BtnCopyClick()
{
    const QString old = focusedName();
    if (old.isEmpty())
        return;
    QString name;
    if (!TFrminputtext::showform(name))
        return;
    if (TFeeLibrary::CopyRegion(FAdocon, old, name))
        FillList(name);
}

void TFrmDiqu::RenameFocused()
{
    const QString old = focusedName();
    if (old.isEmpty() || TFeeLibrary::IsSystemRegion(FAdocon, old))
        return;
    QString name = old;
    if (!TFrminputtext::showform(name))
        return;
    // The list shows the new name at once, so later commands work on the region as it is now.
    if (TFeeLibrary::RenameRegion(FAdocon, old, name))
        FillList(name);
}

void TFrmDiqu::BtnDeleteClick()
{
    const QString name = focusedName();
    if (name.isEmpty())
        return;
    const int row = TreeDiqu->indexOfTopLevelItem(TreeDiqu->currentItem());
    if (!TFeeLibrary::DeleteRegion(FAdocon, name))
        return;
    delete TreeDiqu->takeTopLevelItem(row);
}

void TFrmDiqu::move(int delta)
{
    QTreeWidgetItem* it = TreeDiqu->currentItem();
    if (!it)
        return;
    const int row = TreeDiqu->indexOfTopLevelItem(it);
    const int to = row + delta;
    if (to < 0 || to >= TreeDiqu->topLevelItemCount())
        return;
    TreeDiqu->takeTopLevelItem(row);
    TreeDiqu->insertTopLevelItem(to, it);
    TreeDiqu->setCurrentItem(it);
    SaveOrderId();
}

void TFrmDiqu::BtnUpClick() { move(-1); }
void TFrmDiqu::BtnDownClick() { move(1); }

void TFrmDiqu::showform(db::Connection& Adocon)
{
    if (!Adocon.isOpen())
        return;
    TFrmDiqu f(Adocon);
    f.FillList();
    f.SaveOrderId();
    ModalRunner::exec(&f);
}
