#pragma once
// How deep a bill tree may be. A real bill tree has fewer than 15 levels; the tree views lay out
// and paint a tree recursively, so a crafted file or workbook with thousands of levels would
// exhaust the stack. Every way a tree comes in (a project or template file, a paste, a workbook
// import, the level recognition) refuses a tree deeper than kMaxLevels with a message.

#include <QString>
#include <vector>

namespace TreeDepth {

inline constexpr int kMaxLevels = 64;

// "清单层次超过64级" and the like: the words every refusal starts with.
QString tooDeepText();

// Follows rows of a tree table read in depth-first order (by ORDER_ID) the way the tree is built
// from them: a row goes under the parent of the previous row when its parent code is the same,
// else under the row added last or the nearest of its ancestors whose key is the parent code;
// a row whose parent is none of these (an orphan, a row stored before its parent, "-1") is a
// root. Keeps only the path from the root to the last row, so memory and time stay bounded by
// the depth.
class Path {
public:
    // The index on the path of the parent a row with this parent code would get (-1: a root);
    // the row's level is that plus 2.
    int parentOf(const QString& parentKey) const;
    // Adds the row as the last one; returns parentOf(parentKey).
    int add(const QString& key, const QString& parentKey);
    int size() const { return int(m_keys.size()); }  // the last row's level

private:
    std::vector<QString> m_keys;  // the path from the root to the last row
    QString m_prevParentKey;
    int m_prevParent = -1;
    bool m_havePrev = false;
};

}  // namespace TreeDepth
