#pragma once
// Page "设备计算" of the bill page: the equipment rows of the focused bill (TreeQDSB) with its
// toolbar (添加, 删除, 上移, 下移, 复制, 粘贴, 批量调整).

#include <QObject>

class QToolBar;
class QWidget;
class TBillPageUi;
class TItemTreeBinding;

class TBillGridQDSB : public QObject {
    Q_OBJECT
public:
    TBillGridQDSB(TBillPageUi* ui, QWidget* tab);
    TItemTreeBinding* TreeQDSB = nullptr;
    QToolBar* ToolBar设备计算 = nullptr;

    void ToolButton74Click();  // 添加
    void ToolButton75Click();  // 删除
    void Move(bool up);        // 上移, 下移
    void ToolButton82Click();  // 复制
    void ToolButton83Click();  // 粘贴

private:
    TBillPageUi* m_ui;
};
