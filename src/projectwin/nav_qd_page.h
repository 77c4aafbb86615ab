#pragma once
// Navigation page "清" of the bill page: the bill templates of the project's type, the tree of
// the chosen one with a tick per row, and the commands that copy template rows into the bill
// tree (double-click: the focused row; "添加": the ticked rows, which are unticked).

#include "item_records.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QTreeView;
class TItemTreeBinding;
class TTreeList;
class TTreeNode;

class TNavQdPage : public QWidget {
    Q_OBJECT
public:
    explicit TNavQdPage(QWidget* parent = nullptr);

    QComboBox* ComQdFB = nullptr;
    QPushButton* cxButton13 = nullptr;  // "添加"
    QCheckBox* AutoGou = nullptr;       // "自动勾下级", ticked at start
    QTreeView* TreeQdFB = nullptr;
    TItemTreeBinding* TreeQdFBBinding = nullptr;
    TTreeList& qdfb() const;

    // Receives the records of the rows to add to the bill tree; the project window installs it.
    std::function<void(AryPitem& rows)> onAddRows;

    // A tick of a row changed: with AutoGou ticked, its descendants take it.
    void TreeQdFBCHKChange(TTreeNode* node);
    // Double-click: the focused row (none: an empty list, which adds nothing).
    void TreeQdFBDblClick();
    // "添加": every ticked row, unticked.
    void cxButton13Click();
};
