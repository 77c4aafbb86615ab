#include "frm_glqq.h"

#include "db/data_file.h"
#include "message_box.h"
#include "qq_data.h"
#include "ui/modal_runner.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
enum SfCol { SfName = 0, SfSID = 1, SfOrder = 2 };
enum QqCol { QqQQ = 0, QqName = 1, QqID = 2, QqSID = 3, QqOrder = 4 };

QWidget* buttonColumn(QWidget* parent, QPushButton*& add, QPushButton*& del, QPushButton*& up, QPushButton*& down)
{
    auto* w = new QWidget(parent);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    add = new QPushButton(QStringLiteral("添加"), w);
    del = new QPushButton(QStringLiteral("删除"), w);
    up = new QPushButton(QStringLiteral("上移"), w);
    down = new QPushButton(QStringLiteral("下移"), w);
    for (QPushButton* b : {add, del, up, down})
        l->addWidget(b);
    l->addStretch();
    return w;
}

// Moves the item one place among its top-level siblings; false at an end.
bool moveItem(QTreeWidget* tree, QTreeWidgetItem* item, int delta)
{
    const int i = tree->indexOfTopLevelItem(item);
    const int j = i + delta;
    if (i < 0 || j < 0 || j >= tree->topLevelItemCount())
        return false;
    const QSignalBlocker block(tree);
    tree->takeTopLevelItem(i);
    tree->insertTopLevelItem(j, item);
    tree->setCurrentItem(item);
    return true;
}

// Writes the 1-based position of every row into orderColumn and returns the keys of idColumn
// in the new order.
QList<qint64> renumberRows(QTreeWidget* tree, int orderColumn, int idColumn)
{
    QList<qint64> ids;
    const QSignalBlocker block(tree);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* r = tree->topLevelItem(i);
        r->setText(orderColumn, QString::number(i + 1));
        ids << r->text(idColumn).toLongLong();
    }
    return ids;
}
}  // namespace

TFrmGLQQ::TFrmGLQQ(QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("管理客服QQ"));
    TreeSF = new QTreeWidget(this);
    TreeSF->setColumnCount(3);
    TreeSF->setHeaderLabels({QStringLiteral("省份"), QStringLiteral("SID"), QStringLiteral("ORDER_ID")});
    TreeSF->setColumnHidden(SfSID, true);
    TreeSF->setColumnHidden(SfOrder, true);
    TreeSF->setRootIsDecorated(false);
    TreeSF->setMinimumSize(180, 300);
    TreeQQ = new QTreeWidget(this);
    TreeQQ->setColumnCount(5);
    TreeQQ->setHeaderLabels({QStringLiteral("QQ号码"), QStringLiteral("显示名称"), QStringLiteral("ID"),
                             QStringLiteral("SID"), QStringLiteral("ORDER_ID")});
    for (int c : {QqID, QqSID, QqOrder})
        TreeQQ->setColumnHidden(c, true);
    TreeQQ->setRootIsDecorated(false);
    TreeQQ->setMinimumSize(320, 300);

    auto* gSF = new QGroupBox(QStringLiteral("省份"), this);
    auto* lSF = new QHBoxLayout(gSF);
    lSF->addWidget(TreeSF);
    lSF->addWidget(buttonColumn(gSF, BtnAddSF, BtnDelSF, BtnUpSF, BtnDownSF));
    auto* gQQ = new QGroupBox(QStringLiteral("QQlist"), this);
    auto* lQQ = new QHBoxLayout(gQQ);
    lQQ->addWidget(TreeQQ);
    lQQ->addWidget(buttonColumn(gQQ, BtnAddQQ, BtnDelQQ, BtnUpQQ, BtnDownQQ));
    auto* l = new QHBoxLayout(this);
    l->addWidget(gSF);
    l->addWidget(gQQ);

    connect(BtnAddSF, &QPushButton::clicked, this, &TFrmGLQQ::BtnAddRegionClick);
    connect(BtnDelSF, &QPushButton::clicked, this, &TFrmGLQQ::BtnDelRegionClick);
    connect(BtnUpSF, &QPushButton::clicked, this, [this] { MoveRegion(-1); });
    connect(BtnDownSF, &QPushButton::clicked, this, [this] { MoveRegion(1); });
    connect(BtnAddQQ, &QPushButton::clicked, this, &TFrmGLQQ::BtnAddQQClick);
    connect(BtnDelQQ, &QPushButton::clicked, this, &TFrmGLQQ::BtnDelQQClick);
    connect(BtnUpQQ, &QPushButton::clicked, this, [this] { MoveQQ(-1); });
    connect(BtnDownQQ, &QPushButton::clicked, this, [this] { MoveQQ(1); });
    connect(TreeSF, &QTreeWidget::currentItemChanged, this, [this] { LoadContacts(); });
    connect(TreeSF, &QTreeWidget::itemChanged, this, &TFrmGLQQ::regionEdited);
    connect(TreeQQ, &QTreeWidget::itemChanged, this, &TFrmGLQQ::contactEdited);
}

void TFrmGLQQ::ShowForm()
{
    TFrmGLQQ f;
    try {
        f.AdoCOn = TQQData::Open();
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(db::refusalText(e, TQQData::DbPath()));
        return;
    }
    f.LoadRegions();
    ModalRunner::exec(&f);
}

qint64 TFrmGLQQ::currentSid() const
{
    QTreeWidgetItem* it = TreeSF->currentItem();
    return it ? it->text(SfSID).toLongLong() : -1;
}

void TFrmGLQQ::LoadRegions()
{
    m_filling = true;
    {
        const QSignalBlocker block(TreeSF);
        TreeSF->clear();
        for (const TQQRegion& r : TQQData::Regions(AdoCOn)) {
            auto* it = new QTreeWidgetItem(TreeSF, {r.name, QString::number(r.SID), QString::number(r.order)});
            it->setFlags(it->flags() | Qt::ItemIsEditable);
        }
        if (TreeSF->topLevelItemCount() > 0)
            TreeSF->setCurrentItem(TreeSF->topLevelItem(0));
    }
    m_filling = false;
    LoadContacts();
}

void TFrmGLQQ::LoadContacts()
{
    m_filling = true;
    const QSignalBlocker block(TreeQQ);
    TreeQQ->clear();
    const qint64 sid = currentSid();
    if (sid >= 0)
        for (const TQQContact& c : TQQData::Contacts(AdoCOn, sid)) {
            auto* it = new QTreeWidgetItem(TreeQQ, {c.QQ, c.name, QString::number(c.ID), QString::number(c.SID),
                                                    QString::number(c.order)});
            it->setFlags(it->flags() | Qt::ItemIsEditable);
        }
    m_filling = false;
}

void TFrmGLQQ::BtnAddRegionClick()
{
    const int pos = TreeSF->topLevelItemCount();
    const qint64 sid = TQQData::AddRegion(AdoCOn, pos);
    QTreeWidgetItem* it;
    {
        const QSignalBlocker block(TreeSF);
        it = new QTreeWidgetItem(TreeSF, {QStringLiteral("新增省"), QString::number(sid), QString::number(pos + 1)});
        it->setFlags(it->flags() | Qt::ItemIsEditable);
    }
    TreeSF->setCurrentItem(it);
}

void TFrmGLQQ::BtnDelRegionClick()
{
    QTreeWidgetItem* it = TreeSF->currentItem();
    if (!it || TMessageBox::ShowYesNo(QStringLiteral("确定删除?")) != MsgResult::Yes)
        return;
    TQQData::DeleteRegion(AdoCOn, it->text(SfSID).toLongLong());
    delete it;
    LoadContacts();
}

void TFrmGLQQ::MoveRegion(int delta)
{
    QTreeWidgetItem* it = TreeSF->currentItem();
    if (!it || !moveItem(TreeSF, it, delta))
        return;
    TQQData::RenumberRegions(AdoCOn, renumberRows(TreeSF, SfOrder, SfSID));
}

void TFrmGLQQ::regionEdited(QTreeWidgetItem* item, int column)
{
    if (m_filling || column != SfName)
        return;
    TQQData::RenameRegion(AdoCOn, item->text(SfSID).toLongLong(), item->text(SfName));
}

void TFrmGLQQ::BtnAddQQClick()
{
    const qint64 sid = currentSid();
    if (sid < 0)
        return;
    const int pos = TreeQQ->topLevelItemCount();
    const qint64 id = TQQData::AddContact(AdoCOn, sid, pos);
    const QSignalBlocker block(TreeQQ);
    auto* it = new QTreeWidgetItem(TreeQQ, {QString(), QString(), QString::number(id), QString::number(sid),
                                            QString::number(pos + 1)});
    it->setFlags(it->flags() | Qt::ItemIsEditable);
    TreeQQ->setCurrentItem(it);
}

void TFrmGLQQ::BtnDelQQClick()
{
    QTreeWidgetItem* it = TreeQQ->currentItem();
    if (!it || TMessageBox::ShowYesNo(QStringLiteral("确定删除?")) != MsgResult::Yes)
        return;
    TQQData::DeleteContact(AdoCOn, it->text(QqSID).toLongLong(), it->text(QqID).toLongLong());
    delete it;
}

void TFrmGLQQ::MoveQQ(int delta)
{
    QTreeWidgetItem* it = TreeQQ->currentItem();
    if (!it || !moveItem(TreeQQ, it, delta))
        return;
    const QList<qint64> ids = renumberRows(TreeQQ, QqOrder, QqID);
    TQQData::RenumberContacts(AdoCOn, it->text(QqSID).toLongLong(), ids);
}

void TFrmGLQQ::contactEdited(QTreeWidgetItem* item, int column)
{
    if (m_filling || (column != QqQQ && column != QqName))
        return;
    const QString account = item->text(QqQQ).trimmed();
    if (TQQData::UpdateContact(AdoCOn, item->text(QqSID).toLongLong(), item->text(QqID).toLongLong(), account,
                               item->text(QqName))) {
        if (account != item->text(QqQQ)) {
            const QSignalBlocker block(TreeQQ);
            item->setText(QqQQ, account);
        }
        return;
    }
    // Refused: the list shows again what is stored (after the edit's own signal is done).
    QMetaObject::invokeMethod(this, [this] { LoadContacts(); }, Qt::QueuedConnection);
}
