#pragma once
// The working parts of the page "工程量清单": the bill tree's editing (editors, edit gate,
// focus change, double click, right-button rule), its drawing, its toolbar ToolBar2, its menu
// PopMitem with shortcuts and the level menu popitemleve, and the bottom grids of the focused
// bill (quota lines, composition items, equipment) with their toolbars. The logic lives in
// src/items (TBillEdit, TBillCommands, TDetailEdit, Tcopytype); this class gathers the window's
// state, calls it under BusyScope and shows the result.

#include "bill_edit.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QToolBar;
class QTreeView;
class TBandHeader;
class TBillGridQDA;
class TBillGridQDDE;
class TBillGridQDSB;
class TBillTreeDelegate;
class TFrmMainProject;
class TItemTreeBinding;
class TPageBills;
class TTreeList;
class TTreeNode;

class TBillPageUi : public QObject {
    Q_OBJECT
public:
    explicit TBillPageUi(TFrmMainProject* w);
    static TBillPageUi* of(TFrmMainProject* w);

    // The window's state an edit or a command needs, read now.
    TBillEditArgs args() const;
    // Places and ratios for painting, taken from the window's fields (after SetLen).
    void syncLook();

    TTreeList& mitem() const;
    TBillTreeDelegate* delegate = nullptr;
    QToolBar* ToolBar2 = nullptr;
    QMenu* PopMitem = nullptr;
    QMenu* popitemleve = nullptr;
    QAction* action(const QString& caption) const;  // a command by its menu or tool caption

    // Bottom grids
    TItemTreeBinding* TreeQDDE = nullptr;
    TItemTreeBinding* TreeQDA = nullptr;
    TItemTreeBinding* TreeQDSB = nullptr;
    QToolBar* ToolBarQDDE = nullptr;
    QToolBar* ToolBarQDA = nullptr;
    QToolBar* ToolBar设备计算 = nullptr;
    TBillGridQDDE* gridQDDE = nullptr;
    TBillGridQDA* gridQDA = nullptr;
    TBillGridQDSB* gridQDSB = nullptr;

    // Re-applies a quota to a row ("重套"); installed by the quota application.
    std::function<bool(TTreeNode*)> applyQuota;

    // Tree events
    void TreeMitemFocusedNodeChanged(TTreeNode* previous, TTreeNode* focused);
    void TreeMitemEdited(TTreeNode* node, const QString& column);
    void TreeMitemDblClick(TTreeNode* node, const QString& column);
    void CellButton(TTreeNode* node, const QString& column);

    // Commands of the tree (4.105)
    void ToolButton5Click();   // 同级
    void ToolButton6Click();   // 子级
    void ToolButton12Click();  // 补定
    void ToolButton7Click();   // 删除
    void ToolButton8Click();   // 升级
    void ToolButton9Click();   // 降级
    void ToolButton10Click();  // 上移
    void ToolButton11Click();  // 下移
    void N12Click();           // 复制
    void N18Click();           // 复制含子级
    void N14Click();           // 粘贴
    void N16Click();           // 全选
    void N17Click();           // 全选清单
    void N19Click();           // 标记颜色
    void N31Click();           // 选择取费
    void N32Click();           // 删除已套定额
    void N33Click();           // 从粘贴板粘贴列
    void N8Click();            // 清单层
    void LevelMenu(int index); // 一级 .. 五级
    // The colour dialog of 标记颜色; tests replace it. Returns false when cancelled.
    static std::function<bool(unsigned& rgb)> ColorHook;
    // The clipboard text of 从粘贴板粘贴列; tests replace it.
    static std::function<QString()> ClipboardHook;

    // Shared by the bottom grids
    TFrmMainProject* window() const { return m_w; }
    TTreeNode* focusedBill() const;
    // A focused bill without child bills (the target of a paste or a new row), or nullptr.
    TTreeNode* leafBill() const;
    // Refills the bottom grids of the focused bill and the resource lines of the focused quota
    // from the stored rows, keeping the rows focused.
    void refreshBottom();
    // After deleting quota lines, composition items or equipment: the focused bill's cost
    // columns to 0, its totals again, and with real-time calculation the roll-up.
    void billResetAndRollup(bool needBill);
    // A grid on a bottom tab with its toolbar above it.
    static TItemTreeBinding* MakeGrid(QWidget* tab, const char* name, std::unique_ptr<TTreeList> list, QToolBar*& bar);
    // A band strip above a grid: each band's caption over the named columns of its list; the
    // first `frozen` columns stay in place.
    static TBandHeader* AddBands(TItemTreeBinding* grid, const QList<std::pair<QString, QStringList>>& bands,
                                 int frozen = 0);
    TBandHeader* BandMitem = nullptr;
    TBandHeader* BandQDSB = nullptr;
    QTreeView* TreeQDDEFixed = nullptr;  // the three frozen columns of the quota lines
    // A toolbar button whose command runs under BusyScope.
    QAction* addTool(QToolBar* bar, const char* caption, std::function<void()> f);
    // Moves the focused row of a grid up or down among its siblings; true when it moved.
    static bool MoveRow(TTreeList& grid, bool up);

private:
    void buildCommands();
    void buildGrids();
    void refillBottom(TTreeNode* focused);
    // The composition and equipment grids and their tool bars: shown and enabled, or not.
    void showBillParts(bool on);
    void itemRecalculation();
    bool eventFilter(QObject* o, QEvent* e) override;

    QPointer<TFrmMainProject> m_w;
    TPageBills* m_page;
};
