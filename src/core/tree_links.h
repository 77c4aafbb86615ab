#pragma once
// Parent links of flat tree tables (ID, PARENT_ID) as a tree can show them. A row goes under its
// parent wherever the parent stands in the table; only a row whose parent is missing, or whose
// chain of parent links runs in a circle, has no parent here and is shown at the top level. So
// every row is placed once and no walk over the links can loop.
//
// Cost: one pass over the rows with a hash of the IDs, and every row is settled once (linear).

#include <QString>
#include <vector>

namespace TreeLinks {

// For each row the index of its parent row, or -1 for the top level. parentIds[i] "-1" (or
// empty) is a top-level row; a parent ID that several rows carry names the first of them.
std::vector<int> parentsOf(const std::vector<QString>& ids, const std::vector<QString>& parentIds);

// The rows in the order a depth-first walk shows them: the top-level rows in table order, each
// followed by its subtree, children in table order. levels (optional) receives each row's depth,
// 1 for the top level.
std::vector<int> depthFirst(const std::vector<int>& parents, std::vector<int>* levels = nullptr);

}  // namespace TreeLinks
