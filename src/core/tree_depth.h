#pragma once
// How deep a tree may be. A real bill tree has fewer than 15 levels, report folders, quota
// chapters and fee formulas fewer still; the tree views lay out and paint a tree recursively, so
// a crafted file or workbook with thousands of levels would exhaust the stack. Every way a tree
// comes in (a project, package, library or template file, a paste, a workbook import, the level
// recognition) refuses a tree deeper than kMaxLevels with a message.

#include <QHash>
#include <QString>
#include <vector>

namespace db {
class Connection;
}

namespace TreeDepth {

inline constexpr int kMaxLevels = 64;

// "清单层次超过64级" and the like: the words every refusal starts with.
QString tooDeepText();
// The refusal of a file holding a tree (named by what, e.g. "报表目录") deeper than kMaxLevels,
// or whose parent links run in a circle: names the file once.
QString damagedTreeText(const QString& what, const QString& path);

// Levels of rows as a loader builds them that puts each row under an earlier row whose key is
// the row's parent key (the first or the last row of that key), and a row whose parent is "-1"
// or not yet seen at the top. Memory grows with the number of keys, time is linear.
class InOrder {
public:
    explicit InOrder(bool lastWins = false) : m_lastWins(lastWins) {}
    // Adds a row; returns its level (1 at the top).
    int add(const QString& key, const QString& parentKey);
    int deepest() const { return m_deepest; }
    bool tooDeep() const { return m_deepest > kMaxLevels; }

private:
    QHash<QString, int> m_levels;
    bool m_lastWins;
    int m_deepest = 0;
};

// The deepest level of a table tree placed by its parent links wherever the parent stands
// (TreeLinks), and whether any row's links run in a circle or name the row itself.
struct LinkShape {
    int deepest = 0;
    bool circle = false;
    bool bad() const { return circle || deepest > kMaxLevels; }
};
LinkShape linkShape(const std::vector<QString>& ids, const std::vector<QString>& parentIds);
// The same of the rows a query returns: the key in its first column, the parent in its second.
LinkShape linkShapeOf(db::Connection& c, const QString& sql);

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
