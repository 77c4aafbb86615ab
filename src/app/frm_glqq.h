#pragma once
// Maintenance of the support contacts "管理客服QQ": regions on the left, the contacts of the
// focused region on the right; every change is stored at once.

#include "db/database.h"
#include "ui/form_base.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TFrmGLQQ : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmGLQQ(QWidget* parent = nullptr);
    static void ShowForm();

    void LoadRegions();
    void LoadContacts();  // of the focused region
    void BtnAddRegionClick();
    void BtnDelRegionClick();
    void MoveRegion(int delta);  // -1 上移, +1 下移
    void BtnAddQQClick();
    void BtnDelQQClick();
    void MoveQQ(int delta);

    db::Connection AdoCOn;
    QTreeWidget* TreeSF;  // regions: 省份 | SID | ORDER_ID
    QTreeWidget* TreeQQ;  // contacts: QQ号码 | 显示名称 | ID | SID | ORDER_ID
    QPushButton* BtnAddSF;
    QPushButton* BtnDelSF;
    QPushButton* BtnUpSF;
    QPushButton* BtnDownSF;
    QPushButton* BtnAddQQ;
    QPushButton* BtnDelQQ;
    QPushButton* BtnUpQQ;
    QPushButton* BtnDownQQ;

private:
    void regionEdited(QTreeWidgetItem* item, int column);
    void contactEdited(QTreeWidgetItem* item, int column);
    qint64 currentSid() const;
    bool m_filling = false;
};
