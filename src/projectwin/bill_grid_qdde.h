#pragma once
// Page "定额计算" of the bill page: the quota lines of the focused bill (TreeQDDE), used while
// quota rows are not shown in the bill tree, with its toolbar (补定, 删除, 上移, 下移, 复制, 粘贴,
// 标准换算).

#include <QObject>

class QToolBar;
class QWidget;
class TBillPageUi;
class TItemTreeBinding;

class TBillGridQDDE : public QObject {
    Q_OBJECT
public:
    TBillGridQDDE(TBillPageUi* ui, QWidget* tab);
    TItemTreeBinding* TreeQDDE = nullptr;
    QToolBar* ToolBarQDDE = nullptr;

    void ToolButton62Click();  // 补定
    void ToolButton63Click();  // 删除
    void Move(bool up);        // 上移, 下移
    void ToolButton66Click();  // 复制
    void ToolButton67Click();  // 粘贴
    void ToolButton69Click();  // 标准换算 of the focused quota line

private:
    TBillPageUi* m_ui;
};
