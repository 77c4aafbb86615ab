#pragma once
// Bottom page "定额人材机" of the bill page: the resource lines of the focused quota
// (TreeQDDErcj) with its toolbar ("添加/补充" with the six add commands, "删除", "标准换算").
// The page shows and edits; what a command does is the project window's (quota_apply.h).
//
// Drawing: the 名称 cell of a line with alternatives in the one-of-many colours, the 调整结果
// cell of a line whose consumption was adjusted on a light red. Editing: 单位 and 型号规格 on
// material lines only, 单价 on labour and material lines only; the 名称 cell carries the
// buttons "…" (replace the resource) and, on a line with alternatives, "选".

#include <QWidget>
#include <functional>

class QMenu;
class QToolBar;
class QToolButton;
class QTreeView;
class TItemTreeBinding;
class TTreeList;
class TTreeNode;

class TPageDeRcj : public QWidget {
    Q_OBJECT
public:
    explicit TPageDeRcj(QWidget* parent = nullptr);

    QToolBar* ToolBarDercj = nullptr;
    QToolButton* ToolButton56 = nullptr;  // "添加/补充"
    QToolButton* ToolButton57 = nullptr;  // "删除"
    QToolButton* ToolButton68 = nullptr;  // "标准换算"
    QMenu* popDercj = nullptr;            // the six add commands, in order
    QTreeView* TreeQDDErcj = nullptr;
    TItemTreeBinding* TreeQDDErcjBinding = nullptr;
    TTreeList& rcj() const;
    // Places of the shown consumptions (定额消耗, 调整结果), prices and amounts.
    void setPlaces(int consumption, int price, int amount);

    // Add commands of popDercj, by index: 0 添加人工, 1 添加材料, 2 补充材料, 3 添加混凝土,
    // 4 添加机械, 5 添加其他费.
    std::function<void(int)> onAdd;
    std::function<void()> onDelete;
    std::function<void()> onStandardConversion;
    // A button of the 名称 cell of the focused line: 0 "…", 1 "选".
    std::function<void(int)> onNameButton;
    // A cell of a line was edited (column: the grid column's name).
    std::function<void(TTreeNode*, const QString&)> onEdited;

    // Whether a line's cell may be edited (by the line's kind).
    static bool CanEdit(const TTreeNode* line, const QString& column);
    // The cell colours (0xRRGGBB; -1: none): 名称 of a line with alternatives, 调整结果 changed.
    static bool CellColours(const TTreeNode* line, const QString& column, unsigned* background, unsigned* foreground);
};
