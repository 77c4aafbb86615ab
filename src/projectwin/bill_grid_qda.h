#pragma once
// Page "数量*单价" of the bill page: the composition items of the focused bill (TreeQDA) with
// its toolbar (添加, 删除, 上移, 下移, 复制, 粘贴).

#include <QObject>

class QToolBar;
class QWidget;
class TBillPageUi;
class TItemTreeBinding;

class TBillGridQDA : public QObject {
    Q_OBJECT
public:
    TBillGridQDA(TBillPageUi* ui, QWidget* tab);
    TItemTreeBinding* TreeQDA = nullptr;
    QToolBar* ToolBarQDA = nullptr;

    void ToolButton70Click();  // 添加
    void ToolButton71Click();  // 删除
    void Move(bool up);        // 上移, 下移
    void ToolButton80Click();  // 复制
    void ToolButton81Click();  // 粘贴

private:
    TBillPageUi* m_ui;
};
