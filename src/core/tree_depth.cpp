/*
 * Measures depth from key and parent-key rows. InOrder and Path take rows one at a time and know
 * only earlier ones, so the feeding order decides their result; linkShape takes all rows at once,
 * since a parent may stand later. The results only report depth and circles.
 */
#include "tree_depth.h"

#include "tree_links.h"

#include "db/database.h"

#include <QSet>
#include <algorithm>

namespace TreeDepth {

QString tooDeepText() { return QStringLiteral("清单层次超过%1级").arg(kMaxLevels); }

QString damagedTreeText(const QString& what, const QString& path)
{
    return QStringLiteral("文件已损坏：%1层次超过%2级或上下级成环，不能使用。\n%3").arg(what).arg(kMaxLevels).arg(path);
}

int InOrder::add(const QString& key, const QString& parentKey)
{
    // Looked up before the row's own key goes in, so a row naming itself under a new key gets
    // level 1.
    const auto it = parentKey == QLatin1String("-1") ? m_levels.constEnd() : m_levels.constFind(parentKey);
    const int level = it == m_levels.constEnd() ? 1 : it.value() + 1;
    if (m_lastWins || !m_levels.contains(key))
        m_levels.insert(key, level);
    m_deepest = std::max(m_deepest, level);
    return level;
}

LinkShape linkShape(const std::vector<QString>& ids, const std::vector<QString>& parentIds)
{
    LinkShape shape;
    const std::vector<int> parents = TreeLinks::parentsOf(ids, parentIds);
    // A row that names an existing row as parent but was put at the top: its links run in a
    // circle (or name itself).
    QSet<QString> known;
    for (const QString& id : ids)
        known.insert(id.trimmed());
    for (size_t i = 0; i < parents.size() && !shape.circle; ++i) {
        const QString p = i < parentIds.size() ? parentIds[i].trimmed() : QString();
        // A missing parent also gives -1, hence the check in known: with A under B and B under A,
        // both get -1 though both IDs exist.
        shape.circle = parents[i] < 0 && !p.isEmpty() && p != QLatin1String("-1") && known.contains(p);
    }
    std::vector<int> levels;
    TreeLinks::depthFirst(parents, &levels);
    for (int l : levels)
        shape.deepest = std::max(shape.deepest, l);
    return shape;
}

int Path::parentOf(const QString& parentKey) const
{
    // Must precede the search: on path A, A (the second under the first), another row under A gets
    // index 0 again, where the search would give 1.
    if (m_havePrev && m_prevParent >= 0 && parentKey == m_prevParentKey)
        return m_prevParent;
    if (parentKey == QLatin1String("-1"))
        return -1;
    for (int i = int(m_keys.size()) - 1; i >= 0; --i)
        if (m_keys[size_t(i)] == parentKey)
            return i;
    return -1;
}

int Path::add(const QString& key, const QString& parentKey)
{
    const int parent = parentOf(parentKey);
    // On path A, B, C a row under A keeps only A; a root (-1) empties the path.
    m_keys.resize(size_t(parent + 1));
    m_keys.push_back(key);
    m_prevParent = parent;
    m_prevParentKey = parentKey;
    m_havePrev = true;
    return parent;
}

LinkShape linkShapeOf(db::Connection& c, const QString& sql)
{
    std::vector<QString> ids, parents;
    db::Statement st = c.prepare(sql);
    while (st.step()) {
        ids.push_back(st.shownText(0));
        parents.push_back(st.shownText(1));
    }
    return linkShape(ids, parents);
}

}  // namespace TreeDepth
