#pragma once
// The tree lists of the bill page with their columns: the bill tree, the quota grid, the
// detail (composition) grid, the equipment grid and the bill-template tree. Windows create
// their lists here so that the operations find every column they name.

#include "tree_list.h"

#include <memory>

namespace ItemTrees {

// Row kinds of the bill tree (column 类别).
inline const QString K清 = QStringLiteral("清");
inline const QString K定 = QStringLiteral("定");

// TreeMitem: shown columns in display order, then the hidden ones.
std::unique_ptr<TTreeList> MakeTreeMitem();
// TreeQDDE: the quotas of the focused bill when they are not shown in the bill tree.
std::unique_ptr<TTreeList> MakeTreeQDDE();
// TreeQDA: the detail rows (数量*单价) of the focused bill.
std::unique_ptr<TTreeList> MakeTreeQDA();
// TreeQDSB: the equipment rows of the focused bill.
std::unique_ptr<TTreeList> MakeTreeQDSB();
// TreeQDDErcj: the resource lines of one quota (shown columns first, then the hidden ones).
std::unique_ptr<TTreeList> MakeTreeQDDErcj();
// TreeQdFB: the tree of the chosen bill template, with its tick column CHK.
std::unique_ptr<TTreeList> MakeTreeQdFB();

QStringList TreeMitemColumns();

}  // namespace ItemTrees
