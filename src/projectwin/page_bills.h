#pragma once
// Page "工程量清单": the bill tree with its toolbar, below a splitter the bottom pages of the
// focused row, and on the left the navigation pages (quota library, unit prices to reuse, bill
// templates, find, self-check).

#include <QModelIndex>
#include <QStringList>
#include <QWidget>
#include <functional>

class QComboBox;
class TItemTreeBinding;
class TNavDePage;
class TNavQdPage;
class TTreeList;
class QSplitter;
class QTabWidget;
class QToolBar;
class QTreeView;

class TPageBills : public QWidget {
    Q_OBJECT
public:
    explicit TPageBills(QWidget* parent = nullptr);

    QTreeView* TreeMitem = nullptr;
    // The bill tree's rows (the headless list the bill operations work on), shown in TreeMitem.
    TItemTreeBinding* TreeMitemBinding = nullptr;
    TTreeList& mitem() const;
    QToolBar* ToolBarMitem = nullptr;
    QSplitter* SplitterMain = nullptr;   // navigation | tree and bottom pages
    QSplitter* SplitterBot = nullptr;    // tree / bottom pages
    QTabWidget* PageBot = nullptr;
    QWidget* cxTabSheet2 = nullptr;      // "定额计算"
    QWidget* Tab人材机 = nullptr;        // "定额人材机"
    QWidget* tabQDA = nullptr;           // "数量*单价"
    QWidget* Tab设备计算 = nullptr;      // "设备计算"
    QTabWidget* Pagedaohang = nullptr;
    TNavDePage* Tab定 = nullptr;         // quota library
    QWidget* Tab套 = nullptr;            // unit prices to reuse
    TNavQdPage* Tab清 = nullptr;         // bill templates
    QWidget* Tab查 = nullptr;            // find
    QWidget* Tab检 = nullptr;            // self-check
    QComboBox* Com待套用单价排列顺序 = nullptr;
    // The template list and the tree of the template chosen in it (page Tab清).
    QComboBox* ComQdFB = nullptr;
    QTreeView* TreeQdFB = nullptr;
    TItemTreeBinding* TreeQdFBBinding = nullptr;
    TTreeList& qdfb() const;
    // Called with the name the estimator picks in ComQdFB (empty when the choice is cleared).
    std::function<void(const QString&)> onTemplateChosen;

    // Shows or hides a bottom tab (hidden tabs keep their widget).
    void setBottomTabVisible(QWidget* tab, bool visible);

    // Column TreeMitem限价单价: shown for the tender bill types only. Kept as a flag until the
    // tree's model applies it.
    bool TreeMitem限价单价Visible = true;
    // Drop-down items of the unit columns (TreeMitem单位, TreeQDA单位).
    QStringList UnitItems;

    // First bill row (类别 "清") with this ITEM_CODE in the tree's model, by the model's columns
    // named ITEM_CODE and 类别 (header text, with or without the "TreeMitem" prefix).
    QModelIndex findBillRow(const QString& itemCode) const;
    // The ITEM_CODE and 类别 of a row of the tree.
    QString cellText(const QModelIndex& row, const QString& column) const;
};
