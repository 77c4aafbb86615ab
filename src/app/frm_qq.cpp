#include "frm_qq.h"

#include "frm_glqq.h"
#include "frm_main.h"
#include "db/data_file.h"
#include "message_box.h"
#include "qq_data.h"
#include "ui/form_base.h"

#include <QAction>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

QPointer<TFrmQQ> FrmQQ;

namespace {
enum Col { ColName = 0, ColQQ = 1, ColSID = 2 };
}

TFrmQQ::TFrmQQ(QWidget* parent) : QWidget(parent, Qt::Window)
{
    TFormBase::applyBaseLook(this);
    setWindowTitle(QStringLiteral("在线QQ服务"));
    resize(260, 480);
    Tree = new QTreeWidget(this);
    Tree->setColumnCount(3);
    Tree->setHeaderHidden(true);
    Tree->setColumnHidden(ColQQ, true);
    Tree->setColumnHidden(ColSID, true);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(Tree);

    // The administrator's entry is shown in no menu; F12 on the tree runs it. It must not be
    // made invisible: a hidden action is disabled, and its shortcut with it.
    N管理员进行设置 = new QAction(QStringLiteral("管理员进行设置"), Tree);
    N管理员进行设置->setShortcut(Qt::Key_F12);
    N管理员进行设置->setShortcutContext(Qt::WidgetShortcut);
    Tree->setContextMenuPolicy(Qt::NoContextMenu);
    Tree->addAction(N管理员进行设置);
    connect(N管理员进行设置, &QAction::triggered, this, &TFrmQQ::N管理员进行设置Click);
    connect(Tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it, int) { TreeDblClick(it); });
    CreateDataBase();
}

void TFrmQQ::CreateDataBase()
{
    Tree->setUpdatesEnabled(false);
    Tree->clear();
    try {
        db::Connection conn = TQQData::Open();
        for (const TQQRegion& r : TQQData::Regions(conn)) {
            auto* it = new QTreeWidgetItem(Tree, {r.name, QString(), QString::number(r.SID)});
            it->setIcon(ColName, style()->standardIcon(QStyle::SP_DirIcon));
        }
        for (const TQQContact& c : TQQData::Contacts(conn)) {
            const QString sid = QString::number(c.SID);
            for (int i = 0; i < Tree->topLevelItemCount(); ++i) {
                QTreeWidgetItem* region = Tree->topLevelItem(i);
                if (region->text(ColSID) == sid) {
                    auto* it = new QTreeWidgetItem(region, {c.name, c.QQ, sid});
                    it->setIcon(ColName, style()->standardIcon(QStyle::SP_FileIcon));
                    break;
                }
            }
        }
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(db::refusalText(e, TQQData::DbPath()));
    }
    Tree->expandAll();
    Tree->setUpdatesEnabled(true);
}

bool TFrmQQ::TreeDblClick(QTreeWidgetItem* item)
{
    if (!item || item->text(ColQQ).trimmed().isEmpty())
        return false;
    const QUrl url = TQQData::ChatUrl(item->text(ColQQ));
    if (url.isEmpty())
        return false;
    TFrmMain::openUrl(url);
    return true;
}

void TFrmQQ::N管理员进行设置Click()
{
    TFrmGLQQ::ShowForm();
    CreateDataBase();
}
