#include "tree_links.h"

#include <QHash>

namespace TreeLinks {

std::vector<int> parentsOf(const std::vector<QString>& ids, const std::vector<QString>& parentIds)
{
    const int n = int(ids.size());
    QHash<QString, int> byId;
    for (int i = 0; i < n; ++i) {
        const QString id = ids[size_t(i)].trimmed();
        if (!id.isEmpty() && !byId.contains(id))
            byId.insert(id, i);
    }
    std::vector<int> parent(size_t(n), -1);
    for (int i = 0; i < n; ++i) {
        const QString p = i < int(parentIds.size()) ? parentIds[size_t(i)].trimmed() : QString();
        if (p.isEmpty() || p == QStringLiteral("-1"))
            continue;
        const auto it = byId.constFind(p);
        if (it != byId.constEnd() && it.value() != i)
            parent[size_t(i)] = it.value();
    }
    // Break circles: walk each row's chain; a chain that comes back to a row of the current walk
    // is a circle, and its rows go to the top level.
    enum { Unseen, OnPath, Settled };
    std::vector<char> state(size_t(n), Unseen);
    std::vector<int> path;
    for (int start = 0; start < n; ++start) {
        if (state[size_t(start)] != Unseen)
            continue;
        path.clear();
        int r = start;
        while (r >= 0 && state[size_t(r)] == Unseen) {
            state[size_t(r)] = OnPath;
            path.push_back(r);
            r = parent[size_t(r)];
        }
        if (r >= 0 && state[size_t(r)] == OnPath) {
            // r and every row after it on the path form the circle.
            bool inCircle = false;
            for (int q : path) {
                inCircle = inCircle || q == r;
                if (inCircle)
                    parent[size_t(q)] = -1;
            }
        }
        for (int q : path)
            state[size_t(q)] = Settled;
    }
    return parent;
}

std::vector<int> depthFirst(const std::vector<int>& parents, std::vector<int>* levels)
{
    const int n = int(parents.size());
    std::vector<std::vector<int>> children(static_cast<size_t>(n));
    std::vector<int> tops;
    for (int i = 0; i < n; ++i) {
        if (parents[size_t(i)] < 0)
            tops.push_back(i);
        else
            children[size_t(parents[size_t(i)])].push_back(i);
    }
    std::vector<int> order;
    order.reserve(size_t(n));
    if (levels)
        levels->assign(size_t(n), 1);
    // Iterative: deep trees from files never exhaust the stack.
    std::vector<std::pair<int, int>> stack;  // (row, level)
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        stack.emplace_back(*it, 1);
    while (!stack.empty()) {
        const auto [r, level] = stack.back();
        stack.pop_back();
        order.push_back(r);
        if (levels)
            (*levels)[size_t(r)] = level;
        const auto& ch = children[size_t(r)];
        for (auto it = ch.rbegin(); it != ch.rend(); ++it)
            stack.emplace_back(*it, level + 1);
    }
    return order;
}

}  // namespace TreeLinks
