#pragma once
// The support-contact window "在线QQ服务": contacts grouped by region; a double click on a
// contact opens a chat with it. F12 on the tree opens the maintenance dialog.

#include <QPointer>
#include <QWidget>

class QAction;
class QTreeWidget;
class QTreeWidgetItem;

class TFrmQQ : public QWidget {
    Q_OBJECT
public:
    explicit TFrmQQ(QWidget* parent = nullptr);
    // (Re)fills the tree from the database, creating the database first when it is missing.
    void CreateDataBase();
    // Opens the chat of a contact node; false for a region or an invalid account.
    bool TreeDblClick(QTreeWidgetItem* item);
    void N管理员进行设置Click();

    QTreeWidget* Tree;
    QAction* N管理员进行设置;
};

extern QPointer<TFrmQQ> FrmQQ;
