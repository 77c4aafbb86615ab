#include "tree_depth.h"

namespace TreeDepth {

QString tooDeepText() { return QStringLiteral("清单层次超过%1级").arg(kMaxLevels); }

int Path::parentOf(const QString& parentKey) const
{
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
    m_keys.resize(size_t(parent + 1));
    m_keys.push_back(key);
    m_prevParent = parent;
    m_prevParentKey = parentKey;
    m_havePrev = true;
    return parent;
}

}  // namespace TreeDepth
