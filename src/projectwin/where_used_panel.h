#pragma once
// "使用去向": where the resource clicked last is used (TreeQX). Quota rows are drawn on their
// own background; a double-click asks the page to jump to the bill, quota, machine or mix.

#include "page_control.h"

#include <QTabWidget>
#include <functional>

class TItemTreeBinding;
class TTreeList;
class TTreeNode;

class TWhereUsedPanel : public TPageControl {
    Q_OBJECT
public:
    explicit TWhereUsedPanel(QWidget* parent);

    TItemTreeBinding* TreeQX = nullptr;
    TTreeList& list() const;
    // Called with the row double-clicked (group rows included; the page ignores those).
    std::function<void(TTreeNode*)> onJump;
    void DoubleClick(TTreeNode* row);
};
