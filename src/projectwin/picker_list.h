#pragma once
// The lists of the pickers: a tree view over a new headless list with named columns, some
// hidden, numbers right-aligned with their places, tick columns as check boxes.

#include "form_base.h"
#include "item_tree_binding.h"

#include <QString>
#include <initializer_list>

class QBoxLayout;
class QDialog;
class QHBoxLayout;
class QPushButton;
class QWidget;

struct TPickCol {
    const char* name;          // the table column it shows
    const char* caption;       // nullptr: a hidden column
    int places = -2;           // -2 text; -1 a number as it is; >= 0 a number with these places
    bool check = false;        // a "Y"/"N" tick column
    bool zeroAsEmpty = false;
};

// The binding (child of the new view) of a flat or nested list named `name`.
TItemTreeBinding* MakePickList(QWidget* parent, const QString& name, std::initializer_list<TPickCol> cols);
// The first row (depth first) whose cell `column` holds "Y".
TTreeNode* FirstTicked(TTreeList& list, const QString& column);

