#pragma once
// The composition of the focused machine ("机械计算": labour, material and cost-item lines, and
// the project's road-fee table) or of the focused mix ("混凝土/砂浆计算": material lines).
// Lines are added through the pickers, edited in place and deleted; machine and mix prices
// follow.

#include "page_control.h"
#include "rcj.h"

#include <QTabWidget>

class QAction;
class QLineEdit;
class QPushButton;
class QToolButton;
class TItemTreeBinding;
class TPageBasePrices;
class TTreeList;
class TTreeNode;

class TCompositionPanel : public TPageControl {
    Q_OBJECT
public:
    // xiao_type: "JX" (TreeJxitem) or "HNT" (TreeHNTitem).
    TCompositionPanel(TPageBasePrices* page, const QString& xiao_type, QWidget* parent);

    bool machine() const { return m_jx; }
    TItemTreeBinding* Grid = nullptr;  // TreeJxitem / TreeHNTitem
    TTreeList& lines() const;
    QAction* ToolButton20 = nullptr;  // "加人工" (machines)
    QAction* ToolButton24 = nullptr;  // "加材料" (machines)
    QAction* ToolButton25 = nullptr;  // "加一类费" (machines)
    QAction* ActAdd = nullptr;        // "添加" (mixes)
    QAction* ActDelete = nullptr;     // "删除"
    QLineEdit* cxButton养路费 = nullptr;   // the road-fee file name
    QToolButton* BtnChooseRoadFee = nullptr;  // its "…"
    QPushButton* cxButton3 = nullptr;     // "清除车船使用费"

    // The focused machine or mix changed (nullptr: none).
    void Load(TTreeNode* owner);
    void AddLabour();
    void AddMaterials();
    void AddCostItem();
    void DeleteLines();
    void LineEdited(TTreeNode* line, int column);
    void ChooseRoadFee();
    void ClearRoadFee();
    void ShowRoadFeeFile(const QString& name);

private:
    TTreeNode* ownerRow() const;
    void addPicked(const TRCJ* one, bool many);
    TPageBasePrices* m_page;
    bool m_jx;
};
